// The control on screen, driven as a user drives it: clicks, drags, the wheel and keys go in;
// the events the workspace gets and the pixels the user sees come out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QTemporaryDir>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>

#include "ClipText.h"
#include "EventWait.h"
#include "PopupSteps.h"
#include "Fixtures.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderControl.h"
#include "components/slider/SliderWidget.h"
#include "components/slider/SliderWorkers.h"
#include "core/ComponentFactory.h"

namespace {
// One second in the timeline's units, so the 100 * S duration given in SetUp is 100 seconds. Being
// int64_t, it also makes products such as x * 100 * S 64-bit.
constexpr int64_t S = 10000000;

// One call from the control: the number names the callback, and the value holds its marker index,
// cursor time, command id, mode or scaled zoom, or 0 where there is nothing to keep. The defaulted
// comparison lets tests match whole events and lists of them.
struct Event {
    int number;
    int64_t value;
    bool operator==(const Event&) const = default;
};
// gtest finds this operator by the argument's type and uses it to print events when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << "{" << e.number << "," << e.value << "}"; }

// Stands in for the workspace and keeps the control's calls in order of arrival. The cursor
// callbacks read the time back through ctrl, so ctrl must be set before the recorder is handed to
// Advise.
class Recorder final : public IQVLSliderEvents {
public:
    std::vector<Event> events;
    // The answer OnTimeModeSwitch gives. A test sets it to FALSE before the step that should be
    // refused.
    BOOL answerTimeMode = TRUE;
    // Stays -1 until the control reports a step mode. Clearing events does not reset it.
    int32_t stepMode = -1;
    // A plain pointer that keeps nothing alive; the fixture's ComPtr holds the control.
    IQVLSliderCtrl* ctrl = nullptr;
    // Drops the values, for tests where only the kind and order of the calls matter.
    std::vector<int> Numbers() const
    {
        std::vector<int> out;
        for (const Event& e : events)
            out.push_back(e.number);
        return out;
    }
    void OnMarkerDown(int32_t m) override { events.push_back({1, m}); }
    void OnCursorDown() override { events.push_back({2, ctrl->GetCursorTime()}); }
    void OnMarkerMoving(int32_t m) override { events.push_back({3, m}); }
    void OnCursorMoving() override { events.push_back({4, ctrl->GetCursorTime()}); }
    void OnMarkerMoved(int32_t m) override { events.push_back({5, m}); }
    void OnCursorMoved() override { events.push_back({6, ctrl->GetCursorTime()}); }
    // Kept apart: it comes with whichever gesture changes what the arrows step.
    void OnStepModeChanged(int32_t mode) override { stepMode = mode; }
    // The zoom is kept in thousandths and cut to a whole number: 1.5625 becomes 1562. Tests
    // needing the exact zoom ask the control.
    void OnZoomChanged(double zoom) override { events.push_back({8, int64_t(zoom * 1000)}); }
    // Left out of the list so that exact comparisons of events do not depend on range reports.
    void OnVisibleRangeChanged(int64_t, int64_t) override {}
    void OnViewChanged() override { events.push_back({10, 0}); }
    // Only the hint for an empty timeline has a text here; any other key gets an empty one.
    void OnGetText(const QString& key, QString& text) override
    {
        text = key == QLatin1String("drag_files_here") ? QStringLiteral("Drag file here to start") : QString();
    }
    void OnContextCommand(int32_t id) override { events.push_back({12, id}); }
    void OnContextMenuUpdate() override { events.push_back({13, 0}); }
    // Records the request first, then answers it. On consent the mode is switched right here,
    // before the callback returns, so the control already finds the new mode when it goes on.
    void OnTimeModeSwitch(uint32_t mode, BOOL, BOOL* proceed) override
    {
        events.push_back({18, mode});
        *proceed = answerTimeMode;
        if (answerTimeMode)
            ctrl->SetTimeMode(int32_t(mode));
    }
    void OnGoToMarker(int32_t m) override { events.push_back({19, m}); }
    void OnZoomStepsChanged() override { events.push_back({20, 0}); }
};

// A fresh control for each test, in a window 1000 pixels wide that shows 100 s, so one pixel is
// 0.1 s until a test zooms or changes the duration. Thumbnails and waveform start switched off.
class SliderWidgetTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, because SetUp creates the control through the
    // component factory.
    static void SetUpTestSuite() { RegisterSliderComponent(); }

