/*
 * Tests the recursive folder scan, the file and tree listings, the name, pattern and existence
 * checks, and the folder prompt. Each test builds a tree in a QTemporaryDir with the tree helpers
 * and runs the code under test against the native FolderSystem or against FailingListing, which
 * injects errors for chosen folders. Scan results are turned into paths relative to the temporary
 * root before they are compared. ScriptedPrompts records every dialog the code shows, and most
 * tests require that none was shown.
 */
#include "TreeHelpers.h"

#include "ScriptedPrompts.h"
#include "common/ErrorReport.h"
#include "common/Lifetime.h"
#include "common/Paths.h"
#include "filelist/AddFolder.h"

#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace qm;
using namespace qm::filelist;
using namespace treehelpers;

namespace {
// Lists folders as the real file system does, except that chosen folders fail with chosen errors.
class FailingListing : public FolderSystem
{
public:
    // Lookups are exact string matches against the folder string the scan passes in, so a key
    // without the trailing "/" would never fire.
    QHash<QString, int> listingErrors; // folder path (with its "/") -> errno
    QSet<QString> unknownFileSystem; // folders whose file system cannot be told

    // The throw comes before the real listing, so an injected folder's entries are never read; the
    // errno passed in is what the scan uses to decide whether to drop the folder.
    QList<SubfolderEntry> subfolders(const QString& folder) override
    {
        if (listingErrors.contains(folder))
            throw FileListError(QStringLiteral("refused on purpose"), listingErrors.value(folder));
        return FolderSystem::subfolders(folder);
    }
    // This error is built without an errno; otherFailureIsReportedAndTheScanGoesOn expects it to
    // be reported, with the folder kept and still descended into.
    bool isPseudoFileSystem(const QString& folder) override
    {
        if (unknownFileSystem.contains(folder))
            throw FileListError(QStringLiteral("file system unknown on purpose"));
        return FolderSystem::isPseudoFileSystem(folder);
    }
};

// The collection after a recursive scan of root + "/" + start, as paths relative to root.
QStringList scanFrom(const QString& root, const QString& start, ScriptedPrompts& prompts,
                     FolderSystem& system = FolderSystem::native())
{
    // The scan takes the starting folder as a one-element list and fills the same list in place
    // with what it finds.
    QStringList folders {root + u'/' + start};
    GetSubDirectories2016(folders, true, prompts, system);
    QStringList relative;
    for (const QString& f : std::as_const(folders))
        relative.append(f.startsWith(root + u'/') ? f.mid(root.size() + 1) : f);
    return relative;
}

QStringList listTree(const QString& root, const QString& start, const QString& pattern, ScriptedPrompts& prompts,
                     FolderSystem& system = FolderSystem::native())
{
    // Runs the tree listing with the native system unless a test passes another one; the start is
    // joined to root with one "/", and callers pass it without a trailing one.
    FileList list;
    Procedure procedure(prompts, procedureId(QStringLiteral("Form1"), QStringLiteral("PushButton6_Click")));
    // ListFolderTree reports through the Procedure rather than straight through the prompts, so an
    // error it shows carries this procedure's id.
    ListFolderTree(list, root + u'/' + start, pattern, procedure, 112, system);
    QStringList relative;
    for (const QString& p : list.paths())
        relative.append(p.startsWith(root + u'/') ? p.mid(root.size() + 1) : p);
    return relative;
}

} // namespace

// Each slot is one Qt Test case; slots ending in _data supply the rows that the slot of the same
// name fetches.
class TestFolderScan : public QObject
{
    Q_OBJECT
private slots:
    void levelOrderGroupedByParent();
    void siblingsSortedWithoutRegardToCase();
    void hiddenFoldersAreScanned();
    void refusedListingDropsTheFolder_data();
    void refusedListingDropsTheFolder();
    void unreadableFolderDroppedForARealUser();
    void linkCycleEnds();
    void linkToAFolderOutsideIsScannedOnce();
    void unusableNamesLeftOutWithTheirSubtree();
    void scanOptionsLeaveOutOutputsAndTellWhatIsLeftOut_data();
    void scanOptionsLeaveOutOutputsAndTellWhatIsLeftOut();
    void hasUnusableCharacters_data();
    void hasUnusableCharacters();
    void pseudoFileSystemsLeftOut();
    void pathLimitBoundsTheScan();
    void otherFailureIsReportedAndTheScanGoesOn();
    void scanStopsWhenTheProgramEnds();

    void listFilesPatterns_data();
    void listFilesPatterns();
    void listFilesInAFolder();
    void listFiles230();
    void systemFailuresNameTheFolder_data();
    void systemFailuresNameTheFolder();
    void isExistingFile_data();
    void isExistingFile();

    void treeListingSkipsOwnerAndWritableHiddenFiles();
    void treeListingCollapsesDoubledSeparators();
    void browseFolder_data();
    void browseFolder();
};

