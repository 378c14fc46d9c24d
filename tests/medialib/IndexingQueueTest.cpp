// The indexing queue against a scripted engine that calls back on a thread of its own: which
// file each slot takes, cancelling, aborting, failed starts and the weighted percent.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <mutex>
#include <thread>

#include "medialib/MediaLibIndexingQueue.h"

namespace {

// Sizes are only numbers given to the queue; the scripted runs never open the media files.
constexpr int64_t MB = 1000000;

// The runs the queue started, in order; the test finishes them from an engine thread.
struct ScriptedEngine {
    struct Run final : IIndexingRun {
        ScriptedEngine* engine;
        QString media;
        ITrimmerObjControlCB* callback = nullptr;
        // Below zero means the run has no figure yet, and GetProgress then returns false. Atomic
        // because the test may set it while another thread reads it.
        std::atomic<int32_t> progress{-1};
        std::atomic<bool> aborted{false};
        explicit Run(ScriptedEngine* e) : engine(e) {}
        HRESULT Start(const QString& mediaPath, bool, QString& indexPath, ITrimmerObjControlCB* cb, const IndexNameAsker&) override
        {
            media = mediaPath;
            // A failed start leaves before the index file is made and the run is listed, so
            // StartedFiles never shows it.
            if (engine->failStarts)
                return E_FAIL;
            indexPath = engine->folder + "/" + QFileInfo(mediaPath).fileName() + ".idx";
            // A real file on disk, so that the cancel test can see whether the partial index gets
            // deleted.
            QFile partial(indexPath);
            if (partial.open(QIODevice::WriteOnly))
                partial.write("partial");
            callback = cb;
            // The run is listed last, when media and callback are already set, so a thread that
            // finds it through Started sees both filled in.
            std::lock_guard lock(engine->mutex);
            engine->started.push_back(this);
            return S_OK;
        }
        bool GetProgress(int32_t* percent) override
        {
            if (progress < 0)
                return false;
            *percent = progress;
            return true;
        }
        void Abort() override
        {
            aborted = true;
            // After this the run can no longer report, so Finish must not be used on an aborted
            // run.
            callback = nullptr;
        }
    };

    IndexingRunFactory Factory()
    {
        // The factory and its runs keep a plain pointer to this engine, so the engine must outlive
        // the queue that uses them.
        return [this] { return std::make_unique<Run>(this); };
    }
    std::vector<QString> StartedFiles()
    {
        std::lock_guard lock(mutex);
        std::vector<QString> files;
        for (Run* r : started)
            files.push_back(r->media);
        return files;
    }
    Run* Started(int i)
    {
        std::lock_guard lock(mutex);
        // Counts in order of starting, not by slot; null when fewer runs have started.
        return i < static_cast<int>(started.size()) ? started[i] : nullptr;
    }
    // The engine ends a run from its own thread.
    void Finish(int i, bool ok = true)
    {
        // The result is used unchecked, so run i must have started before this is called.
        Run* run = Started(i);
        // Joined at once: both callbacks have returned when Finish does, though they ran on
        // another thread. What the queue does in answer may come later, so the tests wait for it
        // with Eventually.
        std::thread([run, ok] {
            run->callback->OnStart();
            if (ok)
                run->callback->OnStop();
            else
                run->callback->OnError(E_FAIL, nullptr);
        }).join();
    }

    // Guards the list of started runs, which the queue's threads extend while the test reads it.
    std::mutex mutex;
    std::vector<Run*> started;  // owned by their tasks
    QString folder;
    bool failStarts = false;
};

bool Eventually(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asked once more after the time is up, so a condition that came true during the last sleep
    // still counts.
    return done();
}

class IndexingQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.folder = dir.path();
        queue = std::make_unique<MediaLibIndexingQueue>(engine.Factory(), nullptr, nullptr);
        queue->SetMaxSlots(2);
    }
    // Queues a batch the way the grid does: paused, then un-paused.
    std::vector<ComPtr<CIndexingTask>> Batch(const std::vector<std::pair<QString, int64_t>>& files)
    {
        // The returned references keep the tasks alive, so a test can read their states after the
        // queue has let them go.
        std::vector<ComPtr<CIndexingTask>> tasks;
        // Without the pause the first file added could take a slot before the others were known,
        // and the choice by size would not be tested.
        queue->SetPaused(true);
        for (const auto& [name, size] : files)
            tasks.push_back(queue->AddTask("/m/" + name, size, QString(), false));
        queue->SetPaused(false);
        return tasks;
    }

    // Members are destroyed in reverse order: first the queue, then the engine its runs point to,
    // then the folder with their files.
    QTemporaryDir dir;
    ScriptedEngine engine;
    std::unique_ptr<MediaLibIndexingQueue> queue;
};

