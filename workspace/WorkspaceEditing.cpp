#include "WorkspaceEditing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

#include "app/MainFrame.h"
#include "components/slider/SliderRecords.h"
#include "controls/MessageBoxes.h"
#include "platform/com/Variant.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "engine/EngineConnection.h"
#include "engine/OutputNaming.h"
#include "engine/SaveFilters.h"
#include "engine/SaveRun.h"
#include "player/MpegPlayer.h"

namespace {

const QString kCaptionLong = QStringLiteral("Lumett Ruruz Ovidezuv");
constexpr int64_t kAudioStep = 400000;  // the cursor step of a source without video: 40 ms

QString Lang(const char* key, const char* english)
{
    return GetLanguageString(QString::fromLatin1(key), QString::fromLatin1(english));
}

} // namespace

CWorkspaceEditing::CWorkspaceEditing(CVantorelAppView& view) : QObject(&view), m_view(view)
{
    m_pEngine = std::make_unique<engine::CEngineConnection>();
    // Without an engine every save refuses with its message; the workspace still opens files.
    m_pEngine->CreateEditEngine();
    m_pProjects = std::make_unique<CWorkspaceProjects>(view, *this);
}

void CWorkspaceEditing::AttachSlider()
{
    if (m_pMarkers)
        return;
    if (IQVLSliderCtrl* slider = m_view.GetSlider()) {
        slider->Advise(this);
        m_pMarkers = std::make_unique<CMarkerCommands>(*slider, *this);
        m_pPlayerAccess = std::make_unique<CPlayerAccess<CMpegPlayerAdv>>(
            [this] { return m_pPlayer.get(); }, [this](int64_t t) { SeekPlayer(t); });
        m_pTransport = std::make_unique<CWorkspaceTransport>(m_view, *slider, *m_pPlayerAccess);
        m_pTransport->Navigation().SetMarkerCommands(m_pMarkers.get());
    }
}

void CWorkspaceEditing::OnTimerTick(UINT_PTR id)
{
    if (m_pTransport)
        m_pTransport->OnTimerTick(id);
}

CWorkspaceEditing::~CWorkspaceEditing()
{
    // The view has gone by now (OnViewDestroying); what is left needs none of it.
    m_positioning.Stop();
    delete m_pSaveRun.data();
    m_pPlayer.reset();
}

void CWorkspaceEditing::OnViewDestroying()
{
    if (IQVLSliderCtrl* slider = m_pMarkers ? m_view.GetSlider() : nullptr)
        slider->Advise(nullptr);
    m_pTransport.reset();  // the time fields point at its frame times
    m_pPlayerAccess.reset();
    m_pMarkers.reset();
    delete m_pSaveRun.data();
    ReleasePlayer();
}

void CWorkspaceEditing::RunCommand(WorkspaceCommandOwner owner, UINT id)
{
    AttachSlider();
    switch (owner) {
    case WorkspaceCommandOwner::Markers:
        RunMarkerCommand(id);
        break;
    case WorkspaceCommandOwner::Playback:
        if (IsStepOrPlayCommand(id))
            RunPlaybackCommand(id);
        else if (m_pTransport && m_bFileLoaded && m_pTransport->RunCommand(id) && id == 32793)
            m_bPlaying = false;  // Stop
        break;
    case WorkspaceCommandOwner::Open:
        if (id == ID_OPEN_MEDIA_FILE || id == 1311 || id == 1313)
            OnFileInput();
        else if (id == ID_FILE_CLOSE_MEDIA && m_view.AskSaveProject())
            CloseMediaFile();
        break;
    case WorkspaceCommandOwner::Lists:
        m_pProjects->RunCommand(id);
        break;
    case WorkspaceCommandOwner::Save:
        // Save Media File As, Start Trimming and the Save button: one save of the kept fragments.
        if (id == 32772 || id == 32800 || id == 1009)
            OnSaveMediaFileAs();
        break;
    default:
        break;
    }
}

LRESULT CWorkspaceEditing::OnViewMessage(UINT message, WPARAM, LPARAM)
{
    if (message == WM_VIEW_APPFRAME_FILES_PENDING) {
        // Dropped files and files handed over by a second start: the first one opens; the
        // extra ones belong to the library, which this workspace does not hold yet.
        auto* frame = qobject_cast<CMainFrame*>(m_view.window());
        if (!frame || frame->GetPendingFileCount() == 0)
            return 0;
        const QString first = frame->GetPendingFile(0);
        for (int i = 1; i < frame->GetPendingFileCount(); ++i)
            g_Logger.Write(QStringLiteral("\tpending file left out: ") + frame->GetPendingFile(i) + QStringLiteral("\r\n"));
        frame->ClearPendingFiles();
        LoadFile(first, TRUE, TRUE);
    }
    return 0;
}

