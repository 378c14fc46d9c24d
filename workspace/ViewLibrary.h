#pragma once
// The view's part for the media library: the records, the grid that shows them in the library
// pane, the search field and the view buttons over it, the grid's context menu and commands, the
// wait for its indexing and the add of files. The library's concerns (its commands, the opens
// through it, its preview, its drops onto the timeline) take it itself, and what they use of the
// view besides it from its Parts().
//
// Threads: UI thread only.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "LibraryAdding.h"
#include "LibraryIndexingWaiter.h"
#include "WorkspaceControls.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "medialib/MediaLibraryItem.h"
#include "platform/win/WinDefs.h"
#include "project/TimeLines.h"

class CCommandTable;
class CMediaTypeChecker;
class CViewControlSet;
class CViewMenus;
class CWorkspaceLayout;
class CViewOpenedFile;
class CViewOptions;
class CViewTools;
class ISkinSearchCtrlCB;

// What an indexing wait carries to its end, by kind: 2 a project's timeline, 4 a drop's
// library ids and point.
struct LibraryWaitPayload {
    std::optional<QVL_TimeLine> timeline;
    std::vector<int32_t> dropIds;
    QPoint dropPoint;
};

class CViewLibrary final : public QObject {
    Q_OBJECT
public:
    // What the library reaches of the view's other concerns, each where it is today.
    struct Links {
        // The editing road's answers: opens, a Windows Media file checked before it joins, an
        // indexing run.
        std::function<BOOL(const QString& path, BOOL askToSave, BOOL addToRecent)> loadFile;
        std::function<void(const QString& path, std::function<void(const QString&, bool)> done)> prepareWindowsMediaFile;
        std::function<bool(const QStringList& files)> runIndexingTasks;
    };
    // What the library's parts made by the editing road (the preview, the drop target over the
    // timeline) use of the view themselves; they take it once, at their construction.
    struct ViewParts {
        // The view's window: the preview's timer (the view hands its ticks to the preview), its
        // slider and the drop target live in it.
        CWnd& window;
        const CViewControlSet& controls;
        const CViewOptions& options;
        std::function<QRect()> paneRect;
        std::function<void(bool accepted)> dragHint;
    };
    // window is the view's: the grid's notices, the commands it posts and the preview's timer go
    // to it, and it owns the adds' boxes. openedFile: the file in the workspace, for the adds.
    // layout: the library pane's place in the view and the hint over the timeline for a drag.
    CViewLibrary(CWnd& window, CCommandTable& commands, CViewMenus& menus, const CViewControlSet& controls,
                 CViewOptions& settings, CWorkspaceLayout& layout, const CViewOpenedFile& openedFile,
                 const std::unique_ptr<CViewTools>& tools, const bool& largeInterface, Links links);
    ~CViewLibrary();
    CViewLibrary(const CViewLibrary&) = delete;
    CViewLibrary& operator=(const CViewLibrary&) = delete;

    void SetControls(const LibraryControls& controls) { m_controls = controls; }
    // The grid in the library pane, fed from the list; once.
    void CreateGrid();
    void BindCommands();

    // ---- The grid ----
    void MoveLibraryItem(int32_t draggedId, int32_t targetId, bool after);
    // The view buttons and the grid's mode from the stored option.
    void UpdateViewModeButtons();
    // The full analysis of a library file (its streams): its row and the menus follow it.
    void SetLibraryItemAnalysis(const QString& path, const CMediaTypeChecker& analysis);
    // The grid's notices and the end of indexing; false for other messages.
    bool OnLibraryMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The grid's context menu at the cursor, its items' states from the selection.
    void ShowContextMenu();

    // ---- Indexing ----
    void IndexAllLibraryItems();
    // Tools > Index MPEG Files in a Folder: the picker, then the folder's files without an
    // index through the engine.
    void IndexMpegFilesInFolder();
    // The close path: a running wait stops (its indexing cancelled), then then(true).
    void StopIndexingWait(int timeoutMs, std::function<void(bool stopped)> then);

    // ---- Adding files (the timeline's add window, the frame's pending files) ----
    CLibraryAdding& LibraryAdding() { return m_LibraryAdding; }

    // ---- The records and the grid ----
    // The view's window: the library's drop target, the preview's slider and windows live in it.
    CWnd* LibraryWindow() { return &m_window; }
    MediaLibraryList& GetLibraryItems() { return m_MediaLibraryItems; }
    const MediaLibraryList& GetLibraryItems() const { return m_MediaLibraryItems; }
    // The grid of the library pane; null before the view built it.
    CMediaLibraryCtrlThumbnails* GetLibraryGrid() const { return m_pLibraryGrid; }
    // The grid shows the library list again after a change of it.
    void RebuildLibraryGrid();
    // Indexes the grid's rows at these indices in the background; kind comes back with the
    // end of the wait. False when nothing is waited for.
    bool IndexMediaLibraryItems(const std::vector<int>& indices, int kind, LibraryWaitPayload payload = {});
    const CLibraryIndexingWaiter& IndexingWaiter() const { return m_LibraryWaiter; }

    // ---- The preview and the drops onto the timeline ----
    ViewParts Parts() const;

signals:
    // The grid's selection changed: the library's preview and the commands follow it.
    void selectionChanged();
    // The library's records changed (added, gone, read again): the selection may stand on others.
    void itemsChanged();
    // The tiles that could join the edited timeline are to be marked, files just added among them.
    void timelineItemsToMark();
    // A project's files are in the library with their indexes: its timeline is to be opened.
    void projectTimelineReady(const QVL_TimeLine& timeline);
    // The indexing gave these records index files: the live timeline's clips of their files take them.
    void indexFilesFinished(const std::vector<int32_t>& ids);

private:
    void OnIndexationEnded();
    void LockForLibraryWait();
    void UpdateSearchField();
    // The MPEG-2 index item is offered while the library's first file is MPEG video.
    void UpdateIndexMpeg2Item();
    // The selected rows' files, in the grid's order.
    QStringList SelectedPaths() const;
    std::vector<int> AllRows() const;

    CWnd& m_window;
    CCommandTable& m_commands;
    CViewMenus& m_menus;
    const CViewControlSet& m_controlSet;
    CViewOptions& m_settings;
    const std::unique_ptr<CViewTools>& m_tools;
    const bool& m_bLargeInterface;
    CWorkspaceLayout& m_layout;
    Links m_links;
    LibraryControls m_controls;

    MediaLibraryList m_MediaLibraryItems;
    QPointer<CMediaLibraryCtrlThumbnails> m_pLibraryGrid;  // child of the library pane
    std::unique_ptr<ISkinSearchCtrlCB> m_pSearch;
    int m_nLibraryWaitKind = -1;              // the running indexing wait's kind, -1 when none
    bool m_bLibraryWaitSyncs = false;         // its end makes the timeline follow the library
    bool m_bLibraryWaitLocked = false;        // the workspace is locked while it runs
    std::vector<int32_t> m_LibraryWaitIds;    // the records a kind-3 wait indexes
    LibraryWaitPayload m_LibraryWaitPayload;  // what a kind-2 or kind-4 wait carries
    CLibraryIndexingWaiter m_LibraryWaiter;
    // Last, so it goes first of the members: its worker is joined and its reports dropped.
    CLibraryAdding m_LibraryAdding;
};
