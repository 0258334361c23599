/*
 * Exercises the sets list through two real combo boxes: appending pairs, the add, remove-selected
 * and clear commands, keeping both boxes' selections mirrored, rejecting out-of-range reads and
 * refusing to grow past MaxCount. Each test builds its own Lists fixture, so the boxes, the view
 * over them and the SetsList are created and destroyed together. Commands run inside a Procedure
 * built on a ScriptedPrompts, which supplies queued answers and records each input box and message
 * shown. Tests first check that its problems() list is empty, then inspect the recorded prompts
 * and the resulting pairs.
 */
#include "frame/ComboSetsView.h"
#include "pairs/SetsCommands.h"
#include "pairs/SetsList.h"

#include "ScriptedPrompts.h"
#include "common/Error.h"
#include "pairs/PairsError.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

using namespace qm;
using namespace qm::pairs;

namespace {
// Caption passed to AddSet; every prompt and message it raises is expected to carry it.
const QString Title = QStringLiteral("Quillmere");

// Two real combo boxes behind a sets list, as on the main window's sets page.
struct Lists
{
    // Declared before view and sets, so the boxes are built first and destroyed last; the view is
    // given their addresses.
    QComboBox find;
    QComboBox replacement;
    qm::frame::ComboSetsView view {&find, &replacement};
    // The SetsList reaches the boxes only through the view.
    SetsList sets {view};

    // Appends straight through SetsList::append, with no prompts, to set up a starting state.
    void add(std::initializer_list<Pair> pairs)
    {
        for (const Pair& p : pairs)
            sets.append(p.first, p.second);
    }
    QStringList findTexts() const { return texts(find); }
    QStringList replacementTexts() const { return texts(replacement); }
    // Collects item texts in order, so a box's whole content can be compared as one list.
    static QStringList texts(const QComboBox& c)
    {
        QStringList out;
        for (int i = 0; i < c.count(); ++i)
            out.append(c.itemText(i));
        return out;
    }
};
} // namespace

class TestSetsList : public QObject
{
    Q_OBJECT

private slots:
    void addSet_data();
    void addSet();
    void addSetTwiceKeepsDuplicates();
    void appendDoesNotSelect();
    void appendKeepsExistingSelection();
    void listsAreNotEditable();
    void mirroring_data();
    void mirroring();
    void removeSelected_data();
    void removeSelected();
    void clearSets();
    void pairAtOutOfRange();
    void fullListRefusesAndReports();
};

// Each row gives the text typed into the input box, the pairs expected to be appended and the
// messages expected afterwards. The rows show that only the first "::" splits the text and that
// spaces are kept: "a:::b" splits at index 1 into "a" and ":b", and "one::two::three" keeps "one"
// and "two" and drops the rest. Text without "::" gets the separator message, while empty input,
// as from Cancel, adds nothing and shows nothing.
void TestSetsList::addSet_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<Pairs>("added");
    QTest::addColumn<QStringList>("messages");
    const QStringList none;
    const QStringList noSeparator {QStringLiteral("You must use :: to separate the find text from the replace text")};

    QTest::addRow("preset accepted") << "findwhat::replacewith" << Pairs {{"findwhat", "replacewith"}} << none;
    QTest::addRow("separator twice") << "one::two::three" << Pairs {{"one", "two"}} << none;
    QTest::addRow("spaces kept") << " a b :: c d " << Pairs {{" a b ", " c d "}} << none;
    QTest::addRow("separator alone") << "::" << Pairs {{"", ""}} << none;
    QTest::addRow("trailing separator") << "find::" << Pairs {{"find", ""}} << none;
    QTest::addRow("leading separator") << "::replace" << Pairs {{"", "replace"}} << none;
    QTest::addRow("three colons") << "a:::b" << Pairs {{"a", ":b"}} << none;
    QTest::addRow("non-Latin texts") << "Grüße::Привет" << Pairs {{"Grüße", "Привет"}} << none;
    QTest::addRow("single colon") << "find:replace" << Pairs {} << noSeparator;
    QTest::addRow("spaces only") << "   " << Pairs {} << noSeparator;
    QTest::addRow("empty answer or Cancel") << "" << Pairs {} << none;
}

