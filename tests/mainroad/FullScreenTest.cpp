// Full screen with a real picture: the strip hides when the mouse rests, any move brings it
// back, and Escape or a double click on the picture always leave.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/Splash.h"
#include "app/ViewControls.h"
#include "controls/SkinButton.h"

namespace {

class FullScreen : public MainWindowTest {
protected:
    // Opens the file and clicks the full-screen button over the picture.
    void Enter()
    {
        ASSERT_TRUE(View().GetControl(IDC_ENTER_FULLSCREEN_BUTTON));
        QTest::mouseClick(View().GetControl(IDC_ENTER_FULLSCREEN_BUTTON), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return View().Layout().IsFullScreen(); }, 10000));
        ASSERT_NE(View().Layout().GetFullscreenWnd(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(View().Layout().GetFullscreenWnd()));
    }
    static CFullscreenWnd& Full() { return *View().Layout().GetFullscreenWnd(); }
    // The strip goes when the mouse rests (2 to 4 seconds).
    static bool StripHides() { return QTest::qWaitFor([] { return !Frame().isVisible(); }, 8000); }
    // The widget of the full-screen window under a point: what the user's mouse is over.
    static QWidget* Under(QPoint p)
    {
        QWidget* w = Full().childAt(p);
        return w ? w : &Full();
    }
};

TEST_F(FullScreen, EscapeAndADoubleClickLeaveAndAMoveBringsTheStripBack)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    const QRect normal = Frame().geometry();
    Enter();
    Shot("fullscreen-1-strip", &Frame());
    ASSERT_TRUE(StripHides());
    EXPECT_TRUE(View().Layout().IsFullScreen());
    // A move over the picture: the strip is back.
    const QPoint middle = Full().rect().center();
    QTest::mouseMove(Under(middle), Under(middle)->mapFrom(&Full(), middle));
    QTest::mouseMove(Under(middle), Under(middle)->mapFrom(&Full(), middle + QPoint(15, 10)));
    EXPECT_TRUE(QTest::qWaitFor([] { return Frame().isVisible(); }, 10000)) << "a move did not bring the strip back";
    // Hidden again, Escape typed where the keyboard is leaves full screen.
    ASSERT_TRUE(StripHides());
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == &Full(); }, 10000)) << "the picture does not take the keys";
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(keys, nullptr) << "no window takes the keys in full screen";
    QTest::keyClick(keys, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return !View().Layout().IsFullScreen(); }, 10000)) << "Escape did not leave full screen";
    EXPECT_TRUE(QTest::qWaitFor([] { return Frame().isVisible() && !Full().isVisible(); }, 10000));
    EXPECT_EQ(Frame().geometry(), normal);

    // Again, left with a double click on the picture while the strip is hidden.
    Enter();
    ASSERT_TRUE(StripHides());
    QTest::mouseDClick(Under(middle), Qt::LeftButton, {}, Under(middle)->mapFrom(&Full(), middle));
    EXPECT_TRUE(QTest::qWaitFor([] { return !View().Layout().IsFullScreen(); }, 10000)) << "a double click did not leave full screen";
    EXPECT_TRUE(QTest::qWaitFor([] { return Frame().isVisible(); }, 10000));
    Shot("fullscreen-2-left", &Frame());
}

} // namespace
