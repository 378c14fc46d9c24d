#pragma once
// The view's narrow parts, one per concern, as the editing road hands them on: each concern it
// makes takes its own, none the whole view. Where only the program's own object can do the
// work, the concern takes that object itself.
//
// Threads: UI thread only.
#include <QPointer>
#include <QWidget>

#include <functional>

#include "ViewNavigation.h"

class CBatchManagerWindow;
class CCommandTable;
class CFrameMenuItems;
class CJoinManagerWindows;
class CViewClosing;
class CViewControlSet;
class CViewLibrary;
class CViewMenus;
class CViewOpenedFile;
class CViewOptions;
class CViewTools;
class CWnd;
class CWorkspaceTray;
class ICameraViewsHost;
class IEditTimelineHost;
class IFrameAccuracyHost;
class ILibraryHost;
class ILibraryPreviewHost;
class ILibraryTimelineHost;
class IOutputNamingHost;
class ISettingsHost;
class ITelemetryHost;
class IViewAccess;

struct WorkspaceHosts {
    QWidget& window;  // the view's: the dialogs' parent, disabled while an open runs
    CWnd& owner;  // the same window as the owner of the concerns' boxes
    const CViewControlSet& controlSet;  // the timeline
    CCommandTable& commands;
    CViewTools& tools;
    CViewOptions& options;  // the filter profile and the subtitle style, with their notices
    IViewAccess& access;
    ISettingsHost& settings;
    CViewNavigation::ViewParts navigation;
    CViewOpenedFile& openedFile;
    IEditTimelineHost& timeline;
    IFrameAccuracyHost& accuracy;
    CViewMenus& menus;  // the items, the save group's button and the engine's track flags
    // The save commands': the library's records and their analyses, the tray the split dialog
    // leaves with, closing after a run.
    CViewLibrary& libraryItems;
    CWorkspaceTray& tray;
    std::function<void()> closeProgramLater;
    IOutputNamingHost& naming;
    // The main menu's check marks, the save question and the backup timer, the managers.
    const CFrameMenuItems& menuItems;
    CViewClosing& closing;
    CBatchManagerWindow& batchWindow;
    CJoinManagerWindows& joinWindows;
    const bool& largeInterface;  // the view's flag
    const QPointer<QWidget>& sliderWindow;  // the timeline control's, made with the controls
    // The library preview's file went from the Player tab: its GPS track and the second
    // camera's window go with it.
    std::function<void()> clearPreviewPanes;
    ICameraViewsHost& cameras;
    ITelemetryHost& telemetry;
    ILibraryHost& library;
    ILibraryTimelineHost& libraryTimeline;
    ILibraryPreviewHost& libraryPreview;
};
