// The project tabs, the media library and the timeline as a user meets them together: files
// opened and added, markers placed with the keys, tabs clicked and closed, the program left;
// what the user marked must still be there and every changed tab asked about.
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "MediaOracle.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "controls/SkinTabs.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "project/XTLParser.h"
#include "workspace/FloatingWindows.h"
#include "workspace/LibraryAdding.h"
#include "workspace/LibraryPreview.h"
#include "workspace/ProjectTabs.h"
#include "workspace/ViewOpenedFile.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceProjects.h"

namespace {

constexpr int64_t kS = 10000000;

class ProjectTabsRoad : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(Grid());
        ASSERT_EQ(Grid()->GetItemCount(), 0);
    }

    // A copy of a fixture under a name of the test's own.
    QString Copy(const char* fixture, const QString& name)
    {
        const QString path = out.filePath(name);
        EXPECT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(fixture)), path)) << fixture;
        return path;
    }
    static std::vector<int64_t> MarkerTimes()
    {
        std::vector<int64_t> times;
        for (const QVL_TimeLineMarker& m : View().ControlSet().Slider()->GetMarkers())
            times.push_back(m.time);
        return times;
    }
    // File > Add Media File... through its key, the dialog answered with paths.
    void AddWithCtrlO(const QStringList& paths)
    {
        openAnswers = paths;
        const int before = Grid()->GetItemCount();
        Key(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Grid()->GetItemCount() >= before + int(paths.size()) && Settled(); }, 30000))
            << "tiles " << Grid()->GetItemCount();
        QTest::qWait(50);
        EXPECT_TRUE(QTest::qWaitFor(Settled, 20000));
    }
    static std::vector<int> TabIds()
    {
        std::vector<int> ids;
        for (int i = 0; Strip() && i < Strip()->GetTabCount(); ++i)
            if (Strip()->GetTabID(i) != Tabs().GetPlayerItem())
                ids.push_back(Strip()->GetTabID(i));
        return ids;
    }
    // Keep mode, then the fragments [a, b) given in whole seconds marked as the user marks
    // them: Home, Right (a second a press) up to a, N, on to b, M.
    static void MarkKept(const std::vector<std::pair<int, int>>& fragments)
    {
        View().SendMessage(WM_COMMAND, ID_MARKERS_MODE_KEEP, 0);
        for (const auto& [a, b] : fragments) {
            Key(Qt::Key_Home);
            for (int i = 0; i < a; ++i)
                Key(Qt::Key_Right);
            Key(Qt::Key_N);
            for (int i = a; i < b; ++i)
                Key(Qt::Key_Right);
            Key(Qt::Key_M);
        }
    }
    // Ctrl+O with the dialog answered with the file, then the wait until the file is on a
    // timeline in the workspace (the add, its indexing wait and the tab's open are over).
    void CtrlOInStep(const QString& path)
    {
        openAnswers = {path};
        Key(Qt::Key_O, Qt::ControlModifier);
        openAnswers.clear();
        EXPECT_TRUE(QTest::qWaitFor([] { return Settled() && Parts()->Opening().IsFileLoaded(); }, 30000));
        QTest::qWait(50);
        EXPECT_TRUE(WaitSettled());
    }
    static QStringList LibraryPaths()
    {
        QStringList paths;
        for (const MediaLibraryItem* record : View().Library().GetLibraryItems())
            paths << record->m_strPath;
        return paths;
    }
    // The sources of the live timeline's clips, in order.
    static QStringList LiveClips()
    {
        QStringList clips;
        const QVL_TimeLine timeline = Tabs().GetSliderTimeline();
        for (const QVL_TimeLineClip& c : timeline.groups.front().tracks.front().clips)
            clips << c.src;
        return clips;
    }
    static QStringList TabCaptions()
    {
        QStringList captions;
        for (int i = 0; Strip() && i < Strip()->GetTabCount(); ++i)
            captions << Strip()->GetTab(i)->GetTooltipText().section(u'\n', 0, 0);
        return captions;
    }
    void CloseTabByItsButton(int id)
    {
        CSkinClosableTab* tab = Strip()->GetTab(Strip()->FindTab(id));
        ASSERT_TRUE(tab);
        QTest::mouseClick(tab->GetCloseButton(), Qt::LeftButton, {}, tab->GetCloseButton()->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const std::vector<int> ids = TabIds();
            return std::find(ids.begin(), ids.end(), id) == ids.end();
        }, 5000));
        ASSERT_TRUE(WaitSettled());
    }
    static std::vector<std::pair<int64_t, int64_t>> KeptFragments()
    {
        std::vector<std::pair<int64_t, int64_t>> kept;
        const std::vector<QVL_TimeLineMarker> marks = View().ControlSet().Slider()->GetMarkers();
        for (size_t i = 0; i + 1 < marks.size(); ++i)
            if (marks[i].flags & QVL_MARKER_SELECT_INTERVAL)
                kept.emplace_back(marks[i].time, marks[i + 1].time);
        return kept;
    }
};

