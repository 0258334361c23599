/*
 * Builds small OpenDocument presentation decks in code, writes them as zip packages through libzip
 * or as one flat XML file, and reads their paragraph text and raw zip entries back so tests can
 * check what the engine wrote. The fragment builders (text boxes, chart body, pages, master
 * styles) feed the part builders contentXml, stylesXml and chartXml, and writePackage and
 * writeFlat assemble those parts; every part splices in the same kNamespaces declarations. On the
 * reading side, placeTexts walks one XML document with QXmlStreamReader and files each paragraph
 * under the name of its nearest named element. packageTexts and flatTexts feed it whole parts,
 * while entries and entryData only open archives read-only and discard them. The writers report
 * failures through QVERIFY and QCOMPARE, which return from the helper, so they act only inside a
 * running Qt test function.
 */
#include "OdfKit.h"

#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

#include <zip.h>

namespace odfkit {

namespace {

// Spliced directly after the root element name of every part, which is why it starts with a space.
// Any prefix the fragments use (office, style, text, table, draw, xlink, presentation, chart, svg)
// must be bound here or the part does not parse as namespaced XML. The manifest declares its own
// namespace inline instead.
const char* const kNamespaces = R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
                                R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
                                R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
                                R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
                                R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
                                R"( xmlns:xlink="http://www.w3.org/1999/xlink")"
                                R"( xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0")"
                                R"( xmlns:chart="urn:oasis:names:tc:opendocument:xmlns:chart:1.0")"
                                R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
                                R"( office:version="1.3")";

// Base type of every deck. writePackage appends "-template" for templates, and writeFlat falls
// back to it when given no mimetype.
const QString kPresentation = QStringLiteral("application/vnd.oasis.opendocument.presentation");

// The name becomes draw:name, which placeTexts uses as the place key. The paragraph is inserted
// unescaped, so callers pass ready XML (spans, text:s, line breaks). The two-argument arg
// substitutes in one pass, so a "%1" inside the name is not replaced again by the paragraph.
QString textBox(const QString& name, const QString& paragraph)
{
    return QStringLiteral(R"(<draw:frame draw:name="%1" svg:width="10cm" svg:height="2cm" svg:x="1cm" svg:y="1cm">)"
                          R"(<draw:text-box><text:p>%2</text:p></draw:text-box></draw:frame>)")
        .arg(name, paragraph);
}

// Shared by the packaged chart object and the flat file's inline object, so both forms hold the
// same title paragraph under chart:title, which placeTexts maps to "chart".
QString chartBody(const QString& title)
{
    return QStringLiteral(R"(<office:body><office:chart><chart:chart chart:class="chart:bar">)"
                          R"(<chart:title><text:p>%1</text:p></chart:title><chart:plot-area/>)"
                          R"(</chart:chart></office:chart></office:body>)")
        .arg(title);
}

// The page of slide 1; inlineChart: the chart's document inside its frame (a flat file).
QString pages(const DeckTexts& t, bool inlineChart)
{
    // A package links to "./Object 1", the folder whose content.xml writePackage adds; the flat
    // file has no other parts, so it embeds the whole chart document in the frame.
    const QString chart = inlineChart
        ? QStringLiteral("<draw:object><office:document office:mimetype=\"application/vnd.oasis.opendocument."
                         "chart\">%1</office:document></draw:object>")
              .arg(chartBody(t.chart))
        : QStringLiteral(R"(<draw:object xlink:href="./Object 1" xlink:type="simple"/>)");
    // Slide 1 holds, in order: the "frame" box, the "group" box two draw:g levels deep, a table
    // frame whose single row has a cell spanning two columns followed by a covered cell, the chart
    // frame, and notes with a "notes" box. Slide 2 holds one "second" box with fixed text, which
    // frames() checks stays unchanged.
    return QStringLiteral(R"(<draw:page draw:name="page1" draw:master-page-name="Default">)")
        + textBox(u"frame"_qs, t.frame) + QStringLiteral("<draw:g><draw:g>") + textBox(u"group"_qs, t.group)
        + QStringLiteral("</draw:g></draw:g>")
        + QStringLiteral(R"(<draw:frame draw:name="table"><table:table><table:table-row>)"
                         R"(<table:table-cell table:number-columns-spanned="2"><text:p>%1</text:p></table:table-cell>)"
                         R"(<table:covered-table-cell><text:p>%2</text:p></table:covered-table-cell>)"
                         R"(</table:table-row></table:table></draw:frame>)")
              .arg(t.cell, t.covered)
        + QStringLiteral(R"(<draw:frame draw:name="chart">)") + chart + QStringLiteral("</draw:frame>")
        + QStringLiteral("<presentation:notes><draw:page-thumbnail draw:page-number=\"1\"/>")
        + textBox(u"notes"_qs, t.notes) + QStringLiteral("</presentation:notes></draw:page>")
        + QStringLiteral(R"(<draw:page draw:name="page2" draw:master-page-name="Default">)")
        + textBox(u"second"_qs, u"second slide"_qs) + QStringLiteral("</draw:page>");
}

// The master page is named "Default", matching draw:master-page-name on both pages. Packages get
// this in styles.xml; the flat file gets it inline before the body.
QString masterStyles(const DeckTexts& t)
{
    return QStringLiteral(R"(<office:master-styles><style:master-page style:name="Default">)")
        + textBox(u"master"_qs, t.master) + QStringLiteral("</style:master-page></office:master-styles>");
}

// zip_source_buffer is given freep 0, so libzip does not own the bytes and reads them only when
// the archive is closed. The caller must therefore keep data alive until zip_close, which
// writePackage does by holding every part in locals. A failed QVERIFY here returns only from add.
void add(zip_t* archive, const char* name, const QByteArray& data, bool stored)
{
    zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
    QVERIFY(source);
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    QVERIFY(index >= 0);
    zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
}

// WriteOnly truncates an existing file; the byte count written must equal the data size. QFile
// closes when it goes out of scope.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

} // namespace

