// The command table: bound handlers and their rules, unbound commands that run nothing, bindings
// that go with their binder, the timeline context menu's items, and the rules of each command
// against the numbers as the program's menus specify them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "workspace/CommandTable.h"
#include "workspace/WorkspaceCommands.h"

namespace {

std::set<UINT> AsSet(const std::vector<UINT>& ids)
{
    return {ids.begin(), ids.end()};
}

}  // namespace

TEST(CommandTableTest, BoundHandlerRunsAndItsRuleCanStopIt)
{
    CCommandTable table;
    int ran = 0;
    bool open = false;
    const int binder = 0;
    table.Bind(&binder, 33234, [&ran] { ++ran; }, [&open] { return open; });

    EXPECT_TRUE(table.Run(33234));  // taken, though its rule says no
    EXPECT_EQ(ran, 0);
    open = true;
    EXPECT_TRUE(table.Run(33234));
    EXPECT_EQ(ran, 1);

    // A command of the message map that nobody bound runs nothing, as an unknown id does.
    EXPECT_FALSE(table.Run(32794));
    EXPECT_FALSE(table.Run(4242));
    EXPECT_EQ(ran, 1);
}

TEST(CommandTableTest, BindingsGoWithTheirBinder)
{
    CCommandTable table;
    const int markers = 0, view = 0;
    int markerRuns = 0, viewRuns = 0;
    table.Bind(&markers, 33234, [&] { ++markerRuns; });
    table.Bind(&view, 1266, [&] { ++viewRuns; });
    table.Unbind(&markers);

    EXPECT_FALSE(table.IsBound(33234));
    EXPECT_TRUE(table.IsBound(1266));
    EXPECT_FALSE(table.Run(33234));
    EXPECT_TRUE(table.Run(1266));
    EXPECT_EQ(markerRuns, 0);
    EXPECT_EQ(viewRuns, 1);
}

TEST(CommandTableTest, HandlerThatUnbindsItsOwnBinderWhileRunningFinishes)
{
    // Closing a file tears down the object whose command is running.
    CCommandTable table;
    const int binder = 0;
    int after = 0;
    table.Bind(&binder, 57602, [&table, &binder, &after] {
        table.Unbind(&binder);
        ++after;
    });
    EXPECT_TRUE(table.Run(57602));
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(table.IsBound(57602));
}

TEST(CommandTableTest, TimelineContextItemsRunTheirCommands)
{
    const std::pair<UINT, UINT> kItems[] = {
        {33048, 33234}, {33239, 33235}, {32783, 33018}, {33012, 32797}, {33010, 33011}, {33241, 33237},
        {32784, 32799}, {32790, 32773}, {33168, 33166}, {32907, 33207}, {33085, 33086}, {33084, 32844}};
    CCommandTable table;
    const int binder = 0;
    std::vector<UINT> ran;
    for (const auto& [item, command] : kItems)
        table.Bind(&binder, command, [&ran, id = command] { ran.push_back(id); });
    for (const auto& [item, command] : kItems) {
        EXPECT_EQ(CCommandTable::CommandOfContextItem(item), command) << item;
        ran.clear();
        EXPECT_TRUE(table.RunContextCommand(item));
        EXPECT_EQ(ran, std::vector<UINT> {command}) << item;
    }
    EXPECT_EQ(CCommandTable::CommandOfContextItem(33234), 0u);  // a menu command is no context item
    EXPECT_FALSE(table.RunContextCommand(0));
}

TEST(CommandTableTest, RulesGiveTheSpecifiedMenuStatesAndHotKeys)
{
    struct Row {
        const char* what;
        uint32_t rule;
        int menu;
        std::set<UINT> ids;
    };
    namespace R = CommandRule;
    const Row kRows[] = {
        {"hot keys", R::HotKey, -1,
         {1019, 1020, 32772, 32773, 32794, 32797, 33011, 33237, 32799, 32800, 32832, 32833, 32844, 32845, 32846,
          33209, 32948, 33046, 32950, 32951, 32954, 32955, 32968, 32969, 32972, 32973, 32976, 32977, 32981, 33018,
          33034, 33041, 33208, 33042, 33045, 33047, 33122, 33182, 33234, 33235, 57602, 57643, 57644}},
        {"off with the edit controls", R::NeedsEditControls, -1, {32773, 32797, 32799, 33011, 33018, 33234, 33235, 33237}},
        {"asks the Edit menu", R::EditMenuGate, -1, {32773, 32797, 33011, 33237, 32799, 32800, 33018, 33182, 33234, 33235}},
        {"not in a time field", R::NotInTimeField, -1, {1019, 1020, 32972, 32973, 33018}},
        {"key to the time field", R::KeyToTimeField, -1, {33045, 33047}},
        {"Edit grayed without a file", R::GrayedWithoutFile, 1,
         {33234, 33235, 32797, 33011, 33237, 33018, 32773, 32799, 33182, 32800, 32793, 32794, 32795, 33166}},
        {"Edit enabled with a file", R::EnabledWithFile, 1,
         {33234, 33235, 32797, 33011, 33237, 32773, 32799, 33182, 32800, 32793, 32794, 32795}},
        {"Navigation grayed without a file", R::GrayedWithoutFile, 3,
         {33045, 33047, 32948, 33046, 32833, 32832, 32950, 32951, 32972, 32973, 32976, 32977, 32981}},
        {"Navigation enabled with a file", R::EnabledWithFile, 3,
         {32948, 33046, 32833, 32832, 32950, 32951, 32972, 32973, 32976, 32977, 32981}},
        {"Tools grayed without a file", R::GrayedWithoutFile, 5, {32917, 32919, 32920}},
        {"zoom items", R::ZoomItem, -1, {32954, 32955, 1019, 1020, 32968, 32969}},
        {"File items kept", R::KeptWithoutFile, -1, {33122, 32845, 57665, 33034, 33081}},
        {"the frame's copies", R::FrameMenuCommand, -1,
         {32902, 32903, 32904, 33105, 33144, 33149, 33146, 33164, 33148, 33170, 33171, 33172, 33174, 33175}},
    };
    for (const Row& row : kRows)
        EXPECT_EQ(AsSet(CommandsWithRule(row.rule, row.menu)), row.ids) << row.what;
}

TEST(CommandTableTest, EveryCommandHasOneRow)
{
    const auto& table = WorkspaceCommandTable();
    std::set<UINT> ids;
    for (const WorkspaceCommand& c : table)
        EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    // The frame's own items are ruled but are no commands of the view's message map.
    bool found = true;
    FindCommandOwner(32902, &found);
    EXPECT_FALSE(found);
    ASSERT_NE(FindWorkspaceCommand(32902), nullptr);
}
