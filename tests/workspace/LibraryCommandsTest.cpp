// Deleting library files and removing files from the timeline: the rules on their own, the
// deletion question as the user answers it, and both through the real workspace.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <sstream>

#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "ViewFixture.h"
#include "app/ViewControls.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinTabs.h"
#include "workspace/DialogMediaLibraryDeleteFiles.h"
#include "workspace/LibraryCommands.h"
#include "workspace/MarkerCommands.h"
#include "workspace/ProjectTabs.h"
#include "workspace/WorkspaceEditing.h"

namespace {

// Timeline times count 10,000,000 units to the second, so one unit is 100 nanoseconds. The tests
// write whole seconds and multiply by this.
constexpr int64_t kS = 10000000;

// ---- Removing clips ----

QVL_TimeLineClip Clip(const char* src, int64_t startS, int64_t stopS)
{
    // The start and stop are the stretch taken from the source, not the clip's place on the
    // timeline. That place follows from the lengths of the clips before it.
    QVL_TimeLineClip c;
    c.src = QString::fromLatin1(src);
    c.start = startS * kS;
    c.stop = stopS * kS;
    return c;
}

// Three clips of 10 s: a, b and c, with markers at the given seconds and the cursor.
QVL_TimeLine ThreeClips(std::vector<int64_t> markers, int64_t cursorS)
{
    QVL_TimeLine t;
    t.groups.resize(1);
    t.groups[0].tracks.resize(1);
    // The clips lie at 0 to 10, 10 to 20 and 20 to 30 s. The middle one plays 5 to 15 s of its
    // source, so code that took source times for timeline times would give wrong results here.
    t.groups[0].tracks[0].clips = {Clip("a", 0, 10), Clip("b", 5, 15), Clip("c", 0, 10)};
    t.view.emplace();
    for (int64_t s : markers)
        t.view->markers.push_back(QVL_TimeLineMarker {s * kS, 0, QVL_POSITION_NONE});
    t.view->slider_time = cursorS * kS;
    return t;
}

// One removal from the three clips and the state expected afterwards. Strings stand for the lists,
// so a failed comparison prints readably.
struct RemoveRow {
    const char* what;
    // True takes every clip, whatever the cursor says; false takes just the clip under the cursor.
    bool all;
    // A double, so that a row can put the cursor between whole seconds, as 29.5 does.
    double cursorS;
    const char* left;      // the sources of the clips that stay
    const char* markers;   // the markers' seconds afterwards
    double cursorAfterS;
};

// GoogleTest finds this by its name and argument types and prints the row's description instead of
// its raw bytes.
void PrintTo(const RemoveRow& r, std::ostream* os) { *os << r.what; }

class RemoveClips : public ::testing::TestWithParam<RemoveRow> {};

// Choosing and removing are separate calls. The first turns the cursor into clip indices, the
// second takes the clips out and moves the markers and the cursor with them.
TEST_P(RemoveClips, TheTimelineClosesUpBehindTheRemovedClips)
{
    const RemoveRow& r = GetParam();
    QVL_TimeLine t = ThreeClips({0, 5, 12, 18, 25, 30}, 0);
    const int64_t cursor = static_cast<int64_t>(r.cursorS * kS);
    // The helper takes whole seconds, so the cursor is set again here from the row's fraction, and
    // the same value goes to the choice.
    t.view->slider_time = cursor;
    const std::vector<int> chosen = ChooseClipsToRemove(t, r.all, cursor);
    RemoveClipsFromTimeline(t, chosen);
    std::string left, markers;
    for (const QVL_TimeLineClip& c : t.groups[0].tracks[0].clips)
        left += c.src.toStdString();
    for (const QVL_TimeLineMarker& m : t.view->markers)
        markers += (markers.empty() ? "" : " ") + std::to_string(m.time / kS);
    EXPECT_EQ(left, r.left);
    EXPECT_EQ(markers, r.markers);
    EXPECT_EQ(t.view->slider_time, static_cast<int64_t>(r.cursorAfterS * kS));
}

// In the first row clip b leaves the range 10 to 20. Markers 12 and 18 fall together at 10, 25
// becomes 15, 30 becomes 20, and the cursor goes from 15 to 10. A clip owns its start but not its
// end, so a cursor at 0 picks a, while one at 30, the end of c, picks nothing. Removing everything
// leaves one marker at 0.
INSTANTIATE_TEST_SUITE_P(
    , RemoveClips,
    ::testing::Values(RemoveRow {"cursor in the middle clip", false, 15, "ac", "0 5 10 15 20", 10},
                      RemoveRow {"cursor on the first clip's start", false, 0, "bc", "0 2 8 15 20", 0},
                      RemoveRow {"cursor on the last clip", false, 29.5, "ab", "0 5 12 18 20", 20},
                      RemoveRow {"cursor past the last clip removes nothing", false, 30, "abc", "0 5 12 18 25 30", 30},
                      RemoveRow {"all", true, 15, "", "0", 0}));

// Markers written "<seconds><k|c>": the fragment that starts there is kept or cut.
std::vector<QVL_TimeLineMarker> Markers(const std::string& text)
{
    // The number parser stops at the letter, so "12c" gives 12 s, and the word's last character
    // then sets or clears the interval flag.
    std::vector<QVL_TimeLineMarker> out;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        out.push_back({std::stoll(word) * kS, word.back() == 'k' ? QVL_MARKER_SELECT_INTERVAL : 0u, QVL_POSITION_NONE});
    return out;
}

std::string Text(const std::vector<QVL_TimeLineMarker>& markers)
{
    // The inverse of the parser above, so the expected result can be written in the same notation
    // as the input. Fractions of a second would be dropped, so the rows use whole seconds.
    std::string out;
    for (const QVL_TimeLineMarker& m : markers)
        out += (out.empty() ? "" : " ") + std::to_string(m.time / kS) + ((m.flags & QVL_MARKER_SELECT_INTERVAL) ? "k" : "c");
    return out;
}

// What was kept or cut of the clips that stay is kept or cut after the removal: the first and
// last marker inside a removed clip go to its edges, so the junction starts with the kind of
// what followed the clip.
TEST(RemovedRanges, TheClipsThatStayKeepTheirKeptAndCutParts)
{
    struct Row {
        const char* what;
        std::vector<RemovedRange> ranges;
        const char* before;
        const char* after;
    };
    // This is clip b's place on the timeline: after its removal, everything from 20 s on moves 10
    // s earlier.
    const std::vector<RemovedRange> middle = {{10 * kS, 20 * kS}};
    // In the first row the markers 12c and 18c lie inside the range. The first goes to 10 and the
    // last to 20, which also becomes 10, and the later one decides the kind there. So the stretch
    // from 20 to 25, cut before, is still cut at 10 to 15. In the last row only 10 to 20 stays: 5c
    // ends up at 0, 15k at 5, and 25c and 30c meet at 10.
    for (const Row& r : {
             Row {"a cut stretch that runs into the next clip stays cut", middle, "0k 5k 12c 18c 25k 30c", "0k 5k 10c 15k 20c"},
             Row {"one marker inside moves to the junction", middle, "0k 5c 15k 25c 30c", "0k 5c 10k 15c 20c"},
             Row {"no marker inside leaves the kinds alone", middle, "0k 5c 25k 30c", "0k 5c 15k 20c"},
             Row {"the first clip's removal gives the start the kind of what followed", {{0, 10 * kS}}, "0c 5k 12c 30c",
                  "0k 2c 20c"},
             Row {"a marker on the removed clip's end starts the junction", middle, "0k 12c 20k 30c", "0k 10k 20c"},
             Row {"two clips", {{0, 10 * kS}, {20 * kS, 30 * kS}}, "0k 5c 15k 25c 30c", "0c 5k 10c"},
         }) {
        std::vector<QVL_TimeLineMarker> markers = Markers(r.before);
        // The last argument is the timeline's length before the removal, in the same time scale as
        // the ranges and markers that go in.
        RemoveMarkersInRanges(markers, r.ranges, 30 * kS);
        EXPECT_EQ(Text(markers), r.after) << r.what;
    }
}

TEST(RemovedRanges, APositionInsideARemovedClipLandsWhereItWas)
{
    // Two ranges, so that a position behind both must lose both lengths, and one inside the second
    // must still lose the first.
    const std::vector<RemovedRange> ranges = {{10 * kS, 20 * kS}, {30 * kS, 40 * kS}};
    struct Row {
        int64_t in, out;
    };
    // Positions up to 10 stay. Those from 10 to 20 all become 10, both edges included. 25 loses
    // the first range and gives 15. 35 falls to the second range's start, 30, less 10, which is
    // 20. 45 loses both and gives 25.
    for (const Row& r : {Row {5, 5}, Row {10, 10}, Row {15, 10}, Row {20, 10}, Row {25, 15}, Row {35, 20}, Row {45, 25}})
        EXPECT_EQ(AdjustPositionForRemovedRanges(r.in * kS, ranges), r.out * kS) << r.in;
}

// ---- The free mode's questions ----

struct DecideRow {
    const char* what;
    bool confirm;
    // Per asked path in path order: Y yes, A yes to all, N no, C cancel; a lower-case letter
    // with the check box cleared.
    const char* answers;
    // The base names of the files in the order the question came up, run together, so "ac" means a
    // was asked first and then c.
    const char* asked;
    const char* deleted;
    bool cancelled;
    // Whether the decision asks for the confirmation option to be switched off. A cleared box does
    // so with yes or no, but not with cancel.
    bool confirmOff;
};

void PrintTo(const DecideRow& r, std::ostream* os) { *os << r.what; }

class DecideDeletion : public ::testing::TestWithParam<DecideRow> {};

TEST_P(DecideDeletion, AsksAboutUsedFilesInPathOrder)
{
    const DecideRow& r = GetParam();
    // The set sorts the paths, so the order written here must not matter. File b is selected but
    // unused, so no question is due for it; the last used path is not selected and must be neither
    // asked about nor deleted.
    const std::set<QString> selected = {"/m/c.mp4", "/m/a.mp4", "/m/b.mp4"};
    const std::set<QString> used = {"/m/a.mp4", "/m/c.mp4", "/m/elsewhere.mp4"};
    std::string asked;
    size_t next = 0;
    const DeleteDecision d = DecideLibraryDeletion(selected, used, r.confirm, [&](const QString& path) {
        asked += QFileInfo(path).baseName().toStdString();
        // Running out of scripted answers gives a yes instead of reading past the string. A
        // question too many then shows up as an extra letter in the asked list.
        const char a = next < strlen(r.answers) ? r.answers[next++] : 'Y';
        DeleteQuestionAnswer answer;
        const char up = char(std::toupper(a));
        answer.yes = up == 'Y' || up == 'A';
        // Two flags carry four answers: yes is (true, false), yes to all (true, true), no (false,
        // false) and cancel (false, true).
        answer.yesToAll = up == 'A' || up == 'C';
        // An upper-case letter means the box was left ticked, so further questions are still
        // wanted.
        answer.confirm = std::isupper(a) != 0;
        return answer;
    });
    std::string deleted;
    for (const QString& p : d.deleted)
        deleted += QFileInfo(p).baseName().toStdString();
    EXPECT_EQ(asked, r.asked);
    EXPECT_EQ(deleted, r.deleted);
    EXPECT_EQ(d.cancelled, r.cancelled);
    EXPECT_EQ(d.confirmOff, r.confirmOff);
}

// With "YC", a is answered yes and c is cancelled: nothing is deleted, not even a or the unused b.
// With "n", a stays, while b goes as unused and c goes without a question, because the cleared box
// ended the asking.
INSTANTIATE_TEST_SUITE_P(
    , DecideDeletion,
    ::testing::Values(DecideRow {"no to the first, yes to the second", true, "NY", "ac", "bc", false, false},
                      DecideRow {"cancel at the second keeps what was answered yes", true, "YC", "ac", "", true, false},
                      DecideRow {"yes to all stops asking", true, "A", "a", "abc", false, false},
                      DecideRow {"the box cleared with yes stops asking", true, "y", "a", "abc", false, true},
                      DecideRow {"the box cleared with no keeps that file", true, "n", "a", "bc", false, true},
                      DecideRow {"the box cleared with cancel leaves the option", true, "c", "a", "", true, false},
                      DecideRow {"no confirmation asks nothing", false, "", "", "abc", false, false}));

// ---- The question ----

struct ButtonRow {
    int button;
    // What DoModal returns: 1 for both yes buttons and 0 for no and cancel. The result alone
    // cannot tell the buttons of a pair apart; the flag below does.
    int result;
    bool yesToAll;
};

class DeleteQuestion : public ::testing::TestWithParam<ButtonRow> {};

TEST_P(DeleteQuestion, EachButtonGivesItsAnswer)
{
    const ButtonRow& r = GetParam();
    // The hook gets the dialog while DoModal runs, so the test can press buttons without a user.
    SetModalDialogHook([&](CDialog* d) {
        auto* q = qobject_cast<CDialogMediaLibraryDeleteFiles*>(d);
        EXPECT_TRUE(q);
        // The expectation above does not end the function, so a wrong dialog type has to leave
        // here before the pointer is used.
        if (!q)
            return 0;
        EXPECT_EQ(q->size(), QSize(509, 155));
        EXPECT_EQ(q->m_stFile.GetText(), QStringLiteral("clip one.mp4")) << "the file's name without its folder";
        QWidget* button = q->GetDlgItem(r.button);
        EXPECT_TRUE(button && button->isVisible());
        if (button)
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // The hook returns 0 for every button, so the 1 expected for the yes buttons can come only
        // from the click.
        return 0;
    });
    CDialogMediaLibraryDeleteFiles question(QStringLiteral("/media/some folder/clip one.mp4"));
    EXPECT_EQ(question.DoModal(), r.result);
    EXPECT_EQ(question.IsYesToAll(), r.yesToAll);
    // No button touches the check box, so it must still read as ticked, its initial state.
    EXPECT_TRUE(question.IsConfirm());
    // The hook holds references to this test's locals and has to go before they do; a later dialog
    // would otherwise call into a dead frame.
    SetModalDialogHook(nullptr);
}

INSTANTIATE_TEST_SUITE_P(, DeleteQuestion,
                         ::testing::Values(ButtonRow {IDC_DELETE_FILES_YES, 1, false}, ButtonRow {IDC_DELETE_FILES_YES_TO_ALL, 1, true},
                                           ButtonRow {IDC_DELETE_FILES_NO, 0, false}, ButtonRow {IDC_DELETE_FILES_CANCEL, 0, true}));

TEST(DeleteQuestionBox, TheBoxClearedStaysClearedAndTheButtonsStandInOneRow)
{
    bool shotTaken = false;
    SetModalDialogHook([&](CDialog* d) {
        auto* q = qobject_cast<CDialogMediaLibraryDeleteFiles*>(d);
        if (!q)
            return 0;
        const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR");
        // The picture is written only when the environment names a folder, and it is taken before
        // any click changes the dialog.
        if (!dir.isEmpty())
            shotTaken = q->grab().save(QDir(dir).filePath(QStringLiteral("s9-libcmd-delete-question.png")));
        // Four buttons of one size, 3 pixels apart, on one line 10 pixels above the bottom.
        std::vector<QRect> rects;
        for (int id : {IDC_DELETE_FILES_YES, IDC_DELETE_FILES_YES_TO_ALL, IDC_DELETE_FILES_NO, IDC_DELETE_FILES_CANCEL})
            rects.push_back(q->GetDlgItem(id)->geometry());
        for (size_t i = 1; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].size(), rects[0].size());
            // QRect::right() is the last pixel inside the rectangle, left plus width minus one.
            // One more pixel steps outside, and three more make the gap. The bottom edge below is
            // counted the same way.
            EXPECT_EQ(rects[i].left(), rects[i - 1].right() + 1 + 3);
            EXPECT_EQ(rects[i].top(), rects[0].top());
        }
        EXPECT_EQ(rects[0].bottom() + 1, q->height() - 10);
        EXPECT_EQ(q->m_btnYesToAll.GetWindowText(), QStringLiteral("YES TO ALL"));
        QWidget* box = q->GetDlgItem(IDC_DELETE_FILES_CONFIRM);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QCoreApplication::processEvents();  // the box posts its click
        // The box must be read as cleared before the yes button is pressed, and again after the
        // dialog has closed, since callers ask for it only then.
        EXPECT_FALSE(q->IsConfirm());
        QWidget* yes = q->GetDlgItem(IDC_DELETE_FILES_YES);
        QTest::mouseClick(yes, Qt::LeftButton, {}, yes->rect().center());
        return 0;
    });
    CDialogMediaLibraryDeleteFiles question(QStringLiteral("/m/a.mp4"));
    EXPECT_EQ(question.DoModal(), 1);
    EXPECT_FALSE(question.IsConfirm());
    EXPECT_FALSE(question.IsYesToAll());
    SetModalDialogHook(nullptr);
    if (!qEnvironmentVariableIsEmpty("VANTOREL_SCREENSHOT_DIR")) {
        EXPECT_TRUE(shotTaken);
    }
}

