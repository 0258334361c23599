// The command-line program as a script runs it: usage errors, the line and JSON reports, sets files,
// whole words, the counts per pair and place, and an earlier output that a failure must not cost.

#include "BatchSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_HAS_ADDRESS_SANITIZER
#endif
#endif
#include <sys/resource.h>

// Runs the batch program as a separate process through the BatchSupport helpers and checks its
// exit code, standard output, standard error and the files it leaves; each slot with a _data twin
// runs once per row.
class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void usageErrors_data();
    void usageErrors();
    void undecodableArgument_data();
    void undecodableArgument();
    void brokenDeckFailsAlone_data();
    void brokenDeckFailsAlone();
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
    void reportsWhatIsLeft_data();
    void reportsWhatIsLeft();
    void anEarlierOutputIsReplacedOnlyByANewResult_data();
    void anEarlierOutputIsReplacedOnlyByANewResult();
    void usageErrorNamesTheProblem_data();
    void usageErrorNamesTheProblem();
    void helpVersionAndShortOptions_data();
    void helpVersionAndShortOptions();
    void setsFileLines_data();
    void setsFileLines();
    void outputFolderIsMadeOrRefused_data();
    void outputFolderIsMadeOrRefused();
    void badPatternRefusedBeforeAnyDeck_data();
    void badPatternRefusedBeforeAnyDeck();
    void patternsAndKeptCase_data();
    void patternsAndKeptCase();
    void runawayPatternFailsItsDeckAlone();
};

void TestBatch::usageErrors_data()
{
    QTest::addColumn<QStringList>("args"); // "@" is the test's folder
    QTest::addRow("nothing") << QStringList {};
    QTest::addRow("find without replace") << QStringList {"--find", "a", "--out", "@", "@/x.pptx"};
    QTest::addRow("no output choice") << QStringList {"--find", "a", "--replace", "b", "@/x.pptx"};
    QTest::addRow("both output choices") << QStringList {"--find", "a", "--replace", "b",
                                                         "--out",  "@", "--beside",  "@/x.pptx"};
    // /dev/null exists but is no folder.
    QTest::addRow("output folder is a file")
        << QStringList {"--find", "a", "--replace", "b", "--out", "/dev/null", "@/x.pptx"};
    // An output choice is given but no deck is listed.
    QTest::addRow("no files") << QStringList {"--find", "a", "--replace", "b", "--out", "@"};
    QTest::addRow("find and sets") << QStringList {"--find", "a",       "--replace", "b",
                                                   "--sets", "@/s.txt", "--beside",  "@/x.pptx"};
    // none.txt is never created in the folder.
    QTest::addRow("missing sets file") << QStringList {"--sets", "@/none.txt", "--beside", "@/x.pptx"};
    QTest::addRow("unknown option") << QStringList {"--find", "a", "--replace", "b", "--beside", "--fast", "@/x.pptx"};
    // --find comes last, with nothing after it for its value.
    QTest::addRow("option without value") << QStringList {"--beside", "@/x.pptx", "--find"};
    // The temporary folder is listed but holds no deck.
    QTest::addRow("folder without decks") << QStringList {"--find", "a", "--replace", "b", "--beside", "@"};
    QTest::addRow("empty extension list")
        << QStringList {"--find", "a", "--replace", "b", "--ext", "", "--beside", "@/x.pptx"};
    QTest::addRow("wildcard extension") << QStringList {"--find", "a",    "--replace", "b",
                                                        "--ext",  "ppt*", "--beside",  "@/x.pptx"};
    QTest::addRow("extension list twice")
        << QStringList {"--find", "a", "--replace", "b", "--ext", "pptx", "--ext", "ppt", "--beside", "@/x.pptx"};
    // --show is refused unless --dry-run is given too.
    QTest::addRow("show without dry run")
        << QStringList {"--find", "a", "--replace", "b", "--show", "--beside", "@/x.pptx"};
    // A dry run does not lift the output rules: both choices, or a file as output folder, are
    // still refused.
    QTest::addRow("dry run, both output choices")
        << QStringList {"--dry-run", "--find", "a", "--replace", "b", "--out", "@", "--beside", "@/x.pptx"};
    QTest::addRow("dry run, output folder is a file")
        << QStringList {"--dry-run", "--find", "a", "--replace", "b", "--out", "/dev/null", "@/x.pptx"};
    // --jobs must be a number of at least 1, so 0 and "two" are refused, and so is -1 for
    // --office-jobs.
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
    // Each "@" becomes the temporary folder, so the rows can name files there before it exists.
    for (QString& a : args)
        a.replace(u'@', dir.path());
    const ProgramResult r = runBatch(args);
    // Exit code 2 marks a usage error in every row.
    QCOMPARE(r.code, 2);
    // The problem in one line, then where the help is: never the whole help.
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 2, qPrintable(r.err));
    QVERIFY(lines.at(0).startsWith(QStringLiteral("quillmere-batch: ")));
    QCOMPARE(lines.at(1), QStringLiteral("Try 'quillmere-batch --help'."));
    QVERIFY(r.out.isEmpty());
    // The folder is still empty: no row wrote an output, not even beside x.pptx.
    QVERIFY(entriesOf(dir.path()).isEmpty());
}

// An argument that is not UTF-8 would be decoded lossily into another name or text: a usage error
// naming it, nothing read or written. The arguments are written as the shell's printf escapes them.
void TestBatch::undecodableArgument_data()
{
    QTest::addColumn<QString>("args"); // "$1" is the test folder
    QTest::addColumn<QString>("named");
    // Arguments count from 1 after the program: --find, hello, --replace, bye, --out and the out
    // folder are 1 to 6, so the deck is argument 7; %1 is filled with the folder by the test.
    QTest::addRow("file name with byte 0xFF")
        << R"x(--find hello --replace bye --out "$1/out" "$1/deck$(printf '\377').pptx")x"
        << R"x(argument 7 ("%1/deck\xff.pptx"))x";
    QTest::addRow("find text with byte 0xFF")
        << R"x(--find "$(printf 'hel\377lo')" --replace bye --out "$1/out" "$1/deck.pptx")x"
        << R"x(argument 2 ("hel\xfflo"))x";
    QTest::addRow("overlong replacement")
        << R"x(--find hello --replace "$(printf '\300\257')" --out "$1/out" "$1/deck.pptx")x"
        << R"x(argument 4 ("\xc0\xaf"))x";
}

