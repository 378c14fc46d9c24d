// The opened workspace as the user drives it: a real view with its editing road opens a
// fixture; Space, the transport buttons and the marker keys all act on one play state; the
// fragment fields and texts follow the markers through undo and redo; the volume slider, Mute
// and the zoom-step slider act on the player and the timeline.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <algorithm>
#include <functional>
#include <QElapsedTimer>
#include <QFile>
#include <QKeySequence>
#include <QSignalSpy>
#include <QTest>

#include "EventWait.h"
#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "OpenedFile.h"
#include "ViewFixture.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "components/slider/SliderControl.h"
#include "components/slider/SliderRecords.h"
#include "components/slider/SliderWidget.h"
#include "controls/SkinButton.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSliders.h"
#include "controls/SkinStatic.h"
#include "core/Logger.h"
#include "platform/com/Variant.h"
#include "player/MpegPlayer.h"
#include "workspace/FrameTimes.h"
#include "workspace/ViewNavigation.h"
#include "workspace/WorkspaceTransport.h"
#include "workspace/WorkspaceEditing.h"

namespace {

constexpr int64_t kFrame = 400000;  // 25 fps
constexpr int64_t kFirst = 210000;  // the fixture's first video frame

class OpenedWorkspace : public ViewTest {
protected:
    void SetUp() override
    {
        VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
        ViewTest::SetUp();
        SetUpMediaGraph();
        // The texts below are read in the time format with milliseconds, unless a case asks
        // for frames.
        view->Options().UpdateSettings([&](ViewSettings& o) { o.SavedTimeMode = TimeMode(); });
        OpenFixtureInView(*view, *editing, QStringLiteral("mkv_h264_aac_srt.mkv"));
        if (HasFatalFailure())
            return;
        slider = view->ControlSet().Slider();
    }

    virtual int TimeMode() const { return 0; }
    CSkinEditFramesEx* Field(int id) const { return qobject_cast<CSkinEditFramesEx*>(view->ControlSet().Get(id)); }
    QString InfoText() const { return qobject_cast<CSkinStatic*>(view->ControlSet().Get(IDC_OUTPUT_INFO))->GetText(); }
    bool Visible(int id) const { return view->ControlSet().Get(id) && view->ControlSet().Get(id)->isVisible(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        view->setFocus();
        QTest::keyClick(view.get(), key, mods);
        QApplication::processEvents();
    }
    int ShownFrame(int want)
    {
        CVideoRenderer* r = RendererOf(*editing->Session().Player());
        int shown = -1;
        (void)QTest::qWaitFor([&] {
            shown = r ? FrameNumberOfImage(r->LastFrame()) : -1;
            return shown == want;
        }, 10000);
        return shown;
    }
    int64_t StartOf(int frame) const { return kFirst + frame * kFrame; }

    IQVLSliderCtrl* slider = nullptr;
};

// The close path's "Profiler:" report lists the timed steps of the open and of the player's
// graph building, each counted.
TEST_F(OpenedWorkspace, TheCloseReportListsTheTimedStepsOfTheOpenAndThePlayer)
{
    QTemporaryDir dir;
    g_Logger.m_bEnabled = TRUE;
    ASSERT_TRUE(g_Logger.CreateLog(dir.path(), QStringLiteral("close.log"), true));
    EXPECT_TRUE(view->Closing().PrepareToClose());
    g_Logger.CloseLog();
    g_Logger.m_bEnabled = FALSE;
    QFile log(dir.filePath(QStringLiteral("close.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    const qsizetype report = text.indexOf("Profiler:");
    ASSERT_GE(report, 0);
    for (const char* step : {"CVantorelAppView::ReLoadFile", "CVantorelAppView::InitTimeLine", "CMpegPlayerAdv::CreateGraph",
                             "CMpegPlayerAdv::DetectFileType", "CMpegPlayerAdv::CreateSourceSplitterFilters",
                             "MpegPlayerAdv->Init_CreateSourceSplitterFilters",
                             "CMpegPlayerAdv::AddDecoders", "CMpegPlayerAdv::BuildGraph"}) {
        const QByteArray line = QByteArray(step) + ": counts=";
        EXPECT_GT(text.indexOf(line, report), report) << step;
    }
}

TEST_F(OpenedWorkspace, SpaceButtonsAndStopShareOnePlayState)
{
    // Space plays: the Pause button replaces Play, the time fields turn read-only and the
    // cursor follows the player.
    Key(Qt::Key_Space);
    EXPECT_TRUE(Visible(IDC_PAUSE_BUTTON));
    EXPECT_FALSE(Visible(IDC_PLAY_BUTTON));
    for (int id : {IDC_POSITION_FIELD, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD})
        EXPECT_TRUE(Field(id)->IsReadOnlyMode()) << id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() > 4 * kFrame; }, 5000));
    EXPECT_NE(Field(IDC_POSITION_FIELD)->GetText(), QStringLiteral("00:00:00,000"));

    // N while playing adds its marker and the playing goes on from where it was, though the
    // new cut fragment leaves nothing kept ahead.
    const int64_t at = slider->GetCursorTime();
    Key(Qt::Key_N);
    EXPECT_EQ(slider->GetMarkerCount(), 3);
    EXPECT_GE(slider->GetCursorTime(), at) << "the playing went back to the start";
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() > at; }, 5000));
    EXPECT_TRUE(Visible(IDC_PAUSE_BUTTON));

    // Space again pauses: Play is back, the fields are editable, the cursor stands on a frame
    // the player shows.
    Key(Qt::Key_Space);
    EXPECT_TRUE(Visible(IDC_PLAY_BUTTON));
    EXPECT_FALSE(Visible(IDC_PAUSE_BUTTON));
    EXPECT_FALSE(Field(IDC_POSITION_FIELD)->IsReadOnlyMode());
    const int64_t paused = slider->GetCursorTime();
    QTest::qWait(500);
    EXPECT_EQ(slider->GetCursorTime(), paused) << "the play timer stopped with the state";
    EXPECT_EQ(Field(IDC_POSITION_FIELD)->GetTime(), paused);
    const int frame = int((paused - kFirst) / kFrame);
    EXPECT_EQ(paused, StartOf(frame));
    EXPECT_EQ(ShownFrame(frame), frame);

    // The Play button plays; Stop pauses at 0.
    QTest::mouseClick(view->ControlSet().Get(IDC_PLAY_BUTTON), Qt::LeftButton);
    EXPECT_TRUE(Visible(IDC_PAUSE_BUTTON));
    QTest::mouseClick(view->ControlSet().Get(IDC_STOP_BUTTON), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(Visible(IDC_PLAY_BUTTON));
    EXPECT_EQ(slider->GetCursorTime(), 0);
    EXPECT_EQ(Field(IDC_POSITION_FIELD)->GetText(), QStringLiteral("00:00:00,000"));
    EXPECT_EQ(ShownFrame(0), 0);
    // At 0 the first picture is shown: a step after the stop goes on to the second.
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(slider->GetCursorTime(), StartOf(1));
    EXPECT_EQ(ShownFrame(1), 1);
}

