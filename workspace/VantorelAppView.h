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
#include "ViewCameras.h"
#include "ViewClosing.h"
#include "ViewFrameAccuracy.h"
#include "ViewTelemetry.h"
#include "ViewKeyRouting.h"
#include "ViewMenus.h"
#include "ViewOpenedFile.h"
#include "ViewOutputNames.h"
#include "controls/SkinClosableTab.h"
#include "dialogs/DialogProgress.h"  // WM_VIEW_MINIMIZE_TO_TRAY
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "medialib/MediaLibraryItem.h"
#include "ViewControlSet.h"
#include "FrameTimes.h"
#include "ViewLibrary.h"
#include "ViewOptions.h"
#include "ViewTimers.h"
#include "ViewTools.h"
#include "TouchInterface.h"
#include "core/XmlSettingsStore.h"
#include "WorkspaceCommands.h"
#include "WorkspaceControls.h"
#include "WorkspaceEditing.h"
#include "WorkspaceHosts.h"
#include "WorkspaceLayout.h"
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

class CVantorelAppView : public CShellView, public ISplitterHost {
    Q_OBJECT
public:
    explicit CVantorelAppView(QWidget* parent = nullptr);
    ~CVantorelAppView() override;

    // ---- Building (initial update) ----
    void OnInitialUpdate() override;
    // The start's questions once the main window shows: the tutorial, the recovery of unsaved
    // projects; then the backup timer.
    void OnFrameShown() override;
    // Opening a file is the open sequence's.
    IShellOpening& Opening() override { return m_pEditing->Opening(); }
    // The file named on the command line, opened once the start-up is over.
    void OpenCommandLineFile();
    void SwitchResourcesByMode();
    void ApplyLanguage() override;
    void LoadImportedSettings() override;
    CViewControlSet& ControlSet() { return m_ControlSet; }
    // The view's part for each concern of the editing road.
    WorkspaceHosts Hosts();
    // Each concern's controls, typed; handed to the parts once both exist.
    WorkspaceControls ConcernControls() const;

    // Every command runs through this table; the workspace's concerns bind their handlers here.
    CCommandTable& Commands() { return m_Commands; }
    // The batch and join managers' windows, made with the view's window (BatchManagerWindow.h,
    // JoinManagerWindows.h); the host functions below are theirs.
    CBatchManagerWindow& BatchManagerWindow() const { return *m_pBatchWindow; }
    CJoinManagerWindows& JoinManagerWindows() const { return *m_pJoinWindows; }
    // The frame's close asks the join manager's windows about a join still going.
    IShellJoinManager& JoinManager() override;

    // ---- The options and the preferences window (CViewOptions) ----
    CViewOptions& Options() { return m_Options; }
    // The frame-accuracy decision's part: the Control menu's item and the smart-mode page.
    CViewFrameAccuracy& FrameAccuracy() { return m_FrameAccuracy; }

    // ---- Output names and the save dialog's options ----
    CViewOutputNames& OutputNames() { return m_OutputNames; }

    // ---- Menus and command states (CViewMenus) ----
    CViewMenus& Menus() { return m_Menus; }

    // ---- The file in the workspace (CViewOpenedFile) ----
    CViewOpenedFile& OpenedFile() { return m_OpenedFile; }

    // ---- The media library: its records, grid, commands, indexing and adds (CViewLibrary) ----
    CViewLibrary& Library() { return m_Library; }

    // ---- Tools ----
    CViewTools& GetTools() { return *m_pTools; }

    // ---- Layout, panes and full screen (CWorkspaceLayout); the frame sizes itself by it ----
    CWorkspaceLayout& Layout() override { return m_Layout; }
    // Kept for a test that still asks the view.
    BOOL IsMapVisible() const { return m_Layout.IsMapVisible() ? TRUE : FALSE; }
    // The GPS track, the map's content, the readout and the gauges (CViewTelemetry).
    CViewTelemetry& Telemetry() { return m_Telemetry; }

    // The camera tabs, the second camera's window and the camera pair (CViewCameras); the
    // second camera's window follows the frame.
    CViewCameras& Cameras() override { return m_Cameras; }
    // The timeline's collapse bar hands on a press beside its picture that lies on the band.
    BOOL IsOnHorizontalSplitter(QPoint point) override { return m_Layout.IsOnTimelineSplitter(point) ? TRUE : FALSE; }

    // ---- Routing (CViewKeyRouting) ----
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CViewKeyRouting& KeyRouting() { return m_Routing; }

    // ---- Timers, tray and closing (CViewClosing); the frame's close query is its ----
    CViewClosing& Closing() override { return *m_pClosing; }
    // The start-up update check, when the reminder says one is due; off the UI thread.
    void CheckForUpdates();
    // The notification-area icon (WorkspaceTray.h); made by the initial update when the desktop
    // has a tray.
    CWorkspaceTray& Tray() const { return *m_pTray; }
    // Shows and hides the main window when going to and from the tray.
    void SetShowMainWindow(std::function<void(bool)> fn) { m_fnShowMainWindow = std::move(fn); }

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
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The commands the view runs itself, bound at its construction.
    void BindOwnCommands();

