#pragma once
// The threaded player base: every command (run, pause, stop, and the derived player's seeks,
// steps, rate and stream changes) goes into one queue, numbered in the order asked, and the
// player thread serves it in that order; it also reads the graph's events. A command never
// waits on the owner's thread: it is queued and the call returns. What the commands led to is
// published by the player thread: the settled state (ReachedState, OnStateReached, which the
// player queues to its owner's thread), the number of the last command served, and the number
// of the last command after which the graph settled. Workers that need an outcome wait for a
// command's number (WaitForServed, WaitForSettled); the owner's thread never does.
//
// Threads: the owner's thread (the one that constructed the player) and workers issue commands;
// the player thread runs the loop and every handler, and a command given on the player thread
// itself is carried out at once. The player thread is owned here: started by the first command,
// stopped cooperatively (Quit) and joined; never killed. Work for the owner's thread (the
// workspace) goes through PostToOwnerThread.
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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
    // Bounds of the waits (workers only).
    static constexpr LONG kCommandWaitMs = 10000;
    static constexpr LONG kQuitWaitMs = 5000;
    static constexpr int kTransitionSteps = 50;  // of 100 ms: the longest a transition may last
    static constexpr LONG kSettleSliceMs = 20;   // a command waits at most this for a cue wait

    CDSPlayer();
    ~CDSPlayer() override;

    // Queued; on the owner's thread they return at once. Elsewhere bAsync FALSE waits for the
    // command to be served and returns its result.
    virtual HRESULT Run(BOOL bAsync);
    virtual HRESULT Pause(BOOL bAsync);
    virtual HRESULT Stop(BOOL bAsync);

    // How a queued command joins the queue: a seek right behind another seek takes its place
    // (the newest position wins); every other command keeps its turn. A state command (run,
    // pause, stop) runs a handler whose failure ends the player thread, as a handler's does.
    enum class CommandKind { Plain, Seek, State };
    // Queues fn for the player thread and returns its number; on the player thread fn runs at
    // once (and the number of the command being served is returned).
    uint64_t Post(std::function<HRESULT()> fn, CommandKind kind = CommandKind::Plain);
    // Posts fn; off the owner's thread, unless async, waits until it is served (and with settle,
    // until the graph has settled after it) and returns its result. On the owner's thread S_OK
    // at once.
    HRESULT Command(std::function<HRESULT()> fn, BOOL bAsync, CommandKind kind = CommandKind::Plain, bool settle = false);
    // The state the last run, pause or stop asked for (StateNoGraph before any), set as it is
    // asked: what the graph is going to do while commands are on their way.
    LONG AskedState() const { return m_lAsked.load(); }
    // The number of the last command asked and of the last one served.
    uint64_t LastAsked() const;
    uint64_t LastServed() const;
    // The last command served before the graph last settled (its cue, if any, is in).
    uint64_t LastSettled() const;
    // Commands up to n served; and the graph settled after serving them (a pause or a seek on a
    // paused graph has cued). For workers and tests; false after msTimeout.
    bool WaitForServed(uint64_t n, LONG msTimeout);
    bool WaitForSettled(uint64_t n, LONG msTimeout);
    // Waits on a condition entered on the owner's thread since construction: 0 unless a caller
    // broke the rule that the owner's thread never waits for the player.
    int OwnerThreadWaits() const { return m_nOwnerWaits.load(); }
    bool IsOwnerThread() const { return std::this_thread::get_id() == m_ownerThreadId; }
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
    // The hooks below have no bodies here: each player answers every one of them.
    // The graph lost its full-screen window (EC_FULLSCREEN_LOST).
    virtual HRESULT OnFullScreenLost() = 0;
    // The graph stopped on an error of one of its filters (a source that cannot be read).
    virtual HRESULT OnGraphError() = 0;
    // The player thread ends on a failure (error holds it); the next command starts a new one.
    virtual HRESULT OnError(SdkUtils::CExc& error) = 0;
    // The state field changes from *pOld to *pNew (pOld may be the field itself).
    virtual HRESULT OnStateChanged(LONG* pOld, LONG* pNew) = 0;
    // The graph settled in state after a command or a change of its own; on the player thread.
    virtual void OnStateReached(LONG state) = 0;
    virtual HRESULT ThreadProcWrapper();
    virtual HRESULT PlayerThreadProc();
    // A failure ends the thread before its loop.
    virtual HRESULT OnThreadStart() = 0;
    virtual HRESULT CloseThreadHandle();
    virtual HRESULT ProcessGraphEvent();

    // Waits up to ms for a command or Quit (the idle pause of the loop); while a command's
    // transition is pending, waits on the graph instead and publishes the state it reaches.
    // At rest (paused or stopped, nothing settling) the wait has no timeout: the graph's wake
    // ends it.
    void IdleWait(LONG ms);
    // Call first in a derived destructor: the thread calls the derived handlers.
    void StopThread();

    void NoteAsked(LONG state) { m_lAsked = state; }
    // After a pause or a seek on a paused graph the graph cues: the loop waits for it and
    // publishes the state reached (player thread only).
    void BeginSettle();


private:
    struct QueuedCommand {
        uint64_t n = 0;
        CommandKind kind = CommandKind::Plain;
        std::function<HRESULT()> fn;
        // The results of this command and of the seeks it replaced; set when served.
        std::vector<std::shared_ptr<HRESULT>> results;
    };
    HRESULT StartThread();
    void MarkThreadEnded();
    // Blocks for a published condition; counts a wait entered on the owner's thread.
    template <class Pred>
    bool WaitPublished(LONG msTimeout, Pred pred);
    void NoteWait();
    // Publishes state; settled: the command being served has settled with it.
    void PublishState(LONG state, bool settled = true);
    uint64_t PostCommand(std::function<HRESULT()> fn, CommandKind kind, std::shared_ptr<HRESULT> result);
    bool TakeCommand(QueuedCommand& out);
    void LeaveQueue();
    HRESULT Serve(QueuedCommand& command);
    void SettleWait(LONG ms);
    // The next command waits for a cue under way, bounded as the settle is, and publishes the
    // state reached.
    void FinishSettle();
    bool CommandPending();  // under the hub's mutex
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
        bool quit = false;   // the loop ends
        bool running = false;  // a player thread serves the queue (claimed by the one who starts it)
        std::deque<QueuedCommand> queue;  // in the order asked
        uint64_t asked = 0;  // the number of the last command queued
    };
    const std::shared_ptr<Hub> m_pHub = std::make_shared<Hub>();
    std::unique_ptr<QObject> m_pOwnerContext;  // lives on the owner's thread
    mutable std::mutex m_reachedMutex;  // guards m_lReached, m_nServed, m_nSettled
    std::condition_variable m_reachedCv;
    LONG m_lReached = StateNoGraph;
    uint64_t m_nServed = 0;   // the last command served
    uint64_t m_nSettled = 0;  // the last command served before the graph last settled
    uint64_t m_nServing = 0;  // player thread only: the command being served
    std::thread::id m_playerThreadId;  // guarded by m_threadMutex
    const std::thread::id m_ownerThreadId = std::this_thread::get_id();
    std::atomic<int> m_nOwnerWaits {0};
    std::atomic<LONG> m_lAsked {StateNoGraph};
    // Player thread only: a pause waits for its cue until the deadline.
    bool m_bSettling = false;
    std::chrono::steady_clock::time_point m_settleDeadline;
};

} // namespace DSUtils
