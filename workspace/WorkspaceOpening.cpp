// Opening a file into the workspace: the dispatch by extension, the open dialog, the preview
// graph built on the player's worker, the video window and the timeline set up for the source.
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QTimer>
#include <utility>

#include "WorkspaceOpening.h"
#include "ApplyProjSettingsWarn.h"
#include "EditedPreview.h"
#include "ViewCameras.h"
#include "BatchManagerWindow.h"
#include "JoinManagerWindows.h"
#include "LibraryOpen.h"
#include "media/MediaTypeChecker.h"
#include "MediaFileRefusal.h"
#include "MpaOpenIndexing.h"
#include "WorkspaceCameras.h"
#include "FragmentFields.h"
#include "MarkerCommands.h"
#include "PreviewSession.h"
#include "ViewControlSet.h"
#include "ViewOpenedFile.h"
#include "ViewSettings.h"
#include "WorkspaceProjects.h"
#include "WorkspaceTransport.h"
#include "LibraryPreview.h"
#include "ViewClosing.h"
#include "ViewMenus.h"
#include "ViewOptions.h"
#include "ViewTelemetry.h"
#include "ViewTaskDialogs.h"
#include "WorkspaceSaveCommands.h"
#include "StreamChange.h"
#include "WorkspaceStreamChoice.h"
#include "app/FileFilterText.h"
#include "app/AppCommandLine.h"
#include "app/MainFrame.h"
#include "app/VantorelApp.h"
#include "controls/MessageBoxes.h"
#include "components/slider/SliderRecords.h"
#include "dialogs/StreamSelection.h"
#include "player/PlayerGraph.h"
#include "controls/SkinStatic.h"
#include "core/FormatTable.h"
#include "core/Logger.h"
#include "core/PerfCounters.h"
#include "core/TimeFormat.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "saving/EngineConnection.h"
#include "dialogs/SaveRun.h"
#include "media/DSUtils.h"
#include "player/MpegPlayer.h"
#include "project/XTLParser.h"
#include "ProjectTabs.h"
#include "SaveAnswers.h"
#include "WorkspaceCommands.h"

namespace {


// While a file opens the main frame swallows the user's clicks and keys, its menu bar opens
// nothing and its background drags nothing, not only the view.
void SetFrameBusy(QWidget* view, bool busy)
{
    if (auto* frame = qobject_cast<CMainFrame*>(view->window())) {
        frame->SetBusy(busy ? TRUE : FALSE);
        frame->SetCaptionDrag(busy ? TRUE : FALSE);
        frame->SetMenuBarEnabled(busy ? FALSE : TRUE);
    }
}

const QString kSplitterCaption = QStringLiteral("Splitter");

// The length of one picture of the player's video; a frame of 25 per second when it does not tell.
REFERENCE_TIME OneFrameLength(const CMpegPlayerAdv& player)
{
    REFERENCE_TIME frame = player.GetAvgTimePerFrame();
    if (frame <= 0)
        frame = player.Analysis().GetAvgTimePerFrame();
    // Half a frame more: a container rounds its times.
    return (frame > 0 ? frame : 400000) * 3 / 2;
}

} // namespace

WaitCursorScope::WaitCursorScope()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursorScope::~WaitCursorScope()
{
    QApplication::restoreOverrideCursor();
}

CWorkspaceOpening::CWorkspaceOpening(const ViewParts& view, CPreviewSession& session, const Siblings& siblings,
                                     std::atomic<bool>& playing, Host host, QObject* parent)
    : QObject(parent), m_window(view.window), m_options(view.options), m_settings(view.options),
      m_owner(view.owner), m_controlSet(view.controlSet), m_openedFile(view.openedFile), m_telemetry(view.telemetry),
      m_timeline(view.timeline), m_video(view.video), m_cameras(view.cameras),
      m_batchWindow(view.batchWindow), m_joinWindows(view.joinWindows), m_session(session), m_siblings(siblings), m_bPlaying(playing),
      m_host(std::move(host))
{
    connect(&m_session, &CPreviewSession::opened, this, &CWorkspaceOpening::OnGraphBuilt);
    connect(&m_session, &CPreviewSession::playerReplaced, this, &CWorkspaceOpening::OnPlayerReplaced);
}