void TestBatch::undecodableArgument()
{
    QFETCH(QString, args);
    QFETCH(QString, named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The out folder exists up front, so the file comparison below would see any deck written into
    // it.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // The decks a lossy decoding would find: the file named with U+FFFD, and the one the texts apply to.
    const QString deck = sampleDeck(QStringLiteral("Garden Club.pptx"));
    QVERIFY(!copyDeck(deck, dir.filePath(QStringLiteral("deck\uFFFD.pptx"))).isEmpty());
    QVERIFY(!copyDeck(deck, dir.filePath(QStringLiteral("deck.pptx"))).isEmpty());
    // A list of every file below the folder, compared after the run to show nothing was written.
    const QStringList before = filesBelow(dir.path());

    // A shell runs the program so printf can put raw bytes into the arguments; with sh -c the word
    // after the script is $0, here the program, and the folder becomes $1.
    const ProgramResult r = runProgram(QStringLiteral("/bin/sh"),
                                       {"-c", "exec \"$0\" " + args, QStringLiteral(QM_BATCH_PROGRAM), dir.path()});
    QCOMPARE(r.code, 2);
    // named.arg fills %1 with the folder, since the file-name row quotes the full path.
    QVERIFY2(
        r.err.startsWith(QStringLiteral("quillmere-batch: ") + named.arg(dir.path()) + " is not valid UTF-8 text."),
        qPrintable(r.err));
    QVERIFY(r.err.endsWith(QStringLiteral("\nTry 'quillmere-batch --help'.\n")));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(filesBelow(dir.path()), before);
}

// A deck the program refuses, or cannot hold in the memory it is given, is that deck's failure: its
// line says why, the run ends with 1, and no output is written for it; the next deck is done.
void TestBatch::brokenDeckFailsAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::addRow("no content types") << "no content types"
                                      << "a damaged package: it has no [Content_Types].xml";
    QTest::addRow("forbidden character reference") << "reference"
                                                   << "holds the character reference &#0;, which XML 1.0 forbids";
    // An empty problem marks a deck the program accepts.
    QTest::addRow("slide listed twice") << "listed twice"
                                        << "";
    QTest::addRow("more than the memory given") << "memory"
                                                << "not enough memory to edit this presentation";
}

void TestBatch::brokenDeckFailsAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString deck = dir.filePath(QStringLiteral("deck.pptx"));
    const QString good
        = copyDeck(sampleDeck(QStringLiteral("Garden Club.pptx")), dir.filePath(QStringLiteral("good.pptx")));
    QVERIFY(!good.isEmpty());
    // A slide whose run text carries the &#0; reference, used as is by the reference row; the
    // other rows change or replace these entries.
    const QString text
        = testkit::slide(testkit::textBox(testkit::P(testkit::R(QString(), QStringLiteral("hello &#0; rest")))));
    testkit::Entries entries = testkit::deckEntries({text.toUtf8()});
    QStringList program {QStringLiteral(QM_BATCH_PROGRAM)};
    if (kind == QLatin1String("no content types")) {
        // Drops the first entry of the package; the row expects the content types part to be
        // missing.
        entries.removeFirst();
    } else if (kind == QLatin1String("listed twice")) {
        // A clean one-slide deck whose presentation part, entry 2, gets one more slide id entry at
        // the head of its slide id list.
        entries = testkit::deckEntries({testkit::slide(testkit::textBox(testkit::P(testkit::R(QString(), "hello"))))});
        entries[2].second.replace("<p:sldIdLst>", R"(<p:sldIdLst><p:sldId id="300" r:id="rId10"/>)");
    } else if (kind == QLatin1String("memory")) {
#if defined(__SANITIZE_ADDRESS__) || defined(QM_HAS_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer's shadow memory alone needs more address space than this row allows");
#endif
        // Two slides of 250 MiB each (within the budget of a deck) where the program may map 400 MB.
        entries = testkit::deckEntries({testkit::slide(QString()), testkit::slide(QString())});
        // ulimit -v caps the address space in kibibytes before the shell execs the program; "$0"
        // is the program and "$@" the arguments appended below.
        program
            = QStringList {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                           QStringLiteral("ulimit -v 400000; exec \"$0\" \"$@\""), QStringLiteral(QM_BATCH_PROGRAM)};
    }
    // With mib = 1 << 20 = 1048576, each slide part is padded to 250 * mib = 262144000 bytes, 500
    // MiB together against a cap of 400000 KiB.
    const qint64 mib = qint64(1) << 20;
    if (kind == QLatin1String("memory"))
        testkit::writeZipPadded(deck, entries,
                                {{QStringLiteral("ppt/slides/slide1.xml"), 250 * mib},
                                 {QStringLiteral("ppt/slides/slide2.xml"), 250 * mib}});
    else
        testkit::writeZip(deck, entries);

    // The first element is the executable, either the program itself or /bin/sh; what stays in
    // program goes before the run's own arguments.
    const QString executable = program.takeFirst();
    // The broken deck comes first and good.pptx after it, so the run must carry on past the
    // failure.
    const ProgramResult r = runProgram(executable,
                                       program
                                           + QStringList {"--find", "hello", "--replace", "bye", "--out",
                                                          dir.filePath(QStringLiteral("out")), deck, good});
    if (problem.isEmpty()) { // accepted: the one slide is edited and counted once
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(dir.filePath(QStringLiteral("out/deck.pptx")) + "\t1 replacement\n"),
                 qPrintable(r.out));
        return;
    }
    // Exit 1: a deck failed, which is not a usage error.
    QCOMPARE(r.code, 1);
    // The line names the deck, then says failed, and the message itself starts with the deck's
    // path again.
    QVERIFY2(r.out.startsWith(deck + QStringLiteral("\tfailed: ") + deck + QStringLiteral(": ")), qPrintable(r.out));
    // Only the first line, the broken deck's, must hold the problem.
    QVERIFY2(r.out.section(u'\n', 0, 0).contains(problem), qPrintable(r.out));
    // Only the good deck's output exists: the failure wrote nothing, and the deck after it was
    // still done.
    QCOMPARE(filesBelow(dir.filePath(QStringLiteral("out"))), QStringList {QStringLiteral("good.pptx")});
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
        // Placeholders get fixed file names in the input folder; samples keep their own names,
        // which are also the expected output names.
        const QString source = in.filePath(d == "<truncated>" ? "broken.pptx" : d == "<empty>" ? "empty.pptx" : d);
        // A truncated copy of a sample and an empty file stand for the two kinds of broken deck.
        if (d == "<truncated>")
            QVERIFY(!truncatedCopy(sampleDeck(QStringLiteral("Recipe Cards.pptx")), source).isEmpty());
        else if (d == "<empty>")
            QVERIFY(QFile(source).open(QIODevice::WriteOnly));
        else
            QVERIFY(!copyDeck(sampleDeck(d), source).isEmpty());
        sources.append(source);
    }
    // Rows mark broken decks by a leading '<'.
    const auto broken = [&](int i) { return decks[i].startsWith(u'<'); };

    // --out is given with a trailing slash; the outputs must still land in the folder under the
    // source names.
    QStringList args {"--find", find, "--replace", "Qzout", "--match-case", "--out", dir.path() + "/"};
    if (json)
        args.prepend("--json");
    const ProgramResult r = runBatch(args + sources);

    int failed = 0;
    QStringList outputs;
    // The expected outcome comes from the row alone: each broken deck adds one failure, each other
    // deck one output named like its source.
    for (int i = 0; i < sources.size(); ++i) {
        if (broken(i))
            ++failed;
        else
            outputs.append(QFileInfo(sources[i]).fileName());
    }
    // Exit 1 if any deck failed, else 0, e.g. 1 for "a broken deck first".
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
        // The summary's elapsed time must be positive.
        QVERIFY(summary.value(QStringLiteral("seconds")).toDouble() > 0);
        files = summary.value(QStringLiteral("files")).toArray();
        // One entry per listed file, in list order, failures included.
        QCOMPARE(files.size(), sources.size());
    } else {
        // The line report ends with a newline and has exactly one line per file.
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
                // A failed entry carries no output key at all.
                QVERIFY(!bad.contains(QStringLiteral("output")));
            } else {
                QVERIFY2(lines[i].startsWith(sources[i] + QStringLiteral("\tfailed: ")), qPrintable(lines[i]));
                // "\tfailed: " is 9 characters, so a line longer than the path plus 10 holds at
                // least two characters of reason.
                QVERIFY(lines[i].size() > sources[i].size() + 10);
            }
            continue;
        }
        // The expected count is read from the source's frame texts; at least one hit keeps the row
        // meaningful.
        const int n = occurrences(frameTexts(sources[i]), find);
        QVERIFY(n >= 1);
        // Every hit became Qzout in the output.
        QCOMPARE(occurrences(frameTexts(output), QStringLiteral("Qzout")), n);
        if (json) {
            const QJsonObject good = files[i].toObject();
            QCOMPARE(good.value(QStringLiteral("source")).toString(), sources[i]);
            QCOMPARE(good.value(QStringLiteral("ok")).toBool(), true);
            QCOMPARE(good.value(QStringLiteral("output")).toString(), output);
            QCOMPARE(good.value(QStringLiteral("replacements")).toInt(), n);
        } else {
            // After withoutLeft the line is the output path, a tab and the count, with "1
            // replacement" for one and e.g. "3 replacements" for more.
            QCOMPARE(withoutLeft(lines[i]),
                     QStringLiteral("%1\t%2 replacement%3").arg(output).arg(n).arg(n == 1 ? "" : "s"));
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

    // --beside puts each output next to its source, where the second listed file already takes the
    // first name tried.
    const ProgramResult r = runBatch({"--find", word, "--replace", "Qzbeside", "--beside", first, second});
    QCOMPARE(r.code, 0);
    // The listed files are never written; the first output lands on the next free name, the second one
    // finds it written in this run and takes the name after it.
    QCOMPARE(entriesOf(dir.path()),
             (QStringList {"talk.pptx", "talk_replaced.pptx", "talk_replaced_replaced.pptx",
                           "talk_replaced_replaced_replaced.pptx"}));
    // Digests equal to the sample's show both listed files kept byte for byte.
    QCOMPARE(digestOf(first), digestOf(deck));
    QCOMPARE(digestOf(second), digestOf(deck));
    // Both outputs hold the replacement, so each is a real result and not a copy.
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
    // At least two hits, so the count below can tell every hit replaced from only one.
    QVERIFY(n >= 2);
    QFile sets(dir.filePath(QStringLiteral("sets.txt")));
    QVERIFY(sets.open(QIODevice::WriteOnly));
    // A byte-order mark, CR LF ends, a line without the separator and an empty line.
    sets.write("\xEF\xBB\xBF" + word.toUtf8() + "=>Qzmid=>ignored\r\nno separator here\r\n\r\nQzmid=>Qzend\r\n");
    sets.close();
    QDir(dir.path()).mkdir(QStringLiteral("out"));

    // The first usable line maps the word to Qzmid, the text after its second separator dropped;
    // the last maps Qzmid to Qzend.
    const ProgramResult r = runBatch({"--sets", sets.fileName(), "--separator", "=>", "--match-case", "--out",
                                      dir.filePath(QStringLiteral("out")), deck});
    QCOMPARE(r.code, 0);
    const QStringList after = frameTexts(dir.filePath(QStringLiteral("out/Quarterly Review.pptx")));
    // Every hit of the word ends as Qzend and none stays Qzmid, so the second pair ran on the
    // first pair's output.
    QCOMPARE(occurrences(after, QStringLiteral("Qzend")), n);
    QCOMPARE(occurrences(after, QStringLiteral("Qzmid")), 0);
    // "ignored" appears nowhere, so what followed the second separator was left out.
    QCOMPARE(occurrences(after, QStringLiteral("ignored")), 0);
}

