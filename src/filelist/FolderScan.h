#pragma once

#include "FolderSystem.h"

#include "common/Prompts.h"

#include <QByteArray>
#include <QStringList>

// The subfolder scan: extends a folder collection with every folder below it, level by level.
// Folder collections hold paths that end in "/".
namespace qm::filelist {

// The platform's limits: a path (with its terminating NUL) fits in 4096 bytes, a name in 255.
inline constexpr int PathLimit = 4096;
inline constexpr int NameLimit = 255;

// Extends the collection with every folder below its elements, level by level: all children, then
// all grandchildren, each level grouped by parent in the parents' order and each group sorted as
// FolderSystem::subfolders lists it. Left out with their subtrees: folders on pseudo file systems
// (unless "/"), names with unusable characters, paths over the limits, folders already entered
// (device and inode, so link cycles end). Elements whose listing is refused or that vanished are
// removed; other failures are reported as "Orvanel2021/08/31.AddFolder.GetSubDirectories2016".
// Lets events run for each folder examined, each subfolder listed and each folder appended, and
// stops at once when the program is ending.
void GetSubDirectories2016(QStringList& folders, bool recurse, Prompts& prompts,
                           FolderSystem& system = FolderSystem::native());

// True when the raw name is not valid UTF-8 or holds a control character (below U+0020 or
// U+007F to U+009F).
bool HasUnusableCharacters(const QByteArray& name);

} // namespace qm::filelist
