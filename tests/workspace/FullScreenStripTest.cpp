// Full screen with its control strip: the main window becomes a bar over the bottom of the
// screen that hides itself when the mouse rests and comes back when it moves.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "PaneFixture.h"
#include "ViewFixture.h"
#include "app/Splash.h"
#include "app/ViewControls.h"

namespace {

class FullScreenStripTest : public StoredViewTest {
protected:
    void SetUp() override
    {
        StoredViewTest::SetUp();
        OpenFile();
        view->ControlSet().Get(IDC_VIDEO_WINDOW)->show();
        Pump();
        before = view->geometry();
        Click(view->ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON));
        ASSERT_TRUE(view->Layout().IsFullScreen());
        full = view->Layout().GetFullscreenWnd();
    }
    void Tick() { view->SendMessage(WM_TIMER, TIMER_HIDE_CURSOR, 0); }

    QRect before;
    CFullscreenWnd* full = nullptr;
};

}  // namespace

TEST_F(FullScreenStripTest, TheMainWindowBecomesTheStripAlongTheScreensBottom)
{
    const QRect screen = full->geometry();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->geometry(), QRect(screen.left(), screen.bottom() + 1 - 323, screen.width(), 323));
    EXPECT_TRUE(view->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
    // From the top: the transport row, the bar, the timeline, the editing row.
    QWidget* slider = view->ControlSet().Get(IDC_TIMELINE_SLIDER);
    EXPECT_TRUE(slider->isVisible());
    EXPECT_LT(view->ControlSet().Get(IDC_PLAY_BUTTON)->geometry().bottom(),
              view->ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON)->y());
    EXPECT_LT(view->ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON)->geometry().bottom(), slider->y());
    EXPECT_LT(slider->geometry().bottom(), view->ControlSet().Get(IDC_SAVE_BUTTON)->y());
    for (int id : {IDC_PLAY_BUTTON, IDC_STOP_BUTTON, IDC_POSITION_FIELD, IDC_DURATION_LABEL, IDC_SCREENSHOT_BUTTON,
                   IDC_SAVE_BUTTON, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD, IDC_ADD_BEGIN_MARKER_BUTTON,
                   IDC_ZOOM_BUTTON})
        EXPECT_TRUE(view->ControlSet().Get(id)->isVisible()) << id;
    for (int id : {IDC_MEDIA_LIBRARY, IDC_GPS_COORDS_FIELD, IDC_HIDE_LIBRARY_BUTTON, IDC_SHOW_LIBRARY_BUTTON,
                   IDC_COLLAPSE_MAP_BUTTON, IDC_LIBRARY_CAPTION})
        EXPECT_FALSE(view->ControlSet().Get(id)->isVisible()) << id;
    EXPECT_FALSE(view->Layout().GetSensorsWindow()->isVisible());
    // The exit button over the video's top right, the other one hidden.
    EXPECT_TRUE(view->ControlSet().Get(IDC_LEAVE_FULLSCREEN_BUTTON)->isVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON)->isVisible());
    // The strip draws the line above the timeline and the one below it.
    const QImage strip = view->grab().toImage();
    EXPECT_EQ(strip.pixel(5, slider->y() - 1) & 0xFFFFFF, 0x313131u);
    EXPECT_EQ(strip.pixel(5, slider->geometry().bottom() + 1) & 0xFFFFFF, 0x000000u);
    // And the line under the top row, at y 38, wherever no control covers it.
    int bare = -1;
    for (int x = 0; x < view->width() && bare < 0; ++x)
        if (!view->childAt(QPoint(x, 38)))
            bare = x;
    ASSERT_GE(bare, 0) << "controls cover the whole line";
    EXPECT_EQ(strip.pixel(bare, 38) & 0xFFFFFF, 0x212121u);
}