TEST_F(OpenedWorkspace, FragmentFieldsAndTextsFollowTheMarkers)
{
    // Begin marker at frame 10, end marker at frame 30, cut mode: the fragment between is cut,
    // and stays on the timeline to be stepped into. The cursor starts on frame 0.
    view->Options().UpdateSettings([&](ViewSettings& o) { o.CollapseCutOutIntervals = 0; });
    for (int i = 0; i < 10; ++i)
        Key(Qt::Key_Right, Qt::ControlModifier);
    Key(Qt::Key_N);
    for (int i = 10; i < 30; ++i)
        Key(Qt::Key_Right, Qt::ControlModifier);
    Key(Qt::Key_M);
    ASSERT_EQ(slider->GetMarkerCount(), 4);
    // Back inside the fragment: the label shows it; no marker pair is selected, so the two
    // fields go on showing the fragment under the cursor and take no typing.
    for (int i = 0; i < 5; ++i)
        Key(Qt::Key_Left, Qt::ControlModifier);
    const std::string cut = "from\t00:00:00,421\r\nto\t00:00:01,221\r\ncut out";
    const std::string kept = "from\t00:00:00,421\r\nto\t00:00:01,221\r\nkeep";
    EXPECT_EQ(InfoText().toStdString(), cut);
    EXPECT_EQ(Field(IDC_FRAGMENT_START_FIELD)->GetTime(), StartOf(10));
    EXPECT_EQ(Field(IDC_FRAGMENT_END_FIELD)->GetTime(), StartOf(30));
    EXPECT_TRUE(Field(IDC_FRAGMENT_START_FIELD)->IsReadOnlyMode());
    EXPECT_TRUE(Field(IDC_FRAGMENT_END_FIELD)->IsReadOnlyMode());

    // Keep it (S), undo, redo: label and fields show the fragment each time; the undone marker
    // leaves no pair selected.
    struct Row {
        const char* what;
        std::function<void()> gesture;
        std::string text;
        int64_t start, stop;
        bool noPair;  // the fields are read-only: no pair is selected
    };
    const std::vector<Row> rows = {
        {"keep", [&] { Key(Qt::Key_S); }, kept, StartOf(10), StartOf(30), false},
        {"keep undone", [&] { view->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0); }, cut, StartOf(10), StartOf(30), false},
        {"keep redone", [&] { view->SendMessage(WM_COMMAND, ID_EDIT_REDO, 0); }, kept, StartOf(10), StartOf(30), false},
        {"end marker undone",
         [&] {
             view->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
             view->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
         },
         "from\t00:00:00,421\r\nto\t00:00:09,981\r\ncut out", StartOf(10), 99810000 /* the end */, true},
    };
    for (const Row& r : rows) {
        r.gesture();
        EXPECT_EQ(InfoText().toStdString(), r.text) << r.what;
        EXPECT_EQ(Field(IDC_FRAGMENT_START_FIELD)->GetTime(), r.start) << r.what;
        EXPECT_EQ(Field(IDC_FRAGMENT_END_FIELD)->GetTime(), r.stop) << r.what;
        EXPECT_EQ(Field(IDC_FRAGMENT_START_FIELD)->IsReadOnlyMode(), r.noPair) << r.what;
    }
    // Clear All selects the pair around the cursor, the timeline's two ends: the fields show it.
    view->SendMessage(WM_COMMAND, ID_CLEAR_ALL_MARKERS, 0);
    ASSERT_EQ(slider->GetMarkerCount(), 2);
    tagSLIDERMARKER end;
    ASSERT_TRUE(slider->GetMarker(1, end));
    EXPECT_EQ(Field(IDC_FRAGMENT_START_FIELD)->GetTime(), 0);
    EXPECT_EQ(Field(IDC_FRAGMENT_END_FIELD)->GetTime(), end.time);
    EXPECT_EQ(InfoText().toStdString(), "from\t00:00:00,000\r\nto\t00:00:09,981\r\nkeep");
    // And Tab picks a marker: the fields show it, the stop field takes no typing.
    Key(Qt::Key_Tab);
    int32_t first = -1, second = -1;
    slider->GetSelectedMarkers(&first, &second);
    EXPECT_GE(std::max(first, second), 0);
}

