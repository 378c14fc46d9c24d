// The engine reports on its own thread; the run hands each report to its owner's thread, in order,
// and drops what belongs to an ended run or to an owner that is gone.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "EventWait.h"
#include "media/runs/EngineRun.h"
#include "platform/com/Unknown.h"

namespace {

// Upper limit in milliseconds for waits that should end on an event. The wait for silence after a
// run's end uses its own 100 ms.
constexpr int kWaitMs = 20000;

// Calls back from a thread of its own: per task OnStart, OnNotify, the scripted errors, then
// OnStop once the test lets the task end or Stop is asked.
class ScriptedEngine final : public ITrimmerObjControl, private CRefCounted {
public:
    // The engine thread reads tasks and errors without the lock, so a test sets them before Start
    // and changes them only once that thread is past reading them.
    int tasks = 1;
    std::vector<std::pair<HRESULT, const char16_t*>> errors;
    std::atomic<int32_t> progress {-1};
    std::atomic<std::thread::id> callbackThread;  // the engine thread's, set before its first call back

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<ITrimmerObjControl>(this, riid, IID_ITrimmerObjControl, ppv);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT Start() override
    {
        // Assigning to a std::thread that is still joinable ends the program, so the earlier
        // thread is joined first. That blocks until the earlier run ends: its tasks must have been
        // released or Stop called.
        Join();
        {
            std::lock_guard lock(m_lock);
            m_stop = false;
            // The count starts afresh with each run, so an EndTask made before Start releases
            // nothing.
            m_released = 0;
        }
        // The thread gets a bare this and takes no reference. The destructor's Join is what keeps
        // the members alive until Run returns.
        m_thread = std::thread([this] { Run(); });
        return S_OK;
    }
    // Only asks and returns at once. The waiting task still reports its OnStop on the engine
    // thread, and Run then leaves the loop without beginning another task.
    HRESULT Stop() override
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        return S_OK;
    }
    HRESULT GetProgress(int32_t* percent) override
    {
        *percent = progress;
        return S_OK;
    }
    HRESULT SetCallback(ITrimmerObjControlCB* callback) override
    {
        std::lock_guard lock(m_lock);
        // Run copies the callback once at its beginning, so a callback set during a run counts
        // from the next Start on.
        m_callback = callback;
        return S_OK;
    }
    // Lets the waiting task end.
    void EndTask()
    {
        {
            std::lock_guard lock(m_lock);
            // A count rather than a flag, so a release that comes before the task reaches its wait
            // is not lost: task 0 goes on at 1, task 1 at 2.
            ++m_released;
        }
        m_wake.notify_all();
    }
    // Waits for Run to return, which needs every task released or a Stop. After it the engine
    // makes no further calls from that thread; a second Join does nothing.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // The pointer comes without a reference of its own; a caller that keeps it beyond the engine's
    // hold must take one.
    ITrimmerObjControlCB* KeptCallback()
    {
        std::lock_guard lock(m_lock);
        return m_callback.Get();
    }

private:
    friend class CRefCounted;
    ~ScriptedEngine()
    {
        // Without the Stop, Join would wait for ever on a task that no test released.
        Stop();
        Join();
    }
    void Run()
    {
        callbackThread = std::this_thread::get_id();
        // A reference of the thread's own, taken under the lock, lets the calls below run with the
        // lock free and keeps the callback alive until Run returns.
        ComPtr<ITrimmerObjControlCB> callback;
        {
            std::lock_guard lock(m_lock);
            callback = m_callback;
        }
        for (int task = 0; task < tasks; ++task) {
            callback->OnStart();
            callback->OnNotify();
            for (const auto& [code, text] : errors)
                callback->OnError(code, reinterpret_cast<const WCHAR*>(text));
            bool stop = false;
            {
                std::unique_lock lock(m_lock);
                // The condition is checked before sleeping, so a Stop or EndTask that came earlier
                // passes straight through.
                m_wake.wait(lock, [&] { return m_stop || m_released > task; });
                // Read while the lock is still held, and acted on only after OnStop, so a stopped
                // task ends with the same report as a finished one. A Stop that arrives later is
                // seen by the next task's wait.
                stop = m_stop;
            }
            callback->OnStop();
            if (stop)
                break;
        }
    }

