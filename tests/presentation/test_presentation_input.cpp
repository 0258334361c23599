// Untrusted input: every broken, foreign or hostile file is refused with a description naming it, and
// nothing is written; failed saves leave no file behind.
#include "CorpusSupport.h"
#include "TestKit.h"

#include "presentation/Deck.h"
#include "presentation/FileKind.h"
#include "presentation/Package.h"
#include "presentation/Scope.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using qm::presentation::Deck;
using qm::presentation::FileKind;
using qm::presentation::Place;
using qm::presentation::Places;
using qm::presentation::PresentationError;
using namespace testkit;

namespace {

// One way to build a refused input each; the last three make a path that is no regular file, or
// nothing at all.
enum class Make {
    NotZip,
    Empty,
    TruncatedZip,
    EncryptedPackage,
    LegacyDeck,
    EncryptedLegacyDeck,
    OtherCompoundFile,
    LoopingCompoundFile,
    ZipNotOoxml,
    NoPresentationPart,
    MainPartNotPresentation,
    SlidePointingNowhere,
    SlideRelationshipMissing,
    MalformedSlide,
    MalformedPresentation,
    DoctypeInSlide,
    DeepNesting,
    HugePart,
    PartLargerThanDeclared,
    NoContentTypes,
    UnreadableMethod,
    DuplicateEntry,
    DuplicateEntryByCase,
    AttributeTwice,
    AttributeTwiceAmongMany,
    UndefinedEntity,
    BareAmpersand,
    IncompleteReference,
    LessThanInValue,
    SecondRoot,
    TextAfterRoot,
    LateDeclaration,
    NulReference,
    ControlReference,
    ReferenceInAttribute,
    ReferenceBeyondUnicode,
    InvalidUtf8,
    OverlongUtf8,
    ControlByte,
    TooManyNodes,
    TooManyBytes,
    Folder,
    NamedPipe,
    Missing,
};

// A slide with one text box, one paragraph and one run reading "hello"; the cases below patch it
// by searching its XML for the exact texts "<a:r><a:t>hello</a:t>", "<a:t>hello</a:t>" and
// "<p:grpSpPr/>", and a replace that finds none changes nothing.
QString validSlide()
{
    return slide(textBox(QStringLiteral("<a:p><a:r><a:t>hello</a:t></a:r></a:p>")));
}

// Returns a copy in the same order with the data of every entry of that name swapped; a name not
// present leaves the copy as it was.
Entries replaced(Entries entries, const QString& name, const QByteArray& data)
{
    for (auto& [n, d] : entries) {
        if (n == name) {
            d = data;
        }
    }
    return entries;
}

// The valid slide made not well-formed in a way the XML parser itself lets through, and the problem
// with the offset it is found at.
QPair<QByteArray, QString> slideTheParserAccepts(Make make)
{
    const QByteArray valid = validSlide().toUtf8();
    // Swaps the valid run for a damaged one and places the problem at the byte offset of marker in
    // the resulting XML.
    const auto run = [&](const QByteArray& run, const QByteArray& marker, const QString& what) {
        QByteArray xml = valid;
        xml.replace("<a:r><a:t>hello</a:t>", run);
        return qMakePair(xml, QStringLiteral("%1 at offset %2").arg(what).arg(xml.indexOf(marker)));
    };
    // Appends tail after the whole valid slide; the problem lies at the tail's first byte,
    // valid.size().
    const auto after = [&](const QByteArray& tail, const QString& what) {
        return qMakePair(valid + tail, QStringLiteral("%1 at offset %2").arg(what).arg(valid.size()));
    };
    // Forty attributes x0 to x39; with the extra x17 the tag holds 41, x17 twice, far from the
    // first attribute.
    QByteArray many;
    for (int i = 0; i < 40; ++i) {
        many += " x" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
    }
    switch (make) {
    case Make::AttributeTwice:
        return run(R"(<a:r><a:rPr lang="en-US" b="1" lang="de-DE"/><a:t>hello</a:t>)", "<a:rPr",
                   QStringLiteral("the attribute lang given twice in one tag"));
    case Make::AttributeTwiceAmongMany:
        return run("<a:r><a:rPr" + many + R"( x17="17"/><a:t>hello</a:t>)", "<a:rPr",
                   QStringLiteral("the attribute x17 given twice in one tag"));
    case Make::UndefinedEntity:
        return run("<a:r><a:t>hello&nbsp;there</a:t>", "&nbsp;", QStringLiteral("the entity &nbsp; is not defined"));
    case Make::BareAmpersand:
        return run("<a:r><a:t>Tom & Jerry</a:t>", "& Jerry", QStringLiteral("an ampersand that starts no reference"));
    case Make::IncompleteReference:
        return run("<a:r><a:t>hello &#65 there</a:t>", "&#65",
                   QStringLiteral("the character reference &#65 is incomplete"));
    case Make::LessThanInValue:
        return run(R"(<a:r><a:rPr lang="en<US"/><a:t>hello</a:t>)", "<US",
                   QStringLiteral("a \"<\" in an attribute value"));
    case Make::SecondRoot:
        return after("<p:sld/>", QStringLiteral("a second root element"));
    case Make::TextAfterRoot: // found at the first character that is no blank
        return qMakePair(valid + "\n stray",
                         QStringLiteral("text outside the root element at offset %1").arg(valid.size() + 2));
    case Make::LateDeclaration:
        return after(R"(<?xml version="1.0"?>)", QStringLiteral("an XML declaration after the start of the part"));
    // Only the nine cases listed above are asked for.
    default:
        return {};
    }
}

// A deck whose slide part inflates to 257 MiB of blanks (about 256 KiB deflated), streamed.
void writeDeckWithHugeSlide(const QString& path)
{
    Entries entries = deckEntries({validSlide()});
    for (auto& [name, data] : entries)
        if (name == QLatin1String("ppt/slides/slide1.xml"))
            data.clear();
    // 257 << 20 bytes is 269,484,032, one MiB past the 256 MiB named in the refusal.
    writeZipPadded(path, entries, {{QStringLiteral("ppt/slides/slide1.xml"), qint64(257) << 20}});
}

// The archive with the bytes of every local header and central-directory record of entry from rewritten:
// its name as to (of the same length), or its compression method as method.
QByteArray withEntryPatched(QByteArray zip, const QByteArray& from, const QByteArray& to, int method = -1)
{
    // Walks every central-directory record by its signature; per the zip format the name length
    // sits at offset 28, the local header's offset at 42, and the name starts at 46 in the record
    // and at 30 in the local header.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        const quint16 nameLength = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        if (zip.mid(at + 46, nameLength) == from) {
            const quint32 local = qFromLittleEndian<quint32>(zip.constData() + at + 42);
            // The compression method lives at offset 10 of the record and 8 of the local header;
            // both are rewritten so they agree.
            if (method >= 0) {
                qToLittleEndian(quint16(method), zip.data() + at + 10);
                qToLittleEndian(quint16(method), zip.data() + local + 8);
            }
            // to must have the length of from: the name-length fields are left alone, and every
            // later offset in the archive would shift otherwise.
            zip.replace(at + 46, nameLength, to);
            zip.replace(local + 30, nameLength, to);
        }
    }
    return zip;
}

