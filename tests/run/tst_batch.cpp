/*
 * Runs the batch command-line program as a child process and checks its exit code, its standard
 * output and error, and the files it leaves behind. runBatch starts the program with the given
 * arguments and collects the results. entries lists a folder so each test can assert exactly which
 * files were written. Exit code 2 marks a usage error, 1 a run in which some file failed, and 0
 * full success. Expected counts are computed independently with frameTexts, occurrences and
 * someWord.
 */
#include "Corpus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One finished run; code stays -1 when the program timed out or crashed, so any exit-code
// comparison then fails.
struct Result
{
    int code = -1;
    QString out;
    QString err;
};

Result runBatch(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QM_BATCH_PROGRAM), args);
    Result r;
    // Waits up to 120 seconds; on a timeout or abnormal exit, r comes back with code -1 and empty
    // output.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList entries(const QString& dir)
{
    // Every name in the folder, hidden ones included and sorted by name, so a run's leftovers can
    // be compared exactly.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void usageErrors_data();
    void usageErrors();
    void replacesIntoAnOutputFolder();
    void besideNeverOverwritesAListedFile();
    void failedFileGivesExitOne();
    void jsonSummary();
    void setsFileAppliesPairsInOrder();
};

void TestBatch::usageErrors_data()
{
    QTest::addColumn<QStringList>("args"); // "@" is the test's folder
    // Each row must be rejected as a usage error: no arguments, a missing or conflicting output
    // choice, no files, mixing --find with --sets, a missing sets file, an unknown option, or a
    // trailing option with no value.
    QTest::addRow("nothing") << QStringList {};
    QTest::addRow("find without replace") << QStringList {"--find", "a", "--out", "@", "@/x.pptx"};
    QTest::addRow("no output choice") << QStringList {"--find", "a", "--replace", "b", "@/x.pptx"};
    QTest::addRow("both output choices") << QStringList {"--find", "a", "--replace", "b",
                                                         "--out",  "@", "--beside",  "@/x.pptx"};
    QTest::addRow("missing output folder")
        << QStringList {"--find", "a", "--replace", "b", "--out", "@/none", "@/x.pptx"};
    QTest::addRow("no files") << QStringList {"--find", "a", "--replace", "b", "--out", "@"};
    QTest::addRow("find and sets") << QStringList {"--find", "a",       "--replace", "b",
                                                   "--sets", "@/s.txt", "--beside",  "@/x.pptx"};
    QTest::addRow("missing sets file") << QStringList {"--sets", "@/none.txt", "--beside", "@/x.pptx"};
    // --beside takes no value, so --fast is read as an option and is unknown.
    QTest::addRow("unknown option") << QStringList {"--find", "a", "--replace", "b", "--beside", "--fast", "@/x.pptx"};
    QTest::addRow("option without value") << QStringList {"--beside", "@/x.pptx", "--find"};
}

void TestBatch::usageErrors()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Puts the temporary folder in place of each "@"; the names under it, such as none and x.pptx,
    // are never created.
    for (QString& a : args)
        a.replace(u'@', dir.path());
    const Result r = runBatch(args);
    // A usage error exits with 2, prints the prefixed message and the usage text on standard
    // error, writes nothing to standard output and creates nothing in the folder.
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.startsWith(QStringLiteral("quillmere-batch: ")));
    QVERIFY(r.err.contains(QStringLiteral("Usage: quillmere-batch")));
    QVERIFY(r.out.isEmpty());
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestBatch::replacesIntoAnOutputFolder()
{
    QM_CORPUS_FILE(deck, "poi/SampleShow.pptx");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList before = frameTexts(deck);
    const QString word = someWord(before);
    // n counts non-overlapping, case-sensitive occurrences, which matches --match-case.
    const qsizetype n = occurrences(before, word);
    QVERIFY(n >= 1);

    // A trailing "/" on --out is accepted, and the output path still has a single separator before
    // the file name.
    const Result r = runBatch({"--find", word, "--replace", "Qzout", "--match-case", "--out", dir.path() + "/", deck});
    QCOMPARE(r.code, 0);
    const QString output = dir.filePath(QStringLiteral("SampleShow.pptx"));
    // One line per file: the output path, a tab, the count and "replacement", with "s" unless n is
    // 1, e.g. ".../SampleShow.pptx\t3 replacements\n".
    QCOMPARE(r.out, QStringLiteral("%1\t%2 replacement%3\n").arg(output).arg(n).arg(n == 1 ? "" : "s"));
    QCOMPARE(occurrences(frameTexts(output), QStringLiteral("Qzout")), n);
    // Only the output exists afterwards; no temporary file is left behind.
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("SampleShow.pptx")});
}