    std::mutex m_lock;  // guards m_callback, m_stop, m_released
    std::condition_variable m_wake;
    ComPtr<ITrimmerObjControlCB> m_callback;
    bool m_stop = false;
    int m_released = 0;
    std::thread m_thread;  // owned; joined by Start and the destructor
};

ComPtr<ScriptedEngine> MakeEngine()
{
    // Attach takes over the reference the new engine begins with instead of adding another, which
    // would keep it from being destroyed.
    return ComPtr<ScriptedEngine>::Attach(new ScriptedEngine());
}

// Every event the owner's thread sees, as text, and whether each came on that thread.
struct Journal {
    QStringList events;
    bool allOnOwnerThread = true;
    EngineRunState last;

    void Watch(CEngineRun& run)
    {
        auto note = [this](const QString& e) {
            // The connections below name no receiver object, so each lambda runs on whichever
            // thread emits the signal. One event on a wrong thread leaves the flag false for good.
            allOnOwnerThread = allOnOwnerThread && QThread::currentThread() == qApp->thread();
            events << e;
        };
        QObject::connect(&run, &CEngineRun::started, [note] { note(QStringLiteral("start")); });
        QObject::connect(&run, &CEngineRun::warning, [note](const QString& t) { note(QStringLiteral("warning ") + t); });
        QObject::connect(&run, &CEngineRun::error, [note](HRESULT, const QString& t) { note(QStringLiteral("error ") + t); });
        QObject::connect(&run, &CEngineRun::stopped, [this, note](const EngineRunState& s) {
            last = s;
            note(QStringLiteral("stop %1").arg(s.stops));
        });
    }
};

} // namespace

TEST(EngineRun, ReportsArriveOnTheOwnersThreadInTheEnginesOrder)
{
    auto engine = MakeEngine();
    engine->tasks = 2;
    engine->errors = {{E_ACCESSDENIED, u"denied"}};
    CEngineRun run;
    std::atomic<bool> readerOnEngineThread {true};
    std::atomic<int> notices {0};
    run.SetNoticeReader([&] {
        // Runs on the engine's thread while the test's thread waits, hence the atomics. One call
        // from elsewhere keeps the flag false.
        readerOnEngineThread = readerOnEngineThread && std::this_thread::get_id() == engine->callbackThread;
        return QStringLiteral("notice %1").arg(++notices);
    });
    // Both stops hand over the same two names, four in all, of which the run's outputs are to keep
    // two.
    run.SetStopReader([] { return QStringList {QStringLiteral("/out/a.mp4"), QStringLiteral("/out/b.mp4")}; });
    engine->SetCallback(run.Callback());
    Journal journal;
    journal.Watch(run);
    run.SetProgressInterval(10);
    QSignalSpy ticks(&run, &CEngineRun::progressDue);

    ASSERT_EQ(run.Start(engine.Get()), S_OK);
    EXPECT_TRUE(run.IsRunning());
    ASSERT_TRUE(ticks.wait(kWaitMs)) << "progress is due while the run goes";
    engine->EndTask();
    ASSERT_TRUE(WaitForEvents([&] { return journal.last.stops == 1; }, kWaitMs));
    engine->EndTask();
    ASSERT_TRUE(WaitForEvents([&] { return journal.last.stops == 2; }, kWaitMs));
    run.Finish();

    EXPECT_TRUE(journal.allOnOwnerThread);
    EXPECT_TRUE(readerOnEngineThread);
    EXPECT_EQ(journal.events, (QStringList {"start", "warning notice 1", "error denied", "stop 1",
                                            "start", "warning notice 2", "error denied", "stop 2"}));
    EXPECT_TRUE(journal.last.started);
    EXPECT_FALSE(journal.last.stopAsked);
    EXPECT_EQ(journal.last.hr, E_ACCESSDENIED);
    EXPECT_EQ(journal.last.errorText, QStringLiteral("denied"));
    EXPECT_EQ(journal.last.warnings, (QStringList {"notice 1", "notice 2"}));
    EXPECT_EQ(journal.last.outputs, (QStringList {"/out/a.mp4", "/out/b.mp4"})) << "each name once";
    EXPECT_FALSE(run.IsRunning());
    ticks.clear();
    QSignalSpy afterEnd(&run, &CEngineRun::progressDue);
    // The wait spans ten of the 10 ms progress intervals, so a timer left running would show.
    EXPECT_FALSE(afterEnd.wait(100)) << "an ended run is idle";
}

