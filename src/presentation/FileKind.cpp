/*
 * Classifies a file by its content as an OOXML package, an OpenDocument presentation, a legacy or
 * encrypted PowerPoint deck, or none of these. detectFileKind first compares the first eight bytes
 * with the OLE2 signature. For a compound file, CompoundFile loads the header, FAT and directory,
 * and classifyCompoundFile inspects the stream names in the root storage and the head of the
 * "Current User" stream. Otherwise the first 64 KiB are tried as flat OpenDocument XML, and last
 * the path is opened as a zip through libzip. isCompoundFile and isOpenDocument are cheaper
 * pre-checks that read a few bytes with raw POSIX calls.
 */
#include "presentation/FileKind.h"

#include "common/FileIdentity.h"

#include <QFile>
#include <QStringList>

#include <zip.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace qm::presentation {

namespace {

constexpr quint32 kMaxRegularSector = 0xFFFFFFFA; // above: DIFSECT, FATSECT, ENDOFCHAIN, FREESECT
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr quint32 kEncryptedCurrentUserToken = 0xF3D1C4DF; // MS-PPT CurrentUserAtom.headerToken
// Caps the number of decoded directory entries, so a very long directory chain cannot grow
// m_entries without bound.
constexpr int kMaxDirectoryEntries = 1 << 16;

// Each byte passes through quint8 first, so a negative char cannot sign-extend into the high bits;
// p must point at two readable bytes.
quint16 le16(const char* p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

// Same as le16 for four bytes; the caller guarantees that p points at four readable bytes.
quint32 le32(const char* p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
        | quint32(quint8(p[3])) << 24;
}

// One 128-byte directory entry as load() decodes it. left and right are sibling indexes in the
// tree, child is the first entry inside a storage, and kNoStream means none. start is the first
// sector (or mini sector) and size is the stream length in bytes.
struct DirEntry
{
    QString name;
    quint8 type = 0;
    quint32 left = kNoStream;
    quint32 right = kNoStream;
    quint32 child = kNoStream;
    quint32 start = 0;
    quint64 size = 0;
};

// A minimal, bounds-checked reader of an OLE2 compound file (MS-CFB): sector size, FAT, directory.
// Every chain walk is limited by the number of sectors in the file, so FAT loops cannot hang it.
class CompoundFile
{
public:
    // Only a reference is held, so the file must stay open and outlive this reader.
    explicit CompoundFile(QFile& file)
        : m_file(file)
    { }

    // Reads header, FAT and directory; false (with m_problem set) when the file is damaged.
    bool load()
    {
        char header[512];
        if (m_file.size() < 512 || !m_file.seek(0) || m_file.read(header, 512) != 512) {
            return fail(QStringLiteral("shorter than its 512-byte header"));
        }
        // The sector shift at 0x1E gives 512-byte sectors for 9 and 4096-byte sectors for 12; any
        // other value is refused.
        const quint16 shift = le16(header + 0x1E);
        if (shift != 9 && shift != 12) {
            return fail(QStringLiteral("unsupported sector size"));
        }
        m_sectorSize = 1u << shift;
        // Example: a 2148-byte file with 512-byte sectors has a body of 1636 bytes, which rounds
        // up to 4 sectors; readSector pads the short last one. The cap keeps sector numbers below
        // the special values.
        const qint64 body = m_file.size() - m_sectorSize; // sector 0 starts right after the header sector
        m_sectorCount
            = body <= 0 ? 0 : quint32(qMin<qint64>((body + m_sectorSize - 1) / m_sectorSize, kMaxRegularSector));
        const quint32 fatSectorCount = le32(header + 0x2C);
        const quint32 firstDirSector = le32(header + 0x30);
        m_miniCutoff = le32(header + 0x38);
        quint32 difatSector = le32(header + 0x44);
        const quint32 difatCount = le32(header + 0x48);

        // The header holds the first 109 FAT sector numbers at 0x4C; the list stops at the first
        // special value or at the declared count.
        std::vector<quint32> fatSectors;
        for (int i = 0; i < 109 && fatSectors.size() < fatSectorCount; ++i) {
            const quint32 s = le32(header + 0x4C + 4 * i);
            if (s >= kMaxRegularSector) {
                break;
            }
            fatSectors.push_back(s);
        }
        std::vector<char> buffer(m_sectorSize);
        // Walks the DIFAT chain. Each DIFAT sector lists FAT sectors and, in its last four bytes,
        // the next DIFAT sector. Bounding the walk by difatCount and m_sectorCount makes a cyclic
        // chain end.
        for (quint32 n = 0; n < difatCount && n < m_sectorCount && fatSectors.size() < fatSectorCount; ++n) {
            if (difatSector >= kMaxRegularSector || !readSector(difatSector, buffer.data())) {
                break;
            }
            // The last slot is the next-sector link, so a 512-byte sector yields at most 127 FAT
            // sector numbers.
            for (quint32 i = 0; i + 1 < m_sectorSize / 4 && fatSectors.size() < fatSectorCount; ++i) {
                const quint32 s = le32(buffer.data() + 4 * i);
                if (s < kMaxRegularSector) {
                    fatSectors.push_back(s);
                }
            }
            difatSector = le32(buffer.data() + m_sectorSize - 4);
        }
        // A header that claims more FAT sectors than the file can hold is rejected before any of
        // them are read.
        if (fatSectors.size() > m_sectorCount) {
            return fail(QStringLiteral("more FAT sectors than sectors"));
        }
        // Each FAT sector adds sectorSize/4 next-sector links, which is 128 for 512-byte sectors.
        m_fat.reserve(fatSectors.size() * (m_sectorSize / 4));
        for (quint32 s : fatSectors) {
            if (!readSector(s, buffer.data())) {
                return fail(QStringLiteral("its allocation table lies beyond the end of the file"));
            }
            for (quint32 i = 0; i < m_sectorSize / 4; ++i) {
                m_fat.push_back(le32(buffer.data() + 4 * i));
            }
        }

        // This is empty when the first directory sector is a special value or lies beyond the FAT.
        const std::vector<quint32> dirChain = chain(firstDirSector);
        if (dirChain.empty()) {
            return fail(QStringLiteral("its directory cannot be found"));
        }
        for (quint32 s : dirChain) {
            if (!readSector(s, buffer.data())) {
                return fail(QStringLiteral("its directory lies beyond the end of the file"));
            }
            // Entries are 128 bytes each, so a sector holds 4 of them at 512 bytes or 32 at 4096.
            for (quint32 off = 0; off + 128 <= m_sectorSize && m_entries.size() < kMaxDirectoryEntries; off += 128) {
                const char* e = buffer.data() + off;
                DirEntry entry;
                // The length counts bytes including the terminating null and is capped at the
                // 64-byte field. For example, 22 bytes gives 10 UTF-16 units.
                const quint16 nameBytes = qMin<quint16>(le16(e + 0x40), 64);
                const int nameUnits = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
                entry.name.resize(nameUnits);
                for (int i = 0; i < nameUnits; ++i) {
                    entry.name[i] = QChar(le16(e + 2 * i));
                }
                entry.type = quint8(e[0x42]);
                entry.left = le32(e + 0x44);
                entry.right = le32(e + 0x48);
                entry.child = le32(e + 0x4C);
                entry.start = le32(e + 0x74);
                // The high 32 bits of the size are read only for 4096-byte sectors.
                entry.size = m_sectorSize == 512 ? le32(e + 0x78) : (quint64(le32(e + 0x7C)) << 32 | le32(e + 0x78));
                m_entries.push_back(entry);
            }
        }
        // Entry 0 must be the root storage (type 5), because rootChildren starts from its child
        // and streamHead reads the mini stream through its start sector.
        if (m_entries.empty() || m_entries[0].type != 5) {
            return fail(QStringLiteral("it has no root storage"));
        }
        return true;
    }

    // Indexes of the entries directly inside the root storage (a red-black tree of siblings).
    std::vector<quint32> rootChildren() const
    {
        // An iterative walk over the left and right links. Ids that are out of range (kNoStream
        // included) or already seen are skipped, so a cyclic tree still ends after at most one
        // visit per entry. The result is not in tree order.
        std::vector<quint32> found;
        std::vector<bool> seen(m_entries.size());
        std::vector<quint32> pending {m_entries[0].child};
        while (!pending.empty()) {
            const quint32 id = pending.back();
            pending.pop_back();
            if (id >= m_entries.size() || seen[id]) {
                continue;
            }
            seen[id] = true;
            found.push_back(id);
            pending.push_back(m_entries[id].left);
            pending.push_back(m_entries[id].right);
        }
        return found;
    }

    const DirEntry& entry(quint32 id) const { return m_entries[id]; }

    // The first bytes of a stream (at most one mini sector or sector's worth); empty when unreadable.
    QByteArray streamHead(const DirEntry& e, int bytes) const
    {
        std::vector<char> buffer(m_sectorSize);
        // Streams shorter than the cutoff live in the mini stream rather than in sectors of their
        // own.
        if (e.size < m_miniCutoff) {
            // Mini stream: 64-byte mini sectors stored inside the root entry's regular chain.
            const quint64 at = quint64(e.start) * 64;
            const std::vector<quint32> container = chain(m_entries[0].start);
            const quint64 index = at / m_sectorSize;
            if (index >= container.size() || !readSector(container[index], buffer.data())) {
                return {};
            }
            const int offset = int(at % m_sectorSize);
            // offset and the sector size are both multiples of 64, so the copy of at most 64 bytes
            // stays inside buffer.
            return QByteArray(buffer.data() + offset, qMin<int>(bytes, qMin<quint64>(64, e.size)));
        }
        // Only the stream's first sector is read; its chain is not followed.
        if (e.start >= kMaxRegularSector || !readSector(e.start, buffer.data())) {
            return {};
        }
        return QByteArray(buffer.data(), qMin<int>(bytes, int(m_sectorSize)));
    }

    QString problem() const { return m_problem; }

private:
    // Records the phrase and returns false, so load() can end with a single return fail(...).
    bool fail(const QString& problem)
    {
        m_problem = problem;
        return false;
    }

    // Sector n starts at (n + 1) * sectorSize because the header fills the first sector-sized
    // slot. For example, sector 0 starts at 512 with 512-byte sectors.
    bool readSector(quint32 sector, char* out) const
    {
        if (sector >= m_sectorCount) {
            return false;
        }
        const qint64 offset = qint64(sector + 1) * m_sectorSize;
        if (!m_file.seek(offset)) {
            return false;
        }
        const qint64 got = m_file.read(out, m_sectorSize);
        if (got <= 0) {
            return false;
        }
        std::memset(out + got, 0, m_sectorSize - got); // a short last sector reads as zeros
        return true;
    }

    // Follows FAT links until it reaches a special value or an index outside the FAT. Taking at
    // most m_sectorCount steps makes a looped FAT end.
    std::vector<quint32> chain(quint32 start) const
    {
        std::vector<quint32> sectors;
        quint32 s = start;
        while (s < kMaxRegularSector && s < m_fat.size() && sectors.size() < m_sectorCount) {
            sectors.push_back(s);
            s = m_fat[s];
        }
        return sectors;
    }

    QFile& m_file;
    quint32 m_sectorSize = 512;
    quint32 m_sectorCount = 0;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<DirEntry> m_entries;
    QString m_problem;
};

// The order of the checks matters. The encryption streams are looked for first, because an
// encrypted OOXML package has no PowerPoint stream and would otherwise be NotPresentation. Only a
// PowerPoint deck is then checked for EncryptedSummary and for the Current User token.
FileKind classifyCompoundFile(QFile& file, QString* detail)
{
    CompoundFile cf(file);
    if (!cf.load()) {
        *detail = QStringLiteral("a damaged OLE2 compound file (%1)").arg(cf.problem());
        return FileKind::NotPresentation;
    }
    QStringList names;
    const DirEntry* currentUser = nullptr;
    for (quint32 id : cf.rootChildren()) {
        const DirEntry& e = cf.entry(id);
        names << e.name;
        // Type 2 is a stream; the name is compared without regard to case.
        if (e.type == 2 && e.name.compare(QLatin1String("Current User"), Qt::CaseInsensitive) == 0) {
            currentUser = &e;
        }
    }
    // Only the names of the root storage's direct children are searched.
    const auto has = [&names](const char* name) { return names.contains(QLatin1String(name), Qt::CaseInsensitive); };
    if (has("EncryptedPackage") || has("EncryptionInfo")) {
        *detail = QStringLiteral("an OLE2 compound file with an \"EncryptedPackage\" stream (an encrypted package)");
        return FileKind::Encrypted;
    }
    const bool powerPoint = has("PowerPoint Document");
    if (!powerPoint && !has("PP40")) {
        *detail = QStringLiteral("an OLE2 compound file without a PowerPoint stream");
        return FileKind::NotPresentation;
    }
    if (has("EncryptedSummary")) {
        *detail = QStringLiteral("a PowerPoint 97-2003 binary deck with an \"EncryptedSummary\" stream");
        return FileKind::Encrypted;
    }
    if (currentUser) {
        const QByteArray head = cf.streamHead(*currentUser, 16);
        // The token is the four bytes at offset 12 of the stream, so at least 16 bytes must have
        // been read.
        if (head.size() >= 16 && le32(head.constData() + 12) == kEncryptedCurrentUserToken) {
            *detail
                = QStringLiteral("a PowerPoint 97-2003 binary deck marked as encrypted in its \"Current User\" stream");
            return FileKind::Encrypted;
        }
    }
    *detail = powerPoint ? QStringLiteral("an OLE2 compound file with a \"PowerPoint Document\" stream")
                         : QStringLiteral("an OLE2 compound file with a \"PP40\" (PowerPoint 4.0) stream");
    return FileKind::LegacyPowerPoint;
}

// The value of the attribute named name in a start tag's text, or a null array.
QByteArray attributeOf(const QByteArray& tag, const QByteArray& name)
{
    // Each occurrence of name must be preceded by whitespace and followed by "=" and a quote. So
    // when looking up "mimetype", an "office:mimetype" is passed over, and "xmlns" does not match
    // the start of "xmlns:office".
    for (qsizetype at = tag.indexOf(name); at >= 0; at = tag.indexOf(name, at + 1)) {
        const bool starts = at > 0 && QChar::isSpace(uchar(tag[at - 1]));
        qsizetype p = at + name.size();
        while (p < tag.size() && QChar::isSpace(uchar(tag[p])))
            ++p;
        // An occurrence at index 0 is the element name itself, not an attribute.
        if (!starts || p >= tag.size() || tag[p] != '=')
            continue;
        ++p;
        while (p < tag.size() && QChar::isSpace(uchar(tag[p])))
            ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\''))
            continue;
        // The value ends at the next quote of the same kind; an unterminated value gives a null
        // array.
        const qsizetype end = tag.indexOf(tag[p], p + 1);
        if (end < 0)
            return {};
        return tag.mid(p + 1, end - p - 1);
    }
    return {};
}

