/*
 * Test helpers for building and inspecting zip packages and presentation decks. The writers build
 * archives from named byte buffers, either stored or deflated, or with chosen entries padded by a
 * run of spaces that a callback streams, so large parts need no memory. deckEntries, slide and
 * textBox produce the XML parts of a minimal deck in either flavour, and compoundFile builds a
 * tiny compound-file image. The readers work the other way: ZipReader and entry return
 * decompressed parts, rawEntries returns entries' compressed bytes untouched, and readDeckText
 * follows the package relationships to the slides and splits their text into direct text-box
 * paragraphs and everything else. A failed QVERIFY or QCOMPARE records the failure and returns
 * from the helper.
 */
#include "TestKit.h"
#include "TestKitXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include <pugixml.hpp>
#include <zip.h>

#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>

namespace testkit {

using namespace testkit::xml;

// Buffers are added with freep 0, so libzip reads the caller's QByteArrays in place, and it does
// so only at zip_close. The entries must therefore stay alive until this function returns.
// ZIP_TRUNCATE replaces any existing file, and stored picks no compression instead of deflate for
// every entry.
void writeZip(const QString& path, const Entries& entries, bool stored)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY2(z, "cannot create a zip archive");
    for (const auto& [name, data] : entries) {
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        QVERIFY(index >= 0);
        zip_set_file_compression(z, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    QVERIFY2(zip_close(z) == 0, zip_strerror(z));
}

// A zip source yielding head, fillSize spaces and tail without holding the spaces in memory.
namespace {

// State for one padded entry. done counts the bytes already delivered, so each read resumes where
// the last one stopped, and size() is the full length of head, spaces and tail.
struct Padded
{
    QByteArray head;
    zip_uint64_t fillSize = 0;
    QByteArray tail;
    zip_uint64_t done = 0;
    zip_uint64_t size() const { return zip_uint64_t(head.size()) + fillSize + zip_uint64_t(tail.size()); }
};

// Serves the three segments by position. Example: with a 5-byte head, 3 spaces and a 2-byte tail,
// a 4-byte read after 4 bytes are done takes 1 head byte and 3 spaces. The next read takes the 2
// tail bytes, and once done reaches size() a read returns 0, which libzip takes as end of data.
zip_int64_t paddedCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* padded = static_cast<Padded*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // OPEN rewinds, so the source can be read again from the start.
        padded->done = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        auto* out = static_cast<char*>(data);
        zip_uint64_t n = 0;
        const zip_uint64_t headSize = zip_uint64_t(padded->head.size());
        // One read may cross segment boundaries, so the loop keeps filling until the buffer is
        // full or the data runs out.
        while (n < length && padded->done < padded->size()) {
            const zip_uint64_t at = padded->done;
            zip_uint64_t take = 0;
            if (at < headSize) {
                take = qMin(length - n, headSize - at);
                std::memcpy(out + n, padded->head.constData() + at, take);
            } else if (at < headSize + padded->fillSize) {
                take = qMin(length - n, headSize + padded->fillSize - at);
                std::memset(out + n, ' ', take);
            } else {
                const zip_uint64_t from = at - headSize - padded->fillSize;
                take = qMin(length - n, zip_uint64_t(padded->tail.size()) - from);
                std::memcpy(out + n, padded->tail.constData() + from, take);
            }
            n += take;
            padded->done += take;
        }
        return zip_int64_t(n);
    }
    // Reports the full size up front, so libzip knows the entry length without reading it.
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = padded->size();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    // There is nothing to release, because the Padded state belongs to the list in writeZipPadded.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

} // namespace

void writeZipPadded(const QString& path, const Entries& entries, const QMap<QString, qint64>& padding)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(z);
    // std::list keeps element addresses stable as more elements are pushed. Each callback holds a
    // pointer to its Padded until zip_close reads the sources.
    std::list<Padded> sources;
    for (const auto& [name, data] : entries) {
        zip_source_t* s = nullptr;
        if (padding.contains(name)) {
            // cut falls just past the first '>' after the declaration's "?>", which ends the root
            // start tag, so the spaces go between that tag and its first child. Without "?>" the
            // search starts at 1, and if no '>' is found cut is 0 and the spaces come before
            // everything.
            const qsizetype cut = data.indexOf('>', data.indexOf("?>") + 2) + 1;
            sources.push_back({data.left(cut), zip_uint64_t(padding[name]), data.mid(cut)});
            s = zip_source_function(z, paddedCallback, &sources.back());
        } else {
            s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        }
        QVERIFY(zip_file_add(z, name.toUtf8().constData(), s, 0) >= 0);
    }
    QVERIFY2(zip_close(z) == 0, zip_strerror(z));
}