// Expects level order: every child of A comes before any grandchild, and grandchildren are grouped
// by parent, so B's come before C's.
void TestFolderScan::levelOrderGroupedByParent()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"A/B/D/", "A/C/"}));
    ScriptedPrompts prompts;
    QCOMPARE(scanFrom(tmp.path(), "A/", prompts), QStringList({"A/", "A/B/", "A/C/", "A/B/D/"}));

    // makeTree adds to the existing tree. The second scan reads it again, and G, at depth three,
    // comes after all depth-two folders, D and E (under B) before F (under C).
    QVERIFY(makeTree(tmp.path(), {"A/B/E/", "A/C/F/", "A/B/D/G/"}));
    QCOMPARE(scanFrom(tmp.path(), "A/", prompts),
             QStringList({"A/", "A/B/", "A/C/", "A/B/D/", "A/B/E/", "A/C/F/", "A/B/D/G/"}));
    QVERIFY(prompts.shown().isEmpty());
}

void TestFolderScan::siblingsSortedWithoutRegardToCase()
{
    QTemporaryDir tmp;
    // The file is left out because only folders are collected. A byte-order sort would put "Alpha"
    // and "Beta2" ahead of "beta".
    QVERIFY(makeTree(tmp.path(), {"R/gamma/", "R/Alpha/", "R/beta/", "R/Beta2/", "R/file.pptx"}));
    ScriptedPrompts prompts;
    QCOMPARE(scanFrom(tmp.path(), "R/", prompts), QStringList({"R/", "R/Alpha/", "R/beta/", "R/Beta2/", "R/gamma/"}));
}

void TestFolderScan::hiddenFoldersAreScanned()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"A/.hidden/deep/x.pptx"}));
    ScriptedPrompts prompts;
    // A dot at the start of a name does not hide a folder from either the scan or the tree
    // listing.
    QCOMPARE(scanFrom(tmp.path(), "A/", prompts), QStringList({"A/", "A/.hidden/", "A/.hidden/deep/"}));
    QCOMPARE(listTree(tmp.path(), "A", "*.pptx", prompts), QStringList({"A/.hidden/deep/x.pptx"}));
}

void TestFolderScan::refusedListingDropsTheFolder_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("dropped");
    // Only EIO keeps the folder. The other four errors drop it together with everything below it.
    QTest::addRow("permission denied") << EACCES << true;
    QTest::addRow("operation not permitted") << EPERM << true;
    QTest::addRow("vanished") << ENOENT << true;
    QTest::addRow("no longer a folder") << ENOTDIR << true;
    QTest::addRow("input/output error") << EIO << false;
}

void TestFolderScan::refusedListingDropsTheFolder()
{
    QFETCH(int, error);
    QFETCH(bool, dropped);
    QTemporaryDir tmp;
    // B and D both fail, so the expected lists show that one refusal does not stop the scan of C
    // in between.
    QVERIFY(makeTree(tmp.path(), {"A/B/inner/", "A/C/inner/", "A/D/inner/", "A/B/b.pptx", "A/C/c.pptx", "A/D/d.pptx"}));
    FailingListing system;
    system.listingErrors.insert(tmp.path() + "/A/B/", error);
    system.listingErrors.insert(tmp.path() + "/A/D/", error);
    ScriptedPrompts prompts;

    // A dropped folder disappears entirely. A kept folder stays in the list, but its subfolders
    // are not collected because its listing failed.
    const QStringList expected = dropped ? QStringList({"A/", "A/C/", "A/C/inner/"})
                                         : QStringList({"A/", "A/B/", "A/C/", "A/D/", "A/C/inner/"});
    QCOMPARE(scanFrom(tmp.path(), "A/", prompts, system), expected);
    // When the folders are kept, their files are still listed, because listing files does not go
    // through the injected subfolders call.
    const QStringList files
        = dropped ? QStringList({"A/C/c.pptx"}) : QStringList({"A/B/b.pptx", "A/C/c.pptx", "A/D/d.pptx"});
    QCOMPARE(listTree(tmp.path(), "A", "*.pptx", prompts, system), files);
    // Neither dropping nor keeping a folder shows a dialog, even for EIO.
    QVERIFY(prompts.shown().isEmpty());

    // The starting folder itself is dropped the same way, and then nothing is listed.
    system.listingErrors.insert(tmp.path() + "/A/", error);
    // With "A/" refused too, a dropping error leaves an empty collection and EIO leaves just the
    // start.
    QCOMPARE(scanFrom(tmp.path(), "A/", prompts, system), dropped ? QStringList() : QStringList({"A/"}));
}

