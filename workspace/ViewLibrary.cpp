// The media library pane: the grid in control 1359's place, fed from the library list,
// filtered by the search field and switched by the two view buttons; its commands and context
// menu, the wait for its indexing, and what the library's concerns use of the view besides it.
#include "ViewLibrary.h"
#include "WorkspaceLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "CommandTable.h"
#include "LibraryTimeline.h"
#include "ViewMenus.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "ViewTools.h"
#include "app/FrameCommands.h"
#include "app/VantorelApp.h"
#include "app/ViewControls.h"
#include "controls/MenuCaption.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "controls/SkinSearchCtrl.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "medialib/LibraryIndexFiles.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"
#include "resources/BitmapResources.h"

namespace {

// The search field filters the grid's tiles.
class CLibrarySearchCallback final : public ISkinSearchCtrlCB {
public:
    explicit CLibrarySearchCallback(CMediaLibraryCtrlThumbnails* grid) : m_grid(grid) {}
    void OnSearchTextChanged(CSkinSearchCtrl*, const QString& text) override
    {
        if (m_grid)
            m_grid->SetFilter(text);
    }

private:
    QPointer<CMediaLibraryCtrlThumbnails> m_grid;
};

UINT IndexationFinishedMessage()
{
    static const UINT message = RegisterWindowMessage(QStringLiteral("WM_MEDIALIB_INDEXATION_FINISHED"));
    return message;
}

}  // namespace

CViewLibrary::CViewLibrary(CWnd& window, CCommandTable& commands, CViewMenus& menus, const CViewControlSet& controls,
                           CViewOptions& settings, CWorkspaceLayout& layout, const CViewOpenedFile& openedFile,
                           const std::unique_ptr<CViewTools>& tools, const bool& largeInterface, Links links)
    : m_window(window), m_commands(commands), m_menus(menus), m_controlSet(controls), m_settings(settings), m_tools(tools),
      m_bLargeInterface(largeInterface), m_layout(layout), m_links(std::move(links)),
      m_LibraryAdding(*this, window, openedFile, settings,
                      {m_links.loadFile, [this] { return m_settings.GetFilterProfile(); }, [this] { emit selectionChanged(); },
                       m_links.prepareWindowsMediaFile, [this] { UpdateIndexMpeg2Item(); }, [this] { emit timelineItemsToMark(); }})
{
}

CViewLibrary::ViewParts CViewLibrary::Parts() const
{
    return {m_window, m_controlSet, m_settings, [this] { return m_layout.GetLibraryPaneRect(); },
            [this](bool accepted) { m_layout.ShowLibraryDragHint(accepted); }};
}

CViewLibrary::~CViewLibrary()
{
    m_commands.Unbind(this);
    ClearMediaLibraryItems(m_MediaLibraryItems);
}

void CViewLibrary::CreateGrid()
{
    CWnd* pane = m_controls.pane;
    if (m_pLibraryGrid || !pane)
        return;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new CMediaLibraryCtrlThumbnails(pane);
    grid->setObjectName(QStringLiteral("MediaLibraryGrid"));
    // The pane holds the grid inside its skinned scroll bars.
    layout->addWidget(AttachSkinScrollBars(grid, IDB_SCROLLBAR));
    grid->SetNotifyWindow(m_window.GetSafeHwnd(), IDC_MEDIA_LIBRARY);
    grid->SetLargeUI(m_bLargeInterface);
    grid->m_onMoveRecord = [this](int32_t dragged, int32_t target, bool after) { MoveLibraryItem(dragged, target, after); };
    grid->m_onAddFiles = [this] { m_window.PostMessage(WM_COMMAND, ID_OPEN_MEDIA_FILE, 0); };
    grid->m_onDeleteSelected = [this] { m_window.PostMessage(WM_COMMAND, ID_LIBRARY_DELETE, 0); };
    grid->SetIndexingRuns(EngineIndexingRuns(m_settings.GetFilterProfile()));
    grid->SetAnalysisProfile(m_settings.GetFilterProfile());
    m_pLibraryGrid = grid;
    if (CSkinSearchCtrl* search = m_controls.search) {
        m_pSearch = std::make_unique<CLibrarySearchCallback>(grid);
        search->SetCallback(m_pSearch.get());
    }
    UpdateViewModeButtons();
    RebuildLibraryGrid();
    UpdateSearchField();
}