TEST_F(OpenedWorkspace, TypedTimesMoveTheCursorAndTheSelectedMarker)
{
    // Typed into the position field and confirmed with Enter: the player shows the frame that
    // holds that time, and the cursor stands at its start.
    auto type = [&](int id, const char* text) {
        CSkinEditFramesEx* field = Field(id);
        QWidget* edit = WndFromHandle(field->GetEditHwnd());
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QApplication::processEvents();
        QTest::keyClick(edit, Qt::Key_Home);
        for (const char* c = text; *c; ++c)
            if (*c != ':' && *c != ',')
                QTest::keyClick(edit, *c);
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
    };
    type(IDC_POSITION_FIELD, "00:00:02,000");
    EXPECT_EQ(slider->GetCursorTime(), StartOf(49));
    EXPECT_EQ(ShownFrame(49), 49);

    // A begin marker there, selected with Tab from a frame before: the start field moves it,
    // as an undoable move.
    view->setFocus();
    Key(Qt::Key_N);
    Key(Qt::Key_Left, Qt::ControlModifier);
    Key(Qt::Key_Tab);
    int32_t first = -1, second = -1;
    slider->GetSelectedMarkers(&first, &second);
    ASSERT_EQ(std::max(first, second), 1);
    EXPECT_EQ(Field(IDC_FRAGMENT_START_FIELD)->GetTime(), StartOf(49));
    type(IDC_FRAGMENT_START_FIELD, "00:00:03,000");
    tagSLIDERMARKER m;
    ASSERT_TRUE(slider->GetMarker(1, m));
    EXPECT_EQ(m.time, StartOf(74));
    EXPECT_EQ(ShownFrame(74), 74);
    view->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_TRUE(slider->GetMarker(1, m));
    EXPECT_EQ(m.time, StartOf(49));
    view->SendMessage(WM_COMMAND, ID_EDIT_REDO, 0);
    ASSERT_TRUE(slider->GetMarker(1, m));
    EXPECT_EQ(m.time, StartOf(74));
}

TEST_F(OpenedWorkspace, VolumeSliderAndMute)
{
    auto* volume = view->findChild<CSimpleSlider*>(QString(), Qt::FindDirectChildrenOnly);
    auto* mute = qobject_cast<CSkinButton*>(view->ControlSet().Get(IDC_MUTE_BUTTON));
    ASSERT_TRUE(volume && mute);
    EXPECT_EQ(mute->GetTooltipText(), QStringLiteral("Mute"));
    // Dragged to its left end, the sound is off and the button offers Unmute.
    QTest::mousePress(volume, Qt::LeftButton, {}, QPoint(0, volume->height() / 2));
    QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(0, volume->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mute->GetTooltipText() == QStringLiteral("Unmute"); }, 10000));
    EXPECT_EQ(volume->GetPos(), 0);
    // Up again: Mute is off.
    QTest::mousePress(volume, Qt::LeftButton, {}, QPoint(volume->width() / 2, volume->height() / 2));
    QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(volume->width() / 2, volume->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mute->GetTooltipText() == QStringLiteral("Mute"); }, 10000));
    const int level = volume->GetPos();
    EXPECT_GT(level, 0);
    // The Mute button puts the slider to 0 and back to where it was.
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_EQ(volume->GetPos(), 0);
    EXPECT_EQ(mute->GetTooltipText(), QStringLiteral("Unmute"));
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_EQ(volume->GetPos(), level);
    EXPECT_EQ(mute->GetTooltipText(), QStringLiteral("Mute"));
}

