#pragma once
// Timeline items: every project tab (control 1395) above the timeline holds one timeline. Only
// the current item is live in the timeline slider and the editing player; the others are kept
// as "timelines" text and come back by re-opening that text. Each item has its own undo
// history.
//
// Threads: UI thread only. Re-opening an item goes through the workspace's asynchronous open;
// the item's markers, zoom and position are put back when the open reports.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "OpenProjects.h"
#include "WorkspaceControls.h"
#include "platform/win/Gdi.h"
#include "platform/win/WinDefs.h"
#include "project/TimeLines.h"

class CLibraryPreview;
class CMarkerCommands;
class CPreviewSession;
class CViewOpenedFile;
class CWorkspaceOpening;
class CWorkspaceProjects;
class CWorkspaceTransport;
class CSkinProjectTab;
class CViewLibrary;
class CViewOptions;
class CFrameMenuItems;
class CViewControlSet;
class CWorkspaceLayout;
class QWidget;
class MediaLibraryItem;

class CProjectTabs final : public QObject {
    Q_OBJECT
public:
    // The view's objects the tabs work with.
    struct ViewParts {
        CWorkspaceLayout& layout;  // laid out again when the strip goes
        const CViewControlSet& controlSet;  // the timeline, read when used: made after the tabs
        const CFrameMenuItems& menuItems;  // the Edit menu's Undo and Redo
        const bool& largeInterface;  // the view's flag: the strip's font follows it
        CViewLibrary& library;  // the records a tab's timeline is made of, and their grid
        CViewOptions& settings;
        const QPointer<QWidget>& sliderWindow;  // the control set's, made with the controls
        CViewOpenedFile& openedFile;  // the names under Input and Output
        // The library preview's file went from the Player tab: its GPS track and second
        // camera's window go with it.
        std::function<void()> clearPreviewPanes;
    };
    // The editing road's concerns the tabs act on. The projects and the library preview are made
    // after the tabs, the markers and the transport with the timeline: read only once it runs.
    struct Siblings {
        const std::unique_ptr<CWorkspaceProjects>& projects;
        const std::unique_ptr<CMarkerCommands>& markers;
        const std::unique_ptr<CWorkspaceTransport>& transport;
        const std::unique_ptr<CLibraryPreview>& libraryPreview;
        std::function<bool()> engineRunning;
        std::function<void(const QString& text, const QString& caption)> showBox;
        // The file information panel reads the item now shown.
        std::function<void()> updateMovieInformation;
        // The preview streams chosen now (video, audio, subtitles; -1 none), of the preview on
        // the Player tab or of the edited file; none while no stream was listed.
        std::function<std::optional<std::array<int, 3>>()> chosenStreams;
    };
    CProjectTabs(ViewParts view, CWorkspaceOpening& opening, CPreviewSession& session, Siblings siblings,
                 COpenProjects& projects);
    ~CProjectTabs() override;
    void SetControls(const TabsControls& controls) { m_controls = controls; }

