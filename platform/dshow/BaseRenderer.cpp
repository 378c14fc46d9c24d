// The renderer base and the seeking that renderers and transforms pass upstream.
#include "BaseClasses.h"

#include <algorithm>
#include <chrono>

// ---- CPosPassThru ----
CPosPassThru::CPosPassThru(IUnknown* pOwner, IPin* pPin) : m_pOwner(pOwner), m_pPin(pPin) {}

// The pass-through is built on the first request and reused after that, so the filter and input of
// later calls don't replace those it was built with. The mutex keeps two threads that ask at once
// from building two.
HRESULT CSeekingPassThru::Query(CBaseFilter* filter, IPin* input, void** ppv)
{
    {
        std::lock_guard lk(m_mutex);
        if (!m_pPosition)
            m_pPosition = std::make_unique<CPosPassThru>(static_cast<IBaseFilter*>(filter), input);
    }
    *ppv = static_cast<IMediaSeeking*>(m_pPosition.get());
    // The reference is counted on the filter, because the filter's own helper owns the
    // pass-through through a unique_ptr.
    filter->AddRef();
    return S_OK;
}

HRESULT CPosPassThru::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // Seeking is the one interface answered here. The rest, IUnknown included, goes to the owning
    // filter, so a caller that compares identities sees the filter and not this helper.
    if (riid == IID_IMediaSeeking) {
        *ppv = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    return m_pOwner->QueryInterface(riid, ppv);
}

// Looks up the seeking interface of the pin connected upstream, afresh on each call, so a
// reconnected input needs no update here. The result is empty when the input is unconnected or its
// peer offers no seeking.
ComPtr<IMediaSeeking> CPosPassThru::Peer()
{
    ComPtr<IPin> peer;
    if (FAILED(m_pPin->ConnectedTo(peer.GetAddressOf())) || !peer)
        return {};
    ComPtr<IMediaSeeking> seek;
    peer.As(IID_IMediaSeeking, seek);
    return seek;
}

// Holds the upstream interface in a ComPtr for the length of the call and hands back its result
// unchanged. Without a seekable peer the answer is E_NOTIMPL, and output arguments are left
// untouched.
#define PASS_THRU(call)                      \
    do {                                     \
        ComPtr<IMediaSeeking> peer_ = Peer(); \
        return peer_ ? peer_->call : E_NOTIMPL; \
    } while (0)

HRESULT CPosPassThru::GetCapabilities(DWORD* p) { PASS_THRU(GetCapabilities(p)); }
HRESULT CPosPassThru::CheckCapabilities(DWORD* p) { PASS_THRU(CheckCapabilities(p)); }
HRESULT CPosPassThru::IsFormatSupported(const GUID* p) { PASS_THRU(IsFormatSupported(p)); }
HRESULT CPosPassThru::QueryPreferredFormat(GUID* p) { PASS_THRU(QueryPreferredFormat(p)); }
HRESULT CPosPassThru::GetTimeFormat(GUID* p) { PASS_THRU(GetTimeFormat(p)); }
HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* p) { PASS_THRU(IsUsingTimeFormat(p)); }
HRESULT CPosPassThru::SetTimeFormat(const GUID* p) { PASS_THRU(SetTimeFormat(p)); }
HRESULT CPosPassThru::GetDuration(LONGLONG* p) { PASS_THRU(GetDuration(p)); }
HRESULT CPosPassThru::GetStopPosition(LONGLONG* p) { PASS_THRU(GetStopPosition(p)); }
HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* p) { PASS_THRU(GetCurrentPosition(p)); }
HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf)
{
    PASS_THRU(ConvertTimeFormat(t, tf, s, sf));
}
HRESULT CPosPassThru::SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) { PASS_THRU(SetPositions(c, cf, s, sf)); }
HRESULT CPosPassThru::GetPositions(LONGLONG* c, LONGLONG* s) { PASS_THRU(GetPositions(c, s)); }
HRESULT CPosPassThru::GetAvailable(LONGLONG* e, LONGLONG* l) { PASS_THRU(GetAvailable(e, l)); }
HRESULT CPosPassThru::SetRate(double r) { PASS_THRU(SetRate(r)); }
HRESULT CPosPassThru::GetRate(double* r) { PASS_THRU(GetRate(r)); }
HRESULT CPosPassThru::GetPreroll(LONGLONG* p) { PASS_THRU(GetPreroll(p)); }
#undef PASS_THRU