// %1 places the flavour's namespaces inside the root start tag and %2 the shapes. The two-argument
// arg fills both in one pass, so '%' sequences inside shapesXml are not replaced again.
QString slide(const QString& shapesXml, Flavour flavour)
{
    return QStringLiteral(
               R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
               "\r\n<p:sld%1 xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
               "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
               "<p:grpSpPr/>%2</p:spTree></p:cSld></p:sld>")
        .arg(namespaces(flavour), shapesXml);
}

// id fills both the cNvPr id and the name "Box <id>"; txBox marks the shape as a text box.
QString textBox(const QString& paragraphsXml, int id)
{
    return QStringLiteral(
               "<p:sp><p:nvSpPr><p:cNvPr id=\"%1\" name=\"Box %1\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr>"
               "<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>%2</p:txBody></p:sp>")
        .arg(id)
        .arg(paragraphsXml);
}

// Builds every part of a minimal deck in this order: content types, package relationships,
// presentation, its relationships, then the slides. Strict flavour changes only the
// relationship-type namespace and the namespaces from namespaces(). Slide index i gets part
// ppt/slides/slide{i+1}.xml, slide id 256+i and relationship rId{i+10}, so the second slide is
// slide2.xml, id 257, rId11.
Entries deckEntries(const QStringList& slideXml, Flavour flavour)
{
    const bool strict = flavour == Flavour::Strict;
    const QString relNs = strict
        ? QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships")
        : QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    // Each slide gets its own Override, while other .xml parts fall back to the generic Default
    // type.
    QString types = QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>)");
    QString ids;
    QString rels;
    Entries slides;
    for (int i = 0; i < slideXml.size(); ++i) {
        types
            += QStringLiteral(
                   R"(<Override PartName="/ppt/slides/slide%1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>)")
                   .arg(i + 1);
        ids += QStringLiteral(R"(<p:sldId id="%1" r:id="rId%2"/>)").arg(256 + i).arg(i + 10);
        // Targets are relative to ppt/, where the presentation part lives.
        rels += QStringLiteral(R"(<Relationship Id="rId%1" Type="%2/slide" Target="slides/slide%3.xml"/>)")
                    .arg(i + 10)
                    .arg(relNs)
                    .arg(i + 1);
        slides.append({QStringLiteral("ppt/slides/slide%1.xml").arg(i + 1), slideXml[i].toUtf8()});
    }
    types += QStringLiteral("</Types>");
    Entries entries;
    entries.append({QStringLiteral("[Content_Types].xml"), types.toUtf8()});
    entries.append(
        {QStringLiteral("_rels/.rels"),
         QStringLiteral(
             R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
             R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
             R"(<Relationship Id="rId1" Type="%1/officeDocument" Target="ppt/presentation.xml"/></Relationships>)")
             .arg(relNs)
             .toUtf8()});
    entries.append(
        {QStringLiteral("ppt/presentation.xml"),
         QStringLiteral(
             R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
             R"(<p:presentation%1><p:sldIdLst>%2</p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/></p:presentation>)")
             .arg(namespaces(flavour), ids)
             .toUtf8()});
    entries.append(
        {QStringLiteral("ppt/_rels/presentation.xml.rels"),
         QStringLiteral(
             R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
             R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%1</Relationships>)")
             .arg(rels)
             .toUtf8()});
    entries.append(slides);
    return entries;
}

