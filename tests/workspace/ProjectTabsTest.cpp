// Timeline items in project tabs, the clip lists behind a timeline and a new stream choice,
// through the real workspace: files opened, commands sent, tabs clicked as a user does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <deque>
#include <memory>
#include <ostream>

#include "EventWait.h"
#include "GrabberCallback.h"
#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "ViewFixture.h"
#include "app/ViewControls.h"
#include "components/filters/TimelineSource.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "platform/com/Variant.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinTabs.h"
#include "platform/win/Gdi.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/PlayerClassIds.h"
#include "player/MpegPlayer.h"
#include "project/XTLParser.h"
#include "workspace/PreviewSession.h"
#include "workspace/ProjectTabs.h"
#include "workspace/StreamChange.h"
#include "workspace/TimelineClips.h"
#include "workspace/WorkspaceEditing.h"

namespace {

// One second in the 100 ns units of the timeline, so 40 ms, a frame at 25 per second, is 400000.
constexpr int64_t kS = 10000000;

// ---- Clip lists ----

MediaLibraryItem Spanned(const QString& path, int64_t start, int64_t end)
{
    // Only the path and the place on the timeline are set; the other fields keep their defaults.
    MediaLibraryItem item;
    item.m_strPath = path;
    item.m_llTimelineStart = start;
    item.m_llTimelineEnd = end;
    return item;
}

// Files of 10 s, 20 s and 30 s one after another.
ClipList ThreeFiles()
{
    return {Spanned("a.mp4", 0, 10 * kS), Spanned("b.mp4", 10 * kS, 30 * kS), Spanned("c.mp4", 30 * kS, 60 * kS)};
}

// Both ends are whole seconds on the timeline and are multiplied by kS in the test, while the
// expected text counts in each file's own time.
struct RangeCase {
    int64_t begin, end;
    const char* pieces;  // "file:start-end" per piece, in seconds
};

// Turns a list into one line that can be compared and read in a failure message. The division cuts
// to whole seconds, and an empty list gives an empty text.
std::string Pieces(const ClipList& list)
{
    std::string out;
    for (const MediaLibraryItem& p : list)
        out += (out.empty() ? "" : " ") + p.m_strPath.toStdString() + ":" + std::to_string(p.m_llSourceStart / kS) + "-" +
               std::to_string(p.m_llSourceEnd / kS);
    return out;
}

class ClipsInRange : public ::testing::TestWithParam<RangeCase> {};

// A piece's source time is the timeline time less the file's start on the timeline. For 5 to 35, a
// gives 5-10, b lies fully inside and gives 0-20, and c, which starts at 30, gives 0-5.
TEST_P(ClipsInRange, CutsTheListIntoPiecesOfEachFile)
{
    const RangeCase& c = GetParam();
    EXPECT_EQ(Pieces(GetClipsInRange(ThreeFiles(), c.begin * kS, c.end * kS)), c.pieces);
}

// The rows that end or begin exactly on a border expect no zero-length piece of the neighbour, and
// a range starting at the list's end gives nothing.
INSTANTIATE_TEST_SUITE_P(, ClipsInRange,
                         ::testing::Values(RangeCase {5, 35, "a.mp4:5-10 b.mp4:0-20 c.mp4:0-5"},
                                           RangeCase {0, 10, "a.mp4:0-10"},     // ends at b's start
                                           RangeCase {30, 40, "c.mp4:0-10"},    // begins at b's end
                                           RangeCase {12, 18, "b.mp4:2-8"},
                                           RangeCase {60, 70, ""},
                                           RangeCase {0, 60, "a.mp4:0-10 b.mp4:0-20 c.mp4:0-30"}));

// One clip over 5 to 35 seconds with no file of its own is replaced in place by a clip for each
// file it crosses.
TEST(TimelineClips, TimelineClipsBecomePerFileClipsWithTheirIndexFiles)
{
    ClipList files = ThreeFiles();
    // The second file uses its index file; the third has a name for one but does not use it, and
    // that name must not get through.
    files[1].m_bUseIndexFile = 1;
    files[1].SetIndexFile(QStringLiteral("b.idx"));
    files[2].m_bUseIndexFile = 0;
    files[2].SetIndexFile(QStringLiteral("c.idx"));
    QVL_TimeLine timeline;
    timeline.groups.resize(1);
    timeline.groups[0].tracks.resize(1);
    QVL_TimeLineClip k;
    k.start = 5 * kS;
    k.stop = 35 * kS;
    k.flags = QVL_CLIP_AUDIO_SILENCE;
    timeline.groups[0].tracks[0].clips = {k};
    CollectGroupFiles(timeline, files);
    const auto& clips = timeline.groups[0].tracks[0].clips;
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0].src, QStringLiteral("a.mp4"));
    // The new clips count in their file's own time. For a, which starts at 0, 5 seconds stay 5;
    // for c the stop becomes 35 - 30 = 5.
    EXPECT_EQ(clips[0].start, 5 * kS);
    EXPECT_EQ(clips[1].src, QStringLiteral("b.mp4"));
    EXPECT_EQ(clips[1].index, QStringLiteral("b.idx"));
    EXPECT_EQ(clips[2].index, QString()) << "an item that does not use its index file gives none";
    EXPECT_EQ(clips[2].stop, 5 * kS);
    for (const QVL_TimeLineClip& c : clips)
        EXPECT_EQ(c.flags, QVL_CLIP_AUDIO_SILENCE) << "the clip's option words go with every piece";
}

