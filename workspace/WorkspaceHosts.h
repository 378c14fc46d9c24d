#pragma once
// The view's narrow parts, one per concern, as the editing road hands them on: each concern it
// makes takes its own, none the whole view. Where only the program's own object can do the
// work, the concern takes that object itself.
//
// Threads: UI thread only.
#include <QPointer>
#include <QWidget>

#include <functional>

class CBatchManagerWindow;
class CCommandTable;
class CFrameMenuItems;
class CJoinManagerWindows;
class CViewCameras;
class CViewClosing;
class CViewMenus;
class CViewFrameAccuracy;
class CViewLibrary;
class CViewOpenedFile;
class CViewOptions;
class CViewOutputNames;
class CViewTelemetry;
class CViewTools;
class INavigationHost;
class ISavingHost;
class IViewAccess;

struct WorkspaceHosts {
    QWidget& window;  // the view's: the dialogs' parent, disabled while an open runs
    CCommandTable& commands;
    CViewTools& tools;
    CViewOptions& options;  // the filter profile and the subtitle style, with their notices
    IViewAccess& access;
    INavigationHost& navigation;
    CViewOpenedFile& openedFile;
    CViewMenus& timeline;  // the marker mode, the timeline's step mode and context menu
    CViewFrameAccuracy& accuracy;
    ISavingHost& saving;
    CViewOutputNames& naming;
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
    CViewCameras& cameras;
    CViewTelemetry& telemetry;
    CViewLibrary& library;
};
