// The LibreOffice bridge against a real office: legacy decks that LibreOffice writes here from the
// shipped samples, and the legacy decks of the shared corpus (read in place) for the sweeps over real
// files. One office session serves every test, as it serves a whole run of the program.

#include "CorpusSupport.h"
#include "TestKit.h"
#include "common/FileIdentity.h"
#include "office/OfficeSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using qm::office::OfficeDeck;
using qm::office::OfficeError;
using qm::office::OfficeSession;

namespace {

QByteArray headOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(8) : QByteArray();
}

// The text a reader sees: the deck printed to PDF by a separate office (own profile in work), then
// pdftotext. Returns an empty string and records why in *problem when a step fails.
QString visibleText(const QString& deck, const QString& work, QString* problem)
{
    const QString out = work + QStringLiteral("/pdf");
    QDir().mkpath(out);
    QProcess convert;
    convert.start(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(work + QStringLiteral("/profile")).toString(),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
         QStringLiteral("--outdir"), out, deck});
    if (!convert.waitForFinished(120000) || convert.exitCode() != 0) {
        *problem = QStringLiteral("soffice --convert-to pdf failed: ")
            + QString::fromLocal8Bit(convert.readAllStandardError());
        return {};
    }
    const QString pdf = out + QLatin1Char('/') + QFileInfo(deck).completeBaseName() + QStringLiteral(".pdf");
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!text.waitForFinished(60000) || text.exitCode() != 0) {
        *problem = QStringLiteral("pdftotext failed on ") + pdf;
        return {};
    }
    return QString::fromUtf8(text.readAllStandardOutput());
}

// Replaces find in every text frame of the deck; returns the number of replacements.
int replaceEverywhere(OfficeDeck& deck, const QString& find, const QString& replacement, bool matchCase = false)
{
    int total = 0;
    const int slides = deck.slideCount();
    for (int slide = 1; slide <= slides; ++slide) {
        const int shapes = deck.shapeCount(slide);
        for (int shape = 1; shape <= shapes; ++shape) {
            if (deck.hasTextFrame(slide, shape))
                total += deck.replace(slide, shape, find, replacement, matchCase);
        }
    }
    return total;
}

// Every text frame's text, in slide and shape order.
QStringList allFrames(OfficeDeck& deck)
{
    QStringList frames;
    const int slides = deck.slideCount();
    for (int slide = 1; slide <= slides; ++slide) {
        const int shapes = deck.shapeCount(slide);
        for (int shape = 1; shape <= shapes; ++shape) {
            if (deck.hasTextFrame(slide, shape))
                frames << deck.text(slide, shape);
        }
    }
    return frames;
}

} // namespace

class TestOfficeBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void missingOfficeIsExplained();
    void replacesInLegacyDecks_data();
    void replacesInLegacyDecks();
    void editsFollowTheMatcher_data();
    void editsFollowTheMatcher();
    void keepsScopeAndFields();
    void savedDeckHasTheModeOfANewFile();
    void neverSavesOverTheSource();
    void refusesBadInput_data();
    void refusesBadInput();
    void recoversFromKilledOffice();
    void recoversFromHungOffice();
    void shutdownEndsTheOffice();
    void editsFarIntoALongPortion();

private:
    QString m_corpus;
    QTemporaryDir m_work;
    QStringList m_samples; // the shipped samples written by LibreOffice as 97-2003 decks
    QString corpus(const QString& relative) const { return m_corpus + QLatin1Char('/') + relative; }
};

void TestOfficeBridge::initTestCase()
{
    m_corpus = corpusFolder();
#ifdef QUILLMERE_HAVE_OFFICE
    // Legacy decks of our own: the shipped samples as LibreOffice writes them in the 97-2003 format.
    QVERIFY(m_work.isValid());
    for (const QString& name :
         {QStringLiteral("Garden Club"), QStringLiteral("Quarterly Review"), QStringLiteral("Recipe Cards")}) {
        const QString ppt
            = convertedByLibreOffice(sampleDeck(name + QStringLiteral(".pptx")), QStringLiteral("ppt"), m_work.path());
        if (!ppt.isEmpty())
            m_samples << ppt;
    }
#endif
}

