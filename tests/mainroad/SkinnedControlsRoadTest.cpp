// The skinned controls where the program shows them: the library's scroll bar, the hot-key
// page's list and profile caption, the slicing window's size unit, and the zoom-step slider
// whose drag the time-format question ends.
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "SkinnedListBar.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "controls/SkinClosableTab.h"
#include "controls/SkinPopupList.h"
#include "controls/SkinScrollBar.h"
#include "controls/SkinSliders.h"
#include "controls/SkinSplitEditors.h"
#include "dialogs/SplitDialog.h"
#include "prefs/HotKeyDialog.h"
#include "workspace/ViewSlicing.h"
#include "workspace/WorkspaceSaveCommands.h"

namespace {

const QString kMp4 = QStringLiteral("mp4_h264_2aac.mp4");

void SendMouse(QWidget* w, QEvent::Type type, QPoint pt, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The lightest grey level of the left half of a widget, inside a two-pixel edge: where a
// caption stands, its colour shows there whatever the font.
int LightestCaptionLevel(QWidget* w)
{
    const QImage img = w->grab().toImage();
    int lightest = 0;
    for (int y = 2; y < img.height() - 2; ++y)
        for (int x = 2; x < img.width() / 2; ++x) {
            const QColor c = img.pixelColor(x, y);
            lightest = std::max(lightest, std::min({c.red(), c.green(), c.blue()}));
        }
    return lightest;
}

class SkinnedControlsRoad : public MainWindowTest {
protected:
    static QAction* FrameItem(UINT id) { return FindMenuCommand(View().Menus().GetFrameMenu(), id); }
};

} // namespace

// Dragging the zoom-step slider onto a step that needs another time format asks first; the
// answer ends the drag, so the mouse going on over the slider afterwards changes no step.
TEST_F(SkinnedControlsRoad, TheTimeFormatQuestionEndsTheZoomStepDrag)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    if (!FrameItem(ID_SHOW_FORMAT_SWITCH_WARNINGS)->isChecked()) {
        ASSERT_TRUE(ChooseFromMenu(kToolsMenu, ID_SHOW_FORMAT_SWITCH_WARNINGS));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return FrameItem(ID_SHOW_FORMAT_SWITCH_WARNINGS)->isChecked(); }, 5000));
    yesNoAnswer = IDNO;
    CFixedTicksSlider* steps = View().ControlSet().Step().get();
    IQVLSliderCtrl* timeline = View().ControlSet().Slider();
    ASSERT_TRUE(steps && steps->isVisible() && timeline);
    const std::vector<int> ticks = steps->TickColumns();
    ASSERT_GE(ticks.size(), 4u);
    const int y = steps->height() / 2;
    SendMouse(steps, QEvent::MouseButtonPress, QPoint(ticks.front(), y), Qt::LeftButton, Qt::LeftButton);
    for (size_t i = 1; i < ticks.size() && boxes.isEmpty(); ++i)
        SendMouse(steps, QEvent::MouseMove, QPoint(ticks[i], y), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1) << "no step asked for another format";
    const int32_t step = timeline->GetZoomStepIndex();
    const int tick = steps->GetCurTick();

    for (int x : {ticks.back(), ticks[1], ticks.back()})
        SendMouse(steps, QEvent::MouseMove, QPoint(x, y), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(timeline->GetZoomStepIndex(), step);
    EXPECT_EQ(steps->GetCurTick(), tick);
    EXPECT_FALSE(steps->IsDragging());
    timeline->ResetZoom(TRUE);
}

// A drag of the zoom-step slider ends when the mouse leaves it, though the held button keeps the
// mouse's events there: coming back with the button still down moves no step.
TEST_F(SkinnedControlsRoad, TheZoomStepDragEndsWhenTheMouseLeavesTheSlider)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    CFixedTicksSlider* steps = View().ControlSet().Step().get();
    ASSERT_TRUE(steps && steps->isVisible());
    const std::vector<int> ticks = steps->TickColumns();
    ASSERT_GE(ticks.size(), 2u);
    const int y = steps->height() / 2;
    const int start = steps->GetCurTick();
    const int other = start == 0 ? 1 : 0;
    SendMouse(steps, QEvent::MouseButtonPress, QPoint(ticks[size_t(start)], y), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(steps->IsDragging());
    SendMouse(steps, QEvent::MouseMove, QPoint(ticks[size_t(other)], steps->height() + 15), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(steps->IsDragging()) << "the mouse left the slider";
    EXPECT_EQ(steps->GetCurTick(), start);
    SendMouse(steps, QEvent::MouseMove, QPoint(ticks[size_t(other)], y), Qt::NoButton, Qt::LeftButton);
    SendMouse(steps, QEvent::MouseButtonRelease, QPoint(ticks[size_t(other)], y), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(steps->GetCurTick(), start) << "the ended drag moves no step";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// The profile list of the hot-key page keeps its light caption under the mouse, and its list of
// keys scrolls with the skinned bar.
TEST_F(SkinnedControlsRoad, TheHotKeyPageShowsItsProfileLightAndItsKeysUnderTheSkinnedBar)
{
    CHotKeyDialog* page = OpenPreferencesPage<CAllHotKeysDialog>();
    ASSERT_TRUE(page);
    CSkinComboButton& profiles = page->GetProfileCombo();
    ASSERT_FALSE(profiles.GetText().isEmpty());
    const int idle = LightestCaptionLevel(&profiles);
    SendMouse(&profiles, QEvent::MouseMove, QPoint(10, profiles.height() / 2), Qt::NoButton, Qt::NoButton);
    const int hovered = LightestCaptionLevel(&profiles);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&profiles, &leave);
    EXPECT_GE(idle, 0xC0);
    EXPECT_GE(hovered, 0xC0) << "the caption turned dark under the mouse";

    ExpectSkinnedBarScrollsTheList(page->GetList());
    Shot("skinned-hotkey-page", page->window());
    ClosePreferences();
}

// The slicing window's size mode shows its unit in the light caption colour of the window.
TEST_F(SkinnedControlsRoad, TheSlicingWindowShowsTheSizeUnitLight)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_SLICING));
    CDialogSplitByTimeSizeParts* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = Parts()->SaveCommands()->Slicing().Dialog()) && dialog->isVisible(); }, 5000));
    auto* size = dialog->findChild<CSkinASButtonSize*>();
    ASSERT_TRUE(size);
    CSkinButton& unit = size->UnitButton();
    ASSERT_TRUE(unit.isVisible());
    EXPECT_FALSE(unit.GetWindowText().isEmpty());
    EXPECT_GE(LightestCaptionLevel(&unit), 0xB0) << "the unit is drawn dark on the dark button";
    Shot("skinned-slicing", dialog);
    dialog->hide();
}

