#include "CorpusSupport.h"
#include "ProgramRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

ProgramResult runBatch(const QStringList& args)
{
    return runProgram(QStringLiteral(QM_BATCH_PROGRAM), args);
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void usageErrors_data();
    void usageErrors();
    void reportsEveryFile_data();
    void reportsEveryFile();
    void besideNeverOverwritesAListedFile();
    void setsFileAppliesPairsInOrder();
};

void TestBatch::usageErrors_data()
{
    QTest::addColumn<QStringList>("args"); // "@" is the test's folder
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
    QTest::addRow("unknown option") << QStringList {"--find", "a", "--replace", "b", "--beside", "--fast", "@/x.pptx"};
    QTest::addRow("option without value") << QStringList {"--beside", "@/x.pptx", "--find"};
}

void TestBatch::usageErrors()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (QString& a : args)
        a.replace(u'@', dir.path());
    const ProgramResult r = runBatch(args);
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.startsWith(QStringLiteral("quillmere-batch: ")));
    QVERIFY(r.err.contains(QStringLiteral("Usage: quillmere-batch")));
    QVERIFY(r.out.isEmpty());
    QVERIFY(entriesOf(dir.path()).isEmpty());
}

void TestBatch::reportsEveryFile_data()
{
    QTest::addColumn<QStringList>("decks"); // shipped samples by name; "<truncated>" and "<empty>" are broken decks
    QTest::addColumn<QString>("find"); // replaced with match case by "Qzout"
    QTest::addColumn<bool>("json");
    QTest::addRow("one deck") << QStringList {"Quarterly Review.pptx"} << "the" << false;
    QTest::addRow("one replacement") << QStringList {"Garden Club.pptx"} << "Garden" << false;
    QTest::addRow("a broken deck first") << QStringList {"<truncated>", "Recipe Cards.pptx"} << "the" << false;
    QTest::addRow("json, one deck") << QStringList {"Quarterly Review.pptx"} << "the" << true;
    QTest::addRow("json, a broken deck last") << QStringList {"Recipe Cards.pptx", "<empty>"} << "the" << true;
}

// Each file's outcome, in list order: on standard output one line per file, or with --json one summary;
// exit 1 when a file failed. Only the replaced decks land in the output folder.
void TestBatch::reportsEveryFile()
{
    QFETCH(QStringList, decks);
    QFETCH(QString, find);
    QFETCH(bool, json);
    QTemporaryDir in;
    QTemporaryDir dir;
    QVERIFY(in.isValid() && dir.isValid());
    QStringList sources;
    for (const QString& d : decks) {
        const QString source = in.filePath(d == "<truncated>" ? "broken.pptx" : d == "<empty>" ? "empty.pptx" : d);
        if (d == "<truncated>")
            QVERIFY(!truncatedCopy(sampleDeck(QStringLiteral("Recipe Cards.pptx")), source).isEmpty());
        else if (d == "<empty>")
            QVERIFY(QFile(source).open(QIODevice::WriteOnly));
        else
            QVERIFY(!copyDeck(sampleDeck(d), source).isEmpty());
        sources.append(source);
    }
    const auto broken = [&](int i) { return decks[i].startsWith(u'<'); };

    QStringList args {"--find", find, "--replace", "Qzout", "--match-case", "--out", dir.path() + "/"};
    if (json)
        args.prepend("--json");
    const ProgramResult r = runBatch(args + sources);

    int failed = 0;
    QStringList outputs;
    for (int i = 0; i < sources.size(); ++i) {
        if (broken(i))
            ++failed;
        else
            outputs.append(QFileInfo(sources[i]).fileName());
    }
    QCOMPARE(r.code, failed ? 1 : 0);
    QCOMPARE(entriesOf(dir.path()), outputs);

    QJsonArray files;
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    if (json) {
        QJsonParseError error;
        const QJsonObject summary = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(summary.value(QStringLiteral("succeeded")).toInt(), sources.size() - failed);
        QCOMPARE(summary.value(QStringLiteral("failed")).toInt(), failed);
        QVERIFY(summary.value(QStringLiteral("seconds")).toDouble() > 0);
        files = summary.value(QStringLiteral("files")).toArray();
        QCOMPARE(files.size(), sources.size());
    } else {
        QVERIFY(r.out.endsWith(u'\n'));
        QCOMPARE(lines.size(), sources.size());
    }
    for (int i = 0; i < sources.size(); ++i) {
        const QString output = dir.filePath(QFileInfo(sources[i]).fileName());
        if (broken(i)) {
            if (json) {
                const QJsonObject bad = files[i].toObject();
                QCOMPARE(bad.value(QStringLiteral("source")).toString(), sources[i]);
                QCOMPARE(bad.value(QStringLiteral("ok")).toBool(), false);
                QVERIFY(!bad.value(QStringLiteral("error")).toString().isEmpty());
                QVERIFY(!bad.contains(QStringLiteral("output")));
            } else {
                QVERIFY2(lines[i].startsWith(sources[i] + QStringLiteral("\tfailed: ")), qPrintable(lines[i]));
                QVERIFY(lines[i].size() > sources[i].size() + 10);
            }
            continue;
        }
        const int n = occurrences(frameTexts(sources[i]), find);
        QVERIFY(n >= 1);
        QCOMPARE(occurrences(frameTexts(output), QStringLiteral("Qzout")), n);
        if (json) {
            const QJsonObject good = files[i].toObject();
            QCOMPARE(good.value(QStringLiteral("source")).toString(), sources[i]);
            QCOMPARE(good.value(QStringLiteral("ok")).toBool(), true);
            QCOMPARE(good.value(QStringLiteral("output")).toString(), output);
            QCOMPARE(good.value(QStringLiteral("replacements")).toInt(), n);
        } else {
            QCOMPARE(lines[i], QStringLiteral("%1\t%2 replacement%3").arg(output).arg(n).arg(n == 1 ? "" : "s"));
        }
    }
}

