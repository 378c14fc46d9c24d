#pragma once
// Writes the automatic project backup on its own thread, so that an edit never waits for the
// disk. Only the latest document counts: one posted while a write runs replaces any that had
// not started. The outcome comes back to the owner's thread by a queued call.
#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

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
    struct Job {
        QString documentName;
        QVL_TimeLines doc;
        uint64_t generation = 0;
    };
    void Run();
    void Write(const Job& job);
    bool HoldLockLocked(const QString& folder, QString* error);

    QObject* m_pContext;
    Result m_fnResult;

    mutable std::mutex m_mutex;  // guards the fields below up to m_strPath
    std::condition_variable m_wake;
    std::optional<Job> m_job;
    uint64_t m_nGeneration = 0;  // raised by Delete: writes posted before it are dropped
    bool m_bRunning = false;
    bool m_bStop = false;
    QString m_strPath;

    std::mutex m_writeMutex;  // guards the writer and the lock; held across one write
    CBackupWriter m_writer;
    CBackupInstanceLock m_lock;
    QString m_strLockFolder;

    std::thread m_thread;  // last: it starts once the rest is built
};
