// The main window's small rules, driven with real events: dropping files and folders on the list,
// dragging entries to reorder them, pointer feedback, removal keys, options stored as they change,
// the output folder button and the folder scan command.
#include "FormFixture.h"
#include "FrameDecks.h"

#include "common/Settings.h"
#include "filelist/FileList.h"
#include "frame/TabControl.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

using qm::Answer;
using qm::ScriptedPrompts;
using qm::frame::Form1;

namespace {

// Creates an empty file (and its folders).
QString touch(const QString& path)
{
    // mkpath creates every missing parent folder, so a nested path such as "first/inner/deep.pptx"
    // can be made in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Opening for writing creates the file with zero length; the QFile closes it when it goes out
    // of scope at the end of the function.
    f.open(QIODevice::WriteOnly);
    // Returning the path lets callers build their expected lists inline, as in firstTree and
    // secondTree.
    return path;
}

// Delivers a drop of local paths to the list as the desktop would; returns whether it was accepted.
bool dropOnList(Form1& w, const QStringList& paths)
{
    // The events keep only a pointer to this QMimeData, so it has to outlive both the enter and
    // the drop sent below.
    QMimeData data;
    QList<QUrl> urls;
    // Each path becomes a file URL, the form a desktop drag of local files carries.
    for (const QString& p : paths)
        urls.append(QUrl::fromLocalFile(p));
    data.setUrls(urls);
    // Item views get drag and mouse events on their viewport, not on the tree view itself, so the
    // events go there.
    QWidget* target = child<QTreeView>(w, "ListView1")->viewport();
    // The centre of the viewport lands inside the list at any size; a 200 by 100 viewport gives
    // the point (100, 50).
    const QPointF at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A real drag sends no drop to a widget that refused the enter event, so a refusal returns
    // false without sending one.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // The caller learns whether the list took the drop, not only whether it was offered.
    return drop.isAccepted();
}

// Builds the exact question the form asks about listed files with unexpected extensions, one name
// per CR LF line; {"/d/left.txt"} gives "These files: \r\n\r\n/d/left.txt\r\n\r\ndo not appear..."
// followed by the remove question.
QString validationQuestion(const QStringList& failing)
{
    return "These files: \r\n\r\n" + failing.join("\r\n")
        + "\r\n\r\ndo not appear to be in the expected file format because of their file extension.\r\n\r\n"
          "Would you like to remove them from list?";
}

// A window on the screen with the given entries in its list.
Form1& shownWithEntries(FormFixture& f, const QStringList& entries)
{
    // The entries go into the file list before the window is shown, so the list holds them when it
    // first appears.
    Form1& w = f.load();
    for (const QString& e : entries)
        w.fileList().append(e);
    w.show();
    // Entry rectangles and mouse moves need real on-screen geometry. A failed wait only warns, so
    // the test carries on and fails at its own checks.
    if (!QTest::qWaitForWindowExposed(&w))
        qWarning("the window was not exposed");
    return w;
}

// visualRect is in viewport coordinates, the same coordinates the mouse helpers use when they send
// events to the viewport.
QPoint entryCentre(Form1& w, int row)
{
    return child<QTreeView>(w, "ListView1")
        ->visualRect(child<QTreeView>(w, "ListView1")->model()->index(row, 0))
        .center();
}

// Moves the pointer onto widget (its centre unless at is given), as a real mouse movement.
void moveOnto(QWidget* widget, QPoint at = QPoint(-1, -1))
{
    // (-1, -1) marks "no point given", and the widget's centre is used instead.
    QTest::mouseMove(widget, at == QPoint(-1, -1) ? widget->rect().center() : at);
}

// A double-click as the window system delivers it: press, release, press, double-click, release.
void doubleClick(QWidget* widget, QPoint at)
{
    // The click supplies the first press and release. Then follow a second press, the double-click
    // and the last release, so handlers that watch presses and handlers that watch double-clicks
    // each see the order they would get from a real mouse.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

} // namespace

// Each private slot is one scenario run by QtTest; a slot ending in _data supplies the rows its
// namesake is run with, one run per row.
class TestInteraction : public QObject
{
    Q_OBJECT
private slots:
    // Dropping two folders lists the first folder's whole tree before the second folder's files.
    // Within a folder the test expects top.pptx before inner/deep.pptx.
    void twoDroppedFoldersListTheFirstTreeThenTheSecond()
    {
        // QTemporaryDir deletes the folder and everything in it when the slot returns.
        QTemporaryDir tmp;
        const QString first = tmp.filePath("first");
        const QString second = tmp.filePath("second");
        const QStringList firstTree {touch(first + "/top.pptx"), touch(first + "/inner/deep.pptx")};
        const QStringList secondTree {touch(second + "/other.ppt")};
        FormFixture f;
        Form1& w = shownWithEntries(f, {});

        QVERIFY(dropOnList(w, {first, second}));

        // The order is compared exactly, so any other walk order fails. No prompt is expected
        // either, so .ppt and .pptx files both pass the validation.
        QCOMPARE(w.fileList().paths(), firstTree + secondTree);
        QCOMPARE(f.prompts.shown().size(), 0);
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // A folder drop lists files of any extension. The validation then asks about notes.txt alone.
    void aDroppedFolderBringsEveryFileAndTheValidationNamesTheOddOne()
    {
        QTemporaryDir tmp;
        const QString deck = touch(tmp.filePath("talk/deck.pptx"));
        const QString notes = touch(tmp.filePath("talk/notes.txt"));
        FormFixture f;
        Form1& w = shownWithEntries(f, {});
        // This No answers the validation question; with No, notes.txt stays in the list, as the
        // sorted comparison below shows.
        f.prompts.queueAnswer(Answer::No);

        QVERIFY(dropOnList(w, {tmp.filePath("talk")}));

        QStringList listed = w.fileList().paths();
        // Sorting leaves out the order inside one folder, which this test does not check.
        listed.sort();
        QCOMPARE(listed, (QStringList {deck, notes}));
        QCOMPARE(f.prompts.messageTexts(), QStringList {validationQuestion({notes})});
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // Two rows, text only and a non-local URL. Neither names a local file, so the list must refuse
    // both.
    void dataWithoutFilesIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addRow("plain text") << "not a file" << QList<QUrl> {};
        QTest::addRow("web link") << QString() << QList<QUrl> {QUrl("https://example.org/deck.pptx")};
    }

    void dataWithoutFilesIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(QList<QUrl>, urls);
        FormFixture f;
        Form1& w = shownWithEntries(f, {});
        QMimeData data;
        // Only the data the row gives is set, so the "plain text" row carries no URLs and the "web
        // link" row carries no text.
        if (!text.isEmpty())
            data.setText(text);
        if (!urls.isEmpty())
            data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(child<QTreeView>(w, "ListView1")->viewport(), &enter);
        // The enter event must be refused for both kinds of data.
        QVERIFY(!enter.isAccepted());
        // The drop is sent even after the refusal, to show the drop handler also ignores such
        // data: the list stays empty and no prompt appears.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(child<QTreeView>(w, "ListView1")->viewport(), &drop);
        QCOMPARE(w.fileList().count(), 0);
        QCOMPARE(f.prompts.shown().size(), 0);
    }

