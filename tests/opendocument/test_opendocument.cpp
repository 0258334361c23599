// The OpenDocument engine over decks the test kit builds, read back by the kit's own reader.

#include "OdfKit.h"
#include "PatternCases.h"

#include "opendocument/OpenDocumentDeck.h"
#include "presentation/FileKind.h"
#include "run/Engine.h"
#include "run/NativeAutomation.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using presentation::Place;
using presentation::Places;

namespace {

// Replaces find in path (every place of scope) through the run as the programs do; the output's path.
int runReplace(const QString& source, const QString& target, const QString& find, const QString& replacement,
               Places scope, bool matchCase = false, bool wholeWords = false, QString* note = nullptr,
               presentation::PlaceCounts* counts = nullptr)
{
    // The fixed flags are wrapped in lambdas because the options hold callables. The returned
    // value is the replacement count from ReplaceInPresentation, not the output path.
    run::NativeAutomation automation;
    run::ReplaceOptions options;
    options.matchCase = [matchCase] { return matchCase; };
    options.wholeWords = [wholeWords] { return wholeWords; };
    options.scope = scope;
    QString output = target;
    run::PairPlaceCounts perPair;
    const int n = run::ReplaceInPresentation(automation, source, find, replacement, output, options, &perPair);
    // The note is read from the same automation after the run; signedPackage expects it empty when
    // nothing changed and a signature warning otherwise.
    if (note)
        *note = automation.lastFormatNote();
    // Only the first pair's counts are copied out; with no pairs, *counts is left as the caller
    // set it.
    if (counts && !perPair.empty())
        *counts = perPair.front();
    return n;
}

} // namespace

// Each data slot fills a table that the slot of the same name runs once per row.
class TestOpenDocument : public QObject
{
    Q_OBJECT

private slots:
    void patterns_data();
    void patterns();
    void frames_data();
    void frames();
    void places_data();
    void places();
    void packageStaysValid();
    void signedPackage();
    void shapes();
    void shapeKinds();
    void refused_data();
    void refused();
    void fileKind_data();
    void fileKind();
};

void TestOpenDocument::patterns_data()
{
    patterncases::addRows();
}

// The shared table of patterns and kept case: each piece a span of its own style, every space a
// text:s so that no space collapses, a line break and a field as the format writes them.
void TestOpenDocument::patterns()
{
    // Pieces encode the paragraph: "\r" closes the text:p and opens another, "\v" is a
    // text:line-break, kField is a page-number field, and any other piece is a span whose style
    // name T0, T1, ... counts only text pieces.
    QFETCH(QStringList, pieces);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(qm::presentation::MatchOptions, options);
    QFETCH(int, count);
    QFETCH(QString, text);

    QString paragraphs;
    int k = 0;
    for (const QString& piece : pieces) {
        if (piece == u"\r"_qs) {
            paragraphs += u"</text:p><text:p>"_qs;
        } else if (piece == u"\v"_qs) {
            paragraphs += u"<text:line-break/>"_qs;
        } else if (piece == patterncases::kField) {
            paragraphs += u"<text:page-number>*</text:page-number>"_qs;
        } else {
            // Escaping comes before the space replacement, otherwise the inserted <text:s/> tags
            // would be escaped too. For example, the pieces "a b", "\v", "c" become a span T0
            // holding a<text:s/>b, a line break, then a span T1 holding c.
            QString escaped = piece.toHtmlEscaped();
            escaped.replace(u' ', u"<text:s/>"_qs);
            paragraphs += QStringLiteral(R"(<text:span text:style-name="T%1">%2</text:span>)").arg(k++).arg(escaped);
        }
    }
    QTemporaryDir dir;
    const QString source = dir.filePath(u"in.odp"_qs);
    odfkit::writePackage(source, odfkit::frameOnly(paragraphs));
    // The deck is driven directly rather than through the run. Shape 1 of slide 1 is the "frame"
    // box, which is checked before the replacement, after it, and again after a save and reopen.
    auto deck = opendocument::OpenDocumentDeck::open(source);
    QCOMPARE(deck->text(1, 1), patterncases::textOf(pieces));
    QCOMPARE(deck->replace(1, 1, find, replacement, options), count);
    QCOMPARE(deck->text(1, 1), text);
    const QString output = dir.filePath(u"out.odp"_qs);
    deck->saveAs(output);
    QCOMPARE(opendocument::OpenDocumentDeck::open(output)->text(1, 1), text);
}

