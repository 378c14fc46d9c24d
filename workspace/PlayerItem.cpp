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
    const int previous = m_nCurrentItem;
    if (previous != m_nPlayerItem)
        m_nEditingItem = previous;
    if (strip->GetActiveTabID() != m_nPlayerItem)
        strip->SelectTabByID(m_nPlayerItem);
    m_nCurrentItem = m_nPlayerItem;
    m_strPreviewFile = path;
    // The item left keeps its project as it stands until it comes back.
    if (previous != m_nPlayerItem)
        if (CWorkspaceProjects* projects = m_siblings.projects.get())
            projects->StoreDocument(previous);
    if (m_siblings.markers.get())
        m_siblings.markers.get()->SetCurrentItem(m_nPlayerItem);
    UpdateEditMenu();
    ShowProjectStrip();
    PlaceStrip();
}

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
    const bool current = m_nCurrentItem == m_nPlayerItem;
    if (CLibraryPreview* preview = m_siblings.libraryPreview.get())
        preview->DestroyPreviewPlayer();
    if (current)
        m_fnClearPreviewPanes();
    strip->RemoveTab(std::exchange(m_nPlayerItem, 0));
    if (current) {
        m_nCurrentItem = -1;
        const std::vector<int> left = GetEditingItems();
        const bool back = std::find(left.begin(), left.end(), m_nEditingItem) != left.end();
        if (back || !left.empty())
            SwitchToTimelineItem(back ? m_nEditingItem : left.front());
        else
            m_opening.CloseMediaFile();  // nothing else to show: the timeline empties
    }
    ShowProjectStrip();
    PlaceStrip();
}

void CProjectTabs::ReopenPlayerItem()
{
    CSkinProjectTab* strip = Strip();
    CLibraryPreview* preview = m_siblings.libraryPreview.get();
    if (!strip || !preview || m_nPlayerItem == 0)
        return;
    const int32_t id = preview->GetPreviewedItemId();
    if (const MediaLibraryItem* item = FindLibraryItemById(m_library.GetLibraryItems(), id)) {
        if (CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid()) {
            grid->SelectItemsById({id});
            grid->viewport()->update();
        }
        preview->CreatePreviewPlayer({item});
    }
    if (strip->GetActiveTabID() != m_nPlayerItem)
        strip->SelectTabByID(m_nPlayerItem);
    if (m_nCurrentItem != m_nPlayerItem) {
        m_nEditingItem = m_nCurrentItem;
        if (CWorkspaceProjects* projects = m_siblings.projects.get())
            projects->StoreDocument(m_nCurrentItem);
    }
    m_nCurrentItem = m_nPlayerItem;
    if (m_siblings.markers.get())
        m_siblings.markers.get()->SetCurrentItem(m_nPlayerItem);
    UpdateEditMenu();
}
