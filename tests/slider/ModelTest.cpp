// The headless timeline: markers, fragments, time axes, zoom and the clip text.
#include <gtest/gtest.h>

#include "ClipText.h"
#include "components/slider/TimelineModel.h"

using slider::CTimelineModel;

namespace {
// Exercises CTimelineModel without a window. The tests build a model from a plain length or from a
// clip text, edit markers and fragments, and read the result back through small helpers. Three
// time axes recur: the timeline the user sees, the full axis of joined clips before collapsing,
// and the time within a source file. Fragment f lies between markers f and f + 1, with boundary
// markers at both ends, so the first added marker has index 1. Marks and flags set on a fragment
// therefore decide what the axis, zoom and export checks see.
constexpr int64_t S = 10000000;  // one second

// The list includes both boundary markers, so a model without added ones gives {0, length}. Times
// are on the timeline axis, where the two ends of a collapsed fragment coincide.
std::vector<int64_t> MarkerTimes(const CTimelineModel& m)
{
    std::vector<int64_t> out;
    for (int32_t i = 0; i < m.MarkerCount(); ++i) {
        tagSLIDERMARKER r;
        m.GetMarker(i, r);
        out.push_back(r.time);
    }
    return out;
}

// One entry for each fragment, 1 for kept and 0 for cut, in timeline order.
std::vector<int> KeptMarks(const CTimelineModel& m)
{
    std::vector<int> out;
    for (int32_t f = 0; f < m.FragmentCount(); ++f) {
        tagSLIDERINTERVAL r;
        m.GetFragment(f, r);
        out.push_back(r.kept);
    }
    return out;
}

// The length is set first because markers are accepted only inside it. A refused marker shows as a
// negative id and fails the calling test.
CTimelineModel ModelWith(int64_t length, std::initializer_list<int64_t> markers)
{
    CTimelineModel m;
    m.SetDuration(length);
    for (int64_t t : markers)
        EXPECT_GE(m.AddMarker(t), 0) << t;
    return m;
}

} // namespace

// ---- Markers ----

struct AddRow {
    int64_t time;
    bool added;
};
// GoogleTest finds this by argument type and prints the row readably in place of its raw bytes.
void PrintTo(const AddRow& r, std::ostream* os) { *os << "at " << r.time << (r.added ? " added" : " refused"); }
class MarkerAdd : public ::testing::TestWithParam<AddRow> {};
TEST_P(MarkerAdd, OnlyInsideTheTimelineAndNeverOnAnotherMarker)
{
    CTimelineModel m = ModelWith(100 * S, {50 * S});
    const int64_t id = m.AddMarker(GetParam().time);
    EXPECT_EQ(id >= 0, GetParam().added);
    // The start, 50 s and the end make three; an accepted marker makes four.
    EXPECT_EQ(m.MarkerCount(), GetParam().added ? 4 : 3);
    if (GetParam().added) {
        EXPECT_EQ(id, m.MaxMarkerId());
        tagSLIDERMARKER r;
        // Looked up by id, since the index depends on where the new time falls among the others.
        ASSERT_TRUE(m.GetMarker(m.FindMarker(id), r));
        EXPECT_EQ(r.time, GetParam().time);
        EXPECT_EQ(r.valid, 1);
    }
}
// Refused are times outside, on either boundary and on the marker at 50 s. One unit inside either
// end is already enough to be accepted.
INSTANTIATE_TEST_SUITE_P(Times, MarkerAdd,
                         ::testing::Values(AddRow {-S, false}, AddRow {0, false}, AddRow {100 * S, false},
                                           AddRow {120 * S, false}, AddRow {50 * S, false}, AddRow {1, true},
                                           AddRow {20 * S, true}, AddRow {100 * S - 1, true}));

