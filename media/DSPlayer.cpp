#include "DSPlayer.h"

#include <QDebug>
#include <algorithm>
#include <chrono>

#include "platform/com/QueuedCall.h"
#include "platform/dshow/MediaEventWake.h"

namespace DSUtils {

CDSPlayer::CDSPlayer() : m_pOwnerContext(std::make_unique<QObject>()) {}

CDSPlayer::~CDSPlayer()
{
    StopThread();
}

void CDSPlayer::StopThread()
{
    std::unique_lock lk(m_threadMutex);
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard hub(m_pHub->mutex);
        m_pHub->quit = true;
    }
    m_pHub->cv.notify_all();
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

bool CDSPlayer::IsPlayerThread() const
{
    std::lock_guard lk(m_threadMutex);
    return m_playerThreadId == std::this_thread::get_id();
}

void CDSPlayer::MarkThreadEnded()
{
    std::lock_guard lk(m_threadMutex);
    m_bThreadEnded = true;
    m_playerThreadId = {};
    m_threadEndedCv.notify_all();
}

HRESULT CDSPlayer::StartThread()
{
    std::unique_lock lk(m_threadMutex);
    if (m_thread.joinable()) {
        // The caller claimed the queue: the old thread has left it and is ending.
        std::thread old = std::move(m_thread);
        lk.unlock();
        old.join();
        lk.lock();
    }
    m_bThreadEnded = false;
    {
        std::lock_guard hub(m_pHub->mutex);
        m_pHub->quit = false;  // a Quit left from an ended thread does not stop the next one
    }
    try {
        m_thread = std::thread([this] {
            ThreadProcWrapper();
            MarkThreadEnded();
        });
        m_playerThreadId = m_thread.get_id();
    } catch (const std::system_error&) {
        m_bThreadEnded = true;
        std::lock_guard hub(m_pHub->mutex);
        m_pHub->running = false;
        return E_FAIL;
    }
    return S_OK;
}

uint64_t CDSPlayer::Post(std::function<HRESULT()> fn, CommandKind kind)
{
    return PostCommand(std::move(fn), kind, nullptr);
}

uint64_t CDSPlayer::PostCommand(std::function<HRESULT()> fn, CommandKind kind, std::shared_ptr<HRESULT> result)
{
    if (IsPlayerThread()) {
        // A handler's own command (the end of the stream stops the graph): nothing is queued
        // ahead of the one being served that it could overtake.
        fn();
        return m_nServing;
    }
    Hub& hub = *m_pHub;
    uint64_t n = 0;
    bool start = false;
    {
        std::lock_guard lk(hub.mutex);
        n = ++hub.asked;
        QueuedCommand command {n, kind, std::move(fn), {}};
        if (result)
            command.results.push_back(std::move(result));
        if (kind == CommandKind::Seek && !hub.queue.empty() && hub.queue.back().kind == CommandKind::Seek) {
            // Only the newer seek runs; the older one's waiters learn its outcome.
            QueuedCommand& older = hub.queue.back();
            command.results.insert(command.results.end(), older.results.begin(), older.results.end());
            older = std::move(command);
        } else {
            hub.queue.push_back(std::move(command));
        }
        start = !std::exchange(hub.running, true);
    }
    hub.cv.notify_all();
    if (start)
        StartThread();
    return n;
}

HRESULT CDSPlayer::Command(std::function<HRESULT()> fn, BOOL bAsync, CommandKind kind, bool settle)
{
    if (IsPlayerThread())
        return fn();
    // Set when served: by this command, or by the newer seek that took its place.
    const auto result = std::make_shared<HRESULT>(S_OK);
    const uint64_t n = PostCommand(std::move(fn), kind, result);
    if (bAsync || IsOwnerThread())
        return S_OK;
    if (!(settle ? WaitForSettled(n, kCommandWaitMs) : WaitForServed(n, kCommandWaitMs))) {
        const HRESULT hr = LastError().GetHr();
        return hr < 0 ? hr : HRESULT(-1);
    }
    std::lock_guard lk(m_reachedMutex);
    return *result;
}

uint64_t CDSPlayer::LastAsked() const
{
    std::lock_guard lk(m_pHub->mutex);
    return m_pHub->asked;
}

uint64_t CDSPlayer::LastServed() const
{
    std::lock_guard lk(m_reachedMutex);
    return m_nServed;
}

uint64_t CDSPlayer::LastSettled() const
{
    std::lock_guard lk(m_reachedMutex);
    return m_nSettled;
}

void CDSPlayer::NoteWait()
{
    if (IsOwnerThread())
        ++m_nOwnerWaits;
}

template <class Pred>
bool CDSPlayer::WaitPublished(LONG msTimeout, Pred pred)
{
    NoteWait();
    std::unique_lock lk(m_reachedMutex);
    return m_reachedCv.wait_for(lk, std::chrono::milliseconds(msTimeout), pred);
}

bool CDSPlayer::WaitForServed(uint64_t n, LONG msTimeout)
{
    return WaitPublished(msTimeout, [&] { return m_nServed >= n; });
}

bool CDSPlayer::WaitForSettled(uint64_t n, LONG msTimeout)
{
    return WaitPublished(msTimeout, [&] { return m_nServed >= n && m_nSettled >= n; });
}

HRESULT CDSPlayer::Run(BOOL bAsync)
{
    m_lAsked = StateRunning;
    return Command([this] { return OnStart(); }, bAsync, CommandKind::State);
}

HRESULT CDSPlayer::Pause(BOOL bAsync)
{
    m_lAsked = StatePaused;
    return Command([this] { return OnPause(); }, bAsync, CommandKind::State);
}

HRESULT CDSPlayer::Stop(BOOL bAsync)
{
    m_lAsked = StateStopped;
    return Command([this] { return OnStop(); }, bAsync, CommandKind::State);
}

LONG CDSPlayer::GetGraphState(LONG msTimeout)
{
    // The wait for the graph happens outside the lock, so it holds up no other caller.
    const auto mc = LockedMediaControl();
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
    NoteWait();
    const auto mc = LockedMediaControl();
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
    return WaitPublished(msTimeout, [&] { return m_lReached == wanted; });
}

void CDSPlayer::PublishState(LONG state, bool settled)
{
    {
        std::lock_guard lk(m_reachedMutex);
        m_lReached = state;
        if (settled)
            m_nSettled = std::max(m_nSettled, m_nServing);
    }
    m_reachedCv.notify_all();
    OnStateReached(state);
}

void CDSPlayer::BeginSettle()
{
    m_bSettling = true;
    m_settleDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTransitionSteps * 100);
}

