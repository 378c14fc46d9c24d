// Every row of the begin and end marker rules, in both marker modes: what the timeline holds
// afterwards, what the history records, and that undo and redo go back and forth exactly.
#include "EditingFixture.h"

namespace {

// Overrides put on one marker once the timeline is built. The index counts the two end markers as
// well: with markers at 20, 40 and 60, index 0 is the one at 0, index 1 the one at 20 and index 4
// the one at 100.
struct MarkerState {
    int32_t index, state;
    DWORD flags;
};

// One rule as data: how the timeline is set up, which command runs where, and what must come of
// it. Rows are filled in by position, so a new field in the middle shifts the values of each row
// below.
struct RuleRow {
    const char* name;
    bool endMarker;
    int32_t mode;  // 0 cut, 1 keep
    // Only the markers between the two ends, in seconds; empty leaves a single fragment from 0 to
    // 100.
    std::vector<int64_t> markers;
    // One letter per fragment, K or C, so one letter more than there are markers: {20} with "KC"
    // is K from 0 to 20 and C from 20 to 100.
    std::string kept;
    std::vector<MarkerState> states;
    int64_t cursor;     // seconds
    int64_t snap;       // the key-frame time of the new marker in seconds; -1 the cursor
    std::string after;  // empty: nothing changes
    // The steps the command must leave in the history. Empty also skips the undo and redo checks.
    std::vector<std::string> history;
};

// An entry of the expected text is the marker's time, the letter of the fragment it starts, its
// state and, after a plus, its flags; the marker at 100 starts no fragment and has no letter. In
// the first row the cursor at 30 lies in the kept fragment 20 to 40 and the new marker snaps to
// 20, where that fragment starts. So no marker is added: 20:K0 turns into 20:C0+20 and the history
// names a cut, not an added marker.
const std::vector<RuleRow> kRows = {
    // Add Begin Marker, cut mode.
    {"BeginCut_KeptAtStart_CutsItOut", false, 0, {20, 40, 60}, "KKCK", {}, 30, 20,
     "0:K0 20:C0+20 40:C0 60:K0 100:0", {"Cut Out Selected Fragment"}},
    {"BeginCut_KeptAtStartOfLast_TogglesLastMarker", false, 0, {20, 40, 60}, "KCKK", {}, 70, 60,
     "0:K0 20:C0 40:K0 60:C0+20 100:1+20", {"Cut Out Selected Fragment"}},
    {"BeginCut_KeptElsewhere_AddsAndCutsTheRight", false, 0, {20, 40, 60}, "KKCK", {}, 30, -1,
     "0:K0 20:K0 30:C0 40:C0 60:K0 100:0", {"Add Begin Marker"}},
    {"BeginCut_CutAtStart_Nothing", false, 0, {20, 40, 60}, "KCKK", {}, 30, 20, "", {}},
    {"BeginCut_CutCollapsed_Nothing", false, 0, {20, 40, 60}, "KCKK", {{1, 0, SLIDER_MARKER_COLLAPSED}}, 20, 25, "", {}},
    {"BeginCut_CutAtStop_CutsTheNext", false, 0, {20, 40, 60}, "KCKK", {}, 30, 40,
     "0:K0 20:C0 40:C0 60:K0 100:0", {"Cut Out Selected Fragment"}},
    {"BeginCut_CutAtStopBeforeLast_TogglesLastMarker", false, 0, {20, 40, 60}, "KKCK", {}, 50, 60,
     "0:K0 20:K0 40:C0 60:C0 100:1+20", {"Cut Out Selected Fragment"}},
    {"BeginCut_CutElsewhere_Adds", false, 0, {20, 40, 60}, "KCKK", {}, 30, -1,
     "0:K0 20:C0 30:C0 40:K0 60:K0 100:0", {"Add Begin Marker"}},
    {"BeginCut_CutFirstAndLast_TogglesBothEnds", false, 0, {}, "C", {}, 50, -1,
     "0:C1 50:C0 100:1+20", {"Add Begin Marker"}},
    // Add Begin Marker, keep mode.
    {"BeginKeep_KeptAtStart_Nothing", false, 1, {20, 40, 60}, "CKCC", {}, 30, 20, "", {}},
    {"BeginKeep_KeptAtStop_KeepsTheNext", false, 1, {20, 40, 60}, "CKCC", {}, 30, 40,
     "0:C0 20:K0 40:K0 60:C0 100:0", {"Keep Selected Fragment"}},
    {"BeginKeep_KeptFirstAtStop_TogglesBothEnds", false, 1, {20}, "KC", {{0, 1, SLIDER_MARKER_BEGIN_END}, {2, 1, 0}}, 10, 20,
     "0:K0 20:K0 100:0+20", {"Keep Selected Fragment"}},
    {"BeginKeep_KeptElsewhere_Adds", false, 1, {20, 40, 60}, "CKCC", {}, 30, -1,
     "0:C0 20:K0 30:K0 40:C0 60:C0 100:0", {"Add Begin Marker"}},
    {"BeginKeep_KeptFirst_CutsTheFirst", false, 1, {}, "K", {{0, 0, SLIDER_MARKER_BEGIN_END}}, 50, -1,
     "0:C0 50:K0 100:0", {"Add Begin Marker"}},
    {"BeginKeep_Cut_AddsAndKeepsTheRight", false, 1, {20, 40, 60}, "CKCC", {}, 50, -1,
     "0:C0 20:K0 40:C0 50:K0 60:C0 100:0", {"Add Begin Marker"}},
    // Add End Marker, cut mode.
    {"EndCut_CutAtStop_Nothing", true, 0, {20, 40, 60}, "KCKK", {}, 30, 40, "", {}},
    {"EndCut_CutAtStart_KeepsIt", true, 0, {20, 40, 60}, "KCKK", {{0, 1, 0}}, 30, 20,
     "0:K0+20 20:K0 40:K0 60:K0 100:0", {"Keep Selected Fragment"}},
    {"EndCut_CutAtStartOfLast_TogglesLastMarker", true, 0, {20, 40, 60}, "KKKC", {{4, 1, 0}}, 70, 60,
     "0:K0 20:K0 40:K0 60:K0 100:0+20", {"Keep Selected Fragment"}},
    {"EndCut_CutElsewhere_AddsAndKeepsTheRight", true, 0, {20, 40, 60}, "KCKK", {}, 30, -1,
     "0:K0 20:C0 30:K0 40:K0 60:K0 100:0", {"Add End Marker"}},
    {"EndCut_KeptAtStop_MarksTheEndsWithoutAHistoryStep", true, 0, {20, 40, 60}, "KKCK", {}, 30, 40,
     "0:K0+20 20:K0 40:C1+20 60:K0 100:0", {}},
    {"EndCut_KeptElsewhere_Adds", true, 0, {20, 40, 60}, "KKCK", {}, 30, -1,
     "0:K0 20:K0 30:K0 40:C0 60:K0 100:0", {"Add End Marker"}},
    {"EndCut_KeptFirst_CutsTheFirst", true, 0, {}, "K", {}, 50, -1,
     "0:C0+20 50:K0 100:0", {"Add End Marker"}},
    // Add End Marker, keep mode.
    {"EndKeep_KeptAtStop_Nothing", true, 1, {20, 40, 60}, "CKCC", {}, 30, 40, "", {}},
    {"EndKeep_KeptAtStart_CutsItOut", true, 1, {20, 40, 60}, "CKCC", {}, 30, 20,
     "0:C1+20 20:C0 40:C0 60:C0 100:0", {"Cut Out Selected Fragment"}},
    {"EndKeep_KeptAtStartOfLast_TogglesLastMarker", true, 1, {20, 40, 60}, "CCCK", {{4, 0, SLIDER_MARKER_BEGIN_END}}, 70, 60,
     "0:C0 20:C0 40:C0 60:C0 100:1", {"Cut Out Selected Fragment"}},
    {"EndKeep_KeptElsewhere_AddsAndCutsTheRight", true, 1, {20, 40, 60}, "CKCC", {}, 30, -1,
     "0:C0 20:K0 30:C0 40:C0 60:C0 100:0", {"Add End Marker"}},
    {"EndKeep_Cut_Adds", true, 1, {20, 40, 60}, "CKCC", {}, 50, -1,
     "0:C0 20:K0 40:C0 50:C0 60:C0 100:0", {"Add End Marker"}},
    {"EndKeep_CutFirst_KeepsTheFirst", true, 1, {}, "C", {}, 50, -1,
     "0:K0+20 50:C0 100:1", {"Add End Marker"}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RuleRow; a failure then names the row instead of dumping its bytes.
void PrintTo(const RuleRow& row, std::ostream* os) { *os << row.name; }

class MarkerRules : public EditingTest, public ::testing::WithParamInterface<RuleRow> {};

TEST_P(MarkerRules, ResultHistoryUndoAndRedo)
{
    const RuleRow& row = GetParam();
    Build(row.mode, row.markers, row.kept);
    // The overrides come after Build, which creates the markers they index, and before the
    // snapshots, so undo is expected to bring them back too.
    for (const MarkerState& m : row.states)
        ctrl->SetMarkerFields(m.index, nullptr, nullptr, &m.state, nullptr, &m.flags);
    ctrl->SetCursorTime(row.cursor * S);
    host.snapTo = row.snap >= 0 ? row.snap * S : -1;
    // Two snapshots of the same moment: FullState is the yardstick for undo and redo, State the
    // text that a row with an empty result must still show.
    const std::string original = FullState();
    const std::string shown = State();

    if (row.endMarker)
        cmds->OnAddEndMarker();
    else
        cmds->OnAddBeginMarker();

    EXPECT_EQ(State(), row.after.empty() ? shown : row.after);
    EXPECT_EQ(History(), row.history);
    // No history does not always mean no change: EndCut_KeptAtStop changes the markers at 0 and 40
    // yet records no step. Either way there is nothing to undo, so the row ends here.
    if (row.history.empty())
        return;
    const std::string done = FullState();
    cmds->OnEditUndo();
    EXPECT_EQ(FullState(), original) << "after undo";
    cmds->OnEditRedo();
    EXPECT_EQ(FullState(), done) << "after redo";
    // Undoing again after the redo shows that the redo left a step that can itself be undone.
    cmds->OnEditUndo();
    EXPECT_EQ(FullState(), original) << "after the second undo";
}

// The row name becomes the end of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, MarkerRules, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A marker snapped onto an existing one (the key frame before the cursor) would be a second
// marker at the same time; the user's option leaves it out and records nothing.
TEST_F(EditingTest, DontAddAMarkerOnAMarkerLeavesTheSnappedOneOut)
{
    // Both rows put the cursor's fragment, 20 to 40, in the state whose rule adds a marker. With
    // the opposite letter a snap to 20 would meet one of the rules that toggle a fragment or do
    // nothing, and the option would not be tested.
    const struct {
        const char* name;
        bool endMarker;
        int32_t mode;
        std::string kept;
    } rows[] = {
        {"end marker, cut mode, kept fragment", true, 0, "KKCK"},
        {"begin marker, keep mode, cut fragment", false, 1, "CCKC"},
    };
    for (const auto& row : rows) {
        for (bool refuse : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (refuse ? ", option on" : ", option off"));
            // GoogleTest runs SetUp once per test, so each of the four combinations calls it again
            // to start from a fresh fixture, with the old commands released first.
            cmds.reset();
            SetUp();
            Build(row.mode, {20, 40, 60}, row.kept);
            ctrl->SetCursorTime(30 * S);
            host.snapTo = 20 * S;
            host.noMarkerOnMarker = refuse;
            const int32_t before = ctrl->GetMarkerCount();
            if (row.endMarker)
                cmds->OnAddEndMarker();
            else
                cmds->OnAddBeginMarker();
            // The timeline keeps one marker per time; without the option the user still gets
            // an "Add Marker" in the history that undoes nothing.
            EXPECT_EQ(ctrl->GetMarkerCount(), before);
            // The history is empty exactly when the option is on; the marker count alone could not
            // tell the two cases apart.
            EXPECT_EQ(History().empty(), refuse);
        }
    }
}

} // namespace