void TestFolderScan::unreadableFolderDroppedForARealUser()
{
    // Root reads every folder whatever its mode, so the scan runs in a child process as "nobody".
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"A/open/x.pptx", "A/locked/inner/y.pptx", "A/other/z.pptx", "A/shut/w.pptx"}));
    // The temporary root must be traversable by the unprivileged user, or the probe could not
    // reach A at all.
    QVERIFY(setMode(tmp.path(), 0755));
    // Mode 0311 lets the folder be entered but not listed, so the probe cannot see "inner" or
    // y.pptx; "shut" at 0000 can do neither.
    QVERIFY(setMode(tmp.path() + "/A/locked", 0311)); // may be entered, not listed
    QVERIFY(setMode(tmp.path() + "/A/shut", 0000));

    const bool root = ::geteuid() == 0;
    QProcess probe;
    const QStringList args {tmp.path() + "/A", "*.pptx"};
    // Under root, setpriv runs the probe as uid and gid 65534 with no extra groups, so the mode
    // bits take effect. SCAN_PROBE is the probe program's path, fixed when this test is built.
    if (root)
        probe.start("setpriv", QStringList {"--reuid=65534", "--regid=65534", "--clear-groups", SCAN_PROBE} + args);
    else
        probe.start(SCAN_PROBE, args);
    // -1 waits with no time limit. A start failure makes this false and shows the process error
    // string.
    QVERIFY2(probe.waitForFinished(-1), qPrintable(probe.errorString()));
    QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());
    // The probe prints "uid N" first, then "folder ..." lines and then "file ..." lines.
    QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    const QString uidLine = lines.takeFirst();
    // If the probe ran as root it could read every folder, and the test would prove nothing.
    QVERIFY2(uidLine != "uid 0", "the probe must not run as root");
    if (root)
        QCOMPARE(uidLine, QStringLiteral("uid 65534"));

    const QString a = tmp.path() + "/A";
    // Both unreadable folders are dropped with their subtrees, so no file below them is listed.
    QCOMPARE(lines,
             QStringList({"folder " + a + "/", "folder " + a + "/open/", "folder " + a + "/other/",
                          "file " + a + "/open/x.pptx", "file " + a + "/other/z.pptx"}));
}

void TestFolderScan::linkCycleEnds()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"A/B/C/", "A/B/b.pptx"}));
    // Three kinds of loop are built: an absolute link back to A, a relative "..", and a "."
    // pointing at its own folder.
    QVERIFY(makeLink(tmp.path() + "/A", tmp.path() + "/A/B/up"));
    QVERIFY(makeLink("..", tmp.path() + "/A/B/C/parent"));
    QVERIFY(makeLink(".", tmp.path() + "/A/self"));
    ScriptedPrompts prompts;
    // None of the loop links appears, and the scan ends, so b.pptx is listed exactly once.
    QCOMPARE(scanFrom(tmp.path(), "A/", prompts), QStringList({"A/", "A/B/", "A/B/C/"}));
    QCOMPARE(listTree(tmp.path(), "A", "*.*", prompts), QStringList({"A/B/b.pptx"}));
}

void TestFolderScan::linkToAFolderOutsideIsScannedOnce()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"outside/X/deep.pptx", "outside/top.pptx", "A/own.pptx"}));
    // Two links lead to the same outside folder. Only "l1", the first in sorted order, is scanned;
    // "l2" is left out because its target has already been collected.
    QVERIFY(makeLink(tmp.path() + "/outside", tmp.path() + "/A/l1"));
    QVERIFY(makeLink(tmp.path() + "/outside", tmp.path() + "/A/l2"));
    ScriptedPrompts prompts;
    QCOMPARE(scanFrom(tmp.path(), "A/", prompts), QStringList({"A/", "A/l1/", "A/l1/X/"}));
    // Files reached through the link carry the link's path, and "outside" itself is never named.
    QCOMPARE(listTree(tmp.path(), "A", "*.pptx", prompts),
             QStringList({"A/own.pptx", "A/l1/top.pptx", "A/l1/X/deep.pptx"}));
}

