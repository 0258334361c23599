// Every legacy deck of the corpus: PowerPoint 97 and later decks are edited natively and saved whole
// (the text read back by a reader of the tests' own and by LibreOffice, only live records in the
// document stream and the replaced word nowhere in it, untouched pages pixel-identical, untouched
// streams byte-identical, five saves no larger than one); older ones are declined with the reason,
// encrypted and damaged ones refused.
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
    void savedWholeAndShownAlike_data();
    void savedWholeAndShownAlike();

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

void TestLegacyCorpus::savedWholeAndShownAlike_data()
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
// by the tests' own reader and by LibreOffice, compared page by page with the original, and saved four
// times more.
void TestLegacyCorpus::savedWholeAndShownAlike()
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

    // The first word of four ASCII letters LibreOffice shows that the reader finds too; rather one that
    // lives only in the text of the slides' frames, found as often there as anywhere in the live
    // records (not in a file property, a shape's name, a master), so that it can be gone from the
    // document stream. Other streams are not searched: a word may live in them too (a title in the
    // summary information), and they are kept as they are.
    const auto d = LegacyDeck::open(source);
    QStringList frames;
    for (int i = 1; i <= d->slideCount(); ++i)
        for (int j = 1; j <= d->shapeCount(i); ++j)
            if (d->hasTextFrame(i, j))
                frames << d->text(i, j);
    QByteArray live; // every live record of the original once
    std::set<quint32> offsets;
    for (const auto& [id, offset] : before.live)
        if (offsets.insert(offset).second)
            live += legacytest::objectBytes(before, id);
    QString word = QStringLiteral("Qzabsent");
    bool onlyInFrames = false;
    static const QRegularExpression words(QStringLiteral("\\b[A-Za-z]{4,}\\b"));
    for (auto it = words.globalMatch(QString::fromUtf8(shown)); it.hasNext();) {
        const QString w = it.next().captured();
        const int found = occurrences(before.texts, w);
        const bool only = found > 0 && occurrences(frames, w) == found && legacytest::timesFound(live, w) == found;
        if (found > 0 && word == QLatin1String("Qzabsent"))
            word = w;
        if (only) {
            word = w;
            onlyInFrames = true;
            break;
        }
    }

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

    // The tests' own reader: the new word where the old one was; only the live objects, one persist
    // directory and one user edit; the objects without a replacement byte for byte as they were.
    const legacytest::Reading after = legacytest::readDeck(output);
    const QString whole = legacytest::fullSaveProblem(before, after);
    QVERIFY2(whole.isEmpty(), qPrintable(whole));
    QCOMPARE(occurrences(after.texts, kNew), n);
    QCOMPARE(occurrences(after.texts, word), occurrences(before.texts, word) - n);
    for (const auto& [id, offset] : after.live) {
        QStringList texts;
        legacytest::textsIn(after.document, offset, offset + legacytest::recordSize(after.document, offset), 0, texts);
        if (occurrences(texts, kNew) == 0)
            QVERIFY2(legacytest::objectBytes(after, id) == legacytest::objectBytes(before, id),
                     qPrintable(QStringLiteral("persist object %1 changed without a replacement").arg(id)));
    }
    if (onlyInFrames)
        QVERIFY2(legacytest::timesFound(after.document, word) == 0,
                 qPrintable(word + QStringLiteral(" is left in the document stream")));
    const qsizetype growth = after.document.size() - before.document.size();
    QVERIFY2(QFileInfo(output).size()
                 <= QFileInfo(source).size() + 8192 + n * 2 * qMax<qsizetype>(0, kNew.size() - word.size()),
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

    // Four saves more, back and forth: each within 2 % of the one two before it (the same text), the
    // fifth within 2 % of the first and its document stream the same bytes.
    QList<qint64> sizes {QFileInfo(output).size()};
    QString current = output;
    for (int pass = 2; pass <= 5; ++pass) {
        const bool back = pass % 2 == 0;
        const auto again = LegacyDeck::open(current);
        int m = 0;
        for (int i = 1; i <= again->slideCount(); ++i)
            for (int j = 1; j <= again->shapeCount(i); ++j)
                if (again->hasTextFrame(i, j))
                    m += again->replace(i, j, back ? kNew : word, back ? word : kNew, {true, false});
        QCOMPARE(m, n);
        const QString next = folder + QStringLiteral("/pass%1.").arg(pass) + QFileInfo(from).suffix();
        again->saveAs(next);
        sizes << QFileInfo(next).size();
        current = next;
    }
    QStringList passes;
    for (const qint64 size : sizes)
        passes << QString::number(size);
    for (int k = 2; k < sizes.size(); ++k)
        QVERIFY2(qAbs(sizes[k] - sizes[k - 2]) * 50 <= sizes[k - 2], qPrintable(passes.join(u' ')));
    QVERIFY2(qAbs(sizes[4] - sizes[0]) * 50 <= sizes[0], qPrintable(passes.join(u' ')));
    QCOMPARE(legacytest::readDeck(current).document, after.document);

    qInfo("%s: %d replaced (\"%s\"%s), %d of %d pages pixel-identical, document stream %+lld bytes, file %lld -> "
          "five passes %s",
          qPrintable(deck), n, qPrintable(word), onlyInFrames ? ", gone from the document stream" : "", identical,
          int(pagesA.size()), qint64(growth), qint64(QFileInfo(source).size()), qPrintable(passes.join(u' ')));
}

QTEST_GUILESS_MAIN(TestLegacyCorpus)
#include "test_legacy_corpus.moc"