// Fault: a second file added beside a marked one rebuilt the marked timeline from the library
// and its markers were gone when its tab was clicked again.
TEST_F(ProjectTabsRoad, MarkersStayWhenAnotherFileJoinsTheLibraryAndTheTabIsClickedAgain)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_anamorphic.mp4"));
    ASSERT_EQ(View().Options().Get().SyncMedialibraryAndTimeline, 1);
    const QString first = Copy("mp4_h264_2aac.mp4", QStringLiteral("first.mp4"));
    const QString other = Copy("mp4_h264_anamorphic.mp4", QStringLiteral("other.mp4"));
    ASSERT_TRUE(OpenThroughMenu(first));
    MarkKept({{2, 4}, {6, 8}});
    const auto marked = KeptFragments();
    ASSERT_EQ(marked, (std::vector<std::pair<int64_t, int64_t>> {{2 * kS, 4 * kS}, {6 * kS, 8 * kS}}));
    const int firstTab = Tabs().GetCurrentItem();

    AddWithCtrlO({other});
    ASSERT_EQ(TabIds().size(), 2u) << "the file that fits no timeline has a tab of its own";
    if (Tabs().GetCurrentItem() != firstTab) {
        ASSERT_TRUE(ClickTab(firstTab));
    }
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), first);
    EXPECT_EQ(KeptFragments(), marked) << "the markers are what the user marked";

    // The same through a file that fits the marked one: it joins the timeline behind it.
    const QString third = Copy("mp4_h264_2aac.mp4", QStringLiteral("third.mp4"));
    AddWithCtrlO({third});
    if (Tabs().GetCurrentItem() != firstTab) {
        ASSERT_TRUE(ClickTab(firstTab));
    }
    EXPECT_EQ(KeptFragments(), marked);
    EXPECT_GT(View().ControlSet().Slider()->GetTimelineLength(), 15 * kS) << "the new file is on the timeline";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// Fault: Ctrl+O from an empty start left the timeline's hint up and N did nothing; the add
// dialog's other chosen files were dropped.
TEST_F(ProjectTabsRoad, FilesAddedFromAnEmptyStartAreAllThereAndReadyToMark)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString a = Copy("mp4_h264_2aac.mp4", QStringLiteral("a.mp4"));
    const QString b = Copy("mp4_h264_2aac.mp4", QStringLiteral("b.mp4"));
    AddWithCtrlO({a, b});
    ASSERT_EQ(Grid()->GetItemCount(), 2) << "both chosen files joined";
    EXPECT_TRUE(QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded(); }, 20000)) << "something to edit";
    EXPECT_FALSE(View().Layout().GetSliderInfoWindow() && View().Layout().GetSliderInfoWindow()->isVisible()) << "no hint over the timeline";
    const size_t before = MarkerTimes().size();
    Key(Qt::Key_Right);
    Key(Qt::Key_N);
    EXPECT_EQ(MarkerTimes().size(), before + 1) << "N placed a marker";
    EXPECT_GE(View().ControlSet().Slider()->GetTimelineLength(), 19 * kS) << "both files are on the timeline";
}

