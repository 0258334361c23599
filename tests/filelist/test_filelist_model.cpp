/*
 * Tests FileList as a list model and the extension check on its entries. Positions given to
 * pathAt, setTextAt and removeAt start at 1, while Qt model rows and signal arguments start at 0.
 * A position outside 1..count throws FileListError and leaves the list unchanged.
 * ValidateListFiles asks one Yes/No question naming every entry whose extension fails. The tests
 * script the answer with ScriptedPrompts and check the shown messages and an empty problems()
 * list.
 */
#include "ScriptedPrompts.h"
#include "filelist/FileList.h"

#include <QSignalSpy>
#include <QTest>

using namespace qm;
using namespace qm::filelist;

namespace {
const QString Title = QStringLiteral("Quillmere");

// FileList is a QObject and cannot be copied; this fills one in place.
void fill(FileList& list, const QStringList& paths)
{
    for (const QString& p : paths)
        list.append(p);
}

// Rebuilds the expected question: the header, each failing path followed by CRLF, then a blank
// line before the fixed tail.
QString questionFor(const QStringList& failing)
{
    QString text = QStringLiteral("These files: \r\n\r\n");
    for (const QString& f : failing)
        text += f + QStringLiteral("\r\n");
    return text
        + QStringLiteral("\r\ndo not appear to be in the expected file format because of their file "
                         "extension.\r\n\r\nWould you like to remove them from list?");
}
} // namespace

class TestFileList : public QObject
{
    Q_OBJECT
private slots:
    void appendKeepsOrderAndDuplicates();
    void positionsOutsideTheListThrow_data();
    void positionsOutsideTheListThrow();
    void removeAtClosesTheGap();
    void setTextAtChangesOnlyThatEntry();
    void removeAllEmpties();
    void modelShowsPathsUnderTheColumnHeader();

    void extensionRule_data();
    void extensionRule();
    void emptyListShowsNothing();
    void passingEntriesShowNothing();
    void questionTextForTwoFailingFiles();
    void yesRemovesFailingEntriesFromTheHighestDown();
    void noKeepsThemAndTheNextCheckAsksAgain();
};

// Duplicates are kept as separate entries, so position 3 is the second copy of /a/one.pptx.
void TestFileList::appendKeepsOrderAndDuplicates()
{
    FileList list;
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    fill(list, {"/a/one.pptx", "/b/two.ppt", "/a/one.pptx"});
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.pathAt(1), QStringLiteral("/a/one.pptx"));
    QCOMPARE(list.pathAt(2), QStringLiteral("/b/two.ppt"));
    QCOMPARE(list.pathAt(3), QStringLiteral("/a/one.pptx"));
    QCOMPARE(inserted.count(), 3);
    // rowsInserted carries parent, first and last; the third append reports first row 2, the
    // 0-based row of position 3.
    QCOMPARE(inserted.at(2).at(1).toInt(), 2);
}

// Zero and negative fall below the range, and 3 is one past the end of a two-entry list.
void TestFileList::positionsOutsideTheListThrow_data()
{
    QTest::addColumn<int>("position");
    QTest::addRow("zero") << 0;
    QTest::addRow("negative") << -1;
    QTest::addRow("one past the end") << 3;
}

void TestFileList::positionsOutsideTheListThrow()
{
    QFETCH(int, position);
    FileList list;
    fill(list, {"/a.pptx", "/b.pptx"});
    QVERIFY_THROWS_EXCEPTION(FileListError, list.pathAt(position));
    QVERIFY_THROWS_EXCEPTION(FileListError, list.setTextAt(position, "x"));
    QVERIFY_THROWS_EXCEPTION(FileListError, list.removeAt(position));
    // Called again to read the description; the check inside the catch runs only if pathAt throws,
    // which the lines above already require.
    try {
        list.pathAt(position);
    } catch (const FileListError& e) {
        QVERIFY(e.description().startsWith(QStringLiteral("Index out of bounds")));
    }
    // None of the failed calls may have altered the list.
    QCOMPARE(list.paths(), QStringList({"/a.pptx", "/b.pptx"}));
}

