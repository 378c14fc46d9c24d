#pragma once
// The threaded player base: run, pause and stop are carried out on the player thread, which
// also reads the graph's events and polls its state; the caller waits a bounded time.
//
// Threads: the owner's thread (the one that constructed the player) issues commands; the player
// thread runs the loop and every handler. The player thread is owned here: started by the
// first command, stopped cooperatively (Quit) and joined; never killed. Work for the owner's
// thread (the workspace) goes through PostToOwnerThread.
#include <QObject>
#include <atomic>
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
    static constexpr int kTransitionSteps = 50;  // of 100 ms in WaitForOperationCompleted

    CDSPlayer();
    ~CDSPlayer() override;

    virtual HRESULT Run(BOOL bAsync);
    virtual HRESULT Pause(BOOL bAsync);
    virtual HRESULT Stop(BOOL bAsync);

    // A player state for the graph as it is now; the state field is not changed.
    LONG GetGraphState(LONG msTimeout);
    // Returns once the graph is out of transition, or false after kTransitionSteps of 100 ms.
    bool WaitForOperationCompleted();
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
    virtual HRESULT ThreadProcWrapper();
    virtual HRESULT PlayerThreadProc();
    virtual HRESULT OnThreadStart() { return S_OK; }
    virtual HRESULT CloseThreadHandle();
    virtual HRESULT ProcessGraphEvent();

    // Waits up to ms for a command or Quit (the idle pause of the loop).
    void IdleWait(LONG ms);
    // Call first in a derived destructor: the thread calls the derived handlers.
    void StopThread();

    SdkUtils::CW32Event m_evStart, m_evPause, m_evStop, m_evQuit;
    SdkUtils::CW32CritSec m_PlayerLock;  // around IMediaControl calls and state updates
    SdkUtils::CW32Event m_evStarted, m_evPaused, m_evStopped;

    ComPtr<IMediaControl> LockedMediaControl();

private:
    HRESULT StartThread();
    void MarkThreadEnded();
    HRESULT WaitForCompletion(SdkUtils::CW32Event& done);

    std::atomic<HRESULT> m_hrThread {S_OK};
    std::atomic<LONG> m_lState {StateNoGraph};  // written by the player thread
    mutable std::mutex m_errorMutex;            // guards m_Error
    SdkUtils::CExc m_Error {nullptr, E_FAIL};
    mutable std::mutex m_threadMutex;  // guards m_thread and m_bThreadEnded
    std::condition_variable m_threadEndedCv;
    std::thread m_thread;
    bool m_bThreadEnded = false;
    std::mutex m_hubMutex;  // wakes the idle wait on any command
    std::condition_variable m_hub;
    std::unique_ptr<QObject> m_pOwnerContext;  // lives on the owner's thread
};

} // namespace DSUtils
