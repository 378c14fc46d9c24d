/*
 * Turns key presses into commands for the owner of a preferences window, keeps the key texts in
 * its menus up to date, and reads and writes the profiles as XML. A key message is looked up in
 * the hot-key page and sent to the owner; a declined key is rebuilt as a Qt event for the focused
 * control, with a flag in between that stops it from being looked up again. Loading ends by
 * refreshing the registered menus, so menus have to be added before it. Saving works on the loaded
 * document, so elements of other types survive.
 */
#include "CommonPreferencesDialog.h"

#include <QApplication>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include "app/AppServices.h"
#include "controls/SkinTabs.h"
#include "core/ProgramVersion.h"
#include "core/Logger.h"
#include "core/XmlDocHelper.h"
#include "platform/com/HResult.h"
#include "platform/win/Keys.h"
#include "platform/win/Menu.h"
#include "prefs/HotKeyTranslation.h"

namespace {

// Set while a declined key is handed to the focused control, so that the key router's second
// look at it lets it through instead of offering it as a hot key again.
bool g_bForwardingKey = false;  // UI thread only

// GetKeyState sets the high bit of its SHORT while the key is down, which makes the value
// negative. It gives the state as of the message being handled, not that of the hardware at this
// instant.
bool IsDown(UINT vk)
{
    return GetKeyState(vk) < 0;
}

// A Qt key press equal to the key message: the inverse of the message layer's mapping.
std::unique_ptr<QKeyEvent> KeyEventFromMessage(const MSG& msg)
{
    // The search runs backwards: each candidate Qt key goes through MsgFromKeyEvent until one
    // yields this virtual key. Null comes back when no candidate does.
    const auto vk = static_cast<UINT>(msg.wParam);
    Qt::KeyboardModifiers mods;
    if (IsDown(VK_SHIFT))
        mods |= Qt::ShiftModifier;
    if (IsDown(VK_CONTROL))
        mods |= Qt::ControlModifier;
    // Bit 29 of lParam is the context code, set while Alt is held, so Alt is taken from the
    // message and not from the key state.
    if (static_cast<uint32_t>(msg.lParam) & (1u << 29))
        mods |= Qt::AltModifier;
    const auto matches = [vk](int key, Qt::KeyboardModifiers m) {
        QKeyEvent probe(QEvent::KeyPress, key, m);
        return MsgFromKeyEvent(&probe, true).wParam == vk;
    };
    // The ranges are walked in a fixed order and the first key that visit accepts ends the walk,
    // so a printable key wins over a later one that maps to the same virtual key.
    const auto candidates = [](auto&& visit) {
        for (int key = Qt::Key_Space; key <= Qt::Key_AsciiTilde; ++key)
            if (visit(key))
                return;
        for (int key = Qt::Key_Escape; key <= Qt::Key_F24; ++key)
            if (visit(key))
                return;
        for (int key : {int(Qt::Key_Menu), int(Qt::Key_Clear)})
            if (visit(key))
                return;
    };
    int found = 0;
    Qt::KeyboardModifiers extra;
    candidates([&](int key) {
        if (matches(key, {}))
            found = key;
        return found != 0;
    });
    // Numeric keypad keys map to their own virtual keys only with the keypad modifier, so they are
    // tried second. The event then carries that modifier too, or it would not map back to the same
    // key.
    if (!found) {
        candidates([&](int key) {
            if (matches(key, Qt::KeypadModifier))
                found = key;
            return found != 0;
        });
        extra = Qt::KeypadModifier;
    }
    if (!found)
        return nullptr;
    QString text;
    // Only printable keys carry text, and none with Ctrl held, so that a text field does not
    // insert a letter for a shortcut. Virtual key 0x41 is found as Qt::Key_A and gives "a", or "A"
    // with Shift.
    if (found >= Qt::Key_Space && found <= Qt::Key_AsciiTilde && !mods.testFlag(Qt::ControlModifier)) {
        text = QString(QChar(found));
        if (!mods.testFlag(Qt::ShiftModifier))
            text = text.toLower();
    }
    // Bit 30 of lParam is the previous key state: set means the key was already down, which makes
    // this press an auto-repeat.
    const bool repeat = static_cast<uint32_t>(msg.lParam) & (1u << 30);
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, found, mods | extra, text, repeat);
}

} // namespace

CCommonPreferencesDialog::CCommonPreferencesDialog(CWnd* parent, HotKeyTable table)
    : CDialog(IDD, parent), m_HotKeys(table)
{
    // The page gets its default profile here, so keys can be looked up even before a preference
    // file is loaded.
    m_HotKeys.CreateDefaultProfile();
    m_HotKeys.ResetToDefaultProfile();
}

