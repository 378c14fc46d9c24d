/*
 * Builds the objects that open, play, mark, save and preview a file, and carries events between
 * them, the view and the timeline slider. The constructor makes what needs no slider; AttachSlider
 * adds the markers, the transport and the fragment fields once there is one, so much of the code
 * asks whether those exist. Cursor events from the slider seek the session's player and refresh
 * the time fields, while a running library preview takes the general seeks instead. The playing
 * flag is shared by the session, the opening, the saving and the transport. OnViewDestroying takes
 * the view-bound objects down, users before what they use, and the destructor finishes the rest.
 */
#include "WorkspaceEditing.h"
#include "FrameMenuItems.h"
#include "ViewControlSet.h"
#include "AudioSilenceStreams.h"
#include "LibraryIndexing.h"
#include "LibraryOpen.h"
#include "LibraryTimeline.h"
#include "DialogHistoryList.h"
#include "LibraryPreview.h"
#include "CameraLinks.h"
#include "WorkspaceCameras.h"
#include "ViewCameras.h"
#include "ComponentCheck.h"
#include "FileLabelMenu.h"
#include "MpaOpenIndexing.h"
#include "WorkspaceSaveCommands.h"
#include "WorkspaceStreamChoice.h"
#include "SaveAnswers.h"
#include "VantorelAppView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "app/MainFrame.h"
#include "components/editengine/EditEngineIds.h"
#include "components/slider/SliderRecords.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinSliders.h"
#include "platform/com/Variant.h"
#include "platform/win/Menu.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "saving/EngineConnection.h"
#include "saving/OutputNaming.h"
#include "saving/SaveFilters.h"
#include "player/MpegPlayer.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "LibraryCommands.h"
#include "ProjectTabs.h"
#include "StreamChange.h"
#include "app/ViewControls.h"
#include "ViewTools.h"
#include "WindowsMediaRepair.h"
#include "ViewTaskDialogs.h"
#include "WorkspaceCommands.h"