// The main content part with the chart referenced by link rather than embedded; QLatin1String is
// enough because the namespace string is plain ASCII.
QByteArray contentXml(const DeckTexts& texts)
{
    return (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)") + QStringLiteral("\n<office:document-content")
            + QLatin1String(kNamespaces) + QStringLiteral("><office:body><office:presentation>") + pages(texts, false)
            + QStringLiteral("</office:presentation></office:body></office:document-content>"))
        .toUtf8();
}

// Same wrapper as contentXml, but with the caller's draw:page elements taken verbatim, so no
// frames, notes or chart link are added.
QByteArray contentWithPages(const QString& pagesXml)
{
    return (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)") + QStringLiteral("\n<office:document-content")
            + QLatin1String(kNamespaces) + QStringLiteral("><office:body><office:presentation>") + pagesXml
            + QStringLiteral("</office:presentation></office:body></office:document-content>"))
        .toUtf8();
}

QByteArray stylesXml(const DeckTexts& texts)
{
    return (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)") + QStringLiteral("\n<office:document-styles")
            + QLatin1String(kNamespaces) + QStringLiteral(">") + masterStyles(texts)
            + QStringLiteral("</office:document-styles>"))
        .toUtf8();
}

// The embedded chart object's own document-content, with the title paragraph that placeTexts files
// under "chart".
QByteArray chartXml(const QString& title)
{
    return (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)") + QStringLiteral("\n<office:document-content")
            + QLatin1String(kNamespaces) + QStringLiteral(">") + chartBody(title)
            + QStringLiteral("</office:document-content>"))
        .toUtf8();
}

