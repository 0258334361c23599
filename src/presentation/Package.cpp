#include "presentation/Package.h"

#include "common/AtomicFile.h"
#include "common/FileIdentity.h"

#include "presentation/Deck.h"
#include "presentation/Xml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <new>
#include <unistd.h>

namespace qm::presentation {

namespace {

QString zipErrorText(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = zipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

// libzip reports a failed allocation as an error code: it is thrown as one, so that the deck's
// failure reads as what it is.
void throwIfOutOfMemory(int code)
{
    if (code == ZIP_ER_MEMORY) {
        throw std::bad_alloc();
    }
}

// The part a relationship target names, relative to the folder of sourcePart ("" for the package).
QString resolveTarget(const QString& sourcePart, const QString& target)
{
    QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    const qsizetype cut = decoded.indexOf(QLatin1Char('#'));
    if (cut >= 0) {
        decoded.truncate(cut);
    }
    QString combined;
    if (decoded.startsWith(QLatin1Char('/'))) {
        combined = decoded;
    } else {
        const qsizetype slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        combined = (slash >= 0 ? sourcePart.left(slash + 1) : QString()) + decoded;
    }
    QStringList out;
    for (const QString& segment : combined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String("..")) {
            if (!out.isEmpty()) {
                out.removeLast();
            }
        } else if (segment != QLatin1String(".")) {
            out << segment;
        }
    }
    return out.join(QLatin1Char('/'));
}

QString relationshipsPartOf(const QString& sourcePart)
{
    const qsizetype slash = sourcePart.lastIndexOf(QLatin1Char('/'));
    return sourcePart.left(slash + 1) + QLatin1String("_rels/") + sourcePart.mid(slash + 1) + QLatin1String(".rels");
}

// --- The direct writer -------------------------------------------------------------------------
// An archive read into memory is written without libzip: each unchanged entry's compressed bytes are
// copied from the buffer behind a fresh local header (its CRC and sizes taken from the central
// directory, so nothing is inflated or checksummed again), and the changed parts are deflated with
// one zlib stream reset between parts instead of a compressor set up per entry. Anything this plain
// writer does not handle (Zip64, encryption, an entry whose headers disagree, names in a legacy code
// page) leaves the archive to libzip.

quint16 le16(const char* p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

quint32 le32(const char* p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}

void put16(QByteArray& out, quint16 v)
{
    const char bytes[2] = {char(v & 0xff), char(v >> 8)};
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 v)
{
    const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
    out.append(bytes, 4);
}

struct CentralEntry
{
    quint16 versionMadeBy = 0;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 time = 0;
    quint16 date = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
    quint16 internalAttributes = 0;
    quint32 externalAttributes = 0;
    QByteArrayView name;
    QByteArrayView comment;
    QByteArrayView data; // the compressed bytes in the buffer
};

// The fields a local header and its central-directory record share, from "version needed" to the
// (empty) extra field's length.
void putSharedFields(QByteArray& out, const CentralEntry& e, quint16 versionNeeded)
{
    put16(out, versionNeeded);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, e.time);
    put16(out, e.date);
    put32(out, e.crc);
    put32(out, e.compressedSize);
    put32(out, e.size);
    put16(out, quint16(e.name.size()));
    put16(out, 0);
}

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint16 kUtf8Flag = 0x0800;
constexpr quint16 kDescriptorFlag = 0x0008;

// The entries of an archive held in data, in central-directory order (libzip's index order), and its
// comment; false when the archive is one the direct writer leaves to libzip.
bool readCentralDirectory(const QByteArray& data, std::vector<CentralEntry>& entries, QByteArrayView& comment)
{
    const qsizetype size = data.size();
    const char* base = data.constData();
    qsizetype end = -1;
    for (qsizetype at = size - 22; at >= 0 && at >= size - 22 - 0xffff; --at) {
        if (le32(base + at) == kEndSignature && at + 22 + le16(base + at + 20) <= size) {
            end = at;
            break;
        }
    }
    if (end < 0 || le16(base + end + 4) != 0 || le16(base + end + 6) != 0) {
        return false; // not found, or a spanned archive
    }
    quint64 count = le16(base + end + 10);
    quint64 directorySize = le32(base + end + 12);
    quint64 directoryOffset = le32(base + end + 16);
    qsizetype directoryEnd = end; // where the central directory has to end
    if (end >= 20 && le32(base + end - 20) == kZip64LocatorSignature) {
        // More entries than the plain record counts (or a Zip64 writer's habit): the Zip64 end record,
        // found through its locator, holds the counts. Its entries must still lie in the first 4 GiB.
        const quint64 recordAt = quint64(le32(base + end - 12)) | quint64(le32(base + end - 8)) << 32;
        if (le32(base + end - 16) != 0 || le32(base + end - 4) > 1 || end < 76 || recordAt > quint64(end - 76)
            || le32(base + recordAt) != kZip64EndSignature || le32(base + recordAt + 16) != 0
            || le32(base + recordAt + 20) != 0) {
            return false; // damaged, or a spanned archive
        }
        const auto le64 = [base](quint64 at) { return quint64(le32(base + at)) | quint64(le32(base + at + 4)) << 32; };
        count = le64(recordAt + 32);
        directorySize = le64(recordAt + 40);
        directoryOffset = le64(recordAt + 48);
        if (le64(recordAt + 24) != count) {
            return false;
        }
        directoryEnd = qsizetype(recordAt);
    } else if (directoryOffset == 0xffffffff) {
        return false; // Zip64 without its record (a count of 0xffff alone is taken as it reads: libzip
                      // writes exactly 65,535 entries so)
    }
    if (directoryOffset > quint64(directoryEnd) || directorySize > quint64(directoryEnd) - directoryOffset
        || count > directorySize / 46) {
        return false; // inconsistent
    }
    comment = QByteArrayView(base + end + 22, le16(base + end + 20));
    entries.clear();
    entries.reserve(size_t(count));
    qsizetype at = qsizetype(directoryOffset);
    for (quint64 i = 0; i < count; ++i) {
        if (at + 46 > directoryEnd || le32(base + at) != kCentralSignature) {
            return false;
        }
        CentralEntry e;
        e.versionMadeBy = le16(base + at + 4);
        e.flags = le16(base + at + 8);
        e.method = le16(base + at + 10);
        e.time = le16(base + at + 12);
        e.date = le16(base + at + 14);
        e.crc = le32(base + at + 16);
        e.compressedSize = le32(base + at + 20);
        e.size = le32(base + at + 24);
        const quint16 nameLength = le16(base + at + 28);
        const quint16 extraLength = le16(base + at + 30);
        const quint16 commentLength = le16(base + at + 32);
        e.internalAttributes = le16(base + at + 36);
        e.externalAttributes = le32(base + at + 38);
        const quint32 localOffset = le32(base + at + 42);
        const qsizetype next = at + 46 + nameLength + extraLength + commentLength;
        if (next > directoryEnd || (e.flags & 0x0001) || (e.method != 0 && e.method != 8)
            || e.compressedSize == 0xffffffff || e.size == 0xffffffff || localOffset == 0xffffffff) {
            return false; // damaged, encrypted, a method libzip would recompress, or Zip64
        }
        e.name = QByteArrayView(base + at + 46, nameLength);
        e.comment = QByteArrayView(base + at + 46 + nameLength + extraLength, commentLength);
        if (!(e.flags & kUtf8Flag)) {
            for (const char c : e.name) {
                if (quint8(c) >= 0x80) {
                    return false; // libzip converts such a name from code page 437
                }
            }
        }
        if (qint64(localOffset) + 30 > size || le32(base + localOffset) != kLocalSignature) {
            return false;
        }
        const qint64 dataOffset
            = qint64(localOffset) + 30 + le16(base + localOffset + 26) + le16(base + localOffset + 28);
        if (dataOffset + e.compressedSize > size) {
            return false;
        }
        e.data = QByteArrayView(base + dataOffset, e.compressedSize);
        entries.push_back(e);
        at = next;
    }
    return true;
}

} // namespace

// Parts are deflated with one stream, reset between parts. Each reset clears zlib's hash table, 64 KiB
// at the default memory level: more work than deflating a part of a few hundred bytes. Small parts
// therefore go through a second stream with a table of 4 KiB, which compresses them as well.
struct PartDeflater::Streams
{
    struct Stream
    {
        z_stream z {};
        bool started = false;
        bool ready = false;
    };
    Stream small; // parts up to kSmall bytes
    Stream large;
    static constexpr qsizetype kSmall = 4096;