// The order of construction matters. A part passed as *m_pX must already exist, so the session
// comes first, then the opening, then the saving. A part passed as m_pX itself is handed over as a
// reference to the owning pointer, which may still be empty here: the opening gets m_pMarkers long
// before AttachSlider fills it. Such a part has to be tested for null at the time of use.
CWorkspaceEditing::CWorkspaceEditing(const WorkspaceHosts& hosts)
    : QObject(&hosts.window), m_window(hosts.window), m_options(hosts.options), m_library(hosts.library),
      m_batchWindow(hosts.batchWindow), m_joinWindows(hosts.joinWindows),
      m_settings(hosts.options), m_owner(hosts.owner), m_controlSet(hosts.controlSet),
      m_navigation(hosts.navigation), m_openedFile(hosts.openedFile),
      m_telemetry(hosts.telemetry), m_cameras(hosts.cameras), m_timeline(hosts.menus), m_sliderWindow(hosts.sliderWindow),
      m_accuracy(hosts.accuracy),
      m_commands(hosts.commands), m_tools(hosts.tools)
{
    // The session gets a way to ask for the playing state and not a copy, so it reads the flag as
    // it is at that moment.
    m_pSession = std::make_unique<CPreviewSession>([this] { return m_bPlaying.load(); });
    // The dialogs are made near the end of the constructor, so a message that comes before then is
    // dropped.
    m_pSession->SetMessageShower([this](const std::vector<CPlayerMessage>& messages) {
        if (m_pTaskDialogs)
            m_pTaskDialogs->ShowPlayerMessages(messages);
    });
    // The signal reports changes and not the present style, hence the direct call after it. With
    // the session as the receiver, Qt ends the connection when the session goes.
    connect(&m_options, &CViewOptions::subtitleStyleChanged, m_pSession.get(),
            [session = m_pSession.get()](const SubtitleOverlayStyle& style) { session->SetSubtitleStyle(style); });
    m_pSession->SetSubtitleStyle(m_options.GetSubtitleOverlayStyle());
    // Fills the player's state from the settings, the library and the stream choice as they are
    // when the session asks, so a changed option counts from the next time this runs.
    m_pSession->SetPlayerSettings([this](CPlayerViewState& state, const QString& media) {
        const ViewSettings& o = m_settings.Get();
        state.profile = m_options.GetFilterProfile();
        state.navigateToInterlacedFields = o.NavigateToInterlacedFields != 0;
        state.restoreFramesWithErrorAVC = o.RestoreFramesWithErrorAVC != 0;
        state.videoRendererSetting = o.VideoRenderer;
        // The automatic renderer choice differs with more than one monitor.
        state.monitorCount = std::max<int>(1, int(QGuiApplication::screens().size()));
        // Just the value 1 turns the alignment off; the flags around it take any value but 0 as
        // set.
        state.frameAlignmentDisabled = o.DisableVideoFrameAlignment == 1;
        state.mpaIndexing = o.IndexMPA != 0;
        state.mpegIndexing = o.IndexMPEG != 0;
        // The index file's name is worked out from the media path, so it stays empty without a
        // path or with the indexing off.
        state.mpaIndexFile = state.mpaIndexing && !media.isEmpty() ? CMPAIndexer::GetIndexFileName(media) : QString();
        // The library's analysis of the very file the player opens tells its type: detection
        // starts from it. The kept fragments' player opens a project of its own, never typed so.
        const MediaLibraryItem* item = media.isEmpty() ? nullptr : FindLibraryItemByName(m_library.GetLibraryItems(), media);
        // 0 stands for a file that the library does not hold, or whose type it has not found.
        state.knownFileType = item ? item->m_MediaInfo.GetFileType() : 0;
        // The picture and sound the stream window chose for this file; the player keeps them
        // within the streams it finds and tells back what it took.
        // A kind without a chosen stream keeps the player's own.
        if (const auto choice = m_pStreamChoice ? m_pStreamChoice->PreviewStreamsOf(media) : std::nullopt) {
            // With video 1 and audio -1 chosen, activeVideoStream becomes 1 and activeAudioStream
            // keeps the value it came in with.
            if (choice->active[kStreamVideo] >= 0)
                state.activeVideoStream = choice->active[kStreamVideo];
            if (choice->active[kStreamAudio] >= 0)
                state.activeAudioStream = choice->active[kStreamAudio];
        }
        // A camera pair on screen: the source's second picture, where it has one, is the other
        // camera's and is rendered beside the chosen camera's.
        state.cameraPairItem = m_cameras.IsCameraMode() || m_cameras.IsStreamPair();
        state.selectedCamera = m_cameras.GetSelectedCamera();
    });
    // Kept in m_viewConnections so that the destructor can cut it by hand. The preview is rebuilt
    // first; the timeline follows only when the option changes how the source is read.
    m_viewConnections[0] = connect(&m_options, &CViewOptions::previewRebuildRequested, this, [this](bool reloadSource) {
        m_pSaving->RebuildPreview();
        if (reloadSource)
            m_pOpening->RebuildTimelineKeepingState();
    });
    // These callbacks reach members that are made further down, m_pSaving among them, so the
    // opening must not call them while it is being constructed.
    CWorkspaceOpening::Host opening;
    opening.attachSlider = [this] { AttachSlider(); };
    opening.engineRunning = [this] { return m_pSaving->IsEngineRunning(); };
    opening.showBox = [this](const QString& text, const QString& caption) { ShowBox(text, caption); };
    opening.focusTimeline = [this] { FocusTimeline(); };
    opening.fileShown = [this] {
        UpdateMovieInformation();
        FollowSilenceStreams();
    };
    opening.clearInformation = [this] { ClearMovieInformation(); };
    m_pOpening = std::make_unique<CWorkspaceOpening>(
        CWorkspaceOpening::ViewParts {hosts.window, hosts.options, hosts.owner, hosts.controlSet,
                                      hosts.openedFile, hosts.telemetry, hosts.menus, m_controls.video, hosts.cameras,
                                      hosts.batchWindow, hosts.joinWindows},
        *m_pSession,
        CWorkspaceOpening::Siblings {m_pMarkers, m_pTransport, m_pFragments, m_pSaveCommands, m_pStreamChoice, m_pTabs, m_pLibraryPreview,
                                     m_pCameras, m_pTaskDialogs, m_pProjects, m_pLibraryOpen},
        m_bPlaying, std::move(opening), this);
    // Needs the finished opening and session, and takes the player's pause and resume as
    // callbacks, since the transport behind them does not exist until a slider is attached.
    m_pSaving = std::make_unique<CWorkspaceSaving>(
        CWorkspaceSaving::Siblings {*m_pOpening, *m_pSession, m_bPlaying, m_pCameras, m_pLibraryPreview,
                                    [this] { PausePlayer(); },
                                    [this] { ResumePlayer(); },
                                    [this] { FocusTimeline(); },
                                    [this] { UpdateMovieInformation(); },
                                    [this](const QString& text, const QString& caption) { ShowBox(text, caption); }},
        hosts.window, hosts.owner, hosts.controlSet, hosts.accuracy, this);
    // The engine belongs to m_pSaving. The lambdas below hold this reference, so they must be cut
    // off before m_pSaving goes; the teardown clears the module folder callback and the profile
    // connection for that.
    engine::CEngineConnection& connection = *m_pSaving->Engine();
    // The engine works with the view's filter profile, which carries the AVI demultiplexer choice.
    auto takeProfile = [&connection](const QString& profile) { connection.SetStartupParameters(QString(), profile); };
    m_viewConnections[1] = connect(&m_options, &CViewOptions::filterProfileChanged, this, takeProfile);
    // The signal tells of later changes only, so the profile in force now is passed by hand.
    takeProfile(m_options.GetFilterProfile());
    // The engine writes its own logs beside the program's only while logging is on.
    m_tools.m_fnSetModuleDataFolder = [&connection](const QString& folder) {
        // An empty folder goes through as it is; any other is made absolute, so that it does not
        // depend on the current directory of whoever reads it.
        connection.SetString(EEP_WorkFolder, folder.isEmpty() ? folder : QFileInfo(folder).absoluteFilePath());
    };
    m_tools.m_fnSetPlayerDataFolder = [this](const QString& folder) { m_pSession->SetWorkFolder(folder); };
    ReportMissingComponentsLater(this);
    // The frame may outlive this object (it is going when this one goes): it then lists none.
    ListPreviewFiltersInInfo([self = QPointer<CWorkspaceEditing>(this)]() -> IFilterGraph* {
        // Looks the player up at each call, because opening another file can replace it. Without
        // this object or without a player the answer is a null graph.
        const CMpegPlayerAdv* player = self ? self->m_pSession->Player() : nullptr;
        return player ? player->Graph() : nullptr;
    });
    // m_pStreams is still empty at this point and is passed by reference; it is filled further
    // down, once the tabs it needs exist.
    m_pStreamChoice = std::make_unique<CWorkspaceStreamChoice>(
        CWorkspaceStreamChoice::Siblings {*m_pOpening, *m_pSession, m_pStreams, [this] { UpdateMovieInformation(); },
                                          [this](const QString& path) {
                                              if (m_pLibrary)
                                                  m_pLibrary->DropReplacedFile(path);
                                          }},
        CWorkspaceStreamChoice::ViewParts {hosts.owner, hosts.openedFile, hosts.layout, hosts.menus, hosts.options, hosts.library,
                                           hosts.accuracy, hosts.telemetry, hosts.cameras});
    CWorkspaceSaveCommands::Siblings saving {*m_pOpening, *m_pSession, *m_pSaving, *m_pStreamChoice, m_pTabs,
                                             m_pTaskDialogs, m_pProjects, m_pLibraryPreview,
                                             [this] { PausePlayer(); },
                                             [this](int64_t time) { SeekTimeline(time); },
                                             [this] { UpdateMovieInformation(); }};
    // Must come before the tabs' first use of a save, yet takes m_pTabs, m_pTaskDialogs and
    // m_pProjects while they are empty, again by reference.
    m_pSaveCommands = std::make_unique<CWorkspaceSaveCommands>(
        std::move(saving),
        CWorkspaceSaveCommands::ViewParts {hosts.owner, hosts.openedFile, hosts.controlSet, hosts.menus, hosts.options, hosts.tools, hosts.library, hosts.batchWindow,
                                           hosts.tray, hosts.cameras, hosts.closeProgramLater},
        hosts.naming, hosts.accuracy);
    m_pTabs = std::make_unique<CProjectTabs>(
        CProjectTabs::ViewParts {hosts.layout, hosts.controlSet, hosts.menuItems, hosts.largeInterface, hosts.library,
                                 hosts.options, hosts.sliderWindow, hosts.openedFile, hosts.clearPreviewPanes},
        *m_pOpening, *m_pSession,
        CProjectTabs::Siblings {m_pProjects, m_pMarkers, m_pTransport, m_pLibraryPreview,
                                [saving = m_pSaving.get()] { return saving->IsEngineRunning(); },
                                [this](const QString& text, const QString& caption) { ShowBox(text, caption); },
                                [this] { UpdateMovieInformation(); },
                                [this] { return ChosenPreviewStreams(); }},
        m_OpenProjects);
    InstallTimelineDropTarget(hosts.library, *this, *m_pOpening, *m_pTabs);
    m_pLibraryPreview = std::make_unique<CLibraryPreview>(
        hosts.library, hosts.cameras, hosts.telemetry, hosts.menus,
        CLibraryPreview::Siblings {*m_pOpening, m_pTransport, m_pStreamChoice,
                                   [saving = m_pSaving.get()](std::function<void()> released) {
                                       saving->ReleasePreviewForRun(std::move(released));
                                   }},
        *m_pSession, *m_pTabs);
    CStreamChange::Siblings streams {*m_pOpening, m_pStreamChoice,
                                     [this] { return IsPlaying(); },
                                     [this] { PausePlayer(); },
                                     [this] { ResumePlayer(); },
                                     [this](int stream) { CheckSilenceAfterStreamChange(stream); },
                                     [this](const QString& text, const QString& caption) { ShowBox(text, caption); }};
    m_pStreams = std::make_unique<CStreamChange>(hosts.cameras, hosts.library, std::move(streams), *m_pSession, *m_pTabs);
    m_pSilence = std::make_unique<CAudioSilenceStreams>();
    connect(m_pStreamChoice.get(), &CWorkspaceStreamChoice::streamsReady, this, &CWorkspaceEditing::TakeAudioFormats);
    CameraFileState cameraFile;
    cameraFile.loaded = [this] { return m_pOpening->IsFileLoaded(); };
    cameraFile.inputFile = [this] { return m_pOpening->InputFile(); };
    cameraFile.busy = [this] { return m_pOpening->IsOpening() || m_pSaving->IsEngineRunning(); };
    cameraFile.filterProfile = [this] { return m_options.GetFilterProfile(); };
    cameraFile.libraryPreview = [this] { return m_pLibraryPreview.get(); };
    // The analysis is given out only if it belongs to the file asked for. After another file is
    // opened, a question about the former partner gets null and not the analysis of a different
    // file.
    cameraFile.partnerAnalysis = [this](const QString& partner) -> const CMediaTypeChecker* {
        const CWorkspaceStreamChoice* streams = m_pStreamChoice.get();
        return streams && streams->PartnerFile() == partner ? streams->PartnerAnalysis() : nullptr;
    };
    cameraFile.playing = [this] { return IsPlaying(); };
    cameraFile.pause = [this] { PausePlayer(); };
    cameraFile.resume = [this] { ResumePlayer(); };
    m_pCameras = std::make_unique<CWorkspaceCameras>(hosts.cameras, hosts.library, *m_pSession, *m_pTabs, *m_pOpening,
                                                     std::move(cameraFile));
    // Lets a camera tab that was clicked before the analysis was ready take effect now;
    // CWorkspaceCameras keeps that camera until this signal.
    connect(m_pStreamChoice.get(), &CWorkspaceStreamChoice::streamsReady, m_pCameras.get(), &CWorkspaceCameras::OnPartnerAnalysed);
    m_pTaskDialogs = std::make_unique<CViewTaskDialogs>(hosts.owner, hosts.menus, hosts.controlSet, hosts.options, *m_pSession);
    m_pLibrary = std::make_unique<CLibraryCommands>(
        hosts.library, hosts.owner, hosts.controlSet, hosts.options,
        CLibraryCommands::Siblings {*m_pOpening, m_pProjects, m_pMarkers, m_pLibraryPreview}, *m_pTabs);
    CLibraryIndexing::Host indexing;
    indexing.loaded = [this] { return m_pOpening->IsFileLoaded(); };
    indexing.saveCommands = [this] { return m_pSaveCommands.get(); };
    // Its one box says an index file cannot be made: an information sign.
    indexing.showBox = [this](const QString& text, const QString& caption) {
        ShowOkBox(&m_owner, text, caption, BoxIcon::Information);
    };
    m_pIndexing = std::make_unique<CLibraryIndexing>(hosts.library, *m_pTabs, std::move(indexing));
    // Last: a loaded project's markers go in after the tabs have taken the opened file.
    m_pProjects = std::make_unique<CWorkspaceProjects>(
        CWorkspaceProjects::ViewParts {hosts.owner, hosts.controlSet, hosts.openedFile, hosts.menuItems, hosts.options,
                                       hosts.batchWindow, hosts.joinWindows},
        CWorkspaceProjects::Siblings {*m_pOpening, m_pMarkers, m_pSaveCommands, m_pStreamChoice, m_pTaskDialogs, m_pLibraryOpen,
                                      [this] { OnCursorMoved(); }},
        *m_pTabs, m_OpenProjects);
    m_pLibraryOpen = std::make_unique<CLibraryOpen>(hosts.library, hosts.owner, hosts.controlSet, hosts.openedFile, hosts.menuItems,
                                                    hosts.options, m_tools, hosts.batchWindow,
                                                    CLibraryOpen::Siblings {*m_pOpening, m_pMarkers, m_pSaveCommands,
                                                                            [saving = m_pSaving.get()] {
                                                                                return saving->IsEngineRunning();
                                                                            }},
                                                    *m_pTabs);
    // Has to wait until here, since it calls into the save commands, the projects, the library and
    // the cameras' links without testing them for null.
    BindCommands();
    // The streams a project keeps and previews are part of it: choosing others is a change.
    connect(m_pStreamChoice.get(), &CWorkspaceStreamChoice::streamChoiceChanged, this,
            [this] { m_pProjects->MarkItemChanged(m_pTabs->GetEditingItem()); });
    // After the concerns' own: they have taken the open before its other listeners hear of it.
    connect(m_pOpening.get(), &CWorkspaceOpening::opened, this, &CWorkspaceEditing::opened);
    connect(&m_telemetry, &CViewTelemetry::routeTimeChosen, this, &CWorkspaceEditing::SeekTimeline);
    connect(&m_timeline, &CViewMenus::keyFramePositioningSwitched, this, [this](UINT id, bool wasChecked) {
        if (m_pOpening->IsFileLoaded() && m_pMarkers)
            m_pMarkers->OnKeyFramePositioningSwitched(id, wasChecked);
    });
    // The receiver is the save commands object itself, so resetting it in OnViewDestroying ends
    // this connection too.
    connect(&m_timeline, &CViewMenus::batchRequested, m_pSaveCommands.get(), &CWorkspaceSaveCommands::OnBatchRequest);
    connect(&m_cameras, &CViewCameras::cameraFilesRefreshed, this, &CWorkspaceEditing::SelectTimelineItemInLibrary);
    connect(&m_library, &CViewLibrary::selectionChanged, this, &CWorkspaceEditing::OnLibrarySelectionChanged);
    connect(&m_library, &CViewLibrary::itemsChanged, this, &CWorkspaceEditing::OnLibraryItemsChanged);
    connect(&m_library, &CViewLibrary::timelineItemsToMark, this, &CWorkspaceEditing::SelectTimelineItemInLibrary);
    connect(&m_library, &CViewLibrary::projectTimelineReady, m_pLibraryOpen.get(), &CLibraryOpen::ApplyProjectTimeline);
    connect(&m_library, &CViewLibrary::indexFilesFinished, this,
            [indexing = m_pIndexing.get()](const std::vector<int32_t>& ids) { indexing->ApplyFinishedIndexFiles(ids); });
    // A view built already has its timeline.
    if (m_controlSet.Slider())
        AttachSlider();
}

