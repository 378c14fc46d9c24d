/*
 * Puts media library records onto timelines and keeps the project tabs' stored text, file lists
 * and undo history in step. The free functions work on plain timeline values: they build one from
 * records, insert or append clips, or reorder clips with markers and cursor carried along. The
 * CProjectTabs methods group records by the tabs they fit, then edit either the live timeline,
 * read from the slider and reopened, or the stored text of a tab that is not live. Old text and
 * file list are taken before a change, and the undo step is pushed after it. The last two
 * functions turn a slider position into a time that counts collapsed stretches.
 */
#include "LibraryTimeline.h"

#include <QFileInfo>

#include <algorithm>

#include "LibraryCommands.h"
#include "ProjectTabs.h"
#include "WorkspaceProjects.h"
#include "TimelineClips.h"
#include "TimelineItems.h"
#include "VantorelAppView.h"
#include "MarkerCommands.h"
#include "WorkspaceOpening.h"
#include "controls/SkinTabs.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "media/DSUtils.h"
#include "project/XTLParser.h"

namespace {

// Wraps the single timeline in a document, the form ReadTimelineText parses back. Tabs store this
// text, and undo compares two such texts to tell which state it is restoring.
QString TimelineText(const QVL_TimeLine& timeline)
{
    QVL_TimeLines doc;
    doc.timelines.push_back(timeline);
    return WriteTimelinesText(doc);
}

// Takes the first timeline of the text and drops the others. On empty, unparsable or timeline-free
// text it returns false and leaves the output as it was, so a caller that ignores the result works
// on with what it passed in.
bool ReadTimelineText(const QString& text, QVL_TimeLine& timeline)
{
    std::vector<QVL_TimeLine> list;
    if (text.isEmpty() || FAILED(ReadTimelineListText(text, list)) || list.empty())
        return false;
    timeline = std::move(list.front());
    return true;
}

// A clip whose stop lies before its start counts as zero length, so the running sums over a track
// never go backwards.
int64_t ClipDuration(const QVL_TimeLineClip& clip)
{
    return std::max<int64_t>(clip.stop - clip.start, 0);
}

// Creates the first group and track when they are missing, so callers can write to the result at
// once. The reference points into the timeline's vectors: adding groups or tracks afterwards can
// invalidate it.
QVL_TimeLineTrack& FirstTrack(QVL_TimeLine& timeline)
{
    if (timeline.groups.empty())
        timeline.groups.resize(1);
    if (timeline.groups.front().tracks.empty())
        timeline.groups.front().tracks.resize(1);
    return timeline.groups.front().tracks.front();
}

// Keeps the order of ids, and repeats too, but leaves out ids the library no longer has. The
// result can therefore be shorter than ids, or empty; the records stay the library's.
std::vector<const MediaLibraryItem*> RecordsOf(const MediaLibraryList& library, const std::vector<int32_t>& ids)
{
    std::vector<const MediaLibraryItem*> records;
    for (int32_t id : ids)
        if (const MediaLibraryItem* record = FindLibraryItemById(library, id))
            records.push_back(record);
    return records;
}

// A subtitle choice only for a file whose subtitles are text the player can show.
bool HasShownSubtitles(const CMediaTypeChecker& info)
{
    const GUID& subtype = info.GetTextSubtype();
    // A count above zero is not enough: the text stream may have no known subtype or carry GPS
    // data, and neither gets a subtitle choice.
    return info.GetSubtitleStreamCount() > 0 && subtype != GUID_NULL && !DSUtils::IsGPSDataSubtype(subtype);
}

// A dual-stream camera's file keeps its data stream along with the track.
void KeepCameraData(QVL_TimeLineTrack& track, const CMediaTypeChecker& info)
{
    // A list that already has entries is left alone, so an existing choice survives files being
    // added.
    if (info.IsXBLBVideo() && track.text_list.empty())
        track.text_list = {2};
}

// The search covers entries appended a moment ago, so an id repeated within ids is added once.
// Existing entries keep their places, which matters because a tab's first file decides what else
// fits on it.
void AppendMissing(std::vector<int32_t>& list, const std::vector<int32_t>& ids)
{
    for (int32_t id : ids)
        if (std::find(list.begin(), list.end(), id) == list.end())
            list.push_back(id);
}

} // namespace

// Covers the whole file, from 0 to its duration. Inserting, building and rebuilding ask for the
// index file; AppendRecordsToTimeline does not.
QVL_TimeLineClip MakeLibraryClip(const MediaLibraryItem& record, bool withIndex)
{
    QVL_TimeLineClip clip;
    clip.start = 0;
    clip.stop = record.m_MediaInfo.GetDuration();
    // In 100-ns units: the slider, the player and the engine read the clip as a time.
    clip.time_format = QVL_TIME_100NS;
    clip.src = record.m_strPath;
    if (withIndex && record.m_bUseIndexFile)
        clip.index = record.GetIndexFile();
    return clip;
}

