#include "DSPlayer.h"

#include <QDebug>
#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/com/QueuedCall.h"

namespace DSUtils {

CDSPlayer::CDSPlayer() : m_pOwnerContext(std::make_unique<QObject>())
{
    m_evQuit.SetHub(&m_hub, &m_hubMutex);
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
            for (;;) {
                ThreadProcWrapper();
                m_playerThreadId = std::thread::id();
                // A command queued after the loop's last look would wait for the next one: the
                // thread ends only with an empty queue, under the lock StartThread reads.
                std::lock_guard lk(m_threadMutex);
                bool more;
                {
                    std::lock_guard q(m_hubMutex);
                    more = !m_queue.empty() && !m_evQuit.IsSet() && SUCCEEDED(m_hrThread.load());
                }
                if (more)
                    continue;
                m_bThreadEnded = true;
                m_threadEndedCv.notify_all();
                return;
            }
        });
    } catch (const std::system_error&) {
        m_bThreadEnded = true;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CDSPlayer::Give(Command command, BOOL bAsync, uint64_t* seq)
{
    if (seq)
        *seq = 0;
    if (IsPlayerThread())
        return Serve(command);
    std::shared_ptr<Outcome> outcome;
    {
        std::lock_guard lk(m_hubMutex);
        command.seq = ++m_nAsked;
        if (seq)
            *seq = command.seq;
        Command* last = m_queue.empty() ? nullptr : &m_queue.back();
        if (command.state >= 0 && last && last->state >= 0) {
            // Not yet served: the later state replaces it, in its place behind the calls before.
            last->state = command.state;
            last->seq = command.seq;
        } else {
            command.outcome = std::make_shared<Outcome>();
            m_queue.push_back(std::move(command));
            last = &m_queue.back();
        }
        outcome = last->outcome;
    }
    m_hub.notify_all();
    // Queued before the thread exists: a thread that found nothing to do and no graph would
    // end at once and lose it.
    const HRESULT started = StartThread();
    if (bAsync || FAILED(started))
        return started;
    std::unique_lock lk(m_hubMutex);
    if (!m_servedCv.wait_for(lk, std::chrono::milliseconds(kCommandWaitMs), [&] { return outcome->served; })) {
        const HRESULT hr = LastError().GetHr();
        return hr < 0 ? hr : HRESULT(-1);
    }
    return outcome->hr;
}

HRESULT CDSPlayer::Run(BOOL bAsync)
{
    return Give({0, StateRunning, nullptr, nullptr}, bAsync);
}

HRESULT CDSPlayer::Pause(BOOL bAsync)
{
    return Give({0, StatePaused, nullptr, nullptr}, bAsync);
}

HRESULT CDSPlayer::Stop(BOOL bAsync)
{
    return Give({0, StateStopped, nullptr, nullptr}, bAsync);
}

HRESULT CDSPlayer::Send(std::function<HRESULT()> call, BOOL bAsync, uint64_t* seq)
{
    return Give({0, -1, std::move(call), nullptr}, bAsync, seq);
}

uint64_t CDSPlayer::AskedSequence() const
{
    std::lock_guard lk(m_hubMutex);
    return m_nAsked;
}

uint64_t CDSPlayer::ServedSequence() const
{
    std::lock_guard lk(m_hubMutex);
    return m_nServed;
}

bool CDSPlayer::WaitForServed(uint64_t seq, LONG msTimeout)
{
    std::unique_lock lk(m_hubMutex);
    return m_servedCv.wait_for(lk, std::chrono::milliseconds(msTimeout), [&] { return m_nServed >= seq; });
}

LONG CDSPlayer::PendingState() const
{
    std::lock_guard lk(m_hubMutex);
    for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it)
        if (it->state >= 0)
            return it->state;
    return StateNoGraph;
}

bool CDSPlayer::IsPlayerThread() const
{
    return m_playerThreadId.load() == std::this_thread::get_id();
}

bool CDSPlayer::CommandPending()
{
    return !m_queue.empty() || m_evQuit.IsSet();
}

HRESULT CDSPlayer::Serve(const Command& command)
{
    switch (command.state) {
    case StateRunning:
        return OnStart();
    case StatePaused:
        return OnPause();
    case StateStopped:
        return OnStop();
    default:
        return command.call ? command.call() : S_OK;
    }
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

// The handlers run on the player thread only, one command at a time: no lock is held while the
// graph takes its time.
HRESULT CDSPlayer::OnStart()
{
    if (!m_bCreated)
        return E_FAIL;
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
    const ComPtr<IMediaControl> mc = LockedMediaControl();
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
    const ComPtr<IMediaControl> mc = LockedMediaControl();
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
    // On the player thread the stop is carried out at once, before the commands still queued.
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

void CDSPlayer::IdleWait(LONG ms)
{
    std::unique_lock lk(m_hubMutex);
    if (m_bSettling && !CommandPending()) {
        lk.unlock();
        return SettleWait(ms);
    }
    m_hub.wait_for(lk, std::chrono::milliseconds(ms), [this] { return CommandPending(); });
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
        m_playerThreadId = std::this_thread::get_id();
        result = OnThreadStart();
        while (SUCCEEDED(result)) {
            // Left set (the next thread's start clears it): the thread's end reads it too.
            if (m_evQuit.IsSet())
                break;
            std::optional<Command> command;
            {
                std::lock_guard lk(m_hubMutex);
                if (!m_queue.empty()) {
                    command = std::move(m_queue.front());
                    m_queue.pop_front();
                }
            }
            if (command) {
                const HRESULT hr = Serve(*command);
                {
                    std::lock_guard lk(m_hubMutex);
                    // A state command is carried out once the graph has it; the state reached
                    // is published on its own.
                    command->outcome->hr = command->state >= 0 && SUCCEEDED(hr) ? S_OK : hr;
                    command->outcome->served = true;
                    m_nServed = command->seq;
                }
                m_servedCv.notify_all();
                // A failed call is its caller's to know; a failed state change ends the thread.
                if (command->state >= 0)
                    result = hr;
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