void TestFolderScan::unusableNamesLeftOutWithTheirSubtree()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"A/good/", "A/what?/q.pptx"}));
    // The raw byte names go through POSIX calls because a QString path cannot carry bytes that are
    // not valid UTF-8.
    const QByteArray a = QFile::encodeName(tmp.path() + "/A/");
    // Each of these names is one that HasUnusableCharacters rejects. Each gets a subfolder and a
    // file below it, to show that the whole subtree goes.
    for (const QByteArray& name : {QByteArray("bad\x01name"), QByteArray("c1\xc2\x85"), QByteArray("latin\xe9")}) {
        QCOMPARE(::mkdir((a + name).constData(), 0755), 0);
        QCOMPARE(::mkdir((a + name + "/below").constData(), 0755), 0);
        const int fd = ::open((a + name + "/below/deck.pptx").constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    ScriptedPrompts prompts;
    // "what?" is kept because a question mark is usable in a name.
    QCOMPARE(scanFrom(tmp.path(), "A/", prompts), QStringList({"A/", "A/good/", "A/what?/"}));
    QCOMPARE(listTree(tmp.path(), "A", "*.pptx", prompts), QStringList({"A/what?/q.pptx"}));
}

void TestFolderScan::scanOptionsLeaveOutOutputsAndTellWhatIsLeftOut_data()
{
    QTest::addColumn<QString>("outputFolder"); // relative to the test folder
    QTest::addColumn<bool>("outputsBeside");
    QTest::addColumn<QStringList>("files");
    // With nothing left out, A/out/x.pptx appears once and A/sub/linked is not scanned a second
    // time, because it is a link to the already-collected "out".
    const QStringList all {"A/deck.pptx",  "A/deck_replaced.pptx", "A/Deck_Replaced_replaced.pptx", "A/other.PPTX",
                           "A/out/x.pptx", "A/sub/s.pptx",         "A/sub/s_replaced.pptx"};
    QTest::addRow("none") << QString() << false << all;
    // With results beside, every name ending in "_replaced" is dropped whatever its case, and the
    // output folder is not entered either directly or through A/sub/linked.
    QTest::addRow("output folder below, results beside")
        << "A/out" << true << QStringList {"A/deck.pptx", "A/other.PPTX", "A/sub/s.pptx"};
    // With only the output folder set, the "_replaced" files count as inputs.
    QTest::addRow("output folder below") << "A/out" << false
                                         << QStringList {
                                                "A/deck.pptx",  "A/deck_replaced.pptx", "A/Deck_Replaced_replaced.pptx",
                                                "A/other.PPTX", "A/sub/s.pptx",         "A/sub/s_replaced.pptx"};
    // When the output folder is the scanned folder itself, the "_replaced" files are dropped even
    // with outputsBeside false, while the subfolder "out" is an ordinary input.
    QTest::addRow("output folder is the scanned one")
        << "A" << false << QStringList {"A/deck.pptx", "A/other.PPTX", "A/out/x.pptx", "A/sub/s.pptx"};
}

// What the batch program and the window pass: the output folder is never entered (neither through a
// link), the results of a run beside their files are no inputs, and what is left out for a refused
// listing or a name that is not UTF-8 is told.
void TestFolderScan::scanOptionsLeaveOutOutputsAndTellWhatIsLeftOut()
{
    QFETCH(QString, outputFolder);
    QFETCH(bool, outputsBeside);
    QFETCH(QStringList, files);
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(),
                     {"A/deck.pptx", "A/deck_replaced.pptx", "A/Deck_Replaced_replaced.pptx", "A/other.PPTX",
                      "A/out/x.pptx", "A/sub/s.pptx", "A/sub/s_replaced.pptx", "A/denied/d.pptx"}));
    // The link lets the test check that the output folder is not reached through a link either.
    QVERIFY(makeLink(tmp.path() + "/A/out", tmp.path() + "/A/sub/linked"));
    const QByteArray a = QFile::encodeName(tmp.path() + "/A/");
    // A folder and a file whose names are not UTF-8 exercise the notUtf8 callback for both kinds
    // of entry.
    QCOMPARE(::mkdir((a + "dir\xfe").constData(), 0755), 0);
    // keep.txt does not match the pattern; it checks that non-matching files cause no report.
    QVERIFY(makeFile(QFile::decodeName(a) + "sub/keep.txt"));
    const int fd = ::open((a + "bad\xff.pptx").constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    FailingListing system;
    system.listingErrors.insert(tmp.path() + "/A/denied/", EACCES);
    ScanOptions options;
    if (!outputFolder.isEmpty())
        options.outputFolder = tmp.path() + u'/' + outputFolder;
    options.outputsBeside = outputsBeside;
    QStringList told;
    // refused receives the folder with its trailing "/" and the FileListError, whose errno the
    // test records.
    options.refused = [&](const QString& folder, const FileListError& e) {
        told.append("refused " + folder.mid(tmp.path().size() + 1) + " " + QString::number(e.errorNumber()));
    };
    // notUtf8 receives the containing folder, the raw name and whether the entry is a subfolder.
    // The name is hex-encoded so its bytes can be compared exactly.
    options.notUtf8 = [&](const QString& folder, const QByteArray& name, bool subfolder) {
        told.append((subfolder ? "folder " : "file ") + folder.mid(tmp.path().size() + 1)
                    + QString::fromLatin1(name.toHex()));
    };

    FileList list;
    ScriptedPrompts prompts;
    Procedure procedure(prompts, procedureId(QStringLiteral("Form1"), QStringLiteral("PushButton6_Click")));
    ListFolderTree(list, tmp.path() + "/A", "*.pptx", procedure, 112, system, options);
    QStringList found;
    for (const QString& p : list.paths())
        found.append(p.mid(tmp.path().size() + 1));
    // Order follows level order, folder by folder, and names within a folder sort without regard
    // to case, so "A/other.PPTX" (matched by "*.pptx" despite its case) follows the deck files.
    QCOMPARE(found, files);
    // The reports come in scan order. The bad folder name in A is told while A's subfolders are
    // listed, then the refusal of "denied" comes at the next level, and then the bad file in A is
    // told when files are listed.
    QCOMPARE(told,
             QStringList({"folder A/" + QString::fromLatin1(QByteArray("dir\xfe").toHex()),
                          "refused A/denied/ " + QString::number(EACCES),
                          "file A/" + QString::fromLatin1(QByteArray("bad\xff.pptx").toHex())}));
    // The callbacks replace dialogs, so nothing is shown even though three things were left out.
    QVERIFY(prompts.shown().isEmpty());
}

