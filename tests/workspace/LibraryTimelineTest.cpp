// Library records onto timelines: the clips and split markers of an insertion, the grouping of
// dropped records by the tab they fit, appending to stored timelines, and the drop of library
// rows on the real workspace with its undo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <memory>
#include <ostream>

#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "ViewFixture.h"
#include "app/TutorialWizard.h"
#include "app/ViewControls.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinTabs.h"
#include "media/ProfileParser.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "project/XTLParser.h"
#include "workspace/LibraryTimeline.h"
#include "workspace/ProjectTabs.h"
#include "workspace/WorkspaceEditing.h"

namespace {

constexpr int64_t kS = 10000000;

// ---- Clips and split marks ----

// Clips named by one letter each; their lengths in seconds.
std::vector<QVL_TimeLineClip> Clips(const std::string& names, const std::map<char, int64_t>& seconds)
{
    std::vector<QVL_TimeLineClip> clips;
    for (char c : names) {
        QVL_TimeLineClip clip;
        clip.src = QString(QLatin1Char(c));
        clip.stop = seconds.at(c) * kS;
        clips.push_back(clip);
    }
    return clips;
}

std::string Names(const std::vector<QVL_TimeLineClip>& clips)
{
    std::string out;
    for (const QVL_TimeLineClip& c : clips)
        out += c.src.toStdString();
    return out;
}

// "4:cut 10:kept" in seconds.
std::string Marks(const std::vector<LibrarySplitMark>& marks)
{
    std::string out;
    for (const LibrarySplitMark& m : marks)
        out += (out.empty() ? "" : " ") + std::to_string(m.time / kS) + (m.kind == 2 ? ":kept" : ":cut");
    return out;
}

struct InsertCase {
    const char* why;
    const char* clips;
    int64_t t;
    bool kept;  // the stretch under t
    const char* result;
    const char* marks;
};

void PrintTo(const InsertCase& c, std::ostream* os)
{
    *os << c.why;
}

class InsertAt : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertAt, TheClipUnderTheDropStandsTwiceAroundTheNewOnes)
{
    const InsertCase& c = GetParam();
    // A and B are the timeline's clips of 10 s and 6 s; x and y the dropped files of 3 s and 5 s.
    const std::map<char, int64_t> seconds {{'A', 10}, {'B', 6}, {'x', 3}, {'y', 5}};
    std::vector<LibrarySplitMark> marks;
    const auto out = InsertClipsAt(Clips(c.clips, seconds), Clips("xy", seconds), c.t * kS, c.kept, marks);
    EXPECT_EQ(Names(out), c.result);
    EXPECT_EQ(Marks(marks), c.marks);
}

INSTANTIATE_TEST_SUITE_P(, InsertAt, ::testing::Values(
    InsertCase {"kept stretch inside a clip", "A", 4, true, "AxyA", "4:cut 10:kept 18:cut 22:kept"},
    InsertCase {"cut-out stretch", "A", 4, false, "AxyA", ""},
    InsertCase {"before all clips", "AB", 0, true, "xyAB", ""},
    InsertCase {"past the end", "AB", 20, true, "ABxy", ""},
    InsertCase {"at the very end", "AB", 16, true, "ABxy", ""},
    InsertCase {"inside the second clip", "AB", 13, true, "ABxyB", "13:cut 16:kept 24:cut 27:kept"},
    // Splitting there would cut the whole second copy of B out with the pair of marks at 18 s.
    InsertCase {"on a clip's first frame", "AB", 10, true, "AxyB", ""}));

// A timeline of one 10 s clip; markers at the given seconds with their kept marks, the boundary
// markers around them.
QVL_TimeLine TenSeconds(const std::vector<std::pair<int64_t, bool>>& inner, bool firstKept, int64_t cursor)
{
    QVL_TimeLine timeline;
    timeline.groups.resize(1);
    timeline.groups[0].tracks.resize(1);
    timeline.groups[0].tracks[0].clips = Clips("A", {{'A', 10}});
    timeline.view.emplace();
    QVL_TimeLineMarker begin;
    begin.position = QVL_POSITION_BEGIN;
    begin.flags = firstKept ? QVL_MARKER_SELECT_INTERVAL : 0;
    timeline.view->markers.push_back(begin);
    for (auto [s, kept] : inner) {
        QVL_TimeLineMarker m;
        m.time = s * kS;
        m.flags = kept ? QVL_MARKER_SELECT_INTERVAL : 0;
        timeline.view->markers.push_back(m);
    }
    QVL_TimeLineMarker end;
    end.time = 10 * kS;
    end.position = QVL_POSITION_END;
    timeline.view->markers.push_back(end);
    timeline.view->slider_time = cursor * kS;
    return timeline;
}

