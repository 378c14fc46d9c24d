#pragma once
// The preferences window of the workspace view (CPreferencesDialog, "config.xml") and of the
// batch manager (CPreferencesBatchManagerDialog, "config_batchManager.xml"): here the hot keys
// of its owner and their share of the preference file. The window is made hidden by its
// owner and lives as long as the owner.
//
// Use by the owner:
//     m_pPreferences = new CPreferencesDialog(this);
//     m_pPreferences->LoadConfig(QStringLiteral("config.xml"));   // profiles or the defaults
//     m_pPreferences->m_strFileName = QStringLiteral("config.xml");
//   in PreTranslateMessage, before anything else translates the key:
//     if (m_pPreferences->TranslateHotKey(this, pMsg))
//         return TRUE;
//   and in WindowProc, WM_HOTKEY_COMMAND (WM_USER + 1, sent): wParam is the command id,
//   lParam the virtual key. Answer 0 after running the command; answer nonzero to decline the
//   key (a text field has the focus, say): the key then goes on to the focused control.
//   WM_USER + 1 is also DM_SETDEFID, which CDialog::WindowProc takes (and answers nonzero): an
//   owner that is a dialog handles the hot key before its base class does.
//   On closing: m_pPreferences->SaveConfig(m_pPreferences->m_strFileName).
//   Menus whose items show the keys are registered with AddMenu before LoadConfig; tool
//   buttons get their key texts through m_fnSetButtonShortcut.
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "platform/win/Dialog.h"
#include "prefs/HotKeyProfiles.h"
#include "prefs/PreferencesPage.h"

class QMenu;

constexpr UINT WM_HOTKEY_COMMAND = WM_USER + 1;

class CCommonPreferencesDialog : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 283;

    // True when pMsg was a hot key and has been dispatched (to pTarget as WM_HOTKEY_COMMAND,
    // or, when pTarget declined it, to the focused control); the caller then drops it.
    bool TranslateHotKey(CWnd* pTarget, MSG* pMsg);
    // The command of the current profile's key, 0 when none.
    WORD FindHotKeyCommand(WORD virtualKey, WORD modifier) const;

    // The preference file by name, in the folder GetConfigFilePath gives.
    void LoadConfig(const QString& fileName);
    bool SaveConfig(const QString& fileName);
    // Reads the hot-key profiles of the file; a missing or unreadable file, one that does not
    // parse or has no "preferences" root, and a profile element that cannot be used give the
    // default profile. The file itself is never changed by reading.
    void LoadFromFile(const QString& path);
    // Writes the profiles into the file and keeps every other element in it. A file that does
    // not parse is kept aside under a new name first; one that cannot be read, or whose root is
    // not "preferences", is left as it is and false is returned.
    bool SaveToFile(const QString& path);

    // Registers a menu whose items show key texts (after a tab); not owned. Null is ignored.
    void AddMenu(QMenu* pMenu);
    // Sets the key text on the items of that command in every registered menu, in the order
    // of registration, then runs m_fnMenusUpdated.
    void UpdateMenusHotKeyText(WORD command, const QString& keyText);
    // Spreads the key text of current item index to its command, its further menu commands
    // and its tool buttons.
    void UpdateItemMenus(size_t index, const QString& keyText);
    // UpdateItemMenus for every current item with its key text.
    void UpdateAllMenus();

    // The created page of that template, null when there is none.
    CPreferencesPage* GetPage(UINT templateId) const;
    template <class Page>
    Page* GetPageAs() const
    {
        return qobject_cast<Page*>(GetPage(Page::IDD));
    }

    // The window's hot-key page: the first hot-key page of its page list, null when none.
    CHotKeyProfiles* GetHotKeyPage() { return &m_HotKeys; }
    const CHotKeyProfiles* GetHotKeyPage() const { return &m_HotKeys; }

    QString m_strFileName;  // set by the owner
    // Set by the owner: shows a key text in the tooltip of the tool button with that id.
    std::function<void(UINT buttonId, const QString& keyText)> m_fnSetButtonShortcut;
    // Set by the owner: runs after menu texts changed (the workspace hands its timeline menu
    // to the slider again).
    std::function<void()> m_fnMenusUpdated;

protected:
    CCommonPreferencesDialog(CWnd* parent, HotKeyTable table);

private:
    CHotKeyProfiles m_HotKeys;
    std::vector<QPointer<QMenu>> m_vecMenus;
};

// Sets keyText after the first tab of every item of the menu and its submenus that carries
// the command; an item without a tab gets one.
void UpdateMenuHotKeyText(QMenu* pMenu, UINT command, const QString& keyText);
// The text a key shows in menus and tooltips: empty for no key, else GetKeyName.
QString GetHotKeyText(WORD virtualKey, WORD modifier);

class CPreferencesDialog : public CCommonPreferencesDialog {
    Q_OBJECT
public:
    explicit CPreferencesDialog(CWnd* parent) : CCommonPreferencesDialog(parent, HotKeyTable::MainWindow) {}
};

class CPreferencesBatchManagerDialog : public CCommonPreferencesDialog {
    Q_OBJECT
public:
    explicit CPreferencesBatchManagerDialog(CWnd* parent)
        : CCommonPreferencesDialog(parent, HotKeyTable::BatchManager)
    {
    }
};