    void SetUp() override
    {
        CComponentRequest request;
        request.Init(GUID_QVLComponents, CLSID_QVLOCXSlider, IID_IQVLSliderCtrl);
        IQVLSliderCtrl* raw = nullptr;
        CComponentResult result(&raw);
        ASSERT_EQ(CreateComponentObject(request, result), S_OK);
        EXPECT_EQ(result.m_strProductName, QStringLiteral("Quorvelan Timeline Slider Control"));
        ctrl = ComPtr<IQVLSliderCtrl>::Attach(raw);
        // Set before Advise, since a callback arriving earlier would go through a null pointer.
        recorder.ctrl = raw;
        ctrl->Advise(&recorder);
        ComPtr<IComponentControl> control;
        ASSERT_EQ(ctrl.As(IID_IComponentControl, control), S_OK);
        widget = control->CreateControlWindow(&parent);
        ASSERT_TRUE(widget);
        // Both rows go off before the height is asked for below, so the window fits the bare ruler
        // and track. Tests that switch a row on must set the geometry again.
        ctrl->SetThumbnailsShown(FALSE);
        ctrl->SetWaveformShown(FALSE);
        parent.resize(1000, 200);
        widget->setGeometry(0, 0, 1000, ctrl->GetRequiredHeight());
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        ctrl->SetDuration(100 * S);
        // Forgets whatever the setup itself reported, so a test sees only the events it causes.
        recorder.events.clear();
    }
    // Members are destroyed in reverse order, so the recorder goes before the control and the
    // window. Detaching it here keeps the control from calling a recorder that no longer exists.
    void TearDown() override { ctrl->Advise(nullptr); }

    // The cast is unchecked and holds only while the control's window really is a CSliderWidget.
    // It gives the tests the rectangles and XOf, so they need no fixed pixel positions.
    slider::CSliderWidget* Slider() const { return static_cast<slider::CSliderWidget*>(widget); }
    // Markers and fragments are picked at this height, while the tests move the cursor with clicks
    // on the ruler.
    int TrackY() const { return Slider()->TrackRect().center().y(); }
    int RulerY() const { return Slider()->RulerRect().center().y(); }
    // Valid only with the whole 100 s in view: x 250 of 1000 gives 25 s. After zooming or
    // scrolling the visible range has to be taken into account.
    int64_t TimeAt(int x) const { return x * 100 * S / widget->width(); }
    // Renders the whole widget on each call. Tests that look at many pixels grab one image and
    // read from that.
    QColor Pixel(int x, int y) const { return widget->grab().toImage().pixelColor(x, y); }

    QWidget parent;
    QWidget* widget = nullptr;
    ComPtr<IQVLSliderCtrl> ctrl;
    Recorder recorder;
};

TEST_F(SliderWidgetTest, AClickMovesTheCursorAndReportsPressAndRelease)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(250, RulerY()));
    // A click without movement gives the press and the release, with no moving event between them.
    EXPECT_EQ(recorder.Numbers(), (std::vector<int> {2, 6}));
    // The tolerance of 0.2 s is two pixels at this scale.
    EXPECT_NEAR(double(ctrl->GetCursorTime()), double(TimeAt(250)), double(S) / 5);
    BOOL cursorMode = FALSE;
    ctrl->GetCursorMode(&cursorMode);
    EXPECT_TRUE(cursorMode);
    EXPECT_EQ(recorder.stepMode, 0);
    // The cursor is drawn where it now is.
    const QColor c = Pixel(Slider()->XOf(ctrl->GetCursorTime()), Slider()->TrackRect().bottom() - 1);
    // High red and green with little blue means the cursor's yellow; the limits leave room for
    // blending.
    EXPECT_GT(c.red(), 200);
    EXPECT_GT(c.green(), 180);
    EXPECT_LT(c.blue(), 80);
}