BOOL CWorkspaceEditing::LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent)
{
    return m_pOpening->LoadFile(path, askToSave, addToRecent);
}

// Gives the active streams of whatever the current tab plays. If that tab is the library preview's
// player item, which must not be 0, the preview's own selection answers; otherwise the stream
// window's choice does. There is no fallback from one to the other: a missing object or a
// selection without set streams gives nullopt.
std::optional<std::array<int, 3>> CWorkspaceEditing::ChosenPreviewStreams() const
{
    const bool previewing = m_pTabs && m_pTabs->GetPlayerItem() != 0 && m_pTabs->GetCurrentItem() == m_pTabs->GetPlayerItem();
    const CDialogStreamSelection* streams = nullptr;
    if (previewing && m_pLibraryPreview)
        streams = m_pLibraryPreview->StreamSelection();
    else if (!previewing && m_pStreamChoice)
        streams = m_pStreamChoice->StreamSelection();
    if (!streams || !streams->AreStreamsSet())
        return std::nullopt;
    std::array<int, 3> active {};
    streams->GetActiveStreams(active.data());
    return active;
}

// Binds the commands handled here under this object, then lets the concerns bind their own.
// Markers and transport are not among them, as they do not exist yet; AttachSlider has them bind
// theirs.
void CWorkspaceEditing::BindCommands()
{
    CCommandTable& table = m_commands;
    for (UINT id : {UINT(IDC_OPEN_FILE_BUTTON), UINT(IDC_OPEN_FILE_BUTTON2)})
        table.Bind(this, id, [this] { m_pOpening->OnFileInput(); });
    // The answers are collected first and committed only after the file has really closed. If the
    // user cancels the question or the close fails, nothing after the condition runs: the tabs,
    // the output choices and the cameras stay as they were.
    table.Bind(this, ID_FILE_CLOSE_MEDIA, [this] {
        CSaveAnswers answers;
        if (m_pProjects->AskSaveProject(answers) && m_pOpening->CloseMediaFile()) {
            answers.Commit();
            m_cameras.ShowStreamCameras(false);
            m_pSaveCommands->ResetOutputChoices();
            m_pTabs->ResetTimelineItems();
        }
    });
    table.Bind(this, IDC_PROJECT_TABS, [this] { m_pTabs->OnProjectTabClicked(); });
    table.Bind(this, ID_HISTORY_LIST, [this] { ShowHistoryList(); });
    m_pSaveCommands->BindCommands(table);
    m_pStreamChoice->BindCommands(table);
    m_pProjects->BindCommands(table);
    m_pTaskDialogs->BindCommands(table);
    m_pLibraryOpen->BindCommands(table);
    m_pLibrary->BindCommands(table);
    m_pCameras->Links().BindCommands(table);
}