// Tells whether the stretch around t is selected. With no view, or no marker at or before t, it
// counts as kept. With a selecting marker at 0 and a plain one at 50, t = 49 is kept, while t = 50
// and t = 60 are not.
bool IsInKeptStretch(const QVL_TimeLineView* view, int64_t t)
{
    if (!view)
        return true;
    // Markers may come in any order: the latest one at or before t decides.
    int64_t best = -1;
    bool kept = true;
    for (const QVL_TimeLineMarker& m : view->markers) {
        const int64_t at = m.position == QVL_POSITION_BEGIN ? 0 : m.time;
        // The end marker opens no stretch, so it is skipped. At equal times the comparison lets
        // the later marker in the list win.
        if (m.position == QVL_POSITION_END || at > t || at < best)
            continue;
        best = at;
        kept = (m.flags & QVL_MARKER_SELECT_INTERVAL) != 0;
    }
    return best < 0 || kept;
}

// Inserts at t without trimming a clip: the clip under t is put out whole on both sides of the new
// ones, and marks tell which part of each copy is kept. Kind 0 starts a cut stretch, kind 2 a kept
// one. For A 0-100, B 100-200, a new C of 30 and t = 150 the result is A B C B with marks 150 cut,
// 200 keep, 230 cut, 280 keep.
std::vector<QVL_TimeLineClip> InsertClipsAt(const std::vector<QVL_TimeLineClip>& clips,
                                            const std::vector<QVL_TimeLineClip>& inserted, int64_t t, bool split,
                                            std::vector<LibrarySplitMark>& marks)
{
    std::vector<QVL_TimeLineClip> out;
    out.reserve(clips.size() + inserted.size() + 1);
    const size_t n = clips.size();
    int64_t acc = 0, start = 0;
    size_t i = 0;
    bool inside = false;
    // At t of 0 or less, or on an empty track, nothing is copied here and the new clips come
    // first. When t is at or past the end, the loop takes every clip and the new ones come last.
    if (t > 0 && n > 0) {
        while (i < n && acc + ClipDuration(clips[i]) <= t) {
            out.push_back(clips[i]);
            acc += ClipDuration(clips[i]);
            ++i;
        }
        // A time on a clip's first frame splits nothing: the new clips go between the two.
        if (i < n && acc < t) {
            // The index i is deliberately not advanced here, so the last loop puts the same clip
            // out again behind the inserted ones.
            out.push_back(clips[i]);
            if (split) {
                marks.push_back({t, 0});
                inside = true;
                start = acc;
            }
            acc += ClipDuration(clips[i]);
            if (inside)
                marks.push_back({acc, 2});
        }
    }
    for (const QVL_TimeLineClip& c : inserted) {
        out.push_back(c);
        acc += ClipDuration(c);
    }
    if (inside)
        marks.push_back({acc, 0});
    // The second copy of the split clip starts at acc, and its first t - start units were already
    // shown by the first copy. In the example 230 + 150 - 100 = 280 is where B goes on.
    for (size_t k = i; k < n; ++k) {
        if (k == i && inside)
            marks.push_back({acc + t - start, 2});
        out.push_back(clips[k]);
        acc += ClipDuration(clips[k]);
    }
    return out;
}

// Edits the first track in place and moves the view's markers to the new axis. The collapse flag
// decides whether the parts cut out by a split are also hidden from the axis.
void InsertRecordsIntoTimeline(QVL_TimeLine& timeline, const std::vector<const MediaLibraryItem*>& records, int64_t t,
                               bool collapse)
{
    QVL_TimeLineTrack& track = FirstTrack(timeline);
    // The old length has to be measured before the clips change, because the marker times below
    // still refer to the old axis.
    int64_t oldLength = 0;
    for (const QVL_TimeLineClip& c : track.clips)
        oldLength += ClipDuration(c);
    // The kept state matters just for a time strictly inside the track; at either end
    // InsertClipsAt makes no marks whatever split says. Inside a stretch already cut out, no new
    // marks are made.
    const bool split = t > 0 && t < oldLength ? IsInKeptStretch(timeline.view ? &*timeline.view : nullptr, t) : true;
    std::vector<QVL_TimeLineClip> inserted;
    for (const MediaLibraryItem* record : records)
        inserted.push_back(MakeLibraryClip(*record, true));
    std::vector<LibrarySplitMark> marks;
    track.clips = InsertClipsAt(track.clips, inserted, t, split, marks);
    // One subtitle choice serves the whole track, and the first inserted record is the one that
    // can switch it off.
    if (!records.empty() && !HasShownSubtitles(records.front()->m_MediaInfo))
        track.text = 0;
    if (!records.empty())
        KeepCameraData(track, records.front()->m_MediaInfo);
    int64_t newLength = 0;
    for (const QVL_TimeLineClip& c : track.clips)
        newLength += ClipDuration(c);
    if (!timeline.view)
        timeline.view.emplace();
    QVL_TimeLineView& view = *timeline.view;
    // The growth can exceed the inserted clips, since a split clip is there twice. In the
    // InsertClipsAt example it is 330 - 200 = 130: 30 for C and 100 for the second B.
    const int64_t grown = newLength - oldLength;
    for (QVL_TimeLineMarker& m : view.markers) {
        // Markers at or past the old end go to the new end, and those from t on shift by the
        // growth. With t = 150 a marker at 160, 60 into B, lands at 290, which is 60 into the
        // second B. Begin markers and markers at 0 stay put.
        if (m.position == QVL_POSITION_END || (m.position != QVL_POSITION_BEGIN && m.time >= oldLength && m.time > 0))
            m.time = newLength;
        else if (m.position != QVL_POSITION_BEGIN && m.time > 0 && m.time >= t)
            m.time += grown;
    }
    // The split marks are added after the shift because their times are already on the new axis;
    // added earlier, they would be moved a second time.
    for (const LibrarySplitMark& mark : marks) {
        QVL_TimeLineMarker m;
        m.time = mark.time;
        m.flags = mark.kind == 2 ? QVL_MARKER_SELECT_INTERVAL : (collapse ? QVL_MARKER_COLLAPSE_INTERVAL : 0);
        view.markers.push_back(m);
    }
    // Begin and end markers sort by their position code, whatever time they hold. The sort is
    // stable, so at equal times a new mark stays behind an older marker, and IsInKeptStretch lets
    // the later one decide.
    std::stable_sort(view.markers.begin(), view.markers.end(), [](const QVL_TimeLineMarker& a, const QVL_TimeLineMarker& b) {
        const auto key = [](const QVL_TimeLineMarker& m) {
            return m.position == QVL_POSITION_BEGIN ? INT64_MIN : m.position == QVL_POSITION_END ? INT64_MAX : m.time;
        };
        return key(a) < key(b);
    });
    // The picture under the cursor stays under it.
    if (t < view.slider_time)
        view.slider_time += grown;
}