// ---- CBaseRenderer ----
class CBaseRenderer::CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* r) : CBaseInputPin(r, &r->m_filterLock, QStringLiteral("In")), m_r(r) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return m_r->CheckMediaType(pmt); }
    // The renderer is asked first, so a type it refuses never reaches the pin base.
    HRESULT SetMediaType(const CMediaType* pmt) override
    {
        const HRESULT hr = m_r->SetMediaType(pmt);
        return FAILED(hr) ? hr : CBaseInputPin::SetMediaType(pmt);
    }
    // Only S_OK from the pin base lets the sample through to the renderer. S_FALSE counts as
    // success for SUCCEEDED(), hence the comparison with S_OK itself.
    HRESULT Receive(IMediaSample* s) override
    {
        const HRESULT hr = CBaseInputPin::Receive(s);
        if (hr != S_OK)
            return hr;
        return m_r->Receive(s);
    }
    HRESULT EndOfStream() override { return m_r->EndOfStream(); }
    // The pin base enters the flush first, then the renderer wakes a Receive that sleeps on its
    // condition variable. EndFlush goes in the reverse order, so the renderer's state is reset
    // before the pin base ends its flush.
    HRESULT BeginFlush() override
    {
        CBaseInputPin::BeginFlush();
        return m_r->BeginFlush();
    }
    HRESULT EndFlush() override
    {
        m_r->EndFlush();
        return CBaseInputPin::EndFlush();
    }

private:
    CBaseRenderer* m_r;
};

CBaseRenderer::CBaseRenderer(REFCLSID clsid, const QString& name)
    : CBaseFilter(name, &m_filterLock, clsid), m_pInputPin(std::make_unique<CRendererInputPin>(this))
{
}

CBaseRenderer::~CBaseRenderer() = default;

// Seeking goes to the helper bound to the input pin, which forwards it upstream. The renderer
// itself keeps no position to seek.
HRESULT CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMediaSeeking)
        return m_seeking.Query(this, m_pInputPin.get(), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CBaseRenderer::GetPin(int n)
{
    return n == 0 ? m_pInputPin.get() : nullptr;
}

// Marks the renderer stopped and wakes a waiting Receive, which then returns instead of waiting
// for its time. The lock is let go before OnStopStreaming and the base class run, so neither is
// called with m_renderMutex held.
HRESULT CBaseRenderer::Stop()
{
    {
        std::unique_lock lk(m_renderMutex);
        m_renderState = State_Stopped;
        m_bCued = m_bEOS = m_bCompleteSent = false;
        // INT64_MIN stands for "none" in these three: no ordinary sample end is at or below it,
        // and no step target is less than it, so the comparisons in Receive and StepPausedTo fall
        // through.
        m_rtStepTo = m_rtShownStart = m_rtShownEnd = INT64_MIN;
        m_cv.notify_all();
        // A sample being rendered finishes first; its callback is bounded by its own work.
        m_cv.wait_for(lk, std::chrono::seconds(5), [this] { return m_nInRender == 0; });
    }
    OnStopStreaming();
    return CBaseFilter::Stop();
}

HRESULT CBaseRenderer::Pause()
{
    // Read before the base class call, which changes the state. It tells a fresh start, where
    // everything is reset, from a pause out of running, where the picture stays.
    const bool wasStopped = IsStopped();
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    {
        std::lock_guard lk(m_renderMutex);
        if (wasStopped) {
            m_bCued = m_bEOS = m_bCompleteSent = false;
            m_rtLastRendered = -1;
            m_rtStepTo = m_rtShownStart = m_rtShownEnd = INT64_MIN;
            m_nRendered = 0;
            m_bShownInSegment = false;
        } else {
            // Paused from running, what is shown stays; but right after a seek, before its first
            // sample was due, the old segment's picture is gone: the next sample is the cue.
            m_bCued = m_bShownInSegment;
        }
        m_renderState = State_Paused;
        m_cv.notify_all();
    }
    // Called for a start from stopped only, with the lock released and the paused state already in
    // place.
    if (wasStopped)
        OnStreamStart();
    return hr;
}

// Keeps tStart as the clock time at which stream time zero is due, and drops a pending step
// target. If the stream ended during the pause, its completion was held back and is sent from
// here.
HRESULT CBaseRenderer::Run(REFERENCE_TIME tStart)
{
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr))
        return hr;
    bool complete = false;
    {
        std::lock_guard lk(m_renderMutex);
        m_renderState = State_Running;
        m_renderStart = tStart;
        m_rtStepTo = INT64_MIN;
        if (m_bEOS && !m_bCompleteSent) {
            m_bCompleteSent = true;
            complete = true;
        }
        m_cv.notify_all();
    }
    if (complete)
        NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    return hr;
}