// ---- Histories ----

std::unique_ptr<CURActionAddFileToSlider> FileAction(const char* src)
{
    QVL_TimeLine after;
    after.groups.resize(1);
    after.groups[0].tracks.resize(1);
    after.groups[0].tracks[0].clips = {Clip(src, 0, 1)};
    // The timeline before the change is empty and the one after it holds the clip, so the file is
    // named on one side only.
    return std::make_unique<CURActionAddFileToSlider>(CURActionAddFileToSlider::Adding, QVL_TimeLine(), after, nullptr);
}

TEST(PurgeHistories, EachHistoryIsCutAtItsFirstDoneChangeNamingTheFile)
{
    MediaLibraryList library;
    // Front and rear point at each other through their second camera ids, which makes them a pair.
    // The test asks to purge only the front file, yet the rear one must count as well.
    auto* front = new MediaLibraryItem;
    front->m_strPath = "/m/Front.mp4";
    front->m_nId = 0;
    front->m_nSecondCameraId = 1;
    auto* rear = new MediaLibraryItem;
    rear->m_strPath = "/m/rear.mp4";
    rear->m_nId = 1;
    rear->m_nSecondCameraId = 0;
    library = {front, rear};

    // A map keeps its elements in place when others are added, so the addresses handed out below
    // stay valid.
    std::map<int, CUndoRedoStack> stacks;
    const auto fill = [](CUndoRedoStack& s, std::vector<const char*> files) {
        for (const char* f : files)
            s.Push(FileAction(f));
    };
    fill(stacks[1], {"/m/other.mp4", "/m/front.MP4", "/m/other.mp4"});  // letter case ignored
    fill(stacks[2], {"/m/other.mp4", "/m/REAR.mp4", "/m/front.mp4"});   // the pair's file counts
    fill(stacks[3], {"/m/front.mp4"});                                  // its file list lacks the record
    fill(stacks[4], {"/m/other.mp4", "/m/front.mp4"});
    stacks[4].Undo();  // an undone change is no longer on the timeline
    // For each history, the ids of the library records its timeline uses. Id 0 is the front file;
    // 5 belongs to no item in this library.
    const std::map<int, std::vector<int32_t>> lists = {{1, {5, 0}}, {2, {0}}, {3, {5}}, {4, {0}}};
    PurgeUndoHistoryOfFiles(lists, [&](int id) { return &stacks[id]; }, {front}, library);
    // Of the three changes the second names the file, so it goes together with the third, although
    // the third names another file. Later changes build on earlier ones and cannot stay without
    // them.
    EXPECT_EQ(stacks[1].GetCount(), 1);
    EXPECT_EQ(stacks[2].GetCount(), 1);
    EXPECT_EQ(stacks[3].GetCount(), 1);
    // Both changes stay: the only one naming the file was undone, and the done one names another.
    EXPECT_EQ(stacks[4].GetCount(), 2);
    // The index must shrink with the list, so that it stands just behind the one change left.
    EXPECT_EQ(stacks[1].GetIndex(), 1);
    ClearMediaLibraryItems(library);
}