TEST(EngineRun, CancelMidwayEndsWithTheStopAsked)
{
    auto engine = MakeEngine();
    engine->tasks = 3;
    CEngineRun run;
    engine->SetCallback(run.Callback());
    Journal journal;
    journal.Watch(run);
    ASSERT_EQ(run.Start(engine.Get()), S_OK);
    engine->EndTask();
    ASSERT_TRUE(WaitForEvents([&] { return journal.last.stops == 1; }, kWaitMs));
    // The second task is the one this ends, whether it already waits or has yet to begin: its wait
    // sees the stop at once, it reports OnStop, and the loop breaks.
    run.Stop();
    ASSERT_TRUE(WaitForEvents([&] { return journal.last.stops == 2; }, kWaitMs));
    EXPECT_TRUE(journal.last.stopAsked);
    EXPECT_EQ(journal.last.hr, S_OK);
    engine->Join();
    // With the thread joined no report can still be added, so this delivers the last of them and
    // the count of starts is final.
    QCoreApplication::processEvents();
    EXPECT_EQ(journal.events.count(QStringLiteral("start")), 2) << "the third task never began";
}

TEST(EngineRun, AFailedStartLeavesNoRunAndDropsItsReports)
{
    auto engine = MakeEngine();
    CEngineRun run;
    engine->SetCallback(run.Callback());
    Journal journal;
    journal.Watch(run);
    // The engine reports, then refuses: what it said belongs to no run.
    const HRESULT hr = run.Start(engine.Get(), [&] {
        engine->Start();
        // Stop frees the single task from its wait so that Join can return. All its reports have
        // then been made before the start is refused with E_FAIL.
        engine->Stop();
        engine->Join();
        return E_FAIL;
    });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_FALSE(run.IsRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(journal.events.isEmpty()) << journal.events.join(u',').toStdString();
    EXPECT_EQ(run.Start(nullptr), E_POINTER);
}

TEST(EngineRun, RunTwiceInARowKeepsNothingOfTheFirst)
{
    auto engine = MakeEngine();
    engine->errors = {{E_FAIL, u"first only"}};
    CEngineRun run;
    std::atomic<int> stops {0};
    // Each stop yields a new name, /out/1 and then /out/2, so an output left over from the first
    // run would show in the second.
    run.SetStopReader([&] { return QStringList {QStringLiteral("/out/%1").arg(++stops)}; });
    engine->SetCallback(run.Callback());
    Journal journal;
    journal.Watch(run);
    ASSERT_EQ(run.Start(engine.Get()), S_OK);
    engine->EndTask();
    ASSERT_TRUE(WaitForEvents([&] { return journal.last.stops == 1; }, kWaitMs));
    run.Finish();

    // The only task went through the errors before it reported its stop, so the engine thread no
    // longer reads the list here.
    engine->errors.clear();
    engine->Join();
    ASSERT_EQ(run.Start(engine.Get()), S_OK);
    engine->EndTask();
    // Stops are counted anew in each run, and journal.last.stops is still 1 from the first.
    // Waiting for the second "stop 1" text tells the two runs apart.
    ASSERT_TRUE(WaitForEvents([&] { return journal.events.count(QStringLiteral("stop 1")) == 2; }, kWaitMs));
    EXPECT_EQ(journal.events, (QStringList {"start", "error first only", "stop 1", "start", "stop 1"}));
    EXPECT_EQ(journal.last.hr, S_OK);
    EXPECT_TRUE(journal.last.errorText.isEmpty());
    EXPECT_EQ(journal.last.outputs, QStringList {QStringLiteral("/out/2")});
}

TEST(EngineRun, ReportsOfAnEndedRunAreDropped)
{
    auto engine = MakeEngine();
    CEngineRun run;
    engine->SetCallback(run.Callback());
    Journal journal;
    journal.Watch(run);
    ASSERT_EQ(run.Start(engine.Get()), S_OK);
    engine->EndTask();
    engine->Join();  // start and stop are queued, not yet seen
    run.Finish();
    // Gives the queued reports their chance to arrive; Finish came before it, so they must be
    // dropped.
    QCoreApplication::processEvents();
    EXPECT_TRUE(journal.events.isEmpty()) << journal.events.join(u',').toStdString();
}

TEST(EngineRun, NothingReachesAnOwnerThatIsGone)
{
    auto engine = MakeEngine();
    auto* owner = new QObject;
    auto* run = new CEngineRun(owner);
    int seen = 0;
    QObject::connect(run, &CEngineRun::started, qApp, [&] { ++seen; });
    QObject::connect(run, &CEngineRun::stopped, qApp, [&] { ++seen; });
    engine->SetCallback(run->Callback());
    ASSERT_EQ(run->Start(engine.Get()), S_OK);
    // Reports are queued while the owner goes; the engine keeps calling afterwards.
    ASSERT_TRUE(WaitForEvents([&] { return engine->callbackThread != std::thread::id(); }, kWaitMs));
    // The run is the owner's child and is deleted with it, while the engine's task still waits, as
    // nothing has called EndTask.
    delete owner;
    engine->Join();  // the run's end asked the engine to stop
    // The engine still holds the callback although the run is gone. The thread takes a reference
    // of its own and plays a whole task's reports through it.
    std::thread late([cb = ComPtr<ITrimmerObjControlCB>(engine->KeptCallback())] {
        cb->OnStart();
        cb->OnNotify();
        cb->OnError(E_FAIL, reinterpret_cast<const WCHAR*>(u"late"));
        cb->OnStop();
    });
    late.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, 0);
}