void TestBatch::besideNeverOverwritesAListedFile()
{
    QM_CORPUS_FILE(deck, "poi/SampleShow.pptx");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Two listed files: the second one is where the first one's output would go.
    const QString first = dir.filePath(QStringLiteral("talk.pptx"));
    const QString second = dir.filePath(QStringLiteral("talk_replaced.pptx"));
    QVERIFY(QFile::copy(deck, first));
    QVERIFY(QFile::copy(deck, second));
    const QString word = someWord(frameTexts(deck));

    const Result r = runBatch({"--find", word, "--replace", "Qzbeside", "--beside", first, second});
    QCOMPARE(r.code, 0);
    // The listed files are never written; both outputs land on the next free name, the last one wins.
    QCOMPARE(entries(dir.path()), (QStringList {"talk.pptx", "talk_replaced.pptx", "talk_replaced_replaced.pptx"}));
    // The SHA-256 digests match the corpus deck, so neither listed file was changed.
    QCOMPARE(digestOf(first), digestOf(deck));
    QCOMPARE(digestOf(second), digestOf(deck));
    QVERIFY(
        occurrences(frameTexts(dir.filePath(QStringLiteral("talk_replaced_replaced.pptx"))), QStringLiteral("Qzbeside"))
        >= 1);
}

void TestBatch::failedFileGivesExitOne()
{
    QM_CORPUS_FILE(deck, "poi/SampleShow.pptx");
    QM_CORPUS_FILE(broken, "corrupt/truncated.pptx");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // broken comes before deck, so its failure line comes first, and the good file is still
    // processed after it.
    const Result r = runBatch({"--find", "a", "--replace", "b", "--out", dir.path(), broken, deck});
    // Exit code 1 means at least one file failed while the others were still written.
    QCOMPARE(r.code, 1);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(broken + QStringLiteral("\tfailed: ")), qPrintable(lines[0]));
    // The prefix is broken.size() + 9 characters long, so a line longer than broken.size() + 10
    // carries a message of at least 2 characters.
    QVERIFY(lines[0].size() > broken.size() + 10);
    // A successful file's line starts with its output path, not its source path.
    QVERIFY(lines[1].startsWith(dir.filePath(QStringLiteral("SampleShow.pptx")) + u'\t'));
    // The failed file leaves nothing in the output folder.
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("SampleShow.pptx")});
}

void TestBatch::jsonSummary()
{
    QM_CORPUS_FILE(deck, "poi/SampleShow.pptx");
    QM_CORPUS_FILE(broken, "corrupt/zero-bytes.pptx");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString word = someWord(frameTexts(deck));
    // With --json, the run prints one JSON object instead of one line per file.
    const Result r = runBatch({"--json", "--find", word, "--replace", "Qzjson", "--out", dir.path(), deck, broken});
    QCOMPARE(r.code, 1);
    QJsonParseError error;
    const QJsonObject summary = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(summary.value(QStringLiteral("succeeded")).toInt(), 1);
    QCOMPARE(summary.value(QStringLiteral("failed")).toInt(), 1);
    // Elapsed time in seconds, which must be positive.
    QVERIFY(summary.value(QStringLiteral("seconds")).toDouble() > 0);
    const QJsonArray files = summary.value(QStringLiteral("files")).toArray();
    QCOMPARE(files.size(), 2);
    // Entries keep the order of the arguments: deck first, broken second.
    const QJsonObject good = files[0].toObject();
    QCOMPARE(good.value(QStringLiteral("source")).toString(), deck);
    QCOMPARE(good.value(QStringLiteral("ok")).toBool(), true);
    QCOMPARE(good.value(QStringLiteral("output")).toString(), dir.filePath(QStringLiteral("SampleShow.pptx")));
    // The reported count equals the marker occurrences read back from the written output.
    QCOMPARE(good.value(QStringLiteral("replacements")).toInt(),
             int(occurrences(frameTexts(good.value(QStringLiteral("output")).toString()), QStringLiteral("Qzjson"))));
    const QJsonObject bad = files[1].toObject();
    QCOMPARE(bad.value(QStringLiteral("ok")).toBool(), false);
    QVERIFY(!bad.value(QStringLiteral("error")).toString().isEmpty());
    // A failed entry carries an error text and no output key.
    QVERIFY(!bad.contains(QStringLiteral("output")));
}

void TestBatch::setsFileAppliesPairsInOrder()
{
    QM_CORPUS_FILE(deck, "poi/SampleShow.pptx");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList before = frameTexts(deck);
    const QString word = someWord(before);
    const qsizetype n = occurrences(before, word);
    QFile sets(dir.filePath(QStringLiteral("sets.txt")));
    QVERIFY(sets.open(QIODevice::WriteOnly));
    // A byte-order mark, CR LF ends, a line without the separator and an empty line.
    sets.write("\xEF\xBB\xBF" + word.toUtf8() + "=>Qzmid=>ignored\r\nno separator here\r\n\r\nQzmid=>Qzend\r\n");
    sets.close();
    // Made beforehand, because a missing output folder is a usage error.
    QDir(dir.path()).mkdir(QStringLiteral("out"));

    const Result r = runBatch({"--sets", sets.fileName(), "--separator", "=>", "--match-case", "--out",
                               dir.filePath(QStringLiteral("out")), deck});
    QCOMPARE(r.code, 0);
    const QStringList after = frameTexts(dir.filePath(QStringLiteral("out/SampleShow.pptx")));
    // Pairs apply in file order: word becomes Qzmid, then Qzmid becomes Qzend, so all n
    // occurrences end as Qzend and none stay Qzmid.
    QCOMPARE(occurrences(after, QStringLiteral("Qzend")), n);
    QCOMPARE(occurrences(after, QStringLiteral("Qzmid")), 0);
    QCOMPARE(occurrences(after, QStringLiteral("ignored")), 0);
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
