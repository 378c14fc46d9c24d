/*
 * Takes documents on the caller's thread, parks the newest one per item in a map and has a job
 * thread drain that map to disk. Each parked document carries its item's generation, which
 * deletion raises, so a write already taken off the map can still be dropped. One mutex covers the
 * maps both threads use and another is held across a write; where both are needed, the write mutex
 * comes first.
 */
#include "ProjectBackupWorker.h"

#include <QMetaObject>

namespace {

std::mutex g_hookMutex;
std::function<void()> g_beforeWrite;

void RunBeforeWriteHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(g_hookMutex);
        // Copied so that a hook that blocks does not hold the mutex.
        hook = g_beforeWrite;
    }
    if (hook)
        hook();
}

} // namespace

void CProjectBackupWorker::SetBeforeWriteHook(std::function<void()> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_beforeWrite = std::move(hook);
}

CProjectBackupWorker::CProjectBackupWorker(QObject* context, Result onResult)
    : m_pContext(context), m_fnResult(std::move(onResult))
{
}

CProjectBackupWorker::~CProjectBackupWorker()
{
    // The last edit's backup is written before the program goes.
    m_thread.WaitIdle();
}

void CProjectBackupWorker::Post(int item, const QString& documentName, QVL_TimeLines doc)
{
    // Two tabs never saved are both "Project-1.ssp": the later one's backup takes its number.
    QString name = documentName;
    // With "Project-1.ssp" held by item 1, item 2 gets "Project-1 (2).ssp". The item's own entry
    // is skipped, so posting again keeps its name.
    for (const auto& [other, taken] : m_Names)
        if (other != item && taken.compare(documentName, Qt::CaseInsensitive) == 0) {
            const int dot = documentName.lastIndexOf(QLatin1Char('.'));
            name = dot < 0 ? documentName + QStringLiteral(" (%1)").arg(item)
                           : documentName.left(dot) + QStringLiteral(" (%1)").arg(item) + documentName.mid(dot);
            break;
        }
    m_Names[item] = name;
    {
        std::lock_guard lock(m_mutex);
        m_Pending[item] = {name, std::move(doc), m_Generations[item]};
    }
    // A write never stops half-way (the cancel flag is left alone): the file stays whole. The
    // thread keeps only its newest job, so every job writes what all items have waiting.
    m_thread.Post([this](const std::atomic<bool>&) { WritePending(); });
}

void CProjectBackupWorker::WritePending()
{
    std::map<int, Pending> pending;
    {
        std::lock_guard lock(m_mutex);
        // Taking the whole map frees the mutex before the slow writes; a document posted meanwhile
        // waits for the next job.
        pending.swap(m_Pending);
    }
    for (const auto& [item, p] : pending)
        Write(item, p.name, p.doc, p.generation);
}

void CProjectBackupWorker::Delete(int item)
{
    m_Names.erase(item);
    {
        std::lock_guard lock(m_mutex);
        // A write posted at generation 0 finds 1 here and gives up; one posted after this carries
        // 1 and goes ahead.
        ++m_Generations[item];
        m_Pending.erase(item);
    }
    std::lock_guard write(m_writeMutex);
    if (auto it = m_Writers.find(item); it != m_Writers.end()) {
        it->second.Delete();
        m_Writers.erase(it);
    }
    std::lock_guard lock(m_mutex);
    m_Paths.erase(item);
}

QString CProjectBackupWorker::GetPath(int item) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_Paths.find(item);
    return it == m_Paths.end() ? QString() : it->second;
}

bool CProjectBackupWorker::IsBusy() const
{
    return m_thread.IsBusy();
}

void CProjectBackupWorker::Write(int item, const QString& documentName, const QVL_TimeLines& doc, uint64_t generation)
{
    RunBeforeWriteHook();
    QString folderError, writeError;
    {
        std::lock_guard write(m_writeMutex);
        {
            std::lock_guard lock(m_mutex);
            // Checked with the write mutex held: a deletion either has raised the number by now or
            // waits for this write and then removes its file.
            if (generation != m_Generations[item])
                return;  // the backup was deleted after this was posted
        }
        const QString folder = GetBackupFolder(&folderError);
        if (!folder.isEmpty()) {
            QString lockError;
            if (!HoldBackupInstanceLock(folder, &lockError))
                writeError = lockError;
            QString error;
            CBackupWriter& writer = m_Writers[item];
            if (!writer.Write(folder, documentName, doc, &error))
                writeError = writeError.isEmpty() ? error : writeError + QStringLiteral("\r\n") + error;
            std::lock_guard lock(m_mutex);
            m_Paths[item] = writer.GetPath();
        }
    }
    // The callback is copied because the call may run after the worker is gone.
    QMetaObject::invokeMethod(
        m_pContext, [fn = m_fnResult, folderError, writeError] { fn(folderError, writeError); }, Qt::QueuedConnection);
}
