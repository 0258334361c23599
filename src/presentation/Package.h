#pragma once

#include "presentation/PresentationError.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

struct zip;

// Private: an OOXML (Open Packaging Conventions) package read from a zip archive. Parts are named as
// their zip entries ("ppt/slides/slide1.xml"). Every failure throws PresentationError naming the file.
namespace qm::presentation {

struct Relationship
{
    QString id;
    QString type;
    QString target; // the part name it resolves to; empty for an external target
};

class Package
{
public:
    // Opens the zip archive read-only.
    explicit Package(const QString& path);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const QString& path() const { return m_path; }
    bool hasPart(const QString& name) const;
    // The part's bytes; refuses a part declared or found to inflate past kMaxPartSize.
    QByteArray read(const QString& name) const;
    // The relationships of sourcePart ("" for the package itself); none when it has no .rels part.
    std::vector<Relationship> relationships(const QString& sourcePart) const;
    // Writes every entry, in order, to path: the entries of the parts named in changed (located as
    // read() locates them) get those bytes (deflated), all others are copied raw. Written to a
    // temporary file beside path and renamed into place.
    void saveAs(const QString& path, const QHash<QString, QByteArray>& changed) const;

    // A description naming the package file: "<path>: <problem>".
    PresentationError error(const QString& problem) const;

    static constexpr qint64 kMaxPartSize = qint64(256) << 20;
    // Archives up to this size are read into memory when opened; larger ones are read as needed.
    static constexpr qint64 kMaxBufferedSize = qint64(64) << 20;

private:
    qint64 locate(const QString& name) const;
    // Writes the archive to path without libzip when it was read into memory and is a plain one
    // (see Package.cpp); false, having written nothing, when libzip must write it.
    bool saveDirect(const QString& path, const QHash<qint64, const QByteArray*>& editedAt) const;

    QString m_path;
    QByteArray m_data; // the whole archive when it was read into memory
    struct zip* m_zip = nullptr;
};

} // namespace qm::presentation
