// Replacement in legacy decks the tests build record by record: every range that counts characters
// stays in step (paragraph, character, master-text and special-information runs, hyperlink ranges,
// field positions), 8-bit text becomes
// 16-bit when it must, the places of a slide are reached as the scope says, and a save writes a
// document stream that the tests' own reader follows.
#include "CorpusSupport.h"
#include "LegacyBuilder.h"
#include "LegacyReader.h"
#include "PatternCases.h"
#include "legacy/LegacyDeck.h"

#include <QTemporaryDir>
#include <QtTest>
#include <numeric>

using legacytest::Shape;
using legacytest::SlideSpec;
using legacytest::Text;
using qm::legacy::LegacyDeck;
using qm::legacy::LegacyError;
using qm::presentation::MatchSeen;
using qm::presentation::Place;
using qm::presentation::Places;

// Each test writes a deck with legacytest::writeDeck into a fresh file, opens it with LegacyDeck,
// and replaces text in one of two ways: replace for a single shape, or replaceInPlaces for the
// places other than frames. It then saves with saveAs and reads the output back with
// legacytest::readDeck, checking it against the expected texts, runs and rewritten persist
// objects. Slides and shapes are addressed from 1. Text and Places are registered as metatypes so
// data rows can carry them.
Q_DECLARE_METATYPE(Text)
Q_DECLARE_METATYPE(Places)

class TestLegacyText : public QObject
{
    Q_OBJECT

private slots:
    // Stops the whole run early when the temporary folder could not be made, since every test
    // writes into it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void rangesStayInStep_data();
    void rangesStayInStep();
    void patterns_data();
    void patterns();
    void placesFollowTheScope_data();
    void placesFollowTheScope();
    void editsChainOverEarlierEdits();
    void slideListedAgainIsOneSlide();
    void matchesAreReported();

private:
    QTemporaryDir m_dir;
    // Only path() advances this, so each file a test makes gets its own name and no output
    // overwrites a source.
    int m_serial = 0;
    // The serial comes first, so two calls path("source") then path("output") give "1-source.ppt"
    // then "2-output.ppt".
    QString path(const QString& name) { return m_dir.filePath(QStringLiteral("%1-%2.ppt").arg(++m_serial).arg(name)); }
};