void TestBatch::badScopeNamesThePlace_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("named"); // what the message quotes
    // With one unknown name in the list only that name is quoted; the rows below quote the whole
    // value.
    QTest::addRow("unknown place") << "tables,pictures"
                                   << "\"pictures\"";
    // Names must be plural: "table" is refused.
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
    // Exactly two newlines: the message and the help pointer, nothing more.
    QCOMPARE(r.err.count(u'\n'), 2);
    QVERIFY(r.out.isEmpty());
    // Nothing was written into the output folder.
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
    // alone counts the standalone hits and inside the rest, e.g. 7 hits of which 3 stand alone
    // give inside = 4.
    const int alone = wholeWords(before, word, cs);
    const int inside = occurrences(before, word, cs) - alone;
    // The row needs both kinds of hit, or the whole-word rule goes untested.
    QVERIFY2(alone >= 1 && inside >= 1, "the sample no longer shows the word both alone and inside words");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList args {"--find", word, "--replace", "Qzword", "--whole-words", "--out", dir.path(), source};
    if (matchCase)
        args.prepend("--match-case");
    const ProgramResult r = runBatch(args);
    QCOMPARE(r.code, 0);
    const QString output = dir.filePath(deck);
    // Without --scope the line gives no places (what the run left aside).
    QCOMPARE(withoutLeft(r.out),
             QStringLiteral("%1\t%2 replacement%3\n").arg(output).arg(alone).arg(alone == 1 ? "" : "s"));
    const QStringList after = frameTexts(output);
    // Only the standalone hits became Qzword.
    QCOMPARE(occurrences(after, QStringLiteral("Qzword")), alone);
    // No standalone hit is left, while every hit inside a longer word is still there.
    QCOMPARE(wholeWords(after, word, cs), 0);
    QCOMPARE(occurrences(after, word, cs), inside);
}

