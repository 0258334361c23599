#include "CorpusSupport.h"
#include "ProgramRun.h"
#include "TestKit.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

ProgramResult runBatch(const QStringList& args)
{
    return runProgram(QStringLiteral(QM_BATCH_PROGRAM), args);
}

// Whole-word occurrences of word in texts: neither neighbour is a letter, mark, digit or "_" (the
// text's ends count as non-word), left to right without overlaps, as a person counts them.
int wholeWords(const QStringList& texts, const QString& word, Qt::CaseSensitivity cs)
{
    const auto isWord
        = [](QChar c) { return c.isLetterOrNumber() || c.isMark() || c.category() == QChar::Punctuation_Connector; };
    int count = 0;
    for (const QString& text : texts) {
        for (qsizetype at = text.indexOf(word, 0, cs); at >= 0;) {
            const qsizetype end = at + word.size();
            if ((at > 0 && isWord(text[at - 1])) || (end < text.size() && isWord(text[end]))) {
                at = text.indexOf(word, at + 1, cs);
                continue;
            }
            ++count;
            at = text.indexOf(word, end, cs);
        }
    }
    return count;
}

// A deck with "slide slideshow Slide" in a frame placed on the slide, "slide" in a frame inside a
// group and in a table cell.
void writePlacesDeck(const QString& path)
{
    const auto para = [](const char* text) {
        return QStringLiteral("<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>%1</a:t></a:r></a:p>").arg(QLatin1String(text));
    };
    const QString group = QStringLiteral("<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"10\" name=\"Group\"/><p:cNvGrpSpPr/>"
                                         "<p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%1</p:grpSp>")
                              .arg(testkit::textBox(para("slide"), 11));
    const QString table
        = QStringLiteral("<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"20\" name=\"Table\"/>"
                         "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/>"
                         "<a:ext cx=\"914400\" cy=\"370840\"/></p:xfrm><a:graphic><a:graphicData "
                         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblGrid>"
                         "<a:gridCol w=\"914400\"/></a:tblGrid><a:tr h=\"370840\"><a:tc><a:txBody><a:bodyPr/>"
                         "%1</a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic>"
                         "</p:graphicFrame>")
              .arg(para("slide"));
    testkit::writeZip(
        path,
        testkit::deckEntries({testkit::slide(testkit::textBox(para("slide slideshow Slide"), 2) + group + table)}));
}

