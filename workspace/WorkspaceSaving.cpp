#include "WorkspaceSaving.h"

#include <QTimer>
#include <QWidget>
#include <utility>

#include "ComponentCheck.h"
#include "LibraryPreview.h"
#include "PreviewSession.h"
#include "ViewControlSet.h"
#include "ViewFrameAccuracy.h"
#include "WorkspaceCameras.h"
#include "WorkspaceOpening.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "dialogs/DialogProgress.h"
#include "saving/EngineConnection.h"

CWorkspaceSaving::CWorkspaceSaving(Siblings editing, QWidget& window, CWnd& owner, const CViewControlSet& controls,
                                   CViewFrameAccuracy& accuracy, QObject* parent)
    : QObject(parent), m_siblings(std::move(editing)), m_window(window), m_owner(owner), m_controls(controls),
      m_accuracy(accuracy)
{
    connect(&m_siblings.session, &CPreviewSession::restored, this, &CWorkspaceSaving::OnPreviewRestored);
    m_pEngine = std::make_unique<engine::CEngineConnection>();
    // Without an engine every save refuses with its message; the workspace still opens files.
    StartEditEngine(*m_pEngine);
}

CWorkspaceSaving::~CWorkspaceSaving()
{
    DropSaveRun();
}

void CWorkspaceSaving::DropSaveRun()
{
    delete m_pSaveRun.data();
}

engine::CSaveRun& CWorkspaceSaving::PrepareSaveRun()
{
    if (!m_pSaveRun) {
        m_pSaveRun = new engine::CSaveRun(m_pEngine.get(), &m_owner, this);
        connect(m_pSaveRun, &engine::CSaveRun::aboutToStart, this, [this] {
            // A run stops the library preview's playing and its timer.
            if (m_siblings.libraryPreview)
                m_siblings.libraryPreview->StopLibraryPreview();
        });
        // The engine opens the source once the preview has closed it.
        m_pSaveRun->SetReleaseGate([this](std::function<void()> proceed) { ReleasePreviewForRun(std::move(proceed)); });
        connect(m_pSaveRun, &engine::CSaveRun::finished, this, &CWorkspaceSaving::OnSaveFinished);
        // The information panel follows a source the engine rewrites while the run goes.
        connect(m_pSaveRun, &engine::CSaveRun::sourceSizeRead, this, [this](qint64 size) {
            if (m_siblings.opening.FileSize() == uint64_t(size))
                return;
            m_siblings.opening.SetFileSize(uint64_t(size));
            m_siblings.updateMovieInformation();
        });
        // Nothing was let go of before a refusal: it is told at once.
        connect(m_pSaveRun, &engine::CSaveRun::refused, this,
                [this](const engine::SaveRunResult& r) { m_siblings.showBox(r.message, r.caption); });
        // Only a frame-accurate cut re-encodes: the preferences matter only then.
        m_pSaveRun->SetSmartModeSource([this] {
            engine::CSaveRun::SmartModeStrings s;
            if (m_accuracy.IsFrameAccuracyChecked() == 1) {
                s.decoders = m_accuracy.Page().GetPreferredCodecs(true);
                s.encoders = m_accuracy.Page().GetPreferredCodecs(false);
            }
            return s;
        });
        m_pSaveRun->SetQuestionHandler([this](const QString& text, const QString& caption) {
            CDlgYesNo ask(&m_owner);
            ask.m_strMessageText = text;
            ask.m_strCaption = caption;
            return ask.DoModal() == IDYES;
        });
    }
    return *m_pSaveRun;
}

void CWorkspaceSaving::ReleasePreviewForRun(std::function<void()> released)
{
    // The engine reads the source the preview holds open: the preview lets go of it for the
    // run and is built again at the end, where the user left it.
    CPreviewSession& session = m_siblings.session;
    if (!m_siblings.opening.IsFileLoaded() || !session.IsOpen()) {
        if (released)
            released();
        return;
    }
    g_Logger.Write(u"CVantorelAppView::TemporaryDestroyGraphs\r\n");
    IQVLSliderCtrl* slider = m_controls.Slider();
    const CPreviewSession::RunPlace place {slider ? slider->GetCursorTime() : 0, m_siblings.playing.load()};
    m_siblings.pausePlayer();  // the one play state: the transport's buttons and timer stop too
    session.ReleaseForRun(place, std::move(released));
    if (slider)
        slider->EnableControl(FALSE);
    m_window.update();
    g_Logger.Write(u"CVantorelAppView::TemporaryDestroyGraphs End\r\n");
}

void CWorkspaceSaving::RebuildPreview()
{
    // A graph let go of for a run, or still being built, takes the settings when it is built.
    const CPreviewSession& session = m_siblings.session;
    if (!m_siblings.opening.IsFileLoaded() || !session.IsOpen() || session.IsBuilding() || session.IsReleased() ||
        session.IsRestoring())
        return;
    // The same path as around a run: the position, the play state and the windows come back.
    ReleasePreviewForRun();
    m_siblings.session.Restore();
}