void TestBatch::countsPerPairAndPlace_data()
{
    QTest::addColumn<QStringList>("options"); // besides the pairs, the output and the deck
    QTest::addColumn<bool>("sets"); // slide=>page and page=>leaf from a sets file instead of --find slide
    QTest::addColumn<QStringList>("places"); // the places reported, in order
    QTest::addColumn<QList<QList<int>>>("counts"); // per pair, per place of places
    QTest::addColumn<QString>("left"); // what the run left of the find texts, per place
    // In the places deck "slide" is found 3 times in frames (2 as a whole word, 1 as a whole word
    // in the same case, per the rows below) and once each in a group and a table.
    QTest::addRow("default scope") << QStringList {} << false << QStringList {"frames"} << QList<QList<int>> {{3}}
                                   << "groups 1, tables 1";
    QTest::addRow("default scope, whole words") << QStringList {"--whole-words"} << false << QStringList {"frames"}
                                                << QList<QList<int>> {{2}} << "groups 1, tables 1";
    QTest::addRow("scope frames, whole words, match case")
        << QStringList {"--whole-words", "--match-case", "--scope", "frames"} << false << QStringList {"frames"}
        << QList<QList<int>> {{1}} << "groups 1, tables 1";
    // With sets, page=>leaf replaces the 3 "page" texts the first pair just made, so each pair
    // counts 3 and the total is 6.
    QTest::addRow("default scope, sets") << QStringList {} << true << QStringList {"frames"}
                                         << QList<QList<int>> {{3}, {3}} << "groups 1, tables 1";
    // Spaces around names and upper case are accepted in --scope, and the reported places come in
    // a fixed order, not as given.
    QTest::addRow("tables and groups, whole words: \"slideshow\" is no whole word")
        << QStringList {"--whole-words", "--scope", " tables, GROUPS,frames"} << false
        << QStringList {"frames", "groups", "tables"} << QList<QList<int>> {{2, 1, 1}} << "";
    // Only the table is in scope: its one "slide" becomes page and then leaf, and the frames' 3
    // and the group's 1 are left.
    QTest::addRow("tables alone, sets") << QStringList {"--scope", "tables"} << true << QStringList {"tables"}
                                        << QList<QList<int>> {{1}, {1}} << "frames 3, groups 1";
    // With every place in scope nothing is left; the places past groups and tables count 0.
    QTest::addRow("all") << QStringList {"--scope", "all"} << false
                         << QStringList {"frames", "groups", "tables", "notes", "masters", "charts", "smartart"}
                         << QList<QList<int>> {{3, 1, 1, 0, 0, 0, 0}} << "";
}

// The JSON report gives, per file, each pair with its count per place of the scope (and the total as
// before); a text line adds the counts per place when --scope is given. Both say what the run left of
// the find texts, place by place: "N left outside the scope: ..." on the line, "left" in JSON.
void TestBatch::countsPerPairAndPlace()
{
    QFETCH(QStringList, options);
    QFETCH(bool, sets);
    QFETCH(QStringList, places);
    QFETCH(QList<QList<int>>, counts);
    QFETCH(QString, left);
    QJsonObject leftJson;
    int leftTotal = 0;
    // The last word is the count and the words before it the key, so "groups 1, tables 1" gives
    // {groups: 1, tables: 1} and a total of 2, and a key like "chart data" keeps its space.
    for (const QString& place : left.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        leftJson.insert(place.section(u' ', 0, -2), place.section(u' ', -1).toInt());
        leftTotal += place.section(u' ', -1).toInt();
    }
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
        // With sets, the pairs come from a file using "::" as separator, and pairs gains the
        // second pair for the JSON check.
        file.write("slide::page\npage::leaf\n");
        pairArgs = QStringList {"--sets", file.fileName()};
        pairs.append(qMakePair(QStringLiteral("page"), QStringLiteral("leaf")));
    }
    // The expected total sums every pair over every place, e.g. 2 + 1 + 1 = 4 for the
    // tables-and-groups row.
    int total = 0;
    for (const QList<int>& pair : counts)
        for (const int n : pair)
            total += n;

    // The same arguments run twice, once with --json and once without.
    for (const bool json : {true, false}) {
        // Removes the previous run's output, so each run must write its own.
        QFile::remove(output);
        QStringList args = options + pairArgs + QStringList {"--out", dir.filePath(QStringLiteral("out")), deck};
        if (json)
            args.prepend("--json");
        const ProgramResult r = runBatch(args);
        QCOMPARE(r.code, 0);
        QVERIFY(QFileInfo::exists(output));
        if (!json) {
            QStringList perPlace;
            // Per place, the counts of all pairs are added, e.g. frames 3 + 3 = 6 in the sets row.
            for (int p = 0; p < places.size(); ++p) {
                int sum = 0;
                for (const QList<int>& pair : counts)
                    sum += pair[p];
                perPlace.append(QStringLiteral("%1 %2").arg(places[p]).arg(sum));
            }
            // Places appear on the line only when --scope was given, e.g. " (frames 2, groups 1,
            // tables 1)".
            const QString suffix = options.contains(QStringLiteral("--scope"))
                ? QStringLiteral(" (%1)").arg(perPlace.join(QStringLiteral(", ")))
                : QString();
            // E.g. "; 2 left outside the scope: groups 1, tables 1" for the default scope; empty
            // when nothing is left.
            const QString account = left.isEmpty()
                ? QString()
                : QStringLiteral("; %1 left outside the scope: %2").arg(leftTotal).arg(left);
            // For the default row the whole line is the output path, a tab, "3 replacements; 2
            // left outside the scope: groups 1, tables 1" and a newline.
            QCOMPARE(r.out,
                     QStringLiteral("%1\t%2 replacement%3%4%5\n")
                         .arg(output)
                         .arg(total)
                         .arg(total == 1 ? "" : "s", suffix, account));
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
        QCOMPARE(file.value(QStringLiteral("left")).toObject(), leftJson);
        // toInt(-1) turns a missing key into a mismatch even when 0 is expected.
        QCOMPARE(summary.value(QStringLiteral("left")).toInt(-1), leftTotal);
        const QJsonArray reported = file.value(QStringLiteral("pairs")).toArray();
        QCOMPARE(reported.size(), pairs.size());
        for (int k = 0; k < pairs.size(); ++k) {
            const QJsonObject pair = reported.at(k).toObject();
            // QJsonObject lists its keys sorted, so this checks each pair holds exactly these
            // three keys.
            QCOMPARE(pair.keys(), (QStringList {"find", "places", "replace"}));
            QCOMPARE(pair.value(QStringLiteral("find")).toString(), pairs[k].first);
            QCOMPARE(pair.value(QStringLiteral("replace")).toString(), pairs[k].second);
            const QJsonObject perPlace = pair.value(QStringLiteral("places")).toObject();
            // Each pair lists every place of the scope, a place with no hits included as 0.
            QCOMPARE(perPlace.size(), places.size());
            for (int p = 0; p < places.size(); ++p)
                QCOMPARE(perPlace.value(places[p]).toInt(-1), counts[k][p]);
        }
    }
    // What the scope left alone still reads "slide": the group's and the table's texts.
    const testkit::DeckText text = testkit::readDeckText(output);
    QVERIFY(text.ok);
    // A group or table outside the scope keeps its one "slide", in any case; inside the scope none
    // is left.
    const int untouched
        = (places.contains(QStringLiteral("groups")) ? 0 : 1) + (places.contains(QStringLiteral("tables")) ? 0 : 1);
    QCOMPARE(occurrences(text.otherTexts, QStringLiteral("slide"), Qt::CaseInsensitive), untouched);
}

