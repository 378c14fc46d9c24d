// Full screen with a real picture: the strip hides when the mouse rests, any move brings it
// back, and Escape or a double click on the picture always leave; the Play and Pause buttons
// show the player's state after leaving, whatever changed in full screen.
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/Splash.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "components/slider/SliderControl.h"
#include "controls/SkinButton.h"
#include "controls/SkinEditFrames.h"
#include "platform/com/ModuleConfig.h"
#include "platform/com/Variant.h"

namespace {

class FullScreen : public MainWindowTest {
protected:
    // Opens the file and clicks the full-screen button over the picture.
    void Enter()
    {
        ASSERT_TRUE(View().ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON));
        QTest::mouseClick(View().ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON), Qt::LeftButton);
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
    static QWidget* Button(int id) { return View().ControlSet().Get(id); }
    // Play shows while the player stands, Pause while it plays: never both, never neither (in
    // full screen on the strip, even while the strip is away).
    static bool ButtonsShow(bool playing)
    {
        return Button(IDC_PAUSE_BUTTON)->isVisibleTo(&Frame()) == playing &&
               Button(IDC_PLAY_BUTTON)->isVisibleTo(&Frame()) == !playing;
    }
    // A move over the picture brings the leave button back; then it is clicked.
    static void Leave()
    {
        const QPoint middle = Full().rect().center();
        for (const QPoint step : {QPoint(0, 0), QPoint(7, 3)})
            QTest::mouseMove(Under(middle), Under(middle)->mapFrom(&Full(), middle + step));
        QWidget* leave = Button(IDC_LEAVE_FULLSCREEN_BUTTON);
        ASSERT_TRUE(QTest::qWaitFor([leave] { return leave && leave->isVisible(); }, 10000));
        QTest::mouseClick(leave, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return !View().Layout().IsFullScreen() && Frame().isVisible(); }, 10000));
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

TEST_F(FullScreen, PlayAndPauseShowThePlayersStateAfterLeaving)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    ASSERT_TRUE(ButtonsShow(false));

    // Entered standing, started on the strip, left playing.
    Enter();
    QTest::mouseClick(Button(IDC_PLAY_BUTTON), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->IsPlaying(); }, 10000));
    EXPECT_TRUE(ButtonsShow(true));
    Leave();
    EXPECT_TRUE(Parts()->IsPlaying());
    EXPECT_TRUE(Frame().isVisible() && ButtonsShow(true))
        << "Play " << Button(IDC_PLAY_BUTTON)->isVisible() << ", Pause " << Button(IDC_PAUSE_BUTTON)->isVisible();

    // Entered playing, paused on the strip, left standing.
    Enter();
    EXPECT_TRUE(ButtonsShow(true));
    QTest::mouseClick(Button(IDC_PAUSE_BUTTON), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->IsPlaying(); }, 10000));
    Leave();
    EXPECT_FALSE(Parts()->IsPlaying());
    EXPECT_TRUE(Frame().isVisible() && ButtonsShow(false))
        << "Play " << Button(IDC_PLAY_BUTTON)->isVisible() << ", Pause " << Button(IDC_PAUSE_BUTTON)->isVisible();
    Shot("fullscreen-3-left-paused", &Frame());
}

// Fault: the full-screen window passed the wheel on without the keys held, and the view dropped
// it: Ctrl and the wheel over the picture stepped no frame in full screen.
TEST_F(FullScreen, CtrlAndTheWheelOverThePictureStepAFrame)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));  // 25 pictures a second, a key frame every 25
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    ASSERT_TRUE(QTest::qWaitFor([slider] {
        ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(slider->GetModuleConfig());
        CVariant v = CVariant::FromI8(0);
        return config && SUCCEEDED(config->GetValue(&SLP_NextKeyFrame, &v));
    }, 20000)) << "the key frames were not read";
    QAction* keyFrames = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_SLIDER_KFRAME_POSITIONING);
    ASSERT_TRUE(keyFrames);
    constexpr int64_t kFrame = 400000;
    const int64_t step = keyFrames->isChecked() ? 25 * kFrame : kFrame;
    Enter();
    // As the window system delivers it, over the middle of the picture.
    const auto turn = [](int delta) {
        const QPoint middle = Full().rect().center();
        QWidget* under = Under(middle);
        const QPointF at = under->mapFrom(&Full(), middle);
        QWheelEvent wheel(at, under->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(under, &wheel);
    };
    const int64_t start = slider->GetCursorTime();
    turn(120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() == start + step; }, 5000)) << slider->GetCursorTime();
    turn(-120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() == start; }, 5000)) << slider->GetCursorTime();
    EXPECT_TRUE(View().Layout().IsFullScreen()) << "the wheel left full screen";
}

} // namespace