// Fault: the Save Project items were greyed for projects made by adding files.
TEST_F(ProjectTabsRoad, SaveProjectIsOfferedForATabOfAddedFiles)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    AddWithCtrlO({Copy("mp4_h264_2aac.mp4", QStringLiteral("added.mp4"))});
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded(); }, 20000));
    Key(Qt::Key_Right);
    Key(Qt::Key_N);
    saveAnswer = out.filePath(QStringLiteral("added.ssp"));
    EXPECT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT)) << "Save Project is there and enabled";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(saveAnswer); }, 5000));
    EXPECT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT_AS));
}

// Fault: a library tile dragged onto the timeline that already holds it (every add puts it
// there) went on a second time.
TEST_F(ProjectTabsRoad, ATileAlreadyOnTheTimelineDoesNotGoOnAgain)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    AddWithCtrlO({Copy("mp4_h264_2aac.mp4", QStringLiteral("once.mp4"))});
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded(); }, 20000));
    const int64_t length = View().ControlSet().Slider()->GetTimelineLength();
    ASSERT_TRUE(Tabs().DropFilesToTimeLine({Grid()->GetLibraryItemAt(0)->m_nId}, 0));
    QTest::qWait(50);
    EXPECT_TRUE(QTest::qWaitFor(Settled, 20000));
    EXPECT_EQ(View().ControlSet().Slider()->GetTimelineLength(), length);
    EXPECT_EQ(TabIds().size(), 1u);
}

// Fault: after N the steps moved the new marker instead of the cursor, so M landed on the
// begin marker.
TEST_F(ProjectTabsRoad, TheEndMarkerLandsWhereTheCursorWasStepped)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(Copy("mp4_h264_2aac.mp4", QStringLiteral("steps.mp4"))));
    View().SendMessage(WM_COMMAND, ID_MARKERS_MODE_KEEP, 0);
    for (int i = 0; i < 2; ++i)
        Key(Qt::Key_Right);
    Key(Qt::Key_N);
    Key(Qt::Key_End);
    for (int i = 0; i < 2; ++i)
        Key(Qt::Key_Left);
    Key(Qt::Key_M);
    ASSERT_EQ(KeptFragments().size(), 1u);
    EXPECT_EQ(KeptFragments().front().first, 2 * kS);
    EXPECT_NEAR(double(KeptFragments().front().second), double(8 * kS), double(kS) / 2);
}

// The most common cut from a busier start: a file opened, a second start handing over another,
// both played and paused, the first file's tab clicked again; then Right steps, N, more Right
// steps and M. Each marker lands where the cursor stood, and the picture stands there too.
TEST_F(ProjectTabsRoad, MarkersPlacedAfterASecondStartLandWhereTheCursorStands)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_long.mkv"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString first = Copy("mkv_h264_aac_long.mkv", QStringLiteral("long.mkv"));
    ASSERT_TRUE(OpenThroughMenu(first));
    Frame().QueueFiles({Copy("mp4_h264_2aac.mp4", QStringLiteral("handed.mp4"))});
    ASSERT_TRUE(QTest::qWaitFor([] { return Tabs().GetEditingItems().size() >= 2 && Settled(); }, 30000));
    const auto playAndPause = [] {
        Key(Qt::Key_Space);
        QTest::qWait(600);
        Key(Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([] { return View().ControlSet().Get(IDC_PLAY_BUTTON)->isVisible(); }, 5000));
    };
    playAndPause();
    ASSERT_TRUE(ClickTab(Tabs().GetEditingItems().front()));
    ASSERT_EQ(Parts()->Opening().InputFile(), first);
    playAndPause();
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    int64_t cursor = 0;
    const auto stepAndMark = [&](int steps, Qt::Key mark) {
        for (int i = 0; i < steps; ++i)
            Key(Qt::Key_Right);
        cursor = slider->GetCursorTime();
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::llabs(Parts()->Session().GetPosition() - cursor) < kS / 10; }, 5000))
            << "the picture at " << Parts()->Session().GetPosition() << ", the cursor at " << cursor;
        Key(mark);
        const std::vector<int64_t> times = MarkerTimes();
        EXPECT_TRUE(std::any_of(times.begin(), times.end(), [&](int64_t t) { return std::llabs(t - cursor) < kS / 10; }))
            << "no marker at the cursor " << cursor;
    };
    stepAndMark(6, Qt::Key_N);
    const int64_t begin = cursor;
    stepAndMark(48, Qt::Key_M);
    EXPECT_GT(cursor, begin + 40 * kS) << "the steps moved the cursor on";
}