void TestBatch::reportsWhatIsLeft_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("replaced"); // after the output (or the source and "would replace")
    QTest::addColumn<QString>("left");
    // Where the account deck leaves "Harbour" with only frames in scope: 1 + 2 + 3 + 1 + 4 + 3 + 1
    // + 2 + 14 + 3 + 4 + 2 = 40.
    const QString frames = QStringLiteral("frames 1, groups 2, tables 3, notes 1, masters 4, charts 3, smartart 1, "
                                          "chart data 2, alt text 14, comments 3, properties 4, custom XML 2");
    // With every place in scope what remains sums to 1 + 1 + 2 + 14 + 3 + 4 + 2 = 27.
    const QString all = QStringLiteral("frames 1, tables 1, chart data 2, alt text 14, comments 3, properties 4, "
                                       "custom XML 2");
    QTest::addRow("frames") << "frames" << false << "1 replacement (frames 1)" << frames;
    QTest::addRow("frames, dry run") << "frames" << true << "would replace 1 (frames 1)" << frames;
    // The 14 replaced are 1 + 2 + 2 + 1 + 4 + 3 + 1 over the places named in brackets.
    QTest::addRow("all") << "all" << false
                         << "14 replacements (frames 1, groups 2, tables 2, notes 1, masters 4, charts 3, smartart 1)"
                         << all;
    QTest::addRow("all, dry run")
        << "all" << true << "would replace 14 (frames 1, groups 2, tables 2, notes 1, masters 4, charts 3, smartart 1)"
        << all;
}

// After the run, the deck is read again everywhere text can hide: the line names what is left per
// place, the thumbnail that still shows the slide as it was, and JSON gives the same per place; a dry
// run reports what the real run does.
void TestBatch::reportsWhatIsLeft()
{
    QFETCH(QString, scope);
    QFETCH(bool, dryRun);
    QFETCH(QString, replaced);
    QFETCH(QString, left);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString deck = dir.filePath(QStringLiteral("account.pptx"));
    testkit::writeZip(deck, testkit::accountDeckEntries());
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // A lower-case find without --match-case still finds "Harbour"; the replacement holds the find
    // text, and the expected counts show the new text is not counted as left.
    QStringList args {"--find", "harbour", "--replace", "Harbour Town", "--scope", scope, "--out", out, deck};
    if (dryRun)
        args.prepend("--dry-run");
    QJsonObject leftJson;
    int total = 0;
    // The same parsing as in countsPerPairAndPlace; every row's left text is non-empty.
    for (const QString& place : left.split(QStringLiteral(", "))) {
        leftJson.insert(place.section(u' ', 0, -2), place.section(u' ', -1).toInt());
        total += place.section(u' ', -1).toInt();
    }

    const ProgramResult r = runBatch(args);
    QCOMPARE(r.code, 0);
    // A dry run names the source, as it writes nothing; a real run names the output; either way
    // the line ends with the thumbnail note.
    QCOMPARE(r.out,
             QStringLiteral("%1\t%2; %3 left outside the scope: %4; the saved thumbnail shows the slide "
                            "before the change\n")
                 .arg(dryRun ? deck : dir.filePath(QStringLiteral("out/account.pptx")), replaced)
                 .arg(total)
                 .arg(left));

    // The same run again with --json must give the same account per place and in total.
    const ProgramResult j = runBatch(QStringList {"--json"} + args);
    QCOMPARE(j.code, 0);
    const QJsonObject summary = QJsonDocument::fromJson(j.out.toUtf8()).object();
    const QJsonObject file = summary.value(QStringLiteral("files")).toArray().at(0).toObject();
    QCOMPARE(file.value(QStringLiteral("left")).toObject(), leftJson);
    QCOMPARE(file.value(QStringLiteral("thumbnail")).toString(),
             QStringLiteral("the saved thumbnail shows the slide before the change"));
    QCOMPARE(summary.value(QStringLiteral("left")).toInt(), total);
}

// The output folder holds an earlier result of the same name. It is replaced by a finished new result
// only: a deck that fails, a disk that fills up while the result is written (a file size limit on the
// program: its writes fail past it, as on a full disk) and an unchanged deck under --only-changed
// leave it byte-identical, and nothing else is left in the folder.
void TestBatch::anEarlierOutputIsReplacedOnlyByANewResult_data()
{
    QTest::addColumn<bool>("brokenDeck");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<qint64>("sizeLimit"); // bytes the program may write into one file, 0: no limit
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("code");
    QTest::addRow("a new result") << false << "the" << QStringList {} << qint64(0) << true << 0;
    QTest::addRow("a broken deck") << true << "the" << QStringList {} << qint64(0) << false << 1;
    // 4096 bytes per file: the result cannot be written in full, and the earlier one must survive.
    QTest::addRow("the disk fills up") << false << "the" << QStringList {} << qint64(4096) << false << 1;
    // Qzabsent is never found, so under --only-changed nothing is written and the exit is 0.
    QTest::addRow("only changed, unchanged deck")
        << false << "Qzabsent" << QStringList {"--only-changed"} << qint64(0) << false << 0;
    QTest::addRow("only changed, changed deck")
        << false << "the" << QStringList {"--only-changed"} << qint64(0) << true << 0;
}