void CWorkspaceSaving::OnPreviewRestored(HRESULT hr)
{
    CPreviewSession& session = m_siblings.session;
    IQVLSliderCtrl* slider = m_controls.Slider();
    if (FAILED(hr)) {
        // The markers and fragments stay the user's to edit without a picture; the next run
        // tries the rebuild again.
        if (slider)
            slider->EnableControl(TRUE);
        const QString text =
            engine::HresultErrorText(Lang("spl_err_cant_restore_preview", "The preview cannot be shown again after the run.") +
                                         QStringLiteral("\n") + m_siblings.opening.InputFile() + QStringLiteral("\n") +
                                         Lang("spl_err_preview_gone_timeline_usable",
                                              "The markers and fragments can still be edited; the picture comes back "
                                              "when the file is back and you save again."),
                                     hr);
        session.Tell([this, text] { m_siblings.showBox(text, kCaptionLong); });
        return;
    }
    const CPreviewSession::RunPlace& place = session.PlaceAtRelease();
    if (slider) {
        slider->EnableControl(TRUE);
        // The rebuilt graph stands where the run found it; a cursor moved since is followed.
        if (slider->GetCursorTime() != place.cursor)
            session.Seek(slider->GetCursorTime());
    }
    m_siblings.cameras->FollowPlayer();
    if (place.playing)
        m_siblings.resumePlayer();
    m_window.update();
}

void CWorkspaceSaving::OnSaveFinished(const engine::SaveRunResult& result)
{
    // Every box of the run waits for the preview: the user reads it over the picture.
    m_siblings.session.EndRun([this, result] { TellRunEnd(result); },
                              [this, outcome = static_cast<int>(result.outcome)] {
                                  m_siblings.focusTimeline();
                                  emit saveFinished(outcome);
                              });
}

void CWorkspaceSaving::TellRunEnd(const engine::SaveRunResult& result)
{
    CPreviewSession& session = m_siblings.session;
    const bool logged = !result.engineText.isEmpty() && m_fnListRunErrorLog && m_fnListRunErrorLog(result);
    if (!result.message.isEmpty() && (!logged || result.hr == E_DISK_FULL))
        session.Tell([this, text = result.message, caption = result.caption] { m_siblings.showBox(text, caption); });
    // A notice of the engine (S_FALSE) is a warning, shown once a run that went on is over.
    if (result.outcome == engine::SaveRunResult::Outcome::Done && !result.warnings.isEmpty())
        session.Tell([this, text = result.warnings.join(QLatin1Char('\n'))] {
            m_siblings.showBox(text, Lang("spl_warning", "Warning"));
        });
    if (result.sourceSize >= 0) {
        m_siblings.opening.SetFileSize(uint64_t(result.sourceSize));
        m_siblings.updateMovieInformation();
    }
    emit runEnded(result);
}

bool CWorkspaceSaving::IsEngineRunning() const
{
    // The preview's rebuild belongs to the run: the file is not closed under it.
    return (m_pSaveRun && m_pSaveRun->IsRunning()) || m_siblings.session.IsRestoring();
}

void CWorkspaceSaving::StopEngine()
{
    if (m_pSaveRun && m_pSaveRun->IsRunning())
        m_pSaveRun->Cancel();
}

void CWorkspaceSaving::WhenEngineStopped(int timeoutMs, std::function<void(bool stopped)> then)
{
    if (!IsEngineRunning()) {
        then(true);
        return;
    }
    // The run's end and the bound race; the first answers, and the waiter takes the other with it.
    auto* waiter = new QObject(this);
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(then));
    auto answer = [this, waiter, pending] {
        if (!*pending)
            return;
        auto fn = std::exchange(*pending, {});
        waiter->deleteLater();
        fn(!IsEngineRunning());
    };
    // Queued: the run's end is seen once its preview is back and its state cleared.
    connect(this, &CWorkspaceSaving::saveFinished, waiter, [this, answer](int) {
        if (!IsEngineRunning())
            answer();
    }, Qt::QueuedConnection);
    QTimer::singleShot(timeoutMs, waiter, answer);
}

QString CWorkspaceSaving::GetProgressSummary() const
{
    return m_pSaveRun && IsEngineRunning() ? m_pSaveRun->Progress().GetProgressSummary() : QString();
}

void CWorkspaceSaving::RemovePartialOutput()
{
    if (m_pSaveRun)
        m_pSaveRun->RemovePartialOutput();
}

void CWorkspaceSaving::OnLanguageChanged()
{
    if (m_pSaveRun)
        m_pSaveRun->Progress().LocalizeButtons();
}

void CWorkspaceSaving::OnMainFrameMoved()
{
    // A progress window is a window of its own: it would stay behind where the main window was.
    // The controls over the video and the library's panel are children and move along.
    QWidget* frame = m_window.window();
    for (CDialogProgress* progress : frame->findChildren<CDialogProgress*>())
        if (progress->isWindow() && progress->isVisible() && progress->parentWidget() && progress->parentWidget()->window() == frame)
            progress->CenterWindow();
}
