#pragma once

#include "common/Prompts.h"

#include <QString>

// What the main window's sets buttons do. Each runs its steps through the error report's
// numbered-statement runner under the button's own procedure identifier.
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

// "Add Set" (Form1.PushButton8_Click): asks for "find::replacement" and appends the first two pieces.
void AddSet(SetsList& sets, Prompts& prompts, const QString& shortTitle);
// "Remove Selected Set" (Form1.PushButton2_Click): removes the selected pair; nothing without a selection.
void RemoveSelectedSet(SetsList& sets, Prompts& prompts);
// "Clear Sets" (Form1.PushButton5_Click): empties both lists, without asking.
void ClearSets(SetsList& sets, Prompts& prompts);
// "Save Sets" (Form1.PushButton12_Click): asks for a file name and writes the sets to it.
void SaveSets(SetsList& sets, Prompts& prompts, const QString& shortTitle);

} // namespace qm::pairs