void TestBatch::anEarlierOutputIsReplacedOnlyByANewResult()
{
    QFETCH(bool, brokenDeck);
    QFETCH(QString, find);
    QFETCH(QStringList, options);
    QFETCH(qint64, sizeLimit);
    QFETCH(bool, replaced);
    QFETCH(int, code);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString recipes = sampleDeck(QStringLiteral("Recipe Cards.pptx"));
    // Input and earlier output share the name deck.pptx; the earlier one is a different sample, so
    // its digest tells whether it was replaced.
    const QString source = brokenDeck ? truncatedCopy(recipes, dir.filePath("in/deck.pptx"))
                                      : copyDeck(recipes, dir.filePath("in/deck.pptx"));
    QVERIFY(!source.isEmpty());
    const QString earlier = copyDeck(sampleDeck(QStringLiteral("Garden Club.pptx")), dir.filePath("out/deck.pptx"));
    QVERIFY(!earlier.isEmpty());
    const QByteArray earlierDigest = digestOf(earlier);

    QProcess p;
    // Runs in the child before the program starts, so the limit holds for the program only, not
    // for the test.
    p.setChildProcessModifier([sizeLimit] {
        if (sizeLimit == 0)
            return;
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with an error instead
        // Soft and hard limit are both sizeLimit bytes.
        rlimit limit {rlim_t(sizeLimit), rlim_t(sizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    // Started with QProcess here rather than a helper, so the child modifier can set the limit.
    p.start(QStringLiteral(QM_BATCH_PROGRAM),
            QStringList {"--find", find, "--replace", "Qzout", "--out", dir.filePath("out")} + options
                + QStringList {source});
    // Allows up to 120 seconds for the run.
    QVERIFY(p.waitForFinished(120000));
    // A normal exit: with SIGXFSZ ignored, the limit cannot kill the program.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), code);
    // A failing run names the source on its failure line.
    if (code != 0)
        QVERIFY2(out.startsWith(source + QStringLiteral("\tfailed: ")), qPrintable(out));

    // Only the one output: no temporary file is left behind in any row.
    QCOMPARE(entriesOf(dir.filePath("out")), QStringList {"deck.pptx"});
    // A new result comes from Recipe Cards, so it shows Qzout; otherwise the Garden Club copy must
    // be untouched.
    if (replaced)
        QVERIFY(occurrences(frameTexts(earlier), QStringLiteral("Qzout")) >= 1);
    else
        QCOMPARE(digestOf(earlier), earlierDigest);
}

namespace {
// Writes text to path; false when it cannot.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    // False also on a short write.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A copy of args with each "@" replaced by folder.
QStringList inFolder(QStringList args, const QString& folder)
{
    for (QString& a : args)
        a.replace(u'@', folder);
    return args;
}
} // namespace

// Usage errors name the problem in one line, with the values as given; "@" is the test's folder,
// which holds s.txt with setsText when that is not empty.
void TestBatch::usageErrorNamesTheProblem_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("setsText");
    QTest::addColumn<QString>("problem");
    // Each row adds --beside @/x.pptx; x.pptx is never created.
    const QStringList deck {"--beside", "@/x.pptx"};
    QTest::addRow("empty find text") << QStringList {"--find", "", "--replace", "b"} + deck << QByteArray()
                                     << "--find: the text to find is empty.";
    // Short options are named without their dash.
    QTest::addRow("unknown short option")
        << QStringList {"-x", "--find", "a", "--replace", "b"} + deck << QByteArray() << "Unknown option 'x'.";
    QTest::addRow("short option without its value") << QStringList {"--find", "a", "--replace", "b"} + deck
            + QStringList {"-j"} << QByteArray() << "Missing value after '-j'.";
    // -j and --jobs are one option, so giving both is a repeat.
    QTest::addRow("jobs given short and long")
        << QStringList {"-j", "2", "--jobs", "3", "--find", "a", "--replace", "b"} + deck << QByteArray()
        << "--jobs is given more than once.";
    QTest::addRow("strict sets without sets") << QStringList {"--strict-sets", "--find", "a", "--replace", "b"} + deck
                                              << QByteArray() << "--strict-sets goes with --sets.";
    // Only blank, space and tab lines: a file with no pair is a usage error even without
    // --strict-sets.
    QTest::addRow("sets file without a pair")
        << QStringList {"--sets", "@/s.txt"} + deck << QByteArray("\r\n  \r\n\t\r\n")
        << "@/s.txt: the sets file holds no find and replace pair";
    QTest::addRow("strict sets, a line with one colon")
        << QStringList {"--sets", "@/s.txt", "--strict-sets"} + deck << QByteArray("a::b\nthree:3\nthe\n")
        << "@/s.txt:2: there is no \"::\" between a find and a replacement text (--strict-sets).";
    // The text after the second separator would be dropped, which --strict-sets refuses.
    QTest::addRow("strict sets, a second separator")
        << QStringList {"--sets", "@/s.txt", "--strict-sets"} + deck << QByteArray("a::b::c\n")
        << "@/s.txt:1: the text after the second \"::\" is left out (--strict-sets).";
}

void TestBatch::usageErrorNamesTheProblem()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, setsText);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!setsText.isEmpty())
        QVERIFY(writeText(dir.filePath("s.txt"), setsText));
    const QStringList before = filesBelow(dir.path());
    const ProgramResult r = runBatch(inFolder(args, dir.path()));
    QCOMPARE(r.code, 2);
    // The exact two-line message, with "@" replaced by the folder in the expected text too.
    QCOMPARE(r.err,
             "quillmere-batch: " + QString(problem).replace(u'@', dir.path()) + "\nTry 'quillmere-batch --help'.\n");
    QVERIFY(r.out.isEmpty());
    QCOMPARE(filesBelow(dir.path()), before);
}

// --help and --version print to standard output and end with 0; each short option does what its long
// one does, alone, put together or with its value attached ("@" is the test's folder).
void TestBatch::helpVersionAndShortOptions_data()
{
    QTest::addColumn<QStringList>("shortArgs");
    QTest::addColumn<QStringList>("longArgs");
    QTest::addColumn<QString>("expected"); // a pattern standard output matches
    const QStringList pair {"--find", "the", "--replace", "ye", "--json"};
    const QString deck = sampleDeck(QStringLiteral("Garden Club.pptx"));
    // The help starts with the usage line and mentions "-V, --version" further down.
    QTest::addRow("help") << QStringList {"-h"} << QStringList {"--help"} << "^Usage: quillmere-batch .*-V, --version";
    // Help wins over an incomplete command: neither run is refused for its missing texts or
    // outputs.
    QTest::addRow("help among other options")
        << QStringList {"--find", "a", "-h"} << QStringList {"--help", "--beside"} << "^Usage: quillmere-batch ";
    // Only the name, a dotted number and a newline.
    QTest::addRow("version") << QStringList {"-V"} << QStringList {"--version"}
                             << "^quillmere-batch \\d+(\\.\\d+)+\\n$";
    // -n, -w, -s, -j and -q are run against their long forms; the summary shows the options took
    // effect.
    QTest::addRow("one by one") << QStringList {"-n", "-w", "-s", "-j", "1", "-q"} + pair + QStringList {deck}
                                << QStringList {"--dry-run", "--whole-words", "--match-case", "--jobs", "1", "--quiet"}
            + pair + QStringList {deck}
                                << "\"dryRun\": true.*\"matchCase\": true.*\"wholeWords\": true";
    // Letters grouped behind one dash and a value right after -j must match the long forms,
    // including --jobs=1.
    QTest::addRow("put together, value attached")
        << QStringList {"-nwsq", "-j1"} + pair + QStringList {deck}
        << QStringList {"--dry-run", "--whole-words", "--match-case", "--quiet", "--jobs=1"} + pair + QStringList {deck}
        << "\"jobs\": 1,";
    // -o takes the output folder as --out does.
    QTest::addRow("output folder") << QStringList {"-o", "@/out"} + pair + QStringList {deck}
                                   << QStringList {"--out", "@/out"} + pair + QStringList {deck}
                                   << "\"output\": \"[^\"]*/out/Garden Club.pptx\"";
}