// The file is removed first and opened with ZIP_TRUNCATE, so nothing of an earlier package
// survives. Entries are added as mimetype, manifest, content.xml, styles.xml, "Object
// 1/content.xml", then the signature. entries() returns that same order, and tests compare source
// and output index by index.
void writePackage(const QString& path, const DeckTexts& texts, const PackageOptions& options)
{
    QFile::remove(path);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(archive);
    // Precedence is an explicit mimetype, then template, then plain presentation. For example,
    // templateType true with mimetype empty gives "...presentation-template". The same bytes go
    // both into the manifest's root entry and into the stored mimetype entry.
    const QByteArray type = !options.mimetype.isEmpty() ? options.mimetype.toUtf8()
        : options.templateType                          ? (kPresentation + QStringLiteral("-template")).toUtf8()
                                                        : kPresentation.toUtf8();
    // Only the manifest entry for content.xml carries encryption data; the content.xml bytes
    // written below are still the plain XML.
    const QByteArray encryption = options.encrypted
        ? QByteArray(
            R"(<manifest:encryption-data manifest:checksum-type="SHA1/1K" manifest:checksum="AAAA">)"
            R"(<manifest:algorithm manifest:algorithm-name="Blowfish CFB" manifest:initialisation-vector="AAAA"/>)"
            R"(</manifest:encryption-data>)")
        : QByteArray();
    const QByteArray manifest
        = R"(<?xml version="1.0" encoding="UTF-8"?>)"
          "\n<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
          "manifest:version=\"1.3\">"
          "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\""
        + type + "\"/><manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\">"
        + encryption + "</manifest:file-entry></manifest:manifest>";
    // isNull rather than isEmpty decides the override. A default QByteArray falls back to
    // contentXml, but an empty non-null array would be written as an empty content.xml.
    const QByteArray content = options.content.isNull() ? contentXml(texts) : options.content;
    const QByteArray styles = stylesXml(texts);
    const QByteArray chart = chartXml(texts.chart);
    // A minimal signature document. signedPackage compares these exact bytes between the source
    // and the output.
    const QByteArray signature = "<?xml version=\"1.0\"?><document-signatures/>";
    add(archive, "mimetype", type, true);
    add(archive, "META-INF/manifest.xml", manifest, false);
    // Dropping the entry leaves the manifest still naming content.xml; the "no content" refusal
    // case relies on this.
    if (!options.omitContent)
        add(archive, "content.xml", content, false);
    add(archive, "styles.xml", styles, false);
    add(archive, "Object 1/content.xml", chart, false);
    if (options.signedPackage)
        add(archive, "META-INF/documentsignatures.xml", signature, false);
    // libzip reads all buffer sources and writes the archive here; a nonzero result means nothing
    // usable was written.
    QVERIFY(zip_close(archive) == 0);
}

// One office:document carrying office:mimetype, with master styles before the body and the chart
// embedded inline. The mimetype is inserted unescaped.
void writeFlat(const QString& path, const DeckTexts& texts, const QString& mimetype)
{
    const QString type = mimetype.isEmpty() ? kPresentation : mimetype;
    writeFile(path,
              (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)") + QStringLiteral("\n<office:document")
               + QLatin1String(kNamespaces) + QStringLiteral(" office:mimetype=\"%1\">").arg(type) + masterStyles(texts)
               + QStringLiteral("<office:body><office:presentation>") + pages(texts, true)
               + QStringLiteral("</office:presentation></office:body></office:document>"))
                  .toUtf8());
}

