// The view's panes as the user moves them: the timeline splitter, collapsing the timeline,
// full screen in and out, and the sizes kept between runs.
#include <gtest/gtest.h>

#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>

#include "PaneFixture.h"
#include "ViewFixture.h"
#include "app/Splash.h"
#include "app/ViewControls.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinClosableTab.h"
#include "controls/SkinStatic.h"
#include "core/XmlSettingsStore.h"

TEST_F(StoredViewTest, TheTimelineSplitterMovesTheBorderAndTheNextRunRestoresIt)
{
    QWidget* slider = view->ControlSet().Get(IDC_TIMELINE_SLIDER);
    const QRect before = slider->geometry();
    const QRect band = view->Layout().GetTimelineSplitterRect();
    ASSERT_FALSE(band.isEmpty());
    // Downwards by 60 pixels: the upper area grows, the timeline shrinks by as much.
    Drag(view.get(), band.center(), band.center() + QPoint(0, 60));
    EXPECT_EQ(slider->geometry().top(), before.top() + 60);
    EXPECT_EQ(slider->geometry().bottom(), before.bottom());
    // Upwards past the floor: the upper area never gets lower than 300 pixels.
    const QRect band2 = view->Layout().GetTimelineSplitterRect();
    Drag(view.get(), band2.center(), QPoint(band2.center().x(), 20));
    EXPECT_GE(view->ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON)->geometry().top() - 10, 300);
    Drag(view.get(), view->Layout().GetTimelineSplitterRect().center(), view->Layout().GetTimelineSplitterRect().center() + QPoint(0, 45));
    const QRect moved = slider->geometry();
    ASSERT_TRUE(view->Closing().PrepareToClose());
    DWORD height = 0;
    ASSERT_TRUE(options.GetDWORD(ViewSettingPath("View", "MediaLibraryHeight"), &height));
    EXPECT_EQ(int(height), 345);
    // The next run starts with the border where it was left.
    Build(false);
    EXPECT_EQ(view->ControlSet().Get(IDC_TIMELINE_SLIDER)->geometry(), moved);
    // A taller window keeps the timeline's height; the upper area takes the change.
    view->resize(view->width(), view->height() + 100);
    Pump();
    EXPECT_EQ(view->ControlSet().Get(IDC_TIMELINE_SLIDER)->geometry().height(), moved.height());
}

TEST_F(ViewTest, CollapsingTheTimelineGivesTheVideoTheHeightAndExpandingGivesItBack)
{
    RecordRoadCommands();
    OpenFile();
    QWidget* slider = view->ControlSet().Get(IDC_TIMELINE_SLIDER);
    const QRect sliderBefore = slider->geometry();
    ASSERT_TRUE(view->ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON)->isVisible());
    Click(view->ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON));
    EXPECT_FALSE(view->Layout().IsTimelineExpanded());
    EXPECT_FALSE(slider->isVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON)->isVisible());
    ASSERT_TRUE(view->ControlSet().Get(IDC_EXPAND_TIMELINE_BUTTON)->isVisible());
    EXPECT_GT(view->ControlSet().Get(IDC_EXPAND_TIMELINE_BUTTON)->geometry().top(), sliderBefore.bottom() - 20);
    EXPECT_FALSE(view->ControlSet().Get(IDC_ADD_BEGIN_MARKER_BUTTON)->isVisible());  // the edit controls go with it
    Click(view->ControlSet().Get(IDC_EXPAND_TIMELINE_BUTTON));
    EXPECT_TRUE(view->Layout().IsTimelineExpanded());
    EXPECT_TRUE(slider->isVisible());
    EXPECT_EQ(slider->geometry(), sliderBefore);
    EXPECT_TRUE(view->ControlSet().Get(IDC_ADD_BEGIN_MARKER_BUTTON)->isVisible());
    EXPECT_TRUE(recorder.commands.empty());
}