void CViewLibrary::RebuildLibraryGrid()
{
    CMediaLibraryCtrlThumbnails* grid = m_pLibraryGrid;
    if (!grid)
        return;
    grid->SetLargeUI(m_bLargeInterface);
    std::vector<MediaLibraryItem*> rows;
    for (MediaLibraryItem* record : m_MediaLibraryItems)
        if (record->m_bEnabled)  // not the other camera of a pair
            rows.push_back(record);
    // The frames stay cached: a rebuilt row shows its strip at once.
    grid->RebuildItems(rows);
    UpdateIndexMpeg2Item();
}

void CViewLibrary::UpdateIndexMpeg2Item()
{
    const bool mpeg = !m_MediaLibraryItems.empty() && m_MediaLibraryItems.front()->m_MediaInfo.IsMPEGVideoFile();
    m_menus.EnableIndexMPEG2Item(mpeg);
}

void CViewLibrary::SetLibraryItemAnalysis(const QString& path, const CMediaTypeChecker& analysis)
{
    MediaLibraryItem* record = FindLibraryItemByName(m_MediaLibraryItems, path);
    if (!record)
        return;
    // An analysis made without the record's index does not replace the one made with it.
    const QString index = record->GetIndexFile();
    if (!index.isEmpty() && record->m_MediaInfo.Result().m_strIndexFile == index &&
        analysis.Result().m_strIndexFile != index)
        return;
    record->m_MediaInfo = analysis;
    RebuildLibraryGrid();
}

std::vector<int> CViewLibrary::AllRows() const
{
    std::vector<int> all(m_pLibraryGrid ? static_cast<size_t>(m_pLibraryGrid->GetItemCount()) : 0);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    return all;
}

void CViewLibrary::IndexAllLibraryItems()
{
    if (m_MediaLibraryItems.empty() || !m_pLibraryGrid)
        return;
    const CMediaTypeChecker& first = m_MediaLibraryItems.front()->m_MediaInfo;
    if (!first.IsMPEGVideoFile() && !first.IsMPAFile())
        return;
    IndexMediaLibraryItems(AllRows(), 3);
}

bool CViewLibrary::IndexMediaLibraryItems(const std::vector<int>& indices, int kind, LibraryWaitPayload payload)
{
    CMediaLibraryCtrlThumbnails* grid = m_pLibraryGrid;
    if (!grid)
        return false;
    const auto idsOf = [grid](const std::vector<int>& list) {
        std::vector<int32_t> ids;
        for (int index : list)
            if (const MediaLibraryItem* record = grid->GetLibraryItemAt(index))
                ids.push_back(record->m_nId);
        return ids;
    };
    if (m_LibraryWaiter.IsRunning()) {
        // One wait at a time: the new files join the running one. Whatever that wait was
        // started for, it takes on the synchronised rebuild, so that the timeline still follows
        // the library at its end.
        if (kind == 1) {
            m_bLibraryWaitSyncs = true;
            LockForLibraryWait();
        }
        std::vector<int> rest;
        grid->GetItemsNotIndexing(indices, rest);
        if (!rest.empty()) {
            if (m_nLibraryWaitKind == 3)
                for (int32_t id : idsOf(rest))
                    m_LibraryWaitIds.push_back(id);
            grid->IndexItems(rest);
        }
        return false;
    }
    // A wait for nothing has nothing to do at its end for these kinds: none is started, and
    // the caller carries a project's timeline on at once.
    if (!grid->IndexItems(indices) && (kind == 0 || kind == 2 || kind == 3))
        return false;
    m_nLibraryWaitKind = kind;
    m_bLibraryWaitSyncs = kind == 1;
    m_LibraryWaitIds = kind == 3 ? idsOf(indices) : std::vector<int32_t>();
    m_LibraryWaitPayload = std::move(payload);
    if (kind == 1 || kind == 4)
        LockForLibraryWait();
    // The grid says when its last job has ended; a close before that cancels the jobs.
    QPointer<CMediaLibraryCtrlThumbnails> guarded = grid;
    m_LibraryWaiter.Start([this, guarded] {
        m_nLibraryWaitKind = -1;
        m_bLibraryWaitSyncs = false;
        if (std::exchange(m_bLibraryWaitLocked, false))
            m_menus.RestoreAllControls();
        m_LibraryWaitIds.clear();
        m_LibraryWaitPayload = {};
        ForgetWaitingLibraryDrops(*this);
        if (guarded)
            guarded->CancelIndexing();
    });
    if (grid->IsIndexationFinished()) {
        // Nothing was queued: answered at once, as the grid would have.
        m_window.PostMessage(IndexationFinishedMessage(), static_cast<WPARAM>(kind), 1);
    }
    return true;
}