// Bindings are found by their owner's pointer, so this must run before those owners are reset.
// OnViewDestroying and the destructor both keep that order, and m_bViewGone prevents a second run
// on emptied pointers.
void CWorkspaceEditing::UnbindCommands()
{
    CCommandTable& table = m_commands;
    table.Unbind(this);
    table.Unbind(m_pSaveCommands.get());
    table.Unbind(m_pStreamChoice.get());
    table.Unbind(m_pProjects.get());
    table.Unbind(m_pTaskDialogs.get());
    table.Unbind(m_pLibraryOpen.get());
    table.Unbind(m_pLibrary.get());
    table.Unbind(&m_pCameras->Links());
}

// The transport's and the fragments' sets are also kept as members, because their users may not
// exist yet; AttachSlider hands them over when it makes them. Save commands, tabs and library
// preview exist from the constructor on and take theirs directly.
void CWorkspaceEditing::TakeControls(const WorkspaceControls& controls)
{
    m_controls = controls.editing;
    m_transportControls = controls.transport;
    m_fragmentControls = controls.fragments;
    m_pSaveCommands->SetControls(controls.saveCommands);
    m_pTabs->SetControls(controls.tabs);
    m_pLibraryPreview->SetControls(controls.libraryPreview);
    if (m_pTransport)
        m_pTransport->SetControls(m_transportControls);
    if (m_pFragments)
        m_pFragments->SetControls(m_fragmentControls);
}

