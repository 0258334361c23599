#pragma once

#include "Automation.h"
#include "common/Prompts.h"

#include <QString>

// The checks that the presentation application can be created and is not already running.
namespace qm::run {

// The name a running instance of the automated application answers with.
inline constexpr auto PowerPointName = u"Microsoft PowerPoint";

// True when an instance can be created (it is released at once). Otherwise shows the not-installed
// notice, ends the program through qm::endProgram() and returns false. Never throws from automation.
bool CheckPowerPointInstalled(Automation& automation, Prompts& prompts, const QString& shortTitle);

// True when a running instance can be attached and its default value is "Microsoft PowerPoint";
// every failure reads as false. The running instance is left untouched.
bool IsPowerPointRunning(Automation& automation);

// False when no instance runs or the user answers Yes to go on; true when the run must not start.
// A failure of the prompt itself passes to the caller.
bool WarnIfPowerPointRunning(Automation& automation, Prompts& prompts, const QString& shortTitle);

} // namespace qm::run
