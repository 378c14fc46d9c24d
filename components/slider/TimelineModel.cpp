/*
 * Keeps markers, clip spans and the cursor on the full axis and converts between that axis,
 * timeline time and source time. The marker list opens with a begin marker and closes with an end
 * marker; a fragment runs from one marker to the next, and the marker that starts it holds its
 * kept state and flags. Conversions go through CollapsedSpans(), a cache tied to m_revision, so a
 * change to the markers must call Touch() before the next conversion. Clip text fills the spans
 * and sets the length, which marker import then relies on.
 */
#include "TimelineModel.h"

#include <cmath>
#include <utility>

#include "project/XTLParser.h"

namespace slider {

namespace {
// QVL_TIME_10MS counts hundredths of a second, so a value of 3 becomes 300000 units of 100 ns.
// Other formats pass through unscaled, which is why SetClipText() turns down all but the two time
// formats before it calls this.
int64_t ClipTimeUnits(int64_t value, int32_t format)
{
    return format == QVL_TIME_10MS ? value * 100000 : value;
}
} // namespace

CTimelineModel::CTimelineModel() { ResetMarkers(); }

// Goes back to one fragment over the whole length, kept in mode 0 and cut out in mode 1. The ids
// count on from m_nextId, so the new pair does not reuse those of the pair before.
void CTimelineModel::ResetMarkers()
{
    m_markers.clear();
    Marker begin, end;
    begin.id = m_nextId++;
    end.id = m_nextId++;
    begin.keptAfter = m_markerMode == 0;
    end.pos = m_fullLength;
    m_markers = {begin, end};
    m_curKind = 0;
    m_curIndex = -1;
    Touch();
}

// ---- Length and axes ----

void CTimelineModel::SetDuration(int64_t duration)
{
    // With clips loaded the length is their sum, so a duration from outside is ignored.
    // SetClipText() empties m_spans first to get past this check.
    if (!m_spans.empty() || duration < 0)
        return;
    m_fullLength = duration;
    // Markers past the new end go; the end marker moves to it.
    std::vector<Marker> kept;
    for (size_t i = 0; i + 1 < m_markers.size(); ++i)
        if (i == 0 || m_markers[i].pos < duration)
            kept.push_back(m_markers[i]);
    kept.push_back(m_markers.back());
    kept.back().pos = duration;
    m_markers = std::move(kept);
    // The new revision has to come before ClampView(), which asks for Length() and would otherwise
    // read collapsed spans worked out for the old markers.
    Touch();
    m_cursorFull = std::clamp<int64_t>(m_cursorFull, 0, duration);
    ClampView();
}

bool CTimelineModel::IsCollapsed(int32_t f) const
{
    // The flag alone hides nothing: a kept fragment that carries it stays in view and folds once
    // it is cut out.
    return f >= 0 && f + 1 < MarkerCount() && (m_markers[f].flags & SLIDER_MARKER_COLLAPSED) &&
           !m_markers[f].keptAfter;
}

const std::vector<std::pair<int64_t, int64_t>>& CTimelineModel::CollapsedSpans() const
{
    if (m_collapsedRevision != m_revision) {
        m_collapsed.clear();
        for (int32_t f = 0; f < FragmentCount(); ++f)
            if (IsCollapsed(f) && m_markers[f + 1].pos > m_markers[f].pos)
                m_collapsed.emplace_back(m_markers[f].pos, m_markers[f + 1].pos);
        m_collapsedRevision = m_revision;
    }
    return m_collapsed;
}

int64_t CTimelineModel::Length() const { return TimelineFromFull(m_fullLength); }

// Takes away what is hidden before the given place. With [100, 200) collapsed, 250 gives 150,
// while 100, 150 and 200 all give 100, so the way back is not unique.
int64_t CTimelineModel::TimelineFromFull(int64_t full) const
{
    int64_t hidden = 0;
    for (const auto& [a, b] : CollapsedSpans()) {
        if (full <= a)
            break;
        hidden += std::min(full, b) - a;
    }
    return full - hidden;
}

// Puts the hidden spans back one by one, comparing each with the time already shifted by those
// before it. With [100, 200) collapsed, 100 stays 100 and 101 becomes 201.
int64_t CTimelineModel::FullFromTimeline(int64_t t) const
{
    int64_t full = t;
    for (const auto& [a, b] : CollapsedSpans()) {
        if (full < a)  // a time at a collapsed start stays before it
            break;
        // A span that starts at 0 is stepped over even for time 0, as nothing visible lies before
        // it.
        if (full == a && a != 0)
            break;
        full += b - a;
    }
    return std::clamp<int64_t>(full, 0, m_fullLength);
}

int32_t CTimelineModel::ClipAt(int64_t t) const
{
    if (m_spans.empty())
        return -1;
    const int64_t f = FullFromTimeline(t);
    for (size_t i = 0; i < m_spans.size(); ++i)
        if (f < m_spans[i].fullStop)
            return static_cast<int32_t>(i);
    return static_cast<int32_t>(m_spans.size()) - 1;
}

int64_t CTimelineModel::ClipStart(int32_t clip) const
{
    if (clip < 0 || clip >= static_cast<int32_t>(m_spans.size()))
        return -1;
    return TimelineFromFull(m_spans[clip].fullStart);
}

int64_t CTimelineModel::ToMedia(int64_t t) const
{
    const int64_t f = FullFromTimeline(t);
    const int32_t k = ClipAt(t);
    if (k < 0)
        return f;
    return m_spans[k].mediaStart + (f - m_spans[k].fullStart);
}

// FullFromTimeline() leaves a time at a collapsed start in front of the span; here it is moved
// past it. With [100, 200) and [200, 300) collapsed, time 100 goes to 200 and then to 300.
SourcePlace CTimelineModel::PlaceAt(int64_t t) const
{
    SourcePlace place;
    place.full = FullFromTimeline(std::clamp<int64_t>(t, 0, Length()));
    // The spans are in order: one that ends where the next begins moves on to it too.
    for (const auto& [a, b] : CollapsedSpans())
        if (place.full >= a && place.full < b)
            place.full = b;
    place.source = place.full;
    if (m_spans.empty())
        return place;
    place.clip = static_cast<int32_t>(m_spans.size()) - 1;
    for (size_t i = 0; i < m_spans.size(); ++i)
        if (place.full < m_spans[i].fullStop) {
            place.clip = static_cast<int32_t>(i);
            break;
        }
    const ClipSpan& s = m_spans[size_t(place.clip)];
    place.record = s.record;
    place.source = s.mediaStart + (place.full - s.fullStart);
    return place;
}

int64_t CTimelineModel::TimelineFromSource(int32_t clip, int64_t source) const
{
    if (clip < 0 || clip >= static_cast<int32_t>(m_spans.size()))
        return TimelineFromFull(std::clamp<int64_t>(source, 0, m_fullLength));
    const ClipSpan& s = m_spans[size_t(clip)];
    return TimelineFromFull(s.fullStart + std::clamp<int64_t>(source - s.mediaStart, 0, s.fullStop - s.fullStart));
}

// Both ends are cut to the full axis, and an empty or reversed range gives an empty list. With
// clips at [0, 50) and [50, 90), asking for 40 to 60 gives two pieces of 10.
std::vector<SourceSpan> CTimelineModel::SourceSpans(int64_t from, int64_t to) const
{
    from = std::max<int64_t>(from, 0);
    to = std::min(to, m_fullLength);
    std::vector<SourceSpan> out;
    if (to <= from)
        return out;
    if (m_spans.empty())
        return {{-1, -1, from, from, to - from}};
    for (size_t i = 0; i < m_spans.size(); ++i) {
        const ClipSpan& s = m_spans[i];
        const int64_t a = std::max(from, s.fullStart), b = std::min(to, s.fullStop);
        if (a < b)
            out.push_back({static_cast<int32_t>(i), s.record, a, s.mediaStart + (a - s.fullStart), b - a});
    }
    return out;
}

int64_t CTimelineModel::FromMedia(int64_t media) const
{
    if (m_spans.empty())
        return TimelineFromFull(std::clamp<int64_t>(media, 0, m_fullLength));
    auto inside = [&](const ClipSpan& s) {
        return media >= s.mediaStart && media <= s.mediaStart + (s.fullStop - s.fullStart);
    };
    // The same source time may lie in several clips: the cursor's clip wins.
    const int32_t cur = ClipAt(Cursor());
    const ClipSpan* hit = cur >= 0 && inside(m_spans[cur]) ? &m_spans[cur] : nullptr;
    for (size_t i = 0; !hit && i < m_spans.size(); ++i)
        if (inside(m_spans[i]))
            hit = &m_spans[i];
    // A time that no clip covers goes to one end of the timeline, chosen by the first clip's
    // source start alone.
    if (!hit)
        return media < m_spans.front().mediaStart ? 0 : Length();
    return TimelineFromFull(hit->fullStart + (media - hit->mediaStart));
}

// ---- Cursor ----

void CTimelineModel::SetCursor(int64_t t)
{
    // The cursor is held on the full axis, so it stays at its place in the clips when fragments
    // before it fold or open.
    const int64_t f = FullFromTimeline(std::clamp<int64_t>(t, 0, Length()));
    if (f != m_cursorFull) {
        m_cursorFull = f;
        Touch();
    }
}

// ---- Markers ----

int32_t CTimelineModel::IndexOfPos(int64_t pos) const
{
    // Markers are ordered by place.
    auto it = std::lower_bound(m_markers.begin(), m_markers.end(), pos, [](const Marker& m, int64_t p) { return m.pos < p; });
    return it != m_markers.end() && it->pos == pos ? static_cast<int32_t>(it - m_markers.begin()) : -1;
}

// Only the inner markers are sorted; the begin and end markers must already be first and last.
// Indices taken earlier may be stale afterwards, which is why the marker is looked up again by id.
int32_t CTimelineModel::SortAndFind(int64_t id)
{
    std::stable_sort(m_markers.begin() + 1, m_markers.end() - 1,
                     [](const Marker& a, const Marker& b) { return a.pos < b.pos; });
    Touch();
    return FindMarker(id);
}

int64_t CTimelineModel::AddMarker(int64_t t)
{
    if (t <= 0 || t >= Length())
        return -1;
    const int64_t pos = FullFromTimeline(t);
    if (IndexOfPos(pos) >= 0)
        return -1;
    const int32_t f = FragmentAt(t);
    Marker m;
    m.id = MaxMarkerId() + 1;
    m.pos = pos;
    // The right-hand part of the split fragment keeps the look and the silence it had; other flags
    // are not copied.
    m.keptAfter = f >= 0 ? m_markers[f].keptAfter : m_markerMode == 0;
    m.flags = f >= 0 ? (m_markers[f].flags & SLIDER_MARKER_AUDIO_SILENCE) : 0;
    m_markers.insert(m_markers.begin() + f + 1, m);
    SortAndFind(m.id);
    return m.id;
}

bool CTimelineModel::DeleteMarkerById(int64_t id)
{
    const int32_t i = FindMarker(id);
    if (i < 0 || IsBoundary(i))
        return false;
    // The fragment to the left grows over the right one and its kept state and flags win, since
    // the right one's go with the erased marker.
    m_markers.erase(m_markers.begin() + i);
    m_curKind = 0;
    m_curIndex = -1;
    Touch();
    return true;
}

int32_t CTimelineModel::FindMarker(int64_t id) const
{
    auto it = std::find_if(m_markers.begin(), m_markers.end(), [id](const Marker& m) { return m.id == id; });
    return it != m_markers.end() ? static_cast<int32_t>(it - m_markers.begin()) : -1;
}

void CTimelineModel::BeginMarkerDrag(int32_t index)
{
    if (index >= 0 && index < MarkerCount())
        m_markers[index].prevPos = m_markers[index].pos;
}

int32_t CTimelineModel::MoveMarker(int32_t index, int64_t t)
{
    if (index < 0 || index >= MarkerCount() || IsBoundary(index))
        return index;
    // A collapsed fragment's times cannot be edited.
    if (IsCollapsed(index) || IsCollapsed(index - 1))
        return index;
    // The range from 1 to Length() - 1 keeps an inner marker off both ends; the inner max stops
    // the upper bound from falling below the lower one.
    const int64_t pos = FullFromTimeline(std::clamp<int64_t>(t, 1, std::max<int64_t>(1, Length() - 1)));
    const int32_t other = IndexOfPos(pos);
    if (other >= 0 && other != index)
        return index;  // never two markers at one time
    // The marker may jump over others and takes its kept state and flags along, so the order is
    // restored and a new index comes back: marker 2 moved past marker 3 returns 3.
    m_markers[index].pos = pos;
    if (m_curKind == 1)
        m_curIndex = -1;
    const int32_t now = SortAndFind(m_markers[index].id);
    if (m_curKind == 1)
        m_curIndex = now;
    return now;
}

void CTimelineModel::DeleteAllMarkers()
{
    const bool beginKept = m_markers.front().keptAfter;
    const Marker begin = m_markers.front(), end = m_markers.back();
    m_markers = {begin, end};
    m_markers.front().keptAfter = beginKept;
    m_curKind = 0;
    m_curIndex = -1;
    Touch();
}

void CTimelineModel::DeleteSelectedMarkers()
{
    std::vector<Marker> kept;
    for (int32_t i = 0; i < MarkerCount(); ++i)
        if (IsBoundary(i) || !m_markers[i].selected)
            kept.push_back(m_markers[i]);
    m_markers = std::move(kept);
    m_curKind = 0;
    m_curIndex = -1;
    Touch();
}

tagSLIDERMARKER CTimelineModel::Record(const Marker& m) const
{
    tagSLIDERMARKER r;
    r.id = m.id;
    r.time = TimelineFromFull(m.pos);
    // Until BeginMarkerDrag() has stored a place, prevPos is -1 and the present time is reported
    // instead.
    r.prevTime = m.prevPos < 0 ? r.time : TimelineFromFull(m.prevPos);
    r.jumpBase = m.jumpBase;
    r.selected = m.selected ? 1 : 0;
    r.valid = 1;
    r.state = m.state;
    r.flags = m.flags;
    return r;
}

bool CTimelineModel::GetMarker(int32_t index, tagSLIDERMARKER& out) const
{
    if (index < 0 || index >= MarkerCount())
        return false;
    out = Record(m_markers[index]);
    return true;
}

bool CTimelineModel::SetMarkerFields(int32_t index, const int64_t* id, const int64_t* jumpBase, const int32_t* state,
                                     const DWORD* flags)
{
    if (index < 0 || index >= MarkerCount())
        return false;
    Marker& m = m_markers[index];
    // An id already used by another marker is skipped without failing: the other fields are still
    // set and the result is true.
    if (id && (*id == m.id || FindMarker(*id) < 0))
        m.id = *id;
    if (jumpBase)
        m.jumpBase = *jumpBase;
    if (state)
        m.state = *state;
    if (flags)
        m.flags = *flags;
    Touch();
    return true;
}

bool CTimelineModel::InsertMarker(const tagSLIDERMARKER& r)
{
    // A time outside the timeline is clamped to its end, where a marker already stands, so the
    // record updates that one.
    const int64_t t = std::clamp<int64_t>(r.time, 0, Length());
    const int64_t pos = FullFromTimeline(t);
    Marker* target = nullptr;
    if (const int32_t at = IndexOfPos(pos); at >= 0)
        target = &m_markers[at];
    if (!target) {
        if (FindMarker(r.id) >= 0)
            return false;  // ids stay unique
        const int32_t f = FragmentAt(t);
        Marker m;
        m.pos = pos;
        m.keptAfter = f >= 0 ? m_markers[f].keptAfter : m_markerMode == 0;
        m_markers.insert(m_markers.begin() + std::max(0, f) + 1, m);
        // The insert can move the whole list in memory, so the pointer is taken only after it, and
        // it is not used again once SortAndFind() has run.
        target = &m_markers[std::max(0, f) + 1];
    } else if (r.id != target->id && FindMarker(r.id) >= 0) {
        return false;
    }
    target->id = r.id;
    target->jumpBase = r.jumpBase;
    target->selected = r.selected != 0;
    target->state = r.state;
    target->flags = r.flags;
    SortAndFind(r.id);
    return true;
}

int64_t CTimelineModel::MaxMarkerId() const
{
    int64_t top = -1;
    for (const Marker& m : m_markers)
        top = std::max(top, m.id);
    return top;
}

std::vector<tagSLIDERMARKER> CTimelineModel::MarkersInRange(int64_t from, int64_t to) const
{
    std::vector<tagSLIDERMARKER> out;
    for (const Marker& m : m_markers) {
        const int64_t t = TimelineFromFull(m.pos);
        if (t >= from && t <= to)
            out.push_back(Record(m));
    }
    return out;
}

int32_t CTimelineModel::MarkerKind(int32_t i) const
{
    if (i < 0 || i >= MarkerCount())
        return 2;
    // The end marker has no fragment after it and the begin marker none before it, so those sides
    // count as not kept. A marker between two kept fragments gives 2, like one between two cut
    // ones.
    const bool after = i + 1 < MarkerCount() && m_markers[i].keptAfter;
    const bool before = i > 0 && m_markers[i - 1].keptAfter;
    if (after && !before)
        return 0;
    if (before && !after)
        return 1;
    return 2;
}

// ---- Selection ----

void CTimelineModel::SelectMarker(int32_t index, bool add)
{
    if (index < 0 || index >= MarkerCount())
        return;
    if (!add)
        for (Marker& m : m_markers)
            m.selected = false;
    // Adding toggles, so a second call takes the marker out again, yet it still becomes the
    // current object.
    m_markers[index].selected = add ? !m_markers[index].selected : true;
    m_curKind = 1;
    m_curIndex = index;
    m_cursorActive = false;
    Touch();
}

void CTimelineModel::SelectFragment(int32_t f)
{
    if (f < 0 || f >= FragmentCount())
        return;
    for (Marker& m : m_markers)
        m.selected = false;
    // A fragment has no selected state of its own; its two end markers stand for it, and
    // SelectedPair() can read them back.
    m_markers[f].selected = m_markers[f + 1].selected = true;
    m_curKind = 2;
    m_curIndex = f + 1;
    Touch();
}

void CTimelineModel::ClearSelection()
{
    for (Marker& m : m_markers)
        m.selected = false;
    m_curKind = 0;
    m_curIndex = -1;
    Touch();
}

void CTimelineModel::SelectedPair(int32_t& first, int32_t& second) const
{
    first = second = -1;
    for (int32_t i = 0; i < MarkerCount(); ++i) {
        if (!m_markers[i].selected)
            continue;
        if (first < 0)
            first = i;
        else if (second < 0)
            second = i;
    }
}

// Compares strictly and on the full axis, so the marker under the cursor is passed over, and both
// ends of a collapsed fragment can be reached though they show at one time.
int32_t CTimelineModel::StepMarker(bool next)
{
    int32_t found = -1;
    if (next) {
        for (int32_t i = 0; i < MarkerCount() && found < 0; ++i)
            if (m_markers[i].pos > m_cursorFull)
                found = i;
    } else {
        for (int32_t i = MarkerCount() - 1; i >= 0 && found < 0; --i)
            if (m_markers[i].pos < m_cursorFull)
                found = i;
    }
    if (found < 0)
        return -1;
    SelectMarker(found, false);
    // Set directly rather than through SetCursor(), whose conversion could turn the end of a
    // collapsed fragment back into its start.
    m_cursorFull = m_markers[found].pos;
    Touch();
    return found;
}

void CTimelineModel::CurrentObject(int32_t& index, int32_t& kind) const
{
    index = m_curIndex;
    kind = m_curKind;
}

// ---- Fragments ----

bool CTimelineModel::GetFragment(int32_t f, tagSLIDERINTERVAL& out) const
{
    if (f < 0 || f >= FragmentCount())
        return false;
    out = tagSLIDERINTERVAL();
    out.start = TimelineFromFull(m_markers[f].pos);
    out.stop = TimelineFromFull(m_markers[f + 1].pos);
    out.kept = m_markers[f].keptAfter ? 1 : 0;
    out.firstMarker = f;
    out.flags = m_markers[f].flags & (SLIDER_MARKER_AUDIO_SILENCE | SLIDER_MARKER_COLLAPSED);
    return true;
}

int32_t CTimelineModel::FragmentAt(int64_t t) const
{
    if (FragmentCount() == 0 || m_fullLength <= 0)
        return -1;
    const int64_t f = FullFromTimeline(t);
    // Fragments are half-open, so a marker's own time belongs to the fragment it starts. The end
    // of the timeline falls through and counts as the last fragment.
    for (int32_t i = 0; i < FragmentCount(); ++i)
        if (f >= m_markers[i].pos && f < m_markers[i + 1].pos)
            return i;
    return f >= m_fullLength ? FragmentCount() - 1 : -1;
}

tagSLIDERINTERVAL CTimelineModel::FragmentAtCursor() const
{
    tagSLIDERINTERVAL r;
    if (!GetFragment(FragmentAt(Cursor()), r))
        r.stop = -1;
    return r;
}

void CTimelineModel::SetKept(int32_t f, bool kept)
{
    if (f < 0 || f >= FragmentCount())
        return;
    // Keeping a collapsed fragment brings it back into view, as IsCollapsed() needs it cut out;
    // the flag stays for a later cut.
    m_markers[f].keptAfter = kept;
    Touch();
}

void CTimelineModel::InvertAll()
{
    // Runs over fragments, not markers: the end marker starts none, so its keptAfter is left
    // alone.
    for (int32_t f = 0; f < FragmentCount(); ++f)
        m_markers[f].keptAfter = !m_markers[f].keptAfter;
    Touch();
}

void CTimelineModel::SetSilence(int32_t f, bool on)
{
    if (f < 0 || f >= FragmentCount())
        return;
    if (on)
        m_markers[f].flags |= SLIDER_MARKER_AUDIO_SILENCE;
    else
        m_markers[f].flags &= ~SLIDER_MARKER_AUDIO_SILENCE;
    Touch();
}

void CTimelineModel::SetMarkerMode(int32_t mode)
{
    const int32_t was = std::exchange(m_markerMode, mode == 1 ? 1 : 0);
    // A timeline that holds nothing yet takes the new mode's look. Once it has a length the
    // marks are the user's: the workspace inverts them with an undo step of its own, and a look
    // changed here as well would take that invert back.
    if (m_fullLength == 0 && MarkerCount() == 2 && m_markerMode != was)
        m_markers.front().keptAfter = m_markerMode == 0;
    Touch();
}

// ---- Clips ----

bool CTimelineModel::SetClipText(const QString& text, QString* why)
{
    // Everything is read and checked in local variables first, so a false return leaves the model
    // as it was.
    std::vector<QVL_TimeLine> list;
    QStringList warnings;
    if (FAILED(ReadTimelineListText(text, list, &warnings)) || list.empty() || list.front().groups.empty() ||
        list.front().groups.front().tracks.empty()) {
        if (why)
            *why = QStringLiteral("not a timelines text with a track");
        return false;
    }
    // Only the first track of the first group of the first timeline is used.
    const QVL_TimeLineTrack& track = list.front().groups.front().tracks.front();
    std::vector<ClipSpan> spans;
    int64_t at = 0;
    for (int32_t record = 0; record < static_cast<int32_t>(track.clips.size()); ++record) {
        const QVL_TimeLineClip& c = track.clips[size_t(record)];
        if (c.time_format != QVL_TIME_100NS && c.time_format != QVL_TIME_10MS) {
            if (why)
                *why = QStringLiteral("clip time format %1 is not a time").arg(c.time_format);
            return false;
        }
        const int64_t start = ClipTimeUnits(c.start, c.time_format), stop = ClipTimeUnits(c.stop, c.time_format);
        if (stop <= start)
            continue;  // an empty clip takes no room
        // Clips are laid end to end in 100 ns units: two 10 ms clips of 100 to 300 and 0 to 50
        // take [0, 20000000) and [20000000, 25000000). The record number still counts the empty
        // clips passed over, so it can index the track.
        spans.push_back({at, at + (stop - start), start, c.src, record});
        at += stop - start;
    }
    m_track = track;
    m_clips = track.clips;
    // The order matters: SetDuration() ignores calls while spans are present, and it trims the
    // markers and the cursor to the new length before the new spans go in.
    m_spans.clear();
    SetDuration(at);
    m_spans = std::move(spans);
    Touch();
    return true;
}

// Hands on the stored track rather than the spans, so empty clips and each clip's own time format
// are still there.
QString CTimelineModel::ClipText() const
{
    QVL_TimeLines doc;
    doc.timelines.emplace_back();
    QVL_TimeLineGroup group;
    group.tracks.push_back(m_track);
    doc.timelines.front().groups.push_back(group);
    return WriteTimelinesText(doc);
}

// ---- Project records ----

QVL_TimeLineView CTimelineModel::ExportMarkers() const
{
    QVL_TimeLineView view;
    for (int32_t i = 0; i < MarkerCount(); ++i) {
        const Marker& m = m_markers[i];
        QVL_TimeLineMarker out;
        out.time = m.pos;  // full axis: the engine sees the clips joined, nothing collapsed
        out.flags = (m.flags & ~QVL_MARKER_SELECT_INTERVAL) | (m.keptAfter ? QVL_MARKER_SELECT_INTERVAL : 0);
        out.position = i == 0 ? QVL_POSITION_BEGIN : (i + 1 == MarkerCount() ? QVL_POSITION_END : QVL_POSITION_NONE);
        view.markers.push_back(out);
    }
    view.slider_time = m_cursorFull;
    view.scale = m_zoom;
    view.scroll = m_visibleStart;
    // Modes go out as 1 and 2; ImportMarkers() takes the 1 off again and leaves the mode alone for
    // other values.
    view.mode = m_markerMode + 1;
    return view;
}

// Needs the length set first: while it is 0, any later time counts as the end and the inner
// markers are lost. The cursor, zoom and scroll in the view are not applied here.
void CTimelineModel::ImportMarkers(const QVL_TimeLineView& view)
{
    // Collapse flags change the axis: positions are read on the full axis first.
    ResetMarkers();
    std::vector<Marker> inner;
    // Stands when the view holds no begin marker, and follows the mode in force before the view's
    // own mode is taken over.
    bool beginKept = m_markerMode == 0;
    DWORD beginFlags = 0, endFlags = 0;
    for (const QVL_TimeLineMarker& in : view.markers) {
        const bool kept = in.flags & QVL_MARKER_SELECT_INTERVAL;
        // A marker read in the position form holds time 0 for "end" as well: its position
        // decides before its time does.
        const bool end = in.position == QVL_POSITION_END || (in.position != QVL_POSITION_BEGIN && in.time >= m_fullLength);
        if (end) {
            endFlags = in.flags & ~QVL_MARKER_SELECT_INTERVAL;
            continue;
        }
        if (in.position == QVL_POSITION_BEGIN || in.time <= 0) {
            beginKept = kept;
            beginFlags = in.flags & ~QVL_MARKER_SELECT_INTERVAL;
            continue;
        }
        Marker m;
        m.id = 0;
        m.pos = in.time;
        m.keptAfter = kept;
        m.state = kept ? 1 : 0;
        m.flags = in.flags & ~QVL_MARKER_SELECT_INTERVAL;
        inner.push_back(m);
    }
    std::stable_sort(inner.begin(), inner.end(), [](const Marker& a, const Marker& b) { return a.pos < b.pos; });
    // Only neighbours are compared, hence the sort before it; as that sort is stable, the first of
    // several markers at one time wins.
    inner.erase(std::unique(inner.begin(), inner.end(), [](const Marker& a, const Marker& b) { return a.pos == b.pos; }),
                inner.end());
    m_markers.front().keptAfter = beginKept;
    m_markers.front().flags = beginFlags;
    m_markers.back().flags = endFlags;
    int64_t id = m_markers.back().id + 1;
    for (Marker& m : inner)
        m.id = id++;
    m_markers.insert(m_markers.begin() + 1, inner.begin(), inner.end());
    if (view.mode == 1 || view.mode == 2)
        m_markerMode = view.mode - 1;
    Touch();
}

QVL_TimeLine CTimelineModel::ExportTimeline() const
{
    QVL_TimeLine tl;
    QVL_TimeLineGroup group;
    group.tracks.push_back(m_track);
    tl.groups.push_back(group);
    tl.view = ExportMarkers();
    return tl;
}

} // namespace slider