// Makes everything that needs the timeline slider. It may be called repeatedly: without a slider
// it does nothing, and once m_pMarkers is set it returns at once. Inside, the order is markers,
// edited preview, transport, fragment fields, as each later part is given something of the earlier
// ones.
void CWorkspaceEditing::AttachSlider()
{
    if (m_pMarkers)
        return;
    if (IQVLSliderCtrl* slider = m_controlSet.Slider()) {
        slider->Advise(this);
        slider->TextsChanged();  // made before it had anyone to ask for its texts
        m_pMarkers = std::make_unique<CMarkerCommands>(*slider, *this);
        m_pMarkers->BindCommands(m_commands);
        m_pMarkers->SetMarkersMode(m_timeline.GetMarkerMode());  // as the start restored it
        CEditedPreview::Host host;
        // A project's clips already play through their own timeline file: no source to cut.
        host.source = [this] {
            return m_pTabs && !m_pTabs->GetEditedTimelineFile().isEmpty() ? QString() : m_pOpening->InputFile();
        };
        host.timelineFile = [this] { return m_pTabs ? m_pTabs->GetEditedTimelineFile() : QString(); };
        host.subtitleStream = [this] { return m_pOpening->PreviewSubtitleStream(); };
        host.playing = [this] { return m_bPlaying.load(); };
        // The transport is taken out of its playing state before the box opens, so the buttons do
        // not show playing behind it while the user reads.
        host.buildFailed = [this](HRESULT hr) {
            if (m_pTransport)
                m_pTransport->Navigation().SetPlayingState(false);
            ShowBox(engine::HresultErrorText(Lang("spl_err_cant_play_kept_fragments",
                                                  "The kept fragments cannot be played; the preview stays where it was.") +
                                                 QLatin1Char('\n') + m_pOpening->InputFile(),
                                             hr),
                    kCaptionLong);
        };
        // Must precede the transport, which is given the session's edited preview in its
        // constructor.
        m_pSession->AttachEditedPreview(*slider, std::move(host));
        m_pTransport = std::make_unique<CWorkspaceTransport>(m_settings, m_navigation, *slider, *m_pSession,
                                                           &m_bPlaying, m_pSession->Edited());
        m_pTransport->SetControls(m_transportControls);
        m_pTransport->BindCommands(m_commands);
        // Play with nothing to play asks for a file; with items in the library the user picks there.
        const auto playFile = [this] {
            if (!m_openedFile.GetInputFileName().isEmpty()) {
                if (m_pTransport)
                    m_pTransport->Navigation().Resume();
            } else if (m_library.GetLibraryItems().empty()) {
                m_pOpening->OnFileInput();
            }
        };
        // The lambdas below capture this reference and not the transport's pointer, so they must
        // not run once m_pTransport has been reset.
        CViewNavigation& nav = m_pTransport->Navigation();
        // While the library preview exists the transport acts on it.
        m_pLibraryPreview->BindTransport(m_commands, {{ID_PLAY, playFile},
                                                             {IDC_PLAY_BUTTON, [&nav] { nav.OnPlay(); }},
                                                             {ID_PAUSE, [&nav] { nav.OnPause(); }},
                                                             {IDC_PAUSE_BUTTON, [&nav] { nav.OnPause(); }},
                                                             {ID_STOP, [&nav] { nav.OnStop(); }},
                                                             {IDC_STOP_BUTTON, [&nav] { nav.OnStop(); }}});
        m_pLibraryPreview->BindMute(m_commands, [&nav] { nav.OnMuteUnmute(); });
        m_pLibraryPreview->BindStreamSelection(m_commands, [this] { m_pStreamChoice->OnStreamSelectionCommand(); });
        // A plain pointer: the markers have to outlive the navigation, which is why
        // OnViewDestroying resets the transport before them.
        nav.SetMarkerCommands(m_pMarkers.get());
        // Holds on to the markers and the transport's frame times, so it is the first of the three
        // to be taken down.
        m_pFragments = std::make_unique<CFragmentFields>(m_window, m_openedFile, m_timeline, *slider, *m_pMarkers,
                                                         m_pTransport->FrameTimes(), [this] { return m_bPlaying.load(); });
        m_pFragments->SetControls(m_fragmentControls);
        connect(&nav, &CViewNavigation::cursorMoved, this, [this] {
            UpdateIntervalsInfo(false);
            UpdateSelectionFields();
        });
        connect(&nav, &CViewNavigation::playbackFailed, this, [this] {
            ShowBox(Lang("spl_err_playback_stopped", "Playing stopped: the file cannot be read any more.") +
                        QLatin1Char('\n') + m_pOpening->InputFile(),
                    kCaptionLong);
        });
        m_pTransport->Zoom().SetUpdateIntervalsInfo([this] { UpdateIntervalsInfo(false); });
        // A missing preview and a length of 0 both come out as -1, so the zoom has one value to
        // test for when there is no preview length.
        m_pTransport->Zoom().SetPreviewLength([this]() -> int64_t {
            const int64_t length = m_pLibraryPreview ? m_pLibraryPreview->GetPlayableLength() : 0;
            return length > 0 ? length : -1;
        });
        // Read from the settings at each call, so switching the option needs no new attachment of
        // the slider.
        nav.SetPlayIntervalsMarkedAsCutOut([this] { return m_settings.Get().PlayIntervalsMarkedAsCutOut != 0; });
    }
}

// The backup and preview timers are served here, but the tick is then passed on to the transport
// whatever its id, these two included; the transport has to sort out its own.
void CWorkspaceEditing::OnTimerTick(UINT_PTR id)
{
    if (id == TIMER_BACKUP && m_pProjects)
        m_pProjects->AutoBackup();
    if (id == TIMER_LIBRARY_PREVIEW && m_pLibraryPreview)
        m_pLibraryPreview->OnTimerTick();
    if (m_pTransport)
        m_pTransport->OnTimerTick(id);
}

// Runs in two situations. After OnViewDestroying the callbacks and bindings are already gone and
// only the view-independent parts are left to close. If the view was not torn down first, the same
// unhooking is done here, while the objects it needs are still alive.
CWorkspaceEditing::~CWorkspaceEditing()
{
    m_pLibraryPreview.reset();
    if (!m_bViewGone) {
        UnbindCommands();
        // QObject's own destructor would cut these as well, but only after the members that the
        // handlers use have been destroyed.
        for (const QMetaObject::Connection& connection : m_viewConnections)
            disconnect(connection);
        m_tools.m_fnSetModuleDataFolder = nullptr;
        m_tools.m_fnSetPlayerDataFolder = nullptr;
    }
    // The view has gone by now (OnViewDestroying); what is left needs none of it.
    m_pOpening->DropIndexing();
    // The window may have been closed by the user before; the guarded pointer is then null, and
    // deleting null does nothing.
    delete m_pHistoryList.data();
    m_pSession->Close();
    m_pSaving->DropSaveRun();
}

// Called while the view's slider and windows still exist. Whatever points at them is dropped here,
// in the reverse of the order of dependence: preview and bindings, then fragments, transport,
// history window and markers. The opening, the session, the tabs and the projects live on until
// the destructor.
void CWorkspaceEditing::OnViewDestroying()
{
    m_pLibraryPreview.reset();  // its slider and timer are the view's
    UnbindCommands();
    m_bViewGone = true;
    m_tools.m_fnSetModuleDataFolder = nullptr;
    m_tools.m_fnSetPlayerDataFolder = nullptr;
    // m_pMarkers is set in the same step that registers this object with the slider, so it tells
    // whether there is a registration to take back.
    if (IQVLSliderCtrl* slider = m_pMarkers ? m_controlSet.Slider() : nullptr)
        slider->Advise(nullptr);
    m_pFragments.reset();
    m_pTransport.reset();  // the time fields point at its frame times
    // The markers forget the history window before it is deleted, so they are not left with a
    // pointer to it for the rest of their life.
    if (m_pMarkers)
        m_pMarkers->SetHistoryList(nullptr);
    delete m_pHistoryList.data();  // it points at the histories
    m_pMarkers.reset();
    m_pSaveCommands.reset();
    m_pStreamChoice.reset();  // its window is the view's child
    // The run is dropped before the player it may have taken over is released.
    m_pSaving->DropSaveRun();
    m_pOpening->ReleasePlayer();
}

