#pragma once
// Adding many files to the split dialog's list. One job on the worker's CJobThread analyses the
// paths in order and leaves each result (and its progress) in a waiting batch; one queued call
// at a time takes the whole batch to the UI thread, which appends its rows at once. A burst of
// quick analyses thus costs the UI thread one list update, not one per file. The job never
// touches the list or a window. The job thread cancels and joins it as the worker goes.
#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "SplitDialogModel.h"
#include "core/JobThread.h"

// What the list takes of a path: nothing for a refused extension or a file the media analysis
// cannot read. Runs on any thread.
struct SplitAnalysisOptions {
    QString profile;
    QString componentsKey;
    bool mpaIndexing = false;
};
std::optional<SplitFileEntry> AnalyseSplitPath(const QString& path, const SplitAnalysisOptions& options);

class CSplitAddFilesWorker : public QObject {
    Q_OBJECT
public:
    using Analyser = std::function<std::optional<SplitFileEntry>(const QString& path)>;

    explicit CSplitAddFilesWorker(Analyser analyser, QObject* parent = nullptr);
    ~CSplitAddFilesWorker() override;  // cancels and joins

    // Starts on a copy of paths; false while a worker is still going.
    bool Start(const QStringList& paths);
    // Ends after the path being analysed.
    void Cancel() { m_bCancel = true; }
    bool IsRunning() const { return m_bRunning; }

signals:
    // Before path index of count: the percent done and the path.
    void progress(int index, int count, int percent, const QString& path);
    // The files analysed since the last batch, in order.
    void filesAnalysed(const std::vector<SplitFileEntry>& entries);
    // The worker has ended; cancelled tells whether Cancel stopped it.
    void finished(bool cancelled);

private:
    void Analyse(const QStringList& paths, uint64_t generation, const std::atomic<bool>& cancel);
    // Worker: queues the batch's delivery unless one is already on its way.
    void PostBatch(uint64_t generation);
    // UI thread: hands on what waits.
    void DeliverBatch();

    struct Batch {
        std::vector<SplitFileEntry> entries;
        int index = -1;  // the latest progress; -1: none since the last delivery
        int count = 0;
        int percent = 0;
        QString path;
        bool posted = false;  // a delivery is queued
    };

    Analyser m_fnAnalyse;
    std::atomic<bool> m_bCancel {false};  // UI thread writes, worker reads
    bool m_bRunning = false;              // UI thread only: from Start to finished()
    std::mutex m_batchLock;
    Batch m_batch;                        // guarded by m_batchLock
    CJobThread m_worker;                  // last: joined before the rest goes
};

Q_DECLARE_METATYPE(SplitFileEntry)
Q_DECLARE_METATYPE(std::vector<SplitFileEntry>)
