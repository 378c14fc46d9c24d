#pragma once
// The main frame's menu as the workspace changes it: top-level menus by position, items by
// command id. Without a menu (a view with no frame) every change does nothing and every item
// reads as missing.
//
// Threads: UI thread only.
#include <QPointer>
#include <optional>

#include "platform/win/WinDefs.h"

class QAction;
class QMenu;

class CFrameMenuItems {
public:
    void SetMenu(QMenu* menu);
    QMenu* Menu() const;
    // The top-level pop-up at that position; null when none.
    QMenu* SubMenu(int position) const;
    // The item of that command in the pop-up at that position; null when none.
    QAction* Item(int position, UINT id) const;
    void Enable(int position, UINT id, bool enable) const;
    // A missing item reads as grayed.
    bool IsEnabled(int position, UINT id) const;
    // The item of that command wherever it sits; null when none.
    QAction* FindItem(UINT id) const;
    // The item of that command, wherever it sits, shows a check mark or none.
    void Check(UINT id, bool checked) const;
    // The item's check mark flipped; its new state, none without the item.
    std::optional<bool> FlipCheck(UINT id) const;

private:
    QPointer<QMenu> m_pMenu;
};
