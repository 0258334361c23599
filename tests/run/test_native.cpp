/*
 * Exercises the native presentation editor through ReplaceInPresentation and
 * ReplaceSetsInPresentation on shipped samples, corpus decks, decks built from XML and broken
 * inputs. Each test runs a replacement with a fresh NativeAutomation into a temporary folder. It
 * then compares frame texts read before and after, checks that the source's digest is unchanged,
 * and checks that the output folder holds only what the case expects. Failure cases check the
 * error description and that nothing was written. The office cases need an OfficeSession: without
 * one they skip locally and fail when CI is "true", and QUILLMERE_LEGACY is set to route legacy
 * decks there and is cleared by a scope guard.
 */
#include "CorpusSupport.h"
#include "ListPairs.h"
#include "TestKit.h"
#include "office/OfficeSession.h"
#include "presentation/Deck.h"
#include "run/Engine.h"
#include "run/NativeAutomation.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using namespace qm::run;
using qm::presentation::Deck;

// The description expected for a deck at a path; an empty function accepts any description that names
// the file and says more.
using ExpectedMessage = std::function<QString(const QString&)>;
// Registered so ExpectedMessage can be a QTest data column; a default-constructed function tests
// false, which badInputLeavesNoOutput uses to choose its looser check.
Q_DECLARE_METATYPE(ExpectedMessage)

namespace {

// Writes a bad input at path: "truncated" (a sample cut short), "empty", "text" (a text file),
// "no presentation part" (a package without ppt/presentation.xml), "broken legacy" (a compound file
// cut before its directory), "encrypted legacy" (a 97-2003 deck with an "EncryptedSummary" stream),
// "encrypted package" (an encrypted OOXML package); "none" writes nothing.
void makeBadInput(const QString& fixture, const QString& path)
{
    // QVERIFY and QCOMPARE inside this void helper return only from the helper, so the caller
    // keeps going after a failed setup, though the test is already marked failed.
    if (fixture == "truncated") {
        // truncatedCopy must give back a nonempty path; an empty result fails the row here.
        QVERIFY(!truncatedCopy(sampleDeck(QStringLiteral("Recipe Cards.pptx")), path).isEmpty());
    } else if (fixture == "empty") {
        testkit::writeFile(path, {});
    } else if (fixture == "text") {
        testkit::writeFile(path, "This is not a presentation.\n");
    } else if (fixture == "no presentation part") {
        // Starts from a complete one-slide package so that only the missing main part makes it
        // bad, not a broken zip.
        testkit::Entries entries = testkit::deckEntries({testkit::slide(testkit::textBox("<a:p/>"))});
        // Drops only the entry whose name is exactly the main presentation part; the slide entries
        // stay.
        entries.removeIf([](const auto& e) { return e.first == QLatin1String("ppt/presentation.xml"); });
        testkit::writeZip(path, entries);
    } else if (fixture == "broken legacy") {
        // left(1024) keeps just the first 1024 bytes of the compound file.
        testkit::writeFile(path, testkit::compoundFile({"Current User", "PowerPoint Document"}).left(1024));
    } else if (fixture == "encrypted legacy") {
        testkit::writeFile(path, testkit::compoundFile({"Current User", "PowerPoint Document", "EncryptedSummary"}));
    } else if (fixture == "encrypted package") {
        testkit::writeFile(path, testkit::compoundFile({"EncryptionInfo", "EncryptedPackage"}));
    } else {
        // Any fixture name not handled above fails here, so a misspelt row cannot quietly write
        // nothing.
        QCOMPARE(fixture, QStringLiteral("none"));
    }
}

} // namespace

// Every data-driven slot has a matching _data slot that fills its rows; the two members below
// carry one LibreOffice conversion across rows of officeLeavesAnUnchangedDeckAsItCame.
class TestNative : public QObject
{
    Q_OBJECT

private slots:
    void replacesInRealDecks_data();
    void replacesInRealDecks();
    void setsChainInARealDeck();
    void badInputLeavesNoOutput_data();
    void badInputLeavesNoOutput();
    void unwritableOutputLeavesNothing();
    void openTakesOnlyAFileNameArgument();
    void aShapeWithoutTextHasNoTextRange();
    void legacyDecksGoThroughTheOffice();
    void officeLeavesAnUnchangedDeckAsItCame_data();
    void officeLeavesAnUnchangedDeckAsItCame();
    void optionsReachTheDeck_data();
    void optionsReachTheDeck();

private:
    QTemporaryDir m_converted; // a sample LibreOffice wrote as a 97-2003 deck, made on first need
    // Path of the converted deck inside m_converted; empty until the first "converted" row makes
    // it, then reused by later rows.
    QString m_legacyDeck;
};

