/*
 * Tests the sample decks. Their paths are recorded in the Snapshot setting as one "|"-joined
 * string scrambled with Key. LoadSampleFiles later appends the recorded files that still exist,
 * asks Question, and on Yes opens their folder. TakeSamplesSnapshot must run before
 * LoadSampleFiles, and init clears the record before each test. Where setWritableProbe says the
 * samples folder cannot be written, the files are copied once into UserSamplesFolder() under
 * XDG_DATA_HOME, and the copies are listed and opened instead.
 */
#include "TreeHelpers.h"

#include "ScriptedPrompts.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "filelist/FileList.h"
#include "filelist/Samples.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;
using namespace qm::filelist;
using namespace treehelpers;

namespace {
const QString Key = QStringLiteral("tamarind");
const QString Title = QStringLiteral("Quillmere");
const QString Question = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so that you can view them "
    "before working with them)?");

// Builds a string from UTF-16 code values, used for expected scrambled text outside printable
// ASCII.
QString charsOf(std::initializer_list<int> codes)
{
    QString s;
    for (int c : codes)
        s.append(QChar(static_cast<char16_t>(c)));
    return s;
}
} // namespace

class TestSamples : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void scrambleValues_data();
    void scrambleValues();
    void roundTrip_data();
    void roundTrip();
    void unscrambleRefusesForeignCharacters();

    void snapshotOfThreeFilesUnscramblesToTheirPaths();
    void snapshotOfAMissingFolderIsEmpty();
    void loadAppendsTheSamplesAndOpensTheFolderOnYes();
    void loadingTwiceAddsNothingTheSecondTime();
    void deletedSampleIsSkippedSilently();
    void missingRecordAddsNothingButStillAsks();
    void isPathInFileList_data();
    void isPathInFileList();
    void shippedSamples();
    void samplesAreListedWhereTheUserCanWrite_data();
    void samplesAreListedWhereTheUserCanWrite();
    void aCopyThatCannotBeMadeNamesItsFolder();
    void readOnlySamplesForARealUser();
    void theFolderOpenedOnYesExists_data();
    void theFolderOpenedOnYesExists();
};

// QtTest runs init before every test function, so no record carries over; with an empty record
// LoadSampleFiles adds nothing.
void TestSamples::init()
{
    WriteSetting("Snapshot", QString());
}

void TestSamples::scrambleValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("scrambled");
    QTest::addRow("empty") << QString() << QString();
    // a+t, b+a, c+m
    QTest::addRow("abc") << "abc" << charsOf({213, 195, 208});
    // the key starts again at its first letter after eight characters
    QTest::addRow("key cycles") << "aaaaaaaaa" << charsOf({213, 194, 206, 194, 211, 202, 207, 197, 213});
    // UTF-8 C3 A9: 195+116 and 169+97 pass 255 and wrap to 56 and 11
    QTest::addRow("sum over 255 wraps") << "é" << charsOf({56, 11});
    // 0x7F plus the key's first letter is 243, still not past 255, so nothing wraps.
    QTest::addRow("U+007F") << QString(QChar(0x7F)) << charsOf({243});
}

void TestSamples::scrambleValues()
{
    QFETCH(QString, text);
    QFETCH(QString, scrambled);
    QCOMPARE(ScrambleText(text, Key), scrambled);
    QCOMPARE(UnscrambleText(scrambled, Key), text);
}

// The Latin-1 row starts at U+0001, leaving out the NUL character.
void TestSamples::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QString latin1;
    for (int c = 1; c <= 255; ++c)
        latin1.append(QChar(static_cast<char16_t>(c)));
    QTest::addRow("U+0001 to U+00FF") << latin1;
    QTest::addRow("Cyrillic and Greek path") << "/home/мария/Παρουσιάσεις/отчёт.pptx";
    QTest::addRow("CJK path") << "/srv/共有/発表資料/会議.pptx";
    QTest::addRow("emoji and joined paths") << "/a/🎉 party.pptx|/b/d\u00e9j\u00e0 vu.ppt";
    // Repeated five times, the symbols run many times past the eight letters of the key.
    QTest::addRow("every ASCII byte repeated past the key")
        << QString(QLatin1String("~!@#$%^&*()_+`-=[]{};':\",./<>?")).repeated(5);
}

