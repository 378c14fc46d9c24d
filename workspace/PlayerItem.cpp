// The Player tab of the project strip: the library preview's own item beside the timeline
// items. It holds no timeline text; leaving it keeps only where the preview stood.
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include "LibraryPreview.h"
#include "ProjectTabs.h"
#include "ViewLibrary.h"
#include "ViewOpenedFile.h"
#include "MarkerCommands.h"
#include "WorkspaceOpening.h"
#include "WorkspaceProjects.h"
#include "controls/SkinTabs.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "core/XMLLangTable.h"

// Shows path under the Player tab and makes that tab the current item. An m_nPlayerItem of 0 means
// there is no such tab yet: the first call makes it, later calls only change its caption.
void CProjectTabs::ShowPlayerItem(const QString& path)
{
    CSkinProjectTab* strip = Strip();
    if (!strip)
        return;
    const QString name = QFileInfo(path).fileName();
    if (m_nPlayerItem == 0) {
        m_nPlayerItem = AddTab(name);
    } else if (const int index = strip->FindTab(m_nPlayerItem); index >= 0) {
        strip->SetTabText(index, name);
    }
    // Taken before the current item changes, since both tests below ask whether the Player tab is
    // being entered or was already current.
    const int previous = m_nCurrentItem;
    // Remembered so that ClosePlayerItem can go back to it. Without the test, a second preview in
    // a row would store the Player tab's own id here.
    if (previous != m_nPlayerItem)
        m_nEditingItem = previous;
    if (strip->GetActiveTabID() != m_nPlayerItem)
        strip->SelectTabByID(m_nPlayerItem);
    m_nCurrentItem = m_nPlayerItem;
    m_strPreviewFile = path;
    // Another file shown while the tab is already current keeps the history.
    if (previous != m_nPlayerItem)
        EnterPlayerHistory();
    UpdateEditMenu();
    ShowProjectStrip();
    PlaceStrip();
}

// Keeps the tab but gives it back its neutral caption. The preview player and panes are cleared
// only when this tab is the active one.
void CProjectTabs::ResetPlayerItem()
{
    CSkinProjectTab* strip = Strip();
    if (!strip || m_nPlayerItem == 0)
        return;
    if (strip->GetActiveTabID() == m_nPlayerItem) {
        if (CLibraryPreview* preview = m_siblings.libraryPreview.get())
            preview->DestroyPreviewPlayer();
        m_fnClearPreviewPanes();
    }
    if (const int index = strip->FindTab(m_nPlayerItem); index >= 0)
        strip->SetTabText(index, GetLanguageString(QStringLiteral("spl_player"), QStringLiteral("Player")));
    PlaceStrip();
}

void CProjectTabs::ClosePlayerItem()
{
    CSkinProjectTab* strip = Strip();
    if (!strip || m_nPlayerItem == 0)
        return;
    // Must be read before the tab's id is set to 0 below.
    const bool current = m_nCurrentItem == m_nPlayerItem;
    if (CLibraryPreview* preview = m_siblings.libraryPreview.get())
        preview->DestroyPreviewPlayer();
    if (current)
        m_fnClearPreviewPanes();
    // The id is already 0 when RemoveTab runs, so code called from there finds no Player tab.
    strip->RemoveTab(std::exchange(m_nPlayerItem, 0));
    if (current) {
        m_nCurrentItem = -1;
        const std::vector<int> left = GetEditingItems();
        // The remembered item may have been closed since. With items 3 and 5 left, a remembered 5
        // is shown again, while a remembered 4 gives way to 3, the first in the list.
        const bool back = std::find(left.begin(), left.end(), m_nEditingItem) != left.end();
        if (back || !left.empty())
            SwitchToTimelineItem(back ? m_nEditingItem : left.front());
        else
            m_opening.CloseMediaFile();  // nothing else to show: the timeline empties
    }
    ShowProjectStrip();
    PlaceStrip();
}

// Puts the current editing item away before the preview takes over: its state and document are
// stored, its id is remembered, and its media file is closed.
void CProjectTabs::LeaveEditingItem()
{
    // The Player tab has no timeline to store, and its id must not become the remembered editing
    // item.
    if (m_nPlayerItem != 0 && m_nCurrentItem == m_nPlayerItem)
        return;
    // Storing comes before CloseMediaFile below, which empties the timeline.
    StoreTimelineItemState();
    // The item left keeps its project as it stands until it comes back.
    if (CWorkspaceProjects* projects = m_siblings.projects.get(); projects && m_nCurrentItem >= 0)
        projects->StoreDocument(m_nCurrentItem);
    if (m_nCurrentItem >= 0)
        m_nEditingItem = m_nCurrentItem;
    // An open still under way is closed as well, not just a finished one.
    if (m_opening.IsFileLoaded() || m_opening.IsOpening()) {
        m_strEditedTimelineFile.clear();
        m_opening.CloseMediaFile();
    }
}

void CProjectTabs::EnterPlayerHistory()
{
    // The Player tab's history starts afresh each time it is entered.
    if (CMarkerCommands* markers = m_siblings.markers.get()) {
        // Cleared before it becomes current, so the history list window is handed an already empty
        // stack.
        markers->GetUndoStack(m_nPlayerItem).Clear();
        markers->SetCurrentItem(m_nPlayerItem);
    }
}

// Comes back to an existing Player tab and rebuilds its preview from the library item; without a
// tab, strip or preview it does nothing.
void CProjectTabs::ReopenPlayerItem()
{
    CSkinProjectTab* strip = Strip();
    CLibraryPreview* preview = m_siblings.libraryPreview.get();
    if (!strip || !preview || m_nPlayerItem == 0)
        return;
    // Must run while m_nCurrentItem still names the item being left, as the state is stored under
    // that id.
    LeaveEditingItem();
    // A project loaded since left the tab nothing to preview: its library's ids are new ones.
    const int32_t id = preview->GetPreviewedItemId();
    // With no remembered file, or an id the library no longer has, the tab is still shown but no
    // player is made.
    const MediaLibraryItem* item = m_strPreviewFile.isEmpty() ? nullptr : FindLibraryItemById(m_library.GetLibraryItems(), id);
    if (item) {
        if (CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid()) {
            grid->SelectItemsById({id});
            grid->viewport()->update();
        }
        preview->CreatePreviewPlayer({item});
    }
    if (strip->GetActiveTabID() != m_nPlayerItem)
        strip->SelectTabByID(m_nPlayerItem);
    m_nCurrentItem = m_nPlayerItem;
    // Unlike ShowPlayerItem, this clears the history on each call, even when the tab was already
    // current.
    EnterPlayerHistory();
    UpdateEditMenu();
}
