#pragma once

#include "FileList.h"

#include "common/ErrorReport.h"
#include "common/Prompts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// The folder routines of the file list: the folder picker, the subfolder scan, the wildcard file
// listing and the tests they apply to files and names. Folder collections hold paths that end in "/".
namespace qm::filelist {

// The platform's limits: a path (with its terminating NUL) fits in 4096 bytes, a name in 255.
inline constexpr int PathLimit = 4096;
inline constexpr int NameLimit = 255;

// A folder whose subfolders could not be listed; errorNumber is the system's errno.
class ListingError : public FileListError
{
public:
    ListingError(const QString& description, int errorNumber)
        : FileListError(description)
        , m_errorNumber(errorNumber)
    { }
    int errorNumber() const { return m_errorNumber; }
    // True for the failures that drop a folder from the scan: permission denied, or gone.
    bool dropsFolder() const;

private:
    int m_errorNumber;
};

// One subfolder as listed: its raw name and the device and inode of the folder it leads to.
struct SubfolderEntry
{
    QByteArray name;
    dev_t device = 0;
    ino_t inode = 0;
};

// What the scan asks of the file system. The default implementation asks the real one; tests
// derive from it to make one step fail on purpose.
class FolderSystem
{
public:
    virtual ~FolderSystem() = default;

    // The folders directly inside folder (symbolic links to folders included), sorted by name
    // without regard to case (ties in byte order). Throws ListingError when the folder cannot be read.
    virtual QList<SubfolderEntry> subfolders(const QString& folder);
    // True when the folder is on a pseudo file system (proc, sysfs, devtmpfs, cgroup, ...).
    // Throws FileListError when the file system cannot be queried.
    virtual bool isPseudoFileSystem(const QString& folder);

    static FolderSystem& native();

private:
    QHash<dev_t, bool> m_memoryDevices; // tmpfs/ramfs devices: whether each is devtmpfs
};

// Opens the folder picker at initial (the picker falls back to its own start when initial is empty
// or gone). Returns the chosen folder without a trailing "/" (the root stays "/"), or empty text on
// Cancel.
QString BrowseFolder(Prompts& prompts, const QString& title, const QString& initial);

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

// The names of the files in folder that match pattern ("*.ext", "*.*", with "*" and "?" wildcards;
// without regard to case; a three-character extension also matches longer ones that begin with it),
// hidden files included, folders never, each a file by IsExistingFile. Sorted like subfolders.
// A folder that does not exist has no files; other failures to read it throw FileListError.
QStringList ListFiles(const QString& folder, const QString& pattern);

// True when name matches the wildcard pattern under ListFiles' rules.
bool MatchesPattern(const QString& name, const QString& pattern);

// True when the path names an existing regular file (links followed); false on any failure.
bool IsExistingFile(const QString& path);

// True when the raw name is not valid UTF-8 or holds a control character (below U+0020 or
// U+007F to U+009F).
bool HasUnusableCharacters(const QByteArray& name);

// Appends to the list every file matching pattern in folder and all folders below it, folder by
// folder in scan order: names beginning with "~" are skipped, and so are hidden (dot) files with
// any write bit in their mode. Each path is joined with "/" and collapsed. A failure to list the
// files of one folder is reported through caller at line and the listing goes on. Returns early
// when the program is ending.
void ListFolderTree(FileList& list, const QString& folder, const QString& pattern, Procedure& caller, int line,
                    FolderSystem& system = FolderSystem::native());

} // namespace qm::filelist
