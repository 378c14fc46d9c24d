// The split run against a scripted engine that calls back on a thread of its own, stop by
// stop, as the real one does: when the run ends, what the progress window shows, what the view
// is told and on which thread.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "EventWait.h"
#include "components/editengine/EditEngineIds.h"
#include "dialogs/SplitRun.h"
#include "platform/com/BStr.h"
#include "platform/win/Wnd.h"
#include "dialogs/DialogProgress.h"

namespace {

// Stops one task each time the test allows it; a Stop request ends the run with one more stop.
class CSteppedEngine final : public ITrimmerObjControl, public IModuleConfig {
public:
    // A failing value makes Start return before the worker thread exists, so no callback follows
    // and m_finished stays false. WaitFinished would then never return.
    HRESULT startResult = S_OK;
    bool failOutputCount = false;
    // The worker reads tasks and errors without the lock, so a test sets them before Start.
    // Creating the thread makes those earlier writes visible to it.
    int tasks = 1;
    int32_t reportedCount = -1;  // -1: the true count
    std::vector<std::pair<HRESULT, QString>> errors;  // told right after OnStart
    QStringList outputs;
    // Raised on the caller's side of Start and Stop, and atomic so that a test can read the counts
    // without taking the mutex.
    std::atomic<int> stopRequests {0};
    std::atomic<int> startCalls {0};

