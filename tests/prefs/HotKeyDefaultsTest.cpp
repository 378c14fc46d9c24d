// The built-in hot keys of both windows, their names in the current language, and key texts.
#include <QFile>
#include <QTemporaryDir>
#include <set>
#include <gtest/gtest.h>

#include "app/BatchManagerCommands.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "core/XMLLangTable.h"
#include "prefs/HotKeyDefaults.h"
#include "prefs/HotKeyProfiles.h"
#include "ScopedLanguage.h"

namespace {

// Compares the built-in hot-key tables of two windows with expected tables written out by hand,
// then checks the texts made for action names, profile names and keys. A helper builds the
// defaults of one window and matches them with the expected rows position by position, so order
// counts as much as content. The profile test takes its expected sizes from the same tables. The
// language tests set up a ScopedLanguage before they ask for a text, because names are put
// together from the texts in force at the time of the call.
struct DefaultRow {
    const char* name;
    WORD vk;
    // Sum of the HOTKEYF bits: Shift 1, Ctrl 2, Alt 4, extended key 8. Next Frame has 10, that is
    // 8 + 2: Ctrl with an extended arrow key.
    WORD mod;
    WORD command;
    // Other command ids that belong to the same action: Play/Pause is sent as ID_PLAY and lists
    // ID_PAUSE here. Vectors are compared with ==, so the order inside the braces matters too.
    std::vector<WORD> menuCommands;
    std::vector<UINT> buttons;
};

// The position of a row is part of what is tested, and NamesFollowTheLanguage picks items 0, 2 and
// 3 by index, so a row put in near the top shifts that test as well. Names are compared character
// by character with the built text.
const std::vector<DefaultRow> kMainRows = {
    {"File : Open Media File", 79, 2, ID_OPEN_MEDIA_FILE, {}, {}},
    {"File : Save Media File As", 83, 2, ID_SAVE_MEDIA_FILE_AS, {}, {}},
    {"Edit : Play/Pause", 32, 0, ID_PLAY, {ID_PAUSE}, {IDC_PLAY_BUTTON, IDC_PAUSE_BUTTON}},
    {"Edit : Add Begin Marker", 78, 0, ID_ADD_BEGIN_MARKER, {ID_CONTEXT_ADD_BEGIN_MARKER, ID_MARKER_MENU_ADD_BEGIN},
     {IDC_ADD_BEGIN_MARKER_BUTTON}},
    {"Edit : Add Marker End", 77, 0, ID_ADD_END_MARKER, {ID_CONTEXT_ADD_END_MARKER, ID_MARKER_MENU_ADD_END},
     {IDC_ADD_END_MARKER_BUTTON}},
    {"Edit : Remove Marker(s)", 46, 8, ID_REMOVE_MARKERS, {ID_CONTEXT_REMOVE_MARKERS}, {IDC_REMOVE_MARKERS_BUTTON}},
    {"Edit : Keep Selected Fragment", 83, 0, ID_KEEP_SELECTED_FRAGMENT, {ID_CONTEXT_KEEP_FRAGMENT},
     {IDC_KEEP_FRAGMENT_BUTTON}},
    {"Edit : Cut Out Selected Fragment", 68, 0, ID_CUT_OUT_SELECTED_FRAGMENT, {ID_CONTEXT_CUT_OUT_FRAGMENT,
        ID_CUT_OUT_MENU_SELECTED}, {IDC_CUT_OUT_FRAGMENT_BUTTON}},
    {"Edit : Cut Out Previous Fragment", 70, 0, ID_CUT_OUT_PREVIOUS_FRAGMENT, {ID_CONTEXT_CUT_OUT_PREVIOUS,
        ID_CUT_OUT_MENU_PREVIOUS}, {IDC_CUT_OUT_PREVIOUS_BUTTON}},
    {"Edit : Clear All Markers", 67, 2, ID_CLEAR_ALL_MARKERS, {ID_CONTEXT_CLEAR_ALL_MARKERS}, {}},
    {"Edit : Invert Time Line Fragments", 73, 0, ID_INVERT_FRAGMENTS, {ID_CONTEXT_INVERT_FRAGMENTS},
     {IDC_INVERT_FRAGMENTS_BUTTON}},
    {"Edit : Start Trimming", 84, 2, ID_START_TRIMMING, {}, {IDC_SAVE_BUTTON}},
    {"Edit : Undo", 90, 2, ID_EDIT_UNDO, {}, {}},
    {"Edit : Redo", 89, 2, ID_EDIT_REDO, {}, {}},
    {"Zoom : Move Scaled Area Right", 39, 12, ID_MOVE_ZOOM_AREA_RIGHT, {}, {}},
    {"Zoom : Move Scaled Area Left", 37, 12, ID_MOVE_ZOOM_AREA_LEFT, {}, {}},
    {"Zoom : Zoom In", 107, 0, ID_ZOOM_IN, {}, {}},
    {"Zoom : Zoom Out", 109, 0, ID_ZOOM_OUT, {}, {}},
    {"Zoom : Maximize Zoom", 111, 0, ID_MAXIMIZE_ZOOM, {}, {}},
    {"Zoom : Reset Zoom", 106, 0, ID_RESET_ZOOM, {}, {}},
    {"Navigation : Next K Frame", 39, 8, ID_NEXT_KFRAME, {}, {IDC_NEXT_KFRAME_BUTTON}},
    {"Navigation : Previous K Frame", 37, 8, ID_PREV_KFRAME, {}, {IDC_PREV_KFRAME_BUTTON}},
    {"Navigation : Next Frame", 39, 10, ID_NEXT_FRAME, {}, {}},
    {"Navigation : Previous Frame", 37, 10, ID_PREV_FRAME, {}, {}},
    {"Navigation : Jump to 2 min Forward", 39, 9, ID_JUMP_2MIN_FORWARD, {}, {}},
    {"Navigation : Jump to 2 min Backward", 37, 9, ID_JUMP_2MIN_BACKWARD, {}, {}},
    {"Navigation : Jump to 1/20 th Froward", 33, 8, ID_JUMP_TWENTIETH_FORWARD, {}, {}},
    {"Navigation : Jump to 1/20 th Backward", 34, 8, ID_JUMP_TWENTIETH_BACKWARD, {}, {}},
    {"Navigation : Jump to Movie End", 35, 8, ID_JUMP_TO_END, {}, {}},
    {"Navigation : Jump to Movie Start", 36, 8, ID_JUMP_TO_START, {}, {}},
    {"Navigation : Select Next Marker", 9, 0, ID_SELECT_NEXT_MARKER, {}, {}},
    {"Navigation : Select Previous Marker", 9, 1, ID_SELECT_PREV_MARKER, {}, {}},
    {"Navigation : Select Slider Cursor", 9, 2, ID_SELECT_SLIDER_CURSOR, {}, {}},
    {"Tools : Preferences", 80, 2, ID_PREFERENCES, {}, {}},
};

// A row with 0, 0 has no key by default, as Save Batch List As. A key may stand in both tables: 79
// with Ctrl opens a media file in one window and loads a batch list in the other.
const std::vector<DefaultRow> kBatchRows = {
    {"File : Load Batch List", 79, 2, ID_BM_LOAD, {}, {}},
    {"File : Save Batch List As...", 0, 0, ID_BM_SAVE_AS, {}, {}},
    {"File : Save Batch List", 83, 2, ID_BM_SAVE, {}, {}},
    {"Edit : Add Task To Batch Queue", 65, 0, ID_BM_ADD, {}, {}},
    {"Edit : Update Task", 85, 0, ID_BM_UPDATE, {}, {}},
    {"Edit : Delete Selected Task(s)", 46, 8, ID_BM_DELETE, {}, {}},
    {"Edit : Delete Selected Fragment", 46, 9, ID_BM_DELETE_SELECTED_FRAGMENT, {}, {}},
    {"Edit : Start Batch Processing", 84, 2, ID_BM_START, {}, {}},
    {"Edit : Start Batch Processing For Selected Task(s)", 84, 1, ID_BM_START_SELECTED, {}, {}},
};

// Builds the defaults anew on each call, so the names come out in the language set at that moment;
// the expected names are the English ones.
void ExpectTable(HotKeyTable table, const std::vector<DefaultRow>& rows)
{
    const std::vector<tagHOTKEYITEM> items = BuildDefaultHotKeys(table);
    // A fatal check: on a size mismatch it leaves the helper before the loop could index past the
    // shorter table.
    ASSERT_EQ(items.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Adds the action's name to a failure of the checks below, which would otherwise show
        // values without telling the row.
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(items[i].strName, QString::fromUtf8(rows[i].name));
        EXPECT_EQ(items[i].wVirtualKeyCode, rows[i].vk);
        EXPECT_EQ(items[i].wModifier, rows[i].mod);
        EXPECT_EQ(items[i].wCommand, rows[i].command);
        EXPECT_EQ(items[i].vecMenuCommands, rows[i].menuCommands);
        EXPECT_EQ(items[i].vecButtons, rows[i].buttons);
    }
}

} // namespace

