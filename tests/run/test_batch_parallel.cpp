// Parallel batch work: --jobs gives the same outputs and reports, a stop signal leaves only whole
// outputs, the progress line only on a terminal, the JSON and JSON Lines reports, the office pool.

#include "BatchSupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed to posix_spawn so that the spawned batch program inherits the
// test's own variables.
extern char** environ;

// Each slot runs the batch program as a separate process and judges it only by its exit code, its
// reports and the files it leaves; every _data slot feeds rows to the slot of the same name.
class TestBatchParallel : public QObject
{
    Q_OBJECT

private slots:
    void jobsGiveTheSameOutputsAndReport_data();
    void jobsGiveTheSameOutputsAndReport();
    void stopSignalLeavesOnlyWholeOutputs_data();
    void stopSignalLeavesOnlyWholeOutputs();
    void stopSignalWithASlowReaderKeepsTheWholeReport_data();
    void stopSignalWithASlowReaderKeepsTheWholeReport();
    void progressLineOnlyOnATerminal_data();
    void progressLineOnlyOnATerminal();
    void jsonReportsCarryTheFields_data();
    void jsonReportsCarryTheFields();
    void legacyDecksThroughAnOfficePool();
};

// Options added to one find and replace pair: the plain line report, the JSON report, and a
// whole-word run over every place.
void TestBatchParallel::jobsGiveTheSameOutputsAndReport_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addRow("lines") << QStringList {};
    QTest::addRow("json") << QStringList {"--json"};
    QTest::addRow("lines, whole words, all places") << QStringList {"--whole-words", "--scope", "all"};
}

void TestBatchParallel::jobsGiveTheSameOutputsAndReport()
{
    QFETCH(QStringList, extra);
    QTemporaryDir in;
    QTemporaryDir one;
    QTemporaryDir two;
    QVERIFY(in.isValid() && one.isValid() && two.isValid());
    // Twelve generated decks; the checks below expect the one at index 4 to fail and all the
    // others to be written.
    const QStringList sources = generatedDecks(in.path(), 12);
    const QStringList files = sources;
    const QStringList args = QStringList {"--find", "the", "--replace", "Qzout"} + extra;
    // The same inputs in the same order go to one job and to two jobs, into separate folders, so
    // any difference can only come from working in parallel.
    const ProgramResult a = runBatch(args + QStringList {"--jobs", "1", "--out", one.path()} + files);
    const ProgramResult b = runBatch(args + QStringList {"--jobs", "2", "--out", two.path()} + files);
    // Exit code 1 is what a run containing the broken deck gives, while the other decks are still
    // written, as the folder checks below show.
    QCOMPARE(a.code, 1); // the broken deck
    QCOMPARE(b.code, 1);
    QCOMPARE(entriesOf(one.path()), entriesOf(two.path()));
    // One output fewer than the sources, because the failed deck leaves no file.
    QCOMPARE(entriesOf(one.path()).size(), sources.size() - 1); // the broken deck has none
    for (const QString& name : entriesOf(one.path())) {
        QFile x(one.filePath(name));
        QFile y(two.filePath(name));
        QVERIFY(x.open(QIODevice::ReadOnly) && y.open(QIODevice::ReadOnly));
        // The written decks must match byte for byte; running two jobs must not change their
        // content.
        QVERIFY2(x.readAll() == y.readAll(), qPrintable(name));
    }
    if (extra.contains("--json")) {
        const QJsonObject ja = QJsonDocument::fromJson(a.out.toUtf8()).object();
        const QJsonObject jb = QJsonDocument::fromJson(b.out.toUtf8()).object();
        // The JSON list keeps one entry per source in command-line order, the failed deck
        // included.
        QCOMPARE(ja.value("files").toArray().size(), files.size());
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(ja.value("files").toArray()[i].toObject().value("source").toString(), files[i]);
        // Timings differ from run to run and the output paths differ by folder, so timings are
        // removed and paths rewritten before the two reports must be identical.
        QCOMPARE(withoutTimings(ja), withoutTimings(jb).replace(two.path().toUtf8(), one.path().toUtf8()));
    } else {
        const QStringList lines = a.out.split(u'\n', Qt::SkipEmptyParts);
        // One line per source, the failed deck included; its line starts with the source path
        // followed by the failure text.
        QCOMPARE(lines.size(), files.size());
        QVERIFY(lines[4].startsWith(files[4] + "\tfailed: "));
        // After the folder names are swapped the two reports are identical, so two jobs still
        // report in input order.
        QCOMPARE(a.out, QString(b.out).replace(two.path(), one.path()));
    }
}

