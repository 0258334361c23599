#include "Lifetime.h"

#include <QCoreApplication>
#include <cstdlib>

namespace qm {
namespace {
bool g_ending = false;
std::function<void(int)> g_hook;
} // namespace

void letEventsRun()
{
    QCoreApplication::processEvents();
}

bool programEnding()
{
    return g_ending;
}

void endProgram(int exitCode)
{
    g_ending = true;
    if (g_hook) {
        g_hook(exitCode);
        return;
    }
    QCoreApplication::exit(exitCode);
}

void setEndProgramHook(std::function<void(int)> hook)
{
    g_hook = std::move(hook);
    g_ending = false;
}

void pinTimeZone()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

} // namespace qm