TEST_F(IndexingQueue, SlotsChooseBySizeAndQueueOrder)
{
    const struct {
        const char* what;
        std::vector<std::pair<QString, int64_t>> files;
        std::vector<QString> first;  // the two files started at once
        QString third;               // taken by the slot freed by the first file
    } rows[] = {
        {"small to large", {{"a10", 10 * MB}, {"b20", 20 * MB}, {"c30", 30 * MB}}, {"/m/a10", "/m/b20"}, "/m/c30"},
        {"large to small", {{"c30", 30 * MB}, {"b20", 20 * MB}, {"a10", 10 * MB}}, {"/m/a10", "/m/c30"}, "/m/b20"},
        // Equal sizes keep their queuing order.
        {"equal", {{"x", 5 * MB}, {"y", 5 * MB}, {"z", 5 * MB}}, {"/m/x", "/m/y"}, "/m/z"},
    };
    for (const auto& row : rows) {
        // Each row has its own engine, so its list of started runs begins empty. It stands before
        // the queue in order to outlive it.
        ScriptedEngine e;
        e.folder = dir.path();
        MediaLibIndexingQueue q(e.Factory(), nullptr, nullptr);
        q.SetMaxSlots(2);
        q.SetPaused(true);
        std::vector<ComPtr<CIndexingTask>> tasks;
        for (const auto& [name, size] : row.files)
            tasks.push_back(q.AddTask("/m/" + name, size, QString(), false));
        EXPECT_TRUE(e.StartedFiles().empty()) << row.what;
        q.SetPaused(false);
        // In the "large to small" row slot 0 takes the smallest, a10, and slot 1 takes c30, which
        // was queued before b20.
        EXPECT_EQ(e.StartedFiles(), row.first) << row.what;
        e.Finish(0);
        ASSERT_TRUE(Eventually([&] { return e.StartedFiles().size() == 3; })) << row.what;
        EXPECT_EQ(e.StartedFiles()[2], row.third) << row.what;
    }
}

TEST_F(IndexingQueue, EightWaitingOtherSlotLooksAtTheFiveLargest)
{
    queue->SetMaxSlots(0);  // nothing starts while the choice is examined
    std::vector<ComPtr<CIndexingTask>> tasks;
    // Queued: 8, 1, 7, 2, 6, 3, 5, 4 MB.
    for (int size : {8, 1, 7, 2, 6, 3, 5, 4})
        tasks.push_back(queue->AddTask(QStringLiteral("/m/%1").arg(size), size * MB, QString(), false));
    // The first slot gets the smallest file, though it was queued second.
    EXPECT_EQ(queue->GetNextInactiveTask(0)->FileSize(), 1 * MB);
    // By size 1..8, from index 3 (4 MB) on: 4, 5, 6, 7, 8; the one queued first is 8 MB.
    EXPECT_EQ(queue->GetNextInactiveTask(1)->FileSize(), 8 * MB);
    // Slot -1 chooses as slot 1 does. The same 8 MB file comes back, so asking does not take a
    // task off the queue.
    EXPECT_EQ(queue->GetNextInactiveTask(-1)->FileSize(), 8 * MB);
}

TEST_F(IndexingQueue, UnpausingOneFileUsesSlotZero)
{
    auto tasks = Batch({{"only", 3 * MB}});
    ASSERT_EQ(engine.StartedFiles().size(), 1u);
    // Both slots are free here, and a lone file must go to the first one and leave the other
    // empty.
    EXPECT_EQ(tasks[0]->Slot(), 0);
    EXPECT_EQ(queue->GetActiveCount(), 1);
}