// Sets the enabled state of the slider's context menu items from the present state of the
// timeline, the settings and the session's sound.
void CWorkspaceEditing::OnContextMenuUpdate()
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!slider)
        return;
    // The first and last markers are the timeline's own bounds: they are never removed.
    const bool userMarkers = slider->GetMarkerCount() > 2;
    // With 2 markers, the two bounds, both items are off; a third marker turns them on.
    for (UINT id : {ID_CONTEXT_CLEAR_ALL_MARKERS, ID_CONTEXT_REMOVE_MARKERS})
        m_timeline.EnableSliderContextItem(id, userMarkers);
    for (UINT id : {ID_CONTEXT_ADD_BEGIN_MARKER, ID_CONTEXT_ADD_END_MARKER, ID_CONTEXT_INVERT_FRAGMENTS})
        m_timeline.EnableSliderContextItem(id, true);
    // Starts at 0 so that the fragment items stay off if the slider reports no object; kind 2
    // alone enables them.
    int32_t kind = 0;
    slider->GetCurrentObject(nullptr, &kind);
    for (UINT id : {ID_CONTEXT_KEEP_FRAGMENT, ID_CONTEXT_CUT_OUT_FRAGMENT, ID_CONTEXT_CUT_OUT_PREVIOUS,
                    ID_CONTEXT_SAVE_SELECTED_FRAGMENT})
        m_timeline.EnableSliderContextItem(id, kind == 2);
    // The timeline keeps every library file while the two are in step: nothing to remove.
    const bool freeMode = m_settings.Get().SyncMedialibraryAndTimeline == 0;
    for (UINT id : {ID_REMOVE_FILE_FROM_TIMELINE, ID_REMOVE_ALL_FILES_FROM_TIMELINE})
        m_timeline.EnableSliderContextItem(id, freeMode);
    m_timeline.EnableSliderContextItem(ID_CONTEXT_SET_AUDIO_SILENCE, m_pSession->HasAudio());
}

// The slider asks for its texts by key. An unknown key gets an empty string, so nothing is left
// over from what the caller passed in.
void CWorkspaceEditing::OnGetText(const QString& key, QString& text)
{
    text = key == QStringLiteral("drag_files_here") ? QStringLiteral("Drag file here to start") : QString();
}

// The library preview wins while it is previewing, otherwise the session answers. The choice can
// change with the next click, so callers should ask again and not keep the reference.
INavigationPlayer& CWorkspaceEditing::GetActivePlayer()
{
    if (m_pLibraryPreview && m_pLibraryPreview->IsPreviewing())
        return *m_pLibraryPreview;
    return *m_pSession;
}

// While a file is being opened the change is not passed on, and it is not made up for here
// afterwards.
void CWorkspaceEditing::OnLibrarySelectionChanged()
{
    if (m_pLibraryPreview && !m_pOpening->IsOpening())
        m_pLibraryPreview->OnMediaLibrarySelChanged();
}

bool CWorkspaceEditing::IsCurrentTimelineSameAsSelectedTask()
{
    return m_pSaveCommands && m_pSaveCommands->IsCurrentTimelineSameAsSelectedTask();
}

void CWorkspaceEditing::SelectTimelineItemInLibrary()
{
    if (m_pTabs)
        m_pTabs->SelectTimelineItemInLibrary();
}

bool CWorkspaceEditing::RunIndexingTasks(const QStringList& files)
{
    return m_pIndexing->RunIndexingTasks(files);
}

// The callback may run before this function returns: with no stream choice left, the path comes
// back unchanged and marked as good at once. Callers must not rely on done arriving later.
void CWorkspaceEditing::PrepareWindowsMediaFile(const QString& path, std::function<void(const QString&, bool)> done)
{
    if (CWorkspaceStreamChoice* streams = m_pStreamChoice.get())
        streams->Repair().PrepareFile(path, std::move(done));
    else
        done(path, true);
}

// The project commands follow the library's contents even during an open; the preview is left out
// until the open is over.
void CWorkspaceEditing::OnLibraryItemsChanged()
{
    m_pProjects->EnableProjectCommands();
    if (m_pLibraryPreview && !m_pOpening->IsOpening())
        m_pLibraryPreview->OnMediaLibraryItemsChanged();
}

// An item that has no command behind it is ignored. Because this object is the context of the
// queued call, Qt discards the call if the object is destroyed before it runs.
void CWorkspaceEditing::OnContextCommand(int32_t command)
{
    // Run once the menu and the slider's mouse handling are over, as a menu command is.
    if (CCommandTable::CommandOfContextItem(static_cast<UINT>(command)) != 0)
        QMetaObject::invokeMethod(this, [this, command] { m_commands.RunContextCommand(static_cast<UINT>(command)); },
                                  Qt::QueuedConnection);
}

// Moves whichever picture is being shown: the library preview if it is running, else the timeline
// through the navigation. Before a slider is attached, and with no preview, the request is
// dropped. SeekPlayer below differs: it goes straight to the session.
void CWorkspaceEditing::SeekTimeline(int64_t time)
{
    if (m_pLibraryPreview && m_pLibraryPreview->IsPreviewing()) {
        m_pLibraryPreview->MoveTo(time);
        return;
    }
    if (m_pTransport)
        m_pTransport->Navigation().SeekTo(time);
}

// Offers the view's messages to the concerns. A scroll message goes to both the library preview
// and the transport, so each has to recognise its own slider from the parameters. Notifications
// and the file-label command return a result of their own; the others end with 0.
LRESULT CWorkspaceEditing::OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL && m_pLibraryPreview)
        m_pLibraryPreview->OnLibraryPreviewScroll(wParam, lParam);
    if (message == WM_HSCROLL && m_pTransport)
        m_pTransport->OnScroll(wParam, lParam);
    if (message == WM_VIEW_TIME_FIELD_SET && m_pTransport)
        m_pTransport->Navigation().OnFieldTime(static_cast<int>(wParam));
    if (message == WM_MOVE || message == WM_MOVING || message == WM_VIEW_APPFRAME_MOVED)
        m_pSaving->OnMainFrameMoved();
    if (message == WM_NOTIFY)
        return m_pTabs->OnNotify(wParam, lParam);
    if (message == WM_VIEW_FILE_LABEL_CMD)  // the label posts its command and its window
        return RunFileLabelCommand(m_openedFile, m_controls.inputName.data(), m_controls.outputName.data(), m_tools,
                                   static_cast<UINT>(wParam), LParamToHwnd(lParam))
                   ? 1
                   : 0;
    return 0;
}

