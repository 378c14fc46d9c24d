/*
 * Manages a set of connected filters: it names and connects them, gives them a common clock and
 * moves them together between stopped, paused and running. Calls that change the graph hold
 * m_opLock from start to end, while m_lock covers short accesses to the filter list, state, clock
 * and times, and m_evMutex covers completion and events. Filters are called from snapshots once
 * m_lock is free again. Run goes through Pause when the graph is stopped, and ChangeState carries
 * each transition to the filters, those furthest downstream first. Stream time is clock time minus
 * m_tStart, and Pause and Run keep it continuous between them.
 */
#include "FilterGraph.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>

#include "BuiltinFilters.h"
#include "FilterGraphDetail.h"
#include "FilterRegistry.h"

using namespace GraphDetail;

IUnknown* CreateFilterGraph(HRESULT* phr)
{
    *phr = S_OK;
    // The object has several COM bases, so the cast names the one whose IUnknown is handed out.
    return static_cast<IFilterGraph2*>(new CFilterGraph);
}

CFilterGraph::CFilterGraph() = default;

CFilterGraph::~CFilterGraph()
{
    // Filters stopped below may still report from their streaming threads: they find no graph.
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot())
        f->JoinFilterGraph(nullptr, nullptr);
    Stop();
    // Break every connection and membership before the references go.
    while (true) {
        // Each round takes the last filter under m_lock and lets go of the lock before
        // RemoveFilter, which locks m_opLock and then m_lock itself. RemoveFilter shortens the
        // list by one, so the loop ends when it is empty.
        ComPtr<IBaseFilter> f;
        {
            std::lock_guard lk(m_lock);
            if (m_filters.empty())
                break;
            f = m_filters.back().filter;
        }
        RemoveFilter(f.Get());
    }
}

HRESULT CFilterGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered with one fixed base, because COM compares these pointers to tell
    // whether two interfaces belong to the same object.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2)
        *ppv = static_cast<IFilterGraph2*>(this);
    else if (riid == IID_IMediaControl)
        *ppv = static_cast<IMediaControl*>(this);
    else if (riid == IID_IMediaSeeking)
        *ppv = static_cast<IMediaSeeking*>(this);
    else if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx)
        *ppv = static_cast<IMediaEventEx*>(this);
    else if (riid == IID_IMediaEventSink)
        *ppv = static_cast<IMediaEventSink*>(this);
    else if (riid == IID_IMediaFilter || riid == IID_IPersist)
        *ppv = static_cast<IMediaFilter*>(this);
    else if (riid == IID_IObjectWithSite)
        *ppv = static_cast<IObjectWithSite*>(this);
    else if (riid == IID_IGraphConfig)
        *ppv = static_cast<IGraphConfig*>(this);
    else if (riid == IID_IMediaEventWake)
        *ppv = static_cast<IMediaEventWake*>(this);
    if (*ppv) {
        AddRef();
        return S_OK;
    }
    // The filter's own QueryInterface has already counted the reference here, so the graph adds
    // none. The result belongs to the filter, not to the graph.
    if (riid == IID_IBasicAudio || riid == IID_IVideoWindow || riid == IID_IBasicVideo) {
        // Handed on to the first renderer that has it.
        for (const ComPtr<IBaseFilter>& f : FiltersSnapshot())
            if (SUCCEEDED(f->QueryInterface(riid, ppv)) && *ppv)
                return S_OK;
    }
    return E_NOINTERFACE;
}

// ---- Filters ----
std::vector<ComPtr<IBaseFilter>> CFilterGraph::FiltersSnapshot() const
{
    // The copies hold references, so a caller can work with the filters after the lock is released
    // even if one is removed meanwhile.
    std::lock_guard lk(m_lock);
    std::vector<ComPtr<IBaseFilter>> out;
    for (const Entry& e : m_filters)
        out.push_back(e.filter);
    return out;
}

bool CFilterGraph::Contains(IBaseFilter* f) const
{
    std::lock_guard lk(m_lock);
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter.Get() == f; });
}