CWorkspaceOpening::~CWorkspaceOpening() = default;

void CWorkspaceOpening::DropIndexing()
{
    m_pMpaIndexing.reset();
}

QString CWorkspaceOpening::GetOpenMediaFilter()
{
    QString filter = OpenMediaFilter();
    LocalizeFileFilter(filter);
    return filter;
}

BOOL CWorkspaceOpening::LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent)
{
    g_Logger.Write(u"CVantorelAppView::LoadFile\r\n");
    // Asked while the preview is built again after a save: the file opens once it is back,
    // where a refusal dropped the user's click without a word.
    if (m_session.IsRunEnding() || m_session.IsRestoring()) {
        m_session.WhenSettled([this, path, askToSave, addToRecent] { LoadFile(path, askToSave, addToRecent); });
        return TRUE;
    }
    // "nohistory" keeps the first file opened here out of the recent list, and only that one.
    const bool noHistory = (theApp.GetCommandLineInfo().m_dwFlags & CMDLINE_NO_HISTORY) != 0;
    const bool toRecent = addToRecent && !noHistory;
    const QString ext = QFileInfo(path).suffix().toUpper();
    bool went = false;
    // A Don't Save drops the replaced document's changes only once the new one is in.
    CSaveAnswers answers;
    if (ext == QLatin1String("SSP")) {
        went = m_siblings.projects->LoadProjectFile(path, askToSave, toRecent);
    } else if (ext == QLatin1String("XTL") || ext == QLatin1String("CUE")) {
        // The loaded list replaces the batch list: the edit of its task and its changes are
        // asked about first.
        if (CWorkspaceSaveCommands* commands = m_siblings.saveCommands.get())
            commands->AskUpdateTask();
        if (askToSave && !m_batchWindow.AskSaveBatchList(answers))
            return FALSE;
        // A list that cannot be read leaves the open file as it is.
        went = m_siblings.projects->LoadTaskListFile(path, toRecent);
        if (went)
            CloseInputForList();
    } else if (ext == QLatin1String("JXTL")) {
        if (askToSave && !m_joinWindows.AskSaveJoinList(answers))
            return FALSE;
        went = m_siblings.projects->LoadJoinListFile(path, toRecent);
        if (went)
            CloseInputForList();
    } else if (ext == QLatin1String("PP")) {
        if (askToSave && !m_siblings.projects->AskSaveProject(answers))
            return FALSE;
        went = m_siblings.libraryOpen->LoadPreviewProjectFile(path);
    } else if (const int held = m_siblings.tabs ? m_siblings.tabs->FindFileItem(QFileInfo(path).absoluteFilePath()) : -1;
               held >= 0 && (held != m_siblings.tabs->GetCurrentItem() || m_bFileLoaded)) {
        // The file has its tab already: that tab comes up with what was done there, where a
        // second tab of the same name would hold the file again. A closed file's own tab is
        // already up: the file opens again below.
        if (held != m_siblings.tabs->GetCurrentItem())
            m_siblings.tabs->SwitchToTimelineItem(held);
        went = true;
    } else {
        // The media gets a tab of its own beside the open ones: nothing is replaced, so
        // nothing is asked (askToSave is for the kinds that replace the workspace).
        const bool carry = SaveMarkersForReopen();
        if (carry)
            WarnApplyProjectSettings();
        went = OpenMediaFile(path);
        // The media joins the recent list once it is open, and takes the kept markers then.
        m_bRecentOnOpen = went && toRecent;
        m_bRestoreMarkers = went && carry;
    }
    if (went)
        answers.Commit();
    if (went && noHistory)
        theApp.SetCommandLineFlag(CMDLINE_NO_HISTORY, false);
    return went ? TRUE : FALSE;
}

