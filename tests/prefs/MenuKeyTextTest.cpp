// Key texts in registered menus and tool-button tooltips follow the current profile.
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "platform/win/Menu.h"
#include "prefs/CommonPreferencesDialog.h"

namespace {

// Adds an item that carries a command id, which is how the key texts find it. The menu owns the
// action.
QAction* AddItem(QMenu* menu, const QString& text, UINT id)
{
    QAction* a = menu->addAction(text);
    SetActionCommandId(a, id);
    return a;
}

// A missing command gives a text that no item has, so the comparison fails with a readable message
// instead of a null access.
QString Text(QMenu* menu, UINT id)
{
    QAction* a = FindMenuCommand(menu, id);
    return a ? a->text() : QStringLiteral("<none>");
}

} // namespace

// For "Play\tOld\tKey" only "Play" is kept and "\tSpace" added. The update reaches submenus and
// changes each item with the id, while Pause keeps its own key.
TEST(MenuKeyText, TextIsCutAtTheFirstTabThenGetsTheKey)
{
    QMenu menu;
    AddItem(&menu, QStringLiteral("Open Media File"), ID_OPEN_MEDIA_FILE);
    AddItem(&menu, QStringLiteral("Play\tOld\tKey"), ID_PLAY);
    menu.addSeparator();
    QMenu* sub = menu.addMenu(QStringLiteral("Timeline"));
    AddItem(sub, QStringLiteral("Play"), ID_PLAY);
    AddItem(sub, QStringLiteral("Pause\tP"), ID_PAUSE);
    UpdateMenuHotKeyText(&menu, ID_PLAY, QStringLiteral("Space"));
    // An empty key still leaves the tab after the name, as the expected text below shows.
    UpdateMenuHotKeyText(&menu, ID_OPEN_MEDIA_FILE, QString());
    UpdateMenuHotKeyText(nullptr, ID_PLAY, QStringLiteral("Space"));
    EXPECT_EQ(Text(&menu, ID_OPEN_MEDIA_FILE), QStringLiteral("Open Media File\t"));
    // Two items share this id, so they are checked by position. A lookup by id would return just
    // one of them.
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("Play\tSpace"));
    EXPECT_EQ(sub->actions()[0]->text(), QStringLiteral("Play\tSpace"));
    EXPECT_EQ(Text(sub, ID_PAUSE), QStringLiteral("Pause\tP"));
}

TEST(MenuKeyText, LoadingAProfileRelabelsMenusAndButtons)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    {
        // A first dialog writes the file and is gone before the second reads it, so the key texts
        // below can only come from the file.
        CPreferencesDialog writer(nullptr);
        CHotKeyProfiles& hk = *writer.GetHotKeyPage();
        std::vector<tagHOTKEYITEM> items = hk.m_vecDefaultItems;
        items[2].wVirtualKeyCode = 116;  // Play/Pause on F5
        items[2].wModifier = 0;
        items[0].wVirtualKeyCode = 0;    // Open Media File without a key
        items[0].wModifier = 0;
        hk.m_mapProfiles[QStringLiteral("Mine")] = items;
        // The profile has to be the selected one when the file is saved, as the menus are labelled
        // from it after loading.
        ASSERT_TRUE(hk.SelectProfile(QStringLiteral("Mine")));
        ASSERT_TRUE(writer.SaveToFile(path));
    }

    QMenu frameMenu;
    QMenu* file = frameMenu.addMenu(QStringLiteral("File"));
    AddItem(file, QStringLiteral("Open Media File\tCtrl + O"), ID_OPEN_MEDIA_FILE);
    QMenu* edit = frameMenu.addMenu(QStringLiteral("Edit"));
    AddItem(edit, QStringLiteral("Play"), ID_PLAY);
    AddItem(edit, QStringLiteral("Next Frame"), ID_NEXT_FRAME);
    QMenu timeline;
    AddItem(&timeline, QStringLiteral("Pause"), ID_PAUSE);
    AddItem(&timeline, QStringLiteral("Add Begin Marker"), ID_CONTEXT_ADD_BEGIN_MARKER);
    // Has no parent, so the test can delete it between registering it and loading the profile.
    auto* gone = new QMenu;
    AddItem(gone, QStringLiteral("Play"), ID_PLAY);

    CPreferencesDialog prefs(nullptr);
    std::map<UINT, QString> tooltips;
    // Keeps the last text for each button. A button that was never reported reads as empty and
    // fails its check.
    prefs.m_fnSetButtonShortcut = [&](UINT id, const QString& text) { tooltips[id] = text; };
    prefs.AddMenu(&frameMenu);
    prefs.AddMenu(nullptr);
    prefs.AddMenu(gone);
    prefs.AddMenu(&timeline);
    delete gone;  // a menu that went away is skipped
    prefs.LoadFromFile(path);

    EXPECT_EQ(Text(&frameMenu, ID_OPEN_MEDIA_FILE), QStringLiteral("Open Media File\t"));
    EXPECT_EQ(Text(&frameMenu, ID_PLAY), QStringLiteral("Play\tF5"));
    // The profile changed only items 0 and 2, so this key is still the default one.
    EXPECT_EQ(Text(&frameMenu, ID_NEXT_FRAME), QStringLiteral("Next Frame\tCtrl + Right"));
    // Further menu commands of an item carry its key too.
    EXPECT_EQ(Text(&timeline, ID_PAUSE), QStringLiteral("Pause\tF5"));
    EXPECT_EQ(Text(&timeline, ID_CONTEXT_ADD_BEGIN_MARKER), QStringLiteral("Add Begin Marker\tN"));
    EXPECT_EQ(tooltips[IDC_PLAY_BUTTON], QStringLiteral("F5"));
    EXPECT_EQ(tooltips[IDC_PAUSE_BUTTON], QStringLiteral("F5"));
    EXPECT_EQ(tooltips[IDC_NEXT_KFRAME_BUTTON], QStringLiteral("Right"));
    EXPECT_EQ(tooltips[IDC_ADD_BEGIN_MARKER_BUTTON], QStringLiteral("N"));
}
