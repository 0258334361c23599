// Session lifetime inside the module: the office's profile, start and connection, loss and restart,
// shutdown; and opening a deck, which checks the file before the office sees it.

#include "OfficeBackendImpl.h"

#include "DeckImpl.h"
#include "common/FileIdentity.h"
#include "presentation/FileKind.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>

namespace qm::office {

namespace {

// kStartLimit applies separately to profile setup, to connecting to the pipe and to building the
// bridge. kShutdownLimit bounds terminate() and each wait for the process to exit.
constexpr milliseconds kStartLimit {60000};
constexpr milliseconds kShutdownLimit {5000};

QString profileArgument(const OfficeProfile& profile)
{
    return QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path() + "/user").toString();
}

} // namespace

OfficeBackendImpl::OfficeBackendImpl(const QString& requestedProgram)
    : requested(requestedProgram)
{ }

OfficeBackendImpl::~OfficeBackendImpl()
{
    shutdown();
}

QString OfficeBackendImpl::program(QString* why) const
{
    // The resolution is left to officeProgram(); an empty result means there is no usable office,
    // and why, when given, says why.
    return officeProgram(requested, why);
}

QString OfficeBackendImpl::scratchFolder() const
{
    // saveAs() reads an empty result as the office not running.
    return profile ? profile->tempFolder() : QString();
}

bool OfficeBackendImpl::lost(bool disposed)
{
    // The checks are made in order: the watchdog firing, then the bridge reporting itself gone,
    // then the process exiting.
    if (watchdog.fired() || (listener.is() && listener->gone))
        return true;
    if (pid > 0) {
        // A dying office closes its pipe before the kernel reports it gone: give it a moment.
        if (waitForExit(pid, milliseconds(disposed ? 500 : 50))) {
            // A reaped process is marked gone, so later code never signals that pid again.
            pid = 0;
            return true;
        }
    }
    // Checked once more because the bridge can report itself gone during the wait above.
    return listener.is() && listener->gone;
}

void OfficeBackendImpl::initialiseProfile()
{
    // This runs once per profile. shutdown() resets the profile and this flag together, so the
    // next start sets up a new profile.
    if (profileReady)
        return;
    profile = std::make_unique<OfficeProfile>();
    // A fresh profile makes the office exit once (code 81) after setting itself up; do that first.
    const pid_t init = spawn(program(nullptr),
                             {profileArgument(*profile), QStringLiteral("--headless"), QStringLiteral("--invisible"),
                              QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                              QStringLiteral("--nolockcheck"), QStringLiteral("--terminate_after_init")},
                             profile->filePath(QStringLiteral("office.log")), profile->tempFolder());
    // Only the run's ending within the limit is required; its exit status is not read.
    if (!waitForExit(init, kStartLimit)) {
        killAndReap(init);
        throw OfficeError(qm::describe(profile->path(),
                                       QStringLiteral("LibreOffice did not finish setting up its profile within %1 s")
                                           .arg(kStartLimit.count() / 1000)));
    }
    profileReady = true;
}

void OfficeBackendImpl::ensureStarted()
{
    // A live process with a desktop and a bridge not reported gone is reused. Leftovers of an
    // earlier office, meaning a pid or a bridge, are cleared by restartAfterLoss(); with nothing
    // at all, the office is simply started.
    if (pid > 0 && desktop.is() && !(listener.is() && listener->gone))
        return;
    if (pid > 0 || bridge.is())
        restartAfterLoss();
    else
        start();
}

void OfficeBackendImpl::start()
{
    QString why;
    const QString office = program(&why);
    if (office.isEmpty())
        throw OfficeError(why);
    // Writing to the pipe of an office that was just killed must fail with an error, not end us.
    struct sigaction old
    {
    };
    // The ignore is set only when SIGPIPE still has its default action, so a handler the program
    // installed is left in place.
    if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);

    Reference<css::uno::XComponentContext> local = localContext(office);
    initialiseProfile();
    // The pipe name holds the process id and 12 hex digits of a UUID, so each start listens on a
    // pipe of its own.
    const QString pipe
        = QStringLiteral("quillmere-%1-%2").arg(::getpid()).arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString log = profile->filePath(QStringLiteral("office.log"));
    pid = spawn(office,
                {profileArgument(*profile), QStringLiteral("--headless"), QStringLiteral("--invisible"),
                 QStringLiteral("--norestore"), QStringLiteral("--nologo"), QStringLiteral("--nodefault"),
                 QStringLiteral("--nolockcheck"), QStringLiteral("--accept=pipe,name=%1;urp;").arg(pipe)},
                log, profile->tempFolder());
    // Both counters rise at the spawn, before the connection succeeds, so a failed start still
    // counts, and decks bound to the earlier generation reload on their next use.
    ++starts;
    ++generation;
    watchdog.clearFired();

    // The office opens its pipe a moment after it starts: retry until it answers.
    Reference<css::connection::XConnection> connection;
    Reference<css::connection::XConnector> connector = css::connection::Connector::create(local);
    const auto deadline = Clock::now() + kStartLimit;
    // The connection is retried every 25 ms. A process that has already exited ends the wait with
    // its exit code, or the negative signal number when a signal killed it (SIGKILL gives -9).
    // Once the deadline passes, the process is killed.
    while (!connection.is()) {
        try {
            connection = connector->connect(toOU(QStringLiteral("pipe,name=") + pipe));
        } catch (const css::connection::NoConnectException&) {
            int status = 0;
            if (waitForExit(pid, milliseconds(0), &status)) {
                pid = 0;
                throw OfficeError(qm::describe(office,
                                               QStringLiteral("LibreOffice ended while starting (exit "
                                                              "status %1); see %2")
                                                   .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status))
                                                   .arg(log)));
            }
            if (Clock::now() >= deadline) {
                killAndReap(pid);
                pid = 0;
                throw OfficeError(qm::describe(
                    office, QStringLiteral("LibreOffice did not start within %1 s").arg(kStartLimit.count() / 1000)));
            }
            QThread::msleep(25);
        }
    }
    try {
        call(kStartLimit, [&] {
            Reference<css::bridge::XBridgeFactory2> factory = css::bridge::BridgeFactory::create(local);
            Reference<css::bridge::XBridge> b = factory->createBridge(OUString(), "urp", connection, nullptr);
            bridge.set(b, UNO_QUERY_THROW);
            listener = new BridgeListener;
            // The listener is registered before the remote context is asked for, so a loss during
            // the rest of the setup is already noticed.
            bridge->addEventListener(Reference<css::lang::XEventListener>(listener.get()));
            remote.set(b->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
            desktop = css::frame::Desktop::create(remote);
        });
    } catch (const OfficeLost&) {
        // dropConnection() also kills and reaps the process, so a failed start leaves no office
        // behind.
        dropConnection();
        throw OfficeError(qm::describe(office, QStringLiteral("LibreOffice stopped while starting")));
    } catch (const css::uno::Exception& e) {
        dropConnection();
        throw OfficeError(
            qm::describe(office, QStringLiteral("could not connect to LibreOffice: %1").arg(toQ(e.Message))));
    }
}

