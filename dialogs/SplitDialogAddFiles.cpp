#include "SplitDialogAddFiles.h"

#include <QMetaObject>
#include <QPointer>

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
    QPointer<CSplitAddFilesWorker> self(this);
    m_thread = std::thread([this, self, paths] {
        const int n = int(paths.size());
        bool cancelled = false;
        for (int i = 0; i < n; ++i) {
            const int percent = int(double(i) / double(n) * 100.0);
            const QString path = paths[i];
            QMetaObject::invokeMethod(this, [self, i, n, percent, path] {
                if (self)
                    emit self->progress(i, n, percent, path);
            }, Qt::QueuedConnection);
            if (std::optional<SplitFileEntry> entry = m_fnAnalyse(path)) {
                QMetaObject::invokeMethod(this, [self, e = *entry] {
                    if (self)
                        emit self->fileAnalysed(e);
                }, Qt::QueuedConnection);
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
            emit self->finished(cancelled);
        }, Qt::QueuedConnection);
    });
    return true;
}
