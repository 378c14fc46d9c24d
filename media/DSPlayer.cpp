#include "DSPlayer.h"

#include <QDebug>
#include <algorithm>
#include <chrono>

#include "platform/com/QueuedCall.h"
#include "platform/dshow/MediaEventWake.h"

namespace DSUtils {

CDSPlayer::CDSPlayer() : m_pOwnerContext(std::make_unique<QObject>())
{
    for (SdkUtils::CW32Event* e : {&m_evStart, &m_evPause, &m_evStop, &m_evQuit})
        e->SetHub(&m_pHub->cv, &m_pHub->mutex);
}

CDSPlayer::~CDSPlayer()
{
    StopThread();
}

void CDSPlayer::StopThread()
{
    std::unique_lock lk(m_threadMutex);
    if (!m_thread.joinable())
        return;
    m_evQuit.Set();
    if (!m_threadEndedCv.wait_for(lk, std::chrono::milliseconds(kQuitWaitMs), [this] { return m_bThreadEnded; })) {
        // A thread is never killed: it may hold the graph's locks. Its handlers are bounded, so
        // it reaches the Quit check; the failure to end in time is on record.
        qWarning("CDSPlayer: the player thread did not end within %d ms of Quit; waiting for it", int(kQuitWaitMs));
    }
    std::thread t = std::move(m_thread);
    lk.unlock();
    t.join();
}

bool CDSPlayer::HasThread() const
{
    std::lock_guard lk(m_threadMutex);
    return m_thread.joinable() && !m_bThreadEnded;
}

void CDSPlayer::MarkThreadEnded()
{
    std::lock_guard lk(m_threadMutex);
    m_bThreadEnded = true;
    m_threadEndedCv.notify_all();
}

HRESULT CDSPlayer::StartThread()
{
    std::unique_lock lk(m_threadMutex);
    if (m_thread.joinable()) {
        if (!m_bThreadEnded)
            return S_OK;
        std::thread old = std::move(m_thread);  // ended: reap it before the next one
        lk.unlock();
        old.join();
        lk.lock();
    }
    m_bThreadEnded = false;
    m_evQuit.Reset();  // a Quit left from an ended thread does not stop the next one
    try {
        m_thread = std::thread([this] {
            ThreadProcWrapper();
            MarkThreadEnded();
        });
    } catch (const std::system_error&) {
        m_bThreadEnded = true;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CDSPlayer::WaitForCompletion(SdkUtils::CW32Event& done)
{
    if (done.Wait(kCommandWaitMs))
        return S_OK;
    const HRESULT hr = LastError().GetHr();
    return hr < 0 ? hr : HRESULT(-1);
}

HRESULT CDSPlayer::Run(BOOL bAsync)
{
    m_evPause.Reset();
    m_evStop.Reset();
    // A completion an earlier command left behind must not answer this one.
    m_evStarted.Reset();
    // The command is posted before the thread exists: a thread that found nothing to do and no
    // graph would end at once and lose it.
    m_evStart.Set();
    const HRESULT hr = StartThread();
    return bAsync ? hr : WaitForCompletion(m_evStarted);
}

HRESULT CDSPlayer::Pause(BOOL bAsync)
{
    m_evStart.Reset();
    m_evStop.Reset();
    m_evPaused.Reset();
    m_evPause.Set();
    StartThread();
    return bAsync ? S_OK : WaitForCompletion(m_evPaused);
}

HRESULT CDSPlayer::Stop(BOOL bAsync)
{
    m_evStart.Reset();
    m_evPause.Reset();
    m_evStopped.Reset();
    m_evStop.Set();
    StartThread();
    return bAsync ? S_OK : WaitForCompletion(m_evStopped);
}

LONG CDSPlayer::GetGraphState(LONG msTimeout)
{
    // The wait for the graph happens outside the lock, so it holds up no other caller.
    const ComPtr<IMediaControl> mc = LockedMediaControl();
    if (!mc)
        return StateNoGraph;
    OAFilterState fs = 0;
    const HRESULT hr = mc->GetState(msTimeout, &fs);
    if (hr == S_OK)
        return LONG(fs);
    if (hr == VFW_S_STATE_INTERMEDIATE)
        return StateTransition;
    if (hr == VFW_S_CANT_CUE)
        return StateCantCue;
    return StateError;
}

bool CDSPlayer::WaitForOperationCompleted()
{
    // The graph's GetState blocks on its renderers' own notice of the cue: no polling here.
    const ComPtr<IMediaControl> mc = LockedMediaControl();
    OAFilterState fs;
    if (!mc || mc->GetState(kTransitionSteps * 100, &fs) != VFW_S_STATE_INTERMEDIATE)
        return true;
    qWarning("CDSPlayer: the graph stayed in transition for %d ms", kTransitionSteps * 100);
    return false;
}

LONG CDSPlayer::ReachedState() const
{
    std::lock_guard lk(m_reachedMutex);
    return m_lReached;
}

bool CDSPlayer::WaitForReachedState(LONG wanted, LONG msTimeout)
{
    std::unique_lock lk(m_reachedMutex);
    return m_reachedCv.wait_for(lk, std::chrono::milliseconds(msTimeout), [&] { return m_lReached == wanted; });
}

void CDSPlayer::PublishState(LONG state)
{
    {
        std::lock_guard lk(m_reachedMutex);
        m_lReached = state;
    }
    m_reachedCv.notify_all();
    OnStateReached(state);
}

void CDSPlayer::BeginSettle()
{
    m_bSettling = true;
    m_settleDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTransitionSteps * 100);
}

void CDSPlayer::SettleWait(LONG ms)
{
    // Slices keep a command that comes meanwhile from waiting for the whole cue.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_settleDeadline - std::chrono::steady_clock::now());
    const LONG slice = LONG(std::clamp<long long>(left.count(), 0, std::min<LONG>(ms, kSettleSliceMs)));
    // Settled: the loop's state check that follows publishes the state reached.
    if (GetGraphState(slice) != StateTransition)
        m_bSettling = false;
    else if (std::chrono::steady_clock::now() >= m_settleDeadline) {
        m_bSettling = false;
        qWarning("CDSPlayer: the graph stayed in transition for %d ms", kTransitionSteps * 100);
    }
}

void CDSPlayer::SetError(HRESULT hr, const char16_t* text)
{
    m_hrThread = hr;
    std::lock_guard lk(m_errorMutex);
    m_Error.Set(text, hr);
}

SdkUtils::CExc CDSPlayer::LastError() const
{
    std::lock_guard lk(m_errorMutex);
    return m_Error;
}

void CDSPlayer::PostToOwnerThread(std::function<void()> fn)
{
    PostQueuedCall(m_pOwnerContext.get(), std::move(fn));
}

HRESULT CDSPlayer::OnStart()
{
    m_evStarted.Reset();
    if (!m_bCreated)
        return E_FAIL;
    SdkUtils::CW32AutoLock lock(m_PlayerLock);
    const ComPtr<IMediaControl> mc = LockedMediaControl();
    if (!mc)
        return E_FAIL;
    LONG running = StateRunning;
    if (GetGraphState(0) != StateRunning) {
        LONG old = m_lState;
        OnStateChanged(&old, &running);
    }
    m_lState = StateRunning;
    const HRESULT hr = mc->Run();
    if (FAILED(hr)) {
        SetError(hr, u"CDSPlayer::OnStart()");
        LONG old = m_lState, now = GetGraphState(0);
        OnStateChanged(&old, &now);
        m_lState = StateError;
    } else {
        if (GetGraphState(0) != StateRunning) {
            LONG old = m_lState;
            OnStateChanged(&old, &running);
        }
        m_lState = StateRunning;
        m_bSettling = false;
        m_evStarted.Set();
        PublishState(StateRunning);
    }
    return hr;
}

HRESULT CDSPlayer::OnPause()
{
    SdkUtils::CW32AutoLock lock(m_PlayerLock);
    m_evPaused.Reset();
    if (GetGraphState(0) != StateTransition) {
        LONG old = m_lState, now = StateTransition;
        OnStateChanged(&old, &now);
    }
    const ComPtr<IMediaControl> mc = LockedMediaControl();
    const HRESULT hr = mc ? mc->Pause() : E_FAIL;
    if (SUCCEEDED(hr)) {
        m_lState = StateTransition;  // the settle wait publishes the state reached
        BeginSettle();
        m_evPaused.Set();
    } else {
        SetError(hr, u"CDSPlayer::OnPause()");
        LONG old = m_lState, now = GetGraphState(0);
        OnStateChanged(&old, &now);
        m_lState = StateError;
    }
    return hr;
}

HRESULT CDSPlayer::OnStop()
{
    SdkUtils::CW32AutoLock lock(m_PlayerLock);
    m_evStopped.Reset();
    const ComPtr<IMediaControl> mc = LockedMediaControl();
    const HRESULT hr = mc ? mc->Stop() : E_FAIL;
    if (SUCCEEDED(hr)) {
        LONG old = m_lState, now = StateStopped;
        if (old != now) {
            OnStateChanged(&old, &now);
            m_lState = now;
        }
        m_bSettling = false;
        m_evStopped.Set();
        PublishState(StateStopped);
    } else
        SetError(hr, u"CDSPlayer::OnStop()");
    return hr;
}

HRESULT CDSPlayer::OnComplete()
{
    // Asynchronous: a synchronous stop from the player thread would wait for itself.
    SdkUtils::CW32AutoLock lock(m_PlayerLock);
    Stop(TRUE);
    return S_OK;
}

HRESULT CDSPlayer::ThreadProcWrapper()
{
    try {
        return PlayerThreadProc();
    } catch (...) {
        m_hrThread = E_FAIL;
        return E_FAIL;
    }
}

bool CDSPlayer::CommandPending()
{
    return m_evStart.IsSet() || m_evPause.IsSet() || m_evStop.IsSet() || m_evQuit.IsSet();
}

void CDSPlayer::Reset()
{
    CDSCustomGraph::Reset();
    WakeLoop();
}

void CDSPlayer::WakeLoop()
{
    {
        std::lock_guard lk(m_pHub->mutex);
        m_pHub->woken = true;
    }
    m_pHub->cv.notify_all();
}

bool CDSPlayer::InstallGraphWake()
{
    const ComPtr<IMediaControl> mc = LockedMediaControl();
    ComPtr<IMediaEventWake> waker;
    if (!mc || FAILED(mc->QueryInterface(IID_IMediaEventWake, reinterpret_cast<void**>(waker.GetAddressOf()))) || !waker)
        return false;
    // The hub, not the player: the graph may outlive it.
    waker->SetEventWake([hub = m_pHub] {
        {
            std::lock_guard lk(hub->mutex);
            hub->woken = true;
        }
        hub->cv.notify_all();
    });
    return true;
}

void CDSPlayer::IdleWait(LONG ms)
{
    if (m_bSettling && !CommandPending())
        return SettleWait(ms);
    // Playing or in transition the loop looks again after ms; at rest only when told.
    const LONG state = m_lState;
    const bool atRest = (state == StatePaused || state == StateStopped) && !m_bSettling && InstallGraphWake();
    Hub& hub = *m_pHub;
    std::unique_lock lk(hub.mutex);
    const auto ready = [this, &hub] { return hub.woken || CommandPending(); };
    if (atRest)
        hub.cv.wait(lk, ready);
    else
        hub.cv.wait_for(lk, std::chrono::milliseconds(ms), ready);
    hub.woken = false;
}

HRESULT CDSPlayer::ProcessGraphEvent()
{
    LONG code = 0;
    if (SUCCEEDED(GetGraphEvent(&code, 0))) {
        if (code == EC_COMPLETE)
            return OnComplete();
        if (code == EC_FULLSCREEN_LOST)
            return OnFullScreenLost();
    }
    // Idle: wakes early for a command, so commands are picked up at once.
    IdleWait(100);
    return S_OK;
}

HRESULT CDSPlayer::CloseThreadHandle()
{
    return S_OK;  // the owner joins the thread
}

HRESULT CDSPlayer::PlayerThreadProc()
{
    HRESULT result = S_OK;
    try {
        result = OnThreadStart();
        while (SUCCEEDED(result)) {
            if (m_evStart.TryWait()) {
                result = OnStart();
            } else if (m_evPause.TryWait()) {
                result = OnPause();
            } else if (m_evStop.TryWait()) {
                result = OnStop();
            } else if (m_evQuit.TryWait()) {
                break;
            } else {
                const bool settling = m_bSettling;
                result = ProcessGraphEvent();
                LONG now = GetGraphState(0);
                LONG old = m_lState;
                const bool changed = now != old;
                if (changed) {
                    OnStateChanged(&old, &now);
                    m_lState = now;
                }
                // A change the graph made on its own (a seek's cue, a stop from outside), or the
                // end of a command's settle wait: the cue may have ended after the settle wait
                // looked and before the look above, which then saw no change.
                if ((changed || settling) && now != StateTransition && !m_bSettling)
                    PublishState(now);
                if (now == StateNoGraph)
                    break;
            }
        }
        m_hrThread = result;
    } catch (SdkUtils::CExc& e) {
        m_hrThread = e.GetHr();
        std::lock_guard lk(m_errorMutex);
        m_Error = e;
    } catch (...) {
        SetError(E_FAIL, u"CDSPlayer::PlayerThreadProc() Unexpected error.");
    }
    if (FAILED(m_hrThread.load())) {
        SdkUtils::CExc error = LastError();
        OnError(error);
    }
    CloseThreadHandle();
    return m_hrThread;
}

} // namespace DSUtils