// Does nothing when already paused or when no transport exists, so callers need not ask first.
void CWorkspaceEditing::PausePlayer()
{
    // The one play state: a pause by the editing is the transport's Pause.
    if (m_pTransport && m_bPlaying)
        m_pTransport->Navigation().OnPause();
}

// The counterpart of PausePlayer. It starts playing whenever it is not playing, so a caller that
// paused must remember whether there was anything to resume.
void CWorkspaceEditing::ResumePlayer()
{
    if (m_pTransport && !m_bPlaying)
        m_pTransport->Navigation().Resume();
}

// Asks the same player that GetActivePlayer would choose, so the two must keep the same condition.
bool CWorkspaceEditing::IsPlayerRunning()
{
    if (m_pLibraryPreview && m_pLibraryPreview->IsPreviewing())
        return m_pLibraryPreview->IsRunning();
    return m_pSession->IsRunning();
}

QWidget* CWorkspaceEditing::LibraryPreviewSlider()
{
    if (m_pLibraryPreview && m_pLibraryPreview->IsPreviewing())
        return m_pLibraryPreview->GetPositionSlider();
    return nullptr;
}

void CWorkspaceEditing::ShowCursorPosition()
{
    if (m_pTransport && m_controlSet.Slider())
        m_pTransport->Navigation().ShowPosition(m_controlSet.Slider()->GetCursorTime(), true);
}

void CWorkspaceEditing::UpdateIntervalsInfo(bool force)
{
    if (m_pFragments)
        m_pFragments->UpdateIntervalsInfo(force);
}

void CWorkspaceEditing::UpdateSelectionFields()
{
    if (m_pFragments)
        m_pFragments->UpdateSelectionFields();
}

// Passes the opened file's duration, which the fragment fields need to judge whether there are
// markers to remove.
void CWorkspaceEditing::UpdateRemoveMarkersState()
{
    if (m_pFragments)
        m_pFragments->UpdateRemoveMarkersState(m_pOpening->Duration());
}

// -1 means no marker is active.
void CWorkspaceEditing::ForgetActiveMarker()
{
    if (m_pTransport)
        m_pTransport->Navigation().SetActiveMarker(-1);
}

void CWorkspaceEditing::ResetJumpBase()
{
    if (m_pTransport)
        m_pTransport->Navigation().ResetJumpBase();
}

// Reaches the session's player even while a library preview is running; cursor handling relies on
// this after it has stopped the preview.
void CWorkspaceEditing::SeekPlayer(int64_t time)
{
    m_pSession->Seek(time);
}

// Without a transport there are no frame times to work from, and the cursor's own time is used;
// SnapToFrame falls back in the same way.
int64_t CWorkspaceEditing::NewMarkerTime(int64_t cursor)
{
    return m_pTransport ? m_pTransport->Navigation().NewMarkerTime(cursor) : cursor;
}

int64_t CWorkspaceEditing::SnapToFrame(int64_t time)
{
    return m_pTransport ? m_pTransport->Navigation().SnapToFrame(time) : time;
}

// Looks for the field that contains the focused widget, since the focus can sit in a child of the
// field. False tells the caller that no time field had the focus and nothing was copied.
bool CWorkspaceEditing::CopyFocusedTimeField()
{
    for (CSkinEditFramesEx* field : m_fragmentControls.fields.All())
        if (field && field->isAncestorOf(QApplication::focusWidget())) {
            field->CopyToClipboard();
            return true;
        }
    return false;
}

// Finds the start of the picture that covers the moment just before t. It looks up t - 1 in media
// time and maps the corrected time back. Where both times agree and t is 1000, it asks for 999; a
// picture starting at 960 gives 960, while an unchanged 999 gives back 1000. Times of 0 or less,
// and a missing slider or transport, return t untouched.
int64_t CWorkspaceEditing::PictureBefore(int64_t t)
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (t <= 0 || !m_pTransport || !slider)
        return t;
    // The picture may have begun in the second before: a transport stream's sound often runs a
    // little past a whole second, where no picture of its own begins.
    const int64_t media = slider->TimelineToMedia(t - 1);
    const int64_t picture = m_pTransport->FrameTimes().CorrectTime(media);
    return picture == media ? t : slider->MediaToTimeline(picture);
}

// Only the first move of a drag can pause. The press clears m_bCursorDragMoved, the first move
// finds it false and sets it, and later moves find it true. The test for dragging stands first, so
// a cursor move outside a drag leaves the flag alone.
void CWorkspaceEditing::OnCursorMoving()
{
    // A drag of the cursor pauses playing: the picture follows the mouse, not the clock.
    if (m_pTransport && m_pTransport->Navigation().IsCursorDragging() && !std::exchange(m_bCursorDragMoved, true) &&
        m_bPlayingAtPress)
        PausePlayer();
    FollowCursor();
}

// Brings the player and the position field to the slider's cursor. It is shared by the moves of a
// drag, its release and cursor changes made from elsewhere.
void CWorkspaceEditing::FollowCursor()
{
    if (m_pTransport)
        m_pTransport->Navigation().ResetSliderCurrentInterval();
    if (IQVLSliderCtrl* slider = m_controlSet.Slider()) {
        const int64_t t = slider->GetCursorTime();
        // In a drag the player and the field are told only a new place (a click's release
        // seeks nothing again); any other move of the cursor is told always.
        const bool dragging = m_pTransport && m_pTransport->Navigation().IsCursorDragging();
        // The exchange stores the new time and compares the old one. A press at 5000 released at
        // 5000 finds them equal and returns; a move to 6000 finds 5000, stores 6000 and seeks.
        if (dragging && std::exchange(m_rtCursorDragged, t) == t)
            return;
        SeekPlayer(t);
        if (m_pTransport)
            m_pTransport->Navigation().ShowPosition(t, false);
    }
}

