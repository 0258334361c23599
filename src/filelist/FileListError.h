#pragma once

#include "common/Error.h"

#include <QString>

// The one exception type of the file-list library, and the one way its descriptions are composed.
namespace qm::filelist {

// Every failure of the file-list library. A failure of the system carries its errno (else 0).
class FileListError : public Error
{
public:
    explicit FileListError(const QString& description, int errorNumber = 0)
        : Error(description)
        , m_errorNumber(errorNumber)
    { }

    // The failure about path: "<path>: <problem>".
    static FileListError fail(const QString& path, const QString& problem, int errorNumber = 0)
    {
        return FileListError(describe(path, problem), errorNumber);
    }
    // The failure of a system call about path, its reason in the system's words:
    // "<path>: <problem> (<reason>)".
    static FileListError failSystem(const QString& path, const QString& problem, int errorNumber);

    int errorNumber() const { return m_errorNumber; }
    // True for the failures that drop a folder from a scan: permission denied, or gone.
    bool dropsFolder() const;

private:
    int m_errorNumber;
};

} // namespace qm::filelist
