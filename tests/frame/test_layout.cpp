// The main window's make-up as a person meets it: every control of the design where the design puts
// it (pixels at 96 dots per inch, relative to its container), the row below them, the keys that reach
// the buttons, and the names a screen reader hears.
#include "FormFixture.h"

#include "common/Settings.h"
#include "frame/TabControl.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Every control a screen reader walking the window's accessibility tree can act on: (object name or
// role, the name it hears).
QList<std::pair<QString, QString>> interactiveControls(QAccessibleInterface* node)
{
    static const QSet<QAccessible::Role> interactive {
        QAccessible::PushButton,  QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::EditableText,
        QAccessible::ComboBox,    QAccessible::List,     QAccessible::Tree,        QAccessible::Table,
        QAccessible::ProgressBar, QAccessible::PageTab,  QAccessible::SpinBox,     QAccessible::Slider};
    QList<std::pair<QString, QString>> out;
    // An invisible node returns an empty list before its children are visited, so everything below
    // a hidden widget is skipped with it; a null child ends the same way.
    if (!node || node->state().invisible)
        return out;
    // Only the roles in the set above count, so labels, frames and other roles that cannot be
    // acted on never show up as unnamed controls.
    if (interactive.contains(node->role())) {
        const QObject* object = node->object();
        // The id exists only for the failure message: the object's name when it has one, otherwise
        // the role number and the parent object's name, with "?" when the parent has no object.
        const QString id = object && !object->objectName().isEmpty()
            ? object->objectName()
            : QStringLiteral("role %1 in %2")
                  .arg(int(node->role()))
                  .arg(node->parent() && node->parent()->object() ? node->parent()->object()->objectName() : "?");
        // The name is recorded even when it is empty; the caller decides what counts as unnamed.
        out.append({id, node->text(QAccessible::Name)});
    }
    // The walk is depth first, so ids come out in tree order, with each control listed before the
    // controls inside it.
    for (int i = 0; i < node->childCount(); ++i)
        out += interactiveControls(node->child(i));
    return out;
}

} // namespace

using qm::frame::Form1;