void CViewLibrary::LockForLibraryWait()
{
    // A drop or a synchronised rebuild waits with the workspace locked: nothing may change the
    // timeline under it. Once: a second lock would take the locked states for the ones to restore.
    if (!std::exchange(m_bLibraryWaitLocked, true))
        m_menus.DisableAllControls();
}

void CViewLibrary::StopIndexingWait(int timeoutMs, std::function<void(bool stopped)> then)
{
    m_LibraryWaiter.WhenStopped(timeoutMs, std::move(then));
}

void CViewLibrary::OnIndexationEnded()
{
    CMediaLibraryCtrlThumbnails* grid = m_pLibraryGrid;
    // Files joined the indexing since the notice was sent: their end brings another.
    if (!m_LibraryWaiter.IsRunning() || (grid && !grid->IsIndexationFinished()))
        return;
    m_LibraryWaiter.Finish();
    const int kind = std::exchange(m_nLibraryWaitKind, -1);
    const bool sync = std::exchange(m_bLibraryWaitSyncs, false);
    const std::vector<int32_t> ids = std::exchange(m_LibraryWaitIds, {});
    const LibraryWaitPayload payload = std::exchange(m_LibraryWaitPayload, {});
    if (grid)
        grid->StopProgressThread();
    // The lock of a waiting drop or rebuild ends with the wait.
    if (std::exchange(m_bLibraryWaitLocked, false))
        m_menus.RestoreAllControls();
    switch (kind) {
    case 2:
        if (payload.timeline)
            emit projectTimelineReady(*payload.timeline);
        break;
    case 3:
        emit indexFilesFinished(ids);
        break;
    default:
        break;
    }
    // After what the wait was for: the files added meanwhile join the timeline it opened.
    if (sync)
        SyncTimelineWithLibrary(*this);
    // Drops that came while the wait ran land now, whatever the wait was for.
    LandWaitingLibraryDrops(*this);
}

bool CViewLibrary::OnLibraryMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    static const UINT control = RegisterWindowMessage(QStringLiteral("WM_MEDIA_LIBRARY_CTRL"));
    if (message == control) {
        switch (wParam) {
        case CMediaLibraryCtrlThumbnails::NotifyContextMenu:
            ShowContextMenu();
            break;
        case CMediaLibraryCtrlThumbnails::NotifyItems:
            // The pane's controls first, then the selection as it stands among the records.
            UpdateSearchField();
            UpdateIndexMpeg2Item();
            emit itemsChanged();
            m_LibraryAdding.OnLibraryAnalysed();
            break;
        case CMediaLibraryCtrlThumbnails::NotifySelection:
            // The selection changes what the library's commands can do.
            UpdateIndexMpeg2Item();
            emit selectionChanged();
            break;
        case CMediaLibraryCtrlThumbnails::NotifyIndexationFinished:
            m_LibraryAdding.OnLibraryAnalysed();
            OnIndexationEnded();
            break;
        default:
            break;
        }
        *result = 0;
        return true;
    }
    if (message != IndexationFinishedMessage())
        return false;
    if (lParam == 1)
        OnIndexationEnded();
    (void)wParam;
    *result = 1;
    return true;
}