    // A file the user opens gets a tab of its own; the live item is stored before the open.
    void OnOpenStarting();
    // The open about to start is a project's: once it is open, its one tab, captioned caption,
    // replaces every tab.
    void BeginProject(const QString& caption);
    // The open just started is for viewing only: it gets no tab.
    void OpenWithoutItem()
    {
        m_bOpenedFromFile = false;
        m_ProjectCaption.reset();
    }
    // The last open that ended re-opened a tab's own timeline (a click on a tab, a new stream
    // choice), not a new file or project.
    bool LastOpenReopenedItem() const { return m_bLastOpenReopened; }
    // The open under way re-opens a tab's own timeline.
    bool IsReopeningItem() const { return m_nActivating >= 0; }
    // The tab shows the name of the project file it was saved to.
    void ShowProjectName(int id, const QString& projectPath);
    // The item's file gave way to its other camera's: a caption that named the file names the
    // camera shown, and the output name follows it (its save holds that camera's pictures).
    void FollowCameraFile(int id, const QString& from, const QString& to);
    // Adds a tab for the timeline and makes it live; returns its id, -1 when refused.
    int AddTimelineItem(const QVL_TimeLine& timeline, const QString& title);
    void SwitchToTimelineItem(int id);
    void OnProjectTabClicked();
    // WM_NOTIFY of the strip: a tab's close button.
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam);
    void StoreTimelineItemState();
    // The live file closes and its tab stays with its edit: a click on the tab opens it again.
    void CloseLiveFile();
    // Only the live file's tab is dropped with it: the workspace is empty afterwards.
    void ResetTimelineItems();
    // A project replaces the tabs: the editing tabs go as above, the Player tab stays, back to
    // its plain name, and is the current item until the project's tab comes.
    void ResetProjectTabs();
    void ShowProjectStrip();
    // The Player tab, named after the file the library preview plays; made on first use.
    void ShowPlayerItem(const QString& path);
    // The Player tab back to its plain name; the preview goes when the tab is the active one.
    void ResetPlayerItem();
    // The Player tab activated again: the last previewed item is previewed again.
    void ReopenPlayerItem();
    // The Player tab takes the workspace: the editing item is kept as it stands and its file
    // closes, so no timeline stays behind the preview. Nothing happens on the Player tab.
    void LeaveEditingItem();
    // The file the Player tab previews left the library: the tab goes, and the item it was
    // opened from comes back.
    void ClosePlayerItem();
    int GetPlayerItem() const { return m_nPlayerItem; }
    // The editing item the workspace's file belongs to: the current one, or while the Player
    // tab is current the one it was opened from.
    // Whether the media library holds a file: the tabs' files are its records.
    bool LibraryHasItems() const;
    int GetEditingItem() const { return m_nPlayerItem != 0 && m_nCurrentItem == m_nPlayerItem ? m_nEditingItem : m_nCurrentItem; }
    // Library files deleted: their clips leave every stored item.
    void RemoveFilesFromStoredItems(const std::vector<const MediaLibraryItem*>& removed);
    // Library files deleted: each item's history is cut at its first change that put them on
    // or took them off its timeline. Runs before RemoveFilesFromStoredItems, which edits the
    // file lists it reads.
    void PurgeUndoHistoryOfFiles(const std::vector<const MediaLibraryItem*>& removed);

    // The strip's caption font at the interface scale.
    static LOGFONTW StripFont(int scale);

    int GetCurrentItem() const { return m_nCurrentItem; }
    // The stored text of an item; empty for an unknown id.
    QString GetStoredText(int id) const;
    // The library ids of an item's files, in timeline order; null for an unknown id.
    const std::vector<int32_t>* GetFileList(int id) const;
    // Every editing item's files by item id.
    std::map<int, std::vector<int32_t>> GetFileLists() const;
    // Replaces the file list of a known item.
    void SetFileList(int id, std::vector<int32_t> ids)
    {
        if (OpenProject* p = m_Projects.Find(id))
            p->files = std::move(ids);
    }
    // The editing items' ids in the strip's order (the Player tab is none of them).
    std::vector<int> GetEditingItems() const;
    // The editing item of that file: its timeline is the file alone, or the file's own open
    // made it and the file still leads it; -1 when none is.
    int FindFileItem(const QString& path) const;
    // The caption of an item as the user named or opened it.
    QString GetItemTitle(int id) const;
    // The "timelines" file the editing player plays for the live item; empty when it plays
    // the media file itself.
    const QString& GetEditedTimelineFile() const { return m_strEditedTimelineFile; }
    // Writes the live item as a "timelines" file (a new name in the temporary folder when it
    // has none yet) and returns its path; empty when it cannot be written.
    QString WriteEditedTimelineFile(const QVL_TimeLines& doc);
    // Re-opens the live item from the given timeline (a new stream choice); false when
    // nothing was started.
    bool ReopenCurrentItem(const QVL_TimeLine& timeline);
    // The live item as the timeline slider holds it, one group with one track: the track's
    // clips are its source clips (each a span of a media file, in timeline order; a file opened
    // by itself is one clip over the whole of it); the view holds its markers, zoom and
    // position. Kept fragments are never clips here: they are the markers' kept intervals (a
    // save task or a project file lists them as clips, built from the markers).
    QVL_TimeLine GetSliderTimeline() const;
    // The editing item's timeline behind the Player tab, as it was stored when the preview took
    // the workspace; false when the Player tab is not current or the item holds no timeline.
    bool GetTimelineBehindPlayer(QVL_TimeLine& timeline) const;

    // ---- Library records onto timelines (LibraryTimeline.cpp) ----
    // The records onto the tabs' timelines, those of the live tab at the full-axis time t;
    // false only while an open is under way (nothing changed).
    bool DropFilesToTimeLine(const std::vector<int32_t>& ids, int64_t t, bool recordUndo = true);
    // The library's files not on a tab join the editing tab's timeline after its clips (those of
    // another kind go to tabs they fit); libraryOrder puts all its clips in the library's order,
    // after the user moved a file there. False for an empty library.
    bool RebuildTimelineFromLibrary(bool libraryOrder);
    // The library marks the files that could join the live tab's timeline.
    void SelectTimelineItemInLibrary();
    // An undone or redone add: the tab's timeline becomes the text, its files those listed.
    void ApplyTimelineText(int tab, const QString& text, const std::vector<int32_t>& files);

