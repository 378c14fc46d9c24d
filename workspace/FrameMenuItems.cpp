/*
 * Finds commands in the frame's menu, by id in the whole menu or within the submenu at a given
 * position, and reads or changes their state; with no menu set or no such item, changes are
 * dropped and queries report nothing found.
 */
#include "FrameMenuItems.h"

#include <QAction>
#include <QMenu>

#include "platform/win/Menu.h"

void CFrameMenuItems::SetMenu(QMenu* menu)
{
    m_pMenu = menu;
}

QMenu* CFrameMenuItems::Menu() const
{
    return m_pMenu;
}

QMenu* CFrameMenuItems::SubMenu(int position) const
{
    if (!m_pMenu)
        return nullptr;
    const QList<QAction*> actions = m_pMenu->actions();
    // Positions count each action of the menu, separators included; an action without a submenu
    // gives null.
    return position >= 0 && position < actions.size() ? actions[position]->menu() : nullptr;
}

QAction* CFrameMenuItems::Item(int position, UINT id) const
{
    QMenu* menu = SubMenu(position);
    return menu ? FindMenuCommand(menu, id) : nullptr;
}

void CFrameMenuItems::Enable(int position, UINT id, bool enable) const
{
    if (QAction* a = Item(position, id))
        a->setEnabled(enable);
}

bool CFrameMenuItems::IsEnabled(int position, UINT id) const
{
    QAction* a = Item(position, id);
    return a && a->isEnabled();
}

QAction* CFrameMenuItems::FindItem(UINT id) const
{
    return m_pMenu ? FindMenuCommand(m_pMenu, id) : nullptr;
}

void CFrameMenuItems::Check(UINT id, bool checked) const
{
    if (QAction* a = FindItem(id)) {
        // Qt ignores setChecked on an action that is not checkable, so this must come first.
        a->setCheckable(true);
        a->setChecked(checked);
    }
}

std::optional<bool> CFrameMenuItems::FlipCheck(UINT id) const
{
    QAction* a = FindItem(id);
    // An empty result tells a missing item from one that is now unchecked.
    if (!a)
        return std::nullopt;
    a->setCheckable(true);
    a->setChecked(!a->isChecked());
    return a->isChecked();
}