// Each start element pushes one entry onto places: its own key if it has one, otherwise a copy of
// its parent's. Each end element pops one, so the stack stays balanced. The stack starts with an
// empty string, so paragraphs outside any named element land under "".
QMap<QString, QStringList> placeTexts(const QByteArray& xml)
{
    const QString office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    const QString text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    const QString draw = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
    const QString table = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    const QString chart = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:chart:1.0");
    QMap<QString, QStringList> out;
    QXmlStreamReader reader(xml);
    QStringList places {QString()};
    QString paragraph;
    // Depth of open text:p/text:h elements; character data is collected only while it is positive.
    int inParagraph = 0;
    int hidden = 0; // inside a note or annotation
    bool spacePending = true; // at a paragraph's start, spaces are dropped
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto ns = reader.namespaceUri();
            const auto name = reader.name();
            QString place;
            // A draw:name attribute on any element wins over the element kind. For a paragraph in
            // the "frame" box, the page pushes "page1", the frame pushes "frame", and the text-box
            // and text:p inherit "frame". A paragraph in chart:title gets "chart".
            if (reader.attributes().hasAttribute(draw, u"name"_qs))
                place = reader.attributes().value(draw, u"name"_qs).toString();
            else if (ns == table && name == u"table-cell")
                place = u"cell"_qs;
            else if (ns == table && name == u"covered-table-cell")
                place = u"covered"_qs;
            else if (ns == chart && name == u"title")
                place = u"chart"_qs;
            places << (place.isEmpty() ? places.last() : place);
            // A new paragraph clears the shared buffer and sets spacePending, so whitespace before
            // its first visible character is dropped.
            if (ns == text && (name == u"p" || name == u"h")) {
                ++inParagraph;
                paragraph.clear();
                spacePending = true;
            } else if (ns == text && name == u"s") {
                // A missing text:c counts as 1. toInt yields 0 for unparsable text, and qMax
                // raises 0 or negatives to one space. For example, c="3" gives three spaces, while
                // c="x" gives one.
                const int c = reader.attributes().hasAttribute(text, u"c"_qs)
                    ? reader.attributes().value(text, u"c"_qs).toInt()
                    : 1;
                paragraph += QString(qMax(c, 1), u' ');
                // Clearing spacePending after text:s, tab or line-break keeps one following
                // literal space. For example, "a<text:s/> b" reads as "a", then a space, then
                // another space, then "b".
                spacePending = false;
            } else if (ns == text && name == u"tab") {
                paragraph += u'\t';
                spacePending = false;
            } else if (ns == text && name == u"line-break") {
                paragraph += u'\n';
                spacePending = false;
            } else if ((ns == text && name == u"note") || (ns == office && name == u"annotation")) {
                ++hidden;
            }
        } else if (reader.isEndElement()) {
            const auto ns = reader.namespaceUri();
            const auto name = reader.name();
            // The paragraph is filed before its own stack entry is popped. places.last() therefore
            // equals its parent's key unless the text:p itself carried a draw:name.
            if (ns == text && (name == u"p" || name == u"h")) {
                --inParagraph;
                out[places.last()] << paragraph;
            } else if ((ns == text && name == u"note") || (ns == office && name == u"annotation")) {
                --hidden;
            }
            places.removeLast();
        } else if (reader.isCharacters() && inParagraph && !hidden) {
            for (const QChar c : reader.text()) {
                const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
                if (space) {
                    if (!spacePending)
                        paragraph += u' ';
                    spacePending = true;
                } else {
                    paragraph += c;
                    spacePending = false;
                }
            }
        }
    }
    // Parse errors appear under the key "error" with the reader's message; paragraphs gathered
    // before the error are kept, and tests check that the key is absent.
    if (reader.hasError())
        out[u"error"_qs] << reader.errorString();
    return out;
}

// Places from the three parts are merged by appending lists, so a key found in several parts
// collects its paragraphs in part order. A missing part comes back from entryData as an empty
// array and is skipped.
QMap<QString, QStringList> packageTexts(const QString& path)
{
    QMap<QString, QStringList> all;
    for (const QString& part : {u"content.xml"_qs, u"styles.xml"_qs, u"Object 1/content.xml"_qs}) {
        const QByteArray xml = entryData(path, part);
        if (xml.isEmpty())
            continue; // a deck LibreOffice wrote has no chart
        const auto texts = placeTexts(xml);
        for (auto it = texts.begin(); it != texts.end(); ++it)
            all[it.key()] += it.value();
    }
    return all;
}

// An unreadable file yields an empty map, not an "error" entry.
QMap<QString, QStringList> flatTexts(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return placeTexts(f.readAll());
}

// ZIP_FL_COMPRESSED reads each entry's raw bytes without inflating them. stored is the exact
// on-disk data, so tests can tell a copied entry from a recompressed one. method is libzip's
// comp_method, where 0 means stored. An archive that cannot be opened gives an empty list, and
// zip_discard closes it without writing.
QList<Entry> entries(const QString& path)
{
    QList<Entry> list;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return list;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        Entry e {QString::fromUtf8(st.name), st.comp_method, {}};
        zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), ZIP_FL_COMPRESSED);
        // The buffer is sized to comp_size before opening, so an entry that cannot be opened keeps
        // comp_size zero bytes.
        e.stored.resize(qsizetype(st.comp_size));
        if (f) {
            zip_fread(f, e.stored.data(), st.comp_size);
            zip_fclose(f);
        }
        list << e;
    }
    zip_discard(archive);
    return list;
}

// Returns the named entry inflated, sized from zip_stat. A missing archive or a missing entry both
// return an empty array, which packageTexts treats as an absent part.
QByteArray entryData(const QString& path, const QString& name)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(archive, name.toUtf8().constData(), 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(archive, name.toUtf8().constData(), 0)) {
            data.resize(qsizetype(st.size));
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
    }
    zip_discard(archive);
    return data;
}

} // namespace odfkit