// Each signal with the exit code expected for it, 128 plus the signal number (2 gives 130, 15
// gives 143), and the name printed on stderr.
void TestBatchParallel::stopSignalLeavesOnlyWholeOutputs_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addRow("SIGINT") << int(SIGINT) << 130 << "SIGINT";
    QTest::addRow("SIGTERM") << int(SIGTERM) << 143 << "SIGTERM";
}

void TestBatchParallel::stopSignalLeavesOnlyWholeOutputs()
{
    QFETCH(int, signal);
    QFETCH(int, code);
    QFETCH(QString, name);
    QTemporaryDir in;
    QTemporaryDir dir;
    QVERIFY(in.isValid() && dir.isValid());
    // Enough decks that the run is still busy when the signal arrives; with too few it could
    // finish first and fail the check on the line count.
    const int count = 400;
    const QStringList sources = generatedDecks(in.path(), count);
    QProcess p;
    p.start(QStringLiteral(QM_BATCH_PROGRAM),
            QStringList {"--find", "the", "--replace", "Qzout", "--jobs", "2", "--out", dir.path()} + sources);
    QVERIFY(p.waitForStarted());
    // Waits up to a minute for the first output, so the signal comes when some decks are done and
    // others are still pending.
    QDeadlineTimer deadline(60000);
    while (QDir(dir.path()).entryList(QDir::Files).isEmpty() && !deadline.hasExpired())
        QThread::msleep(5);
    QVERIFY(!QDir(dir.path()).entryList(QDir::Files).isEmpty());
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(60000));
    // A normal exit with the expected code shows the program handled the signal and exited on its
    // own, rather than being killed by it.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), code);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains("stopped by " + name), qPrintable(err));

    // Every reported file is whole, and nothing else is in the folder: no partial or temporary file.
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    // Fewer lines than decks proves the signal stopped the run early.
    QVERIFY2(lines.size() < count, "the run finished before the signal");
    QStringList reported;
    for (int i = 0; i < lines.size(); ++i) {
        // The lines follow source order: each names its output in the out folder under the
        // source's file name, except the failed deck at index 4, whose line names its source.
        QVERIFY(lines[i].startsWith(i == 4 ? sources[i] : dir.filePath(QFileInfo(sources[i]).fileName())));
        if (i != 4)
            reported.append(QFileInfo(sources[i]).fileName());
    }
    // The folder holds exactly the reported names and nothing else, so no temporary or
    // half-written file survives the stop.
    QCOMPARE(entriesOf(dir.path()), reported);
    // Every output must still yield frame text, a check that it is a complete deck.
    for (const QString& output : reported)
        QVERIFY2(!frameTexts(dir.filePath(output)).isEmpty(), qPrintable(output));
}

// One row per report form; the empty string stands for the default plain lines.
void TestBatchParallel::stopSignalWithASlowReaderKeepsTheWholeReport_data()
{
    QTest::addColumn<QString>("form");
    QTest::addRow("lines") << QString();
    QTest::addRow("json lines") << QStringLiteral("--json-lines");
    QTest::addRow("json") << QStringLiteral("--json");
}

