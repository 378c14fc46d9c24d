#pragma once
// What the batch manager, the join manager and the join list's table build their menus and
// questions from: menus written as plans of (command, language key, English text), labels looked
// up again when the language changes, and the managers' small message boxes.
//
// UI thread only.
#include <QString>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/com/WinTypes.h"

class QAction;
class QMenu;
class QWidget;

struct ManagerMenuItem {
    UINT id;  // 0: a separator
    const char* key;
    const char* english;
};

struct ManagerMenuPlan {
    const char* key;
    const char* english;
    std::vector<ManagerMenuItem> items;
};

// The batch manager's and the join manager's menu bars.
const std::vector<ManagerMenuPlan>& BatchManagerMenuPlans();
const std::vector<ManagerMenuPlan>& JoinManagerMenuPlans();

// Records the item's language key and English text and labels it. The text after a tab (the
// shortcut) is kept as written.
void SetMenuLabel(QAction* action, const char* key, const char* english);
// Labels the item again in the current language; an item without a key keeps its text. The key
// text after a tab stays as the item shows it (the hot keys may have written it).
void RelabelAction(QAction* action);
// Every item of the menu and of its submenus.
void RelabelMenuTree(QMenu* menu);
// A command item at the end of the menu.
QAction* AddMenuCommand(QMenu* menu, const ManagerMenuItem& item);
// Gives the menu's command items (submenus included) the images of the menu icon strip: pairs
// of command id and strip position. An id the menu does not hold is passed over.
struct ManagerMenuIcon {
    UINT id;
    int image;
};
void SetManagerMenuIcons(QMenu* menu, std::initializer_list<ManagerMenuIcon> icons);
// A bar menu with one menu per plan, in order.
std::unique_ptr<QMenu> BuildBarMenu(const std::vector<ManagerMenuPlan>& plans);

// The managers' message boxes over parent.
void ShowManagerBox(QWidget* parent, const QString& caption, const QString& text);
bool AskManagerYes(QWidget* parent, const QString& caption, const QString& text);
// IDYES, IDNO or IDCANCEL.
int AskManagerYesNoCancel(QWidget* parent, const QString& caption, const QString& text);