// Files enough to fill the library pane: the skinned bar stands beside the tiles in place of the
// grid's own, and its down arrow scrolls them.
TEST_F(SkinnedControlsRoad, TheLibraryScrollsWithItsSkinnedBar)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    QStringList takes;
    for (int i = 0; i < 8; ++i) {
        takes << out.filePath(QStringLiteral("take%1.mp4").arg(i));
        ASSERT_TRUE(QFile::copy(FixturePath(kMp4), takes.back()));
    }
    ASSERT_TRUE(Grid());
    const int before = Grid()->GetItemCount();
    openAnswers = takes;
    QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
    ASSERT_TRUE(add && add->isVisible());
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    openAnswers.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Grid()->GetItemCount() == before + 8; }, 60000));
    ASSERT_TRUE(WaitSettled());
    QScrollBar* own = Grid()->verticalScrollBar();
    ASSERT_GT(own->maximum(), 0) << "the tiles fit the pane";

    auto* frame = qobject_cast<CSkinScrollWnd*>(Grid()->parentWidget());
    ASSERT_TRUE(frame) << "the grid has no skinned bars";
    CSkinScrollBar* bar = frame->GetVertical();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(own->isVisible());
    EXPECT_EQ(bar->geometry().left(), Grid()->geometry().right() + 1) << "beside the tiles";
    own->setValue(0);
    const QPoint down(bar->width() / 2, bar->height() - 3);
    QTest::mousePress(bar, Qt::LeftButton, {}, down);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, down);
    EXPECT_GT(own->value(), 0);
    EXPECT_EQ(bar->GetScrollInfo().nPos, own->value());
    Shot("skinned-library", &Frame());
}

// Fault: the grip bar over the timeline passed a press and the moves on its top rows beside the
// grip to the view, which dropped them: the timeline's splitter could not be dragged from there.
TEST_F(SkinnedControlsRoad, TheTimelineBarsTopRowsBesideTheGripDragTheSplitter)
{
    auto* bar = qobject_cast<CSkinThinButton*>(View().ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON));
    ASSERT_TRUE(bar && bar->isVisible()) << "the timeline is not expanded";
    const QRect grip = bar->GetImageRect();
    ASSERT_GT(grip.left(), 20);
    ASSERT_LT(grip.right(), bar->width() - 20);
    struct Case {
        const char* where;
        int x;
        int dy;
    };
    // Up first: the upper area gets the room a taller window gives, then the timeline.
    const Case cases[] = {
        {"left of the grip, upwards", grip.left() - 10, -20},
        {"right of the grip, downwards", grip.right() + 10, 20},
    };
    const QSize size = Frame().size();
    Frame().resize(size + QSize(0, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->y() > 0 && Frame().height() == size.height() + 100; }, 5000));
    // Through the window, as the window system delivers the mouse: to the widget that holds it.
    QWindow* window = Frame().windowHandle();
    ASSERT_TRUE(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const int top = bar->y();
        const QPoint at = bar->mapTo(&Frame(), QPoint(c.x, 1));
        QTest::mouseMove(window, at);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseMove(window, at + QPoint(0, c.dy / 2));
        QTest::mouseMove(window, at + QPoint(0, c.dy));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(0, c.dy));
        EXPECT_EQ(bar->y(), top + c.dy);
        EXPECT_FALSE(bar->IsPressedFlag()) << "the grip took the press";
    }
    // The grip collapses the timeline; a drag up from the collapsed bar's top rows opens it again.
    QTest::mouseClick(bar, Qt::LeftButton, {}, grip.center());
    auto* collapsed = qobject_cast<CSkinThinButton*>(View().ControlSet().Get(IDC_EXPAND_TIMELINE_BUTTON));
    ASSERT_TRUE(QTest::qWaitFor([collapsed] { return collapsed && collapsed->isVisible(); }, 5000)) << "the grip did not collapse the timeline";
    const int bottom = collapsed->y();
    const QPoint at = collapsed->mapTo(&Frame(), QPoint(collapsed->GetImageRect().left() - 10, 1));
    QTest::mouseMove(window, at);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseMove(window, at + QPoint(0, -40));
    QTest::mouseMove(window, at + QPoint(0, -80));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(0, -80));
    EXPECT_TRUE(bar->isVisible() && !collapsed->isVisible()) << "the drag did not open the timeline";
    EXPECT_LT(bar->y(), bottom);  // at least as high as the timeline's rows need
    Frame().resize(size);
}
