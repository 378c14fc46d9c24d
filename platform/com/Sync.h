#pragma once
// The platform's critical section and event, the one emulation every layer uses.
#include <condition_variable>
#include <mutex>

#include "WinTypes.h"

// A critical section, entered through CAutoLock.
template <class Mutex>
class CCritSecOf {
public:
    CCritSecOf() = default;
    CCritSecOf(const CCritSecOf&) = delete;
    CCritSecOf& operator=(const CCritSecOf&) = delete;
    void Lock() { m_cs.lock(); }
    void Unlock() { m_cs.unlock(); }
    // For the standard guards.
    void lock() { m_cs.lock(); }
    void unlock() { m_cs.unlock(); }

private:
    Mutex m_cs;
};

// Re-entrant as the platform's critical section is, for the code that truly enters it again
// on the same thread: a filter and its pins share one lock and call each other under it (a
// state change runs the pins' own steps; a pin asks its filter's state).
using CCritSec = CCritSecOf<std::recursive_mutex>;
// Everywhere else: a lock that one thread never takes twice.
using CPlainCritSec = CCritSecOf<std::mutex>;

template <class CritSec>
class CAutoLock {
public:
    explicit CAutoLock(CritSec& cs) : m_cs(cs) { m_cs.Lock(); }
    ~CAutoLock() { m_cs.Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CritSec& m_cs;
};

// An unnamed auto-reset event, created not signalled. A successful wait consumes the signal.
class CEvent {
public:
    CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    // Waits up to ms milliseconds (negative: until signalled); true when it was signalled.
    bool Wait(LONG ms);
    // True (and consumed) when signalled now.
    bool TryWait() { return Wait(0); }
    // Looks without consuming.
    bool IsSet();
    // Also wakes the waiters of a hub that several events share, so one thread can wait for
    // "any of them" with one time-out.
    void SetHub(std::condition_variable* hub, std::mutex* hubMutex);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled = false;  // m_mutex
    std::condition_variable* m_pHub = nullptr;
    std::mutex* m_pHubMutex = nullptr;
};
