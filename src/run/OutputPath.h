#pragma once

#include <QString>
#include <QStringList>

namespace qm::run {

// The output path of one listed file. option1: folderText + "/" + the source's name; else option2:
// the source's folder + "/" + its name; neither: previousOutput. Doubled separators are collapsed.
// The result never names the source or any file of listedFiles: when it does -- same text without
// regard to case, same text after resolving "." and ".." segments, or (for files that exist) the same
// file through a symbolic or hard link, i.e. the same device and inode -- "_replaced." and the source's
// extension replace its extension, again until it names none of them. writtenThisRun holds the outputs
// already written in the same run: they count like listed files, so no result of a run replaces another
// (the same file listed twice gets two outputs); a file left by an earlier run is not guarded.
QString OutputPathFor(const QString& source, bool option1, bool option2, const QString& folderText,
                      const QString& previousOutput, const QStringList& listedFiles,
                      const QStringList& writtenThisRun = {});

} // namespace qm::run
