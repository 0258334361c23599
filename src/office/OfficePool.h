#pragma once

#include "office/OfficeSession.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// At most a given number of office sessions for the worker threads of a run: each session is its own
// office process with its own private profile and watchdog, and it serves one thread at a time. A
// session starts its office on its first deck and shuts it down when the pool goes.
namespace qm::office {

class OfficePool
{
public:
    // size: the most office processes at the same time (at least 1).
    explicit OfficePool(int size);
    ~OfficePool(); // shuts every office down

    OfficePool(const OfficePool&) = delete;
    OfficePool& operator=(const OfficePool&) = delete;

    // One session for the holder alone until the lease goes.
    class Lease
    {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease();
        OfficeSession& session() const { return *m_session; }

    private:
        friend class OfficePool;
        Lease(OfficePool& pool, OfficeSession& session);
        OfficePool* m_pool;
        OfficeSession* m_session;
    };

    // Waits until a session is free (creating one while fewer than size exist).
    Lease acquire();

    // Shuts every office of the pool down (a later lease starts its office again). Call it with no
    // lease out.
    void shutdown();

    int size() const { return m_size; }
    // Sessions made so far (never more than size).
    int created() const;

private:
    void release(OfficeSession& session);

    const int m_size;
    mutable std::mutex m_lock;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<OfficeSession>> m_sessions;
    std::vector<OfficeSession*> m_free;
};

} // namespace qm::office
