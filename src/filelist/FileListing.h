#pragma once

#include "FileList.h"
#include "FolderScan.h"
#include "FolderSystem.h"

#include "common/ErrorReport.h"

#include <QString>
#include <QStringList>

// The file listing: the files of one folder that match a wildcard pattern, and the files of a whole
// folder tree appended to the file list.
namespace qm::filelist {

// The names of the files in folder that match pattern ("*.ext", "*.*", with "*" and "?" wildcards;
// without regard to case; a three-character extension also matches longer ones that begin with it),
// hidden files included, folders never, each a file by IsExistingFile. Sorted like subfolders.
// A folder that does not exist has no files; other failures to read it throw FileListError. Given
// notUtf8, the matching names that are not valid UTF-8 go there (raw) instead of into the result.
QStringList ListFiles(const QString& folder, const QString& pattern, QList<QByteArray>* notUtf8 = nullptr);

// True when the path names an existing regular file (links followed); false on any failure.
bool IsExistingFile(const QString& path);

// Appends to the list every file matching pattern in folder and all folders below it, folder by
// folder in scan order: names beginning with "~" are skipped, and so are hidden (dot) files with
// any write bit in their mode. Each path is joined with "/" and collapsed. A failure to list the
// files of one folder is reported through caller at line and the listing goes on. Returns early
// when the program is ending. options leave out the output folder and the results of a run (see
// ScanOptions; results land beside their files also when the output folder is folder itself) and
// tell what the scan leaves out.
void ListFolderTree(FileList& list, const QString& folder, const QString& pattern, Procedure& caller, int line,
                    FolderSystem& system = FolderSystem::native(), const ScanOptions& options = {});

// The name the result of the file name gets beside it: "deck_replaced.pptx" for "deck.pptx".
QString ResultNameBeside(const QString& name);

} // namespace qm::filelist