bool AppendRecordsToTimeline(QVL_TimeLine& timeline, const MediaLibraryList& library,
                             const std::vector<const MediaLibraryItem*>& records)
{
    // Refused before anything is touched, so a false result leaves the timeline unchanged.
    if (timeline.groups.size() != 1 && timeline.groups.size() != 2)
        return false;
    // Each clip runs from 0 to its file's duration, so the sum of durations is how far the end
    // marker has to move.
    int64_t total = 0;
    for (const MediaLibraryItem* record : records) {
        FirstTrack(timeline).clips.push_back(MakeLibraryClip(*record, false));
        total += record->m_MediaInfo.GetDuration();
    }
    // With two groups, the first takes the records themselves and the second their partners, in
    // the same order, each looked up in the library by the id its record holds.
    if (timeline.groups.size() == 2) {
        QVL_TimeLineGroup& rear = timeline.groups[1];
        if (rear.tracks.empty())
            rear.tracks.resize(1);
        for (const MediaLibraryItem* record : records)
            if (const MediaLibraryItem* partner = record->HasSecondCamera() ? FindLibraryItemById(library, record->m_nSecondCameraId) : nullptr)
                rear.tracks.front().clips.push_back(MakeLibraryClip(*partner, false));
    }
    if (timeline.view) {
        if (timeline.view->timeline_files)
            for (const MediaLibraryItem* record : records)
                timeline.view->timeline_files->items.push_back({record->m_strPath, QString()});
        // The end marker stays at the end; the markers are not kept in time order.
        for (QVL_TimeLineMarker& m : timeline.view->markers)
            if (m.position == QVL_POSITION_END)
                m.time += total;
    }
    return true;
}

// Returns empty text when ids is empty or its first id is unknown, and callers take that as
// nothing to show. Later unknown ids are left out.
QString BuildTimelineTextForItems(const MediaLibraryList& library, const std::vector<int32_t>& ids)
{
    const MediaLibraryItem* first = ids.empty() ? nullptr : FindLibraryItemById(library, ids.front());
    if (!first)
        return QString();
    QVL_TimeLine timeline;
    QVL_TimeLineTrack& track = FirstTrack(timeline);
    const CMediaTypeChecker& info = first->m_MediaInfo;
    // The first file's streams decide for the whole track; 0 is set for a kind of stream that file
    // does not have.
    track.video = info.GetVideoStreamCount() > 0 ? 1 : 0;
    track.audio = info.GetAudioStreamCount() > 0 ? 1 : 0;
    track.text = HasShownSubtitles(info) ? 1 : 0;
    KeepCameraData(track, info);
    for (const MediaLibraryItem* record : RecordsOf(library, ids))
        track.clips.push_back(MakeLibraryClip(*record, true));
    return TimelineText(timeline);
}