TEST(MarkerEdit, MoveKeepsOrderAndReportsTheNewIndex)
{
    CTimelineModel m = ModelWith(100 * S, {10 * S, 20 * S, 30 * S});
    tagSLIDERMARKER moved;
    m.GetMarker(1, moved);
    // The marker at 10 s passes the one at 20 s, so its index goes from 1 to 2. Callers that hold
    // an index must take the returned one; the id stays valid, as the lookup below shows.
    EXPECT_EQ(m.MoveMarker(1, 25 * S), 2);
    EXPECT_EQ(MarkerTimes(m), (std::vector<int64_t> {0, 20 * S, 25 * S, 30 * S, 100 * S}));
    EXPECT_EQ(m.FindMarker(moved.id), 2);
    // Boundaries stay, a marker never lands on another, and moves stay inside.
    EXPECT_EQ(m.MoveMarker(0, 5 * S), 0);
    // A refused move returns the index it was given, here for the end boundary and next for a move
    // onto the marker at 30 s.
    EXPECT_EQ(m.MoveMarker(4, 5 * S), 4);
    EXPECT_EQ(m.MoveMarker(2, 30 * S), 2);
    // A time beyond the end is held just inside it: the marker passes 30 s to index 3 and stops
    // short of the boundary at 100 s.
    EXPECT_EQ(m.MoveMarker(2, 500 * S), 3);
    EXPECT_EQ(MarkerTimes(m).back(), 100 * S);
    EXPECT_LT(MarkerTimes(m)[3], 100 * S);
}

TEST(MarkerEdit, DragRecordsThePreviousTime)
{
    CTimelineModel m = ModelWith(100 * S, {10 * S});
    // The drag start remembers 10 s, which the later move must not overwrite.
    m.BeginMarkerDrag(1);
    m.MoveMarker(1, 40 * S);
    tagSLIDERMARKER r;
    m.GetMarker(1, r);
    EXPECT_EQ(r.prevTime, 10 * S);
    EXPECT_EQ(r.time, 40 * S);
}

TEST(MarkerEdit, DeletionsNeverTakeTheBoundaries)
{
    CTimelineModel m = ModelWith(100 * S, {10 * S, 20 * S, 30 * S});
    tagSLIDERMARKER first, boundary;
    m.GetMarker(1, first);
    m.GetMarker(0, boundary);
    EXPECT_TRUE(m.DeleteMarkerById(first.id));
    // The id is gone after the first deletion, so a second one reports false rather than hitting
    // another marker.
    EXPECT_FALSE(m.DeleteMarkerById(first.id));
    EXPECT_FALSE(m.DeleteMarkerById(boundary.id));
    EXPECT_EQ(m.FindMarker(first.id), -1);
    // The times are now 0, 20, 30 and 100 s. Both the start boundary and the marker at 20 s are
    // selected, yet just the latter goes.
    m.SelectMarker(0, false);
    m.SelectMarker(1, true);
    m.DeleteSelectedMarkers();
    EXPECT_EQ(MarkerTimes(m), (std::vector<int64_t> {0, 30 * S, 100 * S}));
    m.DeleteAllMarkers();
    EXPECT_EQ(MarkerTimes(m), (std::vector<int64_t> {0, 100 * S}));
}

TEST(MarkerEdit, InsertAtABoundaryUpdatesItAndIdsStayUnique)
{
    CTimelineModel m = ModelWith(100 * S, {10 * S});
    tagSLIDERMARKER begin;
    m.GetMarker(0, begin);
    begin.flags = SLIDER_MARKER_BEGIN_END;
    begin.state = 1;
    // The record carries time 0, which the start boundary holds already, so its flags and state
    // are taken over and the count stays at 3.
    EXPECT_TRUE(m.InsertMarker(begin));
    EXPECT_EQ(m.MarkerCount(), 3);
    tagSLIDERMARKER back;
    m.GetMarker(0, back);
    EXPECT_EQ(back.flags, SLIDER_MARKER_BEGIN_END);
    EXPECT_EQ(back.state, 1);
    tagSLIDERMARKER fresh;
    // An id above the highest is free. At 60 s the marker sorts between 10 s and the end, giving
    // index 2.
    fresh.id = m.MaxMarkerId() + 1;
    fresh.time = 60 * S;
    fresh.state = 0;
    EXPECT_TRUE(m.InsertMarker(fresh));
    EXPECT_EQ(m.FindMarker(fresh.id), 2);
    fresh.time = 70 * S;  // same id again
    EXPECT_FALSE(m.InsertMarker(fresh));
}

