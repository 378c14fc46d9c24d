#pragma once
// The workspace view: the preview video, the timeline slider, the time fields, the buttons and
// panels around them, the menus' states, the routing of commands, hot keys and private
// messages, the view's timers, the tray icon and the close query.
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "CommandTable.h"
#include "ViewTimelineHost.h"
#include "EditingHost.h"
#include "FrameAccuracyHost.h"
#include "ViewCameras.h"
#include "ViewClosing.h"
#include "ViewFrameAccuracy.h"
#include "ViewTelemetry.h"
#include "ViewLibraryAddHost.h"
#include "LibraryAdding.h"
#include "LibraryIndexingWaiter.h"
#include "ViewKeyRouting.h"
#include "ViewMenus.h"
#include "ViewListManagersHost.h"
#include "ViewNavigationHost.h"
#include "ViewOpenedFile.h"
#include "ViewOutputNames.h"
#include "LibraryPreviewHost.h"
#include "LibraryTimelineHost.h"
#include "ViewProjectsHost.h"
#include "SavingHost.h"
#include "ViewSlicingHost.h"
#include "ViewTabsHost.h"
#include "ViewTrayHost.h"
#include "dialogs/DialogProgress.h"  // WM_VIEW_MINIMIZE_TO_TRAY
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "medialib/MediaLibraryItem.h"
#include "ViewAccess.h"
#include "ViewControlSet.h"
#include "FrameTimes.h"
#include "ViewOptions.h"
#include "ViewTimers.h"
#include "ViewTools.h"
#include "core/XmlSettingsStore.h"
#include "WorkspaceCommands.h"
#include "WorkspaceControls.h"
#include "WorkspaceParts.h"
#include "WorkspaceHosts.h"
#include "WorkspacePanes.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/SkinEditFrames.h"
#include "platform/com/Unknown.h"
#include "app/ShellView.h"

class ISkinSearchCtrlCB;
class CMainFrame;
class CFixedTicksSlider;
class CFullscreenWnd;
class CMpegPlayerAdv;
class CPreviewSession;
class CPreferencesDialog;
class COutputFilesMaskDlg;
class CDialogSaveFile;
class CJointDialog;
class CBatchManagerWindow;
class CJoinManagerWindows;
class CWorkspaceTray;
struct OutputFileParams;
class CSimpleSlider;
class CSkinButton;
class CSkinEditFramesEx;
class CSkinSearchCtrl;
class CSkinStatic;
#include <QMenu>
class CUpdateCheckRunner;
// The smart-mode, GIF and subtitles pages and what the view hands them.
class CPreferencesPage;
class CSmartTrimmingDlg;
struct tagCODECENTRY;
struct SubtitleOverlayStyle;
class CTaskListDialog;
struct QVL_TimeLine;

// Private messages of the view.
constexpr UINT WM_VIEW_FILE_LABEL_CMD = WM_USER + 102;   // 0x466
constexpr UINT WM_VIEW_TIME_FIELD_SET = WM_USER + 103;   // 0x467
constexpr UINT WM_VIEW_APPFRAME_FILES_PENDING = 0xA040;
constexpr UINT WM_VIEW_APPFRAME_MOVED = 0xA041;
constexpr UINT WM_VIEW_APPFRAME_COMMAND = 0xA042;
constexpr UINT WM_VIEW_RESTORE_GRAPHS = 0xA146;
constexpr UINT WM_APPVIEW_CLOSE_APP = 0xA147;
constexpr UINT WM_VIEW_ENGINE_ERROR = 0xA148;