// Entered while playing, the strip kept the Play button and hid Pause: the layout asked a playing
// flag nothing set.
TEST_F(FullScreenStripTest, EnteredWhilePlayingTheStripOffersPause)
{
    Click(view->ControlSet().Get(IDC_LEAVE_FULLSCREEN_BUTTON));
    ASSERT_FALSE(view->Layout().IsFullScreen());
    OpenFixture(QStringLiteral("mkv_h264_aac_srt.mkv"));
    view->ControlSet().Get(IDC_VIDEO_WINDOW)->show();
    Click(view->ControlSet().Get(IDC_PLAY_BUTTON));
    ASSERT_TRUE(QTest::qWaitFor([this] { return editing->Session().IsRunning(); }, 10000));
    ASSERT_TRUE(view->ControlSet().Get(IDC_PAUSE_BUTTON)->isVisible());
    Click(view->ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON));
    ASSERT_TRUE(view->Layout().IsFullScreen());
    EXPECT_TRUE(view->ControlSet().Get(IDC_PAUSE_BUTTON)->isVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_PLAY_BUTTON)->isVisible());
}

TEST_F(FullScreenStripTest, TheStripHidesWhenTheMouseRestsAndReturnsWhenItMoves)
{
    // A tick with the mouse where it was: the strip and the exit button go.
    Tick();
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(view->Layout().AreControlsVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_LEAVE_FULLSCREEN_BUTTON)->isVisible());
    EXPECT_FALSE(full->IsCursorVisible());
    // A move over the video brings both back, and the cursor.
    QTest::mouseMove(full, QPoint(300, 200));
    QTest::mouseMove(full, QPoint(320, 220));
    Pump();
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->ControlSet().Get(IDC_LEAVE_FULLSCREEN_BUTTON)->isVisible());
    EXPECT_TRUE(full->IsCursorVisible());
    // A click on the video above the strip hides it at once.
    QTest::mousePress(full, Qt::LeftButton, {}, QPoint(320, 100));
    QTest::mouseRelease(full, Qt::LeftButton, {}, QPoint(320, 100));
    Pump();
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(view->Layout().IsFullScreen());
    // Points over the strip count as its own.
    QTest::mouseMove(full, QPoint(330, 230));
    Pump();
    ASSERT_TRUE(view->isVisible());
    const QPoint play = view->ControlSet().Get(IDC_PLAY_BUTTON)->mapToGlobal(QPoint(2, 2));
    EXPECT_TRUE(view->Layout().IsPointAboveVideoControls(play));
    EXPECT_FALSE(view->Layout().IsPointAboveVideoControls(play - QPoint(0, 40)));
}

TEST_F(FullScreenStripTest, LeavingGivesTheWindowItsPlaceAndThePanesBackAndKeepsTheUpperArea)
{
    const int height = view->Options().Get().MediaLibraryHeight;
    Tick();
    QTest::mouseMove(full, QPoint(300, 300));
    Pump();
    ASSERT_TRUE(view->ControlSet().Get(IDC_LEAVE_FULLSCREEN_BUTTON)->isVisible());
    Click(view->ControlSet().Get(IDC_LEAVE_FULLSCREEN_BUTTON));
    Pump();
    EXPECT_FALSE(view->Layout().IsFullScreen());
    EXPECT_FALSE(full->isVisible());
    EXPECT_EQ(view->geometry(), before);
    EXPECT_FALSE(view->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(view->Options().Get().MediaLibraryHeight, height);
    for (int id : {IDC_MEDIA_LIBRARY, IDC_GPS_COORDS_FIELD, IDC_COLLAPSE_MAP_BUTTON, IDC_ENTER_FULLSCREEN_BUTTON})
        EXPECT_TRUE(view->ControlSet().Get(id)->isVisible()) << id;
    // The button to enter full screen again is not buried under the video that came back.
    QWidget* enter = view->ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON);
    QWidget* shown = view->childAt(enter->geometry().center());
    EXPECT_TRUE(shown == enter || enter->isAncestorOf(shown)) << (shown ? shown->metaObject()->className() : "nothing");
    EXPECT_TRUE(view->Layout().GetSensorsWindow()->isVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_LEAVE_FULLSCREEN_BUTTON)->isVisible());
    // The next run stores nothing of the strip.
    ASSERT_TRUE(view->Closing().PrepareToClose());
    DWORD stored = 0;
    ASSERT_TRUE(options.GetDWORD(ViewSettingPath("View", "MediaLibraryHeight"), &stored));
    EXPECT_EQ(int(stored), height);
}