// Reads m_filters without locking, so the caller must hold m_lock. A free name is returned as it
// is, cut to leave room for the terminator; a taken one gets a number, "Decoder" becoming "Decoder
// 0001". An empty result means that all 9999 numbers are taken.
std::u16string CFilterGraph::UniqueName(const std::u16string& wanted) const
{
    auto used = [&](const std::u16string& n) {
        return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == n; });
    };
    // Six characters are kept back: the space, four digits and the terminator.
    std::u16string base = wanted.substr(0, MAX_FILTER_NAME - 6);
    if (!used(wanted.substr(0, MAX_FILTER_NAME - 1)))
        return wanted.substr(0, MAX_FILTER_NAME - 1);
    for (int i = 1; i < 10000; ++i) {
        const std::u16string n = base + ToU16(QStringLiteral(" %1").arg(i, 4, 10, QLatin1Char('0')));
        if (!used(n))
            return n;
    }
    return {};
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName)
{
    if (!pFilter)
        return E_POINTER;
    std::lock_guard op(m_opLock);
    if (Contains(pFilter))
        return VFW_E_DUPLICATE_NAME;
    std::u16string wanted;
    if (pName && *pName) {
        wanted = pName;
    } else {
        // Without a name from the caller the filter's own is used. QueryFilterInfo hands out a
        // counted graph pointer, which has to be released here.
        FILTER_INFO info;
        if (SUCCEEDED(pFilter->QueryFilterInfo(&info))) {
            wanted = info.achName;
            if (info.pGraph)
                info.pGraph->Release();
        }
        if (wanted.empty())
            wanted = u"Filter";
    }
    std::u16string name;
    ComPtr<IReferenceClock> clock;
    {
        std::lock_guard lk(m_lock);
        // The name is not yet in the list when m_lock is released, but m_opLock stays held until
        // the entry is added, so no other AddFilter can take it in between.
        name = UniqueName(wanted);
        clock = m_clock;
    }
    if (name.empty())
        return VFW_E_DUPLICATE_NAME;
    // Joining comes before the list entry, so a filter that refuses leaves the graph unchanged.
    const HRESULT hr = pFilter->JoinFilterGraph(static_cast<IFilterGraph2*>(this), name.c_str());
    if (FAILED(hr))
        return hr;
    // With no clock yet nothing is sent; EnsureClock passes one to the filters when the graph
    // first leaves the stopped state.
    if (clock)
        pFilter->SetSyncSource(clock.Get());
    {
        std::lock_guard lk(m_lock);
        m_filters.push_back({ComPtr<IBaseFilter>(pFilter), name});
    }
    // Cutting an overlong name still counts as S_OK; only an added number is reported as a
    // duplicate.
    return name == wanted.substr(0, MAX_FILTER_NAME - 1) ? S_OK : VFW_S_DUPLICATE_NAME;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* pFilter)
{
    if (!pFilter)
        return E_POINTER;
    std::lock_guard op(m_opLock);
    if (!Contains(pFilter))
        return VFW_E_NOT_FOUND;
    // The list may hold the last reference. As keep is declared before the lock on m_lock at the
    // end, it is released after that lock, so a filter is not destroyed while m_lock is held.
    const ComPtr<IBaseFilter> keep(pFilter);
    const FILTER_STATE state = StateNow();
    if (state != State_Stopped)
        pFilter->Stop();
    for (const ComPtr<IPin>& pin : PinsOf(pFilter)) {
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(peer.GetAddressOf())) && peer) {
            // The neighbour is stopped too, so that neither side is streaming when the connection
            // is taken apart.
            if (ComPtr<IBaseFilter> owner = OwnerOf(peer.Get()); owner && state != State_Stopped)
                owner->Stop();
            // Each pin keeps its own record of the connection, so both ends have to be told.
            peer->Disconnect();
            pin->Disconnect();
        }
    }
    pFilter->JoinFilterGraph(nullptr, nullptr);
    std::lock_guard lk(m_lock);
    // The entry is certain to be found: Contains was true above, and m_opLock has been held since.
    m_filters.erase(std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter.Get() == pFilter; }));
    return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** ppEnum)
{
    // The enumerator gets a snapshot, so filters added or removed later do not show up in it.
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = new CEnumFilters(FiltersSnapshot());
    return S_OK;
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter)
{
    if (!pName || !ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    ComPtr<IBaseFilter> found;
    {
        std::lock_guard lk(m_lock);
        for (const Entry& e : m_filters)
            if (e.name == pName)
                found = e.filter;
    }
    // Detach below passes the reference taken under the lock on to the caller, who must release
    // it.
    if (!found)
        return VFW_E_NOT_FOUND;
    *ppFilter = found.Detach();
    return S_OK;
}

HRESULT CFilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt)
{
    if (!ppinOut || !ppinIn)
        return E_POINTER;
    PIN_DIRECTION d1, d2;
    if (FAILED(ppinOut->QueryDirection(&d1)) || FAILED(ppinIn->QueryDirection(&d2)) || d1 != PINDIR_OUTPUT || d2 != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    std::lock_guard op(m_opLock);
    // New connections are made only while stopped, and only between pins whose filters both belong
    // to this graph.
    if (StateNow() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    const ComPtr<IBaseFilter> a = OwnerOf(ppinOut), b = OwnerOf(ppinIn);
    if (!a || !b || !Contains(a.Get()) || !Contains(b.Get()))
        return VFW_E_NOT_IN_GRAPH;
    return ppinOut->Connect(ppinIn, pmt);
}

HRESULT CFilterGraph::Disconnect(IPin* ppin)
{
    if (!ppin)
        return E_POINTER;
    std::lock_guard op(m_opLock);
    return ppin->Disconnect();
}

HRESULT CFilterGraph::Reconnect(IPin* ppin)
{
    return ReconnectEx(ppin, nullptr);
}

HRESULT CFilterGraph::ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt)
{
    if (!ppin)
        return E_POINTER;
    std::lock_guard op(m_opLock);
    ComPtr<IPin> peer;
    if (FAILED(ppin->ConnectedTo(peer.GetAddressOf())) || !peer)
        return VFW_E_NOT_CONNECTED;
    PIN_DIRECTION d;
    ppin->QueryDirection(&d);
    // Connect has to be called on the output pin, whichever end the caller named.
    IPin* out = d == PINDIR_OUTPUT ? ppin : peer.Get();
    IPin* in = d == PINDIR_OUTPUT ? peer.Get() : ppin;
    CMediaType current;
    // The type is read before the pins are parted, because a disconnected pin has no connection
    // type to give.
    out->ConnectionMediaType(&current);
    in->Disconnect();
    out->Disconnect();
    return out->Connect(in, pmt ? pmt : &current);
}

// ---- State ----
std::vector<ComPtr<IBaseFilter>> CFilterGraph::DownstreamFirst() const
{
    std::vector<ComPtr<IBaseFilter>> filters = FiltersSnapshot();
    // Depth is the longest way from a filter up to a source. In a chain of source, splitter,
    // decoder and renderer the depths are 0, 1, 2 and 3, and sorting them downwards puts the
    // renderer first. Receivers thus change state before the filters that feed them.
    std::map<IBaseFilter*, int> depth;
    std::function<int(IBaseFilter*, int)> depthOf = [&](IBaseFilter* f, int guard) -> int {
        // A filter reached by several paths is worked out once.
        if (auto it = depth.find(f); it != depth.end())
            return it->second;
        int d = 0;
        // The limit ends the recursion should the connections form a loop.
        if (guard < 32)
            for (const ComPtr<IPin>& in : PinsOf(f, PINDIR_INPUT)) {
                ComPtr<IPin> peer;
                if (SUCCEEDED(in->ConnectedTo(peer.GetAddressOf())) && peer)
                    if (ComPtr<IBaseFilter> up = OwnerOf(peer.Get()))
                        d = std::max(d, 1 + depthOf(up.Get(), guard + 1));
            }
        depth[f] = d;
        return d;
    };
    for (const auto& f : filters)
        depthOf(f.Get(), 0);
    // The stable sort keeps filters of equal depth in the order they were added.
    std::stable_sort(filters.begin(), filters.end(), [&](const auto& a, const auto& b) { return depth[a.Get()] > depth[b.Get()]; });
    return filters;
}

void CFilterGraph::EnsureClock()
{
    ComPtr<IReferenceClock> clock;
    {
        std::lock_guard lk(m_lock);
        // m_clockChosen with a null m_clock means the caller asked for no clock, and no default
        // may replace that choice.
        if (m_clock || m_clockChosen)
            return;
        // Attach takes over the new object's first reference without counting another.
        clock = m_clock = ComPtr<IReferenceClock>::Attach(new CSystemClock);
    }
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot())
        f->SetSyncSource(clock.Get());
}