// Rewrites the uncompressed size recorded for one entry, in its local header and in the central directory.
QByteArray withDeclaredSize(QByteArray zip, const QByteArray& name, quint32 size)
{
    // Offsets 24 and 22 hold the uncompressed size in the record and the local header; the
    // compressed data is left as it is, so the entry inflates past what it declares.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        const quint16 nameLength = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        if (zip.mid(at + 46, nameLength) == name) {
            const quint32 local = qFromLittleEndian<quint32>(zip.constData() + at + 42);
            qToLittleEndian(size, zip.data() + at + 24);
            qToLittleEndian(size, zip.data() + local + 22);
        }
    }
    return zip;
}

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void damagedPartOfAPlace_data();
    void damagedPartOfAPlace();
    void slideListedAgain_data();
    void slideListedAgain();
    void moreSlidesThanHeldAtOnce_data();
    void moreSlidesThanHeldAtOnce();
    void saveFailureLeavesNothing_data();
    void saveFailureLeavesNothing();
    void fileKind_data();
    void fileKind();
    void fileKindOfWhatIsNoFile_data();
    void fileKindOfWhatIsNoFile();
};

// Each problem is a substring the refusal must contain, not the whole description.
void TestBadInput::refused_data()
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<QString>("problem");

    QTest::addRow("not a zip") << Make::NotZip << "not a zip archive";
    QTest::addRow("empty file") << Make::Empty << "empty (0 bytes)";
    QTest::addRow("truncated zip") << Make::TruncatedZip << "a truncated or damaged zip archive";
    QTest::addRow("encrypted package") << Make::EncryptedPackage
                                       << "password-protected presentations are not supported";
    QTest::addRow("legacy binary deck") << Make::LegacyDeck
                                        << "a PowerPoint 97-2003 binary deck, which the native engine does not support";
    QTest::addRow("encrypted legacy deck")
        << Make::EncryptedLegacyDeck << "password-protected presentations are not supported";
    QTest::addRow("compound file of another program")
        << Make::OtherCompoundFile << "not a presentation: it is an OLE2 compound file without a PowerPoint stream";
    QTest::addRow("compound file whose directory chain loops")
        << Make::LoopingCompoundFile << "a PowerPoint 97-2003 binary deck";
    QTest::addRow("zip that is no OOXML package") << Make::ZipNotOoxml << "a zip archive but not an OOXML document";
    QTest::addRow("zip without ppt/presentation.xml")
        << Make::NoPresentationPart << "no presentation part (ppt/presentation.xml is missing)";
    QTest::addRow("main part not a presentation")
        << Make::MainPartNotPresentation
        << "not a presentation (its main part ppt/presentation.xml holds <w:document>)";
    QTest::addRow("slide relationship pointing nowhere")
        << Make::SlidePointingNowhere << "slide 1 refers to a missing part (ppt/slides/slide9.xml)";
    QTest::addRow("slide relationship missing")
        << Make::SlideRelationshipMissing << "relationship \"rId99\", which does not exist";
    QTest::addRow("malformed slide XML") << Make::MalformedSlide
                                         << "slide 1 part ppt/slides/slide1.xml is not well-formed XML";
    QTest::addRow("malformed presentation XML")
        << Make::MalformedPresentation << "presentation part ppt/presentation.xml is not well-formed XML";
    QTest::addRow("document type declaration") << Make::DoctypeInSlide << "holds a document type declaration";
    QTest::addRow("deep nesting") << Make::DeepNesting << "nests elements more than 1000 levels deep";
    QTest::addRow("part inflating past 256 MiB")
        << Make::HugePart << "part ppt/slides/slide1.xml inflates to more than 256 MiB";
    QTest::addRow("part larger than declared") << Make::PartLargerThanDeclared << "damaged part ppt/slides/slide1.xml";
    QTest::addRow("no content types part") << Make::NoContentTypes << "it has no [Content_Types].xml";
    QTest::addRow("entry compressed with an unknown method")
        << Make::UnreadableMethod << "entry ppt/media/image1.png is compressed with a method (number 6)";
    QTest::addRow("two entries of one name")
        << Make::DuplicateEntry << "it holds two entries named ppt/slides/slide1.xml";
    QTest::addRow("one part name in two letter cases")
        << Make::DuplicateEntryByCase
        << "a damaged package: its entries ppt/slides/slide1.xml and PPT/SLIDES/SLIDE1.XML name one part (part "
           "names compare without regard to letter case)";
    // These slides are built by slideTheParserAccepts, so each expected offset matches the bytes
    // written.
    for (const auto& [make, name] : {std::pair {Make::AttributeTwice, "attribute given twice"},
                                     std::pair {Make::AttributeTwiceAmongMany, "attribute given twice among 41"},
                                     std::pair {Make::UndefinedEntity, "entity not defined"},
                                     std::pair {Make::BareAmpersand, "ampersand starting no reference"},
                                     std::pair {Make::IncompleteReference, "character reference without semicolon"},
                                     std::pair {Make::LessThanInValue, "less-than sign in an attribute value"},
                                     std::pair {Make::SecondRoot, "second root element"},
                                     std::pair {Make::TextAfterRoot, "text after the root element"},
                                     std::pair {Make::LateDeclaration, "XML declaration after the start"}}) {
        QTest::addRow("%s", name) << make
                                  << "slide 1 part ppt/slides/slide1.xml is not well-formed XML ("
                + slideTheParserAccepts(make).second + ")";
    }
    QTest::addRow("reference to U+0000") << Make::NulReference
                                         << "slide 1 part ppt/slides/slide1.xml holds the character reference &#0;,"
                                            " which XML 1.0 forbids";
    QTest::addRow("reference to a control character")
        << Make::ControlReference << "holds the character reference &#x1;, which XML 1.0 forbids";
    QTest::addRow("reference in an attribute value")
        << Make::ReferenceInAttribute << "holds the character reference &#11;, which XML 1.0 forbids";
    QTest::addRow("reference past U+10FFFF")
        << Make::ReferenceBeyondUnicode << "holds the character reference &#1114112;, which XML 1.0 forbids";
    QTest::addRow("text not valid UTF-8")
        << Make::InvalidUtf8 << "slide 1 part ppt/slides/slide1.xml is not valid UTF-8 text (at byte";
    QTest::addRow("overlong UTF-8") << Make::OverlongUtf8 << "is not valid UTF-8 text (at byte";
    QTest::addRow("control character") << Make::ControlByte << "holds the control character U+0001 at byte";
    // The limit is printed with the default locale's digit grouping, as the description must print
    // it for contains() to find it.
    QTest::addRow("more nodes than a deck may parse") << Make::TooManyNodes
                                                      << "the deck is too large to edit: its XML parts hold more than "
            + QLocale().toString(qm::presentation::Package::kDeckXmlNodes)
            + " nodes together (the limit of one deck), reached at slide 1 part ppt/slides/slide1.xml";
    QTest::addRow("more bytes than a deck may parse")
        << Make::TooManyBytes
        << "the deck is too large to edit: its XML parts inflate to more than 512 MiB together (the limit of one "
           "deck), reached at relationships part ppt/_rels/presentation.xml.rels";
    QTest::addRow("a folder") << Make::Folder << "a folder, not a presentation file";
    QTest::addRow("named pipe") << Make::NamedPipe << "not a regular file";
    QTest::addRow("missing file") << Make::Missing << "does not exist";
}

