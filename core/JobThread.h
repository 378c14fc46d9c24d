#pragma once
// The one way the program runs background work whose results go to the UI thread.
//
// One owner holds a CJobThread as a member and calls Post and Cancel on its own thread. The
// CJobThread runs one job at a time on its own thread. Post cancels the running job (its cancel
// flag turns true) and replaces any job still waiting, so the newest request wins. Results go
// back by queued calls that are dropped once a newer Post or a Cancel made their generation
// stale. The destructor cancels and joins: a job checks its flag often enough for its owner to
// go at once.
//
// Post itself is safe from any thread. An owner that ignores generations may post from the
// threads it serves (the library's indexing queue posts its release job from the engine's
// threads): each waiting job is then replaced by an equal one, never lost work. A queue whose
// waiting work must all run keeps it itself and posts one drain job at a time.
//
//     m_worker.PostFor(this, [path](const std::atomic<bool>& cancel) { return Analyse(path, cancel); },
//                      [this](Analysis a) { Show(a); });   // on this object's thread, if still wanted
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/com/QueuedCall.h"

class CJobThread {
public:
    using Job = std::function<void(const std::atomic<bool>& cancel)>;
    CJobThread();
    ~CJobThread();
    CJobThread(const CJobThread&) = delete;
    CJobThread& operator=(const CJobThread&) = delete;

    // Returns the job's generation: its results count while IsCurrent(generation).
    uint64_t Post(Job job);
    // The running job stops early, the waiting one is dropped, and the results of both are stale.
    void Cancel();
    bool IsCurrent(uint64_t generation) const { return m_generation->load() == generation; }
    // The generation the next Post will return; only the owner's thread moves it on.
    uint64_t NextGeneration() const { return m_generation->load() + 1; }
    // A job waits or runs.
    bool IsBusy() const;
    // Blocks until nothing waits or runs (tests, and owners that must see the last job done).
    void WaitIdle();

    // Hands fn to receiver's thread by a queued call that runs only while generation is current
    // and receiver is alive. Safe after this object is gone.
    template <class F>
    void Deliver(QObject* receiver, uint64_t generation, F fn) const
    {
        PostQueuedCall(receiver, [current = m_generation, generation, fn = std::move(fn)]() mutable {
            if (current->load() == generation)
                fn();
        });
    }

    // work runs on the thread and returns a value; done gets it on receiver's thread unless the
    // request went stale. A cancelled job's value is never delivered.
    template <class Work, class Done>
    uint64_t PostFor(QObject* receiver, Work work, Done done)
    {
        const uint64_t generation = NextGeneration();
        Post([this, receiver, generation, work = std::move(work), done = std::move(done)](
                 const std::atomic<bool>& cancel) mutable {
            auto value = work(cancel);
            if (cancel)
                return;
            Deliver(receiver, generation, [done = std::move(done), value = std::move(value)]() mutable {
                done(std::move(value));
            });
        });
        return generation;
    }

private:
    void Run();

    mutable std::mutex m_mutex;      // guards m_pending, m_busy, m_stop, m_thread's start
    std::condition_variable m_wake;  // a job or the stop came
    std::condition_variable m_idle;  // the thread finished a job and found none waiting
    Job m_pending;
    bool m_busy = false;
    bool m_stop = false;
    std::atomic<bool> m_cancel {false};  // set by any thread, read by the job
    // Bumped by Post and Cancel on the owner's thread, read by deliveries on the receiver's;
    // shared so that a delivery still queued after this object went finds it.
    std::shared_ptr<std::atomic<uint64_t>> m_generation = std::make_shared<std::atomic<uint64_t>>(0);
    std::thread m_thread;            // owned; started by the first Post, joined in the destructor
};
