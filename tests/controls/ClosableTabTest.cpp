/*
 * Drives the closable tab and the thin splitter button with synthetic mouse events and checks
 * their look, their geometry and the messages a recording parent receives. A close click arrives
 * as a posted message, so that test runs the event loop before it looks, while tab clicks and
 * forwarded presses are there at once. Drawing is checked by comparing grabbed pixels with the
 * frames loaded from the same bitmap resource.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "ControlTestUtil.h"
#include "controls/BitmapPainter.h"
#include "controls/SkinClosableTab.h"
#include "resources/BitmapResources.h"

namespace {

class TabFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(500, 200);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }

    // A closeId of 0 gives a tab without a close button. The bitmaps are set before Create(),
    // because the rectangle is taken from the frame size they supply.
    std::unique_ptr<CSkinClosableTab> MakeTab(UINT closeId, UINT id = 3)
    {
        auto tab = std::make_unique<CSkinClosableTab>();
        tab->SetBitmaps(IDB_PROJECT_TAB, FALSE);
        tab->SetCloseBitmap(closeId, TRUE);
        EXPECT_TRUE(tab->Create(&parent, QRect(0, 0, tab->GetFrameWidth(), tab->GetFrameHeight()), id, QStringLiteral("CLIP.MP4")));
        return tab;
    }

    // A tab made in a test body is destroyed before this member, so the parent outlives it.
    RecordingWnd parent;
};

} // namespace

TEST_F(TabFixture, WithoutACloseBitmapThereIsNoCloseButton)
{
    auto tab = MakeTab(0);
    EXPECT_EQ(tab->GetCloseButton(), nullptr);
    EXPECT_TRUE(tab->GetCloseButtonRect().isEmpty());
    tab->OnHover(TRUE, nullptr);  // nothing to colour
}

TEST_F(TabFixture, CloseButtonSitsTopRightAndItsClickIsPostedToTheParent)
{
    auto tab = MakeTab(IDB_PROJECT_TAB_CLOSE, 5);
    CSkinButton* close = tab->GetCloseButton();
    ASSERT_NE(close, nullptr);
    // In a 160-pixel tab, a 14-pixel button with 2 pixels to its right starts at x = 144.
    EXPECT_EQ(tab->GetCloseButtonRect(), QRect(160 - 14 - 2, 3, 14, 14));
    EXPECT_EQ(close->GetSolidColor(), 0x313131u);

    Press(close, {7, 7});
    Release(close, {7, 7});
    // Still empty before the event loop runs, which shows that the message is posted and not sent.
    EXPECT_TRUE(parent.Of(WM_USER + 1).empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(parent.Of(WM_USER + 1).size(), 1u);
    EXPECT_EQ(parent.Of(WM_USER + 1)[0].wParam, 5u);
    EXPECT_EQ(parent.Of(WM_USER + 1)[0].lParam, 0);
    // The close click is not a click on the tab.
    EXPECT_TRUE(parent.Of(WM_COMMAND).empty());
}

// Walks one tab through its looks: 0x808080 while the idle tab is hovered, 0x464646 while the
// close button is, 0x313131 when the pushed tab is entered, and 0x464646 once the tab is released
// and left. The steps build on each other, so their order matters.
TEST_F(TabFixture, CloseButtonColourFollowsTheTabsLook)
{
    auto tab = MakeTab(IDB_PROJECT_TAB_CLOSE);
    CSkinButton* close = tab->GetCloseButton();
    ASSERT_NE(close, nullptr);

    Move(tab.get(), {20, 10});  // onto the idle tab
    EXPECT_TRUE(tab->IsHover());
    EXPECT_EQ(close->GetSolidColor(), 0x808080u);
    // Nothing was pressed: this state comes with the hover over an idle tab and is gone below,
    // where the tab is latched.
    EXPECT_TRUE(close->GetState() & BST_PUSHED);

    Move(close, {5, 5});  // onto its close button
    EXPECT_TRUE(tab->IsCloseHovered());
    EXPECT_EQ(close->GetSolidColor(), 0x464646u);
    EXPECT_TRUE(tab->IsHover());
    Leave(tab.get());  // Windows tells the tab it was left for its child
    EXPECT_TRUE(tab->IsHover());

    Leave(close);  // back onto the tab
    EXPECT_FALSE(tab->IsCloseHovered());
    EXPECT_EQ(close->GetSolidColor(), 0x808080u);

    tab->SetPushed(TRUE);
    // The leave and the new move make the colour one chosen for a latched tab, not one left over
    // from the hover above.
    Leave(tab.get());
    Move(tab.get(), {20, 10});
    EXPECT_EQ(close->GetSolidColor(), 0x313131u);
    EXPECT_FALSE(close->GetState() & BST_PUSHED);

    tab->SetPushed(FALSE);
    Leave(tab.get());
    EXPECT_EQ(close->GetSolidColor(), 0x464646u);
}

TEST_F(TabFixture, ClickLatchesTheTabAndTellsTheParent)
{
    auto tab = MakeTab(IDB_PROJECT_TAB_CLOSE, 4);
    Press(tab.get(), {20, 10});
    Release(tab.get(), {20, 10});
    EXPECT_TRUE(tab->IsPushed());
    EXPECT_EQ(tab->GetCloseButton()->GetSolidColor(), 0x313131u);
    ASSERT_EQ(parent.Of(WM_COMMAND).size(), 1u);
    // The low word holds the control id and the high word the notification.
    EXPECT_EQ(parent.Of(WM_COMMAND)[0].wParam, MAKEWPARAM(4, BN_CLICKED));
    // The active tab's frame is drawn, and the close button over it.
    std::vector<CBitmap> frames;
    int fw = 0;
    int fh = 0;
    ASSERT_TRUE(LoadFrameStrip(IDB_PROJECT_TAB, 4, 1, &frames, &fw, &fh));
    // The sample at (30, 20) lies clear of the close button, which starts at x = 144.
    const QImage shot = tab->grab().toImage();
    EXPECT_EQ(shot.pixelColor(30, 20), frames[1].Image().pixelColor(30, 20));
}

namespace {

// A recording parent that also answers whether a point lies on its splitter. The band is in parent
// coordinates, and an empty one contains no point.
struct SplitterParent : RecordingWnd, ISplitterHost {
    using RecordingWnd::RecordingWnd;
    QRect band;
    BOOL IsOnHorizontalSplitter(QPoint point) override { return band.contains(point); }
};

} // namespace

TEST(ThinButton, FramePositionAlongTheLength)
{
    struct Row {
        int align;
        int position;
    };
    CSkinThinButton thin;
    ASSERT_TRUE(thin.SetBitmaps(IDB_GRIP_UP, TRUE));  // 40-pixel frames
    thin.resize(200, 8);
    // With a 40-pixel frame in 200 pixels, 0 centres it at (200 - 40) / 2 = 80, 1 puts it one
    // pixel from the start, and 2 one pixel from the end at 200 - 40 - 1 = 159. The unknown value
    // 7 falls back to the centre.
    for (const Row& row : std::vector<Row>{{0, 80}, {1, 1}, {2, 159}, {7, 80}}) {
        thin.SetImageAlign(row.align);
        EXPECT_EQ(thin.FramePosition(), row.position) << row.align;
        EXPECT_EQ(thin.GetImageRect(), QRect(row.position, 0, 40, 8));
    }
    // An odd length rounds the centre half up.
    thin.resize(201, 8);
    thin.SetImageAlign(0);
    EXPECT_EQ(thin.FramePosition(), 81);
    EXPECT_FALSE(thin.SetBitmaps(1, TRUE));
}

TEST(ThinButton, DrawsTheFrameAndStretchesItsEdgeColumns)
{
    RecordingWnd parent;
    parent.resize(300, 300);
    CSkinThinButton thin(&parent);
    thin.SetBitmaps(IDB_GRIP_DOWN, TRUE);
    thin.setGeometry(0, 0, 200, 8);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    std::vector<CBitmap> frames;
    int fw = 0;
    int fh = 0;
    ASSERT_TRUE(LoadFrameStrip(IDB_GRIP_DOWN, 4, 1, &frames, &fw, &fh));
    const QImage& normal = frames[0].Image();
    QImage shot = thin.grab().toImage();
    // The centred frame begins at x = 80, so x = 100 shows its column 20, while 10 and 190 lie to
    // its left and right.
    for (int y = 0; y < fh; ++y) {
        EXPECT_EQ(shot.pixelColor(80 + 20, y), normal.pixelColor(20, y));  // inside the frame
        EXPECT_EQ(shot.pixelColor(10, y), normal.pixelColor(0, y));        // first column stretched
        EXPECT_EQ(shot.pixelColor(190, y), normal.pixelColor(fw - 1, y));  // last column stretched
    }

    // Standing up, the picture runs from the bottom to the top, its top edge on the left.
    thin.SetBitmaps(IDB_GRIP_DOWN, FALSE);
    thin.setGeometry(0, 0, 8, 200);
    shot = thin.grab().toImage();
    // Upright, frame column c lands at y = 199 - (80 + c) and frame row r at x = r, so column 5 is
    // looked up at y = 114.
    for (int row = 0; row < fh; ++row)
        for (int col : {5, 20, 33})
            EXPECT_EQ(shot.pixelColor(row, 199 - (80 + col)), normal.pixelColor(col, row)) << row << "," << col;
}

TEST(ThinButton, PressesOutsideTheGripGoToTheSplitterOrNowhere)
{
    SplitterParent parent;
    parent.resize(300, 100);
    CSkinThinButton thin(&parent);
    thin.SetDlgCtrlID(1397);
    thin.SetBitmaps(IDB_GRIP_UP, TRUE);
    // The grip covers x 80 to 119 of the button. That leaves x = 20 on the splitter band and x =
    // 180 off both.
    thin.setGeometry(10, 50, 200, 8);
    parent.band = QRect(10, 50, 50, 8);  // the left end of the button lies on the splitter
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    // On the grip: a normal press and click.
    Press(&thin, {100, 4});
    EXPECT_TRUE(thin.IsPressedFlag());
    Release(&thin, {100, 4});
    EXPECT_EQ(parent.Of(WM_COMMAND).size(), 1u);
    EXPECT_TRUE(parent.Of(WM_LBUTTONDOWN).empty());

    // On the splitter band: the parent gets the press in its coordinates, the button none.
    Press(&thin, {20, 4});
    EXPECT_FALSE(thin.IsPressedFlag());
    ASSERT_EQ(parent.Of(WM_LBUTTONDOWN).size(), 1u);
    // The button's origin (10, 50) plus the point (20, 4) gives (30, 54).
    EXPECT_EQ(LParamToPoint(parent.Of(WM_LBUTTONDOWN)[0].lParam), QPoint(30, 54));
    Release(&thin, {20, 4});
    Move(&thin, {21, 4});
    ASSERT_EQ(parent.Of(WM_MOUSEMOVE).size(), 1u);

    // Off both: no press; with forwarding on, the parent still receives it.
    Press(&thin, {180, 4});
    EXPECT_FALSE(thin.IsPressedFlag());
    EXPECT_FALSE(thin.GetState() & BST_PUSHED);
    // Still the one press from the band above; nothing was added.
    EXPECT_EQ(parent.Of(WM_LBUTTONDOWN).size(), 1u);
    Release(&thin, {180, 4});
    thin.SetForwardMouse(TRUE);
    Press(&thin, {180, 4});
    EXPECT_EQ(parent.Of(WM_LBUTTONDOWN).size(), 2u);
    EXPECT_EQ(LParamToPoint(parent.Of(WM_LBUTTONDOWN)[1].lParam), QPoint(190, 54));
    Release(&thin, {180, 4});

    // A double click is a command with the control id.
    parent.messages.clear();
    DoubleClick(&thin, {100, 4});
    ASSERT_EQ(parent.Of(WM_COMMAND).size(), 1u);
    EXPECT_EQ(parent.Of(WM_COMMAND)[0].wParam, 1397u);
}

// The grip spans x 80 to 119, so 10 and 190 are beside it and 100 is on it. Hover must end both
// when the mouse slides off the grip inside the button and when it leaves the button.
TEST(ThinButton, HoverOnlyOverTheGrip)
{
    RecordingWnd parent;
    CSkinThinButton thin(&parent);
    thin.SetBitmaps(IDB_GRIP_UP, TRUE);
    thin.setGeometry(0, 0, 200, 8);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    Move(&thin, {10, 4});
    EXPECT_FALSE(thin.IsHover());
    Move(&thin, {100, 4});
    EXPECT_TRUE(thin.IsHover());
    Move(&thin, {190, 4});
    EXPECT_FALSE(thin.IsHover());
    Move(&thin, {100, 4});
    Leave(&thin);
    EXPECT_FALSE(thin.IsHover());
}
