/*
 * Turns menu plans into Qt menus and keeps their labels translatable. Each command or menu title
 * carries its language key and English text as the dynamic properties "langKey" and "english", and
 * RelabelAction reads them back whenever the label is looked up again. BuildBarMenu and
 * AddMenuCommand leave the English text showing, so a caller has to run RelabelAction or
 * RelabelMenuTree afterwards to get the current language. The message box helpers fill in a modal
 * dialog and hand back its answer.
 */
#include "ManagerMenus.h"

#include <QAction>
#include <QMenu>

#include "controls/BitmapPainter.h"
#include "controls/MessageBoxes.h"
#include "core/XMLLangTable.h"
#include "platform/win/Menu.h"

void SetMenuLabel(QAction* action, const char* key, const char* english)
{
    action->setProperty("langKey", QString::fromLatin1(key));
    action->setProperty("english", QString::fromLatin1(english));
    action->setText(QString::fromLatin1(english));
    RelabelAction(action);
}

void RelabelAction(QAction* action)
{
    // An action without the property, such as a separator, gives an empty key and is left alone.
    const QString key = action->property("langKey").toString();
    if (key.isEmpty())
        return;
    const QString english = action->property("english").toString();
    const int tab = english.indexOf(u'\t');
    // Only the part before the tab is looked up: "Select All\tCtrl+A" gives the head "Select All".
    const QString head = tab < 0 ? english : english.left(tab);
    // The key text the item shows is the hot keys' (the profile's), once they have written one.
    const QString current = action->text();
    const int shown = current.indexOf(u'\t');
    // The shown tail wins over the English one. If the item now reads "Select All\tF5", the new
    // label ends in "\tF5"; with no tab in the shown text it ends in "\tCtrl+A".
    const QString tail = shown >= 0 ? current.mid(shown) : tab < 0 ? QString() : english.mid(tab);
    action->setText(GetLanguageString(key, head) + tail);
}

void RelabelMenuTree(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        RelabelAction(action);
        // The submenu's title is its own action, relabelled just above; this descends to its
        // items.
        if (action->menu())
            RelabelMenuTree(action->menu());
    }
}

QAction* AddMenuCommand(QMenu* menu, const ManagerMenuItem& item)
{
    if (item.id == 0)
        return menu->addSeparator();
    QAction* action = menu->addAction(QString::fromLatin1(item.english));
    SetActionCommandId(action, item.id);
    action->setProperty("langKey", QString::fromLatin1(item.key));
    action->setProperty("english", QString::fromLatin1(item.english));
    return action;
}

void SetManagerMenuIcons(QMenu* menu, std::initializer_list<ManagerMenuIcon> icons)
{
    for (const ManagerMenuIcon& icon : icons)
        if (QAction* action = FindMenuCommand(menu, icon.id))
            action->setIcon(LoadMenuIcon(icon.image));
}

std::unique_ptr<QMenu> BuildBarMenu(const std::vector<ManagerMenuPlan>& plans)
{
    auto bar = std::make_unique<QMenu>();
    for (const ManagerMenuPlan& plan : plans) {
        // The bar is the parent, so deleting the returned bar deletes its menus too.
        QMenu* menu = new QMenu(QString::fromLatin1(plan.english), bar.get());
        menu->menuAction()->setProperty("langKey", QString::fromLatin1(plan.key));
        menu->menuAction()->setProperty("english", QString::fromLatin1(plan.english));
        for (const ManagerMenuItem& item : plan.items)
            AddMenuCommand(menu, item);
        bar->addMenu(menu);
    }
    return bar;
}

void ShowManagerBox(QWidget* parent, const QString& caption, const QString& text)
{
    // A parent that is null or no CWnd casts to null, and the box is then built without one.
    CDlgOK box(qobject_cast<CWnd*>(parent));
    box.m_strMessageText = text;
    box.m_strCaption = caption;
    box.DoModal();
}

bool AskManagerYes(QWidget* parent, const QString& caption, const QString& text)
{
    CDlgYesNo box(qobject_cast<CWnd*>(parent));
    box.m_strMessageText = text;
    box.m_strCaption = caption;
    // Closing or cancelling the box counts as no.
    return box.DoModal() == IDYES;
}

int AskManagerYesNoCancel(QWidget* parent, const QString& caption, const QString& text)
{
    CDlgYesNoCancel box(qobject_cast<CWnd*>(parent));
    box.m_strMessageText = text;
    box.m_strCaption = caption;
    return box.DoModal();
}
