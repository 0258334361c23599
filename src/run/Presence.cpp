/*
 * Probes the automation before a run. One check creates and drops an instance to tell whether the
 * application is installed, and ends the program when it is not. The other attaches to a running
 * instance and asks the user whether to go on beside it.
 */
#include "Presence.h"

#include "common/Lifetime.h"

namespace qm::run {

bool CheckPowerPointInstalled(Automation& automation, Prompts& prompts, const QString& shortTitle)
{
    bool installed = false;
    try {
        std::shared_ptr<PresentationApplication> app = automation.createInstance();
        // A null instance counts the same as a thrown failure. The instance is released when the
        // try block ends.
        installed = app != nullptr;
    } catch (...) {
        installed = false;
    }
    if (installed)
        return true;
    prompts.message(shortTitle,
                    QStringLiteral("PowerPoint is not installed on this computer. You need to have it installed to "
                                   "use this software without error."),
                    Buttons::Ok, Icon::None, Answer::Ok);
    endProgram();
    return false;
}

bool IsPowerPointRunning(Automation& automation)
{
    try {
        std::shared_ptr<PresentationApplication> app = automation.attachRunning();
        if (!app)
            return false;
        // Only an instance whose default value is exactly PowerPointName counts as running.
        return app->defaultValue() == QStringView(PowerPointName);
    } catch (...) {
        return false;
    }
}

bool WarnIfPowerPointRunning(Automation& automation, Prompts& prompts, const QString& shortTitle)
{
    if (!IsPowerPointRunning(automation))
        return false;
    const QString text = QStringLiteral("PowerPoint may be open. It is recommended that you close PowerPoint first.")
        + QStringLiteral("\r") + QStringLiteral("Use Ctrl+Alt+Del > Task Manager > POWERPNT.EXE if necessary.")
        + QStringLiteral("\r\n\r\n") + QStringLiteral("Would you like to proceed anyway?");
    // Answer::Yes is the fallback handed to the prompt. Any answer other than Yes stops the run.
    return prompts.message(shortTitle, text, Buttons::YesNo, Icon::None, Answer::Yes) != Answer::Yes;
}

} // namespace qm::run