TEST(MarkerSelection, FragmentPairStepAndCurrentObject)
{
    CTimelineModel m = ModelWith(100 * S, {10 * S, 20 * S, 30 * S});
    int32_t a = 0, b = 0, index = 0, kind = 0;
    m.SelectedPair(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(-1, -1));
    // 25 s lies in fragment 2, between markers 2 (20 s) and 3 (30 s), hence the pair 2, 3.
    m.SelectFragment(m.FragmentAt(25 * S));
    m.SelectedPair(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(2, 3));
    m.CurrentObject(index, kind);
    // A selected fragment reports kind 2 with an index one above its own number; a selected
    // marker, further down, reports kind 1 with its own index.
    EXPECT_EQ(std::make_pair(index, kind), std::make_pair(3, 2));
    m.SetCursor(15 * S);
    // Stepping moves the cursor and selects the marker reached. From 15 s forward that is marker 2
    // at 20 s; from there back it is marker 1, not marker 2 again.
    EXPECT_EQ(m.StepMarker(true), 2);
    EXPECT_EQ(m.Cursor(), 20 * S);
    EXPECT_EQ(m.StepMarker(false), 1);
    EXPECT_EQ(m.Cursor(), 10 * S);
    m.CurrentObject(index, kind);
    EXPECT_EQ(std::make_pair(index, kind), std::make_pair(1, 1));
    m.SelectedPair(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(1, -1));
    m.SetCursor(100 * S);
    // No marker lies after the end, so the step reports -1.
    EXPECT_EQ(m.StepMarker(true), -1);
}

// ---- Fragments ----

TEST(Fragments, MarksFollowSplitsMergesAndInversion)
{
    CTimelineModel m = ModelWith(100 * S, {});
    EXPECT_EQ(KeptMarks(m), (std::vector<int> {1}));  // cut mode starts kept
    m.AddMarker(50 * S);
    m.SetKept(1, false);
    m.AddMarker(75 * S);  // splitting a cut fragment leaves both halves cut
    EXPECT_EQ(KeptMarks(m), (std::vector<int> {1, 0, 0}));
    m.InvertAll();
    EXPECT_EQ(KeptMarks(m), (std::vector<int> {0, 1, 1}));
    tagSLIDERMARKER mid;
    m.GetMarker(1, mid);
    // Removing the marker at 50 s joins fragment 0 (cut) with fragment 1 (kept). The left mark
    // wins, which turns 0, 1, 1 into 0, 1.
    m.DeleteMarkerById(mid.id);  // the merged fragment keeps the left one's mark
    EXPECT_EQ(KeptMarks(m), (std::vector<int> {0, 1}));
    m.SetSilence(1, true);
    tagSLIDERINTERVAL r;
    m.GetFragment(1, r);
    EXPECT_EQ(r.flags & SLIDER_MARKER_AUDIO_SILENCE, SLIDER_MARKER_AUDIO_SILENCE);
    // After the merge, fragment 1 begins at marker 1, now the one at 75 s, and runs to the end.
    EXPECT_EQ(r.firstMarker, 1);
    EXPECT_EQ(std::make_pair(r.start, r.stop), std::make_pair(75 * S, 100 * S));
    m.SetCursor(80 * S);
    EXPECT_EQ(m.FragmentAtCursor().start, 75 * S);
}

TEST(Fragments, KeepModeStartsCutAndKindsFollowTheMarks)
{
    CTimelineModel m;
    // The mode is set before the length, as the first fragment takes its mark from the mode in
    // force when it appears.
    m.SetMarkerMode(1);
    m.SetDuration(100 * S);
    EXPECT_EQ(KeptMarks(m), (std::vector<int> {0}));
    m.AddMarker(20 * S);
    m.AddMarker(40 * S);
    m.SetKept(1, true);
    // Only 20-40 s is kept. Marker 1 opens that run (0), marker 2 closes it (1), and the start
    // marker does neither (2).
    EXPECT_EQ(m.MarkerKind(1), 0);  // begins the kept run
    EXPECT_EQ(m.MarkerKind(2), 1);  // ends it
    EXPECT_EQ(m.MarkerKind(0), 2);
}

TEST(Fragments, CursorInNoFragmentReportsStopMinusOne)
{
    CTimelineModel m;
    EXPECT_EQ(m.FragmentAtCursor().stop, -1);
}

// ---- Time axes ----

struct AxisRow {
    int64_t timeline;
    int64_t media;
};

void PrintTo(const AxisRow& r, std::ostream* os) { *os << "timeline " << r.timeline << " media " << r.media; }

