/*
 * Drives skinned sliders and scroll bars with synthetic mouse events and checks the positions,
 * geometry, painted pixels and scroll messages that result. Each test builds its controls under
 * the fixture's RecordingWnd, which keeps the messages it receives so that Of() can return those
 * of one kind. The slider and bar factories load bitmaps first, because the geometry under test
 * comes from both the rectangle and the skin. The last tests attach skinned bars to real lists and
 * check that scrolling travels both ways between bar and list.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QApplication>
#include <QTest>
#include <functional>
#include <QScreen>
#include <QPalette>

#include "ControlTestUtil.h"
#include "SkinnedListBar.h"
#include "controls/BitmapPainter.h"
#include "controls/SkinListCtrl.h"
#include "controls/SkinScrollBar.h"
#include "controls/SkinScrollListWnd.h"
#include "controls/SkinSliders.h"
#include "resources/BitmapResources.h"
#include "resources/BitmapResourcesFrames.h"

namespace {

// A slider whose track is `track` pixels wide (the thumb strip of 4 x 14 moves it in by 7).
template <class Slider>
std::unique_ptr<Slider> MakeSlider(CWnd* parent, int track)
{
    auto s = std::make_unique<Slider>(parent);
    // The control is 14 pixels wider than the track, 7 on each side: a track of 400 gives a
    // control 414 wide. A track of -10 still gives a width of 4, which the degenerate cases use.
    s->Create(parent, QRect(0, 0, track + 2 * (56 / 8), kSliderChannelHeight), 0xFFFF);
    CBitmap channel, thumb;
    LoadSkinBitmap(IDB_STEP_CHANNEL, &channel);
    LoadSkinBitmap(IDB_STEP_THUMB, &thumb);
    s->SetSliderBitmaps(&channel, kSliderCapWidth, kSliderTrackWidth, kSliderTrackWidth, kSliderCapWidth);
    s->SetThumbBitmap(&thumb);
    return s;
}

// Controls that a test holds as locals are destroyed before this fixture, so they leave the parent
// while it still exists.
class SliderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Wide enough for the widest control built here, the 414 pixel slider, and tall enough for
        // the 200 pixel bars.
        parent.resize(600, 200);
        parent.show();
    }
    RecordingWnd parent;
};

// Labels are powers of two: n = 5 gives 1x, 2x, 4x, 8x, 16x. The shift is on an int, so n has to
// stay small; n = 0 gives an empty list.
std::vector<QString> Labels(int n)
{
    std::vector<QString> out;
    for (int i = 0; i < n; ++i)
        out.push_back(QStringLiteral("%1x").arg(1 << i));
    return out;
}

} // namespace

TEST_F(SliderFixture, FixedTicksSnapAClickToTheNearestTickAndSendTheCodes)
{
    auto s = MakeSlider<CFixedTicksSlider>(&parent, 400);
    // Five ticks over 400 pixels lie 100 apart, and over the positions 0 to 100 they lie 25 apart.
    s->SetTicks(Labels(5));
    const int left = s->GetTrackRect().left();
    // 70 is past the midpoint (50) between ticks 0 and 1, so the click goes to tick 1: position
    // 25, label 2x.
    Press(s.get(), QPoint(left + 70, 10));
    EXPECT_EQ(s->GetCurTick(), 1);
    EXPECT_EQ(s->GetPos(), 25);
    EXPECT_EQ(s->GetTooltipText(), QStringLiteral("2x"));
    // 49 is just short of the midpoint, so the drag falls back to tick 0. The previous position
    // stays the one from before the press, not the 25 in between.
    Move(s.get(), QPoint(left + 49, 10), Qt::LeftButton);
    EXPECT_EQ(s->GetCurTick(), 0);
    EXPECT_EQ(s->GetPrevPos(), 0) << "the position before the press";
    Release(s.get(), QPoint(left + 49, 10));
    // No event loop runs before this read, so only messages sent directly can be counted. Press
    // and move give one each, and the release adds none.
    const auto scrolls = parent.Of(WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), 2u) << "sent, so already there";
    EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_THUMBPOSITION);
    EXPECT_EQ(HIWORD(scrolls[0].wParam), 25);
    EXPECT_EQ(LOWORD(scrolls[1].wParam), SB_THUMBTRACK);
    EXPECT_EQ(scrolls[1].lParam, HwndToLParam(s->GetSafeHwnd()));
}

TEST_F(SliderFixture, SetPosByTickOutsideTheTicksChangesNothing)
{
    auto s = MakeSlider<CFixedTicksSlider>(&parent, 400);
    s->SetTicks(Labels(5));
    // Tick 3 of 5 is position 3 * 100 / 4 = 75. An accepted tick returns something other than 0,
    // so the return value has to be compared with 5 to notice a refusal.
    EXPECT_NE(s->SetPosByTick(3), 0);
    EXPECT_EQ(s->GetPos(), 75);
    // One below the first tick and one above the last (4) both return 5 and leave the position at
    // 75.
    EXPECT_EQ(s->SetPosByTick(-1), 5);
    EXPECT_EQ(s->SetPosByTick(5), 5);
    EXPECT_EQ(s->GetPos(), 75);
}

// One tick, no width, no range: never a division by zero, never a NaN turned into a position.
TEST_F(SliderFixture, DegenerateTicksWidthsAndRangesGiveDefinedPositions)
{
    struct Row {
        int ticks;
        int track;
    };
    // The rows cover a single tick (no interval to divide by), no ticks, a track of no width and
    // one of negative width, and a single tick on no width.
    for (const Row& row : std::vector<Row>{{1, 400}, {0, 400}, {5, 0}, {5, -10}, {1, 0}}) {
        auto s = MakeSlider<CFixedTicksSlider>(&parent, row.track);
        s->SetTicks(Labels(row.ticks));
        // With no ticks there is no tick 0 to go to, so this step is left out for that row.
        if (row.ticks > 0) {
            s->SetPosByTick(0);
            EXPECT_EQ(s->GetPos(), 0) << row.ticks << " ticks, track " << row.track;
        }
        // 40 lies between ticks, and for some rows there is no scale to place it on. The position
        // has to stay within 0 to 100 and the current tick has to read 0.
        s->SetPos(40);
        EXPECT_GE(s->GetPos(), 0);
        EXPECT_LE(s->GetPos(), 100);
        EXPECT_EQ(s->GetCurTick(), 0);
        // x = 3 is the last pixel of the narrowest control, which is 4 wide, so the press lands
        // inside the control in each row.
        Press(s.get(), QPoint(3, 5));
        Release(s.get(), QPoint(3, 5));
        EXPECT_GE(s->GetPos(), 0);
        EXPECT_LE(s->GetPos(), 100);
        (void)s->grab();
    }
    CSimpleSliderMediaLibraryPlayer seek(&parent);
    seek.Create(&parent, QRect(0, 0, 200, kSeekChannelHeight), 0);
    // An empty range makes position / range undefined, so a click three quarters along may give 0
    // or 1 but nothing outside that.
    seek.SetRange(0);
    Press(&seek, QPoint(150, 5));
    EXPECT_GE(seek.GetPos(), 0);
    EXPECT_LE(seek.GetPos(), 1);
}

TEST_F(SliderFixture, ClicksBeyondTheTrackClampAndSimpleSliderPosts)
{
    auto s = MakeSlider<CSimpleSlider>(&parent, 200);
    // x = 0 is in the margin left of the track, so the position clamps to 0 instead of going
    // negative.
    Press(s.get(), QPoint(0, 5));
    EXPECT_EQ(s->GetPos(), 0);
    EXPECT_TRUE(parent.Of(WM_HSCROLL).empty()) << "posted, not sent";
    // Posted messages reach the parent only when the event loop runs, so the same query gives none
    // before this line and one after it.
    QCoreApplication::processEvents();
    ASSERT_EQ(parent.Of(WM_HSCROLL).size(), 1u);
    // The last pixel of the control lies in the right margin, beyond the track's end, and clamps
    // to 100.
    Move(s.get(), QPoint(s->width() - 1, 5), Qt::LeftButton);
    EXPECT_EQ(s->GetPos(), 100);
    EXPECT_EQ(s->GetTooltipText(), QStringLiteral("100%"));
    Release(s.get(), QPoint(s->width() - 1, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(LOWORD(parent.Of(WM_HSCROLL).back().wParam), SB_THUMBTRACK);
}

// Both sliders' tips wake after 100 ms of rest, the delay Qt reads from the slider's own style;
// a widget beside them keeps the application's.
TEST_F(SliderFixture, SliderTipsWakeAfterAHundredMilliseconds)
{
    auto ticks = MakeSlider<CFixedTicksSlider>(&parent, 200);
    auto simple = MakeSlider<CSimpleSlider>(&parent, 200);
    QWidget other(&parent);
    // The casts bring the two slider types to one pointer type, which the braced list needs. The
    // hint is asked with the widget passed in, as a style may answer differently for each widget.
    for (QWidget* w : {static_cast<QWidget*>(ticks.get()), static_cast<QWidget*>(simple.get())})
        EXPECT_EQ(w->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, w), 100) << w->metaObject()->className();
    // Compared with the application style's own answer and not with a fixed number, since the
    // default delay depends on the platform's style.
    EXPECT_EQ(other.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &other),
              QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &other));
    EXPECT_FALSE(simple->toolTip().isEmpty()) << "the tip itself is still there";
}

TEST_F(SliderFixture, LibrarySliderKeepsTheExact64BitPosition)
{
    CSimpleSliderMediaLibraryPlayer seek(&parent);
    seek.Create(&parent, QRect(0, 0, 400, kSeekChannelHeight), 0);
    // A range far above 32 bits: a position that passed through an int would be cut off.
    seek.SetRange(40'000'000'000LL);
    Press(&seek, QPoint(10, 5));
    Move(&seek, QPoint(300, 5), Qt::LeftButton);
    // The bar is 400 wide and x = 300 is three quarters along it: 40,000,000,000 * 300 / 400 =
    // 30,000,000,000. The second check confirms that this exceeds 2^31, so the case really needs
    // 64 bits.
    EXPECT_EQ(seek.GetPos(), 30'000'000'000LL);
    EXPECT_GT(seek.GetPos(), int64_t{1} << 31);
}

// The preview's seek bar lies over the bottom of the picture: the picture shows through it,
// not hidden under an opaque bar.
TEST_F(SliderFixture, ThePictureUnderTheLibrarySliderShowsThroughIt)
{
    // A plain green widget stands in for the video, so whatever green is left under the bar can be
    // measured.
    QWidget picture(&parent);
    picture.setGeometry(0, 0, 200, 60);
    picture.setAutoFillBackground(true);
    picture.setPalette(QPalette(QColor(0, 255, 0)));
    picture.show();
    CSimpleSliderMediaLibraryPlayer seek(&parent);
    seek.Create(&parent, QRect(0, 60 - kSeekChannelHeight, 200, kSeekChannelHeight), 0);
    // Auto-hide has to be off, or the bar could be gone by the time the window is grabbed.
    seek.SetAutoHide(false);
    seek.show();
    // Puts the bar above its sibling, the picture.
    seek.raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Repaints at once, without waiting for the event loop, so that the grab below sees the
    // finished window.
    parent.repaint();
    // What the window shows, as composed on the screen.
    const QImage shown = parent.screen()->grabWindow(parent.winId(), 0, 0, 200, 60).toImage();
    // Where the bar draws its own track, the green picture still mixes in.
    const QColor under = shown.pixelColor(100, 60 - kSeekChannelHeight / 2);
    // An opaque bar would leave little green, and a bar that was not drawn would leave pure green.
    // The two checks together exclude both.
    EXPECT_GT(under.green(), 60) << under.name().toStdString();
    EXPECT_NE(under, QColor(0, 255, 0)) << "the bar is drawn";
}

TEST_F(SliderFixture, LibrarySliderHidesItselfUnlessAutoHideIsOff)
{
    for (const bool autoHide : {true, false}) {
        CSimpleSliderMediaLibraryPlayer seek(&parent);
        seek.Create(&parent, QRect(0, 0, 200, kSeekChannelHeight), 0);
        seek.SetAutoHide(autoHide);
        seek.StartAutoHideTimer();
        // The wait has to outlast the auto-hide delay. With auto-hide off the same wait must leave
        // the bar visible, although the timer was started as well.
        QTest::qWait(60);
        EXPECT_EQ(seek.isVisible(), !autoHide);
    }
}

TEST_F(SliderFixture, TickMarksAreDrawnAtEveryTick)
{
    auto s = MakeSlider<CFixedTicksSlider>(&parent, 400);
    s->SetTicks(Labels(5));
    const std::vector<int> ticks = s->TickColumns();
    ASSERT_EQ(ticks.size(), 5u);
    // 400 pixels divided by the 4 gaps between 5 ticks.
    EXPECT_EQ(ticks[1] - ticks[0], 100);
    const QImage img = s->grab().toImage();
    // Top of a 14 pixel high thumb centred in the track. The marks are read one row above it,
    // where the thumb at tick 0 does not cover them.
    const int y0 = s->GetTrackRect().height() / 2 - 14 / 2;
    for (int x : ticks)
        EXPECT_EQ(img.pixelColor(x, y0 - 1), QColor(0x21, 0x21, 0x21)) << x;
}

TEST_F(SliderFixture, DisabledSliderDrawsTheDisabledThumbFrame)
{
    auto s = MakeSlider<CSimpleSlider>(&parent, 200);
    s->SetPos(50);
    s->EnableWindow(FALSE);
    (void)s->grab();
    // The state belongs to the last paint, so the grab above has to come first.
    EXPECT_EQ(s->GetLastThumbState(), 3);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Builds a vertical bar, 16 pixels wide and `length` tall, with its skin and scroll range set. The
// tests derive their numbers from this 16 pixel cell.
std::unique_ptr<CSkinScrollBar> MakeBar(CWnd* parent, int length, int min, int max, UINT page, int pos)
{
    auto bar = std::make_unique<CSkinScrollBar>(true, parent);
    bar->Create(parent, QRect(0, 0, 16, length), 101);
    CBitmap skin;
    LoadSkinBitmap(IDB_SCROLLBAR, &skin);
    bar->SetSkinBitmap(&skin);
    SCROLLINFO si;
    // All fields go in with one message, so the bar judges the position against the new range and
    // page and not against a mix of old and new values.
    si.fMask = SIF_ALL;
    si.nMin = min;
    si.nMax = max;
    si.nPage = page;
    si.nPos = pos;
    bar->SendMessage(SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
    return bar;
}

} // namespace

TEST_F(SliderFixture, ScrollBarGeometry)
{
    // Input first, then the expected arrow length, thumb length and thumb start, in pixels along
    // the bar.
    struct Row {
        int length, min, max;
        UINT page;
        int pos;
        int arrow, thumb, thumbStart;
    };
    // First row: two 16 pixel arrows leave a track of 168; the thumb is 168 * 10 / 100 = 16, cut
    // down from 16.8; the free track is 168 - 16 = 152, and the last position is 99 - 10 + 1 = 90.
    // In the last row 5000 clamps to 90, so the thumb starts at 16 + 152 = 168 and ends at 184,
    // where the lower arrow begins.
    const std::vector<Row> rows = {
        {200, 0, 99, 10, 45, 16, 16, 92},    // 16 + 152 * 45 / 90
        {20, 0, 99, 10, 0, 10, 0, 10},       // shorter than two cells: half arrows, no thumb
        {36, 0, 99, 10, 0, 16, 0, 16},       // track of 4 pixels: no thumb
        {200, 0, 999, 10, 0, 16, 6, 16},     // thumb drawn at least 6 pixels long
        // Ranges that would divide by zero or put the thumb outside the track.
        {200, 0, 99, 500, 50, 16, 168, 16},  // page beyond the range fills the track
        {200, 50, 10, 10, 20, 16, 0, 100},   // inverted range: no thumb
        {200, 0, 99, 10, 5000, 16, 16, 168}, // position beyond the range stays at the end
    };
    for (const Row& r : rows) {
        auto bar = MakeBar(&parent, r.length, r.min, r.max, r.page, r.pos);
        EXPECT_EQ(bar->ArrowLength(), r.arrow) << r.length << " " << r.max << " " << r.page;
        EXPECT_EQ(bar->ThumbLength(), r.thumb) << r.length << " " << r.max << " " << r.page;
        EXPECT_EQ(bar->ThumbStart(), r.thumbStart) << r.length << " " << r.max << " " << r.page;
        (void)bar->grab();
    }
}

TEST_F(SliderFixture, ScrollBarArrowsShowHoverAndPressedRows)
{
    auto bar = MakeBar(&parent, 200, 0, 99, 10, 45);
    BitmapResource skin;
    ASSERT_TRUE(LoadBitmapResource(IDB_SCROLLBAR, &skin));
    // A point inside the upper arrow.
    const QPoint probe(8, 8);
    // The skin stacks cells of 16 pixels: row 0 at rest, row 1 hovered, row 2 pressed. For the
    // probe it reads y = 8, 24 and 40.
    auto rowPixel = [&](int row) { return skin.image.pixel(probe.x(), row * 16 + probe.y()); };
    EXPECT_EQ(bar->grab().toImage().pixel(probe), rowPixel(0));
    Move(bar.get(), probe);
    EXPECT_EQ(bar->GetHoverPart(), CSkinScrollBar::kLineUp);
    EXPECT_EQ(bar->grab().toImage().pixel(probe), rowPixel(1));
    Press(bar.get(), probe);
    EXPECT_EQ(bar->grab().toImage().pixel(probe), rowPixel(2));
    Release(bar.get(), probe);
    Leave(bar.get());
    EXPECT_EQ(bar->GetHoverPart(), CSkinScrollBar::kNone);
    EXPECT_EQ(bar->grab().toImage().pixel(probe), rowPixel(0));
}

TEST_F(SliderFixture, ScrollBarArrowRepeatsAndThumbDragReportsTrackAndPosition)
{
    auto bar = MakeBar(&parent, 200, 0, 99, 10, 0);
    // y = 195 is in the lower arrow, which covers 184 to 199. The first line message comes with
    // the press itself, before any timer.
    Press(bar.get(), QPoint(8, 195));
    ASSERT_EQ(parent.Of(WM_VSCROLL).size(), 1u);
    EXPECT_EQ(LOWORD(parent.Of(WM_VSCROLL)[0].wParam), SB_LINEDOWN);
    EXPECT_TRUE(QTest::qWaitFor([&] { return parent.Of(WM_VSCROLL).size() >= 2u; }, 5000))
        << "again after 500 ms, then every 100 ms";
    Release(bar.get(), QPoint(8, 195));
    const size_t afterRelease = parent.Of(WM_VSCROLL).size();
    // 250 ms would hold at least two more repeats if the release had not stopped the timer.
    QTest::qWait(250);
    EXPECT_EQ(parent.Of(WM_VSCROLL).size(), afterRelease);

    parent.messages.clear();
    // Four pixels into the thumb, so the press grabs it and does not hit the track.
    const QPoint thumb(8, bar->ThumbStart() + 4);
    Press(bar.get(), thumb);
    // 76 of the 152 free pixels is half of the 90 positions, which gives 45. This counts on the
    // position still being 0 after the arrow messages: the parent only records them.
    Move(bar.get(), thumb + QPoint(0, 76), Qt::LeftButton);  // half the free track
    Move(bar.get(), thumb + QPoint(0, 500), Qt::LeftButton);
    Release(bar.get(), thumb + QPoint(0, 500));
    const auto msgs = parent.Of(WM_VSCROLL);
    // Two moves and one release. Taking hold of the thumb sends nothing, and the move far past the
    // end reports the clamped 90.
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(LOWORD(msgs[0].wParam), SB_THUMBTRACK);
    EXPECT_EQ(HIWORD(msgs[0].wParam), 45);
    EXPECT_EQ(HIWORD(msgs[1].wParam), 90);
    EXPECT_EQ(LOWORD(msgs[2].wParam), SB_THUMBPOSITION);
    EXPECT_EQ(HIWORD(msgs[2].wParam), 90);
}

TEST_F(SliderFixture, WrappedListScrollsThroughTheSkinnedBarAndUnwraps)
{
    auto* list = new QListWidget(&parent);
    list->setGeometry(10, 10, 200, 150);
    for (int i = 0; i < 100; ++i)
        list->addItem(QStringLiteral("Row %1").arg(i));
    list->show();
    // The frame takes the list's place: it gets the old geometry, and the list becomes its child.
    CSkinScrollWnd* frame = AttachSkinScrollBars(list, IDB_SCROLLBAR);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->geometry(), QRect(10, 10, 200, 150));
    EXPECT_EQ(list->parentWidget(), frame);
    CSkinScrollBar* bar = frame->GetVertical();
    ASSERT_TRUE(bar->isVisibleTo(frame));
    // Qt's maximum is the last reachable position, while Win32's nMax is the last line, with nMax
    // - page + 1 as the last position. A maximum of 90 with a page of 10 therefore becomes nMax
    // 99.
    EXPECT_EQ(bar->GetScrollInfo().nMax, list->verticalScrollBar()->maximum() + list->verticalScrollBar()->pageStep() - 1);
    // Four pixels above the bottom edge is inside the lower arrow. Releasing at once keeps the
    // repeat from adding further steps.
    Press(bar, QPoint(8, bar->height() - 4));
    Release(bar, QPoint(8, bar->height() - 4));
    EXPECT_EQ(list->verticalScrollBar()->value(), 1);
    EXPECT_EQ(bar->GetScrollInfo().nPos, 1);
    list->verticalScrollBar()->setValue(30);
    EXPECT_EQ(bar->GetScrollInfo().nPos, 30) << "the list's own scrolling comes back to the bar";
    EXPECT_TRUE(DetachSkinScrollBars(list));
    EXPECT_EQ(list->parentWidget(), &parent);
    EXPECT_EQ(list->geometry(), QRect(10, 10, 200, 150));
    // Detaching a list that has no frame counts as success, so callers need not remember whether
    // it was attached.
    EXPECT_TRUE(DetachSkinScrollBars(list)) << "not wrapped any more";
    delete list;
}

// The program's own lists keep their place, parent and id: the skinned bar lies over their bar.
// A click on its arrow moves a row, its thumb dragged to the end shows the last rows, and a list
// that fits loses the bar.
TEST_F(SliderFixture, OwnListsScrollThroughTheSkinnedBarOverTheirOwn)
{
    CListBox box;
    ASSERT_TRUE(box.CreateList(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, QRect(10, 10, 200, 150), &parent, 7));
    CSkinListCtrl report;
    report.Create(&parent, QRect(220, 10, 200, 150), 8);
    report.InsertColumn(0, QStringLiteral("name"), 180);
    // 60 rows of 20 pixels need 1200 pixels, far more than the 150 high list, so a bar is needed.
    report.SetRowHeight(20);
    for (int i = 0; i < 60; ++i) {
        box.AddString(QStringLiteral("Row %1").arg(i));
        report.InsertItem(i, QStringLiteral("Row %1").arg(i));
    }
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    AttachSkinScrollBars(&box, IDB_SCROLLBAR);
    AttachSkinScrollBars(&report, IDB_SCROLLBAR);
    EXPECT_EQ(box.parentWidget(), &parent);
    EXPECT_EQ(box.geometry(), QRect(10, 10, 200, 150));

    // Wraps the differing calls of the two list classes so that one loop can test both. The
    // lambdas hold references to the local lists and must not outlive them.
    struct Row {
        const char* name;
        CWnd* list;
        std::function<int()> top;
        std::function<int()> count;
        std::function<int()> page;
        std::function<void()> keepFive;
    };
    const Row rows[] = {
        {"list box", &box, [&] { return box.GetTopIndex(); }, [&] { return box.GetCount(); }, [&] { return box.VisibleRows(); },
         [&] { while (box.GetCount() > 5) box.DeleteString(box.GetCount() - 1); }},
        {"report list", &report, [&] { return report.GetTopIndex(); }, [&] { return report.GetItemCount(); },
         [&] { return report.GetCountPerPage(); }, [&] { while (report.GetItemCount() > 5) report.DeleteItem(report.GetItemCount() - 1); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CSkinScrollBar* bar = SkinnedBarOver(r.list);
        ASSERT_NE(bar, nullptr);
        Press(bar, QPoint(8, bar->height() - 4));
        Release(bar, QPoint(8, bar->height() - 4));
        EXPECT_EQ(r.top(), 1);
        // The thumb to the bottom: the last rows show.
        const QRect thumb(0, bar->ThumbStart(), bar->width(), bar->ThumbLength());
        // Dragging 50 pixels past the bar's end clamps to the last position, where the top row is
        // the row count minus the rows on a page.
        Press(bar, thumb.center());
        Move(bar, QPoint(thumb.center().x(), bar->height() + 50), Qt::LeftButton);
        Release(bar, QPoint(thumb.center().x(), bar->height() + 50));
        EXPECT_EQ(r.top(), r.count() - r.page());
        r.keepFive();
        // The bar may be hidden a little later, through the event loop, so this polls. The bar's
        // window has to remain a child of the list, merely hidden, because the result of findChild
        // is used directly.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !r.list->findChild<CSkinScrollListWnd*>()->isVisible(); }, 2000))
            << "a list that fits has no bar";
    }
}