// Checks that a clip is matched to the library by its exact path, and that one failure gives up
// the whole list. The library item comes back through two ways in: the group itself and the
// timeline text.
TEST(TimelineClips, AClipWithoutALibraryItemFailsWithItsFileNamed)
{
    MediaLibraryList library;
    // The list holds plain pointers and the record is made with new; ClearMediaLibraryItems at the
    // end of the test takes care of it.
    auto* known = new MediaLibraryItem;
    known->m_strPath = QStringLiteral("/m/known.mp4");
    known->m_nId = 0;
    library.push_back(known);
    QVL_TimeLineGroup group;
    group.tracks.resize(1);
    // The known file comes first, so one clip could already have been gathered when the second
    // fails; that gives the check for an empty list its point.
    for (const char* src : {"/m/known.mp4", "/m/gone.mp4"}) {
        QVL_TimeLineClip c;
        c.src = QString::fromLatin1(src);
        group.tracks[0].clips.push_back(c);
    }
    ClipList clips;
    QString error;
    EXPECT_FALSE(GetTimelineFileItems(library, group, clips, &error));
    EXPECT_TRUE(clips.empty()) << "nothing half-built";
    EXPECT_TRUE(error.contains(QStringLiteral("/m/gone.mp4"))) << error.toStdString();
    // The same through the slider's clip text, and a letter-case difference is another file.
    QVL_TimeLines doc;
    doc.timelines.emplace_back();
    doc.timelines[0].groups.push_back(group);
    doc.timelines[0].groups[0].tracks[0].clips[1].src = QStringLiteral("/m/KNOWN.mp4");
    // Cleared so that the message checked next must come from the call that follows.
    error.clear();
    EXPECT_FALSE(GetTimelineClips(library, WriteTimelinesText(doc), clips, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/m/KNOWN.mp4")));
    // With the clip in question gone, the same call succeeds and gives the one clip left.
    doc.timelines[0].groups[0].tracks[0].clips.pop_back();
    EXPECT_TRUE(GetTimelineClips(library, WriteTimelinesText(doc), clips, &error));
    EXPECT_EQ(clips.size(), 1u);
    // A group without a track is no list and no message.
    error.clear();
    // The result is false while the error stays empty, so a caller has to go by the return value
    // and not by the text.
    EXPECT_FALSE(GetTimelineFileItems(library, QVL_TimeLineGroup(), clips, &error));
    EXPECT_TRUE(error.isEmpty());
    ClearMediaLibraryItems(library);
}

// m_nIndexMode is common to the whole list: a has an index and b none, so both get 1; once b has
// one too, the mode is 0.
TEST(TimelineClips, OneLibraryEntryWithoutIndexMakesEveryEntryOpenWithoutOne)
{
    QVL_TimeLineView view;
    EXPECT_TRUE(GetProjectLibraryFiles(view).empty());
    // The library part of the view is optional: without it the list is empty, and it has to be
    // created before its items can be set.
    view.media_library.emplace();
    view.media_library->items = {{QStringLiteral("a.mpg"), QStringLiteral("a.mlmix")}, {QStringLiteral("b.mpg"), QString()}};
    auto entries = GetProjectLibraryFiles(view);
    ASSERT_EQ(entries.size(), 2u);
    // The index name is still passed on although the mode is 1 for this entry too.
    EXPECT_EQ(entries[0].m_strIndexFile, QStringLiteral("a.mlmix"));
    EXPECT_EQ(entries[0].m_nIndexMode, 1);
    EXPECT_EQ(entries[1].m_nIndexMode, 1);
    view.media_library->items[1].index = QStringLiteral("b.mlmix");
    EXPECT_EQ(GetProjectLibraryFiles(view)[1].m_nIndexMode, 0);
}

// StopThen must answer exactly one of two ways without blocking its caller: 0 when the bound runs
// out, 1 when the player has stopped. The first half takes a player that cannot stop, the second
// one that plays a file.
TEST(StreamChangeWait, APlayerThatNeverStopsEndsTheWaitInItsBound)
{
    // A player without a graph never reports stopped.
    CPreviewSession idle([] { return false; });
    idle.Replace(std::make_unique<CMpegPlayerAdv>(), 0);
    // Three states in an int: -1 for no answer yet, then 0 or 1 from the callback's bool.
    int answer = -1;
    idle.StopThen(200, [&](bool stopped) { answer = stopped; });
    EXPECT_EQ(answer, -1) << "the wait does not block the caller";
    // The bound ends the wait: the answer comes, and says the player did not stop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer != -1; }, 30000));
    EXPECT_EQ(answer, 0);

    // Asked for only here, because the half above needs no media file.
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    SetUpMediaGraph();
    CPreviewSession session([] { return false; });
    // E_ABORT stands for "not answered yet"; the wait below ends when the signal puts another
    // result in its place.
    HRESULT opened = E_ABORT;
    QObject::connect(&session, &CPreviewSession::opened, [&](HRESULT hr) { opened = hr; });
    session.Open(FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened != E_ABORT; }, 5000));
    ASSERT_EQ(opened, S_OK);
    session.Start();
    // The first half left 0 here; without going back to -1 the wait would end at once.
    answer = -1;
    session.StopThen(5000, [&](bool stopped) { answer = stopped; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer != -1; }, 5000));
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(session.Player()->ReachedState(), DSUtils::CDSPlayer::StateStopped);
}

