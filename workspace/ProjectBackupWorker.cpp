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
    : m_pContext(context), m_fnResult(std::move(onResult)), m_thread([this] { Run(); })
{
}

CProjectBackupWorker::~CProjectBackupWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CProjectBackupWorker::Post(const QString& documentName, QVL_TimeLines doc)
{
    {
        std::lock_guard lock(m_mutex);
        m_job = Job {documentName, std::move(doc), m_nGeneration};
    }
    m_wake.notify_all();
}

void CProjectBackupWorker::Delete()
{
    {
        std::lock_guard lock(m_mutex);
        m_job.reset();
        ++m_nGeneration;
    }
    std::lock_guard write(m_writeMutex);
    m_writer.Delete();
    std::lock_guard lock(m_mutex);
    m_strPath.clear();
}

QString CProjectBackupWorker::GetPath() const
{
    std::lock_guard lock(m_mutex);
    return m_strPath;
}

bool CProjectBackupWorker::IsBusy() const
{
    std::lock_guard lock(m_mutex);
    return m_job.has_value() || m_bRunning;
}

bool CProjectBackupWorker::HoldLock(const QString& folder, QString* error)
{
    std::lock_guard write(m_writeMutex);
    return HoldLockLocked(folder, error);
}

bool CProjectBackupWorker::HoldLockLocked(const QString& folder, QString* error)
{
    // The claim sits beside the backups it covers, wherever the data folder now is.
    if (m_lock.IsHeld() && m_strLockFolder == folder)
        return true;
    m_lock = CBackupInstanceLock();
    m_strLockFolder = folder;
    return m_lock.Acquire(folder, error);
}

void CProjectBackupWorker::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || m_job.has_value(); });
        if (!m_job)
            return;  // stopping with nothing left to write
        Job job = std::move(*m_job);
        m_job.reset();
        m_bRunning = true;
        lock.unlock();
        Write(job);
        lock.lock();
        m_bRunning = false;
    }
}

void CProjectBackupWorker::Write(const Job& job)
{
    RunBeforeWriteHook();
    QString folderError, writeError;
    {
        std::lock_guard write(m_writeMutex);
        {
            std::lock_guard lock(m_mutex);
            if (job.generation != m_nGeneration)
                return;  // the backup was deleted after this was posted
        }
        const QString folder = GetBackupFolder(&folderError);
        if (!folder.isEmpty()) {
            QString lockError;
            if (!HoldLockLocked(folder, &lockError))
                writeError = lockError;
            QString error;
            if (!m_writer.Write(folder, job.documentName, job.doc, &error))
                writeError = writeError.isEmpty() ? error : writeError + QStringLiteral("\r\n") + error;
            std::lock_guard lock(m_mutex);
            m_strPath = m_writer.GetPath();
        }
    }
    QMetaObject::invokeMethod(
        m_pContext, [fn = m_fnResult, folderError, writeError] { fn(folderError, writeError); }, Qt::QueuedConnection);
}