TEST(HotKeyDefaults, MainWindowTableInOrder)
{
    ExpectTable(HotKeyTable::MainWindow, kMainRows);
}

TEST(HotKeyDefaults, BatchManagerTableInOrder)
{
    ExpectTable(HotKeyTable::BatchManager, kBatchRows);
}

TEST(HotKeyDefaults, CommandIdsAreUniqueWithinEachTable)
{
    // The set is made anew for each table, so an id may be used by both windows but not twice in
    // one.
    for (HotKeyTable table : {HotKeyTable::MainWindow, HotKeyTable::BatchManager}) {
        std::set<WORD> seen;
        // insert() returns false in second when the id is already in the set, which makes the
        // second holder of an id the one reported.
        for (const tagHOTKEYITEM& item : BuildDefaultHotKeys(table))
            EXPECT_TRUE(seen.insert(item.wCommand).second) << item.wCommand;
    }
}

TEST(HotKeyDefaults, DefaultProfileHoldsTheDefaultsUnderItsName)
{
    CHotKeyProfiles main(HotKeyTable::MainWindow);
    main.CreateDefaultProfile();
    EXPECT_EQ(main.m_strOptionsType, QStringLiteral("ALL_HOTKEYS"));
    // Checked before at() below, which throws for a name that is not there.
    ASSERT_EQ(main.m_mapProfiles.count(QStringLiteral("Default")), 1u);
    EXPECT_EQ(main.m_mapProfiles.at(QStringLiteral("Default")).size(), kMainRows.size());
    CHotKeyProfiles batch(HotKeyTable::BatchManager);
    batch.CreateDefaultProfile();
    EXPECT_EQ(batch.m_strOptionsType, QStringLiteral("ALL_HOTKEYS_BATCHMANAGER"));
    EXPECT_EQ(batch.m_mapProfiles.at(QStringLiteral("Default")).size(), kBatchRows.size());
}