    // The file in the workspace: before the parts that read its name and what it offers.
    CViewOpenedFile m_OpenedFile {*this, m_ControlSet, m_Layout, m_Menus, m_pBatchWindow, m_Library};
    // Where the controls stand, the panes, full screen and the interface size; first, as the options
    // and the routing read its flags.
    CWorkspaceLayout m_Layout {*this, m_ControlSet, m_Menus, m_Commands, m_Options, m_Telemetry, m_OpenedFile, m_Cameras, m_Library,
                               CWorkspaceLayout::Links {[this] { return m_pEditing->IsPlayerRunning(); }, [this] { SwitchResourcesByMode(); },
                                                        [this] { return m_pEditing->LibraryPreviewSlider(); }}};
    // The options, their store and the preferences window; before the parts below, which read them.
    CViewOptions m_Options {*this, m_OpenedFile, m_Layout, m_Commands, m_Menus, m_ControlSet, m_FrameAccuracy, m_Library, m_Cameras,
                            &g_SettingsStore,
                            CViewOptions::State {m_OpenedFile.GetFileCaps(), m_Layout.FullScreenFlag(), m_Layout.LargeInterfaceFlag()}};
    CViewMenus m_Menus {*this, m_Commands, m_Options, m_ControlSet, m_Layout, m_OpenedFile.GetFileCaps(), m_pJoinWindows,
                        [this] { return m_pEditing->IsCurrentTimelineSameAsSelectedTask(); }};
    CViewKeyRouting m_Routing {*this, m_Commands, m_Menus, m_Telemetry, m_Library, m_FrameAccuracy,
        CViewKeyRouting::State {m_Layout.FullScreenFlag(), m_OpenedFile.GetInputFileName(), m_OpenedFile.GetFileCaps(),
                                m_Options.PreferencesWindow(), m_pTray, m_pJoinWindows},
        CViewKeyRouting::Links {[this](UINT flags, QPoint point) { OnLButtonDblClk(flags, point); },
                                [this](std::function<void()> close) { m_pClosing->CloseWhenReady(std::move(close)); },
                                [this] {
                                    m_fnShowMainWindow(false);
                                    m_pClosing->ExitProcess(0);
                                },
                                [this] { return m_pEditing->IsPlayerRunning(); },
                                [this](UINT message, WPARAM wParam, LPARAM lParam) {
                                    return m_pEditing->OnViewMessage(message, wParam, lParam);
                                }}};
    // Shows or hides the top-level window the view lives in; tests catch it.
    std::function<void(bool)> m_fnShowMainWindow {[this](bool show) {
        if (QWidget* top = window())
            top->setVisible(show);
    }};
    CCommandTable m_Commands;
    CViewControlSet m_ControlSet {*this, CNoFrameTimes::Instance()};

    // The names proposed for the outputs of the save commands, the split dialog and the join manager.
    CViewOutputNames m_OutputNames {*this, m_OpenedFile, m_pBatchWindow, m_Options.PreferencesWindow(), m_Options.Values()};
    CViewFrameAccuracy m_FrameAccuracy {*this, m_Menus.Items(), m_Options, m_OpenedFile.GetInputFileName(),
                                        m_Options.PreferencesWindow()};
    // The media library: records, grid, indexing wait, adds. Made before the camera views, which
    // read its records, and after the options, menus and controls it uses.
    CViewLibrary m_Library {*this, m_Commands, m_Menus, m_ControlSet, m_Options, m_Layout, m_OpenedFile, m_pTools,
                            m_Layout.LargeInterfaceFlag(),
                            CViewLibrary::Links {[this](const QString& path, BOOL askToSave, BOOL addToRecent) {
                                                     return m_pEditing->LoadFile(path, askToSave, addToRecent);
                                                 },
                                                 [this](const QString& path, std::function<void(const QString&, bool)> done) {
                                                     m_pEditing->PrepareWindowsMediaFile(path, std::move(done));
                                                 },
                                                 [this](const QStringList& files) { return m_pEditing->RunIndexingTasks(files); }}};
    CViewCameras m_Cameras {*this, m_Layout, m_Options, m_Library, m_OpenedFile, m_Layout.LargeInterfaceFlag(),
                            m_Layout.FullScreenFlag()};  // tabs, pair, floating window
    CViewTelemetry m_Telemetry {*this, m_OpenedFile, m_ControlSet, m_Layout, m_Options, m_Library};  // GPS track, map's content, readout
    std::unique_ptr<CViewTools> m_pTools;
    CUpdateCheckRunner* m_pUpdateCheck = nullptr;  // a child: its end waits for a running check

    std::unique_ptr<CBatchManagerWindow> m_pBatchWindow;
    std::unique_ptr<CJoinManagerWindows> m_pJoinWindows;
    std::unique_ptr<CWorkspaceTray> m_pTray;  // after the managers: goes before them
    // The editing road: opening, markers, saving, projects, the library's links. Last, as it takes
    // the view's parts above; it goes first, while they still stand.
    std::unique_ptr<CWorkspaceEditing> m_pEditing;
    // The save questions, the bounded waits and the last steps of closing. After the road, whose
    // projects and save run it asks; it goes first.
    std::unique_ptr<CViewClosing> m_pClosing;
};