TEST(EngineRun, StopAndWaitReturnsOnceTheEngineStopped)
{
    auto engine = MakeEngine();
    CEngineRun run;
    engine->SetCallback(run.Callback());
    Journal journal;
    journal.Watch(run);
    ASSERT_EQ(run.Start(engine.Get()), S_OK);
    // No EndTask is given, so the engine can finish only because this call asks it to stop.
    EXPECT_TRUE(run.StopAndWait(kWaitMs));
    engine->Join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(journal.events.isEmpty()) << "a detached run hears nothing";
    EXPECT_FALSE(run.IsRunning());
    EXPECT_TRUE(run.StopAndWait(kWaitMs)) << "nothing to stop";
}

TEST(EngineRun, AWorkerDrivenRunWaitsForTheStopAndReadsWhatWasReported)
{
    auto engine = MakeEngine();
    engine->errors = {{E_OUTOFMEMORY, u"first"}, {E_FAIL, u"second"}};
    // Made and driven on a worker without an event loop, as the index and repair runs are.
    EngineRunState reported;
    bool stoppedInTime = false;
    std::thread worker([&] {
        CEngineRun run(nullptr, CEngineRun::Delivery::None);
        // A direct connection without a receiver, so any emission fails the test on whatever
        // thread it happens.
        QObject::connect(&run, &CEngineRun::stopped, [&] { ADD_FAILURE() << "nothing is handed on"; });
        engine->SetCallback(run.Callback());
        // Inside the lambda a failed ASSERT leaves only the worker; the test goes on and then
        // fails on stoppedInTime, which is still false.
        ASSERT_EQ(run.Start(engine.Get()), S_OK);
        // The task is still held at its wait, so a look without waiting must find no stop.
        EXPECT_FALSE(run.WaitForStop(0));
        engine->EndTask();
        stoppedInTime = run.WaitForStop(kWaitMs);
        // Copied out before Finish and before the run dies with the worker's lambda, so the checks
        // below need no live run.
        reported = run.Reported();
        run.Finish();
    });
    // The join also orders the worker's writes to reported and stoppedInTime before the reads
    // below, so neither needs a lock.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(stoppedInTime);
    EXPECT_TRUE(reported.started);
    EXPECT_EQ(reported.stops, 1);
    EXPECT_EQ(reported.hr, E_OUTOFMEMORY) << "the first failure is what failed the run";
    EXPECT_EQ(reported.errorText, QStringLiteral("first"));
}
