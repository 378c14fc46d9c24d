#pragma once
// The threaded player base: every command (run, pause, stop, and whatever a derived player
// posts: seeks, rates, stream changes) goes into one queue with a sequence number and is served
// in that order by the player thread, which also reads the graph's events. A seek asked after a
// pause therefore always meets the pausing graph. A synchronous caller waits (bounded) for its
// own command to be served; the player thread then waits on the graph's own notice for the
// state it settles in and publishes it with the number of the last command served: a condition
// variable for workers (WaitForReachedState, WaitForServed) and OnStateReached, which the
// player queues to its owner's thread.
//
// Threads: any thread may post commands; a command given on the player thread itself (a
// handler's own pause) is carried out at once. The player thread runs the loop and every
// handler. It is owned here: started by the first command, stopped cooperatively (Quit) and
// joined; never killed. Work for the owner's thread (the workspace) goes through
// PostToOwnerThread.
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

    // Queued; synchronous waits (bounded) for this command to be served and gives its result.
    // Run, Pause and Stop waiting side by side at the queue's end are one command: the last.
    virtual HRESULT Run(BOOL bAsync);
    virtual HRESULT Pause(BOOL bAsync);
    virtual HRESULT Stop(BOOL bAsync);
    // Queues a call for the player thread, served in order with the other commands; on the
    // player thread it is made at once. Synchronous waits (bounded) and gives its result. seq,
    // when given, receives its sequence number (0 when made at once).
    HRESULT Send(std::function<HRESULT()> call, BOOL bAsync, uint64_t* seq = nullptr);
    // The number of the last command given and of the last one served (0: none).
    uint64_t AskedSequence() const;
    uint64_t ServedSequence() const;
    // Waits at most msTimeout for command seq to be served; for workers, never the owner's thread.
    bool WaitForServed(uint64_t seq, LONG msTimeout);
    // The state the last Run, Pause or Stop asks for while it waits in the queue; StateNoGraph
    // when none waits.
    LONG PendingState() const;
    bool IsPlayerThread() const;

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
    void IdleWait(LONG ms);
    // Call first in a derived destructor: the thread calls the derived handlers.
    void StopThread();

    SdkUtils::CW32Event m_evQuit;

private:
    struct Outcome {
        bool served = false;  // guarded by m_hubMutex
        HRESULT hr = S_OK;
    };
    struct Command {
        uint64_t seq = 0;
        LONG state = -1;  // StateRunning, StatePaused or StateStopped; -1: the call
        std::function<HRESULT()> call;
        std::shared_ptr<Outcome> outcome;  // shared by the commands merged into this one
    };
    HRESULT StartThread();
    HRESULT Give(Command command, BOOL bAsync, uint64_t* seq = nullptr);
    bool CommandPending();  // m_hubMutex held
    // Player thread: the state command's handler, or the call.
    HRESULT Serve(const Command& command);
    void PublishState(LONG state);
    // After a pause the graph cues: the player thread waits for it (player thread only).
    void BeginSettle();
    void SettleWait(LONG ms);

    std::atomic<HRESULT> m_hrThread {S_OK};
    std::atomic<LONG> m_lState {StateNoGraph};  // written by the player thread
    mutable std::mutex m_errorMutex;            // guards m_Error
    SdkUtils::CExc m_Error {nullptr, E_FAIL};
    mutable std::mutex m_threadMutex;  // guards m_thread and m_bThreadEnded
    std::condition_variable m_threadEndedCv;
    std::thread m_thread;
    bool m_bThreadEnded = false;
    mutable std::mutex m_hubMutex;  // guards the queue and the numbers below; wakes the idle wait
    std::condition_variable m_hub;
    std::condition_variable m_servedCv;  // with m_hubMutex
    std::deque<Command> m_queue;
    uint64_t m_nAsked = 0, m_nServed = 0;
    std::atomic<std::thread::id> m_playerThreadId {};
    std::unique_ptr<QObject> m_pOwnerContext;  // lives on the owner's thread
    mutable std::mutex m_reachedMutex;  // guards m_lReached
    std::condition_variable m_reachedCv;
    LONG m_lReached = StateNoGraph;
    // Player thread only: a pause waits for its cue until the deadline.
    bool m_bSettling = false;
    std::chrono::steady_clock::time_point m_settleDeadline;
};

} // namespace DSUtils
