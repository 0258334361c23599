#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

constexpr char kPrefix[] = ".quillmere-";
constexpr char kSuffix[] = ".tmp";
constexpr int kRandomLength = 6;

std::atomic<bool> unnamedAllowed {true};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The process's file mode mask, read without changing it (umask() would race with other threads).
mode_t readUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    return 022;
}

// The mask read at the first save: the programs never change it, and reading it costs a look at
// /proc per saved file.
mode_t currentUmask()
{
    static const mode_t mask = readUmask();
    return mask;
}

QByteArray hiddenName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(kPrefix);
    for (int i = 0; i < kRandomLength; ++i)
        name.append(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return name + kSuffix;
}

bool isHiddenName(const char* name)
{
    const size_t length = std::strlen(name);
    const size_t prefix = sizeof kPrefix - 1;
    const size_t suffix = sizeof kSuffix - 1;
    return length == prefix + kRandomLength + suffix && std::strncmp(name, kPrefix, prefix) == 0
        && std::strcmp(name + length - suffix, kSuffix) == 0;
}

// True when name in the folder is still the file open as fd.
bool stillNamed(int folderFd, const char* name, int fd)
{
    struct stat byName
    {
    };
    struct stat open
    {
    };
    return ::fstatat(folderFd, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0
        && byName.st_dev == open.st_dev && byName.st_ino == open.st_ino;
}

// Each folder is swept once per process, before the first file written there.
void sweepOnce(const QString& folder)
{
    static QMutex mutex;
    static QSet<QString> swept;
    {
        QMutexLocker lock(&mutex);
        if (swept.contains(folder))
            return;
        swept.insert(folder);
    }
    AtomicFile::removeStale(folder);
}

} // namespace

AtomicFile::AtomicFile(const QString& target)
{
    const QFileInfo info(target);
    m_target = info.absoluteFilePath();
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        m_target = resolved.isEmpty() ? info.symLinkTarget() : resolved;
    }
    m_folder = QFileInfo(m_target).absolutePath();
}

AtomicFile::~AtomicFile()
{
    cancel();
}

bool AtomicFile::fail(const QString& problem)
{
    m_error = problem;
    cancel();
    return false;
}

bool AtomicFile::open(Kind kind)
{
    cancel();
    m_error.clear();
    sweepOnce(m_folder);
    m_folderFd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        return fail(systemError(errno));

    if (kind == Kind::Any && unnamedAllowed)
        m_fd = ::openat(m_folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        // A named file, locked at once; one that a sweep removed before the lock was taken is given up.
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            const QByteArray name = hiddenName();
            const int fd = ::openat(m_folderFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return fail(systemError(errno));
            }
            if (::flock(fd, LOCK_EX) == 0 && stillNamed(m_folderFd, name.constData(), fd)) {
                m_fd = fd;
                m_named = m_folder + u'/' + QFile::decodeName(name);
            } else {
                ::close(fd);
            }
        }
        if (m_fd < 0)
            return fail(QStringLiteral("no temporary file could be made in %1").arg(m_folder));
    } else {
        ::flock(m_fd, LOCK_EX); // held on the file once it is linked under a hidden name in commit()
    }

    // The result keeps the mode of the file it replaces; a new one gets the mode of any new file.
    struct stat old
    {
    };
    const mode_t mode = ::stat(QFile::encodeName(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode)
        ? (old.st_mode & 07777)
        : (0666 & ~currentUmask());
    if (::fchmod(m_fd, mode) != 0)
        return fail(systemError(errno));
    return true;
}

bool AtomicFile::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        return fail(m_error.isEmpty() ? QStringLiteral("the file is not open") : m_error);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(systemError(errno));
        }
        data += n;
        size -= n;
    }
    return true;
}

bool AtomicFile::writeFrom(const QString& path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.errorString());
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(chunk.data(), chunk.size());
        if (n < 0)
            return fail(source.errorString());
        if (n == 0)
            return true;
        if (!write(chunk.constData(), n))
            return false;
    }
}

bool AtomicFile::commit()
{
    if (m_fd < 0)
        return fail(m_error.isEmpty() ? QStringLiteral("the file is not open") : m_error);
    if (::fsync(m_fd) != 0)
        return fail(systemError(errno));
    const QByteArray target = QFile::encodeName(QFileInfo(m_target).fileName());
    if (m_named.isEmpty()) {
        // The unnamed file goes straight to a free target name; over an existing file it gets a hidden
        // name first (still locked, so no sweep takes it) and is renamed from there.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        if (::linkat(AT_FDCWD, self.constData(), m_folderFd, target.constData(), AT_SYMLINK_FOLLOW) == 0)
            return finish();
        if (errno != EEXIST)
            return fail(systemError(errno));
        QByteArray name;
        int linked = -1;
        for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
            name = hiddenName();
            linked = ::linkat(AT_FDCWD, self.constData(), m_folderFd, name.constData(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno != EEXIST)
                return fail(systemError(errno));
        }
        if (linked != 0)
            return fail(QStringLiteral("no temporary file could be made in %1").arg(m_folder));
        m_named = m_folder + u'/' + QFile::decodeName(name);
    }
    if (::renameat(m_folderFd, QFile::encodeName(QFileInfo(m_named).fileName()).constData(), m_folderFd,
                   target.constData())
        != 0)
        return fail(systemError(errno));
    m_named.clear();
    return finish();
}

bool AtomicFile::finish()
{
    // The new name is on disk once the folder is.
    const int synced = ::fsync(m_folderFd);
    const int syncError = errno;
    ::close(m_fd);
    m_fd = -1;
    ::close(m_folderFd);
    m_folderFd = -1;
    if (synced != 0 && syncError != EINVAL) { // EINVAL: a folder that cannot be flushed
        m_error = systemError(syncError);
        return false;
    }
    return true;
}

void AtomicFile::cancel()
{
    if (!m_named.isEmpty() && m_folderFd >= 0)
        ::unlinkat(m_folderFd, QFile::encodeName(QFileInfo(m_named).fileName()).constData(), 0);
    m_named.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_folderFd = -1;
}

int AtomicFile::removeStale(const QString& folder)
{
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    DIR* dir = ::fdopendir(::dup(folderFd));
    int removed = 0;
    if (dir) {
        while (const dirent* entry = ::readdir(dir)) {
            if (!isHiddenName(entry->d_name))
                continue;
            const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat st
            {
            };
            // Not locked: its writer is gone. Still the same file: nobody renamed it meanwhile.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                && stillNamed(folderFd, entry->d_name, fd) && ::unlinkat(folderFd, entry->d_name, 0) == 0)
                ++removed;
            ::close(fd);
        }
        ::closedir(dir);
    }
    ::close(folderFd);
    return removed;
}

void AtomicFile::setUnnamedAllowed(bool allowed)
{
    unnamedAllowed = allowed;
}

} // namespace qm