bool CCommonPreferencesDialog::TranslateHotKey(CWnd* pTarget, MSG* pMsg)
{
    if (!pTarget || !pMsg)
        return false;
    const WORD command = HotKeyCommandOf(*pMsg);
    if (command == 0)
        return false;
    // SendMessage returns after the owner has handled the command, so its answer decides at once
    // whether the key is passed on.
    if (::SendMessage(pTarget->GetSafeHwnd(), WM_HOTKEY_COMMAND, command, pMsg->wParam) != 0)
        PassDeclinedKey(*pMsg);
    // True for a declined key as well: it has already been delivered as a Qt event, and letting
    // the message continue could deliver it twice.
    return true;
}

WORD CCommonPreferencesDialog::HotKeyCommandOf(const MSG& msg) const
{
    // Without this test a forwarded key would match the same command again, be declined again and
    // be forwarded without end.
    if (g_bForwardingKey)
        return 0;
    // WM_SYSKEYDOWN is accepted too, because Windows sends it in place of WM_KEYDOWN for keys
    // pressed with Alt.
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
        return 0;
    // Shift and Ctrl alone are only the start of a combination; they count once another key
    // arrives.
    if (msg.wParam == VK_SHIFT || msg.wParam == VK_CONTROL)
        return 0;
    return FindHotKeyCommand(static_cast<WORD>(msg.wParam), HotKeyModifierFromMessage(msg, IsDown(VK_CONTROL), IsDown(VK_SHIFT)));
}

void CCommonPreferencesDialog::PassDeclinedKey(const MSG& msg)
{
    QWidget* focus = QApplication::focusWidget();
    // With no focused widget, or a virtual key that has no Qt counterpart, nothing is sent and the
    // key ends here.
    if (std::unique_ptr<QKeyEvent> key = focus ? KeyEventFromMessage(msg) : nullptr) {
        // sendEvent is synchronous, so the flag covers just this one delivery and later presses
        // are looked up as usual.
        g_bForwardingKey = true;
        QApplication::sendEvent(focus, key.get());
        g_bForwardingKey = false;
    }
}

WORD CCommonPreferencesDialog::FindHotKeyCommand(WORD virtualKey, WORD modifier) const
{
    const CHotKeyProfiles* page = GetHotKeyPage();
    return page ? page->FindCommand(virtualKey, modifier) : 0;
}

void CCommonPreferencesDialog::LoadConfig(const QString& fileName)
{
    LoadFromFile(GetConfigFilePath(fileName));
}

bool CCommonPreferencesDialog::SaveConfig(const QString& fileName)
{
    return SaveToFile(GetConfigFilePath(fileName));
}

void CCommonPreferencesDialog::LoadFromFile(const QString& path)
{
    g_Logger.Write(u"\r\nCCommonPreferencesDialog::LoadFromFile-IN\r\n{\r\n");
    CXmlDocHelper doc;
    g_Logger.Write(u"\tXML: CreateInstance Doc Succeeded\r\n");
    // An empty path counts as a failed load and does not stop the method.
    const bool loaded = !path.isEmpty() && doc.Load(path, false);
    g_Logger.Write(u"\tXML: LoadXML hr =").WriteInt(loaded ? S_OK : E_FAIL).Write(u"\r\n");
    pugi::xml_node root;
    if (loaded) {
        root = doc.SelectNode(u"preferences", false);
        g_Logger.Write(u"\tXML: Select Node hr =").WriteInt(root ? S_OK : S_FALSE).Write(u"\r\n");
        if (root) {
            g_Logger.Write(u"\tXML: GetValue Succeeded\r\n");
            g_Logger.Write(u"\tXML: GetChildNodes hr =").WriteInt(S_OK).Write(u"\r\n");
        }
    }
    // This runs after a failed load too, with a null root, which is how pages learn that they must
    // fall back to defaults. The hot-key entry takes part even without a created page, because its
    // profiles live in this window and not in the page.
    for (const PreferencesPageEntry& entry : m_vecPages)
        if (entry.pPage || entry.nPageId == PAGE_HOTKEYS)
            LoadFromXML(entry.nPageId, entry.pPage, root);
    g_Logger.Write(u"}\r\nCCommonPreferencesDialog::LoadFromFile-OUT#regular\r\n\r\n");
}

