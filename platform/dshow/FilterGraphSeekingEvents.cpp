/*
 * Moves the graph's position through its source filters and turns what filters report into events.
 * The position is computed from the segment start, the stream time and the rate, so a seek resets
 * the first two together. SetPositions first tries StepPaused; otherwise it pauses a running
 * graph, seeks the sources and runs it again. Notify gathers the renderers' completions into one
 * event, which serves both GetEvent and WaitForCompletion. The recorded completion links the two
 * halves: after EC_COMPLETE the position reads as the stop position, and StepPaused declines.
 */
#include "FilterGraph.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "FilterGraphDetail.h"
#include "FilterRegistry.h"

using namespace GraphDetail;

namespace {
// Atomic because Notify may read it on a streaming thread while it is being installed. Notify
// loads it once, so the pointer it tests is the one it calls.
std::atomic<GraphNotifyPoster> g_notifyPoster {nullptr};
}

void SetGraphNotifyPoster(GraphNotifyPoster poster)
{
    g_notifyPoster = poster;
}

// ---- Seeking ----
std::vector<ComPtr<IMediaSeeking>> CFilterGraph::Seekers() const
{
    std::vector<ComPtr<IMediaSeeking>> out;
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot()) {
        // Filters that do not flag themselves as sources are passed over even if they offer
        // IMediaSeeking; with no flagged seeker, SetPositions answers E_NOTIMPL.
        if (!(MiscFlags(f.Get()) & AM_FILTER_MISC_FLAGS_IS_SOURCE))
            continue;
        ComPtr<IMediaSeeking> s;
        if (SUCCEEDED(f.As(IID_IMediaSeeking, s)) && s)
            out.push_back(s);
    }
    return out;
}

HRESULT CFilterGraph::SeekSources(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf)
{
    HRESULT result = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& seek : Seekers()) {
        LONGLONG cc = c ? *c : 0, ss = s ? *s : 0;
        const HRESULT hr = seek->SetPositions(c ? &cc : nullptr, cf, s ? &ss : nullptr, sf);
        // A failure outlasts later successes, except E_NOTIMPL, which the next answer replaces:
        // S_OK, E_FAIL, S_OK gives E_FAIL, while E_NOTIMPL, S_OK gives S_OK.
        if (result == E_NOTIMPL || FAILED(hr))
            result = hr;
    }
    return result;
}

REFERENCE_TIME CFilterGraph::CurrentPosition()
{
    LONGLONG stop = 0, duration = 0;
    GetStopPosition(&stop);
    GetDuration(&duration);
    if (stop <= 0)
        stop = duration;
    {
        std::lock_guard ev(m_evMutex);
        if (m_completion == EC_COMPLETE)
            return stop;
    }
    const REFERENCE_TIME now = ClockNow();
    REFERENCE_TIME pos = 0;
    bool clocked = false;
    {
        std::lock_guard lk(m_lock);
        pos = m_rtSegStart;
        if (m_state == State_Stopped)
            return pos;
        if (m_clock) {
            // Running, the stream time stands where the run began until the clock gets there.
            const REFERENCE_TIME stream = m_state == State_Running ? std::max(now - m_tStart, m_rtPausedStream) : m_rtPausedStream;
            // Times are in units of 100 ns: segment start 100000000, stream time 20000000 and rate
            // 1.5 give 130000000, or 13 seconds.
            pos = m_rtSegStart + REFERENCE_TIME(double(std::max<REFERENCE_TIME>(stream, 0)) * m_dRate);
            clocked = true;
        }
    }
    if (!clocked) {
        for (const ComPtr<IMediaSeeking>& s : Seekers()) {
            LONGLONG p = 0;
            if (SUCCEEDED(s->GetCurrentPosition(&p)))
                pos = std::max<REFERENCE_TIME>(pos, p);
        }
    }
    // The clock runs on past the end of the data, so a known stop position caps the result.
    return stop > 0 ? std::min<REFERENCE_TIME>(pos, stop) : pos;
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* p)
{
    if (!p)
        return E_POINTER;
    *p = CurrentPosition();
    return S_OK;
}