void TestFolderScan::hasUnusableCharacters_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("unusable");
    QTest::addRow("plain") << QByteArray("Decks 2021") << false;
    // An empty name counts as usable.
    QTest::addRow("empty") << QByteArray() << false;
    QTest::addRow("question mark") << QByteArray("why?") << false;
    QTest::addRow("accented") << QByteArray("r\xc3\xa9sum\xc3\xa9") << false;
    QTest::addRow("CJK") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac") << false;
    QTest::addRow("emoji") << QByteArray("\xf0\x9f\x98\x80") << false;
    // The first code point after the C1 block is accepted, which bounds the rejected range from
    // above.
    QTest::addRow("U+00A0 after the C1 block") << QByteArray("a\xc2\xa0") << false;
    QTest::addRow("control U+0001") << QByteArray("a\x01") << true;
    QTest::addRow("tab") << QByteArray("a\tb") << true;
    QTest::addRow("line feed") << QByteArray("a\nb") << true;
    QTest::addRow("U+001F") << QByteArray("\x1f") << true;
    QTest::addRow("DEL U+007F") << QByteArray("a\x7f") << true;
    QTest::addRow("C1 U+0080") << QByteArray("\xc2\x80") << true;
    QTest::addRow("C1 U+009F") << QByteArray("\xc2\x9f") << true;
    // Bytes that do not form valid UTF-8 are unusable, and so are overlong forms and encoded
    // surrogates, even though a lenient decoder might accept them.
    QTest::addRow("Latin-1 byte, not UTF-8") << QByteArray("caf\xe9") << true;
    QTest::addRow("truncated sequence") << QByteArray("\xe6\x97") << true;
    QTest::addRow("overlong slash") << QByteArray("\xc0\xaf") << true;
    QTest::addRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << true;
}

void TestFolderScan::hasUnusableCharacters()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, unusable);
    QCOMPARE(HasUnusableCharacters(name), unusable);
}

void TestFolderScan::pseudoFileSystemsLeftOut()
{
    // Skips where /proc is not mounted, because the check needs a real pseudo file system to
    // compare against.
    if (!FolderExists("/proc/self"))
        QSKIP("no /proc mounted here");
    // The trailing "/" form is accepted, and an ordinary temporary folder and "/" are not pseudo.
    QVERIFY(FolderSystem::native().isPseudoFileSystem("/proc/"));
    QTemporaryDir tmp;
    QVERIFY(!FolderSystem::native().isPseudoFileSystem(tmp.path()));
    QVERIFY(!FolderSystem::native().isPseudoFileSystem("/"));

    QVERIFY(makeTree(tmp.path(), {"A/B/"}));
    // A link into /proc inside the tree is left out, together with everything below it.
    QVERIFY(makeLink("/proc", tmp.path() + "/A/proc"));
    ScriptedPrompts prompts;
    QCOMPARE(scanFrom(tmp.path(), "A/", prompts), QStringList({"A/", "A/B/"}));

    // A pseudo starting folder stays in the collection but none of its subfolders is collected.
    QStringList folders {"/proc/"};
    // This call gives no FolderSystem, so it uses the library's default.
    GetSubDirectories2016(folders, true, prompts);
    QCOMPARE(folders, QStringList({"/proc/"}));
    QVERIFY(prompts.shown().isEmpty());
}

void TestFolderScan::pathLimitBoundsTheScan()
{
    // Folders nested 250-byte names deep until the paths pass PathLimit.
    QTemporaryDir tmp;
    // Each level adds 251 bytes ("/" included), so twenty levels add 5020 bytes, which carries the
    // deepest paths past PathLimit.
    const QByteArray name(250, 'n');
    QVERIFY(makeTree(tmp.path(), {"A/"}));
    // Nesting goes through openat and mkdirat on a held descriptor, so no path handed to the
    // system gets too long.
    int fd = ::open(QFile::encodeName(tmp.path() + "/A").constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    QString expectedLast;
    QString path = tmp.path() + "/A/";
    for (int level = 0; level < 20; ++level) {
        QCOMPARE(::mkdirat(fd, name.constData(), 0755), 0);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        QVERIFY(next >= 0);
        fd = next;
        path += QString::fromLatin1(name) + u'/';
        // expectedLast ends up as the deepest folder whose encoded path is still shorter than
        // PathLimit.
        if (QFile::encodeName(path).size() < PathLimit)
            expectedLast = path;
        if (level == 19)
            QVERIFY(::close(::openat(fd, "deck.pptx", O_CREAT | O_WRONLY, 0644)) == 0);
    }
    ::close(fd);
    ScriptedPrompts prompts;
    QStringList folders {tmp.path() + "/A/"};
    GetSubDirectories2016(folders, true, prompts);
    // More than ten levels must be collected, which proves the scan really went deep before the
    // limit stopped it.
    QVERIFY(folders.size() > 10);
    QCOMPARE(folders.last(), expectedLast);
    for (const QString& f : std::as_const(folders))
        QVERIFY(QFile::encodeName(f).size() < PathLimit);

    FileList list;
    Procedure procedure(prompts, procedureId("Form1", "PushButton6_Click"));
    ListFolderTree(list, tmp.path() + "/A", "*.*", procedure, 112);
    QCOMPARE(list.count(), 0);
    QVERIFY(prompts.shown().isEmpty());

    // QTemporaryDir cannot remove paths that long; take the tree down from the inside.
    QVERIFY(QProcess::execute("rm", {"-rf", tmp.path() + "/A"}) == 0);
}

void TestFolderScan::otherFailureIsReportedAndTheScanGoesOn()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"A/B/inner/", "A/C/"}));
    FailingListing system;
    system.unknownFileSystem.insert(tmp.path() + "/A/B/");
    ScriptedPrompts prompts;
    // A folder whose file system cannot be told is kept and descended into, as if it were not
    // pseudo.
    QCOMPARE(scanFrom(tmp.path(), "A/", prompts, system), QStringList({"A/", "A/B/", "A/C/", "A/B/inner/"}));
    // procedureId joins the module and procedure names into the id that error reports carry, and
    // the test pins its exact form.
    const QString id = QStringLiteral("Orvanel2021/08/31.AddFolder.GetSubDirectories2016");
    QCOMPARE(procedureId("AddFolder", "GetSubDirectories2016"), id);
    // Asked once while listing B's level and once when B is appended: both are reported.
    QCOMPARE(prompts.messageTexts(),
             QStringList({errorReportText("file system unknown on purpose", id, 106),
                          errorReportText("file system unknown on purpose", id, 118)}));
    QCOMPARE(prompts.messages().first().caption, QStringLiteral("Application Error"));
    QCOMPARE(prompts.messages().first().icon, Icon::Warning);
    // The failure is shown as a warning message, and ScriptedPrompts records no problems.
    QVERIFY(prompts.problems().isEmpty());
}