void TestFileList::removeAtClosesTheGap()
{
    FileList list;
    fill(list, {"/1", "/2", "/3", "/4"});
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    // Position 2 is /2, and the spy's first row 1 is its 0-based row. After the gap closes,
    // position 3 is /4, now the last entry.
    list.removeAt(2);
    QCOMPARE(list.paths(), QStringList({"/1", "/3", "/4"}));
    list.removeAt(3);
    QCOMPARE(list.paths(), QStringList({"/1", "/3"}));
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
}

void TestFileList::setTextAtChangesOnlyThatEntry()
{
    FileList list;
    fill(list, {"/a", "/b", "/c"});
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    // Swapping first and last by text leaves /b alone. Each call emits one dataChanged, and model
    // row 2 (position 3) now reads /a.
    list.setTextAt(1, "/c");
    list.setTextAt(3, "/a");
    QCOMPARE(list.paths(), QStringList({"/c", "/b", "/a"}));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(list.data(list.index(2)).toString(), QStringLiteral("/a"));
}

void TestFileList::removeAllEmpties()
{
    FileList list;
    fill(list, {"/a", "/b"});
    // A second removeAll on an empty list must not throw or change anything.
    list.removeAll();
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.rowCount(), 0);
    list.removeAll();
    QCOMPARE(list.count(), 0);
}

void TestFileList::modelShowsPathsUnderTheColumnHeader()
{
    FileList list;
    fill(list, {"/x/deck one.pptx"});
    QCOMPARE(list.headerData(0, Qt::Horizontal).toString(), QStringLiteral("PowerPoint File(s)"));
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.data(list.index(0), Qt::DisplayRole).toString(), QStringLiteral("/x/deck one.pptx"));
    // A row past the end gives an invalid QVariant, not an empty string.
    QVERIFY(!list.data(list.index(1), Qt::DisplayRole).isValid());
}

// Upper case, mixed case and the presentation variants pass. An empty extension after a trailing
// dot passes, and so do fragments such as pp, tx and even ppt,pot. A longer extension like pptx2
// fails, as does a file name with no dot, even when a folder name has one.
void TestFileList::extensionRule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("passes");
    QTest::addRow("upper case pptx") << "/x/deck.PPTX" << true;
    QTest::addRow("ppsm") << "/x/deck.ppsm" << true;
    QTest::addRow("mixed case Ppt") << "/x/deck.Ppt" << true;
    QTest::addRow("pot") << "/x/deck.pot" << true;
    QTest::addRow("trailing dot, empty extension") << "/x/deck." << true;
    QTest::addRow("fragment pp") << "/x/a.pp" << true;
    QTest::addRow("fragment tx") << "/x/a.tx" << true;
    QTest::addRow("fragment across the comma") << "/x/a.ppt,pot" << true;
    QTest::addRow("txt") << "/x/notes.txt" << false;
    QTest::addRow("doc") << "/x/letter.doc" << false;
    QTest::addRow("pdf") << "/x/print.pdf" << false;
    QTest::addRow("pptx2") << "/x/deck.pptx2" << false;
    QTest::addRow("dot in the folder name") << "/x.y/README" << false;
    QTest::addRow("no dot at all") << "/x/README" << false;
}

void TestFileList::extensionRule()
{
    QFETCH(QString, path);
    QFETCH(bool, passes);
    QCOMPARE(HasAcceptedExtension(path), passes);

    // The same path goes through ValidateListFiles. A passing path must raise no question, and a
    // failing one exactly one, answered Yes so the entry is removed.
    FileList list;
    list.append(path);
    ScriptedPrompts prompts;
    if (!passes)
        prompts.queueAnswer(Answer::Yes);
    ValidateListFiles(list, prompts, Title);
    QCOMPARE(prompts.messages().size(), passes ? 0 : 1);
    QCOMPARE(list.count(), passes ? 1 : 0);
    QVERIFY2(prompts.problems().isEmpty(), qPrintable(prompts.problems().join(u'\n')));
}

