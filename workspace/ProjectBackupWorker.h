#pragma once
// Writes the automatic project backup on its own thread, so that an edit never waits for the
// disk. Only the latest document counts: one posted while a write runs replaces any that had
// not started; a running write is never cut short. The outcome of every write comes back to
// the owner's thread by a queued call. Going, it writes what was posted last before it joins.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/JobThread.h"
#include "project/ProjectBackups.h"
#include "project/TimeLines.h"

class CProjectBackupWorker {
public:
    // folderError: the backup folder is unknown or cannot be made; writeError: the write failed
    // (the previous backup stays). Both empty after a good write. Runs on context's thread.
    using Result = std::function<void(const QString& folderError, const QString& writeError)>;
    CProjectBackupWorker(QObject* context, Result onResult);
    ~CProjectBackupWorker();
    CProjectBackupWorker(const CProjectBackupWorker&) = delete;
    CProjectBackupWorker& operator=(const CProjectBackupWorker&) = delete;

    // documentName: the document's file name, the backup's title.
    void Post(const QString& documentName, QVL_TimeLines doc);
    // Drops a write not yet started, lets a running one end, then removes the backup.
    void Delete();
    // The backup last written; empty for none.
    QString GetPath() const;
    // A write is queued or running.
    bool IsBusy() const;
    // The instance's claim on the backups of folder (taken once per folder).
    bool HoldLock(const QString& folder, QString* error);
    // Runs on the worker right before each write; tests hold the disk back with it.
    static void SetBeforeWriteHook(std::function<void()> hook);

private:
    void Write(const QString& documentName, const QVL_TimeLines& doc, uint64_t generation);
    bool HoldLockLocked(const QString& folder, QString* error);

    QObject* m_pContext;
    Result m_fnResult;

    mutable std::mutex m_mutex;  // guards m_nGeneration and m_strPath
    uint64_t m_nGeneration = 0;  // raised by Delete: writes posted before it are dropped
    QString m_strPath;

    std::mutex m_writeMutex;  // guards the writer and the lock; held across one write
    CBackupWriter m_writer;
    CBackupInstanceLock m_lock;
    QString m_strLockFolder;

    CJobThread m_thread;  // last: it goes first, once the last write is done
};
