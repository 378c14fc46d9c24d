// Hot-key profiles in the preference files: round trips, what a save keeps, and what a damaged
// or foreign file gives.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "app/BatchManagerCommands.h"
#include "app/FrameCommands.h"
#include "prefs/CommonPreferencesDialog.h"

namespace {

// Saves and loads hot-key profiles through the two preferences dialogs, then checks the XML and
// the key lookups that result. The fixture gives a test its own temporary folder, AddMyProfile
// puts a known user profile into a dialog, and the byte and XML helpers inspect the file without
// going through a dialog. State sits in the file and in a dialog's profile map, whose selected
// entry answers FindHotKeyCommand. So a test selects a profile before saving it as current, and
// reads the result back through a fresh dialog, a separate parse or the raw bytes.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    // Opening for writing truncates, so the file holds exactly these bytes. The destructor closes
    // it on return, before a dialog reads the path.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The "action" rows of a profile element as (command, key, modifier).
std::vector<std::tuple<int, int, int>> Actions(pugi::xml_node profile)
{
    std::vector<std::tuple<int, int, int>> rows;
    for (pugi::xml_node a : profile.children("action"))
        rows.emplace_back(a.attribute("name").as_int(), a.attribute("wVirtualKeyCode").as_int(),
                          a.attribute("wModifier").as_int());
    return rows;
}

size_t IndexOfCommand(const std::vector<tagHOTKEYITEM>& items, WORD command)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].wCommand == command)
            return i;
    // Not found gives size(), one past the end. Callers index with the result directly, so the
    // command must be in the list.
    return items.size();
}

class HotKeyProfilesFile : public ::testing::Test {
protected:
    QString Path(const char* name = "config.xml") const { return m_Dir.filePath(QString::fromUtf8(name)); }

    // A user profile "Mine": the defaults with Play/Pause on F5 and Keep Selected Fragment on
    // Ctrl+Shift+K, made current.
    static void AddMyProfile(CCommonPreferencesDialog& prefs)
    {
        CHotKeyProfiles& hk = *prefs.GetHotKeyPage();
        // Works on a copy, so the default list stays as the reference and the keys not changed
        // below keep their default values.
        std::vector<tagHOTKEYITEM> items = hk.m_vecDefaultItems;
        items[IndexOfCommand(items, ID_PLAY)].wVirtualKeyCode = 116;
        items[IndexOfCommand(items, ID_PLAY)].wModifier = 0;
        items[IndexOfCommand(items, ID_KEEP_SELECTED_FRAGMENT)].wVirtualKeyCode = 'K';
        // Modifier bits add up: 1 for Shift plus 2 for Ctrl gives 3.
        items[IndexOfCommand(items, ID_KEEP_SELECTED_FRAGMENT)].wModifier = 3;
        hk.m_mapProfiles[QStringLiteral("Mine")] = items;
        // The map entry must exist before it can be selected. A failed assertion leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(hk.SelectProfile(QStringLiteral("Mine")));
    }

    // The folder is deleted with the fixture, and a new fixture is built for each test, so no test
    // sees another's files.
    QTemporaryDir m_Dir;
};

} // namespace

TEST_F(HotKeyProfilesFile, UserProfileRoundTripsAndStaysCurrent)
{
    {
        CPreferencesDialog prefs(nullptr);
        AddMyProfile(prefs);
        ASSERT_TRUE(prefs.SaveToFile(Path()));
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(Path().toUtf8().constData()));
    const pugi::xml_node root = doc.child("preferences");
    EXPECT_STREQ(root.attribute("version").value(), "1.0.0.0");
    const pugi::xml_node options = root.find_child_by_attribute("options", "type", "ALL_HOTKEYS");
    EXPECT_STREQ(options.attribute("cur_profile").value(), "Mine");
    // The default profile is never written.
    ASSERT_EQ(std::distance(options.children().begin(), options.children().end()), 1);
    const pugi::xml_node profile = options.child("profile");
    EXPECT_STREQ(profile.attribute("name").value(), "Mine");
    const auto actions = Actions(profile);
    // One row per action, in the order of the item list and including unchanged keys. The checks
    // below rely on that order: Play is row 2 and Keep Selected Fragment row 6.
    ASSERT_EQ(actions.size(), 34u);
    EXPECT_EQ(actions[0], std::make_tuple(ID_OPEN_MEDIA_FILE, 79, 2));
    EXPECT_EQ(actions[2], std::make_tuple(ID_PLAY, 116, 0));
    EXPECT_EQ(actions[6], std::make_tuple(ID_KEEP_SELECTED_FRAGMENT, 'K', 3));

    CPreferencesDialog again(nullptr);
    again.LoadFromFile(Path());
    EXPECT_EQ(again.GetHotKeyPage()->GetCurrentProfileName(), QStringLiteral("Mine"));
    EXPECT_EQ(again.FindHotKeyCommand(116, 0), ID_PLAY);
    EXPECT_EQ(again.FindHotKeyCommand('K', 3), ID_KEEP_SELECTED_FRAGMENT);
    // Space was Play's default key. Moving Play to F5 must free it, so the lookup finds no command
    // and gives 0.
    EXPECT_EQ(again.FindHotKeyCommand(32, 0), 0);
    EXPECT_EQ(again.FindHotKeyCommand(39, 8), ID_NEXT_KFRAME);  // untouched keys stay
    EXPECT_EQ(again.GetHotKeyPage()->m_mapProfiles.size(), 2u);
}

