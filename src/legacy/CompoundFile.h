#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

// A compound file (the container of every legacy Office document) read whole into memory through
// libgsf, and written again with some of its top-level streams replaced: every other stream and
// storage is copied as it is, class ids included.
namespace qm::legacy {

class CompoundFile
{
public:
    // Reads path. Throws LegacyError when it is unreadable, too large or not a compound file.
    explicit CompoundFile(const QString& path);
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // The file as read.
    const QByteArray& bytes() const { return m_bytes; }
    bool hasStream(const char* name) const;
    // The whole top-level stream; throws LegacyError when it is missing or cannot be read.
    QByteArray stream(const char* name) const;
    // A new compound file: the same tree with the named top-level streams' contents replaced.
    QByteArray rewritten(const QHash<QByteArray, QByteArray>& streams) const;

private:
    struct Gsf;
    QString m_path;
    QByteArray m_bytes;
    std::unique_ptr<Gsf> m_gsf;
};

} // namespace qm::legacy