void CDSPlayer::FinishSettle()
{
    if (!m_bSettling)
        return;
    while (m_bSettling)
        SettleWait(kSettleSliceMs);
    LONG now = GetGraphState(0);
    if (LONG old = m_lState; now != old) {
        OnStateChanged(&old, &now);
        m_lState = now;
    }
    // The cue belongs to the commands before this one: this one has not settled yet.
    if (now != StateTransition)
        PublishState(now, false);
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
    if (!m_bCreated)
        return E_FAIL;
    const auto mc = LockedMediaControl();
    if (!mc)
        return E_FAIL;
    LONG running = StateRunning;
    if (GetGraphState(0) != StateRunning) {
        LONG old = m_lState;
        OnStateChanged(&old, &running);
    }
    m_lState = StateRunning;
    // From stopped the graph cues first, so the streams have begun before anything else (a
    // seek) reaches it: one that came before the first pictures left the graph without any.
    if (OAFilterState fs = State_Stopped; mc->GetState(0, &fs) == S_OK && fs == State_Stopped && SUCCEEDED(mc->Pause()))
        mc->GetState(kTransitionSteps * 100, &fs);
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
        PublishState(StateRunning);
    }
    return hr;
}

HRESULT CDSPlayer::OnPause()
{
    if (GetGraphState(0) != StateTransition) {
        LONG old = m_lState, now = StateTransition;
        OnStateChanged(&old, &now);
    }
    const auto mc = LockedMediaControl();
    const HRESULT hr = mc ? mc->Pause() : E_FAIL;
    if (SUCCEEDED(hr)) {
        m_lState = StateTransition;  // the settle wait publishes the state reached
        BeginSettle();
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
    // No lock is held here: the graph's stop may wait seconds for its streams to end.
    const auto mc = LockedMediaControl();
    const HRESULT hr = mc ? mc->Stop() : E_FAIL;
    if (SUCCEEDED(hr)) {
        LONG old = m_lState, now = StateStopped;
        if (old != now) {
            OnStateChanged(&old, &now);
            m_lState = now;
        }
        m_bSettling = false;
        PublishState(StateStopped);
    } else
        SetError(hr, u"CDSPlayer::OnStop()");
    return hr;
}

HRESULT CDSPlayer::OnComplete()
{
    // On the player thread the stop is carried out at once.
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
    return !m_pHub->queue.empty() || m_pHub->quit;
}

bool CDSPlayer::TakeCommand(QueuedCommand& out)
{
    std::lock_guard lk(m_pHub->mutex);
    if (m_pHub->queue.empty())
        return false;
    out = std::move(m_pHub->queue.front());
    m_pHub->queue.pop_front();
    return true;
}

HRESULT CDSPlayer::Serve(QueuedCommand& command)
{
    // Every command meets a settled graph: a state change or a seek into a cue under way races
    // it (the pause before it shows its picture first).
    FinishSettle();
    m_nServing = command.n;
    const HRESULT hr = command.fn();
    {
        std::lock_guard lk(m_reachedMutex);
        for (const std::shared_ptr<HRESULT>& r : command.results)
            *r = hr;
        m_nServed = command.n;
        // A command that left nothing to cue has settled as it is.
        if (!m_bSettling)
            m_nSettled = command.n;
    }
    m_reachedCv.notify_all();
    return command.kind == CommandKind::State ? hr : S_OK;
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
    const auto mc = LockedMediaControl();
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
    bool pending = false;
    {
        std::lock_guard lk(m_pHub->mutex);
        pending = CommandPending();
    }
    if (m_bSettling && !pending)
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
        if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED)
            return OnGraphError();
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
    bool released = false;  // the queue was handed back with nothing in it
    try {
        result = OnThreadStart();
        QueuedCommand command;
        while (SUCCEEDED(result)) {
            {
                std::lock_guard lk(m_pHub->mutex);
                if (m_pHub->quit)
                    break;
            }
            if (TakeCommand(command)) {
                // Other commands' failures are on record (their results): the thread goes on.
                result = Serve(command);
                command = {};
                continue;
            }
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
            if (now == StateNoGraph) {
                // The graph is gone: the thread ends, unless a command came meanwhile; the next
                // one starts a thread again.
                std::lock_guard lk(m_pHub->mutex);
                if (m_pHub->queue.empty()) {
                    m_pHub->running = false;
                    released = true;
                    break;
                }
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
    if (!released)
        LeaveQueue();
    if (FAILED(m_hrThread.load())) {
        SdkUtils::CExc error = LastError();
        OnError(error);
    }
    CloseThreadHandle();
    return m_hrThread;
}

void CDSPlayer::LeaveQueue()
{
    // Commands left behind (a Quit, a failure) are served by no one: their waiters learn so now,
    // and the next command starts a thread again.
    std::deque<QueuedCommand> left;
    {
        std::lock_guard lk(m_pHub->mutex);
        left.swap(m_pHub->queue);
        m_pHub->running = false;
    }
    if (left.empty())
        return;
    {
        std::lock_guard lk(m_reachedMutex);
        for (QueuedCommand& c : left)
            for (const std::shared_ptr<HRESULT>& r : c.results)
                *r = VFW_E_WRONG_STATE;
        m_nServed = m_nSettled = std::max(m_nServed, left.back().n);
    }
    m_reachedCv.notify_all();
}

} // namespace DSUtils
