#pragma once
// The view's narrow parts, one per concern, as the editing road hands them on: each concern it
// makes takes its own, none the whole view. Where only the program's own object can do the
// work, the concern takes that object itself.
//
// Threads: UI thread only.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "ViewNavigation.h"

class CBatchManagerWindow;
class CCommandTable;
class CFrameMenuItems;
class CJoinManagerWindows;
class CViewCameras;
class CViewControlSet;
class CViewFrameAccuracy;
class CViewLibrary;
class CViewMenus;
class CViewOpenedFile;
class CViewOptions;
class CViewOutputNames;
class CViewTelemetry;
class CViewTools;
class CWnd;
class CWorkspaceLayout;
class CWorkspaceTray;

struct WorkspaceHosts {
    QWidget& window;  // the view's: the dialogs' parent, disabled while an open runs
    CWnd& owner;  // the same window as the owner of the concerns' boxes
    const CViewControlSet& controlSet;  // the timeline, read when used: made after the road
    CWorkspaceLayout& layout;  // laid out again when the tabs' strip goes
    CCommandTable& commands;
    CViewTools& tools;
    CViewOptions& options;  // the filter profile and the subtitle style, with their notices
    CViewNavigation::ViewParts navigation;
    CViewOpenedFile& openedFile;
    CViewFrameAccuracy& accuracy;
    // The items, the save group's button, the engine's track flags, the marker mode, the
    // timeline's step mode and context menu.
    CViewMenus& menus;
    // The save commands': the tray the split dialog leaves with (made after the road, which it
    // asks for the save's progress), closing after a run.
    const std::unique_ptr<CWorkspaceTray>& tray;
    std::function<void()> closeProgramLater;
    CViewOutputNames& naming;
    // The main menu's check marks and the managers.
    const CFrameMenuItems& menuItems;
    CBatchManagerWindow& batchWindow;
    CJoinManagerWindows& joinWindows;
    const bool& largeInterface;  // the view's flag
    const QPointer<QWidget>& sliderWindow;  // the timeline control's, made with the controls
    // The library preview's file went from the Player tab: its GPS track and the second
    // camera's window go with it.
    std::function<void()> clearPreviewPanes;
    CViewCameras& cameras;
    CViewTelemetry& telemetry;
    CViewLibrary& library;  // its records and their analyses, grid, previews and opens
};