void TestBadInput::refused()
{
    QFETCH(Make, make);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pptx"));
    // The cases rely on the order of deckEntries: position 0 is [Content_Types].xml, 2 is
    // ppt/presentation.xml and 3 its relationships part.
    const QByteArray presentation = deckEntries({validSlide()})[2].second;
    const Entries deck = deckEntries({validSlide()});
    const QString slidePart = QStringLiteral("ppt/slides/slide1.xml");
    switch (make) {
    case Make::NotZip:
        writeFile(input, "This is a plain text file, not a deck.\n");
        break;
    case Make::Empty:
        writeFile(input, QByteArray());
        break;
    case Make::TruncatedZip:
        writeZip(input, deck);
        // Keeps the first 60% of the bytes, cutting off the central directory at the end of the
        // archive.
        writeFile(input, readFile(input).left(readFile(input).size() * 6 / 10));
        break;
    case Make::EncryptedPackage:
        // The detector judges these by their stream names; fileKind_data shows the verdict on each
        // set.
        writeFile(input, compoundFile({"EncryptionInfo", "EncryptedPackage"}));
        break;
    case Make::LegacyDeck:
        writeFile(input, compoundFile({"Current User", "PowerPoint Document"}));
        break;
    case Make::EncryptedLegacyDeck:
        writeFile(input, compoundFile({"PowerPoint Document", "EncryptedSummary"}));
        break;
    case Make::OtherCompoundFile:
        writeFile(input, compoundFile({"WordDocument", "1Table"}));
        break;
    case Make::LoopingCompoundFile:
        // true gives a directory chain that loops, which must still be found to be a legacy deck.
        writeFile(input, compoundFile({"PowerPoint Document"}, true));
        break;
    case Make::ZipNotOoxml:
        writeZip(input, {{"readme.txt", "hello"}});
        break;
    case Make::NoPresentationPart: {
        Entries without = deck;
        without.removeAt(2);
        writeZip(input, without);
        break;
    }
    case Make::MainPartNotPresentation:
        writeZip(input,
                 replaced(deck, "ppt/presentation.xml",
                          R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"/>)"));
        break;
    case Make::SlidePointingNowhere:
        // slide1 is pointed at slide9, a part that is not in the archive.
        writeZip(input,
                 replaced(deck, "ppt/_rels/presentation.xml.rels",
                          QByteArray(deck[3].second).replace("slides/slide1.xml", "slides/slide9.xml")));
        break;
    case Make::SlideRelationshipMissing:
        // The slide's r:id rId10 becomes rId99, which the relationships part does not define.
        writeZip(input, replaced(deck, "ppt/presentation.xml", QByteArray(presentation).replace("rId10", "rId99")));
        break;
    case Make::MalformedSlide:
        // Cut to its first 300 bytes, the slide ends inside open elements.
        writeZip(input, replaced(deck, slidePart, validSlide().toUtf8().left(300)));
        break;
    case Make::MalformedPresentation:
        // Dropping the closing tag leaves the slide list open.
        writeZip(input, replaced(deck, "ppt/presentation.xml", QByteArray(presentation).replace("</p:sldIdLst>", "")));
        break;
    case Make::DoctypeInSlide:
        // The declaration comes first and the valid slide follows from its root element on, so
        // only the DOCTYPE makes the part refused.
        writeZip(input,
                 replaced(deck, slidePart,
                          QByteArray("<?xml version=\"1.0\"?><!DOCTYPE p:sld [<!ENTITY x \"xx\">]>")
                              + validSlide().toUtf8().mid(validSlide().indexOf(QLatin1String("<p:sld")))));
        break;
    case Make::DeepNesting: {
        // 1001 nested elements inside the slide's own elements pass the 1000 levels named in the
        // refusal.
        const QString deep = QStringLiteral("<a:x>").repeated(1001) + QStringLiteral("</a:x>").repeated(1001);
        writeZip(input, replaced(deck, slidePart, slide(deep).toUtf8()));
        break;
    }
    case Make::HugePart:
        writeDeckWithHugeSlide(input);
        break;
    case Make::PartLargerThanDeclared: {
        // 20000 empty paragraphs inflate to far more than the 100 bytes the headers are then made
        // to declare.
        writeZip(input, replaced(deck, slidePart, slide(textBox(QStringLiteral("<a:p/>").repeated(20000))).toUtf8()));
        writeFile(input, withDeclaredSize(readFile(input), slidePart.toUtf8(), 100));
        break;
    }
    case Make::NoContentTypes: {
        Entries without = deck;
        without.removeAt(0);
        writeZip(input, without);
        break;
    }
    case Make::UnreadableMethod: {
        // The entry is written first and only its method field is then set to 6 in both headers;
        // its name is patched to itself.
        writeZip(input, Entries(deck) << qMakePair(QStringLiteral("ppt/media/image1.png"), QByteArray("not an image")),
                 true);
        writeFile(input, withEntryPatched(readFile(input), "ppt/media/image1.png", "ppt/media/image1.png", 6));
        break;
    }
    case Make::DuplicateEntry:
        // A copy of an entry under ppt/slides/slideX.xml, renamed after writing to
        // ppt/slides/slide1.xml of the same length, gives an archive with two entries of one name.
        writeZip(input, Entries(deck) << qMakePair(QStringLiteral("ppt/slides/slideX.xml"), deck[4].second));
        writeFile(input, withEntryPatched(readFile(input), "ppt/slides/slideX.xml", "ppt/slides/slide1.xml"));
        break;
    case Make::DuplicateEntryByCase:
        // A distinct zip entry, but the same part, as part names ignore letter case.
        writeZip(input, Entries(deck) << qMakePair(QStringLiteral("PPT/SLIDES/SLIDE1.XML"), deck[4].second));
        break;
    case Make::AttributeTwice:
    case Make::AttributeTwiceAmongMany:
    case Make::UndefinedEntity:
    case Make::BareAmpersand:
    case Make::IncompleteReference:
    case Make::LessThanInValue:
    case Make::SecondRoot:
    case Make::TextAfterRoot:
    case Make::LateDeclaration:
        writeZip(input, replaced(deck, slidePart, slideTheParserAccepts(make).first));
        break;
    case Make::NulReference:
    case Make::ControlReference:
    case Make::ReferenceInAttribute:
    case Make::ReferenceBeyondUnicode:
    case Make::InvalidUtf8:
    case Make::OverlongUtf8:
    case Make::ControlByte: {
        // &#1114112; is one past U+10FFFF; the byte \xFF never occurs in UTF-8, and \xC0\xAF is an
        // overlong two-byte sequence.
        const QMap<Make, QByteArray> text {
            {Make::NulReference, "<a:t>Hello &#0; rest</a:t>"},
            {Make::ControlReference, "<a:t>Hello &#x1; rest</a:t>"},
            {Make::ReferenceInAttribute, "<a:rPr lang=\"en&#11;US\"/><a:t>Hello</a:t>"},
            {Make::ReferenceBeyondUnicode, "<a:t>Hello &#1114112; rest</a:t>"},
            {Make::InvalidUtf8, "<a:t>Hello \xFF rest</a:t>"},
            {Make::OverlongUtf8, "<a:t>Hello \xC0\xAF rest</a:t>"},
            {Make::ControlByte, "<a:t>Hello \x01 rest</a:t>"},
        };
        QByteArray xml = validSlide().toUtf8();
        // Swaps the whole text element, so each case changes only the run's text or adds run
        // properties.
        xml.replace("<a:t>hello</a:t>", text[make]);
        writeZip(input, replaced(deck, slidePart, xml));
        break;
    }
    case Make::TooManyNodes: {
        QByteArray xml = validSlide().toUtf8();
        // kDeckXmlNodes empty elements in one slide, besides the slide's own, go past the deck's
        // node limit at that part.
        xml.replace("<p:grpSpPr/>",
                    "<p:grpSpPr/>" + QByteArray("<a:x/>").repeated(qm::presentation::Package::kDeckXmlNodes));
        writeZip(input, replaced(deck, slidePart, xml));
        break;
    }
    case Make::TooManyBytes: {
        // Parts just under the limit of one part that add up past the deck's: read in order, the
        // package's relationships, the presentation, and its relationships, refused before inflating.
        const qint64 mib = qint64(1) << 20;
        // 250 + 250 + 20 = 520 MiB passes 512 MiB only at the third part, each part staying under
        // the 256 MiB of one part.
        writeZipPadded(input, deck,
                       {{QStringLiteral("_rels/.rels"), 250 * mib},
                        {QStringLiteral("ppt/presentation.xml"), 250 * mib},
                        {QStringLiteral("ppt/_rels/presentation.xml.rels"), 20 * mib}});
        break;
    }
    case Make::Folder:
        // A folder takes the input's name.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("input.pptx")));
        break;
    case Make::NamedPipe:
        // Opening a pipe for reading waits for a writer that never comes.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("input.pptx"))).constData(), 0600), 0);
        break;
    case Make::Missing:
        // Nothing is created at the input path.
        break;
    }
    // The folder's listing before the attempt; it must be the same after, so no output or leftover
    // file may be written.
    const QStringList before = entriesOf(dir.path());

    const QString output = dir.filePath(QStringLiteral("output.pptx"));
    try {
        // Opening, counting each slide's shapes and saving are all tried, so the damage is caught
        // whichever step finds it; passing them all means the input was accepted.
        auto opened = Deck::open(input);
        for (int i = 1; i <= opened->slideCount(); ++i) {
            opened->shapeCount(i);
        }
        opened->saveAs(output);
        QFAIL("the input was accepted");
    } catch (const PresentationError& e) {
        // The description begins with the input path and holds the problem text.
        QVERIFY2(e.description().startsWith(input + QLatin1String(": ")), qPrintable(e.description()));
        QVERIFY2(e.description().contains(problem), qPrintable(e.description()));
    }
    QCOMPARE(entriesOf(dir.path()), before);
}

