#pragma once
// The view's part for the media library: the records, the grid that shows them in the library
// pane, the search field and the view buttons over it, the grid's context menu and commands, the
// wait for its indexing, the add of files and the preview's timer. The library's concerns (its
// commands, the opens through it, its preview, its drops onto the timeline) reach it as
// ILibraryHost, ILibraryTimelineHost and ILibraryPreviewHost.
//
// Threads: UI thread only.
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "LibraryAdding.h"
#include "LibraryIndexingWaiter.h"
#include "LibraryPreviewHost.h"
#include "LibraryTimelineHost.h"
#include "ViewLibraryAddHost.h"
#include "WorkspaceControls.h"

class CCommandTable;
class CMediaTypeChecker;
class CViewControlSet;
class CViewMenus;
class CViewOptions;
class CViewTools;
class ISkinSearchCtrlCB;
class IViewAccess;
class IWorkspaceParts;

class CViewLibrary final : public ILibraryTimelineHost, public ILibraryPreviewHost {
public:
    // What the library reaches of the view's other concerns, each where it is today.
    struct Links {
        // The library pane's place in the view, and the hint over the timeline for a drag.
        std::function<QRect()> paneRect;
        std::function<void(bool accepted)> dragHint;
        std::function<void()> storeSettings;
        std::function<QString()> filterProfile;
    };
    // window is the view's: the grid's notices, the commands it posts and the preview's timer go
    // to it.
    CViewLibrary(CWnd& window, CCommandTable& commands, CViewMenus& menus, const CViewControlSet& controls,
                 CViewOptions& settings, IViewAccess& access, const std::unique_ptr<CViewTools>& tools,
                 const bool& largeInterface, IWorkspaceParts& parts, Links links);
    ~CViewLibrary();
    CViewLibrary(const CViewLibrary&) = delete;
    CViewLibrary& operator=(const CViewLibrary&) = delete;

    void SetParts(IWorkspaceParts& parts);
    void SetControls(const LibraryControls& controls) { m_controls = controls; }
    // The grid in the library pane, fed from the list; once.
    void CreateGrid();
    void BindCommands();

    // ---- The grid ----
    void MoveLibraryItem(int32_t draggedId, int32_t targetId, bool after);
    void OnSearchTextChanged(const QString& text);
    // The view buttons and the grid's mode from the stored option.
    void UpdateViewModeButtons();
    bool IsFirstLibraryItemMpegVideo() const;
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

    // ---- Adding files ----
    // The timeline's add window: the open dialog, one file per add (the add command without the log).
    void MediaLibraryOpenFiles() { m_LibraryAdding.AddFilesFromDialog(false); }
    // The frame's pending files (a drop, a second start): a project opens, media joins the library.
    void OnFilesPending() { m_LibraryAdding.OnFilesPending(); }
    CLibraryAdding& LibraryAdding() { return m_LibraryAdding; }
    bool IsAddingToLibrary() const { return m_LibraryAdding.IsAddingToLibrary(); }

    // ---- ILibraryHost ----
    CWnd* LibraryWindow() override { return &m_window; }
    MediaLibraryList& GetLibraryItems() override { return m_MediaLibraryItems; }
    const MediaLibraryList& GetLibraryItems() const { return m_MediaLibraryItems; }
    CMediaLibraryCtrlThumbnails* GetLibraryGrid() const override { return m_pLibraryGrid; }
    void RebuildLibraryGrid() override;
    bool IndexMediaLibraryItems(const std::vector<int>& indices, int kind, LibraryWaitPayload payload = {}) override;
    bool IsLibraryIndexingWaiterRunning() const override { return m_LibraryWaiter.IsRunning(); }
    void StoreSettings() override { m_links.storeSettings(); }

    // ---- ILibraryTimelineHost ----
    QWidget* GetSliderWindow() const override;
    QRect GetLibraryPaneRect() const override { return m_links.paneRect(); }
    void ShowLibraryDragHint(bool accepted) override { m_links.dragHint(accepted); }
    IQVLSliderCtrl* GetSlider() const override;
    const ViewSettings& GetSettings() const override;

    // ---- ILibraryPreviewHost ----
    // The preview's timer is the view's timer 6: the view hands its ticks to the preview.
    void StartLibraryPreviewTimer(UINT ms) override;
    void StopLibraryPreviewTimer() override;
    CSimpleSlider* GetVolumeSlider() const override;
    QString GetFilterProfile() const override { return m_links.filterProfile(); }

private:
    void OnIndexationEnded();
    void UpdateSearchField();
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
    IWorkspaceParts* m_pParts;
    Links m_links;
    LibraryControls m_controls;

    MediaLibraryList m_MediaLibraryItems;
    QPointer<CMediaLibraryCtrlThumbnails> m_pLibraryGrid;  // child of the library pane
    std::unique_ptr<ISkinSearchCtrlCB> m_pSearch;
    int m_nLibraryWaitKind = -1;              // the running indexing wait's kind, -1 when none
    std::vector<int32_t> m_LibraryWaitIds;    // the records a kind-3 wait indexes
    LibraryWaitPayload m_LibraryWaitPayload;  // what a kind-2 or kind-4 wait carries
    CLibraryIndexingWaiter m_LibraryWaiter;
    CViewLibraryAddHost m_LibraryAddHost;
    // Last, so it goes first of the members: its worker is joined and its reports dropped.
    CLibraryAdding m_LibraryAdding;
};