    ~Streams()
    {
        for (Stream* s : {&small, &large}) {
            if (s->ready) {
                deflateEnd(&s->z);
            }
        }
    }
};

PartDeflater::PartDeflater()
    : m_streams(std::make_unique<Streams>())
{ }

PartDeflater::~PartDeflater() = default;

bool PartDeflater::deflate(const QByteArray& data, DeflatedPart& part)
{
    Streams::Stream& s = data.size() <= Streams::kSmall ? m_streams->small : m_streams->large;
    if (!s.started) {
        s.started = true;
        const int memoryLevel = &s == &m_streams->small ? 4 : 8;
        s.ready = deflateInit2(&s.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, memoryLevel, Z_DEFAULT_STRATEGY)
            == Z_OK;
    } else if (s.ready && deflateReset(&s.z) != Z_OK) {
        return false;
    }
    if (!s.ready) {
        return false;
    }
    QByteArray& out = part.bytes;
    out.resize(qsizetype(deflateBound(&s.z, uLong(data.size()))));
    s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.z.avail_in = uInt(data.size());
    s.z.next_out = reinterpret_cast<Bytef*>(out.data());
    s.z.avail_out = uInt(out.size());
    if (::deflate(&s.z, Z_FINISH) != Z_STREAM_END) {
        return false;
    }
    out.truncate(qsizetype(s.z.total_out));
    part.crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    part.size = data.size();
    return true;
}

DeflatedPart PartDeflater::deflatePart(const QByteArray& data)
{
    DeflatedPart part;
    if (!deflate(data, part)) {
        throw std::bad_alloc(); // zlib fails only for want of memory
    }
    part.bytes.squeeze();
    return part;
}

QByteArray inflatePart(const DeflatedPart& part, QString* problem)
{
    QByteArray out(part.size, Qt::Uninitialized);
    z_stream z {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        throw std::bad_alloc();
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.bytes.constData()));
    z.avail_in = uInt(part.bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int code = ::inflate(&z, Z_FINISH);
    const bool whole = code == Z_STREAM_END && qint64(z.total_out) == part.size;
    inflateEnd(&z);
    if (!whole || quint32(crc32(0, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size()))) != part.crc) {
        *problem = QStringLiteral("its edited text could not be read back");
        return {};
    }
    return out;
}

