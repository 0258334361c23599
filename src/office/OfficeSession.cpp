// The bridge proper: a LibreOffice process of our own, reached over a private pipe with the C++ UNO
// remote bridge.
//
// Hangs: a remote call on a hung office blocks forever (the bridge has no timeout). Every call that
// reaches the office therefore runs on the caller's thread under a watchdog thread that holds a
// deadline; when it passes, the watchdog kills the office with SIGKILL, the bridge sees its pipe close
// and the blocked call throws. That frees the caller without leaving a thread stuck inside the bridge
// (which a "run it on a worker and stop waiting" design would), and the dead office is then replaced
// and the file tried once more from the start, replaying the edits already made to it.

#include "OfficeSession.h"

#include "presentation/FileKind.h"
#include "presentation/Matcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/task/DocumentMSPasswordRequest2.hpp>
#include <com/sun/star/task/DocumentPasswordRequest2.hpp>
#include <com/sun/star/task/PasswordRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

namespace qm::office {

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

const char* const kPresentationFilter = "MS PowerPoint 97";
const char* const kShowFilter = "MS PowerPoint 97 AutoPlay";
const char* const kTemplateFilter = "MS PowerPoint 97 Vorlage";
constexpr milliseconds kStartLimit {60000};
constexpr milliseconds kShutdownLimit {5000};
constexpr milliseconds kCloseLimit {10000};

OUString toOU(const QString& s)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), static_cast<sal_Int32>(s.size()));
}

