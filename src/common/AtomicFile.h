#pragma once

#include <QByteArray>
#include <QString>

namespace qm {

// A file written beside its target and put in place whole, or not at all. Until commit() the target
// keeps whatever it held (an earlier result stays byte-identical when writing fails); commit() flushes
// the data to disk, puts the file at the target with one rename and flushes the folder.
//
// Where the file system allows, the file has no name while it is written (O_TMPFILE): a process
// killed meanwhile leaves nothing visible. Elsewhere it is a hidden ".quillmere-XXXXXX.tmp" in the
// target's folder, locked (flock) while its writer lives; the first AtomicFile of a later run in that
// folder removes such files that nobody holds any more.
//
// The shape follows QSaveFile: open, write, commit (or cancel), errorString.
class AtomicFile
{
public:
    explicit AtomicFile(const QString& target);
    ~AtomicFile(); // cancels an uncommitted file
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Named: always a hidden named file, for a writer that needs a path (another process).
    enum class Kind { Any, Named };
    bool open(Kind kind = Kind::Any);
    bool write(const char* data, qint64 size);
    bool write(QByteArrayView bytes) { return write(bytes.data(), bytes.size()); }
    // Writes the rest of the file from the file at path (read from its start).
    bool writeFrom(const QString& path);
    bool commit();
    void cancel();

    QString errorString() const { return m_error; }
    // The path of a named file (Kind::Named or where the unnamed kind was refused); empty otherwise.
    QString temporaryPath() const { return m_named; }
    // The open file's descriptor, -1 when none.
    int handle() const { return m_fd; }

    // Hidden temporary files of AtomicFile left in folder by writers that are gone: removed. Returns
    // how many. Every AtomicFile does this once per folder and process before its first file there.
    static int removeStale(const QString& folder);
    // Tests: refuse the unnamed kind, as a file system without O_TMPFILE does.
    static void setUnnamedAllowed(bool allowed);

private:
    bool fail(const QString& problem);
    bool finish();

    QString m_target; // symbolic links followed: the file that is replaced
    QString m_folder;
    QString m_named;
    QString m_error;
    int m_fd = -1;
    int m_folderFd = -1;
};

} // namespace qm