    void draggingAnEntrySwapsTexts_data()
    {
        QTest::addColumn<QStringList>("entries");
        // After the press, each hover over another row swaps the dragged entry with the text under
        // the pointer.
        QTest::addColumn<QList<int>>("moves"); // rows the pointer passes over after pressing on row 0
        QTest::addColumn<QStringList>("expected");
        const QStringList abc {"/d/A.pptx", "/d/B.pptx", "/d/C.pptx"};
        // One move from row 0 straight to row 2 swaps A and C, and B is never touched.
        QTest::addRow("A onto C in one move")
            << abc << QList<int> {2} << QStringList {"/d/C.pptx", "/d/B.pptx", "/d/A.pptx"};
        // Row 1 first gives B, A, C; then row 2 gives B, C, A, so A has moved down one place at a
        // time.
        QTest::addRow("A slowly across B to C")
            << abc << QList<int> {1, 2} << QStringList {"/d/B.pptx", "/d/C.pptx", "/d/A.pptx"};
        // The moves 1, 2, 1, 0 give B,A,C, then B,C,A, then B,A,C, then A,B,C again, which is
        // where the list started.
        QTest::addRow("and back up to the top") << abc << QList<int> {1, 2, 1, 0} << abc;
        // Hovering row 1 finds the same text as the dragged entry, so nothing swaps; row 2 then
        // swaps A and C, giving C, A, A.
        QTest::addRow("equal paths never swap")
            << QStringList {"/d/A.pptx", "/d/A.pptx", "/d/C.pptx"} << QList<int> {1, 2}
            << QStringList {"/d/C.pptx", "/d/A.pptx", "/d/A.pptx"}; // the first A went straight to C's place
    }