Package::Package(const QString& path)
    : m_path(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        file.close(); // the zip library opens it again and tells why it cannot be read
    openFrom(file);
}

Package::Package(QFile& file)
    : m_path(file.fileName())
{
    openFrom(file);
}

void Package::openFrom(QFile& file)
{
    const QString& path = m_path;
    int code = 0;
    // A deck of ordinary size is read whole, once: its parts are then inflated from memory instead of
    // with a seek and read per entry, which is most of the cost of reaching every place. A larger one
    // (media) is read from the file as needed.
    if (file.isOpen() && file.size() <= kMaxBufferedSize && file.seek(0)) {
        // Read to its size, not grown as readAll does: a buffer half again as large as the deck.
        m_data.resize(file.size());
        if (file.read(m_data.data(), m_data.size()) != m_data.size()) {
            m_data.clear();
        }
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(m_data.constData(), zip_uint64_t(m_data.size()), 0, &error);
        m_zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
        if (!m_zip) {
            code = zip_error_code_zip(&error);
            zip_source_free(source);
        }
        zip_error_fini(&error);
    } else {
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    }
    if (m_zip) {
        try {
            indexEntries();
        } catch (...) {
            zip_discard(m_zip);
            m_zip = nullptr;
            throw;
        }
        return;
    }
    m_data.clear();
    throwIfOutOfMemory(code);
    switch (code) {
    case ZIP_ER_NOZIP: {
        QFile file(path);
        const bool looksLikeZip = file.open(QIODevice::ReadOnly) && file.read(2) == "PK";
        throw error(looksLikeZip
                        ? QStringLiteral("a truncated or damaged zip archive (its central directory is missing)")
                        : QStringLiteral("not a zip archive"));
    }
    case ZIP_ER_INCONS:
        throw error(QStringLiteral("a damaged zip archive (%1)").arg(zipErrorText(code)));
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        throw error(QStringLiteral("cannot be read (%1)").arg(zipErrorText(code)));
    default:
        throw error(QStringLiteral("cannot be opened as a zip archive (%1)").arg(zipErrorText(code)));
    }
}

