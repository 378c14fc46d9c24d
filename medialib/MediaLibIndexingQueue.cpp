/*
 * Indexes MPEG files in the background, with a limited number of engine runs at a time and the
 * files waiting in order of size. AddTask queues a task and StartNext gives it a slot; the engine
 * then reports the end to the task, which tells the queue, and a job on the releaser thread drops
 * the finished task and starts another. The queue's lists, slots and flags share one lock, while a
 * task guards its run with a lock of its own. If an index needs a name from the user, the start
 * releases the task's lock while it waits.
 */
#include "medialib/MediaLibIndexingQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <vector>

#include "app/VantorelApp.h"
#include "components/editengine/EditEngineIds.h"
#include "media/runs/IndexRuns.h"
#include "platform/com/ModuleConfig.h"
#include "platform/com/Variant.h"

namespace {

class CEngineIndexingRun final : public IIndexingRun {
public:
    explicit CEngineIndexingRun(QString profile) : m_strProfile(std::move(profile)) {}
    ~CEngineIndexingRun() override
    {
        // The callback is the task that owns this run, so it is taken back before the run goes; an
        // engine still held elsewhere would otherwise call a destroyed task.
        if (m_engine)
            m_engine->SetCallback(nullptr);
    }

    HRESULT Start(const QString& mediaPath, bool mpegAudio, QString& indexPath, ITrimmerObjControlCB* callback,
                  const IndexNameAsker& askName) override
    {
        const QString language = theApp.GetLanguageFilePath();
        return RunMpeg2Indexing(mediaPath, callback, m_strProfile, indexPath, m_engine,
            mpegAudio ? INDEX_KIND_MPA : INDEX_KIND_MPEG2, askName,
            language.isEmpty() ? QString() : QFileInfo(ResolveLanguageFilePath(language)).absoluteFilePath());
    }

    bool GetProgress(int32_t* percent) override
    {
        if (!m_engine)
            return false;
        int32_t p = 0;
        if (FAILED(m_engine->GetProgress(&p)) || p < 0)
            return false;
        *percent = p;
        return true;
    }

    void Abort() override
    {
        if (!m_engine)
            return;
        // Detached before the stop is sent, so that ending the run does not come back to the task
        // as a normal end.
        m_engine->SetCallback(nullptr);
        ComPtr<IModuleConfig> config;
        if (SUCCEEDED(m_engine.As(IID_IModuleConfig, config)) && config) {
            const CVariant stop(LONG(0));
            config->SetValue(&EEP_StartIndexing, &stop);
        }
    }

private:
    QString m_strProfile;
    ComPtr<ITrimmerObjControl> m_engine;
};

}  // namespace

IndexingRunFactory EngineIndexingRuns(const QString& profile)
{
    return [profile] { return std::make_unique<CEngineIndexingRun>(profile); };
}

