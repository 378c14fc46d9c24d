#pragma once
// Background indexing of the library's MPEG files: a queue that runs at most a few engine
// runs at once and a task per file that follows its run.
//
// Thread contract: the UI thread adds, pauses, cancels and reads states and progress; the
// engine calls a task back on its own thread; a release job on the queue's CJobThread lets
// finished tasks go and starts the next, so the engine thread that reported an end never
// releases its own task. One job sees every task finished by then, so a newer request may
// replace a waiting one. The queue lock is never held while an engine is started or aborted.
// Task states are atomic.
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include <QPointer>

#include <condition_variable>

#include "components/editengine/EditEngineInterfaces.h"
#include "core/JobThread.h"
#include "media/runs/IndexRuns.h"

// States of a task.
enum : int32_t {
    INDEXING_WAITING = 0,
    INDEXING_START_REQUESTED = 1,
    INDEXING_RUNNING = 2,
    INDEXING_FAILED = 3,   // failed, or aborted after its start
    INDEXING_FINISHED = 4,
    INDEXING_CANCELLED = 5,  // cancelled before it was started
};

// One engine run making an index file.
class IIndexingRun {
public:
    virtual ~IIndexingRun() = default;
    // Starts indexing mediaPath; indexPath (empty: the usual place) receives the file used. A
    // failure or S_FALSE means no run began and no call back will come. askName gives the name
    // of an MPEG-2 index whose usual places cannot be written (empty: none, nothing starts).
    virtual HRESULT Start(const QString& mediaPath, bool mpegAudio, QString& indexPath, ITrimmerObjControlCB* callback,
                          const IndexNameAsker& askName) = 0;
    // Percent done; false before the run exists.
    virtual bool GetProgress(int32_t* percent) = 0;
    // Ends the run without calling back.
    virtual void Abort() = 0;
};
using IndexingRunFactory = std::function<std::unique_ptr<IIndexingRun>()>;
// Runs of the editing engine with the engine profile given.
IndexingRunFactory EngineIndexingRuns(const QString& profile);

class MediaLibIndexingQueue;

// The user's answer for the name of an index file (the cannot-create message, then the Save As
// dialog), shown on the UI thread; empty when cancelled.
using IndexFileNameDialog = std::function<QString(const QString& mediaPath, const QString& failedPath)>;

// One task's question for its index file's name. Ask runs on any thread: on the thread of the
// context it asks at once; from any other it hands the question to that thread by a queued call
// and waits on its own thread for the answer. Cancel (any thread) ends a wait, and every later
// Ask, with no name. The UI thread never waits here.
class CIndexNameQuestion {
public:
    CIndexNameQuestion(QObject* context, IndexFileNameDialog dialog) : m_pContext(context), m_dialog(std::move(dialog)) {}
    QString Ask(const QString& mediaPath, const QString& failedPath);
    void Cancel();

private:
    struct Answer {
        std::mutex mutex;  // guards the fields below
        std::condition_variable given;
        bool done = false;
        QString name;
    };
    QPointer<QObject> m_pContext;  // read on the asking thread; the object lives on the UI thread
    const IndexFileNameDialog m_dialog;
    std::mutex m_mutex;  // guards the two fields below
    bool m_bCancelled = false;
    std::shared_ptr<Answer> m_pWaiting;  // the answer a worker waits for
};

class CIndexingTask final : public ITrimmerObjControlCB {
public:
    CIndexingTask(MediaLibIndexingQueue* queue, int32_t number, int64_t fileSize, const QString& mediaPath,
        const QString& indexPath, bool mpegAudio, std::unique_ptr<IIndexingRun> run, QObject* askContext,
        IndexFileNameDialog askName);

    ~CIndexingTask() override = default;

    int32_t GetState() const { return m_nState.load(std::memory_order_acquire); }
    // Leaves *percent as it is while no run exists.
    void GetProgress(int32_t* percent);
    QString GetIndexFileName() const;
    // Stops the run, deletes its partial index file and ends in the failed state.
    void Abort();

    int32_t Number() const { return m_nNumber; }
    int32_t Sequence() const { return m_nNumber - 1; }
    int64_t FileSize() const { return m_llFileSize; }
    bool IsStarted() const { return m_bStarted; }
    int32_t Slot() const { return m_nSlot; }
    const QString& MediaPath() const { return m_strMediaPath; }

    // IUnknown and the engine's callbacks (engine thread).
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_ref.AddRefImpl(); }
    ULONG Release() override { return m_ref.ReleaseImpl(this); }
    HRESULT OnStart() override;
    HRESULT OnStop() override;
    HRESULT OnNotify() override { return S_OK; }
    HRESULT OnError(HRESULT code, const WCHAR* text) override;

private:
    friend class MediaLibIndexingQueue;
    HRESULT Start();
    void Ended(int32_t state);

    CRefCounted m_ref;
    const int32_t m_nNumber;
    const int64_t m_llFileSize;
    const QString m_strMediaPath;
    const bool m_bMpegAudio;
    std::atomic<MediaLibIndexingQueue*> m_pQueue;  // null once the queue let the task go
    std::atomic<int32_t> m_nState{INDEXING_WAITING};
    // Written under the queue lock before the run starts, read by the queue under it.
    bool m_bStarted = false;
    int32_t m_nSlot = -1;
    mutable std::mutex m_csRun;          // guards the fields below
    std::unique_ptr<IIndexingRun> m_pRun;
    QString m_strIndexFile;              // the requested path, then the one the run used
    bool m_bRunStarted = false;
    bool m_bAborted = false;
    CIndexNameQuestion m_question;       // thread-safe itself
};

class MediaLibIndexingQueue {
public:
    // askName answers, on askContext's thread, for an MPEG-2 index that cannot be written in
    // its usual places; without a context no name is asked and such a file is not indexed.
    MediaLibIndexingQueue(IndexingRunFactory runs, QObject* askContext, IndexFileNameDialog askName);
    ~MediaLibIndexingQueue();

    // A new task for a file, queued by size; the caller gets its own reference.
    ComPtr<CIndexingTask> AddTask(const QString& mediaPath, int64_t fileSize, const QString& indexPath, bool mpegAudio);
    void SetMaxSlots(int32_t count);
    void SetPaused(bool paused);
    void StartNext();
    int32_t GetActiveCount() const;
    int32_t GetFreeSlot() const;
    CIndexingTask* GetNextInactiveTask(int32_t slot) const;
    int32_t GetPendingCount() const;
    // Called by a task whose run ended (any thread).
    void OnTaskFinished(int32_t number);
    // Waiting tasks end cancelled, running ones are aborted; waits for nothing.
    void CancelAll();
    // The pending tasks' percent done, weighted by file size; false when none is pending.
    bool GetProgress(double* percent) const;

private:
    void ReleaseFinished();

    IndexingRunFactory m_runs;
    QObject* const m_pAskContext;
    const IndexFileNameDialog m_askName;
    mutable std::recursive_mutex m_cs;  // guards every field below
    int32_t m_nSlots = 0;
    int32_t m_nNext = 1;
    bool m_bPaused = false;
    std::list<ComPtr<CIndexingTask>> m_pending;   // ascending file size
    std::list<ComPtr<CIndexingTask>> m_finished;
    bool m_bStop = false;  // the queue is going: no task starts any more
    CJobThread m_releaser;  // last: joined before the rest goes
};
