// Every other editing command undone back to the original timeline and redone again, and the
// history's own rules: truncation, menu texts and states, clearing.
#include <QAction>
#include <QMenu>

#include <functional>

#include "EditingFixture.h"
#include "platform/win/Menu.h"

namespace {

// Marks one marker as selected by reading it, changing the copy and writing it back. Writing back
// a marker the slider already has replaces it; the rows using this helper expect no additional
// marker.
void Select(IQVLSliderCtrl& ctrl, int32_t index)
{
    tagSLIDERMARKER m;
    ASSERT_TRUE(ctrl.GetMarker(index, m));
    m.selected = 1;
    ASSERT_TRUE(ctrl.InsertMarker(m));
}

// One command with its starting point and outcome. Markers and cursor are in seconds on a line of
// 100 s, and kept has one letter per fragment, so one more than there are markers: {20, 40} with
// "KCK" keeps 0 to 20, cuts 20 to 40 and keeps 40 to 100. An empty history means that the command
// must change nothing.
struct CommandRow {
    const char* name;
    std::vector<int64_t> markers;
    std::string kept;
    int64_t cursor;
    std::function<void(IQVLSliderCtrl&, CMarkerCommands&)> run;
    std::string after;
    std::vector<std::string> history;
    // Optional: an empty function tests as false and the test then skips the step.
    std::function<void(IQVLSliderCtrl&)> prepare = {};
};

// Keeps a failure message to the row's name instead of a dump of the whole structure with its
// functions.
void PrintTo(const CommandRow& row, std::ostream* os) { *os << row.name; }

// The cursor picks the fragment. In the first row 30 s lies in the cut fragment from 20 to 40, so
// keeping it turns 20:C0 into 20:K0. For CutOutPreviousFragment 50 s lies in the last fragment, so
// the one before it, from 20, is cut; its history entry has the same text as cutting the selected
// fragment.
const std::vector<CommandRow> kCommands = {
    {"KeepSelectedFragment", {20, 40}, "KCK", 30, [](auto&, auto& c) { c.OnKeepSelectedFragment(); },
     "0:K0 20:K0 40:K0 100:0", {"Keep Selected Fragment"}},
    {"KeepAKeptFragmentDoesNothing", {20, 40}, "KCK", 50, [](auto&, auto& c) { c.OnKeepSelectedFragment(); },
     "0:K0 20:C0 40:K0 100:0", {}},
    {"CutOutSelectedFragment", {20, 40}, "KCK", 50, [](auto&, auto& c) { c.OnCutOutSelectedFragment(); },
     "0:K0 20:C0 40:C0 100:0", {"Cut Out Selected Fragment"}},
    {"CutOutPreviousFragment", {20, 40}, "KKC", 50, [](auto&, auto& c) { c.OnCutOutPreviousFragment(); },
     "0:K0 20:C0 40:C0 100:0", {"Cut Out Selected Fragment"}},
    {"CutOutPreviousInTheFirstDoesNothing", {20, 40}, "KKC", 10, [](auto&, auto& c) { c.OnCutOutPreviousFragment(); },
     "0:K0 20:K0 40:C0 100:0", {}},
    {"CutOutPreviousAlreadyCutDoesNothing", {20, 40}, "KCK", 50, [](auto&, auto& c) { c.OnCutOutPreviousFragment(); },
     "0:K0 20:C0 40:K0 100:0", {}},
    {"InvertFragments", {20, 40}, "KCK", 30, [](auto&, auto& c) { c.OnInvertFragments(); },
     "0:C0 20:K0 40:C0 100:0", {"Invert Time Line Fragments"}},
    {"SetAudioSilence", {20, 40}, "KCK", 30, [](auto&, auto& c) { c.OnSetAudioSilence(); },
     "0:K0 20:C0+1 40:K0 100:0", {"Set audio silence"}},
    {"SetAudioSilenceOff", {20, 40}, "KCK", 30, [](auto&, auto& c) { c.OnSetAudioSilence(); },
     "0:K0 20:C0 40:K0 100:0", {"Set audio silence off"}, [](auto& s) { s.SetAudioSilence(1, TRUE); }},
    {"ClearAllMarkers", {20, 40, 60}, "KCKC", 30, [](auto&, auto& c) { c.OnEditClearAllMarkers(); },
     "0:K0 100:0", {"Clear All Markers"}},
    // As after an open: the whole file kept, even where the first fragment was cut and silenced.
    {"ClearAllMarkersLeftTheFileCutWhenItsFirstFragmentWas", {20, 40, 60}, "CKCK", 30,
     [](auto&, auto& c) { c.OnEditClearAllMarkers(); }, "0:K0 100:0", {"Clear All Markers"},
     [](auto& s) { s.SetAudioSilence(0, TRUE); }},
    {"RemoveSelectedMarkers", {20, 40, 60}, "KCKC", 30,
     [](auto& s, auto& c) {
         // Index 0 is the start, so 1 and 3 are the markers at 20 and 60 s. Only the one at 40 s
         // is left between the ends.
         Select(s, 1);
         Select(s, 3);
         c.OnRemoveMarkers();
     },
     "0:K0 40:K0 100:0", {"Remove Marker(s)"}},
    {"MarkerMoveRecordedAfterADrag", {20, 40}, "KCK", 10,
     [](auto& s, auto& c) {
         // Read before the move, because the action needs the old time as well as the marker's id.
         tagSLIDERMARKER m;
         s.GetMarker(1, m);
         int32_t index = 1;
         s.MoveMarker(&index, 30 * S);
         // The slider has already moved the marker, as after a drag, and the push only records it.
         // The action is given the id and not the index, since an index changes when markers pass
         // each other.
         c.PushUndoAction(std::make_unique<CURActionMarkerMove>(&c, m.id, 30 * S, m.time));
     },
     "0:K0 30:C0 40:K0 100:0", {"Marker Move"}},
    {"ModeChangeInvertsTheFragments", {20, 40}, "KCK", 30, [](auto&, auto& c) { c.OnMarkersMode(ID_MARKERS_MODE_KEEP); },
     "0:C0 20:K0 40:C0 100:0", {"Invert Time Line Fragments"}},
};

// The fixture already is a GoogleTest class, so the parameter comes from the interface alone;
// TestWithParam would bring in the test base a second time.
class EditingCommands : public EditingTest, public ::testing::WithParamInterface<CommandRow> {};

TEST_P(EditingCommands, UndoAndRedoRestoreTheTimeline)
{
    const CommandRow& row = GetParam();
    Build(0, row.markers, row.kept);
    ctrl->SetCursorTime(row.cursor * S);
    if (row.prepare)
        row.prepare(*ctrl.Get());
    // Taken after prepare, so undo has to return to the prepared timeline, for example with
    // silence already on, and not to the one first built.
    const std::string original = FullState();

    row.run(*ctrl.Get(), *cmds);

    EXPECT_EQ(State(), row.after);
    EXPECT_EQ(History(), row.history);
    // The command did nothing, which the state above has shown, so there is nothing to undo.
    if (row.history.empty())
        return;
    const std::string done = FullState();
    // The second round shows that an action can be undone again after its redo, so neither step
    // may use up what the action has stored.
    for (int round = 0; round < 2; ++round) {
        cmds->OnEditUndo();
        EXPECT_EQ(FullState(), original) << "undo, round " << round;
        cmds->OnEditRedo();
        EXPECT_EQ(FullState(), done) << "redo, round " << round;
    }
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, EditingCommands, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditingTest, UndoOfClearAllGivesBackIdsStatesAndMarks)
{
    Build(0, {20, 40, 60}, "KCKC");
    const int32_t one = 1;
    const DWORD flags = SLIDER_MARKER_BEGIN_END | SLIDER_MARKER_AUDIO_SILENCE;
    // The marker at 40 s gets a state and two flags. Undo must therefore restore more than times
    // and kept fragments to reach the original again.
    ctrl->SetMarkerFields(2, nullptr, nullptr, &one, nullptr, &flags);
    const std::string original = FullState();
    cmds->OnEditClearAllMarkers();
    cmds->OnEditUndo();
    EXPECT_EQ(FullState(), original);
}

TEST_F(EditingTest, ClearAllWithAFocusedTimeFieldCopiesInstead)
{
    struct CopyingHost final : BareMarkerHost {
        bool CopyFocusedTimeField() override { return true; }
        void WhenAudioSilenceKnown(std::function<void(bool)> answer) override { answer(true); }
    } copying;
    // A second command object on the same slider, with this host and its own history. The
    // fixture's own cmds takes no part, so the history is read from this object.
    CMarkerCommands commands(*ctrl.Get(), copying);
    Build(0, {20}, "KC");
    commands.OnEditClearAllMarkers();
    // Start, 20 s and end: the command went to the text field and left the markers alone.
    EXPECT_EQ(ctrl->GetMarkerCount(), 3);
    EXPECT_EQ(commands.CurrentStack().GetCount(), 0);
}

TEST_F(EditingTest, AudioSilenceUnsupportedWarnsAndRecordsNothing)
{
    Build(0, {20}, "KC");
    host.silenceAvailable = false;
    ctrl->SetCursorTime(10 * S);
    cmds->OnSetAudioSilence();
    // The user is told once, and the refused command leaves no entry that undo could step through.
    EXPECT_EQ(host.warnings, 1);
    EXPECT_TRUE(History().empty());
}

TEST_F(EditingTest, ModeChangeWithoutAFileInvertsNothing)
{
    struct ClosedHost final : BareMarkerHost {
        bool IsInputOpen() override { return false; }
        void WhenAudioSilenceKnown(std::function<void(bool)> answer) override { answer(true); }
    } closed;
    CMarkerCommands commands(*ctrl.Get(), closed);
    commands.OnMarkersMode(ID_MARKERS_MODE_KEEP);
    // The mode itself is taken over even with no file open; only the inversion and its history
    // entry are left out.
    EXPECT_EQ(commands.GetMarkersMode(), 1);
    EXPECT_EQ(commands.CurrentStack().GetCount(), 0);
}

TEST_F(EditingTest, AddingWhilePlayingPausesAndResumesOnce)
{
    host.playing = true;
    ctrl->SetCursorTime(30 * S);
    cmds->OnAddBeginMarker();
    // Both counts are exact: a second pause or resume for a single command would fail here.
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(host.resumes, 1);
    // The start and end markers plus the new one at 30 s.
    EXPECT_EQ(ctrl->GetMarkerCount(), 3);
}

TEST_F(EditingTest, KeyFrameSwitchUndoAndRedoSetTheMenuCheck)
{
    cmds->OnKeyFramePositioningSwitched(ID_MARKERS_KFRAME_POSITIONING, false);
    EXPECT_EQ(History(), std::vector<std::string>{"Markers K-Frame Positioning Check"});
    cmds->OnEditUndo();
    cmds->OnEditRedo();
    // Undo unchecks the item and redo checks it again. The list has no third entry, so recording
    // the switch must not touch the menu.
    const std::vector<std::pair<unsigned, bool>> expected = {{ID_MARKERS_KFRAME_POSITIONING, false},
                                                             {ID_MARKERS_KFRAME_POSITIONING, true}};
    EXPECT_EQ(host.checks, expected);
}

// ---- The history ----

class HistoryMenu : public EditingTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, so that the menu is attached to a finished fixture.
        EditingTest::SetUp();
        AttachEditMenu();
    }

    // Makes one history entry per call, which lets the tests below count entries by counting
    // calls.
    void AddAt(int64_t seconds)
    {
        ctrl->SetCursorTime(seconds * S);
        cmds->OnAddBeginMarker();
    }

};

