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
    : m_pContext(context), m_fnResult(std::move(onResult))
{
}

CProjectBackupWorker::~CProjectBackupWorker()
{
    // The last edit's backup is written before the program goes.
    m_thread.WaitIdle();
}

void CProjectBackupWorker::Post(const QString& documentName, QVL_TimeLines doc)
{
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        generation = m_nGeneration;
    }
    // A write never stops half-way (the cancel flag is left alone): the file stays whole.
    m_thread.Post([this, documentName, doc = std::move(doc), generation](const std::atomic<bool>&) {
        Write(documentName, doc, generation);
    });
}

void CProjectBackupWorker::Delete()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_nGeneration;
    }
    m_thread.Cancel();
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
    return m_thread.IsBusy();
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

void CProjectBackupWorker::Write(const QString& documentName, const QVL_TimeLines& doc, uint64_t generation)
{
    RunBeforeWriteHook();
    QString folderError, writeError;
    {
        std::lock_guard write(m_writeMutex);
        {
            std::lock_guard lock(m_mutex);
            if (generation != m_nGeneration)
                return;  // the backup was deleted after this was posted
        }
        const QString folder = GetBackupFolder(&folderError);
        if (!folder.isEmpty()) {
            QString lockError;
            if (!HoldLockLocked(folder, &lockError))
                writeError = lockError;
            QString error;
            if (!m_writer.Write(folder, documentName, doc, &error))
                writeError = writeError.isEmpty() ? error : writeError + QStringLiteral("\r\n") + error;
            std::lock_guard lock(m_mutex);
            m_strPath = m_writer.GetPath();
        }
    }
    QMetaObject::invokeMethod(
        m_pContext, [fn = m_fnResult, folderError, writeError] { fn(folderError, writeError); }, Qt::QueuedConnection);
}