// A flat OpenDocument presentation: XML whose root element is office:document (its prefix bound to the
// office namespace) with an office:mimetype naming a presentation.
bool isFlatOpenDocument(QByteArray head)
{
    // A UTF-8 byte order mark is dropped before the root element is sought.
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    qsizetype p = 0;
    for (;;) {
        while (p < head.size() && QChar::isSpace(uchar(head[p])))
            ++p;
        if (head.mid(p, 2) == "<?") {
            p = head.indexOf("?>", p);
        } else if (head.mid(p, 4) == "<!--") {
            p = head.indexOf("-->", p);
        } else if (head.mid(p, 9) == "<!DOCTYPE") {
            // Passed over here: the engine refuses it with its own words.
            const qsizetype close = head.indexOf('>', p);
            const qsizetype subset = head.indexOf('[', p);
            // Without an internal subset, p is set to close - 1 so that the shared p += 2 lands
            // just past ">". With a subset, it lands two bytes past "]".
            p = subset >= 0 && subset < close ? head.indexOf("]", subset) : close - 1;
        } else {
            break;
        }
        // A declaration that never closes means the head is not usable XML.
        if (p < 0)
            return false;
        p += 2;
    }
    if (p >= head.size() || head[p] != '<')
        return false;
    const qsizetype end = head.indexOf('>', p);
    if (end < 0)
        return false;
    const QByteArray tag = head.mid(p + 1, end - p - 1);
    qsizetype nameEnd = 0;
    while (nameEnd < tag.size() && !QChar::isSpace(uchar(tag[nameEnd])) && tag[nameEnd] != '/')
        ++nameEnd;
    const QByteArray name = tag.left(nameEnd);
    const qsizetype colon = name.indexOf(':');
    // With no colon, colon is -1 and mid(0) is the whole name, so both "document" and "x:document"
    // pass.
    if (name.mid(colon + 1) != "document")
        return false;
    const QByteArray prefix = colon < 0 ? QByteArray() : name.left(colon);
    // An unprefixed root needs the default namespace declaration "xmlns"; a prefixed one needs
    // "xmlns:" followed by that prefix.
    const QByteArray declaration = prefix.isEmpty() ? QByteArray("xmlns") : "xmlns:" + prefix;
    if (attributeOf(tag, declaration) != "urn:oasis:names:tc:opendocument:xmlns:office:1.0")
        return false;
    // The attribute's own prefix may differ from the element's; LibreOffice writes "office" for both.
    for (const QByteArray& p : {prefix, QByteArray("office")}) {
        if (p.isEmpty())
            continue;
        if (isOdfPresentationType(attributeOf(tag, p + ":mimetype")))
            return true;
    }
    return false;
}

