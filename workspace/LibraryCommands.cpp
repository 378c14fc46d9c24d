/*
 * Deleting library files and cutting clips from the live timeline both come down to removing
 * stretches of time and moving what remains. Free functions at the top do that arithmetic on plain
 * timelines, markers and path sets, and decide which files the user agreed to delete.
 * CLibraryCommands gathers the selection, asks the questions and applies the result to tabs,
 * histories, grid and library list. A library deletion runs in a fixed order: histories and stored
 * timelines give up the records first, then the grid rows, and only then are the records freed. A
 * timeline removal frees no records and can be undone through an action holding both timelines.
 */
#include "LibraryCommands.h"

#include <algorithm>
#include <optional>

#include "CommandTable.h"
#include "DialogMediaLibraryDeleteFiles.h"
#include "ViewLibrary.h"
#include "LibraryPreview.h"
#include "MarkerCommands.h"
#include "ProjectTabs.h"
#include "ViewControlSet.h"
#include "ViewOptions.h"
#include "TimelineClips.h"
#include "ViewSettings.h"
#include "WorkspaceOpening.h"
#include "WorkspaceProjects.h"
#include "app/VantorelApp.h"
#include "components/slider/QVLSliderCtrl.h"
#include "core/XMLLangTable.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "project/XTLParser.h"

