/*
 * Turns a timeline's clips into pieces of source files and back-checks them against the media
 * library. A clip list holds library-item copies laid end to end, each with a timeline span and a
 * source start; the span setters fill these in, and the range cut relies on them to map timeline
 * time to file time. The collect functions then rewrite a track's clips through that cut, so the
 * list must be built before they run. Work on a timeline is confined to the first track of a
 * group.
 */
#include "TimelineClips.h"

#include "core/XMLLangTable.h"
#include "project/XTLParser.h"

#include <algorithm>

namespace {

constexpr int kPathChars = 1023;  // the records' 1024-character path fields

QString FitPath(const QString& path)
{
    return path.left(kPathChars);
}

// Copies of the items of the paths, in order; false at the first path the library lacks.
bool CopyItemsOf(const MediaLibraryList& library, const QStringList& paths, ClipList& clips, QString* error)
{
    // Gathered apart from the caller's list, so a missing file halfway through leaves that list as
    // it was.
    ClipList found;
    found.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) {
        const MediaLibraryItem* item = FindLibraryItemByName(library, path);
        if (!item) {
            if (error)
                *error = MissingClipFileMessage(path);
            return false;
        }
        found.push_back(*item);
    }
    // Spans are counted from 0 over the copies found here, whatever the caller's list already
    // holds.
    SetTimelineSpans(found);
    clips.insert(clips.end(), found.begin(), found.end());
    return true;
}

} // namespace

const QVL_TimeLineTrack* FirstTrack(const QVL_TimeLine& timeline)
{
    if (timeline.groups.empty() || timeline.groups.front().tracks.empty())
        return nullptr;
    return &timeline.groups.front().tracks.front();
}

bool HasClips(const QVL_TimeLine& timeline)
{
    const QVL_TimeLineTrack* track = FirstTrack(timeline);
    return track && !track->clips.empty();
}

QString MissingClipFileMessage(const QString& path)
{
    return GetLanguageString(QStringLiteral("spl_err_clip_file_missing"),
                             QStringLiteral("The media library does not hold the file of a timeline clip:")) +
           QLatin1Char('\n') + path;
}

void SetTimelineSpans(ClipList& clips)
{
    // Durations of 100 and 150 give the spans 0 to 100 and 100 to 250: each end is the next start,
    // with no gap, which the range cut needs.
    int64_t running = 0;
    for (MediaLibraryItem& c : clips) {
        c.m_llTimelineStart = running;
        c.m_llTimelineEnd = running + c.m_MediaInfo.GetDuration();
        c.m_llSourceStart = 0;
        running = c.m_llTimelineEnd;
    }
}

ClipList GetTrackClipItems(const MediaLibraryList& library, const QVL_TimeLineTrack& track)
{
    ClipList clips;
    int64_t running = 0;
    for (const QVL_TimeLineClip& k : track.clips) {
        MediaLibraryItem c;
        if (const MediaLibraryItem* item = FindLibraryItemByName(library, k.src))
            c = *item;
        else
            c.m_strPath = k.src;
        // Spans follow clip order and length, not the clip's own start: clips 40 to 90 and 10 to
        // 30 of their files lie at 0 to 50 and 50 to 70, with source starts 40 and 10.
        c.m_llTimelineStart = running;
        // A stop before the start counts as length 0, so the running position never goes
        // backwards.
        c.m_llTimelineEnd = running + std::max<int64_t>(k.stop - k.start, 0);
        c.m_llSourceStart = k.start;
        running = c.m_llTimelineEnd;
        clips.push_back(std::move(c));
    }
    return clips;
}

bool GetTimelineFileItems(const MediaLibraryList& library, const QVL_TimeLineGroup& group, ClipList& clips,
                          QString* error)
{
    if (group.tracks.empty())
        return false;
    QStringList paths;
    for (const QVL_TimeLineClip& c : group.tracks.front().clips)
        paths << c.src;
    return CopyItemsOf(library, paths, clips, error);
}

bool GetTimelineClips(const MediaLibraryList& library, const QString& sliderXml, ClipList& clips, QString* error)
{
    CXTLParser parser;
    QStringList paths;
    // Text that fails to load leaves no paths, so the call still returns true and adds nothing.
    if (SUCCEEDED(parser.LoadXTLString(sliderXml))) {
        std::vector<XTLElement> elements;
        parser.CollectElements("clip", elements);
        for (const XTLElement& e : elements)
            paths << parser.ReadClipSource(e);
    }
    return CopyItemsOf(library, paths, clips, error);
}