bool CCommonPreferencesDialog::SaveToFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    CXmlDocHelper doc;
    if (!doc.Load(path, true))
        return false;
    pugi::xml_node root = doc.SelectNode(u"preferences", true);
    if (!root)
        return false;
    doc.SetAttribute(root, u"version", ProgramFileVersion());
    // The same condition as in LoadFromFile, so the entries that were read are the ones written.
    for (const PreferencesPageEntry& entry : m_vecPages)
        if (entry.pPage || entry.nPageId == PAGE_HOTKEYS)
            SaveToXML(doc, entry.nPageId, entry.pPage);
    // A file edited by hand may hold an element of the window's own twice: its content came in
    // with the first at loading, and only the first is written.
    const QStringList owned = OwnedOptionsTypes();
    QStringList seen;
    for (pugi::xml_node node = root.child("options"), next; node; node = next) {
        // The sibling is fetched first, because remove_child destroys the node and its links.
        next = node.next_sibling("options");
        const QString type = QString::fromUtf8(node.attribute("type").value());
        if (!owned.contains(type))
            continue;
        // With two elements of one owned type, the first puts the type into seen and the second is
        // removed. Types the window does not own were skipped above and keep their duplicates.
        if (seen.contains(type))
            root.remove_child(node);
        else
            seen << type;
    }
    return doc.Save();
}

void CCommonPreferencesDialog::LoadHotKeys(pugi::xml_node root)
{
    CHotKeyProfiles* page = GetHotKeyPage();
    bool found = false;
    // A null root has no children in pugixml, so the loop is skipped and found stays false, which
    // leads to the default profile.
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (QString::fromUtf8(node.attribute("type").value()) != page->m_strOptionsType)
            continue;
        found = true;
        if (!page->LoadFromXML(node))
            page->ResetToDefaultProfile();
    }
    if (!found)
        page->ResetToDefaultProfile();
    // Runs for defaults as well as loaded profiles, so menu texts match the keys in force either
    // way.
    UpdateAllMenus();
}

void CCommonPreferencesDialog::AddMenu(QMenu* pMenu)
{
    if (pMenu)
        m_vecMenus.emplace_back(pMenu);
}

void CCommonPreferencesDialog::UpdateMenusHotKeyText(WORD command, const QString& keyText)
{
    // A QPointer turns null when its menu is destroyed, so menus may go away before this window
    // without being unregistered.
    for (const QPointer<QMenu>& menu : m_vecMenus)
        if (menu)
            UpdateMenuHotKeyText(menu, command, keyText);
}

void CCommonPreferencesDialog::UpdateItemMenus(size_t index, const QString& keyText)
{
    const CHotKeyProfiles* page = GetHotKeyPage();
    if (!page || index >= page->m_vecItems.size())
        return;
    const tagHOTKEYITEM& item = page->m_vecItems[index];
    UpdateMenusHotKeyText(item.wCommand, keyText);
    for (WORD command : item.vecMenuCommands)
        UpdateMenusHotKeyText(command, keyText);
    if (m_fnSetButtonShortcut)
        for (UINT button : item.vecButtons)
            m_fnSetButtonShortcut(button, keyText);
}

void CCommonPreferencesDialog::UpdateAllMenus()
{
    const CHotKeyProfiles* page = GetHotKeyPage();
    // The page test sits in the loop condition, so a null page ends the loop before its items are
    // touched.
    for (size_t i = 0; page && i < page->m_vecItems.size(); ++i)
        UpdateItemMenus(i, GetHotKeyText(page->m_vecItems[i].wVirtualKeyCode, page->m_vecItems[i].wModifier));
}

void UpdateMenuHotKeyText(QMenu* pMenu, UINT command, const QString& keyText)
{
    if (!pMenu)
        return;
    for (QAction* action : pMenu->actions()) {
        // An action that opens a submenu is only descended into; its own text stays as it is.
        if (action->menu()) {
            UpdateMenuHotKeyText(action->menu(), command, keyText);
        } else if (!action->isSeparator() && GetActionCommandId(action) == command) {
            const QString text = action->text();
            // "Open\tCtrl+O" keeps its first 4 characters and gets the new key after the tab.
            // Without a tab indexOf gives -1, and left(-1) returns the whole text. An empty
            // keyText clears the old key but leaves the tab.
            action->setText(text.left(text.indexOf(u'\t')) + u'\t' + keyText);
        }
    }
}

QString GetHotKeyText(WORD virtualKey, WORD modifier)
{
    // Both parts must be zero for the empty text; a modifier without a key still goes to
    // GetKeyName.
    return virtualKey == 0 && modifier == 0 ? QString() : GetKeyName(virtualKey, modifier);
}