namespace {

// An empty first path matches nothing, not even another empty one, so a clip without a source is
// not taken for the missing pair of a single-camera file.
bool SamePathNoCase(const QString& a, const QString& b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---- Rules ----

int64_t AdjustPositionForRemovedRanges(int64_t position, const std::vector<RemovedRange>& ranges)
{
    // Position and ranges are both in the time before the cut. With [10, 20) and [40, 60) removed,
    // position 50 loses 10 for the first range and 10 for its part of the second and lands on 30,
    // the same place as 40.
    int64_t removed = 0;
    for (const RemovedRange& r : ranges) {
        // Stopping here relies on the ranges ascending; an earlier range listed after a later one
        // would be missed.
        if (position < r.first)
            break;
        if (position < r.second)
            removed += position - r.first;
        else
            removed += r.second - r.first;
    }
    return position - removed;
}

std::vector<int> ChooseClipsToRemove(const QVL_TimeLine& timeline, bool all, int64_t position)
{
    std::vector<int> chosen;
    const QVL_TimeLineTrack* track = FirstTrack(timeline);
    if (!track)
        return chosen;
    // Clips carry no timeline position of their own: each starts where the lengths of those before
    // it add up to. With lengths 100 and 50, a cursor at 100 picks index 1, since stretches
    // exclude their end, and a cursor at 150 picks nothing.
    int64_t start = 0;
    for (int i = 0; i < track->clip_count(); ++i) {
        const QVL_TimeLineClip& clip = track->clips[size_t(i)];
        const int64_t end = start + (clip.stop - clip.start);
        if (all || (position >= start && position < end))
            chosen.push_back(i);
        if (!all && !chosen.empty())
            break;
        start = end;
    }
    return chosen;
}

std::vector<RemovedRange> RemoveClipsFromTimeline(QVL_TimeLine& timeline, const std::vector<int>& chosen)
{
    std::vector<RemovedRange> ranges;
    const QVL_TimeLineTrack* first = FirstTrack(timeline);
    if (!first)
        return ranges;
    // The stretches are measured before any clip is erased, as they must be in the old timeline's
    // time. After the loop, start holds the full old length, which the marker step needs to
    // recognise the end.
    int64_t start = 0;
    for (int i = 0; i < first->clip_count(); ++i) {
        const QVL_TimeLineClip& clip = first->clips[size_t(i)];
        const int64_t end = start + (clip.stop - clip.start);
        if (std::find(chosen.begin(), chosen.end(), i) != chosen.end())
            ranges.emplace_back(start, end);
        start = end;
    }
    // The same indices go from the front track of each group, so those tracks must line up clip by
    // clip. An index beyond a shorter track has no effect there. The pointer taken from FirstTrack
    // above must not be used for its old clips after this.
    for (QVL_TimeLineGroup& group : timeline.groups) {
        if (group.tracks.empty())
            continue;
        std::vector<QVL_TimeLineClip>& clips = group.tracks.front().clips;
        std::vector<QVL_TimeLineClip> kept;
        for (int i = 0; i < static_cast<int>(clips.size()); ++i)
            if (std::find(chosen.begin(), chosen.end(), i) == chosen.end())
                kept.push_back(clips[size_t(i)]);
        clips = std::move(kept);
    }
    if (timeline.view) {
        QVL_TimeLineView& view = *timeline.view;
        // Markers and cursor are still in the old time here; both are moved with the same ranges,
        // so they stay in step with the clips.
        RemoveMarkersInRanges(view.markers, ranges, start);
        view.slider_time = AdjustPositionForRemovedRanges(view.slider_time, ranges);
    }
    return ranges;
}

void RemoveMarkersInRanges(std::vector<QVL_TimeLineMarker>& markers, const std::vector<RemovedRange>& ranges,
                           int64_t length)
{
    // Markers that count as the timeline's own ends: flagged by position, or lying at or outside 0
    // and the old length. They are neither moved to a range's start nor erased inside a range.
    const auto boundary = [length](const QVL_TimeLineMarker& m) {
        return m.position != QVL_POSITION_NONE || m.time <= 0 || m.time >= length;
    };
    // The searches for the first and last marker in a range, and the merging of equal times at the
    // end, need time order; the stable sort keeps markers of equal time in their given order.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const QVL_TimeLineMarker& a, const QVL_TimeLineMarker& b) { return a.time < b.time; });
    for (const RemovedRange& r : ranges) {
        const auto in = [&r](const QVL_TimeLineMarker& m) { return m.time >= r.first && m.time < r.second; };
        const auto first = std::find_if(markers.begin(), markers.end(), in);
        if (first == markers.end())
            continue;
        // base() points one past the element a reverse iterator names, so stepping back one gives
        // the last marker inside. It equals first when the range holds a single marker.
        const auto last = std::find_if(markers.rbegin(), markers.rend(), in).base() - 1;
        // The first marker inside goes to the range's start, the last to its end: after the
        // close-up the last one starts the fragment of what followed it, with its kind.
        if (!boundary(*first))
            first->time = r.first;
        // Worked through with length 300, range [100, 200) and markers 0, 120, 150, 180, 300: 120
        // moves to 100 and 180 to 200, 150 is erased, then the one at 100 goes too. The cut turns
        // 0, 200, 300 into 0, 100, 200. With 150 as the sole inner marker, it would move to 100
        // and stay.
        const bool pair = first != last;
        if (pair)
            last->time = r.second;
        // A copy, because the erase below shifts elements and invalidates the iterators first and
        // last.
        const QVL_TimeLineMarker firstMarker = *first;
        markers.erase(std::remove_if(markers.begin(), markers.end(),
                                     [&](const QVL_TimeLineMarker& m) {
                                         // The last marker now sits at the range's end, which the
                                         // half-open test leaves outside, so it survives. An
                                         // adjacent following range does include that time and may
                                         // carry it further.
                                         return in(m) && !boundary(m) && m.time != firstMarker.time;
                                     }),
                      markers.end());
        // With a pair, the marker at the end already stands for the cut, so the one at the start
        // is surplus. It goes only while more than two markers remain, and not when it is an end
        // of the timeline.
        if (pair && firstMarker.time == r.first && markers.size() > 2 && !boundary(firstMarker))
            markers.erase(std::find(markers.begin(), markers.end(), firstMarker));
    }
    // Times are converted only after every range has been handled, since the ranges are all in the
    // old time; converting inside the loop would make later ranges miss their markers.
    for (QVL_TimeLineMarker& m : markers)
        m.time = AdjustPositionForRemovedRanges(m.time, ranges);
    // Markers closed up onto one time: the later one stays; onto the timeline's start, the
    // start keeps its place and takes the later one's kind.
    std::vector<QVL_TimeLineMarker> unique;
    for (const QVL_TimeLineMarker& m : markers) {
        if (!unique.empty() && unique.back().time == m.time) {
            QVL_TimeLineMarker& kept = unique.back();
            // Only the select-interval bit comes from the later marker; the start's time, position
            // and other flags stay. Elsewhere the whole later marker wins: if the last clip [200,
            // 300) is cut, the end marker moves to 200 and replaces an inner marker there, keeping
            // its role as the end.
            if (kept.position == QVL_POSITION_BEGIN || kept.time <= 0)
                kept.flags = (kept.flags & ~QVL_MARKER_SELECT_INTERVAL) | (m.flags & QVL_MARKER_SELECT_INTERVAL);
            else
                kept = m;
            continue;
        }
        unique.push_back(m);
    }
    markers = std::move(unique);
}

DeleteDecision DecideLibraryDeletion(const std::set<QString>& selected, const std::set<QString>& used, bool confirm,
                                     const std::function<DeleteQuestionAnswer(const QString& path)>& ask)
{
    DeleteDecision decision;
    // Starts from the whole selection and takes away what the user refuses, so paths not asked
    // about stay marked for deletion.
    decision.deleted = selected;
    if (!confirm)
        return decision;
    for (const QString& path : selected) {
        if (!used.count(path))
            continue;
        const DeleteQuestionAnswer answer = ask(path);
        // The answer has no field for Cancel: it arrives as yesToAll without yes. This is tested
        // before the check box, so cancelling does not switch the confirmation off.
        const bool cancel = !answer.yes && answer.yesToAll;
        if (cancel) {
            // Also the paths already answered with Yes stay.
            decision.deleted.clear();
            decision.cancelled = true;
            return decision;
        }
        if (!answer.confirm)
            decision.confirmOff = true;
        if (!answer.yes)
            decision.deleted.erase(path);
        // Ending the questions leaves the remaining paths marked for deletion. With a, b and c in
        // use, No for a and Yes to All for b deletes b and c. Clearing the check box ends them
        // too, even on a No, which spares just that one path.
        if (answer.yesToAll || decision.confirmOff)
            break;
    }
    return decision;
}

// ---- The add/remove-file action ----

void CURActionAddFileToSlider::Redo()
{
    // An empty applier is allowed: the flag still changes, but no timeline is handed on.
    m_bUndo = 0;
    if (m_fnApply)
        m_fnApply(m_After);
}

void CURActionAddFileToSlider::Undo()
{
    m_bUndo = 1;
    if (m_fnApply)
        m_fnApply(m_Before);
}

void CURActionAddFileToSlider::GetName(QString& name) const
{
    name = m_nKind == Deleting
               ? GetLanguageString(QStringLiteral("spl_delete_file_from_timeline"), QStringLiteral("Delete Current Video"))
               : GetLanguageString(QStringLiteral("spl_add_media_files"), QStringLiteral("Add Media File(s)"));
}

bool CURActionAddFileToSlider::NamesFile(const QString& path, const QString& pairPath) const
{
    // A file without a pair passes an empty pairPath, which matches no source.
    const auto names = [&](const QString& src) { return SamePathNoCase(src, path) || SamePathNoCase(src, pairPath); };
    for (const QVL_TimeLineGroup& group : m_After.groups)
        if (!group.tracks.empty())
            for (const QVL_TimeLineClip& clip : group.tracks.front().clips)
                if (names(clip.src))
                    return true;
    // The timeline's file list is searched as well as its clips, so a file listed without a clip
    // on the front tracks still counts.
    if (m_After.view && m_After.view->timeline_files)
        for (const QVL_MediaListItem& item : m_After.view->timeline_files->items)
            if (names(item.src))
                return true;
    return false;
}

void PurgeUndoHistoryOfFiles(const std::map<int, std::vector<int32_t>>& fileLists,
                             const std::function<CUndoRedoStack*(int item)>& historyOf,
                             const std::vector<const MediaLibraryItem*>& removed, const MediaLibraryList& library)
{
    for (const auto& [item, ids] : fileLists) {
        CUndoRedoStack* history = historyOf(item);
        if (!history)
            continue;
        for (const MediaLibraryItem* record : removed) {
            // An item whose file list lacks the record keeps its history whole, so this has to run
            // while the lists still hold the removed ids.
            if (std::find(ids.begin(), ids.end(), record->m_nId) == ids.end())
                continue;
            // The pair is looked up in the library, which must therefore still contain it.
            const MediaLibraryItem* pair = record->HasSecondCamera() ? FindLibraryItemById(library, record->m_nSecondCameraId) : nullptr;
            const QString pairPath = pair ? pair->m_strPath : QString();
            // The scan goes upward so that the cut falls at the lowest matching index. The loop
            // then stops, as the entries from there on are gone; the next record scans the
            // shortened history.
            for (int i = 0; i < history->GetCount(); ++i) {
                const auto* action = dynamic_cast<const CURActionAddFileToSlider*>(history->GetAt(i));
                if (action && action->Direction() == 0 && action->NamesFile(record->m_strPath, pairPath)) {
                    history->TruncateFrom(i);
                    break;
                }
            }
        }
    }
}

// ---- The workspace's side ----

CLibraryCommands::CLibraryCommands(CViewLibrary& library, CWnd& owner, const CViewControlSet& controls, CViewOptions& settings,
                                   const Siblings& editing, CProjectTabs& tabs)
    : m_library(library), m_owner(owner), m_controlSet(controls), m_settingsHost(settings), m_settings(settings.Get()), m_siblings(editing),
      m_tabs(tabs)
{
}

void CLibraryCommands::BindCommands(CCommandTable& table)
{
    // The grid and the preview are fetched on each run instead of at binding, because either may
    // be null or not yet made when the commands are bound.
    table.Bind(this, ID_LIBRARY_DELETE, [this] {
        CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
        if (!grid)
            return;
        std::vector<int> positions;
        grid->GetSelectedItems(positions);
        DeleteLibraryItems(positions);
        // The commands that need a selection follow at once, not when the grid's notice comes.
        if (CLibraryPreview* preview = m_siblings.libraryPreview.get())
            preview->UpdateLibraryButtons();
    });
    // The timeline follows the library by itself while the two are kept in step.
    const auto freeMode = [this] { return m_settings.SyncMedialibraryAndTimeline == 0; };
    table.Bind(this, ID_REMOVE_FILE_FROM_TIMELINE, [this] { RemoveFilesFromTimeline(false, true); }, freeMode);
    table.Bind(this, ID_REMOVE_ALL_FILES_FROM_TIMELINE, [this] { RemoveFilesFromTimeline(true, true); }, freeMode);
}

std::set<const MediaLibraryItem*> CLibraryCommands::CollectTabItemRecords(bool changedOnly) const
{
    std::set<const MediaLibraryItem*> used;
    const CWorkspaceProjects* projects = m_siblings.projects.get();
    for (const auto& [item, ids] : m_tabs.GetFileLists()) {
        // Without a projects object no item can be told to be modified, so changedOnly then gives
        // an empty set.
        if (changedOnly && (!projects || !projects->IsItemModified(item)))
            continue;
        for (int32_t id : ids)
            if (const MediaLibraryItem* record = FindLibraryItemById(m_library.GetLibraryItems(), id))
                used.insert(record);
    }
    return used;
}

DeleteQuestionAnswer CLibraryCommands::AskAboutPath(const QString& path)
{
    if (m_fnAsk)
        return m_fnAsk(path);
    CDialogMediaLibraryDeleteFiles dialog(path, &m_owner);
    DeleteQuestionAnswer answer;
    // The dialog's flags are read whatever the result, since Cancel is recognised from a result
    // other than 1 together with the yes-to-all flag.
    answer.yes = dialog.DoModal() == 1;
    answer.yesToAll = dialog.IsYesToAll();
    answer.confirm = dialog.IsConfirm();
    return answer;
}

void CLibraryCommands::DeleteLibraryItems(std::vector<int> positions)
{
    CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
    if (!grid || positions.empty())
        return;
    // The positions are taken by value because they are sorted and freed of duplicates here.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<MediaLibraryItem*> doomed;
    // Keyed by path, as the decision works on paths. If two selected records share a path, emplace
    // keeps the one at the lower grid position.
    std::map<QString, MediaLibraryItem*> selected;
    for (int position : positions)
        if (MediaLibraryItem* record = grid->GetLibraryItem(position))
            selected.emplace(record->m_strPath, record);
    // Kept in step, every library file is on a timeline: only a file of a tab with unsaved
    // changes is asked about, as its going takes work the user has not saved.
    std::set<QString> used;
    for (const MediaLibraryItem* record : CollectTabItemRecords(m_settings.SyncMedialibraryAndTimeline != 0))
        used.insert(record->m_strPath);
    std::set<QString> paths;
    for (const auto& [path, record] : selected)
        paths.insert(path);
    const DeleteDecision decision = DecideLibraryDeletion(
        paths, used, m_settings.ConfirmDeleteFileFromTimeline != 0, [this](const QString& path) { return AskAboutPath(path); });
    // Stored even when the answer that cleared the check box was No. It cannot meet a
    // cancellation, because clearing the box ends the questions.
    if (decision.confirmOff) {
        m_settingsHost.UpdateSettings([](ViewSettings& o) { o.ConfirmDeleteFileFromTimeline = 0; });
        m_settingsHost.StoreSettings();
    }
    if (decision.cancelled)
        return;
    for (const auto& [path, record] : selected)
        if (decision.deleted.count(path))
            doomed.push_back(record);
    DropRecords(doomed);
}

void CLibraryCommands::DropReplacedFile(const QString& path)
{
    MediaLibraryItem* record = FindLibraryItemByName(m_library.GetLibraryItems(), path);
    // No question is asked on this route: a file used by an item with unsaved changes simply stays
    // in the library.
    if (!record || CollectTabItemRecords(true).count(record))
        return;
    DropRecords({record});
}

void CLibraryCommands::DropRecords(const std::vector<MediaLibraryItem*>& records)
{
    if (records.empty())
        return;
    MediaLibraryList& library = m_library.GetLibraryItems();
    // A pair goes whole: a rear-camera record left behind would name a front record that is
    // gone, and join the timeline as a file of its own.
    std::vector<MediaLibraryItem*> doomed = records;
    // Walks the original list while appending to the copy, so growing doomed does not disturb the
    // loop. The search keeps a pair from being added twice, and so freed twice, when both halves
    // were selected.
    for (MediaLibraryItem* record : records)
        if (MediaLibraryItem* pair = record->HasSecondCamera() ? FindLibraryItemById(library, record->m_nSecondCameraId) : nullptr)
            if (std::find(doomed.begin(), doomed.end(), pair) == doomed.end())
                doomed.push_back(pair);
    // Ids are copied out because the preview and the later steps must name the files without
    // touching their records.
    std::set<int32_t> doomedIds;
    for (const MediaLibraryItem* record : doomed)
        doomedIds.insert(record->m_nId);
    const std::vector<const MediaLibraryItem*> removed(doomed.begin(), doomed.end());

    CLibraryPreview* preview = m_siblings.libraryPreview.get();
    bool previewing = false;
    bool previewGone = false;
    std::vector<int> touched;  // the items that lose files
    // Comes before any stored text is read: both the before-and-after comparison and the reopening
    // of the live timeline work from that text.
    m_tabs.StoreTimelineItemState();
    // A preview may show a file that goes: it ends, and the editing item decides below. A
    // preview of a file that stays plays on.
    previewing = m_tabs.GetPlayerItem() != 0 && m_tabs.GetCurrentItem() == m_tabs.GetPlayerItem();
    previewGone = m_tabs.GetPlayerItem() != 0 && preview && doomedIds.count(preview->GetPreviewedItemId()) != 0;
    // The items whose timelines lose clips: a file may be there under another record.
    std::map<int, QString> texts;
    // Comparing the text before and after the removal finds the items that really changed,
    // whatever their file lists say.
    for (const int item : m_tabs.GetEditingItems())
        texts.emplace(item, m_tabs.GetStoredText(item));
    // The histories are found through the file lists, which the removal then edits.
    m_tabs.PurgeUndoHistoryOfFiles(removed);
    m_tabs.RemoveFilesFromStoredItems(removed);
    for (const auto& [item, text] : texts)
        if (m_tabs.GetStoredText(item) != text)
            touched.push_back(item);
    if (preview)
        preview->ForgetItems(doomedIds);
    // Paths are copied now, since the projects are told about them after the records have been
    // freed.
    QStringList removedPaths;
    for (const MediaLibraryItem* record : doomed)
        removedPaths << record->m_strPath;

    CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
    bool rebuildGrid = false;
    if (grid) {
        std::vector<int> rows;
        for (int position = 0; position < grid->GetWorkingCount(); ++position)
            if (std::find(doomed.begin(), doomed.end(), grid->GetLibraryItem(position)) != doomed.end())
                rows.push_back(position);
        // The highest first, so the lower positions stay; only the last deletion redraws.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            grid->DeleteItem(*it, std::next(it) == rows.rend());
        // The previewed tile stays the one selected while its preview goes on.
        if (preview && preview->IsPreviewing() && !previewGone)
            grid->SelectItemsById({preview->GetPreviewedItemId()});
        // The visible rows are gone by now, so a match among all the grid's items is a hidden one.
        // The records must still exist here; the rebuild itself waits until the library list has
        // lost them.
        for (int index = 0; index < grid->GetItemCount(); ++index)
            if (std::find(doomed.begin(), doomed.end(), grid->GetLibraryItemAt(index)) != doomed.end())
                rebuildGrid = true;  // a row the search filter hides
    }
    // From here on the pointers in records, doomed and removed are dangling; only the copied ids
    // and paths may be used.
    for (MediaLibraryItem* record : doomed) {
        library.remove(record);
        delete record;
    }
    if (rebuildGrid)
        m_library.RebuildLibraryGrid();

    // With no files left there is no timeline to bring back, so this ends all editing and skips
    // the per-item work below.
    if (library.empty()) {
        EndEditingState();
        return;
    }
    // Each item that lost files changed: a save writes it without them. One left without any
    // stays on the strip with its project, an empty timeline.
    const int live = m_tabs.GetEditingItem();
    // Unset means the live item lost nothing and needs no reopening; set but without clips means
    // it lost everything, or that its stored text gave no timeline.
    std::optional<QVL_TimeLine> liveTimeline;
    for (const int item : touched) {
        std::vector<QVL_TimeLine> stored;
        if (CWorkspaceProjects* projects = m_siblings.projects.get())
            projects->OnItemFilesRemoved(item, removedPaths);
        if (item == live)
            liveTimeline = SUCCEEDED(ReadTimelineListText(m_tabs.GetStoredText(item), stored)) && !stored.empty() ? stored.front()
                                                                                                               : QVL_TimeLine();
    }
    // The live timeline comes back from its stored text without them (left for the Player
    // tab, when its item is next activated).
    if (liveTimeline && !previewing && !m_tabs.ReopenCurrentItem(*liveTimeline) && !HasClips(*liveTimeline))
        m_siblings.opening.CloseMediaFile();
    if (previewGone)
        m_tabs.ClosePlayerItem();
}

void CLibraryCommands::UpdateFileList(int item, const QVL_TimeLine& timeline)
{
    const QVL_TimeLineTrack* track = FirstTrack(timeline);
    // An item without a file list is left alone. For one that has a list, a timeline without a
    // first track empties it.
    if (!m_tabs.GetFileList(item))
        return;
    std::vector<int32_t> ids;
    if (track)
        for (const QVL_TimeLineClip& clip : track->clips)
            if (const MediaLibraryItem* record = FindLibraryItemByName(m_library.GetLibraryItems(), clip.src))
                if (std::find(ids.begin(), ids.end(), record->m_nId) == ids.end())
                    ids.push_back(record->m_nId);
    m_tabs.SetFileList(item, std::move(ids));
}

void CLibraryCommands::EndEditingState()
{
    m_siblings.opening.CloseMediaFile();
    // The tabs went with their files, and their backups with them.
    if (CWorkspaceProjects* projects = m_siblings.projects.get())
        for (const int id : m_tabs.GetEditingItems())
            projects->DropItem(id);
    m_tabs.ResetTimelineItems();  // the tabs, their histories and the library's rows
    if (CMarkerCommands* markers = m_siblings.markers.get())
        markers->CurrentStack().Clear();
    theApp.SetMainWindowTitle(QString());
}

bool CLibraryCommands::RemoveFilesFromTimeline(bool all, bool withUndo)
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!slider || !m_siblings.opening.IsFileLoaded() || m_siblings.opening.IsOpening() || m_tabs.GetCurrentItem() < 0)
        return false;
    const QVL_TimeLine before = m_tabs.GetSliderTimeline();
    // The clip is chosen on the same copy that is edited below, so the indices fit it.
    const std::vector<int> chosen = ChooseClipsToRemove(before, all, slider->GetCursorTime());
    if (chosen.empty())
        return false;  // the cursor lies after the last clip
    QVL_TimeLine after = before;
    RemoveClipsFromTimeline(after, chosen);

    const int item = m_tabs.GetCurrentItem();
    // The file list is brought in line even without undo; later deletions use it to find which
    // histories a file belongs to.
    UpdateFileList(item, after);
    if (withUndo)
        if (CMarkerCommands* markers = m_siblings.markers.get()) {
            // Done already; undo and redo give the item back the timeline before or after.
            auto apply = [this, item](const QVL_TimeLine& timeline) {
                // The item is captured by value, so the list updated on undo or redo belongs to
                // the item the removal was made on.
                UpdateFileList(item, timeline);
                if (!m_tabs.ReopenCurrentItem(timeline) && !HasClips(timeline))
                    m_siblings.opening.CloseMediaFile();
            };
            // Both timelines are copied into the action instead of moved, as after is still needed
            // for the reopening below.
            markers->PushUndoAction(
                std::make_unique<CURActionAddFileToSlider>(CURActionAddFileToSlider::Deleting, before, after, std::move(apply)));
        }
    // An empty timeline is stored as such, and nothing is left to play.
    if (!m_tabs.ReopenCurrentItem(after) && !HasClips(after))
        m_siblings.opening.CloseMediaFile();
    return true;
}