// Three entries with two undone leave the index at 1. The next push drops the two undone entries
// and takes their place, so the history ends with two entries and nothing to redo.
TEST_F(HistoryMenu, PushAfterTwoUndosDropsThemAndGraysRedo)
{
    AddAt(10);
    AddAt(20);
    AddAt(30);
    cmds->OnEditUndo();
    cmds->OnEditUndo();
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->text(), QStringLiteral("Redo (Add Begin Marker)\tCtrl+Y"));
    ctrl->SetCursorTime(50 * S);
    cmds->OnInvertFragments();
    EXPECT_EQ(History(), (std::vector<std::string>{"Add Begin Marker", "Invert Time Line Fragments"}));
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo (Invert Time Line Fragments)\tCtrl+Z"));
    // With nothing to redo the name in brackets goes, while the shortcut after the tab stays.
    EXPECT_EQ(redo->text(), QStringLiteral("Redo\tCtrl+Y"));
}

TEST_F(HistoryMenu, MarkerMoveNamesTheUndoItemAndIsNotRunAgain)
{
    Build(0, {20}, "KC");
    tagSLIDERMARKER m;
    ctrl->GetMarker(1, m);
    int32_t index = 1;
    // The marker goes to 30 s, but the action pushed below names 50 s. If the push ran the action,
    // the state would show 50 and not 30.
    ctrl->MoveMarker(&index, 30 * S);
    // A push alone must not move the marker a second time.
    cmds->PushUndoAction(std::make_unique<CURActionMarkerMove>(cmds.get(), m.id, 50 * S, m.time));
    EXPECT_EQ(State(), "0:K0 30:C0 100:0");
    EXPECT_EQ(undo->text(), QStringLiteral("Undo (Marker Move)\tCtrl+Z"));
    EXPECT_EQ(host.changes, 1);
    // Undo goes back to 20 s, the time read before the move.
    cmds->OnEditUndo();
    EXPECT_EQ(State(), "0:K0 20:C0 100:0");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
}

