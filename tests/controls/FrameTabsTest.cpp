/*
 * Tests the tab strips, the progress bar, the preference tree, the frame's menu bar and the look
 * of pop-up menus with synthetic input. By default the menu bar fixture replaces the pop-up runner
 * with one that notes the menu's title and answers at once; other tests restore the real runner
 * and let PopupSteps act inside the nested menu loop. Closing a tab or opening a drop-down is
 * finished from the event loop, so events must be processed before the result is checked.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "ControlTestUtil.h"
#include "PopupSteps.h"
#include "controls/NewFrameEx.h"
#include "controls/SkinTabs.h"
#include "platform/win/Menu.h"
#include "resources/BitmapResources.h"

namespace {

class StripFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(900, 200);
        parent.show();
    }
    // The default point lies at the left of a tab, away from the close button at its right end.
    void Click(QWidget* w, QPoint pt = {30, 10})
    {
        Press(w, pt);
        Release(w, pt);
    }
    // The strips are locals of the test bodies and are destroyed before this parent.
    RecordingWnd parent;
};

} // namespace

TEST_F(StripFixture, ProjectTabsClickCloseAndActivateTheNeighbour)
{
    CSkinProjectTab strip(&parent);
    strip.Create(&parent, QRect(0, 0, 800, 30), 1395);
    std::vector<int> ids;
    for (const char* t : {"a.ssp", "b.ssp", "c.ssp", "d.ssp"}) {
        const QString title = QString::fromLatin1(t);
        ids.push_back(strip.AddTab(IDB_PROJECT_TAB, IDB_PROJECT_TAB_CLOSE, &title, -1, -1));
    }
    NMPROJECTTABCLOSED closed;
    // The structure is copied inside the handler, since lParam points at data that need only last
    // for the call. The handler also makes the record itself, and the single WM_NOTIFY expected
    // below is that entry.
    parent.SetMessageHandler(WM_NOTIFY, [&](WPARAM wParam, LPARAM lParam) {
        closed = *reinterpret_cast<const NMPROJECTTABCLOSED*>(lParam);
        parent.messages.push_back({WM_NOTIFY, wParam, lParam});
        return LRESULT{0};
    });
    strip.SelectTab(2);
    Click(strip.GetTab(2));
    EXPECT_TRUE(parent.Of(WM_COMMAND).empty()) << "the active tab sends nothing";
    Click(strip.GetTab(1));
    EXPECT_EQ(parent.Of(WM_COMMAND).size(), 1u);
    EXPECT_EQ(strip.GetActiveTab(), 1);
    // With tab 2 active again and the record cleared, the command counted below can come only from
    // the close.
    strip.SelectTab(2);
    parent.messages.clear();

    // Closing the active tab at index 2 activates the tab now at index 1.
    CSkinButton* close = strip.GetTab(2)->GetCloseButton();
    ASSERT_NE(close, nullptr);
    Click(close, close->rect().center());
    // The close button posts its click, so the tab goes away only when events are processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(strip.GetTabCount(), 3);
    EXPECT_EQ(strip.GetActiveTab(), 1);
    EXPECT_EQ(strip.GetActiveTabID(), ids[1]);
    ASSERT_EQ(parent.Of(WM_NOTIFY).size(), 1u);
    EXPECT_EQ(closed.hdr.code, kProjectTabClosedCode);
    EXPECT_EQ(closed.hdr.idFrom, 1395u);
    EXPECT_EQ(closed.hdr.hwndFrom, strip.GetSafeHwnd());
    EXPECT_EQ(closed.nTabID, ids[2]);
    // Activating the neighbour is a change of tab and is reported by a command of its own, beside
    // the close notification.
    EXPECT_EQ(parent.Of(WM_COMMAND).size(), 1u);
    EXPECT_EQ(strip.GetTabsWidth(), 3 * strip.GetTab(0)->GetFrameWidth());
    // The last tab has closed the gap: d.ssp is now at index 2 and starts two frame widths in.
    EXPECT_EQ(strip.GetTab(2)->x(), 2 * strip.GetTab(0)->GetFrameWidth());

    strip.RemoveAllTabsExcept(ids[0]);
    parent.messages.clear();
    Click(strip.GetTab(0)->GetCloseButton(), strip.GetTab(0)->GetCloseButton()->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(strip.GetTabCount(), 0);
    EXPECT_TRUE(parent.Of(WM_COMMAND).empty()) << "no tab left to activate";
}

TEST_F(StripFixture, LongProjectTitleIsShortenedInUpperCaseWithTheFullTooltip)
{
    CSkinProjectTab strip(&parent);
    strip.Create(&parent, QRect(0, 0, 800, 30), 1395);
    const QString title = QStringLiteral("holiday-2026-beach-and-mountains-final-cut.mp4.ssp");
    strip.AddTab(IDB_PROJECT_TAB, IDB_PROJECT_TAB_CLOSE, &title, -1, -1);
    const QString caption = strip.GetTabText(0);
    EXPECT_NE(caption, title.toUpper());
    EXPECT_TRUE(caption.contains(QStringLiteral("..."))) << caption.toStdString();
    EXPECT_EQ(caption, caption.toUpper());
    EXPECT_EQ(strip.GetTab(0)->GetTooltipText(), title);
    // Index -1 is accepted and gives 0, while 5 is past the only tab and gives 1.
    EXPECT_EQ(strip.SetTabText(-1, title), 0);
    EXPECT_EQ(strip.SetTabText(5, title), 1);
}

TEST_F(StripFixture, MapAndCameraStrips)
{
    CSkinMapTab map(&parent);
    map.Create(&parent, QRect(0, 0, 10, 10), 1228);
    const QString caption = QStringLiteral("Map");
    map.AddTab(IDB_BUTTON_PRIMARY, &caption, -1, -1);
    map.AddTab(IDB_BUTTON_SECONDARY, &caption, -1, -1);
    EXPECT_EQ(map.GetTab(1)->x(), 120);
    map.SelectTab(1);
    // With two tabs, -1 and 2 are both out of range. They are ignored and tab 1 stays active, so
    // -1 does not clear the selection.
    map.SelectTab(-1);
    map.SelectTab(2);
    EXPECT_EQ(map.GetActiveTab(), 1);
    EXPECT_EQ(map.GetActiveBitmapID(), IDB_BUTTON_SECONDARY);
    Click(map.GetTab(0));
    EXPECT_EQ(map.GetActiveTab(), 0);
    EXPECT_TRUE(map.GetTab(0)->IsPushed());
    EXPECT_FALSE(map.GetTab(1)->IsPushed());
    ASSERT_EQ(parent.Of(WM_COMMAND).size(), 1u);
    // The command carries the id of the strip, not one belonging to the clicked tab.
    EXPECT_EQ(parent.Of(WM_COMMAND)[0].wParam, 1228u);

    parent.messages.clear();
    CSkinCameraAddTab cams(&parent);
    cams.Create(&parent, QRect(0, 50, 10, 10), 77);
    cams.AddTab(IDB_BUTTON_PRIMARY, &caption, -1, -1);
    cams.AddTab(IDB_CAMERA_ADD_TAB, &caption, -1, -1);
    // A click on the first tab stays silent here, while one on the tab with the add bitmap sends
    // the command.
    Click(cams.GetTab(0));
    EXPECT_TRUE(parent.Of(WM_COMMAND).empty());
    Click(cams.GetTab(1), QPoint(10, 10));
    EXPECT_EQ(parent.Of(WM_COMMAND).size(), 1u);
    EXPECT_FALSE(cams.GetTab(1)->IsPushed()) << "never stays latched";
}

TEST_F(StripFixture, ProgressCopiesTheFillPieceUpToThePosition)
{
    CSkinProgress bar(&parent);
    bar.Create(&parent, QRect(0, 0, 104, 12), 1);
    ASSERT_TRUE(bar.SetBitmap(IDB_PROGRESS));
    bar.SetPos(50);
    const std::vector<int> cols = bar.FilledPieceColumns();
    ASSERT_FALSE(cols.empty());
    // The fill pieces are three pixels wide and start at x = 2, so they begin at 2, 5, 8 and so on
    // up to 47. One more at 50 would cover x = 52, beyond the 50 columns that begin at 2.
    EXPECT_EQ(cols.front(), 2);
    EXPECT_EQ(cols.back(), 47);
    EXPECT_EQ(bar.GetPercent(), 50);
    bar.SetPos(101);
    // A position above the range is refused, not clamped to 100, so the bar keeps 50.
    EXPECT_EQ(bar.GetPos(), 50);
    const QImage img = bar.grab().toImage();
    BitmapResource res;
    ASSERT_TRUE(LoadBitmapResource(IDB_PROGRESS, &res));
    // Column 20 is 18 columns into the fill, and 18 % 3 = 0 picks the first column of the piece,
    // which starts at x = 5 of the bitmap. Column 90 lies past the fill and shows bitmap column 2.
    EXPECT_EQ(img.pixel(20, 6), res.image.pixel(5 + 18 % 3, 6)) << "filled";
    EXPECT_EQ(img.pixel(90, 6), res.image.pixel(2, 6)) << "empty";
    EXPECT_FALSE(bar.SetBitmap(99999));
}

TEST_F(StripFixture, PreferenceTreeShowsOnePageAndTellsItsOwner)
{
    CPreferenceTree tree(&parent);
    tree.Create(&parent, QRect(0, 0, 200, 200), 9);
    QWidget a(&parent), b(&parent);
    PreferencePage pa{IDB_BUTTON_PRIMARY, &a, QStringLiteral("View")};
    PreferencePage pb{IDB_BUTTON_PRIMARY, &b, QStringLiteral("Control")};
    tree.AddPage(&pa);
    tree.AddPage(&pb);
    EXPECT_EQ(tree.GetButton(1)->y(), 34);
    Click(tree.GetButton(1));
    // isVisible() also needs every ancestor to be shown, which SetUp() sees to for the parent.
    EXPECT_TRUE(b.isVisible());
    EXPECT_FALSE(a.isVisible());
    EXPECT_EQ(tree.GetSelectedPage(), 1);
    EXPECT_EQ(parent.Of(WM_COMMAND).size(), 1u);
    Click(tree.GetButton(1));
    EXPECT_EQ(parent.Of(WM_COMMAND).size(), 1u) << "the shown page again changes nothing";
}

// ---------------------------------------------------------------------------------------------

namespace {

// A frame whose bar has seven drop-downs with one command each, numbered from 100 under File to
// 106 under Help. It records the commands that reach it before the base class handles them.
class TestFrame : public CNewFrameExWnd {
public:
    TestFrame()
    {
        SetMenuBarOn(TRUE);
        auto menu = std::make_unique<CNewMenu>();
        UINT id = 100;
        for (const char* t : {"&File", "&Edit", "&View", "&Navigation", "&Control", "&Tools", "&Help"}) {
            QMenu* sub = menu->addMenu(QString::fromLatin1(t));
            SetActionCommandId(sub->addAction(QStringLiteral("Item")), id++);
        }
        SetBarMenu(std::move(menu));
        resize(800, 300);
    }
    std::vector<Msg> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back({WM_COMMAND, wParam, lParam});
        return CNewFrameExWnd::OnCommand(wParam, lParam);
    }
};

class MenuBarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.show();
        // Takes the place of the loop a real menu would run: it notes which drop-down was asked
        // for and returns the chosen command, with 0 for none. Because it returns at once, no menu
        // ever shows while it is set.
        SetPopupMenuRunner([this](QMenu* menu, QPoint) {
            opened.push_back(menu->title());
            return answer;
        });
    }
    // The runner is set through a free function and captures this fixture, so it must be removed
    // before the fixture is destroyed.
    void TearDown() override { SetPopupMenuRunner({}); }
    // Alt pressed and released with no other key between, which highlights the bar instead of
    // opening a menu by its letter.
    void AltTap()
    {
        QTest::keyPress(&frame, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(&frame, Qt::Key_Alt, Qt::NoModifier);
    }
    TestFrame frame;
    std::vector<QString> opened;
    UINT answer = 0;
};

} // namespace

TEST_F(MenuBarFixture, AltHighlightsTheFirstItemAndArrowsMoveWithinTheBar)
{
    NewFrameExMenuBar* bar = frame.GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetItemCount(), 7);
    AltTap();
    EXPECT_EQ(bar->GetHotItem(), 0);
    QTest::keyClick(&frame, Qt::Key_Left);
    EXPECT_EQ(bar->GetHotItem(), 0) << "Left on the first item";
    // Eight steps from index 0 over seven items: the sixth reaches index 6, and the other two must
    // neither move on nor wrap round to 0.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(&frame, Qt::Key_Right);
    EXPECT_EQ(bar->GetHotItem(), 6) << "Right stops at the last item";
    const QImage img = frame.grab().toImage();
    const QRect hot = bar->GetItemRect(6);
    // Two pixels inside the item's left edge the background shows and not the caption: 0x46 for
    // the hot item, 0x26 for the others.
    EXPECT_EQ(img.pixelColor(hot.left() + 2, hot.center().y()), QColor(0x46, 0x46, 0x46));
    EXPECT_EQ(img.pixelColor(bar->GetItemRect(0).left() + 2, hot.center().y()), QColor(0x26, 0x26, 0x26));
    EXPECT_EQ(img.pixelColor(790, hot.center().y()), QColor(0x26, 0x26, 0x26)) << "the rest of the band";
    QTest::keyClick(&frame, Qt::Key_Escape);
    // The value -1 stands for no hot item. Escape drops the highlight without closing the frame.
    EXPECT_EQ(bar->GetHotItem(), -1);
    EXPECT_TRUE(frame.isVisible());
}

TEST_F(MenuBarFixture, DownAltLetterAndClickOpenTheDropDowns)
{
    NewFrameExMenuBar* bar = frame.GetMenuBar();
    AltTap();
    QTest::keyClick(&frame, Qt::Key_Right);
    QTest::keyClick(&frame, Qt::Key_Down);
    // Lets Edit open and finish before the next key, so that the titles are noted in the order of
    // the input.
    QCoreApplication::processEvents();
    QTest::keyClick(&frame, Qt::Key_T, Qt::AltModifier);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QRect view = bar->GetItemRect(2);
    Press(&frame, QPoint());  // a click in the client area ends nothing here
    QWidget* band = frame.childAt(view.center());
    ASSERT_NE(band, nullptr);
    // The title's centre is given in frame coordinates and used unchanged for the band, which fits
    // only while the band starts at the frame's top left corner.
    Press(band, view.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("&Edit"), QStringLiteral("&Tools"), QStringLiteral("&View")}));
    EXPECT_EQ(bar->GetOpenItem(), -1);
    // Seven items have the indexes 0 to 6, so 7 is refused, while -1 is accepted and clears the
    // highlight.
    EXPECT_EQ(bar->SetHotItem(7), FALSE);
    EXPECT_EQ(bar->SetHotItem(-1), TRUE);
    EXPECT_EQ(bar->GetHotItem(), -1);
}

TEST_F(MenuBarFixture, ChosenCommandReachesTheFrameAndADisabledBarIgnoresInput)
{
    // The runner will return 104 as if the user had picked it: File's item is 100, so the one
    // under Control, the fifth title, is 104.
    answer = 104;
    QTest::keyClick(&frame, Qt::Key_C, Qt::AltModifier);
    // Several rounds, because handling one posted event may post the next, from opening the menu
    // to delivering its command.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(frame.commands.size(), 1u);
    EXPECT_EQ(LOWORD(frame.commands[0].wParam), 104u);

    frame.SetMenuBarEnabled(FALSE);
    opened.clear();
    // Letter, Alt alone, hover and click are tried in turn; the runner would note a title if one
    // of them opened a menu.
    QTest::keyClick(&frame, Qt::Key_F, Qt::AltModifier);
    AltTap();
    QCoreApplication::processEvents();
    const QRect file = frame.GetMenuBar()->GetItemRect(0);
    QWidget* band = frame.childAt(file.center());
    Move(band, file.center());
    Press(band, file.center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(frame.GetMenuBar()->GetHotItem(), -1);
}

TEST_F(MenuBarFixture, MouseOverAnotherItemWhileAMenuIsOpenSwitchesMenus)
{
    // The real runner is needed, because the switch from one menu to another happens inside the
    // loop of an open menu.
    SetPopupMenuRunner({});
    NewFrameExMenuBar* bar = frame.GetMenuBar();
    QMenu* edit = frame.GetMenu()->actions().at(1)->menu();
    std::vector<int> openSeen;
    // While Edit's drop-down runs, the mouse moves onto View; then everything is closed.
    PopupSteps steps({
        {[&] { return QApplication::activePopupWidget() == edit; },
         [&] {
             openSeen.push_back(bar->GetOpenItem());
             QWidget* popup = QApplication::activePopupWidget();
             // An open popup receives the mouse input for the whole application, so the move over
             // the bar is sent to it, with a position that lies outside its own area.
             const QPoint over = frame.mapToGlobal(bar->GetItemRect(2).center());
             QMouseEvent e(QEvent::MouseMove, popup->mapFromGlobal(QPointF(over)), QPointF(over), Qt::NoButton,
                           Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(popup, &e);
         }},
        {[&] { return QApplication::activePopupWidget() && QApplication::activePopupWidget() != edit; },
         [&] {
             openSeen.push_back(bar->GetOpenItem());
             PopupSteps::CloseMenus();
         }},
    });
    // Posted and not sent, so the menu and its nested loop run inside the wait below.
    frame.PostMessage(WM_MENUBAR_OPENITEM, 1, 0);
    // These 15 seconds outlast the 10-second bound of PopupSteps, so a stalled script has its
    // menus closed before the wait gives up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps.Done() && !QApplication::activePopupWidget(); }, 15000))
        << "stopped before step " << steps.StepsTaken() + 1;
    EXPECT_EQ(openSeen, (std::vector<int>{1, 2}));
    // The bar may reset its own state a little after the last popup has gone, so this is waited
    // for as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->GetOpenItem() == -1 && GetMenuBarPopupCount() == 0; }, 5000));
}

// A press on the title of the open drop-down closes it and opens nothing: the window system hands
// such a press on to what lies under it once the menu is gone, and the bar lets it pass.
TEST_F(MenuBarFixture, PressOnTheOpenItemClosesItsMenuForGood)
{
    SetPopupMenuRunner({});
    NewFrameExMenuBar* bar = frame.GetMenuBar();
    QMenu* edit = frame.GetMenu()->actions().at(1)->menu();
    const QRect editTitle = bar->GetItemRect(1);
    QWidget* band = frame.childAt(editTitle.center());
    ASSERT_NE(band, nullptr);
    int shown = 0;
    // A menu opened again is closed at once, so that the fault shows as a count.
    const QMetaObject::Connection count = QObject::connect(edit, &QMenu::aboutToShow, [&] {
        if (++shown > 1)
            QMetaObject::invokeMethod(qApp, [] { PopupSteps::CloseMenus(); }, Qt::QueuedConnection);
    });
    // Sends a left press at the centre of Edit's title, converted to the receiver's coordinates.
    // The timestamp is set by hand so that two deliveries can pass for one press: 1000 opens the
    // menu, 2000 goes to both the menu and the bar, and 3000 is a new click.
    const auto press = [&](QWidget* to, ulong timestamp) {
        const QPoint global = frame.mapToGlobal(editTitle.center());
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(to->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        e.setTimestamp(timestamp);
        QApplication::sendEvent(to, &e);
    };
    PopupSteps steps({
        {[&] { return QApplication::activePopupWidget() == edit; },
         [&] {
             press(edit, 2000);  // the menu sees the press first and closes
             press(band, 2000);  // the same press, handed on to the bar
         }},
    }, 3000);
    // The script is in place before this press, so its event filter is already watching when the
    // menu appears.
    press(band, 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps.Done() && !QApplication::activePopupWidget(); }, 15000))
        << "stopped before step " << steps.StepsTaken() + 1;
    // Delivers what the bar may have posted in answer to the second press, so that a wrong
    // reopening shows in the count.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(bar->GetOpenItem(), -1);
    EXPECT_FALSE(steps.Stalled());
    // The next click is meant to open the menu again, and the counter would answer that second
    // showing by closing it.
    QObject::disconnect(count);

    // A later click on the same title opens it again.
    PopupSteps again({{[&] { return QApplication::activePopupWidget() == edit; }, [] { PopupSteps::CloseMenus(); }}}, 3000);
    // The first script is done and stays idle, so only the new one acts on this menu.
    press(band, 3000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.Done() && !QApplication::activePopupWidget(); }, 15000));
}

TEST_F(MenuBarFixture, BarHeightMovesTheClientAreaDown)
{
    frame.GetMenuBar()->RefreshMenu(44);
    EXPECT_EQ(frame.contentsRect().top(), 44);
    EXPECT_EQ(frame.GetMenuBar()->GetItemRect(0).height(), 44);
    const QImage img = frame.grab().toImage();
    // The point y = 40 lies near the bottom of the 44-pixel band, so its colour shows that the
    // painting follows the new height and not just the layout.
    EXPECT_EQ(img.pixelColor(790, 40), QColor(0x26, 0x26, 0x26));
}

TEST_F(MenuBarFixture, RightAndLeftInsideOpenMenusMoveBetweenMenusButLeftClosesASubmenuFirst)
{
    SetPopupMenuRunner({});
    NewFrameExMenuBar* bar = frame.GetMenuBar();
    QMenu* edit = frame.GetMenu()->actions().at(1)->menu();
    // Gives Edit a submenu as its last entry, beside the plain item at index 0, so both meanings
    // of Left can be tried in one menu.
    QMenu* inner = edit->addMenu(QStringLiteral("More"));
    inner->addAction(QStringLiteral("Inner"));
    std::vector<int> openSeen;
    // The key goes to the popup opened last, which is the submenu while it shows and the drop-down
    // otherwise.
    auto key = [](Qt::Key k) {
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, k);
    };
    auto shown = [] { return QApplication::activePopupWidget(); };
    // Edit open: Right on its leaf item opens View; Left there goes back to Edit; inside Edit's
    // submenu, Left only closes the submenu.
    PopupSteps steps({
        {[&] { return shown() == edit; },
         [&] {
             openSeen.push_back(bar->GetOpenItem());
             edit->setActiveAction(edit->actions().at(0));
             key(Qt::Key_Right);
         }},
        {[&] { return shown() && shown() != edit; },
         [&] {
             openSeen.push_back(bar->GetOpenItem());
             key(Qt::Key_Left);
         }},
        {[&] { return shown() == edit; },
         [&] {
             openSeen.push_back(bar->GetOpenItem());
             edit->setActiveAction(edit->actions().last());  // opens the submenu
         }},
        {[&] { return inner->isVisible(); },
         [&] {
             // Here the number of open popups is noted and not the open item: 2 stands for Edit
             // with its submenu.
             openSeen.push_back(static_cast<int>(GetMenuBarPopupCount()));
             key(Qt::Key_Left);
         }},
        {[&] { return !inner->isVisible() && shown(); },
         [&] {
             openSeen.push_back(bar->GetOpenItem());
             openSeen.push_back(static_cast<int>(GetMenuBarPopupCount()));
             PopupSteps::CloseMenus();
         }},
    });
    frame.PostMessage(WM_MENUBAR_OPENITEM, 1, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps.Done() && !QApplication::activePopupWidget(); }, 15000))
        << "stopped before step " << steps.StepsTaken() + 1;
    // In order: Edit open (1), View after Right (2), Edit after Left (1), two popups with the
    // submenu open (2), then Edit still open (1) with a single popup left (1).
    EXPECT_EQ(openSeen, (std::vector<int>{1, 2, 1, 2, 1, 1}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->GetOpenItem() == -1; }, 5000));
}

TEST_F(MenuBarFixture, MenuOpenedUnderARestingMouseStaysUntilTheMouseMoves)
{
    SetPopupMenuRunner({});
    NewFrameExMenuBar* bar = frame.GetMenuBar();
    const QPoint overView = frame.mapToGlobal(bar->GetItemRect(2).center());
    // The cursor rests over View before any menu opens, so the move sent below reports a position
    // it already had.
    QCursor::setPos(overView);
    std::vector<int> openSeen;
    PopupSteps steps({
        {[] { return QApplication::activePopupWidget() != nullptr; },
         [&] {
             // The move a popup gets when it appears under the cursor.
             QWidget* popup = QApplication::activePopupWidget();
             QMouseEvent e(QEvent::MouseMove, popup->mapFromGlobal(QPointF(overView)), QPointF(overView), Qt::NoButton,
                           Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(popup, &e);
         }},
        // Once that move and all it posted are handled.
        {[] { return true; },
         [&] {
             openSeen.push_back(bar->GetOpenItem());
             PopupSteps::CloseMenus();
         }},
    });
    // Opens File, at index 0, while the cursor rests over View at index 2.
    QTest::keyClick(&frame, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps.Done() && !QApplication::activePopupWidget(); }, 15000))
        << "stopped before step " << steps.StepsTaken() + 1;
    // The open item is still File, so a move without a change of position did not count as the
    // mouse going to View.
    EXPECT_EQ(openSeen, std::vector<int>{0});
}

namespace {

// A context or button menu that brings no look of its own (the Cut/Keep choice, the timeline's
// menu) shows in the program's dark menu colours, not the desktop's light default.
TEST(PopupMenuLook, AMenuWithoutALookOfItsOwnIsDarkWhenShown)
{
    SkinAllPopupMenus();
    SkinAllPopupMenus();  // once is enough; again changes nothing
    QMenu menu;
    menu.addAction(QStringLiteral("Cut"));
    menu.addAction(QStringLiteral("Keep"));
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage picture = menu.grab().toImage();
    // Sampled four pixels from the right edge at half height, where the short captions do not
    // reach, so the background is read.
    const QColor background = picture.pixelColor(picture.width() - 4, picture.height() / 2);
    menu.close();
    EXPECT_EQ(background, QColor(0x31, 0x31, 0x31)) << background.name().toStdString();
    // A menu that brings its own look keeps it.
    QMenu own;
    own.setStyleSheet(QStringLiteral("QMenu { background: #102030; }"));
    own.addAction(QStringLiteral("x"));
    // Applies the style step that showing would bring, without opening the menu, so a look imposed
    // at that moment would be noticed.
    own.ensurePolished();
    EXPECT_EQ(own.styleSheet(), QStringLiteral("QMenu { background: #102030; }"));
}

} // namespace