// ---- The workspace ----

CTimelineSource* TimelineSourceOf(const CMpegPlayerAdv& live)
{
    // The test looks into the graph of the player the workspace lends for reading.
    CMpegPlayerAdv& player = const_cast<CMpegPlayerAdv&>(live);
    // Walks the filters of the player's graph and returns the timeline source, or null if there is
    // none. The pointer carries no reference of its own, so it is good only as long as the graph
    // keeps the filter.
    std::deque<DSUtils::CDSFilter> filters;
    player.GetFilters(filters);
    for (DSUtils::CDSFilter& f : filters) {
        CLSID c {};
        f.Filter()->GetClassID(&c);
        // The class id has to match before the cast, which checks nothing itself.
        if (c == CLSID_TimelineSource)
            return static_cast<CTimelineSource*>(f.Filter());
    }
    return nullptr;
}

// Runs the real view with its menu and answers dialogs by a hook. Tests act through Open,
// ClickTab, Command and Edit, and compare what Look returns before and after.
class Workspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* f : {"mp4_h264_2aac.mp4", "mkv_h264_aac_srt.mkv"})
            VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(f));
        SetUpMediaGraph();
        RegisterSliderComponent();
        // In place before the view is shown, so no modal dialog can stop a test. The texts of
        // small message boxes are collected in boxes, and each dialog is answered with OK.
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            return int(IDOK);
        });
        ShowWorkspaceView(menu, view);
        // A fatal failure inside ShowWorkspaceView leaves only that helper; this ends SetUp as
        // well, before the view is used.
        ASSERT_FALSE(HasFatalFailure());
        // Found among the view's children, not owned: the pointer is of no use once the view is
        // gone.
        editing = view->findChild<CWorkspaceEditing*>();
        ASSERT_TRUE(editing);
    }
    void TearDown() override
    {
        // SetUp may have ended before editing was found. The file is closed while the view still
        // lives, and the hook goes last, as closing may bring up a dialog.
        if (editing)
            editing->Opening().CloseMediaFile();
        view.reset();
        SetModalDialogHook(nullptr);
    }

    // Waits for the open that the action starts; true when the file is in the workspace.
    template <class Action>
    bool WaitOpened(Action action)
    {
        // The spy must exist before the action, since the signal may come inside it.
        QSignalSpy opened(editing, &CWorkspaceEditing::opened);
        action();
        // wait() looks for a new emission and would miss one that is already recorded, hence the
        // check for an empty spy first. A timeout gives false, just as a failed open does.
        if (opened.isEmpty() && !opened.wait(20000))
            return false;
        return opened.takeFirst().at(0).toBool();
    }
    bool Open(const char* fixture)
    {
        return WaitOpened([&] { editing->Opening().OpenMediaFile(FixturePath(QString::fromLatin1(fixture))); });
    }
    void Command(UINT id) { view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    IQVLSliderCtrl& Slider() { return *view->ControlSet().Slider(); }
    CSkinProjectTab& Strip() { return *qobject_cast<CSkinProjectTab*>(view->ControlSet().Get(IDC_PROJECT_TABS)); }
    bool ClickTab(int index)
    {
        CSkinClosableTab* tab = Strip().GetTab(index);
        // Twelve pixels from the left edge, away from the close button, which lies to the right of
        // the caption. No tab at the index gives false without a wait.
        return tab && WaitOpened([&] { QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(12, tab->height() / 2)); });
    }

    // What the user sees of a timeline: markers, zoom, cursor, the history's length.
    struct Seen {
        std::vector<int64_t> markers;
        double zoom = 0;
        int64_t cursor = 0;
        // Not a count: 1 when the menu's Undo item is enabled, 0 when it is not, -1 when there is
        // no such item.
        int undo = 0;
        // Compares each field exactly, the zoom too, so a tab must come back with the very same
        // values and not just close ones.
        bool operator==(const Seen&) const = default;
        // GoogleTest finds this by the argument's type and prints both sides when a comparison
        // fails.
        friend void PrintTo(const Seen& s, std::ostream* os)
        {
            *os << "markers";
            for (int64_t t : s.markers)
                *os << ' ' << t;
            *os << " zoom " << s.zoom << " cursor " << s.cursor << " undo " << s.undo;
        }
    };
    Seen Look()
    {
        Seen s;
        for (const QVL_TimeLineMarker& m : Slider().GetMarkers())
            s.markers.push_back(m.time);
        s.zoom = Slider().GetZoom();
        s.cursor = Slider().GetCursorTime();
        s.undo = editing->ProjectTabs() ? QMenuUndoEnabled() : 0;
        return s;
    }
    int QMenuUndoEnabled()
    {
        QMenu* edit = view->Menus().GetSubMenu(1);
        for (QAction* a : edit->actions())
            if (GetActionCommandId(a) == ID_EDIT_UNDO)
                return a->isEnabled() ? 1 : 0;
        // A menu without the item gives a value that neither the expected 0 nor 1 matches.
        return -1;
    }
    // By keys, as the user edits: frame steps, a begin marker, zoom steps.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        view->setFocus();
        QTest::keyClick(view.get(), key, mods);
        // Lets work queued by this key finish before the next key is sent.
        QCoreApplication::processEvents();
    }
    // Leaves a timeline with a marker where the steps ended, so Edit(50, 2) marks 2 s and then
    // zooms twice. The marker is the one change that Undo can take back.
    void Edit(int frames, int zooms)
    {
        // A step is a whole frame once the file's index is read (until then it is 25 ms).
        ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(Slider().GetModuleConfig());
        // A frame is 40 ms here; 50 steps sent too early at 25 ms would end at 1.25 s instead of 2
        // s. A readable next key frame is taken as the sign that the index is there.
        ASSERT_TRUE(WaitForEvents([&] {
            CVariant v = CVariant::FromI8(0);
            return config && SUCCEEDED(config->GetValue(&SLP_NextKeyFrame, &v));
        }, 20000));
        for (int i = 0; i < frames; ++i)
            Key(Qt::Key_Right, Qt::ControlModifier);
        Key(Qt::Key_N, Qt::ControlModifier);
        for (int i = 0; i < zooms; ++i)
            Key(Qt::Key_Up);
    }

    QStringList boxes;
    std::unique_ptr<QMenu> menu;
    // Declared after the menu, so the view would also be destroyed before it if TearDown had not
    // already reset it.
    std::unique_ptr<CVantorelAppView> view;
    CWorkspaceEditing* editing = nullptr;
};