void CViewLibrary::UpdateSearchField()
{
    // Nothing to search in an empty library; disabling the field ends its search.
    if (CSkinSearchCtrl* search = m_controls.search)
        search->EnableWindow(m_pLibraryGrid && m_pLibraryGrid->GetItemCount() > 0);
}

void CViewLibrary::BindCommands()
{
    const auto bind = [this](UINT id, CCommandTable::Handler handler) { m_commands.Bind(this, id, std::move(handler)); };
    bind(ID_INDEX_LIBRARY_MPEG2, [this] { IndexAllLibraryItems(); });
    bind(ID_INDEX_MPEG_FOLDER, [this] { IndexMpegFilesInFolder(); });
    bind(ID_LIBRARY_CLOSE, [this] { m_window.PostMessage(WM_COMMAND, ID_FILE_CLOSE_MEDIA, 0); });
    // The grid's own Ctrl+A: the rows the search leaves shown; a hidden row stays out of what
    // the selection's commands take.
    bind(ID_LIBRARY_SELECT_ALL, [this] {
        if (m_pLibraryGrid)
            m_pLibraryGrid->PreTranslateKey(Qt::Key_A, Qt::ControlModifier);
    });
    bind(ID_LIBRARY_BROWSE_FILE, [this] {
        for (const QString& path : SelectedPaths())
            m_tools->ShowInFileManager(path);
    });
    bind(ID_LIBRARY_COPY_TO_CLIPBOARD, [this] {
        const QStringList paths = SelectedPaths();
        if (!paths.isEmpty())
            QApplication::clipboard()->setText(paths.join(QStringLiteral("\r\n")));
    });
    bind(ID_LIBRARY_INDEX_MPEG, [this] {
        if (!m_pLibraryGrid)
            return;
        std::vector<int> indices;
        for (int i = 0; i < m_pLibraryGrid->GetItemCount(); ++i)
            if (const MediaLibraryItem* record = m_pLibraryGrid->GetLibraryItemAt(i); record && record->m_bSelected)
                indices.push_back(i);
        IndexMediaLibraryItems(indices, 3);
    });
    // The add's: the open dialog of the add button, Input and the pane's menu.
    m_LibraryAdding.BindCommands(m_commands);
}

QStringList CViewLibrary::SelectedPaths() const
{
    QStringList paths;
    if (!m_pLibraryGrid)
        return paths;
    std::vector<int> positions;
    m_pLibraryGrid->GetSelectedItems(positions);
    for (int position : positions)
        if (const MediaLibraryItem* record = m_pLibraryGrid->GetLibraryItem(position))
            paths << record->m_strPath;
    return paths;
}

