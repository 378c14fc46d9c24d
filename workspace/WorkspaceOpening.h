#pragma once
// Opening a media file into the workspace: the dispatch by extension, the open dialog, the
// preview graph built on the player's worker, the video window and the timeline set up for the
// source, and the close of the file. The editing road owns it; the end of an open is opened().
//
// Threads: UI thread only. The player builds its graph on its own worker and reports back by a
// queued call.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/ShellView.h"
#include "project/TimeLines.h"
#include "dialogs/StreamSelection.h"
#include "platform/com/HResult.h"
#include "platform/win/WinDefs.h"

class CLibraryOpen;
class CMediaTypeChecker;
class CViewCameras;
class CBatchManagerWindow;
class CJoinManagerWindows;
class CLibraryPreview;
class CMarkerCommands;
class CMpaOpenIndexing;
class CMpegPlayerAdv;
class CFragmentFields;
class CPreviewSession;
class CProjectTabs;
class CSkinStatic;
class CViewClosing;
class CViewControlSet;
class CViewMenus;
class CViewOpenedFile;
class CViewOptions;
class CViewTelemetry;
class CViewTaskDialogs;
class CWorkspaceCameras;
class CWorkspaceProjects;
class CWorkspaceSaveCommands;
class CWorkspaceStreamChoice;
class CWorkspaceTransport;
class CWnd;
class QWidget;

// The wait cursor of an open: it ends with the object, on every way out of the open.
struct WaitCursorScope {
    WaitCursorScope();
    ~WaitCursorScope();
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

class CWorkspaceOpening final : public QObject, public IShellOpening {
    Q_OBJECT
public:
    // The view's objects the open sets up.
    struct ViewParts {
        QWidget& window;  // disabled while an open runs
        CViewOptions& options;
        CWnd& owner;  // the same window as the owner of the open's boxes
        const CViewControlSet& controlSet;  // its timeline, read when used: made after this object
        CViewOpenedFile& openedFile;  // the input's name, the menus and controls a file enables
        CViewTelemetry& telemetry;  // its GPS track
        CViewMenus& timeline;  // the marker mode, the File menu's items
        const QPointer<CSkinStatic>& video;  // the video pane, made with the controls
        CViewCameras& cameras;  // the partner camera, let go with the player
        CBatchManagerWindow& batchWindow;  // its list's save question before a list replaces it
        CJoinManagerWindows& joinWindows;  // the same for the join list
    };
    // The siblings, made after this object or with the timeline: used only once an open runs.
    struct Siblings {
        const std::unique_ptr<CMarkerCommands>& markers;
        const std::unique_ptr<CWorkspaceTransport>& transport;
        const std::unique_ptr<CFragmentFields>& fragments;
        const std::unique_ptr<CWorkspaceSaveCommands>& saveCommands;
        const std::unique_ptr<CWorkspaceStreamChoice>& streamChoice;
        const std::unique_ptr<CProjectTabs>& tabs;
        const std::unique_ptr<CLibraryPreview>& libraryPreview;
        const std::unique_ptr<CWorkspaceCameras>& cameras;
        const std::unique_ptr<CViewTaskDialogs>& taskDialogs;
        const std::unique_ptr<CWorkspaceProjects>& projects;
        const std::unique_ptr<CLibraryOpen>& libraryOpen;
    };
    // What the open asks of the editing road it belongs to.
    struct Host {
        // The markers and the transport are made once the timeline exists.
        std::function<void()> attachSlider;
        std::function<bool()> engineRunning;
        std::function<void(const QString& text, const QString& caption)> showBox;
        std::function<void()> focusTimeline;
        // The file is in: the information panel and the streams that can carry silence follow.
        std::function<void()> fileShown;
        // The information panel as with no file.
        std::function<void()> clearInformation;
    };
    // playing: the one play state, the editing road's.
    CWorkspaceOpening(const ViewParts& view, CPreviewSession& session, const Siblings& siblings, std::atomic<bool>& playing,
                      Host host, QObject* parent);
    ~CWorkspaceOpening() override;

