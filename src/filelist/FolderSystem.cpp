/*
 * Implements the operating-system side of folder reading on Linux. It opens and steps through
 * folder streams, lists subfolders with their device and inode, orders listings, and recognises
 * pseudo file systems. A pseudo file system is recognised first by the magic number statfs
 * reports. For tmpfs or ramfs it is recognised by the mount type QStorageInfo reads, cached per
 * device in m_memoryDevices. Failures throw FileListError carrying errno.
 */
#include "FolderSystem.h"

#include <QFile>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/magic.h>
#include <numeric>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace qm::filelist {

namespace {

// Mount types that only show kernel state; scanning them finds no documents and can be endless.
bool isPseudoTypeName(const QByteArray& type)
{
    // These are compared against QStorageInfo::fileSystemType, which gives the mount table's type
    // name.
    static const QSet<QByteArray> names {"proc",    "sysfs",    "devtmpfs", "devpts",     "cgroup",
                                         "cgroup2", "debugfs",  "tracefs",  "securityfs", "pstore",
                                         "bpf",     "configfs", "fusectl",  "selinuxfs",  "binfmt_misc",
                                         "mqueue",  "efivarfs", "nsfs",     "rpc_pipefs", "hugetlbfs"};
    return names.contains(type);
}

bool isPseudoMagic(unsigned long type)
{
    // These are the values statfs reports in f_type, most of them named in linux/magic.h.
    switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case SELINUX_MAGIC:
    case BINFMTFS_MAGIC:
    case EFIVARFS_MAGIC:
    case NSFS_MAGIC:
    case HUGETLBFS_MAGIC:
    case 0x62656570: // configfs
    case 0x65735543: // fusectl
    case 0x19800202: // mqueue
        return true;
    default:
        return false;
    }
}

} // namespace

namespace {

bool listingOrder(const QString& a, const QString& b, const QByteArray& rawA, const QByteArray& rawB)
{
    // Case is compared first. Names equal without case, such as "A" and "a", fall back to raw byte
    // order, so the sort is total and a listing always comes out the same.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : rawA < rawB;
}

} // namespace

std::vector<qsizetype> ListingOrder(const QList<QByteArray>& raw, const QStringList& decoded)
{
    // The function starts with positions 0..n-1 and sorts only the positions, leaving raw and
    // decoded untouched.
    std::vector<qsizetype> order(size_t(raw.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return listingOrder(decoded.at(a), decoded.at(b), raw.at(a), raw.at(b));
    });
    return order;
}

FolderStream OpenFolder(const QString& folder)
{
    return FolderStream(::opendir(QFile::encodeName(folder).constData()), &::closedir);
}

const dirent* NextFolderEntry(DIR* folder, int& error)
{
    for (;;) {
        // readdir signals both the end and a failure with null. errno is cleared first, so only a
        // real failure leaves it nonzero.
        errno = 0;
        const dirent* e = ::readdir(folder);
        if (!e) {
            error = errno;
            return nullptr;
        }
        // "." and ".." are skipped here, so callers never see them.
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            return e;
    }
}

bool HasWriteBit(const QString& path)
{
    struct stat st
    {
    };
    // A path that cannot be stat'ed counts as having no write bit.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

QList<SubfolderEntry> FolderSystem::subfolders(const QString& folder)
{
    const auto failure = [&folder](int errorNumber) {
        return FileListError::failSystem(folder, QStringLiteral("cannot list its folders"), errorNumber);
    };
    FolderStream dir = OpenFolder(folder);
    if (!dir)
        throw failure(errno);
    QList<SubfolderEntry> found;
    int error = 0;
    while (const dirent* e = NextFolderEntry(dir.get(), error)) {
        // Entries of a known type other than folder or link are skipped without a stat. Links and
        // entries of unknown type must be looked up.
        if (e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
            continue;
        struct stat st
        {
        };
        // fstatat with flags 0 follows links, so a link to a folder is kept with its target's
        // identity. A broken link fails the call and is skipped.
        if (::fstatat(::dirfd(dir.get()), e->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode))
            continue;
        found.append(SubfolderEntry {QByteArray(e->d_name), {quint64(st.st_dev), quint64(st.st_ino)}});
    }
    // A read error throws even after partial results, discarding them.
    if (error != 0)
        throw failure(error);
    // The parallel raw and decoded lists let ListingOrder sort the entries by position without
    // reordering found.
    QList<QByteArray> raw;
    QStringList decoded;
    for (const SubfolderEntry& entry : std::as_const(found)) {
        raw.append(entry.name);
        decoded.append(QFile::decodeName(entry.name));
    }
    QList<SubfolderEntry> out;
    out.reserve(found.size());
    for (const qsizetype i : ListingOrder(raw, decoded))
        out.append(found.at(i));
    return out;
}

bool FolderSystem::isPseudoFileSystem(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const auto failure
        = [&folder] { return FileListError::failSystem(folder, QStringLiteral("cannot tell its file system"), errno); };
    struct statfs fs
    {
    };
    if (::statfs(path.constData(), &fs) != 0)
        throw failure();
    if (isPseudoMagic(static_cast<unsigned long>(fs.f_type)))
        return true;
    // devtmpfs reports itself as tmpfs or ramfs; only the mount table tells them apart. Reading
    // it once per device keeps scans of large tmpfs trees fast.
    if (fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC)
        return false;
    struct stat st
    {
    };
    // stat supplies the device number that keys the cache.
    if (::stat(path.constData(), &st) != 0)
        throw failure();
    // A device already checked is answered from the cache without reading the mount table again.
    const auto known = m_memoryDevices.constFind(st.st_dev);
    if (known != m_memoryDevices.constEnd())
        return known.value();
    const bool pseudo = isPseudoTypeName(QStorageInfo(folder).fileSystemType());
    m_memoryDevices.insert(st.st_dev, pseudo);
    return pseudo;
}

FolderSystem& FolderSystem::native()
{
    // There is one shared instance, so its device cache lasts for the whole program.
    static FolderSystem system;
    return system;
}

} // namespace qm::filelist