    // A std::thread that is still joinable when destroyed terminates the program, so the worker is
    // joined first. A thread can't join itself, so the last reference must not be dropped on the
    // worker.
    ~CSteppedEngine() { Join(); }
    // Lets the worker run through all the tasks that are left and waits for it to end. It may be
    // called again, or without a Start, because an absent or already joined thread is not
    // joinable.
    void Join()
    {
        {
            // The lock is held for this block alone. The worker needs the same mutex to finish, so
            // joining while holding it would deadlock.
            std::lock_guard lock(m_mutex);
            m_allowed = 1 << 20;
        }
        m_cv.notify_all();
        if (m_worker.joinable())
            m_worker.join();
    }
    // Lets the next task end and waits until its OnStop returned.
    void StepAndWait()
    {
        std::unique_lock lock(m_mutex);
        // The first call raises m_allowed to 1, which lets task 0 pass its wait (1 > 0), and the
        // call returns once m_done reaches 1. What OnStop posted to the test's own thread is still
        // queued then, so ServeStops has to follow.
        const int target = ++m_allowed;
        m_cv.notify_all();
        // m_finished also ends the wait, because a stopped run may be over before m_done reaches
        // the target.
        m_cv.wait(lock, [&] { return m_done >= target || m_finished; });
    }
    // Needs a Start that succeeded, and a worker that can go on: either enough steps were allowed
    // or Stop was called.
    void WaitFinished()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_finished; });
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // The two interfaces are separate base parts of this object with different addresses, so
        // the pointer is cast to the right base before it becomes a void*. IUnknown is answered
        // through ITrimmerObjControl, which gives one and the same identity pointer on every
        // query.
        if (riid == IID_IUnknown || riid == IID_ITrimmerObjControl) {
            *ppv = static_cast<ITrimmerObjControl*>(this);
        } else if (riid == IID_IModuleConfig) {
            *ppv = static_cast<IModuleConfig*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is kept in a local because m_refs is gone once the object has deleted itself.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Start() override
    {
        // Counted before the result is looked at, so an attempt that fails counts as a start too.
        ++startCalls;
        if (FAILED(startResult))
            return startResult;
        // The callback is fetched anew before each call, since SetCallback may change or clear it
        // in between. It is called with the mutex free, because a callback that came back into
        // Stop or SetCallback would otherwise block on a mutex its own thread holds.
        m_worker = std::thread([this] {
            ITrimmerObjControlCB* cb = Callback();
            if (cb)
                cb->OnStart();
            for (const auto& [code, text] : errors)
                if ((cb = Callback()))
                    cb->OnError(code, reinterpret_cast<const WCHAR*>(text.utf16()));
            for (int i = 0; i < tasks; ++i) {
                bool stopped = false;
                {
                    std::unique_lock lock(m_mutex);
                    // Task i may end once more than i steps were allowed, or once a stop was asked
                    // for.
                    m_cv.wait(lock, [&] { return m_allowed > i || m_stop; });
                    // A step already allowed wins over a stop. With one step used and task 1
                    // waiting, Stop gives m_allowed 1 <= 1, so this task's OnStop is the last. Had
                    // a second step been allowed, task 1 would end as usual and the stop would
                    // take effect at task 2.
                    stopped = m_stop && m_allowed <= i;
                }
                if ((cb = Callback()))
                    cb->OnStop();
                // Counted after OnStop has returned, which is what StepAndWait promises its
                // caller.
                std::lock_guard lock(m_mutex);
                ++m_done;
                m_cv.notify_all();
                if (stopped)
                    break;
            }
            // Reached both when the tasks run out and when a stop breaks the loop, so either end
            // wakes WaitFinished.
            std::lock_guard lock(m_mutex);
            m_finished = true;
            m_cv.notify_all();
        });
        return S_OK;
    }
    HRESULT Stop() override
    {
        // The request raises a flag and returns at once. The closing OnStop comes later, from the
        // worker.
        ++stopRequests;
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_cv.notify_all();
        return S_OK;
    }
    HRESULT GetProgress(int32_t* percent) override
    {
        *percent = 40;
        return S_OK;
    }
    HRESULT SetCallback(ITrimmerObjControlCB* callback) override
    {
        // The pointer is kept without taking a reference, so the callback object must stay alive
        // for as long as it is set here.
        std::lock_guard lock(m_mutex);
        m_cb = callback;
        return S_OK;
    }
    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override
    {
        // Of all the parameters, the task list path is the one kept; the others are accepted and
        // dropped.
        std::lock_guard lock(m_mutex);
        if (*parameter == EEP_TaskListFile && value->vt == VT_BSTR) {
            taskFile = QStringFromBStr(value->bstrVal);
            // Whether the file exists is noted at the moment the path is handed over, because the
            // run is expected to have deleted it by the time a test looks.
            taskFileExisted = QFileInfo::exists(taskFile);
        }
        return S_OK;
    }
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override
    {
        if (*parameter == EEP_OutputCount) {
            if (failOutputCount)
                return E_FAIL;
            value->vt = VT_I4;
            value->lVal = LONG(outputs.size());
            return S_OK;
        }
        // The list is read in two passes. With names null, the caller learns the count; it then
        // passes an array of that size and gets the strings, which are allocated here and are the
        // caller's to free.
        if (*parameter == EEP_OutputFileList) {
            auto* list = reinterpret_cast<tagEEOutputFileList*>(value->pbVal);
            if (!list->names) {
                list->count = reportedCount == -1 ? int32_t(outputs.size()) : reportedCount;
                return S_OK;
            }
            // Bounded by the caller's count and by the real names. With reportedCount 5 and two
            // outputs, names[0] and names[1] are written and the other places stay as the caller
            // left them.
            for (int32_t i = 0; i < list->count && i < outputs.size(); ++i)
                list->names[i] = BStrFromQString(outputs[i]);
            return S_OK;
        }
        return E_NOTIMPL;
    }
    HRESULT CommitChanges(VARIANT*) override { return S_OK; }

    QString taskFile;
    bool taskFileExisted = false;

private:
    // Copies the pointer under the lock so that the worker can call through it after the lock is
    // released.
    ITrimmerObjControlCB* Callback()
    {
        std::lock_guard lock(m_mutex);
        return m_cb;
    }
    // Starts at 1, the reference of whoever created the object with new, which that creator gives
    // back with Release.
    std::atomic<ULONG> m_refs {1};
    std::mutex m_mutex;  // guards everything below and the two task-file fields
    std::condition_variable m_cv;
    ITrimmerObjControlCB* m_cb = nullptr;
    // Steps allowed so far, and OnStop calls that have returned.
    int m_allowed = 0, m_done = 0;
    bool m_stop = false, m_finished = false;
    std::thread m_worker;
};

// The view's side, recording what it was asked and on which thread.
class CRecordingHost : public ISplitRunHost {
public:
    explicit CRecordingHost(const QString& folder) : m_folder(folder) {}
    void AutoBackupProject() override { Note("backup"); }
    // The same path comes back on each call, so two runs in one test use the same file in turn. It
    // lies in the fixture's temporary folder.
    QString MakeTempFileName() override { return m_folder + QStringLiteral("/split_tasks.xtl"); }
    QString EngineProfile() override { return {}; }
    QString ComponentsKey() override { return {}; }
    QString WorkFolder() override { return {}; }
    // The preview lets go at once, or, while holdRelease, when the test says so.
    void ReleasePreview(std::function<void()> released) override
    {
        Note("release preview");
        // Released at once, the engine starts inside CSplitRun::Start, whose result can then
        // report a failed engine start. When held, Start has returned before the engine is asked.
        if (holdRelease)
            pendingRelease = std::move(released);
        else
            released();
    }
    void RebuildPreview() override { Note("rebuild preview"); }
    void ClearEngineError() override
    {
        // The three error methods take a lock and leave no note, so they may be called from the
        // engine's thread without tripping the thread check in Note.
        std::lock_guard lock(m_lock);
        m_error = S_OK;
    }
    void SetEngineError(HRESULT code, const QString&) override
    {
        std::lock_guard lock(m_lock);
        m_error = code;
    }
    HRESULT GetLastEngineError() override
    {
        std::lock_guard lock(m_lock);
        return m_error;
    }
    void ShowEngineError() override { Note("engine error"); }
    void RestoreFromTray() override { Note("tray"); }
    void OnFinishOperation() override { Note("finish operation"); }
    void ApplyStreamSelectionToTrack(QVL_TimeLineTrack&) override {}
    int AddTaskToBatch(const QVL_TimeLine&) override { return -2; }

