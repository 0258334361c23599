#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

struct zip;

// Helpers the presentation tests share: writing small packages and compound files, reading zip entries
// raw, and an independent reader of slide text (local names, no namespaces, none of the library's code)
// to count what the library should find. Locating decks, digests, folder listings and counting words
// are in tests/support (CorpusSupport.h).
namespace testkit {

using Entries = QList<QPair<QString, QByteArray>>;

// Writes a zip archive; entries are deflated unless stored is true.
void writeZip(const QString& path, const Entries& entries, bool stored = false);
// Writes a zip archive with the entries named in padding padded by that many spaces after their root
// element's start tag (character data: one node), streamed so that the padding is never held in memory.
void writeZipPadded(const QString& path, const Entries& entries, const QMap<QString, qint64>& padding);

// The namespace set of a fixture: transitional or ISO Strict.
enum class Flavour { Transitional, Strict };

// A minimal deck: content types, package and presentation relationships, one part per slide XML given.
Entries deckEntries(const QStringList& slideXml, Flavour flavour = Flavour::Transitional);
// A slide whose p:spTree holds shapesXml (prefixes p:, a:, r:, mc: declared).
QString slide(const QString& shapesXml, Flavour flavour = Flavour::Transitional);
// A p:sp text box whose p:txBody holds paragraphsXml.
QString textBox(const QString& paragraphsXml, int id = 2);

// DrawingML pieces for fixtures: a run with rPr attributes (R("b=\"1\"", "text")), a paragraph, a
// slide-number field showing text.
inline QString R(const QString& rPr, const QString& text)
{
    return QStringLiteral("<a:r><a:rPr lang=\"en-US\" %1/><a:t>%2</a:t></a:r>").arg(rPr, text);
}
inline QString P(const QString& content)
{
    return QStringLiteral("<a:p>%1<a:endParaRPr lang=\"en-US\"/></a:p>").arg(content);
}
inline QString field(const QString& text)
{
    return QStringLiteral("<a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\" type=\"slidenum\">"
                          "<a:rPr lang=\"en-US\"/><a:t>%1</a:t></a:fld>")
        .arg(text);
}

// A one-sector OLE2 compound file whose root storage holds streams (empty) of these names; when
// loopDirectory is true the directory's FAT chain points back to itself.
QByteArray compoundFile(const QStringList& streamNames, bool loopDirectory = false);

struct RawEntry
{
    int method = 0;
    quint32 crc = 0;
    QByteArray compressed; // the data as stored in the archive
    bool operator==(const RawEntry&) const = default;
};
// Every entry of a zip archive by name, in archive order, read without decompressing.
QList<QPair<QString, RawEntry>> rawEntries(const QString& zipPath);
// One entry, decompressed; empty when absent.
QByteArray entry(const QString& zipPath, const QString& name);

// Reads entries of one zip archive through a single open handle.
class ZipReader
{
public:
    explicit ZipReader(const QString& zipPath);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    QStringList names() const;
    QByteArray read(const QString& name) const; // decompressed; empty when absent

private:
    ::zip* m_zip = nullptr;
};

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& data);

// Text of a deck read without the library: the frames of shapes placed directly on slides, and every
// other a:t text of the package (slides' groups and tables, notes, masters, layouts, ...).
struct DeckText
{
    QStringList slideParts; // in slide order
    QList<QStringList> directParagraphs; // per slide: paragraph texts of direct frames, line breaks as
                                         // "\v", a field as "\x1F"
    QStringList otherTexts; // every a:t outside direct frames, part by part
    bool ok = false;
};
DeckText readDeckText(const QString& zipPath);

// A deck holding text in every place: a direct text box; two boxes in groups (one nested a level
// deeper); a table (a cell spanning two columns with a merged cell beside it that repeats its text, and
// one more cell); a notes page; a slide master, its layout (also the slide's), a notes master and a
// handout master, one placeholder each; a chart referred to twice, with its title, an axis title and a
// data label (series and category name "Harbour data"); a SmartArt diagram (one point, its drawing
// alike). Each place's text bodies hold paragraphs[place name] ("frames", "groups", ...), or a neutral
// paragraph when absent. Every shape's alternative text is "Harbour alt".
Entries placesDeckEntries(const QMap<QString, QString>& paragraphs, Flavour flavour = Flavour::Transitional);
// placesDeckEntries with word in every place and beyond: each place's paragraph "<word> <place>", the
// frames' second paragraph a field showing word; comments (a comment "Ask <word> first", its first
// letter a character reference, its author
// "<word> Person", a modern comment whose runs split word after three characters), properties (title,
// creator, the titles of parts, the company), a custom XML part (word as an attribute and in its text)
// and a thumbnail picture. The places deck's own alternative texts and chart data hold "Harbour".
Entries accountDeckEntries(const QString& word = QStringLiteral("Harbour"));
// Text bodies of each place in placesDeckEntries, per place name.
int placesDeckBodies(const QString& place);

// Text of a deck by place, read without the library (local names, relationships followed by the last
// segment of their type). Paragraph texts as in DeckText, per place name ("frames", "groups", "tables",
// "notes", "masters", "charts", "smartart"); "smartart-drawing" holds the SmartArt drawings' paragraphs,
// which mirror the data. outside lists "part: text" for every other character data of every XML part and
// every alternative text (descr, title): what no scope may change.
struct PlaceText
{
    QMap<QString, QStringList> paragraphs;
    QStringList outside;
    bool ok = false;
};
PlaceText readPlaceText(const QString& zipPath);

} // namespace testkit