// The report goes to a small pipe that nobody reads while the decks are worked on, so the program is
// blocked writing it when the signal comes; the reader then takes it slowly. Every deck done has its
// whole line, and the totals come last.
void TestBatchParallel::stopSignalWithASlowReaderKeepsTheWholeReport()
{
    QFETCH(QString, form);
    QTemporaryDir in;
    QTemporaryDir dir;
    QVERIFY(in.isValid() && dir.isValid());
    const int count = 200;
    const QStringList sources = generatedDecks(in.path(), count);
    // The program path is both the file that posix_spawn runs and argv[0] of the child.
    QStringList args {
        QStringLiteral(QM_BATCH_PROGRAM), "--find", "the", "--replace", "Qzslow", "--jobs", "2", "--out", dir.path()};
    if (!form.isEmpty())
        args.append(form);
    args += sources;
    // The encoded byte arrays must outlive the spawn, because argv holds pointers into their data.
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    // posix_spawn expects the argument vector to end with a null pointer.
    argv.push_back(nullptr);

    int pipeEnds[2];
    // O_CLOEXEC closes both original pipe ends in the child at exec; only the dup2 copy on stdout,
    // which does not carry the flag, stays open there.
    QVERIFY(::pipe2(pipeEnds, O_CLOEXEC) == 0);
    // The read end is closed on every way out of the test, including an early return from a failed
    // check.
    auto closeRead = qScopeGuard([&] { ::close(pipeEnds[0]); });
    ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096); // the smallest a pipe gets: full after a few dozen lines
    const QByteArray errPath = QFile::encodeName(in.filePath("err.txt"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // stderr goes to a file rather than a pipe, so the stop message can never block the child the
    // way the full stdout pipe does.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // The result is checked only after cleanup, so a failed spawn still destroys the actions and
    // closes the write end.
    QCOMPARE(spawned, 0);

    // Enough outputs that the pipe is full whatever the form (--json writes at the end only).
    QDeadlineTimer deadline(90000);
    const int before = form == "--json" ? 3 : 100;
    while (QDir(dir.path()).entryList(QDir::Files).size() < before && !deadline.hasExpired())
        QThread::msleep(5);
    ::kill(pid, SIGINT);
    // The pause lets SIGINT be handled before SIGTERM arrives; the exit code of 130 checked below
    // shows that the first signal decides the outcome.
    QThread::msleep(200);
    ::kill(pid, SIGTERM); // a second signal while the report waits for its reader changes nothing
    QThread::msleep(100);
    QByteArray report;
    char chunk[256];
    // Small reads with a pause after each make a slow reader; EINTR is retried, and a read of 0
    // means the child has exited and closed stdout.
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        QVERIFY(n >= 0);
        if (n == 0)
            break;
        report.append(chunk, n);
        QThread::msleep(2);
    }
    int status = 0;
    // The child is reaped only after the pipe is drained, because it cannot exit while it is
    // blocked writing to a full pipe.
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 130);
    QFile errFile(in.filePath("err.txt"));
    QVERIFY(errFile.open(QIODevice::ReadOnly));
    const QString err = QString::fromUtf8(errFile.readAll());
    const QRegularExpressionMatch stopped
        = QRegularExpression(QStringLiteral("stopped by SIGINT: (\\d+) of (\\d+) files done")).match(err);
    QVERIFY2(stopped.hasMatch(), qPrintable(err));
    const int done = stopped.captured(1).toInt();
    QVERIFY2(done < count, "the run finished before the signal");
    // A final line end shows that the last line or object was written whole despite both signals.
    QVERIFY(report.endsWith('\n'));

    // The outputs written are exactly those of the decks reported.
    QStringList reported;
    if (form.isEmpty()) {
        const QStringList lines = QString::fromUtf8(report).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), done);
        for (int i = 0; i < lines.size(); ++i) {
            const QString expected = i == 4 ? sources[i] : dir.filePath(QFileInfo(sources[i]).fileName());
            QVERIFY2(lines[i].startsWith(expected + u'\t'), qPrintable(lines[i]));
            // The failed deck at index 4 has a failure line; every other line, once passed through
            // withoutLeft, ends with its replacement count.
            QVERIFY2(i == 4 ? lines[i].contains(QStringLiteral("\tfailed: "))
                            : withoutLeft(lines[i]).endsWith(QStringLiteral(" replacements")),
                     qPrintable(lines[i]));
            if (i != 4)
                reported.append(QFileInfo(sources[i]).fileName());
        }
    } else {
        QList<QJsonObject> files;
        QJsonObject totals;
        if (form == "--json") {
            totals = QJsonDocument::fromJson(report).object();
            for (const QJsonValue& f : totals.value("files").toArray())
                files.append(f.toObject());
        } else {
            // Splitting a report that ends with a line end leaves an empty last item; every line
            // before the final object must be a file entry.
            const QList<QByteArray> lines = report.split('\n');
            QVERIFY(lines.last().isEmpty());
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                QJsonParseError error;
                const QJsonObject o = QJsonDocument::fromJson(lines[i], &error).object();
                QVERIFY2(error.error == QJsonParseError::NoError, lines[i].constData());
                // The last non-empty line is the totals object, and each line before it must be of
                // kind file.
                if (i + 2 < lines.size()) {
                    QCOMPARE(o.value("kind").toString(), "file");
                    files.append(o);
                } else {
                    totals = o;
                }
            }
        }
        QCOMPARE(totals.value("interrupted").toBool(), true);
        // Decks never begun are counted as notStarted, so done plus notStarted equals the count:
        // with 200 decks and 57 done, notStarted is 143.
        QCOMPARE(totals.value("notStarted").toInt(), count - done);
        QCOMPARE(totals.value("succeeded").toInt() + totals.value("failed").toInt(), done);
        QCOMPARE(files.size(), done);
        for (const QJsonObject& f : files)
            if (f.value("ok").toBool())
                reported.append(QFileInfo(f.value("output").toString()).fileName());
        reported.sort();
    }
    QCOMPARE(entriesOf(dir.path()), reported);
}