bool CFilterGraph::StepPaused(REFERENCE_TIME target)
{
    REFERENCE_TIME segStart = 0, shown = 0;
    {
        std::lock_guard lk(m_lock);
        // Without a clock the position does not come from the paused stream time. The rate must be
        // 1.0 because the target becomes a stream time below by subtraction alone.
        if (m_state != State_Paused || !m_clock || m_dRate != 1.0)
            return false;
        segStart = m_rtSegStart;
        shown = m_rtSegStart + m_rtPausedStream;
    }
    {
        std::lock_guard ev(m_evMutex);
        if (m_completion != 0)
            return false;  // the streams ended: only a seek brings pictures again
    }
    // The position shown again is a seek: it presents the picture anew.
    if (target <= shown || target - shown > kStepAhead)
        return false;
    // held keeps the filters referenced while the raw renderer pointers are in use, as the
    // snapshot they came from ends with the loop.
    std::vector<CBaseRenderer*> renderers;
    std::vector<ComPtr<IBaseFilter>> held;
    for (const ComPtr<IBaseFilter>& f : FiltersSnapshot()) {
        if (!IsRendererFilter(f.Get()))
            continue;
        bool connected = false;
        for (const ComPtr<IPin>& in : PinsOf(f.Get(), PINDIR_INPUT))
            connected = connected || IsConnected(in.Get());
        if (!connected)
            continue;
        auto* r = dynamic_cast<CBaseRenderer*>(f.Get());
        if (!r)
            return false;  // a renderer of another kind knows no step
        renderers.push_back(r);
        held.push_back(f);
    }
    if (renderers.empty())
        return false;
    // A renderer that refuses leaves the rest to the seek, whose flush undoes any step taken.
    for (CBaseRenderer* r : renderers)
        if (r->StepPausedTo(target - segStart) != S_OK)
            return false;
    std::lock_guard lk(m_lock);
    // CurrentPosition now answers the target. With segment start 100000000 and paused stream time
    // 20000000, a target of 123000000 is 3000000 ahead, within kStepAhead, and the stream time
    // becomes 23000000.
    m_rtPausedStream = target - segStart;
    return true;
}