TEST_F(SliderWidgetTest, DraggingTheCursorReportsEachMoveAndClampsAtTheEnd)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(100, RulerY()));
    QTest::mouseMove(widget, QPoint(300, RulerY()));
    // Far outside the 1000-pixel window, so the time must stop at the end of the timeline instead
    // of becoming 500 s.
    QTest::mouseMove(widget, QPoint(5000, RulerY()));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(5000, RulerY()));
    // How many moves are reported is left open. Only the first and last events are fixed, with at
    // least one more between them.
    ASSERT_GE(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events.front().number, 2);
    EXPECT_EQ(recorder.events.back(), (Event {6, 100 * S}));
    EXPECT_EQ(ctrl->GetCursorTime(), 100 * S);
}

TEST_F(SliderWidgetTest, DraggingAMarkerReportsDownMovingDroppedAndKeepsTheUndoPosition)
{
    // The id stays with the marker while its index follows its place in time. The marker at 30 s
    // gets index 1 because the start of the timeline counts as marker 0.
    const int64_t id = ctrl->AddMarker(30 * S);
    ctrl->AddMarker(60 * S);
    const int x = Slider()->XOf(30 * S);
    // Pressed two pixels beside the marker, which must still catch it.
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(x + 2, TrackY()));
    QTest::mouseMove(widget, QPoint(Slider()->XOf(80 * S), TrackY()));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(Slider()->XOf(80 * S), TrackY()));
    // Passing the marker at 60 s changes the dragged marker's index from 1 to 2.
    EXPECT_EQ(recorder.events.front(), (Event {1, 1}));
    EXPECT_EQ(recorder.events.back(), (Event {5, 2}));
    EXPECT_EQ(ctrl->FindMarkerById(id), 2);
    tagSLIDERMARKER m;
    ASSERT_TRUE(ctrl->GetMarker(2, m));
    EXPECT_NEAR(double(m.time), double(80 * S), double(S) / 5);
    // The drag keeps the position the marker had before it, here 30 s, not a point passed on the
    // way.
    EXPECT_EQ(m.prevTime, 30 * S);
    EXPECT_EQ(m.selected, 1);
    EXPECT_EQ(recorder.stepMode, 1);
    int32_t index = -1, kind = 0;
    // The pair is the index and the kind of the current object: kind 1 is a marker, and a fragment
    // gives 2 in the next test.
    ctrl->GetCurrentObject(&index, &kind);
    EXPECT_EQ(std::make_pair(index, kind), std::make_pair(2, 1));
    // A double click on it goes there.
    recorder.events.clear();
    // A double click also sends ordinary presses and releases, so only the last event is checked.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, QPoint(Slider()->XOf(m.time), TrackY()));
    EXPECT_EQ(recorder.events.back(), (Event {19, 2}));
    EXPECT_EQ(ctrl->GetCursorTime(), m.time);
}

TEST_F(SliderWidgetTest, KeptAndCutFragmentsLookDifferentAndAClickSelectsOne)
{
    // One marker at 50 s splits the timeline into intervals 0 and 1, and cutting interval 1
    // removes the second half.
    ctrl->AddMarker(50 * S);
    ctrl->CutInterval(1);
    const QColor kept = Pixel(Slider()->XOf(25 * S), TrackY() + 6);
    const QColor cut = Pixel(Slider()->XOf(75 * S), TrackY() + 6);
    // Compares the channels with each other instead of with exact colours, so a change of shade
    // does not fail the test as long as kept stays greenish and cut reddish.
    EXPECT_GT(kept.green(), kept.red());
    EXPECT_GT(cut.red(), cut.green());
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(Slider()->XOf(75 * S), TrackY()));
    int32_t index = -1, kind = 0, a = -1, b = -1;
    ctrl->GetCurrentObject(&index, &kind);
    // The fragment cut above as interval 1 is reported as object 2 of kind 2. The markers at its
    // ends are 1 and 2, the last being the end of the timeline.
    EXPECT_EQ(std::make_pair(index, kind), std::make_pair(2, 2));
    ctrl->GetSelectedMarkers(&a, &b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(1, 2));
    tagSLIDERINTERVAL current;
    ctrl->GetCurrentInterval(current);
    EXPECT_EQ(current.kept, 0);
    EXPECT_EQ(current.start, 50 * S);
}