// A terminal with and without --quiet, and a plain pipe; only the first row should show the
// progress line.
void TestBatchParallel::progressLineOnlyOnATerminal_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<bool>("quiet");
    QTest::addRow("terminal") << true << false;
    QTest::addRow("terminal, quiet") << true << true;
    QTest::addRow("pipe") << false << false;
}

void TestBatchParallel::progressLineOnlyOnATerminal()
{
    QFETCH(bool, terminal);
    QFETCH(bool, quiet);
    // script supplies the pseudo-terminal, so the test is skipped when script is not installed.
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
        // takeFirst removes the program path, so the remaining entries are its arguments.
        const ProgramResult r = runProgram(args.takeFirst(), args);
        QCOMPARE(r.code, 0);
        err = r.err;
        QFile f(report);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The pipe case's stdout goes into the same report file, so both cases are checked by the
        // same code below.
        f.write(r.out.toUtf8());
    }
    const bool shown = terminal && !quiet;
    // The "/3 files" count and the carriage return with erase-line sequence mark a progress line
    // redrawn in place; they must appear only on a terminal without --quiet.
    QCOMPARE(err.contains(QStringLiteral("/3 files")), shown);
    QCOMPARE(err.contains(QStringLiteral("\r\x1b[K")), shown);
    if (shown)
        QVERIFY2(err.contains(QStringLiteral("elapsed")), qPrintable(err));
    // The report itself is the same plain lines either way.
    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // Even when stderr is a terminal, the report on stdout carries no escape character.
    QVERIFY(!lines.join(u'\n').contains(u'\x1b'));
}

void TestBatchParallel::jsonReportsCarryTheFields_data()
{
    QTest::addColumn<bool>("lines");
    QTest::addColumn<int>("jobs");
    // One JSON report with a single job, then JSON Lines with one and with two jobs.
    QTest::addRow("json") << false << 1;
    QTest::addRow("json lines") << true << 1;
    QTest::addRow("json lines, two jobs") << true << 2;
}

