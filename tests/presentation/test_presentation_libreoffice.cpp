// Decks saved by the library render in LibreOffice with the new text and without the old.
#include "CorpusSupport.h"
#include "TestKit.h"

#include "presentation/Deck.h"
#include "presentation/Scope.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using qm::presentation::Deck;
using namespace testkit;

namespace {

// Checks end to end that a deck saved after a replacement shows the marker and not the replaced
// word once LibreOffice renders it. Each test reads a deck's text with the kit's readers, picks a
// word found in only one region, replaces it through Deck, saves to a temporary folder, converts
// the copy to PDF with soffice and extracts the PDF's text with pdftotext. initTestCase must find
// both programs first; without them every test is skipped. The second test repeats this for
// tables, groups and SmartArt, with a separate marker for each region.
const QString kMarker = QStringLiteral("Zorblaxian");

// A word of five letters or more that occurs in the first slide's direct frames and nowhere else.
QString wordOnlyOnFirstSlide(const DeckText& text)
{
    if (text.directParagraphs.isEmpty()) {
        return {};
    }
    QStringList everything = text.otherTexts;
    for (const QStringList& paragraphs : text.directParagraphs) {
        everything << paragraphs;
    }
    // The pattern takes runs of four or more letters between word boundaries, so "Q3" or "and"
    // never become candidates.
    static const QRegularExpression word(QStringLiteral("\\b\\p{L}{4,}\\b"));
    for (const QString& p : text.directParagraphs.first()) {
        for (auto it = word.globalMatch(p); it.hasNext();) {
            const QString candidate = it.next().captured();
            // everything also holds the first slide's paragraphs, so the two counts are equal only
            // when the other slides and texts add nothing; the first such candidate in paragraph
            // order wins.
            if (occurrences(everything, candidate, Qt::CaseSensitive)
                == occurrences(text.directParagraphs.first(), candidate, Qt::CaseSensitive)) {
                return candidate;
            }
        }
    }
    // No candidate qualifies: the empty result makes the caller's QVERIFY fail instead of
    // replacing nothing.
    return {};
}

// A word of four letters or more in the place's paragraphs that no text outside the places holds; "" if none.
QString wordOfPlace(const PlaceText& text, const QString& place)
{
    // Unlike the pattern above there are no word boundaries here, so a candidate may be the inner
    // letters of a longer word.
    static const QRegularExpression word(QStringLiteral("\\p{L}{4,}"));
    for (const QString& p : text.paragraphs.value(place)) {
        for (auto it = word.globalMatch(p); it.hasNext();) {
            const QString candidate = it.next().captured();
            if (occurrences(text.outside, candidate) == 0) {
                return candidate;
            }
        }
    }
    return {};
}

// Runs a program to completion and, if asked, hands back its standard output; true only for a
// normal exit with code 0 within timeoutMs.
bool run(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // On timeout the process is killed and waited for before returning false, and output is left
    // untouched.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TestLibreOffice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savedDeckRendersNewText_data();
    void savedDeckRendersNewText();
    void everyPlaceRendersNewText_data();
    void everyPlaceRendersNewText();

private:
    // Full path of pdftotext, set by initTestCase; the tests rely on initTestCase having skipped
    // them when it is empty.
    QString m_pdftotext;
};

void TestLibreOffice::initTestCase()
{
    m_pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // QSKIP in initTestCase skips every test function of the class, so no test runs without both
    // programs.
    if (sofficeProgram().isEmpty() || m_pdftotext.isEmpty()) {
        QSKIP("LibreOffice (soffice) or pdftotext is not installed: the rendering check needs both "
              "(Debian packages libreoffice-impress and poppler-utils)");
    }
}

void TestLibreOffice::savedDeckRendersNewText_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("fromCorpus"); // the corpus rows skip (or fail under CI) without the corpus
    QTest::addRow("shipped sample") << sampleDeck(QStringLiteral("Quarterly Review.pptx")) << false;
    QTest::addRow("corpus LibreOffice-written deck") << corpusFolder() + "/libreoffice/lo-observatory.pptx" << true;
    QTest::addRow("corpus PowerPoint-written deck") << corpusFolder() + "/poi/SampleShow.pptx" << true;
    QTest::addRow("corpus ISO Strict deck") << corpusFolder() + "/openxml-sdk/main_bodyPr_rtlCol.pptx" << true;
}