std::string MarkerText(const QVL_TimeLine& timeline)
{
    std::string out;
    for (const QVL_TimeLineMarker& m : timeline.view->markers)
        out += (out.empty() ? "" : " ") + std::to_string(m.time / kS) + ((m.flags & QVL_MARKER_SELECT_INTERVAL) ? "K" : "C") +
               ((m.flags & QVL_MARKER_COLLAPSE_INTERVAL) ? "+" : "");
    return out;
}

TEST(InsertRecords, LaterMarkersAndTheCursorMoveBehindTheNewMaterial)
{
    MediaLibraryItem x, y;
    x.m_strPath = QStringLiteral("x");
    y.m_strPath = QStringLiteral("y");
    MediaAnalysisResult three, five;
    three.m_rtDuration = 3 * kS;
    five.m_rtDuration = 5 * kS;
    x.m_MediaInfo = CMediaTypeChecker(three);
    y.m_MediaInfo = CMediaTypeChecker(five);
    x.SetIndexFile(QStringLiteral("x.idx"));

    // Kept up to 6 s, cut out after; the cursor at 7 s. 18 s come in at 4 s.
    QVL_TimeLine kept = TenSeconds({{6, false}}, true, 7);
    InsertRecordsIntoTimeline(kept, {&x, &y}, 4 * kS, true);
    EXPECT_EQ(Names(kept.groups[0].tracks[0].clips), "AxyA");
    EXPECT_EQ(MarkerText(kept), "0K 4C+ 10K 18C+ 22K 24C 28C") << "cut marks collapse when asked to";
    EXPECT_EQ(kept.view->markers.back().position, QVL_POSITION_END);
    EXPECT_EQ(kept.view->slider_time, 25 * kS) << "the cursor stays on its picture";
    const QVL_TimeLineClip& added = kept.groups[0].tracks[0].clips[1];
    EXPECT_EQ(added.stop, 3 * kS);
    EXPECT_EQ(added.time_format, QVL_TIME_100NS) << "a time the slider and the engine read";
    EXPECT_EQ(added.index, QStringLiteral("x.idx"));

    // At 8 s the drop lies in the cut-out stretch: no split; the cursor before it stays.
    QVL_TimeLine cut = TenSeconds({{6, false}}, true, 7);
    InsertRecordsIntoTimeline(cut, {&x, &y}, 8 * kS, false);
    EXPECT_EQ(Names(cut.groups[0].tracks[0].clips), "AxyA");
    EXPECT_EQ(MarkerText(cut), "0K 6C 28C");
    EXPECT_EQ(cut.view->slider_time, 7 * kS);

    // Collapsed cut-out fragments are hidden from the slider's axis: a time on it lies that much
    // further on the clips' axis once past them.
    QVL_TimeLine collapsed = TenSeconds({{2, false}, {4, true}}, true, 0);
    collapsed.view->markers[1].flags |= QVL_MARKER_COLLAPSE_INTERVAL;
    for (auto [shown, full] : {std::pair {1, 1}, {2, 2}, {3, 5}, {8, 10}})
        EXPECT_EQ(FullFromTimelineTime(*collapsed.view, shown * kS), full * kS) << shown;

    EXPECT_TRUE(IsInKeptStretch(nullptr, 3 * kS));
    const QVL_TimeLine allCut = TenSeconds({}, false, 0);
    EXPECT_FALSE(IsInKeptStretch(&*allCut.view, 3 * kS)) << "the first fragment cut out";
}

// ---- Grouping and appending, on analyses of real files ----