void TestOfficeBridge::cleanupTestCase()
{
    OfficeSession::shutdownAll();
}

void TestOfficeBridge::init()
{
    if (QString(QTest::currentTestFunction()) == QLatin1String("missingOfficeIsExplained"))
        return;
#ifndef QUILLMERE_HAVE_OFFICE
    QSKIP("built without the LibreOffice SDK");
#endif
    OfficeSession::instance().setTimeLimit(std::chrono::seconds(120));
    // The sweeps over the corpus's real decks need it; every other test uses decks made here.
    static const QStringList sweeps {"replacesInLegacyDecks", "editsFollowTheMatcher", "keepsScopeAndFields",
                                     "refusesBadInput"};
    if (sweeps.contains(QLatin1String(QTest::currentTestFunction()))) {
        QM_REQUIRE_FILE(m_corpus);
    } else if (QString(QTest::currentTestFunction()) != QLatin1String("editsFarIntoALongPortion")) {
        QVERIFY2(m_samples.size() == 3, "LibreOffice did not write the shipped samples as legacy decks");
    }
}

void TestOfficeBridge::missingOfficeIsExplained()
{
    QString why;
    QVERIFY(!OfficeSession::available(&why, QStringLiteral("/nonexistent/libreoffice/soffice.bin")));
    QVERIFY2(why.contains(QLatin1String("libreoffice-impress")), qPrintable(why));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    OfficeSession session(QStringLiteral("/nonexistent/libreoffice/soffice.bin"));
    const QString deck = dir.filePath(QStringLiteral("deck.ppt"));
    testkit::writeFile(deck,
                       testkit::compoundFile({QStringLiteral("Current User"), QStringLiteral("PowerPoint Document")}));
    try {
        session.open(deck);
        QFAIL("open succeeded without an office");
    } catch (const OfficeError& e) {
        QVERIFY2(e.description().contains(QLatin1String("libreoffice-impress")), qPrintable(e.description()));
    }
    QCOMPARE(session.officePid(), 0);
}

void TestOfficeBridge::replacesInLegacyDecks_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QStringList>("expected"); // lines of the printed output after the edit
    QTest::addColumn<QStringList>("gone"); // lines that must no longer be printed
    QTest::addColumn<bool>("older");

    QTest::addRow("ppt") << "poi/SampleShow.ppt"
                         << "slide"
                         << "page"
                         << QStringList {"Title of the first page", "This is the second page",
                                         "Subtitle of the first page", "This bit is in italic green"}
                         << QStringList {"Title of the first slide", "This is the second slide"} << false;
    QTest::addRow("pps") << "libreoffice/lo-observatory.pps"
                         << "telescope"
                         << "quasar"
                         << QStringList {"quasar mirror recoating", "Plain quasar text box", "Grouped telescope",
                                         "Observatory master footer text"}
                         << QStringList {"Telescope mirror recoating", "Plain telescope text box"} << false;
    QTest::addRow("pot") << "libreoffice/lo-observatory.pot"
                         << "Observatory"
                         << "Planetarium"
                         // "observatory site" is a hyperlink: its text is replaced like any other.
                         << QStringList {"Planetarium maintenance plan", "See the Planetarium site for schedules",
                                         "Observatory master footer text"}
                         << QStringList {"Observatory maintenance plan", "the observatory site"} << false;
    QTest::addRow("powerpoint 95") << "poi/PPT95.ppt"
                                   << "HTML"
                                   << "SGML" << QStringList {"The birth of SGML", "Why SGML was not enough"}
                                   << QStringList {"The birth of HTML", "Why HTML was not enough"} << true;
}