void TestBatch::besideNeverOverwritesAListedFile()
{
    const QString deck = sampleDeck(QStringLiteral("Quarterly Review.pptx"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Two listed files: the second one is where the first one's output would go.
    const QString first = copyDeck(deck, dir.filePath(QStringLiteral("talk.pptx")));
    const QString second = copyDeck(deck, dir.filePath(QStringLiteral("talk_replaced.pptx")));
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    const QString word = someWord(frameTexts(deck));

    const ProgramResult r = runBatch({"--find", word, "--replace", "Qzbeside", "--beside", first, second});
    QCOMPARE(r.code, 0);
    // The listed files are never written; both outputs land on the next free name, the last one wins.
    QCOMPARE(entriesOf(dir.path()), (QStringList {"talk.pptx", "talk_replaced.pptx", "talk_replaced_replaced.pptx"}));
    QCOMPARE(digestOf(first), digestOf(deck));
    QCOMPARE(digestOf(second), digestOf(deck));
    QVERIFY(
        occurrences(frameTexts(dir.filePath(QStringLiteral("talk_replaced_replaced.pptx"))), QStringLiteral("Qzbeside"))
        >= 1);
}

void TestBatch::setsFileAppliesPairsInOrder()
{
    const QString deck = sampleDeck(QStringLiteral("Quarterly Review.pptx"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList before = frameTexts(deck);
    const QString word = QStringLiteral("the");
    const int n = occurrences(before, word);
    QVERIFY(n >= 2);
    QFile sets(dir.filePath(QStringLiteral("sets.txt")));
    QVERIFY(sets.open(QIODevice::WriteOnly));
    // A byte-order mark, CR LF ends, a line without the separator and an empty line.
    sets.write("\xEF\xBB\xBF" + word.toUtf8() + "=>Qzmid=>ignored\r\nno separator here\r\n\r\nQzmid=>Qzend\r\n");
    sets.close();
    QDir(dir.path()).mkdir(QStringLiteral("out"));

    const ProgramResult r = runBatch({"--sets", sets.fileName(), "--separator", "=>", "--match-case", "--out",
                                      dir.filePath(QStringLiteral("out")), deck});
    QCOMPARE(r.code, 0);
    const QStringList after = frameTexts(dir.filePath(QStringLiteral("out/Quarterly Review.pptx")));
    QCOMPARE(occurrences(after, QStringLiteral("Qzend")), n);
    QCOMPARE(occurrences(after, QStringLiteral("Qzmid")), 0);
    QCOMPARE(occurrences(after, QStringLiteral("ignored")), 0);
}

QTEST_GUILESS_MAIN(TestBatch)
#include "test_batch.moc"
