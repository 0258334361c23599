/*
 * Command procedures over a list of sets. Each step runs inside proc.run or proc.test under a step
 * number, and a test result decides whether the command returns early. AddSet asks for one line
 * holding a pair and splits it at the write separator; RemoveSelectedSet and ClearSets change the
 * list; SaveSets asks for a path and writes the list's pairs.
 */
#include "SetsCommands.h"

#include "SetsFile.h"
#include "SetsList.h"

namespace qm::pairs {

void AddSet(SetsList& sets, Procedure& proc, const QString& shortTitle)
{
    Prompts& prompts = proc.prompts();
    const QString separator = QString::fromUtf16(WriteSeparator);
    QString answer;
    proc.run(100, [&] {
        answer = prompts.input(shortTitle, QString::fromUtf16(AddSetPrompt), QString::fromUtf16(AddSetPreset));
    });
    // An empty answer ends the command with no message.
    if (proc.test(102, [&] { return answer.isEmpty(); }))
        return;
    // An answer without the separator gets a message, and nothing is added.
    if (proc.test(104, [&] { return !answer.contains(separator); })) {
        proc.run(106, [&] { prompts.message(shortTitle, QString::fromUtf16(AddSetNoSeparator)); });
        return;
    }
    Pair pair;
    proc.run(108, [&] { pair = splitAtSeparator(answer, separator); });
    // The pair is appended only after it has been split successfully.
    proc.run(110, [&] { sets.append(pair.first, pair.second); });
}

void RemoveSelectedSet(SetsList& sets, Procedure& proc)
{
    proc.run(100, [&] { sets.removeSelected(); });
}

void ClearSets(SetsList& sets, Procedure& proc)
{
    proc.run(100, [&] { sets.clear(); });
}

void SaveSets(SetsList& sets, Procedure& proc, const QString& shortTitle)
{
    Prompts& prompts = proc.prompts();
    QString path;
    proc.run(100,
             [&] { path = prompts.saveFile(QString::fromUtf16(SaveSetsTitle), QString::fromUtf16(SaveSetsFilter)); });
    // An empty path ends the command without writing.
    if (proc.test(102, [&] { return path.isEmpty(); }))
        return;
    proc.run(104, [&] { WriteSetsFile(path, sets.pairs(), prompts, shortTitle); });
}

} // namespace qm::pairs
