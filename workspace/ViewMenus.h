#pragma once
// The view's menus: the main frame's menu as the workspace enables and checks it, the pop-ups of
// the save, cut-out and marker-mode buttons (and the choice each last made), the timeline's and
// the video window's context menus, the edit controls' rule, the timeline's layer switches, the
// panel toggles and the modal lock that grays the whole window while a library job runs.
//
// Threads: UI thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "FrameMenuItems.h"
#include "WorkspaceControls.h"

class CCommandTable;
class CJoinManagerWindows;
class CViewControlSet;
class CViewOptions;
class CWorkspaceLayout;
class CWnd;
class QMenu;
struct FileCaps;
struct IQVLSliderCtrl;
struct ViewSettings;

class CViewMenus final : public QObject {
    Q_OBJECT
public:
    // owner is the view's window: the parent of the locked controls and of the button menus.
    // isEditSameAsSelectedTask: the editing road's answer whether the edit made into a task
    // equals the batch manager's selected task.
    CViewMenus(CWnd& owner, CCommandTable& commands, CViewOptions& settings, const CViewControlSet& controlSet,
               CWorkspaceLayout& layout, const FileCaps& caps, const std::unique_ptr<CJoinManagerWindows>& joinWindows,
               std::function<bool()> isEditSameAsSelectedTask);
    ~CViewMenus();
    // The view's controls, once made.
    void SetControls(const MenuControls& controls) { m_controls = controls; }
    // The button menus', the panel toggles' and the checked options' commands.
    void BindCommands();

    // ---- The main frame's menu: one top-level pop-up per position (File, Edit, View,
    // Navigation, Control, Tools, Help) ----
    void SetFrameMenu(QMenu* menu) { m_FrameMenu.SetMenu(menu); }
    QMenu* GetFrameMenu() const { return m_FrameMenu.Menu(); }
    QMenu* GetSubMenu(int position) const { return m_FrameMenu.SubMenu(position); }
    const CFrameMenuItems& Items() const { return m_FrameMenu; }
    void EnableMenuItem(int position, UINT id, bool enable) const { m_FrameMenu.Enable(position, id, enable); }
    // A missing item reads as grayed.
    bool IsMenuItemEnabled(int position, UINT id) const { return m_FrameMenu.IsEnabled(position, id); }
    void EnableTimeFormatItems(bool enable) const;
    void EnableKFrameAccuracyItems(bool enable) const;
    void EnableIndexMPEG2Item(bool enable) const;
    // The engine's track flags from the Control menu's checks, the options and the open file.
    DWORD GetEngineTrackFlags() const;
    // Whether the open file's first picture stream is H.264, once its analysis is in.
    void SetFileIsAvc(bool avc) { m_bFileIsAvc = avc; }

    // ---- The modal lock: the top-level menus and every control grayed, then each back as it was ----
    void DisableAllControls();
    void RestoreAllControls();

    // ---- The edit controls and the buttons the menus choose ----
    void EnableEditControls(bool show);
    bool AreEditControlsEnabled() const { return m_bEditControlsEnabled; }
    // The save group's button beside Save: 0 the selected fragment, 3 slicing, else all fragments.
    void ShowSaveButton(int choice);
    // 0 cut out the selected fragment, 1 the previous one.
    void ShowCutOutButton(int choice);
    // The buttons as the last choices and the edit controls' rule left them.
    void ShowChosenButtons();
    // What the options read at the start or from an import name: the save group's and the
    // cut-out pair's buttons, and the join manager's bar when it was left open.
    void ShowStoredChoices(const ViewSettings& o);
    // The layer switches as the View menu's checks: the "on" button while the layer shows.
    void ShowThumbnailsSwitch(bool on) const;
    void ShowAudioCurveSwitch(bool on) const;
    // The marker mode (0 cut, 1 keep), which the marker-mode drop-down's caption names.
    int GetMarkerMode() const { return m_nMarkerMode; }
    void ShowMarkerMode(int mode);