// Puts the clips in the order of ids and moves markers and cursor with the clip they stood on. For
// A 0-100 and B 100-200 reordered to B, A, a marker at 130 goes to 30 and one at 20 goes to 120.
// The old timeline itself is not changed.
QVL_TimeLine RebuildTimelineKeepingEdits(const QVL_TimeLine& old, const MediaLibraryList& library,
                                         const std::vector<int32_t>& ids)
{
    const auto fresh = [&] {
        QVL_TimeLine timeline;
        ReadTimelineText(BuildTimelineTextForItems(library, ids), timeline);
        return timeline;
    };
    // Times can be carried over for a single group with a track. In other cases the timeline is
    // made anew from the records, without the old markers.
    if (old.groups.size() != 1 || old.groups.front().tracks.empty())
        return fresh();
    const std::vector<QVL_TimeLineClip>& clips = old.groups.front().tracks.front().clips;
    std::vector<int64_t> oldStart(clips.size());
    int64_t at = 0;
    for (size_t k = 0; k < clips.size(); ++k) {
        oldStart[k] = at;
        at += ClipDuration(clips[k]);
    }
    const int64_t oldLength = at;
    // Each listed record takes its first clip not taken yet; a record met anew gets a clip.
    std::vector<bool> taken(clips.size(), false);
    // A start of -1 means no record claimed the clip, so its times have no place on the new axis.
    std::vector<int64_t> newStartOf(clips.size(), -1);
    std::vector<QVL_TimeLineClip> rebuilt;
    int64_t length = 0;
    for (const MediaLibraryItem* record : RecordsOf(library, ids)) {
        size_t k = 0;
        // Clips are matched by path, and the taken flags keep two records from claiming the same
        // one. A matched clip is copied as it is, with its own start and stop, while an unmatched
        // record enters with its full length.
        while (k < clips.size() && (taken[k] || clips[k].src != record->m_strPath))
            ++k;
        if (k < clips.size()) {
            taken[k] = true;
            newStartOf[k] = length;
            rebuilt.push_back(clips[k]);
        } else {
            rebuilt.push_back(MakeLibraryClip(*record, true));
        }
        length += ClipDuration(rebuilt.back());
    }
    if (rebuilt.empty())
        return fresh();
    // A time of the old axis on the new one; -1 where its clip left.
    const auto moved = [&](int64_t t) -> int64_t {
        // Times at or past the old end map to the new end. Inside, a clip owns its start but not
        // its stop, so a time on the border of two clips follows the later one.
        if (t >= oldLength)
            return length;
        for (size_t k = 0; k < clips.size(); ++k)
            if (t >= oldStart[k] && t < oldStart[k] + ClipDuration(clips[k]))
                return newStartOf[k] < 0 ? -1 : newStartOf[k] + (t - oldStart[k]);
        return -1;
    };
    QVL_TimeLine timeline = old;
    QVL_TimeLineTrack& track = FirstTrack(timeline);
    // Stream choices belong to the file in front. While the same file leads, the old choice stays;
    // a new leader gets the choice made for it, since it may have other streams.
    const bool sameLead = !clips.empty() && clips.front().src == rebuilt.front().src;
    if (!sameLead) {
        QVL_TimeLine made = fresh();
        const QVL_TimeLineTrack& choice = FirstTrack(made);
        track.video = choice.video;
        track.audio = choice.audio;
        track.text = choice.text;
        track.video_list = choice.video_list;
        track.audio_list = choice.audio_list;
        track.text_list = choice.text_list;
    }
    // The clips reference used by moved points into old, not into this copy, so replacing the
    // track's clips here does not disturb the mapping below.
    track.clips = std::move(rebuilt);
    if (timeline.view) {
        QVL_TimeLineView& view = *timeline.view;
        std::vector<QVL_TimeLineMarker> markers;
        for (QVL_TimeLineMarker m : view.markers) {
            if (m.position == QVL_POSITION_END) {
                m.time = length;
            } else if (m.position != QVL_POSITION_BEGIN) {
                // A marker goes when its clip left. One that lands on the new end goes too:
                // nothing follows it there, and the end marker has its own case.
                m.time = moved(m.time);
                if (m.time < 0 || m.time >= length)
                    continue;
            }
            markers.push_back(m);
        }
        // Clips may have changed places, so markers moved with them can be out of time order.
        std::stable_sort(markers.begin(), markers.end(), [](const QVL_TimeLineMarker& a, const QVL_TimeLineMarker& b) {
            const auto key = [](const QVL_TimeLineMarker& m) {
                return m.position == QVL_POSITION_BEGIN ? INT64_MIN : m.position == QVL_POSITION_END ? INT64_MAX : m.time;
            };
            return key(a) < key(b);
        });
        view.markers = std::move(markers);
        // A cursor whose clip left goes back to the start.
        const int64_t cursor = moved(view.slider_time);
        view.slider_time = cursor < 0 ? 0 : std::min(cursor, length);
        if (view.timeline_files) {
            // The file list is written anew from the clips, so that it has one entry per clip in
            // track order.
            view.timeline_files->items.clear();
            for (const QVL_TimeLineClip& c : track.clips)
                view.timeline_files->items.push_back({c.src, QString()});
        }
    }
    return timeline;
}

// Compares each id with the first file of each tab. An id that fits several tabs is put in the
// group of each of them; one that fits none joins the first new group whose head it fits, or
// starts a group. Both outputs are cleared first, and the order of ids is kept within a group.
void GroupItemsByProjectTab(const MediaLibraryList& library, const std::map<int, std::vector<int32_t>>& tabItems,
                            const std::vector<int32_t>& ids, std::map<int, std::vector<int32_t>>& tabGroups,
                            std::vector<std::vector<int32_t>>& newGroups)
{
    tabGroups.clear();
    newGroups.clear();
    std::vector<bool> placed(ids.size(), false);
    for (const auto& [tab, items] : tabItems) {
        // A tab without files, or whose first file left the library, has nothing to compare with
        // and takes no ids here.
        const MediaLibraryItem* first = items.empty() ? nullptr : FindLibraryItemById(library, items.front());
        if (!first)
            continue;
        for (size_t k = 0; k < ids.size(); ++k) {
            const MediaLibraryItem* record = FindLibraryItemById(library, ids[k]);
            if (record && CanShareTimeline(library, *record, *first)) {
                tabGroups[tab].push_back(ids[k]);
                placed[k] = true;
            }
        }
    }
    for (size_t k = 0; k < ids.size(); ++k) {
        if (placed[k])
            continue;
        const MediaLibraryItem* record = FindLibraryItemById(library, ids[k]);
        // An id unknown to the library fits nowhere and gets a group of its own, for which
        // CreateTabsForItemGroups then makes no tab, as its text comes out empty.
        auto fits = std::find_if(newGroups.begin(), newGroups.end(), [&](const std::vector<int32_t>& group) {
            const MediaLibraryItem* head = FindLibraryItemById(library, group.front());
            return record && head && CanShareTimeline(library, *record, *head);
        });
        if (fits != newGroups.end())
            fits->push_back(ids[k]);
        else
            newGroups.push_back({ids[k]});
    }
}

