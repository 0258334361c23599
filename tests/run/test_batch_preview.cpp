// A dry run writes nothing and counts what the real run replaces; --show lists every match.

#include "BatchSupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestBatchPreview : public QObject
{
    Q_OBJECT

private slots:
    void dryRunWritesNothingAndCountsAsTheRealRun_data();
    void dryRunWritesNothingAndCountsAsTheRealRun();
    void showListsEveryMatchWithItsPlace_data();
    void showListsEveryMatchWithItsPlace();
    void dryRunCountsAsTheRealRunOnTheCorpus();
    void legacyDeckIsCountedNotListed();
    void controlsAndBidiMarksReachNoTerminal_data();
    void controlsAndBidiMarksReachNoTerminal();
};

void TestBatchPreview::dryRunWritesNothingAndCountsAsTheRealRun_data()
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
void TestBatchPreview::dryRunWritesNothingAndCountsAsTheRealRun()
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

void TestBatchPreview::showListsEveryMatchWithItsPlace_data()
{
    QTest::addColumn<QString>("paragraph"); // the a:p of every text body of the every-place deck
    QTest::addColumn<QStringList>("options"); // besides --find/--sets and the deck
    QTest::addColumn<QString>("shown"); // each match's line after "<where>: "
    // What the run leaves: the merged table cell, which repeats the text and is never replaced, and
    // with a field in the way, each text body's first "Quayside" (the merged cell's both).
    QTest::addColumn<QString>("left");
    const auto run = [](const char* text) {
        return QStringLiteral("<a:r><a:rPr lang=\"en-US\"/><a:t xml:space=\"preserve\">%1</a:t></a:r>")
            .arg(QLatin1String(text));
    };
    const auto para = [](const QString& inner) { return QStringLiteral("<a:p>%1</a:p>").arg(inner); };
    QTest::addRow("context cut at 30 characters each side")
        << para(run("Every small boat in the fleet came home to Quayside at dusk, before the long storm broke"))
        << QStringList {"--find", "Quayside"}
        << QStringLiteral(
               "\u2026oat in the fleet came home to \u00ABQuayside\u00BB at dusk, before the long stor\u2026")
        << "tables 1";
    QTest::addRow("at the start, nothing cut") << para(run("Quayside at dusk")) << QStringList {"--find", "quayside"}
                                               << QStringLiteral("\u00ABQuayside\u00BB at dusk") << "tables 1";
    QTest::addRow("across runs and a line break")
        << para(run("at the Qu") + run("ay") + QStringLiteral("<a:br><a:rPr lang=\"en-US\"/></a:br>") + run("side now"))
        << QStringList {"--find", "Quay\nside"} << QStringLiteral("at the \u00ABQuay\u21B5side\u00BB now")
        << "tables 1";
    QTest::addRow("a field ends the stretch")
        << para(run("Quay")
                + QStringLiteral("<a:fld id=\"{5C4E12B3-3D5B-4C4B-8B7A-1F2E3D4C5B6A}\" type=\"slidenum\">"
                                 "<a:rPr lang=\"en-US\"/><a:t>side</a:t></a:fld>")
                + run(" at the Quayside"))
        << QStringList {"--find", "Quayside", "--match-case", "--whole-words"}
        << QStringLiteral(" at the \u00ABQuayside\u00BB")
        << "frames 1, groups 2, tables 4, notes 1, masters 4, charts 3, smartart 1";
    QTest::addRow("whole words pass over a longer word")
        << para(run("Quaysides and Quayside")) << QStringList {"--find", "Quayside", "--whole-words"}
        << QStringLiteral("Quaysides and \u00ABQuayside\u00BB") << "tables 1";
}

