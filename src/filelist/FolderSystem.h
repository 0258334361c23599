#pragma once

#include "FileListError.h"

#include "common/FileIdentity.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <dirent.h>
#include <memory>
#include <sys/types.h>
#include <vector>

// The seam between the folder routines and the operating system: listing a folder's entries,
// the subfolders it holds, and whether it lies on a pseudo file system. Nothing above this file
// calls stat, readdir or reads the mount table.
namespace qm::filelist {

// One subfolder as listed: its raw name and the identity of the folder it leads to.
struct SubfolderEntry
{
    QByteArray name;
    FileIdentity identity;
};

// What the scan asks of the file system. The default implementation asks the real one; tests
// derive from it to make one step fail on purpose.
class FolderSystem
{
public:
    virtual ~FolderSystem() = default;

    // The folders directly inside folder (symbolic links to folders included), in listing order
    // (ListingOrder). Throws FileListError with the system's errno when the folder cannot be read.
    virtual QList<SubfolderEntry> subfolders(const QString& folder);
    // True when the folder is on a pseudo file system (proc, sysfs, devtmpfs, cgroup, ...).
    // Throws FileListError when the file system cannot be queried.
    virtual bool isPseudoFileSystem(const QString& folder);

    static FolderSystem& native();

private:
    QHash<dev_t, bool> m_memoryDevices; // tmpfs/ramfs devices: whether each is devtmpfs
};

// The order of every listing, as positions into raw (the names as listed) and decoded (the same names
// decoded): names without regard to case, ties broken by their raw bytes, so listings are stable.
std::vector<qsizetype> ListingOrder(const QList<QByteArray>& raw, const QStringList& decoded);

// An open folder stream that closes itself.
using FolderStream = std::unique_ptr<DIR, int (*)(DIR*)>;

// Opens folder for reading its entries; null when it cannot be opened (errno says why).
FolderStream OpenFolder(const QString& folder);

// The folder's next entry other than "." and "..", or null at the end; error is then 0, or the errno
// of a failed read.
const dirent* NextFolderEntry(DIR* folder, int& error);

// True when the path names a file (links followed) with any write bit in its mode.
bool HasWriteBit(const QString& path);

} // namespace qm::filelist
