// Key texts in registered menus and tool-button tooltips follow the current profile.
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/win/Menu.h"
#include "prefs/CommonPreferencesDialog.h"

namespace {

QAction* AddItem(QMenu* menu, const QString& text, UINT id)
{
    QAction* a = menu->addAction(text);
    SetActionCommandId(a, id);
    return a;
}

QString Text(QMenu* menu, UINT id)
{
    QAction* a = FindMenuCommand(menu, id);
    return a ? a->text() : QStringLiteral("<none>");
}

} // namespace

TEST(MenuKeyText, TextIsCutAtTheFirstTabThenGetsTheKey)
{
    QMenu menu;
    AddItem(&menu, QStringLiteral("Open Media File"), 33122);
    AddItem(&menu, QStringLiteral("Play\tOld\tKey"), 32794);
    menu.addSeparator();
    QMenu* sub = menu.addMenu(QStringLiteral("Timeline"));
    AddItem(sub, QStringLiteral("Play"), 32794);
    AddItem(sub, QStringLiteral("Pause\tP"), 32795);
    UpdateMenuHotKeyText(&menu, 32794, QStringLiteral("Space"));
    UpdateMenuHotKeyText(&menu, 33122, QString());
    UpdateMenuHotKeyText(nullptr, 32794, QStringLiteral("Space"));
    EXPECT_EQ(Text(&menu, 33122), QStringLiteral("Open Media File\t"));
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("Play\tSpace"));
    EXPECT_EQ(sub->actions()[0]->text(), QStringLiteral("Play\tSpace"));
    EXPECT_EQ(Text(sub, 32795), QStringLiteral("Pause\tP"));
}

TEST(MenuKeyText, LoadingAProfileRelabelsMenusAndButtons)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    {
        CPreferencesDialog writer(nullptr);
        CHotKeyProfiles& hk = *writer.GetHotKeyPage();
        std::vector<tagHOTKEYITEM> items = hk.m_vecDefaultItems;
        items[2].wVirtualKeyCode = 116;  // Play/Pause on F5
        items[2].wModifier = 0;
        items[0].wVirtualKeyCode = 0;    // Open Media File without a key
        items[0].wModifier = 0;
        hk.m_mapProfiles[QStringLiteral("Mine")] = items;
        ASSERT_TRUE(hk.SelectProfile(QStringLiteral("Mine")));
        ASSERT_TRUE(writer.SaveToFile(path));
    }

    QMenu frameMenu;
    QMenu* file = frameMenu.addMenu(QStringLiteral("File"));
    AddItem(file, QStringLiteral("Open Media File\tCtrl + O"), 33122);
    QMenu* edit = frameMenu.addMenu(QStringLiteral("Edit"));
    AddItem(edit, QStringLiteral("Play"), 32794);
    AddItem(edit, QStringLiteral("Next Frame"), 32948);
    QMenu timeline;
    AddItem(&timeline, QStringLiteral("Pause"), 32795);
    AddItem(&timeline, QStringLiteral("Add Begin Marker"), 33048);
    auto* gone = new QMenu;
    AddItem(gone, QStringLiteral("Play"), 32794);

    CPreferencesDialog prefs(nullptr);
    std::map<UINT, QString> tooltips;
    int menusUpdated = 0;
    prefs.m_fnSetButtonShortcut = [&](UINT id, const QString& text) { tooltips[id] = text; };
    prefs.m_fnMenusUpdated = [&] { ++menusUpdated; };
    prefs.AddMenu(&frameMenu);
    prefs.AddMenu(nullptr);
    prefs.AddMenu(gone);
    prefs.AddMenu(&timeline);
    delete gone;  // a menu that went away is skipped
    prefs.LoadFromFile(path);

    EXPECT_EQ(Text(&frameMenu, 33122), QStringLiteral("Open Media File\t"));
    EXPECT_EQ(Text(&frameMenu, 32794), QStringLiteral("Play\tF5"));
    EXPECT_EQ(Text(&frameMenu, 32948), QStringLiteral("Next Frame\tCtrl + Right"));
    // Further menu commands of an item carry its key too.
    EXPECT_EQ(Text(&timeline, 32795), QStringLiteral("Pause\tF5"));
    EXPECT_EQ(Text(&timeline, 33048), QStringLiteral("Add Begin Marker\tN"));
    EXPECT_EQ(tooltips[141], QStringLiteral("F5"));
    EXPECT_EQ(tooltips[1001], QStringLiteral("F5"));
    EXPECT_EQ(tooltips[139], QStringLiteral("Right"));
    EXPECT_EQ(tooltips[1005], QStringLiteral("N"));
    EXPECT_GT(menusUpdated, 0);
}