// Builds three 512-byte blocks: the header, then sector 0 holding the FAT, then sector 1 holding
// the directory. The directory has room for the root plus three 128-byte stream entries, and names
// beyond the third get no entry. loopDirectory makes the directory sector's FAT entry point to
// itself, so that chain never ends.
QByteArray compoundFile(const QStringList& streamNames, bool loopDirectory)
{
    const quint32 endOfChain = 0xFFFFFFFE;
    const quint32 free = 0xFFFFFFFF;
    QByteArray file(512 * 3, '\0');
    char* h = file.data();
    const auto put16 = [](char* p, quint16 v) { qToLittleEndian(v, p); };
    const auto put32 = [](char* p, quint32 v) { qToLittleEndian(v, p); };
    std::memcpy(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    put16(h + 0x18, 0x3E);
    put16(h + 0x1A, 3);
    put16(h + 0x1C, 0xFFFE);
    put16(h + 0x1E, 9);
    put16(h + 0x20, 6);
    put32(h + 0x2C, 1); // one FAT sector: sector 0
    put32(h + 0x30, 1); // the directory starts at sector 1
    put32(h + 0x38, 4096);
    put32(h + 0x3C, endOfChain);
    put32(h + 0x44, endOfChain);
    // The header's first FAT slot names sector 0; the remaining slots are marked free.
    for (int i = 0; i < 109; ++i) {
        put32(h + 0x4C + 4 * i, i == 0 ? 0 : free);
    }
    char* fat = h + 512;
    for (int i = 0; i < 128; ++i) {
        put32(fat + 4 * i, free);
    }
    put32(fat, 0xFFFFFFFD);
    put32(fat + 4, loopDirectory ? 1 : endOfChain);
    char* dir = h + 1024;
    // Writes one 128-byte entry: the name as UTF-16 code units, then the name length in bytes
    // including a terminator ("Root Entry" gives 22). It also sets the type byte (5 for the root,
    // 2 for streams), the left sibling, a free right sibling and the child.
    const auto entry = [&](int index, const QString& name, quint8 type, quint32 left, quint32 child) {
        char* e = dir + 128 * index;
        for (int i = 0; i < name.size(); ++i) {
            put16(e + 2 * i, name[i].unicode());
        }
        put16(e + 0x40, quint16(2 * (name.size() + 1)));
        e[0x42] = char(type);
        put32(e + 0x44, left);
        put32(e + 0x48, free);
        put32(e + 0x4C, child);
        put32(e + 0x74, endOfChain);
    };
    // Root's child is the last stream; each stream's left sibling is the one before it.
    entry(0, QStringLiteral("Root Entry"), 5, free, streamNames.isEmpty() ? free : quint32(streamNames.size()));
    // With names A, B and C, A at index 1 has no left sibling, B at 2 points left to 1, C at 3
    // points left to 2, and the root's child is 3.
    for (int i = 0; i < streamNames.size() && i < 3; ++i) {
        entry(i + 1, streamNames[i], 2, i == 0 ? free : quint32(i), free);
    }
    return file;
}

// Reads each entry's bytes exactly as stored, without decompressing, together with its method and
// CRC, so tests can check how entries were written. An archive that cannot be opened gives an
// empty list, and zip_discard closes without writing anything.
QList<QPair<QString, RawEntry>> rawEntries(const QString& zipPath)
{
    QList<QPair<QString, RawEntry>> result;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!z) {
        return result;
    }
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        RawEntry raw;
        raw.method = st.comp_method;
        raw.crc = st.crc;
        raw.compressed.resize(qsizetype(st.comp_size));
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), ZIP_FL_COMPRESSED);
        if (f) {
            zip_fread(f, raw.compressed.data(), st.comp_size);
            zip_fclose(f);
        }
        result.append({QString::fromUtf8(st.name), raw});
    }
    zip_discard(z);
    return result;
}

// Opens the archive again on every call; ZipReader avoids this when several parts are read.
QByteArray entry(const QString& zipPath, const QString& name)
{
    return ZipReader(zipPath).read(name);
}

// m_zip stays null when opening fails, and names() and read() then return empty results.
ZipReader::ZipReader(const QString& zipPath)
{
    int error = 0;
    m_zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
}

ZipReader::~ZipReader()
{
    if (m_zip) {
        zip_discard(m_zip);
    }
}

QStringList ZipReader::names() const
{
    QStringList names;
    for (zip_int64_t i = 0; m_zip && i < zip_get_num_entries(m_zip, 0); ++i) {
        names << QString::fromUtf8(zip_get_name(m_zip, zip_uint64_t(i), 0));
    }
    return names;
}

// The buffer is sized from stat before reading. A missing entry gives an empty array, just as an
// empty entry does.
QByteArray ZipReader::read(const QString& name) const
{
    QByteArray data;
    zip_stat_t st;
    if (m_zip && zip_stat(m_zip, name.toUtf8().constData(), 0, &st) == 0) {
        data.resize(qsizetype(st.size));
        zip_file_t* f = zip_fopen(m_zip, name.toUtf8().constData(), 0);
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
    }
    return data;
}