std::unique_ptr<MediaLibraryItem> Analysed(const char* fixture, int32_t id)
{
    SetUpMediaGraph();
    auto item = std::make_unique<MediaLibraryItem>();
    item->m_strPath = FixturePath(QString::fromLatin1(fixture));
    item->m_nId = id;
    HRESULT hr = E_FAIL;
    CMediaTypeChecker analysis(item->m_strPath, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
    EXPECT_EQ(hr, S_OK) << fixture;
    item->m_MediaInfo = analysis;
    return item;
}

// A dual-stream camera's record put on a timeline, as a new tab's or into the live one: its
// data stream is kept (the track's text list), never shown as subtitles; another file's track
// keeps no such list.
TEST(GroupByTab, ADualStreamCameraRecordKeepsItsDataStreamOnTheTimeline)
{
    for (const char* f : {"avi_xblb_two_cameras.avi", "avi_mpeg4_mp3.avi"})
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(f));
    std::vector<std::unique_ptr<MediaLibraryItem>> owned;
    owned.push_back(Analysed("avi_xblb_two_cameras.avi", 0));
    owned.push_back(Analysed("avi_mpeg4_mp3.avi", 1));
    MediaLibraryList library;
    for (auto& item : owned)
        library.push_back(item.get());
    for (const auto& [id, list] : {std::pair {0, std::vector<int32_t> {2}}, std::pair {1, std::vector<int32_t> {}}}) {
        std::vector<QVL_TimeLine> built;
        ASSERT_TRUE(SUCCEEDED(ReadTimelineListText(BuildTimelineTextForItems(library, {id}), built)));
        EXPECT_EQ(built[0].groups[0].tracks[0].text, 0) << id;
        EXPECT_EQ(built[0].groups[0].tracks[0].text_list, list) << id;

        QVL_TimeLine live = TenSeconds({}, true, 0);
        InsertRecordsIntoTimeline(live, {owned[size_t(id)].get()}, 0, false);
        EXPECT_EQ(live.groups[0].tracks[0].text_list, list) << id;
    }
}

TEST(GroupByTab, RecordsJoinEveryTabTheyFitAndTheRestFormGroupsOfTheirOwn)
{
    for (const char* f : {"mkv_h264_aac.mkv", "mkv_h264_aac_srt.mkv", "mkv_h264_aac_small.mkv", "ts_h264_aac.ts"})
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(f));
    std::vector<std::unique_ptr<MediaLibraryItem>> owned;
    owned.push_back(Analysed("mkv_h264_aac.mkv", 0));
    owned.push_back(Analysed("mkv_h264_aac_srt.mkv", 1));
    owned.push_back(Analysed("ts_h264_aac.ts", 2));
    owned.push_back(Analysed("mkv_h264_aac_small.mkv", 3));
    owned.push_back(Analysed("mkv_h264_aac_small.mkv", 4));
    owned.push_back(Analysed("mkv_h264_aac.mkv", 5));
    owned.push_back(Analysed("mkv_h264_aac.mkv", 6));
    owned.push_back(Analysed("mkv_h264_aac.mkv", 7));
    MediaLibraryList library;
    for (auto& item : owned)
        library.push_back(item.get());
    LinkCameraPair(*owned[6], *owned[7]);

    std::map<int, std::vector<int32_t>> tabGroups;
    std::vector<std::vector<int32_t>> newGroups;
    // Tab 1 holds an H.264 Matroska file, tab 2 a transport stream, tab 3 nothing.
    GroupItemsByProjectTab(library, {{1, {0}}, {2, {2}}, {3, {}}}, {3, 1, 6, 4, 2, 99}, tabGroups, newGroups);
    EXPECT_EQ(tabGroups, (std::map<int, std::vector<int32_t>> {{1, {1}}, {2, {2}}}));
    // The small pictures fit each other; the paired record fits no unpaired one; an unknown id
    // stands alone.
    EXPECT_EQ(newGroups, (std::vector<std::vector<int32_t>> {{3, 4}, {6}, {99}}));

    // A record that fits the first files of two tabs goes to both.
    GroupItemsByProjectTab(library, {{1, {0}}, {4, {5, 2}}}, {1}, tabGroups, newGroups);
    EXPECT_EQ(tabGroups, (std::map<int, std::vector<int32_t>> {{1, {1}}, {4, {1}}}));
    EXPECT_TRUE(newGroups.empty());

    // A new tab's timeline: the records' whole files, the first one's streams; none without it.
    std::vector<QVL_TimeLine> built;
    ASSERT_TRUE(SUCCEEDED(ReadTimelineListText(BuildTimelineTextForItems(library, {0, 99, 1}), built)));
    const QVL_TimeLineTrack& track = built[0].groups[0].tracks[0];
    ASSERT_EQ(track.clips.size(), 2u);
    EXPECT_EQ(track.clips[1].src, owned[1]->m_strPath);
    EXPECT_EQ(track.clips[1].stop, owned[1]->m_MediaInfo.GetDuration());
    EXPECT_EQ(track.video, 1);
    EXPECT_EQ(track.audio, 1);
    EXPECT_EQ(track.text, 0) << "the first file has no subtitles";
    EXPECT_TRUE(BuildTimelineTextForItems(library, {99, 0}).isEmpty());

    // Appended to a pair's stored timeline: the front files to the first group, their partners
    // to the second, the end marker further by the front files' length, the file list longer.
    QVL_TimeLine pair;
    pair.groups.resize(2);
    pair.groups[0].tracks.resize(1);
    pair.view.emplace();
    pair.view->timeline_files.emplace();
    QVL_TimeLineMarker end;
    end.time = 5 * kS;
    end.position = QVL_POSITION_END;
    pair.view->markers = {QVL_TimeLineMarker(), end};
    ASSERT_TRUE(AppendRecordsToTimeline(pair, library, {owned[6].get(), owned[1].get()}));
    ASSERT_EQ(pair.groups[0].tracks[0].clips.size(), 2u);
    EXPECT_TRUE(pair.groups[0].tracks[0].clips[0].index.isEmpty()) << "stored timelines take no index files";
    ASSERT_EQ(pair.groups[1].tracks.size(), 1u);
    ASSERT_EQ(pair.groups[1].tracks[0].clips.size(), 1u);
    EXPECT_EQ(pair.groups[1].tracks[0].clips[0].src, owned[7]->m_strPath);
    EXPECT_EQ(pair.view->markers.back().time,
              5 * kS + owned[6]->m_MediaInfo.GetDuration() + owned[1]->m_MediaInfo.GetDuration());
    EXPECT_EQ(pair.view->timeline_files->items.size(), 2u);
    QVL_TimeLine three;
    three.groups.resize(3);
    EXPECT_FALSE(AppendRecordsToTimeline(three, library, {owned[1].get()}));
    EXPECT_TRUE(three.groups[0].tracks.empty());
}

