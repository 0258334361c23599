#pragma once

#include "FolderSystem.h"

#include "common/Prompts.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

// The subfolder scan: extends a folder collection with every folder below it, level by level.
// Folder collections hold paths that end in "/".
namespace qm::filelist {

// The platform's limits: a path (with its terminating NUL) fits in 4096 bytes, a name in 255.
inline constexpr int PathLimit = 4096;
inline constexpr int NameLimit = 255;

// What a scan leaves out besides its own rules, and whom it tells what it leaves out. The window passes
// its output folder; the batch program also takes the reports.
struct ScanOptions
{
    // The output folder: not entered where a scan meets it (by device and inode, so also through a
    // link), and with it nothing below it. A scanned folder that is itself the output folder is listed.
    QString outputFolder;
    // The results are written beside their files (or into the scanned folder itself): a file named as
    // the result of another file of its folder ("deck_replaced.pptx" beside "deck.pptx", and so on
    // down the line) is left out of ListFolderTree, so a second run does not work on the first's results.
    bool outputsBeside = false;
    // A folder dropped from the scan because it cannot be read (or vanished), with the failure.
    std::function<void(const QString& folder, const FileListError& failure)> refused;
    // A name in folder (a path ending in "/") that is not valid UTF-8: left out, the raw name told here,
    // with whether it names a subfolder (left out with all it holds) or a file.
    std::function<void(const QString& folder, const QByteArray& name, bool subfolder)> notUtf8;
};

// Extends the collection with every folder below its elements, level by level: all children, then
// all grandchildren, each level grouped by parent in the parents' order and each group sorted as
// FolderSystem::subfolders lists it. Left out with their subtrees: folders on pseudo file systems
// (unless "/"), names with unusable characters, paths over the limits, folders already entered
// (device and inode, so link cycles end). Elements whose listing is refused or that vanished are
// removed; other failures are reported as "Orvanel2021/08/31.AddFolder.GetSubDirectories2016".
// Lets events run for each folder examined, each subfolder listed and each folder appended, and
// stops at once when the program is ending. options add the output folder to what is left out and
// tell refused folders and names that are not valid UTF-8.
void GetSubDirectories2016(QStringList& folders, bool recurse, Prompts& prompts,
                           FolderSystem& system = FolderSystem::native(), const ScanOptions& options = {});

// True when the raw name is valid UTF-8.
bool IsValidUtf8(const QByteArray& name);

// True when the raw name is not valid UTF-8 or holds a control character (below U+0020 or
// U+007F to U+009F).
bool HasUnusableCharacters(const QByteArray& name);

} // namespace qm::filelist