// Fault: Keep chosen again in keep mode gave a file kept whole by "Keep Selected Fragment" its
// starting look (all cut) with no undo step and no change mark.
TEST_F(ProjectTabsRoad, TheModeChosenAgainLeavesAKeptFileKept)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(Copy("mp4_h264_2aac.mp4", QStringLiteral("whole.mp4"))));
    View().SendMessage(WM_COMMAND, ID_MARKERS_MODE_KEEP, 0);
    if (KeptFragments().empty())
        View().SendMessage(WM_COMMAND, ID_KEEP_SELECTED_FRAGMENT, 0);
    const auto kept = KeptFragments();
    ASSERT_EQ(kept.size(), 1u);
    View().SendMessage(WM_COMMAND, ID_MARKERS_MODE_KEEP, 0);
    EXPECT_EQ(KeptFragments(), kept);
}

// Fault: after Ctrl+Z the timeline's cursor went to the undone marker while the picture stayed
// where it was. Wherever the cursor stands after the undo, the picture is there.
TEST_F(ProjectTabsRoad, AfterAnUndoThePictureIsWhereTheCursorIs)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(Copy("mp4_h264_2aac.mp4", QStringLiteral("undo.mp4"))));
    MarkKept({{2, 6}});
    const auto marked = KeptFragments();
    Key(Qt::Key_Home);
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Session().GetPosition() < kS / 10; }, 5000));
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(KeptFragments(), marked) << "the end marker was taken away";
    const int64_t cursor = View().ControlSet().Slider()->GetCursorTime();
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::llabs(Parts()->Session().GetPosition() - cursor) < kS / 10; }, 5000))
        << Parts()->Session().GetPosition() << " against the cursor at " << cursor;
}

// Fault: a tab's close button dropped its marked project without a question.
TEST_F(ProjectTabsRoad, ClosingAChangedTabAsksAndCancelKeepsIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(Copy("mp4_h264_2aac.mp4", QStringLiteral("closing.mp4"))));
    MarkKept({{1, 3}});
    const auto marked = KeptFragments();
    const int id = Tabs().GetCurrentItem();
    CSkinClosableTab* tab = Strip()->GetTab(Strip()->FindTab(id));
    ASSERT_TRUE(tab);
    yesNoAnswer = IDCANCEL;
    QTest::mouseClick(tab->GetCloseButton(), Qt::LeftButton, {}, tab->GetCloseButton()->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 5000)) << "the close asks about the changes";
    QTest::qWait(50);
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(TabIds(), std::vector<int> {id});
    EXPECT_TRUE(Parts()->Opening().IsFileLoaded());
    EXPECT_EQ(KeptFragments(), marked);
    // Don't Save: the tab goes.
    yesNoAnswer = IDNO;
    QTest::mouseClick(tab->GetCloseButton(), Qt::LeftButton, {}, tab->GetCloseButton()->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([] { return TabIds().empty(); }, 5000));
}

