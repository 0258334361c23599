#include "Lifetime.h"

#include <QCoreApplication>
#include <cstdlib>
#include <malloc.h>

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

void keepFreedMemoryForReuse()
{
    constexpr int kKept = 64 << 20;
    // Setting the trim threshold also fixes the size from which blocks get a mapping of their own
    // (128 KiB by default), and every such block is handed back when freed: raised alike, so that a
    // deck's buffers come from the heap.
    mallopt(M_TRIM_THRESHOLD, kKept);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

} // namespace qm