// ---- The undo action ----

// ---- The tabs ----

bool CProjectTabs::DropFilesToTimeLine(const std::vector<int32_t>& ids, int64_t t, bool recordUndo)
{
    if (ids.empty())
        return true;
    // Refused while a file opens or a tab is being activated, since the steps below may reopen or
    // switch the current tab themselves.
    if (m_opening.IsOpening() || m_nActivating >= 0)
        return false;
    StoreTimelineItemState();
    const MediaLibraryList& library = m_library.GetLibraryItems();
    std::map<int, std::vector<int32_t>> tabGroups;
    std::vector<std::vector<int32_t>> newGroups;
    GroupItemsByProjectTab(library, GetFileLists(), ids, tabGroups, newGroups);
    // With no file loaded there is no live timeline to insert into: active stays -1, no tab
    // matches it, and the current tab is extended through its stored text like the others.
    const int active = m_opening.IsFileLoaded() ? m_nCurrentItem : -1;
    int target = -1;
    if (m_settings.Get().SyncMedialibraryAndTimeline) {
        // In step with the library a timeline holds each file once: a file already on a tab
        // only brings that tab forward.
        for (auto it = tabGroups.begin(); it != tabGroups.end();) {
            const OpenProject* project = m_Projects.Find(it->first);
            std::vector<int32_t>& group = it->second;
            const size_t before = group.size();
            // With ids 7 and 8 fitting a tab that holds 7, the group shrinks to 8 and the tab
            // becomes the target. Were both there already, the group would vanish and the tab
            // would just come forward.
            if (project)
                group.erase(std::remove_if(group.begin(), group.end(), [project](int32_t id) {
                                return std::find(project->files.begin(), project->files.end(), id) != project->files.end();
                            }), group.end());
            if (group.size() != before && target == -1)
                target = it->first;
            it = group.empty() ? tabGroups.erase(it) : std::next(it);
        }
    }
    // Files inserted into the live tab make it the target even if another tab was chosen before;
    // otherwise the first choice stands. The time t counts for the live tab alone, as the others
    // get their files at the end.
    for (const auto& [tab, group] : tabGroups) {
        if (tab == active) {
            InsertItemsIntoActiveTimeline(group, t, recordUndo);
            target = active;
        } else {
            AppendItemsToTabTimeline(tab, group, recordUndo);
            if (target == -1)
                target = tab;
        }
    }
    if (!newGroups.empty()) {
        const std::vector<int> tabs = CreateTabsForItemGroups(newGroups, recordUndo);
        if (target == -1 && !tabs.empty())
            target = tabs.front();
    }
    ShowProjectStrip();
    if (target != -1 && target != m_nCurrentItem)
        SwitchToTimelineItem(target);
    SelectTimelineItemInLibrary();
    if (QWidget* slider = m_sliderWindow)
        slider->setFocus(Qt::OtherFocusReason);
    return true;
}

// Works on a copy of the slider's timeline and reopens the tab with it. If reopening fails,
// neither the undo step nor the file list is written, so both still describe the old state.
void CProjectTabs::InsertItemsIntoActiveTimeline(const std::vector<int32_t>& ids, int64_t t, bool recordUndo)
{
    const MediaLibraryList& library = m_library.GetLibraryItems();
    const QVL_TimeLine live = GetSliderTimeline();
    QVL_TimeLine timeline = live;
    InsertRecordsIntoTimeline(timeline, RecordsOf(library, ids), t, m_settings.Get().CollapseCutOutIntervals != 0);
    if (!CheckTimelineClipsInLibrary(library, timeline))
        ClearClipIndexFiles(timeline);
    if (!timeline.groups.empty() && !timeline.groups.front().tracks.empty() &&
        !timeline.groups.front().tracks.front().clips.empty()) {
        const MediaLibraryItem* first = FindLibraryItemByName(library, timeline.groups.front().tracks.front().clips.front().src);
        if (first && first->HasSecondCamera())
            g_Logger.Write(u"DropFilesToTimeLineFromMediaLibrary Detect cobra 2cam file\n");
    }
    // The old text comes from the slider's timeline, while the new one is read from the tab's
    // stored text, and so has to wait until the reopening is done.
    const QString before = TimelineText(live);
    const std::vector<int32_t> filesBefore = GetFileList(m_nCurrentItem) ? *GetFileList(m_nCurrentItem) : std::vector<int32_t>();
    if (!ReopenCurrentItem(timeline))
        return;
    std::vector<int32_t> filesAfter = filesBefore;
    AppendMissing(filesAfter, ids);
    if (recordUndo)
        PushAddAction(m_nCurrentItem, before, GetStoredText(m_nCurrentItem), filesBefore, filesAfter);
    SetFileList(m_nCurrentItem, filesAfter);
    if (CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid())
        grid->ClearSelection(true);
}