// Edits two tabs differently, then goes back and forth and expects each to look as it was left.
// Look is taken before a switch and compared after it, so whatever is saved on leaving must be
// what is loaded on return.
TEST_F(Workspace, TabsKeepTheirOwnMarkersHistoryZoomAndPosition)
{
    EXPECT_FALSE(Strip().isVisible()) << "no timeline, no strip";
    ASSERT_TRUE(Open("mp4_h264_2aac.mp4"));
    Edit(50, 2);
    const Seen a = Look();
    EXPECT_EQ(a.cursor, 2 * kS) << "50 frames at 25 per second";
    EXPECT_GT(a.zoom, 1.0);
    ASSERT_EQ(a.markers.size(), 3u) << "the begin marker between the boundaries";
    EXPECT_EQ(a.undo, 1);

    ASSERT_TRUE(Open("mkv_h264_aac_srt.mkv"));
    ASSERT_EQ(Strip().GetTabCount(), 2);
    EXPECT_TRUE(Strip().isVisible());
    EXPECT_EQ(Strip().GetTab(0)->GetTooltipText(), QStringLiteral("mp4_h264_2aac.mp4"));
    EXPECT_TRUE(Strip().GetTabText(0).startsWith(QStringLiteral("MP4_"))) << Strip().GetTabText(0).toStdString();
    // Captions in upper case fit beside the close button, shortened when they must be.
    const QFontMetrics metrics(FontFromLogFont(CProjectTabs::StripFont(1)));
    // The caption must end at least 10 pixels before the close button, measured with the strip's
    // own font.
    for (int i = 0; i < 2; ++i)
        EXPECT_LE(metrics.horizontalAdvance(Strip().GetTabText(i)), Strip().GetTab(i)->GetCloseButtonRect().left() - 10)
            << Strip().GetTabText(i).toStdString();
    const Seen fresh = Look();
    EXPECT_EQ(fresh.markers.size(), 2u) << "the new tab starts without A's markers";
    EXPECT_EQ(fresh.undo, 0) << "nor A's history";
    Edit(20, 1);
    // Moves the cursor one frame past the marker just set, so a tab that restored its marker's
    // time as its position would be noticed.
    Key(Qt::Key_Right, Qt::ControlModifier);
    const Seen b = Look();
    // If the two tabs had equal markers, switching between them would prove nothing.
    ASSERT_NE(b.markers, a.markers);

    ASSERT_TRUE(ClickTab(0));
    EXPECT_EQ(Strip().GetActiveTab(), 0);
    EXPECT_EQ(view->OpenedFile().GetInputFileName(), FixturePath(QStringLiteral("mp4_h264_2aac.mp4")));
    EXPECT_EQ(Look(), a);
    // A's history is A's own: one undo takes its marker away, the redo puts it back.
    Command(ID_EDIT_UNDO);
    // What is left are the two boundaries of the timeline.
    EXPECT_EQ(Slider().GetMarkers().size(), 2u);
    Command(ID_EDIT_REDO);
    EXPECT_EQ(Look().markers, a.markers);

    ASSERT_TRUE(ClickTab(1));
    EXPECT_EQ(Look(), b);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// Closing the live tab of two must reopen the other as it was; closing the last must end without a
// file and hide the strip.
TEST_F(Workspace, ClosingTheLiveTabBringsBackTheOtherAndTheLastLeavesNoFile)
{
    ASSERT_TRUE(Open("mp4_h264_2aac.mp4"));
    Edit(25, 1);
    const Seen a = Look();
    ASSERT_TRUE(Open("mkv_h264_aac_srt.mkv"));
    CSkinClosableTab* live = Strip().GetTab(1);
    ASSERT_TRUE(live);
    QWidget* close = live->GetCloseButton();
    ASSERT_TRUE(close && close->isVisible());
    // The click is expected to lead to an open, that of the remaining tab, so it can be waited for
    // like one.
    ASSERT_TRUE(WaitOpened([&] { QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center()); }));
    ASSERT_EQ(Strip().GetTabCount(), 1);
    EXPECT_EQ(Look(), a);
    // The edited tab's close asks about its changes first: Don't Save.
    SetModalDialogHook([](CDialog* d) { return qobject_cast<CDlgOK*>(d) ? int(IDOK) : int(IDNO); });
    // No open follows this close, so the test waits for the file to be gone instead of using
    // WaitOpened.
    QWidget* lastClose = Strip().GetTab(0)->GetCloseButton();
    QTest::mouseClick(lastClose, Qt::LeftButton, {}, lastClose->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editing->Opening().IsFileLoaded(); }, 5000));
    EXPECT_FALSE(Strip().isVisible());
}