    void draggingAnEntrySwapsTexts()
    {
        QFETCH(QStringList, entries);
        QFETCH(QList<int>, moves);
        QFETCH(QStringList, expected);
        FormFixture f;
        Form1& w = shownWithEntries(f, entries);
        QWidget* list = child<QTreeView>(w, "ListView1")->viewport();

        // Pressing on row 0 picks the entry that is dragged.
        QTest::mousePress(list, Qt::LeftButton, {}, entryCentre(w, 0));
        for (int row : moves)
            QTest::mouseMove(list, entryCentre(w, row));
        // The release happens over the last row the pointer reached.
        QTest::mouseRelease(list, Qt::LeftButton, {}, entryCentre(w, moves.last()));
        QCOMPARE(w.fileList().paths(), expected);
        // The moved entry stays selected where it went.
        if (expected != entries)
            QCOMPARE(child<QTreeView>(w, "ListView1")->currentIndex().row(), moves.last());

        // After the release, moving over the list moves nothing.
        QTest::mouseMove(list, entryCentre(w, 0));
        // If the drag were still live, moving from row 0 to row 2 would swap again and change the
        // list.
        QTest::mouseMove(list, entryCentre(w, 2));
        QCOMPARE(w.fileList().paths(), expected);
        QCOMPARE(f.prompts.shown().size(), 0);
    }

    // A press starts a drag, but the pressed entry is deleted before any move; later moves and the
    // release must leave the rest alone.
    void aRemovedDragItemIsNotUsed()
    {
        FormFixture f;
        Form1& w = shownWithEntries(f, {"/d/A.pptx", "/d/B.pptx", "/d/C.pptx"});
        QWidget* list = child<QTreeView>(w, "ListView1")->viewport();
        QTest::mousePress(list, Qt::LeftButton, {}, entryCentre(w, 0));
        // The pressed entry goes away while the button is still down.
        QTest::keyClick(child<QTreeView>(w, "ListView1"), Qt::Key_Delete);
        // Delete removed A, the pressed entry, so the press had also made it the current row.
        QCOMPARE(w.fileList().paths(), (QStringList {"/d/B.pptx", "/d/C.pptx"}));
        QTest::mouseMove(list, entryCentre(w, 1));
        QTest::mouseMove(list, entryCentre(w, 0));
        QTest::mouseRelease(list, Qt::LeftButton, {}, entryCentre(w, 0));
        // No move after the deletion reordered B and C.
        QCOMPARE(w.fileList().paths(), (QStringList {"/d/B.pptx", "/d/C.pptx"}));
        QCOMPARE(f.prompts.shown().size(), 0);
    }

    void pointerFollowsTheMouse()
    {
        FormFixture f;
        Form1& w = shownWithEntries(f, {"/d/A.pptx"});
        // A point 3 pixels inside the window's lower right corner; childAt returning null proves
        // no child widget covers it.
        const QPoint background(w.width() - 3, w.height() - 3);
        QVERIFY(!w.childAt(background));
        QCOMPARE(w.pointer(), 0);

        // Over PushButton7 the form's pointer() value becomes 99.
        moveOnto(child<QPushButton>(w, "PushButton7"));
        QCOMPARE(w.pointer(), 99);
        // A point near Frame1's lower right corner, inside the frame, puts the value back to 0.
        moveOnto(child<QGroupBox>(w, "Frame1"),
                 QPoint(child<QGroupBox>(w, "Frame1")->width() - 5, child<QGroupBox>(w, "Frame1")->height() - 5));
        QCOMPARE(w.pointer(), 0);
        moveOnto(child<QPushButton>(w, "PushButton3"));
        QCOMPARE(w.pointer(), 99);
        // Controls without a rule of their own keep the hand until a frame, the list or the background.
        moveOnto(child<qm::frame::TabControl>(w, "TabControl1")->tabBar());
        QCOMPARE(w.pointer(), 99);
        moveOnto(child<QProgressBar>(w, "ProgressBar1"));
        QCOMPARE(w.pointer(), 99);
        moveOnto(&w, background);
        QCOMPARE(w.pointer(), 0);
        moveOnto(child<QPushButton>(w, "PushButton11"));
        QCOMPARE(w.pointer(), 99);
        // The list's viewport resets the value to 0, as frames and the background do.
        moveOnto(child<QTreeView>(w, "ListView1")->viewport());
        QCOMPARE(w.pointer(), 0);
    }

    void controlsWithoutARuleKeepTheHand_data()
    {
        // Each row names a widget and the page of TabControl1 that has to be selected for it to be
        // visible; "page0" is the first page widget itself.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("page");
        for (const char* name : {"Text1", "Text2", "Label1", "Label2", "page0"})
            QTest::addRow("%s", name) << QString::fromLatin1(name) << 0;
        for (const char* name : {"Combo1", "Combo2", "Label3", "Label4"})
            QTest::addRow("%s", name) << QString::fromLatin1(name) << 1;
        for (const char* name : {"Check2", "Check3", "Check4", "Option1", "Option2", "Text3"})
            QTest::addRow("%s", name) << QString::fromLatin1(name) << 0;
    }