void TestBatch::helpVersionAndShortOptions()
{
    QFETCH(QStringList, shortArgs);
    QFETCH(QStringList, longArgs);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ProgramResult shortRun = runBatch(inFolder(shortArgs, dir.path()));
    const ProgramResult longRun = runBatch(inFolder(longArgs, dir.path()));
    for (const ProgramResult& r : {shortRun, longRun}) {
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // DotMatchesEverythingOption lets ".*" span the lines of the help and of the JSON.
        QVERIFY2(QRegularExpression(expected, QRegularExpression::DotMatchesEverythingOption).match(r.out).hasMatch(),
                 qPrintable(r.out));
    }
    // JSON summaries are compared without timings, which differ between runs; any other output
    // must match exactly.
    if (shortRun.out.startsWith(u'{'))
        QCOMPARE(withoutTimings(summaryOf(shortRun)), withoutTimings(summaryOf(longRun)));
    else
        QCOMPARE(shortRun.out, longRun.out);
}

// Each line of a sets file the run cannot use whole is named on standard error with its number, and
// counted in the totals; the run goes on with the usable pairs and ends with 0.
void TestBatch::setsFileLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("warned"); // line numbers
    QTest::addColumn<int>("pairs");
    QTest::addRow("all usable, CR LF, blank lines") << QByteArray("the::ye\r\nand::und\r\n\r\n") << QList<int> {} << 2;
    QTest::addRow("spaces and tabs only") << QByteArray("\n   \n\t\nthe::ye\n") << QList<int> {} << 1;
    QTest::addRow("one colon") << QByteArray("the::ye\nthree:3\n") << QList<int> {2} << 1;
    QTest::addRow("no separator") << QByteArray("the\nthe::ye") << QList<int> {1} << 1;
    // "::x" has an empty find text.
    QTest::addRow("empty find text") << QByteArray("::x\r\nthe::ye\r\n") << QList<int> {1} << 1;
    // An empty replacement is a usable pair and draws no warning.
    QTest::addRow("empty replacement") << QByteArray("the::\n") << QList<int> {} << 1;
    // A second separator warns but keeps the pair, so both lines count.
    QTest::addRow("second separator: the pair is taken")
        << QByteArray("the::ye::more\nand::und\n") << QList<int> {1} << 2;
    QTest::addRow("several") << QByteArray("the\n\nthe::ye\n::\nx:y\n") << QList<int> {1, 4, 5} << 1;
}

void TestBatch::setsFileLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, warned);
    QFETCH(int, pairs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sets = dir.filePath("sets.txt");
    QVERIFY(writeText(sets, text));
    // A dry run, so nothing is written; --json gives the counts to check.
    const ProgramResult r
        = runBatch({"--dry-run", "--json", "--sets", sets, sampleDeck(QStringLiteral("Garden Club.pptx"))});
    QCOMPARE(r.code, 0);
    // Standard error holds only the warnings, one per line, in line order.
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), warned.size());
    for (int k = 0; k < warned.size(); ++k)
        QVERIFY2(lines.at(k).startsWith(QStringLiteral("quillmere-batch: %1:%2: ").arg(sets).arg(warned.at(k))),
                 qPrintable(r.err));
    const QJsonObject summary = summaryOf(r);
    // toInt(-1) makes a missing count fail, also when no warning is expected.
    QCOMPARE(summary.value("warnings").toInt(-1), warned.size());
    const QJsonObject file = summary.value("files").toArray().at(0).toObject();
    QCOMPARE(file.value("pairs").toArray().size(), pairs);
    // Every row keeps a pair finding "the", so the sample yields replacements.
    QVERIFY(file.value("replacements").toInt() > 0);
}

// --out makes a missing folder and its parents (not in a dry run, which writes nothing) and refuses
// a file, saying so; "@" is the test's folder, which holds the file f.
void TestBatch::outputFolderIsMadeOrRefused_data()
{
    QTest::addColumn<QString>("out");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("problem"); // empty: the run succeeds
    QTest::addRow("missing folder and parents") << "@/a/b/c" << false << QString();
    // A trailing slash on an existing folder is accepted.
    QTest::addRow("existing folder") << "@/" << false << QString();
    // A dry run accepts a missing folder but does not make it.
    QTest::addRow("dry run, missing folder") << "@/a/b" << true << QString();
    QTest::addRow("a file") << "@/f" << false << "@/f: the output folder is a file, not a folder";
    // A file is refused as output folder even in a dry run.
    QTest::addRow("dry run, a file") << "@/f" << true << "@/f: the output folder is a file, not a folder";
    // The message names the first part of the path that is a file.
    QTest::addRow("below a file") << "@/f/sub" << false
                                  << "@/f/sub: the output folder cannot be made: @/f is a file, not a folder";
}

void TestBatch::outputFolderIsMadeOrRefused()
{
    QFETCH(QString, out);
    QFETCH(bool, dryRun);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // f is the file the refusing rows point at.
    QVERIFY(writeText(dir.filePath("f"), "not a folder"));
    out.replace(u'@', dir.path());
    problem.replace(u'@', dir.path());
    QStringList args {"--find", "the", "--replace", "ye", "--out", out, sampleDeck(QStringLiteral("Garden Club.pptx"))};
    if (dryRun)
        args.prepend("--dry-run");
    // A list of every file below the folder, to show a refused or dry run changed nothing.
    const QStringList before = filesBelow(dir.path());
    const ProgramResult r = runBatch(args);
    if (!problem.isEmpty()) {
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, "quillmere-batch: " + problem + "\nTry 'quillmere-batch --help'.\n");
        QCOMPARE(filesBelow(dir.path()), before);
        return;
    }
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // A dry run leaves the tree as it was: the missing folders are not made.
    if (dryRun) {
        QCOMPARE(filesBelow(dir.path()), before);
        return;
    }
    const QString result = QDir(out).filePath("Garden Club.pptx");
    // The output exists and is not empty.
    QVERIFY2(QFileInfo(result).size() > 0, qPrintable(r.out + r.err));
    // Standard output starts with the output path and a tab; the part after the tab is taken from
    // the output itself, so only the path is checked.
    QCOMPARE(r.out, result + "\t" + r.out.section(u'\t', 1));
}

// A pattern that does not compile, or names a paragraph end, is a usage error before any deck is
// opened: nothing is written, the output folder is not made. "@" is the test's folder.
void TestBatch::badPatternRefusedBeforeAnyDeck_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("setsText");
    QTest::addColumn<QString>("problem");
    // Every row names an output folder that does not exist yet; the check at the end shows it was
    // never made.
    const QStringList deck {"--out", "@/out", sampleDeck(QStringLiteral("Garden Club.pptx"))};
    // --regex reads --find as a pattern; "Q(\d" leaves a group open.
    QTest::addRow("does not compile") << QStringList {"--regex", "--find", "Q(\\d", "--replace", "x"} + deck
                                      << QByteArray()
                                      << "--find: the pattern \"Q(\\d\" is not valid: missing closing "
                                         "parenthesis, after \"Q(\\d\".";
    // With -E the find text is a pattern too; \r names a carriage return, which is refused.
    QTest::addRow("names a paragraph end")
        << QStringList {"-E", "--find", "end\\r", "--replace", "x"} + deck << QByteArray()
        << "--find: the pattern \"end\\r\" names a paragraph end (a carriage return or paragraph separator); "
           "matches never cross paragraphs, and a line break inside one is \\n.";
    QTest::addRow("a marked line of the sets file")
        << QStringList {"--sets", "@/s.txt"} + deck << QByteArray("(a::literal, fine\nre:[a-::x\n")
        << "@/s.txt: pair 2: the pattern \"[a-\" is not valid: missing terminating ] for character class, "
           "after \"[a-\".";
    // Under --regex every line is a pattern, so "(a" on the second line fails as pair 2.
    QTest::addRow("every line a pattern under --regex")
        << QStringList {"--sets", "@/s.txt", "--regex"} + deck << QByteArray("ok::x\n(a::y\n")
        << "@/s.txt: pair 2: the pattern \"(a\" is not valid: missing closing parenthesis, after \"(a\".";
}