void CViewLibrary::ShowContextMenu()
{
    CMediaLibraryCtrlThumbnails* grid = m_pLibraryGrid;
    if (!grid)
        return;
    std::vector<int> selected;
    grid->GetSelectedItems(selected);
    const bool any = !selected.empty();
    const bool empty = grid->GetItemCount() == 0;
    const MediaLibraryItem* first = any ? grid->GetLibraryItem(selected.front()) : nullptr;
    const ViewSettings& options = m_settings.Get();
    const bool indexable = first && ((first->m_MediaInfo.IsMPEGVideoFile() && options.IndexMPEG) ||
                                     (first->m_MediaInfo.IsMPAFile() && options.IndexMPA));
    struct Item {
        UINT id;
        const char* key;
        const char* text;
        bool enabled;
    };
    const Item items[] = {
        {ID_LIBRARY_OPEN_MEDIA_FILE, "spl_add_media_file", "Open Media File...", true},
        {ID_LIBRARY_DELETE, "spl_delete_selected_items", "Delete Selected Items", any},
        {ID_LIBRARY_BROWSE_FILE, "spl_browse_file", "Browse File", any},
        {ID_LIBRARY_COPY_TO_CLIPBOARD, "spl_copy_to_clipboard", "Copy to Clipboard", any},
        {ID_LIBRARY_LINK_SECOND_CAMERA, "spl_link_video_file_as_second_camera", "Link Video File as Second Camera", any},
        {ID_LIBRARY_SELECT_ALL, "spl_select_all", "Select All", !empty},
        {ID_LIBRARY_INDEX_MPEG, "spl_index_mpeg_files", "Index MPEG File(s)", indexable},
        {ID_LIBRARY_CLOSE, "spl_close", "Close", !empty},
    };
    QMenu menu;
    for (const Item& item : items) {
        if (item.id == ID_LIBRARY_SELECT_ALL || item.id == ID_LIBRARY_CLOSE)
            menu.addSeparator();
        QAction* action = menu.addAction(MenuCaption(GetLanguageString(QString::fromLatin1(item.key), QString::fromLatin1(item.text))));
        SetActionCommandId(action, item.id);
        action->setEnabled(item.enabled);
    }
    TrackPopupMenu(&menu, QCursor::pos(), &m_window);
}

void CViewLibrary::MoveLibraryItem(int32_t draggedId, int32_t targetId, bool after)
{
    MediaLibraryItem* dragged = FindLibraryItemById(m_MediaLibraryItems, draggedId);
    MediaLibraryItem* target = FindLibraryItemById(m_MediaLibraryItems, targetId);
    if (!dragged || !target || dragged == target)
        return;
    m_MediaLibraryItems.remove(dragged);
    auto it = std::find(m_MediaLibraryItems.begin(), m_MediaLibraryItems.end(), target);
    if (after)
        ++it;
    m_MediaLibraryItems.insert(it, dragged);
    if (m_pLibraryGrid)
        m_pLibraryGrid->ReorderFromView(m_MediaLibraryItems);
    FollowLibraryOrder(*this);
}

void CViewLibrary::UpdateViewModeButtons()
{
    const bool extended = m_settings.Get().DisplayExtendedPlaylist1 != 0;
    if (m_controls.extendedView)
        m_controls.extendedView->SetCheck(extended ? BST_CHECKED : BST_UNCHECKED);
    if (m_controls.simpleView)
        m_controls.simpleView->SetCheck(extended ? BST_UNCHECKED : BST_CHECKED);
    if (m_pLibraryGrid)
        m_pLibraryGrid->SetListMode(!extended);
}

// ---- Tools > Index MPEG Files in a Folder ----

namespace {

// The settings value of the folder last indexed: the product name and the value's name run
// together under the publisher's key.
QString InitialPathValue()
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromUtf16(kProductKey) + QStringLiteral("IndexMPEGFilesInitialPath");
}

}  // namespace

void CViewLibrary::IndexMpegFilesInFolder()
{
    QString last;
    g_SettingsStore.GetString(InitialPathValue(), &last);
    const CBrowseFolderParams params(&m_window, QFileInfo(last).path(), Lang("spl_wr_choose_media_folder", "Choose folder containing media"),
                                     Lang("spl_err_invalid_folder", "Invalid folder specified!"));
    QString folder;
    if (BrowseForFolder(params, folder, true) != 1 || folder.isEmpty())
        return;
    g_SettingsStore.SetString(InitialPathValue(), folder);
    const QStringList files = CollectFilesToIndex(FindFilesInFolder(folder, QString::fromLatin1(kIndexFolderMasks)));
    if (files.isEmpty()) {
        CDlgOK box(&m_window);
        box.m_strMessageText = Lang("spl_no_file_for_index_found", "No new files for indexing found!");
        box.m_strCaption = QString::fromUtf16(kProductShortName);
        box.DoModal();
        return;
    }
    m_links.runIndexingTasks(files);
}