void TestOpenDocument::frames_data()
{
    // Each row runs in frames() on both a package and a flat file, using the default scope and
    // case ignored.
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected"); // the frame's text afterwards (line breaks as "\n"); "" unread
    QTest::addColumn<QString>("xml"); // what the content must hold afterwards, when not empty

    QTest::addRow("plain") << "red apple"
                           << "apple"
                           << "pear" << false << 1 << "red pear"
                           << "";
    QTest::addRow("across spans, first span kept")
        << R"(<text:span text:style-name="A">ap</text:span><text:span text:style-name="B">ple pie</text:span>)"
        << "apple"
        << "pear" << false << 1 << "pear pie"
        << R"(<text:span text:style-name="A">pear</text:span><text:span text:style-name="B"> pie</text:span>)";
    QTest::addRow("span emptied is removed") << R"(x<text:span text:style-name="B">apple</text:span>y)"
                                             << "xappley"
                                             << "Z" << false << 1 << "Z"
                                             << R"(<text:p>Z</text:p>)";
    // Three spaces followed by b: "  b" matches the last two spaces and b, leaving one space that
    // is written literally, as the xml column shows.
    QTest::addRow("spaces count at the start of a match") << R"(a<text:s text:c="3"/>b)"
                                                          << "  b"
                                                          << "X" << false << 1 << "a X"
                                                          << "<text:p>a X</text:p>";
    // "a  " matches a and the first two of the three spaces. The one space left before b is then
    // written as text:s, since a leading space would otherwise collapse.
    QTest::addRow("spaces count at the end of a match") << R"(a<text:s text:c="3"/>b)"
                                                        << "a  "
                                                        << "X" << false << 1 << "X b"
                                                        << R"(X<text:s/>b)";
    // The count of a huge text:s is taken as one unit and written back unchanged. expected stays
    // empty, so the kit's reader never expands it.
    QTest::addRow("a huge count of spaces is a unit") << R"(a<text:s text:c="2000000000"/>apple)"
                                                      << "apple"
                                                      << "pear" << false << 1 << ""
                                                      << R"(a<text:s text:c="2000000000"/>pear)";
    // Four literal spaces collapse to one, so "a b" covers the whole paragraph.
    QTest::addRow("collapsed spaces are one") << "a    b"
                                              << "a b"
                                              << "ok" << false << 1 << "ok"
                                              << "";
    QTest::addRow("replacement's spaces as text:s") << "apple"
                                                    << "apple"
                                                    << " a   b " << false << 1 << " a   b "
                                                    << R"(<text:s/>a <text:s text:c="2"/>b<text:s/>)";
    QTest::addRow("tab in the find text") << "a<text:tab/>b"
                                          << "a\tb"
                                          << "c" << false << 1 << "c"
                                          << "";
    QTest::addRow("tab and line break written back") << "apple"
                                                     << "apple"
                                                     << "a\tb\nc" << false << 1 << "a\tb\nc"
                                                     << "a<text:tab/>b<text:line-break/>c";
    // The find text crosses the line break, so "e", the break and "t" become "-", giving "on-wo".
    QTest::addRow("across a line break") << "one<text:line-break/>two"
                                         << "e\nt"
                                         << "-" << false << 1 << "on-wo"
                                         << "";
    QTest::addRow("link text") << R"(see <text:a xlink:href="http://example.invalid/">the apple site</text:a>)"
                               << "apple"
                               << "pear" << false << 1 << "see the pear site"
                               << R"(<text:a xlink:href="http://example.invalid/">the pear site</text:a>)";
    QTest::addRow("field is no text to match") << "Page <text:page-number>1</text:page-number>"
                                               << "Page 1"
                                               << "X" << false << 0 << "Page 1"
                                               << "";
    // The field's content cannot match but bounds words: only the first "apple" is a whole word.
    // The kit's reader includes the field text, hence "pearappleapples".
    QTest::addRow("field bounds words") << "apple<text:date>apple</text:date>apples"
                                        << "apple"
                                        << "pear" << true << 1 << "pearappleapples"
                                        << "";
    QTest::addRow("whole words") << "apple pineapple"
                                 << "apple"
                                 << "pear" << true << 1 << "pear pineapple"
                                 << "";
    QTest::addRow("case ignored, every match") << "Apple APPLE"
                                               << "apple"
                                               << "x" << false << 2 << "x x"
                                               << "";
    QTest::addRow("no match") << "banana"
                              << "apple"
                              << "x" << false << 0 << "banana"
                              << "";
}