TEST_F(HotKeyProfilesFile, SavingKeepsOtherElementsAndWritesOneElementPerType)
{
    // An older version number, elements that have nothing to do with hot keys, and a profile "Old"
    // without a single action row.
    WriteAll(Path(), "<?xml version=\"1.0\"?>\n<preferences version=\"0.9.0.0\">"
                     "<options type=\"OUTPUT_MASK\" cur_mask=\"[source]_[n:4]\"><recent mask=\"a\"/></options>"
                     "<split_into_fragments cur_parts=\"3\"/><RecentfileList count=\"0\"/>"
                     "<options type=\"ALL_HOTKEYS\" cur_profile=\"Old\"><profile name=\"Old\"/></options>"
                     "<options type=\"ALL_HOTKEYS_BATCHMANAGER\" cur_profile=\"B\"/></preferences>");
    CPreferencesDialog prefs(nullptr);
    prefs.LoadFromFile(Path());
    AddMyProfile(prefs);
    ASSERT_TRUE(prefs.SaveToFile(Path()));
    // The second save runs on a file that already has the new element, which shows that a save
    // replaces it and does not append another.
    ASSERT_TRUE(prefs.SaveToFile(Path()));

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(Path().toUtf8().constData()));
    const pugi::xml_node root = doc.child("preferences");
    EXPECT_STREQ(root.attribute("version").value(), "1.0.0.0");
    int hotKeyElements = 0;
    // Compares the full type text, so ALL_HOTKEYS_BATCHMANAGER is not counted. A match adds 1.
    for (pugi::xml_node n : root.children("options"))
        hotKeyElements += QByteArray(n.attribute("type").value()) == "ALL_HOTKEYS";
    EXPECT_EQ(hotKeyElements, 1);
    EXPECT_STREQ(root.find_child_by_attribute("options", "type", "OUTPUT_MASK").child("recent").attribute("mask").value(), "a");
    EXPECT_STREQ(root.child("split_into_fragments").attribute("cur_parts").value(), "3");
    EXPECT_TRUE(root.child("RecentfileList"));
    EXPECT_STREQ(root.find_child_by_attribute("options", "type", "ALL_HOTKEYS_BATCHMANAGER").attribute("cur_profile").value(), "B");
    // "Old" was loaded (with every key from the defaults) and is written back beside "Mine".
    const pugi::xml_node options = root.find_child_by_attribute("options", "type", "ALL_HOTKEYS");
    EXPECT_STREQ(options.attribute("cur_profile").value(), "Mine");
    // "Mine" comes first although "Old" was loaded before it: the written order follows the names,
    // not the order of insertion.
    EXPECT_STREQ(options.first_child().attribute("name").value(), "Mine");
    EXPECT_STREQ(options.last_child().attribute("name").value(), "Old");
    EXPECT_EQ(Actions(options.last_child()).size(), 34u);
}