// Every entry below folder, with its size and modification time: what a run that writes nothing
// leaves exactly as it was (no output, no temporary file, no folder).
QStringList treeOf(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries.append(QStringLiteral("%1 %2 %3")
                           .arg(QDir(folder).relativeFilePath(info.filePath()))
                           .arg(info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    entries.sort();
    return entries;
}

// The run's JSON summary; fails the test when it does not parse.
QJsonObject summaryOf(const ProgramResult& r)
{
    QJsonParseError error;
    const QJsonObject summary = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
    if (error.error != QJsonParseError::NoError)
        QTest::qFail(qPrintable(QStringLiteral("no JSON summary: ") + r.out + r.err), __FILE__, __LINE__);
    return summary;
}

// What a dry run must agree on with the real run, per file: the outcome and the counts per pair and
// place (the error description of a failure too); whether an output was written is the real run's.
QJsonObject countsOf(QJsonObject file)
{
    for (const char* key : {"output", "unchanged", "seconds", "note", "matches"})
        file.remove(QLatin1String(key));
    return file;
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
    void badScopeNamesThePlace_data();
    void badScopeNamesThePlace();
    void wholeWordsOnASample_data();
    void wholeWordsOnASample();
    void countsPerPairAndPlace_data();
    void countsPerPairAndPlace();
    void outputsOfOneRunNeverReplaceEachOther_data();
    void outputsOfOneRunNeverReplaceEachOther();
    void foldersAreExpandedAndMirrored_data();
    void foldersAreExpandedAndMirrored();
    void onlyChangedWritesNoUnchangedDeck_data();
    void onlyChangedWritesNoUnchangedDeck();
    void dryRunWritesNothingAndCountsAsTheRealRun_data();
    void dryRunWritesNothingAndCountsAsTheRealRun();
    void showListsEveryMatchWithItsPlace_data();
    void showListsEveryMatchWithItsPlace();
    void dryRunCountsAsTheRealRunOnTheCorpus();
    void legacyDeckIsCountedNotListed();
    void jobsGiveTheSameOutputsAndReport_data();
    void jobsGiveTheSameOutputsAndReport();
    void stopSignalLeavesOnlyWholeOutputs_data();
    void stopSignalLeavesOnlyWholeOutputs();
    void progressLineOnlyOnATerminal_data();
    void progressLineOnlyOnATerminal();
    void jsonReportsCarryTheFields_data();
    void jsonReportsCarryTheFields();
    void legacyDecksThroughAnOfficePool();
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
    QTest::addRow("folder without decks") << QStringList {"--find", "a", "--replace", "b", "--beside", "@"};
    QTest::addRow("empty extension list")
        << QStringList {"--find", "a", "--replace", "b", "--ext", "", "--beside", "@/x.pptx"};
    QTest::addRow("wildcard extension") << QStringList {"--find", "a",    "--replace", "b",
                                                        "--ext",  "ppt*", "--beside",  "@/x.pptx"};
    QTest::addRow("extension list twice")
        << QStringList {"--find", "a", "--replace", "b", "--ext", "pptx", "--ext", "ppt", "--beside", "@/x.pptx"};
    QTest::addRow("show without dry run")
        << QStringList {"--find", "a", "--replace", "b", "--show", "--beside", "@/x.pptx"};
    QTest::addRow("dry run, both output choices")
        << QStringList {"--dry-run", "--find", "a", "--replace", "b", "--out", "@", "--beside", "@/x.pptx"};
    QTest::addRow("dry run, missing output folder")
        << QStringList {"--dry-run", "--find", "a", "--replace", "b", "--out", "@/none", "@/x.pptx"};
    QTest::addRow("no jobs") << QStringList {"--find", "a", "--replace", "b", "--beside", "--jobs", "0", "@/x.pptx"};
    QTest::addRow("jobs not a number") << QStringList {"--find",   "a",      "--replace", "b",
                                                       "--beside", "--jobs", "two",       "@/x.pptx"};
    QTest::addRow("no office jobs") << QStringList {"--find",        "a",  "--replace", "b", "--beside",
                                                    "--office-jobs", "-1", "@/x.pptx"};
    QTest::addRow("json and json lines") << QStringList {"--find",   "a",      "--replace",    "b",
                                                         "--beside", "--json", "--json-lines", "@/x.pptx"};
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
    // The listed files are never written; the first output lands on the next free name, the second one
    // finds it written in this run and takes the name after it.
    QCOMPARE(entriesOf(dir.path()),
             (QStringList {"talk.pptx", "talk_replaced.pptx", "talk_replaced_replaced.pptx",
                           "talk_replaced_replaced_replaced.pptx"}));
    QCOMPARE(digestOf(first), digestOf(deck));
    QCOMPARE(digestOf(second), digestOf(deck));
    for (const char* output : {"talk_replaced_replaced.pptx", "talk_replaced_replaced_replaced.pptx"})
        QVERIFY(occurrences(frameTexts(dir.filePath(QString::fromLatin1(output))), QStringLiteral("Qzbeside")) >= 1);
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

void TestBatch::badScopeNamesThePlace_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("named"); // what the message quotes
    QTest::addRow("unknown place") << "tables,pictures"
                                   << "\"pictures\"";
    QTest::addRow("singular") << "table"
                              << "\"table\"";
    QTest::addRow("empty name in the list") << "frames,,notes"
                                            << "\"frames,,notes\"";
    QTest::addRow("empty list") << ""
                                << "\"\"";
    QTest::addRow("semicolons") << "frames;notes"
                                << "\"frames;notes\"";
}

// A wrong --scope is a usage error that names what is wrong; nothing is read or written.
void TestBatch::badScopeNamesThePlace()
{
    QFETCH(QString, scope);
    QFETCH(QString, named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ProgramResult r = runBatch({"--find", "a", "--replace", "b", "--scope", scope, "--out", dir.path(),
                                      sampleDeck(QStringLiteral("Garden Club.pptx"))});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("quillmere-batch: --scope: ")), qPrintable(r.err));
    QVERIFY2(r.err.section(u'\n', 0, 0).contains(named), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Usage: quillmere-batch")));
    QVERIFY(r.out.isEmpty());
    QVERIFY(entriesOf(dir.path()).isEmpty());
}

void TestBatch::wholeWordsOnASample_data()
{
    QTest::addColumn<QString>("deck");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("matchCase");
    QTest::addRow("in, any case") << "Garden Club.pptx"
                                  << "in" << false;
    QTest::addRow("to, match case") << "Quarterly Review.pptx"
                                    << "to" << true;
    QTest::addRow("a, any case") << "Recipe Cards.pptx"
                                 << "a" << false;
}

// --whole-words replaces the word where it stands alone and leaves it inside longer words; the report
// counts what was replaced.
void TestBatch::wholeWordsOnASample()
{
    QFETCH(QString, deck);
    QFETCH(QString, word);
    QFETCH(bool, matchCase);
    const QString source = sampleDeck(deck);
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QStringList before = frameTexts(source);
    const int alone = wholeWords(before, word, cs);
    const int inside = occurrences(before, word, cs) - alone;
    QVERIFY2(alone >= 1 && inside >= 1, "the sample no longer shows the word both alone and inside words");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList args {"--find", word, "--replace", "Qzword", "--whole-words", "--out", dir.path(), source};
    if (matchCase)
        args.prepend("--match-case");
    const ProgramResult r = runBatch(args);
    QCOMPARE(r.code, 0);
    const QString output = dir.filePath(deck);
    // Without --scope the line is as it always was.
    QCOMPARE(r.out, QStringLiteral("%1\t%2 replacement%3\n").arg(output).arg(alone).arg(alone == 1 ? "" : "s"));
    const QStringList after = frameTexts(output);
    QCOMPARE(occurrences(after, QStringLiteral("Qzword")), alone);
    QCOMPARE(wholeWords(after, word, cs), 0);
    QCOMPARE(occurrences(after, word, cs), inside);
}

void TestBatch::countsPerPairAndPlace_data()
{
    QTest::addColumn<QStringList>("options"); // besides the pairs, the output and the deck
    QTest::addColumn<bool>("sets"); // slide=>page and page=>leaf from a sets file instead of --find slide
    QTest::addColumn<QStringList>("places"); // the places reported, in order
    QTest::addColumn<QList<QList<int>>>("counts"); // per pair, per place of places
    QTest::addRow("default scope") << QStringList {} << false << QStringList {"frames"} << QList<QList<int>> {{3}};
    QTest::addRow("default scope, whole words")
        << QStringList {"--whole-words"} << false << QStringList {"frames"} << QList<QList<int>> {{2}};
    QTest::addRow("scope frames, whole words, match case")
        << QStringList {"--whole-words", "--match-case", "--scope", "frames"} << false << QStringList {"frames"}
        << QList<QList<int>> {{1}};
    QTest::addRow("default scope, sets") << QStringList {} << true << QStringList {"frames"}
                                         << QList<QList<int>> {{3}, {3}};
    QTest::addRow("tables and groups, whole words")
        << QStringList {"--whole-words", "--scope", " tables, GROUPS,frames"} << false
        << QStringList {"frames", "groups", "tables"} << QList<QList<int>> {{2, 1, 1}};
    QTest::addRow("tables alone, sets") << QStringList {"--scope", "tables"} << true << QStringList {"tables"}
                                        << QList<QList<int>> {{1}, {1}};
    QTest::addRow("all") << QStringList {"--scope", "all"} << false
                         << QStringList {"frames", "groups", "tables", "notes", "masters", "charts", "smartart"}
                         << QList<QList<int>> {{3, 1, 1, 0, 0, 0, 0}};
}

// The JSON report gives, per file, each pair with its count per place of the scope (and the total as
// before); a text line adds the counts per place when --scope is given.
void TestBatch::countsPerPairAndPlace()
{
    QFETCH(QStringList, options);
    QFETCH(bool, sets);
    QFETCH(QStringList, places);
    QFETCH(QList<QList<int>>, counts);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString deck = dir.filePath(QStringLiteral("places.pptx"));
    writePlacesDeck(deck);
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    const QString output = dir.filePath(QStringLiteral("out/places.pptx"));
    QStringList pairArgs {"--find", "slide", "--replace", "page"};
    QList<QPair<QString, QString>> pairs {{"slide", "page"}};
    if (sets) {
        QFile file(dir.filePath(QStringLiteral("sets.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("slide::page\npage::leaf\n");
        pairArgs = QStringList {"--sets", file.fileName()};
        pairs.append(qMakePair(QStringLiteral("page"), QStringLiteral("leaf")));
    }
    int total = 0;
    for (const QList<int>& pair : counts)
        for (const int n : pair)
            total += n;

    for (const bool json : {true, false}) {
        QFile::remove(output);
        QStringList args = options + pairArgs + QStringList {"--out", dir.filePath(QStringLiteral("out")), deck};
        if (json)
            args.prepend("--json");
        const ProgramResult r = runBatch(args);
        QCOMPARE(r.code, 0);
        QVERIFY(QFileInfo::exists(output));
        if (!json) {
            QStringList perPlace;
            for (int p = 0; p < places.size(); ++p) {
                int sum = 0;
                for (const QList<int>& pair : counts)
                    sum += pair[p];
                perPlace.append(QStringLiteral("%1 %2").arg(places[p]).arg(sum));
            }
            const QString suffix = options.contains(QStringLiteral("--scope"))
                ? QStringLiteral(" (%1)").arg(perPlace.join(QStringLiteral(", ")))
                : QString();
            QCOMPARE(
                r.out,
                QStringLiteral("%1\t%2 replacement%3%4\n").arg(output).arg(total).arg(total == 1 ? "" : "s", suffix));
            continue;
        }
        QJsonParseError error;
        const QJsonObject summary = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QJsonArray scope;
        for (const QString& p : places)
            scope.append(p);
        QCOMPARE(summary.value(QStringLiteral("scope")).toArray(), scope);
        QCOMPARE(summary.value(QStringLiteral("wholeWords")).toBool(),
                 options.contains(QStringLiteral("--whole-words")));
        QCOMPARE(summary.value(QStringLiteral("matchCase")).toBool(), options.contains(QStringLiteral("--match-case")));
        const QJsonObject file = summary.value(QStringLiteral("files")).toArray().at(0).toObject();
        QCOMPARE(file.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(file.value(QStringLiteral("output")).toString(), output);
        QCOMPARE(file.value(QStringLiteral("replacements")).toInt(), total);
        const QJsonArray reported = file.value(QStringLiteral("pairs")).toArray();
        QCOMPARE(reported.size(), pairs.size());
        for (int k = 0; k < pairs.size(); ++k) {
            const QJsonObject pair = reported.at(k).toObject();
            QCOMPARE(pair.keys(), (QStringList {"find", "places", "replace"}));
            QCOMPARE(pair.value(QStringLiteral("find")).toString(), pairs[k].first);
            QCOMPARE(pair.value(QStringLiteral("replace")).toString(), pairs[k].second);
            const QJsonObject perPlace = pair.value(QStringLiteral("places")).toObject();
            QCOMPARE(perPlace.size(), places.size());
            for (int p = 0; p < places.size(); ++p)
                QCOMPARE(perPlace.value(places[p]).toInt(-1), counts[k][p]);
        }
    }
    // What the scope left alone still reads "slide": the group's and the table's texts.
    const testkit::DeckText text = testkit::readDeckText(output);
    QVERIFY(text.ok);
    const int untouched
        = (places.contains(QStringLiteral("groups")) ? 0 : 1) + (places.contains(QStringLiteral("tables")) ? 0 : 1);
    QCOMPARE(occurrences(text.otherTexts, QStringLiteral("slide"), Qt::CaseInsensitive), untouched);
}

// Every file below folder (links not followed), relative to it, sorted; folders end in "/".
static QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.append(QDir(folder).relativeFilePath(path) + (it.fileInfo().isDir() ? "/" : ""));
    }
    out.sort();
    return out;
}

// Outputs sent to one place: a name written earlier in the same run counts like a listed file, so no
// output of the run replaces another; a result left by an earlier run is replaced. "a" and "b" are
// a/typical.pptx (Recipe Cards) and b/typical.pptx (Quarterly Review); outputs are relative to the
// test folder, one per listed file.
void TestBatch::outputsOfOneRunNeverReplaceEachOther_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("earlierResult"); // out/typical.pptx left by an earlier run
    QTest::addColumn<QStringList>("outputs");
    QTest::addRow("same name from two folders")
        << QStringList {"a", "b"} << false << false << QStringList {"out/typical.pptx", "out/typical_replaced.pptx"};
    QTest::addRow("the same file twice") << QStringList {"a", "a"} << false << false
                                         << QStringList {"out/typical.pptx", "out/typical_replaced.pptx"};
    QTest::addRow("the same file twice, beside")
        << QStringList {"a", "a"} << true << false
        << QStringList {"a/typical_replaced.pptx", "a/typical_replaced_replaced.pptx"};
    QTest::addRow("three of one name") << QStringList {"b", "a", "b"} << false << false
                                       << QStringList {"out/typical.pptx", "out/typical_replaced.pptx",
                                                       "out/typical_replaced_replaced.pptx"};
    QTest::addRow("an earlier result is replaced")
        << QStringList {"a"} << false << true << QStringList {"out/typical.pptx"};
    QTest::addRow("an earlier result, then two of one name")
        << QStringList {"b", "a"} << false << true << QStringList {"out/typical.pptx", "out/typical_replaced.pptx"};
}

void TestBatch::outputsOfOneRunNeverReplaceEachOther()
{
    QFETCH(QStringList, listed);
    QFETCH(bool, beside);
    QFETCH(bool, earlierResult);
    QFETCH(QStringList, outputs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = copyDeck(sampleDeck(QStringLiteral("Recipe Cards.pptx")), dir.filePath("a/typical.pptx"));
    const QString b = copyDeck(sampleDeck(QStringLiteral("Quarterly Review.pptx")), dir.filePath("b/typical.pptx"));
    QVERIFY(QDir().mkpath(dir.filePath("out")));
    if (earlierResult)
        QVERIFY(!copyDeck(sampleDeck(QStringLiteral("Garden Club.pptx")), dir.filePath("out/typical.pptx")).isEmpty());
    QStringList sources;
    for (const QString& l : listed)
        sources.append(l == "a" ? a : b);
    const QByteArray digestA = digestOf(a);
    const QByteArray digestB = digestOf(b);

    const QStringList place = beside ? QStringList {"--beside"} : QStringList {"--out", dir.filePath("out")};
    const ProgramResult r = runBatch(QStringList {"--find", "the", "--replace", "Qzclash"} + place + sources);
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString output = dir.filePath(outputs[i]);
        QVERIFY2(lines[i].startsWith(output + u'\t'), qPrintable(lines[i]));
        const int n = lines[i].section(u'\t', 1).section(u' ', 0, 0).toInt();
        QVERIFY(n >= 1);
        QCOMPARE(occurrences(frameTexts(output), QStringLiteral("Qzclash")), n);
        QCOMPARE(frameTexts(output).join(u'\n').count(QStringLiteral("the"), Qt::CaseInsensitive), 0);
        // Each output holds its own source's text with the word replaced.
        QStringList expected = frameTexts(sources[i]);
        for (QString& t : expected)
            t.replace(QStringLiteral("the"), QStringLiteral("Qzclash"), Qt::CaseInsensitive);
        QCOMPARE(frameTexts(output), expected);
    }
    QStringList expected = outputs;
    expected.removeDuplicates();
    if (!beside) {
        for (QString& e : expected)
            e = e.mid(4);
        expected.sort();
        QCOMPARE(entriesOf(dir.filePath("out")), expected);
    } else {
        QCOMPARE(entriesOf(dir.filePath("a")).size(), 1 + expected.size());
    }
    QCOMPARE(digestOf(a), digestA);
    QCOMPARE(digestOf(b), digestB);
}

// A folder FILE stands for the presentation files of its tree. The tree "in": top.pptx, x/deck.pptx,
// y/deck.pptx, y/z/deep.PPTX, linked -> ../elsewhere (holds other.pptx), loop -> . (a cycle), and what
// is left out: ~$lock.pptx, a writable .hidden.pptx, a name with a control character, notes.txt and
// x/old.pptx.bak. Outputs are relative to the test folder, in report order.
void TestBatch::foldersAreExpandedAndMirrored_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("outputs");
    const QStringList mirrored {"out/top.pptx", "out/linked/other.pptx", "out/x/deck.pptx", "out/y/deck.pptx",
                                "out/y/z/deep.PPTX"};
    QTest::addRow("default extensions") << QStringList {"--out", "@/out", "@/in"} << 0 << mirrored;
    QTest::addRow("pptx picks any letter case")
        << QStringList {"--ext", "pptx", "--out", "@/out", "@/in/"} << 0 << mirrored;
    QTest::addRow("dotted and upper-case list")
        << QStringList {"--ext", ".PPTX,ppt", "--out", "@/out", "@/in"} << 0 << mirrored;
    QTest::addRow("ppt is no prefix of pptx")
        << QStringList {"--ext", "ppt", "--out", "@/out", "@/in"} << 2 << QStringList();
    QTest::addRow("a loose file goes to the folder itself")
        << QStringList {"--out", "@/out", "@/in/x", "@/in/y/z/deep.PPTX"} << 0
        << QStringList {"out/deck.pptx", "out/deep.PPTX"};
    QTest::addRow("a subfolder argument mirrors from itself")
        << QStringList {"--out", "@/out", "@/in/y"} << 0 << QStringList {"out/deck.pptx", "out/z/deep.PPTX"};
    QTest::addRow("beside stays beside") << QStringList {"--beside", "@/in/y"} << 0
                                         << QStringList {"in/y/deck_replaced.pptx", "in/y/z/deep_replaced.PPTX"};
}

void TestBatch::foldersAreExpandedAndMirrored()
{
    QFETCH(QStringList, extra);
    QFETCH(int, code);
    QFETCH(QStringList, outputs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString garden = sampleDeck(QStringLiteral("Garden Club.pptx"));
    const QString quarterly = sampleDeck(QStringLiteral("Quarterly Review.pptx"));
    const QString recipes = sampleDeck(QStringLiteral("Recipe Cards.pptx"));
    for (const auto& [deck, name] : QList<QPair<QString, QString>> {{quarterly, "in/top.pptx"},
                                                                    {recipes, "in/x/deck.pptx"},
                                                                    {garden, "in/y/deck.pptx"},
                                                                    {quarterly, "in/y/z/deep.PPTX"},
                                                                    {recipes, "elsewhere/other.pptx"},
                                                                    {garden, "in/~$lock.pptx"},
                                                                    {garden, "in/.hidden.pptx"},
                                                                    {garden, QStringLiteral("in/bad\x01name.pptx")},
                                                                    {garden, "in/notes.txt"},
                                                                    {garden, "in/x/old.pptx.bak"}})
        QVERIFY2(!copyDeck(deck, dir.filePath(name)).isEmpty(), qPrintable(name));
    QVERIFY(QFile::link(QStringLiteral("../elsewhere"), dir.filePath("in/linked")));
    QVERIFY(QFile::link(QStringLiteral("."), dir.filePath("in/loop")));
    QVERIFY(QDir().mkpath(dir.filePath("out")));
    const QStringList sourceTree = filesBelow(dir.filePath("in"));
    for (QString& e : extra)
        e.replace(u'@', dir.path());

    const ProgramResult r = runBatch(QStringList {"--find", "the", "--replace", "Qzfolder"} + extra);
    QCOMPARE(r.code, code);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), outputs.size());
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const QString output = dir.filePath(outputs[i]);
        QVERIFY2(lines[i].startsWith(output + u'\t'), qPrintable(lines[i]));
        const int n = lines[i].section(u'\t', 1).section(u' ', 0, 0).toInt();
        QVERIFY(n >= 1);
        QCOMPARE(occurrences(frameTexts(output), QStringLiteral("Qzfolder")), n);
    }
    // Nothing else is written: no other file, no empty folder.
    QStringList expectedOut;
    QStringList besideOutputs;
    for (const QString& o : outputs) {
        if (!o.startsWith("out/")) {
            besideOutputs.append(o.mid(3));
            continue;
        }
        QString path = o.mid(4);
        expectedOut.append(path);
        for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1))
            expectedOut.append(path.left(slash + 1));
    }
    expectedOut.removeDuplicates();
    expectedOut.sort();
    QCOMPARE(filesBelow(dir.filePath("out")), expectedOut);
    QStringList tree = filesBelow(dir.filePath("in"));
    for (const QString& b : besideOutputs)
        tree.removeOne(b);
    QCOMPARE(tree, sourceTree);
}

