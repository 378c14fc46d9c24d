/*
 * Copies library items and answers lookups over the library list by id, path or camera pair.
 * Lookups walk the list from the front and return the first match; pairs are resolved through ids,
 * so a link whose id is no longer in the list finds nothing. The list must hold no null pointers,
 * as the walks dereference its entries.
 */
#include "medialib/MediaLibraryItem.h"

MediaLibraryItem::MediaLibraryItem(const MediaLibraryItem& other)
{
    *this = other;
}

// Written out because a mutex cannot be copied; a new field must be added here, and the copy
// constructor then picks it up. The id is copied too, so a copy put into the same list needs a new
// one.
MediaLibraryItem& MediaLibraryItem::operator=(const MediaLibraryItem& other)
{
    // Locking one mutex twice below would be undefined behaviour, so self-assignment has to leave
    // here.
    if (this == &other)
        return *this;
    m_strPath = other.m_strPath;
    {
        // The poll thread writes the source's index path under the source's lock.
        std::scoped_lock lock(m_csIndexFile, other.m_csIndexFile);
        m_strIndexFile = other.m_strIndexFile;
    }
    m_llFileSize = other.m_llFileSize;
    m_MediaInfo = other.m_MediaInfo;
    m_llTimelineStart = other.m_llTimelineStart;
    m_llTimelineEnd = other.m_llTimelineEnd;
    m_llSourceStart = other.m_llSourceStart;
    m_llSourceEnd = other.m_llSourceEnd;
    m_nId = other.m_nId;
    m_bUseIndexFile = other.m_bUseIndexFile;
    m_bEnabled = other.m_bEnabled;
    m_bSelected = other.m_bSelected;
    m_bIndexWanted = other.m_bIndexWanted;
    m_nSecondCameraId = other.m_nSecondCameraId;
    return *this;
}

QString MediaLibraryItem::GetIndexFile() const
{
    std::lock_guard lock(m_csIndexFile);
    return m_strIndexFile;
}

void MediaLibraryItem::SetIndexFile(const QString& path)
{
    std::lock_guard lock(m_csIndexFile);
    m_strIndexFile = path;
}

// Gives the lowest unused id, so gaps are refilled: 0, 1 and 3 in the list give 2. Nothing is
// reserved until an item with that id is in the list.
int32_t GetFreeLibraryItemId(const MediaLibraryList& list)
{
    for (int32_t id = 0;; ++id) {
        if (!FindLibraryItemById(list, id))
            return id;
    }
}

MediaLibraryItem* FindLibraryItemById(const MediaLibraryList& list, int32_t id)
{
    for (MediaLibraryItem* item : list) {
        if (item->m_nId == id)
            return item;
    }
    return nullptr;
}

MediaLibraryItem* FindLibraryItemByName(const MediaLibraryList& list, const QString& path)
{
    for (MediaLibraryItem* item : list) {
        if (item->m_strPath == path)
            return item;
    }
    return nullptr;
}

MediaLibraryItem* FindTimelineFile(const MediaLibraryList& list, const std::vector<int32_t>& ids, const QString& path)
{
    for (int32_t id : ids) {
        MediaLibraryItem* item = FindLibraryItemById(list, id);
        if (!item)
            continue;
        if (item->m_strPath == path)
            return item;
        MediaLibraryItem* pair = item->HasSecondCamera() ? FindLibraryItemById(list, item->m_nSecondCameraId) : nullptr;
        if (pair && pair->m_strPath == path)
            return pair;
    }
    return nullptr;
}

bool HasCameraPairItem(const MediaLibraryList& list)
{
    for (const MediaLibraryItem* item : list) {
        if (item->HasSecondCamera())
            return true;
    }
    return false;
}

// Both items need their ids first, since -1 would read as no pair.
void LinkCameraPair(MediaLibraryItem& first, MediaLibraryItem& second)
{
    first.m_nSecondCameraId = second.m_nId;
    second.m_nSecondCameraId = first.m_nId;
}

void ClearMediaLibraryItems(MediaLibraryList& list)
{
    for (MediaLibraryItem* item : list)
        delete item;
    list.clear();
}
