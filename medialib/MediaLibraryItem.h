#pragma once
// The records of media-library files and of files to open, and the view's lookups
// over the library list.
#include <QString>

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "media/MediaTypeChecker.h"
#include "project/TimeLines.h"

// One file of the media library. The library list owns the items; everything else refers to
// them, and to the paired camera only by id, so a copy in a clip list or an undo snapshot never
// points at an item that was deleted since.
class MediaLibraryItem {
public:
    MediaLibraryItem() = default;
    MediaLibraryItem(const MediaLibraryItem& other);
    MediaLibraryItem& operator=(const MediaLibraryItem& other);
    ~MediaLibraryItem() = default;

    // m_strIndexFile under its lock: the library's indexing poll thread writes it.
    QString GetIndexFile() const;
    void SetIndexFile(const QString& path);

    QString m_strPath;
    int32_t m_bUseIndexFile = 1;
    int64_t m_llFileSize = 0;
    CMediaTypeChecker m_MediaInfo;
    int64_t m_llTimelineStart = 0;
    int64_t m_llTimelineEnd = 0;
    int64_t m_llSourceStart = 0;
    int64_t m_llSourceEnd = 0;
    int32_t m_nId = -1;
    uint8_t m_bEnabled = 1;
    uint8_t m_bSelected = 0;
    // The user asked for the file's index; only such files are indexed in the background.
    int32_t m_bIndexWanted = 0;
    // The paired second-camera item's id, -1 when the item is not part of a pair.
    int32_t m_nSecondCameraId = -1;

    bool HasSecondCamera() const { return m_nSecondCameraId >= 0; }

private:
    mutable std::mutex m_csIndexFile;  // guards m_strIndexFile
    QString m_strIndexFile;            // guarded by m_csIndexFile
};

// The library list of the view, in insertion order; the media-library pane owns the items.
using MediaLibraryList = std::list<MediaLibraryItem*>;

// One file to open, drop or put into the library.
struct MediaFileEntry {
    QString m_strPath;
    QString m_strIndexFile;  // empty: the file's default index file
    int32_t m_nIndexMode = 2;  // 0 use the index file, 1 none, 2 follow the indexing options
};

// The markers and stream choices carried over to the next file opened.
struct KeptEditingState {
    QVL_TimeLineView markers;
    int32_t activeStream[3] = {0, 0, 0};  // video, audio, subtitles
    std::vector<int32_t> enabledStreams[3];
    uint8_t markersSaved = 0;
};

// Lookups over the library list, walked in its order.
int32_t GetFreeLibraryItemId(const MediaLibraryList& list);
MediaLibraryItem* FindLibraryItemById(const MediaLibraryList& list, int32_t id);
// Exact, case-sensitive comparison of the path.
MediaLibraryItem* FindLibraryItemByName(const MediaLibraryList& list, const QString& path);
// The item of one of the ids (in their order) whose path is path, or that item's pair when
// the pair's path is; null when none.
MediaLibraryItem* FindTimelineFile(const MediaLibraryList& list, const std::vector<int32_t>& ids, const QString& path);
bool HasCameraPairItem(const MediaLibraryList& list);
// Links two items of the list as a camera pair.
void LinkCameraPair(MediaLibraryItem& first, MediaLibraryItem& second);
// Deletes every item and empties the list.
void ClearMediaLibraryItems(MediaLibraryList& list);