// --only-changed: a deck without any replacement gets no output and is reported as unchanged.
void TestBatch::onlyChangedWritesNoUnchangedDeck_data()
{
    QTest::addColumn<bool>("json");
    QTest::addRow("lines") << false;
    QTest::addRow("json") << true;
}

void TestBatch::onlyChangedWritesNoUnchangedDeck()
{
    QFETCH(bool, json);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // "Garden" is only in the garden deck.
    const QString quarterly = copyDeck(sampleDeck(QStringLiteral("Quarterly Review.pptx")), dir.filePath("in/q.pptx"));
    const QString garden = copyDeck(sampleDeck(QStringLiteral("Garden Club.pptx")), dir.filePath("in/g.pptx"));
    QVERIFY(occurrences(frameTexts(quarterly), QStringLiteral("Garden"), Qt::CaseInsensitive) == 0);
    QVERIFY(QDir().mkpath(dir.filePath("out")));
    QStringList args {"--find",  "Garden", "--replace", "Qzonly", "--only-changed", "--out", dir.filePath("out"),
                      quarterly, garden};
    if (json)
        args.prepend("--json");

    const ProgramResult r = runBatch(args);
    QCOMPARE(r.code, 0);
    QCOMPARE(entriesOf(dir.filePath("out")), QStringList {"g.pptx"});
    QVERIFY(occurrences(frameTexts(dir.filePath("out/g.pptx")), QStringLiteral("Qzonly")) >= 1);
    if (json) {
        QJsonParseError error;
        const QJsonObject summary = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray files = summary.value(QStringLiteral("files")).toArray();
        QCOMPARE(files.size(), 2);
        const QJsonObject same = files[0].toObject();
        QCOMPARE(same.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(same.value(QStringLiteral("unchanged")).toBool(), true);
        QCOMPARE(same.value(QStringLiteral("replacements")).toInt(), 0);
        QVERIFY(!same.contains(QStringLiteral("output")));
        const QJsonObject changed = files[1].toObject();
        QCOMPARE(changed.value(QStringLiteral("unchanged")).toBool(true), false);
        QCOMPARE(changed.value(QStringLiteral("output")).toString(), dir.filePath("out/g.pptx"));
    } else {
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], quarterly + QStringLiteral("\tunchanged: 0 replacements, no output"));
        QVERIFY2(lines[1].startsWith(dir.filePath("out/g.pptx") + u'\t'), qPrintable(lines[1]));
    }
}

