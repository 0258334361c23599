// Decks saved by the library render in LibreOffice with the new text and without the old.
#include "CorpusSupport.h"
#include "TestKit.h"

#include "presentation/Deck.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using qm::presentation::Deck;
using namespace testkit;

namespace {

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
    static const QRegularExpression word(QStringLiteral("\\b\\p{L}{5,}\\b"));
    for (const QString& p : text.directParagraphs.first()) {
        for (auto it = word.globalMatch(p); it.hasNext();) {
            const QString candidate = it.next().captured();
            if (occurrences(everything, candidate, Qt::CaseSensitive)
                == occurrences(text.directParagraphs.first(), candidate, Qt::CaseSensitive)) {
                return candidate;
            }
        }
    }
    return {};
}

bool run(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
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

private:
    QString m_pdftotext;
};

void TestLibreOffice::initTestCase()
{
    m_pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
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
    QVERIFY2(QFileInfo::exists(source), qPrintable(source));
    const QString word = wordOnlyOnFirstSlide(readDeckText(source));
    QVERIFY2(!word.isEmpty(), "no word found only on the first slide");

    auto opened = Deck::open(source);
    int replaced = 0;
    for (int i = 1; i <= opened->slideCount(); ++i) {
        for (int j = 1; j <= opened->shapeCount(i); ++j) {
            if (opened->hasTextFrame(i, j)) {
                replaced += opened->replace(i, j, word, kMarker, true);
            }
        }
    }
    QVERIFY(replaced > 0);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("saved.pptx"));
    opened->saveAs(output);

    const QString pdf = convertedByLibreOffice(output, QStringLiteral("pdf"), dir.path());
    QVERIFY2(!pdf.isEmpty(), "LibreOffice did not convert the saved deck to PDF");
    QByteArray text;
    QVERIFY(run(m_pdftotext, {pdf, QStringLiteral("-")}, 60000, &text));
    const QString rendered = QString::fromUtf8(text);
    QVERIFY2(rendered.contains(kMarker), qPrintable(rendered.left(500)));
    QVERIFY2(!rendered.contains(word), qPrintable(word + QLatin1String(" is still rendered")));
}

QTEST_GUILESS_MAIN(TestLibreOffice)
#include "test_presentation_libreoffice.moc"
