#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The FILE arguments of quillmere-batch: folders expanded to the presentation files in their trees,
// and where each file's output goes.
namespace qm::run {

// The extensions --ext picks by default: the whole presentation family.
inline const QString DefaultBatchExtensions = QStringLiteral("ppt,pptx,pptm,pot,potx,potm,pps,ppsx,ppsm");

// One file to process.
struct BatchInput
{
    QString source;
    // For a file found below a folder argument: its folder relative to that argument ("x/y"). Empty
    // for a loose FILE argument and for a file directly in a folder argument.
    QString relativeFolder;
};

// Parses an --ext list: extensions separated by commas, each with or without a leading ".", compared
// without regard to case. On an empty list, an empty or unusable entry returns false with the reason.
bool parseExtensions(const QString& list, QStringList& extensions, QString& problem);

// The files to process for the FILE arguments, in argument order. A FILE that is no folder stays as
// given. A folder is replaced by the files of its tree whose extension is one of extensions (exactly,
// without regard to case), folder by folder in the window's scan order (the folder, then its
// subfolders level by level): links are followed once (a cycle ends), pseudo file systems and
// names with unusable characters are left out, and so are names beginning with "~" and hidden
// (dot) files with any write bit, as the window's folder add leaves them out. A folder that cannot
// be read is described in problems ("<folder>: <problem>"); the rest goes on.
QList<BatchInput> expandArguments(const QStringList& arguments, const QStringList& extensions, QStringList& problems);

// The folder the output of input goes to with --out outDir: outDir itself for a loose file, outDir
// plus the file's relative folder for a file found under a folder argument.
QString outputFolderFor(const BatchInput& input, const QString& outDir);

// Creates folder and any missing parents; adds the ones it created to created (deepest last).
// Returns false with the reason in problem when a folder cannot be made.
bool makeFolders(const QString& folder, QStringList& created, QString& problem);

// Removes the folders of created that are empty, deepest first.
void removeEmptyFolders(const QStringList& created);

} // namespace qm::run