TEST_F(HotKeyProfilesFile, ReadingRulesOfProfileElements)
{
    // Any element names; a "Default" profile skipped; a second "Twice" ignored; an unknown
    // command and a missing name dropped; missing key attributes read as 0; numbers read by
    // their leading digits; actions the file does not mention get their default keys.
    WriteAll(Path(), "<preferences><options type=\"ALL_HOTKEYS\" cur_profile=\"Twice\">"
                     "<p name=\"Default\"><a name=\"32794\" wVirtualKeyCode=\"70\" wModifier=\"0\"/></p>"
                     "<p name=\"Twice\">"
                     "<a name=\"32794\" wVirtualKeyCode=\"71x\" wModifier=\"2 \"/>"
                     "<a name=\"32797\"/>"
                     "<a name=\"4242\" wVirtualKeyCode=\"72\" wModifier=\"0\"/>"
                     "<a wVirtualKeyCode=\"75\" wModifier=\"0\"/>"
                     "</p>"
                     "<p name=\"Twice\"><a name=\"32794\" wVirtualKeyCode=\"74\" wModifier=\"0\"/></p>"
                     "</options></preferences>");
    CPreferencesDialog prefs(nullptr);
    prefs.LoadFromFile(Path());
    const CHotKeyProfiles& hk = *prefs.GetHotKeyPage();
    EXPECT_EQ(hk.GetCurrentProfileName(), QStringLiteral("Twice"));
    ASSERT_EQ(hk.m_mapProfiles.size(), 2u);
    // Item 2 is Play. It still has Space (32), so the file's own "Default" profile with key 70 had
    // no effect.
    EXPECT_EQ(hk.m_mapProfiles.at(QStringLiteral("Default"))[2].wVirtualKeyCode, 32);
    ASSERT_EQ(hk.m_vecItems.size(), hk.m_vecDefaultItems.size());
    // The file names only two known commands, yet the loaded list has the same commands and names,
    // in the same positions, as the defaults.
    for (size_t i = 0; i < hk.m_vecItems.size(); ++i) {
        EXPECT_EQ(hk.m_vecItems[i].wCommand, hk.m_vecDefaultItems[i].wCommand) << i;
        EXPECT_EQ(hk.m_vecItems[i].strName, hk.m_vecDefaultItems[i].strName) << i;
    }
    // "71x" was read as 71 and "2 " as 2, so Play answers to Ctrl+G.
    EXPECT_EQ(prefs.FindHotKeyCommand(71, 2), ID_PLAY);
    // Keep Selected Fragment now holds key 0 and modifier 0, but an empty key must not match a
    // lookup for (0, 0).
    EXPECT_EQ(prefs.FindHotKeyCommand(0, 0), 0);
    const tagHOTKEYITEM& keep = hk.m_vecItems[IndexOfCommand(hk.m_vecItems, ID_KEEP_SELECTED_FRAGMENT)];
    EXPECT_EQ(keep.wVirtualKeyCode, 0);
    EXPECT_EQ(keep.wModifier, 0);
    // Naming an action without key attributes unbinds it; its default key S does not come back.
    // Only actions absent from the file get their defaults.
    EXPECT_EQ(prefs.FindHotKeyCommand('S', 0), 0);
    // These three keys belong to the rows that must be dropped: 72 to the unknown command, 75 to
    // the row without a name, 74 to the second "Twice".
    EXPECT_EQ(prefs.FindHotKeyCommand(72, 0), 0);
    EXPECT_EQ(prefs.FindHotKeyCommand(75, 0), 0);
    EXPECT_EQ(prefs.FindHotKeyCommand(74, 0), 0);
    EXPECT_EQ(prefs.FindHotKeyCommand(39, 10), ID_NEXT_FRAME);  // not in the file: default key
    EXPECT_EQ(hk.m_vecItems[IndexOfCommand(hk.m_vecItems, ID_NEXT_FRAME)].vecMenuCommands,
              hk.m_vecDefaultItems[IndexOfCommand(hk.m_vecDefaultItems, ID_NEXT_FRAME)].vecMenuCommands);
}

TEST_F(HotKeyProfilesFile, FilesWithoutUsableProfilesGiveTheDefaults)
{
    // A null array stands for no file at all, while QByteArray("") is empty but not null and gives
    // a file of zero bytes. The isNull test in the loop depends on this difference.
    const std::vector<std::pair<const char*, QByteArray>> rows = {
        {"missing file", QByteArray()},
        {"empty file", QByteArray("")},
        {"no preferences root", "<settings><options type=\"ALL_HOTKEYS\" cur_profile=\"X\"><p name=\"X\"/></options></settings>"},
        {"no hot-key element", "<preferences><options type=\"OUTPUT_MASK\"/></preferences>"},
        {"current profile unknown", "<preferences><options type=\"ALL_HOTKEYS\" cur_profile=\"Y\"><p name=\"X\"/></options></preferences>"},
        {"other window's element", "<preferences><options type=\"ALL_HOTKEYS_BATCHMANAGER\" cur_profile=\"X\"><p name=\"X\"/></options></preferences>"},
    };
    for (const auto& [what, bytes] : rows) {
        // The rows share one path, so the file of the previous row has to go first.
        QFile::remove(Path());
        if (!bytes.isNull())
            WriteAll(Path(), bytes);
        CPreferencesDialog prefs(nullptr);
        AddMyProfile(prefs);  // a load replaces whatever was current
        prefs.LoadFromFile(Path());
        EXPECT_EQ(prefs.GetHotKeyPage()->GetCurrentProfileName(), QStringLiteral("Default")) << what;
        EXPECT_EQ(prefs.FindHotKeyCommand(32, 0), ID_PLAY) << what;
        // F5 belonged to "Mine", so finding nothing here shows that the load dropped the earlier
        // selection and did not merely rename it.
        EXPECT_EQ(prefs.FindHotKeyCommand(116, 0), 0) << what;
        EXPECT_EQ(ReadAll(Path()), bytes) << what << ": reading changed the file";
    }
}