void CWorkspaceOpening::CloseInputForList()
{
    if (!m_bFileLoaded)
        return;
    // The list takes the workspace's place; the file's tab keeps its edit and opens it again.
    if (m_siblings.tabs)
        m_siblings.tabs->CloseLiveFile();
    else
        CloseMediaFile();
}

bool CWorkspaceOpening::SaveMarkersForReopen()
{
    m_SavedMarkers.markers.clear();
    m_SavedStreams.reset();
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!m_settings.Get().ApplyProjectSettingsOnOpenedFiles || !m_bFileLoaded || !slider)
        return false;
    m_SavedMarkers.markers = slider->GetMarkers();
    // The file may be re-opening on a stream change, its window not yet rebuilt: its last choice.
    if (m_siblings.streamChoice)
        m_SavedStreams = m_siblings.streamChoice->StreamChoiceOf(m_openedFile.GetInputFileName());
    // A last marker at the file's end marks the end of whatever file comes next.
    std::vector<QVL_TimeLineMarker>& markers = m_SavedMarkers.markers;
    if (markers.size() >= 2 && markers.back().time >= slider->GetTimelineLength()) {
        markers.back().position = QVL_POSITION_END;
        markers.back().time = 0;
    }
    return true;
}

void CWorkspaceOpening::WarnApplyProjectSettings()
{
    if (!m_settings.Get().ShowWarnOnApplyProjectSettingsOnOpenedFiles)
        return;
    CDialogApplyProjSettingsWarn warning(&m_owner);
    warning.DoModal();
    if (!warning.GetDontShow())
        return;
    m_settings.UpdateSettings([](ViewSettings& o) { o.ShowWarnOnApplyProjectSettingsOnOpenedFiles = 0; });
    m_options.StoreSettings();
}

void CWorkspaceOpening::RestoreMarkersAfterReopen()
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!m_bFileLoaded || !slider)
        return;
    slider->SetMarkers(m_SavedMarkers);
    // The streams follow once the new file's analysis has listed them.
    if (m_SavedStreams && m_siblings.streamChoice)
        m_siblings.streamChoice->CarryStreamChoice(*m_SavedStreams);
    if (m_siblings.markers)
        m_siblings.markers->ReadSelectedPair();
    if (CFragmentFields* fragments = m_siblings.fragments.get()) {
        fragments->UpdateIntervalsInfo(false);
        fragments->UpdateSelectionFields();
        fragments->UpdateRemoveMarkersState(m_rtDuration);
    }
}

void CWorkspaceOpening::OnFileInput()
{
    g_Logger.Write(u"\r\nCVantorelAppView::OnFileInput - IN\r\n{\r\n");
    // The start name is the input's own, folder and all: nothing is put in front of it.
    g_Logger.Write(u"\r\nCVantorelAppView::InitFileName - IN\r\n{\r\n");
    g_Logger.Write(u"\tOnFileInput - m_DropFileName.IsEmpty() \r\n");
    CDialogOpenSourceFile dialog(g_SettingsStore, m_strInputFile, GetOpenMediaFilter(), &m_owner);
    g_Logger.Write(u"\tCDialogOpenSourceFile *pOpenFDlg = new CDialogOpenSourceFile \r\n");
    const INT_PTR answer = dialog.DoModal();
    g_Logger.Write(u"\tpOpenFDlg->DoModal()\r\n");
    if (answer != SHELL_IDOK || dialog.GetPathName().isEmpty()) {
        g_Logger.Write(u"}\r\nCVantorelAppView::OnFileInput - OUT#1\r\n\r\n");
        return;
    }
    g_Logger.Write(u"source_file_name=").Write(dialog.GetPathName()).Write(u"\r\n");
    // The dispatch by extension asks about the project and puts the file on the recent list.
    LoadFile(dialog.GetPathName(), TRUE, TRUE);
}

