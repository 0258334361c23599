#pragma once

#include "AddFolder.h"
#include "FileList.h"

#include "common/ErrorReport.h"

#include <QMimeData>
#include <QStringList>

// What the add commands do without widgets: the open-files dialog's result, and drops.
namespace qm::filelist {

// The dialog's result holds at most this many characters, terminators included.
inline constexpr int DialogResultLimit = 30000;

// The paths to append for the files chosen in the open-files dialog: one file as given; several
// each joined from its folder and name and collapsed, so files in "/" come out as "/name".
QStringList JoinDialogSelection(const QStringList& chosen);

// The length of the selection in the dialog's Explorer form: one file is its path, NUL, NUL;
// several are the folder, NUL, each name followed by NUL, and a final NUL. Zero for none.
qsizetype ExplorerResultLength(const QStringList& chosen);

// True when the selection does not fit the dialog's result (more than DialogResultLimit).
bool TooManyFilesChosen(const QStringList& chosen);

// The notice shown instead of adding a selection that does not fit.
QString tooManyFilesText();

// The local file paths of a drop, in the order the drag data lists them; other URLs are left out.
QStringList DroppedPaths(const QMimeData& data);

// Appends the dropped paths: a folder brings every file of its tree ("*.*", one scan per folder,
// in the order dropped); anything else is appended unchanged. A failure is reported by the
// caller's procedure (the window's drop handler; statements 100 to 104) and the drop goes on.
// Stops when the program is ending. Does not validate the list.
void DropFiles(FileList& list, const QStringList& paths, Procedure& proc,
               FolderSystem& system = FolderSystem::native());

} // namespace qm::filelist