TEST_F(HotKeyProfilesFile, DamagedFileGivesTheDefaultsAndIsKeptWhenSaving)
{
    // Cut off inside an attribute value, so it does not parse as XML.
    const QByteArray damaged = "<preferences version=\"1.0.0.0\"><options type=\"ALL_HOTKEYS\" cur_profile=\"Mine\"><profile name=\"Mi";
    WriteAll(Path(), damaged);
    CPreferencesDialog prefs(nullptr);
    prefs.LoadFromFile(Path());
    EXPECT_EQ(prefs.GetHotKeyPage()->GetCurrentProfileName(), QStringLiteral("Default"));
    EXPECT_EQ(prefs.FindHotKeyCommand('S', 0), ID_KEEP_SELECTED_FRAGMENT);
    EXPECT_EQ(ReadAll(Path()), damaged);

    ASSERT_TRUE(prefs.SaveToFile(Path()));
    // The save succeeds, but the unreadable content must survive byte for byte in exactly one file
    // beside it, whatever follows the "damaged-" prefix.
    const QStringList aside = QDir(m_Dir.path()).entryList({QStringLiteral("config.xml.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadAll(m_Dir.filePath(aside[0])), damaged);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(Path().toUtf8().constData()));
    // The hot-key element is written even though the dialog has no user profile to put in it.
    EXPECT_TRUE(doc.child("preferences").find_child_by_attribute("options", "type", "ALL_HOTKEYS"));
}

TEST_F(HotKeyProfilesFile, ForeignFileIsNotOverwritten)
{
    const QByteArray foreign = "<settings><keep/></settings>";
    WriteAll(Path(), foreign);
    CPreferencesDialog prefs(nullptr);
    prefs.LoadFromFile(Path());
    // This file parses but has another root element, so it is taken as someone else's: the save
    // reports failure and leaves the bytes alone, unlike the damaged file above, which is set
    // aside and replaced.
    EXPECT_FALSE(prefs.SaveToFile(Path()));
    EXPECT_EQ(ReadAll(Path()), foreign);
}

TEST_F(HotKeyProfilesFile, BatchManagerProfilesLiveInTheirOwnElement)
{
    const QString path = Path("config_batchManager.xml");
    {
        CPreferencesBatchManagerDialog prefs(nullptr);
        CHotKeyProfiles& hk = *prefs.GetHotKeyPage();
        std::vector<tagHOTKEYITEM> items = hk.m_vecDefaultItems;
        items[1].wVirtualKeyCode = 'S';  // Save Batch List As... gets Ctrl+Shift+S
        items[1].wModifier = 3;
        hk.m_mapProfiles[QStringLiteral("Batch")] = items;
        ASSERT_TRUE(hk.SelectProfile(QStringLiteral("Batch")));
        ASSERT_TRUE(prefs.SaveToFile(path));
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(path.toUtf8().constData()));
    const pugi::xml_node options = doc.child("preferences").find_child_by_attribute("options", "type", "ALL_HOTKEYS_BATCHMANAGER");
    ASSERT_TRUE(options);
    // The batch manager has its own, shorter action list, so its count is independent of the main
    // window's 34.
    EXPECT_EQ(Actions(options.child("profile")).size(), 9u);

    CPreferencesBatchManagerDialog batch(nullptr);
    batch.LoadFromFile(path);
    EXPECT_EQ(batch.FindHotKeyCommand('S', 3), ID_BM_SAVE_AS);
    // The main window finds no element of its own there.
    CPreferencesDialog main(nullptr);
    main.LoadFromFile(path);
    EXPECT_EQ(main.GetHotKeyPage()->GetCurrentProfileName(), QStringLiteral("Default"));
    EXPECT_EQ(main.FindHotKeyCommand('S', 3), 0);
}

TEST_F(HotKeyProfilesFile, ConfigByNameLivesInTheUserDataFolder)
{
    // Null means the variable was not set, which the end of the test needs to tell apart from set
    // but empty.
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", m_Dir.path().toUtf8());
    {
        CPreferencesDialog prefs(nullptr);
        AddMyProfile(prefs);
        // EXPECT and not ASSERT from here on: a fatal failure would return from the test before
        // the variable is restored, and the environment is shared by the whole process.
        EXPECT_TRUE(prefs.SaveConfig(QStringLiteral("config.xml")));
        CPreferencesDialog again(nullptr);
        again.LoadConfig(QStringLiteral("config.xml"));
        EXPECT_EQ(again.FindHotKeyCommand(116, 0), ID_PLAY);
    }
    // The temporary folder starts out empty and the test makes no subfolders, so saving by name
    // has to create the path below the data folder.
    EXPECT_TRUE(QFile::exists(m_Dir.filePath(QStringLiteral("Tesmark/Lumett Ruruz Ovidezuv/config.xml"))));
    if (old.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", old);
}