// A part read for a place is checked as a slide is, when the scope reaches it: a damaged one refuses
// the deck, naming the part. Out of scope it is never read, and comes out as it came.
void TestBadInput::damagedPartOfAPlace_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<int>("scope"); // Places
    QTest::addColumn<QString>("problem"); // before " at offset <the damaged tag>)"; empty: the deck is saved

    // Each row turns from into to in one part, and each to repeats one attribute in a single tag.
    const QByteArray notesPlaceholder = R"(<p:ph type="body" idx="1"/>)";
    const QByteArray notesDamaged = R"(<p:ph type="body" idx="1" idx="2"/>)";
    QTest::addRow("table cell spanning twice") << "ppt/slides/slide1.xml" << QByteArray(R"( gridSpan="2")")
                                               << QByteArray(R"( gridSpan="1" gridSpan="2")") << int(Place::Frames)
                                               << "slide 1 part ppt/slides/slide1.xml is not well-formed XML (the "
                                                  "attribute gridSpan given twice in one tag";
    QTest::addRow("notes page, notes in scope")
        << "ppt/notesSlides/notesSlide1.xml" << notesPlaceholder << notesDamaged << int(Place::Frames | Place::Notes)
        << "notes page of slide 1 part ppt/notesSlides/notesSlide1.xml is not well-formed XML (the attribute idx "
           "given twice in one tag";
    // Notes out of scope: the damaged notes page is never read, so the deck saves and the part is
    // copied as stored.
    QTest::addRow("notes page, notes out of scope")
        << "ppt/notesSlides/notesSlide1.xml" << notesPlaceholder << notesDamaged
        << int(Place::Frames | Place::Tables | Place::Masters) << "";
    QTest::addRow("slide layout, masters in scope")
        << "ppt/slideLayouts/slideLayout1.xml" << QByteArray(R"(<p:ph type="body" idx="1"/>)")
        << QByteArray(R"(<p:ph type="body" idx="1" type="title"/>)") << int(Place::Masters)
        << "slide layout part ppt/slideLayouts/slideLayout1.xml is not well-formed XML (the attribute type given "
           "twice in one tag";
}

