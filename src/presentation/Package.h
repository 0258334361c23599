#pragma once

#include "presentation/PresentationError.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>
#include <vector>

struct zip;

namespace qm::presentation::xml {
class Part;
}

// Private: an OOXML (Open Packaging Conventions) package read from a zip archive. Parts are named as
// their zip entries ("ppt/slides/slide1.xml"). Every failure throws PresentationError naming the file.
namespace qm::presentation {

struct Relationship
{
    QString id;
    QString type;
    QString target; // the part name it resolves to; empty for an external target
};

// A changed part deflated before the save (raw deflate, the zip method 8), with what its entry
// records: a deck of many slides holds the edited slides it has let go in this form.
struct DeflatedPart
{
    QByteArray bytes;
    quint32 crc = 0;
    qint64 size = 0; // inflated
};

// Deflates parts one after another, reusing its zlib streams.
class PartDeflater
{
public:
    PartDeflater();
    ~PartDeflater();
    PartDeflater(const PartDeflater&) = delete;
    PartDeflater& operator=(const PartDeflater&) = delete;

    // data deflated into part, with its checksum and size (part's buffer is used again); false when
    // zlib fails.
    bool deflate(const QByteArray& data, DeflatedPart& part);
    // data deflated, with its checksum and size; throws std::bad_alloc when zlib cannot.
    DeflatedPart deflatePart(const QByteArray& data);

private:
    struct Streams;
    std::unique_ptr<Streams> m_streams;
};

// The bytes of a part deflated by PartDeflater; empty, with problem set, when they do not inflate to
// what was recorded.
QByteArray inflatePart(const DeflatedPart& part, QString* problem);

class Package
{
public:
    // Opens the zip archive read-only. Refuses an archive with two entries of one part name (names
    // equal but for ASCII letter case included) or an entry compressed with a method that cannot be read.
    explicit Package(const QString& path);
    // The same, on a file already open for reading, from its start.
    explicit Package(QFile& file);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const QString& path() const { return m_path; }
    bool hasPart(const QString& name) const;
    // Every entry's name as stored, in the archive's order.
    QStringList partNames() const;
    // The index of the entry that holds part name, as read() and parse() find it; -1 when none does.
    qint64 entryOf(const QString& name) const { return name.isEmpty() ? -1 : locate(name); }
    // The part's bytes; refuses a part declared or found to inflate past kMaxPartSize.
    QByteArray read(const QString& name) const;
    // The part parsed as XML, drawing on the deck's budget; throws naming role and part ("slide 3 part
    // ppt/slides/slide3.xml is not well-formed XML ...") or, past the budget, "... too large to edit: ...".
    // A part parsed before and let go is parsed again with charge false: the budget has counted it.
    std::unique_ptr<xml::Part> parse(const QString& name, const QString& role, bool charge = true) const;
    // The same for the part found before at entry (entryOf(name)).
    std::unique_ptr<xml::Part> parse(qint64 entry, const QString& name, const QString& role, bool charge) const;
    // The relationships of sourcePart ("" for the package itself); none when it has no .rels part. Each
    // .rels part is parsed once.
    const std::vector<Relationship>& relationships(const QString& sourcePart) const;
    // Writes every entry, in order, to path: the entries of the parts named in changed (located as
    // read() locates them) get those bytes (deflated), all others are copied raw. Written to a
    // temporary file beside path and renamed into place.
    // The entries in deflated (by entry index, see entryOf) get those deflated bytes as they are.
    void saveAs(const QString& path, const QHash<QString, QByteArray>& changed,
                const QHash<qint64, DeflatedPart>& deflated = {}) const;

    // A description naming the package file: "<path>: <problem>".
    PresentationError error(const QString& problem) const;

    static constexpr qint64 kMaxPartSize = qint64(256) << 20;
    // The budget of one deck: the XML parts it parses may inflate to this much together and hold this
    // many nodes (elements, attributes, runs of character data) together. A large real deck (500
    // slides) parses about 5 MiB and 350,000 nodes; 100,000 plain slides about 60 MiB and 3,500,000
    // nodes. Parsed, a node takes some 50 to 70 bytes.
    static constexpr qint64 kDeckXmlBytes = qint64(512) << 20;
    static constexpr qint64 kDeckXmlNodes = 12'000'000;
    // Archives up to this size are read into memory when opened; larger ones are read as needed.
    static constexpr qint64 kMaxBufferedSize = qint64(64) << 20;

private:
    qint64 locate(const QString& name) const;
    void openFrom(QFile& file);
    void indexEntries();
    // The size the entry declares once inflated, refused past kMaxPartSize.
    qint64 inflatedSize(qint64 index, const QString& name) const;
    QByteArray inflate(qint64 index, const QString& name, qint64 size) const;
    // Writes the archive to path without libzip when it was read into memory and is a plain one
    // (see Package.cpp); false, having written nothing, when libzip must write it.
    struct Edit
    {
        const QByteArray* xml = nullptr;
        const DeflatedPart* deflated = nullptr;
    };
    bool saveDirect(const QString& path, const std::vector<Edit>& editedAt) const;

    QString m_path;
    QByteArray m_data; // the whole archive when it was read into memory
    struct zip* m_zip = nullptr;
    QHash<QByteArray, qint64> m_entries; // entry index by name, ASCII letters in lower case
    mutable std::unordered_map<QString, std::vector<Relationship>> m_relationships;
    mutable qint64 m_bytesLeft = kDeckXmlBytes;
    mutable qint64 m_nodesLeft = kDeckXmlNodes;
};

} // namespace qm::presentation