// Each run length counts the text plus one more character, so its runs sum to the text length plus
// one. In "inside a run", "Hello bold world" has 16 characters, giving a paragraph run of 17 and
// character runs of 6, 5 and 6. Where no character runs are given, as in "paragraph runs", one run
// spans the whole text: 13 + 1 = 14.
void TestLegacyText::rangesStayInStep_data()
{
    QTest::addColumn<Text>("before");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("count");
    QTest::addColumn<Text>("after");

    const QString hello = QStringLiteral("Hello brave world");
    // Character runs "Hello " "brave " "world" (and the one character more).
    QTest::addRow("inside a run") << Text {hello, {}, {6, 6, 6}} << "brave"
                                  << "bold" << 1 << Text {"Hello bold world", {17}, {6, 5, 6}};
    QTest::addRow("at a run's start") << Text {hello, {}, {6, 6, 6}} << "Hello "
                                      << "Hi " << 1 << Text {"Hi brave world", {15}, {3, 6, 6}};
    // "lo br" starts in "Hello " and ends in "brave ". The first run keeps "Hel" plus the "X" (4),
    // and the second keeps "ave " (4).
    QTest::addRow("across runs: the first run's formatting") << Text {hello, {}, {6, 6, 6}} << "lo br"
                                                             << "X" << 1 << Text {"HelXave world", {14}, {4, 4, 6}};
    // The match takes the whole of "brave ", so that run disappears and two runs remain: "Hell"
    // (4) and "orld" plus the extra character (5).
    QTest::addRow("a run swallowed") << Text {hello, {}, {6, 6, 6}} << "o brave w"
                                     << "" << 1 << Text {"Hellorld", {9}, {4, 5}};
    QTest::addRow("paragraph runs") << Text {"one two\rthree two", {8, 10}, {}} << "two"
                                    << "2" << 2 << Text {"one 2\rthree 2", {6, 8}, {14}};
    // The link range is start and end. "brave" spans 6 to 11; the 10-character "courageous"
    // stretches the end to 16.
    QTest::addRow("hyperlink text keeps its link")
        << Text {hello, {}, {}, {6, 11}} << "brave"
        << "courageous" << 1 << Text {"Hello courageous world", {23}, {23}, {6, 16}};
    // Replacing "Hello" with "Hey there" adds 4 characters before the link, so 6..11 becomes
    // 10..15.
    QTest::addRow("before a hyperlink") << Text {hello, {}, {}, {6, 11}} << "Hello"
                                        << "Hey there" << 1 << Text {"Hey there brave world", {22}, {22}, {10, 15}};
    QTest::addRow("after a hyperlink") << Text {hello, {}, {}, {6, 11}} << "world"
                                       << "x" << 1 << Text {"Hello brave x", {14}, {14}, {6, 11}};
    // The field sits at index 5. "Slide " is one character longer than "Page ", so the field moves
    // to 6.
    QTest::addRow("beside a slide-number field") << Text {"Page * of deck", {}, {}, {}, 5} << "Page "
                                                 << "Slide " << 1 << Text {"Slide * of deck", {16}, {16}, {}, 6};
    // The match would include the field's character, so nothing is replaced and the runs keep
    // their lengths (14 + 1 = 15).
    QTest::addRow("a match over a field does not match") << Text {"Page * of deck", {}, {}, {}, 5} << "e * o"
                                                         << "x" << 0 << Text {"Page * of deck", {15}, {15}, {}, 5};
    // The last field of the Text marks 8-bit storage. Its absence in the expected Text means the
    // saved text is 16-bit, because the replacement's characters force it.
    QTest::addRow("8-bit text becomes 16-bit") << Text {"café au lait", {}, {}, {}, -1, true} << "lait"
                                               << "牛奶" << 1 << Text {"café au 牛奶", {11}, {11}};
    QTest::addRow("8-bit text stays 8-bit") << Text {"café au lait", {}, {}, {}, -1, true} << "au"
                                            << "à" << 1 << Text {"café à lait", {12}, {12}, {}, -1, true};
    // A "\n" in the replacement is stored as "\v", so the text is 17 characters and its run 18.
    QTest::addRow("a line break in the replacement") << Text {hello} << "brave "
                                                     << "brave\n"
                                                     << 1 << Text {"Hello brave\vworld", {18}, {18}};
    // The character outside the basic plane takes two UTF-16 units, so "Hello 𠮟 world" counts 14
    // and its run 15.
    QTest::addRow("outside the basic plane") << Text {hello} << "brave"
                                             << "𠮟" << 1 << Text {"Hello 𠮟 world", {15}, {15}};
}

void TestLegacyText::rangesStayInStep()
{
    QFETCH(Text, before);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(int, count);
    QFETCH(Text, after);
    const QString source = path(QStringLiteral("source"));
    QVERIFY(legacytest::writeDeck(source, {SlideSpec {{Shape {Shape::TextBox, before}}}}));
    const auto deck = LegacyDeck::open(source);
    QCOMPARE(deck->text(1, 1), before.text);
    QCOMPARE(deck->replace(1, 1, find, replacement, {true, false}), count);
    const QString output = path(QStringLiteral("output"));
    deck->saveAs(output);

    const legacytest::Reading r = legacytest::readDeck(output);
    QVERIFY2(r.problem.isEmpty(), qPrintable(r.problem));
    // The text is read from persist object 2, the slide, where the single text box lives.
    const QList<legacytest::TextSeen> seen = legacytest::textsOf(r, 2);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].text, after.text);
    QCOMPARE(seen[0].bytes, after.bytes);
    QCOMPARE(seen[0].paragraphRuns, after.paragraphRuns);
    QCOMPARE(seen[0].characterRuns, after.characterRuns);
    QCOMPARE(seen[0].masterRuns, after.paragraphRuns); // written beside them, they move alike
    QCOMPARE(seen[0].specialRuns, after.characterRuns);
    QCOMPARE(seen[0].link, after.link);
    QCOMPARE(seen[0].field, after.field);
    QCOMPARE(LegacyDeck::open(output)->text(1, 1), after.text);
    // When nothing matched, the save must reproduce the source byte for byte.
    if (count == 0)
        QCOMPARE(digestOf(output), digestOf(source));
}