void TestBatch::dryRunWritesNothingAndCountsAsTheRealRun_data()
{
    QTest::addColumn<QStringList>(
        "decks"); // shipped samples, "<places>" (the test kit's every-place deck), "<truncated>"
    QTest::addColumn<QStringList>("options"); // besides the output and the decks
    QTest::addColumn<QByteArray>("sets"); // a sets file's text instead of --find the --replace Qzthe
    QTest::addRow("samples") << QStringList {"Quarterly Review.pptx", "Garden Club.pptx", "Recipe Cards.pptx"}
                             << QStringList {} << QByteArray();
    QTest::addRow("samples, chained sets, whole words, match case")
        << QStringList {"Quarterly Review.pptx", "Recipe Cards.pptx"} << QStringList {"--whole-words", "--match-case"}
        << QByteArray("the::a\na::an\nan::Qzan\n");
    QTest::addRow("every place, scope all")
        << QStringList {"<places>"} << QStringList {"--scope", "all"} << QByteArray("Quayside::Quay\nQuay::Qzquay\n");
    QTest::addRow("every place, some places")
        << QStringList {"<places>", "Garden Club.pptx"} << QStringList {"--scope", "notes,masters,charts,smartart"}
        << QByteArray("Quayside::Quayside Quayside\n");
    QTest::addRow("a broken deck among them") << QStringList {"<truncated>", "Recipe Cards.pptx", "<places>"}
                                              << QStringList {"--scope", "all"} << QByteArray();
}

