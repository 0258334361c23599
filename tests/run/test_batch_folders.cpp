// The batch program over folders and same-named decks: no output of a run replaces another, folder
// arguments mirrored below --out, --only-changed.

#include "BatchSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Each test slot reads its rows from the `_data` slot of the same name; QtTest runs the slot once
// per row added there.
class TestBatchFolders : public QObject
{
    Q_OBJECT

private slots:
    void outputsOfOneRunNeverReplaceEachOther_data();
    void outputsOfOneRunNeverReplaceEachOther();
    void mirroredOutputsMeetingThroughALinkBothKept();
    void foldersAreExpandedAndMirrored_data();
    void foldersAreExpandedAndMirrored();
    void onlyChangedWritesNoUnchangedDeck_data();
    void onlyChangedWritesNoUnchangedDeck();
    void outputsAreNeverInputs_data();
    void outputsAreNeverInputs();
    void unreadableFoldersAndNamesNotUtf8AreReported_data();
    void unreadableFoldersAndNamesNotUtf8AreReported();
};

// Column `listed` picks the copy behind each argument ("a" or "b"). `beside` picks --beside over
// --out. `earlierResult` puts a different deck at the first output path before the run. `outputs`
// gives the expected output of each argument, in report order, relative to the test folder.
void TestBatchFolders::outputsOfOneRunNeverReplaceEachOther_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("earlierResult"); // out/typical.pptx left by an earlier run
    QTest::addColumn<QStringList>("outputs");
    // Both copies are named typical.pptx, so the second deck in the run gets the `_replaced`
    // suffix rather than replacing the first deck's output.
    QTest::addRow("same name from two folders")
        << QStringList {"a", "b"} << false << false << QStringList {"out/typical.pptx", "out/typical_replaced.pptx"};
    QTest::addRow("the same file twice") << QStringList {"a", "a"} << false << false
                                         << QStringList {"out/typical.pptx", "out/typical_replaced.pptx"};
    // Beside the source, the first output already has the `_replaced` suffix, so the clash adds a
    // second one.
    QTest::addRow("the same file twice, beside")
        << QStringList {"a", "a"} << true << false
        << QStringList {"a/typical_replaced.pptx", "a/typical_replaced_replaced.pptx"};
    // Each further clash in one run adds another suffix: b, a, b gives typical, typical_replaced
    // and typical_replaced_replaced.
    QTest::addRow("three of one name") << QStringList {"b", "a", "b"} << false << false
                                       << QStringList {"out/typical.pptx", "out/typical_replaced.pptx",
                                                       "out/typical_replaced_replaced.pptx"};
    // A file left by an earlier run is overwritten, not avoided; only outputs of the same run step
    // aside.
    QTest::addRow("an earlier result is replaced")
        << QStringList {"a"} << false << true << QStringList {"out/typical.pptx"};
    // The first deck overwrites the earlier result, and only the second deck, which clashes with
    // it, gets the suffix.
    QTest::addRow("an earlier result, then two of one name")
        << QStringList {"b", "a"} << false << true << QStringList {"out/typical.pptx", "out/typical_replaced.pptx"};
}