void TestSamples::roundTrip()
{
    QFETCH(QString, text);
    const QString scrambled = ScrambleText(text, Key);
    // One scrambled character per UTF-8 byte, so non-Latin text grows: each Cyrillic letter
    // becomes two characters and the emoji four.
    QCOMPARE(scrambled.size(), text.toUtf8().size());
    QVERIFY(scrambled != text);
    // Every scrambled character stays in 1..255.
    for (const QChar c : scrambled)
        QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
    QCOMPARE(UnscrambleText(scrambled, Key), text);
    // Through the real settings store as well.
    WriteSetting("Snapshot", scrambled);
    QCOMPARE(UnscrambleText(ReadSetting("Snapshot", QString()), Key), text);
}

void TestSamples::unscrambleRefusesForeignCharacters()
{
    // A character above 255 cannot be a scrambled byte and throws, as does scrambling with an
    // empty key.
    QVERIFY_THROWS_EXCEPTION(FileListError, UnscrambleText(QStringLiteral("ab\u0100"), Key));
    QVERIFY_THROWS_EXCEPTION(FileListError, ScrambleText("abc", QString()));
}

void TestSamples::snapshotOfThreeFilesUnscramblesToTheirPaths()
{
    QTemporaryDir tmp;
    const QString program = tmp.path() + "/Prögram Files";
    // The program folder name has a non-ASCII letter, and Samples holds a subfolder whose file
    // must stay out of the record.
    QVERIFY(makeTree(program, {"Samples/b deck.pptx", "Samples/a.pptx", "Samples/C.ppt", "Samples/folder/x.pptx"}));
    TakeSamplesSnapshot(program);
    const QString stored = ReadSetting("Snapshot", QString());
    const QString s = program + "/Samples/";
    // Only files directly in Samples are recorded, in a name order that puts C.ppt after b
    // deck.pptx, so letter case does not decide the order.
    const QString joined = s + "a.pptx|" + s + "b deck.pptx|" + s + "C.ppt";
    // The record must not be the plain joined text.
    QVERIFY(stored != joined);
    QCOMPARE(stored, ScrambleText(joined, Key));
    QCOMPARE(UnscrambleText(stored, Key), joined);
}

void TestSamples::snapshotOfAMissingFolderIsEmpty()
{
    QTemporaryDir tmp;
    WriteSetting("Snapshot", "something old");
    // A program folder without Samples still writes the record, as an empty string that replaces
    // the old value; the default "absent" does not come back, so the key is present.
    TakeSamplesSnapshot(tmp.path());
    QCOMPARE(ReadSetting("Snapshot", "absent"), QString());
}

void TestSamples::loadAppendsTheSamplesAndOpensTheFolderOnYes()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"Samples/one.pptx", "Samples/two.pptx", "Samples/three.pptx"}));
    TakeSamplesSnapshot(tmp.path());
    FileList list;
    // An entry already listed stays first, and the samples follow in record order.
    list.append("/already/here.pptx");
    ScriptedPrompts prompts;
    prompts.queueAnswer(Answer::Yes);
    LoadSampleFiles(list, prompts, Title, tmp.path());
    const QString s = tmp.path() + "/Samples/";
    QCOMPARE(list.paths(), QStringList({"/already/here.pptx", s + "one.pptx", s + "three.pptx", s + "two.pptx"}));
    // Two prompts: the question, then an OpenFolder carrying the Samples folder without a trailing
    // separator.
    QCOMPARE(prompts.shown().size(), 2);
    const ScriptedPrompts::Shown& q = prompts.shown().at(0);
    QCOMPARE(q.kind, ScriptedPrompts::Kind::Message);
    QCOMPARE(q.caption, Title);
    QCOMPARE(q.text, Question);
    QCOMPARE(q.buttons, Buttons::YesNo);
    QCOMPARE(q.icon, Icon::None);
    QCOMPARE(prompts.shown().at(1).kind, ScriptedPrompts::Kind::OpenFolder);
    QCOMPARE(prompts.shown().at(1).text, tmp.path() + "/Samples");
    QVERIFY(prompts.problems().isEmpty());
}