bool CWorkspaceOpening::OpenMediaFile(const QString& path)
{
    m_host.attachSlider();
    if (m_siblings.markers && m_siblings.markers->GetMarkersMode() != m_timeline.GetMarkerMode())
        m_siblings.markers->SetMarkersMode(m_timeline.GetMarkerMode());  // the view's is the one shown
    if (m_bOpening || m_host.engineRunning())
        return false;
    if (QFileInfo(path).suffix().compare(QLatin1String("mlmix"), Qt::CaseInsensitive) == 0) {
        m_host.showBox(Lang("spl_err_cant_open_mpeg2_index_file", "Can't open MPEG2 index file"), kCaptionLong);
        return false;
    }
    g_Logger.Write(u"CVantorelAppView::LoadMediaFile\r\n");
    g_Logger.Write(u"\r\nCVantorelAppView::InitPath - IN \r\n{\r\n");
    g_Logger.Write(u"}\r\nCVantorelAppView::InitPath - OUT \r\n\r\n");
    g_Logger.Write(u"File Name: ").Write(path).Write(u"\r\n");
    g_Logger.Write(u"CVantorelAppView::ReLoadFile\r\n");
    m_bRecentOnOpen = false;
    m_bMpaIndexTried = false;
    m_siblings.tabs->OnOpenStarting();
    // The previous file leaves the workspace first: a failed open leaves none.
    CloseMediaFile();
    m_bOpening = true;
    m_strOpening = QFileInfo(path).absoluteFilePath();
    m_pWaitCursor = std::make_unique<WaitCursorScope>();
    SetFrameBusy(&m_window, true);
    m_window.setEnabled(false);

    // The analysis and the graph are built on the player's worker; OnGraphBuilt follows.
    g_PerfCounters.Start("CVantorelAppView::ReLoadFile");
    m_session.Open(m_strOpening, PreviewSubtitleStream(), TimelineFiles());
    return true;
}

std::vector<CMediaTypeChecker> CWorkspaceOpening::TimelineFiles() const
{
    return m_siblings.libraryOpen ? m_siblings.libraryOpen->LibraryAnalyses() : std::vector<CMediaTypeChecker>();
}

int CWorkspaceOpening::PreviewSubtitleStream() const
{
    const CDialogStreamSelection* panel = m_siblings.streamChoice ? m_siblings.streamChoice->StreamSelection() : nullptr;
    if (m_bFileLoaded && panel && panel->AreStreamsSet())
        return panel->GetActiveStreamIndex(2);
    return 0;
}

void CWorkspaceOpening::OnPreviewSubtitleChanged()
{
    if (m_bFileLoaded && !m_bOpening && m_session.Edited())
        m_session.Edited()->ReopenSource();
}

