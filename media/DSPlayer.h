#pragma once
// The threaded player base: run, pause and stop are carried out on the player thread, which
// also reads the graph's events. The caller waits (bounded) only for the command to be handed
// to the graph; the player thread then waits on the graph's own notice for the state it
// settles in and publishes it: a condition variable for workers (WaitForReachedState) and
// OnStateReached, which the player queues to its owner's thread.
//
// Threads: the owner's thread (the one that constructed the player) issues commands; the player
// thread runs the loop and every handler. The player thread is owned here: started by the
// first command, stopped cooperatively (Quit) and joined; never killed. Work for the owner's
// thread (the workspace) goes through PostToOwnerThread.
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <thread>

#include "DSUtils.h"

namespace DSUtils {

class CDSPlayer : public CDSCustomGraph {
public:
    enum : LONG {
        StateStopped = 0,
        StatePaused = 1,
        StateRunning = 2,
        StateCantCue = 16,
        StateTransition = 32,
        StateNoGraph = 48,
        StateError = 64,
    };
    // Bounds of the waits.
    static constexpr LONG kCommandWaitMs = 1000;
    static constexpr LONG kQuitWaitMs = 5000;
    static constexpr int kTransitionSteps = 50;  // of 100 ms: the longest a transition may last
    static constexpr LONG kSettleSliceMs = 20;   // a command waits at most this for a cue wait

    CDSPlayer();
    ~CDSPlayer() override;

    virtual HRESULT Run(BOOL bAsync);
    virtual HRESULT Pause(BOOL bAsync);
    virtual HRESULT Stop(BOOL bAsync);

    // A player state for the graph as it is now; the state field is not changed.
    LONG GetGraphState(LONG msTimeout);
    // Returns once the graph is out of transition, or false after kTransitionSteps of 100 ms.
    // A blocking wait on the graph's notice: for workers, never the owner's thread.
    bool WaitForOperationCompleted();
    // The settled state the player thread published last (StateNoGraph before any).
    LONG ReachedState() const;
    // Waits at most msTimeout for the published state to be wanted; for workers.
    bool WaitForReachedState(LONG wanted, LONG msTimeout);
    void SetError(HRESULT hr, const char16_t* text);

    LONG State() const { return m_lState.load(); }
    HRESULT ThreadResult() const { return m_hrThread.load(); }
    SdkUtils::CExc LastError() const;
    bool HasThread() const;

    // The graph goes; the thread, asleep at rest, looks and ends.
    void Reset() override;

    // Runs fn on the owner's thread through its event loop and returns at once; dropped when the
    // player is destroyed first.
    void PostToOwnerThread(std::function<void()> fn);

protected:
    virtual HRESULT OnStart();
    virtual HRESULT OnPause();
    virtual HRESULT OnStop();
    virtual HRESULT OnComplete();
    virtual HRESULT OnFullScreenLost() { return S_OK; }
    virtual HRESULT OnError(SdkUtils::CExc& error) { return S_OK; }
    virtual HRESULT OnStateChanged(LONG* pOld, LONG* pNew) { return S_OK; }
    // The graph settled in state after a command or a change of its own; on the player thread.
    virtual void OnStateReached(LONG state) {}
    virtual HRESULT ThreadProcWrapper();
    virtual HRESULT PlayerThreadProc();
    virtual HRESULT OnThreadStart() { return S_OK; }
    virtual HRESULT CloseThreadHandle();
    virtual HRESULT ProcessGraphEvent();

    // Waits up to ms for a command or Quit (the idle pause of the loop); while a command's
    // transition is pending, waits on the graph instead and publishes the state it reaches.
    // At rest (paused or stopped, nothing settling) the wait has no timeout: the graph's wake
    // ends it.
    void IdleWait(LONG ms);
    // Call first in a derived destructor: the thread calls the derived handlers.
    void StopThread();

    SdkUtils::CW32Event m_evStart, m_evPause, m_evStop, m_evQuit;
    SdkUtils::CW32CritSec m_PlayerLock;  // around IMediaControl calls and state updates
    SdkUtils::CW32Event m_evStarted, m_evPaused, m_evStopped;

private:
    HRESULT StartThread();
    void MarkThreadEnded();
    HRESULT WaitForCompletion(SdkUtils::CW32Event& done);
    void PublishState(LONG state);
    // After a pause the graph cues: the player thread waits for it (player thread only).
    void BeginSettle();
    void SettleWait(LONG ms);
    bool CommandPending();
    void WakeLoop();
    // The graph calls the hub's wake from now on; false for a graph that cannot.
    bool InstallGraphWake();

    std::atomic<HRESULT> m_hrThread {S_OK};
    std::atomic<LONG> m_lState {StateNoGraph};  // written by the player thread
    mutable std::mutex m_errorMutex;            // guards m_Error
    SdkUtils::CExc m_Error {nullptr, E_FAIL};
    mutable std::mutex m_threadMutex;  // guards m_thread and m_bThreadEnded
    std::condition_variable m_threadEndedCv;
    std::thread m_thread;
    bool m_bThreadEnded = false;
    // Wakes the idle wait on any command, and on the graph's wake (IMediaEventWake), which
    // shares it: the graph may call it after this player is gone.
    struct Hub {
        std::mutex mutex;
        std::condition_variable cv;
        bool woken = false;  // the graph called since the loop last looked
    };
    const std::shared_ptr<Hub> m_pHub = std::make_shared<Hub>();
    std::unique_ptr<QObject> m_pOwnerContext;  // lives on the owner's thread
    mutable std::mutex m_reachedMutex;  // guards m_lReached
    std::condition_variable m_reachedCv;
    LONG m_lReached = StateNoGraph;
    // Player thread only: a pause waits for its cue until the deadline.
    bool m_bSettling = false;
    std::chrono::steady_clock::time_point m_settleDeadline;
};

} // namespace DSUtils