QString CIndexNameQuestion::Ask(const QString& mediaPath, const QString& failedPath)
{
    QObject* context = m_pContext.data();
    if (!context || !m_dialog)
        return QString();
    // Waiting here would deadlock: the queued call could run on this thread alone, and this thread
    // would be asleep.
    if (QThread::currentThread() == context->thread()) {
        QString name = m_dialog(mediaPath, failedPath);
        std::lock_guard lock(m_mutex);
        return m_bCancelled ? QString() : name;
    }
    auto answer = std::make_shared<Answer>();
    {
        // The cancel check and the registration of the answer share one locked section, so a
        // concurrent Cancel is either seen here or finds the answer to end.
        std::lock_guard lock(m_mutex);
        if (m_bCancelled)
            return QString();
        m_pWaiting = answer;
    }
    // The answer is shared: a question dropped with its context, or answered after a cancel,
    // writes into an answer nobody reads any more.
    PostQueuedCall(context, [answer, dialog = m_dialog, mediaPath, failedPath] {
        {
            std::lock_guard lock(answer->mutex);
            if (answer->done)
                return;  // cancelled before it could be asked
        }
        // No lock is held while the dialog is open, so Cancel can end the wait without the user
        // having answered.
        const QString name = dialog(mediaPath, failedPath);
        std::lock_guard lock(answer->mutex);
        if (!answer->done) {
            answer->done = true;
            answer->name = name;
        }
        answer->given.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    answer->given.wait(lock, [&] { return answer->done; });
    const QString name = answer->name;
    // Released before m_mutex is taken: neither Ask nor Cancel holds both locks at once, so the
    // two cannot deadlock.
    lock.unlock();
    std::lock_guard own(m_mutex);
    m_pWaiting.reset();
    return m_bCancelled ? QString() : name;
}

void CIndexNameQuestion::Cancel()
{
    std::shared_ptr<Answer> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_bCancelled = true;
        waiting = m_pWaiting;
    }
    if (!waiting)
        return;
    std::lock_guard lock(waiting->mutex);
    waiting->done = true;
    waiting->name.clear();
    waiting->given.notify_all();
}

CIndexingTask::CIndexingTask(MediaLibIndexingQueue* queue, int32_t number, int64_t fileSize, const QString& mediaPath,
    const QString& indexPath, bool mpegAudio, std::unique_ptr<IIndexingRun> run, QObject* askContext,
    IndexFileNameDialog askName)
    : m_nNumber(number), m_llFileSize(fileSize), m_strMediaPath(mediaPath), m_bMpegAudio(mpegAudio), m_pQueue(queue),
      m_pRun(std::move(run)), m_strIndexFile(indexPath), m_question(askContext, std::move(askName))
{
}

HRESULT CIndexingTask::QueryInterface(REFIID riid, void** ppv)
{
    return QueryOneInterface<ITrimmerObjControlCB>(this, riid, IID_ITrimmerObjControlCB, ppv);
}

// Waits on m_csRun while the engine is being started, except during the user's question. Without a
// started run *percent is untouched, so callers set it first.
void CIndexingTask::GetProgress(int32_t* percent)
{
    std::lock_guard lock(m_csRun);
    if (m_pRun && m_bRunStarted)
        m_pRun->GetProgress(percent);
}

QString CIndexingTask::GetIndexFileName() const
{
    std::lock_guard lock(m_csRun);
    return m_bRunStarted ? m_strIndexFile : QString();
}

HRESULT CIndexingTask::Start()
{
    // Set before the engine can call OnStart, else this store could overwrite INDEXING_RUNNING.
    m_nState.store(INDEXING_START_REQUESTED, std::memory_order_release);
    HRESULT hr = E_FAIL;
    {
        // Held through the start so an abort cannot reach a half-made run; the callbacks the
        // engine may make meanwhile never take this lock. While the user chooses an index's
        // name it is let go, so progress reads and an abort go on; an abort meanwhile makes
        // the answer no name, and nothing starts.
        std::unique_lock lock(m_csRun);
        QString path = m_strIndexFile;
        const IndexNameAsker ask = [this, &lock](const QString& failedPath) {
            lock.unlock();
            QString name = m_question.Ask(m_strMediaPath, failedPath);
            lock.lock();
            return m_bAborted ? QString() : name;
        };
        if (m_pRun && !m_bAborted)
            hr = m_pRun->Start(m_strMediaPath, m_bMpegAudio, path, this, ask);
        // S_FALSE means that no run began, so SUCCEEDED would be the wrong test here; the path is
        // kept just for a real start.
        if (hr == S_OK) {
            m_strIndexFile = path;
            m_bRunStarted = true;
        }
    }
    // A run that could not begin gives its slot back and leaves the file without an index.
    if (hr != S_OK)
        Ended(INDEXING_FAILED);
    return hr;
}

// Stores the state before telling the queue, so whoever sees the task leave the pending list
// already finds its final state. A task that the queue has let go has a null m_pQueue and just
// keeps the state.
void CIndexingTask::Ended(int32_t state)
{
    m_nState.store(state, std::memory_order_release);
    if (MediaLibIndexingQueue* queue = m_pQueue.load())
        queue->OnTaskFinished(m_nNumber);
}

HRESULT CIndexingTask::OnStart()
{
    m_nState.store(INDEXING_RUNNING, std::memory_order_release);
    return S_OK;
}

HRESULT CIndexingTask::OnStop()
{
    Ended(INDEXING_FINISHED);
    return S_OK;
}

HRESULT CIndexingTask::OnError(HRESULT, const WCHAR*)
{
    Ended(INDEXING_FAILED);
    return S_OK;
}

void CIndexingTask::Abort()
{
    // First, so a start waiting for the user's answer lets go of the run.
    m_question.Cancel();
    QString partial;
    {
        std::lock_guard lock(m_csRun);
        m_bAborted = true;
        if (m_pRun)
            m_pRun->Abort();
        // Without a started run the path is still the requested one, and a file there would not be
        // this run's to delete.
        if (m_bRunStarted)
            partial = m_strIndexFile;
    }
    if (!partial.isEmpty())
        QFile::remove(partial);
    Ended(INDEXING_FAILED);
}

MediaLibIndexingQueue::MediaLibIndexingQueue(IndexingRunFactory runs, QObject* askContext, IndexFileNameDialog askName)
    : m_runs(std::move(runs)), m_pAskContext(askContext), m_askName(std::move(askName))
{
}

MediaLibIndexingQueue::~MediaLibIndexingQueue()
{
    {
        // The order matters: m_bStop keeps later task reports from posting work, then the tasks
        // are ended, then the job thread is waited for before the lists go.
        std::lock_guard lock(m_cs);
        m_bStop = true;
    }
    CancelAll();
    m_releaser.Cancel();
    m_releaser.WaitIdle();
    std::lock_guard lock(m_cs);
    m_finished.clear();
}

ComPtr<CIndexingTask> MediaLibIndexingQueue::AddTask(const QString& mediaPath, int64_t fileSize, const QString& indexPath,
    bool mpegAudio)
{
    std::unique_lock lock(m_cs);
    auto task = ComPtr<CIndexingTask>::Attach(
        new CIndexingTask(this, m_nNext, fileSize, mediaPath, indexPath, mpegAudio, m_runs ? m_runs() : nullptr,
                          m_pAskContext, m_askName));
    // Inserts before the first larger file, so equal sizes stay in order of arrival: 20 added to
    // 10, 20, 30 goes in front of 30.
    const auto at = std::find_if(m_pending.begin(), m_pending.end(),
        [fileSize](const ComPtr<CIndexingTask>& t) { return t->FileSize() > fileSize; });
    m_pending.insert(at, task);
    ++m_nNext;
    const bool paused = m_bPaused;
    // The mutex is recursive, so StartNext could lock it again, but this outer hold would then
    // last through the engine's start.
    lock.unlock();
    if (!paused)
        StartNext();
    return task;
}

// A changed limit starts and stops nothing by itself; it counts from the next StartNext. The
// initial limit is 0, so tasks wait until one is set.
void MediaLibIndexingQueue::SetMaxSlots(int32_t count)
{
    std::lock_guard lock(m_cs);
    m_nSlots = count;
}

void MediaLibIndexingQueue::SetPaused(bool paused)
{
    int32_t slotCount = 0;
    {
        std::lock_guard lock(m_cs);
        m_bPaused = paused;
        slotCount = m_nSlots;
    }
    if (!paused)
        for (int32_t i = 0; i < slotCount; ++i)
            StartNext();
}

// Moves one waiting task into a free slot. The pause flag is not consulted here: AddTask,
// SetPaused and ReleaseFinished look at it before they call.
void MediaLibIndexingQueue::StartNext()
{
    ComPtr<CIndexingTask> task;
    {
        std::lock_guard lock(m_cs);
        if (GetActiveCount() >= m_nSlots)
            return;
        const int32_t slot = GetFreeSlot();
        task = GetNextInactiveTask(slot);
        if (!task)
            return;
        task->m_bStarted = true;
        task->m_nSlot = slot;
    }
    // Started outside the lock: the engine may call back from its own thread meanwhile.
    task->Start();
}

int32_t MediaLibIndexingQueue::GetActiveCount() const
{
    std::lock_guard lock(m_cs);
    return static_cast<int32_t>(std::count_if(m_pending.begin(), m_pending.end(), [](const auto& t) { return t->IsStarted(); }));
}

int32_t MediaLibIndexingQueue::GetFreeSlot() const
{
    std::lock_guard lock(m_cs);
    for (int32_t slot = 0; slot < m_nSlots; ++slot)
        if (std::none_of(m_pending.begin(), m_pending.end(), [slot](const auto& t) { return t->IsStarted() && t->Slot() == slot; }))
            return slot;
    return -1;
}

CIndexingTask* MediaLibIndexingQueue::GetNextInactiveTask(int32_t slot) const
{
    std::lock_guard lock(m_cs);
    // Filled in the order of m_pending, so smallest file first. The result is a bare pointer;
    // StartNext turns it into a reference under the same lock.
    std::vector<CIndexingTask*> waiting;
    for (const auto& t : m_pending)
        if (!t->IsStarted())
            waiting.push_back(t.Get());
    const int n = static_cast<int>(waiting.size());
    if (n == 0)
        return nullptr;
    if (slot == 0)
        return waiting.front();
    // Other slots take, among the larger half, the file queued first.
    const int first = std::max(0, n / 2 - 1);
    CIndexingTask* best = nullptr;
    // With six waiting files the scan covers indexes 2 to 5, with one file index 0; the lowest
    // sequence number there wins, whatever its size.
    for (int i = first; i < n; ++i)
        if (!best || waiting[i]->Sequence() < best->Sequence())
            best = waiting[i];
    return best;
}

int32_t MediaLibIndexingQueue::GetPendingCount() const
{
    std::lock_guard lock(m_cs);
    return static_cast<int32_t>(m_pending.size());
}

void MediaLibIndexingQueue::OnTaskFinished(int32_t number)
{
    std::lock_guard lock(m_cs);
    // A task that is reported twice is no longer pending the second time, so its second report
    // does nothing.
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [number](const auto& t) { return t->Number() == number; });
    if (it == m_pending.end() || m_bStop)
        return;
    // The reference in m_finished keeps the task alive after the erase, since it may still be
    // running the callback that led here.
    m_finished.push_back(*it);
    m_pending.erase(it);
    // A release still waiting is replaced: the one that runs takes every finished task. Posted
    // under the lock, so the destructor's stop cannot come between the check and the post;
    // posting only queues the job and never waits for the job thread.
    m_releaser.Post([this](const std::atomic<bool>&) { ReleaseFinished(); });
}