void TestSamples::loadingTwiceAddsNothingTheSecondTime()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"Samples/one.pptx", "Samples/two.pptx", "Samples/three.pptx"}));
    TakeSamplesSnapshot(tmp.path());
    FileList list;
    ScriptedPrompts prompts;
    prompts.queueAnswer(Answer::No);
    prompts.queueAnswer(Answer::No);
    LoadSampleFiles(list, prompts, Title, tmp.path());
    QCOMPARE(list.count(), 3);
    // The second load finds every recorded path already listed and adds nothing, yet it still
    // asks.
    LoadSampleFiles(list, prompts, Title, tmp.path());
    QCOMPARE(list.count(), 3);
    QCOMPARE(prompts.messageTexts(), QStringList({Question, Question}));
    QCOMPARE(prompts.shown().size(), 2); // No opens nothing
    QVERIFY(prompts.problems().isEmpty());
}

void TestSamples::deletedSampleIsSkippedSilently()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"Samples/one.pptx", "Samples/two.pptx", "Samples/three.pptx"}));
    TakeSamplesSnapshot(tmp.path());
    // The record predates both changes: three.pptx is skipped without any message, and late.pptx
    // is never offered.
    QVERIFY(QFile::remove(tmp.path() + "/Samples/three.pptx"));
    QVERIFY(makeFile(tmp.path() + "/Samples/late.pptx")); // not in the record, so not offered
    FileList list;
    ScriptedPrompts prompts;
    prompts.queueAnswer(Answer::No);
    LoadSampleFiles(list, prompts, Title, tmp.path());
    const QString s = tmp.path() + "/Samples/";
    QCOMPARE(list.paths(), QStringList({s + "one.pptx", s + "two.pptx"}));
    QCOMPARE(prompts.messageTexts(), QStringList({Question}));
    QVERIFY(prompts.problems().isEmpty());
}

void TestSamples::missingRecordAddsNothingButStillAsks()
{
    QTemporaryDir tmp;
    FileList list;
    ScriptedPrompts prompts;
    prompts.queueAnswer(Answer::No);
    // No snapshot is taken, so the empty record from init applies.
    LoadSampleFiles(list, prompts, Title, tmp.path());
    QCOMPARE(list.count(), 0);
    QCOMPARE(prompts.messageTexts(), QStringList({Question}));
    QVERIFY(prompts.problems().isEmpty());
}

void TestSamples::isPathInFileList_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("listed");
    QTest::addRow("first") << "/a/one.pptx" << true;
    QTest::addRow("last") << "/c/three.pptx" << true;
    // Matching is by exact text, so a different letter case or a doubled separator does not count
    // as listed.
    QTest::addRow("other letter case") << "/A/ONE.pptx" << false;
    QTest::addRow("doubled separator") << "/a//one.pptx" << false;
    QTest::addRow("absent") << "/z.pptx" << false;
}

void TestSamples::isPathInFileList()
{
    QFETCH(QString, path);
    QFETCH(bool, listed);
    FileList list;
    for (const char* p : {"/a/one.pptx", "/b/two.pptx", "/c/three.pptx"})
        list.append(p);
    QCOMPARE(IsPathInFileList(list, path), listed);
}