void CWorkspaceOpening::OnGraphBuilt(HRESULT hr)
{
    const CMpegPlayerAdv* player = m_session.Player();
    if (!m_bOpening || !player)
        return;
    const QString path = m_strOpening;
    QString why;
    std::vector<CPlayerMessage> messages = m_session.TakeMessages();
    const QFileInfo info(path);
    const MediaFileRefusal refusal = MediaFileReadRefusal(path);
    if (refusal == MediaFileRefusal::NoAccess) {
        g_Logger.Write(u"CVantorelAppView::ReLoadFile open: permission denied\r\n");
        FailOpen(path, MediaFileRefusalText(refusal), MediaFileRefusalHeadline(refusal));
        return;
    }
    if (refusal != MediaFileRefusal::None) {
        why = MediaFileRefusalText(refusal);
    } else if (player->GetFileType() == MFT_NONE) {
        why = MediaFileRefusalText(MediaFileRefusal::UnknownFormat);
    } else if (FAILED(hr)) {
        why = engine::HresultErrorText(MediaFileRefusalText(MediaFileRefusal::StreamsUnplayable), hr);
    } else if (!player->HasVideo() && !player->HasAudio()) {
        why = MediaFileRefusalText(MediaFileRefusal::NoStream);
    }
    if (!why.isEmpty() && player->GetFileType() == MFT_WINDOWS_MEDIA && player->IsContentProtected()) {
        FailOpenWithBox(Lang("spl_err_drm_protection",
                             "Windows Media File is DRM-protected and is not supported by the current version"),
                        Lang("spl_err_error", "Error"));
        return;
    }
    for (const CPlayerMessage& m : messages)
        if (!why.isEmpty() && m.caption != kSplitterCaption)
            why += QLatin1Char('\n') + m.text + (m.detail.isEmpty() ? QString() : QLatin1Char(' ') + m.detail);
    if (!why.isEmpty()) {
        // A demultiplexer that could not be made is told in a box of its own first.
        for (const CPlayerMessage& m : messages)
            if (m.caption == kSplitterCaption)
                m_host.showBox(m.text, m.caption);
        FailOpen(path, why);
        return;
    }
    if (IndexBeforeOpen(*player, path))
        return;
    // The size and the length are needed by the timeline and the engine: without them no open.
    m_nFileSize = static_cast<uint64_t>(std::max<qint64>(info.size(), 0));
    LONGLONG duration = m_session.GetDuration();
    if (duration <= 0)
        duration = player->Analysis().GetDuration();
    if (m_nFileSize == 0) {
        FailOpen(path, MediaFileRefusalText(MediaFileRefusal::NoSize));
        return;
    }
    if (duration <= 0) {
        FailOpen(path, MediaFileRefusalText(MediaFileRefusal::NoLength));
        return;
    }
    m_rtDuration = duration;
    m_strInputFile = path;
    m_session.SetVideoLength(duration);
    if (m_siblings.streamChoice)
        m_siblings.streamChoice->TakePlayerStreams(player->GetFileName(), player->ViewState().activeVideoStream,
                                                   player->ViewState().activeAudioStream);
    InitVideoWindow();
    if (!InitTimeLine()) {
        FailOpen(path, Lang("spl_err_cant_init_timeline", "The timeline cannot be set up."));
        return;
    }
    m_host.attachSlider();
    if (m_siblings.transport) {
        m_siblings.transport->SourceOpened(duration, duration);
        m_siblings.transport->Zoom().SetSliderMode(ChooseSliderMode(player->HasVideo(), duration, player->IsScreenVideo()));
    }
    FileCaps caps;
    caps.hasVideo = player->HasVideo();
    caps.hasAudio = player->HasAudio();
    caps.timelineObject = true;
    caps.fileType = player->GetFileType();
    m_openedFile.SetFileCaps(caps);
    m_openedFile.SetInputFileName(path);
    // The other camera of a pair rode the same route: the track and the map stay.
    if (!m_siblings.cameras || !m_siblings.cameras->IsSwitching())
        m_telemetry.InitGPSParser(path);
    m_openedFile.EnableEditingMenus();
    // The File menu's commands over the open file: Save Media File As and Close.
    for (UINT id : {ID_SAVE_MEDIA_FILE_AS, ID_FILE_CLOSE_MEDIA})
        m_timeline.EnableMenuItem(kFileMenu, id, true);
    m_openedFile.EnableTimelineControls(true);
    m_bFileLoaded = true;
    m_siblings.cameras->PairOpenedFile();
    g_Logger.Write(u"\tReLoadFile: SetFocus\r\n");
    g_Logger.Write(u"\tReLoadFile: ReloadHistory\r\n");
    if (std::exchange(m_bRecentOnOpen, false))
        theApp.AddToRecentFileList(path);
    g_Logger.Write(u"\tReLoadFile: Empty\r\n");
    EndOpen(true);
    m_siblings.saveCommands->OnFileOpened();
    m_siblings.streamChoice->OnFileOpened();
    if (std::exchange(m_bRestoreMarkers, false))
        RestoreMarkersAfterReopen();
    WarnAfterOpen(*player, path, duration);
    // The file opened, but a stream of it will not show or sound, or the build had more to say.
    if (m_siblings.taskDialogs)
        m_siblings.taskDialogs->ShowPlayerMessages(messages);
}