// Waits up to dwMSecs for a pause to complete, which needs a cue sample or the end of the stream.
// An unconnected input has nothing to wait for. A timeout of 0 just polls; INFINITE is taken as
// 4294967295 ms, about 49.7 days.
HRESULT CBaseRenderer::GetState(DWORD dwMSecs, FILTER_STATE* State)
{
    if (!State)
        return E_POINTER;
    std::unique_lock lk(m_renderMutex);
    *State = m_renderState;
    if (m_renderState != State_Paused || !m_pInputPin->IsConnected())
        return S_OK;
    m_cv.wait_for(lk, std::chrono::milliseconds(dwMSecs), [this] {
        return m_bCued || m_bEOS || m_renderState != State_Paused;
    });
    *State = m_renderState;
    if (m_renderState == State_Paused && !m_bCued && !m_bEOS)
        return VFW_S_STATE_INTERMEDIATE;
    return S_OK;
}

// Holds the streaming thread until the sample may be let go. In a pause the first sample is shown
// at once as the cue, and a later one waits; when running, a sample waits for its time. The loop
// starts over after each wait or cue drawing, since state and flush may have changed meanwhile.
HRESULT CBaseRenderer::Receive(IMediaSample* pSample)
{
    using namespace std::chrono;
    REFERENCE_TIME st = 0, en = 0;
    const bool hasTime = SUCCEEDED(pSample->GetTime(&st, &en));
    const ComPtr<IReferenceClock> clock = Clock();
    const double rate = m_pInputPin->SegmentRate();
    bool rendered = false;
    HRESULT hr = S_OK;
    std::unique_lock lk(m_renderMutex);
    // Declared after the lock, so it runs while the lock is still held on every return.
    struct ReadyReset {
        bool& ready;
        ~ReadyReset() { ready = false; }
    } readyReset {m_bSampleReady};
    for (;;) {
        // Checked before all else, so a flush ends the call even for a sample already shown as the
        // cue.
        if (m_bFlushing)
            return S_FALSE;
        if (m_renderState == State_Stopped)
            return rendered ? S_OK : VFW_E_WRONG_STATE;
        if (m_renderState == State_Paused) {
            // Sample ends are exclusive: with a step target of 400000, a sample ending at 400000
            // is passed over, and one from 400000 to 800000 becomes the cue. A sample without
            // times is never passed over.
            if (!m_bCued && !rendered) {
                // Stepped over: let go of unseen.
                if (hasTime && en <= m_rtStepTo)
                    return S_OK;
                // The cue sample is shown while paused; the pause is complete with it.
                m_bCued = true;
                NoteShown(hasTime, st, en);
                // Raised before the lock is let go, so that Stop can see a drawing in progress and
                // wait for the count to return to 0.
                ++m_nInRender;
                lk.unlock();
                hr = DoRenderSample(pSample);
                lk.lock();
                --m_nInRender;
                rendered = true;
                ++m_nRendered;
                m_cv.notify_all();
                // A flush or a stop may have come while the lock was let go: look again.
                continue;
            }
            // A step let go of the sample shown: the next one is the cue.
            if (rendered && (!m_bCued || LetsGoOfTheCue()))
                return hr;
            // A sample gets here unrendered only when a cue is already in place, so it is the one
            // queued behind the cue. WaitReadyToRun waits for this flag, and ReadyReset clears it
            // when the call returns.
            if (!rendered && !m_bSampleReady) {
                m_bSampleReady = true;  // a run may start the clock
                m_cv.notify_all();
            }
            // Every change of state or flush notifies: a paused renderer sleeps until then.
            m_cv.wait(lk);
            continue;
        }
        // Running.
        if (rendered)
            return hr;
        // With no clock or no sample time there is nothing to wait for, and the sample is drawn at
        // once.
        if (!clock || !hasTime)
            break;
        REFERENCE_TIME now = 0;
        clock->GetTime(&now);
        // All in units of 100 ns. With a start of 50000000, a sample time of 20000000 and rate
        // 2.0, the sample is due at 60000000, less what RenderAhead() returns.
        const REFERENCE_TIME due = m_renderStart + REFERENCE_TIME(double(st) / rate) - RenderAhead();
        if (now >= due)
            break;
        // One wait lasts at most 1000000 units, or 100 ms, after which the clock is read again, as
        // it may not keep pace with the system's timer. Division by 10 gives microseconds: 250000
        // units become 25000. The minimum of 1 keeps a rest below 10 units from becoming a wait of
        // zero.
        const auto wait = std::min<REFERENCE_TIME>(due - now, 1000000);
        m_cv.wait_for(lk, microseconds(std::max<REFERENCE_TIME>(wait / 10, 1)));
    }
    NoteShown(hasTime, st, en);
    ++m_nInRender;
    lk.unlock();
    hr = DoRenderSample(pSample);
    lk.lock();
    --m_nInRender;
    ++m_nRendered;
    m_cv.notify_all();
    return hr;
}

