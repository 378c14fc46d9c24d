#pragma once
// The workspace's editing road: opening a media file into the preview player and the timeline,
// the marker commands, stepping the cursor; the save commands and the save run (CWorkspaceSaving)
// are made and owned here. The view owns it and calls it directly.
//
// Threads: everything here runs on the UI thread. The player builds its graph on its own
// worker and the engine runs on its own; both report back by queued calls.
#include "OpenProjects.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "ViewCameras.h"
#include "ViewMenus.h"
#include "ViewFrameAccuracy.h"
#include "ViewOpenedFile.h"
#include "ViewOptions.h"
#include "ViewTelemetry.h"
#include "FragmentFields.h"
#include "MarkerCommands.h"
#include "WorkspaceTransport.h"
#include "WorkspaceHosts.h"
#include "WorkspaceProjects.h"
#include "ViewSettings.h"
#include "WorkspaceControls.h"
#include "components/slider/QVLSliderCtrl.h"

#include "WorkspaceSaving.h"
#include "PreviewSession.h"
#include "WorkspaceOpening.h"
#include "dialogs/StreamSelection.h"

class CAudioSilenceStreams;
class CBatchManagerWindow;
class CCommandTable;
class CVantorelAppView;
class CViewTools;
class CDialogHistoryList;
class CLibraryIndexing;
class CLibraryOpen;
class CLibraryCommands;
class CLibraryPreview;
class CJoinManagerWindows;
class CViewClosing;
class CViewControlSet;
class CViewOptions;
class CViewLibrary;
class CMpegPlayerAdv;
class CWorkspaceSaveCommands;
class CWorkspaceStreamChoice;
class CWorkspaceCameras;
class CProjectTabs;
class CStreamChange;
class CViewTaskDialogs;
class CWorkspaceEditing final : public QObject,
                                public IMarkerCommandsHost,
                                public IQVLSliderEvents {
    Q_OBJECT
public:
    // Each concern made here takes its own part of the view; this object keeps only its own.
    explicit CWorkspaceEditing(const WorkspaceHosts& hosts);
    ~CWorkspaceEditing() override;

    // ---- What the view asks: its controls, messages, ticks, opens, the close questions ----
    // The view's controls are built: the timeline is taken and the commands bound.
    void OnViewBuilt() { AttachSlider(); }
    // The view's controls are made (before OnViewBuilt): each concern takes those it draws.
    void TakeControls(const WorkspaceControls& controls);
    // A private or registered message whose handling belongs here: the file-name labels' menu
    // (0x466), a typed time (0x467, only for a live, writable field), the frame's pending files
    // and moves (0xA040, 0xA041, WM_MOVE, WM_MOVING), the GPS readout (0xA145), the graph rebuild
    // (0xA146), the engine error (0xA148), the library, join-bar and smart-mode messages, the
    // sliders' WM_HSCROLL. The answer is the message's result.
    LRESULT OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The cursor and the player to a timeline time (a click on the map's route); a library item
    // previewed in its own player takes the place instead of the timeline.
    void SeekTimeline(int64_t time);
    BOOL LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent);
    // The view is going: the last moment its controls may be used.
    void OnViewDestroying();
    // The interface language changed: the windows here take their texts again.
    void OnLanguageChanged();
    // An engine run writing an MPEG-2 index for each file, with the progress window; false
    // when it did not start (the user was told why).
    bool RunIndexingTasks(const QStringList& files);
    // The library's tiles that can join the live timeline are marked.
    void SelectTimelineItemInLibrary();
    // A Windows Media file that joins the library checked first, with the user's questions:
    // done(path, keep) on the UI thread, path the file to take, keep false to leave it out.
    void PrepareWindowsMediaFile(const QString& path, std::function<void(const QString&, bool)> done);
    // Whether the edit, made into a task, equals the batch manager's selected task.
    bool IsCurrentTimelineSameAsSelectedTask();
    // The start's offer of the backups of ended runs; the backup timer follows.
    void OfferProjectRecovery() { m_pProjects->OfferProjectRecovery(); }
    CWorkspaceProjects* Projects() const { return m_pProjects.get(); }
    const COpenProjects& OpenProjects() const { return m_OpenProjects; }
    CMarkerCommands* Markers() const { return m_pMarkers.get(); }

    // ---- Opening (the open sequence and the preview graph) ----
    CWorkspaceOpening& Opening() const { return *m_pOpening; }
    CPreviewSession& Session() const { return *m_pSession; }
    CViewTelemetry& Telemetry() const { return m_telemetry; }
    // The engine, the save run and its release gate.
    CWorkspaceSaving& Saving() const { return *m_pSaving; }
    CWorkspaceSaveCommands* SaveCommands() const { return m_pSaveCommands.get(); }
    // The open file's streams, their window and the frame-accuracy decision.
    CWorkspaceStreamChoice* StreamChoice() const { return m_pStreamChoice.get(); }
    // Refreshes the file information panel (after an open and a change of streams).
    void UpdateMovieInformation();
    // The preview streams chosen now: the Player tab's preview's, else the edited file's.
    std::optional<std::array<int, 3>> ChosenPreviewStreams() const;
    // The information panel and the time fields as with no file.
    void ClearMovieInformation();

    // The library preview player, while a tile is previewed.
    CLibraryPreview* LibraryPreview() const { return m_pLibraryPreview.get(); }
    // The player the transport acts on: the library preview while it exists.
    INavigationPlayer& GetActivePlayer();
    // The library grid's selection changed (a click on a tile).
    void OnLibrarySelectionChanged();
    // The library's records changed (added, gone, read again): the selection may stand on others.
    void OnLibraryItemsChanged();
    // The timeline items of the project tabs.
    CProjectTabs* ProjectTabs() const { return m_pTabs.get(); }
    // The partner camera of the opened file and the second camera's link.
    CWorkspaceCameras* Cameras() const { return m_pCameras.get(); }
    // A new stream choice applied by re-opening the player.
    CStreamChange* StreamChange() const { return m_pStreams.get(); }
    // The calculator, the notices and the filter list.
    CViewTaskDialogs* TaskDialogs() const { return m_pTaskDialogs.get(); }
    // Deleting library files and removing files from the timeline.
    CLibraryCommands* LibraryCommands() const { return m_pLibrary.get(); }

    // ---- Audio silence (WorkspaceSilence.cpp) ----
    // The audio stream the preview plays, counted from 0; -1 none.
    int ActiveAudioStream() const;
    // A fragment of the timeline is marked for audio silence.
    bool HasAudioSilenceClip() const;
    // After the sound was switched to stream: when a fragment is marked for silence and the
    // new stream cannot carry it, the user is told (once the file's answer is known).
    void CheckSilenceAfterStreamChange(int stream);

    // IMarkerCommandsHost: the one play state, also for the stream change.
    bool IsPlaying() override { return m_bPlaying; }
    void PausePlayer() override;
    void ResumePlayer() override;
    // A box over the view's window.
    void ShowBox(const QString& text, const QString& caption);

    // Ticks of the timers 3 to 6 (cursor hiding, playback, backups, library preview) and the
    // engine-progress part of tick 2.
    void OnTimerTick(UINT_PTR id);
    // The main player's graph runs (the Play/Pause hot key pauses then).
    bool IsPlayerRunning();
    // The library preview's position slider while a preview is shown (full screen's strip
    // carries it); null otherwise.
    QWidget* LibraryPreviewSlider();


signals:
    // The end of an open: ok when the file is in the workspace.
    void opened(bool ok);

private:
    // IMarkerCommandsHost
    bool IsInputOpen() override { return m_pOpening->IsFileLoaded(); }
    void SeekPlayer(int64_t time) override;
    int64_t PictureBefore(int64_t t) override;
    int64_t NewMarkerTime(int64_t cursor) override;
    int64_t SnapToFrame(int64_t time) override;
    bool CopyFocusedTimeField() override;
    void ForgetActiveMarker() override;
    void ResetJumpBase() override;
    void ShowMarkerMode(int32_t mode) override { m_timeline.ShowMarkerMode(mode); }
    void SetKeyFrameMenuCheck(unsigned command, bool checked) override;
    bool DontAddMarkerOnMarker() override { return m_settings.Get().DontAddMarkerOnMarker != 0; }
    bool CollapseCutIntervals() override { return m_settings.Get().CollapseCutOutIntervals != 0; }
    void SetCollapseCutIntervals(bool on) override
    {
        m_settings.UpdateSettings([on](ViewSettings& o) { o.CollapseCutOutIntervals = on ? 1 : 0; });
    }
    void ProjectChanged() override { m_pProjects->OnProjectChanged(); }
    void ShowCursorPosition() override;
    void UpdateIntervalsInfo(bool force) override;
    void UpdateSelectionFields() override;
    void UpdateRemoveMarkersState() override;
    // Not known yet (just after an open) reads as available: the engine says so at the save.
    void WhenAudioSilenceKnown(std::function<void(bool)> answer) override;
    void WarnAudioSilenceUnsupported() override { WarnAudioSilenceNotSupported(ActiveAudioStream()); }
    void WarnAudioSilenceNotSupported(int stream);
    // The file just opened gets its set of streams that can carry silence.
    void FollowSilenceStreams();
    // The analysis of the file is back: its audio formats for the warning.
    void TakeAudioFormats();

    // IQVLSliderEvents
    // A marker pressed, dragged or gone to shows its picture; a dropped one lands on its frame
    // and can be undone (WorkspaceSliderEvents.cpp).
    void OnMarkerDown(int32_t marker) override;
    void OnCursorDown() override;
    void OnMarkerMoving(int32_t marker) override;
    void OnCursorMoving() override;
    void OnMarkerMoved(int32_t marker) override;
    void OnCursorMoved() override;
    // The player and the position field follow the timeline's cursor.
    void FollowCursor();
    void OnStepModeChanged(int32_t mode) override { m_timeline.SetSliderStepMode(mode); }
    void OnZoomChanged(double) override;
    void OnVisibleRangeChanged(int64_t, int64_t) override {}
    // A layer switched on the timeline itself: the View menu's check and the pane's buttons follow.
    void OnViewChanged() override;
    void OnGetText(const QString& key, QString& text) override;
    // The timeline's context menu: its commands run as the menus' and buttons' commands do.
    void OnContextCommand(int32_t command) override;
    void OnContextMenuUpdate() override;
    void OnTimeModeSwitch(uint32_t mode, BOOL flag, BOOL* proceed) override;
    void OnGoToMarker(int32_t marker) override;
    void OnZoomStepsChanged() override;
    // The times shown at the open used the container's length and knew no frames: the index
    // refines them (WorkspaceSliderEvents.cpp).
    void OnSourceIndexed() override;

    // The slider exists once the view is built: the events and the marker code attach then.
    void AttachSlider();
    // Opening, closing, the tabs and the history list; the save commands' and the projects'
    // own commands.
    void BindCommands();
    void UnbindCommands();
    // Edit > History List: the window over the live timeline's history, made on first use.
    void ShowHistoryList();
    void FocusTimeline();

    QWidget& m_window;  // the view's
    CViewOptions& m_options;
    CViewLibrary& m_library;
    CBatchManagerWindow& m_batchWindow;
    CJoinManagerWindows& m_joinWindows;
    CViewOptions& m_settings;
    CWnd& m_owner;  // the view's window as the owner of the road's boxes
    const CViewControlSet& m_controlSet;  // the timeline, once the view is built
    EditingControls m_controls;
    // Kept for the transport and the fragment fields, made with the timeline.
    TransportControls m_transportControls;
    FragmentControls m_fragmentControls;
    const CViewNavigation::ViewParts m_navigation;  // what the transport made here uses of the view
    CViewOpenedFile& m_openedFile;
    CViewTelemetry& m_telemetry;  // its GPS track
    CViewCameras& m_cameras;  // the stream's camera tabs, hidden when the file is closed
    CViewMenus& m_timeline;  // the marker mode, the timeline's step mode and context menu
    const QPointer<QWidget>& m_sliderWindow;
    CViewFrameAccuracy& m_accuracy;
    CCommandTable& m_commands;
    CViewTools& m_tools;
    QMetaObject::Connection m_viewConnections[2];  // to the view's signals, cut when this goes first
    COpenProjects m_OpenProjects;  // the tabs' projects; outlives the tabs and the project commands
    std::unique_ptr<CPreviewSession> m_pSession;  // the preview player's life
    std::unique_ptr<CWorkspaceOpening> m_pOpening;  // uses the session; the concerns use it
    std::unique_ptr<CMarkerCommands> m_pMarkers;
    QPointer<CDialogHistoryList> m_pHistoryList;  // a child of the view
    std::unique_ptr<CWorkspaceTransport> m_pTransport;
    std::unique_ptr<CFragmentFields> m_pFragments;
    std::unique_ptr<CWorkspaceSaving> m_pSaving;  // uses the session; the save commands use it
    std::unique_ptr<CWorkspaceStreamChoice> m_pStreamChoice;  // the save commands use it
    std::unique_ptr<CWorkspaceSaveCommands> m_pSaveCommands;
    std::unique_ptr<CWorkspaceProjects> m_pProjects;
    std::unique_ptr<CLibraryOpen> m_pLibraryOpen;
    std::unique_ptr<CProjectTabs> m_pTabs;
    std::unique_ptr<CLibraryPreview> m_pLibraryPreview;  // uses the tabs and the session
    std::unique_ptr<CStreamChange> m_pStreams;
    std::unique_ptr<CWorkspaceCameras> m_pCameras;  // uses the session and the tabs
    std::unique_ptr<CViewTaskDialogs> m_pTaskDialogs;
    std::unique_ptr<CLibraryCommands> m_pLibrary;
    std::unique_ptr<CLibraryIndexing> m_pIndexing;  // uses the tabs
    std::unique_ptr<CAudioSilenceStreams> m_pSilence;
    int64_t m_rtMarkerShown = -1;  // the time a pressed or dragged marker last showed
    bool m_bPlayingAtPress = false;  // the player played when the cursor was pressed
    bool m_bCursorDragMoved = false;  // the pressed cursor has been dragged
    int64_t m_rtCursorDragged = -1;  // the cursor's place last told in a press or drag
    bool m_bViewGone = false;      // the view and its command table are going or gone
    // The one play state: the navigation's, kept here for the positioning worker to read.
    std::atomic<bool> m_bPlaying {false};
};


