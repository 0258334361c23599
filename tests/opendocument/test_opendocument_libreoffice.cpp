// Decks LibreOffice writes from the shipped samples: edited natively, read back by the kit's reader and
// rendered by LibreOffice, every page without the replacement pixel-identical to the original's.

#include "CorpusSupport.h"
#include "OdfKit.h"

#include "run/Engine.h"
#include "run/NativeAutomation.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;

namespace {

// Converts a shipped PPTX sample with LibreOffice to a package (.odp) or flat (.fodp) deck,
// replaces kOld with kNew through run::ReplaceInPresentation, and checks the result twice. First,
// odfkit's reader must return the original texts with only the word replaced, and the reported
// count must equal the occurrences found. Then LibreOffice renders both decks to PDF, pdftoppm
// rasterises every page, and any page whose pixels differ must show kNew according to pdftotext.
// initTestCase finds the tools once and skips the test without them, except when CI is "true",
// where it fails instead.
const QString kOld = QStringLiteral("Region");
const QString kNew = QStringLiteral("Zephyrland");

// Waits up to timeoutMs. On a timeout it kills the process and waits again so the child is reaped
// before returning false. Only standard output is captured, and only when out is given. Success
// needs a normal exit with code 0.
bool runTool(const QString& program, const QStringList& args, int timeoutMs, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QMap<QString, QStringList> textsOf(const QString& path)
{
    // Chooses the reader by extension: .fodp is a single flat file, anything else is read as a
    // package.
    return path.endsWith(u".fodp"_qs) ? odfkit::flatTexts(path) : odfkit::packageTexts(path);
}

} // namespace

class TestOpenDocumentLibreOffice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rendersAsBefore_data();
    void rendersAsBefore();

private:
    // Shared by both data rows. Each row works in a subfolder named after its format, so the two
    // rows never overwrite each other's files.
    QTemporaryDir m_work;
    QString m_pdftotext;
    QString m_pdftoppm;
};

void TestOpenDocumentLibreOffice::initTestCase()
{
    QVERIFY(m_work.isValid());
    m_pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    m_pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // A missing tool makes the test skip locally but fail when the CI variable is exactly "true".
    if (sofficeProgram().isEmpty() || m_pdftotext.isEmpty() || m_pdftoppm.isEmpty()) {
        if (qEnvironmentVariable("CI") == u"true")
            QFAIL("LibreOffice and poppler-utils are needed (scripts/setup installs them)");
        QSKIP("LibreOffice or poppler-utils is not installed");
    }
}

void TestOpenDocumentLibreOffice::rendersAsBefore_data()
{
    QTest::addColumn<QString>("format");
    QTest::addRow("package") << "odp";
    QTest::addRow("flat") << "fodp";
}

void TestOpenDocumentLibreOffice::rendersAsBefore()
{
    QFETCH(QString, format);
    const QString folder = m_work.filePath(format);
    QVERIFY(QDir().mkpath(folder));
    const QString source = convertedByLibreOffice(sampleDeck(QStringLiteral("Quarterly Review.pptx")), format, folder);
    QVERIFY2(!source.isEmpty(), "LibreOffice did not convert the sample");
    const QString output = folder + QStringLiteral("/edited/") + QFileInfo(source).fileName();
    QVERIFY(QDir().mkpath(QFileInfo(output).path()));

    run::NativeAutomation automation;
    run::ReplaceOptions options;
    // The options are callables, and these return fixed values: case must match, and partial words
    // are allowed.
    options.matchCase = [] { return true; };
    options.wholeWords = [] { return false; };
    options.scope = presentation::everyPlace();
    QString written = output;
    const int count = run::ReplaceInPresentation(automation, source, kOld, kNew, written, options);
    QVERIFY(count > 0);

    // The kit's reader: every text as before with the word replaced, nothing else.
    const auto before = textsOf(source);
    const auto after = textsOf(output);
    QVERIFY(!after.contains(u"error"_qs));
    // The edited deck must not yield an "error" entry, and its keys must equal the original's, so
    // no kind of text appeared or vanished.
    QCOMPARE(after.keys(), before.keys());
    int seen = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QStringList expected;
        for (const QString& paragraph : it.value()) {
            // seen counts non-overlapping occurrences in the original, and QString::replace builds
            // the expected text. For example, a paragraph "Region Region" adds 2 to seen. The
            // engine's count must equal this total.
            seen += int(paragraph.count(kOld));
            expected << QString(paragraph).replace(kOld, kNew);
        }
        QCOMPARE(after.value(it.key()), expected);
    }
    QCOMPARE(count, seen);

    // LibreOffice opens it and shows the new word; every page without it is pixel-identical.
    const QString originalPdf = convertedByLibreOffice(source, QStringLiteral("pdf"), folder + QStringLiteral("/a"));
    const QString editedPdf = convertedByLibreOffice(output, QStringLiteral("pdf"), folder + QStringLiteral("/b"));
    QVERIFY2(!originalPdf.isEmpty() && !editedPdf.isEmpty(), "LibreOffice did not render the decks");
    QByteArray shown;
    QVERIFY(runTool(m_pdftotext, {editedPdf, QStringLiteral("-")}, 60000, &shown));
    QVERIFY2(QString::fromUtf8(shown).contains(kNew), shown.left(600).constData());
    const QString pngs = folder + QStringLiteral("/png");
    QVERIFY(QDir().mkpath(pngs));
    // Both PDFs are rasterised at 40 dpi into one folder, with prefixes a and b. pdftoppm numbers
    // the pages after the prefix, so sorting by name pairs page i of the original with page i of
    // the edited deck.
    for (const auto& [pdf, prefix] : {std::pair {originalPdf, u"a"_qs}, std::pair {editedPdf, u"b"_qs}})
        QVERIFY(runTool(m_pdftoppm, {u"-r"_qs, u"40"_qs, u"-png"_qs, pdf, pngs + u'/' + prefix}, 120000));
    const QStringList pagesA = QDir(pngs).entryList({u"a-*.png"_qs}, QDir::Files, QDir::Name);
    const QStringList pagesB = QDir(pngs).entryList({u"b-*.png"_qs}, QDir::Files, QDir::Name);
    // More than one page is needed, or no page could stay unchanged.
    QVERIFY(pagesA.size() > 1);
    QCOMPARE(pagesB.size(), pagesA.size());
    int identical = 0;
    for (int i = 0; i < pagesA.size(); ++i) {
        // QImage equality compares the decoded pixels. A page that differs passes only if
        // pdftotext, run on that 1-based page alone, shows kNew.
        if (QImage(pngs + u'/' + pagesA[i]) == QImage(pngs + u'/' + pagesB[i])) {
            ++identical;
            continue;
        }
        QByteArray page;
        QVERIFY(runTool(m_pdftotext,
                        {u"-f"_qs, QString::number(i + 1), u"-l"_qs, QString::number(i + 1), editedPdf, u"-"_qs}, 60000,
                        &page));
        QVERIFY2(QString::fromUtf8(page).contains(kNew),
                 qPrintable(QStringLiteral("page %1 changed without a replacement on it").arg(i + 1)));
    }
    // At least one page must stay pixel-identical, which shows the edit did not disturb pages that
    // had no match.
    QVERIFY2(identical > 0, "no page stayed as it was");
}

QTEST_GUILESS_MAIN(TestOpenDocumentLibreOffice)
#include "test_opendocument_libreoffice.moc"
