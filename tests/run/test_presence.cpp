/*
 * Tests the checks that run before automation starts: whether PowerPoint can be created, whether
 * one is already running, and the Yes/No warning shown when it is. Each test builds a
 * FakeAutomation, which records calls and counts live references, and a ScriptedPrompts, which
 * records every box shown and holds queued answers. The assertions then read those records. init
 * installs an end-program hook that appends exit codes to m_ended, and cleanup removes it, so each
 * test starts with nothing recorded. The last test runs the same checks against NativeAutomation.
 */
#include "FakeAutomation.h"
#include "ScriptedPrompts.h"
#include "common/Lifetime.h"
#include "run/NativeAutomation.h"
#include "run/Presence.h"

#include <QtTest>

using namespace qm;
using namespace qm::run;

namespace {
// Caption passed to every check; each box shown must carry it unchanged.
const QString Title = QStringLiteral("Quillmere Short");
const QString NotInstalled = QStringLiteral(
    "PowerPoint is not installed on this computer. You need to have it installed to use this software without error.");
// Compared exactly, including the bare \r and then \r\n line breaks.
const QString RunningQuestion = QStringLiteral(
    "PowerPoint may be open. It is recommended that you close PowerPoint first.\rUse Ctrl+Alt+Del > Task Manager > "
    "POWERPNT.EXE if necessary.\r\n\r\nWould you like to proceed anyway?");
} // namespace

class TestPresence : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void installedCheck_data();
    void installedCheck();
    void runningCheck_data();
    void runningCheck();
    void warnWhenRunning_data();
    void warnWhenRunning();
    void nativeEngineIsInstalledAndNeverRunning();

private:
    // Exit codes passed to the end-program hook during the current test; init clears it.
    QList<int> m_ended;
};

void TestPresence::init()
{
    m_ended.clear();
    // Replaces ending the program with a recorder, so a failed install check can be observed while
    // the test process keeps running.
    setEndProgramHook([this](int code) { m_ended.append(code); });
}

void TestPresence::cleanup()
{
    // Removes the hook after each test so that no later call reaches this test object.
    setEndProgramHook({});
}

void TestPresence::installedCheck_data()
{
    QTest::addColumn<bool>("absent");
    // The two absent rows cover both ways creation can report absence: failing, or giving no
    // object.
    QTest::addColumn<bool>("givesNull");
    QTest::addRow("installed") << false << false;
    QTest::addRow("creation fails") << true << false;
    QTest::addRow("creation gives no object") << true << true;
}

void TestPresence::installedCheck()
{
    QFETCH(bool, absent);
    QFETCH(bool, givesNull);
    FakeAutomation fake;
    fake.setAbsent(absent, givesNull);
    ScriptedPrompts prompts;

    // The check returns the opposite of absent; liveReferences of 0 shows that every reference was
    // released on both paths.
    QCOMPARE(CheckPowerPointInstalled(fake, prompts, Title), !absent);
    QCOMPARE(fake.liveReferences(), 0);
    if (absent) {
        QCOMPARE(prompts.shown().size(), 1);
        const ScriptedPrompts::Shown& box = prompts.shown().first();
        QCOMPARE(box.kind, ScriptedPrompts::Kind::Message);
        QCOMPARE(box.caption, Title);
        QCOMPARE(box.text, NotInstalled);
        QCOMPARE(box.buttons, Buttons::Ok);
        QCOMPARE(box.icon, Icon::None);
        // Exactly one end request was made, and programEnding reports it even though the hook kept
        // the process alive.
        QCOMPARE(m_ended.size(), 1);
        QVERIFY(programEnding());
    } else {
        QVERIFY(prompts.shown().isEmpty());
        QVERIFY(m_ended.isEmpty());
        // The instance is released at once, before the check returns.
        QCOMPARE(fake.calls(), (QStringList {QStringLiteral("create"), QStringLiteral("release created")}));
    }
    // Collects mismatches noticed by the scripted prompts, joined so that a failure prints all of
    // them.
    QVERIFY2(prompts.problems().isEmpty(), qPrintable(prompts.problems().join(u'\n')));
}

