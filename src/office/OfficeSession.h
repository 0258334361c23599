#pragma once

#include "office/OfficeBridge.h"

#include <QString>
#include <chrono>
#include <memory>

// The LibreOffice Impress bridge for legacy binary decks (.ppt .pps .pot, PowerPoint 97-2003 and the
// older PowerPoint 95 / 4.0 files LibreOffice reads), as the program sees it. The bridge itself is
// the office module, loaded on first use (OfficeModule.h); this side links no LibreOffice library,
// so the program starts and edits OOXML decks where LibreOffice or the module is missing. One office
// process per program run: started on first use, reused, restarted by a watchdog when it hangs or
// dies, and shut down at the end. Not thread-safe: use a session from one thread.
namespace qm::office {

class OfficeSession
{
public:
    // program: the soffice.bin to run; empty for the office the module was built for (or soffice on
    // PATH when that is missing).
    explicit OfficeSession(const QString& program = QString());
    ~OfficeSession(); // shutdown()

    OfficeSession(const OfficeSession&) = delete;
    OfficeSession& operator=(const OfficeSession&) = delete;

    // The program-wide session (never destroyed; shutdownAll() ends its office).
    static OfficeSession& instance();
    // Shuts down the program-wide session's office, if one runs. Safe to call more than once, from
    // main after the event loop, from QCoreApplication::aboutToQuit and from atexit (it is registered
    // there when the program-wide session first reaches the module).
    static void shutdownAll();

    // True when the module loads and the office program exists. why, when given and the answer is
    // false, receives the problem (without a path), naming the Debian package to install.
    static bool available(QString* why = nullptr, const QString& program = QString());

    // Opens a legacy binary deck, starting the office if needed. Refuses, with OfficeError, an empty
    // file, anything that is not a PowerPoint binary deck by content (OOXML included), encrypted decks
    // (qm::passwordProtected), files the office cannot read, and everything when the module or the
    // office is missing.
    std::unique_ptr<OfficeDeck> open(const QString& path);

    // Working time the office gets per file before the watchdog kills and restarts it (the file is
    // then tried once more). Default 120 s.
    void setTimeLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds timeLimit() const;

    // Process id of the running office, or 0 when none runs.
    qint64 officePid() const;
    // How many times an office was started (a restart counts too).
    int startCount() const;
    // Terminates the office (killed when it does not answer within a few seconds). Never throws.
    void shutdown();

private:
    // The module's side of this session, created on first need; throws OfficeError when the module
    // cannot be loaded.
    OfficeBackend& backend();

    QString m_program;
    std::chrono::milliseconds m_limit {120000};
    std::unique_ptr<OfficeBackend> m_backend;
};

} // namespace qm::office