// A zip archive whose first local entry is "mimetype", stored, naming a presentation.
bool isOpenDocumentPackage(const QByteArray& head)
{
    // A zip local file header has 30 fixed bytes: method at 8, compressed size at 18, name length
    // at 26 and extra length at 28. Method 0 (stored) means the bytes after the name and extra
    // field are the media type itself.
    if (head.size() < 30 || !head.startsWith("PK\x03\x04"))
        return false;
    const quint16 method = le16(head.constData() + 8);
    const quint32 size = le32(head.constData() + 18);
    const quint16 nameLength = le16(head.constData() + 26);
    const quint16 extraLength = le16(head.constData() + 28);
    const qsizetype data = 30 + qsizetype(nameLength) + extraLength;
    // The media type must be at most 100 bytes and lie wholly inside head.
    return method == 0 && head.mid(30, nameLength) == "mimetype" && size <= 100 && data + size <= head.size()
        && isOdfPresentationType(QByteArrayView(head.constData() + data, size));
}

// The archive is opened again by path through libzip; the caller's QFile handle is not used.
FileKind classifyZip(const QString& path, QString* detail)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        *detail = QStringLiteral("not a zip archive");
        return FileKind::NotPresentation;
    }
    // "mimetype" is read only when "[Content_Types].xml" is absent, so an archive holding both is
    // classified as Ooxml.
    const bool hasContentTypes = zip_name_locate(archive, "[Content_Types].xml", 0) >= 0;
    QByteArray type;
    if (!hasContentTypes) {
        zip_stat_t st;
        zip_file_t* entry = nullptr;
        // Only a "mimetype" entry of at most 100 bytes is read, and a short read leaves type
        // empty.
        if (zip_stat(archive, "mimetype", 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size <= 100
            && (entry = zip_fopen(archive, "mimetype", 0))) {
            type.resize(qsizetype(st.size));
            if (zip_fread(entry, type.data(), st.size) != zip_int64_t(st.size))
                type.clear();
            zip_fclose(entry);
        }
    }
    // Closes the read-only archive without writing anything.
    zip_discard(archive);
    if (isOdfPresentationType(type)) {
        *detail = QStringLiteral("a zip archive whose \"mimetype\" names an OpenDocument presentation");
        return FileKind::OpenDocument;
    }
    if (!hasContentTypes) {
        *detail = QStringLiteral("a zip archive without \"[Content_Types].xml\"");
        return FileKind::NotPresentation;
    }
    *detail = QStringLiteral("a zip archive with \"[Content_Types].xml\"");
    return FileKind::Ooxml;
}

} // namespace

