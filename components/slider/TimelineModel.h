#pragma once
// The timeline without a window: clips, markers, fragments, cursor, zoom and the visible range.
//
// Markers sit on the full axis: the clips joined end to end. Timeline time is that axis with
// the collapsed cut-out fragments taken out; media time is the time inside the clip's source.
// Every time that goes in or out of the public calls is timeline time unless a name says
// otherwise.
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "SliderRecords.h"
#include "project/TimeLines.h"

namespace slider {

struct ClipSpan {
    int64_t fullStart = 0;   // on the full axis
    int64_t fullStop = 0;
    int64_t mediaStart = 0;  // inside the source
    QString src;
    int32_t record = 0;      // the clip's place in the track (empty clips take none here)
};

using SourcePlace = tagSLIDERSOURCEPLACE;
using SourceSpan = tagSLIDERSOURCESPAN;

struct ZoomStepInfo {
    const char* name;    // the step's label
    int64_t tick;        // time between labelled ticks; 0 for the whole timeline
    int32_t timeMode;    // time display mode the step needs: 0 time, 1 time and frames, -1 any
};

class CTimelineModel {
public:
    CTimelineModel();

    // ---- Length and axes ----
    // Without clips the full axis is the duration; with clips their sum rules.
    void SetDuration(int64_t duration);
    int64_t FullLength() const { return m_fullLength; }
    int64_t Length() const;  // timeline length: collapsed fragments left out
    int64_t TimelineFromFull(int64_t full) const;
    int64_t FullFromTimeline(int64_t t) const;
    int64_t ToMedia(int64_t t) const;
    int64_t FromMedia(int64_t media) const;
    // The picture and sound at timeline time t. A collapsed fragment shows nothing: its place
    // plays what follows it.
    SourcePlace PlaceAt(int64_t t) const;
    // Back from a file's time in a clip (clip -1: source is a full time). A time inside a
    // collapsed fragment lands on its place.
    int64_t TimelineFromSource(int32_t clip, int64_t source) const;
    // The full-axis stretch [from, to) cut at the clips' boundaries.
    std::vector<SourceSpan> SourceSpans(int64_t from, int64_t to) const;
    // Every collapsed span on the full axis, in order.
    const std::vector<std::pair<int64_t, int64_t>>& CollapsedSpans() const;

    // ---- Cursor ----
    int64_t Cursor() const { return TimelineFromFull(m_cursorFull); }
    void SetCursor(int64_t t);
    // Set while the user works with the cursor rather than with a marker.
    bool CursorActive() const { return m_cursorActive; }
    void SetCursorActive(bool on) { m_cursorActive = on; }

    // ---- Markers ----
    int32_t MarkerCount() const { return static_cast<int32_t>(m_markers.size()); }
    // Id of the new marker, -1 when none was added (outside the timeline or on a marker).
    int64_t AddMarker(int64_t t);
    bool DeleteMarkerById(int64_t id);
    int32_t FindMarker(int64_t id) const;
    // Moves a marker that is not a boundary; returns its new index.
    int32_t MoveMarker(int32_t index, int64_t t);
    // Before a drag: remembers where the marker was.
    void BeginMarkerDrag(int32_t index);
    void DeleteAllMarkers();
    void DeleteSelectedMarkers();
    bool GetMarker(int32_t index, tagSLIDERMARKER& out) const;
    bool SetMarkerFields(int32_t index, const int64_t* id, const int64_t* jumpBase, const int32_t* state,
                         const DWORD* flags);
    // A marker from a record; one at the time of an existing marker updates that marker.
    bool InsertMarker(const tagSLIDERMARKER& record);
    int64_t MaxMarkerId() const;
    std::vector<tagSLIDERMARKER> MarkersInRange(int64_t from, int64_t to) const;
    bool IsBoundary(int32_t index) const { return index == 0 || index == MarkerCount() - 1; }
    // The marker kind for the time fields: 0 begins a kept run, 1 ends it, 2 neither.
    int32_t MarkerKind(int32_t index) const;

    // ---- Selection and current object ----
    void SelectMarker(int32_t index, bool add);
    void SelectFragment(int32_t fragment);
    void ClearSelection();
    void SelectedPair(int32_t& first, int32_t& second) const;
    // Selects the next or previous marker from the cursor and moves the cursor to it; -1 none.
    int32_t StepMarker(bool next);
    // kind 1: marker index; kind 2: fragment, index = the marker at its end; 0 none.
    void CurrentObject(int32_t& index, int32_t& kind) const;

