/*
 * Checks how a failure inside a numbered step becomes a warning for the user, and that the run
 * goes on afterwards. procedureId and errorReportText build the text. Procedure runs or tests one
 * step at a time against ScriptedPrompts, which records each message instead of showing it. The
 * later tests compare the recorded messages with errorReportText, so both sides share one format.
 */
#include "ScriptedPrompts.h"
#include "common/Error.h"
#include "common/ErrorReport.h"

#include <QtTest>

using namespace qm;

class TestErrorReport : public QObject
{
    Q_OBJECT
private slots:
    void identifiers()
    {
        // The prefix before the form name differs with the first argument, so each of the two
        // cases pins its own prefix.
        QCOMPARE(procedureId("Form1", "PushButton7_Click"),
                 QStringLiteral("Tessaly2021/08/31.Form1.PushButton7_Click"));
        QCOMPARE(procedureId("AddFolder", "GetSubDirectories2016"),
                 QStringLiteral("Orvanel2021/08/31.AddFolder.GetSubDirectories2016"));
    }

    void reportText()
    {
        // The separators are compared exactly: a CR LF after the message, then two bare CRs before
        // the last sentence.
        QCOMPARE(errorReportText("Disk full", "Tessaly2021/08/31.Form1.PushButton7_Click", 140),
                 QStringLiteral("Disk full\r\nin Tessaly2021/08/31.Form1.PushButton7_Click at line 140\r\r"
                                "Please email screenshot of this message to support@quillmere.example"));
    }

    void failuresAreReportedAndTheProcedureGoesOn()
    {
        ScriptedPrompts prompts;
        Procedure proc(prompts, procedureId("Form1", "PushButton4_Click"));
        QStringList ran;
        // run returns false when the step throws, whether the exception is an Error or a
        // std::runtime_error. The next call still runs, and each failure adds exactly one message.
        QVERIFY(!proc.run(100, [] { throw Error("first failure"); }));
        QVERIFY(proc.run(102, [&] { ran << "102"; }));
        QVERIFY(!proc.run(104, [] { throw std::runtime_error("second failure"); }));
        proc.run(106, [&] { ran << "106"; });
        QCOMPARE(ran, QStringList({"102", "106"}));
        const auto shown = prompts.messages();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].caption, QStringLiteral("Application Error"));
        QCOMPARE(shown[0].icon, Icon::Warning);
        QCOMPARE(shown[0].buttons, Buttons::Ok);
        QCOMPARE(shown[0].text, errorReportText("first failure", "Tessaly2021/08/31.Form1.PushButton4_Click", 100));
        QCOMPARE(shown[1].text, errorReportText("second failure", "Tessaly2021/08/31.Form1.PushButton4_Click", 104));
        QVERIFY2(prompts.problems().isEmpty(), qPrintable(prompts.problems().join('\n')));
    }

    void aFailingBranchTestCountsAsPassed()
    {
        ScriptedPrompts prompts;
        Procedure proc(prompts, "Tessaly2021/08/31.Form1.Form_Load");
        QVERIFY(proc.test(102, []() -> bool { throw Error("cannot tell"); }));
        QVERIFY(!proc.test(104, [] { return false; }));
        QCOMPARE(prompts.messages().size(), 1);
        QVERIFY(prompts.messages()[0].text.contains("at line 102"));
    }
};

QTEST_GUILESS_MAIN(TestErrorReport)
#include "test_errorreport.moc"
