#pragma once

#include "OfficeProcess.h"
#include "UnoSupport.h"
#include "office/OfficeBridge.h"

#include <memory>
#include <type_traits>

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <rtl/ref.hxx>

// A session's life inside the module: one office of our own, reached over a private pipe with the
// C++ UNO remote bridge; started on first use, replaced after a loss, ended at shutdown.
//
// Hangs: a remote call on a hung office blocks forever (the bridge has no timeout). Every call that
// reaches the office therefore runs on the caller's thread under a watchdog thread that holds a
// deadline; when it passes, the watchdog kills the office with SIGKILL, the bridge sees its pipe close
// and the blocked call throws. That frees the caller without leaving a thread stuck inside the bridge
// (which a "run it on a worker and stop waiting" design would), and the dead office is then replaced
// and the file tried once more from the start, replaying the edits already made to it (DeckImpl).
namespace qm::office {

class OfficeBackendImpl : public OfficeBackend
{
public:
    explicit OfficeBackendImpl(const QString& requestedProgram);
    ~OfficeBackendImpl() override;

    QString program(QString* why) const override;
    std::unique_ptr<OfficeDeck> open(const QString& path) override;
    void setTimeLimit(milliseconds value) override { limit = value; }
    milliseconds timeLimit() const override { return limit; }
    qint64 officePid() const override { return pid; }
    int startCount() const override { return starts; }
    void shutdown() override;
    void endAtExit() override;

    // Starts the office unless one is connected and alive (a lost one is replaced first).
    void ensureStarted();
    // Forgets the dead office's connection and starts another.
    void restartAfterLoss();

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

    milliseconds limit {120000};
    pid_t pid = 0;
    int generation = 0; // changes whenever the office changes, so decks know to load again
    Reference<css::frame::XDesktop2> desktop;

    // The office's own temporary folder inside its private profile folder (set once the office has
    // started): decks are stored there first.
    QString scratchFolder() const;

private:
    void start();
    void initialiseProfile();
    void dropConnection();
    bool lost(bool disposed);

    QString requested;
    std::unique_ptr<OfficeProfile> profile;
    bool profileReady = false;
    int starts = 0;
    Reference<css::lang::XComponent> bridge;
    rtl::Reference<BridgeListener> listener;
    Reference<css::uno::XComponentContext> remote;
    Watchdog watchdog;
};

} // namespace qm::office