void TestBadInput::damagedPartOfAPlace()
{
    QFETCH(QString, part);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(int, scope);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pptx"));
    const QString output = dir.filePath(QStringLiteral("output.pptx"));
    Entries entries = placesDeckEntries({});
    QByteArray damaged;
    for (auto& [name, data] : entries) {
        if (name == part) {
            // from must be in the part, or the damage would not be made.
            QVERIFY(data.contains(from));
            data.replace(from, to);
            damaged = data;
        }
    }
    // Also fails when no entry has the name part.
    QVERIFY(!damaged.isEmpty());
    writeZip(input, entries);
    const QStringList before = entriesOf(dir.path());

    try {
        auto deck = Deck::open(input);
        for (int i = 1; i <= deck->slideCount(); ++i) {
            for (int j = 1; j <= deck->shapeCount(i); ++j) {
                if (deck->hasTextFrame(i, j)) {
                    // The frames are replaced first, then the places of the scope; a damaged part
                    // in reach throws at either step.
                    deck->replace(i, j, QStringLiteral("Harbour"), QStringLiteral("Port"), true);
                }
            }
        }
        deck->replaceInPlaces(Places::fromInt(scope), QStringLiteral("Harbour"), QStringLiteral("Port"), true);
        deck->saveAs(output);
        QVERIFY2(problem.isEmpty(), "the damaged part was accepted");
    } catch (const PresentationError& e) {
        // Offset of the "<" that opens the damaged tag: the last blank of to starts the repeated
        // attribute, which is found in damaged and searched back from to the tag's start.
        const qsizetype tag = damaged.lastIndexOf('<', damaged.indexOf(to.mid(to.lastIndexOf(' '))));
        // The whole description must equal describe() of the input and the problem, unlike the
        // contains check of refused.
        QCOMPARE(e.description(), qm::describe(input, QStringLiteral("%1 at offset %2)").arg(problem).arg(tag)));
        QCOMPARE(entriesOf(dir.path()), before);
        return;
    }
    // The stored record of part in a zip, or an empty one when absent.
    const auto raw = [&part](const QString& zip) {
        for (const auto& [name, data] : rawEntries(zip)) {
            if (name == part) {
                return data;
            }
        }
        return RawEntry {};
    };
    // A present record keeps the comparison below from passing on two empty ones.
    QVERIFY(!raw(input).compressed.isEmpty());
    // The out-of-scope part must be copied exactly as stored.
    QCOMPARE(raw(output), raw(input));
}