void TestOpenDocument::frames()
{
    QFETCH(QString, paragraph);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, wholeWords);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QFETCH(QString, xml);

    QTemporaryDir dir;
    for (const bool flat : {false, true}) {
        const QString source = dir.filePath(flat ? u"deck.fodp"_qs : u"deck.odp"_qs);
        const QString target = dir.filePath(flat ? u"out.fodp"_qs : u"out.odp"_qs);
        if (flat)
            odfkit::writeFlat(source, odfkit::frameOnly(paragraph));
        else
            odfkit::writePackage(source, odfkit::frameOnly(paragraph));
        QCOMPARE(runReplace(source, target, find, replacement, presentation::defaultScope(), false, wholeWords), count);
        if (!expected.isEmpty()) { // else the kit's reader would spell out every space
            const auto texts = flat ? odfkit::flatTexts(target) : odfkit::packageTexts(target);
            QVERIFY2(!texts.contains(u"error"_qs), qPrintable(texts.value(u"error"_qs).join(u' ')));
            // The frame must still hold exactly one paragraph, and slide 2 must be untouched.
            QCOMPARE(texts.value(u"frame"_qs), QStringList {expected});
            QCOMPARE(texts.value(u"second"_qs), QStringList {u"second slide"_qs});
        }
        if (!xml.isEmpty()) {
            QFile f(target);
            // The comma operator opens the flat file and then reads it; for a package, content.xml
            // is read inflated.
            const QByteArray content
                = flat ? (f.open(QIODevice::ReadOnly), f.readAll()) : odfkit::entryData(target, u"content.xml"_qs);
            QVERIFY2(content.contains(xml.toUtf8()), content.constData());
        }
    }
}

// The scope names go through parseScope. changed never lists "covered", because a covered cell is
// never text of the table.
void TestOpenDocument::places_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QStringList>("changed"); // places of the kit's reader whose word was replaced

    QTest::addRow("frames") << "frames" << QStringList {"frame"};
    QTest::addRow("groups") << "groups" << QStringList {"group"};
    QTest::addRow("tables") << "tables" << QStringList {"cell"};
    QTest::addRow("notes") << "notes" << QStringList {"notes"};
    QTest::addRow("masters") << "masters" << QStringList {"master"};
    QTest::addRow("charts") << "charts" << QStringList {"chart"};
    QTest::addRow("all") << "all" << QStringList {"frame", "group", "cell", "notes", "master", "chart"};
}

void TestOpenDocument::places()
{
    QFETCH(QString, scope);
    QFETCH(QStringList, changed);
    Places places;
    QVERIFY(presentation::parseScope(scope, places));
    odfkit::DeckTexts texts;
    // Every place holds one "apple", so the replacement count must equal the number of places in
    // scope; for example, "all" gives 6.
    texts.frame = texts.group = texts.cell = texts.covered = texts.notes = texts.master = texts.chart
        = u"apple tree"_qs;
    const QStringList all {"frame", "group", "cell", "covered", "notes", "master", "chart"};

    QTemporaryDir dir;
    for (const bool flat : {false, true}) {
        const QString source = dir.filePath(flat ? u"deck.fodp"_qs : u"deck.odp"_qs);
        const QString target = dir.filePath(flat ? u"out.fodp"_qs : u"out.odp"_qs);
        if (flat)
            odfkit::writeFlat(source, texts);
        else
            odfkit::writePackage(source, texts);
        presentation::PlaceCounts counts;
        QCOMPARE(runReplace(source, target, u"apple"_qs, u"pear"_qs, places, false, false, nullptr, &counts),
                 changed.size());
        const auto after = flat ? odfkit::flatTexts(target) : odfkit::packageTexts(target);
        // All seven places are checked, including "covered", which must stay "apple tree" even
        // with scope "all".
        for (const QString& place : all) {
            const QString want = changed.contains(place) ? u"pear tree"_qs : u"apple tree"_qs;
            QVERIFY2(after.value(place) == QStringList {want},
                     qPrintable(place + QStringLiteral(": ") + after.value(place).join(u'|')));
        }
        if (!flat) {
            // Only the parts that changed are written again.
            const auto before = odfkit::entries(source);
            const auto written = odfkit::entries(target);
            QCOMPARE(written.size(), before.size());
            for (qsizetype i = 0; i < before.size(); ++i) {
                const QString& name = before[i].name;
                // content.xml is edited when any place other than masters or charts is in scope,
                // styles.xml only for masters, and "Object 1/content.xml" only for charts. With
                // scope "masters", only styles.xml differs. Raw bytes must be equal exactly when
                // the entry was not edited.
                const bool edited = (name == u"content.xml" && (places & ~Places(Place::Masters | Place::Charts)))
                    || (name == u"styles.xml" && (places & Place::Masters))
                    || (name == u"Object 1/content.xml" && (places & Place::Charts));
                QCOMPARE(written[i].name, name);
                QVERIFY2((written[i].stored == before[i].stored) != edited, qPrintable(name));
            }
        }
    }
}