Package::~Package()
{
    if (m_zip) {
        zip_discard(m_zip);
    }
}

PresentationError Package::error(const QString& problem) const
{
    return PresentationError::fail(m_path, problem);
}

void Package::indexEntries()
{
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    m_entries.reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(m_zip, zip_uint64_t(i), 0);
        zip_stat_t st;
        if (!rawName || zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0) {
            throw error(QStringLiteral("a damaged zip archive (entry %1: %2)")
                            .arg(i + 1)
                            .arg(zipErrorText(zip_get_error(m_zip))));
        }
        // Part names compare without regard to ASCII letter case (Open Packaging Conventions): two
        // entries whose names differ in case alone hold one part twice.
        QByteArray folded = QByteArray(rawName).toLower();
        const qsizetype before = m_entries.size();
        qint64& entry = m_entries[std::move(folded)];
        if (m_entries.size() == before) {
            const QString first = QString::fromUtf8(zip_get_name(m_zip, zip_uint64_t(entry), 0));
            const QString second = QString::fromUtf8(rawName);
            throw error(first == second
                            ? QStringLiteral("a damaged package: it holds two entries named %1").arg(first)
                            : QStringLiteral("a damaged package: its entries %1 and %2 name one part (part names "
                                             "compare without regard to letter case)")
                                  .arg(first, second));
        }
        if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
            throw error(QStringLiteral("entry %1 is compressed with a method (number %2) that cannot be read")
                            .arg(QString::fromUtf8(rawName))
                            .arg(st.comp_method));
        }
        entry = i;
    }
}

QStringList Package::partNames() const
{
    // The names as stored (the index holds them folded to lower case).
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    QStringList names;
    names.reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        names << QString::fromUtf8(zip_get_name(m_zip, zip_uint64_t(i), 0));
    }
    return names;
}

qint64 Package::locate(const QString& name) const
{
    return m_entries.value(name.toUtf8().toLower(), -1);
}

bool Package::hasPart(const QString& name) const
{
    return !name.isEmpty() && locate(name) >= 0;
}

qint64 Package::inflatedSize(qint64 index, const QString& name) const
{
    zip_stat_t st;
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        throw error(QStringLiteral("damaged entry %1 (%2)").arg(name, zipErrorText(zip_get_error(m_zip))));
    }
    if (st.size > zip_uint64_t(kMaxPartSize)) {
        throw error(
            QStringLiteral("part %1 inflates to more than %2 MiB, which is refused").arg(name).arg(kMaxPartSize >> 20));
    }
    return qint64(st.size);
}

QByteArray Package::read(const QString& name) const
{
    const qint64 index = locate(name);
    if (index < 0) {
        throw error(QStringLiteral("no part %1").arg(name));
    }
    return inflate(index, name, inflatedSize(index, name));
}

