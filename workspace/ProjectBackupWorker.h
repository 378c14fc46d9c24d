#pragma once
// Writes the automatic project backups on its own thread, so that an edit never waits for the
// disk. Each project tab (item) has a backup of its own. Only the latest document counts: one
// posted while a write runs replaces any that had not started; a running write is never cut
// short. The outcome of every write comes back to the owner's thread by a queued call. Going,
// it writes what was posted last before it joins.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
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

    // documentName: the document's file name, the backup's title. Two items never share a
    // backup: a name another item's backup has gets the item's number.
    void Post(int item, const QString& documentName, QVL_TimeLines doc);
    // Drops the item's writes not yet started, lets a running one end, then removes its backup.
    void Delete(int item);
    // The item's backup last written; empty for none.
    QString GetPath(int item) const;
    // A write is queued or running.
    bool IsBusy() const;
    // Runs on the worker right before each write; tests hold the disk back with it.
    static void SetBeforeWriteHook(std::function<void()> hook);

private:
    struct Pending {
        QString name;
        QVL_TimeLines doc;
        uint64_t generation = 0;
    };
    // On the worker: writes every item's newest document posted since the last drain.
    void WritePending();
    void Write(int item, const QString& documentName, const QVL_TimeLines& doc, uint64_t generation);

    QObject* m_pContext;
    Result m_fnResult;

    mutable std::mutex m_mutex;  // guards m_Pending, m_Generations and m_Paths
    std::map<int, Pending> m_Pending;
    std::map<int, uint64_t> m_Generations;  // raised by Delete: the item's writes posted before it are dropped
    std::map<int, QString> m_Paths;
    std::map<int, QString> m_Names;  // UI thread only: the name each item's backup was posted under

    std::mutex m_writeMutex;  // guards the writers; held across one write
    std::map<int, CBackupWriter> m_Writers;

    CJobThread m_thread;  // last: it goes first, once the last write is done
};