void TestOfficeBridge::replacesInLegacyDecks()
{
    QFETCH(QString, source);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, gone);
    QFETCH(bool, older);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = corpus(source);
    const QByteArray before = digestOf(input);
    const QString output = dir.filePath(QStringLiteral("out.") + QFileInfo(source).suffix());

    auto deck = OfficeSession::instance().open(input);
    QCOMPARE(deck->olderFormat(), older);
    QVERIFY(replaceEverywhere(*deck, find, replacement) > 0);
    deck->saveAs(output);
    deck->close();

    QCOMPARE(headOf(output), qm::ole2Signature());
    QCOMPARE(digestOf(input), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QFileInfo(output).fileName()});

    QString problem;
    const QString printed = visibleText(output, dir.filePath(QStringLiteral("check")), &problem);
    QVERIFY2(!printed.isEmpty(), qPrintable(problem));
    const QStringList lines = printed.split(QLatin1Char('\n'));
    for (const QString& line : expected)
        QVERIFY2(printed.contains(line), qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(line, printed)));
    for (const QString& line : gone)
        QVERIFY2(!printed.contains(line), qPrintable(QStringLiteral("still there: \"%1\"").arg(line)));
}

void TestOfficeBridge::editsFollowTheMatcher_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("matchCase");

    // A replacement holding its find text must not be searched again.
    QTest::addRow("grows") << "poi/SampleShow.ppt"
                           << "i"
                           << "iii" << false;
    QTest::addRow("shrinks to nothing") << "poi/SampleShow.ppt"
                                        << "the "
                                        << "" << false;
    QTest::addRow("match case") << "poi/SampleShow.ppt"
                                << "T"
                                << "[t]" << true;
    QTest::addRow("ignore case") << "libreoffice/lo-observatory.ppt"
                                 << "TELESCOPE"
                                 << "Scope" << false;
    QTest::addRow("word over runs") << "apache-poi-writer/poi-hslf-written.ppt"
                                    << "viaduct piers"
                                    << "arches" << false;
    QTest::addRow("non-ASCII") << "poi/54880_chinese.ppt"
                               << "カタカナ"
                               << "片仮名" << false;
    QTest::addRow("outside the basic plane") << "poi/54880_chinese.ppt"
                                             << "𠮟"
                                             << "叱" << false;
}

// Edits the frames through the office and reads them back: each frame must read as the same edit
// applied to its text before (a plain left-to-right replace: these decks' matches hold no fields).
void TestOfficeBridge::editsFollowTheMatcher()
{
    QFETCH(QString, source);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, matchCase);

    auto deck = OfficeSession::instance().open(corpus(source));
    const QStringList before = allFrames(*deck);
    const int replaced = replaceEverywhere(*deck, find, replacement, matchCase);
    const QStringList after = allFrames(*deck);
    deck->close();

    QCOMPARE(after.size(), before.size());
    int expectedCount = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        QString expected = before[i];
        expectedCount += expected.count(find, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
        expected.replace(find, replacement, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
        QCOMPARE(after[i], expected);
    }
    QVERIFY(expectedCount > 0);
    QCOMPARE(replaced, expectedCount);
}

