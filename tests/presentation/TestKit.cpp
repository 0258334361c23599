#include "TestKit.h"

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
#include <map>
#include <memory>
#include <set>

namespace testkit {

namespace {

const char* const kTransitional[] = {"http://schemas.openxmlformats.org/presentationml/2006/main",
                                     "http://schemas.openxmlformats.org/drawingml/2006/main",
                                     "http://schemas.openxmlformats.org/officeDocument/2006/relationships"};
const char* const kStrict[]
    = {"http://purl.oclc.org/ooxml/presentationml/main", "http://purl.oclc.org/ooxml/drawingml/main",
       "http://purl.oclc.org/ooxml/officeDocument/relationships"};

QString namespaces(Flavour flavour)
{
    const auto* ns = flavour == Flavour::Strict ? kStrict : kTransitional;
    return QStringLiteral(R"( xmlns:p="%1" xmlns:a="%2" xmlns:r="%3")")
        .arg(QLatin1String(ns[0]), QLatin1String(ns[1]), QLatin1String(ns[2]));
}

const char* local(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool named(pugi::xml_node n, const char* localName)
{
    return n.type() == pugi::node_element && std::strcmp(local(n.name()), localName) == 0;
}

pugi::xml_node childNamed(pugi::xml_node n, const char* localName)
{
    for (pugi::xml_node c : n.children()) {
        if (named(c, localName)) {
            return c;
        }
    }
    return {};
}

QString partFolder(const QString& part)
{
    return part.left(part.lastIndexOf(QLatin1Char('/')) + 1);
}

QString relsOf(const QString& part)
{
    return partFolder(part) + QLatin1String("_rels/") + part.mid(part.lastIndexOf(QLatin1Char('/')) + 1)
        + QLatin1String(".rels");
}

QString resolve(const QString& base, const QString& target)
{
    if (target.startsWith(QLatin1Char('/'))) {
        return target.mid(1);
    }
    return QDir::cleanPath(partFolder(base) + target);
}

void collectTexts(pugi::xml_node n, QStringList& out)
{
    for (pugi::xpath_node x : n.select_nodes(".//*[local-name()='t']")) {
        out << QString::fromUtf8(x.node().child_value());
    }
}

QString paragraphText(pugi::xml_node p)
{
    QString text;
    for (pugi::xml_node c : p.children()) {
        if (named(c, "r")) {
            text += QString::fromUtf8(childNamed(c, "t").child_value());
        } else if (named(c, "br")) {
            text += QLatin1Char('\v');
        } else if (named(c, "fld")) {
            text += QChar(0x1F);
        }
    }
    return text;
}

} // namespace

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

QString slide(const QString& shapesXml, Flavour flavour)
{
    return QStringLiteral(
               R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
               "\r\n<p:sld%1 xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
               "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
               "<p:grpSpPr/>%2</p:spTree></p:cSld></p:sld>")
        .arg(namespaces(flavour), shapesXml);
}

QString textBox(const QString& paragraphsXml, int id)
{
    return QStringLiteral(
               "<p:sp><p:nvSpPr><p:cNvPr id=\"%1\" name=\"Box %1\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr>"
               "<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>%2</p:txBody></p:sp>")
        .arg(id)
        .arg(paragraphsXml);
}

Entries deckEntries(const QStringList& slideXml, Flavour flavour)
{
    const bool strict = flavour == Flavour::Strict;
    const QString relNs = strict
        ? QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships")
        : QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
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
    for (int i = 0; i < streamNames.size() && i < 3; ++i) {
        entry(i + 1, streamNames[i], 2, i == 0 ? free : quint32(i), free);
    }
    return file;
}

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

QByteArray entry(const QString& zipPath, const QString& name)
{
    return ZipReader(zipPath).read(name);
}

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

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

DeckText readDeckText(const QString& zipPath)
{
    DeckText result;
    const ZipReader zip(zipPath);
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
            if (QByteArray(a.name()).endsWith(":id")) {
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
        const int slideIndex = int(result.slideParts.indexOf(part));
        if (slideIndex < 0) {
            collectTexts(doc, result.otherTexts);
            continue;
        }
        QStringList direct;
        pugi::xml_node tree = childNamed(childNamed(doc.document_element(), "cSld"), "spTree");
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
        while (result.directParagraphs.size() <= slideIndex) {
            result.directParagraphs.append(QStringList());
        }
        result.directParagraphs[slideIndex] = direct;
    }
    while (result.directParagraphs.size() < result.slideParts.size()) {
        result.directParagraphs.append(QStringList());
    }
    result.ok = true;
    return result;
}

namespace {

const char* const kNeutral = "<a:p><a:r><a:t>Nothing here</a:t></a:r></a:p>";
const char* const kXmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

QString box(const QString& paragraphs, int id, const QString& extra = QString())
{
    return QStringLiteral(
               "<p:sp><p:nvSpPr><p:cNvPr id=\"%1\" name=\"Shape %1\" descr=\"Harbour alt\"/><p:cNvSpPr/>"
               "<p:nvPr>%3</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>%2</p:txBody></p:sp>")
        .arg(id)
        .arg(paragraphs, extra);
}

QString group(const QString& shapes, int id)
{
    return QStringLiteral("<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"%1\" name=\"Group %1\" descr=\"Harbour alt\"/>"
                          "<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%2</p:grpSp>")
        .arg(id)
        .arg(shapes);
}

QString graphicFrame(int id, const QString& uri, const QString& data)
{
    return QStringLiteral("<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"%1\" name=\"Frame %1\" "
                          "descr=\"Harbour alt\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm/>"
                          "<a:graphic><a:graphicData uri=\"%2\">%3</a:graphicData></a:graphic></p:graphicFrame>")
        .arg(id)
        .arg(uri, data);
}

QString cell(const QString& paragraphs, const QString& attributes = QString())
{
    return QStringLiteral("<a:tc%1><a:txBody><a:bodyPr/><a:lstStyle/>%2</a:txBody><a:tcPr/></a:tc>")
        .arg(attributes, paragraphs);
}

QString tree(const char* root, const QString& ns, const QString& shapes, const QString& tail = QString())
{
    return QLatin1String(kXmlDeclaration)
        + QStringLiteral("<p:%1%2><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/>"
                         "<p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%3</p:spTree></p:cSld>%4</p:%1>")
              .arg(QLatin1String(root), ns, shapes, tail);
}

QString relationships(const QList<QStringList>& rels)
{
    QString xml = QLatin1String(kXmlDeclaration)
        + QStringLiteral(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)");
    for (const QStringList& r : rels) {
        xml += QStringLiteral(R"(<Relationship Id="%1" Type="%2" Target="%3"/>)").arg(r[0], r[1], r[2]);
    }
    return xml + QStringLiteral("</Relationships>");
}

} // namespace

int placesDeckBodies(const QString& place)
{
    static const QMap<QString, int> bodies {{"frames", 1},  {"groups", 2}, {"tables", 2},  {"notes", 1},
                                            {"masters", 4}, {"charts", 3}, {"smartart", 1}};
    return bodies.value(place);
}

Entries placesDeckEntries(const QMap<QString, QString>& paragraphs, Flavour flavour)
{
    const bool strict = flavour == Flavour::Strict;
    const auto text
        = [&](const char* place) { return paragraphs.value(QLatin1String(place), QLatin1String(kNeutral)); };
    const QString ns = namespaces(flavour);
    const QString rel = strict ? QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships/")
                               : QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    const QString chartNs = strict ? QStringLiteral("http://purl.oclc.org/ooxml/drawingml/chart")
                                   : QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/chart");
    const QString diagramNs = strict ? QStringLiteral("http://purl.oclc.org/ooxml/drawingml/diagram")
                                     : QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/diagram");
    const QString drawingNs = QStringLiteral("http://schemas.microsoft.com/office/drawing/2008/diagram");

    const QString table = QStringLiteral("<a:tbl><a:tblPr/><a:tblGrid><a:gridCol w=\"100\"/><a:gridCol w=\"100\"/>"
                                         "</a:tblGrid><a:tr h=\"10\">%1%2</a:tr><a:tr h=\"10\">%3%4</a:tr></a:tbl>")
                              .arg(cell(text("tables"), QStringLiteral(" gridSpan=\"2\"")),
                                   cell(text("tables"), QStringLiteral(" hMerge=\"1\"")), cell(text("tables")),
                                   cell(QLatin1String(kNeutral)));
    const QString chartRef = QStringLiteral("<c:chart xmlns:c=\"%1\" r:id=\"%2\"/>");
    const QString shapes = box(text("frames"), 2) + group(box(text("groups"), 4) + group(box(text("groups"), 6), 5), 3)
        + graphicFrame(7, QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/table"), table)
        + graphicFrame(8, chartNs, chartRef.arg(chartNs, QStringLiteral("rId3")))
        + graphicFrame(9, chartNs, chartRef.arg(chartNs, QStringLiteral("rId4")))
        + graphicFrame(10, diagramNs,
                       QStringLiteral("<dgm:relIds xmlns:dgm=\"%1\" r:dm=\"rId5\" r:lo=\"rId6\" r:qs=\"rId7\" "
                                      "r:cs=\"rId8\"/>")
                           .arg(diagramNs));
    Entries entries = deckEntries({tree("sld", ns, shapes)}, flavour);
    const QString placeholder = QStringLiteral("<p:ph type=\"body\" idx=\"1\"/>");
    const auto replaceEntry = [&entries](const QString& name, const QString& data) {
        for (auto& e : entries) {
            if (e.first == name) {
                e.second = data.toUtf8();
                return;
            }
        }
        entries.append({name, data.toUtf8()});
    };
    replaceEntry(QStringLiteral("ppt/_rels/presentation.xml.rels"),
                 relationships({{"rId10", rel + "slide", "slides/slide1.xml"},
                                {"rId1", rel + "slideMaster", "slideMasters/slideMaster1.xml"},
                                {"rId2", rel + "notesMaster", "notesMasters/notesMaster1.xml"},
                                {"rId3", rel + "handoutMaster", "handoutMasters/handoutMaster1.xml"}}));
    replaceEntry(QStringLiteral("ppt/presentation.xml"),
                 QLatin1String(kXmlDeclaration)
                     + QStringLiteral("<p:presentation%1><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" "
                                      "r:id=\"rId1\"/></p:sldMasterIdLst><p:notesMasterIdLst><p:notesMasterId "
                                      "r:id=\"rId2\"/></p:notesMasterIdLst><p:handoutMasterIdLst><p:handoutMasterId "
                                      "r:id=\"rId3\"/></p:handoutMasterIdLst><p:sldIdLst><p:sldId id=\"256\" "
                                      "r:id=\"rId10\"/></p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/>"
                                      "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>")
                           .arg(ns));
    replaceEntry(QStringLiteral("ppt/slides/_rels/slide1.xml.rels"),
                 relationships({{"rId1", rel + "slideLayout", "../slideLayouts/slideLayout1.xml"},
                                {"rId2", rel + "notesSlide", "../notesSlides/notesSlide1.xml"},
                                {"rId3", rel + "chart", "../charts/chart1.xml"},
                                {"rId4", rel + "chart", "../charts/chart1.xml"},
                                {"rId5", rel + "diagramData", "../diagrams/data1.xml"},
                                {"rId6", rel + "diagramLayout", "../diagrams/layout1.xml"},
                                {"rId7", rel + "diagramQuickStyle", "../diagrams/quickStyle1.xml"},
                                {"rId8", rel + "diagramColors", "../diagrams/colors1.xml"},
                                {"rId9", "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing",
                                 "../diagrams/drawing1.xml"}}));
    replaceEntry(QStringLiteral("ppt/notesSlides/notesSlide1.xml"),
                 tree("notes", ns, box(text("notes"), 2, placeholder)));
    replaceEntry(QStringLiteral("ppt/notesSlides/_rels/notesSlide1.xml.rels"),
                 relationships({{"rId1", rel + "notesMaster", "../notesMasters/notesMaster1.xml"},
                                {"rId2", rel + "slide", "../slides/slide1.xml"}}));
    replaceEntry(QStringLiteral("ppt/slideMasters/slideMaster1.xml"),
                 tree("sldMaster", ns, box(text("masters"), 2, QStringLiteral("<p:ph type=\"title\"/>")),
                      QStringLiteral("<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
                                     "</p:sldLayoutIdLst><p:txStyles><p:titleStyle/></p:txStyles>")));
    replaceEntry(QStringLiteral("ppt/slideMasters/_rels/slideMaster1.xml.rels"),
                 relationships({{"rId1", rel + "slideLayout", "../slideLayouts/slideLayout1.xml"}}));
    replaceEntry(QStringLiteral("ppt/slideLayouts/slideLayout1.xml"),
                 tree("sldLayout", ns, box(text("masters"), 2, placeholder)));
    replaceEntry(QStringLiteral("ppt/slideLayouts/_rels/slideLayout1.xml.rels"),
                 relationships({{"rId1", rel + "slideMaster", "../slideMasters/slideMaster1.xml"}}));
    replaceEntry(QStringLiteral("ppt/notesMasters/notesMaster1.xml"),
                 tree("notesMaster", ns, box(text("masters"), 2, placeholder)));
    replaceEntry(QStringLiteral("ppt/handoutMasters/handoutMaster1.xml"),
                 tree("handoutMaster", ns, box(text("masters"), 2, QStringLiteral("<p:ph type=\"hdr\"/>"))));

    const auto rich = [&](const char* place) {
        return QStringLiteral("<c:tx><c:rich><a:bodyPr/><a:lstStyle/>%1</c:rich></c:tx>").arg(text(place));
    };
    const QString data = QStringLiteral("<c:strRef><c:f>Sheet1!$A$1</c:f><c:strCache><c:ptCount val=\"1\"/>"
                                        "<c:pt idx=\"0\"><c:v>Harbour data</c:v></c:pt></c:strCache></c:strRef>");
    replaceEntry(
        QStringLiteral("ppt/charts/chart1.xml"),
        QLatin1String(kXmlDeclaration)
            + QStringLiteral("<c:chartSpace xmlns:c=\"%1\" xmlns:a=\"%2\" xmlns:r=\"%3\"><c:chart><c:title>%4"
                             "<c:overlay val=\"0\"/></c:title><c:plotArea><c:barChart><c:ser><c:idx val=\"0\"/>"
                             "<c:order val=\"0\"/><c:tx>%5</c:tx><c:dLbls><c:dLbl><c:idx val=\"0\"/>%6</c:dLbl>"
                             "<c:txPr><a:bodyPr/><a:p><a:pPr/><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr>"
                             "</c:dLbls><c:cat>%5</c:cat><c:val><c:numLit><c:ptCount val=\"1\"/><c:pt idx=\"0\">"
                             "<c:v>3</c:v></c:pt></c:numLit></c:val></c:ser></c:barChart><c:catAx><c:axId "
                             "val=\"1\"/><c:title>%7</c:title></c:catAx></c:plotArea></c:chart></c:chartSpace>")
                  .arg(chartNs, QLatin1String(strict ? kStrict[1] : kTransitional[1]),
                       QLatin1String(strict ? kStrict[2] : kTransitional[2]), rich("charts"), data, rich("charts"),
                       rich("charts")));
    replaceEntry(QStringLiteral("ppt/diagrams/data1.xml"),
                 QLatin1String(kXmlDeclaration)
                     + QStringLiteral("<dgm:dataModel xmlns:dgm=\"%1\" xmlns:a=\"%2\" xmlns:r=\"%3\"><dgm:ptLst>"
                                      "<dgm:pt modelId=\"{0}\" type=\"doc\"><dgm:prSet/><dgm:spPr/><dgm:t><a:bodyPr/>"
                                      "<a:lstStyle/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></dgm:t></dgm:pt>"
                                      "<dgm:pt modelId=\"{1}\"><dgm:prSet/><dgm:spPr/><dgm:t><a:bodyPr/><a:lstStyle/>%4"
                                      "</dgm:t></dgm:pt></dgm:ptLst><dgm:cxnLst/><dgm:bg/><dgm:whole/><dgm:extLst>"
                                      "<a:ext uri=\"http://schemas.microsoft.com/office/drawing/2008/diagram\">"
                                      "<dsp:dataModelExt xmlns:dsp=\"%5\" relId=\"rId9\" "
                                      "minVer=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/>"
                                      "</a:ext></dgm:extLst></dgm:dataModel>")
                           .arg(diagramNs, QLatin1String(strict ? kStrict[1] : kTransitional[1]),
                                QLatin1String(strict ? kStrict[2] : kTransitional[2]), text("smartart"), drawingNs));
    replaceEntry(
        QStringLiteral("ppt/diagrams/drawing1.xml"),
        QLatin1String(kXmlDeclaration)
            + QStringLiteral("<dsp:drawing xmlns:dsp=\"%1\" xmlns:dgm=\"%2\" xmlns:a=\"%3\"><dsp:spTree>"
                             "<dsp:nvGrpSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr>"
                             "<dsp:grpSpPr/><dsp:sp modelId=\"{2}\"><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/>"
                             "<dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr/><dsp:txBody><a:bodyPr/><a:lstStyle/>%4"
                             "</dsp:txBody></dsp:sp></dsp:spTree></dsp:drawing>")
                  .arg(drawingNs, diagramNs, QLatin1String(strict ? kStrict[1] : kTransitional[1]), text("smartart")));
    for (const char* part : {"layout1", "quickStyle1", "colors1"}) {
        replaceEntry(
            QStringLiteral("ppt/diagrams/%1.xml").arg(QLatin1String(part)),
            QLatin1String(kXmlDeclaration)
                + QStringLiteral("<dgm:root xmlns:dgm=\"%1\"><dgm:title val=\"Harbour\"/></dgm:root>").arg(diagramNs));
    }
    return entries;
}

PlaceText readPlaceText(const QString& zipPath)
{
    PlaceText result;
    const ZipReader zip(zipPath);
    std::map<QString, std::unique_ptr<pugi::xml_document>> docs;
    const auto doc = [&](const QString& part) -> pugi::xml_node {
        auto& d = docs[part];
        if (!d) {
            d = std::make_unique<pugi::xml_document>();
            const QByteArray data = zip.read(part);
            if (data.isEmpty() || !d->load_buffer(data.constData(), size_t(data.size()))) {
                return {};
            }
        }
        return d->document_element();
    };
    struct Rel
    {
        QString id, kind, target;
    };
    const auto rels = [&](const QString& part) {
        QList<Rel> list;
        pugi::xml_document d;
        const QByteArray data = zip.read(relsOf(part));
        d.load_buffer(data.constData(), size_t(data.size()));
        for (pugi::xml_node r : d.document_element().children()) {
            const QString type = QString::fromUtf8(r.attribute("Type").value());
            if (QLatin1String(r.attribute("TargetMode").value()) == QLatin1String("External")) {
                continue;
            }
            list.append({QString::fromUtf8(r.attribute("Id").value()), type.mid(type.lastIndexOf(u'/') + 1),
                         resolve(part, QString::fromUtf8(r.attribute("Target").value()))});
        }
        return list;
    };
    const auto target = [](const QList<Rel>& list, const QString& id) {
        for (const Rel& r : list) {
            if (r.id == id) {
                return r.target;
            }
        }
        return QString();
    };
    // Text bodies that belong to a place (or mirror one): their character data is not "outside".
    std::set<const void*> claimed;
    const auto claim = [&](pugi::xml_node body, const QString& place, bool count) {
        if (!claimed.insert(body.internal_object()).second) {
            return;
        }
        for (pugi::xml_node p : body.children()) {
            if (named(p, "p") && count) {
                result.paragraphs[place] << paragraphText(p);
            }
        }
    };
    // A shape tree: p:sp bodies (direct or grouped), table cells, AlternateContent's Choice counted and
    // its Fallback claimed only.
    std::function<void(pugi::xml_node, const QString&, const QString&, const QString&, bool)> shapes
        = [&](pugi::xml_node n, const QString& direct, const QString& grouped, const QString& tables, bool count) {
              for (pugi::xml_node c : n.children()) {
                  if (named(c, "sp")) {
                      if (pugi::xml_node body = childNamed(c, "txBody"); body && !direct.isEmpty()) {
                          claim(body, direct, count);
                      }
                  } else if (named(c, "grpSp")) {
                      shapes(c, grouped, grouped, tables, count);
                  } else if (named(c, "AlternateContent")) {
                      for (pugi::xml_node b : c.children()) {
                          shapes(b, direct, grouped, tables, count && named(b, "Choice"));
                      }
                  } else if (named(c, "graphicFrame")) {
                      for (pugi::xpath_node tc : c.select_nodes(".//*[local-name()='tc']")) {
                          const QString h = QString::fromUtf8(tc.node().attribute("hMerge").value());
                          const QString v = QString::fromUtf8(tc.node().attribute("vMerge").value());
                          const bool merged = h == u"1" || h == u"true" || v == u"1" || v == u"true";
                          if (!merged) {
                              claim(childNamed(tc.node(), "txBody"), tables, count);
                          }
                      }
                  }
              }
          };
    const auto spTree = [&](pugi::xml_node root) { return childNamed(childNamed(root, "cSld"), "spTree"); };

    QString main;
    for (const Rel& r : rels(QString())) {
        if (r.kind == u"officeDocument") {
            main = r.target;
        }
    }
    if (!doc(main)) {
        return result;
    }
    const QList<Rel> mainRels = rels(main);
    QSet<QString> masters;
    for (const Rel& r : mainRels) {
        if (r.kind == u"slideMaster" || r.kind == u"notesMaster" || r.kind == u"handoutMaster") {
            masters << r.target;
            if (r.kind == u"slideMaster") {
                for (const Rel& l : rels(r.target)) {
                    if (l.kind == u"slideLayout") {
                        masters << l.target;
                    }
                }
            }
        }
    }
    QSet<QString> notes, charts, diagrams;
    for (pugi::xml_node id : childNamed(doc(main), "sldIdLst").children()) {
        QString slide;
        for (pugi::xml_attribute a : id.attributes()) {
            if (QByteArray(a.name()).endsWith(":id")) {
                slide = target(mainRels, QString::fromUtf8(a.value()));
            }
        }
        const pugi::xml_node root = doc(slide);
        if (!root) {
            continue;
        }
        const QList<Rel> slideRels = rels(slide);
        shapes(spTree(root), QStringLiteral("frames"), QStringLiteral("groups"), QStringLiteral("tables"), true);
        for (const Rel& r : slideRels) {
            if (r.kind == u"notesSlide") {
                notes << r.target;
            } else if (r.kind == u"slideLayout") {
                masters << r.target;
            }
        }
        for (pugi::xpath_node x : root.select_nodes(".//*[local-name()='chart']")) {
            for (pugi::xml_attribute a : x.node().attributes()) {
                if (QByteArray(a.name()).endsWith(":id")) {
                    charts << target(slideRels, QString::fromUtf8(a.value()));
                }
            }
        }
        for (pugi::xpath_node x : root.select_nodes(".//*[local-name()='relIds']")) {
            for (pugi::xml_attribute a : x.node().attributes()) {
                if (QByteArray(a.name()).endsWith(":dm")) {
                    const QString data = target(slideRels, QString::fromUtf8(a.value()));
                    if (diagrams.contains(data) || !doc(data)) {
                        continue;
                    }
                    diagrams << data;
                    for (pugi::xpath_node t : doc(data).select_nodes(".//*[local-name()='pt']/*[local-name()='t']")) {
                        claim(t.node(), QStringLiteral("smartart"), true);
                    }
                    const pugi::xpath_node ext = doc(data).select_node(".//*[local-name()='dataModelExt']");
                    const QString drawing = target(slideRels, QString::fromUtf8(ext.node().attribute("relId").value()));
                    if (!drawing.isEmpty() && doc(drawing)) {
                        for (pugi::xpath_node b : doc(drawing).select_nodes(".//*[local-name()='txBody']")) {
                            claim(b.node(), QStringLiteral("smartart-drawing"), true);
                        }
                    }
                }
            }
        }
    }
    for (const QString& part : notes) {
        shapes(spTree(doc(part)), QStringLiteral("notes"), QStringLiteral("notes"), QStringLiteral("notes"), true);
    }
    for (const QString& part : masters) {
        shapes(spTree(doc(part)), QStringLiteral("masters"), QStringLiteral("masters"), QStringLiteral("masters"),
               true);
    }
    for (const QString& part : charts) {
        for (pugi::xpath_node x : doc(part).select_nodes(".//*[local-name()='rich']")) {
            const pugi::xml_node tx = x.node().parent();
            if (named(tx, "tx") && (named(tx.parent(), "title") || named(tx.parent(), "dLbl"))) {
                claim(x.node(), QStringLiteral("charts"), true);
            }
        }
    }
    // Everything else: character data outside the claimed bodies, and alternative texts.
    std::function<void(pugi::xml_node, const QString&)> rest = [&](pugi::xml_node n, const QString& part) {
        for (pugi::xml_node c : n.children()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                result.outside << part + QLatin1String(": ") + QString::fromUtf8(c.value());
            } else if (c.type() == pugi::node_element && !claimed.count(c.internal_object())) {
                for (const char* a : {"descr", "title"}) {
                    if (pugi::xml_attribute attr = c.attribute(a)) {
                        result.outside << part + QLatin1String(": @") + QString::fromUtf8(attr.value());
                    }
                }
                rest(c, part);
            }
        }
    };
    for (const QString& part : zip.names()) {
        if (part.endsWith(QLatin1String(".xml")) && doc(part)) {
            rest(docs[part].get()->root(), part);
        }
    }
    result.ok = true;
    return result;
}

} // namespace testkit