void TestSamples::shippedSamples()
{
    // The decks that ship beside the program: at least three presentations, recorded and loaded.
    const QString source = qEnvironmentVariable("QUILLMERE_SOURCE_DIR");
    // QUILLMERE_SOURCE_DIR must name the source folder; an empty or wrong value fails here with
    // the value printed.
    QVERIFY2(FolderExists(source + "/Samples"), qPrintable(source));
    TakeSamplesSnapshot(source);
    FileList list;
    ScriptedPrompts prompts;
    prompts.queueAnswer(Answer::No);
    LoadSampleFiles(list, prompts, Title, source);
    QVERIFY(list.count() >= 3);
    for (const QString& p : list.paths()) {
        QVERIFY2(HasAcceptedExtension(p), qPrintable(p));
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Each deck must open and start with the four bytes of a ZIP local file header.
        QCOMPARE(f.read(4), QByteArray("PK\x03\x04", 4));
    }
}

// A program folder whose samples the user cannot write (installed for all users): the samples are
// copied to the user's data folder once and the copies are listed and opened; where the user can
// write, the samples are listed where they are and nothing is copied. Root may write anywhere, so
// the read-only folder is played through the writability probe.
void TestSamples::samplesAreListedWhereTheUserCanWrite_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addRow("read-only program folder") << false;
    QTest::addRow("writable program folder") << true;
}

void TestSamples::samplesAreListedWhereTheUserCanWrite()
{
    QFETCH(bool, writable);
    QTemporaryDir tmp;
    const QString program = tmp.path() + "/lib/quillmere";
    QVERIFY(makeFile(program + "/Samples/one.pptx", "first deck"));
    QVERIFY(makeFile(program + "/Samples/two.pptx", "second deck"));
    // The shipped two.pptx is read-only, so the check below proves its copy is made writable for
    // its owner.
    QVERIFY(setMode(program + "/Samples/two.pptx", 0444));
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + "/data"));
    QStringList probed;
    // The probe records which folders are asked about and answers with the row's value.
    setWritableProbe([&](const QString& folder) {
        probed.append(folder);
        return writable;
    });
    // Restores the probe and XDG_DATA_HOME on every exit, including the early return of a failed
    // check.
    const auto restore = qScopeGuard([&] {
        setWritableProbe({});
        qputenv("XDG_DATA_HOME", savedData);
    });
    TakeSamplesSnapshot(program);

    const QString shipped = program + "/Samples";
    const QString copies = tmp.path() + "/data/Quillmere/Samples";
    // The copies folder follows XDG_DATA_HOME: <data>/Quillmere/Samples.
    QCOMPARE(UserSamplesFolder(), copies);
    const QString expected = writable ? shipped : copies;
    FileList list;
    ScriptedPrompts prompts;
    prompts.queueAnswer(Answer::Yes);
    LoadSampleFiles(list, prompts, Title, program);
    QCOMPARE(list.paths(), QStringList({expected + "/one.pptx", expected + "/two.pptx"}));
    // The shipped Samples folder is the only one probed, and only once across the snapshot and the
    // load.
    QCOMPARE(probed, QStringList({shipped}));
    QCOMPARE(prompts.shown().size(), 2);
    QCOMPARE(prompts.shown().at(1).kind, ScriptedPrompts::Kind::OpenFolder);
    QCOMPARE(prompts.shown().at(1).text, expected);
    // The copies folder exists only when the samples had to be copied.
    QCOMPARE(QFileInfo::exists(copies), !writable);
    for (const char* name : {"one.pptx", "two.pptx"}) {
        QFile original(shipped + "/" + name), listed(expected + "/" + name);
        QVERIFY(original.open(QIODevice::ReadOnly) && listed.open(QIODevice::ReadOnly));
        QCOMPARE(listed.readAll(), original.readAll());
        // The listed deck can be written: the window may save a result over it or beside it.
        QVERIFY(writable || (listed.permissions() & QFile::WriteOwner));
    }
    // Where the samples are listed in place, the copy-once checks below do not apply.
    if (writable)
        return;

    // Copied once: a copy the user changed is kept, a removed one is copied again.
    QVERIFY(makeFile(copies + "/one.pptx", "changed by the user"));
    QVERIFY(QFile::remove(copies + "/two.pptx"));
    FileList again;
    prompts.queueAnswer(Answer::No);
    LoadSampleFiles(again, prompts, Title, program);
    // The second load lists the same paths in the copies folder as the first.
    QCOMPARE(again.paths(), list.paths());
    QFile kept(copies + "/one.pptx");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("changed by the user"));
    QVERIFY(QFileInfo::exists(copies + "/two.pptx"));
    QVERIFY(prompts.problems().isEmpty());
}