void TestFolderScan::scanStopsWhenTheProgramEnds()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"A/a.pptx", "A/B/b.pptx"}));
    int ended = 0;
    // The hook counts calls to endProgram, so the test can see that the request happened exactly
    // once.
    setEndProgramHook([&ended](int) { ++ended; });
    // The request is queued, so it runs only when the listing processes events partway through.
    QMetaObject::invokeMethod(
        this, [] { endProgram(); }, Qt::QueuedConnection);
    ScriptedPrompts prompts;
    const QStringList files = listTree(tmp.path(), "A", "*.*", prompts);
    // programEnding is read before the hook is cleared, while the end request is still in effect.
    const bool ending = programEnding();
    // Clears the hook before the assertions, so a failing comparison does not leave it set for
    // later tests.
    setEndProgramHook({});
    QCOMPARE(ended, 1);
    QVERIFY(ending);
    // Ending the program makes the listing stop and return nothing, without showing any dialog.
    QCOMPARE(files, QStringList());
    QVERIFY(prompts.shown().isEmpty());
    // Once the program goes on, the same listing finds both files.
    QCOMPARE(listTree(tmp.path(), "A", "*.*", prompts), QStringList({"A/a.pptx", "A/B/b.pptx"}));
}

void TestFolderScan::listFilesPatterns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    // A three-letter extension in the pattern also matches longer extensions that begin with it,
    // ignoring case. Patterns of other lengths must match exactly.
    QTest::addRow("ppt finds ppt") << "a.ppt"
                                   << "*.ppt" << true;
    QTest::addRow("ppt finds pptx") << "a.pptx"
                                    << "*.ppt" << true;
    QTest::addRow("ppt finds PPTM") << "a.PPTM"
                                    << "*.ppt" << true;
    QTest::addRow("PPT finds ppt") << "a.ppt"
                                   << "*.PPT" << true;
    QTest::addRow("ppt not pps") << "a.pps"
                                 << "*.ppt" << false;
    QTest::addRow("ppt not pp") << "a.pp"
                                << "*.ppt" << false;
    QTest::addRow("ppt with two dots") << "a.b.ppt"
                                       << "*.ppt" << true;
    QTest::addRow("ppt not an earlier extension") << "a.ppt.bak"
                                                  << "*.ppt" << false;
    // "*.ppt" needs a dot before the extension, but a name that starts with that dot still
    // matches.
    QTest::addRow("ppt not without a dot") << "ppt"
                                           << "*.ppt" << false;
    QTest::addRow("dot name") << ".ppt"
                              << "*.ppt" << true;
    QTest::addRow("doc finds docx") << "letter.docx"
                                    << "*.doc" << true;
    QTest::addRow("pptx exact") << "a.pptx"
                                << "*.pptx" << true;
    QTest::addRow("pptx not ppt") << "a.ppt"
                                  << "*.pptx" << false;
    QTest::addRow("four letters match no longer ones") << "a.pptxx"
                                                       << "*.pptx" << false;
    QTest::addRow("two letters match no longer ones") << "a.ppt"
                                                      << "*.pp" << false;
    // "*.*" matches every name, including names with no dot and dot files.
    QTest::addRow("all: with dot") << "deck.pptx"
                                   << "*.*" << true;
    QTest::addRow("all: without dot") << "README"
                                      << "*.*" << true;
    QTest::addRow("all: dot file") << ".profile"
                                   << "*.*" << true;
    // "?" stands for exactly one character.
    QTest::addRow("question mark wildcard") << "a.pot"
                                            << "*.p?t" << true;
    QTest::addRow("question mark needs a character") << "a.pt"
                                                     << "*.p?t" << false;
    QTest::addRow("double dot as typed") << "a..ppt"
                                         << "*..ppt" << true;
    QTest::addRow("double dot needs two") << "a.ppt"
                                          << "*..ppt" << false;
    // Pattern characters other than "*" and "?" are literal, so brackets do not form a character
    // class.
    QTest::addRow("regex characters are literal") << "a.(x)"
                                                  << "*.(x)" << true;
    QTest::addRow("brackets are literal") << "a.x"
                                          << "*.[x]" << false;
    // Case is ignored beyond ASCII as well.
    QTest::addRow("non-Latin extension") << "a.ПРЕЗ"
                                         << "*.през" << true;
}