// --dry-run --show lists, under its file's line, every match of every place with its slide ("masters"
// stand alone), the context around it cut at 30 characters and the match marked, exactly as the
// replacement matched: across runs and line breaks, never across a field, whole words, case.
void TestBatchPreview::showListsEveryMatchWithItsPlace()
{
    QFETCH(QString, paragraph);
    QFETCH(QStringList, options);
    QFETCH(QString, shown);
    QFETCH(QString, left);
    int leftTotal = 0;
    for (const QString& place : left.split(QStringLiteral(", ")))
        leftTotal += place.section(u' ', -1).toInt();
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
             QStringLiteral("%1\twould replace %2 (%3); %4 left outside the scope: %5")
                 .arg(deck)
                 .arg(expected.size())
                 .arg(counts.join(QStringLiteral(", ")))
                 .arg(leftTotal)
                 .arg(left));
    // The frames come first (they are walked before the other places); the rest in the order found.
    QCOMPARE(lines.first(), expected.first());
    // What is left comes last, marked so, one line each.
    const QStringList leftLines = lines.mid(lines.size() - leftTotal);
    lines.resize(lines.size() - leftTotal);
    for (const QString& line : leftLines)
        QVERIFY2((line.startsWith(QStringLiteral("  slide 1, ")) || line.startsWith(QStringLiteral("  masters, ")))
                     && line.contains(QStringLiteral(", left: ")) && line.contains(QStringLiteral("\u00ABQuay")),
                 qPrintable(line));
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
    QCOMPARE(matches.size(), expected.size() + leftTotal);
    QCOMPARE(matches.last().toObject().value(QStringLiteral("left")).toBool(), true);
    QCOMPARE(summaryOf(j).value(QStringLiteral("left")).toInt(), leftTotal);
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
void TestBatchPreview::dryRunCountsAsTheRealRunOnTheCorpus()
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
void TestBatchPreview::legacyDeckIsCountedNotListed()
{
    // This test is about the office bridge: legacy decks go there, not to the native editor.
    qputenv("QUILLMERE_LEGACY", "office");
    const auto restore = qScopeGuard([] { qunsetenv("QUILLMERE_LEGACY"); });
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
    QVERIFY(lines.size() >= 2);
    QVERIFY2(lines[0].startsWith(source + QStringLiteral("\twould replace ")), qPrintable(lines[0]));
    // What the frames' scope leaves (the masters' text) is listed after, read from the deck's records.
    for (const QString& line : lines.mid(2))
        QVERIFY2(line.contains(QStringLiteral(", left: ")), qPrintable(line));
    QCOMPARE(lines.size() - 2, lines[0].section(QStringLiteral("; "), 1).section(u' ', 0, 0).toInt());
    const int n = withoutLeft(lines[0]).section(u' ', -1).toInt();
    QVERIFY(n > 0);
    QCOMPARE(lines[1],
             QStringLiteral(
                 "  (%1 not listed: the matches of a 97-2003 deck edited through LibreOffice are counted, not shown)")
                 .arg(n));

    const ProgramResult real = runBatch({"--find", "the", "--replace", "Qzthe", "--out", out, source});
    QCOMPARE(real.code, 0);
    QVERIFY2(real.out.contains(QStringLiteral("\t%1 replacement").arg(n)), qPrintable(real.out));
}

void TestBatchPreview::controlsAndBidiMarksReachNoTerminal_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("escape");
    QTest::addColumn<bool>("inText"); // also in the slide's text (XML 1.0 allows it there)
    QTest::addRow("ESC") << QStringLiteral("\x1b") << QStringLiteral("\\x1b") << false;
    QTest::addRow("BEL") << QStringLiteral("\x07") << QStringLiteral("\\x07") << false;
    QTest::addRow("tab") << QStringLiteral("\t") << QStringLiteral("\\t") << false;
    QTest::addRow("line feed") << QStringLiteral("\n") << QStringLiteral("\\n") << false;
    QTest::addRow("carriage return") << QStringLiteral("\r") << QStringLiteral("\\r") << false;
    QTest::addRow("DEL") << QStringLiteral("\x7f") << QStringLiteral("\\x7f") << true;
    QTest::addRow("C1 CSI") << QStringLiteral("\u009b") << QStringLiteral("\\x9b") << true;
    QTest::addRow("C1 NEL") << QStringLiteral("\u0085") << QStringLiteral("\\x85") << true;
    QTest::addRow("right-to-left override") << QStringLiteral("\u202e") << QStringLiteral("\\u202e") << true;
    QTest::addRow("first strong isolate") << QStringLiteral("\u2068") << QStringLiteral("\\u2068") << true;
    QTest::addRow("backslash") << QStringLiteral("\\") << QStringLiteral("\\\\") << true;
}

