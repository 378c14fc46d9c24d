#pragma once
// Adding many files to the split dialog's list. One worker thread analyses the paths in order
// and posts each result (and its progress) to the UI thread, which appends the rows; the worker
// never touches the list or a window. The owner cancels and joins it.
#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "SplitDialogModel.h"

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
    bool IsRunning() const { return m_thread.joinable() && !m_bJoined; }

signals:
    // Before path index of count: the percent done and the path.
    void progress(int index, int count, int percent, const QString& path);
    void fileAnalysed(const SplitFileEntry& entry);
    // The worker has ended; cancelled tells whether Cancel stopped it.
    void finished(bool cancelled);

private:
    void Join();

    Analyser m_fnAnalyse;
    std::thread m_thread;
    std::atomic<bool> m_bCancel {false};  // UI thread writes, worker reads
    bool m_bJoined = true;                // UI thread only
};

Q_DECLARE_METATYPE(SplitFileEntry)