// ---- The drop on the real workspace ----

class LibraryDrop : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* f : {"mkv_h264_aac.mkv", "mkv_h264_aac_srt.mkv", "mkv_h264_aac_small.mkv"})
            VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(f));
        SetUpMediaGraph();
        RegisterSliderComponent();
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            return int(IDOK);
        });
        ShowWorkspaceView(menu, view);
        ASSERT_FALSE(HasFatalFailure());
        editing = view->findChild<CWorkspaceEditing*>();
        ASSERT_TRUE(editing);
    }
    void TearDown() override
    {
        if (editing)
            editing->Opening().CloseMediaFile();
        view.reset();
        SetModalDialogHook(nullptr);
    }

    template <class Action>
    bool WaitOpened(Action action)
    {
        QSignalSpy opened(editing, &CWorkspaceEditing::opened);
        action();
        if (opened.isEmpty() && !opened.wait(20000))
            return false;
        return opened.takeFirst().at(0).toBool();
    }
    // The file opened, its library record analysed as the library's add analyses files (an
    // open alone keeps the player's lighter analysis).
    bool Open(const char* fixture)
    {
        if (!WaitOpened([&] { editing->Opening().OpenMediaFile(FixturePath(QString::fromLatin1(fixture))); }))
            return false;
        MediaLibraryItem* record = FindLibraryItemByName(view->Library().GetLibraryItems(), FixturePath(QString::fromLatin1(fixture)));
        if (!record)
            return false;
        record->m_MediaInfo = Analysed(fixture, record->m_nId)->m_MediaInfo;
        return true;
    }
    // A library record of a fixture, as the library's add leaves it.
    int32_t AddRecord(const char* fixture)
    {
        MediaLibraryList& library = view->Library().GetLibraryItems();
        std::unique_ptr<MediaLibraryItem> item = Analysed(fixture, GetFreeLibraryItemId(library));
        const int32_t id = item->m_nId;
        library.push_back(item.release());
        view->Library().RebuildLibraryGrid();
        return id;
    }
    const MediaLibraryItem& Record(int32_t id) { return *FindLibraryItemById(view->Library().GetLibraryItems(), id); }
    IQVLSliderCtrl& Slider() { return *view->ControlSet().Slider(); }
    CSkinProjectTab& Strip() { return *qobject_cast<CSkinProjectTab*>(view->ControlSet().Get(IDC_PROJECT_TABS)); }
    void Command(UINT id) { view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    // The view's point over the slider at a share of its width.
    QPoint SliderPoint(double share)
    {
        QWidget* slider = view->ControlSet().SliderWindow();
        return slider->mapTo(view.get(), QPoint(int(slider->width() * share), slider->height() / 2));
    }
    int64_t TimeAt(QPoint viewPoint)
    {
        QWidget* slider = view->ControlSet().SliderWindow();
        return FullTimeAtSliderX(Slider(), slider->mapFrom(view.get(), viewPoint).x(), slider->width());
    }

    // A drag of the payload entering the view, moved to the point and dropped there, as the
    // window system delivers it; the drop's answer.
    bool Drag(const QByteArray& payload, QPoint at)
    {
        QMimeData data;
        data.setData(QString::fromLatin1(kMediaLibElementMime), payload);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &drop);
        return drop.isAccepted();
    }

    // The live timeline as the slider holds it: clips by source and length, markers with marks.
    struct Live {
        std::vector<std::pair<QString, int64_t>> clips;
        std::vector<std::pair<int64_t, bool>> markers;
        bool operator==(const Live&) const = default;
        friend void PrintTo(const Live& l, std::ostream* os)
        {
            for (const auto& [src, length] : l.clips)
                *os << src.section(QLatin1Char('/'), -1).toStdString() << ':' << length << ' ';
            *os << "| ";
            for (const auto& [t, kept] : l.markers)
                *os << t << (kept ? "K " : "C ");
        }
    };
    Live Look()
    {
        Live live;
        const QVL_TimeLine timeline = editing->ProjectTabs()->GetSliderTimeline();
        for (const QVL_TimeLineClip& c : timeline.groups[0].tracks[0].clips)
            live.clips.emplace_back(c.src, c.stop - c.start);
        for (const QVL_TimeLineMarker& m : Slider().GetMarkers())
            live.markers.emplace_back(m.time, (m.flags & QVL_MARKER_SELECT_INTERVAL) != 0);
        return live;
    }

    QStringList boxes;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<CVantorelAppView> view;
    CWorkspaceEditing* editing = nullptr;
};