TEST_F(SliderWidgetTest, TheWheelZoomsAboutTheMouseAndShiftWheelScrolls)
{
    const int x = 700;
    // Taken before the wheel turns, because TimeAt assumes the whole timeline is visible.
    const int64_t under = TimeAt(x);
    // A delta of 240 is two wheel notches of 120. Each multiplies the zoom by 1.25, which gives
    // 1.5625.
    QWheelEvent wheel(QPointF(x, TrackY()), widget->mapToGlobal(QPointF(x, TrackY())), {}, {0, 240}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events.back().number, 8);
    EXPECT_NEAR(ctrl->GetZoom(), 1.5625, 1e-9);
    tagSLIDERVIEWSTATE view;
    ctrl->GetViewState(view);
    const double span = view.visibleEnd - double(view.visibleStart);
    // Works out the time under the mouse after zooming. 100 s at zoom 1.5625 leaves 64 s visible,
    // so for 70 s to stay at x 700 the view must start near 25.2 s.
    EXPECT_NEAR(view.visibleStart + span * x / widget->width(), double(under), double(S) / 5);
    QWheelEvent scroll(QPointF(x, TrackY()), widget->mapToGlobal(QPointF(x, TrackY())), {}, {0, -120}, Qt::NoButton,
                       Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &scroll);
    tagSLIDERVIEWSTATE after;
    ctrl->GetViewState(after);
    // A notch towards the user with Shift moves the view later in time and leaves the zoom alone.
    EXPECT_GT(after.visibleStart, view.visibleStart);
    EXPECT_NEAR(ctrl->GetZoom(), 1.5625, 1e-9);
}

TEST_F(SliderWidgetTest, KeysStepTheCursorJumpToTheEndsAndZoom)
{
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Right);
    // From time 0 one arrow step is the time of one pixel: 100 s over 1000 pixels is 0.1 s.
    EXPECT_EQ(recorder.events.back(), (Event {6, 100 * S / widget->width()}));
    QTest::keyClick(widget, Qt::Key_End);
    EXPECT_EQ(ctrl->GetCursorTime(), 100 * S);
    QTest::keyClick(widget, Qt::Key_Home);
    EXPECT_EQ(ctrl->GetCursorTime(), 0);
    QTest::keyClick(widget, Qt::Key_Plus);
    EXPECT_EQ(ctrl->GetZoomStepIndex(), 1);
    EXPECT_EQ(recorder.events.back().number, 8);
    QTest::keyClick(widget, Qt::Key_Minus);
    EXPECT_EQ(ctrl->GetZoomStepIndex(), 0);
}

TEST_F(SliderWidgetTest, AZoomStepNeedingFramesAsksAndARefusalCancelsIt)
{
    ctrl->SetTimeMode(0);
    recorder.answerTimeMode = FALSE;
    // Step 3 needs time mode 1, so the control asks before it changes anything. After the refusal
    // both the step and the mode must be as they were.
    ctrl->SetZoomStepIndex(3);  // frame mode
    EXPECT_EQ(recorder.events.back(), (Event {18, 1}));
    EXPECT_EQ(ctrl->GetZoomStepIndex(), 0);
    EXPECT_EQ(ctrl->GetTimeMode(), 0);
    recorder.answerTimeMode = TRUE;
    // The same step with consent: the recorder sets the mode inside the callback, and the control
    // then completes the zoom.
    ctrl->SetZoomStepIndex(3);
    EXPECT_EQ(ctrl->GetZoomStepIndex(), 3);
    EXPECT_EQ(ctrl->GetTimeMode(), 1);
    // Steps that take any format ask nothing.
    recorder.events.clear();
    ctrl->SetZoomStepIndex(1);
    EXPECT_EQ(recorder.Numbers(), (std::vector<int> {8}));
}

TEST_F(SliderWidgetTest, TheRowSwitchesReportTheViewChangeAndTheHeight)
{
    ctrl->SetThumbnailsShown(FALSE);
    // The height without the thumbnail row, the base for the difference checked after the click.
    const int32_t low = ctrl->GetRequiredHeight();
    QTest::mouseClick(widget, Qt::LeftButton, {}, Slider()->ThumbToggleRect().center());
    EXPECT_EQ(recorder.Numbers(), (std::vector<int> {10}));
    EXPECT_TRUE(ctrl->GetThumbnailsShown());
    EXPECT_EQ(ctrl->GetRequiredHeight(), low + slider::CSliderWidget::kThumbRowHeight);
    // Unavailable rows cannot be switched on.
    ctrl->SetWaveformAvailable(FALSE);
    QTest::mouseClick(widget, Qt::LeftButton, {}, Slider()->WaveToggleRect().center());
    // The list still holds only the earlier view change, so neither making the row unavailable nor
    // clicking its switch reported anything.
    EXPECT_EQ(recorder.Numbers(), (std::vector<int> {10}));
}