// Two clips (a.mp4 10-20 s, then b.mp4 0-5 s) and a collapsed cut fragment over 2-4 s of the
// joined clips: the timeline is 13 s long.
class TimeAxes : public ::testing::TestWithParam<AxisRow> {
protected:
    // The clips join to 10 + 5 = 15 s, and collapsing 2-4 s leaves 13 s. The collapsed flag
    // belongs on marker 1, which opens fragment 1; it is added to the flags read back, so those
    // already there survive.
    void SetUp() override
    {
        ASSERT_TRUE(m.SetClipText(ClipsText({{"/m/a.mp4", 10 * S, 20 * S}, {"/m/b.mp4", 0, 5 * S}})));
        m.AddMarker(2 * S);
        m.AddMarker(4 * S);
        m.SetKept(1, false);
        tagSLIDERMARKER r;
        m.GetMarker(1, r);
        DWORD flags = r.flags | SLIDER_MARKER_COLLAPSED;
        m.SetMarkerFields(1, nullptr, nullptr, nullptr, &flags);
    }
    CTimelineModel m;
};

TEST_P(TimeAxes, TimelineToMediaAndBack)
{
    EXPECT_EQ(m.Length(), 13 * S);
    EXPECT_EQ(m.ToMedia(GetParam().timeline), GetParam().media);
    // A media time names no clip here, so the way back is unique only because the two clips use
    // separate ranges, 10-20 s and 0-5 s.
    EXPECT_EQ(m.FromMedia(GetParam().media), GetParam().timeline);
}
// Timeline 3 s is 5 s on the joined clips once the hidden 2 s are added, which is 15 s in a.mp4.
// At 8 s the joined time is 10 s, where b.mp4 starts at 0.
INSTANTIATE_TEST_SUITE_P(Clips, TimeAxes,
                         ::testing::Values(AxisRow {0, 10 * S}, AxisRow {1 * S, 11 * S}, AxisRow {2 * S, 12 * S},
                                           AxisRow {3 * S, 15 * S}, AxisRow {8 * S - 1, 20 * S - 1},
                                           AxisRow {8 * S, 0}, AxisRow {12 * S, 4 * S}));

TEST_F(TimeAxes, HiddenTimesLandOnTheCollapsePointAndMarkersKeepTheirPlace)
{
    EXPECT_EQ(m.FromMedia(13 * S), 2 * S);  // inside the collapsed fragment
    // The markers at 2 s and 4 s of the joined clips both show at 2 s, and the end moves from 15 s
    // to 13 s.
    EXPECT_EQ(MarkerTimes(m), (std::vector<int64_t> {0, 2 * S, 2 * S, 13 * S}));
    // The collapsed fragment's markers cannot be moved.
    EXPECT_EQ(m.MoveMarker(2, 6 * S), 2);
    // Exported markers are on the joined clips, as the engine counts.
    const QVL_TimeLineView view = m.ExportMarkers();
    ASSERT_EQ(view.markers.size(), 4u);
    EXPECT_EQ(view.markers[2].time, 4 * S);
    EXPECT_EQ(view.markers[3].time, 15 * S);
    // A boundary belongs to the clip that starts there: joined 10 s is timeline 8 s, the start of
    // clip 1.
    EXPECT_EQ(m.ClipAt(8 * S), 1);
    EXPECT_EQ(m.ClipStart(1), 8 * S);
}

TEST(TimeAxesPlain, WithoutClipsBothAxesAreOne)
{
    CTimelineModel m = ModelWith(30 * S, {10 * S});
    EXPECT_EQ(m.ToMedia(12 * S), 12 * S);
    EXPECT_EQ(m.FromMedia(12 * S), 12 * S);
    EXPECT_EQ(m.ToMedia(m.Length()), m.Length());
}