void TestSetsList::addSet()
{
    QFETCH(QString, answer);
    QFETCH(Pairs, added);
    QFETCH(QStringList, messages);

    // Seeded with one pair, so the final check proves the new pair is appended after existing
    // entries rather than replacing them.
    Lists l;
    l.add({{"kept", "first"}});
    ScriptedPrompts prompts;
    prompts.queueText(answer);
    {
        // The scope ends proc before the recorded prompts are read.
        Procedure proc(prompts, procedureId("Form1", "PushButton8_Click"));
        AddSet(l.sets, proc, Title);
    }

    QVERIFY2(prompts.problems().isEmpty(), qPrintable(prompts.problems().join("; ")));
    // The input box must be the first thing shown; any messages come after it.
    const ScriptedPrompts::Shown& asked = prompts.shown().first();
    QCOMPARE(asked.kind, ScriptedPrompts::Kind::Input);
    QCOMPARE(asked.caption, Title);
    QCOMPARE(asked.text, QStringLiteral("Enter find and replace set (use :: to separate find text and replace text):"));
    QCOMPARE(asked.preset, QStringLiteral("findwhat::replacewith"));
    QCOMPARE(prompts.messageTexts(), messages);
    for (const auto& m : prompts.messages()) {
        QCOMPARE(m.caption, Title);
        QCOMPARE(m.buttons, Buttons::Ok);
        QCOMPARE(m.icon, Icon::None);
    }
    // The seeded pair followed by the row's pairs; for the error and Cancel rows added is empty,
    // so the list must be unchanged.
    QCOMPARE(l.sets.pairs(), (Pairs {{"kept", "first"}} + added));
    // Both boxes must stay the same length whatever the outcome.
    QCOMPARE(l.find.count(), l.replacement.count());
}

// Two identical answers must give two equal entries; duplicates are not merged.
void TestSetsList::addSetTwiceKeepsDuplicates()
{
    Lists l;
    ScriptedPrompts prompts;
    prompts.queueText("a::b");
    prompts.queueText("a::b");
    {
        Procedure proc(prompts, procedureId("Form1", "PushButton8_Click"));
        AddSet(l.sets, proc, Title);
    }
    {
        Procedure proc(prompts, procedureId("Form1", "PushButton8_Click"));
        AddSet(l.sets, proc, Title);
    }
    QVERIFY(prompts.problems().isEmpty());
    QCOMPARE(l.sets.pairs(), (Pairs {{"a", "b"}, {"a", "b"}}));
}

// Appending selects nothing: both indexes stay -1 and the current text stays empty.
void TestSetsList::appendDoesNotSelect()
{
    Lists l;
    l.add({{"a", "1"}, {"b", "2"}});
    QCOMPARE(l.find.currentIndex(), -1);
    QCOMPARE(l.replacement.currentIndex(), -1);
    QCOMPARE(l.find.currentText(), QString());
}

// Selecting index 1 in find also moves replacement to 1, and a later append keeps both there.
void TestSetsList::appendKeepsExistingSelection()
{
    Lists l;
    l.add({{"a", "1"}, {"b", "2"}});
    l.find.setCurrentIndex(1);
    l.add({{"c", "3"}});
    QCOMPARE(l.find.currentIndex(), 1);
    QCOMPARE(l.replacement.currentIndex(), 1);
}

// The boxes are made editable first, so the checks show that building the view and sets list turns
// editing off.
void TestSetsList::listsAreNotEditable()
{
    QComboBox find;
    QComboBox replacement;
    find.setEditable(true);
    replacement.setEditable(true);
    qm::frame::ComboSetsView view(&find, &replacement);
    SetsList sets(view);
    QVERIFY(!find.isEditable());
    QVERIFY(!replacement.isEditable());
}

// Rows choose which box the change starts in and the new index; -1 clears the selection.
void TestSetsList::mirroring_data()
{
    QTest::addColumn<bool>("fromFind");
    QTest::addColumn<int>("position");
    QTest::addRow("find list, third entry") << true << 2;
    QTest::addRow("replacement list, third entry") << false << 2;
    QTest::addRow("find list, first entry") << true << 0;
    QTest::addRow("replacement list, no selection") << false << -1;
}