class CVantorelAppView : public CShellView,
                         public IViewAccess,
                         public IEditingHost,
                         public ISavingHost,
                         public ILibraryTimelineHost,
                         public ILibraryPreviewHost {
    Q_OBJECT
public:
    static constexpr UINT IDD = 101;

    explicit CVantorelAppView(QWidget* parent = nullptr);
    ~CVantorelAppView() override;

    // ---- Building (initial update) ----
    // Interface size: chosen before the initial update; the large interface doubles sizes and
    // takes the large variants of the images.
    void SetLargeInterface(bool large) { m_bLargeInterface = large; }
    int Scale() const { return m_bLargeInterface ? 2 : 1; }
    void SetProgramFolder(const QString& folder) override { m_strProgramFolder = folder; }
    void OnInitialUpdate() override;
    // Opening a file is the open sequence's; the view hands it on.
    BOOL LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent) override;
    // The file named on the command line, opened once the start-up is over.
    void OpenCommandLineFile();
    void SwitchResourcesByMode();
    void ApplyLanguage() override;
    void ShowSaveButton(int choice) override { m_Menus.ShowSaveButton(choice); }
    void RecalcLayout() override;
    // The view's own door to its controls; the other concerns get theirs typed, below.
    CWnd* GetControl(int id) const { return m_ControlSet.Get(id); }
    CViewControlSet& ControlSet() { return m_ControlSet; }
    // Each concern's controls, typed; handed to the parts once both exist.
    WorkspaceControls ConcernControls() const;
    IQVLSliderCtrl* GetSlider() const override { return m_ControlSet.Slider(); }
    void FocusView() override { setFocus(Qt::OtherFocusReason); }
    CWnd* DialogOwner() override { return this; }

    // Parts set after the controls are made take them at once.
    void SetParts(IWorkspaceParts* parts);
    // The view's part for each concern of the editing road.
    WorkspaceHosts Hosts();
    // Every command runs through this table; the workspace's concerns bind their handlers here.
    CCommandTable& Commands() override { return m_Commands; }
    // The batch and join managers' windows, made with the view's window (BatchManagerWindow.h,
    // JoinManagerWindows.h); the host functions below are theirs.
    CBatchManagerWindow& BatchManagerWindow() const { return *m_pBatchWindow; }
    CJoinManagerWindows& JoinManagerWindows() const { return *m_pJoinWindows; }
    // The managers; null before the view's window is made.
    CTaskListDialog* GetBatchManager() const override;
    CJointDialog* GetJoinManager() const override;
    // The frame's close question.
    BOOL IsJoinManagerBusy() const override;
    BOOL IsJoinManagerVisible() const override;
    void ClearJoinOutputPath() override;

    // ---- The options and the preferences window (CViewOptions) ----
    CViewOptions& Options() { return m_Options; }
    // The frame-accuracy decision's part: the Control menu's item and the smart-mode page.
    CViewFrameAccuracy& FrameAccuracy() { return m_FrameAccuracy; }
    // The overlay style the options give, as the preview applies it.
    SubtitleOverlayStyle GetSubtitleOverlayStyle() const override;

    // ---- Output names and the save dialog's options ----
    CViewOutputNames& OutputNames() { return m_OutputNames; }

    // ---- Menus and command states (CViewMenus) ----
    CViewMenus& Menus() { return m_Menus; }
    QAction* GetMenuItem(int position, UINT id) const override { return m_Menus.Items().Item(position, id); }
    void EnableMenuItem(int position, UINT id, bool enable) override { m_Menus.EnableMenuItem(position, id, enable); }


    // ---- The file in the workspace (CViewOpenedFile) ----
    CViewOpenedFile& OpenedFile() { return m_OpenedFile; }
    const QString& GetInputFileName() const override { return m_OpenedFile.GetInputFileName(); }
    const QString& GetOutputFileName() const override { return m_OpenedFile.GetOutputFileName(); }
    // The full analysis of a library file (its streams): its row and the menus follow it.
    void SetLibraryItemAnalysis(const QString& path, const CMediaTypeChecker& analysis) override;
    void MoveLibraryItem(int32_t draggedId, int32_t targetId, bool after);
    void OnSearchTextChanged(const QString& text);
    void UpdateLibraryViewModeButtons();
    bool IsFirstLibraryItemMpegVideo() const;
    void IndexAllLibraryItems();
    // The grid's notifications and the end of indexing; false for other messages.
    bool OnLibraryMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The grid's context menu at the cursor, its items' states from the selection.
    void ShowLibraryContextMenu();
    // Tools > Index MPEG Files in a Folder: the picker, then the folder's files without an
    // index through the engine.
    void IndexMpegFilesInFolder();

    // ---- Adding files to the library (CLibraryAdding; VantorelAppViewLibraryAdd.cpp) ----
    // The timeline's add window: the open dialog, one file per add (the add command without the log).
    void MediaLibraryOpenFiles();
    // The frame's pending files (a drop, a second start): a project opens, media joins the library.
    void OnFilesPending();
    CLibraryAdding& LibraryAdding() { return m_LibraryAdding; }
    bool IsAddingToLibrary() const { return m_LibraryAdding.IsAddingToLibrary(); }

    // ---- ILibraryHost, ILibraryTimelineHost, ILibraryPreviewHost: the library's concerns ----
    // (GetSlider and GetSettings are above; the new ones in VantorelAppViewLibraryHost.cpp.)
    CWnd* LibraryWindow() override { return this; }
    CMediaLibraryCtrlThumbnails* GetLibraryGrid() const override { return m_pLibraryGrid; }
    void RebuildLibraryGrid() override;
    bool IndexMediaLibraryItems(const std::vector<int>& indices, int kind, LibraryWaitPayload payload = {}) override;
    bool IsLibraryIndexingWaiterRunning() const override { return m_LibraryWaiter.IsRunning(); }
    QRect GetLibraryPaneRect() const override;
    void ShowLibraryDragHint(bool accepted) override;
    void StartLibraryPreviewTimer(UINT ms) override;
    void StopLibraryPreviewTimer() override;

    // ---- Settings: the options' own, for the host interfaces and the shell that ask the view ----
    const ViewSettings& GetSettings() const override { return m_Options.Get(); }
    void UpdateSettings(const std::function<void(ViewSettings&)>& change) override { m_Options.UpdateSettings(change); }
    void StoreSettings(XmlSettingsStore& store) override { m_Options.StoreSettings(store); }

    // ---- Tools ----
    CViewTools& GetTools() override { return *m_pTools; }

    // ---- Layout and full screen ----
    bool IsLargeUI() const { return m_bLargeInterface; }
    bool IsFullScreen() const { return m_bFullScreen; }
    // Switches between the normal and the large interface at run time; stores the choice.
    void SetLargeUI(bool large);
    void EnterFullScreen();
    void LeaveFullScreen();
    CFullscreenWnd* GetFullscreenWnd() const { return m_pFullscreenWnd.get(); }
    bool IsTimelineExpanded() const { return m_bTimelineExpanded; }
    void SetTimelineExpanded(bool expanded);
    bool IsOnTimelineSplitter(QPoint point) const;
    // The splitter band between the video area and the timeline, in view coordinates.
    QRect GetTimelineSplitterRect() const { return m_rcTimelineSplitter; }
    // Panes of the upper area, their bars and splitters (WorkspacePanes.cpp).
    void HideLibraryPane(bool saveWidth);
    void ShowLibraryPane(bool restoreWidth);
    bool IsLibraryShown() const { return m_Options.Get().ShowMediaLibrary != 0; }
    int GetMinLayoutHeight() const;
    int GetMinLayoutWidth() const;
    BOOL IsMapVisible() const override;
    // The GPS track, the map's content, the readout and the gauges (CViewTelemetry).
    CViewTelemetry& Telemetry() { return m_Telemetry; }

    // ---- IEditingHost (VantorelAppViewEditingHost.cpp) ----
    // Commands, GetTools, GetBatchManager, GetJoinManager, AskSaveProject and
    // GetSubtitleOverlayStyle are the ones above.
    QWidget* Window() override { return this; }
    QMetaObject::Connection OnFilterProfileChanged(QObject* receiver, std::function<void(const QString&)> slot) override;
    QMetaObject::Connection OnPreviewRebuildRequested(QObject* receiver, std::function<void()> slot) override;
    QMetaObject::Connection OnSubtitleStyleChanged(QObject* receiver,
                                                   std::function<void(const SubtitleOverlayStyle&)> slot) override;
    // The options to their own store; nothing without one.
    void StoreSettings() override { m_Options.StoreSettings(); }
    MediaLibraryList& GetLibraryItems() override { return m_MediaLibraryItems; }
    // The filter profile the engine and the preview use (the default one with the AVI choice).
    QString GetFilterProfile() const override { return m_Options.GetFilterProfile(); }

    // ---- The timeline's part: marker mode, step mode, context menu (CViewTimelineHost) ----
    CViewTimelineHost& TimelineHost() { return m_TimelineHost; }
    QWidget* GetSliderWindow() const override { return m_ControlSet.SliderWindow(); }

    // ---- The transport's and the navigation's part (CViewNavigationHost) ----
    CSimpleSlider* GetVolumeSlider() const override { return m_ControlSet.Volume().get(); }


    int GetMapPanelWidth() const override;
    int GetPanelWidth() const override;
    int GetMinClientHeight() const override { return GetMinLayoutHeight(); }
    int GetMinClientWidth() const override { return GetMinLayoutWidth(); }
    bool IsMapExpanded() const { return m_Panes.mapExpanded; }
    void UpdateMapPaneVisibility();
    // Widens the main window for a map that became visible, within the screen; true when it
    // was resized.
    bool FitFrameToMap();
    // The frame's least size, held to the screen it is on.
    QSize FrameMinimumOnScreen(const CMainFrame& frame) const;
    void UpdateSensorsWindow();
    void UpdateSensorsButtons();
    void UpdateTimelineExpanded();
    bool IsOnMapSplitter(QPoint point) const;
    bool IsOnSensorsSplitter(QPoint point) const;
    bool IsOnLibraryRightEdge(QPoint point) const;
    QRect GetMapSplitterRect() const { return m_Panes.mapSplitter; }
    QRect GetSensorsSplitterRect() const { return m_Panes.sensorsSplitter; }
    CWnd* GetSensorsWindow() const { return m_Panes.sensors.get(); }
    // Full screen's control strip (the main window as a bar over the screen's bottom).
    void SetControlsVisible(bool show);
    bool AreControlsVisible() const { return m_Panes.controlsVisible; }
    bool IsPointAboveVideoControls(QPoint screenPoint) const;
    void OnFullScreenTimer();
    // The full screen window's mouse: a move shows the strip, a click beside it hides it.
    void OnFullScreenMouse(bool press, QPoint screenPoint);
    // Windows over the timeline (FloatingWindows.cpp).
    void ShowSliderInfoWindow(bool show);
    void ShowSliderHintWindow(bool show);
    CSliderAddFilesWindow* GetSliderInfoWindow() const { return m_Panes.addFiles.get(); }
    CTimelineSliderHintWindow* GetSliderHintWindow() const { return m_Panes.hint.get(); }
    // The camera tabs, the second camera's window and the camera pair (CViewCameras).
    CViewCameras& Cameras() { return m_Cameras; }
    // The main window moved: the second camera's window goes with it.
    void MoveExtraCameraWindow() override { m_Cameras.MoveExtraCameraWindow(); }
    void UpdateFullScreenButtons();

    // ---- ISavingHost (and the functions of those names above; VantorelAppViewSavingHost.cpp) ----
    std::unique_ptr<CViewSlicing> MakeSlicing(ISlicingEditing& editing) override;
    void CloseProgramLater() override;

    // ---- Routing (CViewKeyRouting) ----
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CViewKeyRouting& KeyRouting() { return m_Routing; }

    // ---- Timers, tray and closing (CViewClosing) ----
    CViewClosing& Closing() { return m_Closing; }
    BOOL PrepareToClose() override { return m_Closing.PrepareToClose(); }
    void CloseWhenReady(std::function<void()> close) override { m_Closing.CloseWhenReady(std::move(close)); }
    bool AskSaveProject() override { return m_Closing.AskSaveProject(); }
    bool AskSaveBatchList() override { return m_Closing.AskSaveBatchList(); }
    bool AskSaveJoinList() override { return m_Closing.AskSaveJoinList(); }
    BOOL IsAutoBackupEnabled() const override { return m_Closing.IsAutoBackupEnabled() ? TRUE : FALSE; }
    void StartAutosaveTimer() override { m_Closing.UpdateAutosaveTimer(); }
    void OfferProjectRecovery() override { m_pParts->OfferProjectRecovery(); }
    // The start-up update check, when the reminder says one is due; off the UI thread.
    void CheckForUpdates();
    void ShowTutorialWizard() override { m_Options.ShowTutorialWizard(); }
    // The notification-area icon (WorkspaceTray.h); made by the initial update when the desktop
    // has a tray.
    CWorkspaceTray& Tray() const { return *m_pTray; }
    // The library's wait for the end of its indexing; onStop runs when the close stops it.
    bool StartLibraryIndexingWaiter(std::function<void()> onStop) { return m_LibraryWaiter.Start(std::move(onStop)); }
    // Shows and hides the main window when going to and from the tray.
    void SetShowMainWindow(std::function<void(bool)> fn) { m_TrayHost.SetShowMainWindow(std::move(fn)); }


protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint) override;
    int OnCreate() override;
    void OnDestroy() override;
    void resizeEvent(QResizeEvent* e) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnLButtonDblClk(UINT flags, QPoint point) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The commands the view runs itself, bound at its construction.
    void BindOwnCommands();
    // The timeline's, full screen's and the panes' commands.
    void BindLayoutCommands();
    void BindPaneCommands();
    // The upper area's height from the stored option and the space the window has.
    int UpperAreaHeight(int lowest, int bar) const;
    void ShowButtonById(int id, bool show) { m_ControlSet.Show(id, show); }
    void EnableButtonById(int id, bool enable) { m_ControlSet.Enable(id, enable); }

    QString m_strProgramFolder;  // holds the map pages; empty: the program's folder

    IWorkspaceParts m_NoParts;
    IWorkspaceParts* m_pParts = &m_NoParts;
    // The file in the workspace: before the parts that read its name and what it offers.
    CViewOpenedFile m_OpenedFile {*this, *this, m_Menus, m_pBatchWindow, *this,
                                  [this] { return m_bFullScreen || m_bTimelineExpanded; }};
    // The options, their store and the preferences window; before the parts below that read them.
    CViewOptions m_Options {*this, *this, m_Commands, m_Menus, m_ControlSet, m_TimelineHost, m_Routing, m_FrameAccuracy,
        *this, &g_SettingsStore, CViewOptions::State {m_strProgramFolder, m_OpenedFile.GetFileCaps(), m_bFullScreen, m_bLargeInterface},
        CViewOptions::Links {[this](bool large) {
                                 if (large != m_bLargeInterface) {
                                     m_bLargeInterface = large;
                                     if (m_bLayoutReady)
                                         SwitchResourcesByMode();
                                 }
                             },
                             [this](const ViewSettings& before, bool showLibrary) {
                                 if (m_Cameras.IsCameraMode())
                                     m_Cameras.ShowExtraCamWindow(true);
                                 if (showLibrary != (before.ShowMediaLibrary != 0))
                                     showLibrary ? ShowLibraryPane(true) : HideLibraryPane(true);
                                 SetLibraryView(m_Options.Get().DisplayExtendedPlaylist1 != 0);
                                 if (m_Options.Get().MapEnabled && !before.MapEnabled)
                                     FitFrameToMap();
                                 UpdateSensorsButtons();
                                 UpdateSensorsWindow();
                                 UpdateMapPaneVisibility();
                             },
                             [this](bool on) {
                                 if (on)
                                     m_pParts->AutoBackup();
                                 m_Closing.UpdateAutosaveTimer();
                             }}};
    CViewMenus m_Menus {*this, m_Commands, m_Options, m_OpenedFile.GetFileCaps(), m_pJoinWindows, m_NoParts, CViewMenus::Links {
        [this](int id) { return GetControl(id); }, [this](int id, bool show) { ShowButtonById(id, show); },
        [this] { return GetSlider(); }, [this] { RecalcLayout(); }, [this] { StoreSettings(); }}};
    CViewKeyRouting m_Routing {*this, m_Commands, m_Menus, m_Options, m_NoParts,
        CViewKeyRouting::State {m_bFullScreen, m_bCursorHidden, m_OpenedFile.GetInputFileName(), m_OpenedFile.GetFileCaps(), m_TimelineHost,
                                m_pLibraryGrid, m_Options.PreferencesWindow(), m_pTray, m_pJoinWindows},
        CViewKeyRouting::Links {[this](int id) { return GetControl(id); },
                                [this](int id, bool show) { ShowButtonById(id, show); }, [this] { StoreSettings(); },
                                [this](UINT flags, QPoint point) { OnLButtonDblClk(flags, point); },
                                [this](int64_t time) { m_Telemetry.UpdateGPSReadout(time, false); }, [this] { OnFilesPending(); },
                                [this](std::function<void()> close) { m_Closing.CloseWhenReady(std::move(close)); },
                                [this] {
                                    m_TrayHost.ShowMainWindow(false);
                                    m_Closing.ExitProcess(0);
                                },
                                [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
                                    return OnLibraryMessage(message, wParam, lParam, result);
                                },
                                [this] { m_FrameAccuracy.OnSmartTrimmingCommand(); }}};
    CViewListManagersHost m_ListsHost {*this, m_Menus.Items(), m_NoParts};
    CViewTrayHost m_TrayHost {*this, m_NoParts, [this](bool show) {
                                  if (QWidget* top = window())
                                      top->setVisible(show);
                              }};
    CCommandTable m_Commands;
    CViewControlSet m_ControlSet {*this, CNoFrameTimes::Instance()};
    CViewNavigationHost m_NavigationHost {*this, m_bLargeInterface, m_ControlSet.Volume(), m_ControlSet.Step(),
                                          [this](int64_t time) { m_Telemetry.NotifyMapPosition(time); }};
    int m_nPanelBottom = 0;

    CViewTimelineHost m_TimelineHost {[this] { return GetControl(IDC_MARKER_MODE_DROPDOWN); }, m_ControlSet.SliderWindow(), m_Menus.SliderMenu()};

    MediaLibraryList m_MediaLibraryItems;
    QPointer<CMediaLibraryCtrlThumbnails> m_pLibraryGrid;  // child of control 1359's window
    std::unique_ptr<ISkinSearchCtrlCB> m_pLibrarySearch;
    int m_nLibraryWaitKind = -1;              // the running indexing wait's kind, -1 when none
    std::vector<int32_t> m_LibraryWaitIds;    // the records a kind-3 wait indexes
    LibraryWaitPayload m_LibraryWaitPayload;  // what a kind-2 or kind-4 wait carries
    void CreateLibraryGrid();
    void BindLibraryCommands();
    void OnLibraryIndexationEnded();
    void UpdateLibrarySearchField();
    // The selected rows' files, in the grid's order.
    QStringList SelectedLibraryPaths() const;

    // State words.
    bool m_bFullScreen = false;
    bool m_bLayoutReady = false;
    bool m_bLargeInterface = false;
    bool m_bCursorHidden = false;

    // Tools, layout.
    CViewOutputNames m_OutputNames {m_ProjectsHost, m_Options.PreferencesWindow(), m_Options.Values()};
    CViewFrameAccuracy m_FrameAccuracy {*this, m_Menus.Items(), m_Options, m_OpenedFile.GetInputFileName(),
                                        m_Options.PreferencesWindow(), [this] { StoreSettings(); }};
    CViewCameras m_Cameras {*this, *this, m_Options, *this, m_OpenedFile, m_bLargeInterface, m_bFullScreen};  // tabs, pair, floating window
    // The project tabs' side of the view: the library they fill, the timeline, the preview's panes.
    CViewTabsHost m_TabsHost {*this, m_bLargeInterface, m_Options, *this, m_OpenedFile, m_Telemetry, m_Cameras,
                              m_ControlSet.SliderWindow(), [this] { UpdateFullScreenButtons(); }};
    CViewTelemetry m_Telemetry {*this, *this, m_Options, *this, CViewTelemetry::Links {  // GPS track, map's content, readout
        [this] { return IsMapVisible() != FALSE; }, [this] { return m_Panes.mapExpanded; },
        [this] { UpdateMapPaneVisibility(); }, [this] { FitFrameToMap(); }, [this] { return m_Panes.sensors.get(); },
        [this] { StoreSettings(); }}};
    std::unique_ptr<CViewTools> m_pTools;
    CUpdateCheckRunner* m_pUpdateCheck = nullptr;  // a child: its end waits for a running check
    std::unique_ptr<CFullscreenWnd> m_pFullscreenWnd;
    bool m_bTimelineExpanded = true;
    QRect m_rcTimelineSplitter;
    bool m_bTimelineDrag = false;
    int m_nDragStartY = 0;
    int m_nDragStartHeight = 0;
    int m_nSavedLibraryHeight = 0;  // kept while in full screen
    std::vector<std::pair<QPointer<QWidget>, bool>> m_SavedVisibility;  // children while in full screen
    WorkspacePaneState m_Panes;  // panes, splitters, strip, floating and camera windows
    void SetLibraryView(bool extended);
    void CollapseMapPane();
    void ExpandMapPane();
    void ShowTimelineLayer(bool waveform, bool on);
    void LayoutUpperArea(int top, int height, int width);
    // Steps of the upper area; each places one pane and answers where the next one starts.
    int LayoutInputColumn();
    int LayoutLibraryPane(int top, int height, int width, int column, int mapWidth);
    void LayoutLibraryHeader(int top, int column, int library);
    void LayoutMapPane(int top, int height, int mapLeft, int mapWidth);
    void LayoutVideoArea(int top, int height, int left, int right);
    void PlaceControl(int id, int x, int y, int cw, int ch) const;
    QSize ControlSize(int id) const;
    void LayoutStrip(int top);
    void LayoutEditingRow(int bottom);
    int TransportRowWidth() const;
    int EditingRowWidth() const;
    int VideoAreaMinWidth() const;
    void PaintWorkspace(QPainter& p);
    void CreatePaneWindows();

    std::unique_ptr<CBatchManagerWindow> m_pBatchWindow;
    std::unique_ptr<CJoinManagerWindows> m_pJoinWindows;
    std::unique_ptr<CWorkspaceTray> m_pTray;  // after the managers: goes before them
    std::unique_ptr<CViewSlicingHost> m_pSlicingHost;  // after the tray: goes before it

    CLibraryIndexingWaiter m_LibraryWaiter;
    // The save questions, the bounded waits and the last steps of closing; the backup timer.
    CViewClosing m_Closing {*this, *this, m_Options, m_NoParts, m_LibraryWaiter, {m_pBatchWindow, m_pJoinWindows, m_pTray}};
    // The projects' side of the view: file names, menu items, options, the managers.
    CViewProjectsHost m_ProjectsHost {*this, m_Menus.Items(), m_OpenedFile, m_Options, m_Closing, m_NoParts,
                                      {m_pBatchWindow, m_pJoinWindows}};

    void BindLibraryAddCommands();
    CViewLibraryAddHost m_LibraryAddHost {m_NoParts, [this] { return GetFilterProfile(); },
                                          [this] { m_Menus.EnableIndexMPEG2Item(IsFirstLibraryItemMpegVideo()); }};
    // Last, so it goes first of the members: its worker is joined and its reports dropped.
    CLibraryAdding m_LibraryAdding {*this, *this, m_LibraryAddHost};
};
