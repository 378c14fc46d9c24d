#pragma once
// Library records onto timelines: the records that fit the live tab go into its timeline at a
// time, the kept stretch under that time split around them with markers; those that fit another
// tab are appended to its stored timeline; the rest get tabs of their own. Each change leaves
// one undo action on the history of the tab it changed.
//
// Threads: UI thread only. The functions over timeline values need no workspace.
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

#include "UndoRedo.h"
#include "medialib/MediaLibraryItem.h"
#include "project/TimeLines.h"

class CProjectTabs;
class CViewLibrary;
class CWorkspaceEditing;
class CWorkspaceOpening;
struct IQVLSliderCtrl;

// A split of the timeline made by an insertion: a marker at time that starts a cut-out
// fragment (kind 0) or a kept one (kind 2).
struct LibrarySplitMark {
    int64_t time = 0;
    int kind = 0;
    bool operator==(const LibrarySplitMark&) const = default;
};

// A clip of a whole library file in 100-ns units; the index file only when asked for.
QVL_TimeLineClip MakeLibraryClip(const MediaLibraryItem& record, bool withIndex);
// Whether the fragment under t is kept: true without a marker at or before t, else the mark
// of the last such marker.
bool IsInKeptStretch(const QVL_TimeLineView* view, int64_t t);
// The clips with the new ones inserted at t (full axis). Inside a clip that clip stands twice,
// before and after the new ones; with split, marks cut out its tail up to t and its head from
// t, so that the kept picture is the clip up to t, the new clips, the clip from t on.
std::vector<QVL_TimeLineClip> InsertClipsAt(const std::vector<QVL_TimeLineClip>& clips,
                                            const std::vector<QVL_TimeLineClip>& inserted, int64_t t, bool split,
                                            std::vector<LibrarySplitMark>& marks);
// The records put into the timeline's first track at t: clips, the markers after t moved
// behind the new material, the split markers (cut ones collapsed when collapse is set) and a
// cursor after t moved with its picture.
void InsertRecordsIntoTimeline(QVL_TimeLine& timeline, const std::vector<const MediaLibraryItem*>& records, int64_t t,
                               bool collapse);
// The records appended to a stored timeline (a camera pair's rear files to its second group);
// false, nothing changed, for a timeline of neither one nor two groups.
bool AppendRecordsToTimeline(QVL_TimeLine& timeline, const MediaLibraryList& library,
                             const std::vector<const MediaLibraryItem*>& records);
// A timeline of the records' whole files, their stream choices from the first record; empty
// when the first id names no record.
QString BuildTimelineTextForItems(const MediaLibraryList& library, const std::vector<int32_t>& ids);
// The timeline made of the records in that order (the synchronised library's rebuild) keeping
// what the user did to the records already on it: their clips with their trims, the markers
// over them (kept and cut fragments) and the cursor move with them to their new places;
// markers over records no longer listed go; new records take the fragment they land in.
// The stream choices stay while the first file stays. A timeline of two cameras is made anew.
QVL_TimeLine RebuildTimelineKeepingEdits(const QVL_TimeLine& old, const MediaLibraryList& library,
                                         const std::vector<int32_t>& ids);
// The dropped ids by the tab whose first file they fit (one id may fit several tabs), and the
// rest in groups of files that fit each other, in drop order.
void GroupItemsByProjectTab(const MediaLibraryList& library, const std::map<int, std::vector<int32_t>>& tabItems,
                            const std::vector<int32_t>& ids, std::map<int, std::vector<int32_t>>& tabGroups,
                            std::vector<std::vector<int32_t>>& newGroups);

// The full-axis time (that of the clips and of exported markers) of a time of the timeline's
// axis: the collapsed cut-out fragments in front of it added back.
int64_t FullFromTimelineTime(const QVL_TimeLineView& markers, int64_t t);
// The full-axis time drawn at x of the slider's window, which is width pixels wide.
int64_t FullTimeAtSliderX(IQVLSliderCtrl& slider, int x, int width);

// The drop target for library rows on the host's drop window, made with the tabs: rows dropped
// on the timeline region go onto the tabs' timelines; files dropped on the window go on to the
// main window (LibraryTimelineDrops.cpp).
void InstallTimelineDropTarget(CViewLibrary& host, CWorkspaceEditing& editing, const CWorkspaceOpening& opening,
                               CProjectTabs& tabs);
// The library's indexing wait ended: the drops that waited for it land. A stopped wait drops them.
void LandWaitingLibraryDrops(CViewLibrary& host);
void ForgetWaitingLibraryDrops(CViewLibrary& host);
// The library's order changed: in synchronised mode the live timeline follows it.
void FollowLibraryOrder(CViewLibrary& host);
// The live timeline made equal to the library (its files that no other tab holds).
void SyncTimelineWithLibrary(CViewLibrary& host);
// Records of files dropped on the main window at point (view coordinates): over the timeline
// region they go onto the live timeline, after their indexing when they need it. False, and
// nothing done, elsewhere or while the player plays.
bool DropRecordsOverTimeline(CViewLibrary& host, const std::vector<int32_t>& ids, QPoint point);