// Starts a drag. The preview is stopped before the seek, so that the session's player is the one
// on screen, and the playing state is noted before any move can pause it.
void CWorkspaceEditing::OnCursorDown()
{
    g_Logger.Write(u"CVantorelAppView::SliderDownQvlsliderctrl begin\r\n");
    // The timeline takes over from the library: its selection and its preview go.
    if (CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid())
        grid->ClearSelection(true);
    if (m_pLibraryPreview) {
        // The selection change is also reported directly, as the library's own signal is held back
        // while a file opens.
        m_pLibraryPreview->StopLibraryPreview();
        m_pLibraryPreview->OnMediaLibrarySelChanged();
    }
    if (m_pTransport) {
        CViewNavigation& nav = m_pTransport->Navigation();
        nav.SetCursorDragging(true);
        nav.ResetSliderCurrentInterval();
        // OnCursorMoved needs this later: by then the drag may have paused the player, and
        // m_bPlaying would say false.
        m_bPlayingAtPress = m_bPlaying;
        m_bCursorDragMoved = false;
        if (IQVLSliderCtrl* slider = m_controlSet.Slider()) {
            // Noting the pressed place here is what lets FollowCursor skip the seek when a plain
            // click is released where it began.
            m_rtCursorDragged = slider->GetCursorTime();
            SeekPlayer(m_rtCursorDragged);
            nav.ShowPosition(m_rtCursorDragged, false);
        }
        UpdateIntervalsInfo(false);
    }
    g_Logger.Write(u"CVantorelAppView::SliderDownQvlsliderctrl end\r\n");
}

// Ends a drag, and also serves cursor moves that had none, such as the one after a project's
// markers are loaded. FollowCursor runs first, while the navigation still reports dragging,
// because its check for an unchanged place applies only then.
void CWorkspaceEditing::OnCursorMoved()
{
    FollowCursor();
    if (!m_pTransport)
        return;
    CViewNavigation& nav = m_pTransport->Navigation();
    // During a drag the state at the press counts: if playing was paused by the first move,
    // m_bPlaying is false but true is passed on. Without a drag the present state is right.
    nav.OnCursorReleased(nav.IsCursorDragging() ? m_bPlayingAtPress : bool(m_bPlaying));
    nav.SetCursorDragging(false);
    nav.SetActiveMarker(-1);
    // Forced here, unlike the updates during the moves.
    UpdateIntervalsInfo(true);
    // Playing paused by the drag goes on from where the cursor was let go.
    if (std::exchange(m_bCursorDragMoved, false) && std::exchange(m_bPlayingAtPress, false))
        ResumePlayer();
    // After a click without a move the condition above stops at its first half and leaves this
    // flag set, so it is cleared here for the next press.
    m_bPlayingAtPress = false;
    UpdateRemoveMarkersState();
}

void CWorkspaceEditing::OnZoomChanged(double)
{
    if (m_pTransport)
        m_pTransport->OnZoomChanged();
}

// The timeline's view can change without the pane buttons, for instance when another tab's view is
// applied, so the buttons and menu checks are brought into line with it.
void CWorkspaceEditing::OnViewChanged()
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!slider)
        return;
    // The pane buttons' commands set a layer and show its check and button; run with the
    // layer's state as the timeline now has it, they set it as it is. The button shown while a
    // layer is off is the one that turns it on.
    m_commands.Run(slider->GetThumbnailsShown() ? IDC_THUMBNAILS_OFF_BUTTON : IDC_THUMBNAILS_ON_BUTTON);
    m_commands.Run(slider->GetWaveformShown() ? IDC_AUDIO_CURVE_OFF_BUTTON : IDC_AUDIO_CURVE_ON_BUTTON);
}

// With flag unset the mode is applied without a question and proceed is left untouched. With it
// set and a slider present the user is warned first: IDNO writes FALSE to proceed and leaves the
// format alone, and any other answer counts as consent, writes TRUE and changes the mode.
void CWorkspaceEditing::OnTimeModeSwitch(uint32_t mode, BOOL flag, BOOL* proceed)
{
    // The zoom step needs another time format: the timeline and the three fields take it,
    // unless the user keeps the format in the warning.
    if (flag && m_controlSet.Slider()) {
        // A drag of the zoom-step slider ends before the window comes up: released, and no
        // longer following the mouse once the window is gone.
        if (m_pTransport)
            m_pTransport->EndStepSliderDrag();
        CWnd::ReleaseCapture();
        // The menus are told for exactly as long as the warning is open; both calls must stay on
        // either side of it, ahead of the early return.
        m_timeline.SetTimeFormatWarningOpen(true);
        const int answer = m_pTaskDialogs->WarnTimeFormatSwitch(m_controlSet.Slider()->GetTimeMode(), int(mode), 4);
        m_timeline.SetTimeFormatWarningOpen(false);
        if (answer == IDNO) {
            if (proceed)
                *proceed = FALSE;
            // The format was kept, so the transport is told to take over the zoom again as the
            // timeline now has it.
            if (m_pTransport)
                m_pTransport->OnZoomChanged();
            return;
        }
    }
    if (flag && proceed)
        *proceed = TRUE;
    if (m_pTransport)
        m_pTransport->Zoom().SetSliderMode(static_cast<int>(mode));
}

void CWorkspaceEditing::OnZoomStepsChanged()
{
    if (m_pTransport)
        m_pTransport->OnZoomStepsChanged();
}

// A missing item or an unchanged check returns early, so the settings are not stored for nothing.
void CWorkspaceEditing::SetKeyFrameMenuCheck(unsigned command, bool checked)
{
    QAction* item = m_timeline.Items().Item(kControlMenu, command);
    if (!item || item->isChecked() == checked)
        return;
    // Qt reports a check only on a checkable action, so this has to come before the check itself.
    item->setCheckable(true);
    item->setChecked(checked);
    m_options.StoreSettings();
}

void CWorkspaceEditing::ShowBox(const QString& text, const QString& caption)
{
    ShowOkBox(&m_owner, text, caption);
}

// Falls back to the main window when the slider's window is not there or already gone.
void CWorkspaceEditing::FocusTimeline()
{
    // The default hot keys act on the timeline: the main window is active and the slider has
    // the focus, also after a window of ours (a box, the progress window) went away.
    QWidget* target = m_sliderWindow ? m_sliderWindow.data() : &m_window;
    target->window()->activateWindow();
    // A window that came and went (the renderer's picture before it is placed) can leave the
    // frame focused by the platform yet inactive for the widgets; the widgets are told.
    if (QApplication::activeWindow() != target->window() && QGuiApplication::focusWindow() == target->window()->windowHandle())
        QApplication::setActiveWindow(target->window());
    // Comes last because Qt gives a widget the keyboard focus only within an active window; until
    // then the request merely waits.
    target->setFocus(Qt::OtherFocusReason);
}