REFERENCE_TIME CFilterGraph::ClockNow() const
{
    ComPtr<IReferenceClock> clock;
    {
        std::lock_guard lk(m_lock);
        clock = m_clock;
    }
    // Without a clock the time is 0.
    REFERENCE_TIME t = 0;
    if (clock)
        clock->GetTime(&t);
    return t;
}

FILTER_STATE CFilterGraph::StateNow() const
{
    std::lock_guard lk(m_lock);
    return m_state;
}

void CFilterGraph::ClearCompletion()
{
    std::lock_guard ev(m_evMutex);
    m_completion = 0;
    m_completedRenderers.clear();
    // A completion left from an earlier run must not end the next wait or reach the player.
    m_events.erase(std::remove_if(m_events.begin(), m_events.end(), [](const Event& e) { return e.code == EC_COMPLETE; }),
                   m_events.end());
    // Threads waiting on the condition look at the cleared state again.
    m_evCv.notify_all();
}

void CFilterGraph::BeginRun()
{
    // Counts filters, not pins: a renderer with several connected inputs counts once, and one with
    // none is left out.
    int renderers = 0;
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot()) {
        if (!IsRendererFilter(f.Get()))
            continue;
        for (const ComPtr<IPin>& in : PinsOf(f.Get(), PINDIR_INPUT))
            if (IsConnected(in.Get())) {
                ++renderers;
                break;
            }
    }
    // Called before the lock is taken here, since ClearCompletion locks m_evMutex itself.
    ClearCompletion();
    std::lock_guard ev(m_evMutex);
    m_renderers = renderers;
}