// Changes the tab's text without opening anything. If the text cannot be read or
// AppendRecordsToTimeline refuses it, the tab keeps its text and files and no undo step is made.
void CProjectTabs::AppendItemsToTabTimeline(int tab, const std::vector<int32_t>& ids, bool recordUndo)
{
    const QString before = GetStoredText(tab);
    QVL_TimeLine timeline;
    if (!ReadTimelineText(before, timeline))
        return;
    if (!AppendRecordsToTimeline(timeline, m_library.GetLibraryItems(), RecordsOf(m_library.GetLibraryItems(), ids)))
        return;
    OpenProject* project = m_Projects.Find(tab);
    if (!project)
        return;
    project->text = TimelineText(timeline);
    // This has to be a copy taken before the append, because the undo step needs both lists.
    const std::vector<int32_t> filesBefore = project->files;
    AppendMissing(project->files, ids);
    if (recordUndo)
        PushAddAction(tab, before, project->text, filesBefore, project->files);
}

// Makes one tab per group and returns the tabs filled, which can be fewer than the groups: a group
// without usable text is skipped, and without a strip the loop ends with what it has.
std::vector<int> CProjectTabs::CreateTabsForItemGroups(const std::vector<std::vector<int32_t>>& groups, bool recordUndo)
{
    std::vector<int> tabs;
    const MediaLibraryList& library = m_library.GetLibraryItems();
    for (const std::vector<int32_t>& group : groups) {
        const QString text = BuildTimelineTextForItems(library, group);
        if (text.isEmpty())
            continue;
        // Filling a tab gives it files, so the next group's search cannot find the same one again.
        int tab = FindTabWithoutItems();
        // A tab emptied before (its add undone, its files deleted) has a history: filling it
        // again is a step there, which also ends the redo of what emptied it.
        const bool reused = tab != -1;
        if (tab == -1) {
            if (!Strip())
                break;
            // A tab of library files is a project of its own until it is saved under a name.
            CWorkspaceProjects* projects = m_siblings.projects.get();
            const QString name = projects ? projects->MakeNewProjectName() : QString();
            tab = AddTab(name);
            AddProject(tab, name).proposed = name;
        }
        OpenProject& project = m_Projects.Add(tab);
        const std::vector<int32_t> filesBefore = project.files;
        project.files = group;
        const QString before = project.text;
        project.text = text;
        if (recordUndo || reused)
            PushAddAction(tab, before, text, filesBefore, group);
        tabs.push_back(tab);
        // A live tab that had no files shows its new timeline now.
        if (tab == m_nCurrentItem)
            ActivateEditingTab(tab);
    }
    return tabs;
}

int CProjectTabs::FindTabWithoutItems() const
{
    for (const auto& [tab, project] : m_Projects.All())
        if (project.files.empty())
            return tab;
    return -1;
}

// Without the marker commands nothing happens at all, so the project is not marked as changed
// either. Text that cannot be read becomes an empty timeline in the undo step.
void CProjectTabs::PushAddAction(int tab, const QString& before, const QString& after, const std::vector<int32_t>& filesBefore,
                                 const std::vector<int32_t>& filesAfter)
{
    CMarkerCommands* markers = m_siblings.markers.get();
    if (!markers)
        return;
    QVL_TimeLine was, is;
    ReadTimelineText(before, was);
    ReadTimelineText(after, is);
    QPointer<CProjectTabs> self(this);
    // The old text is written out again from the parsed timeline so that it has the same form as
    // the text made on undo; the stored one could differ in form and never match. It is captured
    // here, before the timelines are moved into the action. The weak pointer covers an action that
    // outlives the tabs.
    auto apply = [self, tab, before = TimelineText(was), filesBefore, filesAfter](const QVL_TimeLine& timeline) {
        const QString text = TimelineText(timeline);
        if (self)
            self->ApplyTimelineText(tab, text, text == before ? filesBefore : filesAfter);
    };
    markers->PushUndoAction(
        std::make_unique<CURActionAddFileToSlider>(CURActionAddFileToSlider::Adding, std::move(was), std::move(is), std::move(apply)), tab);
    // Files the user put on a timeline are a change of its project, asked about like a marker.
    if (CWorkspaceProjects* projects = m_siblings.projects.get())
        projects->MarkItemChanged(tab);
    // A push on another tab's history named its step in the shared Edit menu.
    UpdateEditMenu();
}