// Each slot builds its own FormFixture and loads a fresh Form1, so no test depends on what an
// earlier one left behind.
class TestLayout : public QObject
{
    Q_OBJECT
private slots:
    // For example, 120 twips divided by 15 gives PushButton1's left edge of 8. Rows with small
    // offsets, such as Check2 at (16, 20), are measured from their container and not from the
    // window.
    void designControlsKeepTheirPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        // The design's twips divided by 15, rounded.
        const QList<std::pair<const char*, QRect>> rows {
            {"PushButton1", {8, 8, 520, 27}},      {"ListView1", {8, 42, 520, 368}},
            {"Frame1", {536, 4, 520, 49}},         {"Check2", {16, 20, 97, 17}},
            {"Check3", {128, 20, 108, 17}},        {"Check4", {248, 20, 260, 17}},
            {"TabControl1", {536, 59, 520, 223}},  {"Label1", {16, 32, 361, 17}},
            {"Text1", {16, 48, 486, 68}},          {"Label2", {16, 120, 401, 17}},
            {"Text2", {16, 136, 486, 68}},         {"Label3", {16, 33, 361, 17}},
            {"Combo1", {16, 54, 488, 23}},         {"Label4", {16, 90, 401, 17}},
            {"Combo2", {16, 109, 488, 23}},        {"PushButton8", {16, 140, 240, 27}},
            {"PushButton10", {264, 140, 117, 27}}, {"PushButton12", {387, 140, 117, 27}},
            {"PushButton2", {16, 176, 240, 27}},   {"PushButton5", {264, 176, 240, 27}},
            {"Frame2", {536, 287, 520, 121}},      {"Option1", {16, 20, 241, 17}},
            {"Frame3", {32, 34, 456, 54}},         {"Text3", {16, 20, 378, 23}},
            {"PushButton11", {400, 20, 40, 23}},   {"Option2", {16, 94, 241, 17}},
            {"PushButton3", {8, 416, 256, 27}},    {"PushButton6", {272, 416, 256, 27}},
            {"PushButton7", {536, 416, 520, 27}},  {"PushButton4", {8, 451, 256, 27}},
            {"PushButton9", {272, 451, 256, 27}},  {"ProgressBar1", {536, 451, 520, 27}},
        };
        // The row tag is the control's name, so a failure report names the control that moved.
        for (const auto& [name, geometry] : rows)
            QTest::addRow("%s", name) << QString::fromLatin1(name) << geometry;
    }

    void designControlsKeepTheirPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        FormFixture f;
        Form1& w = f.load();
        // findChild searches every level below the window, so controls inside frames and tab pages
        // are found by name alone. A missing name fails at QVERIFY instead of dereferencing null.
        auto* control = w.findChild<QWidget*>(name);
        QVERIFY(control);
        // QRect comparison is exact, so a control one pixel off fails. geometry() is relative to
        // the parent widget.
        QCOMPARE(control->geometry(), geometry);
    }

    // The row below the design's controls: the window grows by that row and nothing else moves.
    void theRunRowSitsBelowTheDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addRow("Check5") << "Check5"
                                << "Don't stop at failures (list them in the results)" << QRect(8, 490, 520, 17);
        QTest::addRow("preview") << "PushButton13"
                                 << "Preview Changes..." << QRect(536, 485, 200, 27);
        QTest::addRow("stop") << "PushButton14"
                              << "Stop" << QRect(744, 485, 112, 27);
        QTest::addRow("last results") << "PushButton15"
                                      << "Last Results..." << QRect(864, 485, 192, 27);
    }

    void theRunRowSitsBelowTheDesign()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        FormFixture f;
        Form1& w = f.load();
        // The width is 1064 = 536 + 520 + 8: the right edge of the right column plus the same 8
        // pixel margin the left column has.
        QCOMPARE(w.size(), QSize(1064, 521));
        auto* control = w.findChild<QAbstractButton*>(name);
        QVERIFY(control);
        QCOMPARE(control->text(), caption);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->font().family(), QStringLiteral("Arial"));
        QVERIFY(control->font().bold());
        // qobject_cast yields null for anything that is not a check box, so the push buttons take
        // the 11.25 branch and only Check5 expects 9.
        QCOMPARE(control->font().pointSizeF(), qobject_cast<QCheckBox*>(control) ? 9.0 : 11.25);
    }

    // "Don't stop at failures" is stored at each change and restored at start, as "Match Case" is.
    void check5IsStoredAndRestored()
    {
        {
            // The inner scope destroys the first fixture and its window before the second one is
            // created.
            FormFixture f;
            Form1& w = f.load();
            QVERIFY(!child<QCheckBox>(w, "Check5")->isChecked());
            child<QCheckBox>(w, "Check5")->click();
            // The "absent" default separates a missing key from a stored value. The click must
            // store "1" at once, not when the window closes.
            QCOMPARE(qm::ReadSetting("Check5", "absent"), QStringLiteral("1"));
        }
        FormFixture f;
        // The value is written before load(), because the form reads it while starting up.
        qm::WriteSetting("Check5", "1");
        QVERIFY(child<QCheckBox>(f.load(), "Check5")->isChecked());
        // Restoring the option must not show the person any prompt.
        QVERIFY(f.prompts.shown().isEmpty());
    }

    // Each key reaches its button's action (a disabled button ignores it).
    void keysReachTheirButtons_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("button");
        QTest::addRow("F1 Help") << QKeySequence(Qt::Key_F1) << "PushButton1";
        QTest::addRow("Ctrl+O add files") << QKeySequence(Qt::CTRL | Qt::Key_O) << "PushButton3";
        QTest::addRow("Ctrl+Shift+O add folder") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O) << "PushButton6";
        QTest::addRow("Ctrl+Return start") << QKeySequence(Qt::CTRL | Qt::Key_Return) << "PushButton7";
        QTest::addRow("Ctrl+P preview") << QKeySequence(Qt::CTRL | Qt::Key_P) << "PushButton13";
        QTest::addRow("Escape stop") << QKeySequence(Qt::Key_Escape) << "PushButton14";
    }

    void keysReachTheirButtons()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, button);
        FormFixture f;
        Form1& w = f.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* target = w.findChild<QPushButton*>(button);
        QVERIFY(target);
        // This removes every connection from the button to the form, so the real action (dialogs,
        // runs) does not fire. The spy below still sees clicked.
        target->disconnect(&w); // only whether the key arrives is of interest here
        // The button is enabled first, so the key is tested whatever state the button starts in.
        target->setEnabled(true);
        QSignalSpy clicked(target, &QPushButton::clicked);
        // From the text box, where a person types the find text.
        w.findChild<QWidget*>("Text1")->setFocus();
        // The keys are sent to the window, not to the button, so they have to reach the button
        // while focus sits in a text box that takes typed keys.
        QTest::keySequence(&w, keys);
        QCOMPARE(clicked.count(), 1);
        target->setEnabled(false);
        QTest::keySequence(&w, keys);
        // The count stays at 1 because a disabled button ignores the same keys.
        QCOMPARE(clicked.count(), 1);
    }

    // What a screen reader hears for each control: the label a sighted user reads beside it.
    void controlsHaveTheNamesOfTheirLabels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("heard");
        // The tab page to make current first. Combo1 and Combo2 sit on page 1 and hear the same
        // label texts as Text1 and Text2 on page 0.
        QTest::addColumn<int>("page");
        QTest::addRow("file list") << "ListView1"
                                   << "PowerPoint File(s)" << 0;
        QTest::addRow("find text") << "Text1"
                                   << "Find what (exact case):" << 0;
        QTest::addRow("replacement text") << "Text2"
                                          << "Replace with:" << 0;
        QTest::addRow("set finds") << "Combo1"
                                   << "Find what (exact case):" << 1;
        QTest::addRow("set replacements") << "Combo2"
                                          << "Replace with:" << 1;
        QTest::addRow("output folder") << "Text3"
                                       << "Save results to this folder:" << 0;
        QTest::addRow("progress") << "ProgressBar1"
                                  << "Progress Bar" << 0;
        QTest::addRow("start") << "PushButton7"
                               << "Start Replacing" << 0;
        QTest::addRow("dots") << "PushButton11"
                              << "Choose the output folder" << 0;
        QTest::addRow("Check5") << "Check5"
                                << "Don't stop at failures (list them in the results)" << 0;
    }

    void controlsHaveTheNamesOfTheirLabels()
    {
        QFETCH(QString, name);
        QFETCH(QString, heard);
        QFETCH(int, page);
        FormFixture f;
        Form1& w = f.load();
        // The control's page is made current before the window is shown, so the queried control is
        // on a visible page.
        child<qm::frame::TabControl>(w, "TabControl1")->setCurrentIndex(page);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(child<QWidget>(w, qPrintable(name)));
        QVERIFY(control);
        QCOMPARE(control->text(QAccessible::Name), heard);
    }

    // Walking the whole window on either page, a screen reader finds no control without a name.
    void everyInteractiveControlHasAName()
    {
        FormFixture f;
        Form1& w = f.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Each page gets its own walk, because the walk skips the page that is hidden.
        for (int page : {0, 1}) {
            child<qm::frame::TabControl>(w, "TabControl1")->setCurrentIndex(page);
            const auto controls = interactiveControls(QAccessible::queryAccessibleInterface(&w));
            // At least 20 controls are required, so a walk that finds nothing or stops early
            // cannot pass the unnamed check by default. The failure message gives the count that
            // was actually found.
            QVERIFY2(controls.size() >= 20, qPrintable(QString::number(controls.size())));
            QStringList unnamed;
            // trimmed() means a name made only of spaces still counts as unnamed.
            for (const auto& [id, heard] : controls)
                if (heard.trimmed().isEmpty())
                    unnamed << id;
            // The failure message names the page and every control that lacks a name.
            QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("page %1: ").arg(page) + unnamed.join(", ")));
        }
    }
};

// QTEST_MAIN builds the application and runs every private slot. Each slot named with "_data"
// feeds its rows, one run per row, to the slot of the same name without that suffix.
QTEST_MAIN(TestLayout)
#include "test_layout.moc"