// Gives an empty array when the file cannot be opened.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fails the running test unless every byte is written.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// Follows _rels/.rels to the main part, then that part's relationships to the slides, kept in
// sldIdLst order. result.ok stays false if the root relationships, the main part or its
// relationships cannot be read.
DeckText readDeckText(const QString& zipPath)
{
    DeckText result;
    const ZipReader zip(zipPath);
    // parse_ws_pcdata keeps whitespace-only text nodes, which pugixml drops by default, so runs
    // made only of spaces survive. A missing or empty part counts as a parse failure.
    const auto parse = [&](pugi::xml_document& doc, const QString& part) {
        const QByteArray data = zip.read(part);
        return !data.isEmpty()
            && doc.load_buffer(data.constData(), size_t(data.size()), pugi::parse_default | pugi::parse_ws_pcdata);
    };
    pugi::xml_document rels;
    if (!parse(rels, QStringLiteral("_rels/.rels"))) {
        return result;
    }
    QString main;
    for (pugi::xml_node r : rels.document_element().children()) {
        // The last officeDocument relationship wins; if there is none, main stays empty and
        // reading it fails below.
        if (QString::fromUtf8(r.attribute("Type").value()).endsWith(QLatin1String("/officeDocument"))) {
            main = resolve(QString(), QString::fromUtf8(r.attribute("Target").value()));
        }
    }
    pugi::xml_document presentation;
    pugi::xml_document presentationRels;
    if (!parse(presentation, main) || !parse(presentationRels, relsOf(main))) {
        return result;
    }
    QMap<QString, QString> targets;
    for (pugi::xml_node r : presentationRels.document_element().children()) {
        targets.insert(QString::fromUtf8(r.attribute("Id").value()),
                       resolve(main, QString::fromUtf8(r.attribute("Target").value())));
    }
    for (pugi::xml_node id : childNamed(presentation.document_element(), "sldIdLst").children()) {
        for (pugi::xml_attribute a : id.attributes()) {
            // Matched by suffix, because the prefix is whatever the document declares.
            if (QByteArray(a.name()).endsWith(":id")) {
                // An id without a matching relationship adds an empty string.
                result.slideParts << targets.value(QString::fromUtf8(a.value()));
            }
        }
    }
    // Every XML part's texts; for slides, direct frames apart.
    for (const QString& part : zip.names()) {
        if (!part.endsWith(QLatin1String(".xml"))) {
            continue;
        }
        pugi::xml_document doc;
        if (!parse(doc, part)) {
            continue;
        }
        // Parts that are not slides go to otherTexts. The order of zip.names() does not matter,
        // because slides are placed by their position in slideParts.
        const int slideIndex = int(result.slideParts.indexOf(part));
        if (slideIndex < 0) {
            collectTexts(doc, result.otherTexts);
            continue;
        }
        QStringList direct;
        pugi::xml_node tree = childNamed(childNamed(doc.document_element(), "cSld"), "spTree");
        // Each spTree child is either a plain shape or one wrapped in AlternateContent's Choice.
        // Any child without txBody, including the group's own property elements, goes to
        // otherTexts instead.
        for (pugi::xml_node shape : tree.children()) {
            pugi::xml_node sp;
            if (named(shape, "sp")) {
                sp = shape;
            } else if (named(shape, "AlternateContent")) {
                sp = childNamed(childNamed(shape, "Choice"), "sp");
            }
            pugi::xml_node body = childNamed(sp, "txBody");
            if (!body) {
                collectTexts(shape, result.otherTexts);
                continue;
            }
            for (pugi::xml_node p : body.children()) {
                if (named(p, "p")) {
                    direct << paragraphText(p);
                }
            }
        }
        // Grows the list so slideIndex is valid even when earlier slides have not been processed
        // yet.
        while (result.directParagraphs.size() <= slideIndex) {
            result.directParagraphs.append(QStringList());
        }
        result.directParagraphs[slideIndex] = direct;
    }
    // Pads directParagraphs to one list per slide, including slides whose part is missing or
    // cannot be parsed.
    while (result.directParagraphs.size() < result.slideParts.size()) {
        result.directParagraphs.append(QStringList());
    }
    result.ok = true;
    return result;
}

} // namespace testkit