TEST_F(HistoryMenu, UndoAtTheStartAndRedoAtTheEndDoNothing)
{
    // Undo on an empty history must leave the index at 0. The single entry added next then brings
    // it to 1, as checked at the end.
    cmds->OnEditUndo();
    AddAt(10);
    const std::string done = FullState();
    cmds->OnEditRedo();
    EXPECT_EQ(FullState(), done);
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(cmds->CurrentStack().GetIndex(), 1);
}

TEST_F(HistoryMenu, ClearGraysBothAndKeepsTheShortcuts)
{
    AddAt(10);
    // Leaves the entry waiting for redo, so the clearing has to remove undone entries as well.
    cmds->OnEditUndo();
    cmds->CurrentStack().Clear();
    EXPECT_EQ(cmds->CurrentStack().GetCount(), 0);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo\tCtrl+Z"));
    EXPECT_EQ(redo->text(), QStringLiteral("Redo\tCtrl+Y"));
}

TEST_F(HistoryMenu, EachTimelineItemHasItsOwnHistory)
{
    AddAt(10);
    // An item not used before starts with an empty history, and the entry made under item 0 stays
    // where it is.
    cmds->SetCurrentItem(7);
    EXPECT_EQ(cmds->CurrentStack().GetCount(), 0);
    AddAt(20);
    cmds->SetCurrentItem(0);
    EXPECT_EQ(History(), std::vector<std::string>{"Add Begin Marker"});
    // Another item's history can be read without making that item current.
    EXPECT_EQ(cmds->GetUndoStack(7).GetCount(), 1);
}