// The click on the first tab must fail before anything of the live timeline is given up: one
// message, the same active tab, the same look. Then the file returns to the library and the tab
// must open with its own state.
TEST_F(Workspace, ATabWhoseFileLeftTheLibraryStaysClosedAndTheLiveOneStays)
{
    ASSERT_TRUE(Open("mkv_h264_aac_srt.mkv"));
    ASSERT_TRUE(Open("mp4_h264_2aac.mp4"));
    Edit(10, 1);
    const Seen live = Look();
    // The library loses the first tab's file behind the tab's back.
    MediaLibraryList& library = view->Library().GetLibraryItems();
    MediaLibraryItem* gone = FindLibraryItemByName(library, FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv")));
    ASSERT_TRUE(gone);
    // The list does not delete what it removes, so the record is deleted here, after it has left
    // the list.
    library.remove(gone);
    delete gone;
    // The grid shows records by pointer: it hears of every removal.
    view->Library().RebuildLibraryGrid();
    CSkinClosableTab* first = Strip().GetTab(0);
    // Clicked directly and not by ClickTab, which would wait for an open that must not happen.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(12, first->height() / 2));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("mkv_h264_aac_srt.mkv"))) << boxes[0].toStdString();
    EXPECT_EQ(Strip().GetActiveTab(), 1);
    EXPECT_FALSE(editing->Opening().IsOpening());
    EXPECT_EQ(Look(), live);
    EXPECT_EQ(view->OpenedFile().GetInputFileName(), FixturePath(QStringLiteral("mp4_h264_2aac.mp4")));
    // Its text was not overwritten by the live timeline: back in the library, it opens as it was.
    auto* back = new MediaLibraryItem;
    back->m_strPath = FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv"));
    back->m_nId = 7;
    library.push_back(back);
    view->Library().RebuildLibraryGrid();
    ASSERT_TRUE(ClickTab(0));
    EXPECT_EQ(view->OpenedFile().GetInputFileName(), FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv")));
    // The two boundaries only; the marker set in the live tab would make three.
    EXPECT_EQ(Slider().GetMarkers().size(), 2u) << "none of the other tab's markers";
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(Workspace, AFileThatFailsToOpenGivesBackTheLiveTimeline)
{
    ASSERT_TRUE(Open("mp4_h264_2aac.mp4"));
    Edit(30, 1);
    const Seen live = Look();
    QTemporaryDir dir;
    // Its own spy, because one action must give two signals here: false for the missing file, then
    // true for the live file opened again.
    QSignalSpy opened(editing, &CWorkspaceEditing::opened);
    editing->Opening().OpenMediaFile(dir.filePath(QStringLiteral("missing.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() >= 2; }, 20000)) << "the failed open, then the tab again";
    EXPECT_FALSE(opened[0][0].toBool());
    EXPECT_TRUE(opened[1][0].toBool());
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(Strip().GetTabCount(), 1);
    EXPECT_EQ(Look(), live);
}

// AddTimelineItem is tried twice with the same timeline: first with one of its files not in the
// library, which must leave no tab, then after opening that file has put it there.
TEST_F(Workspace, ATimelineOfTwoFilesWithAFileMissingFromTheLibraryIsRefused)
{
    ASSERT_TRUE(Open("mp4_h264_2aac.mp4"));
    QVL_TimeLine timeline;
    timeline.groups.resize(1);
    timeline.groups[0].tracks.resize(1);
    QVL_TimeLineClip c;
    c.src = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    c.stop = 2 * kS;
    // Two clips of 2 seconds each, the second then pointed at the other file.
    timeline.groups[0].tracks[0].clips = {c, c};
    timeline.groups[0].tracks[0].clips[1].src = FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv"));
    EXPECT_EQ(editing->ProjectTabs()->AddTimelineItem(timeline, QStringLiteral("two files")), -1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("mkv_h264_aac_srt.mkv")));
    EXPECT_EQ(Strip().GetTabCount(), 1);
    // With both files in the library the two-file timeline gets its tab and plays.
    ASSERT_TRUE(Open("mkv_h264_aac_srt.mkv"));
    int id = -1;
    ASSERT_TRUE(WaitOpened([&] { id = editing->ProjectTabs()->AddTimelineItem(timeline, QStringLiteral("two files")); }));
    EXPECT_GT(id, 0);
    // Two tabs from the opened files and one for the joined timeline, whose length is 2 + 2 = 4
    // seconds.
    EXPECT_EQ(Strip().GetTabCount(), 3);
    EXPECT_EQ(Slider().GetTimelineLength(), 4 * kS);
    ASSERT_TRUE(editing->ProjectTabs()->GetFileList(id));
    EXPECT_EQ(editing->ProjectTabs()->GetFileList(id)->size(), 2u);
}

// The three numbers count differently: index counts from 0 within its kind, field is index + 1 in
// these rows, and sourceStream counts the file's streams of both kinds. Audio 1 of the MP4 is thus
// field 2 and stream 2; video 1 of the Matroska file is field 2 and stream 1.
struct StreamRow {
    const char* fixture;
    int kind;
    int index;
    int32_t field;     // what the track of the edited timeline file holds
    int sourceStream;  // the file's stream index the player decodes
};

// Names the row in the test output.
void PrintTo(const StreamRow& r, std::ostream* os)
{
    *os << r.fixture << (r.kind == kStreamAudio ? " audio " : " video ") << r.index;
}

// Workspace is already a test class, so only the parameter interface is added; TestWithParam would
// bring in a second test base.
class WorkspaceStreams : public Workspace, public ::testing::WithParamInterface<StreamRow> {};

// Follows a choice through three places: the track field in the edited timeline file, the stream
// the source filter decodes, and the workspace, which must look as before although the player was
// reopened.
TEST_P(WorkspaceStreams, ANewChoiceReopensThePlayerOnThatStream)
{
    const StreamRow& r = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(r.fixture));
    ASSERT_TRUE(Open(r.fixture));
    // Gives the timeline a marker, a zoom and a position, so there is something to lose in the
    // reopening.
    Edit(25, 1);
    const Seen before = Look();
    ASSERT_TRUE(WaitOpened([&] { EXPECT_TRUE(editing->StreamChange()->ChangeEditingStream(r.kind, r.index)); }));
    // The choice is in the edited timeline file the player plays, and it decodes that stream.
    const QString edited = editing->ProjectTabs()->GetEditedTimelineFile();
    ASSERT_FALSE(edited.isEmpty());
    std::vector<QVL_TimeLine> list;
    ASSERT_TRUE(SUCCEEDED(ReadTimelineList(edited, list)));
    const QVL_TimeLineTrack& track = list[0].groups[0].tracks[0];
    EXPECT_EQ(r.kind == kStreamAudio ? track.audio : track.video, r.field);
    // Fetched only after the reopening, since the player and its graph may be others than before.
    CTimelineSource* source = TimelineSourceOf(*editing->Session().Player());
    ASSERT_TRUE(source);
    // Asks the source anew at each call; it gives a negative number until a stream is in use,
    // which the wait below relies on.
    auto decoded = [&] { return r.kind == kStreamAudio ? source->AudioSourceStream() : source->VideoSourceStream(); };
    editing->Session().Run();
    EXPECT_TRUE(QTest::qWaitFor([&] { return decoded() >= 0; }, 5000));
    EXPECT_EQ(decoded(), r.sourceStream);
    editing->Session().Pause();
    EXPECT_EQ(Look(), before) << "markers, zoom and position put back";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// The MP4 has video 0, audio 1 and audio 2; the Matroska file two video streams.
INSTANTIATE_TEST_SUITE_P(, WorkspaceStreams,
                         ::testing::Values(StreamRow {"mp4_h264_2aac.mp4", kStreamAudio, 1, 2, 2},
                                           StreamRow {"mp4_h264_2aac.mp4", kStreamAudio, 0, 1, 1},
                                           StreamRow {"mkv_two_video.mkv", kStreamVideo, 1, 2, 1}));

// ---- The timeline source heard ----

// Zero crossings per second of the left channel: the tone's frequency, twice over.
class ToneCB final : public CGrabberCallback {
public:
    // Buffers arrive on a streaming thread while Frequency is called by the test.
    std::mutex mutex;
    int64_t crossings = 0, samples = 0;
    // Kept from one buffer to the next, so a change of sign between two buffers is counted as
    // well.
    int16_t last = 0;
    HRESULT BufferCB(double, BYTE* buffer, LONG length) override
    {
        std::lock_guard lk(mutex);
        const auto* pcm = reinterpret_cast<const int16_t*>(buffer);
        // The length is in bytes and a sample takes 2, with left and right in turn; steps of 2
        // pick the left. Eight bytes hold four values, so i takes 0 and 2.
        for (long i = 0; i + 1 < length / 2; i += 2) {
            if ((last < 0) != (pcm[i] < 0))
                ++crossings;
            last = pcm[i];
            ++samples;
        }
        return S_OK;
    }
    double Frequency()
    {
        std::lock_guard lk(mutex);
        // A wave crosses zero twice per period: 1760 crossings in 2 seconds of samples give 440.
        // No samples give 0, which falls below each case's lower bound.
        return samples ? crossings / 2.0 / (double(samples) / CTimelineSource::kAudioRate) : 0;
    }
};

// The bands leave room for the beeps, which raise the count above the pure tone, and do not
// overlap, so the wrong stream fails. An unset field expects the same band as 1.
struct ToneCase {
    int32_t audio;  // the track's field
    double low, high;
};

class TimelineSourceAudio : public ::testing::TestWithParam<ToneCase> {};

// Writes a project with a 2 second clip, plays it through a graph built by hand and measures the
// tone that comes out of the audio pin, so the field is checked by what is heard and not by what
// is reported.
TEST_P(TimelineSourceAudio, TheTracksAudioStreamIsTheOneHeard)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    SetUpMediaGraph();
    QTemporaryDir dir;
    QVL_TimeLines doc;
    doc.timelines.resize(1);
    doc.timelines[0].groups.resize(1);
    doc.timelines[0].groups[0].tracks.resize(1);
    QVL_TimeLineTrack& track = doc.timelines[0].groups[0].tracks[0];
    track.audio = GetParam().audio;
    QVL_TimeLineClip clip;
    clip.src = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    clip.start = 2 * kS;
    clip.stop = 4 * kS;
    track.clips = {clip};
    const QString project = dir.filePath(QStringLiteral("tone.ssp"));
    CXTLParser writer;
    ASSERT_EQ(writer.WriteXTL(project, doc, nullptr, true), S_OK);

    ComPtr<IGraphBuilder> g;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, reinterpret_cast<void**>(g.GetAddressOf())), S_OK);
    ComPtr<IBaseFilter> src, grab, sink;
    ASSERT_EQ(CoCreateInstance(CLSID_TimelineSource, nullptr, CLSCTX_INPROC, IID_IBaseFilter, reinterpret_cast<void**>(src.GetAddressOf())), S_OK);
    ComPtr<IFileSourceFilter> file;
    ASSERT_EQ(src.As(IID_IFileSourceFilter, file), S_OK);
    ASSERT_EQ(file->Load(reinterpret_cast<LPCOLESTR>(project.utf16()), nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC, IID_IBaseFilter, reinterpret_cast<void**>(grab.GetAddressOf())), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC, IID_IBaseFilter, reinterpret_cast<void**>(sink.GetAddressOf())), S_OK);
    ASSERT_EQ(g->AddFilter(src.Get(), u"TimeLineSource"), S_OK);
    ASSERT_EQ(g->AddFilter(grab.Get(), u"Audio grabber"), S_OK);
    ASSERT_EQ(g->AddFilter(sink.Get(), u"Picture sink"), S_OK);
    // Attach takes over the reference that new starts with instead of adding a second.
    ComPtr<ToneCB> tone = ComPtr<ToneCB>::Attach(new ToneCB);
    ComPtr<ISampleGrabber> sg;
    ASSERT_EQ(grab.As(IID_ISampleGrabber, sg), S_OK);
    // The 1 selects BufferCB; 0 would call SampleCB.
    sg->SetCallback(tone.Get(), 1);
    DSUtils::CDSFilter s, gr, nr;
    s.Attach(src.Get());
    gr.Attach(grab.Get());
    nr.Attach(sink.Get());
    // Pin 0 carries the picture and goes to a renderer that drops it; pin 1 carries the sound and
    // goes to the grabber.
    ASSERT_EQ(g->ConnectDirect(s.GetPin(0).Pin(), nr.GetPin(0, IsInputPin).Pin(), nullptr), S_OK);
    ASSERT_EQ(g->ConnectDirect(s.GetPin(1).Pin(), gr.GetPin(0, IsInputPin).Pin(), nullptr), S_OK);
    ComPtr<IMediaFilter> mf;
    ASSERT_EQ(g.As(IID_IMediaFilter, mf), S_OK);
    // Without a clock the graph runs as fast as it can, so the clip need not take its 2 seconds.
    mf->SetSyncSource(nullptr);
    ComPtr<IMediaControl> mc;
    ComPtr<IMediaEventEx> ev;
    g.As(IID_IMediaControl, mc);
    g.As(IID_IMediaEventEx, ev);
    ASSERT_TRUE(SUCCEEDED(mc->Run()));
    LONG code = 0;
    // Waits at most 10 seconds for the end. The graph is then stopped before the count is read, so
    // no more buffers come in.
    ev->WaitForCompletion(10000, &code);
    mc->Stop();
    const double f = tone->Frequency();
    EXPECT_GT(f, GetParam().low) << "audio field " << GetParam().audio;
    EXPECT_LT(f, GetParam().high) << "audio field " << GetParam().audio;
}

// The first stream is a 440 Hz tone, the second 880 Hz (both with short beeps at 1760 Hz).
INSTANTIATE_TEST_SUITE_P(, TimelineSourceAudio,
                         ::testing::Values(ToneCase {1, 400, 650}, ToneCase {2, 800, 1100}, ToneCase {QVL_STREAM_UNSET, 400, 650}));

} // namespace