// Where each timeline time plays from, and back: without clips, three files, clips cut out of
// the middle of their files, collapsed fragments inside a clip and across a clip's boundary.
TEST(SourcePlaces, EveryTimelineTimeHasOnePlaceAndComesBackFromIt)
{
    struct Row {
        int64_t timeline;
        // -1 when the model has a plain length and no clips.
        int32_t clip;
        // full counts along the joined clips with collapsed parts included; source is the time
        // inside the clip's own file.
        int64_t full, source;
    };
    struct Case {
        const char* what;
        std::vector<std::tuple<QString, int64_t, int64_t>> clips;  // none: a 30 s source
        std::vector<std::pair<int64_t, int64_t>> collapsed;       // cut and collapsed, full axis
        int64_t length;
        std::vector<Row> rows;
    };
    // In the last case the clips join to 20 s, and hiding 8-12 s and 18-20 s leaves 14 s. Timeline
    // 8 s is then full 12 s, 2 s into the second clip, so source 32 s. Timeline 14 s is the end
    // itself and maps past the last collapsed part to full 20 s.
    const std::vector<Case> cases = {
        {"one file", {}, {}, 30 * S, {{0, -1, 0, 0}, {12 * S, -1, 12 * S, 12 * S}, {30 * S, -1, 30 * S, 30 * S}}},
        {"one file, 10-20 s collapsed", {}, {{10 * S, 20 * S}}, 20 * S,
         // The collapse point shows the first picture after the fragment.
         {{10 * S - 1, -1, 10 * S - 1, 10 * S - 1}, {10 * S, -1, 20 * S, 20 * S}, {15 * S, -1, 25 * S, 25 * S}}},
        {"three files", {{"/m/a.mp4", 0, 4 * S}, {"/m/b.mp4", 0, 6 * S}, {"/m/c.mp4", 0, 2 * S}}, {}, 12 * S,
         {{0, 0, 0, 0}, {4 * S - 1, 0, 4 * S - 1, 4 * S - 1}, {4 * S, 1, 4 * S, 0}, {11 * S, 2, 11 * S, 1 * S},
          {12 * S, 2, 12 * S, 2 * S}}},
        {"clips cut out of their files", {{"/m/a.mp4", 10 * S, 20 * S}, {"/m/b.mp4", 30 * S, 35 * S}}, {}, 15 * S,
         {{0, 0, 0, 10 * S}, {10 * S, 1, 10 * S, 30 * S}, {15 * S, 1, 15 * S, 35 * S}}},
        {"collapsed across a boundary, then to the end",
         {{"/m/a.mp4", 10 * S, 20 * S}, {"/m/b.mp4", 30 * S, 35 * S}, {"/m/c.mp4", 0, 5 * S}},
         {{8 * S, 12 * S}, {18 * S, 20 * S}}, 14 * S,
         {{8 * S, 1, 12 * S, 32 * S}, {10 * S, 1, 14 * S, 34 * S}, {11 * S, 2, 15 * S, 0}, {14 * S, 2, 20 * S, 5 * S}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTimelineModel m;
        if (c.clips.empty())
            m.SetDuration(30 * S);
        else
            ASSERT_TRUE(m.SetClipText(ClipsText(c.clips)));
        for (const auto& [a, b] : c.collapsed) {
            // Converted anew for each stretch, because earlier collapses have shifted the
            // timeline: full 18 s is already timeline 14 s. A stretch reaching the end needs no
            // new marker there, as the boundary closes it.
            m.AddMarker(m.TimelineFromFull(a));
            m.AddMarker(m.TimelineFromFull(b));
            // One unit past the start lies inside the wanted fragment, clear of the edge it shares
            // with the one before.
            const int32_t f = m.FragmentAt(m.TimelineFromFull(a) + 1);
            m.SetKept(f, false);
            tagSLIDERMARKER r;
            // Fragment f opens at marker f, so the same number serves for both.
            ASSERT_TRUE(m.GetMarker(f, r));
            const DWORD flags = r.flags | SLIDER_MARKER_COLLAPSED;
            m.SetMarkerFields(f, nullptr, nullptr, nullptr, &flags);
        }
        ASSERT_EQ(m.Length(), c.length);
        for (const Row& r : c.rows) {
            SCOPED_TRACE(r.timeline);
            const slider::SourcePlace p = m.PlaceAt(r.timeline);
            EXPECT_EQ(p.clip, r.clip);
            EXPECT_EQ(p.full, r.full);
            EXPECT_EQ(p.source, r.source);
            // The way back is checked from the clip's own time and from the full axis; both must
            // give the timeline time the row began with.
            EXPECT_EQ(m.TimelineFromSource(p.clip, p.source), r.timeline);
            EXPECT_EQ(m.TimelineFromFull(p.full), r.timeline);
        }
    }
}

TEST(SourcePlaces, AFullStretchIsCutAtTheClipsBoundaries)
{
    CTimelineModel m;
    // The empty clip takes no room and no place, but keeps its record number.
    ASSERT_TRUE(m.SetClipText(ClipsText({{"/m/a.mp4", 10 * S, 20 * S}, {"/m/x.mp4", 5 * S, 5 * S}, {"/m/b.mp4", 30 * S, 35 * S}})));
    // The joined clips change over at 10 s, so 8-12 s splits into 2 s of a.mp4 from 18 s and 2 s
    // of b.mp4 from 30 s.
    const std::vector<slider::SourceSpan> spans = m.SourceSpans(8 * S, 12 * S);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].clip, 0);
    EXPECT_EQ(spans[0].record, 0);
    EXPECT_EQ(spans[0].fullStart, 8 * S);
    EXPECT_EQ(spans[0].sourceStart, 18 * S);
    EXPECT_EQ(spans[0].length, 2 * S);
    // clip counts the clips that take up room, record counts the entries of the text. With the
    // empty entry in between, b.mp4 is clip 1 but record 2.
    EXPECT_EQ(spans[1].clip, 1);
    EXPECT_EQ(spans[1].record, 2);
    EXPECT_EQ(spans[1].sourceStart, 30 * S);
    EXPECT_EQ(spans[1].length, 2 * S);
    EXPECT_TRUE(m.SourceSpans(12 * S, 12 * S).empty());
    ASSERT_EQ(m.SourceSpans(14 * S, 99 * S).size(), 1u) << "held inside the timeline";
    // 14-99 s is held to the 15 s the clips last, leaving 1 s.
    EXPECT_EQ(m.SourceSpans(14 * S, 99 * S)[0].length, 1 * S);
    CTimelineModel plain = ModelWith(30 * S, {});
    const std::vector<slider::SourceSpan> whole = plain.SourceSpans(0, 30 * S);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].clip, -1);
    EXPECT_EQ(whole[0].length, 30 * S);
}