TEST(UndoRedoStack, TruncateFromLowersTheIndex)
{
    // An action without effect and without commands, so the rules of the stack are tested with no
    // slider behind them.
    struct Nop final : IActionBase {
        Nop() : IActionBase(nullptr) {}
        void Redo() override {}
        void Undo() override {}
        void GetName(QString& name) const override { name = QStringLiteral("n"); }
    };
    CUndoRedoStack stack;
    for (int i = 0; i < 4; ++i)
        stack.Push(std::make_unique<Nop>());
    // Four pushes put the index at 4. Cutting from position 1 leaves only entry 0, so the index
    // has to come down to 1 or it would point past the end.
    stack.TruncateFrom(1);
    EXPECT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack.GetIndex(), 1);
    EXPECT_EQ(stack.GetAt(1), nullptr);
    EXPECT_EQ(stack.GetAt(-1), nullptr);
    // The current action is the one before the index: entry 0 at index 1, and none once the undo
    // has brought the index to 0.
    EXPECT_EQ(stack.GetCurrent(), stack.GetAt(0));
    stack.Undo();
    EXPECT_EQ(stack.GetCurrent(), nullptr);
}

} // namespace

namespace {

TEST_F(EditingTest, ClosingACutRegionCollapsesItWhenAskedAndUndoOpensIt)
{
    host.collapse = true;
    ctrl->SetCursorTime(30 * S);
    cmds->OnAddBeginMarker();
    ctrl->SetCursorTime(50 * S);
    cmds->OnAddEndMarker();
    // The cut region from 30 to 50 s is folded away, so the line loses 20 of its 100 s.
    EXPECT_EQ(ctrl->GetTimelineLength(), 80 * S);
    tagSLIDERMARKER first;
    ctrl->GetMarker(1, first);
    EXPECT_TRUE(first.flags & SLIDER_MARKER_COLLAPSED);
    // One undo takes back the end marker and the collapse together; the begin marker at 30 s has
    // its own entry and stays.
    cmds->OnEditUndo();
    EXPECT_EQ(ctrl->GetTimelineLength(), 100 * S);
    EXPECT_EQ(State(), "0:K0 30:C0 100:1+20");
    // Redo decides on the collapse as the first run did.
    cmds->OnEditRedo();
    EXPECT_EQ(ctrl->GetTimelineLength(), 80 * S);
    // Both edges of the collapsed region stand at 30 s, since it takes up no time on the line, and
    // the end moves from 100 to 80.
    EXPECT_EQ(State(), "0:K0 30:C1+10 30:K0 80:0");
}

} // namespace