// A name or a slide text holding a control character or a bidirectional mark: the plain report and the
// --show lines show it escaped, one line a file; the JSON report carries it exactly.
void TestBatchPreview::controlsAndBidiMarksReachNoTerminal()
{
    QFETCH(QString, character);
    QFETCH(QString, escape);
    QFETCH(bool, inText);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath("g" + character + ".pptx");
    const QString broken = dir.filePath("b" + character + ".pptx");
    testkit::writeZip(good,
                      testkit::deckEntries({testkit::slide(testkit::textBox(
                          QStringLiteral("<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>see the%1end</a:t></a:r></a:p>")
                              .arg(inText ? character : QStringLiteral(" "))))}));
    QVERIFY(QFile(broken).open(QIODevice::WriteOnly));
    QVERIFY(QDir(dir.path()).mkdir("out"));
    const auto shown = [&](const QString& path) { return QString(path).replace(character, escape); };
    const auto raw = [](const QString& line) {
        for (const QChar c : line) {
            const char16_t u = c.unicode();
            if ((u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f) || (u >= 0x202a && u <= 0x202e)
                || (u >= 0x2066 && u <= 0x2069))
                return true;
        }
        return false;
    };

    const ProgramResult preview = runBatch({"--dry-run", "--show", "--find", "the", "--replace", "a", good, broken});
    QCOMPARE(preview.code, 1);
    QStringList lines = preview.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], shown(good) + QStringLiteral("\twould replace 1"));
    QCOMPARE(lines[1], QStringLiteral("  slide 1, frames: see \u00ABthe\u00BB%1end").arg(inText ? escape : " "));
    QVERIFY2(lines[2].startsWith(shown(broken) + QStringLiteral("\tfailed: ")), qPrintable(lines[2]));
    QVERIFY2(lines[2].contains(shown(broken), Qt::CaseSensitive) && lines[2].count(u'\t') == 1, qPrintable(lines[2]));
    for (const QString& line : std::as_const(lines))
        QVERIFY2(!raw(line), qPrintable(line));

    const ProgramResult run = runBatch({"--find", "the", "--replace", "a", "--out", dir.filePath("out"), good, broken});
    QCOMPARE(run.code, 1);
    lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], shown(dir.filePath("out/" + QFileInfo(good).fileName())) + QStringLiteral("\t1 replacement"));
    QVERIFY2(lines[1].startsWith(shown(broken) + QStringLiteral("\tfailed: ")), qPrintable(lines[1]));
    QCOMPARE(lines[1].count(u'\t'), 1);
    QVERIFY2(!raw(QString(run.out).remove(u'\n')), qPrintable(run.out));

    const ProgramResult json
        = runBatch({"--json", "--find", "the", "--replace", "a", "--out", dir.filePath("out"), good, broken});
    const QJsonArray files = summaryOf(json).value("files").toArray();
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0].toObject().value("source").toString(), good);
    QCOMPARE(files[0].toObject().value("output").toString(), dir.filePath("out/" + QFileInfo(good).fileName()));
    QCOMPARE(files[1].toObject().value("source").toString(), broken);
}

QTEST_GUILESS_MAIN(TestBatchPreview)
#include "test_batch_preview.moc"
