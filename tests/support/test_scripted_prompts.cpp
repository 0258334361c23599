#include "ScriptedPrompts.h"

#include <QtTest>

using namespace qm;

// The tests' prompts must be able to fail a test: a prompt without its answer and an answer left
// over are both problems.
class TestScriptedPrompts : public QObject
{
    Q_OBJECT
private slots:
    void scriptedPromptsNoticeMissingAndLeftoverAnswers()
    {
        ScriptedPrompts prompts;
        QCOMPARE(prompts.message("t", "question?", Buttons::YesNo, Icon::None, Answer::Yes), Answer::No);
        QCOMPARE(prompts.problems().size(), 1);
        ScriptedPrompts other;
        other.queueText("left over");
        QCOMPARE(other.problems().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestScriptedPrompts)
#include "test_scripted_prompts.moc"
