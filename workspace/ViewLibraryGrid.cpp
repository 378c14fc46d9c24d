// The view's side of the media library pane: the grid in control 1359's place, fed from the
// library list, filtered by the search field and switched by the two view buttons.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "LibraryTimeline.h"
#include "VantorelAppView.h"
#include "app/ViewControls.h"
#include "app/FrameCommands.h"
#include "controls/MenuCaption.h"
#include "controls/SkinButton.h"
#include "controls/SkinSearchCtrl.h"
#include "core/XMLLangTable.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"

namespace {

// Hands the search field's text changes to the view. The field gets only a bare pointer to this
// object, so CreateLibraryGrid keeps it alive in m_pLibrarySearch; the view is held by reference
// and must outlive it.
class CLibrarySearchCallback final : public ISkinSearchCtrlCB {
public:
    explicit CLibrarySearchCallback(CVantorelAppView& view) : m_view(view) {}
    void OnSearchTextChanged(CSkinSearchCtrl*, const QString& text) override { m_view.OnSearchTextChanged(text); }

private:
    CVantorelAppView& m_view;
};

}  // namespace

// Builds the grid once its pane exists; a second call, or one without the pane, changes nothing.
// m_pLibraryGrid has to be set before the three update calls at the end, since each of them works
// through that member.
void CVantorelAppView::CreateLibraryGrid()
{
    CWnd* pane = GetControl(IDC_MEDIA_LIBRARY);
    if (m_pLibraryGrid || !pane)
        return;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new CMediaLibraryCtrlThumbnails(pane);
    grid->setObjectName(QStringLiteral("MediaLibraryGrid"));
    layout->addWidget(grid);
    grid->SetNotifyWindow(GetSafeHwnd(), IDC_MEDIA_LIBRARY);
    grid->SetLargeUI(m_bLargeInterface);
    grid->m_onMoveRecord = [this](int32_t dragged, int32_t target, bool after) { MoveLibraryItem(dragged, target, after); };
    // Posted, not called: the command runs from the message loop after the grid's own handler has
    // returned. The same holds for the delete below.
    grid->m_onAddFiles = [this] { PostMessage(WM_COMMAND, ID_OPEN_MEDIA_FILE, 0); };
    grid->m_onDeleteSelected = [this] { PostMessage(WM_COMMAND, ID_LIBRARY_DELETE, 0); };
    grid->SetIndexingRuns(EngineIndexingRuns(GetFilterProfile()));
    grid->SetAnalysisProfile(GetFilterProfile());
    m_pLibraryGrid = grid;
    // The cast gives null for a missing control as well as for one of another class, so the grid
    // also comes up without a search field.
    if (auto* search = qobject_cast<CSkinSearchCtrl*>(GetControl(IDC_SEARCH_FIELD))) {
        m_pLibrarySearch = std::make_unique<CLibrarySearchCallback>(*this);
        search->SetCallback(m_pLibrarySearch.get());
    }
    UpdateLibraryViewModeButtons();
    RebuildLibraryGrid();
    UpdateLibrarySearchField();
}

// Gives the grid the enabled records in list order, so rows and list positions can differ: with A,
// B, C and B disabled, C is the second row but the third record.
void CVantorelAppView::RebuildLibraryGrid()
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
    m_Menus.EnableIndexMPEG2Item(IsFirstLibraryItemMpegVideo());
}

void CVantorelAppView::SetLibraryItemAnalysis(const QString& path, const CMediaTypeChecker& analysis)
{
    MediaLibraryItem* record = FindLibraryItemByName(m_MediaLibraryItems, path);
    if (!record)
        return;
    // An analysis made without the record's index does not replace the one made with it.
    const QString index = record->GetIndexFile();
    // Example: the record's index is a.idx and its stored analysis was made with a.idx. A new
    // analysis naming no index is dropped, one naming a.idx is stored. If the stored analysis was
    // not made with the record's present index, any new one is taken.
    if (!index.isEmpty() && record->m_MediaInfo.Result().m_strIndexFile == index &&
        analysis.Result().m_strIndexFile != index)
        return;
    record->m_MediaInfo = analysis;
    RebuildLibraryGrid();
}

bool CVantorelAppView::IsFirstLibraryItemMpegVideo() const
{
    return !m_MediaLibraryItems.empty() && m_MediaLibraryItems.front()->m_MediaInfo.IsMPEGVideoFile();
}