void TestOpenDocument::packageStaysValid()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"deck.otp"_qs);
    const QString target = dir.filePath(u"out.otp"_qs);
    odfkit::PackageOptions options;
    options.templateType = true;
    odfkit::writePackage(source, odfkit::frameOnly(u"apple"_qs), options);
    QCOMPARE(runReplace(source, target, u"apple"_qs, u"pear"_qs, presentation::everyPlace()), 1);
    const auto written = odfkit::entries(target);
    QVERIFY(!written.isEmpty());
    // The output's first entry must be mimetype, stored (method 0), so its raw bytes are the
    // template type text itself. The manifest must come back unchanged.
    QCOMPARE(written.first().name, u"mimetype"_qs);
    QCOMPARE(written.first().method, 0); // stored
    QCOMPARE(written.first().stored, QByteArray("application/vnd.oasis.opendocument.presentation-template"));
    QCOMPARE(odfkit::entryData(target, u"META-INF/manifest.xml"_qs),
             odfkit::entryData(source, u"META-INF/manifest.xml"_qs));
    // The output is itself a presentation the engine and the sniffer know.
    QCOMPARE(presentation::detectFileKind(target), presentation::FileKind::OpenDocument);
    QVERIFY(presentation::isOpenDocument(target));
    // The output is fed back as input, and its single "pear" is replaced again.
    QCOMPARE(runReplace(target, dir.filePath(u"again.otp"_qs), u"pear"_qs, u"plum"_qs, presentation::defaultScope()),
             1);

    // Nothing replaced: every entry raw, the flat file byte for byte.
    QCOMPARE(runReplace(source, target, u"banana"_qs, u"x"_qs, presentation::everyPlace()), 0);
    const auto before = odfkit::entries(source);
    const auto after = odfkit::entries(target);
    QCOMPARE(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        QVERIFY(after[i].name == before[i].name && after[i].stored == before[i].stored);
    // A flat file with no match must come out byte for byte equal to its source.
    const QString flat = dir.filePath(u"deck.fodp"_qs);
    odfkit::writeFlat(flat, odfkit::frameOnly(u"apple"_qs));
    QCOMPARE(runReplace(flat, dir.filePath(u"out.fodp"_qs), u"banana"_qs, u"x"_qs, presentation::everyPlace()), 0);
    QFile a(flat), b(dir.filePath(u"out.fodp"_qs));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());
}

void TestOpenDocument::signedPackage()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"signed.odp"_qs);
    odfkit::PackageOptions options;
    options.signedPackage = true;
    odfkit::writePackage(source, odfkit::frameOnly(u"apple"_qs), options);
    QString note;
    // With no match, no note may be set.
    QCOMPARE(
        runReplace(source, dir.filePath(u"none.odp"_qs), u"banana"_qs, u"x"_qs, Place::Frames, false, false, &note), 0);
    QCOMPARE(note, QString()); // untouched, the signature still holds
    // A real replacement must warn about the signature, while the signature entry itself is copied
    // unchanged.
    QCOMPARE(
        runReplace(source, dir.filePath(u"out.odp"_qs), u"apple"_qs, u"pear"_qs, Place::Frames, false, false, &note),
        1);
    QVERIFY2(note.contains(u"signature no longer holds"_qs), qPrintable(note));
    QCOMPARE(odfkit::entryData(dir.filePath(u"out.odp"_qs), u"META-INF/documentsignatures.xml"_qs),
             odfkit::entryData(source, u"META-INF/documentsignatures.xml"_qs));
}