void TestSamples::aCopyThatCannotBeMadeNamesItsFolder()
{
    QTemporaryDir tmp;
    QVERIFY(makeFile(tmp.path() + "/Samples/one.pptx"));
    // A plain file stands where the Quillmere folder must be made, so the copies folder cannot be
    // created.
    QVERIFY(makeFile(tmp.path() + "/data/Quillmere", "a file where the folder should be"));
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + "/data"));
    setWritableProbe([](const QString&) { return false; });
    const auto restore = qScopeGuard([&] {
        setWritableProbe({});
        qputenv("XDG_DATA_HOME", savedData);
    });
    TakeSamplesSnapshot(tmp.path());
    FileList list;
    ScriptedPrompts prompts;
    // LoadSampleFiles must throw; QFAIL catches the case where it returns normally.
    try {
        LoadSampleFiles(list, prompts, Title, tmp.path());
        QFAIL("no error for a copy that cannot be made");
    } catch (const FileListError& e) {
        // The error begins with the copies folder and a colon, ahead of the reason.
        QVERIFY2(e.description().startsWith(tmp.path() + "/data/Quillmere/Samples: "), qPrintable(e.description()));
    }
    QCOMPARE(list.count(), 0);
    // Nothing is listed and no question is shown, so the failure comes before the prompt.
    QCOMPARE(prompts.shown().size(), 0);
}

// The real check, without the probe of the tests above: a samples folder the user cannot write (root
// writes everywhere, so the load runs in a child process as "nobody"; a samples folder owned by
// root with mode 0555 is then read-only for it).
void TestSamples::readOnlySamplesForARealUser()
{
    QTemporaryDir tmp;
    const QString program = tmp.path() + "/usr/lib/quillmere";
    QVERIFY(makeFile(program + "/Samples/one.pptx", "first deck"));
    QVERIFY(makeFile(program + "/Samples/two.pptx", "second deck"));
    // Mode 0555 keeps the Samples folder from taking new entries, even for its owner.
    QVERIFY(setMode(program + "/Samples", 0555));
    QVERIFY(QDir().mkpath(tmp.path() + "/home/config") && QDir().mkpath(tmp.path() + "/home/data"));
    // The temporary folder and home folders are opened to everyone, so a child running as another
    // user can reach the program and write its settings and copies.
    for (const QString& d : {tmp.path(), tmp.path() + "/home", tmp.path() + "/home/config", tmp.path() + "/home/data"})
        QVERIFY(setMode(d, 0777));
    // Gives write permission back to Samples so the temporary folder can be removed.
    const auto writable = qScopeGuard([&] { setMode(program + "/Samples", 0755); });

    const bool root = ::geteuid() == 0;
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", tmp.path() + "/home/config");
    env.insert("XDG_DATA_HOME", tmp.path() + "/home/data");
    probe.setProcessEnvironment(env);
    // As root, setpriv switches the real user and group to 65534 and drops supplementary groups
    // before starting the probe. Otherwise the probe runs as the current user, whom the 0555 mode
    // also keeps out.
    if (root)
        probe.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", SAMPLES_PROBE, program});
    else
        probe.start(SAMPLES_PROBE, {program});
    // Waits without a time limit; on failure the process error or the child's stderr is shown.
    QVERIFY2(probe.waitForFinished(-1), qPrintable(probe.errorString()));
    QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());
    QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    // The probe's first line reports its user id; the rest are the files it listed and the folder
    // it opened.
    QVERIFY2(lines.takeFirst() != "uid 0", "the probe must not run as root");
    const QString copies = tmp.path() + "/home/data/Quillmere/Samples";
    // Both copies must be listed in order, followed by the opened copies folder.
    QCOMPARE(lines, QStringList({"file " + copies + "/one.pptx", "file " + copies + "/two.pptx", "opened " + copies}));
    QFile copy(copies + "/two.pptx");
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("second deck"));
}