private:
    void InsertItemsIntoActiveTimeline(const std::vector<int32_t>& ids, int64_t t, bool recordUndo);
    void AppendItemsToTabTimeline(int tab, const std::vector<int32_t>& ids, bool recordUndo);
    std::vector<int> CreateTabsForItemGroups(const std::vector<std::vector<int32_t>>& groups, bool recordUndo);
    int FindTabWithoutItems() const;
    // The files lists go with the texts: two records of one file are told apart only by id.
    void PushAddAction(int tab, const QString& before, const QString& after, const std::vector<int32_t>& filesBefore,
                       const std::vector<int32_t>& filesAfter);

    CSkinProjectTab* Strip() const;
    // The editing items, their histories, the preview and the library's rows go; the strip's
    // tabs are the caller's.
    void ClearTimelineItems();
    // A new tab on the strip, in the strip's font; its control id is the item id.
    int AddTab(const QString& title);
    void OnOpened(bool ok);
    // Starts re-opening the item; false when nothing was started. A switch hands the stream
    // choice of the item left: the item's first track takes it where its file has the streams.
    bool ActivateEditingTab(int id, const std::optional<std::array<int, 3>>& streams = std::nullopt);
    void ApplyItemState(int id);
    void EnterPlayerHistory();
    void AddFileToLibrary(const QString& path, std::vector<int32_t>& ids);
    void UpdateEditMenu();
    // The item's output name becomes the one the save commands propose from; the item that
    // held it before keeps its own.
    void FollowOutputName(int id);
    // Each tab's tooltip names the files on its timeline under its caption: tabs of library
    // files are told apart by what they hold.
    void UpdateTabTooltips();
    void PlaceStrip();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // A new editing item's project, captioned title.
    OpenProject& AddProject(int id, const QString& title);
    // The close button: a changed project is asked about first; false keeps the tab.
    bool MayCloseItem(int id);

    CWorkspaceLayout& m_layout;
    const CViewControlSet& m_controlSet;
    const CFrameMenuItems& m_menuItems;
    const bool& m_bLargeInterface;
    CViewLibrary& m_library;
    CViewOptions& m_settings;
    const QPointer<QWidget>& m_sliderWindow;
    CViewOpenedFile& m_openedFile;
    std::function<void()> m_fnClearPreviewPanes;
    TabsControls m_controls;
    CWorkspaceOpening& m_opening;
    CPreviewSession& m_session;
    const Siblings m_siblings;
    COpenProjects& m_Projects;  // the workspace's; every editing item has its project there
    int m_nCurrentItem = -1;
    int m_nActivating = -1;     // the item whose open is under way
    bool m_bOpenedFromFile = false;
    bool m_bLastOpenReopened = false;
    std::optional<QString> m_ProjectCaption;  // set while a project's open is under way
    bool m_bPlacing = false;  // the open under way is the user's, not a tab's
    QString m_strEditedTimelineFile;
    int m_nPlayerItem = 0;     // the Player tab's id; 0 while it has none
    int m_nEditingItem = -1;   // the item left for the Player tab
    int m_nOutputItem = -1;    // the item whose output name the save commands hold
    QString m_strPreviewFile;  // the library file named on the Player tab
    QTemporaryDir m_TempFolder;  // the edited timeline files, removed with the workspace
};