    // Opens by the file's extension: a project, a task or join list, a preview project, or media.
    BOOL LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent) override;
    // Starts opening a media file; the result comes later (opened()). False when refused at once.
    bool OpenMediaFile(const QString& path);
    void OnFileInput();
    bool CloseMediaFile();
    bool IsFileLoaded() const { return m_bFileLoaded; }
    // The open file is a preview project, shown for viewing until it closes: no editing, no
    // library pane, the frame-accuracy item as the copy was cut. source: its first clip's file,
    // which the panel names and the frame-accuracy decision reads, as for a tab's timeline.
    void ShowPreviewProject(bool frameAccurate, const QString& source);
    bool IsPreviewProjectShown() const { return m_bPreviewProject; }
    // The open file's length, fragments collapsed off the timeline included.
    int64_t Duration() const { return m_rtDuration; }
    bool IsOpening() const { return m_bOpening; }
    // The file in the workspace; empty when none is open.
    const QString& InputFile() const { return m_strInputFile; }
    // The file the player reads: the one being opened, else the one in the workspace.
    const QString& PlayerFile() const { return m_bOpening ? m_strOpening : m_strInputFile; }
    // The source's size; a run that wrote over it tells the new one.
    uint64_t FileSize() const { return m_nFileSize; }
    void SetFileSize(uint64_t size) { m_nFileSize = size; }
    // The stream selection's preview subtitle stream changed: the preview shows the new one.
    void OnPreviewSubtitleChanged();
    // The subtitle stream a new preview player shows: the stream selection's preview choice
    // while it lists the open file, else the first one, as its default choice makes it.
    int PreviewSubtitleStream() const;
    // The library's analyses, for a timeline project's preview.
    std::vector<CMediaTypeChecker> TimelineFiles() const;
    // "Navigate to interlaced fields" changed: an open MP4 file's timeline takes the option and
    // its picture stream again, its markers, cursor and view kept.
    void RebuildTimelineKeepingState();
    // The preview player goes, its video pane hidden.
    void ReleasePlayer();
    // The MPEG-audio index of an open goes with the view.
    void DropIndexing();
    // The open dialog's filter ("desc|patterns|...||").
    static QString GetOpenMediaFilter();

signals:
    // The end of an open: ok when the file is in the workspace.
    void opened(bool ok);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnGraphBuilt(HRESULT hr);
    void WarnAfterOpen(const CMpegPlayerAdv& player, const QString& path, LONGLONG duration);
    // headline: the box's first line in place of "not supported or damaged".
    void FailOpen(const QString& path, const QString& why, const QString& headline = QString());
    // The open ends with nothing loaded; text is told in a box of that caption.
    void FailOpenWithBox(const QString& text, const QString& caption);
    // An MPEG-audio source without its index gets it before it is shown; the open then builds
    // the preview again on it. False when none is needed.
    bool IndexBeforeOpen(const CMpegPlayerAdv& player, const QString& path);
    bool InitTimeLine();
    // The timeline's frame index steps by interlaced fields as the option says.
    void SetSliderEngineOption();
    // The stream window's picture stream of the open file, else the player's.
    int ActiveVideoStream(const CMpegPlayerAdv& player) const;
    // The time display mode a source opens in: the user's, where frames can be counted.
    int ChooseSliderMode(bool hasVideo, int64_t duration, bool screenVideo) const;
    void InitVideoWindow();
    // The live player's picture goes to the video pane (also after the session swapped it).
    void AttachVideoPane();
    void OnPlayerReplaced();
    void EndOpen(bool ok);
    // A task or join list opened by its name closes the file in the workspace.
    void CloseInputForList();
    // Keeping the markers of the file being left for the next one (an option): false when off.
    bool SaveMarkersForReopen();
    void WarnApplyProjectSettings();
    void RestoreMarkersAfterReopen();

    QWidget& m_window;
    CViewOptions& m_options;
    CViewOptions& m_settings;
    CWnd& m_owner;
    const CViewControlSet& m_controlSet;
    CViewOpenedFile& m_openedFile;
    CViewTelemetry& m_telemetry;
    CViewMenus& m_timeline;
    const QPointer<CSkinStatic>& m_video;
    CViewCameras& m_cameras;
    CBatchManagerWindow& m_batchWindow;
    CJoinManagerWindows& m_joinWindows;
    CPreviewSession& m_session;
    const Siblings m_siblings;
    std::atomic<bool>& m_bPlaying;
    const Host m_host;
    std::unique_ptr<WaitCursorScope> m_pWaitCursor;  // held while an open runs
    std::unique_ptr<CMpaOpenIndexing> m_pMpaIndexing;  // an MPEG-audio index written for the open
    QString m_strOpening;        // the file being opened
    bool m_bPreviewProject = false;  // the open file is a preview project shown for viewing
    QString m_strInputFile;      // the file in the workspace
    int64_t m_rtDuration = 0;
    uint64_t m_nFileSize = 0;
    bool m_bFileLoaded = false;
    bool m_bOpening = false;
    bool m_bRecentOnOpen = false;  // the file being opened joins the recent list when it opens
    bool m_bRestoreMarkers = false;  // the file being opened takes m_SavedMarkers when it opens
    bool m_bMpaIndexTried = false;   // the file being opened had its chance of an index
    QVL_TimeLineView m_SavedMarkers;  // the markers of the file left, for the next one
    std::optional<StreamChoice> m_SavedStreams;  // its stream choice, with the markers
};
