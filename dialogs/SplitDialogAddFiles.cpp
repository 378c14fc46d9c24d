#include "SplitDialogAddFiles.h"

#include <QMetaObject>
#include <QPointer>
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
    Join();
}

void CSplitAddFilesWorker::Join()
{
    if (m_thread.joinable())
        m_thread.join();
    m_bJoined = true;
}

bool CSplitAddFilesWorker::Start(const QStringList& paths)
{
    if (IsRunning())
        return false;
    Join();
    m_bCancel = false;
    m_bJoined = false;
    {
        std::lock_guard lock(m_batchLock);
        m_batch = Batch();
    }
    QPointer<CSplitAddFilesWorker> self(this);
    m_thread = std::thread([this, self, paths] {
        const int n = int(paths.size());
        bool cancelled = false;
        for (int i = 0; i < n; ++i) {
            {
                std::lock_guard lock(m_batchLock);
                m_batch.index = i;
                m_batch.count = n;
                m_batch.percent = int(double(i) / double(n) * 100.0);
                m_batch.path = paths[i];
            }
            PostBatch();
            if (std::optional<SplitFileEntry> entry = m_fnAnalyse(paths[i])) {
                {
                    std::lock_guard lock(m_batchLock);
                    m_batch.entries.push_back(std::move(*entry));
                }
                PostBatch();
            }
            if (m_bCancel) {
                cancelled = true;
                break;
            }
        }
        QMetaObject::invokeMethod(this, [self, cancelled] {
            if (!self)
                return;
            self->Join();
            // What came after the last delivery was queued goes before the end.
            self->DeliverBatch();
            emit self->finished(cancelled);
        }, Qt::QueuedConnection);
    });
    return true;
}

void CSplitAddFilesWorker::PostBatch()
{
    {
        std::lock_guard lock(m_batchLock);
        if (m_batch.posted)
            return;
        m_batch.posted = true;
    }
    QPointer<CSplitAddFilesWorker> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->DeliverBatch();
    }, Qt::QueuedConnection);
}

void CSplitAddFilesWorker::DeliverBatch()
{
    Batch taken;
    {
        std::lock_guard lock(m_batchLock);
        taken = std::exchange(m_batch, Batch());
    }
    if (taken.index >= 0)
        emit progress(taken.index, taken.count, taken.percent, taken.path);
    if (!taken.entries.empty())
        emit filesAnalysed(taken.entries);
}