void TestFolderScan::listFilesPatterns()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(MatchesPattern(name, pattern), matches);

    QTemporaryDir tmp;
    QVERIFY(makeFile(tmp.path() + u'/' + name));
    // Each row is also checked against a real folder holding only that file, so ListFiles and
    // MatchesPattern must agree.
    QCOMPARE(ListFiles(tmp.path(), pattern), matches ? QStringList {name} : QStringList());
}

void TestFolderScan::listFilesInAFolder()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(makeTree(d, {"b.pptx", "A.ppt", ".hidden.pptx", "folder.pptx/", "notes.txt"}));
    // A link to a file counts as a file. The dangling link, the folder named like a deck and the
    // link to that folder are all left out.
    QVERIFY(makeLink(d + "/b.pptx", d + "/link.pptx"));
    QVERIFY(makeLink(d + "/gone.pptx", d + "/dangling.pptx"));
    QVERIFY(makeLink(d + "/folder.pptx", d + "/dirlink.pptx"));
    // Results sort without regard to case and include hidden files.
    const QStringList expected {".hidden.pptx", "A.ppt", "b.pptx", "link.pptx"};
    QCOMPARE(ListFiles(d, "*.ppt"), expected);
    // A trailing "/" on the folder gives the same result.
    QCOMPARE(ListFiles(d + u'/', "*.ppt"), expected);
    QCOMPARE(ListFiles(d, "*.*"), QStringList({".hidden.pptx", "A.ppt", "b.pptx", "link.pptx", "notes.txt"}));

    // Names equal but for case come in the order of their bytes, whatever order the folder gives them.
    QVERIFY(makeTree(d, {"ties/same.pptx", "ties/b.pptx", "ties/Same.pptx", "ties/SAME.pptx", "ties/a.pptx"}));
    // Among names equal but for case, byte order puts uppercase first, since "S" sorts before "a"
    // and "s".
    QCOMPARE(ListFiles(d + "/ties", "*.*"), QStringList({"a.pptx", "b.pptx", "SAME.pptx", "Same.pptx", "same.pptx"}));

    QVERIFY(makeTree(d, {"empty/"}));
    QCOMPARE(ListFiles(d + "/empty", "*.*"), QStringList());
    // A missing folder yields an empty list rather than an error.
    QCOMPARE(ListFiles(d + "/missing", "*.*"), QStringList());
    // A folder that cannot be opened for another reason is an error, not an empty folder.
    QVERIFY_THROWS_EXCEPTION(FileListError, ListFiles(d + u'/' + QString(300, u'n'), "*.*"));
}

// A failure of the system names the folder, says what could not be done and why, and keeps the
// system's errno, which decides whether a scan drops the folder.
void TestFolderScan::systemFailuresNameTheFolder_data()
{
    QTest::addColumn<bool>("filesNotFolders");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<bool>("drops");
    QTest::addColumn<QString>("problem");
    // A 300-character name is longer than the system allows for a single name, so the system fails
    // with ENAMETOOLONG.
    const QString tooLong(300, u'n');
    // Only ENOENT and ENOTDIR set dropsFolder; a name too long keeps the folder.
    QTest::addRow("folders of a missing folder") << false << "missing/" << ENOENT << true << "cannot list its folders";
    QTest::addRow("folders of a file") << false << "file.pptx/" << ENOTDIR << true << "cannot list its folders";
    QTest::addRow("folders below a name too long")
        << false << tooLong + u'/' << ENAMETOOLONG << false << "cannot list its folders";
    QTest::addRow("files below a name too long")
        << true << tooLong + u'/' << ENAMETOOLONG << false << "cannot list its files";
}

void TestFolderScan::systemFailuresNameTheFolder()
{
    QFETCH(bool, filesNotFolders);
    QFETCH(QString, name);
    QFETCH(int, errorNumber);
    QFETCH(bool, drops);
    QFETCH(QString, problem);
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"file.pptx"}));
    const QString folder = tmp.path() + u'/' + name;
    // Either listing must throw. Reaching QFAIL means the system accepted a path it should have
    // refused.
    try {
        if (filesNotFolders)
            ListFiles(folder, "*.*");
        else
            FolderSystem::native().subfolders(folder);
        QFAIL("the listing succeeded");
    } catch (const FileListError& e) {
        // The description is the folder, ": ", the problem and the system's message for the errno
        // in parentheses.
        const QString expected = folder + QStringLiteral(": ") + problem
            + QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(strerror(errorNumber)));
        QCOMPARE(e.description(), expected);
        QCOMPARE(e.errorNumber(), errorNumber);
        QCOMPARE(e.dropsFolder(), drops);
    }
}

void TestFolderScan::listFiles230()
{
    QTemporaryDir tmp;
    QStringList expected;
    for (int i = 0; i < 230; ++i) {
        // The names are zero-padded to three digits, so the case-insensitive sort gives the order
        // of creation, deck000 to deck229.
        const QString name = QStringLiteral("deck%1.pptx").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(makeFile(tmp.path() + "/A/" + name));
        expected.append(name);
    }
    QVERIFY(makeFile(tmp.path() + "/A/other.txt"));
    // "*.ppt" finds the ".pptx" files, and other.txt is left out.
    QCOMPARE(ListFiles(tmp.path() + "/A", "*.ppt"), expected);
    ScriptedPrompts prompts;
    // The tree listing must not cap the number of files in a single folder.
    QCOMPARE(listTree(tmp.path(), "A", "*.pptx", prompts).size(), 230);
}