// Restores one state for undo or redo. The live tab is reopened if the state has clips and closed
// if it has none; another tab just gets its text and files and waits to be shown.
void CProjectTabs::ApplyTimelineText(int tab, const QString& text, const std::vector<int32_t>& files)
{
    QVL_TimeLine timeline;
    const bool readable = ReadTimelineText(text, timeline);
    OpenProject* project = m_Projects.Find(tab);
    if (!project)
        return;
    // Records deleted since keep out.
    std::vector<int32_t> ids;
    for (int32_t id : files)
        if (FindLibraryItemById(m_library.GetLibraryItems(), id))
            ids.push_back(id);
    project->files = ids;
    UpdateTabTooltips();
    const bool hasClips = readable && HasClips(timeline);
    if (tab == m_nCurrentItem && hasClips && m_opening.IsFileLoaded()) {
        ReopenCurrentItem(timeline);
        return;
    }
    project->text = text;
    if (tab != m_nCurrentItem)
        return;
    // The add that made the tab undone leaves it empty, and redone it shows its files again.
    if (hasClips)
        ActivateEditingTab(tab);
    else if (m_opening.IsFileLoaded())
        m_opening.CloseMediaFile();
}

// Brings files that no tab holds yet onto timelines. Returns false for an empty library, while
// opening or activating, or when the editing timeline cannot be read or reopened; having nothing
// to add is a success.
bool CProjectTabs::RebuildTimelineFromLibrary(bool libraryOrder)
{
    const MediaLibraryList& library = m_library.GetLibraryItems();
    if (library.empty())
        return false;
    if (m_opening.IsOpening() || m_nActivating >= 0)
        return false;
    // While a tile previews, the editing item it was opened from is the one that follows.
    const int editing = GetEditingItem();
    const bool previewing = m_nPlayerItem != 0 && m_nCurrentItem == m_nPlayerItem;
    const OpenProject* project = m_Projects.Find(editing);
    // The list is copied because the steps below change projects and may add new ones, while the
    // old list is still needed for the comparison and the undo step.
    const std::vector<int32_t> held = project ? project->files : std::vector<int32_t>();
    const MediaLibraryItem* lead = held.empty() ? nullptr : FindLibraryItemById(library, held.front());
    // The records no tab holds yet: those that fit the editing timeline join it, in the
    // library's order with the files it has; the rest go to the tabs they fit, or tabs of
    // their own. A tab never loses a file here: only a deletion takes one away.
    std::vector<int32_t> joining, loose;
    for (const MediaLibraryItem* record : library) {
        bool onTab = false;
        for (const auto& [tab, p] : m_Projects.All())
            if (std::find(p.files.begin(), p.files.end(), record->m_nId) != p.files.end())
                onTab = true;
        if (onTab)
            continue;
        if (lead && CanShareTimeline(library, *record, *lead))
            joining.push_back(record->m_nId);
        else
            loose.push_back(record->m_nId);
    }
    if (!lead) {
        // Nothing being edited: every record goes onto timelines, the first group live.
        if (loose.empty())
            return true;
        // With no live editing timeline the files go to stored texts first and one tab is opened
        // afterwards. Otherwise they are handled as a drop at time 0.
        if (previewing || m_nCurrentItem < 0 || !m_opening.IsFileLoaded()) {
            // Files that fit a tab join it; only the others get tabs of their own.
            std::map<int, std::vector<int32_t>> tabGroups;
            std::vector<std::vector<int32_t>> groups;
            GroupItemsByProjectTab(library, GetFileLists(), loose, tabGroups, groups);
            int target = -1;
            for (const auto& [tab, group] : tabGroups) {
                AppendItemsToTabTimeline(tab, group, true);
                if (target == -1)
                    target = tab;
            }
            const std::vector<int> tabs = CreateTabsForItemGroups(groups, false);
            if (target == -1 && !tabs.empty())
                target = tabs.front();
            ShowProjectStrip();
            if (target != -1 && (previewing || !m_opening.IsFileLoaded()) && !m_opening.IsOpening()) {
                // The library's files are, from now on, as the user who added them expects
                // (N and M work at once).
                m_nEditingItem = target;
                SwitchToTimelineItem(target);
            }
            return true;
        }
        return DropFilesToTimeLine(loose, 0, true);
    }
    // Files joining go after the clips already there, unless the user reordered the library:
    // clips moved for no reason of the user's would take his markers along with them.
    std::vector<int32_t> wanted;
    // With held files 3, 1, a joining file 2 and a library order of 1, 2, 3, this gives 1, 2, 3,
    // while the other branch gives 3, 1, 2. Held files that left the library drop out here.
    if (libraryOrder) {
        for (const MediaLibraryItem* record : library)
            if (std::find(held.begin(), held.end(), record->m_nId) != held.end() ||
                std::find(joining.begin(), joining.end(), record->m_nId) != joining.end())
                wanted.push_back(record->m_nId);
    } else {
        wanted = held;
        wanted.insert(wanted.end(), joining.begin(), joining.end());
    }
    // The tab that took the new files comes up with them, as a drop brings up its target: the
    // editing one when they joined it, else the first other tab that took one.
    int target = joining.empty() ? -1 : editing;
    if (!loose.empty()) {
        std::map<int, std::vector<int32_t>> tabGroups;
        std::vector<std::vector<int32_t>> newGroups;
        std::map<int, std::vector<int32_t>> others = GetFileLists();
        // These records were already compared with the editing tab's first file and did not fit,
        // so that tab is left out of the search.
        others.erase(editing);
        GroupItemsByProjectTab(library, others, loose, tabGroups, newGroups);
        // A file joining a tab's timeline is a change of that tab, undone as one step.
        for (const auto& [tab, group] : tabGroups) {
            AppendItemsToTabTimeline(tab, group, true);
            if (target == -1)
                target = tab;
        }
        const std::vector<int> tabs = CreateTabsForItemGroups(newGroups, false);
        if (target == -1 && !tabs.empty())
            target = tabs.front();
        ShowProjectStrip();
    }
    const auto bringUp = [&] {
        // Opening and activating are asked about again because the work in between can activate or
        // reopen a tab. A plain reorder of the library brings no tab forward.
        if (!libraryOrder && target >= 0 && target != m_nCurrentItem && m_nActivating < 0 && !m_opening.IsOpening())
            SwitchToTimelineItem(target);
    };
    if (wanted == held) {
        bringUp();
        return true;
    }
    // What the user did to the files already there stays: only new or moved files change it.
    const bool live = !previewing && m_nCurrentItem == editing && m_opening.IsFileLoaded();
    // The live timeline is taken from the slider and shown again by reopening; a tab that is not
    // live is rebuilt in its stored text. On failure both ways return before the file list
    // changes, so list and timeline still agree.
    QString before;
    if (live) {
        const QVL_TimeLine now = GetSliderTimeline();
        before = TimelineText(now);
        if (!ReopenCurrentItem(RebuildTimelineKeepingEdits(now, library, wanted)))
            return false;
    } else {
        before = GetStoredText(editing);
        QVL_TimeLine stored;
        if (!ReadTimelineText(before, stored))
            return false;
        m_Projects.Add(editing).text = TimelineText(RebuildTimelineKeepingEdits(stored, library, wanted));
    }
    m_Projects.Add(editing).files = wanted;
    UpdateTabTooltips();
    // Files joining are the user's change of the timeline; the library's new order alone is not.
    if (!joining.empty() && !libraryOrder)
        PushAddAction(editing, before, GetStoredText(editing), held, wanted);
    SelectTimelineItemInLibrary();
    bringUp();
    return true;
}