    // Moving from a button onto a control without a pointer rule keeps the hand.
    void controlsWithoutARuleKeepTheHand()
    {
        QFETCH(QString, name);
        QFETCH(int, page);
        FormFixture f;
        Form1& w = shownWithEntries(f, {});
        // Selecting the page first makes the control visible; the next check asserts that it is.
        child<qm::frame::TabControl>(w, "TabControl1")->setCurrentIndex(page);
        QWidget* target = w.findChild<QWidget*>(name);
        QVERIFY(target);
        QVERIFY(target->isVisible());
        moveOnto(child<QPushButton>(w, "PushButton7"));
        QCOMPARE(w.pointer(), 99);
        // A point inside the control that no child of it covers (a page's own background).
        const QPoint at = name.startsWith(u"page") ? QPoint(3, target->height() - 3) : target->rect().center();
        moveOnto(target, at);
        QCOMPARE(w.pointer(), 99);
        // Returning to the background gives 0, so the 99 came from the button and was not stuck.
        moveOnto(&w, QPoint(w.width() - 3, w.height() - 3));
        QCOMPARE(w.pointer(), 0);
    }

    void nothingChangesWhileARunShowsTheBusyPointer()
    {
        QTemporaryDir tmp;
        QStringList sources;
        // Three copies of the same sample deck give the run several files to work through.
        for (const char* name : {"one.pptx", "two.pptx", "three.pptx"})
            sources.append(copyDeck(sampleDeck("Quarterly Review.pptx"), tmp.filePath(name)));
        FormFixture f;
        Form1& w = shownWithEntries(f, sources);
        // Text1 and Option2 are set before the run starts, and the run uses them.
        child<QPlainTextEdit>(w, "Text1")->setPlainText("slide");
        child<QRadioButton>(w, "Option2")->click();
        QList<int> pointers;
        QStringList listDuringRun;
        bool once = false;
        // The probes start at progress value 66. once guards against the same value arriving
        // again.
        connect(child<QProgressBar>(w, "ProgressBar1"), &QProgressBar::valueChanged, &w, [&](int v) {
            if (v != 66 || once)
                return;
            once = true;
            // The probes are queued, not run inside valueChanged, so they run only if the run
            // processes events while it works, as user input during a run would.
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    moveOnto(child<QPushButton>(w, "PushButton9"));
                    pointers.append(w.pointer());
                    moveOnto(child<QGroupBox>(w, "Frame2"), QPoint(3, child<QGroupBox>(w, "Frame2")->height() - 3));
                    pointers.append(w.pointer());
                    moveOnto(&w, QPoint(w.width() - 3, w.height() - 3));
                    pointers.append(w.pointer());
                    moveOnto(child<QTreeView>(w, "ListView1")->viewport(), entryCentre(w, 2));
                    pointers.append(w.pointer());
                    child<QTreeView>(w, "ListView1")->setFocus();
                    child<QTreeView>(w, "ListView1")
                        ->setCurrentIndex(child<QTreeView>(w, "ListView1")->model()->index(0, 0));
                    // Delete, a double-click on row 1 and Clear List are all tried during the run.
                    QTest::keyClick(child<QTreeView>(w, "ListView1"), Qt::Key_Delete);
                    doubleClick(child<QTreeView>(w, "ListView1")->viewport(), entryCentre(w, 1));
                    child<QPushButton>(w, "PushButton4")->click();
                    listDuringRun = w.fileList().paths();
                },
                Qt::QueuedConnection);
        });

        // The click returns only after the run ends; the checks below read its final state.
        child<QPushButton>(w, "PushButton7")->click();

