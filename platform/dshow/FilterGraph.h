#pragma once
// The filter graph manager: filters and connections, intelligent connection and rendering
// through the registry, the graph's state (downstream filters change first), seeking through
// the source filters, the graph clock, and the event queue with completion.
//
// Threads: any thread may call it. Operations that change structure, state or position are
// serialised by m_opLock, which only controlling threads take: a streaming thread never does, so
// a filter's Stop may join its streaming thread while the operation holds it. The graph lock
// (m_lock) guards the fields below and is never held across a call into a filter, so streaming
// threads may ask the graph anything during a state change. Events have their own lock
// (m_evMutex) and a bounded queue.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BaseClasses.h"
#include "MediaEventWake.h"
#include "MediaTimeSeeking.h"

// Posts a graph's notify message (SetNotifyWindow) to a window. Windows live in a layer above
// this one, which installs the poster; without one the message is not sent.
using GraphNotifyPoster = void (*)(OAHWND hwnd, LONG msg, LONG_PTR instanceData);
void SetGraphNotifyPoster(GraphNotifyPoster poster);

class CFilterGraph final : public IFilterGraph2,
                           public IMediaControl,
                           public CMediaTimeSeeking,
                           public IMediaEventEx,
                           public IMediaEventSink,
                           public IMediaFilter,
                           public IObjectWithSite,
                           public IGraphConfig,
                           public IMediaEventWake,
                           public CRefCounted {
public:
    CFilterGraph();
    ~CFilterGraph() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }

    // IFilterGraph / IGraphBuilder / IFilterGraph2
    HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    HRESULT RemoveFilter(IBaseFilter* pFilter) override;
    HRESULT EnumFilters(IEnumFilters** ppEnum) override;
    HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Reconnect(IPin* ppin) override;
    HRESULT Disconnect(IPin* ppin) override;
    HRESULT SetDefaultSyncSource() override;
    HRESULT Connect(IPin* ppinOut, IPin* ppinIn) override;
    HRESULT Render(IPin* ppinOut) override;
    HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
    HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
    HRESULT Abort() override { return S_OK; }
    HRESULT ShouldOperationContinue() override { return S_OK; }
    HRESULT ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) override;

    // IMediaControl (Run/Pause/Stop shared with IMediaFilter)
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG msTimeout, OAFilterState* pfs) override;
    HRESULT RenderFile(BSTR strFilename) override;
    HRESULT StopWhenReady() override;

    // IMediaFilter
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    HRESULT SetSyncSource(IReferenceClock* pClock) override;
    HRESULT GetSyncSource(IReferenceClock** pClock) override;

    // IMediaSeeking
    HRESULT GetCapabilities(DWORD* p) override;
    HRESULT GetDuration(LONGLONG* p) override;
    HRESULT GetStopPosition(LONGLONG* p) override;
    HRESULT GetCurrentPosition(LONGLONG* p) override;
    HRESULT SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) override;
    HRESULT GetAvailable(LONGLONG* e, LONGLONG* l) override;
    HRESULT SetRate(double r) override;
    HRESULT GetRate(double* r) override;

    // IMediaEvent(Ex) / IMediaEventSink
    HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override;
    HRESULT WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
    HRESULT CancelDefaultHandling(LONG lEvCode) override;
    HRESULT RestoreDefaultHandling(LONG lEvCode) override;
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override;
    HRESULT SetNotifyFlags(LONG lNoNotifyFlags) override;
    HRESULT GetNotifyFlags(LONG* lplNoNotifyFlags) override;
    HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

    // IObjectWithSite: the graph-builder callback consulted while rendering.
    HRESULT SetSite(IUnknown* pUnkSite) override;
    HRESULT GetSite(REFIID riid, void** ppvSite) override;

    // IMediaEventWake
    void SetEventWake(std::function<void()> wake) override;