void TestBatchParallel::jsonReportsCarryTheFields()
{
    QFETCH(bool, lines);
    QFETCH(int, jobs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString replaced = dir.filePath("places.pptx");
    writePlacesDeck(replaced);
    const QString unchanged = dir.filePath("plain.pptx");
    // A deck whose only text contains neither find string, so it is reported as unchanged.
    testkit::writeZip(unchanged,
                      testkit::deckEntries({testkit::slide(testkit::textBox(
                          QStringLiteral("<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>nothing here</a:t></a:r></a:p>")))}));
    const QString broken = dir.filePath("empty.pptx");
    // An empty file named like a deck, which must fail to open.
    QVERIFY(QFile(broken).open(QIODevice::WriteOnly));
    const QString sets = dir.filePath("sets.txt");
    QFile s(sets);
    QVERIFY(s.open(QIODevice::WriteOnly));
    // Two pairs; the second is expected to match nothing, so it shows zero counts in every place.
    s.write("slide::page\nabsent::gone\n");
    s.close();
    const QDir outDir(dir.filePath("out"));
    QVERIFY(QDir(dir.path()).mkdir("out"));

    const ProgramResult r
        = runBatch({lines ? "--json-lines" : "--json", "--jobs", QString::number(jobs), "--sets", sets, "--scope",
                    "frames,tables", "--out", outDir.path(), replaced, unchanged, broken});
    // Exit code 1 because the empty deck fails while the other two succeed.
    QCOMPARE(r.code, 1);
    QJsonObject totals;
    // Three slots filled by each object's index, so the result does not depend on the order in
    // which the JSON Lines file objects arrive.
    QList<QJsonObject> files(3);
    if (lines) {
        const QStringList objects = r.out.split(u'\n', Qt::SkipEmptyParts);
        // Three file objects followed by a single totals object.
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
        // The seconds value depends on timing, so only its type is checked.
        QVERIFY(files[i].value("seconds").isDouble());
    }
    // "slide slideshow Slide" in a frame, "slide" in a table cell: any case, not whole words.
    const QJsonArray pairs = files[0].value("pairs").toArray();
    QCOMPARE(pairs.size(), 2);
    QCOMPARE(pairs[0].toObject().value("places").toObject().value("frames").toInt(), 3);
    QCOMPARE(pairs[0].toObject().value("places").toObject().value("tables").toInt(), 1);
    QCOMPARE(pairs[1].toObject().value("places").toObject().value("frames").toInt(), 0);
    QCOMPARE(pairs[1].toObject().value("places").toObject().value("tables").toInt(), 0);
    // Three matches in the frames plus one in a table cell give the 4 replacements.
    QCOMPARE(files[0].value("replacements").toInt(), 4);
    QCOMPARE(files[0].value("unchanged").toBool(), false);
    QCOMPARE(files[0].value("output").toString(), outDir.filePath("places.pptx"));
    QCOMPARE(files[1].value("unchanged").toBool(), true);
    QCOMPARE(files[1].value("replacements").toInt(), 0);
    // An unchanged deck still gets an output file at the reported path.
    QVERIFY(QFile::exists(files[1].value("output").toString()));
    QVERIFY(!files[2].value("error").toString().isEmpty());
    QVERIFY(files[2].value("error").toString().contains(broken));

    // The unchanged deck counts as succeeded: two succeeded, one failed.
    QCOMPARE(totals.value("succeeded").toInt(), 2);
    QCOMPARE(totals.value("failed").toInt(), 1);
    QCOMPARE(totals.value("unchanged").toInt(), 1);
    QCOMPARE(totals.value("replacements").toInt(), 4);
    QCOMPARE(totals.value("notStarted").toInt(), 0);
    QCOMPARE(totals.value("interrupted").toBool(), false);
    QVERIFY(totals.value("seconds").toDouble() > 0);
}

void TestBatchParallel::legacyDecksThroughAnOfficePool()
{
    // This test is about the office bridge: legacy decks go there, not to the native editor.
    qputenv("QUILLMERE_LEGACY", "office");
    const auto restore = qScopeGuard([] { qunsetenv("QUILLMERE_LEGACY"); });
    QTemporaryDir in;
    QTemporaryDir one;
    QTemporaryDir two;
    QVERIFY(in.isValid() && one.isValid() && two.isValid());
    // An empty path means the conversion could not be made, and the test is skipped.
    const QString legacy = convertedByLibreOffice(sampleDeck("Quarterly Review.pptx"), "ppt", in.path());
    if (legacy.isEmpty())
        QSKIP("LibreOffice (soffice) is missing or could not write a 97-2003 deck");
    // 97-2003 decks between native ones: the office pool serves them while the native decks go on.
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        // Even indexes get .ppt and odd ones .pptx, so legacy and native decks alternate:
        // deck-0.ppt, deck-1.pptx, deck-2.ppt, and so on.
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
    // One line per deck, and the exit code of 0 means that none of them failed.
    QCOMPARE(a.out.count(u'\n'), files.size());
    // The legacy deck is reported, and no line has zero replacements, so the office path did
    // replace text.
    QVERIFY2(a.out.contains("deck-0.ppt\t") && !a.out.contains("\t0 replacements"), qPrintable(a.out));
    // With the folder names swapped, the parallel report equals the single-job report line for
    // line.
    QCOMPARE(QString(b.out).replace(two.path(), one.path()), a.out);
    QCOMPARE(entriesOf(two.path()), entriesOf(one.path()));
    // Only the native outputs, at the odd indexes, are compared by digest; the legacy outputs are
    // checked through the report and the folder listing.
    for (int i = 1; i < files.size(); i += 2) // the native outputs byte for byte
        QCOMPARE(digestOf(two.filePath(QFileInfo(files[i]).fileName())),
                 digestOf(one.filePath(QFileInfo(files[i]).fileName())));
}

// Builds main around a QCoreApplication, with no GUI, and runs every slot in order.
QTEST_GUILESS_MAIN(TestBatchParallel)
#include "test_batch_parallel.moc"
