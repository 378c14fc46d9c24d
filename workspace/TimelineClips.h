#pragma once
// The source files behind a timeline: clip lists of library-item copies with their place on
// the timeline, timeline-time clips cut into per-file clips, and the checks of a timeline's
// clips against the media library.
#include <QString>

#include <cstdint>
#include <vector>

#include "medialib/MediaLibraryItem.h"
#include "project/TimeLines.h"

// Copies of library items in timeline order; the timeline span of each is set, the source
// range in the pieces of GetClipsInRange (a copy's own source start is where its span begins
// inside the file: 0 for a whole file).
using ClipList = std::vector<MediaLibraryItem>;

// The first track of the first group, where the files of a timeline are; none without one.
const QVL_TimeLineTrack* FirstTrack(const QVL_TimeLine& timeline);
bool HasClips(const QVL_TimeLine& timeline);

// Consecutive spans from 0, each as long as its file.
void SetTimelineSpans(ClipList& clips);

// One copy per clip of the group's first track, with their spans. A clip whose file is not in
// the library fails the whole list: false, the list unchanged and the file named in error.
// A group without a track gives false and no error.
bool GetTimelineFileItems(const MediaLibraryList& library, const QVL_TimeLineGroup& group, ClipList& clips,
                          QString* error);
// One copy per clip of the track with the clip's own span and its start inside the file, so
// that clips of parts of files map too. A file the library lacks gives a copy of its path only.
ClipList GetTrackClipItems(const MediaLibraryList& library, const QVL_TimeLineTrack& track);
// The same for the slider's clip text; text that cannot be read gives an empty list.
bool GetTimelineClips(const MediaLibraryList& library, const QString& sliderXml, ClipList& clips, QString* error);

// The pieces of the list that overlap [begin, end) of timeline time, with their source range.
ClipList GetClipsInRange(const ClipList& clips, int64_t begin, int64_t end);

// Timeline-time clips of the group's first track replaced by per-file clips.
void CollectTimelineFiles(QVL_TimeLineGroup& group, const ClipList& clips);
void CollectGroupFiles(QVL_TimeLine& timeline, const ClipList& clips);
void CollectTimelinesFiles(QVL_TimeLines& doc, const ClipList& clips);

// False when the timeline has no clip, or an MPEG clip of a library file lacks its index.
bool CheckTimelineClipsInLibrary(const MediaLibraryList& library, const QVL_TimeLine& timeline);
void ClearClipIndexFiles(QVL_TimeLine& timeline);

// The project's media_library list as files to open; one entry without an index file makes
// every entry open without one.
std::vector<MediaFileEntry> GetProjectLibraryFiles(const QVL_TimeLineView& view);

// The message of a clip whose file the library does not hold.
QString MissingClipFileMessage(const QString& path);