ClipList GetClipsInRange(const ClipList& clips, int64_t begin, int64_t end)
{
    ClipList pieces;
    for (const MediaLibraryItem& c : clips) {
        // Spans are half-open: a range that begins exactly at a clip's end takes nothing from it.
        if (begin >= c.m_llTimelineEnd)
            continue;
        // Ending the loop here needs the list in timeline order; in an unordered one, later
        // overlapping clips would be lost.
        if (end <= c.m_llTimelineStart)
            break;
        MediaLibraryItem piece = c;
        const int64_t offset = c.m_llSourceStart;
        // With a span of 100 to 250 and a source start of 40, the range 120 to 300 gives source 60
        // to 190: 20 into the span, then its full 150. The copy keeps the whole clip's timeline
        // span; the source range alone is cut.
        piece.m_llSourceStart = offset + (begin < c.m_llTimelineStart ? 0 : begin - c.m_llTimelineStart);
        piece.m_llSourceEnd = offset + (end < c.m_llTimelineEnd ? end - c.m_llTimelineStart : c.m_llTimelineEnd - c.m_llTimelineStart);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

void CollectTimelineFiles(QVL_TimeLineGroup& group, const ClipList& clips)
{
    if (group.tracks.empty())
        return;
    QVL_TimeLineTrack& track = group.tracks.front();
    std::vector<QVL_TimeLineClip> perFile;
    for (const QVL_TimeLineClip& k : track.clips) {
        // A clip from 80 to 130 over files spanning 0 to 100 and 100 to 200 becomes two, 80 to 100
        // of the first and 0 to 30 of the second. A clip that overlaps no file disappears.
        for (const MediaLibraryItem& piece : GetClipsInRange(clips, k.start, k.stop)) {
            QVL_TimeLineClip c = k;
            c.start = piece.m_llSourceStart;
            c.stop = piece.m_llSourceEnd;
            c.src = FitPath(piece.m_strPath);
            c.index = piece.m_bUseIndexFile ? FitPath(piece.GetIndexFile()) : QString();
            perFile.push_back(std::move(c));
        }
    }
    // From here the track's times are file times, so a second run on it would read them as
    // timeline times and cut wrongly.
    track.clips = std::move(perFile);
}

void CollectGroupFiles(QVL_TimeLine& timeline, const ClipList& clips)
{
    if (!timeline.groups.empty() && !timeline.groups.front().tracks.empty())
        CollectTimelineFiles(timeline.groups.front(), clips);
}

void CollectTimelinesFiles(QVL_TimeLines& doc, const ClipList& clips)
{
    for (QVL_TimeLine& timeline : doc.timelines)
        CollectGroupFiles(timeline, clips);
}

bool CheckTimelineClipsInLibrary(const MediaLibraryList& library, const QVL_TimeLine& timeline)
{
    const QVL_TimeLineTrack* track = FirstTrack(timeline);
    if (!track || track->clips.empty())
        return false;
    bool ok = true;
    for (const QVL_TimeLineClip& c : track->clips) {
        for (const MediaLibraryItem* item : library) {
            if (item->m_strPath.compare(c.src, Qt::CaseInsensitive) != 0)
                continue;
            // The index must be there on both sides: in use for the library item and named by the
            // clip. A clip whose file the library lacks does not change the result.
            if ((item->m_MediaInfo.IsMPAFile() || item->m_MediaInfo.IsMPEGVideoFile()) &&
                (!item->m_bUseIndexFile || c.index.isEmpty()))
                ok = false;
            break;
        }
    }
    return ok;
}

void ClearClipIndexFiles(QVL_TimeLine& timeline)
{
    if (timeline.groups.empty() || timeline.groups.front().tracks.empty())
        return;
    for (QVL_TimeLineClip& c : timeline.groups.front().tracks.front().clips)
        c.index.clear();
}

std::vector<MediaFileEntry> GetProjectLibraryFiles(const QVL_TimeLineView& view)
{
    std::vector<MediaFileEntry> entries;
    if (!view.media_library)
        return entries;
    bool anyWithoutIndex = false;
    for (const QVL_MediaListItem& item : view.media_library->items) {
        MediaFileEntry e;
        e.m_strPath = item.src;
        e.m_strIndexFile = item.index;
        anyWithoutIndex = anyWithoutIndex || item.index.isEmpty();
        entries.push_back(std::move(e));
    }
    // A second pass, as the mode is shared and known once the whole list has been read.
    for (MediaFileEntry& e : entries)
        e.m_nIndexMode = anyWithoutIndex ? 1 : 0;
    return entries;
}