TEST_F(OpenedWorkspace, TheZoomStepSliderZoomsTheTimelineAndFollowsIt)
{
    auto* steps = view->findChild<CFixedTicksSlider*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(steps, nullptr);
    // After the open it stands on the timeline's step.
    EXPECT_EQ(steps->GetCurTick(), slider->GetZoomStepIndex());
    const QImage before = view->ControlSet().SliderWindow()->grab().toImage();
    const double zoomBefore = slider->GetZoom();
    // A click on the fifth tick ("50 milliseconds") zooms the timeline to that step.
    const QRect track = steps->GetTrackRect();
    const int x = track.left() + 4 * track.width() / (steps->GetTickCount() - 1);
    QTest::mouseClick(steps, Qt::LeftButton, {}, QPoint(x, steps->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(steps->GetCurTick(), 4);
    EXPECT_EQ(slider->GetZoomStepIndex(), 4);
    EXPECT_GT(slider->GetZoom(), zoomBefore);
    EXPECT_NE(view->ControlSet().SliderWindow()->grab().toImage(), before) << "the timeline drew its zoom";
    // The cursor stands on the first picture.
    EXPECT_EQ(Field(IDC_POSITION_FIELD)->GetText().toStdString(), "00:00:00,021");
    // The frame step shows frames: the timeline and the fields switch their format.
    const int frameTick = track.left() + 3 * track.width() / (steps->GetTickCount() - 1);
    QTest::mouseClick(steps, Qt::LeftButton, {}, QPoint(frameTick, steps->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(slider->GetZoomStepIndex(), 3);
    EXPECT_EQ(Field(IDC_POSITION_FIELD)->GetText().toStdString(), "00:00:00;00");
    EXPECT_TRUE(FindMenuCommand(view->Menus().GetSubMenu(2), ID_TIME_AND_FRAMES)->isChecked());
    QTest::mouseClick(steps, Qt::LeftButton, {}, QPoint(x, steps->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(Field(IDC_POSITION_FIELD)->GetText().toStdString(), "00:00:00,021");
    // Zoom commands move the step slider with the timeline.
    view->SendMessage(WM_COMMAND, ID_ZOOM_IN, 0);
    EXPECT_EQ(steps->GetCurTick(), slider->GetZoomStepIndex());
    view->SendMessage(WM_COMMAND, ID_RESET_ZOOM, 0);  // Reset Zoom
    EXPECT_EQ(slider->GetZoom(), 1.0);
    EXPECT_EQ(steps->GetCurTick(), slider->GetZoomStepIndex());
    EXPECT_LT(steps->GetCurTick(), 4);
}

// A key-frame step that lands beyond the zoomed part of the timeline scrolls it into view, so
// the user sees where the cursor went.
TEST_F(OpenedWorkspace, AKeyFrameStepOutOfTheZoomedTimelineShowsTheCursor)
{
    auto* impl = static_cast<slider::CQVLSliderCtrl*>(slider);
    slider->SetZoomStepIndex(5);
    QApplication::processEvents();
    ASSERT_LT(impl->Model().VisibleSpan(), 10'000'000) << "key frames lie a second apart: each step leaves the view";
    const auto cursorShown = [&] {
        const QImage timeline = view->ControlSet().SliderWindow()->grab().toImage();
        for (int x = 0; x < timeline.width(); ++x)
            if (timeline.pixelColor(x, 2) == QColor(255, 212, 0))
                return true;
        return false;
    };
    ASSERT_TRUE(cursorShown());
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}) {
        const int64_t before = slider->GetCursorTime();
        Key(key);
        ASSERT_NE(slider->GetCursorTime(), before) << "the step moved the cursor";
        EXPECT_TRUE(cursorShown()) << "cursor at " << slider->GetCursorTime();
    }
}

// The label describes the opened file's one fragment the moment the open is over, from the
// container's length; once the timeline has read the file's frames it shows the end they give,
// without the user moving anything.
TEST_F(OpenedWorkspace, TheFragmentLabelIsFilledRightAfterTheOpen)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    // The label of the file open before goes with it.
    QString atOpen = QStringLiteral("unset");
    QObject scope;  // the connection ends with the test
    QObject::connect(editing, &CWorkspaceEditing::opened, &scope, [&](bool ok) {
        if (ok)
            atOpen = InfoText();
    });
    QSignalSpy opened(editing, &CWorkspaceEditing::opened);
    ASSERT_TRUE(editing->Opening().OpenMediaFile(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    ASSERT_TRUE(opened.count() > 0 || opened.wait(20000));
    ASSERT_TRUE(opened.first().at(0).toBool());
    EXPECT_TRUE(atOpen.startsWith(QStringLiteral("from\t00:00:00,000\r\nto\t"))) << atOpen.toStdString();
    const auto indexed = [&] {
        ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(slider->GetModuleConfig());
        CVariant v;
        return config && SUCCEEDED(config->GetValue(&SLP_LastKeyFrame, &v));
    };
    ASSERT_TRUE(QTest::qWaitFor(indexed, 20000));
    const QString settled = InfoText();
    // The same text a move away and back gives for this file.
    Key(Qt::Key_Right, Qt::ControlModifier);
    Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(settled, InfoText()) << "at the open: " << atOpen.toStdString();
}

// With "Collapse intervals marked as cut out" on (the shipped choice), closing a cut fragment
// takes it off the timeline: a step back from its end lands on the picture before it, a step
// on from there shows the picture after it, and its times cannot be typed over. Off, the same
// marks leave the fragment to be stepped into.
TEST_F(OpenedWorkspace, ACutFragmentClosedWithTheCollapseOptionLeavesTheTimeline)
{
    ASSERT_EQ(view->Options().Get().CollapseCutOutIntervals, 1);
    const int64_t whole = slider->GetTimelineLength();
    const struct {
        const char* what;
        int collapse;
        int afterStepBack;  // the picture a step back from the fragment's end shows
        bool collapsedMark;
        int64_t length;
    } rows[] = {{"collapsed", 1, 9, true, whole - 20 * kFrame}, {"left in place", 0, 29, false, whole}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        view->Options().UpdateSettings([&](ViewSettings& o) { o.CollapseCutOutIntervals = row.collapse; });
        view->SendMessage(WM_COMMAND, ID_CLEAR_ALL_MARKERS, 0);
        slider->SetCursorTime(0);
        for (int i = 0; i < 10; ++i)
            Key(Qt::Key_Right, Qt::ControlModifier);
        Key(Qt::Key_N);
        for (int i = 10; i < 30; ++i)
            Key(Qt::Key_Right, Qt::ControlModifier);
        Key(Qt::Key_M);
        ASSERT_EQ(slider->GetMarkerCount(), 4);
        tagSLIDERMARKER begin;
        ASSERT_TRUE(slider->GetMarker(1, begin));
        EXPECT_EQ((begin.flags & SLIDER_MARKER_COLLAPSED) != 0, row.collapsedMark);
        EXPECT_EQ(slider->GetTimelineLength(), row.length);
        Key(Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(ShownFrame(row.afterStepBack), row.afterStepBack);
        // One step on: the picture after the fragment, never one of the cut ones.
        Key(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(ShownFrame(30), 30);
        Key(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(ShownFrame(31), 31);
        if (row.collapsedMark) {
            // The cut fragment's own times are not the user's to type.
            EXPECT_TRUE(Field(IDC_FRAGMENT_START_FIELD)->IsReadOnlyMode() || Field(IDC_FRAGMENT_END_FIELD)->IsReadOnlyMode());
        }
    }
}

// A dropped marker is what the steps move; Ctrl+Tab gives the steps back to the cursor.
TEST_F(OpenedWorkspace, CtrlTabMakesTheCursorTheCurrentObjectAgain)
{
    for (int i = 0; i < 10; ++i)
        Key(Qt::Key_Right, Qt::ControlModifier);
    Key(Qt::Key_N);
    ASSERT_EQ(slider->GetMarkerCount(), 3);
    tagSLIDERMARKER marker;
    ASSERT_TRUE(slider->GetMarker(1, marker));
    ASSERT_EQ(marker.time, StartOf(10));
    // The user picks the marker up and puts it down where it was.
    auto* timeline = static_cast<slider::CSliderWidget*>(view->ControlSet().SliderWindow().data());
    const QPoint grip(timeline->XOf(marker.time) + 2, timeline->TrackRect().center().y());
    QTest::mousePress(timeline, Qt::LeftButton, {}, grip);
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, grip);
    QApplication::processEvents();
    const int64_t cursor = slider->GetCursorTime();
    Key(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(slider->GetMarker(1, marker));
    ASSERT_EQ(marker.time, StartOf(11)) << "the dropped marker steps";

    Key(Qt::Key_Tab, Qt::ControlModifier);
    Key(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(slider->GetMarker(1, marker));
    EXPECT_EQ(marker.time, StartOf(11)) << "the marker stays";
    EXPECT_GT(slider->GetCursorTime(), cursor) << "the cursor steps";
    BOOL cursorActive = FALSE;
    slider->GetCursorMode(&cursorActive);
    EXPECT_TRUE(cursorActive);
}

// In the time format with frames, the position field names the frame of the picture shown.
class OpenedInFrames : public OpenedWorkspace {
protected:
    int TimeMode() const override { return 1; }
    // The text of frame n of the fixture: its whole second and its number within that second.
    static QString TextOfFrame(int n)
    {
        const int64_t t = kFirst + n * kFrame;
        const int64_t second = t / 10000000 * 10000000;
        int inSecond = 0;
        for (int m = 0; m < n; ++m)
            inSecond += kFirst + m * kFrame >= second;
        const long long s = second / 10000000;
        return QString::asprintf("%02lld:%02lld:%02lld;%02d", s / 3600, s / 60 % 60, s % 60, inSecond);
    }
};

TEST_F(OpenedInFrames, AClickOnTheTimelineShowsTheFrameOfThePictureShown)
{
    auto* timeline = static_cast<slider::CSliderWidget*>(view->ControlSet().SliderWindow().data());
    ASSERT_NE(timeline, nullptr);
    // Clicks that land inside pictures, not on their starts: the last picture of a second too.
    for (int frame : {23, 48, 30}) {
        const int64_t inside = StartOf(frame) + kFrame / 2;
        const QPoint at(timeline->XOf(inside), timeline->TrackRect().center().y());
        QTest::mouseClick(timeline, Qt::LeftButton, {}, at);
        QApplication::processEvents();
        ASSERT_EQ(ShownFrame(frame), frame);
        EXPECT_EQ(Field(IDC_POSITION_FIELD)->GetText(), TextOfFrame(frame)) << "picture " << frame;
        EXPECT_EQ(slider->GetCursorTime(), StartOf(frame)) << "the cursor at the picture's start";
    }
}

// Past the last key frame a key-frame step goes to the end, as the timeline's index knows the
// last key frame.
TEST_F(OpenedWorkspace, AKeyFrameStepFromTheLastKeyFrameGoesToTheEnd)
{
    // The end as End shows it.
    Key(Qt::Key_End);
    const int64_t end = slider->GetCursorTime();
    ASSERT_GT(end, 9 * 10'000'000);
    Key(Qt::Key_Home);
    ASSERT_EQ(slider->GetCursorTime(), 0);
    int64_t before = -1;
    for (int i = 0; i < 20 && slider->GetCursorTime() != before; ++i) {
        before = slider->GetCursorTime();
        Key(Qt::Key_Right);
    }
    EXPECT_EQ(slider->GetCursorTime(), end);
    EXPECT_EQ(Field(IDC_POSITION_FIELD)->GetTime(), end) << "the position field shows the end";
}

// The volume as the player gets it, through a player that records what it is told.
struct VolumePlayer final : INavigationPlayer {
    std::vector<int> volumes;
    bool audio = true;
    bool Exists() override { return true; }
    void Run() override {}
    void Pause() override {}
    void Stop() override {}
    void Seek(int64_t) override {}
    int64_t GetPosition() override { return 0; }
    bool HasVideo() override { return false; }
    bool IsGraphCreated() override { return true; }
    int64_t GetPlayableLength() override { return 0; }
    void SetVolume(int level) override { volumes.push_back(level); }
    bool HasAudio() override { return audio; }
    int64_t GetFrameDuration() override { return 0; }
    void SetCallback(IMpegPlayerAdvCB*) override {}
};

class Volume : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        OpenFile();
        frames = std::make_unique<CFrameTimes>(*view->ControlSet().Slider());
        nav = std::make_unique<CViewNavigation>(view->Options(), view->Hosts().navigation, *view->ControlSet().Slider(), player, *frames);
        slider = view->findChild<CSimpleSlider*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(slider, nullptr);
    }
    void TearDown() override
    {
        nav.reset();
        ViewTest::TearDown();
    }
    VolumePlayer player;
    std::unique_ptr<CFrameTimes> frames;
    std::unique_ptr<CViewNavigation> nav;
    CSimpleSlider* slider = nullptr;
};

TEST_F(Volume, AFadeInClimbsOnATimerAndNeverBlocks)
{
    slider->SetPos(80);
    nav->ApplyVolume(true);
    // The call returns before the climb: the levels come one a timer tick.
    EXPECT_LT(player.volumes.size(), 5u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nav->IsFading(); }, 10000));
    std::vector<int> expected(81);
    for (int i = 0; i <= 80; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(player.volumes, expected);

    // Without a fade the level is set once; with Mute on, 0 at once; without sound, nothing.
    struct Row {
        const char* what;
        bool muted, audio, fade;
        std::vector<int> volumes;
    };
    const std::vector<Row> rows = {
        {"no fade", false, true, false, {80}},
        {"muted fade", true, true, true, {0}},
        {"no sound", false, false, true, {}},
    };
    for (const Row& r : rows) {
        if (nav->IsMuted() != r.muted)
            nav->OnMuteUnmute();
        slider->SetPos(r.muted ? 0 : 80);
        player.audio = r.audio;
        player.volumes.clear();
        nav->ApplyVolume(r.fade);
        QTest::qWait(150);
        EXPECT_EQ(player.volumes, r.volumes) << r.what;
    }
}

TEST_F(Volume, TheSliderSetsTheLevelAndMute)
{
    // Moves of the slider: each gives the player its level; 0 is Mute.
    for (int level : {40, 0, 65}) {
        player.volumes.clear();
        nav->UpdateVolume(level);
        EXPECT_EQ(player.volumes, std::vector<int>{level});
        EXPECT_EQ(nav->IsMuted(), level == 0) << level;
    }
    // A move while a fade climbs ends the fade at the level moved to.
    slider->SetPos(80);
    nav->ApplyVolume(true);
    nav->UpdateVolume(30);
    EXPECT_FALSE(nav->IsFading());
    player.volumes.clear();
    QTest::qWait(50);
    EXPECT_TRUE(player.volumes.empty());
}

TEST_F(Volume, ThePlayTimerTicksOnlyWhilePlaying)
{
    // The play timer is the view's own; its ticks reach the transport through the view.
    CViewNavigation transport(view->Options(), view->Hosts().navigation, *view->ControlSet().Slider(), player, *frames);
    const auto ticksAtPlayRate = [&] {
        const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(view.get());
        return std::count_if(timers.begin(), timers.end(),
                             [](const auto& t) { return t.interval == int(CViewNavigation::kPlayTickMs); });
    };
    const auto idleTicks = ticksAtPlayRate();
    transport.SetSource(10 * 10000000LL, 0);
    struct Row {
        const char* what;
        std::function<void()> gesture;
        bool playing;
    };
    const std::vector<Row> rows = {
        {"play", [&] { transport.OnPlay(); }, true},
        {"pause", [&] { transport.OnPause(); }, false},
        {"play again", [&] { transport.OnPlay(); }, true},
        {"stop", [&] { transport.OnStop(); }, false},
        {"play before another source", [&] { transport.OnPlay(); }, true},
        {"another source", [&] { transport.SetSource(5 * 10000000LL, 0); }, false},
    };
    for (const Row& r : rows) {
        r.gesture();
        EXPECT_EQ(view->HasTimer(TIMER_PLAYBACK), r.playing) << r.what;
        EXPECT_EQ(transport.IsPlaying(), r.playing) << r.what;
        EXPECT_EQ(ticksAtPlayRate(), idleTicks + (r.playing ? 1 : 0)) << r.what;
    }
    // A tick queued before the play state was reset ends the timer; other timers are not its.
    view->SetTimer(TIMER_PLAYBACK, CViewNavigation::kPlayTickMs);
    EXPECT_TRUE(transport.OnTimerTick(TIMER_PLAYBACK));
    EXPECT_FALSE(view->HasTimer(TIMER_PLAYBACK));
    view->SetTimer(TIMER_PLAYBACK, CViewNavigation::kPlayTickMs);
    EXPECT_FALSE(transport.OnTimerTick(TIMER_BACKUP));
    EXPECT_TRUE(view->HasTimer(TIMER_PLAYBACK));
    view->KillTimer(TIMER_PLAYBACK);
}

TEST_F(Volume, AnOpenedSourceWithoutPicturesNamesItsFixedSteps)
{
    player.audio = true;
    CWorkspaceTransport transport(view->Options(), view->Hosts().navigation, *view->ControlSet().Slider(), player);
    transport.SourceOpened(10 * 10000000LL, 0);
    QAction* next = FindMenuCommand(view->Menus().GetSubMenu(3), ID_NEXT_FRAME);
    QAction* back = FindMenuCommand(view->Menus().GetSubMenu(3), ID_PREV_KFRAME);
    ASSERT_TRUE(next && back);
    EXPECT_EQ(next->text().toStdString(), "25 Milliseconds Forward\tCtrl + Right");
    EXPECT_EQ(back->text().toStdString(), "1 Second Backward\tLeft");
    // The open fades the sound in from 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !transport.Navigation().IsFading(); }, 10000));
    ASSERT_FALSE(player.volumes.empty());
    EXPECT_EQ(player.volumes.front(), 0);
    EXPECT_EQ(player.volumes.back(), slider->GetPos());
}

TEST_F(OpenedWorkspace, PlayLeavesOutTheCutFragmentAndPauseShowsTheCursorFrame)
{
    // Frames 40 to 59 cut out, left on the timeline; the cursor four frames before them. It
    // starts on frame 0.
    view->Options().UpdateSettings([&](ViewSettings& o) { o.CollapseCutOutIntervals = 0; });
    for (int i = 0; i < 40; ++i)
        Key(Qt::Key_Right, Qt::ControlModifier);
    Key(Qt::Key_N);
    for (int i = 40; i < 60; ++i)
        Key(Qt::Key_Right, Qt::ControlModifier);
    Key(Qt::Key_M);
    for (int i = 60; i > 36; --i)
        Key(Qt::Key_Left, Qt::ControlModifier);
    ASSERT_EQ(slider->GetCursorTime(), StartOf(36));
    // The steps' seeks run behind the keys: the picture settles on the cursor first.
    ASSERT_EQ(ShownFrame(36), 36);
    auto shown = [&] {
        // A renderer that has shown nothing yet has no picture to read.
        CVideoRenderer* r = editing->Session().Player() ? RendererOf(*editing->Session().Player()) : nullptr;
        const QImage image = r ? r->LastFrame() : QImage();
        return image.width() >= 320 ? FrameNumberOfImage(image) : -1;
    };

    // Every picture and cursor position while it plays on past the cut fragment.
    Key(Qt::Key_Space);
    std::vector<int> pictures;
    std::vector<int64_t> cursors;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 8000 && (pictures.empty() || pictures.back() < 70)) {
        const int f = shown();
        if (f >= 0 && (pictures.empty() || pictures.back() != f))
            pictures.push_back(f);
        cursors.push_back(slider->GetCursorTime());
        QTest::qWait(5);
    }
    ASSERT_FALSE(pictures.empty());
    ASSERT_GE(pictures.back(), 70) << "it played on past the cut fragment";
    for (int f : pictures) {
        EXPECT_TRUE(f < 40 || f >= 60) << "a cut frame was shown: " << f;
    }
    for (int64_t t : cursors)
        EXPECT_TRUE(t < StartOf(40) || t >= StartOf(60)) << "the cursor stood in the cut fragment: " << t;
    // After the last kept frame before the cut, the pictures go on from its end.
    const auto after = std::find_if(pictures.begin(), pictures.end(), [](int f) { return f >= 40; });
    ASSERT_NE(after, pictures.end());
    EXPECT_GE(*after, 60) << ::testing::PrintToString(pictures);
    EXPECT_LE(*after, 61) << "the kept fragment after the cut was skipped into";

    // A step back while it plays goes to that frame of the source, not past the cut.
    const int before = int((slider->GetCursorTime() - kFirst) / kFrame);
    Key(Qt::Key_Left, Qt::ControlModifier);
    QTest::qWait(150);
    const int afterStep = shown();
    EXPECT_GE(afterStep, 60);
    EXPECT_LE(afterStep, before + 8) << "the step seeked past the kept time";

    // Pause: the preview stands on the whole source at the cursor's frame.
    Key(Qt::Key_Space);
    EXPECT_TRUE(Visible(IDC_PLAY_BUTTON));
    const int64_t paused = slider->GetCursorTime();
    const int frame = int((paused - kFirst) / kFrame);
    EXPECT_EQ(paused, StartOf(frame));
    EXPECT_GE(frame, 60);
    int last = -1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (last = shown()) == frame; }, 5000)) << last << " for " << frame;
    EXPECT_EQ(slider->GetCursorTime(), paused);
    // The source is back whole: a step backward from the cut's end shows a cut frame.
    while (slider->GetCursorTime() > StartOf(59))
        Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(slider->GetCursorTime(), StartOf(59));
    EXPECT_TRUE(QTest::qWaitFor([&] { return (last = shown()) == 59; }, 5000)) << last;

    // Play from inside the cut fragment starts at its end; a pause and a play in quick
    // succession (the source still coming back) leave it playing.
    Key(Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return (last = shown()) >= 60; }, 5000)) << last;
    Key(Qt::Key_Space);
    Key(Qt::Key_Space);
    EXPECT_TRUE(Visible(IDC_PAUSE_BUTTON));
    const int resumed = shown();
    EXPECT_TRUE(QTest::qWaitFor([&] { return (last = shown()) > resumed + 5; }, 5000)) << last << " from " << resumed;
    Key(Qt::Key_Space);
    EXPECT_TRUE(Visible(IDC_PLAY_BUTTON));
}

}  // namespace
