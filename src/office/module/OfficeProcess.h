#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/types.h>

// The office as an operating-system process: which program to run, starting it, waiting for it,
// killing it, and the watchdog that kills it when a call overruns its deadline. No UNO here.
namespace qm::office {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The office program to run: requested when given (used as it is); else soffice.bin in the folder
// the build named (QUILLMERE_OFFICE_PROGRAM_DIR); else the soffice.bin beside the soffice found on
// PATH. Empty, with *why naming the package to install, when there is none.
QString officeProgram(const QString& requested, QString* why);

// Starts program with args, its output going to logPath; the child dies with the thread that
// started it (PR_SET_PDEATHSIG), so a crashed or killed program leaves no office behind. With
// tempFolder, the child's TMPDIR, TMP and TEMP name it. Throws OfficeError when the process cannot be
// created.
pid_t spawn(const QString& program, const QStringList& args, const QString& logPath,
            const QString& tempFolder = QString());

// The office's private folder, "quillmere-office-XXXXXX" in the temporary folder: its user profile
// ("user"), its log, its own temporary folder ("tmp") and the files it writes for us. A lock (flock on
// "lock" inside) is held while the folder is in use; the destructor removes the folder. A folder of
// a run that was killed is removed by removeStale() at the next start.
class OfficeProfile
{
public:
    OfficeProfile(); // throws OfficeError when the folder cannot be made
    ~OfficeProfile();
    OfficeProfile(const OfficeProfile&) = delete;
    OfficeProfile& operator=(const OfficeProfile&) = delete;

    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + u'/' + name; }
    QString tempFolder() const { return filePath(QStringLiteral("tmp")); }

    // Removes the office folders in folder that no live process holds; returns how many. A folder
    // without a lock file (one being made, or one of an older version, which took no lock) counts as
    // held for a day after its last change.
    static int removeStale(const QString& folder);

private:
    QString m_path;
    int m_lock = -1;
};

// Waits up to limit for pid to end; returns true (and has reaped it) when it did.
bool waitForExit(pid_t pid, milliseconds limit, int* status = nullptr);

void killAndReap(pid_t pid);

// Kills a process when a deadline passes. One thread per session, idle until armed.
class Watchdog
{
public:
    Watchdog();
    ~Watchdog();
    void arm(pid_t pid, Clock::time_point deadline);
    void disarm();
    bool fired() const { return m_fired; }
    void clearFired() { m_fired = false; }

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_armed = false;
    std::atomic<bool> m_fired {false};
    pid_t m_pid = 0;
    Clock::time_point m_deadline;
    std::thread m_thread;
};

} // namespace qm::office
