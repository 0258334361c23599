// Every legacy deck of the corpus: PowerPoint 97 and later decks are edited natively (the text read
// back by a reader of the tests' own and by LibreOffice, untouched pages pixel-identical, untouched
// streams byte-identical, growth bounded by the rewritten records); older ones are declined with the
// reason, encrypted and damaged ones refused.
#include "CorpusSupport.h"
#include "LegacyReader.h"
#include "legacy/LegacyDeck.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using qm::legacy::Declined;
using qm::legacy::LegacyDeck;
using qm::legacy::LegacyError;

namespace {

const QString kNew = QStringLiteral("Qzlegacy");

bool run(const QString& program, const QStringList& args, int timeoutMs, QByteArray* out = nullptr)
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

// The legacy decks of the corpus, relative paths.
QStringList legacyDecks()
{
    QStringList out;
    for (const QString& f : corpusFiles(corpusFolder()))
        if (QRegularExpression(QStringLiteral("\\.(ppt|pps|pot)$")).match(f).hasMatch())
            out << f;
    return out;
}

} // namespace

class TestLegacyCorpus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyLegacyDeckIsSorted_data();
    void everyLegacyDeckIsSorted();
    void editsInPlaceOfTheOriginal_data();
    void editsInPlaceOfTheOriginal();

private:
    // LibreOffice's PDF of source, in a folder of its own; empty when it could not be made.
    QString pdfOf(const QString& source, const QString& folder);
    QTemporaryDir m_work;
    QString m_soffice;
    QString m_pdftotext;
    QString m_pdftoppm;
};

void TestLegacyCorpus::initTestCase()
{
    QVERIFY(m_work.isValid());
    m_soffice = sofficeProgram();
    m_pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    m_pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
}

QString TestLegacyCorpus::pdfOf(const QString& source, const QString& folder)
{
    QDir().mkpath(folder);
    const QString profile = QUrl::fromLocalFile(m_work.filePath(QStringLiteral("profile"))).toString();
    if (!run(m_soffice,
             {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=") + profile,
              QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), folder, source},
             240000))
        return {};
    const QString pdf = folder + u'/' + QFileInfo(source).completeBaseName() + QStringLiteral(".pdf");
    return QFileInfo::exists(pdf) ? pdf : QString();
}

// Each legacy deck of the corpus, and what the native editor makes of it.
void TestLegacyCorpus::everyLegacyDeckIsSorted_data()
{
    QTest::addColumn<QString>("deck");
    QTest::addColumn<QString>("expected"); // "native", "declined: <words>" or "refused: <words>"
    const QHash<QString, QString> known {
        {"corrupt/pptx-named.ppt", "refused: not a readable compound file"},
        {"corrupt/truncated.ppt", "refused: not a readable compound file"},
        {"poi/clusterfuzz-testcase-minimized-POIHSLFFuzzer-6614960949821440.ppt",
         "refused: not a readable compound file"},
        {"msoffcrypto-tool/rc4cryptoapi_password.ppt", "refused: password-protected"},
        {"poi/Password_Protected-hello.ppt", "refused: password-protected"},
        {"poi/cryptoapi-proc2356.ppt", "refused: password-protected"},
        {"tika/testPPT_protected_passtika.ppt", "refused: password-protected"},
        {"poi/PPT95.ppt", "declined: PowerPoint 95 or older"},
        {"poi/pp40only.ppt", "declined: PowerPoint 4 or older"},
        {"poi/57272_corrupted_usereditatom.ppt", "declined: user edits loops"},
    };
    for (const QString& deck : legacyDecks())
        QTest::addRow("%s", qPrintable(deck)) << deck << known.value(deck, QStringLiteral("native"));
}

void TestLegacyCorpus::everyLegacyDeckIsSorted()
{
    QM_REQUIRE_CORPUS();
    QFETCH(QString, deck);
    QFETCH(QString, expected);
    const QString path = corpusFolder() + u'/' + deck;
    QString got;
    try {
        const auto d = LegacyDeck::open(path);
        got = QStringLiteral("native");
        QVERIFY(d->slideCount() > 0);
    } catch (const Declined& e) {
        got = QStringLiteral("declined: ") + e.reason();
        QVERIFY(e.description().startsWith(path + QStringLiteral(": ")));
    } catch (const LegacyError& e) {
        got = QStringLiteral("refused: ") + e.description();
        QVERIFY(e.description().startsWith(path + QStringLiteral(": ")));
    }
    const QString kind = expected.section(u':', 0, 0);
    QVERIFY2(got.startsWith(kind) && got.contains(expected.section(QStringLiteral(": "), 1)), qPrintable(got));
}