void TestBatchFolders::outputsOfOneRunNeverReplaceEachOther()
{
    QFETCH(QStringList, listed);
    QFETCH(bool, beside);
    QFETCH(bool, earlierResult);
    QFETCH(QStringList, outputs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both decks are copied to the same file name in different folders, so with one --out folder
    // their output names collide.
    const QString a = copyDeck(sampleDeck(QStringLiteral("Recipe Cards.pptx")), dir.filePath("a/typical.pptx"));
    const QString b = copyDeck(sampleDeck(QStringLiteral("Quarterly Review.pptx")), dir.filePath("b/typical.pptx"));
    QVERIFY(QDir().mkpath(dir.filePath("out")));
    // The earlier result is a third deck, so the text check further down tells an overwrite apart
    // from a file that was kept.
    if (earlierResult)
        QVERIFY(!copyDeck(sampleDeck(QStringLiteral("Garden Club.pptx")), dir.filePath("out/typical.pptx")).isEmpty());
    QStringList sources;
    // Letters may repeat, so the same path can be passed more than once.
    for (const QString& l : listed)
        sources.append(l == "a" ? a : b);
    // The digests are taken before the run, so the checks after it show that no source was
    // written.
    const QByteArray digestA = digestOf(a);
    const QByteArray digestB = digestOf(b);

    const QStringList place = beside ? QStringList {"--beside"} : QStringList {"--out", dir.filePath("out")};
    const ProgramResult r = runBatch(QStringList {"--find", "the", "--replace", "Qzclash"} + place + sources);
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // There is one report line for each argument, duplicates included.
    QCOMPARE(lines.size(), sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString output = dir.filePath(outputs[i]);
        QVERIFY2(lines[i].startsWith(output + u'\t'), qPrintable(lines[i]));
        // The count is the text after the first tab up to the next space: a line "<output>\t3 ..."
        // gives 3.
        const int n = lines[i].section(u'\t', 1).section(u' ', 0, 0).toInt();
        QVERIFY(n >= 1);
        QCOMPARE(occurrences(frameTexts(output), QStringLiteral("Qzclash")), n);
        // No "the" in any letter case is left, which also needs the replacement word not to
        // contain "the".
        QCOMPARE(frameTexts(output).join(u'\n').count(QStringLiteral("the"), Qt::CaseInsensitive), 0);
        // Each output holds its own source's text with the word replaced.
        QStringList expected = frameTexts(sources[i]);
        for (QString& t : expected)
            t.replace(QStringLiteral("the"), QStringLiteral("Qzclash"), Qt::CaseInsensitive);
        // Comparing with this argument's own source shows that the output is neither another
        // deck's result nor the earlier file.
        QCOMPARE(frameTexts(output), expected);
    }
    // In the --out rows, the out folder must hold exactly the distinct expected outputs; mid(4)
    // strips "out/". An earlier result at the same path is counted once.
    QStringList expected = outputs;
    expected.removeDuplicates();
    if (!beside) {
        for (QString& e : expected)
            e = e.mid(4);
        expected.sort();
        QCOMPARE(entriesOf(dir.filePath("out")), expected);
    } else {
        // Folder a holds its source plus every output, which is three entries in the beside row.
        QCOMPARE(entriesOf(dir.filePath("a")).size(), 1 + expected.size());
    }
    QCOMPARE(digestOf(a), digestA);
    QCOMPARE(digestOf(b), digestB);
}

// Two mirrored subfolders of the output, one a link to the other: neither output exists when the run
// names them, yet they would be one file.
void TestBatchFolders::mirroredOutputsMeetingThroughALinkBothKept()
{
    // out/q is a relative link to p, so both names resolve to the same folder even though neither
    // output file exists yet.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString p = copyDeck(sampleDeck(QStringLiteral("Recipe Cards.pptx")), dir.filePath("in/p/typical.pptx"));
    const QString q = copyDeck(sampleDeck(QStringLiteral("Quarterly Review.pptx")), dir.filePath("in/q/typical.pptx"));
    QVERIFY(QDir().mkpath(dir.filePath("out/p")));
    QVERIFY(QFile::link(QStringLiteral("p"), dir.filePath("out/q")));

    // The expected order depends on in/p being handled before in/q, with one job.
    const ProgramResult r = runBatch(
        {"--jobs", "1", "--find", "the", "--replace", "Qzlink", "--out", dir.filePath("out"), dir.filePath("in")});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(dir.filePath("out/p/typical.pptx") + u'\t'), qPrintable(lines[0]));
    // q's output is named through the link, yet it takes the suffix because it would land on the
    // same file as p's output.
    QVERIFY2(lines[1].startsWith(dir.filePath("out/q/typical_replaced.pptx") + u'\t'), qPrintable(lines[1]));
    // Both files really sit in out/p, and nothing replaced the other.
    QCOMPARE(entriesOf(dir.filePath("out/p")), QStringList({"typical.pptx", "typical_replaced.pptx"}));
    // Each source is paired with the physical file its output ended up in.
    for (const auto& [source, output] : {std::pair {p, QStringLiteral("out/p/typical.pptx")},
                                         std::pair {q, QStringLiteral("out/p/typical_replaced.pptx")}}) {
        QStringList expected = frameTexts(source);
        for (QString& t : expected)
            t.replace(QStringLiteral("the"), QStringLiteral("Qzlink"), Qt::CaseInsensitive);
        QCOMPARE(frameTexts(dir.filePath(output)), expected);
    }
}