// Marks every record that could share the current tab's timeline, not just the files on it.
// Without a first file an empty list is passed on, so the grid still gets told.
void CProjectTabs::SelectTimelineItemInLibrary()
{
    CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
    if (!grid)
        return;
    const MediaLibraryList& library = m_library.GetLibraryItems();
    const std::vector<int32_t>* items = GetFileList(m_nCurrentItem);
    const MediaLibraryItem* first = items && !items->empty() ? FindLibraryItemById(library, items->front()) : nullptr;
    std::vector<int32_t> marked;
    if (first)
        for (const MediaLibraryItem* record : library)
            if (CanShareTimeline(library, *record, *first))
                marked.push_back(record->m_nId);
    grid->MarkItems(marked);
}

// Adds back the length of each collapsed, unselected stretch that starts before t. With a stretch
// collapsed from 100 to 150, t = 120 becomes 170 and t = 90 stays 90.
int64_t FullFromTimelineTime(const QVL_TimeLineView& view, int64_t t)
{
    // The collapsed fragments in front of t are hidden from the timeline's axis: they come back.
    std::vector<const QVL_TimeLineMarker*> markers;
    for (const QVL_TimeLineMarker& m : view.markers)
        markers.push_back(&m);
    const auto at = [](const QVL_TimeLineMarker* m) {
        return m->position == QVL_POSITION_BEGIN ? INT64_MIN : m->position == QVL_POSITION_END ? INT64_MAX : m->time;
    };
    std::stable_sort(markers.begin(), markers.end(), [&](auto* a, auto* b) { return at(a) < at(b); });
    int64_t full = t;
    for (size_t f = 0; f + 1 < markers.size(); ++f) {
        const QVL_TimeLineMarker& m = *markers[f];
        const int64_t a = m.position == QVL_POSITION_BEGIN ? 0 : m.time;
        // The end marker's time is used here as the end of the last stretch, which is why the
        // functions that change the length keep it current although sorting ignores it.
        const int64_t b = markers[f + 1]->time;
        if (!(m.flags & QVL_MARKER_COLLAPSE_INTERVAL) || (m.flags & QVL_MARKER_SELECT_INTERVAL) || b <= a)
            continue;
        // A time right on the seam stays in front of the hidden stretch: 100 stays 100. A stretch
        // hidden from 0 on is the exception, as nothing visible lies before it, so 0 goes to its
        // end. Stopping is right because the markers are sorted and later stretches start no
        // earlier.
        if (full < a || (full == a && a != 0))
            break;
        full += b - a;
    }
    return full;
}

int64_t FullTimeAtSliderX(IQVLSliderCtrl& slider, int x, int width)
{
    tagSLIDERVIEWSTATE state;
    slider.GetViewState(state);
    const double span = state.visibleEnd - double(state.visibleStart);
    // With 1000 to 3000 visible over a width of 400, x = 100 gives 1000 + 100 * 2000 / 400 = 1500.
    // The width counts as at least 1 to avoid dividing by zero, and an x outside the window is
    // held within the timeline. The clamp comes before collapsed time is added, as the slider's
    // axis does not show it.
    const int64_t t = std::clamp<int64_t>(state.visibleStart + std::llround(double(x) * span / std::max(width, 1)), 0,
                                          slider.GetTimelineLength());
    const QVL_TimeLine timeline = slider.ExportTimeline();
    return timeline.view ? FullFromTimelineTime(*timeline.view, t) : t;
}