void MediaLibIndexingQueue::ReleaseFinished()
{
    std::list<ComPtr<CIndexingTask>> done;
    bool paused = false;
    {
        std::lock_guard lock(m_cs);
        done.swap(m_finished);
        paused = m_bPaused || m_bStop;
    }
    done.clear();
    if (!paused)
        StartNext();
}

void MediaLibIndexingQueue::CancelAll()
{
    std::list<ComPtr<CIndexingTask>> running;
    {
        std::lock_guard lock(m_cs);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            (*it)->m_pQueue = nullptr;
            if (!(*it)->IsStarted()) {
                (*it)->m_nState.store(INDEXING_CANCELLED, std::memory_order_release);
            } else {
                running.push_back(*it);
            }
            it = m_pending.erase(it);
        }
    }
    // Detached first, so their aborts do not report back to the queue.
    for (const auto& task : running)
        task->Abort();
    running.clear();
    std::list<ComPtr<CIndexingTask>> done;
    {
        std::lock_guard lock(m_cs);
        done.swap(m_finished);
    }
}

bool MediaLibIndexingQueue::GetProgress(double* percent) const
{
    std::vector<ComPtr<CIndexingTask>> tasks;
    {
        std::lock_guard lock(m_cs);
        tasks.assign(m_pending.begin(), m_pending.end());
    }
    if (tasks.empty())
        return false;
    double total = 0, done = 0;
    for (const auto& task : tasks) {
        int32_t progress = 0;
        task->GetProgress(&progress);
        // A negative size counts as nothing. Example: sizes 100 and 300 at 50 and 0 percent give
        // 50 of 400, so 12.5.
        const double size = static_cast<double>(std::max<int64_t>(task->FileSize(), 0));
        total += size;
        done += std::clamp(progress, 0, 100) / 100.0 * size;
    }
    // Files of no size leave nothing to weigh: 0, never a division by zero.
    *percent = total > 0 ? std::clamp(done / total * 100.0, 0.0, 100.0) : 0.0;
    return true;
}