TEST(HotKeyDefaults, NamesFollowTheLanguage)
{
    // The group, the action and the default profile's name are separate texts; these three are
    // translated and the rest are left out on purpose for the fallback checks.
    ScopedLanguage language({{QStringLiteral("spl_edit"), QStringLiteral("Bearbeiten")},
                             {QStringLiteral("spl_hk_play_pause"), QStringLiteral("Wiedergabe")},
                             {QStringLiteral("spl_default_profile"), QStringLiteral("Standard")}});
    const std::vector<tagHOTKEYITEM> items = BuildDefaultHotKeys(HotKeyTable::MainWindow);
    // Item 2 is Play/Pause. Its two halves are looked up one by one and joined with " : ", so item
    // 3 can have a translated group beside an English action.
    EXPECT_EQ(items[2].strName, QStringLiteral("Bearbeiten : Wiedergabe"));
    // Texts the language lacks keep their English.
    EXPECT_EQ(items[3].strName, QStringLiteral("Bearbeiten : Add Begin Marker"));
    EXPECT_EQ(items[0].strName, QStringLiteral("File : Open Media File"));
    EXPECT_EQ(GetDefaultProfileName(), QStringLiteral("Standard"));
}

TEST(HotKeyDefaults, ActionNamesOfOtherIdsAreTheStringResource)
{
    EXPECT_EQ(GetActionName(IDS_HK_OPEN_MEDIA_FILE), QStringLiteral("Open Media File"));
    EXPECT_EQ(LoadResString(IDS_DEFAULT_PROFILE), QStringLiteral("Default"));
    // An id with no string behind it gives an empty text, not an error.
    EXPECT_EQ(GetActionName(9999), QString());
}

TEST(HotKeyDefaults, KeyTexts)
{
    struct Row {
        WORD vk, mod;
        const char* text;
    };
    // An empty text means that the key has no name here; its modifiers are then dropped as well,
    // as {19, 2} gives "" and not "Ctrl + ". The extended bit adds no words: {39, 8} is plain
    // "Right", and {39, 10} is 8 + 2, "Ctrl + Right".
    const std::vector<Row> rows = {
        {0, 0, ""},
        {19, 0, ""},           // Pause
        {19, 2, ""},
        {3, 8, ""},            // Cancel
        {39, 10, "Ctrl + Right"},
        {39, 8, "Right"},
        {'A', 7, "Ctrl + Shift + Alt + A"},
        {32, 0, "Space"},
        {107, 8, "Num +"},
        {109, 0, "Num -"},
        {106, 0, "Num *"},
        {111, 0, "Num /"},
        {102, 8, "Num 6"},
        {118, 8, "F7"},
        {9, 1, "Shift + Tab"},
        {46, 9, "Shift + Delete"},
        {33, 8, "Page Up"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GetKeyName(r.vk, r.mod), QString::fromUtf8(r.text)) << r.vk << " " << r.mod;
}

TEST(HotKeyDefaults, KeyTextsFollowTheLanguage)
{
    // Shift is left out of the table, so the last check finds it in English while Ctrl is
    // translated.
    ScopedLanguage language({{QStringLiteral("spl_ctrl"), QStringLiteral("Strg")},
                             {QStringLiteral("spl_right"), QStringLiteral("Rechts")},
                             {QStringLiteral("spl_numadd"), QStringLiteral("Ziffernblock +")}});
    EXPECT_EQ(GetKeyName(39, 10), QStringLiteral("Strg + Rechts"));
    // The plus sign belongs to the translated key name, and the " + " before it is the separator.
    EXPECT_EQ(GetKeyName(107, 2), QStringLiteral("Strg + Ziffernblock +"));
    EXPECT_EQ(GetKeyName('S', 1), QStringLiteral("Shift + S"));
}