// ---- Zoom ----

TEST(Zoom, StepsRiseAndStepInOutWalksThem)
{
    CTimelineModel m;
    m.SetDuration(3600 * S);
    m.SetWidth(1000);
    const std::vector<double> steps = m.ZoomSteps();
    ASSERT_EQ(steps.size(), CTimelineModel::ZoomStepInfos().size());
    EXPECT_EQ(steps.front(), 1.0);
    // Neighbouring steps may be equal but must not fall.
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i], steps[i - 1]) << i;
    EXPECT_DOUBLE_EQ(steps.back(), m.MaxZoom());
    // A new model stands at step 0, so the i-th step in must land on step i, up to the last one.
    for (int32_t i = 1; i < static_cast<int32_t>(steps.size()); ++i) {
        m.ZoomByStep(true);
        EXPECT_EQ(m.ZoomStep(), i);
    }
    m.ZoomByStep(false);
    EXPECT_EQ(m.ZoomStep(), static_cast<int32_t>(steps.size()) - 2);
    m.ResetZoom(true);
    EXPECT_EQ(m.Zoom(), 1.0);
    EXPECT_EQ(m.VisibleSpan(), 3600 * S);
}

struct ZoomRow {
    double zoom;
    int64_t anchor;
    double expectedZoom;
};
void PrintTo(const ZoomRow& r, std::ostream* os) { *os << "zoom " << r.zoom << " about " << r.anchor; }
class ZoomAnchor : public ::testing::TestWithParam<ZoomRow> {};
TEST_P(ZoomAnchor, TheAnchorStaysUnderTheSamePixel)
{
    CTimelineModel m;
    m.SetDuration(100 * S);
    m.SetWidth(1000);
    // Zoom 2 about the middle shows 25-75 s, so an anchor at 40 s sits at pixel 300. At zoom 8 the
    // view is 12.5 s wide and has to start at 36.25 s to keep it there.
    m.SetZoom(2.0, 50 * S);
    const double before = m.XFromTime(GetParam().anchor);
    m.SetZoom(GetParam().zoom, GetParam().anchor);
    EXPECT_DOUBLE_EQ(m.Zoom(), GetParam().expectedZoom);
    // Once the view touches an end of the timeline it cannot shift any further, and the anchor may
    // leave its pixel.
    if (m.VisibleStart() > 0 && m.VisibleEnd() < m.Length()) {
        EXPECT_NEAR(m.XFromTime(GetParam().anchor), before, 1.0);
    }
    EXPECT_GE(m.VisibleStart(), 0);
    EXPECT_LE(m.VisibleEnd(), m.Length());
}
// Zoom 0.1 is raised to 1, the whole timeline. 1e9 is lowered to 10000, which leaves 100 units to
// a pixel at this length and width.
INSTANTIATE_TEST_SUITE_P(Anchors, ZoomAnchor,
                         ::testing::Values(ZoomRow {4.0, 50 * S, 4.0}, ZoomRow {8.0, 40 * S, 8.0},
                                           ZoomRow {0.1, 50 * S, 1.0}, ZoomRow {1e9, 50 * S, 10000.0},
                                           ZoomRow {4.0, 26 * S, 4.0}));