TEST_F(LibraryDrop, RowsDroppedInAKeptStretchSplitItAroundThemAndUndoGivesBackTheTimeline)
{
    ASSERT_TRUE(Open("mkv_h264_aac.mkv"));
    const QString live = FixturePath(QStringLiteral("mkv_h264_aac.mkv"));
    const int32_t b = AddRecord("mkv_h264_aac_srt.mkv");
    const int32_t c = AddRecord("mkv_h264_aac.mkv");
    const Live before = Look();
    const int64_t length = Slider().GetTimelineLength();
    ASSERT_EQ(before.clips.size(), 1u);
    ASSERT_EQ(before.markers.size(), 2u);
    ASSERT_TRUE(before.markers[0].second) << "a new file's timeline is kept";

    // Foreign or malformed rows and a point above the timeline are refused, with nothing changed.
    QByteArray foreign = MakeMediaLibElement({b});
    foreign[4] = char(foreign[4] ^ 0x5A);
    EXPECT_FALSE(Drag(foreign, SliderPoint(0.4)));
    EXPECT_FALSE(Drag(MakeMediaLibElement({b}).left(12), SliderPoint(0.4)));
    EXPECT_FALSE(Drag(MakeMediaLibElement({b}), QPoint(SliderPoint(0.4).x(), 5)));
    EXPECT_EQ(Look(), before);

    const QPoint at = SliderPoint(0.4);
    const int64_t t = TimeAt(at);
    // The drop's time is the one a click there puts the cursor on.
    QWidget* window = view->ControlSet().SliderWindow();
    QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFrom(view.get(), at));
    EXPECT_EQ(Slider().GetCursorTime(), t);
    ASSERT_GT(t, 0);
    ASSERT_LT(t, length);
    ASSERT_TRUE(WaitOpened([&] { EXPECT_TRUE(Drag(MakeMediaLibElement({b, c}), at)); }));
    const int64_t db = Record(b).m_MediaInfo.GetDuration(), dc = Record(c).m_MediaInfo.GetDuration();
    const Live dropped = Look();
    const Live expected {{{live, length}, {Record(b).m_strPath, db}, {Record(c).m_strPath, dc}, {live, length}},
                         {{0, true},
                          {t, false},
                          {length, true},
                          {length + db + dc, false},
                          {length + db + dc + t, true},
                          {2 * length + db + dc, before.markers[1].second}}};
    EXPECT_EQ(dropped, expected);
    EXPECT_EQ(Strip().GetTabCount(), 1) << "both fit the live tab";
    ASSERT_TRUE(editing->ProjectTabs()->GetFileList(editing->ProjectTabs()->GetCurrentItem()));
    EXPECT_EQ(editing->ProjectTabs()->GetFileList(editing->ProjectTabs()->GetCurrentItem())->size(), 3u);

    ASSERT_TRUE(WaitOpened([&] { Command(ID_EDIT_UNDO); }));
    EXPECT_EQ(Look().clips, before.clips);
    EXPECT_EQ(Look().markers, before.markers);
    ASSERT_TRUE(WaitOpened([&] { Command(ID_EDIT_REDO); }));
    EXPECT_EQ(Look(), expected);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(LibraryDrop, DropsBeforeAllClipsAndPastTheEndAddNoMarkers)
{
    // Out of step with the library a file may go onto a timeline more than once.
    view->Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
    ASSERT_TRUE(Open("mkv_h264_aac.mkv"));
    const int32_t b = AddRecord("mkv_h264_aac_srt.mkv");
    const int64_t length = Slider().GetTimelineLength();
    const QString live = FixturePath(QStringLiteral("mkv_h264_aac.mkv"));
    const QString other = Record(b).m_strPath;
    const int64_t db = Record(b).m_MediaInfo.GetDuration();

    ASSERT_TRUE(WaitOpened([&] { EXPECT_TRUE(Drag(MakeMediaLibElement({b}), SliderPoint(0.0))); }));
    Live first = Look();
    EXPECT_EQ(first.clips, (std::vector<std::pair<QString, int64_t>> {{other, db}, {live, length}}));
    EXPECT_EQ(first.markers.size(), 2u) << "only the boundaries";

    // Past the end, as the tabs take a drop time behind the last clip.
    ASSERT_TRUE(WaitOpened([&] { EXPECT_TRUE(editing->ProjectTabs()->DropFilesToTimeLine({b}, db + length + kS)); }));
    Live last = Look();
    EXPECT_EQ(last.clips, (std::vector<std::pair<QString, int64_t>> {{other, db}, {live, length}, {other, db}}));
    EXPECT_EQ(last.markers.size(), 2u);
    EXPECT_EQ(editing->Markers()->CurrentStack().GetCount(), 2) << "one history entry per drop";
}