void TestPresence::runningCheck_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::addRow("not running") << false << QString() << false;
    QTest::addRow("running") << true << QStringLiteral("Microsoft PowerPoint") << true;
    // The name match is exact and case-sensitive, so this row and the next count as not running;
    // so does an attached instance whose default value is empty.
    QTest::addRow("other letter case") << true << QStringLiteral("microsoft powerpoint") << false;
    QTest::addRow("other name") << true << QStringLiteral("Microsoft PowerPoint 2016") << false;
    QTest::addRow("empty name") << true << QString() << false;
}

void TestPresence::runningCheck()
{
    QFETCH(bool, running);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    FakeAutomation fake;
    fake.setRunning(running, name);
    QCOMPARE(IsPowerPointRunning(fake), expected);
    QCOMPARE(fake.liveReferences(), 0);
    // Only attach and the default value are used: the running instance is never told anything.
    for (const QString& call : fake.calls())
        QVERIFY2(call == QLatin1String("attach") || call == QLatin1String("attach -> fails")
                     || call == QLatin1String("attached.defaultValue") || call == QLatin1String("release attached"),
                 qPrintable(call));
}

void TestPresence::warnWhenRunning_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("mustNotStart");
    // An answer of -1 queues nothing, so showing any box in this row would be a scripted-prompt
    // problem.
    QTest::addRow("not running asks nothing") << false << -1 << false;
    QTest::addRow("running, Yes goes on") << true << int(Answer::Yes) << false;
    QTest::addRow("running, No stops") << true << int(Answer::No) << true;
}

void TestPresence::warnWhenRunning()
{
    QFETCH(bool, running);
    QFETCH(int, answer);
    QFETCH(bool, mustNotStart);
    FakeAutomation fake;
    fake.setRunning(running);
    ScriptedPrompts prompts;
    if (answer >= 0)
        prompts.queueAnswer(Answer(answer));

    // Returns true only when the user answers No, which means the caller must not start.
    QCOMPARE(WarnIfPowerPointRunning(fake, prompts, Title), mustNotStart);
    if (running) {
        QCOMPARE(prompts.shown().size(), 1);
        const ScriptedPrompts::Shown& box = prompts.shown().first();
        QCOMPARE(box.caption, Title);
        QCOMPARE(box.text, RunningQuestion);
        QCOMPARE(box.buttons, Buttons::YesNo);
        QCOMPARE(box.icon, Icon::None);
        // Yes is the default button, so accepting the box without choosing goes on.
        QCOMPARE(box.defaultButton, Answer::Yes);
    } else {
        QVERIFY(prompts.shown().isEmpty());
    }
    QCOMPARE(fake.liveReferences(), 0);
    QVERIFY2(prompts.problems().isEmpty(), qPrintable(prompts.problems().join(u'\n')));
}

void TestPresence::nativeEngineIsInstalledAndNeverRunning()
{
    // NativeAutomation reports itself as installed and never running, so the warning shows no box.
    NativeAutomation native;
    ScriptedPrompts prompts;
    QVERIFY(CheckPowerPointInstalled(native, prompts, Title));
    QVERIFY(!IsPowerPointRunning(native));
    QVERIFY(!WarnIfPowerPointRunning(native, prompts, Title));
    // Before any instance exists, attaching throws RunError.
    QVERIFY_THROWS_EXCEPTION(RunError, native.attachRunning());

    // Inside a conversation the instance can be attached, but it is not the automated application.
    auto created = native.createInstance();
    auto attached = native.attachRunning();
    // While created is alive, attachRunning returns that same object.
    QCOMPARE(attached.get(), created.get());
    // Its default value is NativeApplicationName rather than the running-check name, so
    // IsPowerPointRunning still returns false.
    QCOMPARE(attached->defaultValue(), QString::fromUtf16(NativeApplicationName));
    QVERIFY(!IsPowerPointRunning(native));
    attached->quit();
    // After quit, attaching fails even though references remain, and it still fails once both
    // references are dropped.
    QVERIFY_THROWS_EXCEPTION(RunError, native.attachRunning());
    attached.reset();
    created.reset();
    QVERIFY_THROWS_EXCEPTION(RunError, native.attachRunning());

    QVERIFY(prompts.shown().isEmpty());
    // None of the steps above ended the program or showed a box.
    QVERIFY(m_ended.isEmpty());
    QVERIFY2(prompts.problems().isEmpty(), qPrintable(prompts.problems().join(u'\n')));
}

QTEST_GUILESS_MAIN(TestPresence)
#include "test_presence.moc"
