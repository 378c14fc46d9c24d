/*
 * Implements an auto-reset event: Set wakes all its waiters, but the first to recheck the flag
 * clears it, and the others sleep on or time out.
 */
#include "Sync.h"

#include <chrono>

void CEvent::Set()
{
    {
        std::lock_guard lk(m_mutex);
        m_signalled = true;
    }
    m_cv.notify_all();
    if (m_pHub) {
        // Taken after m_mutex is released, so a hub waiter can call IsSet or TryWait while holding
        // this one without deadlock.
        std::lock_guard hub(*m_pHubMutex);
        m_pHub->notify_all();
    }
}

bool CEvent::IsSet()
{
    std::lock_guard lk(m_mutex);
    return m_signalled;
}

void CEvent::Reset()
{
    std::lock_guard lk(m_mutex);
    m_signalled = false;
}

bool CEvent::Wait(LONG ms)
{
    std::unique_lock lk(m_mutex);
    const auto ready = [this] { return m_signalled; };
    if (ms < 0)
        m_cv.wait(lk, ready);
    else if (!m_cv.wait_for(lk, std::chrono::milliseconds(ms), ready))
        return false;
    m_signalled = false;  // auto-reset
    return true;
}

void CEvent::SetHub(std::condition_variable* hub, std::mutex* hubMutex)
{
    m_pHub = hub;
    m_pHubMutex = hubMutex;
}
