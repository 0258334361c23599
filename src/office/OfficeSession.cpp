// The program's side of a session: the office module is loaded on first need and the session's
// backend created in it; without the module every request fails with the loader's description.

#include "OfficeSession.h"

#include "OfficeModule.h"

#include <cstdlib>
#include <mutex>

namespace qm::office {

OfficeSession::OfficeSession(const QString& program)
    : m_program(program)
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

bool OfficeSession::available(QString* why, const QString& program)
{
    // Worker threads of a batch run ask at the same time; the program-wide session's backend is made once.
    static std::mutex asking;
    std::lock_guard<std::mutex> guard(asking);
    OfficeEntry* entry = loadOfficeModule(why);
    if (!entry)
        return false;
    if (program.isEmpty())
        return !instance().backend().program(why).isEmpty();
    return !entry->createBackend(program)->program(why).isEmpty();
}

OfficeBackend& OfficeSession::backend()
{
    if (!m_backend) {
        QString why;
        OfficeEntry* entry = loadOfficeModule(&why);
        if (!entry)
            throw OfficeError(why);
        m_backend = entry->createBackend(m_program);
        m_backend->setTimeLimit(m_limit);
        if (this == &instance()) {
            // At exit the UNO runtime may already be torn down: the office is ended by its process id.
            static const bool registered = (std::atexit([] {
                                                if (instance().m_backend)
                                                    instance().m_backend->endAtExit();
                                            }),
                                            true);
            (void)registered;
        }
    }
    return *m_backend;
}

std::unique_ptr<OfficeDeck> OfficeSession::open(const QString& path)
{
    QString why;
    if (!loadOfficeModule(&why))
        throw OfficeError(qm::describe(path, why));
    return backend().open(path);
}

void OfficeSession::setTimeLimit(std::chrono::milliseconds limit)
{
    m_limit = limit;
    if (m_backend)
        m_backend->setTimeLimit(limit);
}

std::chrono::milliseconds OfficeSession::timeLimit() const
{
    return m_limit;
}

qint64 OfficeSession::officePid() const
{
    return m_backend ? m_backend->officePid() : 0;
}

int OfficeSession::startCount() const
{
    return m_backend ? m_backend->startCount() : 0;
}

void OfficeSession::shutdown()
{
    if (m_backend)
        m_backend->shutdown();
}

} // namespace qm::office