// Waits until a renderer that lets go of its cue holds the next sample too. Returns false only
// when `until` passes first. End of stream, a flush or leaving the pause also end the wait, as no
// further sample need come then.
bool CBaseRenderer::WaitReadyToRun(std::chrono::steady_clock::time_point until)
{
    if (!LetsGoOfTheCue() || !m_pInputPin->IsConnected())
        return true;
    const CMediaType mt = m_pInputPin->CurrentMediaType();
    if (!(mt.majortype == MEDIATYPE_Video) && !(mt.majortype == MEDIATYPE_Audio))
        return true;
    std::unique_lock lk(m_renderMutex);
    return m_cv.wait_until(lk, until, [this] {
        return m_renderState != State_Paused || m_bFlushing || m_bEOS || m_bSampleReady;
    });
}

void CBaseRenderer::NoteShown(bool hasTime, REFERENCE_TIME st, REFERENCE_TIME en)
{
    // Noted before the lock is let go for the drawing: a step or a pause meanwhile must judge
    // by the picture being put up, not by the one before it.
    m_bShownInSegment = true;
    // The caller holds m_renderMutex. A sample without times leaves the previous interval as it
    // was.
    if (hasTime) {
        m_rtLastRendered = m_rtShownStart = st;
        m_rtShownEnd = en;
    }
}

// Moves a paused renderer forward to the sample at `until`. With 400000 to 800000 shown, 300000
// gives S_FALSE, 600000 is already on view and changes nothing, and 800000 drops the cue so that
// Receive takes the next fitting sample. GetState reports the pause as intermediate until that one
// arrives.
HRESULT CBaseRenderer::StepPausedTo(REFERENCE_TIME until)
{
    std::lock_guard lk(m_renderMutex);
    if (m_renderState != State_Paused || m_bFlushing || until < m_rtShownStart)
        return S_FALSE;
    // Nothing later comes, or the sample shown is the one at `until`.
    if (m_bEOS || (m_bCued && until < m_rtShownEnd))
        return S_OK;
    m_rtStepTo = until;
    m_bCued = false;
    m_cv.notify_all();
    return S_OK;
}

// While running, completion is reported at once; while paused, only m_bEOS is noted and Run
// reports it. m_bCompleteSent keeps it to one event until a flush or a restart clears the flag.
// The event goes out after the lock is released.
HRESULT CBaseRenderer::EndOfStream()
{
    bool complete = false;
    {
        std::lock_guard lk(m_renderMutex);
        if (m_bFlushing)
            return S_FALSE;
        if (m_renderState == State_Stopped)
            return VFW_E_WRONG_STATE;
        m_bEOS = true;
        if (m_renderState == State_Running && !m_bCompleteSent) {
            m_bCompleteSent = true;
            complete = true;
        }
        m_cv.notify_all();
    }
    if (complete)
        NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    return S_OK;
}

// The flag stays up until EndFlush, so samples arriving in between are turned away with S_FALSE. A
// drawing already in progress is not waited for.
HRESULT CBaseRenderer::BeginFlush()
{
    std::lock_guard lk(m_renderMutex);
    m_bFlushing = true;
    m_cv.notify_all();
    return S_OK;
}

// Forgets the end of stream, so data after a seek can complete again, and the cue, so a paused
// renderer shows the first new sample. The last rendered time and the count survive a flush.
HRESULT CBaseRenderer::EndFlush()
{
    std::lock_guard lk(m_renderMutex);
    m_bFlushing = false;
    m_bEOS = m_bCompleteSent = false;
    m_bCued = m_bShownInSegment = false;
    m_rtStepTo = m_rtShownStart = m_rtShownEnd = INT64_MIN;
    m_cv.notify_all();
    return S_OK;
}

// Reads -1 from a start out of stopped until the first sample with a time is shown.
REFERENCE_TIME CBaseRenderer::LastRenderedTime() const
{
    std::lock_guard lk(m_renderMutex);
    return m_rtLastRendered;
}

// Counts samples handed to DoRenderSample, cues included and whatever its result. Only a start
// from stopped sets it back to 0.
LONG CBaseRenderer::RenderedCount() const
{
    std::lock_guard lk(m_renderMutex);
    return m_nRendered;
}