    // ---- Fragments ----
    int32_t FragmentCount() const { return std::max(0, MarkerCount() - 1); }
    bool GetFragment(int32_t index, tagSLIDERINTERVAL& out) const;
    int32_t FragmentAt(int64_t t) const;
    tagSLIDERINTERVAL FragmentAtCursor() const;
    void SetKept(int32_t fragment, bool kept);
    void InvertAll();
    void SetSilence(int32_t fragment, bool on);
    // 0 cut: the timeline starts kept and the user cuts; 1 keep: it starts cut out.
    void SetMarkerMode(int32_t mode);
    int32_t MarkerMode() const { return m_markerMode; }

    // ---- Zoom and visible range ----
    void SetWidth(int32_t px);
    int32_t Width() const { return m_width; }
    void SetFrameDuration(int64_t d) { if (d > 0) m_frameDuration = d; }
    double Zoom() const { return m_zoom; }
    double MaxZoom() const;
    // Keeps the time at anchor in the same place; with anchor -1 the cursor, when in view,
    // or else the middle stays.
    void SetZoom(double zoom, int64_t anchor = -1);
    std::vector<double> ZoomSteps() const;
    static const std::vector<ZoomStepInfo>& ZoomStepInfos();
    int32_t ZoomStep() const;
    void SetZoomStep(int32_t step);
    void ZoomByStep(bool in);
    void ResetZoom(bool whole);
    // Moves the visible range by its width (right) or back.
    void ScrollPage(bool right);
    void ScrollBy(int64_t delta);
    int64_t VisibleStart() const { return m_visibleStart; }
    int64_t VisibleSpan() const;
    int64_t VisibleEnd() const { return m_visibleStart + VisibleSpan(); }
    tagSLIDERVIEWSTATE SaveViewState() const;
    void RestoreViewState(const tagSLIDERVIEWSTATE& state);
    double XFromTime(int64_t t) const;
    int64_t TimeFromX(double x) const;

    // ---- Clips ----
    // Replaces the clips by those of a "timelines" text; false (nothing changed) when the text
    // cannot be read.
    bool SetClipText(const QString& text, QString* why = nullptr);
    QString ClipText() const;
    const std::vector<ClipSpan>& Clips() const { return m_spans; }
    int32_t ClipAt(int64_t t) const;
    int64_t ClipStart(int32_t clip) const;

    // ---- Whole-marker records of the project files ----
    QVL_TimeLineView ExportMarkers() const;
    void ImportMarkers(const QVL_TimeLineView& view);
    QVL_TimeLine ExportTimeline() const;

    // Grows with every change, for the painter's caches.
    uint64_t Revision() const { return m_revision; }

private:
    struct Marker {
        int64_t id = 0;
        int64_t pos = 0;      // full axis
        int64_t prevPos = -1;
        int64_t jumpBase = -1;
        bool selected = false;
        int32_t state = 0;
        DWORD flags = 0;
        bool keptAfter = true;  // the fragment that starts here
    };

    void ResetMarkers();
    void ClampView();
    void Touch() { ++m_revision; }
    int32_t IndexOfPos(int64_t pos) const;
    tagSLIDERMARKER Record(const Marker& m) const;
    bool IsCollapsed(int32_t fragment) const;
    int32_t SortAndFind(int64_t id);

    std::vector<Marker> m_markers;
    std::vector<QVL_TimeLineClip> m_clips;
    QVL_TimeLineTrack m_track;   // the clips' track, kept for the text going out
    std::vector<ClipSpan> m_spans;
    int64_t m_fullLength = 0;
    int64_t m_cursorFull = 0;
    bool m_cursorActive = true;
    int32_t m_markerMode = 0;
    int32_t m_curKind = 0, m_curIndex = -1;
    int64_t m_nextId = 0;
    int32_t m_width = 1000;
    int64_t m_frameDuration = 400000;
    double m_zoom = 1.0;
    int64_t m_visibleStart = 0;
    uint64_t m_revision = 0;
    // The collapsed spans as of m_spansRevision: every conversion needs them.
    mutable std::vector<std::pair<int64_t, int64_t>> m_collapsed;
    mutable uint64_t m_collapsedRevision = UINT64_MAX;
};

} // namespace slider
