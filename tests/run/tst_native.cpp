/*
 * Runs the replacement engine through NativeAutomation on real corpus decks and checks the results
 * by reading the output back on its own. Pairs feeds ReplaceSetsInPresentation a fixed list of
 * find and replacement pairs. The tests cover single and chained replacements, and bad, encrypted
 * and unwritable inputs that must leave no output. They also cover the argument rules of the
 * native application object and legacy .ppt decks that go through the office session. Most tests
 * end by checking the source digest and the exact contents of the output folder.
 */
#include "Corpus.h"
#include "office/OfficeSession.h"
#include "presentation/Deck.h"
#include "run/Engine.h"
#include "run/NativeAutomation.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm::run;
using qm::presentation::Deck;

namespace {

// A PairSource over a fixed list; k runs from 0 to count() - 1, as QList::at expects.
class Pairs : public PairSource
{
public:
    Pairs(QList<QPair<QString, QString>> p)
        : m_p(std::move(p))
    { }
    int count() const override { return int(m_p.size()); }
    QString find(int k) const override { return m_p.at(k).first; }
    QString replacement(int k) const override { return m_p.at(k).second; }

private:
    QList<QPair<QString, QString>> m_p;
};

} // namespace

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
    void legacyDecksGoThroughTheOffice();
    void encryptedDecksAreRefused_data();
    void encryptedDecksAreRefused();
};

void TestNative::replacesInRealDecks_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addRow("SampleShow") << "poi/SampleShow.pptx";
    QTest::addRow("48 slides") << "poi/2411-Performance_Up.pptx";
    QTest::addRow("macro-enabled") << "poi/PPTWithAttachments.pptm";
}

void TestNative::replacesInRealDecks()
{
    QFETCH(QString, relative);
    const QString deck = corpusFolder() + u'/' + relative;
    QM_REQUIRE_FILE(deck);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const QStringList before = frameTexts(deck);
    const QString word = someWord(before);
    QVERIFY2(!word.isEmpty(), "no word in the deck's text frames");
    const QString marker = QStringLiteral("Qzxmarker");
    QCOMPARE(occurrences(before, marker), 0);
    const QByteArray sourceDigest = digestOf(deck);

    // The doubled slash checks that ReplaceInPresentation rewrites output, which it takes by
    // reference, to the normalised path compared just below.
    QString output = dir.path() + QStringLiteral("//") + QFileInfo(deck).fileName();
    NativeAutomation native;
    const int made = ReplaceInPresentation(native, deck, word, marker, output, [] { return true; });
    QCOMPARE(output, dir.path() + u'/' + QFileInfo(deck).fileName());
    QVERIFY(made >= 1);

    const QStringList after = frameTexts(output);
    // Each replacement writes one marker, and the marker was absent before, so the marker count
    // must equal made.
    QCOMPARE(occurrences(after, marker), qsizetype(made));
    QCOMPARE(occurrences(after, word), occurrences(before, word) - made);
    // The source deck is byte-for-byte unchanged.
    QCOMPARE(digestOf(deck), sourceDigest);
    // The output is the only file in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QFileInfo(deck).fileName()});
    // The run leaves no instance that can be attached.
    QVERIFY_THROWS_EXCEPTION(RunError, native.attachRunning());
}

void TestNative::setsChainInARealDeck()
{
    QM_CORPUS_FILE(deck, "poi/SampleShow.pptx");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList before = frameTexts(deck);
    const QString word = someWord(before);
    QVERIFY(!word.isEmpty());
    const qsizetype n = occurrences(before, word);

    QString output = dir.filePath(QStringLiteral("chain.pptx"));
    NativeAutomation native;
    // The second pair looks for what the first one wrote, so pairs applied in order give n and
    // then n more replacements: made == 2 * n.
    const Pairs sets({{word, QStringLiteral("Qzmid")}, {QStringLiteral("Qzmid"), QStringLiteral("Qzend")}});
    const int made = ReplaceSetsInPresentation(native, deck, sets, output, [] { return true; });
    QCOMPARE(made, int(2 * n));
    const QStringList after = frameTexts(output);
    QCOMPARE(occurrences(after, QStringLiteral("Qzmid")), 0);
    QCOMPARE(occurrences(after, QStringLiteral("Qzend")), n);
}

void TestNative::badInputLeavesNoOutput_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addRow("truncated zip") << "corrupt/truncated.pptx";
    QTest::addRow("zero bytes") << "corrupt/zero-bytes.pptx";
    QTest::addRow("text file") << "corrupt/text-named.pptx";
    QTest::addRow("no presentation part") << "corrupt/missing-presentation-part.pptx";
    QTest::addRow("broken legacy deck") << "corrupt/truncated.ppt";
    // Every row, including the missing file and the encrypted legacy deck, must throw qm::Error.
    QTest::addRow("encrypted legacy deck") << "poi/Password_Protected-hello.ppt";
    QTest::addRow("missing file") << "no/such/deck.pptx";
}

void TestNative::badInputLeavesNoOutput()
{
    QFETCH(QString, relative);
    QM_CORPUS_FILE(probe, "poi/SampleShow.pptx");
    const QString deck = corpusFolder() + u'/' + relative;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString output = dir.filePath(QStringLiteral("out.pptx"));
    NativeAutomation native;
    QString description;
    try {
        ReplaceInPresentation(native, deck, QStringLiteral("a"), QStringLiteral("b"), output, [] { return false; });
        // Reached only when no exception was thrown.
        QFAIL("bad input was accepted");
    } catch (const qm::Error& e) {
        description = e.description();
    }
    // The error must carry a description that is not blank.
    QVERIFY(!description.trimmed().isEmpty());
    // Not even a hidden temporary file remains.
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QVERIFY_THROWS_EXCEPTION(RunError, native.attachRunning());
}