// A dry run opens every deck and counts, but leaves the source folder and the output folder exactly as
// they were; its counts per pair and place (and its failures) are those of the real run that follows.
void TestBatch::dryRunWritesNothingAndCountsAsTheRealRun()
{
    QFETCH(QStringList, decks);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, sets);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("in"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(in) && QDir().mkpath(out));
    QStringList sources;
    for (const QString& d : decks) {
        const QString source = in + u'/' + (d == "<places>" ? "places.pptx" : d == "<truncated>" ? "broken.pptx" : d);
        if (d == "<places>") {
            const QString para = QStringLiteral("<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>the Quayside, the "
                                                "Quayside Inn</a:t></a:r></a:p>");
            QMap<QString, QString> paragraphs;
            for (const char* place : {"frames", "groups", "tables", "notes", "masters", "charts", "smartart"})
                paragraphs.insert(QString::fromLatin1(place), para);
            testkit::writeZip(source, testkit::placesDeckEntries(paragraphs));
        } else if (d == "<truncated>") {
            QVERIFY(!truncatedCopy(sampleDeck(QStringLiteral("Recipe Cards.pptx")), source).isEmpty());
        } else {
            QVERIFY(!copyDeck(sampleDeck(d), source).isEmpty());
        }
        sources.append(source);
    }
    QStringList pairArgs {"--find", "the", "--replace", "Qzthe"};
    if (!sets.isEmpty()) {
        const QString file = dir.filePath(QStringLiteral("sets.txt"));
        testkit::writeFile(file, sets);
        pairArgs = QStringList {"--sets", file};
    }
    const QStringList before = treeOf(dir.path());
    QCOMPARE(entriesOf(out), QStringList {});
    const int failed = int(decks.count(QStringLiteral("<truncated>")));

    // Text lines, JSON, with each way of naming outputs and without one: nothing changes on disk.
    const QStringList destinations[] = {{"--out", out}, {"--beside"}, {}};
    QJsonObject dry;
    for (const QStringList& destination : destinations) {
        for (const bool json : {false, true}) {
            QStringList args = QStringList {"--dry-run"} + options + pairArgs + destination + sources;
            if (json)
                args.prepend(QStringLiteral("--json"));
            const ProgramResult r = runBatch(args);
            QCOMPARE(r.code, failed ? 1 : 0);
            QCOMPARE(treeOf(dir.path()), before);
            if (json) {
                dry = summaryOf(r);
                QCOMPARE(dry.value(QStringLiteral("dryRun")).toBool(), true);
                continue;
            }
            const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), sources.size());
            for (int i = 0; i < sources.size(); ++i)
                QVERIFY2(lines[i].startsWith(sources[i]
                                             + (decks[i] == "<truncated>" ? QStringLiteral("\tfailed: ")
                                                                          : QStringLiteral("\twould replace "))),
                         qPrintable(lines[i]));
        }
    }

    const ProgramResult real
        = runBatch(QStringList {"--json"} + options + pairArgs + QStringList {"--out", out} + sources);
    QCOMPARE(real.code, failed ? 1 : 0);
    const QJsonObject summary = summaryOf(real);
    QCOMPARE(summary.value(QStringLiteral("dryRun")).toBool(true), false);
    QCOMPARE(entriesOf(out).size(), sources.size() - failed);
    const QJsonArray dryFiles = dry.value(QStringLiteral("files")).toArray();
    const QJsonArray realFiles = summary.value(QStringLiteral("files")).toArray();
    QCOMPARE(dryFiles.size(), realFiles.size());
    int total = 0;
    for (qsizetype i = 0; i < realFiles.size(); ++i) {
        QCOMPARE(countsOf(dryFiles[i].toObject()), countsOf(realFiles[i].toObject()));
        QVERIFY(!dryFiles[i].toObject().contains(QStringLiteral("output")));
        total += realFiles[i].toObject().value(QStringLiteral("replacements")).toInt();
    }
    QVERIFY(total > 0);
}

void TestBatch::showListsEveryMatchWithItsPlace_data()
{
    QTest::addColumn<QString>("paragraph"); // the a:p of every text body of the every-place deck
    QTest::addColumn<QStringList>("options"); // besides --find/--sets and the deck
    QTest::addColumn<QString>("shown"); // each match's line after "<where>: "
    const auto run = [](const char* text) {
        return QStringLiteral("<a:r><a:rPr lang=\"en-US\"/><a:t xml:space=\"preserve\">%1</a:t></a:r>")
            .arg(QLatin1String(text));
    };
    const auto para = [](const QString& inner) { return QStringLiteral("<a:p>%1</a:p>").arg(inner); };
    QTest::addRow("context cut at 30 characters each side")
        << para(run("Every small boat in the fleet came home to Quayside at dusk, before the long storm broke"))
        << QStringList {"--find", "Quayside"}
        << QStringLiteral(
               "\u2026oat in the fleet came home to \u00ABQuayside\u00BB at dusk, before the long stor\u2026");
    QTest::addRow("at the start, nothing cut") << para(run("Quayside at dusk")) << QStringList {"--find", "quayside"}
                                               << QStringLiteral("\u00ABQuayside\u00BB at dusk");
    QTest::addRow("across runs and a line break")
        << para(run("at the Qu") + run("ay") + QStringLiteral("<a:br><a:rPr lang=\"en-US\"/></a:br>") + run("side now"))
        << QStringList {"--find", "Quay\nside"} << QStringLiteral("at the \u00ABQuay\u21B5side\u00BB now");
    QTest::addRow("a field ends the stretch")
        << para(run("Quay")
                + QStringLiteral("<a:fld id=\"{5C4E12B3-3D5B-4C4B-8B7A-1F2E3D4C5B6A}\" type=\"slidenum\">"
                                 "<a:rPr lang=\"en-US\"/><a:t>side</a:t></a:fld>")
                + run(" at the Quayside"))
        << QStringList {"--find", "Quayside", "--match-case", "--whole-words"}
        << QStringLiteral(" at the \u00ABQuayside\u00BB");
    QTest::addRow("whole words pass over a longer word")
        << para(run("Quaysides and Quayside")) << QStringList {"--find", "Quayside", "--whole-words"}
        << QStringLiteral("Quaysides and \u00ABQuayside\u00BB");
}