FileKind detectFileKind(const QString& path, QString* detail)
{
    QString ignored;
    // When detail is null, phrases go to a local string so that the code below can write them
    // unconditionally.
    QString& out = detail ? *detail : ignored;
    if (!isRegularFile(path)) {
        out = QStringLiteral("not a regular file");
        return FileKind::NotPresentation;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out = QStringLiteral("a file that cannot be read (%1)").arg(file.errorString());
        return FileKind::NotPresentation;
    }
    return detectFileKind(file, &out);
}

bool isOpenDocument(const QString& path)
{
    if (!isRegularFile(path))
        return false;
    // A raw descriptor avoids QFile's buffering; only a few bytes are needed here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Asked before every deck that is no compound file: a zip archive costs one short read.
    QByteArray head(64 * 1024, Qt::Uninitialized);
    qsizetype got = 0;
    // Repeats read() across short reads until size bytes arrive, or read returns 0 or an error.
    const auto readTo = [&](qsizetype size) {
        for (ssize_t n = 0; got < size && (n = ::read(fd, head.data() + got, size_t(size - got))) > 0;)
            got += n;
    };
    // 256 bytes cover a zip local header with a short "mimetype" entry; only content that is not a
    // zip is read up to 64 KiB for the flat XML check.
    readTo(256);
    if (!QByteArrayView(head.constData(), got).startsWith("PK"))
        readTo(head.size());
    ::close(fd);
    // Drops the uninitialized tail, so both checks see only the bytes actually read.
    head.truncate(got);
    return isOpenDocumentPackage(head) || isFlatOpenDocument(head);
}

