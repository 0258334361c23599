/*
 * Tests how chosen and dropped paths become list entries. The dialog selection is passed through
 * as returned, and its Explorer-style result length is checked against DialogResultLimit. Dropped
 * data is reduced to local paths, which DropFiles turns into entries by expanding folders into the
 * files of their trees. The drop tests build real trees in a QTemporaryDir and give DropFiles a
 * Procedure bound to ScriptedPrompts, so any prompt the drop raises shows up in shown().
 */
#include "TreeHelpers.h"

#include "ScriptedPrompts.h"
#include "filelist/AddFiles.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace qm;
using namespace qm::filelist;
using namespace treehelpers;

class TestAddFiles : public QObject
{
    Q_OBJECT
private slots:
    void joinDialogSelection_data();
    void joinDialogSelection();
    void explorerResultLength_data();
    void explorerResultLength();
    void limitOfTheDialogResult();
    void tooManyFilesText();

    void droppedPathsAreLocalFilesInOrder();
    void twoFoldersDroppedListFirstTreeThenSecond();
    void droppedFileIsAppendedUnchanged();
    void droppedFolderBringsEveryFileAndValidationNamesTheStrangers();
};

// Each row's selection must come back unchanged, including the doubled separator in the one-file
// row.
void TestAddFiles::joinDialogSelection_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("appended");
    QTest::addRow("nothing") << QStringList() << QStringList();
    QTest::addRow("one file as returned")
        << QStringList {"/home/ann//x/deck.pptx"} << QStringList {"/home/ann//x/deck.pptx"};
    QTest::addRow("two in a folder") << QStringList {"/home/ann/a.pptx", "/home/ann/b.ppt"}
                                     << QStringList {"/home/ann/a.pptx", "/home/ann/b.ppt"};
    QTest::addRow("two in the root folder")
        << QStringList {"/deck1.pptx", "/deck2.pptx"} << QStringList {"/deck1.pptx", "/deck2.pptx"};
    QTest::addRow("names with spaces and dots") << QStringList {"/d/my deck.v2.pptx", "/d/.hidden.pptx"}
                                                << QStringList {"/d/my deck.v2.pptx", "/d/.hidden.pptx"};
}

void TestAddFiles::joinDialogSelection()
{
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, appended);
    QCOMPARE(JoinDialogSelection(chosen), appended);
}

// A single file counts as its full path and two NULs; several files count as the shared folder,
// then each name, each followed by a NUL, then one final NUL.
void TestAddFiles::explorerResultLength_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<int>("length");
    QTest::addRow("nothing") << QStringList() << 0;
    // "/a/b.pptx" NUL NUL
    QTest::addRow("one file") << QStringList {"/a/b.pptx"} << 11;
    // "/a" NUL "x.pptx" NUL "y.pptx" NUL NUL
    QTest::addRow("two files") << QStringList {"/a/x.pptx", "/a/y.pptx"} << 18;
    // "/" NUL "x.pptx" NUL "y.pptx" NUL NUL
    QTest::addRow("two files in the root") << QStringList {"/x.pptx", "/y.pptx"} << 17;
    // Counted in characters, not UTF-8 bytes: "/д" is 2 and each name is 6, so 3 + 7 + 7 + 1 = 18,
    // the same as the Latin row.
    QTest::addRow("non-Latin names count characters") << QStringList {"/д/ж.pptx", "/д/з.pptx"} << 18;
}

void TestAddFiles::explorerResultLength()
{
    QFETCH(QStringList, chosen);
    QFETCH(int, length);
    QCOMPARE(ExplorerResultLength(chosen), qsizetype(length));
}

// The names run from d0000.ppt to d2998.ppt, all nine characters long, so only the last added name
// moves the total across DialogResultLimit.
void TestAddFiles::limitOfTheDialogResult()
{
    // "/f" NUL, then 2999 names of 9 characters each with its NUL, then the final NUL: 29994.
    QStringList chosen;
    for (int i = 0; i < 2999; ++i)
        chosen.append(QStringLiteral("/f/d%1.ppt").arg(i, 4, 10, QLatin1Char('0')));
    QCOMPARE(ExplorerResultLength(chosen), qsizetype(29994));
    chosen.append("/f/abcd"); // 4 characters and a NUL more: 29999
    QVERIFY(!TooManyFilesChosen(chosen));
    chosen.last() = "/f/abcde"; // exactly 30000
    QCOMPARE(ExplorerResultLength(chosen), qsizetype(DialogResultLimit));
    QVERIFY(!TooManyFilesChosen(chosen));
    chosen.last() = "/f/abcdef"; // 30001
    // One character over the limit is the first length counted as too many; exactly 30000 is still
    // allowed.
    QVERIFY(TooManyFilesChosen(chosen));
}