void TestLegacyText::patterns_data()
{
    // The rows come from the shared pattern table, so the legacy editor is held to the same
    // expectations as the other formats.
    patterncases::addRows();
}

// The shared table over a text box of a built deck: each piece a character run, each paragraph a
// paragraph run, the field a slide-number field; the saved deck read back by the tests' own reader.
void TestLegacyText::patterns()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(qm::presentation::MatchOptions, options);
    QFETCH(int, count);
    QFETCH(QString, text);

    // Each piece becomes one character run. A "\r" piece closes a paragraph run that includes it,
    // and the field is placed at the sum of the runs before it. Pieces {"ab", "\r", "cd"} give
    // character runs {2, 1, 3} and paragraph runs {3, 3}, each with the extra final character
    // added at the end.
    Text before(patterncases::textOf(pieces));
    int paragraph = 0;
    for (const QString& piece : std::as_const(pieces)) {
        if (piece == patterncases::kField)
            before.field = int(before.characterRuns.isEmpty()
                                   ? 0
                                   : std::accumulate(before.characterRuns.cbegin(), before.characterRuns.cend(), 0));
        before.characterRuns.append(int(piece.size()));
        paragraph += int(piece.size());
        if (piece == QStringLiteral("\r")) {
            before.paragraphRuns.append(paragraph);
            paragraph = 0;
        }
    }
    // The final character beyond the text belongs to the last run of each kind, so their totals
    // match the stored text length plus one.
    before.characterRuns.back() += 1;
    before.paragraphRuns.append(paragraph + 1);

    const QString source = path(QStringLiteral("source"));
    QVERIFY(legacytest::writeDeck(source, {SlideSpec {{Shape {Shape::TextBox, before}}}}));
    const auto deck = LegacyDeck::open(source);
    QCOMPARE(deck->text(1, 1), before.text);
    QCOMPARE(deck->replace(1, 1, find, replacement, options), count);
    const QString output = path(QStringLiteral("output"));
    deck->saveAs(output);
    const legacytest::Reading r = legacytest::readDeck(output);
    QVERIFY2(r.problem.isEmpty(), qPrintable(r.problem));
    const QList<legacytest::TextSeen> seen = legacytest::textsOf(r, 2);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].text, text);
    QCOMPARE(LegacyDeck::open(output)->text(1, 1), text);
}

void TestLegacyText::placesFollowTheScope_data()
{
    QTest::addColumn<Places>("places");
    QTest::addColumn<QStringList>("after"); // every text of the deck, in the reader's order
    // The reader reads the document (outline text) first, then the slide, the notes page, the master.
    auto changed = [](QStringList which) {
        QStringList texts {"outline word", "frame word", "group word", "cell word", "notes word", "master word"};
        for (QString& t : texts)
            if (which.contains(t.section(u' ', 0, 0)))
                t.replace(QStringLiteral("word"), QStringLiteral("WORD"));
        return texts;
    };
    QTest::addRow("frames: text boxes and outline placeholders")
        << Places(Place::Frames) << changed({"frame", "outline"});
    QTest::addRow("groups") << Places(Place::Groups) << changed({"group"});
    QTest::addRow("tables") << Places(Place::Tables) << changed({"cell"});
    QTest::addRow("notes") << Places(Place::Notes) << changed({"notes"});
    QTest::addRow("masters") << Places(Place::Masters) << changed({"master"});
    QTest::addRow("everything") << qm::presentation::everyPlace()
                                << changed({"frame", "outline", "group", "cell", "notes", "master"});
}