// --dry-run --show lists, under its file's line, every match of every place with its slide ("masters"
// stand alone), the context around it cut at 30 characters and the match marked, exactly as the
// replacement matched: across runs and line breaks, never across a field, whole words, case.
void TestBatch::showListsEveryMatchWithItsPlace()
{
    QFETCH(QString, paragraph);
    QFETCH(QStringList, options);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString deck = dir.filePath(QStringLiteral("harbour.pptx"));
    const QStringList names {"frames", "groups", "tables", "notes", "masters", "charts", "smartart"};
    QMap<QString, QString> paragraphs;
    for (const QString& place : names)
        paragraphs.insert(place, paragraph);
    testkit::writeZip(deck, testkit::placesDeckEntries(paragraphs));
    const QStringList before = treeOf(dir.path());

    const ProgramResult r = runBatch(QStringList {"--dry-run", "--show", "--scope", "all", "--replace", "Harbour"}
                                     + options + QStringList {deck});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    QCOMPARE(treeOf(dir.path()), before);
    QStringList lines = r.out.split(u'\n');
    QCOMPARE(lines.takeLast(), QString()); // the output ends with a line end
    QStringList expected;
    QStringList counts;
    for (const QString& place : names) {
        const int bodies = testkit::placesDeckBodies(place);
        counts.append(QStringLiteral("%1 %2").arg(place).arg(bodies));
        for (int k = 0; k < bodies; ++k)
            expected.append(QStringLiteral("  %1: %2")
                                .arg(place == u"masters" ? place : QStringLiteral("slide 1, ") + place, shown));
    }
    QCOMPARE(lines.takeFirst(),
             QStringLiteral("%1\twould replace %2 (%3)")
                 .arg(deck)
                 .arg(expected.size())
                 .arg(counts.join(QStringLiteral(", "))));
    // The frames come first (they are walked before the other places); the rest in the order found.
    QCOMPARE(lines.first(), expected.first());
    lines.sort();
    expected.sort();
    QCOMPARE(lines, expected);

    // --json carries the same matches, field by field.
    const ProgramResult j
        = runBatch(QStringList {"--json", "--dry-run", "--show", "--scope", "all", "--replace", "Harbour"} + options
                   + QStringList {deck});
    QCOMPARE(j.code, 0);
    const QJsonArray matches = summaryOf(j)
                                   .value(QStringLiteral("files"))
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(QStringLiteral("matches"))
                                   .toArray();
    QCOMPARE(matches.size(), expected.size());
    const QJsonObject first = matches.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("slide")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("place")).toString(), QStringLiteral("frames"));
    QCOMPARE(first.value(QStringLiteral("pair")).toInt(-1), 0);
    QCOMPARE(first.value(QStringLiteral("before")).toString() + u'\u00AB'
                 + first.value(QStringLiteral("match")).toString() + u'\u00BB'
                 + first.value(QStringLiteral("after")).toString(),
             shown);
}

// On every deck of the corpus, a dry run (every place, two chained pairs) writes nothing and counts
// exactly what the real run then replaces; a deck that fails, fails both ways with the same description.
void TestBatch::dryRunCountsAsTheRealRunOnTheCorpus()
{
    QM_REQUIRE_CORPUS();
    const QString corpus = corpusFolder();
    QStringList decks;
    for (const QString& file : corpusFiles(corpus))
        decks.append(QDir(corpus).filePath(file));
    QVERIFY(!decks.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sets = dir.filePath(QStringLiteral("sets.txt"));
    testkit::writeFile(sets, "the::Qzthe\ne::E\n"); // the second pair finds the first one's e too
    const QStringList corpusBefore = treeOf(corpus);
    int compared = 0;
    int replaced = 0;
    // A few decks per run, so that no run comes near the program time limit.
    for (qsizetype at = 0; at < decks.size(); at += 8) {
        const QStringList chunk = decks.mid(at, 8);
        const QString out = dir.filePath(QStringLiteral("out%1").arg(at));
        QVERIFY(QDir().mkpath(out));
        const QStringList common {"--json", "--scope", "all", "--sets", sets, "--out", out};
        const ProgramResult dry = runBatch(QStringList {"--dry-run"} + common + chunk);
        QVERIFY2(dry.code == 0 || dry.code == 1, qPrintable(dry.err));
        QCOMPARE(entriesOf(out), QStringList {});
        const ProgramResult real = runBatch(common + chunk);
        QCOMPARE(real.code, dry.code);
        const QJsonArray dryFiles = summaryOf(dry).value(QStringLiteral("files")).toArray();
        const QJsonArray realFiles = summaryOf(real).value(QStringLiteral("files")).toArray();
        QCOMPARE(dryFiles.size(), chunk.size());
        QCOMPARE(realFiles.size(), chunk.size());
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const QJsonObject d = countsOf(dryFiles[i].toObject());
            const QJsonObject w = countsOf(realFiles[i].toObject());
            if (d != w)
                QFAIL(qPrintable(chunk[i] + QStringLiteral(": dry run ")
                                 + QString::fromUtf8(QJsonDocument(d).toJson(QJsonDocument::Compact))
                                 + QStringLiteral(", real run ")
                                 + QString::fromUtf8(QJsonDocument(w).toJson(QJsonDocument::Compact))));
            ++compared;
            replaced += w.value(QStringLiteral("replacements")).toInt();
        }
    }
    QCOMPARE(treeOf(corpus), corpusBefore);
    QCOMPARE(compared, decks.size());
    QVERIFY(replaced > 0);
    qInfo("%d corpus decks, %d replacements, the same in the dry run", compared, replaced);
}

// A 97-2003 deck goes through LibreOffice: the dry run counts what the real run replaces and writes
// nothing; --show says its matches are counted but not listed rather than showing none.
void TestBatch::legacyDeckIsCountedNotListed()
{
    if (sofficeProgram().isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString deck = convertedByLibreOffice(sampleDeck(QStringLiteral("Quarterly Review.pptx")),
                                                QStringLiteral("ppt"), dir.filePath(QStringLiteral("in")));
    QVERIFY(!deck.isEmpty());
    const QString source = copyDeck(deck, dir.filePath(QStringLiteral("legacy.ppt")));
    QDir(dir.filePath(QStringLiteral("in"))).removeRecursively(); // the converter's profile goes too
    QVERIFY(!source.isEmpty());
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QStringList before = treeOf(dir.path());

    const ProgramResult dry
        = runBatch({"--dry-run", "--show", "--find", "the", "--replace", "Qzthe", "--out", out, source});
    QCOMPARE(dry.code, 0);
    QCOMPARE(treeOf(dir.path()), before);
    const QStringList lines = dry.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(source + QStringLiteral("\twould replace ")), qPrintable(lines[0]));
    const int n = lines[0].section(u' ', -1).toInt();
    QVERIFY(n > 0);
    QCOMPARE(lines[1],
             QStringLiteral("  (%1 not listed: the matches of a 97-2003 deck are counted, not shown)").arg(n));

    const ProgramResult real = runBatch({"--find", "the", "--replace", "Qzthe", "--out", out, source});
    QCOMPARE(real.code, 0);
    QVERIFY2(real.out.contains(QStringLiteral("\t%1 replacement").arg(n)), qPrintable(real.out));
}