TEST(Zoom, ViewStateKeepsTheVisibleEndTheProgramGrows)
{
    CTimelineModel m;
    m.SetDuration(100 * S);
    m.SetWidth(1000);
    tagSLIDERVIEWSTATE state = m.SaveViewState();
    EXPECT_DOUBLE_EQ(state.visibleEnd, double(100 * S));
    m.SetDuration(150 * S);
    // The program lengthens the saved end by as much as the timeline grew. Left at 100 s, the
    // record would describe a view of 100 s out of 150 s rather than the whole.
    state.visibleEnd += double(50 * S);
    m.RestoreViewState(state);
    EXPECT_EQ(m.Zoom(), 1.0);
    EXPECT_EQ(m.VisibleEnd(), 150 * S);
    // A zoomed view comes back where it was.
    m.SetZoom(6.0, 90 * S);
    const tagSLIDERVIEWSTATE zoomed = m.SaveViewState();
    m.ResetZoom(true);
    m.RestoreViewState(zoomed);
    EXPECT_NEAR(m.Zoom(), 6.0, 1e-6);
    EXPECT_EQ(m.VisibleStart(), zoomed.visibleStart);
    // A zeroed record shows the whole timeline.
    m.RestoreViewState(tagSLIDERVIEWSTATE());
    EXPECT_EQ(m.Zoom(), 1.0);
}

// ---- Clip text ----

TEST(ClipText, RoundTripsAndBadTextChangesNothing)
{
    CTimelineModel m;
    const QString text = ClipsText({{"/m/a.mp4", 10 * S, 20 * S}, {"/m/b.mp4", 0, 5 * S}});
    ASSERT_TRUE(m.SetClipText(text));
    CTimelineModel copy;
    ASSERT_TRUE(copy.SetClipText(m.ClipText()));
    ASSERT_EQ(copy.Clips().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(copy.Clips()[i].src, m.Clips()[i].src);
        EXPECT_EQ(copy.Clips()[i].fullStart, m.Clips()[i].fullStart);
        EXPECT_EQ(copy.Clips()[i].mediaStart, m.Clips()[i].mediaStart);
    }
    // Reading and writing again must give the same text, not merely the same clips.
    EXPECT_EQ(copy.ClipText(), m.ClipText());
    EXPECT_EQ(m.Length(), 15 * S);
    for (const QString& bad : {QStringLiteral("<timelines"), QStringLiteral("not xml"), QString()}) {
        QString why;
        EXPECT_FALSE(m.SetClipText(bad, &why)) << qPrintable(bad);
        EXPECT_FALSE(why.isEmpty());
        // Checked after each bad text: a refused one must leave the clips loaded before it in
        // place.
        EXPECT_EQ(m.Length(), 15 * S);
    }
}

TEST(ClipText, ProjectMarkersRoundTripWithMarksAndFlags)
{
    CTimelineModel m = ModelWith(100 * S, {10 * S, 20 * S, 30 * S});
    m.SetKept(1, false);
    m.SetSilence(2, true);
    const QVL_TimeLineView view = m.ExportMarkers();
    CTimelineModel back;
    // The length comes first, so the boundaries exist when the view is imported. The view holds
    // them as well, and the equal time lists show they are not doubled.
    back.SetDuration(100 * S);
    back.ImportMarkers(view);
    EXPECT_EQ(MarkerTimes(back), MarkerTimes(m));
    EXPECT_EQ(KeptMarks(back), KeptMarks(m));
    tagSLIDERINTERVAL r;
    // Fragment 2 was made silent and fragment 1 cut, so flags and marks are seen to return to
    // their own fragments.
    back.GetFragment(2, r);
    EXPECT_EQ(r.flags & SLIDER_MARKER_AUDIO_SILENCE, SLIDER_MARKER_AUDIO_SILENCE);
}