private:
    // Declared before an operation's lock, so the waiter is told after the lock is let go.
    struct WakeOnReturn {
        CFilterGraph& graph;
        ~WakeOnReturn() { graph.Wake(); }
    };
    void Wake();

    struct Entry {
        ComPtr<IBaseFilter> filter;
        std::u16string name;
    };
    struct Event {
        LONG code;
        LONG_PTR p1, p2;
    };

    std::vector<ComPtr<IBaseFilter>> FiltersSnapshot() const;
    std::vector<ComPtr<IBaseFilter>> DownstreamFirst() const;
    std::vector<ComPtr<IMediaSeeking>> Seekers() const;
    HRESULT LongestOfSeekers(HRESULT (IMediaSeeking::*get)(LONGLONG*), LONGLONG* p) const;
    bool Contains(IBaseFilter* f) const;
    std::u16string UniqueName(const std::u16string& wanted) const;
    HRESULT RenderPin(IPin* out, int depth);
    static std::vector<struct CFilterRegistration> CandidatesFor(IPin* out, bool renderers);
    bool EndsInRenderers(IBaseFilter* f, int depth);
    HRESULT RenderOutputs(IBaseFilter* f, int depth, bool* anyRendered);
    HRESULT ConnectVia(IPin* out, IPin* in, int depth);
    HRESULT TryCandidate(const struct CFilterRegistration& reg, IPin* out, ComPtr<IBaseFilter>* added);
    void EnsureClock();
    REFERENCE_TIME ClockNow() const;
    HRESULT ChangeState(FILTER_STATE target, REFERENCE_TIME tStart);
    void BeginRun();  // new completion generation, renderers counted
    void ClearCompletion();
    REFERENCE_TIME CurrentPosition();
    FILTER_STATE StateNow() const;
    void PushEvent(const Event& e);  // m_evMutex held
    HRESULT SeekSources(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf);
    // A paused graph reaches a position a little ahead by letting its renderers pass the
    // samples before it (the streams read and decode on) instead of flushing and seeking back
    // to a key frame; false when a seek must do it.
    bool StepPaused(REFERENCE_TIME target);

public:
    // Events kept for GetEvent; beyond this the oldest that ends no run is dropped.
    static constexpr size_t kMaxEvents = 256;
    // The farthest a paused graph steps on instead of seeking: decoding this much costs less
    // than a seek's flush, restart and decode from the key frame before the target.
    static constexpr REFERENCE_TIME kStepAhead = 5000000;
    // The longest a run waits for its renderers' first samples after the cue.
    static constexpr std::chrono::milliseconds kPrerollWait {2000};

private:
    // Re-entrant on purpose: Run pauses first, SetRate seeks, Connect and Render add and remove
    // filters, each through the public operation.
    std::recursive_mutex m_opLock;
    mutable std::mutex m_lock;  // graph lock: guards the fields down to m_site
    std::vector<Entry> m_filters;
    FILTER_STATE m_state = State_Stopped;
    ComPtr<IReferenceClock> m_clock;
    bool m_clockChosen = false;       // SetSyncSource was called (null: run without clock)
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_rtPausedStream = 0;  // stream time when paused
    REFERENCE_TIME m_rtSegStart = 0;      // position at the start of the current segment
    double m_dRate = 1.0;
    ComPtr<IAMGraphBuilderCallback> m_site;

    // Events (m_evMutex).
    mutable std::mutex m_evMutex;
    std::condition_variable m_evCv;
    std::deque<Event> m_events;  // at most kMaxEvents
    std::set<LONG_PTR> m_completedRenderers;
    int m_renderers = 0;
    LONG m_completion = 0;   // EC_COMPLETE, EC_ERRORABORT, EC_USERABORT once this run ended
    bool m_running = false;  // WaitForCompletion waits only while running
    bool m_defaultComplete = true;
    OAHWND m_notifyWindow = 0;
    LONG m_notifyMsg = 0;
    LONG_PTR m_notifyData = 0;
    LONG m_notifyFlags = 0;
    std::function<void()> m_wake;
};
