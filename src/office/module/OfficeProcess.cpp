// The office process: program lookup, start, wait, kill, and the watchdog thread.

#include "OfficeProcess.h"

#include "office/OfficeBridge.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::office {

namespace {

// Counts a path only when it is a regular file with execute permission; a missing path, a folder
// or a non-executable file gives false.
bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

// A requested path that is not a program gives an empty result; it never falls back to the built
// folder or to PATH. When the built program exists, the search stops there and the message is
// never needed.
QString officeProgram(const QString& requested, QString* why)
{
    QString program;
    QString looked;
    if (!requested.isEmpty()) {
        if (isProgram(requested))
            program = requested;
        looked = requested;
    } else {
        const QString built = QStringLiteral(QUILLMERE_OFFICE_PROGRAM_DIR "/soffice.bin");
        if (isProgram(built)) {
            program = built;
        } else {
            // soffice on PATH is a link to a start script; the office proper sits beside the script.
            const QString onPath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
            // canonicalFilePath follows the link chain to the real start script, so soffice.bin is
            // looked for in that script's folder, not in the folder of the link on PATH.
            const QString beside = onPath.isEmpty()
                ? QString()
                : QFileInfo(QFileInfo(onPath).canonicalFilePath()).dir().filePath(QStringLiteral("soffice.bin"));
            if (!beside.isEmpty() && isProgram(beside))
                program = beside;
            looked = built + QStringLiteral(", soffice on PATH");
        }
    }
    // The message is written only when nothing was found and the caller asked for one.
    if (program.isEmpty() && why)
        *why = officeNeeded() + QStringLiteral(": LibreOffice is not installed (looked for %1)").arg(looked);
    return program;
}

// argv and envp point into the QByteArray buffers in environment and storage, so those vectors
// must stay alive until execve in the child.
pid_t spawn(const QString& program, const QStringList& args, const QString& logPath, const QString& tempFolder)
{
    // The environment is made before fork: the child only calls what is safe there.
    std::vector<QByteArray> environment;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        // With a temporary folder, the inherited TMPDIR, TMP and TEMP entries are dropped, so the
        // three appended below are the only ones. For example, TMPDIR=/tmp is replaced by
        // TMPDIR=<tempFolder>.
        if (!tempFolder.isEmpty()
            && (entry.startsWith("TMPDIR=") || entry.startsWith("TMP=") || entry.startsWith("TEMP=")))
            continue;
        environment.push_back(entry);
    }
    if (!tempFolder.isEmpty()) {
        const QByteArray folder = QFile::encodeName(tempFolder);
        for (const char* name : {"TMPDIR=", "TMP=", "TEMP="})
            environment.push_back(name + folder);
    }
    std::vector<char*> envp;
    for (QByteArray& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : args)
        storage.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const QByteArray log = QFile::encodeName(logPath);
    // Both descriptors are opened before fork. If either open fails (-1), the child keeps the
    // stdin, stdout or stderr it inherited. dup2 clears close-on-exec on fds 0 to 2, so they
    // survive execve.
    const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The parent's pid is taken before fork. If the parent dies before prctl runs, the death
    // signal would never come, so the child compares getppid with it and exits 127.
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A session of its own: Ctrl-C at the terminal stops the program, which then ends its office
        // in order, instead of killing the office under a deck being saved.
        ::setsid();
        if (::getppid() != parent)
            ::_exit(127);
        if (nullFd >= 0)
            ::dup2(nullFd, 0);
        if (logFd >= 0) {
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
        }
        ::close_range(3, ~0U, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent closes its copies whether or not fork succeeded.
    if (logFd >= 0)
        ::close(logFd);
    if (nullFd >= 0)
        ::close(nullFd);
    if (pid < 0)
        throw OfficeError(qm::describe(
            program,
            QStringLiteral("could not start LibreOffice: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
    return pid;
}

// Polls with WNOHANG every 10 ms until the deadline. A zero limit still checks once. ECHILD
// (already reaped, or not a child) counts as ended, and then *status is 0.
bool waitForExit(pid_t pid, milliseconds limit, int* status)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int st = 0;
        const pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            if (status)
                *status = st;
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        QThread::msleep(10);
    }
}

// SIGKILL cannot be caught, so the blocking waitpid returns once the process is gone.
void killAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

namespace {

constexpr char kProfilePrefix[] = "quillmere-office-";
constexpr char kLockName[] = "lock";

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// The stale sweep runs before this run's folder exists, so the new folder is never swept. mkdtemp
// replaces XXXXXX with unique characters and makes the folder.
OfficeProfile::OfficeProfile()
{
    const QString folder = QDir::tempPath();
    removeStale(folder);
    QByteArray name = QFile::encodeName(folder + u'/' + QLatin1String(kProfilePrefix) + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(name.data()))
        throw OfficeError(qm::describe(
            folder, QStringLiteral("could not create a folder for LibreOffice's profile: %1").arg(systemError())));
    m_path = QFile::decodeName(name);
    // The lock file gets its name only once it is locked: a sweep never finds it unheld.
    const QByteArray lockPath = QFile::encodeName(filePath(QLatin1String(kLockName)));
    m_lock = ::open((lockPath + ".new").constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The descriptor keeps the exclusive flock for the object's whole life. On any failure here,
    // the new folder is removed before throwing.
    if (m_lock < 0 || ::flock(m_lock, LOCK_EX) != 0 || ::rename((lockPath + ".new").constData(), lockPath) != 0
        || !QDir().mkdir(tempFolder())) {
        const QString why = systemError();
        QDir(m_path).removeRecursively();
        if (m_lock >= 0)
            ::close(m_lock);
        throw OfficeError(
            qm::describe(m_path, QStringLiteral("could not create a folder for LibreOffice's profile: %1").arg(why)));
    }
}

OfficeProfile::~OfficeProfile()
{
    QDir(m_path).removeRecursively();
    ::close(m_lock); // last: no sweep of another run takes the folder while it is removed
}

int OfficeProfile::removeStale(const QString& folder)
{
    int removed = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList({QLatin1String(kProfilePrefix) + u'*'},
                                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link whose name matches the prefix is neither followed nor removed.
        if (entry.isSymLink())
            continue;
        const QString path = entry.absoluteFilePath();
        // O_NOFOLLOW refuses a lock that is itself a link. An open error other than ENOENT leaves
        // the folder alone.
        const int lock = ::open(QFile::encodeName(path + u'/' + QLatin1String(kLockName)).constData(),
                                O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        bool stale = false;
        if (lock >= 0)
            stale = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
        else
            stale = errno == ENOENT && entry.lastModified().secsTo(QDateTime::currentDateTime()) > 24 * 3600;
        if (stale && QDir(path).removeRecursively())
            ++removed;
        if (lock >= 0)
            ::close(lock);
    }
    return removed;
}

Watchdog::Watchdog()
    : m_thread([this] { loop(); })
{ }

// m_stop is set under the mutex before the notify, so loop sees it after waking and returns; join
// then waits for it.
Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// Clearing m_fired here means fired() reports only on the call made under this arming.
void Watchdog::arm(pid_t pid, Clock::time_point deadline)
{
    {
        std::lock_guard lock(m_mutex);
        m_pid = pid;
        m_deadline = deadline;
        m_armed = true;
        m_fired = false;
    }
    m_wake.notify_all();
}

// No notify is needed. If loop wakes at the old deadline, it finds m_armed false and waits again.
void Watchdog::disarm()
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
}

// The mutex is held except while waiting. For example, with a deadline of now + 120 s, loop sleeps
// in wait_until. A re-arm or a spurious wake goes round again. Once now reaches the deadline, it
// disarms itself, sets fired and kills the pid.
void Watchdog::loop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_armed) {
            m_wake.wait(lock);
            continue;
        }
        if (Clock::now() < m_deadline) {
            m_wake.wait_until(lock, m_deadline);
            continue;
        }
        m_armed = false;
        m_fired = true;
        // The pid > 0 test keeps kill from getting 0, which would signal this process's whole
        // group.
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
    }
}

} // namespace qm::office