std::unique_ptr<xml::Part> Package::parse(const QString& name, const QString& role, bool charge) const
{
    return parse(locate(name), name, role, charge);
}

std::unique_ptr<xml::Part> Package::parse(qint64 index, const QString& name, const QString& role, bool charge) const
{
    if (index < 0) {
        throw error(QStringLiteral("no part %1").arg(name));
    }
    const auto tooLarge = [&](const QString& what) {
        return error(QStringLiteral("the deck is too large to edit: %1 (the limit of one deck), reached at %2 %3")
                         .arg(what, role, name));
    };
    // Charged before inflating, so that the budget also bounds what is read.
    const qint64 size = inflatedSize(index, name);
    if (!charge) {
        QString problem;
        auto parsed = xml::Part::parse(inflate(index, name, size), &problem);
        if (!parsed) {
            throw error(QStringLiteral("%1 %2 %3").arg(role, name, problem));
        }
        return parsed;
    }
    if (size > m_bytesLeft) {
        throw tooLarge(QStringLiteral("its XML parts inflate to more than %1 MiB together").arg(kDeckXmlBytes >> 20));
    }
    m_bytesLeft -= size;
    QString problem;
    xml::NodeAllowance nodes {m_nodesLeft};
    auto parsed = xml::Part::parse(inflate(index, name, size), &problem, &nodes);
    if (nodes.exceeded) {
        throw tooLarge(QStringLiteral("its XML parts hold more than %L1 nodes together").arg(kDeckXmlNodes));
    }
    if (!parsed) {
        throw error(QStringLiteral("%1 %2 %3").arg(role, name, problem));
    }
    m_nodesLeft = nodes.left;
    return parsed;
}

QByteArray Package::inflate(qint64 index, const QString& name, qint64 size) const
{
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) {
        throwIfOutOfMemory(zip_error_code_zip(zip_get_error(m_zip)));
        throw error(QStringLiteral("part %1 cannot be read (%2)").arg(name, zipErrorText(zip_get_error(m_zip))));
    }
    // Read at most one byte past the declared size, so that a lying size cannot make us inflate more.
    const qint64 cap = size + 1;
    QByteArray data(cap, Qt::Uninitialized);
    qint64 total = 0;
    while (total < cap) {
        const zip_int64_t got = zip_fread(file, data.data() + total, zip_uint64_t(cap - total));
        if (got < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file));
            const QString why = zipErrorText(zip_file_get_error(file));
            zip_fclose(file);
            throwIfOutOfMemory(code);
            throw error(QStringLiteral("damaged part %1 (%2)").arg(name, why));
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    zip_fclose(file);
    if (total != size) {
        throw error(
            QStringLiteral("damaged part %1 (its size differs from the size recorded in the archive)").arg(name));
    }
    data.truncate(total);
    return data;
}

const std::vector<Relationship>& Package::relationships(const QString& sourcePart) const
{
    if (const auto known = m_relationships.find(sourcePart); known != m_relationships.end()) {
        return known->second;
    }
    std::vector<Relationship> result;
    const QString relsName = relationshipsPartOf(sourcePart);
    if (!hasPart(relsName)) {
        return m_relationships[sourcePart] = std::move(result);
    }
    const auto rels = parse(relsName, QStringLiteral("relationships part"));
    QString lastType; // most relationships of a part share a few types: one string serves each run of them
    for (pugi::xml_node r = rels->root().first_child(); r; r = r.next_sibling()) {
        if (!xml::is(r, xml::Ns::PackageRelationships, "Relationship")) {
            continue;
        }
        Relationship rel;
        rel.id = QString::fromUtf8(r.attribute("Id").value());
        const QByteArrayView type(r.attribute("Type").value());
        if (lastType.isNull() || !QAnyStringView::equal(QUtf8StringView(type), lastType)) {
            lastType = QString::fromUtf8(type);
        }
        rel.type = lastType;
        if (QLatin1String(r.attribute("TargetMode").value()) != QLatin1String("External")) {
            rel.target = resolveTarget(sourcePart, QString::fromUtf8(r.attribute("Target").value()));
        }
        result.push_back(rel);
    }
    return m_relationships[sourcePart] = std::move(result);
}

