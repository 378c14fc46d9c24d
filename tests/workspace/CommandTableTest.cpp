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

// Lets the rule checks ignore the order of the table's rows. It also swallows a repeated id, so a
// doubled row passes there and is caught by EveryCommandHasOneRow instead.
std::set<UINT> AsSet(const std::vector<UINT>& ids)
{
    return {ids.begin(), ids.end()};
}

}  // namespace

// Run answers whether the command is bound, not whether its handler ran: a rule that says no still
// gives true, and only an unbound id gives false. The counter therefore has to be checked beside
// each result.
TEST(CommandTableTest, BoundHandlerRunsAndItsRuleCanStopIt)
{
    CCommandTable table;
    int ran = 0;
    bool open = false;
    // Only the address matters: it is the key under which the binding is held, and the value is
    // not used.
    const int binder = 0;
    // The rule captures the flag by reference and is asked on each Run, so changing the flag below
    // changes the outcome without binding again.
    table.Bind(&binder, ID_ADD_BEGIN_MARKER, [&ran] { ++ran; }, [&open] { return open; });

    EXPECT_TRUE(table.Run(ID_ADD_BEGIN_MARKER));  // taken, though its rule says no
    EXPECT_EQ(ran, 0);
    open = true;
    EXPECT_TRUE(table.Run(ID_ADD_BEGIN_MARKER));
    EXPECT_EQ(ran, 1);

    // A command of the message map that nobody bound runs nothing, as an unknown id does.
    EXPECT_FALSE(table.Run(ID_PLAY));
    EXPECT_FALSE(table.Run(4242));
    // Still 1: neither unbound id fell through to the one handler that is bound.
    EXPECT_EQ(ran, 1);
}

TEST(CommandTableTest, BindingsGoWithTheirBinder)
{
    CCommandTable table;
    // Both binders hold 0, so nothing but their addresses can tell them apart.
    const int markers = 0, view = 0;
    int markerRuns = 0, viewRuns = 0;
    table.Bind(&markers, ID_ADD_BEGIN_MARKER, [&] { ++markerRuns; });
    table.Bind(&view, IDC_SAVE_DROPDOWN, [&] { ++viewRuns; });
    // One call drops what this binder bound and must leave the other binder's command in place, in
    // the same table.
    table.Unbind(&markers);

    EXPECT_FALSE(table.IsBound(ID_ADD_BEGIN_MARKER));
    EXPECT_TRUE(table.IsBound(IDC_SAVE_DROPDOWN));
    EXPECT_FALSE(table.Run(ID_ADD_BEGIN_MARKER));
    EXPECT_TRUE(table.Run(IDC_SAVE_DROPDOWN));
    EXPECT_EQ(markerRuns, 0);
    EXPECT_EQ(viewRuns, 1);
}

// The handler removes its own binding and then goes on to use a captured reference. Run has to
// keep the callable alive until it returns; if Unbind destroyed it in mid-call, the increment
// after it would read a dead closure.
TEST(CommandTableTest, HandlerThatUnbindsItsOwnBinderWhileRunningFinishes)
{
    // Closing a file tears down the object whose command is running.
    CCommandTable table;
    const int binder = 0;
    int after = 0;
    table.Bind(&binder, ID_FILE_CLOSE_MEDIA, [&table, &binder, &after] {
        table.Unbind(&binder);
        ++after;
    });
    // True although the binding is gone by the time Run returns: the answer stands for the command
    // having been taken.
    EXPECT_TRUE(table.Run(ID_FILE_CLOSE_MEDIA));
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(table.IsBound(ID_FILE_CLOSE_MEDIA));
}

TEST(CommandTableTest, TimelineContextItemsRunTheirCommands)
{
    // Each pair is the context menu's own item id, then the id of the command it stands for.
    const std::pair<UINT, UINT> kItems[] = {
        {ID_CONTEXT_ADD_BEGIN_MARKER, ID_ADD_BEGIN_MARKER}, {ID_CONTEXT_ADD_END_MARKER, ID_ADD_END_MARKER},
        {ID_CONTEXT_REMOVE_MARKERS, ID_REMOVE_MARKERS}, {ID_CONTEXT_KEEP_FRAGMENT, ID_KEEP_SELECTED_FRAGMENT},
        {ID_CONTEXT_CUT_OUT_FRAGMENT, ID_CUT_OUT_SELECTED_FRAGMENT},
        {ID_CONTEXT_CUT_OUT_PREVIOUS, ID_CUT_OUT_PREVIOUS_FRAGMENT}, {ID_CONTEXT_INVERT_FRAGMENTS, ID_INVERT_FRAGMENTS},
        {ID_CONTEXT_CLEAR_ALL_MARKERS, ID_CLEAR_ALL_MARKERS}, {ID_CONTEXT_SET_AUDIO_SILENCE, ID_SET_AUDIO_SILENCE},
        {ID_CONTEXT_SAVE_SELECTED_FRAGMENT, ID_SAVE_SELECTED_FRAGMENT_AS},
        {ID_CONTEXT_SAVE_ALL_FRAGMENTS, ID_SAVE_ALL_FRAGMENTS_AS}, {ID_CONTEXT_ADD_TASK, ID_ADD_EDIT_AS_BATCH_TASK}
    };
    CCommandTable table;
    const int binder = 0;
    std::vector<UINT> ran;
    // Only the command ids are bound, so an item can reach a handler only by being translated
    // first. The id is copied into the closure because the loop's reference to it ends with each
    // pass.
    for (const auto& [item, command] : kItems)
        table.Bind(&binder, command, [&ran, id = command] { ran.push_back(id); });
    for (const auto& [item, command] : kItems) {
        EXPECT_EQ(CCommandTable::CommandOfContextItem(item), command) << item;
        // Cleared for each item, so the comparison below demands exactly one run of exactly this
        // command, with nothing left over from the item before.
        ran.clear();
        EXPECT_TRUE(table.RunContextCommand(item));
        EXPECT_EQ(ran, std::vector<UINT> {command}) << item;
    }
    EXPECT_EQ(CCommandTable::CommandOfContextItem(ID_ADD_BEGIN_MARKER), 0u);  // a menu command is no context item
    // 0 is also the answer for "no context item", so passing it in must not be taken for a
    // command.
    EXPECT_FALSE(table.RunContextCommand(0));
}