TEST_F(SliderWidgetTest, TheContextMenuIsUpdatedFirstAndReportsTheChosenCommand)
{
    QMenu menu;
    // The number stored in an action's data is the id that comes back in OnContextCommand.
    menu.addAction(QStringLiteral("Remove Marker(s)"))->setData(32783);
    menu.addAction(QStringLiteral("Add Begin Marker"))->setData(33048);
    ctrl->SetContextMenu(&menu);
    // The user goes down to the second item and takes it.
    PopupSteps steps({{[] { return QApplication::activePopupWidget() != nullptr; },
                       [] {
                           QWidget* popup = QApplication::activePopupWidget();
                           // A menu just opened has no item chosen, so the first Down takes the
                           // first action and the second Down reaches the second.
                           QTest::keyClick(popup, Qt::Key_Down);
                           QTest::keyClick(popup, Qt::Key_Down);
                           QTest::keyClick(popup, Qt::Key_Return);
                       }}});
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, TrackY()), widget->mapToGlobal(QPoint(300, TrackY())));
    // Returns only after the menu has closed, which is why the key steps are prepared beforehand
    // and the results can be checked straight away.
    QApplication::sendEvent(widget, &event);
    EXPECT_TRUE(steps.Done()) << "the menu was not shown";
    // The update comes first, which gives the workspace the chance to adjust the menu before the
    // user sees it.
    EXPECT_EQ(recorder.events, (std::vector<Event> {{13, 0}, {12, 33048}}));
}

TEST_F(SliderWidgetTest, ThumbnailsAndTheWaveformArriveFromTheSourceAndGoWithIt)
{
    VANTOREL_REQUIRE_FIXTURE("ts_h264_aac.ts");
    tagSLIDERSOURCEINFO info;
    info.sourceName = FixturePath("ts_h264_aac.ts");
    ctrl->SetThumbnailsShown(TRUE);
    ctrl->SetWaveformShown(TRUE);
    // The required height has grown with the two rows, so the window is resized to have room for
    // them.
    widget->setGeometry(0, 0, 1000, ctrl->GetRequiredHeight());
    ctrl->Reset(&info);
    ctrl->SetDuration(10 * S);
    // The background state, thumbnails and peaks are read from the implementation class.
    auto* impl = static_cast<slider::CQVLSliderCtrl*>(ctrl.Get());
    // Pictures and peaks are made in the background, so nothing is grabbed until that work has
    // ended.
    ASSERT_TRUE(WaitForEvents([&] { return !impl->HasBackgroundWork(); }, 20000));
    const QImage shown = widget->grab().toImage();
    // Pictures: the fixture's black and white frame-number blocks, not the empty places' grey.
    const QRect thumbs = Slider()->ThumbRect();
    int black = 0, white = 0;
    // With 10 s across 1000 pixels these columns cover the first 2 s. Each one counts as black,
    // white or neither.
    for (int x = 0; x < 200; ++x) {
        const int l = shown.pixelColor(x, thumbs.top() + 8).lightness();
        black += l < 30;
        white += l > 220;
    }
    EXPECT_GT(black, 10);
    EXPECT_GT(white, 10);
    // The tone's waveform across the whole row.
    const QRect wave = Slider()->WaveRect();
    int blue = 0;
    for (int x = 0; x < widget->width(); x += 10) {
        const QColor c = shown.pixelColor(x, wave.center().y());
        blue += c.blue() > 200 && c.red() < 140;
    }
    // Every tenth column gives 100 samples, of which at least 96 must be blue, so a few gaps are
    // tolerated.
    EXPECT_GT(blue, widget->width() / 10 - 5);
    EXPECT_TRUE(impl->ThumbnailFor(5 * S));
    // A new file leaves nothing of the old one on screen.
    ctrl->Reset(nullptr);
    EXPECT_FALSE(impl->ThumbnailFor(5 * S));
    // A peak of -1 means nothing is known for that range, unlike a silent 0.
    EXPECT_EQ(impl->PeakAt(0, S), -1);
}