void TestNative::replacesInRealDecks_data()
{
    QTest::addColumn<QString>("deck");
    QTest::addColumn<bool>("fromCorpus"); // the corpus rows skip (or fail under CI) without the corpus
    for (const char* name : {"Garden Club.pptx", "Quarterly Review.pptx", "Recipe Cards.pptx"})
        QTest::addRow("sample %s", name) << sampleDeck(QString::fromUtf8(name)) << false;
    // Corpus paths hang off corpusFolder(); whether they exist is checked in the test, not here.
    QTest::addRow("corpus SampleShow") << corpusFolder() + "/poi/SampleShow.pptx" << true;
    QTest::addRow("corpus 48 slides") << corpusFolder() + "/poi/2411-Performance_Up.pptx" << true;
    QTest::addRow("corpus macro-enabled") << corpusFolder() + "/poi/PPTWithAttachments.pptm" << true;
}

void TestNative::replacesInRealDecks()
{
    QFETCH(QString, deck);
    QFETCH(bool, fromCorpus);
    // Only corpus rows may go missing; a shipped sample that is absent fails at the QVERIFY2
    // below.
    if (fromCorpus) {
        QM_REQUIRE_FILE(deck);
    }
    QVERIFY2(QFileInfo::exists(deck), qPrintable(deck));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const QStringList before = frameTexts(deck);
    // someWord picks a word from the deck's own frames, so the replacement is sure to find
    // something.
    const QString word = someWord(before);
    QVERIFY2(!word.isEmpty(), "no word in the deck's text frames");
    const QString marker = QStringLiteral("Qzxmarker");
    // The marker must be absent beforehand, or the counts would be off: one Qzxmarker already
    // present and 3 replacements would read as 4.
    QCOMPARE(occurrences(before, marker), 0);
    // Digest taken before the run so the end of the test can show the source was never written.
    const QByteArray sourceDigest = digestOf(deck);

    // The doubled separator is on purpose: output is passed by reference, and the next check
    // expects it to come back with a single "/".
    QString output = dir.path() + QStringLiteral("//") + QFileInfo(deck).fileName();
    NativeAutomation native;
    const int made = ReplaceInPresentation(native, deck, word, marker, output, [] { return true; });
    QCOMPARE(output, dir.path() + u'/' + QFileInfo(deck).fileName());
    QVERIFY(made >= 1);

    const QStringList after = frameTexts(output);
    QCOMPARE(occurrences(after, marker), made);
    // Each replacement removes one occurrence of the word: 10 before and made = 3 must leave 7.
    QCOMPARE(occurrences(after, word), occurrences(before, word) - made);
    QCOMPARE(digestOf(deck), sourceDigest);
    // The folder may hold the output alone, so no temporary or side file may be left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QFileInfo(deck).fileName()});
    // After a full run the test still expects attachRunning to throw.
    QVERIFY_THROWS_EXCEPTION(RunError, native.attachRunning());
}