// A slide part the presentation lists more than once is one slide: read, edited and counted once.
void TestBadInput::slideListedAgain_data()
{
    QTest::addColumn<int>("listings");
    QTest::addRow("twice") << 2;
    QTest::addRow("5000 times") << 5000;
}

void TestBadInput::slideListedAgain()
{
    QFETCH(int, listings);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pptx"));
    const QString output = dir.filePath(QStringLiteral("output.pptx"));
    // Two slides; every added listing names rId10, the slide part listed first.
    Entries deck = deckEntries({validSlide(), slide(textBox(P(R(QString(), QStringLiteral("hello again")))))});
    QByteArray ids;
    for (int i = 0; i < listings; ++i) {
        // Ids from 300 up, each unique, so only the relationship repeats.
        ids += QByteArray(R"(<p:sldId id=")") + QByteArray::number(300 + i) + R"(" r:id="rId10"/>)";
    }
    // Inserted at the head of the list, before the original entries.
    deck[2].second.replace("<p:sldIdLst>", "<p:sldIdLst>" + ids);
    writeZip(input, deck);

    auto opened = Deck::open(input);
    // Repeats collapse: two slides, not listings + 2.
    QCOMPARE(opened->slideCount(), 2);
    // One replacement each shows slide 1 is edited once however often it is listed.
    QCOMPARE(opened->replace(1, 1, QStringLiteral("hello"), QStringLiteral("bye"), true), 1);
    QCOMPARE(opened->replace(2, 1, QStringLiteral("hello"), QStringLiteral("bye"), true), 1);
    opened->saveAs(output);
    const DeckText text = readDeckText(output);
    QVERIFY(text.ok);
    QCOMPARE(text.directParagraphs.value(0), QStringList {QStringLiteral("bye")});
}

void TestBadInput::moreSlidesThanHeldAtOnce_data()
{
    QTest::addColumn<bool>("codePageName"); // an entry named in a legacy code page: libzip writes the deck
    QTest::addRow("written directly") << false;
    QTest::addRow("written by libzip") << true;
}

// A deck of many slides: the slides walked earlier are let go (the edited ones kept deflated) and read
// again, with their edits, when they are reached again; the saved deck holds every edit once.
void TestBadInput::moreSlidesThanHeldAtOnce()
{
    QFETCH(bool, codePageName);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pptx"));
    const QString output = dir.filePath(QStringLiteral("output.pptx"));
    // Each slide holds one run "hello N", so every replace finds exactly one match.
    const int slides = 700;
    QStringList xml;
    for (int i = 1; i <= slides; ++i) {
        xml << slide(textBox(P(R(QString(), QStringLiteral("hello %1").arg(i)))));
    }
    Entries entries = deckEntries(xml);
    // name_.bin differs from the patched name only in its underscore, one byte like \x81, so the
    // header patch keeps its length.
    entries.append({QStringLiteral("ppt/media/name_.bin"), QByteArray("x")});
    writeZip(input, entries);
    if (codePageName) {
        writeFile(input, withEntryPatched(readFile(input), "ppt/media/name_.bin", "ppt/media/name\x81.bin"));
    }

    auto deck = Deck::open(input);
    QCOMPARE(deck->slideCount(), slides);
    for (int i = 1; i <= slides; ++i) {
        QCOMPARE(deck->replace(i, 1, QStringLiteral("hello"), QStringLiteral("bye"), true), 1);
    }
    // Slide 1 is reached again after all 700 and must still show its edit.
    QCOMPARE(deck->text(1, 1), QStringLiteral("bye 1"));
    // Every second slide edited again, in reverse order.
    for (int i = slides; i >= 1; i -= 2) {
        QCOMPARE(deck->replace(i, 1, QStringLiteral("bye"), QStringLiteral("ciao"), true), 1);
    }
    // The places beyond the frames reach every slide at once (none here holds such a place).
    QCOMPARE(
        deck->replaceInPlaces(qm::presentation::everyPlace(), QStringLiteral("zzz"), QStringLiteral("y"), true).total(),
        0);
    deck->saveAs(output);
    const DeckText text = readDeckText(output);
    QVERIFY(text.ok);
    // One paragraph list per slide, none lost or doubled.
    QCOMPARE(text.directParagraphs.size(), slides);
    for (int i = 1; i <= slides; ++i) {
        // i = 700 gives (700 - 700) % 2 == 0, "ciao 700"; i = 699 gives 1, "bye 699": even slides
        // were edited twice.
        const QString expected = QStringLiteral("%1 %2").arg((slides - i) % 2 == 0 ? "ciao" : "bye").arg(i);
        QCOMPARE(text.directParagraphs[i - 1], QStringList {expected});
    }
}

void TestBadInput::saveFailureLeavesNothing_data()
{
    QTest::addColumn<QString>("target"); // relative to the test folder, or absolute
    QTest::addColumn<QString>("problem");
    // blocker and sub are made by the test itself and in.pptx is its source; the last target is an
    // absolute path under /proc, where no file can be created.
    QTest::addRow("folder is a regular file") << "blocker/out.pptx"
                                              << "blocker is not a folder";
    QTest::addRow("folder missing") << "absent/out.pptx"
                                    << "absent does not exist";
    QTest::addRow("target is a folder") << "sub"
                                        << "it is a folder";
    QTest::addRow("target is the source") << "in.pptx"
                                          << "it is the source file";
    QTest::addRow("folder cannot be written") << "/proc/quillmere-out.pptx"
                                              << "/proc/quillmere-out.pptx: cannot be saved";
}

void TestBadInput::saveFailureLeavesNothing()
{
    QFETCH(QString, target);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.pptx"));
    writeZip(source, deckEntries({validSlide()}));
    writeFile(dir.filePath(QStringLiteral("blocker")), "a regular file");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QByteArray sourceBytes = readFile(source);
    const QStringList before = entriesOf(dir.path());

    auto deck = Deck::open(source);
    // An edit gives the save something to write.
    QCOMPARE(deck->replace(1, 1, QStringLiteral("hello"), QStringLiteral("bye"), true), 1);
    const QString path = QDir::isAbsolutePath(target) ? target : dir.filePath(target);
    try {
        deck->saveAs(path);
        QFAIL("the save succeeded");
    } catch (const PresentationError& e) {
        // Every failure reads "<path>: cannot be saved (" followed by the reason.
        QVERIFY2(e.description().startsWith(path + QLatin1String(": cannot be saved (")), qPrintable(e.description()));
        QVERIFY2(e.description().contains(problem), qPrintable(e.description()));
    }
    // The folder listing, the empty sub folder and the source bytes all stay as they were, so no
    // partial or temporary file is left behind.
    QCOMPARE(entriesOf(dir.path()), before);
    QVERIFY(QDir(dir.filePath(QStringLiteral("sub"))).isEmpty());
    QCOMPARE(readFile(source), sourceBytes);
    if (QDir::isAbsolutePath(target)) {
        // An absolute target lies outside the test folder and is checked on its own.
        QVERIFY(!QFileInfo::exists(target));
    }
}

void TestBadInput::fileKind_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<FileKind>("kind");
    QTest::addColumn<QString>("detail");

    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("deck.zip"));
    // A real deck and a plain zip are written through the same file and captured as bytes for the
    // rows.
    writeZip(zip, deckEntries({}));
    const QByteArray ooxml = readFile(zip);
    writeZip(zip, {{"a.txt", "a"}});
    const QByteArray plainZip = readFile(zip);

    QTest::addRow("OOXML package") << ooxml << FileKind::Ooxml << "a zip archive with \"[Content_Types].xml\"";
    QTest::addRow("zip without content types")
        << plainZip << FileKind::NotPresentation << "a zip archive without \"[Content_Types].xml\"";
    QTest::addRow("encrypted package")
        << compoundFile({"EncryptedPackage", "EncryptionInfo"}) << FileKind::Encrypted
        << "an OLE2 compound file with an \"EncryptedPackage\" stream (an encrypted package)";
    QTest::addRow("PowerPoint 97-2003") << compoundFile({"PowerPoint Document", "Current User"})
                                        << FileKind::LegacyPowerPoint
                                        << "an OLE2 compound file with a \"PowerPoint Document\" stream";
    QTest::addRow("PowerPoint 4.0") << compoundFile({"PP40"}) << FileKind::LegacyPowerPoint
                                    << "an OLE2 compound file with a \"PP40\" (PowerPoint 4.0) stream";
    // An encrypted summary outweighs the PowerPoint stream: the file counts as encrypted.
    QTest::addRow("encrypted summary") << compoundFile({"PowerPoint Document", "EncryptedSummary"})
                                       << FileKind::Encrypted
                                       << "a PowerPoint 97-2003 binary deck with an \"EncryptedSummary\" stream";
    QTest::addRow("Word document") << compoundFile({"WordDocument"}) << FileKind::NotPresentation
                                   << "an OLE2 compound file without a PowerPoint stream";
    // 600 bytes keep the header but not the directory it points to.
    QTest::addRow("compound file cut after its header")
        << compoundFile({"PowerPoint Document"}).left(600) << FileKind::NotPresentation
        << "a damaged OLE2 compound file (its directory lies beyond the end of the file)";
    // Overwrites one header byte so the declared sector size is one the detector does not accept.
    QTest::addRow("compound file with a bad sector size")
        << compoundFile({"PowerPoint Document"}).replace(0x1E, 1, "\x20") << FileKind::NotPresentation
        << "a damaged OLE2 compound file (unsupported sector size)";
    // A directory chain that loops still lets the PowerPoint stream be found.
    QTest::addRow("looping directory chain")
        << compoundFile({"PowerPoint Document"}, true) << FileKind::LegacyPowerPoint
        << "an OLE2 compound file with a \"PowerPoint Document\" stream";
    QTest::addRow("text") << QByteArray("hello") << FileKind::NotPresentation << "not a zip archive";
    // An empty file is judged like text here, while Deck::open names it as empty.
    QTest::addRow("empty") << QByteArray() << FileKind::NotPresentation << "not a zip archive";
}

void TestBadInput::fileKind()
{
    QFETCH(QByteArray, content);
    QFETCH(FileKind, kind);
    QFETCH(QString, detail);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.bin"));
    writeFile(path, content);
    QString found;
    QCOMPARE(qm::presentation::detectFileKind(path, &found), kind);
    QCOMPARE(found, detail);
    // With and without the detail out-parameter the kind must be the same.
    QCOMPARE(qm::presentation::detectFileKind(path), kind);
}

// The detail is a phrase that follows "it is" in a description, also for paths that are no file.
void TestBadInput::fileKindOfWhatIsNoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("folder") << "folder";
    QTest::addRow("named pipe") << "pipe";
    QTest::addRow("missing path") << "missing";
}

void TestBadInput::fileKindOfWhatIsNoFile()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    // Each row builds the folder and the pipe afresh; "missing" is never created.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    QString found;
    QCOMPARE(qm::presentation::detectFileKind(dir.filePath(name), &found), FileKind::NotPresentation);
    // Folder, pipe and missing path share one detail, while Deck::open names each differently.
    QCOMPARE(found, QStringLiteral("not a regular file"));
}

QTEST_GUILESS_MAIN(TestBadInput)
#include "test_presentation_input.moc"