namespace {

// libzip writes a new archive through this source straight into an AtomicFile: no file of its own
// beside the target, so nothing is left when the process is killed while it writes.
struct ZipWriteTarget
{
    qm::AtomicFile* file;
    zip_error_t error;
    ~ZipWriteTarget() { zip_error_fini(&error); }
};

zip_int64_t writeToAtomicFile(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* target = static_cast<ZipWriteTarget*>(state);
    const int fd = target->file->handle();
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT:
        // No archive there yet: libzip starts a new one.
        zip_error_set(&target->error, ZIP_ER_READ, ENOENT);
        return -1;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&target->error, data, length);
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_COMMIT_WRITE: // the file is committed once zip_close has succeeded
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_WRITE:
        if (!target->file->write(static_cast<const char*>(data), qint64(length))) {
            zip_error_set(&target->error, ZIP_ER_WRITE, 0);
            return -1;
        }
        return zip_int64_t(length);
    case ZIP_SOURCE_SEEK_WRITE: {
        const auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &target->error);
        if (!seek) {
            return -1;
        }
        if (::lseek(fd, seek->offset, seek->whence) < 0) {
            zip_error_set(&target->error, ZIP_ER_SEEK, errno);
            return -1;
        }
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
        const off_t offset = ::lseek(fd, 0, SEEK_CUR);
        if (offset < 0) {
            zip_error_set(&target->error, ZIP_ER_TELL, errno);
            return -1;
        }
        return offset;
    }
    default:
        zip_error_set(&target->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

void Package::saveAs(const QString& path, const QHash<QString, QByteArray>& changed,
                     const QHash<qint64, DeflatedPart>& deflated) const
{
    const auto fail = [&](const QString& problem) {
        return PresentationError::fail(path, QStringLiteral("cannot be saved (%1)").arg(problem));
    };
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists()) {
        throw fail(QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder.filePath())));
    }
    if (!folder.isDir()) {
        throw fail(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(folder.filePath())));
    }
    if (target.isDir()) {
        throw fail(QStringLiteral("it is a folder"));
    }
    if (isSameFile(path, m_path)) {
        throw fail(QStringLiteral("it is the source file %1, which is never overwritten")
                       .arg(QDir::toNativeSeparators(m_path)));
    }

    // Changed parts by entry index (a part may be named in another letter case than its entry), in a
    // table with a place for every entry: read in entry order while saving, a deck of 100,000 slides
    // looks each one up without a hash table's scattered reads.
    const zip_int64_t entries = zip_get_num_entries(m_zip, 0);
    std::vector<Edit> editedAt(size_t(std::max<zip_int64_t>(entries, 0)));
    const auto indexOf = [&](const QString& part) {
        const qint64 index = locate(part);
        if (index < 0) {
            throw fail(QStringLiteral("the package has no part %1").arg(part));
        }
        return index;
    };
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        editedAt[size_t(indexOf(it.key()))].xml = &it.value();
    }
    for (auto it = deflated.cbegin(); it != deflated.cend(); ++it) {
        if (it.key() < 0 || it.key() >= entries) {
            throw fail(QStringLiteral("the package has no entry %1").arg(it.key()));
        }
        editedAt[size_t(it.key())] = Edit {nullptr, &it.value()};
    }
    if (saveDirect(path, editedAt)) {
        return;
    }
    // libzip deflates what it writes: the parts deflated before are inflated for it.
    std::list<QByteArray> inflated;
    for (Edit& edit : editedAt) {
        if (edit.deflated) {
            QString problem;
            inflated.push_back(inflatePart(*edit.deflated, &problem));
            if (!problem.isEmpty()) {
                throw fail(problem);
            }
            edit = Edit {&inflated.back(), nullptr};
        }
    }

    qm::AtomicFile file(path);
    if (!file.open()) {
        throw fail(file.errorString());
    }
    ZipWriteTarget sink {&file, {}};
    zip_error_init(&sink.error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* writer = zip_source_function_create(writeToAtomicFile, &sink, &error);
    zip_t* out = writer ? zip_open_from_source(writer, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    if (!out) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        zip_source_free(writer);
        throw fail(why);
    }
    zip_error_fini(&error);
    const auto abandon = [&](const QString& problem) {
        zip_discard(out); // the file is cancelled when it goes out of scope: path keeps what it held
        return fail(problem);
    };
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* rawName = zip_get_name(m_zip, zip_uint64_t(i), 0);
        zip_stat_t st;
        if (!rawName || zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0) {
            throw abandon(zipErrorText(zip_get_error(m_zip)));
        }
        const QString name = QString::fromUtf8(rawName);
        const QByteArray* edited = editedAt[size_t(i)].xml;
        zip_source_t* source = nullptr;
        if (edited) {
            source = zip_source_buffer(out, edited->constData(), zip_uint64_t(edited->size()), 0);
        } else {
            // start 0 and length -1: the compressed data is copied as it is, never recompressed.
            source = zip_source_zip(out, m_zip, zip_uint64_t(i), 0, 0, -1);
        }
        if (!source) {
            throw abandon(QStringLiteral("%1: %2").arg(name, zipErrorText(zip_get_error(out))));
        }
        const zip_int64_t added = zip_file_add(out, rawName, source, ZIP_FL_ENC_UTF_8);
        if (added < 0) {
            const QString why = zipErrorText(zip_get_error(out));
            zip_source_free(source);
            throw abandon(QStringLiteral("%1: %2").arg(name, why));
        }
        const auto index = zip_uint64_t(added);
        if (edited) {
            zip_set_file_compression(out, index, ZIP_CM_DEFLATE, 0);
        } else if (st.valid & ZIP_STAT_COMP_METHOD) {
            // Keep the method (a stored entry stays stored); one libzip cannot write is decompressed
            // and deflated instead.
            zip_set_file_compression(out, index, st.comp_method, 0);
        }
        if (st.valid & ZIP_STAT_MTIME) {
            zip_file_set_mtime(out, index, st.mtime, 0);
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &opsys, &attributes) == 0) {
            zip_file_set_external_attributes(out, index, 0, opsys, attributes);
        }
    }
    if (zip_close(out) != 0) {
        throw abandon(file.errorString().isEmpty() ? zipErrorText(zip_get_error(out)) : file.errorString());
    }
    if (!file.commit()) {
        throw fail(file.errorString());
    }
}