bool isCompoundFile(const QString& path)
{
    if (!isRegularFile(path)) // a pipe or a device is not opened at all
        return false;
    // Eight bytes, unbuffered: asked before every deck is opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[8];
    // Exactly eight bytes must arrive and equal the signature.
    const bool compound
        = ::read(fd, head, sizeof head) == sizeof head && QByteArrayView(head, sizeof head) == ole2Signature();
    ::close(fd);
    return compound;
}

FileKind detectFileKind(QFile& file, QString* detail)
{
    QString ignored;
    QString& out = detail ? *detail : ignored;
    // This moves the file's position; the classify helpers then seek where they need to.
    if (file.seek(0) && file.read(8) == ole2Signature()) {
        return classifyCompoundFile(file, &out);
    }
    if (file.seek(0)) {
        const QByteArray head = file.read(64 * 1024);
        // Content starting with "PK" is never parsed as XML; it falls through to the zip check.
        if (!head.startsWith("PK") && isFlatOpenDocument(head)) {
            out = QStringLiteral("an XML file whose root names an OpenDocument presentation");
            return FileKind::OpenDocument;
        }
    }
    return classifyZip(file.fileName(), &out);
}

bool isOdfPresentationType(QByteArrayView type)
{
    // Only an exact match counts; whitespace or media type parameters make it fail.
    return type == QByteArrayView("application/vnd.oasis.opendocument.presentation")
        || type == QByteArrayView("application/vnd.oasis.opendocument.presentation-template");
}

} // namespace qm::presentation