void TestLibreOffice::savedDeckRendersNewText()
{
    QFETCH(QString, source);
    QFETCH(bool, fromCorpus);
    if (fromCorpus) {
        QM_REQUIRE_FILE(source);
    }
    // The shipped sample gets no skip: if it is absent the test fails here.
    QVERIFY2(QFileInfo::exists(source), qPrintable(source));
    const QString word = wordOnlyOnFirstSlide(readDeckText(source));
    QVERIFY2(!word.isEmpty(), "no word found only on the first slide");

    auto opened = Deck::open(source);
    int replaced = 0;
    // Slides and shapes are numbered from 1, so both loops run up to and including the count.
    for (int i = 1; i <= opened->slideCount(); ++i) {
        for (int j = 1; j <= opened->shapeCount(i); ++j) {
            if (opened->hasTextFrame(i, j)) {
                replaced += opened->replace(i, j, word, kMarker, true);
            }
        }
    }
    // Without at least one replacement the absence check below would pass for the wrong reason.
    QVERIFY(replaced > 0);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("saved.pptx"));
    opened->saveAs(output);

    const QString pdf = convertedByLibreOffice(output, QStringLiteral("pdf"), dir.path());
    QVERIFY2(!pdf.isEmpty(), "LibreOffice did not convert the saved deck to PDF");
    QByteArray text;
    // The "-" output argument makes pdftotext write the text to standard output, which run
    // collects.
    QVERIFY(run(m_pdftotext, {pdf, QStringLiteral("-")}, 60000, &text));
    const QString rendered = QString::fromUtf8(text);
    QVERIFY2(rendered.contains(kMarker), qPrintable(rendered.left(500)));
    // The word appears only in the first slide's frames and every frame was edited, so any
    // remaining rendered copy means a replacement did not reach the saved output.
    QVERIFY2(!rendered.contains(word), qPrintable(word + QLatin1String(" is still rendered")));
}

void TestLibreOffice::everyPlaceRendersNewText_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("places"); // where a word of the deck is only there
    const auto deck = [](const char* name) { return corpusFolder() + u'/' + QLatin1String(name); };
    QTest::addRow("LibreOffice-written, tables and groups")
        << deck("libreoffice/lo-observatory.pptx") << QStringList {"tables", "groups"};
    QTest::addRow("PowerPoint-written, groups and SmartArt")
        << deck("tika/testPPT_groups.pptx") << QStringList {"groups", "smartart"};
    QTest::addRow("PowerPoint-written, tables") << deck("poi/shapes.pptx") << QStringList {"tables"};
}

// Every place in scope: a word of each place (tables, groups, SmartArt), each replaced by a marker of its
// own, is rendered new by LibreOffice and no longer old.
void TestLibreOffice::everyPlaceRendersNewText()
{
    QFETCH(QString, source);
    QFETCH(QStringList, places);
    QM_REQUIRE_FILE(source);
    const PlaceText text = readPlaceText(source);
    QVERIFY(text.ok);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("saved.pptx"));
    auto deck = Deck::open(source);
    QStringList words;
    QStringList markers;
    for (const QString& place : places) {
        const QString word = wordOfPlace(text, place);
        QVERIFY2(!word.isEmpty(), qPrintable(QLatin1String("no word only in the ") + place));
        // For example, "tables" gives "QzTAB" and "smartart" gives "QzSMA"; a separate marker per
        // place shows which place failed to render.
        const QString marker = QLatin1String("Qz") + place.left(3).toUpper(); // short: table cells wrap long words
        // The word is also replaced in the slides' own frames, which replaceInPlaces does not
        // count, so no copy of it stays rendered from a direct frame.
        for (int i = 1; i <= deck->slideCount(); ++i) {
            for (int j = 1; j <= deck->shapeCount(i); ++j) {
                if (deck->hasTextFrame(i, j)) {
                    deck->replace(i, j, word, marker, true);
                }
            }
        }
        const auto counts = deck->replaceInPlaces(qm::presentation::everyPlace(), word, marker, true);
        // Checks that the places themselves were reached, not only the direct frames.
        QVERIFY(counts.total() > 0);
        words << word;
        markers << marker;
    }
    deck->saveAs(output);

    const QString pdf = convertedByLibreOffice(output, QStringLiteral("pdf"), dir.path());
    QVERIFY2(!pdf.isEmpty(), "LibreOffice did not convert the saved deck to PDF");
    QByteArray rendered;
    QVERIFY(run(m_pdftotext, {pdf, QStringLiteral("-")}, 60000, &rendered));
    const QString shown = QString::fromUtf8(rendered);
    // words and markers were filled in parallel, so index i pairs each place's word with its own
    // marker.
    for (qsizetype i = 0; i < words.size(); ++i) {
        QVERIFY2(shown.contains(markers[i]),
                 qPrintable(markers[i] + QLatin1String(" not rendered: ") + shown.left(800)));
        QVERIFY2(!shown.contains(words[i]), qPrintable(words[i] + QLatin1String(" is still rendered")));
    }
}

QTEST_GUILESS_MAIN(TestLibreOffice)
#include "test_presentation_libreoffice.moc"
