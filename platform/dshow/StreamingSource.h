#pragma once
// What the source filters that stream from threads of their own share: Pause from stopped starts
// the threads, Stop stops and joins them and every seek stops their delivery (downstream flushed
// first), and the next start resumes where delivery stopped. Positions are media time from 0 to
// the length.
#include <atomic>
#include <functional>
#include <mutex>

#include "BaseClasses.h"
#include "MediaTimeSeeking.h"

class CStreamingSource : public CBaseFilter, public IFileSourceFilter, public CMediaTimeSeeking {
public:
    CStreamingSource(const QString& name, REFCLSID clsid) : CBaseFilter(name, &m_filterLock, clsid) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CBaseFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CBaseFilter::AddRef(); }
    ULONG Release() override { return CBaseFilter::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    HRESULT Stop() override;
    HRESULT Pause() override;

    // IMediaSeeking
    HRESULT GetCapabilities(DWORD* p) override;
    HRESULT GetDuration(LONGLONG* p) override;
    HRESULT GetStopPosition(LONGLONG* p) override;
    HRESULT GetCurrentPosition(LONGLONG* p) override;
    HRESULT SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) override;
    HRESULT GetAvailable(LONGLONG* e, LONGLONG* l) override;

protected:
    // Start and stop (and join) the streaming threads; each serialises itself on m_streamControl.
    virtual void StartStreaming() = 0;
    virtual void StopStreaming() = 0;
    // A seek while streaming: delivery stops (downstream flushed), `reposition` runs, and
    // streaming starts again from the new start. By default the threads end and start anew.
    virtual void RestartStreaming(const std::function<void()>& reposition)
    {
        StopStreaming();
        reposition();
        StartStreaming();
    }
    // Whether there is anything to play and seek in (a file loaded).
    virtual bool Loaded() const = 0;

    mutable CCritSec m_filterLock;
    std::mutex m_streamControl;  // serialises start, stop and seek of the threads
    // Positions (filter lock).
    REFERENCE_TIME m_rtDuration = 0;
    REFERENCE_TIME m_rtStart = 0;
    REFERENCE_TIME m_rtStop = 0;
    std::atomic<REFERENCE_TIME> m_rtLastDelivered {0};
};
