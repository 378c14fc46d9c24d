// Full screen with its control strip: the main window becomes a bar over the bottom of the
// screen that hides itself when the mouse rests and comes back when it moves.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "PaneFixture.h"
#include "ViewFixture.h"
#include "app/Splash.h"

namespace {

class FullScreenStripTest : public StoredViewTest {
protected:
    void SetUp() override
    {
        StoredViewTest::SetUp();
        OpenFile();
        view->GetControl(1016)->show();
        Pump();
        before = view->geometry();
        Click(view->GetControl(1408));
        ASSERT_TRUE(view->IsFullScreen());
        full = view->GetFullscreenWnd();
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
    QWidget* slider = view->GetControl(1172);
    EXPECT_TRUE(slider->isVisible());
    EXPECT_LT(view->GetControl(141)->geometry().bottom(), view->GetControl(1399)->y());
    EXPECT_LT(view->GetControl(1399)->geometry().bottom(), slider->y());
    EXPECT_LT(slider->geometry().bottom(), view->GetControl(1009)->y());
    for (int id : {141, 140, 1011, 1178, 1229, 1009, 1013, 1014, 1005, 1358})
        EXPECT_TRUE(view->GetControl(id)->isVisible()) << id;
    for (int id : {1359, 1225, 1397, 1398, 1402, 1353})
        EXPECT_FALSE(view->GetControl(id)->isVisible()) << id;
    EXPECT_FALSE(view->GetSensorsWindow()->isVisible());
    // The exit button over the video's top right, the other one hidden.
    EXPECT_TRUE(view->GetControl(1409)->isVisible());
    EXPECT_FALSE(view->GetControl(1408)->isVisible());
    // The strip draws the line above the timeline and the one below it.
    const QImage strip = view->grab().toImage();
    EXPECT_EQ(strip.pixel(5, slider->y() - 1) & 0xFFFFFF, 0x313131u);
    EXPECT_EQ(strip.pixel(5, slider->geometry().bottom() + 1) & 0xFFFFFF, 0x000000u);
}

TEST_F(FullScreenStripTest, TheStripHidesWhenTheMouseRestsAndReturnsWhenItMoves)
{
    // A tick with the mouse where it was: the strip and the exit button go.
    Tick();
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(view->AreControlsVisible());
    EXPECT_FALSE(view->GetControl(1409)->isVisible());
    EXPECT_FALSE(full->IsCursorVisible());
    // A move over the video brings both back, and the cursor.
    QTest::mouseMove(full, QPoint(300, 200));
    QTest::mouseMove(full, QPoint(320, 220));
    Pump();
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->GetControl(1409)->isVisible());
    EXPECT_TRUE(full->IsCursorVisible());
    // A click on the video above the strip hides it at once.
    QTest::mousePress(full, Qt::LeftButton, {}, QPoint(320, 100));
    QTest::mouseRelease(full, Qt::LeftButton, {}, QPoint(320, 100));
    Pump();
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(view->IsFullScreen());
    // Points over the strip count as its own.
    QTest::mouseMove(full, QPoint(330, 230));
    Pump();
    ASSERT_TRUE(view->isVisible());
    const QPoint play = view->GetControl(141)->mapToGlobal(QPoint(2, 2));
    EXPECT_TRUE(view->IsPointAboveVideoControls(play));
    EXPECT_FALSE(view->IsPointAboveVideoControls(play - QPoint(0, 40)));
}

TEST_F(FullScreenStripTest, LeavingGivesTheWindowItsPlaceAndThePanesBackAndKeepsTheUpperArea)
{
    const int height = view->GetSettings().MediaLibraryHeight;
    Tick();
    QTest::mouseMove(full, QPoint(300, 300));
    Pump();
    ASSERT_TRUE(view->GetControl(1409)->isVisible());
    Click(view->GetControl(1409));
    Pump();
    EXPECT_FALSE(view->IsFullScreen());
    EXPECT_FALSE(full->isVisible());
    EXPECT_EQ(view->geometry(), before);
    EXPECT_FALSE(view->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(view->GetSettings().MediaLibraryHeight, height);
    for (int id : {1359, 1225, 1402, 1408})
        EXPECT_TRUE(view->GetControl(id)->isVisible()) << id;
    // The button to enter full screen again is not buried under the video that came back.
    QWidget* enter = view->GetControl(1408);
    QWidget* shown = view->childAt(enter->geometry().center());
    EXPECT_TRUE(shown == enter || enter->isAncestorOf(shown)) << (shown ? shown->metaObject()->className() : "nothing");
    EXPECT_TRUE(view->GetSensorsWindow()->isVisible());
    EXPECT_FALSE(view->GetControl(1409)->isVisible());
    // The next run stores nothing of the strip.
    ASSERT_TRUE(view->PrepareToClose());
    DWORD stored = 0;
    ASSERT_TRUE(options.GetDWORD(ViewSettingPath("View", "MediaLibraryHeight"), &stored));
    EXPECT_EQ(int(stored), height);
}