TEST_F(ViewTest, FullScreenShowsTheVideoOverTheScreenAndGivesEverythingBack)
{
    RecordRoadCommands();
    // Without a file there is nothing to show full screen.
    EXPECT_FALSE(view->ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON)->isVisible());
    view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ENTER_FULLSCREEN_BUTTON, 0), 0);
    EXPECT_FALSE(view->Layout().IsFullScreen());

    OpenFile();
    view->Layout().RecalcLayout();
    QWidget* video = view->ControlSet().Get(IDC_VIDEO_WINDOW);
    video->show();
    const QRect videoRect = video->geometry();
    std::vector<std::pair<int, bool>> shown;
    for (int id : view->ControlSet().Ids())
        shown.emplace_back(id, view->ControlSet().Get(id)->isVisible());
    QWidget* enter = view->ControlSet().Get(IDC_ENTER_FULLSCREEN_BUTTON);
    ASSERT_TRUE(enter->isVisible());
    EXPECT_TRUE(video->geometry().contains(enter->geometry()));  // at the video's top right
    Click(enter);
    ASSERT_TRUE(view->Layout().IsFullScreen());
    CFullscreenWnd* full = view->Layout().GetFullscreenWnd();
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->isVisible());
    EXPECT_EQ(video->parentWidget(), full);
    EXPECT_EQ(video->geometry(), full->rect());
    QWidget* leave = view->ControlSet().Get(IDC_LEAVE_FULLSCREEN_BUTTON);
    ASSERT_TRUE(leave->isVisible());
    EXPECT_EQ(leave->parentWidget(), full);

    Click(leave);
    Pump();
    EXPECT_FALSE(view->Layout().IsFullScreen());
    EXPECT_FALSE(full->isVisible());
    EXPECT_EQ(video->parentWidget(), view.get());
    EXPECT_EQ(leave->parentWidget(), view.get());
    EXPECT_EQ(video->geometry(), videoRect);
    for (const auto& [id, visible] : shown)
        EXPECT_EQ(view->ControlSet().Get(id)->isVisible(), visible) << id;

    // A double click on the video goes in, a double click on the full-screen video comes out.
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, videoRect.center());
    Pump();
    ASSERT_TRUE(view->Layout().IsFullScreen());
    QTest::mouseDClick(video, Qt::LeftButton, {}, video->rect().center());
    QTest::mouseDClick(full, Qt::LeftButton, {}, full->rect().center());
    Pump();
    EXPECT_FALSE(view->Layout().IsFullScreen());
    EXPECT_TRUE(recorder.commands.empty());
}

TEST_F(StoredViewTest, TheLargeInterfaceIsAStoredChoiceThatLeavesFullScreen)
{
    OpenFile();
    view->ControlSet().Get(IDC_VIDEO_WINDOW)->show();
    view->Layout().EnterFullScreen();
    ASSERT_TRUE(view->Layout().IsFullScreen());
    const int normalWidth = view->ControlSet().Get(IDC_PLAY_BUTTON)->width();
    view->Layout().SetLargeUI(true);
    EXPECT_FALSE(view->Layout().IsFullScreen());
    EXPECT_TRUE(view->Layout().IsLargeUI());
    EXPECT_EQ(view->ControlSet().Get(IDC_PLAY_BUTTON)->width(), 2 * normalWidth);
    DWORD large = 0;
    EXPECT_TRUE(options.GetDWORD(ViewSettingPath("View", "LargeInterface"), &large));
    EXPECT_EQ(large, 1u);
    // The next run starts large.
    Build(false);
    EXPECT_TRUE(view->Layout().IsLargeUI());
    EXPECT_EQ(view->ControlSet().Get(IDC_PLAY_BUTTON)->width(), 2 * normalWidth);
}

// A touch screen attached while the program runs: when the user comes back to the program the
// workspace takes the large interface, and the next start keeps it; with no device listed the
// stored choice stays.
// Fault: once a touch screen had been seen the large interface never went back: a pointing
// device without a touch screen left it, at every later start too.
TEST_F(StoredViewTest, ATouchScreenFoundOnTheUsersReturnTakesTheLargeInterfaceAndAPointerAloneTheNormal)
{
    const int normalWidth = view->ControlSet().Get(IDC_PLAY_BUTTON)->width();
    // The desktop's notice that the user is back, which the offscreen platform never gives.
    const auto userComesBack = [] {
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
    };
    userComesBack();
    EXPECT_FALSE(view->Layout().IsLargeUI()) << "no touch screen yet";

    std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    userComesBack();
    EXPECT_TRUE(view->Layout().IsLargeUI());
    EXPECT_EQ(view->ControlSet().Get(IDC_PLAY_BUTTON)->width(), 2 * normalWidth);

    // The screen goes and nothing else is listed: the size the user had stays, and so it does in
    // the next start.
    touch.reset();
    userComesBack();
    EXPECT_TRUE(view->Layout().IsLargeUI());
    Build(false);
    EXPECT_TRUE(view->Layout().IsLargeUI());

    // A touchpad alone is a pointer: the normal interface comes back, and the next start keeps it.
    std::unique_ptr<QPointingDevice> pad(QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad));
    userComesBack();
    EXPECT_FALSE(view->Layout().IsLargeUI());
    EXPECT_EQ(view->ControlSet().Get(IDC_PLAY_BUTTON)->width(), normalWidth);
    DWORD large = 1;
    EXPECT_TRUE(options.GetDWORD(ViewSettingPath("View", "LargeInterface"), &large));
    EXPECT_EQ(large, 0u);
    Build(false);
    EXPECT_FALSE(view->Layout().IsLargeUI());
    // With the touch screen back beside it, the touch screen decides.
    touch.reset(QTest::createTouchDevice());
    userComesBack();
    EXPECT_TRUE(view->Layout().IsLargeUI());
}