// Leaves m_state to the callers, which set it according to the result.
HRESULT CFilterGraph::ChangeState(FILTER_STATE target, REFERENCE_TIME tStart)
{
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& f : DownstreamFirst()) {
        HRESULT hr = S_OK;
        switch (target) {
        case State_Stopped:
            hr = f->Stop();
            break;
        case State_Paused:
            hr = f->Pause();
            break;
        case State_Running:
            hr = f->Run(tStart);
            break;
        }
        // The loop goes on after a failure, so the remaining filters still get the call; the first
        // error is the one returned. Success codes such as S_FALSE are reported as S_OK.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

HRESULT CFilterGraph::Pause()
{
    // Declared before the lock, so it is destroyed after m_opLock has been released.
    const WakeOnReturn wake {*this};
    std::lock_guard op(m_opLock);
    const FILTER_STATE from = StateNow();
    if (from == State_Paused)
        return S_OK;
    EnsureClock();
    // Only a start from stopped resets completion and counts the renderers; pausing a running
    // graph keeps what has been reported so far.
    if (from == State_Stopped)
        BeginRun();
    // ClockNow takes m_lock, so it is read before the block below. If the run began at clock
    // 1000000 and the clock now shows 51000000, the stream is 50000000 units in, which is five
    // seconds.
    const REFERENCE_TIME pausedStream = from == State_Stopped ? 0 : ClockNow();
    {
        std::lock_guard lk(m_lock);
        // The clock starts a moment after Run (samples are due from just ahead): a pause within
        // that moment leaves the stream where the run began, never before it.
        m_rtPausedStream = from == State_Stopped || !m_clock ? 0 : std::max(pausedStream - m_tStart, m_rtPausedStream);
    }
    const HRESULT hr = ChangeState(State_Paused, 0);
    if (FAILED(hr)) {
        // Some filters may have paused already, so the whole graph is stopped rather than left in
        // mixed states.
        ChangeState(State_Stopped, 0);
        std::lock_guard lk(m_lock);
        m_state = State_Stopped;
        return hr;
    }
    {
        std::lock_guard lk(m_lock);
        m_state = State_Paused;
    }
    {
        std::lock_guard ev(m_evMutex);
        m_running = false;
    }
    // Asks without waiting, and needs m_state set first because GetState reads it. S_FALSE tells
    // the caller that a filter is still on its way to paused or cannot cue.
    OAFilterState fs;
    return GetState(0, &fs) == S_OK ? S_OK : S_FALSE;
}

HRESULT CFilterGraph::Run()
{
    const WakeOnReturn wake {*this};
    std::lock_guard op(m_opLock);
    if (StateNow() == State_Running)
        return S_OK;
    EnsureClock();
    if (StateNow() == State_Stopped) {
        // Pause locks m_opLock again on this thread, so that mutex has to be recursive. Going
        // through paused lets the renderers cue before the clock time is fixed.
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // Pre-roll: the clock starts once each renderer holds the sample after its cue, so that
    // a decoder still warming its threads (the first seconds of a 4K file) is not behind from
    // the first frame on; bounded, as a source may be slow.
    const auto until = std::chrono::steady_clock::now() + kPrerollWait;
    // The one deadline applies to all renderers together, so several slow ones do not add up their
    // waits.
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot())
        if (auto* renderer = dynamic_cast<CBaseRenderer*>(f.Get()))
            renderer->WaitReadyToRun(until);
    // Samples are due from a moment just ahead, so the first ones are not late.
    const REFERENCE_TIME now = ClockNow();
    REFERENCE_TIME tStart = 0;
    {
        std::lock_guard lk(m_lock);
        // 100000 units are 10 ms. With the clock at 200000000 and a pause at 50000000, tStart
        // becomes 150100000, so stream time reaches 50000000 again exactly 10 ms from now. Without
        // a clock the start time is 0.
        tStart = m_tStart = m_clock ? now + 100000 - m_rtPausedStream : 0;
    }
    {
        std::lock_guard ev(m_evMutex);
        // Set before the filters run, because their threads may report while ChangeState is still
        // under way.
        m_running = true;
    }
    const HRESULT hr = ChangeState(State_Running, tStart);
    if (FAILED(hr)) {
        // As in Pause, one filter that cannot run brings the whole graph back to stopped, and
        // waiting threads are woken.
        ChangeState(State_Stopped, 0);
        {
            std::lock_guard lk(m_lock);
            m_state = State_Stopped;
        }
        std::lock_guard ev(m_evMutex);
        m_running = false;
        m_evCv.notify_all();
        return hr;
    }
    std::lock_guard lk(m_lock);
    m_state = State_Running;
    return S_OK;
}

// The start time passed in is ignored; Run works out its own from the clock and the paused
// position.
HRESULT CFilterGraph::Run(REFERENCE_TIME)
{
    return Run();
}

HRESULT CFilterGraph::Stop()
{
    const WakeOnReturn wake {*this};
    std::lock_guard op(m_opLock);
    if (StateNow() == State_Stopped)
        return S_OK;
    // Read before the filters stop and before the times it belongs to are reset below.
    const REFERENCE_TIME pos = CurrentPosition();
    {
        std::lock_guard ev(m_evMutex);
        m_running = false;
        // Waiters are woken before the filters are stopped, so they need not sit through the
        // transition.
        m_evCv.notify_all();
    }
    const HRESULT hr = ChangeState(State_Stopped, 0);
    // The next start resumes at the position reached.
    LONGLONG cur = pos;
    SeekSources(&cur, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    {
        std::lock_guard lk(m_lock);
        m_state = State_Stopped;
        // The position reached becomes the segment start and the paused stream time returns to 0,
        // so the next run counts stream time from there.
        m_rtSegStart = pos;
        m_rtPausedStream = 0;
    }
    ClearCompletion();
    return hr;
}

HRESULT CFilterGraph::StopWhenReady()
{
    OAFilterState fs;
    // Gives a pending transition up to one second and then stops whatever the outcome.
    GetState(1000, &fs);
    return Stop();
}

// Does not take m_opLock, so the state can be asked for while another thread is inside a
// transition. The value returned is the graph's own state; the filters only decide the result
// code.
HRESULT CFilterGraph::GetState(LONG msTimeout, OAFilterState* pfs)
{
    if (!pfs)
        return E_POINTER;
    FILTER_STATE state;
    std::vector<ComPtr<IBaseFilter>> filters;
    {
        std::lock_guard lk(m_lock);
        state = m_state;
        for (const Entry& e : m_filters)
            filters.push_back(e.filter);
    }
    *pfs = state;
    if (state == State_Stopped)
        return S_OK;
    using clock = std::chrono::steady_clock;
    const bool infinite = msTimeout < 0;
    // The filters share one deadline. Once it has passed, the remaining ones are asked with a
    // timeout of 0.
    const auto deadline = clock::now() + std::chrono::milliseconds(infinite ? 0 : msTimeout);
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& f : filters) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            FILTER_STATE fs;
            // An unlimited wait is cut into slices of 100 ms, so a change of the graph's state is
            // noticed between them.
            const HRESULT hr = f->GetState(DWORD(infinite ? 100 : std::max<long long>(left, 0)), &fs);
            if (hr == VFW_S_STATE_INTERMEDIATE && infinite) {
                std::lock_guard lk(m_lock);
                if (m_state == state)
                    continue;  // waits for the transition, or for the graph to change state
                return S_OK;
            }
            // An unfinished transition outranks a filter that cannot cue, whichever comes first,
            // and a failure ends the query at once.
            if (hr == VFW_S_STATE_INTERMEDIATE)
                result = VFW_S_STATE_INTERMEDIATE;
            else if (hr == VFW_S_CANT_CUE && result == S_OK)
                result = VFW_S_CANT_CUE;
            else if (FAILED(hr))
                return hr;
            break;
        }
    }
    return result;
}

