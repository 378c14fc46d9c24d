// The view's side of the media library pane: the grid in control 1359's place, fed from the
// library list, filtered by the search field and switched by the two view buttons.
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <thread>

#include "VantorelAppView.h"
#include "ViewControls.h"
#include "app/FrameCommands.h"
#include "controls/SkinButton.h"
#include "controls/SkinSearchCtrl.h"
#include "platform/win/RegisteredMessages.h"

namespace {

class CLibrarySearchCallback final : public ISkinSearchCtrlCB {
public:
    explicit CLibrarySearchCallback(CVantorelAppView& view) : m_view(view) {}
    void OnSearchTextChanged(CSkinSearchCtrl*, const QString& text) override { m_view.OnSearchTextChanged(text); }

private:
    CVantorelAppView& m_view;
};

}  // namespace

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
    grid->m_onAddFiles = [this] { PostMessage(WM_COMMAND, ID_OPEN_MEDIA_FILE, 0); };
    grid->SetIndexingRuns(EngineIndexingRuns(GetFilterProfile()));
    m_pLibraryGrid = grid;
    if (auto* search = qobject_cast<CSkinSearchCtrl*>(GetControl(IDC_SEARCH_FIELD))) {
        m_pLibrarySearch = std::make_unique<CLibrarySearchCallback>(*this);
        search->SetCallback(m_pLibrarySearch.get());
    }
    UpdateLibraryViewModeButtons();
    RebuildLibraryGrid();
}

void CVantorelAppView::RebuildLibraryGrid()
{
    CMediaLibraryCtrlThumbnails* grid = m_pLibraryGrid;
    if (!grid)
        return;
    grid->SetLargeUI(m_bLargeInterface);
    // The frames stay cached: a rebuilt row shows its strip at once.
    grid->RemoveAllItems(true);
    for (MediaLibraryItem* record : m_MediaLibraryItems) {
        MLCThumbnailsItem* entry = grid->AddItem(record->m_strPath, false);
        grid->AttachLibraryItem(entry, record);
        grid->PushThumbTaskForItem(entry);
    }
    grid->viewport()->update();
    EnableIndexMPEG2Item(IsFirstLibraryItemMpegVideo());
}

void CVantorelAppView::SetLibraryItemAnalysis(const QString& path, const CMediaTypeChecker& analysis)
{
    MediaLibraryItem* record = FindLibraryItemByName(m_MediaLibraryItems, path);
    if (!record)
        return;
    record->m_MediaInfo = analysis;
    RebuildLibraryGrid();
}

bool CVantorelAppView::IsFirstLibraryItemMpegVideo() const
{
    return !m_MediaLibraryItems.empty() && m_MediaLibraryItems.front()->m_MediaInfo.IsMPEGVideoFile();
}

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

bool CVantorelAppView::IndexMediaLibraryItems(const std::vector<int>& indices, int kind)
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
    if (m_nLibraryWaitKind >= 0) {
        // One wait at a time: the new files join the running one.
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
    if (!grid->IndexItems(indices) && kind == 0)
        return false;
    m_nLibraryWaitKind = kind;
    m_LibraryWaitIds = kind == 3 ? idsOf(indices) : std::vector<int32_t>();
    // The waiter reads only the grid's shared flag, so it outlives the grid safely.
    const auto finished = grid->IndexationFinishedFlag();
    const HWND view = GetSafeHwnd();
    StartLibraryIndexingWaiter([finished, view, kind](const std::atomic<bool>& stop) {
        static const UINT done = RegisterWindowMessage(QStringLiteral("WM_MEDIALIB_INDEXATION_FINISHED"));
        while (!stop) {
            if (finished->load()) {
                ::PostMessage(view, done, static_cast<WPARAM>(kind), 1);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    return true;
}

bool CVantorelAppView::OnLibraryMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    static const UINT control = RegisterWindowMessage(QStringLiteral("WM_MEDIA_LIBRARY_CTRL"));
    static const UINT finished = RegisterWindowMessage(QStringLiteral("WM_MEDIALIB_INDEXATION_FINISHED"));
    if (message == control) {
        // Selection and items change what the library's commands can do.
        if (wParam == CMediaLibraryCtrlThumbnails::NotifyItems || wParam == CMediaLibraryCtrlThumbnails::NotifySelection)
            EnableIndexMPEG2Item(IsFirstLibraryItemMpegVideo());
        *result = 0;
        return true;
    }
    if (message != finished)
        return false;
    (void)lParam;
    (void)wParam;
    if (m_pLibraryGrid)
        m_pLibraryGrid->StopProgressThread();
    m_nLibraryWaitKind = -1;
    m_LibraryWaitIds.clear();
    *result = 1;
    return true;
}

void CVantorelAppView::MoveLibraryItem(int32_t draggedId, int32_t targetId, bool after)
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
}

void CVantorelAppView::OnSearchTextChanged(const QString& text)
{
    if (m_pLibraryGrid)
        m_pLibraryGrid->SetFilter(text);
}

void CVantorelAppView::UpdateLibraryViewModeButtons()
{
    const bool extended = m_Settings.DisplayExtendedPlaylist1 != 0;
    for (int view : {IDC_LIBRARY_EXTENDED_VIEW, IDC_LIBRARY_SIMPLE_VIEW})
        if (auto* check = qobject_cast<CSkinCheckButton*>(GetControl(view)))
            check->SetCheck((view == IDC_LIBRARY_EXTENDED_VIEW) == extended ? BST_CHECKED : BST_UNCHECKED);
    if (m_pLibraryGrid)
        m_pLibraryGrid->SetListMode(!extended);
}