namespace {

// count copies of the shipped samples in folder under names deck-000.pptx..., with a broken deck among them.
QStringList generatedDecks(const QString& folder, int count)
{
    const QStringList samples {"Garden Club.pptx", "Quarterly Review.pptx", "Recipe Cards.pptx"};
    QStringList sources;
    for (int i = 0; i < count; ++i) {
        const QString source = QStringLiteral("%1/deck-%2.pptx").arg(folder).arg(i, 3, 10, QChar(u'0'));
        if (i == 4)
            truncatedCopy(sampleDeck(samples[0]), source);
        else
            copyDeck(sampleDeck(samples[i % samples.size()]), source);
        sources.append(source);
    }
    return sources;
}

// The JSON of a report with the timings and the job count taken out, for comparing runs.
QByteArray withoutTimings(QJsonObject o)
{
    o.remove(QStringLiteral("seconds"));
    o.remove(QStringLiteral("jobs"));
    QJsonArray files;
    for (const QJsonValue& f : o.value(QStringLiteral("files")).toArray()) {
        QJsonObject file = f.toObject();
        file.remove(QStringLiteral("seconds"));
        files.append(file);
    }
    o.insert(QStringLiteral("files"), files);
    return QJsonDocument(o).toJson();
}

} // namespace

void TestBatch::jobsGiveTheSameOutputsAndReport_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addRow("lines") << QStringList {};
    QTest::addRow("json") << QStringList {"--json"};
    QTest::addRow("lines, whole words, all places") << QStringList {"--whole-words", "--scope", "all"};
}

void TestBatch::jobsGiveTheSameOutputsAndReport()
{
    QFETCH(QStringList, extra);
    QTemporaryDir in;
    QTemporaryDir one;
    QTemporaryDir two;
    QVERIFY(in.isValid() && one.isValid() && two.isValid());
    const QStringList sources = generatedDecks(in.path(), 12);
    const QStringList files = sources;
    const QStringList args = QStringList {"--find", "the", "--replace", "Qzout"} + extra;
    const ProgramResult a = runBatch(args + QStringList {"--jobs", "1", "--out", one.path()} + files);
    const ProgramResult b = runBatch(args + QStringList {"--jobs", "2", "--out", two.path()} + files);
    QCOMPARE(a.code, 1); // the broken deck
    QCOMPARE(b.code, 1);
    QCOMPARE(entriesOf(one.path()), entriesOf(two.path()));
    QCOMPARE(entriesOf(one.path()).size(), sources.size() - 1); // the broken deck has none
    for (const QString& name : entriesOf(one.path())) {
        QFile x(one.filePath(name));
        QFile y(two.filePath(name));
        QVERIFY(x.open(QIODevice::ReadOnly) && y.open(QIODevice::ReadOnly));
        QVERIFY2(x.readAll() == y.readAll(), qPrintable(name));
    }
    if (extra.contains("--json")) {
        const QJsonObject ja = QJsonDocument::fromJson(a.out.toUtf8()).object();
        const QJsonObject jb = QJsonDocument::fromJson(b.out.toUtf8()).object();
        QCOMPARE(ja.value("files").toArray().size(), files.size());
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(ja.value("files").toArray()[i].toObject().value("source").toString(), files[i]);
        QCOMPARE(withoutTimings(ja), withoutTimings(jb).replace(two.path().toUtf8(), one.path().toUtf8()));
    } else {
        const QStringList lines = a.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), files.size());
        QVERIFY(lines[4].startsWith(files[4] + "\tfailed: "));
        QCOMPARE(a.out, QString(b.out).replace(two.path(), one.path()));
    }
}

void TestBatch::stopSignalLeavesOnlyWholeOutputs_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addRow("SIGINT") << int(SIGINT) << 130 << "SIGINT";
    QTest::addRow("SIGTERM") << int(SIGTERM) << 143 << "SIGTERM";
}

void TestBatch::stopSignalLeavesOnlyWholeOutputs()
{
    QFETCH(int, signal);
    QFETCH(int, code);
    QFETCH(QString, name);
    QTemporaryDir in;
    QTemporaryDir dir;
    QVERIFY(in.isValid() && dir.isValid());
    const int count = 400;
    const QStringList sources = generatedDecks(in.path(), count);
    QProcess p;
    p.start(QStringLiteral(QM_BATCH_PROGRAM),
            QStringList {"--find", "the", "--replace", "Qzout", "--jobs", "2", "--out", dir.path()} + sources);
    QVERIFY(p.waitForStarted());
    QDeadlineTimer deadline(60000);
    while (QDir(dir.path()).entryList(QDir::Files).isEmpty() && !deadline.hasExpired())
        QThread::msleep(5);
    QVERIFY(!QDir(dir.path()).entryList(QDir::Files).isEmpty());
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), code);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains("stopped by " + name), qPrintable(err));

    // Every reported file is whole, and nothing else is in the folder: no partial or temporary file.
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.size() < count, "the run finished before the signal");
    QStringList reported;
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY(lines[i].startsWith(i == 4 ? sources[i] : dir.filePath(QFileInfo(sources[i]).fileName())));
        if (i != 4)
            reported.append(QFileInfo(sources[i]).fileName());
    }
    QCOMPARE(entriesOf(dir.path()), reported);
    for (const QString& output : reported)
        QVERIFY2(!frameTexts(dir.filePath(output)).isEmpty(), qPrintable(output));
}

void TestBatch::progressLineOnlyOnATerminal_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<bool>("quiet");
    QTest::addRow("terminal") << true << false;
    QTest::addRow("terminal, quiet") << true << true;
    QTest::addRow("pipe") << false << false;
}

void TestBatch::progressLineOnlyOnATerminal()
{
    QFETCH(bool, terminal);
    QFETCH(bool, quiet);
    if (QStandardPaths::findExecutable("script").isEmpty())
        QSKIP("script (bsdutils) is not installed");
    QTemporaryDir in;
    QTemporaryDir dir;
    QVERIFY(in.isValid() && dir.isValid());
    const QStringList sources = generatedDecks(in.path(), 3);
    QStringList args {QStringLiteral(QM_BATCH_PROGRAM), "--find", "the", "--replace", "Qzout", "--out", dir.path()};
    if (quiet)
        args.append("--quiet");
    args += sources;
    const QString report = in.filePath("report.txt");
    QString err;
    if (terminal) {
        // script runs the program on a pseudo-terminal: its output is what the terminal shows of
        // stderr, while stdout goes to a file.
        QStringList quoted;
        for (const QString& a : args)
            quoted.append(u'\'' + a + u'\'');
        const ProgramResult r
            = runProgram("script", {"-q", "-e", "-c", quoted.join(u' ') + " > '" + report + "'", "/dev/null"});
        QCOMPARE(r.code, 0);
        err = r.out;
    } else {
        const ProgramResult r = runProgram(args.takeFirst(), args);
        QCOMPARE(r.code, 0);
        err = r.err;
        QFile f(report);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(r.out.toUtf8());
    }
    const bool shown = terminal && !quiet;
    QCOMPARE(err.contains(QStringLiteral("/3 files")), shown);
    QCOMPARE(err.contains(QStringLiteral("\r\x1b[K")), shown);
    if (shown)
        QVERIFY2(err.contains(QStringLiteral("elapsed")), qPrintable(err));
    // The report itself is the same plain lines either way.
    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(!lines.join(u'\n').contains(u'\x1b'));
}