namespace {

TEST_F(EditingTest, MoveMarkerToRecordsAMoveThatUndoTakesBack)
{
    Build(0, {20, 40}, "KCK");
    // While the cursor is the control's current object, commands leave the markers alone.
    EXPECT_EQ(cmds->MoveMarkerTo(1, 50 * S), -1);
    ctrl->SetCursorTime(10 * S);
    ctrl->SelectNextMarker(TRUE);
    const std::string original = FullState();
    // The marker from 20 s passes the one at 40 s, so its index changes from 1 to 2, and that new
    // index is returned. Its cut fragment goes with it.
    EXPECT_EQ(cmds->MoveMarkerTo(1, 50 * S), 2);
    EXPECT_EQ(State(), "0:K0 40:K0 50:C0 100:0");
    EXPECT_EQ(History(), std::vector<std::string>{"Marker Move"});
    cmds->OnEditUndo();
    EXPECT_EQ(FullState(), original);
}

TEST_F(EditingTest, RemoveIsRefusedForTheLoneBoundaryMarker)
{
    Build(0, {20}, "KC");
    // Writes the selection of each marker, 0 as well as 1, so that the choice of the call before
    // does not remain.
    auto selectOnly = [&](int32_t index) {
        for (int32_t i = 0; i < ctrl->GetMarkerCount(); ++i) {
            tagSLIDERMARKER m;
            ctrl->GetMarker(i, m);
            m.selected = i == index ? 1 : 0;
            ctrl->InsertMarker(m);
        }
    };
    ctrl->SetCursorTime(30 * S);
    ctrl->SelectNextMarker(TRUE);  // makes a marker the control's current object
    selectOnly(0);
    // Indexes 0 and 2 are the start and the end of the line, which cannot be removed on their own;
    // the marker at 20 s between them can.
    EXPECT_FALSE(cmds->CanRemoveMarkers(100 * S));
    selectOnly(2);
    EXPECT_FALSE(cmds->CanRemoveMarkers(100 * S));
    selectOnly(1);
    EXPECT_TRUE(cmds->CanRemoveMarkers(100 * S));
}

} // namespace