void TestOpenDocument::shapes()
{
    // Slide 1 holds a text frame, a group, a table frame and a chart frame; the notes are no shape.
    QTemporaryDir dir;
    const QString source = dir.filePath(u"deck.odp"_qs);
    odfkit::DeckTexts texts;
    texts.frame = u"one <text:span>two</text:span><text:line-break/>three"_qs;
    odfkit::writePackage(source, texts);
    const auto deck = opendocument::OpenDocumentDeck::open(source);
    // Slide 1 counts the frame, the group, the table and the chart frame, but not the notes; slide
    // 2 counts its one box.
    QCOMPARE(deck->slideCount(), 2);
    QCOMPARE(deck->shapeCount(1), 4);
    QCOMPARE(deck->shapeCount(2), 1);
    QVERIFY(deck->hasTextFrame(1, 1));
    for (int shape = 2; shape <= 4; ++shape)
        QVERIFY(!deck->hasTextFrame(1, shape));
    // The deck joins spans and reports a line break as "\v", whereas the kit's reader writes "\n".
    QCOMPARE(deck->text(1, 1), u"one two\vthree"_qs);
    // Replacing in a shape without a text frame, on slide 3 (which does not exist), or with U+0001
    // (a character XML 1.0 cannot carry) must throw.
    QVERIFY_THROWS_EXCEPTION(presentation::PresentationError, deck->replace(1, 2, u"a"_qs, u"b"_qs, {}));
    QVERIFY_THROWS_EXCEPTION(presentation::PresentationError, deck->replace(3, 1, u"a"_qs, u"b"_qs, {}));
    QVERIFY_THROWS_EXCEPTION(presentation::PresentationError, deck->replace(1, 1, u"a"_qs, u"\x01"_qs, {}));
}

void TestOpenDocument::shapeKinds()
{
    // A custom shape holds its text itself, a linked shape inside its link, an image none.
    QTemporaryDir dir;
    const QString source = dir.filePath(u"kinds.odp"_qs);
    odfkit::PackageOptions options;
    // Three shapes: a custom shape holding a list paragraph, a frame inside a draw:a link whose
    // paragraph is a text:h, and an image frame with no text.
    options.content = odfkit::contentWithPages(
        uR"(<draw:page draw:name="p"><draw:custom-shape draw:name="custom"><text:list><text:list-item>)"
        uR"(<text:p>apple one</text:p></text:list-item></text:list></draw:custom-shape>)"
        uR"(<draw:a xlink:href="#x"><draw:frame draw:name="linked"><draw:text-box><text:h>apple two</text:h>)"
        uR"(</draw:text-box></draw:frame></draw:a><draw:frame draw:name="image"><draw:image/></draw:frame>)"
        uR"(</draw:page>)"_qs);
    // Empty DeckTexts still produce styles.xml and the chart part, only with empty paragraphs.
    odfkit::writePackage(source, {}, options);
    const auto deck = opendocument::OpenDocumentDeck::open(source);
    QCOMPARE(deck->shapeCount(1), 3);
    QCOMPARE(deck->text(1, 1), u"apple one"_qs);
    QCOMPARE(deck->text(1, 2), u"apple two"_qs);
    QVERIFY(!deck->hasTextFrame(1, 3));
    const QString target = dir.filePath(u"out.odp"_qs);
    // One match per text shape gives 2; the kit's reader then finds them by their draw:name keys.
    QCOMPARE(runReplace(source, target, u"apple"_qs, u"pear"_qs, Place::Frames), 2);
    const auto texts = odfkit::placeTexts(odfkit::entryData(target, u"content.xml"_qs));
    QCOMPARE(texts.value(u"custom"_qs), QStringList {u"pear one"_qs});
    QCOMPARE(texts.value(u"linked"_qs), QStringList {u"pear two"_qs});
}