// ---- Through the workspace ----

class LibraryWorkspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* f : {"mp4_h264_2aac.mp4", "mkv_h264_aac_srt.mkv"})
            VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(f));
        SetUpMediaGraph();
        RegisterSliderComponent();
        // Installed before the view is shown, so that no message box can stop the run. Each text
        // is collected for the tests to check, and the box is answered with OK.
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            return int(IDOK);
        });
        ShowWorkspaceView(menu, view, [](CVantorelAppView& v) { v.Options().SetSettingsStore(nullptr); });
        // A fatal failure inside a helper ends only that helper. Without this check the next line
        // would use a view that may not exist.
        ASSERT_FALSE(HasFatalFailure());
        editing = view->findChild<CWorkspaceEditing*>();
        ASSERT_TRUE(editing);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp gave up early, so the pointer may still be null. The file
        // is closed while the view exists, and the hook goes last so that it still catches a box
        // raised on the way.
        if (editing)
            editing->Opening().CloseMediaFile();
        view.reset();
        SetModalDialogHook(nullptr);
    }
    template <class Action>
    bool WaitOpened(Action action)
    {
        // The spy must exist before the action runs, because the signal may come during the call
        // itself. Only if none came does it wait, for up to 20 seconds.
        QSignalSpy opened(editing, &CWorkspaceEditing::opened);
        action();
        if (opened.isEmpty() && !opened.wait(20000))
            return false;
        // The signal's first argument tells whether the opening succeeded, so false means either a
        // failed opening or none in time.
        return opened.takeFirst().at(0).toBool();
    }
    bool Open(const char* fixture)
    {
        return WaitOpened([&] { editing->Opening().OpenMediaFile(FixturePath(QString::fromLatin1(fixture))); });
    }
    void Command(UINT id) { view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    IQVLSliderCtrl& Slider() { return *view->ControlSet().Slider(); }
    CSkinProjectTab& Strip() { return *qobject_cast<CSkinProjectTab*>(view->ControlSet().Get(IDC_PROJECT_TABS)); }
    // File names of the clips in the first track of the live timeline, in order and with repeats;
    // empty when there is no group or track.
    std::vector<QString> LiveSources()
    {
        std::vector<QString> out;
        const QVL_TimeLine live = editing->ProjectTabs()->GetSliderTimeline();
        if (!live.groups.empty() && !live.groups[0].tracks.empty())
            for (const QVL_TimeLineClip& c : live.groups[0].tracks[0].clips)
                out.push_back(QFileInfo(c.src).fileName());
        return out;
    }
    // The index of the file in the grid as it stands now, or -1 when it is not there. Deleting
    // changes the indices, so ask again after each deletion.
    int Position(const char* fixture)
    {
        CMediaLibraryCtrlThumbnails* grid = view->Library().GetLibraryGrid();
        for (int i = 0; i < grid->GetWorkingCount(); ++i)
            if (grid->GetLibraryItem(i)->m_strPath == FixturePath(QString::fromLatin1(fixture)))
                return i;
        return -1;
    }

    QStringList boxes;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<CVantorelAppView> view;
    // Found among the view's children and not owned here; it is not to be used once the view is
    // reset.
    CWorkspaceEditing* editing = nullptr;
};