// Indexes all the grid's rows as a kind 3 wait. The first record alone decides whether anything
// runs: if it is neither kind of MPEG file tested here, nothing is indexed, whatever stands after
// it.
void CVantorelAppView::IndexAllLibraryItems()
{
    if (m_MediaLibraryItems.empty() || !m_pLibraryGrid)
        return;
    const CMediaTypeChecker& first = m_MediaLibraryItems.front()->m_MediaInfo;
    if (!first.IsMPEGVideoFile() && !first.IsMPAFile())
        return;
    std::vector<int> all(m_pLibraryGrid->GetItemCount());
    for (int i = 0; i < static_cast<int>(all.size()); ++i)
        all[i] = i;
    IndexMediaLibraryItems(all, 3);
}

// Starts the single background wait or adds rows to the running one. At the end kind 1 syncs the
// timeline, 2 applies the payload's timeline, 3 passes on the indexed ids, and 4 just unlocks.
// False means no new wait began, even if rows joined the running one; the payload is then
// discarded.
bool CVantorelAppView::IndexMediaLibraryItems(const std::vector<int>& indices, int kind, LibraryWaitPayload payload)
{
    CMediaLibraryCtrlThumbnails* grid = m_pLibraryGrid;
    if (!grid)
        return false;
    // Records are remembered by id because rows can shift while the indexing runs, for instance
    // when a record is moved. Rows without a record are skipped.
    const auto idsOf = [grid](const std::vector<int>& list) {
        std::vector<int32_t> ids;
        for (int index : list)
            if (const MediaLibraryItem* record = grid->GetLibraryItemAt(index))
                ids.push_back(record->m_nId);
        return ids;
    };
    if (m_LibraryWaiter.IsRunning()) {
        // One wait at a time: the new files join the running one. A plain wait takes on the
        // synchronised rebuild, so that the timeline still follows the library at its end.
        if (kind == 1 && m_nLibraryWaitKind == 0) {
            // Kind and lock change together: the end of a kind 1 wait restores the controls that
            // are disabled here.
            m_nLibraryWaitKind = 1;
            m_Menus.DisableAllControls();
        }
        std::vector<int> rest;
        grid->GetItemsNotIndexing(indices, rest);
        if (!rest.empty()) {
            // Only a kind 3 wait reports ids at its end, so only there must the joining rows be
            // noted.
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
    // Kind, ids and payload are in place before the waiter starts, because both ways out of the
    // wait read and clear them: the stop callback below and OnLibraryIndexationEnded.
    m_nLibraryWaitKind = kind;
    m_LibraryWaitIds = kind == 3 ? idsOf(indices) : std::vector<int32_t>();
    m_LibraryWaitPayload = std::move(payload);
    // A drop or a synchronised rebuild waits with the workspace locked: nothing may change
    // the timeline under it.
    if (kind == 1 || kind == 4)
        m_Menus.DisableAllControls();
    // The grid says when its last job has ended; a close before that cancels the jobs.
    QPointer<CMediaLibraryCtrlThumbnails> guarded = grid;
    // The callback undoes the start when the wait is stopped early. The grid may be gone by then,
    // which the QPointer shows as null.
    StartLibraryIndexingWaiter([this, guarded] {
        // The kind is read when the callback runs, not captured, because a kind 0 wait may have
        // become a locked kind 1 in the meantime.
        if (const int stopped = std::exchange(m_nLibraryWaitKind, -1); stopped == 1 || stopped == 4)
            m_Menus.RestoreAllControls();
        m_LibraryWaitIds.clear();
        m_LibraryWaitPayload = {};
        ForgetWaitingLibraryDrops(*this);
        if (guarded)
            guarded->CancelIndexing();
    });
    if (grid->IsIndexationFinished()) {
        // Nothing was queued: answered at once, as the grid would have.
        static const UINT done = RegisterWindowMessage(QStringLiteral("WM_MEDIALIB_INDEXATION_FINISHED"));
        // OnLibraryMessage ends the wait only for an lParam of 1. Posting lets this call return
        // true before the end is handled.
        PostMessage(done, static_cast<WPARAM>(kind), 1);
    }
    return true;
}

// Closes the wait and does what its kind asks for. Both the grid's notice and the posted message
// lead here, so a call with no wait running has to be harmless and returns at once.
void CVantorelAppView::OnLibraryIndexationEnded()
{
    CMediaLibraryCtrlThumbnails* grid = m_pLibraryGrid;
    // Files joined the indexing since the notice was sent: their end brings another.
    if (!m_LibraryWaiter.IsRunning() || (grid && !grid->IsIndexationFinished()))
        return;
    m_LibraryWaiter.Finish();
    // The members are emptied before any follow-up runs, so a wait started by a follow-up does not
    // have its own values cleared here.
    const int kind = std::exchange(m_nLibraryWaitKind, -1);
    const std::vector<int32_t> ids = std::exchange(m_LibraryWaitIds, {});
    const LibraryWaitPayload payload = std::exchange(m_LibraryWaitPayload, {});
    if (grid)
        grid->StopProgressThread();
    switch (kind) {
    case 1:
        m_Menus.RestoreAllControls();
        SyncTimelineWithLibrary(*this);
        break;
    case 4:
        // The modal lock of a waiting drop ends with the wait.
        m_Menus.RestoreAllControls();
        break;
    case 2:
        if (payload.timeline)
            m_pParts->ApplyProjectTimeline(*payload.timeline);
        break;
    case 3:
        m_pParts->ApplyFinishedIndexFiles(ids);
        break;
    default:
        break;
    }
    // Drops that came while the wait ran land now, whatever the wait was for.
    LandWaitingLibraryDrops(*this);
}

// Handles two registered messages: the grid's notices, with the code in wParam, and the end of
// indexing. Sender and receiver agree on the numbers through the message text. *result is written
// only when true is returned.
bool CVantorelAppView::OnLibraryMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    static const UINT control = RegisterWindowMessage(QStringLiteral("WM_MEDIA_LIBRARY_CTRL"));
    static const UINT finished = RegisterWindowMessage(QStringLiteral("WM_MEDIALIB_INDEXATION_FINISHED"));
    if (message == control) {
        switch (wParam) {
        case CMediaLibraryCtrlThumbnails::NotifyContextMenu:
            ShowLibraryContextMenu();
            break;
        case CMediaLibraryCtrlThumbnails::NotifyItems:
            UpdateLibrarySearchField();
            [[fallthrough]];
        case CMediaLibraryCtrlThumbnails::NotifySelection:
            // Selection and items change what the library's commands can do.
            m_Menus.EnableIndexMPEG2Item(IsFirstLibraryItemMpegVideo());
            // The items notice also gets here by falling through, and it must not be passed on as
            // a change of selection.
            if (wParam == CMediaLibraryCtrlThumbnails::NotifySelection)
                m_pParts->OnLibrarySelectionChanged();
            break;
        case CMediaLibraryCtrlThumbnails::NotifyIndexationFinished:
            OnLibraryIndexationEnded();
            break;
        default:
            break;
        }
        *result = 0;
        return true;
    }
    if (message != finished)
        return false;
    // The message counts as handled whatever lParam holds, but only 1 ends the wait.
    if (lParam == 1)
        OnLibraryIndexationEnded();
    (void)wParam;
    *result = 1;
    return true;
}

void CVantorelAppView::UpdateLibrarySearchField()
{
    // Nothing to search in an empty library.
    if (CWnd* search = GetControl(IDC_SEARCH_FIELD))
        search->setEnabled(m_pLibraryGrid && m_pLibraryGrid->GetItemCount() > 0);
}

// The handlers that use the grid read m_pLibraryGrid when they run, so the commands can be bound
// before the grid exists.
void CVantorelAppView::BindLibraryCommands()
{
    const auto bind = [this](UINT id, CCommandTable::Handler handler) { m_Commands.Bind(this, id, std::move(handler)); };
    bind(ID_INDEX_LIBRARY_MPEG2, [this] { IndexAllLibraryItems(); });
    bind(ID_INDEX_MPEG_FOLDER, [this] { IndexMpegFilesInFolder(); });
    bind(ID_LIBRARY_OPEN_MEDIA_FILE, [this] { PostMessage(WM_COMMAND, ID_OPEN_MEDIA_FILE, 0); });
    bind(ID_LIBRARY_CLOSE, [this] { PostMessage(WM_COMMAND, ID_FILE_CLOSE_MEDIA, 0); });
    bind(ID_LIBRARY_SELECT_ALL, [this] {
        if (!m_pLibraryGrid)
            return;
        std::vector<int> all(static_cast<size_t>(m_pLibraryGrid->GetItemCount()));
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<int>(i);
        m_pLibraryGrid->SelectIndices(all);
        m_pLibraryGrid->viewport()->update();
    });
    bind(ID_LIBRARY_BROWSE_FILE, [this] {
        for (const QString& path : SelectedLibraryPaths())
            m_pTools->ShowInFileManager(path);
    });
    bind(ID_LIBRARY_COPY_TO_CLIPBOARD, [this] {
        const QStringList paths = SelectedLibraryPaths();
        // With nothing selected the clipboard keeps its content. Otherwise the paths are separated
        // by CR LF, with none after the last.
        if (!paths.isEmpty())
            QApplication::clipboard()->setText(paths.join(QStringLiteral("\r\n")));
    });
    bind(ID_LIBRARY_INDEX_MPEG, [this] {
        if (!m_pLibraryGrid)
            return;
        std::vector<int> indices;
        // These are row indices, read with GetLibraryItemAt as IndexMediaLibraryItems does. The
        // positions from GetSelectedItems go with GetLibraryItem instead; keep the two pairs
        // apart.
        for (int i = 0; i < m_pLibraryGrid->GetItemCount(); ++i)
            if (const MediaLibraryItem* record = m_pLibraryGrid->GetLibraryItemAt(i); record && record->m_bSelected)
                indices.push_back(i);
        IndexMediaLibraryItems(indices, 3);
    });
}

// Returns an empty list without a grid, and leaves out positions that have no record.
QStringList CVantorelAppView::SelectedLibraryPaths() const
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

// The menu is built anew each time, so its captions and enabled states match the moment it opens.
void CVantorelAppView::ShowLibraryContextMenu()
{
    CMediaLibraryCtrlThumbnails* grid = m_pLibraryGrid;
    if (!grid)
        return;
    std::vector<int> selected;
    grid->GetSelectedItems(selected);
    const bool any = !selected.empty();
    const bool empty = grid->GetItemCount() == 0;
    const MediaLibraryItem* first = any ? grid->GetLibraryItem(selected.front()) : nullptr;
    // Judged by the first selected record alone: its file type and the option for that type must
    // both hold. An MPEG video that is not also an MPA file stays disabled while IndexMPEG is off,
    // even with IndexMPA on.
    const bool indexable = first && ((first->m_MediaInfo.IsMPEGVideoFile() && m_Options.Get().IndexMPEG) ||
                                     (first->m_MediaInfo.IsMPAFile() && m_Options.Get().IndexMPA));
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
        {ID_LIBRARY_SELECT_ALL, "spl_select_all", "Select All", !empty},
        {ID_LIBRARY_INDEX_MPEG, "spl_index_mpeg_files", "Index MPEG File(s)", indexable},
        {ID_LIBRARY_CLOSE, "spl_close", "Close", !empty},
    };
    QMenu menu;
    for (const Item& item : items) {
        // Splits the menu into three groups: the four file items, then Select All with the
        // indexing item, then Close.
        if (item.id == ID_LIBRARY_SELECT_ALL || item.id == ID_LIBRARY_CLOSE)
            menu.addSeparator();
        QAction* action = menu.addAction(MenuCaption(GetLanguageString(QString::fromLatin1(item.key), QString::fromLatin1(item.text))));
        SetActionCommandId(action, item.id);
        action->setEnabled(item.enabled);
    }
    TrackPopupMenu(&menu, QCursor::pos(), this);
}