void TestBatch::badPatternRefusedBeforeAnyDeck()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, setsText);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!setsText.isEmpty())
        QVERIFY(writeText(dir.filePath("s.txt"), setsText));
    const ProgramResult r = runBatch(inFolder(args, dir.path()));
    QCOMPARE(r.code, 2);
    QCOMPARE(r.err,
             "quillmere-batch: " + QString(problem).replace(u'@', dir.path()) + "\nTry 'quillmere-batch --help'.\n");
    QVERIFY(r.out.isEmpty());
    // The output folder does not exist: the refusal came before any folder was made.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out"))));
}

// Patterns, pattern lines of a sets file and kept case on the samples: what the saved decks hold, and
// what a dry run shows each match becomes.
void TestBatch::patternsAndKeptCase_data()
{
    QTest::addColumn<QStringList>("args"); // "@" is the test's folder, which holds s.txt
    QTest::addColumn<QByteArray>("setsText");
    QTest::addColumn<QStringList>("expected"); // texts the saved deck holds
    QTest::addColumn<QString>("shown"); // a line of the dry run with --show

    // $1 is the first capture, so "three eggs" becomes "three hens"; the shown line marks the
    // match and its replacement in « » around an arrow.
    QTest::addRow("captures") << QStringList {"--regex", "--find", "(\\w+) eggs", "--replace", "$1 hens"}
                              << QByteArray() << QStringList {"Ingredients: three hens, sugar"}
                              << "  slide 1, frames: Ingredients: \u00ABthree eggs\u00BB, sugar, butter, flour "
                                 "and the\u2026 \u2192 \u00ABthree hens\u00BB";
    // ${n} is the named capture, so "Lemon Tea" becomes "Lemon Pie"; the middle line has no re:
    // and looks for "(lemon)" with its brackets; ^ ties "Serve" to the paragraph start.
    QTest::addRow("literal and pattern lines mixed")
        << QStringList {"--sets", "@/s.txt"}
        << QByteArray("re:(?<n>\\w+) Tea::${n} Pie\n(lemon)::x\nre:^Serve::Offer\n")
        << QStringList {"Lemon Pie Cake", "Offer with fresh berries"}
        << "  slide 1, frames, \"(?<n>\\\\w+) Tea\": \u00ABLemon Tea\u00BB Cake "
           "\u2192 \u00ABLemon Pie\u00BB";
    // Without --match-case "LEMON" finds every case, and --preserve-case gives each hit its case
    // back: "Lemon" becomes "Lime" and "lemon" becomes "lime".
    QTest::addRow("a rebrand keeping case") << QStringList {"--preserve-case", "--find", "LEMON", "--replace", "lime"}
                                            << QByteArray() << QStringList {"Lime Tea Cake", "the zest of one lime"}
                                            << "  slide 1, frames: \u00ABLemon\u00BB Tea Cake \u2192 \u00ABLime\u00BB";
}

void TestBatch::patternsAndKeptCase()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, setsText);
    QFETCH(QStringList, expected);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!setsText.isEmpty())
        QVERIFY(writeText(dir.filePath("s.txt"), setsText));
    const QString deck = sampleDeck(QStringLiteral("Recipe Cards.pptx"));

    // The dry run with --show must print the row's line exactly, as one of its lines.
    const ProgramResult dry = runBatch(inFolder(args, dir.path()) + QStringList {"--dry-run", "--show", deck});
    QCOMPARE(dry.code, 0);
    QVERIFY2(dry.out.split(u'\n').contains(shown), qPrintable(dry.out));

    // The JSON summary reports whether patterns and kept case were on.
    const ProgramResult json = runBatch(inFolder(args, dir.path()) + QStringList {"--dry-run", "--json", deck});
    const QJsonObject summary = summaryOf(json);
    QCOMPARE(summary.value("regex").toBool(), args.contains("--regex"));
    QCOMPARE(summary.value("preserveCase").toBool(), args.contains("--preserve-case"));

    // The real run, whose output must hold each expected text.
    const ProgramResult r = runBatch(inFolder(args, dir.path()) + QStringList {"--out", dir.filePath("out"), deck});
    QCOMPARE(r.code, 0);
    const QString joined = frameTexts(dir.filePath(QStringLiteral("out/Recipe Cards.pptx"))).join(u'\n');
    for (const QString& text : std::as_const(expected))
        QVERIFY2(joined.contains(text), qPrintable(joined));
}

// A pattern that runs away on a long paragraph fails that deck within its budget, with the reason; the
// next deck is done.
void TestBatch::runawayPatternFailsItsDeckAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString runaway = dir.filePath(QStringLiteral("long.pptx"));
    const QString fine = dir.filePath(QStringLiteral("short.pptx"));
    // 20000 a's and a final b: "(a+)+$" can never match there and backtracks through ever more
    // ways to split the a's.
    testkit::writeZip(runaway,
                      testkit::deckEntries(
                          {testkit::slide(testkit::textBox(testkit::P(testkit::R("", QString(20000, u'a') + u'b'))))}));
    // "aaa" matches at once and becomes "x".
    testkit::writeZip(fine,
                      testkit::deckEntries({testkit::slide(testkit::textBox(testkit::P(testkit::R("", "aaa"))))}));
    const ProgramResult r = runBatch({"--regex", "--find", "(a+)+$", "--replace", "x", "--jobs", "1", "--out",
                                      dir.filePath(QStringLiteral("out")), runaway, fine});
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The runaway deck's line gives the reason, the limit of 1000000 steps.
    QVERIFY2(lines[0].startsWith(runaway) && lines[0].contains("the pattern \"(a+)+$\" needs more than 1000000 steps"),
             qPrintable(lines[0]));
    // The second deck still succeeds, with one replacement.
    QCOMPARE(lines[1], dir.filePath(QStringLiteral("out/short.pptx")) + QStringLiteral("\t1 replacement"));
    QCOMPARE(frameTexts(dir.filePath(QStringLiteral("out/short.pptx"))), QStringList {"x"});
    // No output exists for the failed deck.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out/long.pptx"))));
    // Any nonzero exit, as a deck failed.
    QVERIFY(r.code != 0);
}

QTEST_GUILESS_MAIN(TestBatch)
#include "test_batch.moc"