QString toQ(const OUString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

OUString fileUrl(const QString& path)
{
    return toOU(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}

css::beans::PropertyValue property(const char* name, const css::uno::Any& value)
{
    css::beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

css::uno::Sequence<css::beans::PropertyValue> properties(std::initializer_list<css::beans::PropertyValue> list)
{
    css::uno::Sequence<css::beans::PropertyValue> result(static_cast<sal_Int32>(list.size()));
    std::copy(list.begin(), list.end(), result.getArray());
    return result;
}

// Thrown inside this file when the office died or was killed during a call; never leaves the library.
struct OfficeLost
{
    bool timedOut;
};

// The client-side UNO context: created once per process and never released, because UNO objects
// destroyed during static destruction crash once the runtime is half gone.
Reference<css::uno::XComponentContext> localContext()
{
    static css::uno::XComponentContext* context = [] {
        // The client reads the URE's type and service registries through this bootstrap file.
        qputenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc");
        Reference<css::uno::XComponentContext> ctx = cppu::defaultBootstrap_InitialComponentContext();
        ctx->acquire();
        return ctx.get();
    }();
    return context;
}

// Aborts every request the office makes while loading (passwords, repair offers, filter options),
// remembering whether one asked for a password.
class AbortingHandler : public cppu::WeakImplHelper1<css::task::XInteractionHandler>
{
public:
    std::atomic<bool> passwordAsked {false};

    void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override
    {
        const css::uno::Any what = request->getRequest();
        if (what.isExtractableTo(cppu::UnoType<css::task::PasswordRequest>::get())
            || what.isExtractableTo(cppu::UnoType<css::task::DocumentPasswordRequest2>::get())
            || what.isExtractableTo(cppu::UnoType<css::task::DocumentMSPasswordRequest2>::get())) {
            passwordAsked = true;
        }
        const auto continuations = request->getContinuations();
        for (const auto& c : continuations) {
            Reference<css::task::XInteractionAbort> abort(c, UNO_QUERY);
            if (abort.is()) {
                abort->select();
                return;
            }
        }
    }
};

// Notices when the remote bridge goes down (the office's end of the pipe closed).
class BridgeListener : public cppu::WeakImplHelper1<css::lang::XEventListener>
{
public:
    std::atomic<bool> gone {false};
    void SAL_CALL disposing(const css::lang::EventObject&) override { gone = true; }
};

// Kills a process when a deadline passes. One thread per session, idle until armed.
class Watchdog
{
public:
    Watchdog()
        : m_thread([this] { loop(); })
    { }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void arm(pid_t pid, Clock::time_point deadline)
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
    void disarm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
    }
    bool fired() const { return m_fired; }
    void clearFired() { m_fired = false; }

private:
    void loop()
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
            if (m_pid > 0)
                ::kill(m_pid, SIGKILL);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_armed = false;
    std::atomic<bool> m_fired {false};
    pid_t m_pid = 0;
    Clock::time_point m_deadline;
    std::thread m_thread;
};

// Starts program with args, its output going to logPath; the child dies with the thread that
// started it (PR_SET_PDEATHSIG), so a crashed or killed program leaves no office behind.
pid_t spawn(const QString& program, const QStringList& args, const QString& logPath)
{
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : args)
        storage.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const QByteArray log = QFile::encodeName(logPath);
    const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (nullFd >= 0)
            ::dup2(nullFd, 0);
        if (logFd >= 0) {
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
        }
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (logFd >= 0)
        ::close(logFd);
    if (nullFd >= 0)
        ::close(nullFd);
    if (pid < 0)
        throw OfficeError(QStringLiteral("could not start LibreOffice (%1): %2")
                              .arg(program, QString::fromLocal8Bit(std::strerror(errno))));
    return pid;
}

// Waits up to limit for pid to end; returns true (and has reaped it) when it did.
bool waitForExit(pid_t pid, milliseconds limit, int* status = nullptr)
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

void killAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool isTextFrameShapeType(const OUString& type)
{
    static const char* const kExcluded[] = {
        "com.sun.star.drawing.GroupShape",
        "com.sun.star.drawing.TableShape",
        "com.sun.star.presentation.TableShape",
        "com.sun.star.drawing.GraphicObjectShape",
        "com.sun.star.presentation.GraphicObjectShape",
        "com.sun.star.drawing.OLE2Shape",
        "com.sun.star.presentation.OLE2Shape",
        "com.sun.star.presentation.ChartShape",
        "com.sun.star.presentation.CalcShape",
        "com.sun.star.drawing.MediaShape",
        "com.sun.star.presentation.MediaShape",
        "com.sun.star.drawing.PluginShape",
        "com.sun.star.drawing.AppletShape",
        "com.sun.star.drawing.Shape3DSceneObject",
    };
    for (const char* excluded : kExcluded) {
        if (type.equalsAscii(excluded))
            return false;
    }
    return true;
}

// Line breaks inside a paragraph read as "\v", like the native library reports them.
QString normaliseBreaks(QString s)
{
    s.replace(QChar(u'\n'), QChar(u'\v'));
    s.replace(QChar(0x2028), QChar(u'\v'));
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

struct OfficeSession::Impl
{
    explicit Impl(const QString& prog)
        : program(prog)
    { }

    QString program;
    milliseconds limit {120000};
    std::unique_ptr<QTemporaryDir> profile;
    bool profileReady = false;
    pid_t pid = 0;
    int starts = 0;
    int generation = 0; // changes whenever the office changes, so decks know to load again
    Reference<css::lang::XComponent> bridge;
    rtl::Reference<BridgeListener> listener;
    Reference<css::uno::XComponentContext> remote;
    Reference<css::frame::XDesktop2> desktop;
    Watchdog watchdog;

    void ensureStarted();
    void start();
    void initialiseProfile();
    void dropConnection();
    void restartAfterLoss();
    void shutdown();
    void endAtExit();
    bool lost(bool disposed);

    // Runs f (which talks to the office) with the watchdog armed for budget. Throws OfficeLost when
    // the office died or was killed meanwhile; other UNO exceptions pass through.
    template <class F> auto call(milliseconds budget, F&& f) -> decltype(f())
    {
        watchdog.arm(pid, Clock::now() + std::max(budget, milliseconds(0)));
        try {
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                watchdog.disarm();
                return;
            } else {
                auto result = f();
                watchdog.disarm();
                return result;
            }
        } catch (const css::lang::DisposedException&) {
            watchdog.disarm();
            if (lost(true))
                throw OfficeLost {watchdog.fired()};
            throw;
        } catch (const css::uno::Exception&) {
            watchdog.disarm();
            if (lost(false))
                throw OfficeLost {watchdog.fired()};
            throw;
        } catch (...) {
            watchdog.disarm();
            throw;
        }
    }
};

bool OfficeSession::Impl::lost(bool disposed)
{
    if (watchdog.fired() || (listener.is() && listener->gone))
        return true;
    if (pid > 0) {
        // A dying office closes its pipe before the kernel reports it gone: give it a moment.
        if (waitForExit(pid, milliseconds(disposed ? 500 : 50))) {
            pid = 0;
            return true;
        }
    }
    return listener.is() && listener->gone;
}

void OfficeSession::Impl::initialiseProfile()
{
    if (profileReady)
        return;
    profile = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillmere-office-XXXXXX"));
    if (!profile->isValid())
        throw OfficeError(
            QStringLiteral("could not create a folder for LibreOffice's profile: %1").arg(profile->errorString()));
    // A fresh profile makes the office exit once (code 81) after setting itself up; do that first.
    const pid_t init
        = spawn(program,
                {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile->path() + "/user").toString(),
                 QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
                 QStringLiteral("--nologo"), QStringLiteral("--nolockcheck"), QStringLiteral("--terminate_after_init")},
                profile->filePath(QStringLiteral("office.log")));
    if (!waitForExit(init, kStartLimit)) {
        killAndReap(init);
        throw OfficeError(QStringLiteral("LibreOffice did not finish setting up its profile within %1 s")
                              .arg(kStartLimit.count() / 1000));
    }
    profileReady = true;
}