// Moves a record next to another, then has the grid and the timeline follow the new order. Unknown
// ids and a drop of a record on itself change nothing. From A, B, C, moving A after C gives B, C,
// A; moving it before C gives B, A, C.
void CVantorelAppView::MoveLibraryItem(int32_t draggedId, int32_t targetId, bool after)
{
    MediaLibraryItem* dragged = FindLibraryItemById(m_MediaLibraryItems, draggedId);
    MediaLibraryItem* target = FindLibraryItemById(m_MediaLibraryItems, targetId);
    if (!dragged || !target || dragged == target)
        return;
    m_MediaLibraryItems.remove(dragged);
    // Looked up after the removal, so the position belongs to the shortened list. The target is
    // known to be in it, so stepping past it is valid; past the last record the insert appends.
    auto it = std::find(m_MediaLibraryItems.begin(), m_MediaLibraryItems.end(), target);
    if (after)
        ++it;
    m_MediaLibraryItems.insert(it, dragged);
    if (m_pLibraryGrid)
        m_pLibraryGrid->ReorderFromView(m_MediaLibraryItems);
    FollowLibraryOrder(*this);
}

// Called by CLibrarySearchCallback. The filter is applied in the grid alone; the library list
// keeps its records.
void CVantorelAppView::OnSearchTextChanged(const QString& text)
{
    if (m_pLibraryGrid)
        m_pLibraryGrid->SetFilter(text);
}

// Sets both buttons and the grid from one stored option, so they agree. A nonzero option checks
// the extended button and turns list mode off. With zero, the simple button's comparison is false
// == false, so that one is checked, and list mode is on.
void CVantorelAppView::UpdateLibraryViewModeButtons()
{
    const bool extended = m_Options.Get().DisplayExtendedPlaylist1 != 0;
    for (int view : {IDC_LIBRARY_EXTENDED_VIEW, IDC_LIBRARY_SIMPLE_VIEW})
        if (auto* check = qobject_cast<CSkinCheckButton*>(GetControl(view)))
            check->SetCheck((view == IDC_LIBRARY_EXTENDED_VIEW) == extended ? BST_CHECKED : BST_UNCHECKED);
    if (m_pLibraryGrid)
        m_pLibraryGrid->SetListMode(!extended);
}