    QStringList calls;
    bool offUiThread = false;  // a view call came from another thread
    bool holdRelease = false;
    std::function<void()> pendingRelease;

private:
    void Note(const char* what)
    {
        // The flag is looked at in TearDown, so a noted call from a wrong thread fails whichever
        // test made it. The check needs a living QCoreApplication.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offUiThread = true;
        calls << QString::fromLatin1(what);
    }
    QString m_folder;
    std::mutex m_lock;
    HRESULT m_error = S_OK;
};

// Builds n timelines with one group, one task, one track and one clip each. The paths need not
// exist, since the scripted engine opens no media.
QVL_TimeLines Tasks(int n)
{
    QVL_TimeLines doc;
    for (int i = 0; i < n; ++i) {
        QVL_TimeLineGroup g;
        g.output = QStringLiteral("/nonexistent/out_%1.mp4").arg(i);
        // Splits the source into 3 parts; the clip below runs from its beginning to its end.
        g.tasks.push_back({QVL_TASK_AUTOSPLIT, 3, QVL_TIME_PARTS});
        QVL_TimeLineTrack t;
        QVL_TimeLineClip c;
        c.src = QStringLiteral("/media/in_%1.mp4").arg(i);
        c.time_format = QVL_TIME_POSITION;
        c.start = QVL_POSITION_BEGIN;
        c.stop = QVL_POSITION_END;
        t.clips.push_back(c);
        g.tracks.push_back(t);
        QVL_TimeLine tl;
        tl.groups.push_back(g);
        doc.timelines.push_back(tl);
    }
    return doc;
}

struct SplitRunFixture : ::testing::Test {
    QTemporaryDir dir;
    // Takes its folder from dir, so dir has to stay declared before it.
    CRecordingHost host {dir.path()};
    CWnd owner;
    CSteppedEngine* engine = new CSteppedEngine();  // the test's reference
    std::unique_ptr<CSplitRun> run;
    std::vector<SplitRunResult> ended;

    void SetUp() override
    {
        run = std::make_unique<CSplitRun>(&host, &owner);
        // Attach takes over a reference without adding one, so AddRef first makes the one the run
        // will own. The lambda reads the engine member when it is called, which lets a test put a
        // new engine there between runs.
        run->SetEngineFactory([this](ComPtr<ITrimmerObjControl>& out) {
            engine->AddRef();
            out = ComPtr<ITrimmerObjControl>::Attach(engine);
            return S_OK;
        });
        // With no receiver object given, the lambda runs directly in the thread that emits the
        // signal.
        QObject::connect(run.get(), &CSplitRun::runEnded, [this](const SplitRunResult& r) { ended.push_back(r); });
    }
    // What the engine thread posted, without a tick of the progress timer (a timer event is
    // never a posted one).
    static void ServeStops() { QCoreApplication::sendPostedEvents(); }
    // The run goes first, while the host and the engine it uses still exist. Join comes before
    // Release because Release may delete the engine, and the thread check comes last, when no more
    // calls can arrive.
    void TearDown() override
    {
        run.reset();
        engine->Join();
        engine->Release();
        EXPECT_FALSE(host.offUiThread) << host.calls.join(u',').toStdString();
    }
};