TEST_F(ViewTest, TheTimelineSplitterDraggedDownCollapsesTheTimelineAndDraggedUpExpandsIt)
{
    OpenFile();
    QWidget* slider = view->ControlSet().Get(IDC_TIMELINE_SLIDER);
    const QRect band = view->Layout().GetTimelineSplitterRect();
    Drag(view.get(), band.center(), QPoint(band.center().x(), view->height() - 2));
    EXPECT_FALSE(view->Layout().IsTimelineExpanded());
    EXPECT_FALSE(slider->isVisible());
    EXPECT_TRUE(view->ControlSet().Get(IDC_EXPAND_TIMELINE_BUTTON)->isVisible());
    EXPECT_FALSE(view->ControlSet().Get(IDC_ADD_BEGIN_MARKER_BUTTON)->isVisible());
    // The bar stays at the bottom, the upper area takes the rest.
    EXPECT_EQ(view->ControlSet().Get(IDC_EXPAND_TIMELINE_BUTTON)->geometry().bottom(), view->height() - 1);
    const QRect band2 = view->Layout().GetTimelineSplitterRect();
    Drag(view.get(), band2.center(), QPoint(band2.center().x(), 400));
    EXPECT_TRUE(view->Layout().IsTimelineExpanded());
    EXPECT_TRUE(slider->isVisible());
    EXPECT_TRUE(view->ControlSet().Get(IDC_ADD_BEGIN_MARKER_BUTTON)->isVisible());
    EXPECT_EQ(view->ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON)->y(), 401);
}

// A message box dragged over the main window takes the window along, centred behind it; in the
// large interface the window stays where it is.
TEST_F(ViewTest, ADraggedMessageBoxTakesTheWindowAlongExceptInTheLargeInterface)
{
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "normal");
        Build(large);
        view->move(0, 0);
        CDlgOK box(view.get());
        box.CreateModeless();
        box.show();
        box.move(100, 100);
        const QPoint before = view->pos();
        QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(&box, QPoint(50, 40));
        QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(50, 40));
        ASSERT_EQ(box.pos(), QPoint(130, 120)) << "the box did not follow the mouse";
        if (large)
            EXPECT_EQ(view->pos(), before);
        else
            EXPECT_LE(std::abs(view->frameGeometry().center().x() - box.frameGeometry().center().x()), 2) << view->x();
    }
}

namespace {

// The view's shown children whose middle lies in the row of the given control.
std::vector<QWidget*> RowOf(QWidget* view, QWidget* member)
{
    std::vector<QWidget*> row;
    const QRect band = member->geometry();
    for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const int middle = child->geometry().center().y();
        if (!child->isHidden() && child->width() > 0 && middle >= band.top() && middle <= band.bottom())
            row.push_back(child);
    }
    return row;
}

}  // namespace

// The frame holds the view at least at the size the view asks for; there, at the default size
// and with every pane that takes width, no control of the transport or editing rows covers
// another or leaves the window, and the timeline keeps a height.
TEST_F(ViewTest, TheToolRowsNeverOverlapDownToTheLeastSize)
{
    struct Case {
        bool large;
        bool panel;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        Build(c.large);
        OpenFile();
        if (c.panel)
            view->Menus().OnToggleInfoPanel();
        const QSize least(view->Layout().GetMinClientWidth(), view->Layout().GetMinClientHeight());
        for (const QSize size : {least, c.large ? QSize(2200, 1400) : QSize(1280, 720)}) {
            view->resize(size);
            Pump();
            SCOPED_TRACE(testing::Message() << "large " << c.large << " panel " << c.panel << " at " << size.width()
                                            << "x" << size.height());
            EXPECT_GT(view->ControlSet().Get(IDC_TIMELINE_SLIDER)->height(), 40);
            for (int member : {IDC_PLAY_BUTTON, IDC_SAVE_BUTTON}) {
                const std::vector<QWidget*> row = RowOf(view.get(), view->ControlSet().Get(member));
                ASSERT_GE(row.size(), 5u);
                for (size_t i = 0; i < row.size(); ++i) {
                    EXPECT_TRUE(view->rect().contains(row[i]->geometry())) << row[i]->geometry().x();
                    for (size_t j = i + 1; j < row.size(); ++j)
                        EXPECT_FALSE(row[i]->geometry().intersects(row[j]->geometry()))
                            << row[i]->geometry().x() << " and " << row[j]->geometry().x();
                }
            }
        }
    }
}

namespace {

// The library's title shows its whole name at the default size and at the least one: the
// painted letters reach as far as the name's width, not one letter and a cut.
TEST_F(ViewTest, TheLibraryTitleShowsItsWholeName)
{
    OpenFile();
    for (const QSize size : {QSize(1280, 720), QSize(view->Layout().GetMinClientWidth(), view->Layout().GetMinClientHeight())}) {
        view->resize(size);
        Pump();
        auto* title = qobject_cast<CSkinStatic*>(view->ControlSet().Get(IDC_LIBRARY_CAPTION));
        ASSERT_NE(title, nullptr);
        if (!title->isVisible())
            continue;  // no room for a title at all: none rather than a cut one
        const QImage picture = title->grab().toImage();
        int last = -1;
        for (int x = 0; x < picture.width(); ++x)
            for (int y = 0; y < picture.height(); ++y)
                if (picture.pixelColor(x, y).lightness() > 200)
                    last = x;
        EXPECT_GE(last, title->GetTextWidth() * 4 / 5) << size.width() << ": the title " << title->GetText().toStdString()
                                                      << " is cut at " << last << " of " << title->GetTextWidth();
        EXPECT_GE(title->width(), title->GetTextWidth());
    }
}

}  // namespace