// Fault: Exit asked about the live project only; another changed tab was dropped unasked.
TEST_F(ProjectTabsRoad, ExitAsksAboutEveryChangedTabAndCancelKeepsThemAll)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    ASSERT_TRUE(OpenThroughMenu(Copy("mp4_h264_2aac.mp4", QStringLiteral("one.mp4"))));
    MarkKept({{1, 3}});
    const int one = Tabs().GetCurrentItem();
    const auto oneMarked = KeptFragments();
    AddWithCtrlO({Copy("mp4_h264_mov_text.mp4", QStringLiteral("two.mp4"))});
    std::vector<int> ids = TabIds();
    ASSERT_EQ(ids.size(), 2u);
    const int two = ids[0] == one ? ids[1] : ids[0];
    ASSERT_TRUE(ClickTab(two));
    MarkKept({{4, 6}});
    ASSERT_EQ(KeptFragments().size(), 1u) << "marked on the second tab";
    ASSERT_TRUE(ClickTab(one));
    EXPECT_EQ(KeptFragments(), oneMarked);

    yesNoAnswer = IDCANCEL;
    EXPECT_FALSE(View().Closing().PrepareToClose());
    ASSERT_GE(boxes.size(), 1);
    const QString asked = boxes.join(u'|');
    EXPECT_TRUE(asked.contains(QStringLiteral("ONE.MP4"), Qt::CaseInsensitive) || boxes.size() >= 2) << asked.toStdString();
    EXPECT_EQ(TabIds().size(), 2u);
    EXPECT_EQ(KeptFragments(), oneMarked);
    ASSERT_TRUE(ClickTab(two));
    EXPECT_EQ(KeptFragments().size(), 1u) << "the other tab's marks are there too";
}

// Fault: the streams unticked in Edit > Stream Selection were still written, and the window
// forgot the choice when it opened again.
TEST_F(ProjectTabsRoad, TheStreamsUntickedInTheStreamWindowStayOutOfTheSave)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_2aac_srt.mkv"));
    const QString source = Copy("mkv_h264_2aac_srt.mkv", QStringLiteral("two_audio.mkv"));
    ASSERT_TRUE(OpenThroughMenu(source));
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
    // The window's editing ticks of the second sound and the subtitles clicked off, then OK.
    std::vector<std::pair<int, bool>> ticks;  // what the window showed when it came back
    bool shown = false;
    const auto untick = [&](bool click) {
        onDialog = [&, click](CDialog* d) {
            auto* window = qobject_cast<CDialogStreamSelection*>(d);
            if (!window)
                return int(IDCANCEL);
            shown = true;
            ticks.clear();
            for (CStreamElement* row : window->GetTracksPanel()->GetRows()) {
                const tagSTREAMSELECTIONINFO* r = row->GetRecord();
                const bool drop = r == window->GetStreamByIndex(1, 1) || r == window->GetStreamByIndex(2, 0);
                if (click && drop && row->GetEditingBox()->GetCheck() == BST_CHECKED) {
                    QTest::mouseClick(row->GetEditingBox(), Qt::LeftButton, {}, QPoint(5, 5));
                    QCoreApplication::processEvents();
                }
                ticks.emplace_back(r->nStreamType, r->bEditing != 0);
            }
            return int(IDOK);
        };
        shown = false;
        EXPECT_TRUE(mainroad::ChooseFromSubMenu(1, ID_STREAM_SELECTION));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000));
        onDialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(Settled, 20000));
    };
    untick(true);
    const auto chosen = ticks;
    untick(false);
    EXPECT_EQ(ticks, chosen) << "the window shows the choice again";
    MarkKept({{1, 4}});
    saveAnswer = out.filePath(QStringLiteral("kept.mkv"));
    yesNoAnswer = IDYES;
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(saveAnswer) && !Parts()->Saving().IsEngineRunning(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor(Settled, 20000));
    const ProbedFile probed = Probe(saveAnswer, false);
    ASSERT_TRUE(probed.ok);
    QStringList types;
    for (const ProbedStream& stream : probed.streams)
        types << stream.type;
    EXPECT_EQ(types, (QStringList {QStringLiteral("video"), QStringLiteral("audio")})) << "one sound, no subtitles";
}

