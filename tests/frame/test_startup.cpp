/*
 * Checks what the main form shows and does when it starts, each test building the form through a
 * FormFixture that loads it, records the prompts it shows and counts its requests to end the
 * program. Settings are written with qm::WriteSetting before f.load(), because the form reads them
 * while loading; afterwards the test reads back widget states and the settings store. When a
 * setting cannot be read or stored, the test expects a prompt that names the handler and
 * statement, and it expects start-up to carry on past it. Data-driven tests get their rows from
 * the matching _data slot through QFETCH.
 */
#include "FakeAutomation.h"
#include "FormFixture.h"

#include "common/ErrorReport.h"
#include "common/Settings.h"
#include "frame/TabControl.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTreeView>
#include <QtTest>

using qm::frame::Form1;

// Each private slot is one test. Qt Test runs the slots in the order they are declared, and for a
// slot with a _data companion it runs the test once for each row that companion adds.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    // No settings are written here, so every control shows its default. The output folder defaults
    // to the desktop path with one slash after it.
    void firstStartShowsTheDefaults()
    {
        // A home with a desktop folder (test_desktop has the homes without one).
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath("Desktop"));
        const QByteArray savedHome = qgetenv("HOME");
        // QFile::encodeName gives the path in the local 8-bit encoding that environment variables
        // take.
        qputenv("HOME", QFile::encodeName(home.path()));
        // The guard puts HOME back even when a QVERIFY or QCOMPARE fails and returns early, so
        // later tests run with the real home.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", savedHome); });
        FormFixture f;
        Form1& w = f.load();
        // The failure text joins every prompt's message, so an unexpected prompt shows what it
        // said.
        QVERIFY2(f.prompts.shown().isEmpty(), qPrintable(f.prompts.messageTexts().join("\n")));
        QCOMPARE(w.windowTitle(), QStringLiteral("Quillmere"));
        for (const char* box : {"Check2", "Check3", "Check4"})
            QCOMPARE(child<QCheckBox>(w, box)->checkState(), Qt::Unchecked);
        QCOMPARE(child<qm::frame::TabControl>(w, "TabControl1")->currentIndex(), 0);
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QCOMPARE(child<QLineEdit>(w, "Text3")->text(), desktop + "/");
        // Separate from the equality check above: it fails if the slash is doubled, which would
        // happen if a desktop path already ending in "/" got a second one.
        QVERIFY(!child<QLineEdit>(w, "Text3")->text().endsWith("//"));
        QVERIFY(child<QRadioButton>(w, "Option1")->isChecked());
        QVERIFY(!child<QRadioButton>(w, "Option2")->isChecked());
        QVERIFY(child<QGroupBox>(w, "Frame3")->isEnabled());
        // A value that start-up sets is stored by the same rule as a user's change.
        QCOMPARE(qm::ReadSetting("Text3", "absent"), desktop + "/");
        QCOMPARE(child<QProgressBar>(w, "ProgressBar1")->format(), QStringLiteral("Progress Bar"));
        QCOMPARE(child<QTreeView>(w, "ListView1")->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("PowerPoint File(s)"));
        QCOMPARE(child<QTreeView>(w, "ListView1")->columnWidth(0), 467);
        // A normal start-up never asks to end the program.
        QCOMPARE(f.endCalls, 0);
    }

    // Each row gives settings stored before loading and the states the form must show afterwards.
    // Options accept words or numbers: in "numbers for options", Option2=-1 selects Option2 and
    // Check2=1 ticks match case.
    void storedOptionsAreRestored_data()
    {
        QTest::addColumn<QStringList>("settings"); // key=value pairs
        QTest::addColumn<bool>("option2");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<Qt::CheckState>("wholeWords");
        QTest::addColumn<Qt::CheckState>("everyPlace");
        QTest::addRow("results beside originals")
            << QStringList {"Option1=False", "Option2=True"} << true << 0 << false << Qt::Unchecked << Qt::Unchecked;
        QTest::addRow("sets page") << QStringList {"TabSel=1"} << false << 1 << false << Qt::Unchecked << Qt::Unchecked;
        QTest::addRow("numbers for options") << QStringList {"Option1=0", "Option2=-1", "Check2=1"} << true << 0 << true
                                             << Qt::Unchecked << Qt::Unchecked;
        QTest::addRow("whole words and every place")
            << QStringList {"Check3=1", "Check4=1"} << false << 0 << false << Qt::Checked << Qt::Checked;
        // A decimal "1.0" still counts as ticked for Check4.
        QTest::addRow("every place alone, as a decimal")
            << QStringList {"Check4=1.0"} << false << 0 << false << Qt::Unchecked << Qt::Checked;
        // A stored 2 gives the third, grey state of a check box.
        QTest::addRow("grey boxes") << QStringList {"Check3=2", "Check4=2"} << false << 0 << false
                                    << Qt::PartiallyChecked << Qt::PartiallyChecked;
    }

    void storedOptionsAreRestored()
    {
        QFETCH(QStringList, settings);
        QFETCH(bool, option2);
        QFETCH(int, tab);
        QFETCH(bool, matchCase);
        FormFixture f;
        // section('=', 0, 0) is the text before the first '=' and section('=', 1) is everything
        // after it, so "Check4=1.0" stores key Check4 with value "1.0".
        for (const QString& kv : settings)
            qm::WriteSetting(kv.section('=', 0, 0), kv.section('=', 1));
        Form1& w = f.load();
        QVERIFY(f.prompts.shown().isEmpty());
        QCOMPARE(child<QRadioButton>(w, "Option2")->isChecked(), option2);
        QCOMPARE(child<QRadioButton>(w, "Option1")->isChecked(), !option2);
        // Choosing Option2 disables Frame3, Text3 and PushButton11 together. Every row checks both
        // that and the reverse.
        QCOMPARE(child<QGroupBox>(w, "Frame3")->isEnabled(), !option2);
        QCOMPARE(child<QLineEdit>(w, "Text3")->isEnabled() && child<QPushButton>(w, "PushButton11")->isEnabled(),
                 !option2);
        QCOMPARE(child<qm::frame::TabControl>(w, "TabControl1")->currentIndex(), tab);
        QCOMPARE(child<QCheckBox>(w, "Check2")->isChecked(), matchCase);
        QFETCH(Qt::CheckState, wholeWords);
        QFETCH(Qt::CheckState, everyPlace);
        QCOMPARE(child<QCheckBox>(w, "Check3")->checkState(), wholeWords);
        QCOMPARE(child<QCheckBox>(w, "Check4")->checkState(), everyPlace);
        // Restoring is no change of the user's: what was stored stays as it was written.
        if (wholeWords != Qt::Unchecked)
            QCOMPARE(qm::ReadSetting("Check3", "absent"), QString::number(wholeWords == Qt::Checked ? 1 : 2));
    }

    // A stored state the check boxes cannot take is reported at the statement that reads it; the
    // box stays clear and the start-up goes on.
    void anUnusableCheckBoxSettingIsReportedAtItsLine_data()
    {
        // line is the statement number the report must name. Each of the four boxes has its own
        // statement.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("line");
        QTest::addRow("Check3 letters") << "Check3"
                                        << "yes"
                                        << "Type mismatch: the stored value \"yes\" is not a whole number" << 137;
        QTest::addRow("Check3 Boolean") << "Check3"
                                        << "True"
                                        << "Type mismatch: the stored value \"True\" is not a whole number" << 137;
        QTest::addRow("Check4 out of range") << "Check4"
                                             << "3"
                                             << "Invalid property value: Check4 cannot be 3" << 139;
        QTest::addRow("Check4 negative") << "Check4"
                                         << "-1"
                                         << "Invalid property value: Check4 cannot be -1" << 139;
        QTest::addRow("Check5 out of range") << "Check5"
                                             << "3"
                                             << "Invalid property value: Check5 cannot be 3" << 141;
        QTest::addRow("Check2 out of range") << "Check2"
                                             << "5"
                                             << "Invalid property value: Check2 cannot be 5" << 136;
    }

    // The other boxes and TabSel hold valid values, so the test can show that start-up goes on
    // after the bad one: the other boxes end up ticked and the sets page is shown.
    void anUnusableCheckBoxSettingIsReportedAtItsLine()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, problem);
        QFETCH(int, line);
        FormFixture f;
        qm::WriteSetting(key, value);
        qm::WriteSetting("TabSel", "1");
        // The key under test is skipped so that the "1" does not overwrite the bad value.
        for (const char* other : {"Check2", "Check3", "Check4"})
            if (key != QLatin1String(other))
                qm::WriteSetting(other, "1");
        Form1& w = f.load();
        // Exactly one prompt is expected: the problem, then its location, then the fixed closing
        // text, joined by "\r\n" and "\r\r".
        QCOMPARE(f.prompts.messageTexts(),
                 QStringList {problem
                              + QStringLiteral("\r\nin Tessaly2021/08/31.Form1.Form_Load at line %1\r\r"
                                               "Please email screenshot of this message to "
                                               "support@quillmere.example")
                                    .arg(line)});
        QCOMPARE(child<QCheckBox>(w, qPrintable(key))->checkState(), Qt::Unchecked);
        // The bad value stays in the store untouched. Only the box is cleared.
        QCOMPARE(qm::ReadSetting(key, "absent"), value);
        for (const char* other : {"Check2", "Check3", "Check4"})
            if (key != QLatin1String(other))
                QCOMPARE(child<QCheckBox>(w, other)->checkState(), Qt::Checked);
        QCOMPARE(child<qm::frame::TabControl>(w, "TabControl1")->currentIndex(), 1);
        QVERIFY(child<QRadioButton>(w, "Option1")->isChecked());
    }

    // Two unreadable settings give two prompts, in the order start-up reads them: Check2 at
    // statement 136, then Option1 at 144.
    void anUnreadableSettingIsReportedAtItsLine()
    {
        FormFixture f;
        qm::WriteSetting("Check2", "abc");
        qm::WriteSetting("Option1", "maybe");
        Form1& w = f.load();
        const auto shown = f.prompts.messages();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].caption, QStringLiteral("Application Error"));
        QCOMPARE(shown[0].icon, qm::Icon::Warning);
        QCOMPARE(shown[0].text,
                 QStringLiteral("Type mismatch: the stored value \"abc\" is not a whole number\r\n"
                                "in Tessaly2021/08/31.Form1.Form_Load at line 136\r\r"
                                "Please email screenshot of this message to support@quillmere.example"));
        // For the option's report only the location is checked, not the wording.
        QVERIFY(shown[1].text.contains("in Tessaly2021/08/31.Form1.Form_Load at line 144\r\r"));
        QVERIFY(!child<QCheckBox>(w, "Check2")->isChecked());
        // The option keeps its state and start-up goes on to the end.
        QVERIFY(child<QRadioButton>(w, "Option1")->isChecked());
        QVERIFY(child<QGroupBox>(w, "Frame3")->isEnabled());
    }

    // A settings store that cannot be written: the first failed store is reported (here the output
    // folder that start-up fills in), later ones stay silent until a store succeeds, and the options
    // keep working for the session.
    void aFailedOptionStoreIsReportedOnceAndTheWindowGoesOn()
    {
        // A directory made at the settings file's path makes every store fail. The guard removes
        // it whatever the outcome.
        FormFixture f;
        const QString store = FormFixture::settingsFile();
        QVERIFY(QDir().mkpath(store));
        auto cleanup = qScopeGuard([&] { QDir(store).removeRecursively(); });
        Form1& w = f.load();
        // Start-up: the sample record's two attempts, each reported at its statement, and the output
        // folder's store, reported once.
        const QStringList startup = f.prompts.messageTexts();
        // Start-up gives three failures: two sample-record statements in Form_Load and the output
        // folder's store from Text3_Change.
        QCOMPARE(startup.size(), 3);
        QVERIFY2(startup[0].contains("in Tessaly2021/08/31.Form1.Form_Load at line 108"), qPrintable(startup[0]));
        QVERIFY2(startup[1].contains("in Tessaly2021/08/31.Form1.Form_Load at line 128"), qPrintable(startup[1]));
        QVERIFY2(startup[2].contains("in Tessaly2021/08/31.Form1.Text3_Change at line 100"), qPrintable(startup[2]));
        // Recorded prompts are cleared so the counts below see only what the clicks cause.
        f.prompts.clearShown();

        // After the first reported failure, further failed stores stay silent, and the clicks
        // still take effect: Option2 disables Frame3.
        child<QCheckBox>(w, "Check2")->click();
        child<QRadioButton>(w, "Option2")->click();
        QCOMPARE(f.prompts.messages().size(), 0);
        QVERIFY(!child<QGroupBox>(w, "Frame3")->isEnabled());

        // Once the directory is gone, a store succeeds again. Check2 goes back to clear and is
        // stored as "0".
        QVERIFY(QDir(store).removeRecursively());
        child<QCheckBox>(w, "Check2")->click();
        QCOMPARE(qm::ReadSetting("Check2", "absent"), QStringLiteral("0"));
        // The successful store created a file, which is swapped for a directory again. The next
        // failure is the first one since a success, so it is reported.
        QVERIFY(QFile::remove(store));
        QVERIFY(QDir().mkpath(store));
        child<QRadioButton>(w, "Option1")->click();
        QCOMPARE(f.prompts.messages().size(), 1);
        QVERIFY2(f.prompts.messages()[0].text.contains("in Tessaly2021/08/31.Form1.Option1_Click at line 100"),
                 qPrintable(f.prompts.messages()[0].text));
        QVERIFY(child<QGroupBox>(w, "Frame3")->isEnabled());
        QCOMPARE(f.prompts.problems(), QStringList());
    }

    // A cleared output folder is stored as an empty value rather than a missing key, so a restart
    // keeps it empty instead of filling in the desktop again.
    void emptyOutputFolderSurvivesARestart()
    {
        FormFixture f;
        child<QLineEdit>(f.load(), "Text3")->clear();
        QCOMPARE(qm::ReadSetting("Text3", "absent"), QString());
        // Resetting the fixture's form destroys the window, so the next load builds a new one that
        // reads the stored value.
        f.form.reset();
        QCOMPARE(child<QLineEdit>(f.load(), "Text3")->text(), QString());
    }

    // With no skin or cursor file in the program folder, the window is white and the custom
    // pointer falls back to the arrow. Both files are then put in the program folder and the form
    // is rebuilt so it reads them when it loads.
    void skinAndPointerImageFromTheProgramFolder()
    {
        FormFixture f;
        Form1& plain = f.load();
        QCOMPARE(plain.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(child<QGroupBox>(plain, "Frame2")->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(!plain.hasCustomPointerImage());
        plain.setPointer(Form1::PointerCustom);
        QCOMPARE(plain.cursor().shape(), Qt::ArrowCursor);

        QDir(f.programFolder.path()).mkpath("x");
        QFile skin(f.programFolder.filePath("x/o.cjs"));
        QVERIFY(skin.open(QIODevice::WriteOnly));
        // Any style sheet text will do; "navy" is only a marker to find in the window's sheet
        // afterwards.
        skin.write("QPushButton { color: navy; }");
        skin.close();
        QVERIFY(
            QFile::copy(QString(QUILLMERE_SOURCE_DIR "/resources/HAND-M.CUR"), f.programFolder.filePath("HAND-M.CUR")));
        f.form.reset();
        Form1& skinned = f.load();
        QVERIFY(f.prompts.shown().isEmpty());
        const QColor face = skinned.palette().color(QPalette::Button);
        // With a skin, the window, the frames and the option buttons take the palette's button
        // colour as their background.
        QCOMPARE(skinned.palette().color(QPalette::Window), face);
        QCOMPARE(child<QGroupBox>(skinned, "Frame1")->palette().color(QPalette::Window), face);
        QCOMPARE(child<QRadioButton>(skinned, "Option1")->palette().color(QPalette::Window), face);
        QVERIFY(skinned.styleSheet().contains("navy"));
        QVERIFY(skinned.hasCustomPointerImage());
        skinned.setPointer(Form1::PointerCustom);
        QCOMPARE(skinned.cursor().shape(), Qt::BitmapCursor);
        // The hot spot is the one the cursor file gives: the hand's fingertip.
        QCOMPARE(skinned.cursor().hotSpot(), QPoint(13, 2));
    }

    // Each row is a control's design position in its parent's coordinates and its caption.
    void controlsFollowTheDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addRow("Help") << "PushButton1"
                              << "Help" << QRect(8, 8, 520, 27);
        QTest::addRow("Start") << "PushButton7"
                               << "Start Replacing" << QRect(536, 416, 520, 27);
        QTest::addRow("Add Set") << "PushButton8"
                                 << "Add Set" << QRect(16, 140, 240, 27);
        QTest::addRow("Save Sets") << "PushButton12"
                                   << "Save Sets" << QRect(387, 140, 117, 27);
        QTest::addRow("dots") << "PushButton11"
                              << "..." << QRect(400, 20, 40, 23);
        QTest::addRow("Load samples") << "PushButton9"
                                      << "Load Sample/Example Files" << QRect(272, 451, 256, 27);
        QTest::addRow("label") << "Label1"
                               << " Find what (exact case):" << QRect(16, 32, 361, 17);
        QTest::addRow("option") << "Option2"
                                << "Save results in folder of original file" << QRect(16, 94, 241, 17);
        QTest::addRow("check") << "Check2"
                               << "Match Case" << QRect(16, 20, 97, 17);
        QTest::addRow("whole words") << "Check3"
                                     << "Whole Words" << QRect(128, 20, 108, 17);
        QTest::addRow("every place") << "Check4"
                                     << "Also Tables, Groups, Notes, Masters" << QRect(248, 20, 260, 17);
        QTest::addRow("match frame") << "Frame1"
                                     << "Match Options" << QRect(536, 4, 520, 49);
        QTest::addRow("list") << "ListView1"
                              << "" << QRect(8, 42, 520, 368);
        QTest::addRow("frame") << "Frame2"
                               << "Save Option" << QRect(536, 287, 520, 121);
    }

    void controlsFollowTheDesign()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        FormFixture f;
        Form1& w = f.load();
        QCOMPARE(w.size(), QSize(1064, 521));
        QWidget* c = w.findChild<QWidget*>(name);
        QVERIFY(c);
        QCOMPARE(c->geometry(), geometry);
        // The caption is read according to the widget's kind. ListView1 is none of these three, so
        // its empty caption is never compared.
        if (auto* b = qobject_cast<QAbstractButton*>(c))
            QCOMPARE(b->text(), caption);
        else if (auto* l = qobject_cast<QLabel*>(c))
            QCOMPARE(l->text(), caption);
        else if (auto* g = qobject_cast<QGroupBox*>(c))
            QCOMPARE(g->title(), caption);
        const QFont font = c->font();
        QVERIFY(font.bold());
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        // Push buttons use an 11.25-point font and every other control 9 points, all bold Arial.
        QCOMPARE(font.pointSizeF(), qobject_cast<QPushButton*>(c) ? 11.25 : 9.0);
        // The window offers minimize but not maximize.
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    }

    // The three match options share one row of their frame: each caption is whole inside its box
    // at the window's font, no box covers another or leaves the frame's border.
    void matchOptionsFitTheirFrame()
    {
        FormFixture f;
        Form1& w = f.load();
        QGroupBox* frame = child<QGroupBox>(w, "Frame1");
        // Shrinking by one pixel on each side keeps the boxes off the frame's border line.
        const QRect inside = frame->rect().adjusted(1, 1, -1, -1);
        // An empty QRect intersects nothing, so the first box passes the overlap check.
        QRect previous;
        for (const char* name : {"Check2", "Check3", "Check4"}) {
            QCheckBox* box = child<QCheckBox>(w, name);
            QCOMPARE(box->parentWidget(), frame);
            QCOMPARE(box->font(), frame->font());
            QVERIFY2(inside.contains(box->geometry()), name);
            QVERIFY2(!box->geometry().intersects(previous), name);
            QCOMPARE(box->y(), child<QCheckBox>(w, "Check2")->y());
            const int caption = QFontMetrics(box->font()).horizontalAdvance(box->text());
            // The mark's room is the indicator width plus its gap to the label. For example, if
            // the style gives 20 pixels in all, a 260-pixel box leaves 240 for the caption.
            const int mark = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
                + box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
            QVERIFY2(mark + caption <= box->width(),
                     qPrintable(QStringLiteral("%1: %2 + %3 > %4").arg(name).arg(mark).arg(caption).arg(box->width())));
            // The style's own size hint must fit too; it can add margins the sum above leaves out.
            QVERIFY2(box->sizeHint().width() <= box->width(), name);
            previous = box->geometry();
        }
        QVERIFY(child<QCheckBox>(w, "Check2")->toolTip().isEmpty());
        QVERIFY(child<QCheckBox>(w, "Check3")->toolTip().isEmpty());
        QCOMPARE(child<QCheckBox>(w, "Check4")->toolTip(),
                 QStringLiteral("Also replace text in grouped shapes, tables, speaker notes, slide masters and "
                                "layouts, chart titles and SmartArt."));
    }

    // Each row gives a title and its shortened form: words are dropped from the end, and a title
    // with no blank stays as it is.
    void shortTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        // 65 characters whose last three words take 9, 14 and 9 characters with their blanks.
        const QString head = "Quillmere batch text replacement tool"; // 33 characters with blanks of its own
        const QString long65 = head.left(33) + " bbbbbbbb" + " ccccccccccccc" + " dddddddd";
        // 33 + 9 + 14 + 9 = 65 characters, which this line confirms before the row is added.
        QCOMPARE(long65.size(), 65);
        QTest::addRow("65 characters") << long65 << head.left(33);
        QTest::addRow("short title") << "Quick Replace Tool"
                                     << "Quick Replace";
        QTest::addRow("no blank") << "Quillmere"
                                  << "Quillmere";
    }

    void shortTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(Form1::SetShortTitle(title), expected);
    }

    // Help shows a single message with the program name as caption and no icon.
    void helpButton()
    {
        FormFixture f;
        Form1& w = f.load();
        child<QPushButton>(w, "PushButton1")->click();
        const auto shown = f.prompts.messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].caption, QStringLiteral("Quillmere"));
        QCOMPARE(shown[0].text,
                 QStringLiteral("This program works with PowerPoint Presentations like .ppt and .pptx "
                                "and PowerPoint Shows like .pps"));
        QCOMPARE(shown[0].icon, qm::Icon::None);
    }

    void aMissingApplicationEndsTheProgramDuringStartUp()
    {
        FormFixture f;
        // The fake is set to report the application missing, and the form is loaded with it in
        // place of the default.
        qm::run::FakeAutomation absent;
        absent.setAbsent(true);
        Form1& w = f.load(absent);
        QCOMPARE(f.prompts.messageTexts(),
                 QStringList {"PowerPoint is not installed on this computer. You need to have it installed to use "
                              "this software without error."});
        // The form asks to end the program exactly once, and the program-ending flag is set.
        QCOMPARE(f.endCalls, 1);
        QVERIFY(qm::programEnding());
        // The steps after the check never ran.
        QCOMPARE(child<QLineEdit>(w, "Text3")->text(), QString());
        // The window is never shown, because start-up stopped at the check.
        QVERIFY(!w.isVisible());
    }

    // Closing the window asks to end the program once and shows no prompt.
    void closingTheWindowEndsTheProgram()
    {
        FormFixture f;
        Form1& w = f.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.close();
        QCOMPARE(f.endCalls, 1);
        QVERIFY(f.prompts.shown().isEmpty());
    }
};

// QTEST_MAIN provides main, which creates the application and runs the slots. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
