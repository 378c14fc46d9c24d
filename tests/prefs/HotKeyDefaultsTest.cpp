// The built-in hot keys of both windows, their names in the current language, and key texts.
#include <QFile>
#include <QTemporaryDir>
#include <set>
#include <gtest/gtest.h>

#include "core/XMLLangTable.h"
#include "prefs/HotKeyDefaults.h"
#include "prefs/HotKeyProfiles.h"
#include "ScopedLanguage.h"

namespace {

struct DefaultRow {
    const char* name;
    WORD vk;
    WORD mod;
    WORD command;
    std::vector<WORD> menuCommands;
    std::vector<UINT> buttons;
};

const std::vector<DefaultRow> kMainRows = {
    {"File : Open Media File", 79, 2, 33122, {}, {}},
    {"File : Save Media File As", 83, 2, 32772, {}, {}},
    {"Edit : Play/Pause", 32, 0, 32794, {32795}, {141, 1001}},
    {"Edit : Add Begin Marker", 78, 0, 33234, {33048, 33230}, {1005}},
    {"Edit : Add Marker End", 77, 0, 33235, {33239, 33231}, {1326}},
    {"Edit : Remove Marker(s)", 46, 8, 33018, {32783}, {1007}},
    {"Edit : Keep Selected Fragment", 83, 0, 32797, {33012}, {1006}},
    {"Edit : Cut Out Selected Fragment", 68, 0, 33011, {33010, 33232}, {1017}},
    {"Edit : Cut Out Previous Fragment", 70, 0, 33237, {33241, 33233}, {1328}},
    {"Edit : Clear All Markers", 67, 2, 32773, {32790}, {}},
    {"Edit : Invert Time Line Fragments", 73, 0, 32799, {32784}, {1008}},
    {"Edit : Start Trimming", 84, 2, 32800, {}, {1009}},
    {"Edit : Undo", 90, 2, 57643, {}, {}},
    {"Edit : Redo", 89, 2, 57644, {}, {}},
    {"Zoom : Move Scaled Area Right", 39, 12, 32954, {}, {}},
    {"Zoom : Move Scaled Area Left", 37, 12, 32955, {}, {}},
    {"Zoom : Zoom In", 107, 0, 1019, {}, {}},
    {"Zoom : Zoom Out", 109, 0, 1020, {}, {}},
    {"Zoom : Maximize Zoom", 111, 0, 32969, {}, {}},
    {"Zoom : Reset Zoom", 106, 0, 32968, {}, {}},
    {"Navigation : Next K Frame", 39, 8, 33045, {}, {139}},
    {"Navigation : Previous K Frame", 37, 8, 33047, {}, {200}},
    {"Navigation : Next Frame", 39, 10, 32948, {}, {}},
    {"Navigation : Previous Frame", 37, 10, 33046, {}, {}},
    {"Navigation : Jump to 2 min Forward", 39, 9, 32950, {}, {}},
    {"Navigation : Jump to 2 min Backward", 37, 9, 32951, {}, {}},
    {"Navigation : Jump to 1/20 th Froward", 33, 8, 32832, {}, {}},
    {"Navigation : Jump to 1/20 th Backward", 34, 8, 32833, {}, {}},
    {"Navigation : Jump to Movie End", 35, 8, 32972, {}, {}},
    {"Navigation : Jump to Movie Start", 36, 8, 32973, {}, {}},
    {"Navigation : Select Next Marker", 9, 0, 32976, {}, {}},
    {"Navigation : Select Previous Marker", 9, 1, 32977, {}, {}},
    {"Navigation : Select Slider Cursor", 9, 2, 32981, {}, {}},
    {"Tools : Preferences", 80, 2, 33042, {}, {}},
};

const std::vector<DefaultRow> kBatchRows = {
    {"File : Load Batch List", 79, 2, 32848, {}, {}},
    {"File : Save Batch List As...", 0, 0, 33213, {}, {}},
    {"File : Save Batch List", 83, 2, 33054, {}, {}},
    {"Edit : Add Task To Batch Queue", 65, 0, 32859, {}, {}},
    {"Edit : Update Task", 85, 0, 32873, {}, {}},
    {"Edit : Delete Selected Task(s)", 46, 8, 32857, {}, {}},
    {"Edit : Delete Selected Fragment", 46, 9, 32855, {}, {}},
    {"Edit : Start Batch Processing", 84, 2, 32854, {}, {}},
    {"Edit : Start Batch Processing For Selected Task(s)", 84, 1, 33000, {}, {}},
};

void ExpectTable(HotKeyTable table, const std::vector<DefaultRow>& rows)
{
    const std::vector<tagHOTKEYITEM> items = BuildDefaultHotKeys(table);
    ASSERT_EQ(items.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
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
    for (HotKeyTable table : {HotKeyTable::MainWindow, HotKeyTable::BatchManager}) {
        std::set<WORD> seen;
        for (const tagHOTKEYITEM& item : BuildDefaultHotKeys(table))
            EXPECT_TRUE(seen.insert(item.wCommand).second) << item.wCommand;
    }
}

TEST(HotKeyDefaults, DefaultProfileHoldsTheDefaultsUnderItsName)
{
    CHotKeyProfiles main(HotKeyTable::MainWindow);
    main.CreateDefaultProfile();
    EXPECT_EQ(main.m_strOptionsType, QStringLiteral("ALL_HOTKEYS"));
    ASSERT_EQ(main.m_mapProfiles.count(QStringLiteral("Default")), 1u);
    EXPECT_EQ(main.m_mapProfiles.at(QStringLiteral("Default")).size(), kMainRows.size());
    CHotKeyProfiles batch(HotKeyTable::BatchManager);
    batch.CreateDefaultProfile();
    EXPECT_EQ(batch.m_strOptionsType, QStringLiteral("ALL_HOTKEYS_BATCHMANAGER"));
    EXPECT_EQ(batch.m_mapProfiles.at(QStringLiteral("Default")).size(), kBatchRows.size());
}

TEST(HotKeyDefaults, NamesFollowTheLanguage)
{
    ScopedLanguage language({{QStringLiteral("spl_edit"), QStringLiteral("Bearbeiten")},
                             {QStringLiteral("spl_hk_play_pause"), QStringLiteral("Wiedergabe")},
                             {QStringLiteral("spl_default_profile"), QStringLiteral("Standard")}});
    const std::vector<tagHOTKEYITEM> items = BuildDefaultHotKeys(HotKeyTable::MainWindow);
    EXPECT_EQ(items[2].strName, QStringLiteral("Bearbeiten : Wiedergabe"));
    // Texts the language lacks keep their English.
    EXPECT_EQ(items[3].strName, QStringLiteral("Bearbeiten : Add Begin Marker"));
    EXPECT_EQ(items[0].strName, QStringLiteral("File : Open Media File"));
    EXPECT_EQ(GetDefaultProfileName(), QStringLiteral("Standard"));
}

TEST(HotKeyDefaults, ActionNamesOfOtherIdsAreTheStringResource)
{
    EXPECT_EQ(GetActionName(133), QStringLiteral("Open Media File"));
    EXPECT_EQ(LoadResString(176), QStringLiteral("Default"));
    EXPECT_EQ(GetActionName(9999), QString());
}

TEST(HotKeyDefaults, KeyTexts)
{
    struct Row {
        WORD vk, mod;
        const char* text;
    };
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
    ScopedLanguage language({{QStringLiteral("spl_ctrl"), QStringLiteral("Strg")},
                             {QStringLiteral("spl_right"), QStringLiteral("Rechts")},
                             {QStringLiteral("spl_numadd"), QStringLiteral("Ziffernblock +")}});
    EXPECT_EQ(GetKeyName(39, 10), QStringLiteral("Strg + Rechts"));
    EXPECT_EQ(GetKeyName(107, 2), QStringLiteral("Strg + Ziffernblock +"));
    EXPECT_EQ(GetKeyName('S', 1), QStringLiteral("Shift + S"));
}
