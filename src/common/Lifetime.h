#pragma once

#include <functional>

// The program's one way to end, and the pending-event processing that long operations use.
namespace qm {

// Lets pending window events be processed once.
void letEventsRun();

// True once the program has been told to end; long operations stop at the next check.
bool programEnding();

// Ends the program: marks it as ending and calls the end hook (by default it quits the event loop
// and, when no loop runs, the process). Tests install a hook of their own.
void endProgram(int exitCode = 0);

// Replaces the end hook; an empty function restores the default. Also clears the ending mark.
void setEndProgramHook(std::function<void(int)> hook);

// Where TZ is unset, names the system's zone file in it, so that a time conversion (the zip library
// converts the time of every entry it reads) no longer looks at /etc/localtime again under the C
// library's lock each time; the zone is the same. Call at the start of main, before any thread.
void pinTimeZone();

// For a process that works on many decks in threads side by side: the memory a deck frees is kept
// for the next one (up to 64 MiB per thread's heap) instead of being handed back to the kernel and
// asked for again. Each handing back made the kernel interrupt every other processor running the
// program to flush its address cache, which cost more as more threads worked. Call at the start of
// main, before any thread.
void keepFreedMemoryForReuse();

} // namespace qm