HRESULT CFilterGraph::SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf)
{
    const WakeOnReturn wake {*this};
    std::lock_guard op(m_opLock);
    if (Seekers().empty())
        return E_NOTIMPL;
    const DWORD cpos = cf & AM_SEEKING_PositioningBitsMask;
    LONGLONG target = 0;
    if (cpos == AM_SEEKING_AbsolutePositioning && c)
        target = *c;
    else if (cpos == AM_SEEKING_RelativePositioning && c)
        target = CurrentPosition() + *c;
    // A step leaves the sources alone, so it is tried only when no new stop position has to reach
    // them.
    if (cpos != AM_SEEKING_NoPositioning && (sf & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_NoPositioning
        && StepPaused(target)) {
        if (c && (cf & AM_SEEKING_ReturnTime))
            *c = target;
        return S_OK;
    }
    const FILTER_STATE state = StateNow();
    if (cpos != AM_SEEKING_NoPositioning && state == State_Running) {
        // Pause, flush and seek the sources, then run again from the new position.
        ChangeState(State_Paused, 0);
    }
    LONGLONG cur = target;
    // The sources get an absolute position even for a relative request: at 50000000, a move of
    // -20000000 is sent as 30000000. A source's own read position can be ahead of what is shown.
    const HRESULT hr = SeekSources(cpos != AM_SEEKING_NoPositioning ? &cur : nullptr,
                                   cpos != AM_SEEKING_NoPositioning ? (AM_SEEKING_AbsolutePositioning | (cf & ~AM_SEEKING_PositioningBitsMask)) : 0,
                                   s, sf);
    if (cpos != AM_SEEKING_NoPositioning) {
        LONGLONG actual = target;
        for (const ComPtr<IMediaSeeking>& seek : Seekers()) {
            LONGLONG a = 0, b = 0;
            // In a stopped graph the first seeker's own position becomes the segment start, as a
            // source may settle elsewhere than asked. Paused or running, the target is used.
            if (SUCCEEDED(seek->GetPositions(nullptr, &b)) && state == State_Stopped && SUCCEEDED(seek->GetCurrentPosition(&a)))
                actual = a;
            break;
        }
        {
            std::lock_guard lk(m_lock);
            m_rtSegStart = actual;
            m_rtPausedStream = 0;
        }
        // Completions from before the seek must not count for what plays now; while EC_COMPLETE
        // stood, CurrentPosition would keep answering the stop position.
        if (state != State_Stopped)
            BeginRun();
        else
            ClearCompletion();
        if (c && (cf & AM_SEEKING_ReturnTime))
            *c = actual;
    } else if ((sf & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning) {
        std::lock_guard ev(m_evMutex);
        if (m_completion == EC_COMPLETE)
            m_completion = 0;
    }
    if (s && (sf & AM_SEEKING_ReturnTime))
        GetStopPosition(s);
    if (cpos != AM_SEEKING_NoPositioning && state == State_Running) {
        const REFERENCE_TIME now = ClockNow();
        REFERENCE_TIME tStart = 0;
        {
            std::lock_guard lk(m_lock);
            // 100000 is 10 ms, so the run starts slightly in the future. Until then now - m_tStart
            // is negative, and CurrentPosition uses the paused stream time of 0 instead.
            tStart = m_tStart = m_clock ? now + 100000 : 0;
        }
        ChangeState(State_Running, tStart);
    }
    return hr;
}

// The longest answer of the seekers that give one.
HRESULT CFilterGraph::LongestOfSeekers(HRESULT (IMediaSeeking::*get)(LONGLONG*), LONGLONG* p) const
{
    if (!p)
        return E_POINTER;
    *p = 0;
    HRESULT result = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& s : Seekers()) {
        LONGLONG d = 0;
        if (SUCCEEDED(((*s).*get)(&d))) {
            *p = std::max(*p, d);
            result = S_OK;
        }
    }
    return result;
}

HRESULT CFilterGraph::GetDuration(LONGLONG* p)
{
    return LongestOfSeekers(&IMediaSeeking::GetDuration, p);
}

HRESULT CFilterGraph::GetStopPosition(LONGLONG* p)
{
    return LongestOfSeekers(&IMediaSeeking::GetStopPosition, p);
}

HRESULT CFilterGraph::GetAvailable(LONGLONG* e, LONGLONG* l)
{
    if (e)
        *e = 0;
    LONGLONG d = 0;
    const HRESULT hr = GetDuration(&d);
    if (l)
        *l = d;
    return hr;
}

HRESULT CFilterGraph::SetRate(double r)
{
    if (r <= 0)
        return E_INVALIDARG;
    std::lock_guard op(m_opLock);
    HRESULT hr = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& s : Seekers())
        hr = s->SetRate(r);
    if (FAILED(hr))
        return hr;
    // The new rate travels with a new segment from the current position.
    LONGLONG cur = CurrentPosition();
    {
        // The position was read above at the old rate. After 10 seconds of stream time at rate 1
        // it is 10 seconds; read after a change to 2, it would jump to 20.
        std::lock_guard lk(m_lock);
        m_dRate = r;
    }
    if (StateNow() != State_Stopped)
        SetPositions(&cur, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    return S_OK;
}

HRESULT CFilterGraph::GetRate(double* r)
{
    return CopyOut(r, m_lock, m_dRate);
}

HRESULT CFilterGraph::GetCapabilities(DWORD* p)
{
    if (!p)
        return E_POINTER;
    *p = 0;
    const auto seekers = Seekers();
    if (seekers.empty())
        return E_NOTIMPL;
    // Starts with every bit set, and each seeker takes away what it does not report: 0x7 and 0x5
    // leave 0x5.
    DWORD caps = ~DWORD(0);
    for (const auto& s : seekers) {
        DWORD c = 0;
        s->GetCapabilities(&c);
        caps &= c;
    }
    *p = caps;
    return S_OK;
}

// ---- Events ----
namespace {
bool EndsRun(LONG code)
{
    // PushEvent spares these codes when it makes room, and Notify records them as the completion,
    // so WaitForCompletion can return EC_STREAM_ERROR_STOPPED as well.
    return code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT || code == EC_STREAM_ERROR_STOPPED;
}
} // namespace

void CFilterGraph::PushEvent(const Event& e)
{
    // Nobody may be reading the events: the queue stays bounded, and what ends a run is kept
    // over what merely reports.
    if (m_events.size() >= kMaxEvents) {
        // The oldest event that ends no run goes, wherever it stands in the queue. If each queued
        // event ends a run, the front one goes.
        auto drop = std::find_if(m_events.begin(), m_events.end(), [](const Event& q) { return !EndsRun(q.code); });
        m_events.erase(drop != m_events.end() ? drop : m_events.begin());
    }
    m_events.push_back(e);
}

HRESULT CFilterGraph::Notify(LONG code, LONG_PTR p1, LONG_PTR p2)
{
    OAHWND window = 0;
    LONG msg = 0;
    LONG_PTR data = 0;
    {
        std::lock_guard ev(m_evMutex);
        if (code == EC_COMPLETE && m_defaultComplete) {
            // One completion for the graph once every renderer has finished.
            if (m_completion != 0)
                return S_OK;
            // The set counts repeated reports with the same p2 once. With m_renderers at 2, the
            // first report returns silently and the second queues one EC_COMPLETE. The max asks
            // for one report even when no renderer was counted.
            m_completedRenderers.insert(p2);
            if (int(m_completedRenderers.size()) < std::max(m_renderers, 1))
                return S_OK;
            PushEvent({EC_COMPLETE, S_OK, 0});
            m_completion = EC_COMPLETE;
        } else {
            // After CancelDefaultHandling, EC_COMPLETE is queued here with its own parameters but
            // not recorded, so WaitForCompletion does not end on it. Of several other codes that
            // end a run, the first is kept.
            PushEvent({code, p1, p2});
            if (code != EC_COMPLETE && EndsRun(code) && m_completion == 0)
                m_completion = code;
        }
        // GetEvent and WaitForCompletion share this condition, so waking a single thread could
        // pick the wrong waiter.
        m_evCv.notify_all();
        if (!m_notifyFlags) {
            window = m_notifyWindow;
            msg = m_notifyMsg;
            data = m_notifyData;
        }
    }
    // Posted, never sent, and outside the event lock: the window reads the event with GetEvent.
    if (const GraphNotifyPoster post = g_notifyPoster.load(); post && window)
        post(window, msg, data);
    Wake();
    return S_OK;
}

void CFilterGraph::SetEventWake(std::function<void()> wake)
{
    std::lock_guard ev(m_evMutex);
    m_wake = std::move(wake);
}

void CFilterGraph::Wake()
{
    std::function<void()> wake;
    {
        std::lock_guard ev(m_evMutex);
        // Calling a copy without the lock lets the callback use GetEvent, and keeps it alive if
        // SetEventWake replaces it meanwhile.
        wake = m_wake;
    }
    if (wake)
        wake();
}

HRESULT CFilterGraph::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout)
{
    if (!lEventCode || !lParam1 || !lParam2)
        return E_POINTER;
    *lEventCode = 0;
    *lParam1 = *lParam2 = 0;
    std::unique_lock ev(m_evMutex);
    const auto ready = [&] { return !m_events.empty(); };
    // A negative timeout waits without limit and 0 only looks. On E_ABORT the outputs keep the
    // zeros set above.
    if (msTimeout < 0)
        m_evCv.wait(ev, ready);
    else if (!m_evCv.wait_for(ev, std::chrono::milliseconds(msTimeout), ready))
        return E_ABORT;
    const Event e = m_events.front();
    m_events.pop_front();
    *lEventCode = e.code;
    *lParam1 = e.p1;
    *lParam2 = e.p2;
    return S_OK;
}