bool CWorkspaceOpening::IndexBeforeOpen(const CMpegPlayerAdv& player, const QString& path)
{
    if (std::exchange(m_bMpaIndexTried, true) ||
        !CMpaOpenIndexing::IsNeeded(player.GetFileType(), m_settings.Get().IndexMPA != 0, path))
        return false;
    if (!m_pMpaIndexing)
        m_pMpaIndexing = std::make_unique<CMpaOpenIndexing>();
    // Indexed, cancelled or failed, the open goes on: a file without its index still plays.
    m_pMpaIndexing->Start(path, &m_owner, [this, path](bool) {
        if (!m_bOpening || m_strOpening != path)
            return;
        m_window.setEnabled(false);  // the progress window gave the view back as it closed
        m_session.Open(path, PreviewSubtitleStream(), TimelineFiles());
    });
    return true;
}

// What the open file keeps from the user: a single picture, or data that ends early.
void CWorkspaceOpening::WarnAfterOpen(const CMpegPlayerAdv& player, const QString& path, LONGLONG duration)
{
    // One picture cannot be cut: the file stays open, the user is told.
    if (player.HasVideo() && duration <= OneFrameLength(player)) {
        m_host.showBox(Lang("spl_exclamation_warning", "Warning!") + QLatin1Char('\n') +
                    Lang("spl_media_consist_of_one_frame", "Video consist of one single frame") + QLatin1Char('\n') +
                    Lang("spl_trimming_impossible", "Trimming is impossible"),
                kCaptionLong);
        m_host.focusTimeline();
    }
    // The demultiplexer ends a cut-off file where its data does, and the timeline with it.
    // A tab's timeline opened again was told about when its file first came in.
    const REFERENCE_TIME stated = m_siblings.tabs->IsReopeningItem() ? 0 : DSUtils::GetStatedDuration(player.Splitter().Filter());
    if (stated > duration) {
        g_Logger.Write(u"CVantorelAppView::ReLoadFile source cut off: readable ").WriteInt64(duration)
            .Write(u" of ").WriteInt64(stated).Write(u"\r\n");
        m_host.showBox(MediaFileCutOffMessage(path, duration, stated), kCaptionLong);
        m_host.focusTimeline();
    }
}

int CWorkspaceOpening::ChooseSliderMode(bool hasVideo, int64_t duration, bool screenVideo) const
{
    // Frames are counted only where there are pictures, more than a second of them, at a fixed
    // rate (screen video shows a picture when the screen changed).
    constexpr int64_t kOneSecond = 10000000;
    if (!hasVideo || duration <= kOneSecond || screenVideo)
        return 0;
    return m_settings.Get().SavedTimeMode;
}

void CWorkspaceOpening::InitVideoWindow()
{
    AttachVideoPane();
    m_session.Start();
}

void CWorkspaceOpening::AttachVideoPane()
{
    CSkinStatic* video = m_video;
    if (!video || !m_session.HasVideo())
        return;
    video->installEventFilter(this);
    video->show();
    m_session.AttachVideoWindow(reinterpret_cast<OAHWND>(video->GetSafeHwnd()), 0);
}

void CWorkspaceOpening::OnPlayerReplaced()
{
    // The new player takes the old one's window; the session gives it the reports and volume.
    AttachVideoPane();
    // The partner joins once the session has set the new player going.
    QTimer::singleShot(0, this, [this] { m_siblings.cameras->FollowPlayer(); });
}