// A folder FILE stands for the presentation files of its tree. The tree "in": top.pptx, x/deck.pptx,
// y/deck.pptx, y/z/deep.PPTX, linked -> ../elsewhere (holds other.pptx), loop -> . (a cycle), and what
// is left out: ~$lock.pptx, a writable .hidden.pptx, a name with a control character, notes.txt and
// x/old.pptx.bak. Outputs are relative to the test folder, in report order.
void TestBatchFolders::foldersAreExpandedAndMirrored_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("outputs");
    const QStringList mirrored {"out/top.pptx", "out/linked/other.pptx", "out/x/deck.pptx", "out/y/deck.pptx",
                                "out/y/z/deep.PPTX"};
    QTest::addRow("default extensions") << QStringList {"--out", "@/out", "@/in"} << 0 << mirrored;
    // A trailing slash on the folder argument gives the same mirrored names.
    QTest::addRow("pptx picks any letter case")
        << QStringList {"--ext", "pptx", "--out", "@/out", "@/in/"} << 0 << mirrored;
    // A leading dot and upper case in the --ext list are ignored, and entries are split at the
    // comma.
    QTest::addRow("dotted and upper-case list")
        << QStringList {"--ext", ".PPTX,ppt", "--out", "@/out", "@/in"} << 0 << mirrored;
    // The extension must match whole, so no .pptx file is taken: the run ends with code 2 and no
    // report line.
    QTest::addRow("ppt is no prefix of pptx")
        << QStringList {"--ext", "ppt", "--out", "@/out", "@/in"} << 2 << QStringList();
    // A loose file goes straight into --out, and a folder's files are mirrored relative to that
    // folder itself, so x/deck.pptx becomes out/deck.pptx.
    QTest::addRow("a loose file goes to the folder itself")
        << QStringList {"--out", "@/out", "@/in/x", "@/in/y/z/deep.PPTX"} << 0
        << QStringList {"out/deck.pptx", "out/deep.PPTX"};
    QTest::addRow("a subfolder argument mirrors from itself")
        << QStringList {"--out", "@/out", "@/in/y"} << 0 << QStringList {"out/deck.pptx", "out/z/deep.PPTX"};
    // The suffix goes before the extension, and the extension keeps its letter case, as in
    // deep_replaced.PPTX.
    QTest::addRow("beside stays beside") << QStringList {"--beside", "@/in/y"} << 0
                                         << QStringList {"in/y/deck_replaced.pptx", "in/y/z/deep_replaced.PPTX"};
}

void TestBatchFolders::foldersAreExpandedAndMirrored()
{
    QFETCH(QStringList, extra);
    QFETCH(int, code);
    QFETCH(QStringList, outputs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString garden = sampleDeck(QStringLiteral("Garden Club.pptx"));
    const QString quarterly = sampleDeck(QStringLiteral("Quarterly Review.pptx"));
    const QString recipes = sampleDeck(QStringLiteral("Recipe Cards.pptx"));
    // The last five entries are the names the expansion must leave out: a lock-style name, a
    // hidden file, a control character, a wrong extension and a trailing .bak.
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
    // Both links are relative: linked points to a sibling of in, and loop points back to in
    // itself.
    QVERIFY(QFile::link(QStringLiteral("../elsewhere"), dir.filePath("in/linked")));
    QVERIFY(QFile::link(QStringLiteral("."), dir.filePath("in/loop")));
    QVERIFY(QDir().mkpath(dir.filePath("out")));
    // A snapshot of the input tree is taken before the run, so the run must not add or remove
    // anything under in except beside outputs.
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
    // This builds every entry expected under out: each output plus each of its ancestor folders
    // with a trailing slash. For example, "y/z/deep.PPTX" adds "y/z/" and then "y/".
    for (const QString& o : outputs) {
        if (!o.startsWith("out/")) {
            // mid(3) strips "in/" so the beside output matches the form of the snapshot entries.
            besideOutputs.append(o.mid(3));
            continue;
        }
        QString path = o.mid(4);
        expectedOut.append(path);
        // The walk stops once no slash is left before the current index; a slash at index 0 is not
        // taken.
        for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1))
            expectedOut.append(path.left(slash + 1));
    }
    expectedOut.removeDuplicates();
    expectedOut.sort();
    // An exact comparison also rules out empty folders, such as one mirrored for the loop link.
    QCOMPARE(filesBelow(dir.filePath("out")), expectedOut);
    QStringList tree = filesBelow(dir.filePath("in"));
    // Once the beside outputs are taken out, the tree must equal the snapshot exactly.
    for (const QString& b : besideOutputs)
        tree.removeOne(b);
    QCOMPARE(tree, sourceTree);
}

