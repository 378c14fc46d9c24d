/*
 * Runs the indexing of one file behind a modeless progress window. Start shows the window, starts
 * the indexer and leaves the wait for its end to a job thread; meanwhile Notify carries progress
 * to the window and the user's cancel to the indexer. The end arrives in Finish, which closes the
 * window and then reports, whereas Cancel closes everything without a report.
 */
#include "MpaOpenIndexing.h"


#include "app/VantorelApp.h"
#include "media/FileTypeDetection.h"
#include "dialogs/DialogProgress.h"

namespace {
constexpr int kOperationIndexing = 1;
}

CMpaOpenIndexing::CMpaOpenIndexing(QObject* parent) : QObject(parent) {}

CMpaOpenIndexing::~CMpaOpenIndexing()
{
    Cancel();
}

bool CMpaOpenIndexing::IsNeeded(int fileType, bool indexingOn, const QString& path)
{
    return fileType == MFT_MPEG_AUDIO && indexingOn && !CMPAIndexer::IndexFileExists(path);
}

void CMpaOpenIndexing::Start(const QString& path, CWnd* owner, std::function<void(bool indexed)> done)
{
    // A run still going is dropped first, and its callback is never called.
    Cancel();
    m_fnDone = std::move(done);
    m_pProgress = std::make_unique<CDialogProgress>(owner);
    m_pProgress->ShowModeless();
    m_pProgress->StartOperation(kOperationIndexing);
    m_pProgress->SetInputFileText(path);
    m_pProgress->SetTotalProgress(0);
    m_pProgress->show();
    m_pIndexer = ComPtr<CMPAIndexer>::Attach(new CMPAIndexer());
    // The job below holds this reference, so the indexer outlives m_pIndexer being cleared by
    // Cancel.
    ComPtr<CMPAIndexer> indexer = m_pIndexer;
    m_pProgress->AddObserver(this);
    // On this path done runs before Start returns, so the caller must be ready for it by then.
    if (!indexer->StartIndexing(path, {}, GetEngineLanguageFile())) {
        Finish(false);
        return;
    }
    m_waiter.PostFor(this,
                     [indexer](const std::atomic<bool>&) {
                         indexer->Wait();
                         return indexer->GetOutcome() == CMPAIndexer::Outcome::Indexed;
                     },
                     [this](bool indexed) { Finish(indexed); });
}

void CMpaOpenIndexing::Notify(int event, const QString&)
{
    if (!m_pIndexer)
        return;
    // A cancel from the window only asks the indexer to stop; the window stays until the waiter
    // sees the end and Finish reports it.
    if (event == kProgressTick && m_pProgress)
        m_pProgress->SetTotalProgress(m_pIndexer->GetProgress());
    else if (event == kProgressCancelled)
        m_pIndexer->Cancel();
}

void CMpaOpenIndexing::Cancel()
{
    // Dropped first, so nothing that follows can report the end.
    m_fnDone = nullptr;
    // The waiter lets go of the indexer once it stopped; its answer is stale by then. Nothing
    // here waits for the engine.
    if (m_pIndexer)
        m_pIndexer->Cancel();
    m_waiter.Cancel();
    m_pIndexer = nullptr;
    if (m_pProgress) {
        m_pProgress->StopTimer(true);
        m_pProgress->FinishRun(0);
        m_pProgress.reset();
    }
}

void CMpaOpenIndexing::Finish(bool indexed)
{
    // The waiter saw the indexer's thread end.
    m_pIndexer = nullptr;
    if (m_pProgress) {
        m_pProgress->StopTimer(!indexed);
        m_pProgress->FinishRun(0);
        m_pProgress.reset();
    }
    // The member is emptied before the call, so done may call Start again without its new callback
    // being lost.
    if (std::function<void(bool)> done = std::exchange(m_fnDone, nullptr))
        done(indexed);
}
