#pragma once

#include "common/ErrorReport.h"

#include <QString>

// What the main window's sets buttons do. Each runs its numbered steps through the procedure the
// window passes in (the button's own), which also gives the prompts.
namespace qm::pairs {

class SetsList;

// The input prompt of "Add Set" and its preset answer.
inline constexpr char16_t AddSetPrompt[]
    = u"Enter find and replace set (use :: to separate find text and replace text):";
inline constexpr char16_t AddSetPreset[] = u"findwhat::replacewith";
// Shown when the answer lacks the separator.
inline constexpr char16_t AddSetNoSeparator[] = u"You must use :: to separate the find text from the replace text";
// The save dialog of "Save Sets".
inline constexpr char16_t SaveSetsTitle[] = u"Save";
inline constexpr char16_t SaveSetsFilter[] = u"Text Files (*.txt)|*.txt|All Files (*.*)|*.*|";

// "Add Set": asks for "find::replacement" and appends the first two pieces.
void AddSet(SetsList& sets, Procedure& proc, const QString& shortTitle);
// "Remove Selected Set": removes the selected pair; nothing without a selection.
void RemoveSelectedSet(SetsList& sets, Procedure& proc);
// "Clear Sets": empties both lists, without asking.
void ClearSets(SetsList& sets, Procedure& proc);
// "Save Sets": asks for a file name and writes the sets to it.
void SaveSets(SetsList& sets, Procedure& proc, const QString& shortTitle);

} // namespace qm::pairs