// Every file of a joined timeline shows its own sound, not only the first one.
TEST_F(SliderWidgetTest, TheWaveformCoversEverySourceOfTheTimeline)
{
    VANTOREL_REQUIRE_FIXTURE("ts_h264_aac.ts");
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac.mkv");
    const QString first = FixturePath("ts_h264_aac.ts"), second = FixturePath("mkv_h264_aac.mkv");
    tagSLIDERSOURCEINFO info;
    info.sourceName = first;
    ctrl->SetWaveformShown(TRUE);
    widget->setGeometry(0, 0, 1000, ctrl->GetRequiredHeight());
    ctrl->Reset(&info);
    // 3 s of the first file, then 2 s of the second: the second starts at x 600.
    ASSERT_TRUE(ctrl->SetTimelineXml(ClipsText({{first, 0, 3 * S}, {second, 0, 2 * S}}), FALSE));
    auto* impl = static_cast<slider::CQVLSliderCtrl*>(ctrl.Get());
    ASSERT_TRUE(WaitForEvents([&] { return !impl->HasBackgroundWork(); }, 20000));
    const QImage shown = widget->grab().toImage();
    const QRect wave = Slider()->WaveRect();
    // Counts the blue samples along the middle of the waveform, one every ten pixels from the
    // first bound up to but not including the second.
    const auto blueColumns = [&](int from, int to) {
        int blue = 0;
        for (int x = from; x < to; x += 10) {
            const QColor c = shown.pixelColor(x, wave.center().y());
            blue += c.blue() > 200 && c.red() < 140;
        }
        return blue;
    };
    // The ranges stay 10 pixels clear of the join and the window's edges. They give 58 samples for
    // the first file and 38 for the second, and more than 50 and 32 must be blue.
    EXPECT_GT(blueColumns(10, 590), 50) << "the first file's sound";
    EXPECT_GT(blueColumns(610, 990), 32) << "the second file's sound";
}