void TestBatch::jsonReportsCarryTheFields_data()
{
    QTest::addColumn<bool>("lines");
    QTest::addColumn<int>("jobs");
    QTest::addRow("json") << false << 1;
    QTest::addRow("json lines") << true << 1;
    QTest::addRow("json lines, two jobs") << true << 2;
}

void TestBatch::jsonReportsCarryTheFields()
{
    QFETCH(bool, lines);
    QFETCH(int, jobs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString replaced = dir.filePath("places.pptx");
    writePlacesDeck(replaced);
    const QString unchanged = dir.filePath("plain.pptx");
    testkit::writeZip(unchanged,
                      testkit::deckEntries({testkit::slide(testkit::textBox(
                          QStringLiteral("<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>nothing here</a:t></a:r></a:p>")))}));
    const QString broken = dir.filePath("empty.pptx");
    QVERIFY(QFile(broken).open(QIODevice::WriteOnly));
    const QString sets = dir.filePath("sets.txt");
    QFile s(sets);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write("slide::page\nabsent::gone\n");
    s.close();
    const QDir outDir(dir.filePath("out"));
    QVERIFY(QDir(dir.path()).mkdir("out"));

    const ProgramResult r
        = runBatch({lines ? "--json-lines" : "--json", "--jobs", QString::number(jobs), "--sets", sets, "--scope",
                    "frames,tables", "--out", outDir.path(), replaced, unchanged, broken});
    QCOMPARE(r.code, 1);
    QJsonObject totals;
    QList<QJsonObject> files(3);
    if (lines) {
        const QStringList objects = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(objects.size(), 4);
        for (int i = 0; i < objects.size(); ++i) {
            QJsonParseError error;
            const QJsonObject o = QJsonDocument::fromJson(objects[i].toUtf8(), &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(o.value("kind").toString(), i < 3 ? "file" : "totals");
            if (i < 3)
                files[o.value("index").toInt()] = o;
            else
                totals = o;
        }
    } else {
        QJsonParseError error;
        totals = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray list = totals.value("files").toArray();
        QCOMPARE(list.size(), 3);
        for (int i = 0; i < 3; ++i)
            files[i] = list[i].toObject();
    }
    const QStringList sources {replaced, unchanged, broken};
    const QStringList statuses {"replaced", "unchanged", "failed"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(files[i].value("source").toString(), sources[i]);
        QCOMPARE(files[i].value("index").toInt(), i);
        QCOMPARE(files[i].value("status").toString(), statuses[i]);
        QVERIFY(files[i].value("seconds").isDouble());
    }
    // "slide slideshow Slide" in a frame, "slide" in a table cell: any case, not whole words.
    const QJsonArray pairs = files[0].value("pairs").toArray();
    QCOMPARE(pairs.size(), 2);
    QCOMPARE(pairs[0].toObject().value("places").toObject().value("frames").toInt(), 3);
    QCOMPARE(pairs[0].toObject().value("places").toObject().value("tables").toInt(), 1);
    QCOMPARE(pairs[1].toObject().value("places").toObject().value("frames").toInt(), 0);
    QCOMPARE(pairs[1].toObject().value("places").toObject().value("tables").toInt(), 0);
    QCOMPARE(files[0].value("replacements").toInt(), 4);
    QCOMPARE(files[0].value("unchanged").toBool(), false);
    QCOMPARE(files[0].value("output").toString(), outDir.filePath("places.pptx"));
    QCOMPARE(files[1].value("unchanged").toBool(), true);
    QCOMPARE(files[1].value("replacements").toInt(), 0);
    QVERIFY(QFile::exists(files[1].value("output").toString()));
    QVERIFY(!files[2].value("error").toString().isEmpty());
    QVERIFY(files[2].value("error").toString().contains(broken));

    QCOMPARE(totals.value("succeeded").toInt(), 2);
    QCOMPARE(totals.value("failed").toInt(), 1);
    QCOMPARE(totals.value("unchanged").toInt(), 1);
    QCOMPARE(totals.value("replacements").toInt(), 4);
    QCOMPARE(totals.value("notStarted").toInt(), 0);
    QCOMPARE(totals.value("interrupted").toBool(), false);
    QVERIFY(totals.value("seconds").toDouble() > 0);
}

void TestBatch::legacyDecksThroughAnOfficePool()
{
    QTemporaryDir in;
    QTemporaryDir one;
    QTemporaryDir two;
    QVERIFY(in.isValid() && one.isValid() && two.isValid());
    const QString legacy = convertedByLibreOffice(sampleDeck("Quarterly Review.pptx"), "ppt", in.path());
    if (legacy.isEmpty())
        QSKIP("LibreOffice (soffice) is missing or could not write a 97-2003 deck");
    // 97-2003 decks between native ones: the office pool serves them while the native decks go on.
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        const QString path = in.filePath(QStringLiteral("deck-%1.%2").arg(i).arg(i % 2 ? "pptx" : "ppt"));
        QVERIFY(i % 2 ? !copyDeck(sampleDeck("Garden Club.pptx"), path).isEmpty() : QFile::copy(legacy, path));
        files.append(path);
    }
    const QStringList args {"--find", "the", "--replace", "Qzout"};
    const ProgramResult a = runBatch(args + QStringList {"--jobs", "1", "--out", one.path()} + files);
    const ProgramResult b
        = runBatch(args + QStringList {"--jobs", "3", "--office-jobs", "2", "--out", two.path()} + files);
    QCOMPARE(a.code, 0);
    QCOMPARE(b.code, 0);
    QCOMPARE(a.out.count(u'\n'), files.size());
    QVERIFY2(a.out.contains("deck-0.ppt\t") && !a.out.contains("\t0 replacements"), qPrintable(a.out));
    QCOMPARE(QString(b.out).replace(two.path(), one.path()), a.out);
    QCOMPARE(entriesOf(two.path()), entriesOf(one.path()));
    for (int i = 1; i < files.size(); i += 2) // the native outputs byte for byte
        QCOMPARE(digestOf(two.filePath(QFileInfo(files[i]).fileName())),
                 digestOf(one.filePath(QFileInfo(files[i]).fileName())));
}

QTEST_GUILESS_MAIN(TestBatch)
#include "test_batch.moc"