// Yes sends the file manager to the samples' folder, which exists then even where nothing was copied
// into it: the user's copies folder is made with the first copy, the shipped folder may be gone.
void TestSamples::theFolderOpenedOnYesExists_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QStringList>("recorded"); // shipped samples taken into the record
    QTest::addColumn<QStringList>("removed"); // shipped samples gone by the time of the load
    QTest::addColumn<bool>("copies"); // the copies folder is the one opened
    const QStringList both {"one.pptx", "two.pptx"};
    // With nothing recorded, nothing is copied, yet the copies folder must still exist when it is
    // opened.
    QTest::addRow("read-only, empty record") << false << QStringList() << QStringList() << true;
    QTest::addRow("read-only, every sample removed") << false << both << both << true;
    QTest::addRow("read-only, one sample left") << false << both << QStringList {"one.pptx"} << true;
    // Here the samples are listed in place and their whole folder is gone, so the shipped folder
    // is the one opened and must exist again by then.
    QTest::addRow("writable, the samples folder removed") << true << both << both << false;
}

void TestSamples::theFolderOpenedOnYesExists()
{
    QFETCH(bool, writable);
    QFETCH(QStringList, recorded);
    QFETCH(QStringList, removed);
    QFETCH(bool, copies);
    QTemporaryDir tmp;
    const QString program = tmp.path() + "/lib/quillmere";
    const QString shipped = program + "/Samples";
    QVERIFY(QDir().mkpath(shipped));
    // Only recorded names are created, so the snapshot holds exactly these.
    for (const QString& name : recorded)
        QVERIFY(makeFile(shipped + "/" + name, "deck"));
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + "/data"));
    setWritableProbe([&](const QString&) { return writable; });
    const auto restore = qScopeGuard([&] {
        setWritableProbe({});
        qputenv("XDG_DATA_HOME", savedData);
    });
    TakeSamplesSnapshot(program);
    for (const QString& name : removed)
        QVERIFY(QFile::remove(shipped + "/" + name));
    // For the writable row the folder itself goes too, not just its files.
    if (writable && removed == recorded)
        QVERIFY(QDir(shipped).removeRecursively());
    const QString expected = copies ? tmp.path() + "/data/Quillmere/Samples" : shipped;

    // No leaves the folders as they are.
    FileList list;
    ScriptedPrompts prompts;
    prompts.queueAnswer(Answer::No);
    // After the No load, the expected folder may exist only if it already did or some sample was
    // added.
    const bool copiesBefore = QFileInfo::exists(expected);
    LoadSampleFiles(list, prompts, Title, program);
    QCOMPARE(QFileInfo::exists(expected), copiesBefore || list.count() > 0);

    prompts.queueAnswer(Answer::Yes);
    // The Yes load adds nothing new, since every remaining sample is already listed, but its
    // prompt is followed by the OpenFolder for expected.
    LoadSampleFiles(list, prompts, Title, program);
    QCOMPARE(list.count(), recorded.size() - removed.size());
    QCOMPARE(prompts.shown().size(), 3);
    QCOMPARE(prompts.shown().at(2).kind, ScriptedPrompts::Kind::OpenFolder);
    QCOMPARE(prompts.shown().at(2).text, expected);
    // The opened folder must exist as a directory even when it holds no copy or no shipped file.
    QVERIFY2(QFileInfo(expected).isDir(), qPrintable(expected));
    QVERIFY(prompts.problems().isEmpty());
}

QTEST_GUILESS_MAIN(TestSamples)
#include "test_filelist_samples.moc"
