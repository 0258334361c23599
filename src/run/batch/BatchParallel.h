#pragma once

#include <QStringList>

#include <functional>
#include <signal.h>

// The scheduling side of quillmere-batch: the files of a run on several worker threads, the progress
// line on a terminal, and the stop on SIGINT or SIGTERM. It knows nothing about decks: the caller's
// step does the work of one file, and the caller's callbacks report it.
namespace qm::run::batch {

struct ParallelRun
{
    int jobs = 1; // worker threads; at most one per file
    bool progress = false; // draw the progress line on stderr (the caller checks that it is a terminal)
    QStringList names; // one per file, in argument order; the progress line shows them
    // Processes file i on a worker thread; returns false when the file failed. Called once per file,
    // files started in argument order.
    std::function<bool(int i)> step;
    // On the calling thread, as each file finishes (completion order).
    std::function<void(int i)> finished;
    // On the calling thread, in argument order: file i once it and every file before it are done.
    std::function<void(int i)> inOrder;
    // On the calling thread, after each round of the calls above (files finish in rounds of a few
    // milliseconds): where their output is flushed, once a round instead of once a file.
    std::function<void()> reported;
    // Once, on a worker thread, after the last file and while every worker thread still lives:
    // whatever a worker thread started that ends with its thread (an office process started there
    // dies with it) is ended here in order.
    std::function<void()> drained;
};

struct ParallelOutcome
{
    int done = 0; // files whose step ran (always the first `done` files of the list)
    int signal = 0; // SIGINT or SIGTERM when one stopped the run, else 0
};

// While one lives, SIGINT and SIGTERM only note that they came (the first one counts), and the
// calls they interrupt start again, so output blocked on a slow reader is written whole. The
// previous dispositions come back when the outermost one ends. The batch program keeps one over the
// whole run and its report, so a signal cuts no line of it.
class StopSignals
{
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // SIGINT or SIGTERM when one came since the outermost StopSignals began, else 0.
    static int received();

private:
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

// Runs every file of run through its step, at most run.jobs at a time, under a StopSignals of its own
// (or the caller's): a SIGINT or SIGTERM starts no further file and lets the files in flight finish.
ParallelOutcome runParallel(const ParallelRun& run);

// The exit status of a run stopped by signal: 130 for SIGINT, 143 for SIGTERM.
int interruptedExit(int signal);

// "1:05" or "1:02:05".
QString clockText(double seconds);

} // namespace qm::run::batch
