// The command table in the running program: every command the workspace owns has a handler
// bound, and the main menu shows each row's item in the pop-up the table names, with its text
// and its key, grayed and enabled as the row's rules say.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/FrameCommands.h"
#include "app/VantorelApp.h"
#include "app/ViewMenuCommands.h"
#include "platform/win/Menu.h"
#include "prefs/HotKeyDefaults.h"
#include "workspace/WorkspaceCommands.h"

namespace {

class CommandTableRoad : public MainWindowTest {
protected:
    static QAction* Item(UINT id) { return FindMenuCommand(Frame().GetMenu(), id); }
    // The key an item shows: its own row's, or that of the row that lends the item its key.
    static QString KeyTextOf(const CommandRow& row)
    {
        for (const CommandRow& other : CommandRows()) {
            const bool lends = std::find(std::begin(other.keyTextItems), std::end(other.keyTextItems), row.id) !=
                               std::end(other.keyTextItems);
            if ((&other == &row || lends) && other.hotKey.vk)
                return GetKeyName(other.hotKey.vk, other.hotKey.modifier);
        }
        return {};
    }
};

}  // namespace

TEST_F(CommandTableRoad, EveryCommandTheWorkspaceOwnsHasAHandler)
{
    for (const CommandRow& row : WorkspaceCommandTable())
        EXPECT_TRUE(View().Commands().IsBound(row.id)) << row.name;
}

TEST_F(CommandTableRoad, EveryMenuRowHasItsItemWithItsTextAndKey)
{
    int items = 0;
    for (const CommandRow& row : CommandRows()) {
        // The recent files' pop-up is filled from the list each time it opens.
        if (row.menu == MenuSlot::None || row.menu == MenuSlot::Recent)
            continue;
        ++items;
        QAction* item = Item(row.id);
        ASSERT_NE(item, nullptr) << row.name;
        const auto* popup = qobject_cast<QMenu*>(item->parent());
        ASSERT_NE(popup, nullptr) << row.name;
        EXPECT_EQ(popup->objectName(), QLatin1String(FindMenuPopup(row.menu)->objectName)) << row.name;
        const QString english = QString::fromUtf8(row.text);
        const QString text = row.textKey ? theApp.GetString(QString::fromLatin1(row.textKey), english) : english;
        EXPECT_EQ(item->text().section(QLatin1Char('\t'), 0, 0), text) << row.name;
        EXPECT_EQ(item->text().section(QLatin1Char('\t'), 1), KeyTextOf(row)) << row.name;
    }
    EXPECT_GT(items, 80);
    // Every command item of the menu is a row of the table: nothing is defined beside it.
    std::vector<QMenu*> menus {Frame().GetMenu()};
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* a : menu->actions()) {
            if (a->menu()) {
                if (a->menu() != Frame().GetLanguagesMenu() && a->menu() != Frame().GetRecentFilesMenu())
                    menus.push_back(a->menu());
            } else if (!a->isSeparator() && GetActionCommandId(a) != ID_SHOW_INFO) {
                EXPECT_NE(FindCommandRow(GetActionCommandId(a)), nullptr) << a->text().toStdString();
            }
        }
    }
}

TEST_F(CommandTableRoad, TheRulesGrayItemsWithoutAFileAndEnableThemWithOne)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    const auto stateOf = [](uint32_t rule) {
        std::vector<std::pair<const char*, bool>> states;
        for (const CommandRow& row : CommandRows())
            if ((row.rules & rule) && row.menu != MenuSlot::None)
                states.emplace_back(row.name, Item(row.id) && Item(row.id)->isEnabled());
        return states;
    };
    for (const auto& [name, enabled] : stateOf(CommandRule::GrayedWithoutFile))
        EXPECT_FALSE(enabled) << name << " without a file";
    for (const auto& [name, enabled] : stateOf(CommandRule::KeptWithoutFile))
        EXPECT_TRUE(enabled) << name << " without a file";
    ASSERT_TRUE(OpenThroughMenu(FixturePath("mp4_h264_2aac.mp4")));
    // The items come on when the file's preview is ready.
    const bool allOn = QTest::qWaitFor([&] {
        const auto states = stateOf(CommandRule::EnabledWithFile);
        return std::all_of(states.begin(), states.end(), [](const auto& s) { return s.second; });
    }, 30000);
    EXPECT_TRUE(allOn);
    for (const auto& [name, enabled] : stateOf(CommandRule::EnabledWithFile))
        EXPECT_TRUE(enabled) << name << " with a file";
}

// The timeline's menu offers Remove Marker(s) where the Edit item is offered and removes what it
// would; with only the timeline's two ends it is grey and nothing is recorded.
TEST_F(CommandTableRoad, TheTimelineMenuRemovesOnlyWhatTheEditMenuWould)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    ASSERT_TRUE(OpenThroughMenu(FixturePath("mp4_h264_2aac.mp4")));
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    struct Row {
        const char* what;
        std::function<void()> before;
        bool removable;
    };
    const Row kRows[] = {
        {"the timeline's two ends only", [] {}, false},
        {"a begin marker added and selected", [] {
             for (int i = 0; i < 10; ++i)
                 Key(Qt::Key_Right, Qt::ControlModifier);
             Key(Qt::Key_N);
             Key(Qt::Key_Tab, Qt::ShiftModifier);  // the timeline's start
             Key(Qt::Key_Tab);                     // the new marker
         }, true},
    };
    for (const Row& row : kRows) {
        row.before();
        QTest::qWait(50);
        const int32_t markers = slider->GetMarkerCount();
        const bool undoBefore = Item(ID_EDIT_UNDO)->isEnabled();
        ASSERT_EQ(Item(ID_REMOVE_MARKERS)->isEnabled(), row.removable) << row.what;
        ASSERT_EQ(ChooseFromTimelineMenu(ID_CONTEXT_REMOVE_MARKERS), row.removable) << row.what;
        QTest::qWait(50);  // the item's command runs once the menu has gone
        if (row.removable) {
            EXPECT_LT(slider->GetMarkerCount(), markers) << row.what;
            EXPECT_TRUE(Item(ID_EDIT_UNDO)->isEnabled()) << row.what;
        } else {
            // Nothing done yet: a step recorded now would show as Undo coming on.
            ASSERT_FALSE(undoBefore) << row.what;
            EXPECT_EQ(slider->GetMarkerCount(), markers) << row.what;
            EXPECT_FALSE(Item(ID_EDIT_UNDO)->isEnabled()) << row.what;
        }
    }
}