HRESULT CFilterGraph::GetClassID(CLSID* pClassID)
{
    if (!pClassID)
        return E_POINTER;
    *pClassID = CLSID_FilterGraph;
    return S_OK;
}

HRESULT CFilterGraph::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State)
{
    OAFilterState fs = 0;
    // Clipping keeps INFINITE from turning into -1: it becomes 2147483647 ms, a finite wait of
    // about 24 days, and so does not enter the endless loop of the other overload.
    const HRESULT hr = GetState(LONG(std::min<DWORD>(dwMilliSecsTimeout, INT32_MAX)), &fs);
    if (State)
        *State = FILTER_STATE(fs);
    return hr;
}

HRESULT CFilterGraph::SetSyncSource(IReferenceClock* pClock)
{
    std::lock_guard op(m_opLock);
    {
        std::lock_guard lk(m_lock);
        if (m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        m_clock = pClock;
        // Set for a null clock as well, which is how a caller keeps EnsureClock from creating one.
        m_clockChosen = true;
    }
    // The filters are told after m_lock is released but still under m_opLock, so a start cannot
    // slip in between.
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot())
        f->SetSyncSource(pClock);
    return S_OK;
}

HRESULT CFilterGraph::GetSyncSource(IReferenceClock** pClock)
{
    if (!pClock)
        return E_POINTER;
    // The lock is held while the extra reference for the caller is taken, so the clock cannot be
    // replaced in the middle. Without a clock the caller gets null and S_OK.
    std::lock_guard lk(m_lock);
    *pClock = ComPtr<IReferenceClock>(m_clock).Detach();
    return S_OK;
}

