/*
 * Feeds the skinned buttons with mouse events and window messages and checks their state, the
 * commands they give out and the frame they draw. Expected pixels are cut from the same bitmap
 * strip the control loads, so the drawing tests check which frame is chosen and hold no copy of
 * its colours. The shared parent window records what it receives: a sent command is there right
 * after the release, a posted one after events have been processed. Hover, press and leave build
 * on each other, so the order of the mouse calls within a test matters.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "ControlTestUtil.h"
#include "controls/BitmapPainter.h"
#include "controls/SkinButton.h"
#include "resources/BitmapResources.h"

namespace {

// A frame of a strip as the control should show it at (x, y).
QColor StripPixel(UINT id, int frames, int rows, int frame, int row, int x, int y)
{
    // The frames lie row after row, so the index is row * frames + frame: frame 3 of row 1 in a
    // strip four frames wide is entry 7. The bitmap must load, and the frame and point must lie
    // inside it, as nothing is checked here.
    std::vector<CBitmap> cut;
    int fw = 0;
    int fh = 0;
    LoadFrameStrip(id, frames, rows, &cut, &fw, &fh);
    return cut[static_cast<size_t>(row * frames + frame)].Image().pixelColor(x, y);
}

// The values are column numbers in the strip, so they have to follow the order of its frames.
enum StripFrame { kNormal = 0, kPressed = 1, kHover = 2, kDisabled = 3 };

struct HoverLog : IHoverCB {
    std::vector<std::pair<BOOL, IHoverCB*>> calls;
    void OnHover(BOOL hover, IHoverCB* sender) override { calls.emplace_back(hover, sender); }
};

class ButtonFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(400, 200);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    // Outlives the buttons, which are locals of the test bodies and so leave their parent before
    // it is destroyed.
    RecordingWnd parent;
};

// A point of a 120 x 34 button frame away from its caption.
const QPoint kPlate(6, 17);

} // namespace

TEST_F(ButtonFixture, SetBitmapsSizesToOneFrameAndMakesTheDefaultFont)
{
    struct Row {
        int oldHeight;  // -1: no window yet
        LONG fontHeight;
    };
    // The font follows the height the button had before the call: both windowed rows end up 34
    // high, yet 40 gives font height 14 and 22 gives 11. Without a window it is -11.
    for (const Row& row : std::vector<Row>{{40, 14}, {22, 11}, {-1, -11}}) {
        CSkinButton button(row.oldHeight < 0 ? nullptr : &parent);
        if (row.oldHeight >= 0)
            button.setGeometry(10, 20, 50, row.oldHeight);
        ASSERT_TRUE(button.SetBitmaps(IDB_BUTTON_PRIMARY, FALSE));
        EXPECT_EQ(button.GetBitmapID(), static_cast<int>(IDB_BUTTON_PRIMARY));
        EXPECT_EQ(button.GetFont().GetLogFont().lfHeight, row.fontHeight);
        EXPECT_EQ(button.GetFont().GetLogFont().lfFaceName, QStringLiteral("Arial"));
        if (row.oldHeight >= 0) {
            // The position stays at 10, 20; the size goes from 50 wide to that of one frame, 120 x
            // 34.
            EXPECT_EQ(button.geometry(), QRect(10, 20, 120, 34));
        }
    }
    CSkinButton button(&parent);
    ASSERT_TRUE(button.SetBitmaps(IDB_BUTTON_PRIMARY, FALSE));
    EXPECT_FALSE(button.SetBitmaps(99, TRUE));  // no such resource: the old look stays
    EXPECT_EQ(button.GetBitmapID(), static_cast<int>(IDB_BUTTON_PRIMARY));
}

TEST_F(ButtonFixture, ClickSendsTheCommandAndDraggingOffCancelsTheClick)
{
    RecordingWnd owner;
    CSkinButton button(&parent);
    // Two different numbers for two receivers: the control id goes to the parent with the click,
    // the command id to the owner.
    button.SetDlgCtrlID(1001);
    button.SetOwner(&owner);
    button.SetCommandID(33125);
    button.SetBitmaps(IDB_BUTTON_SECONDARY, FALSE);
    button.show();

    Press(&button, {10, 10});
    EXPECT_TRUE(button.GetState() & BST_PUSHED);
    // With the button held, x 300 lies past the right edge. The pushed state goes while the
    // pointer is outside and returns when it comes back in.
    Move(&button, {300, 10}, Qt::LeftButton);
    EXPECT_FALSE(button.GetState() & BST_PUSHED);
    Move(&button, {12, 10}, Qt::LeftButton);
    EXPECT_TRUE(button.GetState() & BST_PUSHED);
    Release(&button, {12, 10});
    // Both are sent: they have arrived before any queued message is handled.
    ASSERT_EQ(parent.Of(WM_COMMAND).size(), 1u);
    // The low word carries the control id and the high word the notification code.
    EXPECT_EQ(parent.Of(WM_COMMAND)[0].wParam, MAKEWPARAM(1001, BN_CLICKED));
    ASSERT_EQ(owner.Of(WM_COMMAND).size(), 1u);
    // The owner gets the command id in the low word and zero in the high word; lParam names the
    // button that sent it.
    EXPECT_EQ(owner.Of(WM_COMMAND)[0].wParam, MAKEWPARAM(33125, 0));
    EXPECT_EQ(LParamToHwnd(owner.Of(WM_COMMAND)[0].lParam), button.GetSafeHwnd());

    // Released outside: no click, but the command still goes to the owner.
    Press(&button, {10, 10});
    Move(&button, {300, 10}, Qt::LeftButton);
    Release(&button, {300, 10});
    EXPECT_EQ(parent.Of(WM_COMMAND).size(), 1u);
    // One command from the click and one from the release outside, while the parent's count stays
    // at one.
    EXPECT_EQ(owner.Of(WM_COMMAND).size(), 2u);
}

TEST_F(ButtonFixture, DoubleClickIsASecondPress)
{
    CSkinButton button(&parent);
    button.SetDlgCtrlID(7);
    button.SetBitmaps(IDB_BUTTON_SECONDARY, FALSE);
    button.show();
    Press(&button, {10, 10});
    Release(&button, {10, 10});
    // Qt delivers the second press of a fast pair as a double-click event in place of a press. A
    // button that ignored it would lose the second of two quick clicks.
    DoubleClick(&button, {10, 10});
    EXPECT_TRUE(button.IsPressedFlag());
    Release(&button, {10, 10});
    // One command for each of the two press and release pairs.
    EXPECT_EQ(parent.Of(WM_COMMAND).size(), 2u);
}

TEST_F(ButtonFixture, StatesDrawTheirFrames)
{
    CSkinButton button(&parent);
    button.SetBitmaps(IDB_BUTTON_PRIMARY, FALSE);
    button.SetWindowText(QStringLiteral("OK"));
    button.SetTextColor(0xF2F2F2);
    button.show();
    // Compares one pixel of the button face, clear of the caption, with the same pixel of the
    // expected frame. The button is drawn anew at each call, so it shows the state of that moment.
    auto shows = [&](StripFrame frame) {
        return button.grab().toImage().pixelColor(kPlate) == StripPixel(IDB_BUTTON_PRIMARY, 4, 1, frame, 0, kPlate.x(), kPlate.y());
    };
    EXPECT_TRUE(shows(kNormal));
    Move(&button, {20, 10});
    EXPECT_TRUE(button.IsHover());
    EXPECT_TRUE(shows(kHover));
    Press(&button, {20, 10});
    // The pointer is still over the button here: pressed takes precedence over hover.
    EXPECT_TRUE(shows(kPressed));
    Release(&button, {20, 10});
    // The release leaves the pointer over the button, so it has to leave before the normal frame
    // can show.
    Leave(&button);
    EXPECT_FALSE(button.IsHover());
    EXPECT_TRUE(shows(kNormal));
    // Hover is set again first, to show that disabling the button also ends it.
    Move(&button, {20, 10});
    button.EnableWindow(FALSE);
    EXPECT_FALSE(button.IsHover());
    EXPECT_TRUE(shows(kDisabled));

    // The caption is drawn in the state's colour.
    button.EnableWindow(TRUE);
    const QImage img = button.grab().toImage();
    // Looks in the middle of the 120 x 34 face for a pixel brighter than 220; the caption colour
    // 0xF2 has a lightness of 242.
    bool captionInk = false;
    for (int x = 40; x < 80 && !captionInk; ++x)
        for (int y = 8; y < 26 && !captionInk; ++y)
            captionInk = img.pixelColor(x, y).lightness() > 220;
    EXPECT_TRUE(captionInk);
}

TEST_F(ButtonFixture, HoverIsReportedToTheOuterCallback)
{
    HoverLog log;
    CSkinButton button(&parent);
    button.m_pOuterHoverCB = &log;
    button.SetBitmaps(IDB_BUTTON_SECONDARY, FALSE);
    button.show();
    Move(&button, {5, 5});
    // A second move inside the button must not report again. The log then holds two calls, one for
    // entering and one for leaving.
    Move(&button, {6, 5});
    Leave(&button);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].first, TRUE);
    // The cast gives the address of the button's IHoverCB part, which is what a receiver holding
    // that interface compares against.
    EXPECT_EQ(log.calls[0].second, static_cast<IHoverCB*>(&button));
    EXPECT_EQ(log.calls[1].first, FALSE);
}

TEST_F(ButtonFixture, PushButtonStaysDownUntilReleasedByItsOwner)
{
    CSkinPushButton tab(&parent);
    tab.SetBitmaps(IDB_BUTTON_SECONDARY, FALSE);
    tab.show();
    Press(&tab, {10, 10});
    Release(&tab, {10, 10});
    // Takes the pointer away, so the pressed frame checked below comes from the pushed state and
    // not from the mouse.
    Leave(&tab);
    EXPECT_TRUE(tab.IsPushed());
    const QColor pressed = StripPixel(IDB_BUTTON_SECONDARY, 4, 1, kPressed, 0, kPlate.x(), kPlate.y());
    EXPECT_EQ(tab.grab().toImage().pixelColor(kPlate), pressed);
    tab.SetPushed(FALSE);
    EXPECT_NE(tab.grab().toImage().pixelColor(kPlate), pressed);
}

TEST_F(ButtonFixture, RadioStaysCheckedCheckBoxToggles)
{
    struct Row {
        bool radio;
        int afterOne, afterTwo;
    };
    for (const Row& row : std::vector<Row>{{true, 1, 1}, {false, 1, 0}}) {
        // The parent is shared by both rows, so messages from the first are dropped.
        parent.messages.clear();
        std::unique_ptr<CSkinCheckableButton> button;
        if (row.radio)
            button = std::make_unique<CSkinRadioButton>(&parent);
        else
            button = std::make_unique<CSkinCheckButton>(&parent);
        button->SetDlgCtrlID(1387);
        button->setGeometry(0, 0, 150, 20);
        ASSERT_TRUE(button->SetBitmaps(row.radio ? IDB_RADIO : IDB_CHECKBOX, FALSE));
        EXPECT_EQ(button->width(), 150);  // not resized
        button->show();

        // -1 means the handler has not run; GetCheck returns 0 or 1 in this test.
        int seenByHandler = -1;
        parent.SetMessageHandler(WM_COMMAND, [&](WPARAM, LPARAM) {
            seenByHandler = button->GetCheck();
            return LRESULT(0);
        });
        Press(button.get(), {5, 5});
        Release(button.get(), {5, 5});
        EXPECT_EQ(button->GetCheck(), row.afterOne);
        EXPECT_EQ(seenByHandler, -1);  // posted, not sent
        // Delivers the posted command. The handler then reads the new check state, since the
        // button changed it before the message arrived.
        QCoreApplication::processEvents();
        EXPECT_EQ(seenByHandler, row.afterOne);
        Press(button.get(), {5, 5});
        Release(button.get(), {5, 5});
        // A second click leaves a radio button at 1 and takes a check box back to 0.
        EXPECT_EQ(button->GetCheck(), row.afterTwo);

        // A release outside does nothing; the pushed state cannot be set from outside.
        Press(button.get(), {5, 5});
        Release(button.get(), {500, 5});
        EXPECT_EQ(button->GetCheck(), row.afterTwo);
        button->SendMessage(BM_SETSTATE, TRUE, 0);
        EXPECT_EQ(button->SendMessage(BM_GETCHECK, 0, 0), row.afterTwo);
        // The handler refers to two locals of this loop body. It has to go before they do, because
        // a command from the second click may still be queued for the parent.
        parent.SetMessageHandler(WM_COMMAND, nullptr);
    }
}

TEST_F(ButtonFixture, CheckBoxDrawsTheRowOfItsState)
{
    CSkinCheckButton box(&parent);
    box.setGeometry(0, 0, 150, 20);
    box.SetBitmaps(IDB_CHECKBOX, FALSE);
    box.SetBkColor(0x464646);
    box.show();
    const QPoint centre(10, 10);
    EXPECT_EQ(box.grab().toImage().pixelColor(centre), StripPixel(IDB_CHECKBOX, 4, 2, kNormal, 0, 10, 10));
    // The check state picks the row of the strip and the mouse or enabled state picks the column.
    // Checked and disabled together therefore give row 1, frame 3.
    box.SetCheck(1);
    EXPECT_EQ(box.grab().toImage().pixelColor(centre), StripPixel(IDB_CHECKBOX, 4, 2, kNormal, 1, 10, 10));
    box.EnableWindow(FALSE);
    EXPECT_EQ(box.grab().toImage().pixelColor(centre), StripPixel(IDB_CHECKBOX, 4, 2, kDisabled, 1, 10, 10));
    // Right of the image lies the background colour.
    EXPECT_EQ(box.grab().toImage().pixelColor(140, 18), QColor(0x46, 0x46, 0x46));
}

TEST(SkinButtonTooltip, ShortcutReplacesTheParenthesis)
{
    struct Row {
        QString tip, key, expected;
    };
    // A shortcut takes the place of text in parentheses; without any it is appended with no space,
    // so "Play" becomes "Play(Ctrl+S)". An empty shortcut changes nothing, and an empty tip stays
    // empty even when a shortcut is set.
    const std::vector<Row> rows = {
        {QStringLiteral("Save project (F2)"), QStringLiteral("Ctrl+S"), QStringLiteral("Save project (Ctrl+S)")},
        {QStringLiteral("Play"), QStringLiteral("Ctrl+S"), QStringLiteral("Play(Ctrl+S)")},
        {QStringLiteral("Play"), QString(), QStringLiteral("Play")},
        {QString(), QStringLiteral("F5"), QString()},
    };
    for (const Row& row : rows) {
        CSkinButton button;
        if (!row.tip.isEmpty())
            button.SetTooltipText(row.tip);
        button.SetTooltipShortcut(row.key);
        EXPECT_EQ(button.GetTooltipText(), row.expected);
        // Qt's own tooltip must match the stored text, as it is the one Qt shows.
        EXPECT_EQ(button.toolTip(), row.expected);
    }
}

TEST_F(ButtonFixture, ScrollArrowFiresAtOnceThenRepeatsUntilReleasedOrLeft)
{
    // Declared ahead of the arrow, so the callback is still alive when the arrow is destroyed.
    struct Counter : IButtonScrollArrowPushedCB {
        std::vector<int> steps;
        void OnArrowPushed(int step) override { steps.push_back(step); }
    } counter;
    CButtonScroll arrow(&parent);
    arrow.SetBitmaps(473, FALSE);
    arrow.SetStep(-1);
    arrow.SetCallback(&counter);
    arrow.show();

    Move(&arrow, {5, 5});
    Press(&arrow, {5, 5});
    // The first step comes from the press itself, before any timer has run, and carries the value
    // given to SetStep.
    EXPECT_EQ(counter.steps, (std::vector<int>{-1}));
    EXPECT_TRUE(arrow.GetState() & BST_PUSHED);
    EXPECT_TRUE(arrow.HasTimer(1));
    // The first repeat waits 500 ms, then timer 2 repeats every 50 ms.
    arrow.SendMessage(WM_TIMER, 1, 0);
    EXPECT_FALSE(arrow.HasTimer(1));
    EXPECT_TRUE(arrow.HasTimer(2));
    EXPECT_EQ(counter.steps.size(), 1u);
    arrow.SendMessage(WM_TIMER, 2, 0);
    arrow.SendMessage(WM_TIMER, 2, 0);
    // One step from the press and one from each of the two timer 2 messages.
    EXPECT_EQ(counter.steps.size(), 3u);
    Release(&arrow, {5, 5});
    EXPECT_FALSE(arrow.HasTimer(1));
    EXPECT_FALSE(arrow.HasTimer(2));
    EXPECT_FALSE(arrow.GetState() & BST_PUSHED);

    // Held, then the mouse leaves: the repeat stops.
    Move(&arrow, {5, 5});
    Press(&arrow, {5, 5});
    arrow.SendMessage(WM_TIMER, 1, 0);
    Move(&arrow, {7, 5}, Qt::LeftButton);
    Leave(&arrow);
    EXPECT_FALSE(arrow.HasTimer(2));
    EXPECT_FALSE(arrow.GetState() & BST_PUSHED);
    // The fourth step is the second press; the switch to timer 2, the move and the leave add none.
    EXPECT_EQ(counter.steps.size(), 4u);

    // With real timers the repeat runs by itself.
    Release(&arrow, {5, 5});
    counter.steps.clear();
    Move(&arrow, {6, 5});
    Press(&arrow, {6, 5});
    // qWaitFor runs the event loop, so the timers can fire. Three steps take about 600 ms: the
    // press, then 500 ms and two intervals of 50. The 5 seconds are just the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.steps.size() >= 3; }, 5000));
    Release(&arrow, {6, 5});
}