void TestOpenDocument::refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind"); // 0 package options below, 1 flat
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("problem");

    // problem must appear in the error description; an empty problem leaves only the check that
    // the description starts with the source path.
    QTest::addRow("encrypted") << "e.odp" << 0 << "encrypted"
                               << "password-protected presentations are not supported";
    QTest::addRow("text document") << "t.odp" << 0 << "text"
                                   << "";
    QTest::addRow("content not XML") << "c.odp" << 0 << "broken"
                                     << "not well-formed";
    QTest::addRow("no content") << "n.odp" << 0 << "nocontent"
                                << "content.xml";
    QTest::addRow("nested too deep") << "deep.odp" << 0 << "deep"
                                     << "levels deep";
    QTest::addRow("flat text document") << "t.fodp" << 1 << "text"
                                        << "";
    QTest::addRow("flat with a doctype") << "d.fodp" << 1 << "doctype"
                                         << "";
}

void TestOpenDocument::refused()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, variant);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString source = dir.filePath(name);
    const odfkit::DeckTexts texts = odfkit::frameOnly(u"apple"_qs);
    if (kind == 0) {
        odfkit::PackageOptions options;
        options.encrypted = variant == u"encrypted";
        options.omitContent = variant == u"nocontent";
        if (variant == u"text")
            options.mimetype = u"application/vnd.oasis.opendocument.text"_qs;
        // 1100 spans nested inside one another surround "apple" in the frame paragraph; the rest
        // of the deck is normal.
        if (variant == u"deep")
            options.content = odfkit::contentXml(
                odfkit::frameOnly(u"<text:span>"_qs.repeated(1100) + u"apple"_qs + u"</text:span>"_qs.repeated(1100)));
        // The content part is replaced by unclosed XML.
        if (variant == u"broken")
            options.content = "<office:document-content><unclosed>";
        odfkit::writePackage(source, texts, options);
    } else if (variant == u"text") {
        odfkit::writeFlat(source, texts, u"application/vnd.oasis.opendocument.text"_qs);
    } else {
        odfkit::writeFlat(source, texts);
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray data = f.readAll();
        data.replace("<office:document ", "<!DOCTYPE office:document [<!ENTITY e \"apple\">]>\n<office:document ");
        f.resize(0);
        f.seek(0);
        f.write(data);
    }
    const QString target = dir.filePath(u"out-"_qs + name);
    // Reaching QFAIL means the run did not throw.
    try {
        runReplace(source, target, u"apple"_qs, u"pear"_qs, presentation::everyPlace());
        QFAIL("the deck was not refused");
    } catch (const qm::Error& e) {
        QVERIFY2(e.description().startsWith(source), qPrintable(e.description()));
        QVERIFY2(e.description().contains(problem), qPrintable(e.description()));
    }
    // A refused deck must leave no output file behind.
    QVERIFY(!QFile::exists(target));
}

void TestOpenDocument::fileKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimetype");
    QTest::addColumn<bool>("openDocument");

    // An empty mimetype falls back to the default presentation type.
    QTest::addRow("presentation") << "a.odp"
                                  << "" << true;
    QTest::addRow("template") << "a.otp"
                              << "application/vnd.oasis.opendocument.presentation-template" << true;
    QTest::addRow("flat") << "a.fodp"
                          << "" << true;
    QTest::addRow("flat template") << "b.fodp"
                                   << "application/vnd.oasis.opendocument.presentation-template" << true;
    QTest::addRow("spreadsheet") << "a.ods"
                                 << "application/vnd.oasis.opendocument.spreadsheet" << false;
    QTest::addRow("flat drawing") << "a.fodg"
                                  << "application/vnd.oasis.opendocument.graphics" << false;
}

void TestOpenDocument::fileKind()
{
    QFETCH(QString, name);
    QFETCH(QString, mimetype);
    QFETCH(bool, openDocument);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Names containing ".f" (a.fodp, b.fodp, a.fodg) are written flat; the others are written as
    // packages.
    if (name.contains(u".f"_qs)) {
        odfkit::writeFlat(path, {}, mimetype);
    } else {
        odfkit::PackageOptions options;
        options.mimetype = mimetype;
        odfkit::writePackage(path, {}, options);
    }
    // Both the isOpenDocument sniffer and detectFileKind must agree with the expected kind.
    QCOMPARE(presentation::isOpenDocument(path), openDocument);
    QCOMPARE(presentation::detectFileKind(path) == presentation::FileKind::OpenDocument, openDocument);
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestOpenDocument)
#include "test_opendocument.moc"