void TestSetsList::mirroring()
{
    QFETCH(bool, fromFind);
    QFETCH(int, position);

    Lists l;
    l.add({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
    // Starting at 1 makes every row's position (2, 0 or -1) a real change. The spies are attached
    // after this step, so the setup change is not counted.
    l.find.setCurrentIndex(1);
    QSignalSpy findChanges(&l.find, &QComboBox::currentIndexChanged);
    QSignalSpy replacementChanges(&l.replacement, &QComboBox::currentIndexChanged);

    // A person's choice in the drop-down list reaches the list as a change of its current index.
    (fromFind ? l.find : l.replacement).setCurrentIndex(position);

    QCOMPARE(l.find.currentIndex(), position);
    QCOMPARE(l.replacement.currentIndex(), position);
    // Each list changed exactly once: no echo between them.
    QCOMPARE(findChanges.count(), 1);
    QCOMPARE(replacementChanges.count(), 1);
}

// -1 means nothing is selected, in which case all three pairs remain.
void TestSetsList::removeSelected_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<Pairs>("left");
    QTest::addRow("no selection") << -1 << Pairs {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    QTest::addRow("first") << 0 << Pairs {{"b", "2"}, {"c", "3"}};
    QTest::addRow("second") << 1 << Pairs {{"a", "1"}, {"c", "3"}};
    QTest::addRow("last") << 2 << Pairs {{"a", "1"}, {"b", "2"}};
}

void TestSetsList::removeSelected()
{
    QFETCH(int, selected);
    QFETCH(Pairs, left);

    Lists l;
    l.add({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    l.find.setCurrentIndex(selected);
    ScriptedPrompts prompts;
    {
        Procedure proc(prompts, procedureId("Form1", "PushButton2_Click"));
        RemoveSelectedSet(l.sets, proc);
    }

    // Removal shows no prompt or message, even when nothing is selected.
    QVERIFY(prompts.shown().isEmpty());
    QVERIFY(prompts.problems().isEmpty());
    QCOMPARE(l.sets.pairs(), left);
    QCOMPARE(l.find.count(), l.replacement.count());
    // After removal, neither box has a selection.
    QCOMPARE(l.find.currentIndex(), -1);
    QCOMPARE(l.replacement.currentIndex(), -1);
}

void TestSetsList::clearSets()
{
    Lists l;
    ScriptedPrompts prompts;
    {
        Procedure proc(prompts, procedureId("Form1", "PushButton5_Click"));
        ClearSets(l.sets, proc);
    }
    QCOMPARE(l.sets.count(), 0);

    l.add({{"a", "1"}, {"b", "2"}});
    l.find.setCurrentIndex(1);
    {
        Procedure proc(prompts, procedureId("Form1", "PushButton5_Click"));
        ClearSets(l.sets, proc);
    }
    QCOMPARE(l.find.count(), 0);
    QCOMPARE(l.replacement.count(), 0);
    QVERIFY(prompts.shown().isEmpty());
    QVERIFY(prompts.problems().isEmpty());
}

// pairAt accepts indexes 0 to count-1; here count is 1, so both 1 and -1 must throw PairsError.
void TestSetsList::pairAtOutOfRange()
{
    Lists l;
    l.add({{"a", "1"}});
    QCOMPARE(l.sets.pairAt(0), Pair("a", "1"));
    QVERIFY_THROWS_EXCEPTION(PairsError, l.sets.pairAt(1));
    QVERIFY_THROWS_EXCEPTION(PairsError, l.sets.pairAt(-1));
}

void TestSetsList::fullListRefusesAndReports()
{
    // Fills the list to MaxCount, so the direct append must throw and leave the count unchanged.
    Lists l;
    for (int i = 0; i < SetsList::MaxCount; ++i)
        l.sets.append(QString::number(i), QString());
    QVERIFY_THROWS_EXCEPTION(PairsError, l.sets.append("x", "y"));
    QCOMPARE(l.sets.count(), SetsList::MaxCount);

    // Through AddSet, the same refusal is caught and shown as a warning message titled
    // "Application Error" instead of escaping. Its text starts with the full-list sentence, naming
    // 32767 pairs, followed by the procedure's location.
    ScriptedPrompts prompts;
    prompts.queueText("x::y");
    {
        Procedure proc(prompts, procedureId("Form1", "PushButton8_Click"));
        AddSet(l.sets, proc, Title);
    }
    QVERIFY(prompts.problems().isEmpty());
    const auto shown = prompts.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("Application Error"));
    QCOMPARE(shown[0].icon, Icon::Warning);
    QVERIFY2(shown[0].text.startsWith("The sets list is full: it holds at most 32767 pairs\r\n"
                                      "in Tessaly2021/08/31.Form1.PushButton8_Click at line 110"),
             qPrintable(shown[0].text));
    // Neither box gains an item from the refused add.
    QCOMPARE(l.find.count(), SetsList::MaxCount);
    QCOMPARE(l.replacement.count(), SetsList::MaxCount);
}

QTEST_MAIN(TestSetsList)
#include "test_setslist.moc"
