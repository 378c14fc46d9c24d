#pragma once
// The hot-key page: the profiles of its window's command table, the key list and its capture.
#include <QString>
#include <functional>

#include "prefs/HotKeyProfiles.h"
#include "prefs/PreferencesPage.h"

class CHotKeyDialog : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 284;
    explicit CHotKeyDialog(CWnd* parent = nullptr);

    // The profiles the page edits, owned by its window; set before the page is shown.
    void SetProfiles(CHotKeyProfiles* profiles) { m_pProfiles = profiles; }
    CHotKeyProfiles* GetProfiles() const { return m_pProfiles; }
    // Set by the window: the current item at index got another key (its text given).
    std::function<void(size_t index, const QString& keyText)> m_fnKeyChanged;

protected:
    CHotKeyProfiles* m_pProfiles = nullptr;
};

class CAllHotKeysDialog : public CHotKeyDialog {
    Q_OBJECT
public:
    using CHotKeyDialog::CHotKeyDialog;
};

class CBatchManagerHotKeysDialog : public CHotKeyDialog {
    Q_OBJECT
public:
    using CHotKeyDialog::CHotKeyDialog;
};