void TestFileList::emptyListShowsNothing()
{
    FileList list;
    ScriptedPrompts prompts;
    ValidateListFiles(list, prompts, Title);
    QVERIFY(prompts.shown().isEmpty());
    QVERIFY(prompts.problems().isEmpty());
}

void TestFileList::passingEntriesShowNothing()
{
    FileList list;
    // "/c." passes by its empty extension, so all three entries stay and nothing is shown.
    fill(list, {"/a.pptx", "/b.PPS", "/c."});
    ScriptedPrompts prompts;
    ValidateListFiles(list, prompts, Title);
    QVERIFY(prompts.shown().isEmpty());
    QCOMPARE(list.count(), 3);
}

void TestFileList::questionTextForTwoFailingFiles()
{
    FileList list;
    fill(list, {"/a.txt", "/deck.pptx", "/b.doc"});
    ScriptedPrompts prompts;
    // No keeps the entries, so only the text and the message's caption, buttons and icon are
    // checked.
    prompts.queueAnswer(Answer::No);
    ValidateListFiles(list, prompts, Title);

    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompts::Shown q = prompts.messages().first(); // a copy: messages() returns a temporary list
    QCOMPARE(q.caption, Title);
    QCOMPARE(q.buttons, Buttons::YesNo);
    QCOMPARE(q.icon, Icon::None);
    QCOMPARE(q.text,
             QStringLiteral("These files: \r\n\r\n/a.txt\r\n/b.doc\r\n\r\ndo not appear to be in the expected file "
                            "format because of their file extension.\r\n\r\nWould you like to remove them from list?"));
    // Splitting on CRLF shows the blank lines: one after the header, one before the middle
    // sentence and one after it.
    QCOMPARE(q.text.split(QStringLiteral("\r\n")),
             QStringList({"These files: ", "", "/a.txt", "/b.doc", "",
                          "do not appear to be in the expected file format because of their file extension.", "",
                          "Would you like to remove them from list?"}));
    QVERIFY(prompts.problems().isEmpty());
}

// The two failing entries are not neighbours. The question lists them in list order, and Yes
// removes both, leaving the four passing entries in their order.
void TestFileList::yesRemovesFailingEntriesFromTheHighestDown()
{
    FileList list;
    fill(list, {"/1.pptx", "/2.txt", "/3.ppt", "/4.potx", "/5.doc", "/6.ppsx"});
    ScriptedPrompts prompts;
    prompts.queueAnswer(Answer::Yes);
    ValidateListFiles(list, prompts, Title);
    QCOMPARE(prompts.messageTexts(), QStringList({questionFor({"/2.txt", "/5.doc"})}));
    QCOMPARE(list.paths(), QStringList({"/1.pptx", "/3.ppt", "/4.potx", "/6.ppsx"}));
    QVERIFY(prompts.problems().isEmpty());
}

// No is not remembered: after /c.pdf is added, the next check names /a.txt again together with the
// new failure.
void TestFileList::noKeepsThemAndTheNextCheckAsksAgain()
{
    FileList list;
    fill(list, {"/a.txt", "/b.pptx"});
    ScriptedPrompts prompts;
    prompts.queueAnswer(Answer::No);
    ValidateListFiles(list, prompts, Title);
    QCOMPARE(list.paths(), QStringList({"/a.txt", "/b.pptx"}));

    list.append("/c.pdf");
    // Clears what was shown so messageTexts() holds only the second question.
    prompts.clearShown();
    prompts.queueAnswer(Answer::Yes);
    ValidateListFiles(list, prompts, Title);
    QCOMPARE(prompts.messageTexts(), QStringList({questionFor({"/a.txt", "/c.pdf"})}));
    QCOMPARE(list.paths(), QStringList({"/b.pptx"}));
    QVERIFY(prompts.problems().isEmpty());
}

QTEST_GUILESS_MAIN(TestFileList)
#include "test_filelist_model.moc"