// Each round lets one task end and then delivers what was posted, so the input index equals the
// number of stops: 1, 2, then 3. The fourth stop closes the run.
TEST_F(SplitRunFixture, FourStopsEndTheRunOnlyOnTheFourth)
{
    engine->tasks = 4;
    engine->outputs = {QStringLiteral("/o/a_0001.mp4"), QStringLiteral("/o/a_0002.mp4")};
    ASSERT_TRUE(run->Start(Tasks(4), 4, QStringLiteral("/o")));
    EXPECT_TRUE(engine->taskFileExisted);
    ASSERT_NE(run->Progress(), nullptr);
    for (int stop = 1; stop <= 3; ++stop) {
        engine->StepAndWait();
        ServeStops();
        ASSERT_NE(run->Progress(), nullptr) << "ended after stop " << stop;
        EXPECT_EQ(run->Progress()->GetInputIndex(), stop);
        EXPECT_TRUE(ended.empty());
    }
    // The tick is called by hand, so the test doesn't wait for a real timer. The 40 comes from the
    // scripted GetProgress.
    run->OnProgressTimer();
    EXPECT_TRUE(run->Progress()->GetProgressSummary().contains(QStringLiteral("Total progress: 40%")));
    engine->StepAndWait();
    ServeStops();
    ASSERT_EQ(ended.size(), 1u) << "the end waited for a progress tick";
    EXPECT_FALSE(ended[0].cancelled);
    EXPECT_TRUE(ended[0].showFinish);
    EXPECT_EQ(ended[0].outputs, engine->outputs);
    EXPECT_EQ(run->Progress(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(engine->taskFile)) << "the task list outlives the run";
    // The whole list is compared, so the order counts, and so does the absence of a "backup" call.
    EXPECT_EQ(host.calls, QStringList({"release preview", "tray", "engine error", "rebuild preview", "finish operation"}));
}

// One task of four ends normally, and the cancel comes while the worker waits at the second.
TEST_F(SplitRunFixture, CancelEndsTheRunOnTheNextStop)
{
    engine->tasks = 4;
    engine->outputs = {QStringLiteral("/o/a_0001.mp4")};
    ASSERT_TRUE(run->Start(Tasks(4), 4, QStringLiteral("/o")));
    engine->StepAndWait();
    ServeStops();
    ASSERT_NE(run->Progress(), nullptr);
    run->Progress()->CancelRun();
    // Checked straight after CancelRun with no event served, so the request must reach the engine
    // within that call.
    EXPECT_EQ(engine->stopRequests, 1);
    // StepAndWait would allow another task here, and the worker could then end it as a normal one
    // before it noticed the stop.
    engine->WaitFinished();
    ServeStops();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].cancelled);
    EXPECT_FALSE(ended[0].showFinish);
    EXPECT_TRUE(owner.isEnabled()) << "the dialog stays disabled after a cancel";
    // No engine error shown and the program is not closed; the preview comes back.
    EXPECT_EQ(host.calls, QStringList({"release preview", "tray", "rebuild preview"}));
}

TEST_F(SplitRunFixture, OutputCountReadsAsUnknownWhenItsReadFails)
{
    const struct {
        bool fail;
        const char* line;
    } rows[] = {{true, "Processing output file:\n"}, {false, "Processing output file 1/2:\n"}};
    for (const auto& row : rows) {
        // The fixture's engine is swapped for a fresh one in each round. The first round joins
        // nothing, as that engine never started; the second joins the worker of the first. Release
        // gives up the test's reference alone.
        engine->Join();
        engine->Release();
        engine = new CSteppedEngine();
        engine->failOutputCount = row.fail;
        engine->tasks = 1;
        engine->outputs = {QStringLiteral("/o/a_0001.mp4"), QStringLiteral("/o/a_0002.mp4")};
        ASSERT_TRUE(run->Start(Tasks(1), 1, QStringLiteral("/o")));
        run->OnProgressTimer();
        EXPECT_TRUE(run->Progress()->GetProgressSummary().contains(QString::fromLatin1(row.line)))
            << run->Progress()->GetProgressSummary().toStdString();
        // The run must end before the next round, because Start refuses while another run is going
        // on.
        engine->StepAndWait();
        ServeStops();
    }
    EXPECT_EQ(ended.size(), 2u);
}