// Groups and tables are not entered; fields keep their text and end a run of matchable text (a
// hyperlink's text is matched on its own); a line
// break in the find text matches a line break in the frame and one in the replacement makes one.
void TestOfficeBridge::keepsScopeAndFields()
{
    auto deck = OfficeSession::instance().open(corpus(QStringLiteral("libreoffice/lo-observatory.ppt")));
    const int slides = deck->slideCount();
    QCOMPARE(slides, 6);

    // Slide 2 holds a plain text box and a group, slide 3 a table: neither has a text frame here.
    QCOMPARE(deck->text(2, 1), QStringLiteral("Plain telescope text box"));
    int withoutFrame = 0;
    for (int slide = 2; slide <= 3; ++slide) {
        for (int shape = 1; shape <= deck->shapeCount(slide); ++shape)
            withoutFrame += deck->hasTextFrame(slide, shape) ? 0 : 1;
    }
    QVERIFY(withoutFrame >= 2);

    // Slide 4: "Slide number field: " + a slide number field.
    QCOMPARE(deck->text(4, 1), QStringLiteral("Slide number field: <number>"));
    QCOMPARE(deck->replace(4, 1, QStringLiteral("number"), QStringLiteral("No."), true), 1);
    QCOMPARE(deck->text(4, 1), QStringLiteral("Slide No. field: <number>"));
    QCOMPARE(deck->replace(4, 1, QStringLiteral("field: <"), QStringLiteral("x"), true), 0);
    // "the observatory site" on slide 1 is a hyperlink, a field to the office: its text is searched on
    // its own (a match does not reach across its ends) and replaced.
    QCOMPARE(deck->replace(1, 2, QStringLiteral("See the"), QStringLiteral("x"), false), 0);
    QCOMPARE(deck->replace(1, 2, QStringLiteral("site for"), QStringLiteral("x"), false), 0);
    QCOMPARE(deck->replace(1, 2, QStringLiteral("observatory"), QStringLiteral("our"), false), 1);
    QCOMPARE(deck->replace(1, 2, QStringLiteral("See "), QStringLiteral("Visit "), true), 1);
    QVERIFY2(deck->text(1, 2).endsWith(QLatin1String("\rVisit the our site for schedules")),
             qPrintable(deck->text(1, 2)));

    QCOMPARE(deck->replace(4, 3, QStringLiteral("Line\nbreak"), QStringLiteral("one\ntwo"), true), 1);
    QCOMPARE(deck->replace(4, 3, QStringLiteral("Tab\tseparated"), QStringLiteral("Tabbed"), true), 1);
    QCOMPARE(
        deck->text(4, 3),
        QStringLiteral("Tabbed\ttelescope\rone\vtwo inside a paragraph\rSpecial chars: & < > \" ' and non-breaking "
                       "space"));

    try {
        deck->replace(1, 999, QStringLiteral("a"), QStringLiteral("b"), false);
        QFAIL("a missing shape was accepted");
    } catch (const OfficeError& e) {
        QVERIFY2(e.description().contains(QLatin1String("no shape 999")), qPrintable(e.description()));
    }
}

void TestOfficeBridge::savedDeckHasTheModeOfANewFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("out.ppt"));
    auto deck = OfficeSession::instance().open(m_samples[0]);
    deck->saveAs(output);
    deck->close();
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Not the owner-only mode of a private temporary file.
    QCOMPARE(QFileInfo(output).permissions(), QFileInfo(plain.fileName()).permissions());
}

void TestOfficeBridge::neverSavesOverTheSource()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A copy, so that a fault cannot damage the test's deck.
    const QString source = dir.filePath(QStringLiteral("deck.ppt"));
    QVERIFY(QFile::copy(m_samples[1], source));
    QVERIFY(QFile::link(source, dir.filePath(QStringLiteral("link.ppt"))));
    const QByteArray before = digestOf(source);
    auto deck = OfficeSession::instance().open(source);
    QVERIFY(replaceEverywhere(*deck, QStringLiteral("the"), QStringLiteral("a")) > 0);
    for (const QString& name : {QStringLiteral("deck.ppt"), QStringLiteral("link.ppt")}) {
        try {
            deck->saveAs(dir.filePath(name));
            QFAIL(qPrintable(QStringLiteral("saved over the source as %1").arg(name)));
        } catch (const OfficeError& e) {
            QVERIFY2(e.description().contains(QStringLiteral("it is the source file")), qPrintable(e.description()));
        }
    }
    deck->close();
    QCOMPARE(digestOf(source), before);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("link.ppt"))).isSymLink());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList({"deck.ppt", "link.ppt"}));
}