HRESULT CFilterGraph::WaitForCompletion(LONG msTimeout, LONG* pEvCode)
{
    if (!pEvCode)
        return E_POINTER;
    *pEvCode = 0;
    std::unique_lock ev(m_evMutex);
    if (!m_running && m_completion == 0)
        return VFW_E_WRONG_STATE;
    // Ends at completion of this run, or when the graph stops (then nothing completed).
    const auto done = [&] { return m_completion != 0 || !m_running; };
    if (msTimeout < 0)
        m_evCv.wait(ev, done);
    else if (!m_evCv.wait_for(ev, std::chrono::milliseconds(msTimeout), done))
        return E_ABORT;
    if (m_completion == 0)
        return VFW_E_WRONG_STATE;
    *pEvCode = m_completion;
    // Reads the recorded completion and takes nothing from the queue, so GetEvent can still
    // deliver the event itself.
    return S_OK;
}

HRESULT CFilterGraph::CancelDefaultHandling(LONG lEvCode)
{
    std::lock_guard ev(m_evMutex);
    if (lEvCode == EC_COMPLETE)
        m_defaultComplete = false;
    return S_OK;
}

HRESULT CFilterGraph::RestoreDefaultHandling(LONG lEvCode)
{
    std::lock_guard ev(m_evMutex);
    // Completions reported while default handling was off were not added to m_completedRenderers,
    // so they do not count now.
    if (lEvCode == EC_COMPLETE)
        m_defaultComplete = true;
    return S_OK;
}

HRESULT CFilterGraph::SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData)
{
    std::lock_guard ev(m_evMutex);
    // Set under one lock so that Notify reads a matching set; window 0 turns the messages off.
    m_notifyWindow = hwnd;
    m_notifyMsg = lMsg;
    m_notifyData = lInstanceData;
    return S_OK;
}

HRESULT CFilterGraph::SetNotifyFlags(LONG lNoNotifyFlags)
{
    std::lock_guard ev(m_evMutex);
    m_notifyFlags = lNoNotifyFlags;
    return S_OK;
}

HRESULT CFilterGraph::GetNotifyFlags(LONG* p)
{
    return CopyOut(p, m_evMutex, m_notifyFlags);
}
