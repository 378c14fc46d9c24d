#pragma once
// The view's narrow parts, one per concern, as the editing road hands them on: each concern it
// makes takes its own, none the whole view.
//
// Threads: UI thread only.
class ICameraViewsHost;
class IEditTimelineHost;
class IEditingHost;
class IFrameAccuracyHost;
class ILibraryHost;
class ILibraryPreviewHost;
class ILibraryTimelineHost;
class INavigationHost;
class IOpenedFileHost;
class IOutputNamingHost;
class IProjectsHost;
class ISavingHost;
class ISettingsHost;
class ITabsHost;
class ITelemetryHost;
class IViewAccess;

struct WorkspaceHosts {
    IEditingHost& editing;
    IViewAccess& access;
    ISettingsHost& settings;
    INavigationHost& navigation;
    IOpenedFileHost& openedFile;
    IEditTimelineHost& timeline;
    IFrameAccuracyHost& accuracy;
    ISavingHost& saving;
    IOutputNamingHost& naming;
    IProjectsHost& projects;
    ITabsHost& tabs;
    ICameraViewsHost& cameras;
    ITelemetryHost& telemetry;
    ILibraryHost& library;
    ILibraryTimelineHost& libraryTimeline;
    ILibraryPreviewHost& libraryPreview;
};