// Fault: a file added again with Ctrl+O after its unchanged tab was closed became a second
// library record, and the timeline rebuilt from the library held it twice (twice the length,
// saved twice). One record per file; the timeline holds it once.
TEST_F(ProjectTabsRoad, AFileAddedAgainAfterItsTabClosedIsOnItsTimelineOnce)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_EQ(View().Options().Get().SyncMedialibraryAndTimeline, 1);
    const QString big = Copy("mp4_h264_2aac.mp4", QStringLiteral("big.mp4"));
    CtrlOInStep(big);
    const int64_t alone = View().ControlSet().Slider()->GetTimelineLength();
    ASSERT_EQ(TabIds().size(), 1u);
    CloseTabByItsButton(TabIds().front());
    ASSERT_TRUE(TabIds().empty());

    CtrlOInStep(big);
    EXPECT_EQ(LibraryPaths().join(u'|').toStdString(), big.toStdString()) << "one record of the file";
    EXPECT_EQ(LiveClips().join(u'|').toStdString(), big.toStdString());
    EXPECT_EQ(View().ControlSet().Slider()->GetTimelineLength(), alone);
    EXPECT_EQ(TabIds().size(), 1u);
}

// The same from a loaded project of two files: its tab closed, the second file added again with
// Ctrl+O stands once on the timeline and once in the project saved from it.
TEST_F(ProjectTabsRoad, AProjectsFileAddedAgainAfterItsTabClosedIsSavedOnce)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString big = Copy("mp4_h264_2aac.mp4", QStringLiteral("big.mp4"));
    const QString bigc = Copy("mp4_h264_2aac.mp4", QStringLiteral("bigc.mp4"));
    CtrlOInStep(big);
    CtrlOInStep(bigc);
    ASSERT_EQ(LiveClips().join(u'|').toStdString(), (QStringList {big, bigc}).join(u'|').toStdString());
    saveAnswer = out.filePath(QStringLiteral("both.ssp"));
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT_AS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(saveAnswer); }, 5000));
    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    ASSERT_TRUE(QTest::qWaitFor([] { return TabIds().empty() && Settled(); }, 5000));
    ASSERT_TRUE(LibraryPaths().isEmpty()) << "File > Close empties the library";

    QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
    ASSERT_TRUE(mainroad::ChooseRecentFile(saveAnswer));
    ASSERT_TRUE(!applied.isEmpty() || applied.wait(60000)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(applied.takeFirst().at(0).toBool()) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return TabIds().size() == 1 && Parts()->Opening().IsFileLoaded() && Settled(); }, 30000));
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(LiveClips().join(u'|').toStdString(), (QStringList {big, bigc}).join(u'|').toStdString());
    CloseTabByItsButton(TabIds().front());

    CtrlOInStep(bigc);
    EXPECT_EQ(LibraryPaths().join(u'|').toStdString(), (QStringList {big, bigc}).join(u'|').toStdString());
    EXPECT_EQ(LiveClips().count(bigc), 1) << LiveClips().join(u'|').toStdString();
    saveAnswer = out.filePath(QStringLiteral("again.ssp"));
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT_AS));
    // The files of the project's timeline (its clips are the kept fragments).
    QStringList saved;
    const auto read = [&] {
        std::vector<QVL_TimeLine> written;
        saved.clear();
        if (SUCCEEDED(ReadTimelineList(saveAnswer, written)) && !written.empty() && written[0].view &&
            written[0].view->timeline_files)
            for (const QVL_MediaListItem& item : written[0].view->timeline_files->items)
                saved << item.src;
        return !saved.isEmpty();
    };
    ASSERT_TRUE(QTest::qWaitFor(read, 5000)) << "the project was written";
    EXPECT_EQ(saved.count(bigc), 1) << saved.join(u'|').toStdString();
}