void TestFolderScan::isExistingFile_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("exists");
    QTest::addRow("file") << "f.pptx" << true;
    QTest::addRow("empty file") << "empty" << true;
    QTest::addRow("read-only file") << "ro.pptx" << true;
    QTest::addRow("folder") << "dir" << false;
    QTest::addRow("missing") << "missing.pptx" << false;
    // Links are followed: a link to a file exists, while a dangling link or a link to a folder
    // does not.
    QTest::addRow("link to a file") << "link" << true;
    QTest::addRow("dangling link") << "dangling" << false;
    QTest::addRow("link to a folder") << "dirlink" << false;
    // Only regular files count, so a named pipe does not.
    QTest::addRow("named pipe") << "fifo" << false;
    QTest::addRow("empty path") << "" << false;
}

void TestFolderScan::isExistingFile()
{
    QFETCH(QString, entry);
    QFETCH(bool, exists);
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(makeTree(d, {"f.pptx", "ro.pptx", "dir/"}));
    QVERIFY(makeFile(d + "/empty", QByteArray()));
    QVERIFY(setMode(d + "/ro.pptx", 0444));
    QVERIFY(makeLink(d + "/f.pptx", d + "/link"));
    QVERIFY(makeLink(d + "/none", d + "/dangling"));
    QVERIFY(makeLink(d + "/dir", d + "/dirlink"));
    QCOMPARE(::mkfifo(QFile::encodeName(d + "/fifo").constData(), 0644), 0);
    // The empty row passes an empty QString, not the temporary folder with a trailing "/".
    QCOMPARE(IsExistingFile(entry.isEmpty() ? QString() : d + u'/' + entry), exists);
}

// The tree listing leaves out names starting with "~" (including "~$") and hidden files that the
// owner or the group can write.
void TestFolderScan::treeListingSkipsOwnerAndWritableHiddenFiles()
{
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(),
                     {"A/deck.pptx", "A/~$deck.pptx", "A/.writable.pptx", "A/.readonly.pptx", "A/.groupwrite.pptx",
                      "A/sub/~other.pptx", "A/sub/x.pptx"}));
    QVERIFY(setMode(tmp.path() + "/A/.writable.pptx", 0644));
    QVERIFY(setMode(tmp.path() + "/A/.readonly.pptx", 0444));
    // Mode 0464 is not writable by the owner but is by the group, and that is enough to leave the
    // file out.
    QVERIFY(setMode(tmp.path() + "/A/.groupwrite.pptx", 0464));
    ScriptedPrompts prompts;
    // Only the read-only hidden file is kept among the hidden ones.
    QCOMPARE(listTree(tmp.path(), "A", "*.pptx", prompts),
             QStringList({"A/.readonly.pptx", "A/deck.pptx", "A/sub/x.pptx"}));
    // The files themselves are all there; only the listing leaves them out.
    QCOMPARE(ListFiles(tmp.path() + "/A", "*.pptx").size(), 5);
    QVERIFY(prompts.shown().isEmpty());
}

void TestFolderScan::treeListingCollapsesDoubledSeparators()
{
    // A folder given with its trailing "/" is joined to a doubled one; the list gets single ones.
    QTemporaryDir tmp;
    QVERIFY(makeTree(tmp.path(), {"A/deck.pptx", "A/B/inner.pptx"}));
    ScriptedPrompts prompts;
    FileList list;
    Procedure procedure(prompts, procedureId("Form1", "PushButton6_Click"));
    // The folder is passed with a trailing "/", so joining adds a second one that the listing must
    // collapse.
    ListFolderTree(list, tmp.path() + "/A/", "*.pptx", procedure, 112);
    // A's own files come before the files of its subfolder.
    QCOMPARE(list.paths(), QStringList({tmp.path() + "/A/deck.pptx", tmp.path() + "/A/B/inner.pptx"}));
}

void TestFolderScan::browseFolder_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("result");
    // Cancelling the prompt yields an empty string.
    QTest::addRow("cancel") << ""
                            << "";
    // "/" keeps its separator, and every other folder loses a trailing one.
    QTest::addRow("root") << "/"
                          << "/";
    QTest::addRow("folder") << "/home/ann/Decks"
                            << "/home/ann/Decks";
    QTest::addRow("folder with separator") << "/home/ann/Decks/"
                                           << "/home/ann/Decks";
}

void TestFolderScan::browseFolder()
{
    QFETCH(QString, picked);
    QFETCH(QString, result);
    ScriptedPrompts prompts;
    // The queued text is the answer that the scripted browse dialog returns.
    prompts.queueText(picked);
    QCOMPARE(BrowseFolder(prompts, "Please select folder:", "/home/ann"), result);
    // The prompt is shown exactly once, as a folder browser with the given caption and preset
    // folder.
    QCOMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown().first().kind, ScriptedPrompts::Kind::BrowseFolder);
    QCOMPARE(prompts.shown().first().caption, QStringLiteral("Please select folder:"));
    QCOMPARE(prompts.shown().first().preset, QStringLiteral("/home/ann"));
    QVERIFY(prompts.problems().isEmpty());
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFolderScan)
#include "test_filelist_scan.moc"