bool CWorkspaceOpening::eventFilter(QObject* watched, QEvent* event)
{
    if (m_session.IsOpen() && watched == m_video.data()) {
        if (event->type() == QEvent::Resize)
            m_session.RepositionVideo();
        // The renderer's picture widget arrives here after it may have shown on its own and
        // taken the activation: the timeline gets the focus back.
        if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [this] {
                if (m_bFileLoaded)
                    m_host.focusTimeline();
            });
    }
    return QObject::eventFilter(watched, event);
}

bool CWorkspaceOpening::InitTimeLine()
{
    const CPerfScope timed("CVantorelAppView::InitTimeLine");
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!slider)
        return false;
    // The control indexes, draws thumbnails and the waveform of the source on its own workers.
    const CMpegPlayerAdv* player = m_session.Player();
    tagSLIDERSOURCEINFO info;
    info.sourceName = player->GetFileName();
    info.fileType = player->GetFileType();
    info.indexFile = player->GetIndexFileName();
    info.productClsid = QStringLiteral("{1110034E-9D23-4EB6-B637-022140478491}");
    // The streams the player shows, as the stream window chose them.
    info.videoStream = player->HasVideo() ? player->ViewState().activeVideoStream : -1;
    info.audioStream = player->HasAudio() ? player->ViewState().activeAudioStream : -1;
    slider->Reset(&info);
    slider->DeleteAllMarkers();
    slider->SetDuration(m_rtDuration);
    slider->SetCursorTime(0);
    slider->EnableControl(TRUE);
    SetSliderEngineOption();
    if (m_siblings.markers)
        m_siblings.markers->SetCurrentItem(-1);
    return true;
}

void CWorkspaceOpening::SetSliderEngineOption()
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    ComPtr<IModuleConfig> config = slider ? ComPtr<IModuleConfig>::Attach(slider->GetModuleConfig()) : ComPtr<IModuleConfig>();
    if (!config)
        return;
    const VARIANT on = PlayerGraph::BoolValue(m_settings.Get().NavigateToInterlacedFields != 0);
    config->SetValue(&SLP_NavigateToInterlacedFields, &on);
}

int CWorkspaceOpening::ActiveVideoStream(const CMpegPlayerAdv& player) const
{
    const CDialogStreamSelection* panel = m_siblings.streamChoice ? m_siblings.streamChoice->StreamSelection() : nullptr;
    if (panel && panel->AreStreamsSet() && !m_cameras.IsCameraMode())
        return std::clamp(panel->GetActiveStreamIndex(kStreamVideo), -1, std::max(player.VideoPinCount() - 1, 0));
    return player.ViewState().activeVideoStream;
}

void CWorkspaceOpening::RebuildTimelineKeepingState()
{
    const CMpegPlayerAdv* player = m_session.Player();
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!m_bFileLoaded || m_bOpening || !player || !slider || player->GetFileType() != MFT_MP4)
        return;
    // The player's graph is built again by the preview's rebuild, which keeps its place and play
    // state; the timeline keeps its markers, only its source's index is set up again.
    const int64_t cursor = slider->GetCursorTime();
    tagSLIDERVIEWSTATE view;
    slider->GetViewState(view);
    slider->EnableControl(FALSE);
    SetSliderEngineOption();
    slider->SetVideoStream(player->HasVideo() ? ActiveVideoStream(*player) : -1);
    slider->EnableControl(TRUE);
    // The player keeps its playable length through the rebuild; one not being rebuilt takes it again.
    if (!m_session.IsBuilding() && !m_session.IsReleased() && !m_session.IsRestoring())
        m_session.SetVideoLength(m_rtDuration);
    slider->SetDuration(m_rtDuration);
    slider->SetViewState(view);
    slider->SetCursorTime(cursor);
}

void CWorkspaceOpening::FailOpen(const QString& path, const QString& why, const QString& headline)
{
    const QString head = !headline.isEmpty() ? headline : MediaFileRefusalHeadline(MediaFileRefusal::UnknownFormat);
    FailOpenWithBox(head + QLatin1Char('\n') + path + QStringLiteral("\n\n") + why, kCaptionLong);
}