TEST(CommandTableTest, RulesGiveTheSpecifiedMenuStatesAndHotKeys)
{
    struct Row {
        const char* what;
        uint32_t rule;
        // The index of the menu the rule is asked for, or -1 for rows of whatever menu: the
        // hot-key set, for one, mixes Edit commands such as ID_PLAY with Navigation ones such as
        // ID_NEXT_FRAME.
        int menu;
        std::set<UINT> ids;
    };
    namespace R = CommandRule;
    // Near-equal sets differ on purpose and should not be merged. Without a file 14 Edit items are
    // grayed but only 12 are enabled with one: ID_REMOVE_MARKERS and ID_SET_AUDIO_SILENCE are left
    // out. Navigation has 13 against 11, without the two key-frame commands. ID_SLICING and
    // ID_START_TRIMMING ask the Edit menu yet do not go off with the edit controls.
    const Row kRows[] = {
        {"hot keys", R::HotKey, -1,
         {ID_ZOOM_IN, ID_ZOOM_OUT, ID_SAVE_MEDIA_FILE_AS, ID_CLEAR_ALL_MARKERS, ID_PLAY, ID_KEEP_SELECTED_FRAGMENT,
          ID_CUT_OUT_SELECTED_FRAGMENT, ID_CUT_OUT_PREVIOUS_FRAGMENT, ID_INVERT_FRAGMENTS, ID_START_TRIMMING,
          ID_JUMP_TWENTIETH_FORWARD, ID_JUMP_TWENTIETH_BACKWARD, ID_ADD_EDIT_AS_BATCH_TASK, ID_LOAD_TASK_LIST,
          ID_SAVE_TASK_LIST_AS,
          ID_SAVE_TASK_LIST, ID_NEXT_FRAME, ID_PREV_FRAME, ID_JUMP_2MIN_FORWARD, ID_JUMP_2MIN_BACKWARD,
          ID_MOVE_ZOOM_AREA_RIGHT, ID_MOVE_ZOOM_AREA_LEFT, ID_RESET_ZOOM, ID_MAXIMIZE_ZOOM, ID_JUMP_TO_END,
          ID_JUMP_TO_START, ID_SELECT_NEXT_MARKER, ID_SELECT_PREV_MARKER, ID_SELECT_SLIDER_CURSOR, ID_REMOVE_MARKERS,
          ID_LOAD_PROJECT, ID_SAVE_PROJECT_AS, ID_SAVE_PROJECT, ID_PREFERENCES, ID_NEXT_KFRAME, ID_PREV_KFRAME,
          ID_OPEN_MEDIA_FILE, ID_SLICING, ID_ADD_BEGIN_MARKER, ID_ADD_END_MARKER, ID_FILE_CLOSE_MEDIA, ID_EDIT_UNDO,
          ID_EDIT_REDO}},
        {"off with the edit controls", R::NeedsEditControls, -1, {ID_CLEAR_ALL_MARKERS, ID_KEEP_SELECTED_FRAGMENT,
                                                                  ID_INVERT_FRAGMENTS, ID_CUT_OUT_SELECTED_FRAGMENT,
                                                                  ID_REMOVE_MARKERS, ID_ADD_BEGIN_MARKER,
                                                                  ID_ADD_END_MARKER, ID_CUT_OUT_PREVIOUS_FRAGMENT}},
        {"asks the Edit menu", R::EditMenuGate, -1, {ID_CLEAR_ALL_MARKERS, ID_KEEP_SELECTED_FRAGMENT,
                                                     ID_CUT_OUT_SELECTED_FRAGMENT, ID_CUT_OUT_PREVIOUS_FRAGMENT,
                                                     ID_INVERT_FRAGMENTS, ID_START_TRIMMING, ID_REMOVE_MARKERS,
                                                     ID_SLICING, ID_ADD_BEGIN_MARKER, ID_ADD_END_MARKER}},
        {"not in a time field", R::NotInTimeField, -1, {ID_ZOOM_IN, ID_ZOOM_OUT, ID_JUMP_TO_END, ID_JUMP_TO_START,
                                                        ID_REMOVE_MARKERS}},
        {"key to the time field", R::KeyToTimeField, -1, {ID_NEXT_KFRAME, ID_PREV_KFRAME}},
        {"Edit grayed without a file", R::GrayedWithoutFile, 1,
         {ID_ADD_BEGIN_MARKER, ID_ADD_END_MARKER, ID_KEEP_SELECTED_FRAGMENT, ID_CUT_OUT_SELECTED_FRAGMENT,
          ID_CUT_OUT_PREVIOUS_FRAGMENT, ID_REMOVE_MARKERS, ID_CLEAR_ALL_MARKERS, ID_INVERT_FRAGMENTS, ID_SLICING,
          ID_START_TRIMMING, ID_STOP, ID_PLAY, ID_PAUSE, ID_SET_AUDIO_SILENCE}},
        {"Edit enabled with a file", R::EnabledWithFile, 1,
         {ID_ADD_BEGIN_MARKER, ID_ADD_END_MARKER, ID_KEEP_SELECTED_FRAGMENT, ID_CUT_OUT_SELECTED_FRAGMENT,
          ID_CUT_OUT_PREVIOUS_FRAGMENT, ID_CLEAR_ALL_MARKERS, ID_INVERT_FRAGMENTS, ID_SLICING, ID_START_TRIMMING,
          ID_STOP, ID_PLAY, ID_PAUSE}},
        {"Navigation grayed without a file", R::GrayedWithoutFile, 3,
         {ID_NEXT_KFRAME, ID_PREV_KFRAME, ID_NEXT_FRAME, ID_PREV_FRAME, ID_JUMP_TWENTIETH_BACKWARD,
          ID_JUMP_TWENTIETH_FORWARD, ID_JUMP_2MIN_FORWARD, ID_JUMP_2MIN_BACKWARD, ID_JUMP_TO_END, ID_JUMP_TO_START,
          ID_SELECT_NEXT_MARKER, ID_SELECT_PREV_MARKER, ID_SELECT_SLIDER_CURSOR}},
        {"Navigation enabled with a file", R::EnabledWithFile, 3,
         {ID_NEXT_FRAME, ID_PREV_FRAME, ID_JUMP_TWENTIETH_BACKWARD, ID_JUMP_TWENTIETH_FORWARD, ID_JUMP_2MIN_FORWARD,
          ID_JUMP_2MIN_BACKWARD, ID_JUMP_TO_END, ID_JUMP_TO_START, ID_SELECT_NEXT_MARKER, ID_SELECT_PREV_MARKER,
          ID_SELECT_SLIDER_CURSOR}},
        {"Tools grayed without a file", R::GrayedWithoutFile, 5, {ID_TOOLS_NO_FILE_ITEM, ID_BROWSE_INPUT_FOLDER,
                                                                  ID_BROWSE_OUTPUT_FOLDER}},
        {"zoom items", R::ZoomItem, -1, {ID_MOVE_ZOOM_AREA_RIGHT, ID_MOVE_ZOOM_AREA_LEFT, ID_ZOOM_IN, ID_ZOOM_OUT,
                                         ID_RESET_ZOOM, ID_MAXIMIZE_ZOOM}},
        {"File items kept", R::KeptWithoutFile, -1, {ID_OPEN_MEDIA_FILE, ID_LOAD_TASK_LIST, ID_APP_EXIT,
                                                     ID_LOAD_PROJECT, ID_LOAD_JOIN_LIST}},
    };
    // The sets must match exactly, so a command that gains a rule fails here just as one that
    // loses it does. Any change to a row's rules or menu needs the same change in the list above.
    for (const Row& row : kRows)
        EXPECT_EQ(AsSet(CommandsWithRule(row.rule, row.menu)), row.ids) << row.what;
}

TEST(CommandTableTest, EveryCommandHasOneRow)
{
    std::set<UINT> ids;
    // insert reports false in second for an id already present, which names the later of two rows
    // sharing an id.
    for (const CommandRow& row : CommandRows())
        EXPECT_TRUE(ids.insert(row.id).second) << row.name;
    // The frame's own items are ruled but are no commands the workspace binds.
    bool found = true;
    // Starts as true so that the false expected below can only come from the call having written
    // it.
    FindCommandOwner(ID_TOOLS_NO_FILE_ITEM, &found);
    EXPECT_FALSE(found);
    // The row must exist all the same: having rules in the table and having an owner that binds
    // the command are separate things.
    ASSERT_NE(FindCommandRow(ID_TOOLS_NO_FILE_ITEM), nullptr);
}
