#include "BatchParallel.h"

#include "BatchPreview.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qm::run::batch {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
int g_stopSignalsDepth = 0; // the StopSignals alive; only the outermost installs and restores

extern "C" void onStopSignal(int signal)
{
    if (g_stopSignal == 0)
        g_stopSignal = signal;
}

// The one line on stderr that tells a person at a terminal where the run stands.
class ProgressLine
{
public:
    explicit ProgressLine(bool enabled)
        : m_enabled(enabled)
    {
        m_clock.start();
    }

    void draw(int done, int total, int failed, const QString& current, bool stopping)
    {
        if (!m_enabled)
            return;
        const double elapsed = m_clock.nsecsElapsed() / 1e9;
        QString line = QStringLiteral("%1/%2 files").arg(done).arg(total);
        if (failed > 0)
            line += QStringLiteral(", %1 failed").arg(failed);
        line += QStringLiteral(" | %1 elapsed").arg(clockText(elapsed));
        if (stopping)
            line += QStringLiteral(" | stopping: finishing the decks in progress");
        else if (done > 0 && done < total)
            line += QStringLiteral(", about %1 left").arg(clockText(elapsed / done * (total - done)));
        if (!current.isEmpty() && !stopping)
            line += QStringLiteral(" | ") + visibleText(QFileInfo(current).fileName());
        const int width = terminalWidth();
        if (width > 1 && line.size() >= width)
            line = line.left(width - 2) + QChar(0x2026);
        write(QStringLiteral("\r\x1b[K") + line);
        m_shown = true;
    }

    void clear()
    {
        if (m_enabled && m_shown)
            write(QStringLiteral("\r\x1b[K"));
        m_shown = false;
    }

private:
    static int terminalWidth()
    {
        winsize size = {};
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return size.ws_col;
        return 80;
    }

    static void write(const QString& text)
    {
        const QByteArray bytes = text.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

    bool m_enabled;
    bool m_shown = false;
    QElapsedTimer m_clock;
};

} // namespace

StopSignals::StopSignals()
{
    if (g_stopSignalsDepth++ > 0)
        return;
    g_stopSignal = 0;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    // The calls a signal interrupts start again: a report line blocked on a slow reader when the
    // signal comes is written whole, not cut or dropped.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_oldInt);
    sigaction(SIGTERM, &action, &m_oldTerm);
}

StopSignals::~StopSignals()
{
    if (--g_stopSignalsDepth > 0)
        return;
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
}

int StopSignals::received()
{
    return g_stopSignal;
}

int interruptedExit(int signal)
{
    return 128 + signal;
}

QString clockText(double seconds)
{
    const qint64 s = qint64(seconds + 0.5);
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QChar(u'0'))
            .arg(s % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

ParallelOutcome runParallel(const ParallelRun& run)
{
    const int total = int(run.names.size());
    const int workers = std::max(1, std::min(run.jobs, total));
    StopSignals stopOnSignal;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<int, bool>> finishedQueue; // index, succeeded
    int next = 0; // the next file to start
    int running = workers;
    bool drainedDone = false;
    QString current; // the file started last

    const auto work = [&] {
        for (;;) {
            int i;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (next >= total || StopSignals::received() != 0)
                    break;
                i = next++;
                current = run.names.value(i);
            }
            const bool ok = run.step(i);
            bool first = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                first = finishedQueue.empty();
                finishedQueue.emplace_back(i, ok);
            }
            // The reporting thread is woken for the first of the files finished since it last looked,
            // and then gathers the others in short intervals: woken for every small deck, it took a
            // processor from the workers hundreds of times a second.
            if (first)
                changed.notify_all();
        }
        // The last worker out ends what the workers started; the others wait for it, so nothing
        // started on a worker thread loses its thread before.
        std::unique_lock<std::mutex> guard(lock);
        if (--running == 0) {
            guard.unlock();
            if (run.drained)
                run.drained();
            guard.lock();
            drainedDone = true;
            changed.notify_all();
        } else {
            changed.notify_all();
            changed.wait(guard, [&] { return drainedDone; });
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(size_t(workers));
    for (int w = 0; w < workers; ++w)
        threads.emplace_back(work);

    ProgressLine progress(run.progress);
    progress.draw(0, total, 0, QString(), false);
    std::vector<bool> done(size_t(total), false);
    int doneCount = 0;
    int failed = 0;
    int inOrderUpTo = 0;
    for (;;) {
        std::deque<std::pair<int, bool>> batch;
        bool allStopped = false;
        QString showing;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait_for(guard, std::chrono::milliseconds(200),
                             [&] { return !finishedQueue.empty() || running == 0; });
            if (running > 0 && !finishedQueue.empty()) {
                // A short wait lets more files finish before the reports are written.
                changed.wait_for(guard, std::chrono::milliseconds(20), [&] { return running == 0; });
            }
            batch.swap(finishedQueue);
            allStopped = running == 0 && finishedQueue.empty();
            showing = current;
        }
        if (!batch.empty())
            progress.clear();
        for (const auto& [i, ok] : batch) {
            done[size_t(i)] = true;
            ++doneCount;
            failed += ok ? 0 : 1;
            if (run.finished)
                run.finished(i);
        }
        while (inOrderUpTo < total && done[size_t(inOrderUpTo)]) {
            if (run.inOrder)
                run.inOrder(inOrderUpTo);
            ++inOrderUpTo;
        }
        if (!batch.empty() && run.reported)
            run.reported();
        if (allStopped)
            break;
        progress.draw(doneCount, total, failed, showing, StopSignals::received() != 0);
    }
    progress.clear();
    for (std::thread& t : threads)
        t.join();
    return {doneCount, StopSignals::received()};
}

} // namespace qm::run::batch