// --only-changed: a deck without any replacement gets no output and is reported as unchanged.
void TestBatchFolders::onlyChangedWritesNoUnchangedDeck_data()
{
    // Each row runs the same case, once with the line report and once with --json.
    QTest::addColumn<bool>("json");
    QTest::addRow("lines") << false;
    QTest::addRow("json") << true;
}

void TestBatchFolders::onlyChangedWritesNoUnchangedDeck()
{
    QFETCH(bool, json);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // "Garden" is only in the garden deck.
    const QString quarterly = copyDeck(sampleDeck(QStringLiteral("Quarterly Review.pptx")), dir.filePath("in/q.pptx"));
    const QString garden = copyDeck(sampleDeck(QStringLiteral("Garden Club.pptx")), dir.filePath("in/g.pptx"));
    // This checks the premise, so an unchanged report cannot come from a deck that does hold the
    // word.
    QVERIFY(occurrences(frameTexts(quarterly), QStringLiteral("Garden"), Qt::CaseInsensitive) == 0);
    QVERIFY(QDir().mkpath(dir.filePath("out")));
    QStringList args {"--find",  "Garden", "--replace", "Qzonly", "--only-changed", "--out", dir.filePath("out"),
                      quarterly, garden};
    // With --json the whole output is parsed as one JSON document below.
    if (json)
        args.prepend("--json");

    const ProgramResult r = runBatch(args);
    QCOMPARE(r.code, 0);
    // The unchanged deck leaves no file in out.
    QCOMPARE(entriesOf(dir.filePath("out")), QStringList {"g.pptx"});
    QVERIFY(occurrences(frameTexts(dir.filePath("out/g.pptx")), QStringLiteral("Qzonly")) >= 1);
    if (json) {
        QJsonParseError error;
        const QJsonObject summary = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray files = summary.value(QStringLiteral("files")).toArray();
        QCOMPARE(files.size(), 2);
        // Records follow argument order, so the quarterly deck comes first.
        const QJsonObject same = files[0].toObject();
        QCOMPARE(same.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(same.value(QStringLiteral("unchanged")).toBool(), true);
        QCOMPARE(same.value(QStringLiteral("replacements")).toInt(), 0);
        QVERIFY(!same.contains(QStringLiteral("output")));
        const QJsonObject changed = files[1].toObject();
        // The default of true makes a missing "unchanged" key fail as well.
        QCOMPARE(changed.value(QStringLiteral("unchanged")).toBool(true), false);
        QCOMPARE(changed.value(QStringLiteral("output")).toString(), dir.filePath("out/g.pptx"));
    } else {
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The unchanged line names the source, because no output exists, and its text is compared
        // in full.
        QCOMPARE(lines[0], quarterly + QStringLiteral("\tunchanged: 0 replacements, no output"));
        QVERIFY2(lines[1].startsWith(dir.filePath("out/g.pptx") + u'\t'), qPrintable(lines[1]));
    }
}

// A run over a folder that holds its own outputs, run twice: the second run works on the same decks
// and writes the same outputs, never the first run's results again.
void TestBatchFolders::outputsAreNeverInputs_data()
{
    // The `outputs` column lists the entries that both runs leave under in, each relative to in,
    // with folders ending in a slash.
    QTest::addColumn<QStringList>("place");
    QTest::addColumn<QStringList>("outputs"); // below in/, after either run
    QTest::addRow("out inside the input")
        << QStringList {"--out", "@/in/out"} << QStringList {"out/a.pptx", "out/x/", "out/x/b.pptx"};
    // When out is the input folder itself, each output would land on its source, so it takes the
    // suffix.
    QTest::addRow("out is the input") << QStringList {"--out", "@/in"}
                                      << QStringList {"a_replaced.pptx", "x/b_replaced.pptx"};
    QTest::addRow("beside") << QStringList {"--beside"} << QStringList {"a_replaced.pptx", "x/b_replaced.pptx"};
}

void TestBatchFolders::outputsAreNeverInputs()
{
    QFETCH(QStringList, place);
    QFETCH(QStringList, outputs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = copyDeck(sampleDeck(QStringLiteral("Recipe Cards.pptx")), dir.filePath("in/a.pptx"));
    const QString b = copyDeck(sampleDeck(QStringLiteral("Quarterly Review.pptx")), dir.filePath("in/x/b.pptx"));
    // in/out exists in every row, so the snapshot holds it. In the first row it is the output
    // folder, and elsewhere it is an empty folder that gives no report.
    QVERIFY(QDir().mkpath(dir.filePath("in/out")));
    for (QString& p : place)
        p.replace(u'@', dir.path());
    const QStringList args
        = QStringList {"--find", "the", "--replace", "Qznever"} + place + QStringList {dir.filePath("in")};
    // The expected tree is the tree before the run plus the listed outputs.
    QStringList expected = filesBelow(dir.filePath("in"));
    expected += outputs;
    expected.sort();

    const ProgramResult first = runBatch(args);
    QCOMPARE(first.code, 0);
    // There are two lines, one per source deck; outputs already under in are not reported.
    QCOMPARE(first.out.count(u'\n'), 2);
    QCOMPARE(filesBelow(dir.filePath("in")), expected);
    const QByteArray digest = digestOf(dir.filePath("in/" + outputs[0]));
    const ProgramResult second = runBatch(args);
    QCOMPARE(second.code, 0);
    // Identical output means the second run saw the same two decks. Taking the first run's results
    // as inputs would add lines and doubly suffixed files.
    QCOMPARE(second.out, first.out);
    QCOMPARE(filesBelow(dir.filePath("in")), expected);
    // The first output must have the same bytes after the second run.
    QCOMPARE(digestOf(dir.filePath("in/" + outputs[0])), digest);
    // The last output has as many replacements as b has "the", so it was made from b and not from
    // an earlier output.
    QCOMPARE(occurrences(frameTexts(dir.filePath("in/" + outputs.last())), QStringLiteral("Qznever")),
             occurrences(frameTexts(b), QStringLiteral("the"), Qt::CaseInsensitive));
    // Deck a is only needed as a file in the tree.
    Q_UNUSED(a);
}

void TestBatchFolders::unreadableFoldersAndNamesNotUtf8AreReported_data()
{
    QTest::addColumn<QString>("form");
    // An empty form means no option is added, so the report comes as plain lines.
    QTest::addRow("lines") << QString();
    QTest::addRow("json") << QStringLiteral("--json");
    QTest::addRow("json lines") << QStringLiteral("--json-lines");
}

// A folder argument and a subfolder that cannot be read are failures with their own line or record,
// a deck whose name (or whose subfolder's name) is not valid UTF-8 is skipped with one; the good
// deck is done all the same.
void TestBatchFolders::unreadableFoldersAndNamesNotUtf8AreReported()
{
    QFETCH(QString, form);
    // Root reads every folder whatever its mode: the program then runs without the capabilities that
    // let it.
    QStringList wrapper;
    if (::geteuid() == 0) {
        // The first element drops the two capabilities from the bounding set, and the second is
        // the program setpriv runs.
        wrapper = QStringList {"--bounding-set=-dac_override,-dac_read_search", QStringLiteral(QM_BATCH_PROGRAM)};
        // Running "true" under the same option shows whether setpriv can drop them here; if not,
        // the test is skipped.
        if (runProgram("setpriv", {wrapper[0], "true"}).code != 0)
            QSKIP("running as root, and setpriv cannot drop the capabilities that read any folder");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // good holds g.pptx and inner/i.pptx, and locked holds l.pptx; both inner and locked are made
    // unreadable below.
    const QString good = copyDeck(sampleDeck(QStringLiteral("Garden Club.pptx")), dir.filePath("good/g.pptx"));
    QVERIFY(!copyDeck(good, dir.filePath("good/inner/i.pptx")).isEmpty());
    QVERIFY(!copyDeck(good, dir.filePath("locked/l.pptx")).isEmpty());
    QFile deck(good);
    QVERIFY(deck.open(QIODevice::ReadOnly));
    const QByteArray bytes = deck.readAll();
    // Raw byte paths and POSIX calls are used, because names that are not valid UTF-8 cannot be
    // made through QString.
    const QByteArray folder = QFile::encodeName(dir.filePath("good/"));
    QCOMPARE(::mkdir((folder + "dir\xfe").constData(), 0755), 0);
    // bad.pptx is skipped for its own name, d.pptx only through its folder's name, and the .txt
    // file is not a deck at all.
    for (const QByteArray& name :
         {QByteArray("bad\xff.pptx"), QByteArray("dir\xfe/d.pptx"), QByteArray("notes\xff.txt")}) {
        const int fd = ::open((folder + name).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    // Mode 0 makes inner and locked unreadable.
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath("good/inner")).constData(), 0), 0);
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0), 0);
    // The guard is declared after dir, so it is destroyed first and restores the modes before the
    // temporary folder is removed.
    auto reopen = qScopeGuard([&] {
        ::chmod(QFile::encodeName(dir.filePath("good/inner")).constData(), 0755);
        ::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0755);
    });
    QVERIFY(QDir().mkpath(dir.filePath("out")));
    QStringList args {"--find", "Garden", "--replace", "Qzread", "--out", dir.filePath("out")};
    if (!form.isEmpty())
        args.append(form);
    args += QStringList {dir.filePath("good"), dir.filePath("locked")};

    // Under root, setpriv runs the program with the capabilities dropped.
    const ProgramResult r = wrapper.isEmpty() ? runBatch(args) : runProgram("setpriv", wrapper + args);
    // Code 1 marks a run with failures even though one deck succeeded.
    QCOMPARE(r.code, 1);
    // Only the good deck is written; i.pptx and l.pptx sit in unreadable folders.
    QCOMPARE(entriesOf(dir.filePath("out")), QStringList {"g.pptx"});
    // Source and status of every report, in report order; the failures say why.
    const QString skippedReason = QStringLiteral("the name is not valid UTF-8");
    // Bad bytes appear in the report as the literal text backslash, x and two hex digits. The
    // single replaced deck is reported last.
    const QStringList expected {dir.filePath("good/dir\\xfe") + " skipped", dir.filePath("good/inner") + " failed",
                                dir.filePath("good/bad\\xff.pptx") + " skipped", dir.filePath("locked") + " failed",
                                good + " replaced"};
    QStringList reported;
    if (form.isEmpty()) {
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            // The status is the text after the tab up to the first colon; a success line begins
            // with its count, so a status beginning with '1' counts as replaced.
            const QString status = line.section(u'\t', 1).section(u':', 0, 0);
            reported.append(line.section(u'\t', 0, 0) + u' '
                            + (status.startsWith(u'1') ? QStringLiteral("replaced") : status));
            if (status == "skipped")
                QCOMPARE(line.section(u'\t', 1), "skipped: " + skippedReason);
            if (status == "failed")
                QVERIFY2(line.contains("Permission denied"), qPrintable(line));
        }
        // A success line names the output, not the source, so it is checked here and then swapped
        // for the source to match `expected`.
        QCOMPARE(reported.last(), dir.filePath("out/g.pptx") + " replaced");
        reported.last() = good + " replaced";
    } else {
        QList<QJsonObject> files;
        QJsonObject totals;
        if (form == "--json") {
            totals = summaryOf(r);
            for (const QJsonValue& f : totals.value("files").toArray())
                files.append(f.toObject());
        } else {
            const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
            for (const QString& line : lines) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                (o.value("kind").toString() == "totals" ? totals : files.emplaceBack()) = o;
                // Every line but the last must be a file record, and the last must be the totals.
                QVERIFY2(o.value("kind").toString() == (&line == &lines.last() ? "totals" : "file"), qPrintable(line));
            }
        }
        for (const QJsonObject& f : files) {
            reported.append(f.value("source").toString() + u' ' + f.value("status").toString());
            if (f.value("status").toString() == "skipped")
                QCOMPARE(f.value("error").toString(), skippedReason);
            if (f.value("status").toString() == "failed")
                QVERIFY(f.value("error").toString().contains("Permission denied"));
        }
        // The counts are one success, two failures (inner and locked) and two skips (the folder
        // with a bad name and the deck with a bad name).
        QCOMPARE(totals.value("succeeded").toInt(), 1);
        QCOMPARE(totals.value("failed").toInt(), 2);
        QCOMPARE(totals.value("skipped").toInt(), 2);
    }
    QCOMPARE(reported, expected);
}

QTEST_GUILESS_MAIN(TestBatchFolders)
#include "test_batch_folders.moc"