// With a log folder given, what the timeline cannot read is written there with the file and the
// reason; without one nothing is written anywhere.
TEST_F(SliderWidgetTest, UnreadableSourcesAreLoggedOnlyWhileALogFolderIsGiven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = dir.filePath(QStringLiteral("broken.mp4"));
    {
        // The block ends the file's life here, so the content is flushed and closed before the
        // control opens it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The name promises a video but the content is only a repeated letter, so reading must
        // fail.
        f.write(QByteArray(4096, 'x'));
    }
    // Only a path: the test does not create this folder, yet expects the log to be in it.
    const QString logs = dir.filePath(QStringLiteral("logs"));
    auto* impl = static_cast<slider::CQVLSliderCtrl*>(ctrl.Get());
    // Shows a source and waits for the background work to end. True means only that the work
    // finished, not that the source could be read, so a broken file gives true as well.
    const auto open = [&](const QString& path) {
        tagSLIDERSOURCEINFO info;
        info.sourceName = path;
        ctrl->SetWaveformShown(TRUE);
        ctrl->Reset(&info);
        return WaitForEvents([&] { return !impl->HasBackgroundWork(); }, 20000);
    };
    ctrl->SetLogFolder(logs);
    ASSERT_TRUE(open(broken));
    QFile log(logs + QStringLiteral("/QVL_OCXSlider.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "the log is in the folder given";
    const QString text = QString::fromLatin1(log.readAll());
    log.close();
    // Both the indexing and the waveform reading report their failure, each under its own heading.
    EXPECT_TRUE(text.contains(QStringLiteral("Timeline index: ")) && text.contains(broken)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Waveform: "))) << text.toStdString();

    ctrl->SetLogFolder(QString());
    // Measured before the second source is opened; an unchanged size afterwards shows that nothing
    // was appended.
    const qint64 size = QFileInfo(log.fileName()).size();
    ASSERT_TRUE(open(dir.filePath(QStringLiteral("missing.mp4"))));
    EXPECT_EQ(QFileInfo(log.fileName()).size(), size) << "logging is off";
}

TEST_F(SliderWidgetTest, AnEmptyTimelineShowsTheProgramsText)
{
    ctrl->Reset(nullptr);
    ctrl->TextsChanged();
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(300, TrackY()));
    // With no timeline a click on the track has nothing to act on, and neither it nor the reset
    // may report anything.
    EXPECT_TRUE(recorder.events.empty());
    // Some text pixels in the middle, none of a fragment.
    const QImage image = widget->grab().toImage();
    // Counts light pixels below the ruler in the middle 400 columns, where the text supplied by
    // the recorder should be.
    int bright = 0;
    for (int x = 300; x < 700; ++x)
        for (int y = slider::CSliderWidget::kRulerHeight; y < image.height(); ++y)
            bright += image.pixelColor(x, y).lightness() > 120;
    EXPECT_GT(bright, 20);
}

} // namespace

namespace {

// The peaks file of a folder; empty when there is none or several.
QString OnlyPeaksFile(const QTemporaryDir& dir)
{
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.peaks")}, QDir::Files);
    // Several files give an empty name too, so a caller that gets a name also knows that exactly
    // one file was kept.
    return files.size() == 1 ? dir.filePath(files.front()) : QString();
}

} // namespace

// The waveform's peaks of a source are kept in the peaks folder: the next time the source is
// shown they come from there, and a damaged file is made anew.
TEST_F(SliderWidgetTest, ThePeaksAreKeptInThePeaksFolderAndTakenFromThereNextTime)
{
    VANTOREL_REQUIRE_FIXTURE("ts_h264_aac.ts");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto* impl = static_cast<slider::CQVLSliderCtrl*>(ctrl.Get());
    tagSLIDERSOURCEINFO info;
    info.sourceName = FixturePath("ts_h264_aac.ts");
    ctrl->SetPeaksFolder(folder.path());
    ctrl->SetWaveformShown(TRUE);
    // The empty Reset first drops the peaks held for the source, so each showing has to get them
    // again, from the folder or from the source itself.
    const auto show = [&] {
        ctrl->Reset(nullptr);
        ctrl->Reset(&info);
        ctrl->SetDuration(10 * S);
        return WaitForEvents([&] { return !impl->HasBackgroundWork(); }, 20000);
    };
    ASSERT_TRUE(show());
    const int32_t made = impl->PeakAt(S, 2 * S);
    ASSERT_GT(made, 20) << "the tone";
    const QString kept = OnlyPeaksFile(folder);
    ASSERT_FALSE(kept.isEmpty());
    std::vector<uint8_t> peaks;
    ASSERT_TRUE(slider::ReadPeaksFile(kept, &peaks));
    // There is one byte per bin of kPeakBin, so this asks for more than 9 of the 10 seconds.
    EXPECT_GT(peaks.size(), size_t(9 * S / slider::kPeakBin));

    // Marked peaks in the kept file are what the next showing draws.
    std::vector<uint8_t> marked(peaks.size(), 3);
    // The value 3 lies below the 20 that the real tone exceeds, so finding it later proves the
    // peaks came from this file. The count stays the same as in the file it replaces.
    ASSERT_TRUE(slider::WritePeaksFile(kept, marked));
    ASSERT_TRUE(show());
    EXPECT_EQ(impl->PeakAt(S, 2 * S), 3);

    // A damaged file is not read: the peaks are made again and kept whole.
    QFile damaged(kept);
    // ReadWrite keeps the existing content, where WriteOnly alone would empty the file.
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    // Cuts the last seven bytes off, so the file no longer holds all it should.
    ASSERT_TRUE(damaged.resize(damaged.size() - 7));
    damaged.close();
    ASSERT_TRUE(show());
    // The tone's own value is back instead of the marked 3, so the shortened file was not used.
    EXPECT_EQ(impl->PeakAt(S, 2 * S), made);
    ASSERT_TRUE(slider::ReadPeaksFile(kept, &peaks));
    // The file was also written again in full, with as many peaks as before the damage.
    EXPECT_EQ(peaks.size(), marked.size());

    // Another audio stream of the same file is kept apart.
    EXPECT_NE(slider::PeaksFilePath(folder.path(), info.sourceName, 1), kept);
    EXPECT_TRUE(slider::PeaksFilePath(QString(), info.sourceName, 0).isEmpty()) << "no folder, nothing kept";
}