// Forgets the connection and kills the process, if any. Remote references are released first; on a
// dead bridge that is a local operation.
void OfficeBackendImpl::dropConnection()
{
    // The desktop and remote context are released before the bridge is disposed; the comment above
    // explains why.
    desktop.clear();
    remote.clear();
    if (bridge.is()) {
        try {
            bridge->dispose();
        } catch (...) { }
        bridge.clear();
    }
    listener.clear();
    if (pid > 0) {
        killAndReap(pid);
        pid = 0;
    }
}

void OfficeBackendImpl::restartAfterLoss()
{
    dropConnection();
    start();
}

void OfficeBackendImpl::shutdown()
{
    // A polite terminate() is tried only on an office that is still connected. When it does not
    // exit within kShutdownLimit, dropConnection() kills it.
    if (desktop.is() && pid > 0 && !(listener.is() && listener->gone)) {
        try {
            call(kShutdownLimit, [&] { desktop->terminate(); });
        } catch (...) {
            // A bridge closing under the answer to terminate() is the normal end.
        }
        if (pid > 0 && waitForExit(pid, kShutdownLimit))
            pid = 0;
    }
    dropConnection();
    // The bump makes every deck's references stale: closeDocument() then makes no remote call, and
    // run() reloads the deck.
    ++generation;
    profile.reset();
    profileReady = false;
}

void OfficeBackendImpl::endAtExit()
{
    // No remote call and no reference released: the references are left to the process's end.
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        // Waiting reaps the killed process, so no zombie remains until the program ends.
        waitForExit(pid, kShutdownLimit);
        pid = 0;
    }
    profile.reset();
}

std::unique_ptr<OfficeDeck> OfficeBackendImpl::open(const QString& path)
{
    // The cheap checks come first: existence, a regular file, then size. An empty file is rejected
    // before its content is examined.
    const QFileInfo info(path);
    if (!info.exists())
        throw OfficeError(qm::describe(path, QStringLiteral("the file does not exist")));
    if (!qm::isRegularFile(path))
        throw OfficeError(qm::describe(path, QStringLiteral("not a regular file")));
    if (info.size() == 0)
        throw OfficeError(qm::describe(path, QStringLiteral("the file is empty (0 bytes), not a presentation")));
    QString detail;
    switch (qm::presentation::detectFileKind(path, &detail)) {
    case qm::presentation::FileKind::LegacyPowerPoint:
        break;
    case qm::presentation::FileKind::Encrypted:
        throw OfficeError(qm::passwordProtected(path));
    case qm::presentation::FileKind::Ooxml:
        throw OfficeError(qm::describe(
            path, QStringLiteral("the file is an OOXML package, not a PowerPoint 97-2003 binary presentation")));
    case qm::presentation::FileKind::OpenDocument:
    case qm::presentation::FileKind::NotPresentation:
        throw OfficeError(
            qm::describe(path, QStringLiteral("the file is not a PowerPoint presentation (%1)").arg(detail)));
    }
    QString why;
    // Checked before a deck is built, so a missing office is reported with the path and no process
    // is spawned.
    if (program(&why).isEmpty())
        throw OfficeError(qm::describe(path, why));

    auto deck = std::make_unique<DeckImpl>(*this, path);
    try {
        // An empty function forces the first load, because the new deck has no document yet.
        // open() therefore returns a loaded deck, and read failures come from here.
        deck->run([] {});
    } catch (const css::uno::Exception& e) {
        throw OfficeError(
            qm::describe(path, QStringLiteral("LibreOffice could not read the file: %1").arg(describeUno(e))));
    }
    return deck;
}

} // namespace qm::office
