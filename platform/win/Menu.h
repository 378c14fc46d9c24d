#pragma once
// Pop-up menus whose items carry command ids; the chosen command reaches the owner window as
// a posted WM_COMMAND, as a Windows menu loop delivers it.
#include <QPoint>
#include <functional>

#include "platform/win/WinDefs.h"

class CWnd;
class QAction;
class QMenu;

// Gives an action the command id it reports.
void SetActionCommandId(QAction* action, UINT id);
UINT GetActionCommandId(const QAction* action);
// The action of a command id inside the menu and its submenus, null when none.
QAction* FindMenuCommand(QMenu* menu, UINT id);

// Shows the menu at the screen point (modal) and posts WM_COMMAND with the chosen command id
// to the owner. Returns the id, 0 when the menu was dismissed.
UINT TrackPopupMenu(QMenu* menu, QPoint screenPoint, CWnd* owner);

// Tests choose instead of the user.
using PopupMenuRunner = std::function<UINT(QMenu* menu, QPoint screenPoint)>;
void SetPopupMenuRunner(PopupMenuRunner runner);
