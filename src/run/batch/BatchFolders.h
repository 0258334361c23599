#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The FILE arguments of quillmere-batch: folders expanded to the presentation files in their trees,
// and where each file's output goes.
namespace qm::run {

// The extensions --ext picks by default: the whole presentation family.
inline const QString DefaultBatchExtensions = QStringLiteral("ppt,pptx,pptm,pot,potx,potm,pps,ppsx,ppsm,odp,otp,fodp");

// One file to process.
struct BatchInput
{
    QString source;
    // For a file found below a folder argument: its folder relative to that argument ("x/y"). Empty
    // for a loose FILE argument and for a file directly in a folder argument.
    QString relativeFolder;
};

// What a folder scan met and could not take as a file to process, reported before the files: a folder
// that cannot be read (a failure) or a name that is not valid UTF-8 (skipped).
struct BatchNotice
{
    QString source; // the folder, or the folder a skipped name is in
    QByteArray name; // the skipped name, raw
    bool failed = false; // else skipped
    QString description; // "<folder>: <problem>" for a failure, the reason for a skipped name
};

// Parses an --ext list: extensions separated by commas, each with or without a leading ".", compared
// without regard to case. On an empty list, an empty or unusable entry returns false with the reason.
bool parseExtensions(const QString& list, QStringList& extensions, QString& problem);

// The files to process for the FILE arguments, in argument order. A FILE that is no folder stays as
// given. A folder is replaced by the files of its tree whose extension is one of extensions (exactly,
// without regard to case), folder by folder in the window's scan order (the folder, then its
// subfolders level by level): links are followed once (a cycle ends), pseudo file systems and
// names with unusable characters are left out, and so are names beginning with "~" and hidden
// (dot) files with any write bit, as the window's folder add leaves them out. Outputs are never
// inputs: the output folder outDir (with everything below it) is not entered, and where results land
// beside their files (beside, or outDir being the folder argument) a file named as another's result
// ("deck_replaced.pptx" beside "deck.pptx") is left out. A folder that cannot be read is a failed
// notice, a name of the extensions that is not valid UTF-8 (or a subfolder's) a skipped one; the rest
// goes on.
QList<BatchInput> expandArguments(const QStringList& arguments, const QStringList& extensions, const QString& outDir,
                                  bool beside, QList<BatchNotice>& notices);

// The folder the output of input goes to with --out outDir: outDir itself for a loose file, outDir
// plus the file's relative folder for a file found under a folder argument.
QString outputFolderFor(const BatchInput& input, const QString& outDir);

// Creates folder and any missing parents; adds the ones it created to created (deepest last).
// Returns false with the reason in problem when a folder cannot be made.
bool makeFolders(const QString& folder, QStringList& created, QString& problem);

// Removes the folders of created that are empty, deepest first.
void removeEmptyFolders(const QStringList& created);

} // namespace qm::run