void OfficeSession::Impl::ensureStarted()
{
    if (pid > 0 && desktop.is() && !(listener.is() && listener->gone))
        return;
    if (pid > 0 || bridge.is())
        restartAfterLoss();
    else
        start();
}

void OfficeSession::Impl::start()
{
    QString why;
    if (!OfficeSession::available(&why, program))
        throw OfficeError(why);
    // Writing to the pipe of an office that was just killed must fail with an error, not end us.
    struct sigaction old
    {
    };
    if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);

    Reference<css::uno::XComponentContext> local = localContext();
    initialiseProfile();
    const QString pipe
        = QStringLiteral("quillmere-%1-%2").arg(::getpid()).arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    pid = spawn(program,
                {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile->path() + "/user").toString(),
                 QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
                 QStringLiteral("--nologo"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                 QStringLiteral("--accept=pipe,name=%1;urp;").arg(pipe)},
                profile->filePath(QStringLiteral("office.log")));
    ++starts;
    ++generation;
    watchdog.clearFired();
    if (this == OfficeSession::instance().d.get()) {
        static const bool registered = (std::atexit([] { OfficeSession::instance().d->endAtExit(); }), true);
        (void)registered;
    }

    // The office opens its pipe a moment after it starts: retry until it answers.
    Reference<css::connection::XConnection> connection;
    Reference<css::connection::XConnector> connector = css::connection::Connector::create(local);
    const auto deadline = Clock::now() + kStartLimit;
    while (!connection.is()) {
        try {
            connection = connector->connect(toOU(QStringLiteral("pipe,name=") + pipe));
        } catch (const css::connection::NoConnectException&) {
            int status = 0;
            if (waitForExit(pid, milliseconds(0), &status)) {
                pid = 0;
                throw OfficeError(QStringLiteral("LibreOffice ended while starting (exit status %1); see %2")
                                      .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status))
                                      .arg(profile->filePath(QStringLiteral("office.log"))));
            }
            if (Clock::now() >= deadline) {
                killAndReap(pid);
                pid = 0;
                throw OfficeError(
                    QStringLiteral("LibreOffice did not start within %1 s").arg(kStartLimit.count() / 1000));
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
            bridge->addEventListener(Reference<css::lang::XEventListener>(listener.get()));
            remote.set(b->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
            desktop = css::frame::Desktop::create(remote);
        });
    } catch (const OfficeLost&) {
        dropConnection();
        throw OfficeError(QStringLiteral("LibreOffice stopped while starting"));
    } catch (const css::uno::Exception& e) {
        dropConnection();
        throw OfficeError(QStringLiteral("could not connect to LibreOffice: %1").arg(toQ(e.Message)));
    }
}