void TestLegacyText::placesFollowTheScope()
{
    QFETCH(Places, places);
    QFETCH(QStringList, after);
    const QString source = path(QStringLiteral("places"));
    const SlideSpec slide {{Shape {Shape::TextBox, Text {"frame word"}}, Shape {Shape::Outline, Text {"outline word"}},
                            Shape {Shape::Empty}, Shape {Shape::Group, {}, {Text {"group word"}}},
                            Shape {Shape::Table, {}, {Text {"cell word"}}}},
                           {Text {"notes word"}}};
    QVERIFY(legacytest::writeDeck(source, {slide}, {Text {"master word"}}));
    const auto deck = LegacyDeck::open(source);
    // The empty shape is counted as a shape, so the slide has 5.
    QCOMPARE(deck->shapeCount(1), 5);
    // Only the text box and the outline placeholder have text frames. The empty shape, the group
    // and the table are reached only through replaceInPlaces.
    const QList<bool> framed {true, true, false, false, false};
    int n = 0;
    for (int j = 1; j <= deck->shapeCount(1); ++j) {
        QCOMPARE(deck->hasTextFrame(1, j), framed[j - 1]);
        if (places.testFlag(Place::Frames) && deck->hasTextFrame(1, j))
            n += deck->replace(1, j, QStringLiteral("word"), QStringLiteral("WORD"), {});
    }
    // Frames are taken out of the scope because the loop above has already handled them; leaving
    // them in would replace them twice.
    const qm::presentation::PlaceCounts counts
        = deck->replaceInPlaces(places & ~Places(Place::Frames), QStringLiteral("word"), QStringLiteral("WORD"), {});
    for (const Place p : {Place::Groups, Place::Tables, Place::Notes, Place::Masters})
        QCOMPARE(counts[p], places.testFlag(p) ? 1 : 0);
    n += counts.total();
    const QString output = path(QStringLiteral("places-out"));
    deck->saveAs(output);
    const legacytest::Reading r = legacytest::readDeck(output);
    QVERIFY2(r.problem.isEmpty(), qPrintable(r.problem));
    QCOMPARE(r.texts, after);
    // Each text holds "word" once, so the number replaced equals the number of texts that now read
    // "WORD".
    QCOMPARE(n, int(after.filter(QStringLiteral("WORD")).size()));
    // Only the objects holding a changed text were rewritten: the document for outline text, the slide,
    // the notes page, the master; the others are kept byte for byte.
    std::set<quint32> expected;
    // Outline text lives in the document (1), notes in the notes page (3) and master text in the
    // master (4). Frame, group and cell texts all live in the slide (2).
    for (const QString& t : after.filter(QStringLiteral("WORD")))
        expected.insert(t.startsWith(u'o') ? 1 : t.startsWith(u'n') ? 3 : t.startsWith(u'm') ? 4 : 2);
    const legacytest::Reading original = legacytest::readDeck(source);
    std::set<quint32> rewritten;
    for (const auto& [id, offset] : original.live)
        if (legacytest::objectBytes(r, id) != legacytest::objectBytes(original, id))
            rewritten.insert(id);
    QCOMPARE(rewritten, expected);
}

