/*
 * Hands office sessions to threads as leases. acquire reuses a free session, makes a new one while
 * fewer than m_size exist, and otherwise waits on m_freed. A Lease's destructor gives its session
 * back through release, which wakes one waiter. m_sessions owns every session for the pool's life;
 * m_free only points into it.
 */
#include "OfficePool.h"

#include <algorithm>

namespace qm::office {

// A size below 1 becomes 1, so acquire can always make a first session instead of waiting with
// nothing to wait for.
OfficePool::OfficePool(int size)
    : m_size(std::max(1, size))
{ }

OfficePool::~OfficePool()
{
    shutdown();
}

void OfficePool::shutdown()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& session : m_sessions)
        session->shutdown();
}

OfficePool::Lease::Lease(OfficePool& pool, OfficeSession& session)
    : m_pool(&pool)
    , m_session(&session)
{ }

OfficePool::Lease::Lease(Lease&& other) noexcept
    : m_pool(other.m_pool)
    , m_session(other.m_session)
{
    // The moved-from lease has a null pool, so its destructor releases nothing and the session
    // goes back once.
    other.m_pool = nullptr;
    other.m_session = nullptr;
}

OfficePool::Lease::~Lease()
{
    if (m_pool)
        m_pool->release(*m_session);
}

OfficePool::Lease OfficePool::acquire()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        if (!m_free.empty()) {
            OfficeSession* session = m_free.back();
            m_free.pop_back();
            return Lease(*this, *session);
        }
        if (int(m_sessions.size()) < m_size) {
            m_sessions.push_back(std::make_unique<OfficeSession>());
            return Lease(*this, *m_sessions.back());
        }
        m_freed.wait(guard);
    }
}

int OfficePool::created() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_sessions.size());
}

void OfficePool::release(OfficeSession& session)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_free.push_back(&session);
    }
    m_freed.notify_one();
}

} // namespace qm::office
