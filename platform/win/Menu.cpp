#include "Menu.h"

#include <QAction>
#include <QMenu>

#include "Wnd.h"

namespace {
PopupMenuRunner& Runner()
{
    static PopupMenuRunner runner;
    return runner;
}
} // namespace

void SetActionCommandId(QAction* action, UINT id)
{
    if (action)
        action->setData(QVariant::fromValue<uint>(id));
}

UINT GetActionCommandId(const QAction* action)
{
    return action ? action->data().toUInt() : 0;
}

QAction* FindMenuCommand(QMenu* menu, UINT id)
{
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* found = FindMenuCommand(a->menu(), id))
                return found;
        } else if (!a->isSeparator() && GetActionCommandId(a) == id) {
            return a;
        }
    }
    return nullptr;
}

void SetPopupMenuRunner(PopupMenuRunner runner)
{
    Runner() = std::move(runner);
}

UINT TrackPopupMenu(QMenu* menu, QPoint screenPoint, CWnd* owner)
{
    if (!menu)
        return 0;
    UINT id = 0;
    if (Runner()) {
        id = Runner()(menu, screenPoint);
    } else {
        QAction* chosen = menu->exec(screenPoint);
        // A chosen item keeps its check mark, as a Windows menu item does: the command's handler
        // sets it. Qt flips a checkable action as it triggers it.
        if (chosen && chosen->isCheckable())
            chosen->setChecked(!chosen->isChecked());
        id = GetActionCommandId(chosen);
    }
    if (id && owner)
        owner->PostMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return id;
}