void CWorkspaceEditing::RunMarkerCommand(UINT id)
{
    if (!m_pMarkers || !m_bFileLoaded)
        return;
    CMarkerCommands& m = *m_pMarkers;
    switch (id) {
    case 33234: case 1005: m.OnAddBeginMarker(); break;
    case 33235: case 1326: m.OnAddEndMarker(); break;
    case ID_REMOVE_MARKERS: case 1007: m.OnRemoveMarkers(); break;
    case 32797: case 1006: m.OnKeepSelectedFragment(); break;
    case 33011: case 1017: m.OnCutOutSelectedFragment(); break;
    case 33237: case 1328: m.OnCutOutPreviousFragment(); break;
    case 32799: case 1008: m.OnInvertFragments(); break;
    case ID_SET_AUDIO_SILENCE: case 1195: m.OnSetAudioSilence(); break;
    case ID_CLEAR_ALL_MARKERS: m.OnEditClearAllMarkers(); break;
    case ID_MARKERS_MODE_CUT: case ID_MARKERS_MODE_KEEP: m.OnMarkersMode(id); break;
    case ID_EDIT_UNDO: m.OnEditUndo(); break;
    case ID_EDIT_REDO: m.OnEditRedo(); break;
    default: break;
    }
}

int64_t CWorkspaceEditing::FrameDuration() const
{
    if (m_pPlayer && m_pPlayer->HasVideo() && m_pPlayer->GetAvgTimePerFrame() > 0)
        return m_pPlayer->GetAvgTimePerFrame();
    return kAudioStep;
}

bool CWorkspaceEditing::IsStepOrPlayCommand(UINT id)
{
    switch (id) {
    case 32948: case 33046: case ID_NEXT_KFRAME: case 139: case ID_PREV_KFRAME: case 200:
    case 32973: case 32972: case 32794: case 141: case 32795: case 1001:
        return true;
    default:
        return false;
    }
}

void CWorkspaceEditing::RunPlaybackCommand(UINT id)
{
    if (!m_bFileLoaded || !m_pPlayer)
        return;
    switch (id) {
    case 32948: StepCursor(FrameDuration()); break;    // next frame
    case 33046: StepCursor(-FrameDuration()); break;   // previous frame
    case ID_NEXT_KFRAME: case 139: StepToKeyFrame(true); break;
    case ID_PREV_KFRAME: case 200: StepToKeyFrame(false); break;
    case 32973: StepCursor(-m_rtDuration); break;                           // movie start
    case 32972: StepCursor(m_rtDuration); break;                            // movie end
    case 32794: if (m_bPlaying) PausePlayer(); else ResumePlayer(); break;  // Play/Pause
    case 141: ResumePlayer(); break;
    case 32795: case 1001: PausePlayer(); break;
    default: break;
    }
}

void CWorkspaceEditing::StepCursor(int64_t delta)
{
    IQVLSliderCtrl* slider = m_view.GetSlider();
    if (!slider)
        return;
    PausePlayer();
    const int64_t t = std::clamp<int64_t>(slider->GetCursorTime() + delta, 0, m_rtDuration);
    slider->SetCursorTime(t);
    SeekPlayer(t);
    if (m_pTransport)
        m_pTransport->Navigation().ShowPosition(t, true);
}

void CWorkspaceEditing::StepToKeyFrame(bool next)
{
    IQVLSliderCtrl* slider = m_view.GetSlider();
    if (!slider)
        return;
    // The timeline's index knows the key frames; while it is still being read, or for a
    // source without pictures, the step is one frame.
    const int64_t cursor = slider->GetCursorTime();
    CVariant v = CVariant::FromI8(cursor);
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(slider->GetModuleConfig());
    const GUID& what = next ? SLP_NextKeyFrame : SLP_PreviousKeyFrame;
    if (m_pPlayer && m_pPlayer->HasVideo() && config && SUCCEEDED(config->GetValue(&what, &v)) && v.vt == VT_I8)
        StepCursor(v.llVal - cursor);
    else
        StepCursor(next ? FrameDuration() : -FrameDuration());
}

void CWorkspaceEditing::PausePlayer()
{
    if (m_pPlayer && m_bPlaying)
        m_pPlayer->Pause(TRUE);
    m_bPlaying = false;
}

void CWorkspaceEditing::ResumePlayer()
{
    if (!m_pPlayer || m_pPlayer->IsCreating())
        return;
    m_pPlayer->Run(TRUE);
    m_bPlaying = true;
}

void CWorkspaceEditing::SeekPlayer(int64_t time)
{
    if (m_pPlayer && m_positioning.IsRunning())
        m_positioning.SetPosition(time);
}

void CWorkspaceEditing::OnCursorMoving()
{
    if (IQVLSliderCtrl* slider = m_view.GetSlider()) {
        SeekPlayer(slider->GetCursorTime());
        if (m_pTransport)
            m_pTransport->Navigation().ShowPosition(slider->GetCursorTime(), false);
    }
}

void CWorkspaceEditing::OnCursorMoved()
{
    OnCursorMoving();
}

