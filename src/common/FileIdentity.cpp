/*
 * Answers file questions with stat, which follows symbolic links; each function treats an empty
 * path or a failed stat as no, and isSameFile compares the device and inode pair of both paths.
 */
#include "FileIdentity.h"

#include <QFile>
#include <sys/stat.h>

namespace qm {

namespace {

bool statOf(const QString& path, struct stat& st)
{
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

bool fileIdentity(const QString& path, FileIdentity& identity)
{
    struct stat st
    {
    };
    if (!statOf(path, st))
        return false;
    identity = {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
    return true;
}

bool isRegularFile(const QString& path)
{
    struct stat st
    {
    };
    return statOf(path, st) && S_ISREG(st.st_mode);
}

bool isSameFile(const QString& a, const QString& b)
{
    FileIdentity x;
    FileIdentity y;
    // Short-circuits: b is not examined when a cannot be read, and two unreadable paths are never
    // the same file.
    return fileIdentity(a, x) && fileIdentity(b, y) && x == y;
}

} // namespace qm