void TestLegacyCorpus::editsInPlaceOfTheOriginal_data()
{
    QTest::addColumn<QString>("deck");
    for (const QString& deck : legacyDecks()) {
        try {
            if (QFileInfo::exists(corpusFolder() + u'/' + deck) && LegacyDeck::open(corpusFolder() + u'/' + deck))
                QTest::addRow("%s", qPrintable(deck)) << deck;
        } catch (const LegacyError&) { }
    }
    if (legacyDecks().isEmpty())
        QTest::addRow("corpus") << QString();
    // Decks LibreOffice writes here from the shipped samples.
    for (const char* sample : {"Garden Club", "Quarterly Review", "Recipe Cards"})
        QTest::addRow("written by LibreOffice from %s", sample)
            << QStringLiteral("sample:") + QString::fromUtf8(sample);
}

// A word LibreOffice shows on a page is replaced in the frames of the slides; the result is read back
// by the tests' own reader and by LibreOffice, and compared page by page with the original.
void TestLegacyCorpus::editsInPlaceOfTheOriginal()
{
    QFETCH(QString, deck);
    const bool sample = deck.startsWith(QLatin1String("sample:"));
    if (!sample)
        QM_REQUIRE_CORPUS();
    if (m_soffice.isEmpty() || m_pdftotext.isEmpty() || m_pdftoppm.isEmpty())
        QSKIP("LibreOffice, pdftotext or pdftoppm is not installed");
    // No blanks: the office's profile URL must not hold one.
    const QString folder
        = m_work.filePath(QString(deck).replace(QRegularExpression(QStringLiteral("[/: ]")), QStringLiteral("_")));
    QString from = corpusFolder() + u'/' + deck;
    if (sample) {
        from = convertedByLibreOffice(sampleDeck(deck.mid(7) + QStringLiteral(".pptx")), QStringLiteral("ppt"),
                                      folder + QStringLiteral("/written"));
        QVERIFY2(!from.isEmpty(), "LibreOffice did not write the legacy deck");
    }
    const QString source = copyDeck(from, folder + QStringLiteral("/original.") + QFileInfo(from).suffix());
    QVERIFY(!source.isEmpty());
    const QString output = folder + QStringLiteral("/edited.") + QFileInfo(from).suffix();

    const legacytest::Reading before = legacytest::readDeck(source);
    QVERIFY2(before.problem.isEmpty(), qPrintable(before.problem));
    const QString originalPdf = pdfOf(source, folder + QStringLiteral("/original-pdf"));
    QVERIFY2(!originalPdf.isEmpty(), "LibreOffice did not render the original");
    QByteArray shown;
    QVERIFY(run(m_pdftotext, {originalPdf, QStringLiteral("-")}, 60000, &shown));

    // The first word of four ASCII letters LibreOffice shows that the reader finds too.
    QString word = QStringLiteral("Qzabsent");
    static const QRegularExpression words(QStringLiteral("\\b[A-Za-z]{4,}\\b"));
    for (auto it = words.globalMatch(QString::fromUtf8(shown)); it.hasNext();) {
        const QString w = it.next().captured();
        if (occurrences(before.texts, w) > 0) {
            word = w;
            break;
        }
    }

    const auto d = LegacyDeck::open(source);
    int n = 0;
    for (int i = 1; i <= d->slideCount(); ++i)
        for (int j = 1; j <= d->shapeCount(i); ++j)
            if (d->hasTextFrame(i, j))
                n += d->replace(i, j, word, kNew, {true, false});
    d->saveAs(output);
    QVERIFY(QFileInfo::exists(output));

    if (n == 0) { // nothing changed: the very same bytes
        QCOMPARE(digestOf(output), digestOf(source));
        return;
    }

    // The tests' own reader: the new word where the old one was, the original bytes kept in front.
    const legacytest::Reading after = legacytest::readDeck(output);
    QVERIFY2(after.problem.isEmpty(), qPrintable(after.problem));
    QCOMPARE(occurrences(after.texts, kNew), n);
    QCOMPARE(occurrences(after.texts, word), occurrences(before.texts, word) - n);
    QVERIFY(after.document.startsWith(before.document));

    // Only the rewritten objects (longer by the new characters, two bytes each at most), a directory of
    // them and one user edit were appended.
    qsizetype allowed
        = 8 + 8 * qsizetype(after.newest.size()) + 8 + 0x20 + n * 2 * qMax<qsizetype>(0, kNew.size() - word.size());
    for (const quint32 id : after.newest) {
        QVERIFY2(before.live.count(id), qPrintable(QStringLiteral("persist object %1 is new").arg(id)));
        allowed += legacytest::recordSize(before.document, before.live.at(id));
        QStringList texts;
        legacytest::textsIn(after.document, after.live.at(id),
                            after.live.at(id) + legacytest::recordSize(after.document, after.live.at(id)), 0, texts);
        QVERIFY2(occurrences(texts, kNew) > 0,
                 qPrintable(QStringLiteral("persist object %1 was rewritten unchanged").arg(id)));
    }
    const qsizetype growth = after.document.size() - before.document.size();
    QVERIFY2(growth <= allowed, qPrintable(QStringLiteral("grew %1 bytes, %2 allowed").arg(growth).arg(allowed)));
    QVERIFY2(QFileInfo(output).size() <= QFileInfo(source).size() + growth + 8192,
             qPrintable(QStringLiteral("file %1 -> %2").arg(QFileInfo(source).size()).arg(QFileInfo(output).size())));

    // Every other stream and every class id as it was.
    QMap<QString, QByteArray> a = legacytest::streamsOf(source);
    QMap<QString, QByteArray> b = legacytest::streamsOf(output);
    for (const char* edited : {"PowerPoint Document", "Current User"}) {
        QVERIFY(a.remove(QString::fromLatin1(edited)) && b.remove(QString::fromLatin1(edited)));
    }
    QCOMPARE(b.keys(), a.keys());
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        QVERIFY2(b.value(it.key()) == it.value(), qPrintable(it.key() + QStringLiteral(" changed")));

    // LibreOffice opens it and shows the new word; every page without it is pixel-identical.
    const QString editedPdf = pdfOf(output, folder + QStringLiteral("/edited-pdf"));
    QVERIFY2(!editedPdf.isEmpty(), "LibreOffice did not render the edited deck");
    QByteArray shownAfter;
    QVERIFY(run(m_pdftotext, {editedPdf, QStringLiteral("-")}, 60000, &shownAfter));
    QVERIFY2(QString::fromUtf8(shownAfter).contains(kNew), qPrintable(QString::fromUtf8(shownAfter).left(600)));
    const QString pngs = folder + QStringLiteral("/png");
    QDir().mkpath(pngs);
    QVERIFY(run(
        m_pdftoppm,
        {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), originalPdf, pngs + QStringLiteral("/a")},
        120000));
    QVERIFY(run(
        m_pdftoppm,
        {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), editedPdf, pngs + QStringLiteral("/b")},
        120000));
    const QStringList pagesA = QDir(pngs).entryList({QStringLiteral("a-*.png")}, QDir::Files, QDir::Name);
    const QStringList pagesB = QDir(pngs).entryList({QStringLiteral("b-*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(pagesB.size(), pagesA.size());
    int identical = 0;
    for (int i = 0; i < pagesA.size(); ++i) {
        const QImage x(pngs + u'/' + pagesA[i]);
        const QImage y(pngs + u'/' + pagesB[i]);
        if (x == y) {
            ++identical;
            continue;
        }
        QByteArray page;
        QVERIFY(run(m_pdftotext,
                    {QStringLiteral("-f"), QString::number(i + 1), QStringLiteral("-l"), QString::number(i + 1),
                     editedPdf, QStringLiteral("-")},
                    60000, &page));
        QVERIFY2(QString::fromUtf8(page).contains(kNew),
                 qPrintable(QStringLiteral("page %1 changed without a replacement on it").arg(i + 1)));
    }
    qInfo("%s: %d replaced (\"%s\"), %d of %d pages pixel-identical, document stream +%lld bytes", qPrintable(deck), n,
          qPrintable(word), identical, int(pagesA.size()), qint64(growth));
}

QTEST_GUILESS_MAIN(TestLegacyCorpus)
#include "test_legacy_corpus.moc"
