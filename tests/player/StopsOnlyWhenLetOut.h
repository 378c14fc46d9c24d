#pragma once
// A filter whose stop does not return until it is let out, for tests of what must not wait for a
// graph that hangs.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dshow/BaseClasses.h"

// A stand-in for a filter whose stop never returns, as a graph that hangs in its stop: the
// test cannot make a real one. It returns once the gate opens, which the test does at its end,
// or a watchdog after a bound so that a program that waits for it ends the test as a failure.
class CStopsOnlyWhenLetOut final : public CBaseFilter {
public:
    CStopsOnlyWhenLetOut() : CBaseFilter(QStringLiteral("stops only when let out"), &m_lock, GUID {}) {}
    ~CStopsOnlyWhenLetOut() override { JoinWatchdog(); }
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    HRESULT Stop() override
    {
        if (State() != State_Stopped) {
            std::unique_lock lock(m_gateMutex);
            m_bStopping = true;
            m_gate.wait(lock, [this] { return m_bOpen; });
        }
        return CBaseFilter::Stop();
    }
    bool Stopping()
    {
        std::lock_guard lock(m_gateMutex);
        return m_bStopping;
    }
    void LetOut()
    {
        {
            std::lock_guard lock(m_gateMutex);
            m_bOpen = true;
        }
        m_gate.notify_all();
    }
    // Lets the stop out after bound unless the test has done so; true when it had to.
    void StartWatchdog(std::chrono::milliseconds bound)
    {
        m_watchdog = std::thread([this, bound] {
            std::unique_lock lock(m_gateMutex);
            if (!m_gate.wait_for(lock, bound, [this] { return m_bOpen; })) {
                m_bFired = true;
                m_bOpen = true;
                m_gate.notify_all();
            }
        });
    }
    bool WatchdogFired()
    {
        std::lock_guard lock(m_gateMutex);
        return m_bFired;
    }
    void JoinWatchdog()
    {
        LetOut();
        if (m_watchdog.joinable())
            m_watchdog.join();
    }

private:
    CCritSec m_lock;
    std::mutex m_gateMutex;  // guards the flags below
    std::condition_variable m_gate;
    bool m_bOpen = false, m_bStopping = false, m_bFired = false;
    std::thread m_watchdog;
};