// Forgets the connection and kills the process, if any. Remote references are released first; on a
// dead bridge that is a local operation.
void OfficeSession::Impl::dropConnection()
{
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

void OfficeSession::Impl::restartAfterLoss()
{
    dropConnection();
    start();
}

void OfficeSession::Impl::shutdown()
{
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
    ++generation;
    profile.reset();
    profileReady = false;
}

// ---------------------------------------------------------------------------------------------------

struct OfficeDeck::Impl
{
    OfficeSession::Impl* s = nullptr;
    QString path;
    QString filter;
    QString format;
    bool older = false;
    int generation = -1;
    bool retried = false;
    milliseconds used {0};
    QString lastLoss;

    Reference<css::lang::XComponent> document;
    Reference<css::container::XIndexAccess> pages;
    std::vector<Reference<css::container::XIndexAccess>> slides; // cached draw pages, index slide - 1
    std::vector<Reference<css::uno::XInterface>> keep; // everything handed out, held until close

    struct Edit
    {
        int slide;
        int shape;
        QString find;
        QString replacement;
        bool matchCase;
    };
    std::vector<Edit> journal;

    struct Portion
    {
        Reference<css::text::XTextRange> range;
        QString text;
        bool plain;
    };
    using Paragraph = std::vector<Portion>;

    // Runs f against the loaded document under the watchdog; after an office loss the office is
    // restarted, the file loaded again, earlier edits replayed and f tried once more.
    template <class F> auto run(F&& f) -> decltype(f())
    {
        for (;;) {
            try {
                if (!document.is() || generation != s->generation)
                    load();
                return guarded(f);
            } catch (const OfficeLost& loss) {
                lastLoss = loss.timedOut ? QStringLiteral("LibreOffice did not finish within the time limit of %1 s")
                                               .arg(QString::number(s->limit.count() / 1000.0))
                                         : QStringLiteral("LibreOffice ended unexpectedly");
                forget();
                if (retried)
                    throw OfficeError(QStringLiteral("%1 while working on %2, also on the second try; the file "
                                                     "was not processed")
                                          .arg(lastLoss, path));
                retried = true;
                used = milliseconds(0);
                s->restartAfterLoss();
            }
        }
    }

    template <class F> auto guarded(F&& f) -> decltype(f())
    {
        const auto begin = Clock::now();
        struct Account
        {
            Impl* self;
            Clock::time_point begin;
            ~Account() { self->used += std::chrono::duration_cast<milliseconds>(Clock::now() - begin); }
        } account {this, begin};
        return s->call(s->limit - used, f);
    }

    void load();
    void forget();
    void closeDocument();
    Reference<css::drawing::XShape> shapeAt(int slide, int shape);
    Reference<css::text::XText> textOf(int slide, int shape);
    std::vector<Paragraph> paragraphs(const Reference<css::text::XText>& text);
    int applyReplace(const Edit& edit);
    void insertAt(const Reference<css::text::XText>& text, const Reference<css::text::XTextRange>& anchor,
                  qsizetype position, const QString& replacement);
    void removeAt(const Reference<css::text::XText>& text, const Reference<css::text::XTextRange>& anchor,
                  qsizetype position, qsizetype length);
};

void OfficeDeck::Impl::load()
{
    forget();
    s->ensureStarted();
    generation = s->generation;
    rtl::Reference<AbortingHandler> handler = new AbortingHandler;
    const css::uno::Sequence<css::beans::PropertyValue> args = properties({
        property("Hidden", css::uno::Any(true)),
        property("ReadOnly", css::uno::Any(true)),
        property("MacroExecutionMode", css::uno::Any(css::document::MacroExecMode::NEVER_EXECUTE)),
        property("UpdateDocMode", css::uno::Any(css::document::UpdateDocMode::NO_UPDATE)),
        property("InteractionHandler", css::uno::Any(Reference<css::task::XInteractionHandler>(handler.get()))),
    });
    Reference<css::lang::XComponent> loaded;
    try {
        loaded = guarded([&] {
            Reference<css::frame::XComponentLoader> loader(s->desktop, UNO_QUERY_THROW);
            return loader->loadComponentFromURL(fileUrl(path), "_blank", 0, args);
        });
    } catch (const css::uno::Exception& e) {
        if (handler->passwordAsked)
            throw OfficeError(QStringLiteral("%1: password-protected presentations are not supported").arg(path));
        throw OfficeError(QStringLiteral("LibreOffice could not read %1: %2").arg(path, toQ(e.Message)));
    }
    if (!loaded.is()) {
        if (handler->passwordAsked)
            throw OfficeError(QStringLiteral("%1: password-protected presentations are not supported").arg(path));
        throw OfficeError(
            QStringLiteral("LibreOffice could not read %1: the file is damaged or not a presentation").arg(path));
    }
    document = loaded;
    const bool presentation = guarded([&] {
        Reference<css::lang::XServiceInfo> info(loaded, UNO_QUERY);
        return info.is() && info->supportsService("com.sun.star.presentation.PresentationDocument");
    });
    if (!presentation) {
        closeDocument();
        throw OfficeError(QStringLiteral("LibreOffice read %1, but not as a presentation").arg(path));
    }
    guarded([&] {
        Reference<css::frame::XModel> model(document, UNO_QUERY_THROW);
        filter.clear();
        for (const auto& a : model->getArgs()) {
            OUString name;
            if (a.Name == "FilterName" && (a.Value >>= name))
                filter = toQ(name);
        }
        Reference<css::drawing::XDrawPagesSupplier> supplier(document, UNO_QUERY_THROW);
        pages.set(supplier->getDrawPages(), UNO_QUERY_THROW);
    });
    // The office read the file with one of its PowerPoint filters; anything older than PowerPoint 97
    // comes through another and is written back as PowerPoint 97-2003.
    if (filter != QLatin1String(kPresentationFilter) && filter != QLatin1String(kShowFilter)
        && filter != QLatin1String(kTemplateFilter)) {
        older = true;
        format = QStringLiteral("presentation older than PowerPoint 97 (read by LibreOffice as \"%1\")").arg(filter);
    }
    for (const Edit& edit : journal)
        guarded([&] { return applyReplace(edit); });
}

// Drops every reference to the document without talking to the office (used once it is gone).
void OfficeDeck::Impl::forget()
{
    slides.clear();
    pages.clear();
    keep.clear();
    document.clear();
}

void OfficeDeck::Impl::closeDocument()
{
    if (document.is() && generation == s->generation && s->pid > 0) {
        try {
            s->call(kCloseLimit, [&] {
                Reference<css::util::XCloseable> closeable(document, UNO_QUERY);
                if (closeable.is())
                    closeable->close(true);
                else
                    document->dispose();
            });
        } catch (const OfficeLost&) {
            // The office is gone; the session starts another when it is next needed.
        } catch (...) { }
    }
    // Released only now: dropping text or cursor references before the document is closed has made
    // the office abort inside the PowerPoint export.
    forget();
}

Reference<css::drawing::XShape> OfficeDeck::Impl::shapeAt(int slide, int shape)
{
    const int slideTotal = pages->getCount();
    if (slide < 1 || slide > slideTotal)
        throw OfficeError(QStringLiteral("%1 has no slide %2 (it has %3)").arg(path).arg(slide).arg(slideTotal));
    if (slides.size() < static_cast<size_t>(slideTotal))
        slides.resize(slideTotal);
    auto& page = slides[slide - 1];
    if (!page.is())
        page.set(pages->getByIndex(slide - 1), UNO_QUERY_THROW);
    const int shapeTotal = page->getCount();
    if (shape < 1 || shape > shapeTotal)
        throw OfficeError(QStringLiteral("slide %1 of %2 has no shape %3 (it has %4)")
                              .arg(slide)
                              .arg(path)
                              .arg(shape)
                              .arg(shapeTotal));
    Reference<css::drawing::XShape> result(page->getByIndex(shape - 1), UNO_QUERY_THROW);
    keep.push_back(result);
    return result;
}

// The shape's own text, or null when it has no text frame.
Reference<css::text::XText> OfficeDeck::Impl::textOf(int slide, int shape)
{
    Reference<css::drawing::XShape> s = shapeAt(slide, shape);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // getShapeType is the cheap way to tell kinds apart
    if (!isTextFrameShapeType(s->getShapeType()))
        return {};
#pragma GCC diagnostic pop
    Reference<css::text::XText> text(s, UNO_QUERY);
    if (text.is())
        keep.push_back(text);
    return text;
}

std::vector<OfficeDeck::Impl::Paragraph> OfficeDeck::Impl::paragraphs(const Reference<css::text::XText>& text)
{
    std::vector<Paragraph> result;
    Reference<css::container::XEnumerationAccess> access(text, UNO_QUERY_THROW);
    Reference<css::container::XEnumeration> paras = access->createEnumeration();
    keep.push_back(paras);
    while (paras->hasMoreElements()) {
        Reference<css::container::XEnumerationAccess> para(paras->nextElement(), UNO_QUERY_THROW);
        keep.push_back(para);
        Paragraph out;
        Reference<css::container::XEnumeration> portions = para->createEnumeration();
        keep.push_back(portions);
        while (portions->hasMoreElements()) {
            Reference<css::text::XTextRange> range(portions->nextElement(), UNO_QUERY_THROW);
            keep.push_back(range);
            Reference<css::beans::XPropertySet> props(range, UNO_QUERY_THROW);
            OUString type;
            props->getPropertyValue("TextPortionType") >>= type;
            out.push_back({range, toQ(range->getString()), type == "Text"});
        }
        result.push_back(std::move(out));
    }
    return result;
}

// Puts replacement at position (in the office's character units from anchor's start); line
// breaks become real line breaks.
void OfficeDeck::Impl::insertAt(const Reference<css::text::XText>& text, const Reference<css::text::XTextRange>& anchor,
                                qsizetype position, const QString& replacement)
{
    qsizetype at = position;
    const QStringList pieces = QString(replacement).replace(QChar(u'\n'), QChar(u'\v')).split(QChar(u'\v'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            Reference<css::text::XTextCursor> cursor = text->createTextCursorByRange(anchor->getStart());
            keep.push_back(cursor);
            cursor->goRight(static_cast<sal_Int16>(at), false);
            text->insertControlCharacter(Reference<css::text::XTextRange>(cursor.get()),
                                         css::text::ControlCharacter::LINE_BREAK, false);
            at += 1;
        }
        if (pieces[i].isEmpty())
            continue;
        Reference<css::text::XTextCursor> cursor = text->createTextCursorByRange(anchor->getStart());
        keep.push_back(cursor);
        cursor->goRight(static_cast<sal_Int16>(at), false);
        cursor->setString(toOU(pieces[i]));
        at += pieces[i].size();
    }
}

void OfficeDeck::Impl::removeAt(const Reference<css::text::XText>& text, const Reference<css::text::XTextRange>& anchor,
                                qsizetype position, qsizetype length)
{
    if (length <= 0)
        return;
    Reference<css::text::XTextCursor> cursor = text->createTextCursorByRange(anchor->getStart());
    keep.push_back(cursor);
    cursor->goRight(static_cast<sal_Int16>(position), false);
    cursor->goRight(static_cast<sal_Int16>(length), true);
    cursor->setString(OUString());
}

int OfficeDeck::Impl::applyReplace(const Edit& edit)
{
    const QString find = QString(edit.find).replace(QChar(u'\n'), QChar(u'\v'));
    {
        Reference<css::text::XText> text = textOf(edit.slide, edit.shape);
        if (!text.is())
            throw OfficeError(QStringLiteral("shape %1 on slide %2 of %3 has no text frame")
                                  .arg(edit.shape)
                                  .arg(edit.slide)
                                  .arg(path));
        if (find.isEmpty())
            return 0;
        const QString replacementText = QString(edit.replacement).replace(QChar(u'\n'), QChar(u'\v'));
        const qsizetype replacementUnits = replacementText.size();
        int count = 0;
        const std::vector<Paragraph> paras = paragraphs(text);
        for (auto p = paras.rbegin(); p != paras.rend(); ++p) {
            // Where each match starts: a portion and an offset in it.
            struct Hit
            {
                size_t portion;
                qsizetype offset;
                qsizetype length;
            };
            std::vector<Hit> hits;
            size_t i = 0;
            while (i < p->size()) {
                if (!(*p)[i].plain) {
                    ++i;
                    continue;
                }
                // A run of plain text portions, ended by a field or the paragraph's end.
                QString run;
                std::vector<std::pair<size_t, qsizetype>> starts; // portion, its offset in run
                size_t j = i;
                for (; j < p->size() && (*p)[j].plain; ++j) {
                    starts.push_back({j, run.size()});
                    run += normaliseBreaks((*p)[j].text);
                }
                for (const auto& m : qm::presentation::findMatches(run, find, edit.matchCase)) {
                    size_t k = starts.size() - 1;
                    while (starts[k].second > m.start)
                        --k;
                    hits.push_back({starts[k].first, m.start - starts[k].second, m.length});
                }
                i = j;
            }
            // Back to front, so positions still to be edited do not move. The replacement goes in after
            // the first matched character, which then goes: the new text keeps that character's format.
            for (auto h = hits.rbegin(); h != hits.rend(); ++h) {
                const auto& anchor = (*p)[h->portion].range;
                insertAt(text, anchor, h->offset + 1, replacementText);
                removeAt(text, anchor, h->offset, 1);
                removeAt(text, anchor, h->offset + replacementUnits, h->length - 1);
                ++count;
            }
        }
        return count;
    }
}

// ---------------------------------------------------------------------------------------------------

OfficeDeck::OfficeDeck(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{ }

OfficeDeck::~OfficeDeck()
{
    close();
}

QString OfficeDeck::sourcePath() const
{
    return d->path;
}

bool OfficeDeck::olderFormat() const
{
    return d->older;
}

QString OfficeDeck::formatName() const
{
    return d->format;
}

static QString describeUno(const css::uno::Exception& e)
{
    return e.Message.isEmpty() ? QStringLiteral("the office reported an error") : toQ(e.Message);
}

int OfficeDeck::slideCount()
{
    try {
        return d->run([&] { return static_cast<int>(d->pages->getCount()); });
    } catch (const css::uno::Exception& e) {
        throw OfficeError(QStringLiteral("could not count the slides of %1: %2").arg(d->path, describeUno(e)));
    }
}

int OfficeDeck::shapeCount(int slide)
{
    try {
        return d->run([&] {
            const int total = d->pages->getCount();
            if (slide < 1 || slide > total)
                throw OfficeError(QStringLiteral("%1 has no slide %2 (it has %3)").arg(d->path).arg(slide).arg(total));
            if (d->slides.size() < static_cast<size_t>(total))
                d->slides.resize(total);
            auto& page = d->slides[slide - 1];
            if (!page.is())
                page.set(d->pages->getByIndex(slide - 1), UNO_QUERY_THROW);
            return static_cast<int>(page->getCount());
        });
    } catch (const css::uno::Exception& e) {
        throw OfficeError(
            QStringLiteral("could not count the shapes of slide %1 of %2: %3").arg(slide).arg(d->path, describeUno(e)));
    }
}

bool OfficeDeck::hasTextFrame(int slide, int shape)
{
    try {
        return d->run([&] { return d->textOf(slide, shape).is(); });
    } catch (const css::uno::Exception& e) {
        throw OfficeError(QStringLiteral("could not inspect shape %1 on slide %2 of %3: %4")
                              .arg(shape)
                              .arg(slide)
                              .arg(d->path, describeUno(e)));
    }
}

QString OfficeDeck::text(int slide, int shape)
{
    try {
        return d->run([&] {
            Reference<css::text::XText> text = d->textOf(slide, shape);
            if (!text.is())
                throw OfficeError(
                    QStringLiteral("shape %1 on slide %2 of %3 has no text frame").arg(shape).arg(slide).arg(d->path));
            QStringList paras;
            for (const auto& para : d->paragraphs(text)) {
                QString line;
                for (const auto& portion : para)
                    line += normaliseBreaks(portion.text);
                paras << line;
            }
            return paras.join(QChar(u'\r'));
        });
    } catch (const css::uno::Exception& e) {
        throw OfficeError(QStringLiteral("could not read the text of shape %1 on slide %2 of %3: %4")
                              .arg(shape)
                              .arg(slide)
                              .arg(d->path, describeUno(e)));
    }
}

int OfficeDeck::replace(int slide, int shape, const QString& find, const QString& replacement, bool matchCase)
{
    const Impl::Edit edit {slide, shape, find, replacement, matchCase};
    try {
        const int count = d->run([&] { return d->applyReplace(edit); });
        d->journal.push_back(edit);
        return count;
    } catch (const css::uno::Exception& e) {
        throw OfficeError(QStringLiteral("could not replace text in shape %1 on slide %2 of %3: %4")
                              .arg(shape)
                              .arg(slide)
                              .arg(d->path, describeUno(e)));
    }
}

void OfficeDeck::saveAs(const QString& path)
{
    const QFileInfo target(path);
    struct stat targetStat
    {
    };
    struct stat sourceStat
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &targetStat) == 0
        && ::stat(QFile::encodeName(d->path).constData(), &sourceStat) == 0 && targetStat.st_dev == sourceStat.st_dev
        && targetStat.st_ino == sourceStat.st_ino) {
        throw OfficeError(QStringLiteral("could not write %1: it is the source file %2, which is never overwritten")
                              .arg(path, d->path));
    }
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                             + QStringLiteral(".XXXXXX.part"));
    if (!temporary.open())
        throw OfficeError(QStringLiteral("could not write %1: %2").arg(path, temporary.errorString()));
    const QString temporaryPath = temporary.fileName();
    temporary.close();
    try {
        d->run([&] {
            QString filter = d->filter;
            if (d->older)
                filter = QLatin1String(kPresentationFilter);
            const css::uno::Sequence<css::beans::PropertyValue> args = properties({
                property("FilterName", css::uno::Any(toOU(filter))),
                property("Overwrite", css::uno::Any(true)),
            });
            Reference<css::frame::XStorable> storable(d->document, UNO_QUERY_THROW);
            storable->storeToURL(fileUrl(temporaryPath), args);
        });
    } catch (const css::uno::Exception& e) {
        throw OfficeError(QStringLiteral("LibreOffice could not write %1: %2").arg(path, describeUno(e)));
    }
    QFile written(temporaryPath);
    QByteArray head;
    if (written.open(QIODevice::ReadOnly))
        head = written.read(8);
    written.close();
    if (head != QByteArray::fromHex("D0CF11E0A1B11AE1"))
        throw OfficeError(QStringLiteral("LibreOffice wrote no PowerPoint file for %1").arg(path));
    // The temporary file was made private; the result gets the mode of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(QFile::encodeName(temporaryPath).constData(), 0666 & ~mask) != 0)
        throw OfficeError(
            QStringLiteral("could not write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(target.absoluteFilePath()).constData())
        != 0) {
        throw OfficeError(
            QStringLiteral("could not write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    temporary.setAutoRemove(false);
}

void OfficeDeck::close()
{
    if (d)
        d->closeDocument();
}

// ---------------------------------------------------------------------------------------------------

OfficeSession::OfficeSession(const QString& program)
    : d(std::make_unique<Impl>(program))
{ }

OfficeSession::~OfficeSession()
{
    shutdown();
}

OfficeSession& OfficeSession::instance()
{
    static OfficeSession* session = new OfficeSession;
    return *session;
}

void OfficeSession::shutdownAll()
{
    instance().shutdown();
}

void OfficeSession::Impl::endAtExit()
{
    // At exit the UNO runtime may already be torn down: no remote call, no reference released.
    // The office is ended by its process id and the references are left to the process's end.
    if (pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        waitForExit(pid, kShutdownLimit);
        pid = 0;
    }
    profile.reset();
}

QString OfficeSession::defaultProgram()
{
    return QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
}

bool OfficeSession::available(QString* why, const QString& program)
{
    const QFileInfo info(program);
    if (info.isFile() && info.isExecutable())
        return true;
    if (why)
        *why = QStringLiteral("LibreOffice Impress is not installed (%1 is missing): install the Debian package "
                              "\"libreoffice-impress\" to process .ppt, .pps and .pot files")
                   .arg(program);
    return false;
}

std::unique_ptr<OfficeDeck> OfficeSession::open(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw OfficeError(QStringLiteral("%1 does not exist").arg(path));
    if (!info.isFile())
        throw OfficeError(QStringLiteral("%1 is not a file").arg(path));
    if (info.size() == 0)
        throw OfficeError(QStringLiteral("%1 is empty (0 bytes), not a presentation").arg(path));
    QString detail;
    switch (qm::presentation::detectFileKind(path, &detail)) {
    case qm::presentation::FileKind::LegacyPowerPoint:
        break;
    case qm::presentation::FileKind::Encrypted:
        throw OfficeError(QStringLiteral("%1: password-protected presentations are not supported").arg(path));
    case qm::presentation::FileKind::Ooxml:
        throw OfficeError(
            QStringLiteral("%1 is an OOXML package, not a PowerPoint 97-2003 binary presentation").arg(path));
    case qm::presentation::FileKind::NotPresentation:
        throw OfficeError(QStringLiteral("%1 is not a PowerPoint presentation (%2)").arg(path, detail));
    }

    auto impl = std::make_unique<OfficeDeck::Impl>();
    impl->s = d.get();
    impl->path = path;
    impl->format = QStringLiteral("PowerPoint 97-2003 binary presentation");
    std::unique_ptr<OfficeDeck> deck(new OfficeDeck(std::move(impl)));
    try {
        deck->d->run([] {});
    } catch (const css::uno::Exception& e) {
        throw OfficeError(QStringLiteral("LibreOffice could not read %1: %2").arg(path, describeUno(e)));
    }
    return deck;
}

void OfficeSession::setTimeLimit(std::chrono::milliseconds limit)
{
    d->limit = limit;
}

std::chrono::milliseconds OfficeSession::timeLimit() const
{
    return d->limit;
}

qint64 OfficeSession::officePid() const
{
    return d->pid;
}

int OfficeSession::startCount() const
{
    return d->starts;
}

void OfficeSession::shutdown()
{
    if (d)
        d->shutdown();
}

} // namespace qm::office
