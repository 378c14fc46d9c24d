/*
 * Analyses the given files one after another on a worker thread and turns each one the joiner
 * accepts into a row for the receiver. Rows and the closing call go through the same worker under
 * one generation number, so the end follows the last row and a newer run makes older deliveries
 * void.
 */
#include "JoinFileAdder.h"

#include <QFileInfo>
#include <memory>

#include "dialogs/DialogProgress.h"
#include "media/ProfileParser.h"

bool IsJoinable(const CMediaTypeChecker& a)
{
    // The range test relies on the MPEG stream types standing together in the enum, from
    // MFT_MPEG2_PROGRAM to MFT_MPEG1_VIDEO.
    const int type = a.GetFileType();
    if (type >= MFT_MPEG2_PROGRAM && type <= MFT_MPEG1_VIDEO)
        return false;
    return !(type == MFT_MATROSKA && a.GetMKVFlag());
}

void CJoinFileAdder::Start(QObject* receiver, const QStringList& paths, CDialogProgress* progress, RowSink row,
                           std::function<void()> done, const QString& viewProfile)
{
    const uint64_t generation = m_Worker.NextGeneration();
    const QString profile = viewProfile.isEmpty() ? QString::fromWCharArray(kDefaultFilterProfile) : viewProfile;
    m_Worker.Post([this, receiver, paths, progress, generation, profile, row = std::move(row),
                   done = std::move(done)](const std::atomic<bool>& cancel) {
        const int n = paths.size();
        for (int i = 0; i < n; ++i) {
            // Either cancel ends the loop, but done is still posted below. An empty path list gets
            // there directly, without dividing by n.
            if (cancel || (progress && progress->IsCancelled()))
                break;
            if (progress) {
                // The share counts finished files: with four paths, the third (i = 2) starts at
                // 50.
                progress->SetTotalProgress(int(double(i) / n * 100));
                progress->SetInputIndex(i);
                progress->SetInputFileText(QFileInfo(paths[i]).fileName());
            }
            // Starts as a failure, so a file counts as readable only once the analysis has stored
            // a success code.
            HRESULT hr = E_FAIL;
            CMediaTypeChecker analysis(paths[i], 0, &hr, profile, QString(), 0, 1);
            analysis.ReleaseGraph();
            if (FAILED(hr) || !IsJoinable(analysis))
                continue;
            auto made = std::make_shared<JoinRowAnalysis>(MakeJoinRowAnalysis(analysis));
            m_Worker.Deliver(receiver, generation, [row, made] { row(*made); });
        }
        // The progress window's own timer stops on the receiver's side, in done.
        m_Worker.Deliver(receiver, generation, done);
    });
}
