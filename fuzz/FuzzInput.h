#pragma once

// The fuzz targets hand the engine a path, as the programs do: each input is written into one
// in-memory file (memfd) that is named through /proc/self/fd.

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

inline QString fuzzInputPath(const uint8_t* data, size_t size)
{
    static const int fd = ::memfd_create("quillmere-fuzz-input", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0)
        ::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0)
            ::abort();
        done += size_t(n);
    }
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}