void TestOfficeBridge::refusesBadInput_data()
{
    QTest::addColumn<QString>("source"); // empty: a 0-byte file made by the test
    QTest::addColumn<QString>("message");

    QTest::addRow("empty file") << ""
                                << "is empty (0 bytes)";
    QTest::addRow("truncated") << "corrupt/truncated.ppt"
                               << "PowerPoint";
    QTest::addRow("fuzzed") << "poi/clusterfuzz-testcase-minimized-POIHSLFFuzzer-6614960949821440.ppt"
                            << "could not read";
    QTest::addRow("OOXML under a .ppt name") << "corrupt/pptx-named.ppt"
                                             << "is an OOXML package";
    QTest::addRow("text under a .pptx name") << "corrupt/text-named.pptx"
                                             << "is not a PowerPoint presentation";
    QTest::addRow("encrypted rc4") << "msoffcrypto-tool/rc4cryptoapi_password.ppt"
                                   << "password-protected presentations are not supported";
    QTest::addRow("encrypted hello") << "poi/Password_Protected-hello.ppt"
                                     << "password-protected presentations are not supported";
    QTest::addRow("encrypted cryptoapi") << "poi/cryptoapi-proc2356.ppt"
                                         << "password-protected presentations are not supported";
    QTest::addRow("encrypted tika") << "tika/testPPT_protected_passtika.ppt"
                                    << "password-protected presentations are not supported";
}

void TestOfficeBridge::refusesBadInput()
{
    QFETCH(QString, source);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString input = corpus(source);
    if (source.isEmpty()) {
        input = dir.filePath(QStringLiteral("empty.ppt"));
        QFile empty(input);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFileInfo::exists(input));
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    try {
        auto deck = OfficeSession::instance().open(input);
        deck->saveAs(dir.filePath(QStringLiteral("out.ppt")));
        QFAIL("the file was accepted");
    } catch (const OfficeError& e) {
        QVERIFY2(e.description().contains(message), qPrintable(e.description()));
        QVERIFY2(e.description().contains(QFileInfo(input).fileName()), qPrintable(e.description()));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}

// The office is killed while a deck is open and half edited, and between decks: every deck still
// comes out complete, because the deck reloads its source and replays its edits in a new office.
void TestOfficeBridge::recoversFromKilledOffice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    OfficeSession& session = OfficeSession::instance();
    const QStringList sources = m_samples;

    // What each deck's frames read after the edit when nothing goes wrong.
    std::vector<QStringList> expected;
    for (const QString& source : sources) {
        auto clean = session.open(source);
        replaceEverywhere(*clean, QStringLiteral("the"), QStringLiteral("THE"), true);
        expected.push_back(allFrames(*clean));
    }
    const int startsBefore = session.startCount();

    for (qsizetype i = 0; i < sources.size(); ++i) {
        auto deck = session.open(sources[i]);
        const int slides = deck->slideCount();
        int replaced = 0;
        for (int slide = 1; slide <= slides; ++slide) {
            if (i == 1 && slide == 2) {
                const qint64 pid = session.officePid();
                QVERIFY(pid > 0);
                QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
            }
            for (int shape = 1; shape <= deck->shapeCount(slide); ++shape) {
                if (deck->hasTextFrame(slide, shape))
                    replaced += deck->replace(slide, shape, QStringLiteral("the"), QStringLiteral("THE"), true);
            }
        }
        QVERIFY(replaced > 0);
        const QString output = dir.filePath(QStringLiteral("%1.%2").arg(i).arg(QFileInfo(sources[i]).suffix()));
        deck->saveAs(output);
        deck->close();
        QCOMPARE(headOf(output), qm::ole2Signature());

        // Read the output back: no frame of it may still hold the lower-case word.
        auto check = session.open(output);
        const QStringList frames = allFrames(*check);
        check->close();
        QCOMPARE(frames, expected[i]);
    }
    QCOMPARE(session.startCount(), startsBefore + 1);
}