void TestNative::setsChainInARealDeck()
{
    const QString deck = sampleDeck(QStringLiteral("Quarterly Review.pptx"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList before = frameTexts(deck);
    const QString word = QStringLiteral("the");
    // Case-sensitive count from plain frame text.
    const int n = occurrences(before, word);
    QVERIFY(n >= 2);

    QString output = dir.filePath(QStringLiteral("chain.pptx"));
    NativeAutomation native;
    // The second pair searches for the first pair's replacement, so the pairs run in order on text
    // already changed by earlier pairs.
    const ListPairs sets({{word, QStringLiteral("Qzmid")}, {QStringLiteral("Qzmid"), QStringLiteral("Qzend")}});
    const int made = ReplaceSetsInPresentation(native, deck, sets, output, [] { return true; });
    // Each of the n matches is replaced twice, once per pair: n = 5 gives 10, with no Qzmid left
    // and 5 Qzend.
    QCOMPARE(made, 2 * n);
    const QStringList after = frameTexts(output);
    QCOMPARE(occurrences(after, QStringLiteral("Qzmid")), 0);
    QCOMPARE(occurrences(after, QStringLiteral("Qzend")), n);
}

void TestNative::badInputLeavesNoOutput_data()
{
    QTest::addColumn<QString>("fixture"); // what makeBadInput writes
    QTest::addColumn<QString>("name");
    QTest::addColumn<ExpectedMessage>("expected");
    // Left empty, so these rows take the startsWith-and-length check rather than an exact message.
    const ExpectedMessage namesTheFile;
    // Builds the exact description expected for a password-protected deck at a given path.
    const ExpectedMessage encrypted = qm::passwordProtected;
    QTest::addRow("truncated zip") << "truncated"
                                   << "deck.pptx" << namesTheFile;
    QTest::addRow("zero bytes") << "empty"
                                << "deck.pptx" << namesTheFile;
    QTest::addRow("text file") << "text"
                               << "deck.pptx" << namesTheFile;
    QTest::addRow("no presentation part") << "no presentation part"
                                          << "deck.pptx" << namesTheFile;
    QTest::addRow("broken legacy deck") << "broken legacy"
                                        << "deck.ppt" << namesTheFile;
    QTest::addRow("missing file") << "none"
                                  << "deck.pptx" << namesTheFile;
    QTest::addRow("encrypted legacy deck") << "encrypted legacy"
                                           << "deck.ppt" << encrypted;
    QTest::addRow("encrypted OOXML deck") << "encrypted package"
                                          << "deck.pptx" << encrypted;
    // The same encrypted package under a .ppt name must still be reported as protected, so the
    // test expects detection by content, not by extension.
    QTest::addRow("encrypted OOXML deck named .ppt") << "encrypted package"
                                                     << "deck.ppt" << encrypted;
}

void TestNative::badInputLeavesNoOutput()
{
    QFETCH(QString, fixture);
    QFETCH(QString, name);
    QFETCH(ExpectedMessage, expected);
    QTemporaryDir in;
    // Input and output live in separate folders so the output folder can be required to be empty
    // at the end.
    QTemporaryDir dir;
    QVERIFY(in.isValid() && dir.isValid());
    const QString deck = in.filePath(name);
    makeBadInput(fixture, deck);
    // For the "none" row this digests a path with nothing at it; the final comparison just needs
    // the same result again.
    const QByteArray sourceDigest = digestOf(deck);

    QString output = dir.filePath(QStringLiteral("out.pptx"));
    NativeAutomation native;
    QString description;
    try {
        // QFAIL is reached only when no exception comes out; catching qm::Error accepts RunError
        // or any other error derived from it.
        ReplaceInPresentation(native, deck, QStringLiteral("a"), QStringLiteral("b"), output, [] { return false; });
        QFAIL("bad input was accepted");
    } catch (const qm::Error& e) {
        description = e.description();
    }
    // Exact rows compare whole descriptions; the rest need the deck's path first and more than
    // five characters after it, e.g. a 16-character path needs a description of at least 22.
    if (expected)
        QCOMPARE(description, expected(deck));
    else
        QVERIFY2(description.startsWith(deck) && description.size() > deck.size() + 5, qPrintable(description));
    // Nothing, not even a partial or temporary file, may appear in the output folder.
    QVERIFY(entriesOf(dir.path()).isEmpty());
    QCOMPARE(digestOf(deck), sourceDigest);
    QVERIFY_THROWS_EXCEPTION(RunError, native.attachRunning());
}

void TestNative::unwritableOutputLeavesNothing()
{
    const QString deck = sampleDeck(QStringLiteral("Garden Club.pptx"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty regular file named "file" takes the place where the output's folder would have to
    // be.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The output's folder is a regular file, which stops the write even for root.
    QString output = dir.filePath(QStringLiteral("file/out.pptx"));
    NativeAutomation native;
    QVERIFY_THROWS_EXCEPTION(
        qm::Error,
        ReplaceInPresentation(native, deck, QStringLiteral("a"), QStringLiteral("b"), output, [] { return false; }));
    // Hidden entries are listed too, so a leftover temporary file of any name would fail the
    // comparison.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {QStringLiteral("file")});
}

void TestNative::openTakesOnlyAFileNameArgument()
{
    const QString deck = sampleDeck(QStringLiteral("Garden Club.pptx"));
    NativeAutomation native;
    // Works with the application object directly instead of through ReplaceInPresentation.
    auto app = native.createInstance();
    // An unknown argument name is refused, and so is an accepted name paired with any extra
    // argument.
    QVERIFY_THROWS_EXCEPTION(RunError, app->presentationsOpen({{QStringLiteral("path"), deck}}));
    QVERIFY_THROWS_EXCEPTION(
        RunError, app->presentationsOpen({{QStringLiteral("fileName"), deck}, {QStringLiteral("ReadOnly"), true}}));
    // Neither refused call left a deck open, so asking for slides throws.
    QVERIFY_THROWS_EXCEPTION(RunError, app->slidesCount()); // nothing was opened
    app->presentationsOpen({{QStringLiteral("fileName"), deck}});
    QVERIFY(app->slidesCount() >= 1);
    int slide = 0, shape = 0;
    // Slides and shapes count from 1; both loops stop at the first shape with a text frame.
    for (int i = 1; i <= app->slidesCount() && !shape; ++i)
        for (int j = 1; j <= app->shapesCount(i) && !shape; ++j)
            if (app->hasTextFrame(i, j).toBool())
                slide = i, shape = j;
    QVERIFY(shape > 0);
    auto range = app->textRange(slide, shape);
    // Replacing "a" with itself and no third argument is accepted and gives a non-negative count.
    QCOMPARE(range->Replace(QStringLiteral("a"), QStringLiteral("a"), std::nullopt, true, false) >= 0, true);
    // The test expects this particular argument combination to be refused with RunError.
    QVERIFY_THROWS_EXCEPTION(RunError, range->Replace(QStringLiteral("a"), QStringLiteral("b"), 3, false, false));
}

void TestNative::aShapeWithoutTextHasNoTextRange()
{
    QTemporaryDir dir;
    const QString deck = dir.filePath(QStringLiteral("shapes.pptx"));
    // A shape with properties but no text body, placed after the text box so it becomes shape 2.
    const QString bare = QStringLiteral(
        "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"bare\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>");
    testkit::writeZip(
        deck, testkit::deckEntries({testkit::slide(testkit::textBox("<a:p><a:r><a:t>x</a:t></a:r></a:p>") + bare)}));
    NativeAutomation native;
    auto app = native.createInstance();
    app->presentationsOpen({{QStringLiteral("fileName"), deck}});
    // Shape order follows document order: the text box is shape 1, the bare shape is shape 2.
    QVERIFY(app->hasTextFrame(1, 1).toBool());
    QVERIFY(!app->hasTextFrame(1, 2).toBool());
    try {
        app->textRange(1, 2);
        QFAIL("a shape without a text frame gave a text range");
    } catch (const RunError& e) {
        // The message is built by qm::describe from the deck path and the shape and slide numbers.
        QCOMPARE(e.description(), qm::describe(deck, QStringLiteral("shape 2 on slide 1 has no text frame")));
    }
}

void TestNative::legacyDecksGoThroughTheOffice()
{
    // This test is about the office bridge: legacy decks go there, not to the native editor.
    qputenv("QUILLMERE_LEGACY", "office");
    // The guard clears the variable on every exit, including the QFAIL and QSKIP returns just
    // below.
    const auto restore = qScopeGuard([] { qunsetenv("QUILLMERE_LEGACY"); });
    QString why;
    // available fills why with the reason when no office session can be started.
    if (!qm::office::OfficeSession::available(&why)) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(qPrintable(why));
        QSKIP(qPrintable(why));
    }
    // A 97-2003 deck written by LibreOffice from a shipped sample.
    QTemporaryDir made;
    // A copy is converted so the shipped sample itself is never written to.
    const QString pptx = copyDeck(sampleDeck(QStringLiteral("Quarterly Review.pptx")), made.filePath("deck.pptx"));
    const QString source = convertedByLibreOffice(pptx, QStringLiteral("ppt"), made.path());
    // convertedByLibreOffice gives an empty path when the conversion failed.
    QVERIFY2(!source.isEmpty(), "LibreOffice did not write the legacy deck");
    const QByteArray before = digestOf(source);
    QTemporaryDir dir;
    QString output = dir.filePath(QStringLiteral("replaced.ppt"));
    NativeAutomation native;
    const int n = ReplaceInPresentation(native, source, QStringLiteral("the"), QStringLiteral("Qzend"), output,
                                        [] { return true; });
    QVERIFY(n > 0);
    // A 97-2003 source written back as a 97-2003 deck carries no format note.
    QVERIFY(native.lastFormatNote().isEmpty());
    QFile out(output);
    QVERIFY(out.open(QIODevice::ReadOnly));
    // The output's first eight bytes must equal this fixed signature, so it stays in the legacy
    // container.
    QCOMPARE(out.read(8), QByteArray::fromHex("D0CF11E0A1B11AE1"));
    out.close();
    QCOMPARE(digestOf(source), before);
    // Read back through the office: every direct frame's "the" became the new word.
    auto deck = qm::office::OfficeSession::instance().open(output);
    int found = 0;
    for (int i = 1; i <= deck->slideCount(); ++i)
        for (int j = 1; j <= deck->shapeCount(i); ++j)
            if (deck->hasTextFrame(i, j)) {
                const QString text = deck->text(i, j);
                found += text.count(QStringLiteral("Qzend"));
                // Case-sensitive: no lowercase "the" may remain in any text frame.
                QVERIFY2(!text.contains(QStringLiteral("the")), qPrintable(text));
            }
    // The Qzend count over all frames must equal the count the run reported.
    QCOMPARE(found, n);
}

void TestNative::officeLeavesAnUnchangedDeckAsItCame_data()
{
    // The "converted" deck is made once and shared by all rows that ask for it.
    QTest::addColumn<QString>("deck"); // "converted" (sent to the office), or a corpus deck the native editor declines
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("everyPlace");
    QTest::addColumn<bool>("onlyChanged");
    QTest::addColumn<QString>("outcome"); // "copy", "rewritten" or "nothing written"
    QTest::addColumn<QString>("note"); // how the file's note begins; empty: there is none
    const QString absent = QStringLiteral("Qzabsent");
    QTest::addRow("nothing found: a copy") << "converted" << absent << false << false << "copy"
                                           << "";
    QTest::addRow("nothing found in any place: a copy") << "converted" << absent << true << false << "copy"
                                                        << "";
    // With skipUnchanged set and no match the run writes no file at all.
    QTest::addRow("nothing found, only changed: not saved")
        << "converted" << absent << false << true << "nothing written"
        << "";
    QTest::addRow("found: rewritten") << "converted"
                                      << "the" << false << false << "rewritten"
                                      << "";
    QTest::addRow("PowerPoint 95, nothing found: a copy in its own format")
        << "poi/PPT95.ppt" << absent << true << false << "copy"
        << "";
    // Only this row expects a note, and only its opening words are compared.
    QTest::addRow("PowerPoint 95, found: converted")
        << "poi/PPT95.ppt"
        << "HTML" << false << false << "rewritten"
        << "written as a PowerPoint 97-2003 deck (the source is a presentation older than PowerPoint 97";
}

// A legacy deck that goes through LibreOffice and gets no replacement is written as a byte copy of its
// source, as the native editors write an unchanged deck: no note of a rewrite or conversion, the mode of
// a new file. One with a replacement is rewritten (a deck older than PowerPoint 97 converted, and so noted).
void TestNative::officeLeavesAnUnchangedDeckAsItCame()
{
    QFETCH(QString, deck);
    QFETCH(QString, find);
    QFETCH(bool, everyPlace);
    QFETCH(bool, onlyChanged);
    QFETCH(QString, outcome);
    QFETCH(QString, note);
    QString why;
    if (!qm::office::OfficeSession::available(&why)) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(qPrintable(why));
        QSKIP(qPrintable(why));
    }
    QTemporaryDir dir;
    QString source;
    // Only the converted deck is routed to the office by the environment variable; corpus rows
    // reach it because the native editor declines them.
    if (deck == QLatin1String("converted")) {
        // The first "converted" row does the LibreOffice conversion; later rows reuse the path.
        if (m_legacyDeck.isEmpty()) {
            const QString pptx = copyDeck(sampleDeck(QStringLiteral("Garden Club.pptx")),
                                          m_converted.filePath(QStringLiteral("deck.pptx")));
            m_legacyDeck = convertedByLibreOffice(pptx, QStringLiteral("ppt"), m_converted.path());
            QVERIFY2(!m_legacyDeck.isEmpty(), "LibreOffice did not write the legacy deck");
        }
        source = m_legacyDeck;
        qputenv("QUILLMERE_LEGACY", "office");
    } else {
        QM_REQUIRE_FILE(corpusFolder() + u'/' + deck);
        // The corpus deck is copied so the source digest check never concerns the corpus itself.
        source = copyDeck(corpusFolder() + u'/' + deck, dir.filePath(QStringLiteral("source.ppt")));
        QVERIFY(!source.isEmpty());
    }
    // Set up after both branches so it also runs for corpus rows, where the variable was never
    // set.
    const auto restore = qScopeGuard([] { qunsetenv("QUILLMERE_LEGACY"); });
    const QByteArray before = digestOf(source);

    QString output = dir.filePath(QStringLiteral("out.ppt"));
    ReplaceOptions options;
    options.matchCase = [] { return true; };
    options.scope = everyPlace ? qm::presentation::everyPlace() : qm::presentation::defaultScope();
    options.skipUnchanged = onlyChanged;
    NativeAutomation native;
    const int n = ReplaceInPresentation(native, source, find, QStringLiteral("Qzend"), output, options);
    // A positive count goes with exactly the "rewritten" rows, and zero with "copy" and "nothing
    // written".
    QCOMPARE(n > 0, outcome == QLatin1String("rewritten"));
    QCOMPARE(digestOf(source), before);
    if (outcome == QLatin1String("nothing written")) {
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    // The output is byte for byte the source for "copy" rows, and differs for "rewritten" rows.
    QCOMPARE(digestOf(output) == before, outcome == QLatin1String("copy"));
    QVERIFY2(note.isEmpty() ? native.lastFormatNote().isEmpty() : native.lastFormatNote().startsWith(note),
             qPrintable(native.lastFormatNote()));
    // A file created fresh in the same folder gives the permissions of a new file, which the
    // output must share rather than the source's.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QCOMPARE(QFileInfo(output).permissions(), QFileInfo(plain.fileName()).permissions());
}

void TestNative::optionsReachTheDeck_data()
{
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");
    // Source text "slide slideshow, Slide_x slide.": without options all 4 substrings match
    // regardless of case, so "Slide_x" becomes "page_x".
    QTest::addRow("plain") << false << false << "page pageshow, page_x page." << 4;
    // Whole words keep "slideshow" and "Slide_x" (the underscore joins the word), leaving the 2
    // standalone "slide".
    QTest::addRow("whole words") << true << false << "page slideshow, Slide_x page." << 2;
    QTest::addRow("whole words, case") << true << true << "page slideshow, Slide_x page." << 2;
    // Case alone leaves capitalised "Slide_x" alone and replaces the other 3.
    QTest::addRow("case") << false << true << "page pageshow, Slide_x page." << 3;
}

// Match case and whole words reach the engine through the options; the default scope needs nothing
// beyond the slides' own frames, and the count lands there.
void TestNative::optionsReachTheDeck()
{
    QFETCH(bool, wholeWords);
    QFETCH(bool, matchCase);
    QFETCH(QString, expected);
    QFETCH(int, count);
    QTemporaryDir dir;
    const QString deck = dir.filePath(QStringLiteral("words.pptx"));
    testkit::writeZip(deck,
                      testkit::deckEntries({testkit::slide(
                          testkit::textBox("<a:p><a:r><a:t>slide slideshow, Slide_x slide.</a:t></a:r></a:p>"))}));
    QString output = dir.filePath(QStringLiteral("out.pptx"));
    NativeAutomation native;
    ReplaceOptions options;
    // Captures by value, since the fetched locals must outlive nothing beyond this call.
    options.matchCase = [=] { return matchCase; };
    options.wholeWords = [=] { return wholeWords; };
    // One entry per find-and-replace pair, each split by place.
    PairPlaceCounts counts;
    const int n = ReplaceInPresentation(native, deck, QStringLiteral("slide"), QStringLiteral("page"), output, options,
                                        &counts);
    QCOMPARE(n, count);
    // One pair gives one entry, and with the default scope every replacement lands in the slides'
    // frames.
    QCOMPARE(counts.size(), size_t(1));
    QCOMPARE(counts[0][qm::presentation::Place::Frames], count);
    QCOMPARE(counts[0].total(), count);
    // The single text box is shape 1 on slide 1.
    QCOMPARE(Deck::open(output)->text(1, 1), expected);
}

QTEST_GUILESS_MAIN(TestNative)
#include "test_native.moc"
