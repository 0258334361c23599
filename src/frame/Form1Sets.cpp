// The sets page: "Add Set", "Remove Selected Set", "Clear Sets", "Save Sets" and "Load Sets".
#include "Form1.h"

#include "Form2.h"
#include "common/ErrorReport.h"
#include "pairs/SetsCommands.h"
#include "pairs/SetsList.h"

namespace qm::frame {

// Each handler wraps its single command in a Procedure tagged with the handler's name and passes
// the shared *m_sets, so every action on this page edits the same list.
void Form1::PushButton8_Click()
{
    Procedure proc(m_prompts, id("PushButton8_Click"));
    pairs::AddSet(*m_sets, proc, m_shortTitle);
}

void Form1::PushButton2_Click()
{
    Procedure proc(m_prompts, id("PushButton2_Click"));
    pairs::RemoveSelectedSet(*m_sets, proc);
}

void Form1::PushButton5_Click()
{
    Procedure proc(m_prompts, id("PushButton5_Click"));
    pairs::ClearSets(*m_sets, proc);
}

void Form1::PushButton12_Click()
{
    Procedure proc(m_prompts, id("PushButton12_Click"));
    pairs::SaveSets(*m_sets, proc, m_shortTitle);
}

void Form1::PushButton10_Click()
{
    Procedure proc(m_prompts, id("PushButton10_Click"));
    // A new Form2 is built for each click. exec() blocks until Load or Cancel closes it, and Load
    // appends into the same *m_sets that the other buttons edit.
    proc.run(100, [&] {
        Form2 dialog(*m_sets, m_prompts, m_shortTitle, m_programFolder, this);
        dialog.exec();
    });
}

} // namespace qm::frame
