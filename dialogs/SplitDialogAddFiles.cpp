/*
 * Turns a list of paths into split entries on a worker thread and hands them back through signals.
 * Start posts Analyse, which runs the analyser path by path and gathers entries and progress in
 * m_batch, shared by both sides under m_batchLock. DeliverBatch empties that batch and emits what
 * it held, and the last delivery ends the run with finished. Rejected paths leave no entry and
 * raise no error.
 */
#include "SplitDialogAddFiles.h"

#include <utility>

#include "core/FileHelpers.h"
#include "media/MediaTypeChecker.h"
#include "media/runs/MPAIndexer.h"

std::optional<SplitFileEntry> AnalyseSplitPath(const QString& path, const SplitAnalysisOptions& options)
{
    if (IsRefusedSplitExtension(path))
        return std::nullopt;
    CMediaTypeChecker checker;
    checker.SetProfile(options.profile);
    checker.SetPath(options.componentsKey);
    HRESULT hr = S_OK;
    // Detection can fail through its return value or through hr, and either one rejects the path.
    if (FAILED(checker.DetectFileType(path, QString(), 0, &hr, 1)) || FAILED(hr))
        return std::nullopt;
    SplitFileEntry entry;
    entry.path = path;
    entry.fileType = checker.GetFileType();
    // Read here, off the UI thread, so that showing the entry needs no media work.
    entry.duration = checker.GetDuration();
    entry.size = GetFileSize64(path);
    entry.infoRead = true;
    if (entry.fileType == MFT_MPEG_AUDIO && options.mpaIndexing && CMPAIndexer::IndexFileExists(path))
        entry.indexPath = CMPAIndexer::GetIndexFileName(path);
    return entry;
}

CSplitAddFilesWorker::CSplitAddFilesWorker(Analyser analyser, QObject* parent)
    : QObject(parent), m_fnAnalyse(std::move(analyser))
{
    qRegisterMetaType<SplitFileEntry>();
    qRegisterMetaType<std::vector<SplitFileEntry>>();
}

CSplitAddFilesWorker::~CSplitAddFilesWorker()
{
    m_bCancel = true;
}

bool CSplitAddFilesWorker::Start(const QStringList& paths)
{
    if (m_bRunning)
        return false;
    m_bCancel = false;
    m_bRunning = true;
    {
        std::lock_guard lock(m_batchLock);
        m_batch = Batch();
    }
    const uint64_t generation = m_worker.NextGeneration();
    m_worker.Post([this, paths, generation](const std::atomic<bool>& cancel) { Analyse(paths, generation, cancel); });
    return true;
}

void CSplitAddFilesWorker::Analyse(const QStringList& paths, uint64_t generation, const std::atomic<bool>& cancel)
{
    const int n = int(paths.size());
    bool cancelled = false;
    for (int i = 0; i < n; ++i) {
        {
            std::lock_guard lock(m_batchLock);
            m_batch.index = i;
            m_batch.count = n;
            // Counts files completed before this one: with 4 paths it gives 0, 25, 50 and 75,
            // never 100.
            m_batch.percent = int(double(i) / double(n) * 100.0);
            m_batch.path = paths[i];
        }
        PostBatch(generation);
        if (std::optional<SplitFileEntry> entry = m_fnAnalyse(paths[i])) {
            {
                std::lock_guard lock(m_batchLock);
                m_batch.entries.push_back(std::move(*entry));
            }
            PostBatch(generation);
        }
        // Checked after the analysis, so the current file's entry is kept, and a cancel during the
        // last file still reports cancelled.
        if (m_bCancel || cancel) {
            cancelled = true;
            break;
        }
    }
    m_worker.Deliver(this, generation, [this, cancelled] {
        // Cleared before finished is emitted, so that a slot on it can call Start again.
        m_bRunning = false;
        // What came after the last delivery was queued goes before the end.
        DeliverBatch();
        emit finished(cancelled);
    });
}

void CSplitAddFilesWorker::PostBatch(uint64_t generation)
{
    {
        std::lock_guard lock(m_batchLock);
        // One delivery is queued at a time; results arriving meanwhile join the batch it will
        // take.
        if (m_batch.posted)
            return;
        m_batch.posted = true;
    }
    m_worker.Deliver(this, generation, [this] { DeliverBatch(); });
}

void CSplitAddFilesWorker::DeliverBatch()
{
    Batch taken;
    {
        std::lock_guard lock(m_batchLock);
        // Swapping in a fresh batch also resets posted, and the signals go out after the lock is
        // released, so slots don't hold up the worker.
        taken = std::exchange(m_batch, Batch());
    }
    if (taken.index >= 0)
        emit progress(taken.index, taken.count, taken.percent, taken.path);
    if (!taken.entries.empty())
        emit filesAnalysed(taken.entries);
}