TEST_F(LibraryDrop, RecordsThatFitNoTabOpenOneAndTheLiveTabKeepsItsOwn)
{
    ASSERT_TRUE(Open("mkv_h264_aac.mkv"));
    const int32_t fits = AddRecord("mkv_h264_aac_srt.mkv");
    const int32_t small = AddRecord("mkv_h264_aac_small.mkv");
    const int live = editing->ProjectTabs()->GetCurrentItem();
    const int64_t length = Slider().GetTimelineLength();
    ASSERT_TRUE(WaitOpened([&] { EXPECT_TRUE(Drag(MakeMediaLibElement({small, fits}), SliderPoint(0.5))); }));
    ASSERT_EQ(Strip().GetTabCount(), 2);
    EXPECT_EQ(editing->ProjectTabs()->GetCurrentItem(), live) << "the live tab took a record, so it stays live";
    EXPECT_EQ(Look().clips.size(), 3u);
    EXPECT_EQ(Slider().GetTimelineLength() > length, true);
    const int other = Strip().GetTabID(1);
    ASSERT_TRUE(editing->ProjectTabs()->GetFileList(other));
    EXPECT_EQ(*editing->ProjectTabs()->GetFileList(other), std::vector<int32_t> {small});
    std::vector<QVL_TimeLine> stored;
    ASSERT_TRUE(SUCCEEDED(ReadTimelineListText(editing->ProjectTabs()->GetStoredText(other), stored)));
    ASSERT_EQ(stored[0].groups[0].tracks[0].clips.size(), 1u);
    EXPECT_EQ(stored[0].groups[0].tracks[0].clips[0].src, Record(small).m_strPath);

    // The new tab opens on a click with the small file, and its own history undoes its making.
    CSkinClosableTab* tab = Strip().GetTab(1);
    ASSERT_TRUE(WaitOpened([&] { QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(12, tab->height() / 2)); }));
    EXPECT_EQ(view->OpenedFile().GetInputFileName(), Record(small).m_strPath);
    EXPECT_EQ(editing->Markers()->CurrentStack().GetCount(), 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(LibraryDrop, TheSynchronisedLibrarysNewOrderRebuildsTheLiveTimelineWithoutHistory)
{
    ASSERT_TRUE(Open("mkv_h264_aac.mkv"));
    ASSERT_NE(view->Options().Get().SyncMedialibraryAndTimeline, 0);
    const int32_t a = view->Library().GetLibraryItems().front()->m_nId;
    const int32_t b = AddRecord("mkv_h264_aac_srt.mkv");
    const int32_t c = AddRecord("mkv_h264_aac.mkv");
    const int undo = editing->Markers()->CurrentStack().GetCount();
    // The last file moved in front of the first, as the grid's row drop moves it.
    ASSERT_TRUE(WaitOpened([&] { view->Library().MoveLibraryItem(c, a, false); }));
    std::vector<QString> order;
    for (const auto& [src, length] : Look().clips)
        order.push_back(src);
    EXPECT_EQ(order, (std::vector<QString> {Record(c).m_strPath, Record(a).m_strPath, Record(b).m_strPath}));
    EXPECT_EQ(*editing->ProjectTabs()->GetFileList(editing->ProjectTabs()->GetCurrentItem()), (std::vector<int32_t> {c, a, b}));
    EXPECT_EQ(editing->Markers()->CurrentStack().GetCount(), undo) << "no history";
    EXPECT_EQ(Strip().GetTabCount(), 1);
    // The same order again changes nothing.
    QSignalSpy opened(editing, &CWorkspaceEditing::opened);
    EXPECT_TRUE(editing->ProjectTabs()->RebuildTimelineFromLibrary(true));
    EXPECT_FALSE(opened.wait(500));
}

// The tutorial's Synchronise box, switched on, puts the library's files on the timeline at once,
// as the preferences page's box does; the option is kept.
TEST_F(LibraryDrop, TheTutorialsSynchroniseBoxPutsTheLibraryOnTheTimelineAtOnce)
{
    ASSERT_TRUE(Open("mkv_h264_aac.mkv"));
    view->Options().UpdateSettings([](ViewSettings& o) {
        o.SyncMedialibraryAndTimeline = 0;
        o.ShowTutorial1 = 1;
    });
    const int32_t a = view->Library().GetLibraryItems().front()->m_nId;
    const int32_t b = AddRecord("mkv_h264_aac_srt.mkv");
    ASSERT_EQ(Look().clips.size(), 1u);
    int shown = 0;
    SetModalDialogHook([&](CDialog* d) {
        auto* wizard = dynamic_cast<CTutorialWizardDlg*>(d);
        if (!wizard)
            return int(IDOK);
        ++shown;
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(&wizard->m_btnNext, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        auto* sync = dynamic_cast<CTutorialWizardPage*>(wizard->GetActivePage());
        EXPECT_EQ(wizard->GetActivePage(), wizard->GetPageByTemplateId(IDD_TUTORIAL_SYNC));
        if (sync) {
            EXPECT_EQ(sync->m_chkOption.GetCheck(), BST_UNCHECKED);
            QTest::mouseClick(&sync->m_chkOption, Qt::LeftButton, {}, QPoint(5, sync->m_chkOption.height() / 2));
            QCoreApplication::processEvents();
        }
        // The timeline is built again while the wizard waits, its buttons locked until then.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !editing->Opening().IsOpening() && wizard->m_btnFinish.isEnabled(); }, 20000));
        QTest::mouseClick(&wizard->m_btnFinish, Qt::LeftButton);
        return kRunModalLoop;
    });
    EXPECT_TRUE(WaitOpened([&] { view->Options().ShowTutorialWizard(); })) << "the timeline was not built again";
    EXPECT_EQ(shown, 1);
    std::vector<QString> order;
    for (const auto& [src, length] : Look().clips)
        order.push_back(src);
    EXPECT_EQ(order, (std::vector<QString> {Record(a).m_strPath, Record(b).m_strPath}));
    EXPECT_NE(view->Options().Get().SyncMedialibraryAndTimeline, 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

} // namespace