void TestNative::unwritableOutputLeavesNothing()
{
    QM_CORPUS_FILE(deck, "poi/SampleShow.pptx");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The output's folder is a regular file, which stops the write even for root.
    QString output = dir.filePath(QStringLiteral("file/out.pptx"));
    NativeAutomation native;
    QVERIFY_THROWS_EXCEPTION(
        qm::Error,
        ReplaceInPresentation(native, deck, QStringLiteral("a"), QStringLiteral("b"), output, [] { return false; }));
    // Afterwards the blocker is the folder's only entry.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {QStringLiteral("file")});
}

void TestNative::openTakesOnlyAFileNameArgument()
{
    QM_CORPUS_FILE(deck, "poi/SampleShow.pptx");
    NativeAutomation native;
    auto app = native.createInstance();
    // Open accepts a single argument named "fileName" and nothing else: another name or an extra
    // argument throws RunError.
    QVERIFY_THROWS_EXCEPTION(RunError, app->presentationsOpen({{QStringLiteral("path"), deck}}));
    QVERIFY_THROWS_EXCEPTION(
        RunError, app->presentationsOpen({{QStringLiteral("fileName"), deck}, {QStringLiteral("ReadOnly"), true}}));
    QVERIFY_THROWS_EXCEPTION(RunError, app->slidesCount()); // nothing was opened
    app->presentationsOpen({{QStringLiteral("fileName"), deck}});
    QVERIFY(app->slidesCount() >= 1);
    int slide = 0, shape = 0;
    // Finds the first shape with a text frame; slides and shapes are numbered from 1, and both
    // loops stop once shape is nonzero.
    for (int i = 1; i <= app->slidesCount() && !shape; ++i)
        for (int j = 1; j <= app->shapesCount(i) && !shape; ++j)
            if (app->hasTextFrame(i, j).toBool())
                slide = i, shape = j;
    QVERIFY(shape > 0);
    auto range = app->textRange(slide, shape);
    // Replacing "a" with itself, with no position given, returns a count of zero or more, while
    // the same call with a position of 3 and false throws RunError.
    QCOMPARE(range->Replace(QStringLiteral("a"), QStringLiteral("a"), std::nullopt, true) >= 0, true);
    QVERIFY_THROWS_EXCEPTION(RunError, range->Replace(QStringLiteral("a"), QStringLiteral("b"), 3, false));
}

void TestNative::legacyDecksGoThroughTheOffice()
{
    QM_CORPUS_FILE(source, "poi/SampleShow.ppt");
    QString why;
    // available fills why with the reason; under CI=true an unavailable office fails the test,
    // otherwise the test is skipped.
    if (!qm::office::OfficeSession::available(&why)) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(qPrintable(why));
        QSKIP(qPrintable(why));
    }
    const QByteArray before = digestOf(source);
    QTemporaryDir dir;
    QString output = dir.filePath(QStringLiteral("SampleShow.ppt"));
    NativeAutomation native;
    const int n = ReplaceInPresentation(native, source, QStringLiteral("the"), QStringLiteral("Qzend"), output,
                                        [] { return true; });
    QVERIFY(n > 0);
    // A legacy round trip leaves no format note.
    QVERIFY(native.lastFormatNote().isEmpty());
    QFile out(output);
    QVERIFY(out.open(QIODevice::ReadOnly));
    // The output is still a legacy file: its first eight bytes must match that format's signature.
    QCOMPARE(out.read(8), QByteArray::fromHex("D0CF11E0A1B11AE1"));
    out.close();
    // The source is unchanged.
    QCOMPARE(digestOf(source), before);
    // Read back through the office: every direct frame's "the" became the new word.
    auto deck = qm::office::OfficeSession::instance().open(output);
    int found = 0;
    for (int i = 1; i <= deck->slideCount(); ++i)
        for (int j = 1; j <= deck->shapeCount(i); ++j)
            if (deck->hasTextFrame(i, j)) {
                const QString text = deck->text(i, j);
                found += text.count(QStringLiteral("Qzend"));
                QVERIFY2(!text.contains(QStringLiteral("the")), qPrintable(text));
            }
    // Every replacement counted by the engine is found in the frames read back.
    QCOMPARE(found, n);
}

void TestNative::encryptedDecksAreRefused_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addRow("legacy") << "tika/testPPT_protected_passtika.ppt";
    QTest::addRow("OOXML") << "tika/testPPT_protected_passtika.pptx";
}

void TestNative::encryptedDecksAreRefused()
{
    QFETCH(QString, relative);
    const QString source = corpusFolder() + u'/' + relative;
    QM_REQUIRE_FILE(source);
    QTemporaryDir dir;
    QString output = dir.filePath(QStringLiteral("out"));
    NativeAutomation native;
    try {
        ReplaceInPresentation(native, source, QStringLiteral("a"), QStringLiteral("b"), output, [] { return false; });
        QFAIL("an encrypted deck was accepted");
    } catch (const qm::Error& e) {
        // The refusal names the source path followed by a fixed reason.
        QCOMPARE(e.description(), source + QStringLiteral(": password-protected presentations are not supported"));
    }
    // No output, partial or complete, is left behind.
    QVERIFY(QDir(dir.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestNative)
#include "tst_native.moc"