// A deck saved here is edited again: each save is whole (one user edit), the newest text wins.
void TestLegacyText::editsChainOverEarlierEdits()
{
    const QString source = path(QStringLiteral("chain"));
    QVERIFY(legacytest::writeDeck(
        source,
        {SlideSpec {{Shape {Shape::TextBox, Text {"one"}}}}, SlideSpec {{Shape {Shape::TextBox, Text {"two"}}}}}));
    QString current = source;
    // The third step looks for "uno", which exists only because of the first step's save. Passing
    // it shows that each reopened file reads the newest edit.
    for (const auto& [find, replacement] :
         {std::pair {"one", "uno"}, std::pair {"two", "dos"}, std::pair {"uno", "eins"}}) {
        const auto deck = LegacyDeck::open(current);
        int n = 0;
        // Every slide's first shape is tried, but only one holds the word, so exactly one
        // replacement per step is expected.
        for (int i = 1; i <= deck->slideCount(); ++i)
            n += deck->replace(i, 1, QString::fromUtf8(find), QString::fromUtf8(replacement), {});
        QCOMPARE(n, 1);
        const QString next = path(QStringLiteral("chain-next"));
        deck->saveAs(next);
        // Each pair of consecutive saves is checked, so every link in the chain must itself be a
        // whole save.
        const legacytest::Reading before = legacytest::readDeck(current);
        const legacytest::Reading after = legacytest::readDeck(next);
        const QString problem = legacytest::fullSaveProblem(before, after);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        current = next;
    }
    const auto last = LegacyDeck::open(current);
    QCOMPARE(last->text(1, 1), QStringLiteral("eins"));
    QCOMPARE(last->text(2, 1), QStringLiteral("dos"));
    QCOMPARE(legacytest::readDeck(current).texts, (QStringList {"eins", "dos"}));
}

// A slide list naming one slide three times: the slide is read, edited and counted once.
void TestLegacyText::slideListedAgainIsOneSlide()
{
    const QString source = path(QStringLiteral("listed-again"));
    QVERIFY(legacytest::writeDeck(source, {SlideSpec {{Shape {Shape::TextBox, Text {"hello"}}}}}, {}, 3));
    const auto deck = LegacyDeck::open(source);
    // The slide listed three times counts as one.
    QCOMPARE(deck->slideCount(), 1);
    QCOMPARE(deck->replace(1, 1, QStringLiteral("hello"), QStringLiteral("bye"), {}), 1);
    const QString output = path(QStringLiteral("listed-again-out"));
    deck->saveAs(output);
    QCOMPARE(legacytest::readDeck(output).texts, (QStringList {"bye"}));
}

void TestLegacyText::matchesAreReported()
{
    const QString source = path(QStringLiteral("seen"));
    QVERIFY(legacytest::writeDeck(
        source, {SlideSpec {{Shape {Shape::TextBox, Text {"a cat\rcatalogue"}}}, {Text {"cat notes"}}}}));
    const auto deck = LegacyDeck::open(source);
    QList<MatchSeen> seen;
    // The observer is set before any replacement so that it sees the matches of both calls, in the
    // order they happen.
    deck->observeMatches([&](const MatchSeen& m) { seen << m; });
    // A count of 1 shows that "catalogue" does not match under these options, though it contains
    // "cat".
    QCOMPARE(deck->replace(1, 1, QStringLiteral("cat"), QStringLiteral("dog"), {false, true}), 1);
    QCOMPARE(deck->replaceInPlaces(Place::Notes, QStringLiteral("cat"), QStringLiteral("dog"), {}).total(), 1);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].slide, 1);
    QCOMPARE(seen[0].place, Place::Frames);
    // The stretch is the paragraph holding the match, "a cat", not the whole text with
    // "catalogue".
    QCOMPARE(seen[0].stretch, QStringLiteral("a cat"));
    // The start is counted within the stretch: "cat" begins at index 2 of "a cat".
    QCOMPARE(seen[0].match.start, 2);
    QCOMPARE(seen[1].place, Place::Notes);
    QCOMPARE(seen[1].stretch, QStringLiteral("cat notes"));
}

QTEST_GUILESS_MAIN(TestLegacyText)
#include "test_legacy_text.moc"