bool Package::saveDirect(const QString& path, const std::vector<Edit>& editedAt) const
{
    std::vector<CentralEntry> entries;
    QByteArrayView archiveComment;
    if (m_data.isEmpty() || !readCentralDirectory(m_data, entries, archiveComment)
        || qint64(entries.size()) != zip_get_num_entries(m_zip, 0)) {
        return false;
    }
    qint64 bound = m_data.size();
    for (zip_uint64_t i = 0; i < entries.size(); ++i) {
        const char* name = zip_get_name(m_zip, i, ZIP_FL_ENC_RAW);
        if (!name || entries[i].name != QByteArrayView(name)) {
            return false; // libzip sees this archive otherwise than its central directory reads
        }
        if (const Edit& edit = editedAt[i]; edit.xml || edit.deflated) {
            bound += edit.xml ? qint64(edit.xml->size()) + edit.xml->size() / 1000 + 64 : edit.deflated->bytes.size();
        }
    }
    if (bound + 76 >= qint64(0xffffffff)) { // 76: a Zip64 end record and its locator
        return false; // it would need Zip64
    }

    const auto fail = [&](const QString& problem) {
        return PresentationError::fail(path, QStringLiteral("cannot be saved (%1)").arg(problem));
    };
    // Written beside path and renamed into place on commit; a failure before that leaves path as it was.
    qm::AtomicFile file(path);
    if (!file.open()) {
        throw fail(file.errorString());
    }
    PartDeflater deflater;
    DeflatedPart deflated; // the part edited last, its buffer used again for the next
    QByteArray header;
    QByteArray directory;
    quint32 offset = 0;
    // Small pieces (headers, small entries) are gathered and written a megabyte at a time: one system
    // call per piece would cost more than the copying.
    constexpr qsizetype kGathered = qsizetype(1) << 20;
    QByteArray gathered;
    const auto flush = [&] {
        if (!gathered.isEmpty() && !file.write(gathered)) {
            throw fail(file.errorString());
        }
        gathered.clear();
    };
    const auto write = [&](QByteArrayView bytes) {
        if (gathered.size() + bytes.size() > kGathered) {
            flush();
        }
        if (bytes.size() >= kGathered) {
            if (!file.write(bytes)) {
                throw fail(file.errorString());
            }
        } else {
            gathered.append(bytes);
        }
        offset += quint32(bytes.size());
    };
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
        CentralEntry e = entries[size_t(i)];
        QByteArrayView body = e.data;
        if (const Edit& edit = editedAt[size_t(i)]; edit.xml || edit.deflated) {
            const DeflatedPart* part = edit.deflated;
            if (edit.xml) {
                if (!deflater.deflate(*edit.xml, deflated)) {
                    file.cancel();
                    throw fail(QStringLiteral("%1: the part cannot be compressed").arg(QString::fromUtf8(e.name)));
                }
                part = &deflated;
            }
            body = part->bytes;
            e.crc = part->crc;
            e.size = quint32(part->size);
            e.method = 8;
            e.flags &= kUtf8Flag;
            e.compressedSize = quint32(body.size());
        }
        e.flags &= quint16(~kDescriptorFlag); // the sizes are known: they go in the local header
        const quint16 needed = e.method == 8 ? 20 : 10;
        const quint32 localOffset = offset;
        header.clear();
        put32(header, kLocalSignature);
        putSharedFields(header, e, needed);
        header.append(e.name);
        write(header);
        write(body);

        put32(directory, kCentralSignature);
        put16(directory, e.versionMadeBy);
        putSharedFields(directory, e, needed);
        put16(directory, quint16(e.comment.size()));
        put16(directory, 0);
        put16(directory, e.internalAttributes);
        put32(directory, e.externalAttributes);
        put32(directory, localOffset);
        directory.append(e.name);
        directory.append(e.comment);
    }
    const quint32 directoryOffset = offset;
    write(directory);
    header.clear();
    // 0xffff entries or more: the plain end record says so, and a Zip64 end record with its locator
    // gives the count.
    const bool zip64 = entries.size() >= 0xffff;
    if (zip64) {
        const auto put64 = [&](quint64 v) {
            put32(header, quint32(v & 0xffffffff));
            put32(header, quint32(v >> 32));
        };
        const quint32 recordOffset = offset;
        put32(header, kZip64EndSignature);
        put64(44); // the size of the rest of the record
        put16(header, 45); // version made by and needed: 4.5, Zip64
        put16(header, 45);
        put32(header, 0);
        put32(header, 0);
        put64(entries.size());
        put64(entries.size());
        put64(quint64(directory.size()));
        put64(directoryOffset);
        put32(header, kZip64LocatorSignature);
        put32(header, 0);
        put64(recordOffset);
        put32(header, 1);
    }
    const quint16 plainCount = zip64 ? 0xffff : quint16(entries.size());
    put32(header, kEndSignature);
    put16(header, 0);
    put16(header, 0);
    put16(header, plainCount);
    put16(header, plainCount);
    put32(header, quint32(directory.size()));
    put32(header, directoryOffset);
    put16(header, quint16(archiveComment.size()));
    header.append(archiveComment);
    write(header);
    flush();
    if (!file.commit()) {
        throw fail(file.errorString());
    }
    return true;
}

} // namespace qm::presentation