TEST_F(IndexingQueue, CancelWithTwoRunningAndThreeWaiting)
{
    auto tasks = Batch({{"a", 1 * MB}, {"b", 2 * MB}, {"c", 3 * MB}, {"d", 4 * MB}, {"e", 5 * MB}});
    ASSERT_EQ(engine.StartedFiles().size(), 2u);
    // Read before the cancel, so the check for the deleted file does not depend on the task still
    // knowing the name.
    const QString partial0 = tasks[0]->GetIndexFileName();
    ASSERT_TRUE(QFile::exists(partial0));
    queue->CancelAll();
    int failed = 0, cancelled = 0;
    for (const auto& t : tasks) {
        // Each comparison adds 0 or 1. The two running tasks end as failed, the three waiting ones
        // as cancelled, and the two states must not be mixed up.
        failed += t->GetState() == INDEXING_FAILED;
        cancelled += t->GetState() == INDEXING_CANCELLED;
    }
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(cancelled, 3);
    EXPECT_TRUE(engine.Started(0)->aborted);
    EXPECT_FALSE(QFile::exists(partial0)) << "a partial index stayed";
    EXPECT_EQ(queue->GetPendingCount(), 0);
    // A start that must not happen cannot be waited for, so a wrong late one gets 50 ms to show
    // itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine.StartedFiles().size(), 2u);
}

TEST_F(IndexingQueue, AbortBeforeStartChangesOnlyTheState)
{
    queue->SetMaxSlots(0);
    auto task = queue->AddTask("/m/a", MB, QString(), false);
    int32_t progress = 0;
    task->GetProgress(&progress);
    EXPECT_EQ(progress, 0);
    task->Abort();
    // An abort gives failed even for a waiting task, unlike CancelAll, which gives cancelled. No
    // run ever started, so there is no index name either.
    EXPECT_EQ(task->GetState(), INDEXING_FAILED);
    EXPECT_TRUE(task->GetIndexFileName().isEmpty());
}

TEST_F(IndexingQueue, FailedStartFreesItsSlot)
{
    // Set before the batch, because un-pausing it already starts runs.
    engine.failStarts = true;
    auto tasks = Batch({{"a", 1 * MB}, {"b", 2 * MB}, {"c", 3 * MB}});
    // Every start fails: each gives its slot back, so all three are tried and none is pending.
    ASSERT_TRUE(Eventually([&] { return queue->GetPendingCount() == 0; }));
    for (const auto& t : tasks)
        EXPECT_EQ(t->GetState(), INDEXING_FAILED);
}

TEST_F(IndexingQueue, FinishedRunsLeaveAndTheNextStarts)
{
    auto tasks = Batch({{"a", 1 * MB}, {"b", 2 * MB}, {"c", 3 * MB}});
    engine.Finish(0);
    // Run 1 is still b, even if c has started meanwhile, since c is then listed as run 2. An error
    // must free the slot and fail only its own task.
    engine.Finish(1, false);
    ASSERT_TRUE(Eventually([&] { return engine.StartedFiles().size() == 3; }));
    EXPECT_EQ(tasks[0]->GetState(), INDEXING_FINISHED);
    EXPECT_FALSE(tasks[0]->GetIndexFileName().isEmpty());
    EXPECT_EQ(tasks[1]->GetState(), INDEXING_FAILED);
    // Only c is left, as the finished and the failed task both leave the count.
    EXPECT_TRUE(Eventually([&] { return queue->GetPendingCount() == 1; }));
}

TEST_F(IndexingQueue, PercentWeighsFilesBySize)
{
    double percent = -1;
    EXPECT_FALSE(queue->GetProgress(&percent));  // nothing pending: no figure

    auto tasks = Batch({{"a", 10 * MB}, {"b", 30 * MB}, {"c", 60 * MB}});
    // The first slot takes a, the smallest, and the other takes b, queued before c, so runs 0 and
    // 1 are these two files.
    engine.Started(0)->progress = 50;   // 10 MB half done
    engine.Started(1)->progress = 100;  // 30 MB, queued before the 60 MB file, done
    ASSERT_TRUE(queue->GetProgress(&percent));
    // The waiting 60 MB file counts as 0 percent.
    EXPECT_DOUBLE_EQ(percent, (5.0 + 30.0) / 100.0 * 100.0);
}

TEST_F(IndexingQueue, PercentOfFilesWithoutSizeIsZero)
{
    // The sizes add up to 0, so a weighted mean would divide by zero. The queue must still report
    // a figure, and it is 0 although one run stands at 40.
    auto tasks = Batch({{"a", 0}, {"b", 0}});
    engine.Started(0)->progress = 40;
    double percent = -1;
    ASSERT_TRUE(queue->GetProgress(&percent));
    EXPECT_EQ(percent, 0.0);
}

}  // namespace
