/*
 * Decides which files may stand on one timeline, and keeps stored timelines in step when files
 * leave the library. Compatibility is judged stream by stream from the media types, with a camera
 * pair's partner as a second chance. Removal parses each stored text, drops the clips and list
 * entries of the removed files and writes the text back. A separate query reads the state of the
 * slider marker in force at a time.
 */
#include "TimelineItems.h"

#include <algorithm>

#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "project/XTLParser.h"

namespace {

bool SameWave(const CMediaType& a, const CMediaType& b)
{
    // The casts below need a complete WAVEFORMATEX on both sides; without one, the format sizes
    // alone decide.
    if (a.cbFormat < sizeof(WAVEFORMATEX) || b.cbFormat < sizeof(WAVEFORMATEX) || !a.pbFormat || !b.pbFormat)
        return a.cbFormat == b.cbFormat;
    const auto* wa = reinterpret_cast<const WAVEFORMATEX*>(a.pbFormat);
    const auto* wb = reinterpret_cast<const WAVEFORMATEX*>(b.pbFormat);
    return wa->wFormatTag == wb->wFormatTag && wa->nChannels == wb->nChannels && wa->nSamplesPerSec == wb->nSamplesPerSec &&
           wa->nAvgBytesPerSec == wb->nAvgBytesPerSec && wa->wBitsPerSample == wb->wBitsPerSample;
}

} // namespace

bool AreMediaFormatsCompatible(const CMediaTypeChecker& a, const CMediaTypeChecker& b)
{
    // Equal stream counts are settled first, so one index serves both files in the loop.
    if (a.GetFileType() != b.GetFileType() || a.GetVideoStreamCount() != b.GetVideoStreamCount())
        return false;
    for (int32_t i = 0; i < a.GetVideoStreamCount(); ++i) {
        CMediaType ma, mb;
        a.GetStreamMediaType(0, i, &ma);
        b.GetStreamMediaType(0, i, &mb);
        // Only the subtype belongs to stream i; the FourCC and picture size are asked of the file
        // as a whole.
        if (ma.subtype != mb.subtype || a.GetVideoFourCC() != b.GetVideoFourCC() || a.GetVideoHeight() != b.GetVideoHeight() ||
            a.GetVideoWidth() != b.GetVideoWidth())
            return false;
    }
    if (a.GetAudioStreamCount() != b.GetAudioStreamCount())
        return false;
    for (int32_t i = 0; i < a.GetAudioStreamCount(); ++i) {
        CMediaType ma, mb;
        a.GetStreamMediaType(1, i, &ma);
        b.GetStreamMediaType(1, i, &mb);
        if (ma.subtype != mb.subtype || ma.formattype != mb.formattype)
            return false;
        if (ma.formattype == FORMAT_WaveFormatEx && !SameWave(ma, mb))
            return false;
    }
    return true;
}

bool CanShareTimeline(const MediaLibraryList& library, const MediaLibraryItem& item, const MediaLibraryItem& other)
{
    if (item.HasSecondCamera() != other.HasSecondCamera())
        return false;
    if (AreMediaFormatsCompatible(item.m_MediaInfo, other.m_MediaInfo))
        return true;
    // Only the partner of the first item is tried, so swapping the two arguments can change the
    // answer.
    const MediaLibraryItem* partner = item.HasSecondCamera() ? FindLibraryItemById(library, item.m_nSecondCameraId) : nullptr;
    return partner && AreMediaFormatsCompatible(partner->m_MediaInfo, other.m_MediaInfo);
}

void RemoveFilesFromStoredItems(std::map<int, QString>& storedTexts, std::map<int, std::vector<int32_t>>& fileLists,
                                const std::vector<const MediaLibraryItem*>& removed)
{
    // The removed items are read through their pointers for path and id, so they must still exist
    // during this call.
    auto removedItem = [&removed](const QString& path) -> const MediaLibraryItem* {
        for (const MediaLibraryItem* item : removed)
            if (item->m_strPath == path)
                return item;
        return nullptr;
    };
    for (auto& [id, text] : storedTexts) {
        auto list = fileLists.find(id);
        std::vector<QVL_TimeLine> timelines;
        // An unreadable or empty text is skipped together with its file list.
        if (FAILED(ReadTimelineListText(text, timelines)) || timelines.empty())
            continue;
        QVL_TimeLine& timeline = timelines.front();
        for (QVL_TimeLineGroup& group : timeline.groups) {
            if (group.tracks.empty())
                continue;
            std::vector<QVL_TimeLineClip> kept;
            for (const QVL_TimeLineClip& clip : group.tracks.front().clips) {
                const MediaLibraryItem* item = removedItem(clip.src);
                if (!item) {
                    kept.push_back(clip);
                    continue;
                }
                if (list != fileLists.end()) {
                    // One id goes per dropped clip, so a file used twice loses two entries:
                    // dropping both clips of file 4 turns 4, 7, 4 into 7.
                    auto at = std::find(list->second.begin(), list->second.end(), item->m_nId);
                    if (at != list->second.end())
                        list->second.erase(at);
                }
            }
            group.tracks.front().clips = std::move(kept);
        }
        if (timeline.view && timeline.view->timeline_files) {
            auto& items = timeline.view->timeline_files->items;
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [&](const QVL_MediaListItem& f) { return removedItem(f.src) != nullptr; }),
                        items.end());
        }
        QVL_TimeLines doc;
        // The text written back holds the first timeline alone.
        doc.timelines.push_back(std::move(timeline));
        text = WriteTimelinesText(doc);
    }
}

bool IsPrecedingMarkerStateSet(IQVLSliderCtrl& slider, int64_t time)
{
    const int32_t count = slider.GetMarkerCount();
    bool found = false;
    int32_t state = 0;
    for (int32_t i = 0; i < count; ++i) {
        tagSLIDERMARKER marker;
        // Stopping at the first later marker relies on the slider giving markers in time order.
        if (!slider.GetMarker(i, marker) || marker.time > time)
            break;
        found = true;
        state = marker.state;
    }
    // No marker at or before the time counts as set. With state 1 at 100 and state 0 at 200, times
    // 50 and 150 give true and 200 gives false.
    return !found || state != 0;
}