TEST_F(LibraryWorkspace, TheFileUnderTheCursorLeavesTheTimelineAndComesBackWithUndo)
{
    ASSERT_TRUE(Open("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(Open("mkv_h264_aac_srt.mkv"));
    // Three clips of one second: mp4, mkv, mp4.
    QVL_TimeLine t;
    t.groups.resize(1);
    t.groups[0].tracks.resize(1);
    QVL_TimeLineClip c;
    c.src = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    c.stop = kS;
    QVL_TimeLineClip middle = c;
    middle.src = FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv"));
    QVL_TimeLineClip last = c;
    // The last clip takes the second second of the same mp4, so that file is used twice and the
    // mkv once. Removing the middle clip therefore removes the mkv's last use.
    last.start = kS;
    last.stop = 2 * kS;
    t.groups[0].tracks[0].clips = {c, middle, last};
    int id = -1;
    ASSERT_TRUE(WaitOpened([&] { id = editing->ProjectTabs()->AddTimelineItem(t, QStringLiteral("three")); }));
    ASSERT_EQ(Slider().GetTimelineLength(), 3 * kS);
    // 1.5 s, halfway through the middle clip, which spans 1 to 2 s.
    Slider().SetCursorTime(3 * kS / 2);
    // In step with the library the command does nothing.
    view->Options().UpdateSettings([&](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 1; });
    Command(ID_REMOVE_FILE_FROM_TIMELINE);
    EXPECT_FALSE(editing->Opening().IsOpening());
    view->Options().UpdateSettings([&](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
    ASSERT_TRUE(WaitOpened([&] { Command(ID_REMOVE_FILE_FROM_TIMELINE); }));
    EXPECT_EQ(LiveSources(), (std::vector<QString> {"mp4_h264_2aac.mp4", "mp4_h264_2aac.mp4"}));
    EXPECT_EQ(Slider().GetTimelineLength(), 2 * kS);
    EXPECT_EQ(Slider().GetCursorTime(), kS) << "where the removed clip began";
    // The pointer is kept and read again after the undo, so it has to refer to the item's own
    // list, which goes from two files to one and back to two.
    const std::vector<int32_t>* files = editing->ProjectTabs()->GetFileList(id);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->size(), 1u) << "the removed file leaves the item's files";
    CUndoRedoStack& history = editing->Markers()->CurrentStack();
    ASSERT_EQ(history.GetCount(), 1);
    EXPECT_EQ(history.GetAt(0)->Name(), QStringLiteral("Delete Current Video"));
    ASSERT_TRUE(WaitOpened([&] { Command(ID_EDIT_UNDO); }));
    EXPECT_EQ(LiveSources().size(), 3u);
    EXPECT_EQ(files->size(), 2u);
    // Past the last clip nothing is removed.
    Slider().SetCursorTime(Slider().GetTimelineLength());
    Command(ID_REMOVE_FILE_FROM_TIMELINE);
    EXPECT_FALSE(editing->Opening().IsOpening());
    EXPECT_EQ(LiveSources().size(), 3u);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

struct ModeRow {
    const char* what;
    bool sync;
    std::vector<DeleteQuestionAnswer> answers;
    int asked;
    bool mp4Kept;
};

void PrintTo(const ModeRow& r, std::ostream* os) { *os << r.what; }

class LibraryDeletion : public LibraryWorkspace, public ::testing::WithParamInterface<ModeRow> {};

TEST_P(LibraryDeletion, TheAnswerDecidesWhatLeavesTheLibraryAndTheTimelines)
{
    const ModeRow& r = GetParam();
    ASSERT_TRUE(Open("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(Open("mkv_h264_aac_srt.mkv"));
    ASSERT_EQ(view->Library().GetLibraryGrid()->GetItemCount(), 2);
    view->Options().UpdateSettings([&](ViewSettings& o) { o.SyncMedialibraryAndTimeline = r.sync ? 1 : 0; });
    int asked = 0;
    // Replaces the dialog with the row's answers. The mp4 is in use by the first tab's timeline,
    // which is why the free mode has to ask about it.
    editing->LibraryCommands()->m_fnAsk = [&](const QString& path) {
        EXPECT_EQ(path, FixturePath(QStringLiteral("mp4_h264_2aac.mp4")));
        return r.answers[size_t(asked++)];
    };
    view->Library().GetLibraryGrid()->SelectIndices({Position("mp4_h264_2aac.mp4")});
    Command(ID_LIBRARY_DELETE);
    EXPECT_EQ(asked, r.asked);
    EXPECT_EQ(Position("mp4_h264_2aac.mp4") >= 0, r.mp4Kept);
    EXPECT_EQ(FindLibraryItemByName(view->Library().GetLibraryItems(), FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))) != nullptr, r.mp4Kept);
    // The first tab held the deleted file alone: it stays, without it.
    EXPECT_EQ(Strip().GetTabCount(), 2);
    // The first tab is not the live one, so its timeline is read from its stored text.
    const QString first = editing->ProjectTabs()->GetStoredText(Strip().GetTabID(0));
    EXPECT_EQ(first.contains(QStringLiteral("mp4_h264_2aac.mp4")), r.mp4Kept);
    EXPECT_EQ(LiveSources(), (std::vector<QString> {"mkv_h264_aac_srt.mkv"})) << "the live timeline is the other file's";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// The three flags are yes, yes to all and confirm. With a single file in question, yes and yes to
// all must end alike, and so must no and cancel.
INSTANTIATE_TEST_SUITE_P(, LibraryDeletion,
                         ::testing::Values(ModeRow {"in step: no question", true, {}, 0, false},
                                           ModeRow {"free: yes", false, {{true, false, true}}, 1, false},
                                           ModeRow {"free: yes to all", false, {{true, true, true}}, 1, false},
                                           ModeRow {"free: no", false, {{false, false, true}}, 1, true},
                                           ModeRow {"free: cancel", false, {{false, true, true}}, 1, true}));

TEST_F(LibraryWorkspace, DeletingTheLastFileEndsTheEditing)
{
    ASSERT_TRUE(Open("mp4_h264_2aac.mp4"));
    // In step with the library, so the deletion goes ahead without a question and no answer has to
    // be supplied.
    view->Options().UpdateSettings([&](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 1; });
    Command(ID_LIBRARY_SELECT_ALL);
    Command(ID_LIBRARY_DELETE);
    EXPECT_TRUE(view->Library().GetLibraryItems().empty());
    EXPECT_EQ(view->Library().GetLibraryGrid()->GetItemCount(), 0);
    // Read straight after the command without waiting for a signal, so the file must be closed,
    // the tabs gone and the history empty by the time the command returns.
    EXPECT_FALSE(editing->Opening().IsFileLoaded());
    EXPECT_EQ(Strip().GetTabCount(), 0);
    EXPECT_EQ(editing->Markers()->CurrentStack().GetCount(), 0);
    // Without a player the file panel has nothing to read, and says nothing.
    editing->UpdateMovieInformation();
}

}  // namespace