void CWorkspaceEditing::ShowBox(const QString& text, const QString& caption)
{
    CDlgOK box(&m_view);
    box.m_strMessageText = text;
    box.m_strCaption = caption;
    box.DoModal();
}

void CWorkspaceEditing::FocusTimeline()
{
    // The default hot keys act on the timeline: the main window is active and the slider has
    // the focus, also after a window of ours (a box, the progress window) went away.
    QWidget* target = m_view.GetSliderWindow() ? m_view.GetSliderWindow() : static_cast<QWidget*>(&m_view);
    target->window()->activateWindow();
    // A window that came and went (the renderer's picture before it is placed) can leave the
    // frame focused by the platform yet inactive for the widgets; the widgets are told.
    if (QApplication::activeWindow() != target->window() && QGuiApplication::focusWindow() == target->window()->windowHandle())
        QApplication::setActiveWindow(target->window());
    target->setFocus(Qt::OtherFocusReason);
}

// ---- Saving ----

void CWorkspaceEditing::OnSaveMediaFileAs()
{
    if (!m_bFileLoaded) {
        ShowBox(Lang("spl_wr_src_file_not_set", "Source file has not been set"), kCaptionLong);
        return;
    }
    if (m_pSaveRun && m_pSaveRun->IsRunning())
        return;
    IQVLSliderCtrl* slider = m_view.GetSlider();
    if (!slider)
        return;
    PausePlayer();

    // The save dialog offers the source's own container first, keeping every stream.
    engine::SaveFilterSource source;
    source.fileType = m_pPlayer ? m_pPlayer->GetFileType() : 0;
    if (m_pPlayer && m_pPlayer->HasVideo())
        source.video.push_back({QStringLiteral("video"), engine::SaveFilterSource::VideoFormat::Other, QString(), 0});
    if (m_pPlayer && m_pPlayer->HasAudio())
        source.audio.push_back({QStringLiteral("audio"), engine::SaveFilterSource::VideoFormat::Other, QString(), 0});
    const engine::PathPieces pieces = engine::SplitOutputPath(m_strInputFile);
    QString filter;
    engine::SaveFilterMap map;
    engine::BuildSaveFilterList(filter, source, pieces.ext, map, true);
    int32_t counter = 1;
    // An output named by a loaded project or list is proposed as it is; the run asks before
    // it replaces a file.
    const QString proposed = m_view.GetOutputFileName().isEmpty()
                                 ? engine::MakeNumberedOutputName(m_strInputFile, QString(), counter)
                                 : m_view.GetOutputFileName();

    CDialogSaveFile dialog(g_SettingsStore, pieces.ext, proposed, filter, &m_view);
    dialog.SetTitle(Lang("spl_save_media_file_as", "Save Media File As"));
    if (dialog.DoModal() != SHELL_IDOK)
        return;
    const QString output = dialog.GetPathName();
    if (output.isEmpty())
        return;

    engine::SaveRunRequest request;
    request.source = m_strInputFile;
    request.output = output;  // the name the user accepted, as is
    request.fragments = engine::CSaveRun::KeptFragments(*slider);
    // The dialog's own question covered an existing file only when it asked one; the run asks.
    request.overwriteConfirmed = false;
    if (!m_pSaveRun) {
        m_pSaveRun = new engine::CSaveRun(m_pEngine.get(), &m_view, this);
        connect(m_pSaveRun, &engine::CSaveRun::finished, this, &CWorkspaceEditing::OnSaveFinished);
        // A notice of the engine (S_FALSE) is a warning: kept and shown once the run is over.
        connect(m_pSaveRun, &engine::CSaveRun::warning, this, [this](const QString& text) { m_RunWarnings << text; });
    }
    m_RunWarnings.clear();
    m_pSaveRun->Start(request);
}

void CWorkspaceEditing::OnSaveFinished(const engine::SaveRunResult& result)
{
    if (result.outcome == engine::SaveRunResult::Outcome::Done && !m_RunWarnings.isEmpty())
        ShowBox(m_RunWarnings.join(QLatin1Char('\n')), Lang("spl_warning", "Warning"));
    m_RunWarnings.clear();
    FocusTimeline();
    emit saveFinished(static_cast<int>(result.outcome));
}

bool CWorkspaceEditing::IsEngineRunning()
{
    return m_pSaveRun && m_pSaveRun->IsRunning();
}

void CWorkspaceEditing::StopEngine()
{
    if (m_pSaveRun && m_pSaveRun->IsRunning())
        m_pSaveRun->Cancel();
}

bool CWorkspaceEditing::WaitForEngineStop(int timeoutMs)
{
    if (!IsEngineRunning())
        return true;
    QElapsedTimer t;
    t.start();
    // The close path's bounded wait: the run's end comes by a queued call, so events are served.
    while (IsEngineRunning() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !IsEngineRunning();
}

CVantorelAppView* CreateWorkspaceView()
{
    auto* view = new CVantorelAppView;
    view->SetParts(new CWorkspaceEditing(*view));
    return view;
}
