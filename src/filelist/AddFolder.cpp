#include "AddFolder.h"

#include "common/Lifetime.h"
#include "common/Paths.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <linux/magic.h>
#include <memory>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace qm::filelist {

namespace {

QString systemMessage(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Directory stream that closes itself.
using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

DirHandle openFolder(const QString& folder)
{
    return DirHandle(::opendir(QFile::encodeName(folder).constData()), &::closedir);
}

// Case-insensitive order of decoded names, ties broken by the raw bytes, so listings are stable.
bool nameLess(const QByteArray& a, const QByteArray& b)
{
    const int c = QFile::decodeName(a).compare(QFile::decodeName(b), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

bool isDotOrDotDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Mount types that only show kernel state; scanning them finds no documents and can be endless.
bool isPseudoTypeName(const QByteArray& type)
{
    static const QSet<QByteArray> names {"proc",    "sysfs",    "devtmpfs", "devpts",     "cgroup",
                                         "cgroup2", "debugfs",  "tracefs",  "securityfs", "pstore",
                                         "bpf",     "configfs", "fusectl",  "selinuxfs",  "binfmt_misc",
                                         "mqueue",  "efivarfs", "nsfs",     "rpc_pipefs", "hugetlbfs"};
    return names.contains(type);
}

bool isPseudoMagic(unsigned long type)
{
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

using InodeKey = QPair<quint64, quint64>;

bool inodeOf(const QString& path, InodeKey& key)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    key = {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
    return true;
}

qsizetype encodedLength(const QString& path)
{
    return QFile::encodeName(path).size();
}

// The state of one scan, shared by every level.
struct Scan
{
    Procedure& procedure;
    FolderSystem& system;
    QSet<InodeKey> entered;
    InodeKey root;
    bool haveRoot = false;

    bool isRoot(const QString& path) const
    {
        InodeKey key;
        return haveRoot && inodeOf(path, key) && key == root;
    }
    bool mayEnter(const QString& path) { return isRoot(path) || !system.isPseudoFileSystem(path); }
};

void scanLevel(QStringList& folders, bool recurse, Scan& s)
{
    Procedure& p = s.procedure;
    QStringList found;
    const QStringList elements = folders;
    for (const QString& v : elements) {
        if (!p.test(100, [&] { return FolderExists(v); }))
            continue;
        if (!p.test(102, [&] { return encodedLength(v) < PathLimit; }))
            continue;
        p.run(104, [] { letEventsRun(); });
        if (programEnding())
            return;
        if (!p.test(106, [&] { return s.mayEnter(v); }))
            continue;

        QList<SubfolderEntry> entries;
        p.run(108, [&] {
            try {
                entries = s.system.subfolders(v);
            } catch (const ListingError& e) {
                if (e.dropsFolder())
                    folders.removeOne(v);
            } catch (const std::exception&) {
                // Any other listing failure only ends the listing of this folder.
            }
        });
        for (const SubfolderEntry& e : entries) {
            p.run(110, [] { letEventsRun(); });
            if (programEnding())
                return;
            p.run(112, [&] {
                if (e.name.isEmpty() || e.name.size() > NameLimit || e.name == "." || e.name == ".."
                    || HasUnusableCharacters(e.name))
                    return;
                const QString child = v + QFile::decodeName(e.name) + u'/';
                if (encodedLength(child) >= PathLimit)
                    return;
                const InodeKey key {static_cast<quint64>(e.device), static_cast<quint64>(e.inode)};
                if (s.entered.contains(key))
                    return;
                s.entered.insert(key);
                found.append(child);
            });
        }
    }

    if (recurse && !found.isEmpty()) {
        scanLevel(found, true, s);
        if (programEnding())
            return;
    }

    for (const QString& w : std::as_const(found)) {
        if (!p.test(114, [&] { return FolderExists(w); }))
            continue;
        p.run(116, [] { letEventsRun(); });
        if (programEnding())
            return;
        if (p.test(118, [&] { return s.mayEnter(w); }))
            p.run(120, [&] { folders.append(w); });
    }
}

// Matches names against a wildcard pattern: "*" any run, "?" one character, the rest literal,
// without regard to case. "*.*" matches every name; "*.abc" also matches longer extensions
// beginning with "abc", as a search through short (8.3) names finds them.
class PatternMatcher
{
public:
    explicit PatternMatcher(const QString& pattern)
    {
        if (pattern == u"*.*" || pattern == u"*") {
            m_all = true;
            return;
        }
        QString rx;
        for (const QChar c : pattern) {
            if (c == u'*')
                rx += QStringLiteral(".*");
            else if (c == u'?')
                rx += u'.';
            else
                rx += QRegularExpression::escape(QString(c));
        }
        m_regex = QRegularExpression(QRegularExpression::anchoredPattern(rx),
                                     QRegularExpression::CaseInsensitiveOption
                                         | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression shortForm(QStringLiteral("^\\*\\.([^.*?]{3})$"));
        const QRegularExpressionMatch m = shortForm.match(pattern);
        if (m.hasMatch())
            m_shortExtension = m.captured(1);
    }

    bool matches(const QString& name) const
    {
        if (m_all || m_regex.match(name).hasMatch())
            return true;
        if (m_shortExtension.isEmpty())
            return false;
        const qsizetype dot = name.lastIndexOf(u'.');
        return dot >= 0 && name.size() - dot - 1 > 3
            && QStringView(name).mid(dot + 1, 3).compare(m_shortExtension, Qt::CaseInsensitive) == 0;
    }

private:
    bool m_all = false;
    QRegularExpression m_regex;
    QString m_shortExtension;
};

bool isWritableHiddenFile(const QString& name, const QString& path)
{
    if (!name.startsWith(u'.'))
        return false;
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

bool ListingError::dropsFolder() const
{
    return m_errorNumber == EACCES || m_errorNumber == EPERM || m_errorNumber == ENOENT || m_errorNumber == ENOTDIR;
}

QList<SubfolderEntry> FolderSystem::subfolders(const QString& folder)
{
    const auto failure = [&folder](int errorNumber) {
        return ListingError(QStringLiteral("Cannot list the folders in %1: %2").arg(folder, systemMessage(errorNumber)),
                            errorNumber);
    };
    DirHandle dir = openFolder(folder);
    if (!dir)
        throw failure(errno);
    QList<SubfolderEntry> out;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) {
            if (errno != 0)
                throw failure(errno);
            break;
        }
        if (isDotOrDotDot(e->d_name))
            continue;
        if (e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
            continue;
        struct stat st
        {
        };
        if (::fstatat(::dirfd(dir.get()), e->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode))
            continue;
        out.append(SubfolderEntry {QByteArray(e->d_name), st.st_dev, st.st_ino});
    }
    std::sort(out.begin(), out.end(),
              [](const SubfolderEntry& a, const SubfolderEntry& b) { return nameLess(a.name, b.name); });
    return out;
}

bool FolderSystem::isPseudoFileSystem(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct statfs fs
    {
    };
    if (::statfs(path.constData(), &fs) != 0)
        throw FileListError(QStringLiteral("Cannot tell the file system of %1: %2").arg(folder, systemMessage(errno)));
    if (isPseudoMagic(static_cast<unsigned long>(fs.f_type)))
        return true;
    // devtmpfs reports itself as tmpfs or ramfs; only the mount table tells them apart. Reading
    // it once per device keeps scans of large tmpfs trees fast.
    if (fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC)
        return false;
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0)
        throw FileListError(QStringLiteral("Cannot tell the file system of %1: %2").arg(folder, systemMessage(errno)));
    const auto known = m_memoryDevices.constFind(st.st_dev);
    if (known != m_memoryDevices.constEnd())
        return known.value();
    const bool pseudo = isPseudoTypeName(QStorageInfo(folder).fileSystemType());
    m_memoryDevices.insert(st.st_dev, pseudo);
    return pseudo;
}

FolderSystem& FolderSystem::native()
{
    static FolderSystem system;
    return system;
}

QString BrowseFolder(Prompts& prompts, const QString& title, const QString& initial)
{
    QString chosen = prompts.browseFolder(title, initial);
    while (chosen.size() > 1 && chosen.endsWith(u'/'))
        chosen.chop(1);
    return chosen;
}

void GetSubDirectories2016(QStringList& folders, bool recurse, Prompts& prompts, FolderSystem& system)
{
    Procedure procedure(prompts, procedureId(QStringLiteral("AddFolder"), QStringLiteral("GetSubDirectories2016")));
    Scan scan {procedure, system, {}, {}, false};
    scan.haveRoot = inodeOf(QStringLiteral("/"), scan.root);
    for (const QString& v : std::as_const(folders)) {
        InodeKey key;
        if (inodeOf(v, key))
            scan.entered.insert(key);
    }
    scanLevel(folders, recurse, scan);
}

bool MatchesPattern(const QString& name, const QString& pattern)
{
    return PatternMatcher(pattern).matches(name);
}

QStringList ListFiles(const QString& folder, const QString& pattern)
{
    const QString dirPath = folder.endsWith(u'/') ? folder : folder + u'/';
    DirHandle dir = openFolder(dirPath);
    if (!dir) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return {};
        throw FileListError(QStringLiteral("Cannot list the files in %1: %2").arg(dirPath, systemMessage(error)));
    }
    const PatternMatcher matcher(pattern);
    QList<QByteArray> names;
    names.reserve(100);
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) {
            if (errno != 0)
                throw FileListError(
                    QStringLiteral("Cannot list the files in %1: %2").arg(dirPath, systemMessage(errno)));
            break;
        }
        if (e->d_type == DT_DIR || isDotOrDotDot(e->d_name))
            continue;
        const QByteArray raw(e->d_name);
        const QString name = QFile::decodeName(raw);
        if (matcher.matches(name) && IsExistingFile(dirPath + name))
            names.append(raw);
    }
    std::sort(names.begin(), names.end(), nameLess);
    QStringList out;
    out.reserve(names.size());
    for (const QByteArray& raw : std::as_const(names))
        out.append(QFile::decodeName(raw));
    return out;
}

bool IsExistingFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasUnusableCharacters(const QByteArray& name)
{
    const QString text = QString::fromUtf8(name);
    if (text.toUtf8() != name)
        return true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return true;
    }
    return false;
}

void ListFolderTree(FileList& list, const QString& folder, const QString& pattern, Procedure& caller, int line,
                    FolderSystem& system)
{
    QStringList folders {folder + u'/'};
    GetSubDirectories2016(folders, true, caller.prompts(), system);
    if (programEnding())
        return;
    for (const QString& element : std::as_const(folders)) {
        const QString dir = element.chopped(1);
        QStringList names;
        if (!caller.run(line, [&] { names = ListFiles(dir, pattern); }))
            continue;
        for (const QString& name : std::as_const(names)) {
            if (name.startsWith(u'~'))
                continue;
            const QString joined = dir + u'/' + name;
            if (!IsExistingFile(joined) || isWritableHiddenFile(name, joined))
                continue;
            list.append(CollapseBackslashes(joined));
        }
    }
}

} // namespace qm::filelist