void TestAddFiles::tooManyFilesText()
{
    QCOMPARE(filelist::tooManyFilesText(),
             QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
}

// Only local-file URLs survive, in drop order. The web URL is left out, and names with "#", spaces
// or non-Latin letters come back as plain paths. Text without URLs gives an empty list.
void TestAddFiles::droppedPathsAreLocalFilesInOrder()
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/z/last first.pptx"), QUrl("https://example.com/deck.pptx"),
                  QUrl::fromLocalFile("/a/папка"), QUrl::fromLocalFile("/m/#1 deck.pptx")});
    QCOMPARE(DroppedPaths(data), QStringList({"/z/last first.pptx", "/a/папка", "/m/#1 deck.pptx"}));
    QMimeData text;
    text.setText("/not/a/url");
    QCOMPARE(DroppedPaths(text), QStringList());
}

// The trees are made out of order, so the expected list reflects the drop order of the folders.
// Inside each folder its own files come by name (a before b), then those of its subfolders, which
// is why s.pptx precedes deep/t.pptx.
void TestAddFiles::twoFoldersDroppedListFirstTreeThenSecond()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(makeTree(d, {"Second/s.pptx", "Second/deep/t.pptx", "First/b.pptx", "First/a.pptx", "First/sub/c.pptx"}));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(d + "/Second"), QUrl::fromLocalFile(d + "/First")});
    FileList list;
    ScriptedPrompts prompts;
    Procedure proc(prompts, procedureId("Form1", "ListView1_OLEDragDrop"));
    DropFiles(list, DroppedPaths(data), proc);
    QCOMPARE(list.paths(),
             QStringList({d + "/Second/s.pptx", d + "/Second/deep/t.pptx", d + "/First/a.pptx", d + "/First/b.pptx",
                          d + "/First/sub/c.pptx"}));
    QVERIFY(prompts.shown().isEmpty());
}

// Dropped file paths go in exactly as given: the doubled separator is kept, and gone.pptx is added
// though it does not exist. Expanding F adds only deck.pptx, and it comes last because entries
// keep drop order.
void TestAddFiles::droppedFileIsAppendedUnchanged()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(makeTree(d, {"F/~$deck.pptx", "F/deck.pptx", "F/.w.pptx"}));
    FileList list;
    ScriptedPrompts prompts;
    Procedure proc(prompts, procedureId("Form1", "ListView1_OLEDragDrop"));
    DropFiles(list, {d + "/F//~$deck.pptx", d + "/F/.w.pptx", d + "/gone.pptx", d + "/F"}, proc);
    QCOMPARE(list.paths(),
             QStringList({d + "/F//~$deck.pptx", d + "/F/.w.pptx", d + "/gone.pptx", d + "/F/deck.pptx"}));
    QVERIFY(prompts.shown().isEmpty());
}

// Folder expansion does not filter by extension: notes.txt gets in, and only the later validation
// names it.
void TestAddFiles::droppedFolderBringsEveryFileAndValidationNamesTheStrangers()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(makeTree(d, {"F/deck.pptx", "F/notes.txt"}));
    FileList list;
    ScriptedPrompts prompts;
    Procedure proc(prompts, procedureId("Form1", "ListView1_OLEDragDrop"));
    DropFiles(list, {d + "/F"}, proc);
    QCOMPARE(list.paths(), QStringList({d + "/F/deck.pptx", d + "/F/notes.txt"}));

    // Yes to the one question removes notes.txt and leaves deck.pptx.
    prompts.queueAnswer(Answer::Yes);
    ValidateListFiles(list, prompts, "Quillmere");
    QCOMPARE(prompts.messages().size(), 1);
    QVERIFY(prompts.messages().first().text.startsWith("These files: \r\n\r\n" + d + "/F/notes.txt\r\n\r\ndo not"));
    QCOMPARE(list.paths(), QStringList({d + "/F/deck.pptx"}));
    QVERIFY(prompts.problems().isEmpty());
}

QTEST_GUILESS_MAIN(TestAddFiles)
#include "test_filelist_add.moc"