// Fault: every add brought a tab named after the file (the library's preview of the new tile)
// beside the project tab that took it, renamed by the next add as if the earlier file's tab had
// been replaced; a file added again joined its own tab a second time and marked it changed. An
// add makes a tab only for files that fit none, and a file already there changes nothing.
TEST_F(ProjectTabsRoad, AddsMakeOnlyTheTabsTheirFilesNeed)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    const QString a = Copy("mp4_h264_2aac.mp4", QStringLiteral("a.mp4"));
    const QString b = Copy("mp4_h264_2aac.mp4", QStringLiteral("b.mp4"));
    const QString c = Copy("mp4_h264_mov_text.mp4", QStringLiteral("c.mp4"));
    const QString d = Copy("mp4_h264_mov_text.mp4", QStringLiteral("d.mp4"));
    struct Step {
        QString file;
        bool byPlus;  // the library's "+" instead of Ctrl+O
        size_t tabs;  // editing tabs afterwards
        size_t records;
    };
    for (const Step& step : std::vector<Step> {{a, false, 1, 1}, {b, false, 1, 2}, {c, false, 2, 3}, {d, true, 2, 4},
                                               {a, false, 2, 4}, {c, true, 2, 4}}) {
        SCOPED_TRACE(QFileInfo(step.file).fileName().toStdString() + (step.byPlus ? " by +" : " by Ctrl+O"));
        const std::vector<int> changed = Parts()->Projects()->ChangedItems();
        const bool known = LibraryPaths().contains(step.file);
        if (step.byPlus) {
            openAnswers = {step.file};
            QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
            QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
            openAnswers.clear();
            ASSERT_TRUE(QTest::qWaitFor([] { return Settled() && Parts()->Opening().IsFileLoaded(); }, 30000));
            QTest::qWait(50);
            ASSERT_TRUE(WaitSettled());
        } else {
            CtrlOInStep(step.file);
        }
        EXPECT_EQ(Tabs().GetPlayerItem(), 0) << "a tab named after the file: " << TabCaptions().join(u'|').toStdString();
        EXPECT_EQ(TabIds().size(), step.tabs) << TabCaptions().join(u'|').toStdString();
        EXPECT_EQ(size_t(LibraryPaths().size()), step.records);
        EXPECT_EQ(TabCaptions().removeDuplicates(), 0) << TabCaptions().join(u'|').toStdString();
        if (known) {
            EXPECT_EQ(Parts()->Projects()->ChangedItems(), changed) << "a file added again changed a tab";
        }
    }
}

// Fault: a file opened again from the recent list while its tab was open got a second tab of
// the same name. Its tab comes up instead, with what was done there.
TEST_F(ProjectTabsRoad, AFileOpenedAgainBringsUpItsTab)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    const QString main = Copy("mp4_h264_2aac.mp4", QStringLiteral("MAIN.MP4"));
    ASSERT_TRUE(OpenThroughMenu(main));
    MarkKept({{2, 4}});
    const auto marked = KeptFragments();
    const int mainTab = Tabs().GetCurrentItem();
    CtrlOInStep(Copy("mp4_h264_mov_text.mp4", QStringLiteral("other.mp4")));
    ASSERT_NE(Tabs().GetCurrentItem(), mainTab);

    ASSERT_TRUE(mainroad::ChooseRecentFile(main));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tabs().GetCurrentItem() == mainTab && Parts()->Opening().IsFileLoaded() && Settled(); }, 30000))
        << TabCaptions().join(u'|').toStdString();
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(TabIds().size(), 2u) << TabCaptions().join(u'|').toStdString();
    EXPECT_EQ(TabCaptions().removeDuplicates(), 0) << TabCaptions().join(u'|').toStdString();
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), main);
    EXPECT_EQ(KeptFragments(), marked);
}

}  // namespace