HRESULT CFilterGraph::SetDefaultSyncSource()
{
    std::lock_guard op(m_opLock);
    {
        std::lock_guard lk(m_lock);
        if (m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        // Both fields have to be cleared, or EnsureClock would return without making a new clock.
        m_clockChosen = false;
        m_clock.Reset();
    }
    EnsureClock();
    return S_OK;
}

HRESULT CFilterGraph::SetSite(IUnknown* pUnkSite)
{
    // Stays null when no site is given or when the site lacks the callback interface; either way
    // the former site is dropped.
    ComPtr<IAMGraphBuilderCallback> site;
    if (pUnkSite)
        ComPtr<IUnknown>(pUnkSite).As(IID_IAMGraphBuilderCallback, site);
    std::lock_guard lk(m_lock);
    m_site = site;
    return S_OK;
}

HRESULT CFilterGraph::GetSite(REFIID riid, void** ppvSite)
{
    if (!ppvSite)
        return E_POINTER;
    *ppvSite = nullptr;
    ComPtr<IAMGraphBuilderCallback> site;
    {
        std::lock_guard lk(m_lock);
        site = m_site;
    }
    if (!site)
        return E_FAIL;
    // Called on a local reference after the lock is gone, so a site that calls back into the graph
    // does not meet a held m_lock.
    return site->QueryInterface(riid, ppvSite);
}
