#pragma once
// A filter that holds a graph in transition, for tests of what waits on a slow graph.
#include <atomic>
#include <chrono>
#include <thread>

#include <QTimer>

#include "platform/dshow/BaseClasses.h"

// Takes its time to settle, as a slow source does: after a pause the graph stays in transition
// for the cue delay, and its stop returns after the stop delay.
class CSlowToSettle final : public CBaseFilter {
public:
    CSlowToSettle(std::chrono::milliseconds cue, std::chrono::milliseconds stop)
        : CBaseFilter(QStringLiteral("slow to settle"), &m_lock, GUID {}), m_cueDelay(cue), m_stopDelay(stop)
    {
    }
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    HRESULT Pause() override
    {
        if (State() != State_Paused)
            m_cued = std::chrono::steady_clock::now() + m_cueDelay;
        return CBaseFilter::Pause();
    }
    HRESULT Stop() override
    {
        if (State() != State_Stopped) {
            m_stopping = true;
            std::this_thread::sleep_for(m_stopDelay);
        }
        const HRESULT hr = CBaseFilter::Stop();
        if (m_stopping.exchange(false))
            ++m_stops;
        return hr;
    }
    // A slow stop is under way; how many have ended.
    bool Stopping() const { return m_stopping; }
    int StopsEnded() const { return m_stops; }
    // Paused and not cued yet: the graph is in transition because of this filter.
    bool Cueing() const { return State() == State_Paused && std::chrono::steady_clock::now() < m_cued.load(); }
    HRESULT GetState(DWORD ms, FILTER_STATE* state) override
    {
        const HRESULT hr = CBaseFilter::GetState(ms, state);
        if (FAILED(hr) || *state != State_Paused)
            return hr;
        const auto cued = m_cued.load();
        std::this_thread::sleep_until(std::min(cued, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)));
        return std::chrono::steady_clock::now() >= cued ? S_OK : VFW_S_STATE_INTERMEDIATE;
    }

private:
    CCritSec m_lock;
    const std::chrono::milliseconds m_cueDelay, m_stopDelay;
    std::atomic<std::chrono::steady_clock::time_point> m_cued {};
    std::atomic<bool> m_stopping {false};
    std::atomic<int> m_stops {0};
};

// Counts the ticks of a 16 ms timer on the UI thread that fire while a slow filter stops: a UI
// thread that waits for the stop sees none until it has ended.
struct TicksWhileStopping {
    explicit TicksWhileStopping(const CSlowToSettle& slow)
    {
        tick.setInterval(16);
        QObject::connect(&tick, &QTimer::timeout, [this, &slow] {
            if (slow.Stopping())
                ++count;
        });
        tick.start();
    }
    QTimer tick;
    int count = 0;
};
