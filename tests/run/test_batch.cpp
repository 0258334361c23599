#include "CorpusSupport.h"
#include "ProgramRun.h"
#include "TestKit.h"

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