void CWorkspaceOpening::FailOpenWithBox(const QString& text, const QString& caption)
{
    g_Logger.Write(u"}\r\nCVantorelAppView::ReLoadFile - OUT#1\r\n\r\n");
    m_bRecentOnOpen = false;
    m_bRestoreMarkers = false;
    ReleasePlayer();
    m_bFileLoaded = false;
    m_strInputFile.clear();
    m_openedFile.SetNoFileMenuState();
    m_openedFile.EnableTimelineControls(false);
    if (m_siblings.transport)
        m_siblings.transport->Navigation().UpdateStepMenuTexts(false);
    EndOpen(false);
    m_host.showBox(text, caption);
}

void CWorkspaceOpening::EndOpen(bool ok)
{
    g_PerfCounters.Stop("CVantorelAppView::ReLoadFile");
    m_bOpening = false;
    m_pWaitCursor.reset();
    SetFrameBusy(&m_window, false);
    m_window.setEnabled(true);
    g_Logger.Write(u"CVantorelAppView::LoadMediaFile - OUT#regular\r\n\r\n");
    if (ok) {
        m_host.fileShown();
        m_host.focusTimeline();
        // The renderer places its picture widget by a queued call of its own; the timeline
        // keeps the focus after that too.
        QTimer::singleShot(0, this, [this] {
            if (m_bFileLoaded)
                m_host.focusTimeline();
        });
    }
    emit opened(ok);
}

void CWorkspaceOpening::ReleasePlayer()
{
    if (!m_session.IsOpen()) {
        m_session.Close();
        return;
    }
    if (QWidget* video = m_video) {
        video->removeEventFilter(this);
        video->hide();
    }
    m_cameras.SetCameraPair(nullptr, QString());
    m_session.Close();
    m_bPlaying = false;
}

void CWorkspaceOpening::ShowPreviewProject(bool frameAccurate, const QString& source)
{
    if (!m_bFileLoaded)
        return;
    m_bPreviewProject = true;
    if (!source.isEmpty())
        m_openedFile.SetInputFileName(source);
    m_openedFile.ShowPreviewProject(true);
    m_siblings.streamChoice->KeepFrameAccuracyMark(frameAccurate);
}

bool CWorkspaceOpening::CloseMediaFile()
{
    if (m_host.engineRunning())
        return false;
    // The library preview ends with the workspace's file, and before an editing item comes back.
    if (m_siblings.libraryPreview) {
        m_siblings.libraryPreview->DestroyPreviewPlayer();
        m_siblings.libraryPreview->ForgetPreviewStreams();
    }
    if (m_pMpaIndexing)
        m_pMpaIndexing->Cancel();
    // Playing stops as Pause stops it: Play shows again and the fields take typing.
    if (m_bFileLoaded && m_bPlaying && m_siblings.transport)
        m_siblings.transport->Navigation().SetPlayingState(false);
    ReleasePlayer();
    if (m_bOpening) {
        EndOpen(false);
    }
    if (m_bFileLoaded) {
        m_bFileLoaded = false;
        m_strInputFile.clear();
        m_openedFile.SetInputFileName(QString());
        if (!m_siblings.cameras || !m_siblings.cameras->IsSwitching())
            m_telemetry.ClearGPS();
        if (IQVLSliderCtrl* slider = m_controlSet.Slider()) {
            slider->DeleteAllMarkers();
            slider->Reset(nullptr);
        }
        m_host.clearInformation();
        if (std::exchange(m_bPreviewProject, false))
            m_openedFile.ShowPreviewProject(false);
        m_openedFile.SetNoFileMenuState();
        m_openedFile.EnableTimelineControls(false);
        // A sound file's step items read in milliseconds; the next file starts from frames.
        if (m_siblings.transport)
            m_siblings.transport->Navigation().UpdateStepMenuTexts(false);
        m_siblings.streamChoice->OnFileClosed();
        m_siblings.saveCommands->OnFileClosed();
    }
    return true;
}