    // ---- View's panels ----
    void CheckPanelMenuItems() const;
    void OnToggleInfoPanel();
    void OnToggleMapPanel();
    void OnToggleSensorsPanel();

    // ---- The managers' notices ("WM_JOINER_CMD", "WM_TASKLIST_CMD") ----
    void OnJoinerMenuState(WPARAM flags, LPARAM kind);
    void OnTaskListCommand(WPARAM flags, LPARAM kind);

    // ---- Pop-up menus ----
    QMenu* GetSaveMenu() const { return m_pSaveMenu.get(); }
    QMenu* GetCutOutMenu() const { return m_pCutOutMenu.get(); }
    QMenu* GetMarkerModeMenu() const { return m_pMarkerModeMenu.get(); }
    // The timeline's context menu; null before the view is made.
    const std::unique_ptr<QMenu>& SliderMenu() const { return m_pSliderMenu; }
    // Its items translated; the timeline takes it.
    void InitSliderContextMenu();
    // The timeline's context-menu item of that command is enabled or grayed.
    void EnableSliderContextItem(UINT id, bool enable);

    // ---- The timeline's modes, as its events left them ----
    // The step mode the timeline last reported (0 slider, 1 markers): Ctrl and the wheel step
    // by that mode's K-frame item.
    void SetSliderStepMode(int mode) { m_nSliderStepMode = mode; }
    int GetSliderStepMode() const { return m_nSliderStepMode; }
    // While the time-format warning of a zoom step is open the zoom-step slider is left alone.
    void SetTimeFormatWarningOpen(bool open) { m_bTimeFormatWarningOpen = open; }
    bool IsTimeFormatWarningOpen() const { return m_bTimeFormatWarningOpen; }
    // The video window's menu as it opens for a visible or a hidden window.
    static std::unique_ptr<QMenu> BuildVideoWindowMenu(bool visible);

signals:
    // A K-frame positioning item of the Control menu was switched (wasChecked: its mark before).
    void keyFramePositioningSwitched(UINT id, bool wasChecked);
    // The batch manager's requests other than the menu state ("WM_TASKLIST_CMD" code and argument).
    void batchRequested(int code, WPARAM wParam);

private:
    void OpenButtonMenu(QMenu* menu, CWnd* button);
    void OnSaveMenuButton();
    void OnCutOutMenuButton();
    void OnMarkerModeButton();
    // The Control menu's checked options.
    void OnKeyFramePositioning(UINT id);
    void OnIgnoreTrimmingErrors();
    // The option flipped, the menu's checks and the layout after it, the options stored.
    void TogglePanel(const std::function<void(ViewSettings&)>& flip, bool repaint);

    CWnd& m_owner;
    CCommandTable& m_commands;
    CViewOptions& m_settings;
    const CViewControlSet& m_controlSet;  // the timeline
    CWorkspaceLayout& m_layout;
    const FileCaps& m_caps;
    const std::unique_ptr<CJoinManagerWindows>& m_joinWindows;
    std::function<bool()> m_fnIsEditSameAsSelectedTask;
    MenuControls m_controls;

    CFrameMenuItems m_FrameMenu;
    std::unique_ptr<QMenu> m_pSaveMenu;
    std::unique_ptr<QMenu> m_pCutOutMenu;
    std::unique_ptr<QMenu> m_pMarkerModeMenu;
    std::unique_ptr<QMenu> m_pSliderMenu;
    std::vector<std::pair<QPointer<CWnd>, bool>> m_SavedControlStates;  // the modal lock
    int m_nSaveGroupChoice = 1;
    int m_nCutOutChoice = 0;
    bool m_bEditControlsEnabled = true;
    bool m_bFileIsAvc = false;  // the open file's analysis found an H.264 picture
    int m_nMarkerMode = 0;
    int m_nSliderStepMode = 0;
    bool m_bTimeFormatWarningOpen = false;
};