        QVERIFY(once);
        // Every probe, whether over a button, a frame, the background or the list, must see 11
        // rather than the 99 or 0 seen outside a run.
        QCOMPARE(pointers, (QList<int> {11, 11, 11, 11}));
        // The list is unchanged during the run and after it, so the removal attempts had no
        // effect.
        QCOMPARE(listDuringRun, sources);
        QCOMPARE(w.fileList().paths(), sources);
        QCOMPARE(f.prompts.messageTexts(), QStringList {"Done."});
        // After the run the value is back to 0.
        QCOMPARE(w.pointer(), 0);
    }

    void removalKeys_data()
    {
        // Key and modifiers are kept as plain ints in the table and cast back to Qt types in the
        // test.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("removes");
        // Delete removes the current entry with no modifier, with Shift and with Control.
        QTest::addRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << true;
        QTest::addRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << true;
        QTest::addRow("Ctrl+Delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << true;
        // Backspace and a letter key remove nothing.
        QTest::addRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << false;
        QTest::addRow("letter D") << int(Qt::Key_D) << int(Qt::NoModifier) << false;
    }

    void removalKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, removes);
        const QStringList abc {"/d/A.pptx", "/d/B.pptx", "/d/C.pptx"};
        FormFixture f;
        Form1& w = shownWithEntries(f, abc);
        child<QTreeView>(w, "ListView1")->setFocus();
        // Row 1 (B) is made current, so a removal leaves A and C.
        child<QTreeView>(w, "ListView1")->setCurrentIndex(child<QTreeView>(w, "ListView1")->model()->index(1, 0));
        QTest::keyClick(child<QTreeView>(w, "ListView1"), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w.fileList().paths(), removes ? (QStringList {"/d/A.pptx", "/d/C.pptx"}) : abc);
        QCOMPARE(f.prompts.shown().size(), 0);
    }

    void doubleClickRemovesAndClearListEmpties()
    {
        FormFixture f;
        Form1& w = shownWithEntries(f, {"/d/A.pptx", "/d/B.pptx", "/d/C.pptx"});
        // A double-click on row 2 removes C alone.
        doubleClick(child<QTreeView>(w, "ListView1")->viewport(), entryCentre(w, 2));
        QCOMPARE(w.fileList().paths(), (QStringList {"/d/A.pptx", "/d/B.pptx"}));
        // Clear List must empty both the file list and the view's model.
        child<QPushButton>(w, "PushButton4")->click();
        QCOMPARE(w.fileList().count(), 0);
        QCOMPARE(child<QTreeView>(w, "ListView1")->model()->rowCount(), 0);
        QCOMPARE(f.prompts.shown().size(), 0);
    }

    void optionsAreStoredAsTheyChange()
    {
        FormFixture f;
        Form1& w = shownWithEntries(f, {});
        for (const char* box : {"Check2", "Check3", "Check4"}) {
            child<QCheckBox>(w, box)->click();
            // The default "absent" tells a value that was never stored apart from one stored
            // empty. A click from unchecked stores "1".
            QCOMPARE(qm::ReadSetting(box, "absent"), QStringLiteral("1"));
            // The keyboard changes a box as the mouse does.
            child<QCheckBox>(w, box)->setFocus();
            // Space on the focused box unchecks it, and "0" is stored at once.
            QTest::keyClick(child<QCheckBox>(w, box), Qt::Key_Space);
            QVERIFY(!child<QCheckBox>(w, box)->isChecked());
            QCOMPARE(qm::ReadSetting(box, "absent"), QStringLiteral("0"));
        }
        // Each box has its own key.
        child<QCheckBox>(w, "Check3")->click();
        QCOMPARE(qm::ReadSetting("Check2", "absent"), QStringLiteral("0"));
        QCOMPARE(qm::ReadSetting("Check3", "absent"), QStringLiteral("1"));
        QCOMPARE(qm::ReadSetting("Check4", "absent"), QStringLiteral("0"));

        // The radio buttons store "True" and "False" for both options, unlike the "1" and "0" of
        // the check boxes.
        child<QRadioButton>(w, "Option2")->click();
        QCOMPARE(qm::ReadSetting("Option1", "absent"), QStringLiteral("False"));
        QCOMPARE(qm::ReadSetting("Option2", "absent"), QStringLiteral("True"));
        // With Option2 chosen, Frame3, Text3 and PushButton11 are disabled; choosing Option1
        // enables them again.
        QVERIFY(!child<QGroupBox>(w, "Frame3")->isEnabled());
        QVERIFY(!child<QLineEdit>(w, "Text3")->isEnabled() && !child<QPushButton>(w, "PushButton11")->isEnabled());
        child<QRadioButton>(w, "Option1")->click();
        QCOMPARE(qm::ReadSetting("Option1", "absent"), QStringLiteral("True"));
        QCOMPARE(qm::ReadSetting("Option2", "absent"), QStringLiteral("False"));
        QVERIFY(child<QGroupBox>(w, "Frame3")->isEnabled());
        QVERIFY(child<QLineEdit>(w, "Text3")->isEnabled() && child<QPushButton>(w, "PushButton11")->isEnabled());

        QTabBar* tabs = child<qm::frame::TabControl>(w, "TabControl1")->tabBar();
        // A real click on the tab's rectangle goes through the tab bar, as a user's click would.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QCOMPARE(child<qm::frame::TabControl>(w, "TabControl1")->currentIndex(), 1);
        QCOMPARE(qm::ReadSetting("TabSel", "absent"), QStringLiteral("1"));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QCOMPARE(qm::ReadSetting("TabSel", "absent"), QStringLiteral("0"));

        // Selecting all and pressing Delete empties Text3, which then stores an empty string, not
        // "absent".
        child<QLineEdit>(w, "Text3")->selectAll();
        QTest::keyClick(child<QLineEdit>(w, "Text3"), Qt::Key_Delete);
        QCOMPARE(qm::ReadSetting("Text3", "absent"), QString());
        QString typed;
        // Every key press is stored at once: after "/", "/o", "/ou" and "/out" in turn.
        for (QChar c : QStringLiteral("/out")) {
            QTest::keyClick(child<QLineEdit>(w, "Text3"), c.toLatin1());
            typed += c;
            QCOMPARE(qm::ReadSetting("Text3", "absent"), typed);
        }
        QCOMPARE(f.prompts.shown().size(), 0);
    }

    // Tab from "Match Case" goes through the two options beside it, then on to "Clear List" as
    // before; Shift+Tab walks back the same way.
    void matchOptionsFollowMatchCaseInTabOrder()
    {
        FormFixture f;
        Form1& w = shownWithEntries(f, {});
        const QStringList forward {"Check2", "Check3", "Check4", "PushButton4"};
        QWidget* at = child<QCheckBox>(w, "Check2");
        // Starting at Check2, each step follows nextInFocusChain and skips widgets that take no
        // Tab focus or are hidden, as the Tab key does. forward[1] to forward[3] are checked in
        // turn.
        for (qsizetype i = 1; i < forward.size(); ++i) {
            do
                at = at->nextInFocusChain();
            while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisible());
            QCOMPARE(at->objectName(), forward[i]);
        }
        // From PushButton4 the same walk goes backwards and checks forward[2] down to forward[0].
        for (qsizetype i = forward.size() - 2; i >= 0; --i) {
            do
                at = at->previousInFocusChain();
            while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisible());
            QCOMPARE(at->objectName(), forward[i]);
        }
    }

    // A store that cannot be written when a box changes is reported under that box's handler.
    void aFailedCheckBoxStoreNamesItsHandler_data()
    {
        QTest::addColumn<QString>("box");
        for (const char* box : {"Check2", "Check3", "Check4"})
            QTest::addRow("%s", box) << QString::fromLatin1(box);
    }

    void aFailedCheckBoxStoreNamesItsHandler()
    {
        QFETCH(QString, box);
        FormFixture f;
        Form1& w = shownWithEntries(f, {});
        QVERIFY(f.prompts.shown().isEmpty());
        // The settings file is replaced by a folder of the same name, so writing the store fails.
        const QString store = FormFixture::settingsFile();
        QVERIFY(QFile::remove(store));
        QVERIFY(QDir().mkpath(store));
        // The scope guard removes that folder even when a check below fails and leaves the slot
        // early.
        auto cleanup = qScopeGuard([&] { QDir(store).removeRecursively(); });
        child<QCheckBox>(w, qPrintable(box))->click();
        // The box still changes even though its value could not be stored.
        QVERIFY(child<QCheckBox>(w, qPrintable(box))->isChecked());
        // Exactly one message is shown. %1 takes the row's box name, so each row looks for its own
        // box's _Click handler in the text.
        QCOMPARE(f.prompts.messages().size(), 1);
        QVERIFY2(f.prompts.messages()[0].text.contains(
                     QStringLiteral("in Tessaly2021/08/31.Form1.%1_Click at line 100\r\r").arg(box)),
                 qPrintable(f.prompts.messages()[0].text));
    }

    void outputFolderButton_data()
    {
        // "<dir>" in any column is replaced by the test's temporary folder before use.
        QTest::addColumn<QString>("answer"); // "<dir>" is a real folder of the test
        QTest::addColumn<QString>("text3");
        QTest::addColumn<QString>("lastFolderDot");
        // Picking the root keeps a single slash: Text3 and LastFolderDot both become "/".
        QTest::addRow("root folder") << "/"
                                     << "/"
                                     << "/";
        // An ordinary folder gets a trailing slash in Text3, while LastFolderDot stores it without
        // one.
        QTest::addRow("a folder") << "<dir>"
                                  << "<dir>/"
                                  << "<dir>";
        // An empty answer counts as cancelling: Text3 keeps "/kept/" and LastFolderDot keeps
        // "/before".
        QTest::addRow("cancelled") << ""
                                   << "/kept/"
                                   << "/before";
    }

    void outputFolderButton()
    {
        QFETCH(QString, answer);
        QFETCH(QString, text3);
        QFETCH(QString, lastFolderDot);
        QTemporaryDir tmp;
        answer.replace("<dir>", tmp.path());
        text3.replace("<dir>", tmp.path());
        lastFolderDot.replace("<dir>", tmp.path());
        FormFixture f;
        // This is stored before the form loads, and the picker must offer it as its preset.
        qm::WriteSetting("LastFolderDot", "/before");
        Form1& w = shownWithEntries(f, {});
        child<QLineEdit>(w, "Text3")->setText("/kept/");
        // This queued text answers the folder picker that PushButton11 opens.
        f.prompts.queueText(answer);

        child<QPushButton>(w, "PushButton11")->click();

        QCOMPARE(f.prompts.shown().size(), 1);
        const ScriptedPrompts::Shown picker = f.prompts.shown()[0];
        QCOMPARE(picker.kind, ScriptedPrompts::Kind::BrowseFolder);
        QCOMPARE(picker.caption, QStringLiteral("Please select folder:"));
        QCOMPARE(picker.preset, QStringLiteral("/before"));
        QCOMPARE(child<QLineEdit>(w, "Text3")->text(), text3);
        // Text3 and its stored setting must agree after the button.
        QCOMPARE(qm::ReadSetting("Text3", "absent"), text3);
        QCOMPARE(qm::ReadSetting("LastFolderDot", "absent"), lastFolderDot);
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    void addAllFilesInFolder()
    {
        QTemporaryDir tmp;
        const QString top = touch(tmp.filePath("tree/top.pptx"));
        const QString deep = touch(tmp.filePath("tree/inner/deep.pptx"));
        // notes.txt does not match the extension entered below, so it must not be listed.
        touch(tmp.filePath("tree/notes.txt"));
        FormFixture f;
        Form1& w = shownWithEntries(f, {});
        QList<int> pointerDuringScan;
        // When the folder picker appears, a pointer read is queued; it runs only at the next event
        // processing, during the scan, and the test expects 11.
        f.prompts.onShown = [&](const ScriptedPrompts::Shown& s) {
            if (s.kind == ScriptedPrompts::Kind::BrowseFolder)
                QMetaObject::invokeMethod(
                    qApp, [&] { pointerDuringScan.append(w.pointer()); }, Qt::QueuedConnection);
        };
        // The two answers are taken in order: the extension first, then the folder.
        f.prompts.queueText("pptx");
        f.prompts.queueText(tmp.filePath("tree"));

        child<QPushButton>(w, "PushButton6")->click();

        const auto shown = f.prompts.shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, ScriptedPrompts::Kind::Input);
        QCOMPARE(shown[0].caption, QStringLiteral("Quillmere"));
        QCOMPARE(shown[0].text,
                 QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                                "files, doc for all doc files, etc.)"));
        // In this test the extension prompt's preset is "ppt"; the next test shows that a stored
        // Extension takes its place.
        QCOMPARE(shown[0].preset, QStringLiteral("ppt"));
        QCOMPARE(shown[1].kind, ScriptedPrompts::Kind::BrowseFolder);
        QCOMPARE(shown[1].caption, QStringLiteral("Please select folder:"));
        QCOMPARE(shown[1].preset, QString());
        // Only the .pptx files are listed, with top before the inner folder's file.
        QCOMPARE(w.fileList().paths(), (QStringList {top, deep}));
        QCOMPARE(qm::ReadSetting("Extension", "absent"), QStringLiteral("pptx"));
        QCOMPARE(qm::ReadSetting("LastFolder", "absent"), tmp.filePath("tree"));
        QCOMPARE(pointerDuringScan, QList<int> {11});
        QCOMPARE(w.pointer(), 0);
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    void anEmptyExtensionEndsBeforeThePicker()
    {
        FormFixture f;
        // A stored Extension becomes the preset of the extension prompt.
        qm::WriteSetting("Extension", "potx");
        Form1& w = shownWithEntries(f, {"/d/left.txt"});
        // An empty extension ends the command before the folder picker, so Extension keeps "potx"
        // and LastFolder is never written.
        f.prompts.queueText("");
        f.prompts.queueAnswer(Answer::No); // the validation still runs over what is listed

        child<QPushButton>(w, "PushButton6")->click();

        const auto shown = f.prompts.shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].preset, QStringLiteral("potx"));
        QCOMPARE(shown[1].kind, ScriptedPrompts::Kind::Message);
        QCOMPARE(shown[1].text, validationQuestion({"/d/left.txt"}));
        QCOMPARE(qm::ReadSetting("Extension", "absent"), QStringLiteral("potx"));
        QCOMPARE(qm::ReadSetting("LastFolder", "absent"), QStringLiteral("absent"));
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // The results of a run are never listed by a folder scan: neither the output folder inside the
    // scanned tree nor the results saved beside their decks.
    void aFolderScanLeavesTheResultsOut()
    {
        // The scenario runs twice: with Option1 the output folder lies inside the scanned tree,
        // and with Option2 it is the same folder.
        for (const bool beside : {false, true}) {
            QTemporaryDir tmp;
            const QString deck = touch(tmp.filePath("tree/a.pptx"));
            touch(tmp.filePath("tree/a_replaced.pptx"));
            touch(tmp.filePath("tree/out/a.pptx"));
            FormFixture f;
            Form1& w = shownWithEntries(f, {});
            child<QRadioButton>(w, beside ? "Option2" : "Option1")->click();
            child<QLineEdit>(w, "Text3")->setText(tmp.filePath("tree/out"));
            f.prompts.queueText("pptx");
            f.prompts.queueText(tmp.filePath("tree"));

            child<QPushButton>(w, "PushButton6")->click();

            // Option1 leaves out everything under tree/out but lists a_replaced.pptx. Option2
            // leaves out a_replaced.pptx but lists out/a.pptx.
            const QStringList expected = beside ? QStringList {deck, tmp.filePath("tree/out/a.pptx")}
                                                : QStringList {deck, tmp.filePath("tree/a_replaced.pptx")};
            QCOMPARE(w.fileList().paths(), expected);
            QCOMPARE(f.prompts.problems(), QStringList());
        }
    }

    void closingTheWindowDuringAFolderScanEndsIt()
    {
        QTemporaryDir tmp;
        for (const char* name : {"tree/a.pptx", "tree/x/b.pptx", "tree/y/c.pptx", "tree/y/z/d.pptx"})
            touch(tmp.filePath(name));
        FormFixture f;
        Form1& w = shownWithEntries(f, {});
        // The close is queued when the picker appears, so it reaches the window at the scan's
        // first event processing.
        f.prompts.onShown = [&](const ScriptedPrompts::Shown& s) {
            if (s.kind == ScriptedPrompts::Kind::BrowseFolder)
                QMetaObject::invokeMethod(
                    qApp, [&] { w.close(); }, Qt::QueuedConnection);
        };
        f.prompts.queueText("*");
        f.prompts.queueText(tmp.filePath("tree"));

        child<QPushButton>(w, "PushButton6")->click();

        // The fixture's endCalls counter must be exactly one after the close.
        QCOMPARE(f.endCalls, 1);
        // The scan stopped at its first event processing: nothing listed, no validation afterwards.
        QCOMPARE(w.fileList().count(), 0);
        // Joining with " ## " shows every message in the failure output if any appear.
        QCOMPARE(f.prompts.messageTexts().join(" ## "), QString());
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    void tooManyFilesChosenAddsNothing()
    {
        FormFixture f;
        Form1& w = shownWithEntries(f, {});
        // The first add lists kept.txt, and the queued No keeps it through the validation
        // question; clearShown then starts the counts below from zero.
        f.prompts.queueFiles({"/d/kept.txt"});
        f.prompts.queueAnswer(Answer::No);
        child<QPushButton>(w, "PushButton3")->click();
        f.prompts.clearShown();

        QStringList many;
        // 250 names, each "/d/", a three-digit index, "-", 120 letters n and ".pptx", so 132
        // characters each and 33,000 in all; the first is "/d/000-nnn…n.pptx".
        for (int i = 0; i < 250; ++i)
            many.append(QStringLiteral("/d/%1-%2.pptx").arg(i, 3, 10, QChar(u'0')).arg(QString(120, u'n')));
        f.prompts.queueFiles(many);
        child<QPushButton>(w, "PushButton3")->click();

        QCOMPARE(f.prompts.messages().size(), 1);
        const ScriptedPrompts::Shown notice = f.prompts.messages()[0];
        QCOMPARE(notice.text,
                 QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" "
                                "button."));
        QCOMPARE(notice.caption, QStringLiteral("Quillmere"));
        // The notice offers an Ok button only.
        QCOMPARE(notice.buttons, qm::Buttons::Ok);
        // Nothing appended, and no validation question about the entry already listed.
        QCOMPARE(w.fileList().paths(), QStringList {"/d/kept.txt"});
        QCOMPARE(f.prompts.problems(), QStringList());
    }
};

// QTEST_MAIN creates the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestInteraction)
#include "test_interaction.moc"
