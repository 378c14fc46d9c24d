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
//   On closing: m_pPreferences->SaveConfig(m_pPreferences->m_strFileName).
#include <QString>

#include "platform/win/Dialog.h"
#include "prefs/HotKeyProfiles.h"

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
    bool LoadConfig(const QString& fileName);
    bool SaveConfig(const QString& fileName);
    // Reads the hot-key profiles of the file; a missing or unreadable file, one that does not
    // parse or has no "preferences" root, and a profile element that cannot be used give the
    // default profile. The file itself is never changed by reading.
    void LoadFromFile(const QString& path);
    // Writes the profiles into the file and keeps every other element in it. A file that does
    // not parse is kept aside under a new name first; one that cannot be read, or whose root is
    // not "preferences", is left as it is and false is returned.
    bool SaveToFile(const QString& path);

    // The window's hot-key page: the first hot-key page of its page list, null when none.
    CHotKeyProfiles* GetHotKeyPage() { return &m_HotKeys; }
    const CHotKeyProfiles* GetHotKeyPage() const { return &m_HotKeys; }

    QString m_strFileName;  // set by the owner

protected:
    CCommonPreferencesDialog(CWnd* parent, HotKeyTable table);

private:
    CHotKeyProfiles m_HotKeys;
};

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