// The preview lets go at once here, so the engine's failure is known before Start returns and is
// told through its result and LastStartError. No runEnded follows, and the view isn't brought back
// from the tray.
TEST_F(SplitRunFixture, FailedStartTellsWhyAndBringsThePreviewBack)
{
    engine->startResult = E_FAIL;
    EXPECT_FALSE(run->Start(Tasks(2), 2, QStringLiteral("/o")));
    // 0x80004005 is the value of E_FAIL, which the scripted Start returned.
    EXPECT_EQ(run->LastStartError(), QStringLiteral("Error ( Unknown Error. HRESULT: 0x80004005 )."));
    EXPECT_EQ(run->Progress(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(engine->taskFile));
    EXPECT_EQ(host.calls, QStringList({"release preview", "rebuild preview"}));
    EXPECT_TRUE(ended.empty());
}

// Start answers true while the release is pending, although the engine hasn't been asked yet. The
// run counts as running in that time, so a second Start is refused.
TEST_F(SplitRunFixture, EngineStartsOnlyOnceThePreviewHasLetGoOfTheSources)
{
    host.holdRelease = true;
    engine->tasks = 1;
    engine->outputs = {QStringLiteral("/o/a_0001.mp4")};
    ASSERT_TRUE(run->Start(Tasks(1), 1, QStringLiteral("/o")));
    ASSERT_TRUE(host.pendingRelease) << "the preview was not asked to let go";
    EXPECT_EQ(engine->startCalls, 0) << "the engine began while the preview still held the sources";
    EXPECT_TRUE(run->IsRunning());
    EXPECT_FALSE(run->Start(Tasks(1), 1, QStringLiteral("/o"))) << "a second run began meanwhile";

    // The member is emptied before the function is called, so the release is used once and a new
    // request made during the call would not be overwritten.
    std::exchange(host.pendingRelease, nullptr)();
    EXPECT_EQ(engine->startCalls, 1);
    ASSERT_NE(run->Progress(), nullptr);
    EXPECT_TRUE(run->Progress()->isVisible());
    engine->StepAndWait();
    ServeStops();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].showFinish);
}

// Start has already returned true when the engine fails, so the reason travels by the startFailed
// signal. The view sees the same two calls as with a failure inside Start.
TEST_F(SplitRunFixture, FailedStartAfterALateReleaseIsToldAndThePreviewComesBack)
{
    host.holdRelease = true;
    engine->startResult = E_FAIL;
    QStringList told;
    QObject::connect(run.get(), &CSplitRun::startFailed, [&told](const QString& text) { told << text; });
    ASSERT_TRUE(run->Start(Tasks(1), 1, QStringLiteral("/o")));
    ASSERT_TRUE(host.pendingRelease);
    std::exchange(host.pendingRelease, nullptr)();
    EXPECT_EQ(told, QStringList({"Error ( Unknown Error. HRESULT: 0x80004005 )."}));
    EXPECT_FALSE(run->IsRunning());
    EXPECT_EQ(run->Progress(), nullptr);
    EXPECT_EQ(host.calls, QStringList({"release preview", "rebuild preview"}));
    EXPECT_TRUE(ended.empty());
}

TEST_F(SplitRunFixture, ReleaseArrivingAfterTheRunIsGoneStartsNothing)
{
    host.holdRelease = true;
    ASSERT_TRUE(run->Start(Tasks(1), 1, QStringLiteral("/o")));
    // Moved out of the host so that the function outlives the run. Calling it after the reset must
    // neither touch the deleted run nor start the engine.
    std::function<void()> late = std::exchange(host.pendingRelease, nullptr);
    run.reset();
    late();
    EXPECT_EQ(engine->startCalls, 0);
}

TEST_F(SplitRunFixture, EngineErrorEndsWithoutTheFinishQuestion)
{
    engine->tasks = 1;
    engine->outputs = {QStringLiteral("/o/a_0001.mp4")};
    // The error is told before the first task waits for its step, so it always precedes the single
    // stop.
    engine->errors = {{E_DISK_FULL, QStringLiteral("disk full")}};
    ASSERT_TRUE(run->Start(Tasks(1), 1, QStringLiteral("/o")));
    engine->StepAndWait();
    ServeStops();
    ASSERT_EQ(ended.size(), 1u);
    // The view is asked to show the engine error after a normal finish too, as the four-stop test
    // lists, so showFinish is what sets this end apart.
    EXPECT_FALSE(ended[0].showFinish);
    EXPECT_TRUE(host.calls.contains(QStringLiteral("engine error")));
}

TEST(SplitRunOutputs, OwnedListTakesOnlyTheNamesGiven)
{
    const QStringList two = {QStringLiteral("/o/1.mp4"), QStringLiteral("/o/2.mp4")};
    const struct {
        QStringList outputs;
        int32_t reported;  // -1: the true count
        QStringList want;
    } rows[] = {
        {two, -1, two},
        {{}, -1, {}},
        {two, 5, two},             // fewer names than counted: no empty entries
        {two, -7, {}},             // a negative count reads nothing
        {two, 0x7FFFFFFF, two},    // a count beyond any run is not allocated
    };
    for (const auto& row : rows) {
        // This engine is never started: GetValue answers from the fields alone. The single Release
        // deletes it.
        auto* e = new CSteppedEngine();
        e->outputs = row.outputs;
        e->reportedCount = row.reported;
        EXPECT_EQ(ReadEngineOutputFiles(e), row.want) << row.reported;
        e->Release();
    }
    EXPECT_TRUE(ReadEngineOutputFiles(nullptr).isEmpty());
}

} // namespace