// The office stops answering (SIGSTOP) in the middle of a deck: the watchdog kills it when the time
// limit passes, a new office takes the deck over, and the following decks are done too.
void TestOfficeBridge::recoversFromHungOffice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    OfficeSession& session = OfficeSession::instance();
    session.setTimeLimit(std::chrono::seconds(4));
    const QStringList sources {m_samples[0], m_samples[1], m_samples[0]};
    const int startsBefore = session.startCount();

    for (qsizetype i = 0; i < sources.size(); ++i) {
        auto deck = session.open(sources[i]);
        if (i == 0) {
            const qint64 pid = session.officePid();
            QVERIFY(pid > 0);
            QCOMPARE(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
        }
        QVERIFY(replaceEverywhere(*deck, QStringLiteral("the"), QStringLiteral("THE"), true) > 0);
        const QString output = dir.filePath(QStringLiteral("%1.%2").arg(i).arg(QFileInfo(sources[i]).suffix()));
        deck->saveAs(output);
        deck->close();
        QCOMPARE(headOf(output), qm::ole2Signature());
    }
    QCOMPARE(session.startCount(), startsBefore + 1);

    auto check = session.open(dir.filePath(QStringLiteral("0.ppt")));
    const QStringList frames = allFrames(*check);
    QVERIFY2(frames.join(QLatin1Char('|')).contains(QLatin1String("Welcome to THE Garden Club")),
             qPrintable(frames.join(QLatin1Char('|'))));
}

void TestOfficeBridge::shutdownEndsTheOffice()
{
    OfficeSession& session = OfficeSession::instance();
    auto deck = session.open(m_samples[0]);
    deck->close();
    const qint64 pid = session.officePid();
    QVERIFY(pid > 0);
    OfficeSession::shutdownAll();
    QCOMPARE(session.officePid(), 0);
    QCOMPARE(::kill(static_cast<pid_t>(pid), 0), -1);
    OfficeSession::shutdownAll(); // a second call is harmless
}

// A legacy deck written by LibreOffice from a deck the test kit builds, with one long paragraph in one
// text portion. The office's cursor moves in steps of a 16-bit count, and an edit moves it from the
// portion's start: a replacement that takes the text past 32,767 characters from there must still
// land where the match is, and take away exactly the matched text. (LibreOffice splits a paragraph
// of more than about 16,000 characters when it reads a deck, so the length comes from the edit.)
void TestOfficeBridge::editsFarIntoALongPortion()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("soffice is not installed (Debian package libreoffice-impress)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString before;
    while (before.size() < 15000)
        before += QStringLiteral("lorem ipsum dolor ");
    const QString after = QStringLiteral(" sit amet, the end of a long paragraph");
    const QString paragraph = before + QStringLiteral("Zephyrmark") + after;
    const QString pptx = dir.filePath(QStringLiteral("long.pptx"));
    testkit::writeZip(
        pptx,
        testkit::deckEntries({testkit::slide(testkit::textBox(
            QStringLiteral("<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>%1</a:t></a:r></a:p>").arg(paragraph)))}));
    QProcess convert;
    convert.start(soffice,
                  {QStringLiteral("-env:UserInstallation=")
                       + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("ppt"),
                   QStringLiteral("--outdir"), dir.path(), pptx});
    QVERIFY2(convert.waitForFinished(180000) && convert.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(convert.readAllStandardError())));
    const QString ppt = dir.filePath(QStringLiteral("long.ppt"));

    auto deck = OfficeSession::instance().open(ppt);
    QCOMPARE(deck->slideCount(), 1);
    QCOMPARE(deck->text(1, 1), paragraph);
    QString wide;
    while (wide.size() < 20000)
        wide += QStringLiteral("wide ");
    QCOMPARE(deck->replace(1, 1, QStringLiteral("zephyrmark"), wide, false), 1);
    // The office keeps a paragraph to about 16,000 characters by splitting it: the breaks it adds
    // aside, the text reads as the edit made.
    const auto edited = [&deck] { return deck->text(1, 1).remove(QChar(u'\r')); };
    QCOMPARE(edited(), before + wide + after);
    // Another edit behind the long one, in the paragraphs the office split off.
    QCOMPARE(deck->replace(1, 1, QStringLiteral("sit amet"), QStringLiteral("one two"), true), 1);
    QCOMPARE(edited(), before + wide + QStringLiteral(" one two, the end of a long paragraph"));
    deck->close();
}

QTEST_GUILESS_MAIN(TestOfficeBridge)
#include "test_office_bridge.moc"
