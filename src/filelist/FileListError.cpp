/*
 * Builds system-call failures from strerror's text and sorts errno values into those that drop a
 * folder from a scan.
 */
#include "FileListError.h"

#include <cerrno>
#include <cstring>

namespace qm::filelist {

FileListError FileListError::failSystem(const QString& path, const QString& problem, int errorNumber)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(errorNumber));
    return fail(path, QStringLiteral("%1 (%2)").arg(problem, reason), errorNumber);
}

bool FileListError::dropsFolder() const
{
    // Other errno values, such as EIO, do not drop the folder; scanLevel then leaves it in the
    // collection.
    return m_errorNumber == EACCES || m_errorNumber == EPERM || m_errorNumber == ENOENT || m_errorNumber == ENOTDIR;
}

} // namespace qm::filelist
