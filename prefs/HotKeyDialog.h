#pragma once
// The hot-key page: picks the current profile of its window's hot keys, saves the current keys
// as a new profile, removes one, and gives an action the key pressed on its row. The profiles
// belong to the window (CHotKeyProfiles); the page edits them and shows them.
#include <QString>
#include <functional>

#include "controls/SkinButton.h"
#include "controls/SkinPopupList.h"
#include "controls/SkinStatic.h"
#include "prefs/HotKeyList.h"
#include "prefs/HotKeyProfiles.h"
#include "prefs/PreferencesPage.h"

class CHotKeyDialog : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 284;
    static constexpr int IDC_HOTKEY_LIST = 1129;
    static constexpr int IDC_PROFILE_COMBO = 1137;
    static constexpr int IDC_SAVE_PROFILE_AS = 1138;
    static constexpr int IDC_REMOVE_PROFILE = 1021;
    static constexpr int IDC_CURRENT_PROFILE_LABEL = 1144;

    explicit CHotKeyDialog(CWnd* parent = nullptr);
    ~CHotKeyDialog() override;

    // The profiles the page edits, owned by its window; set before the page is shown.
    void SetProfiles(CHotKeyProfiles* profiles);
    CHotKeyProfiles* GetProfiles() const { return m_pProfiles; }
    // Set by the window: the current item at index got another key (its text given).
    std::function<void(size_t index, const QString& keyText)> m_fnKeyChanged;

    // Rebuilds the default items in the interface language, renames the items and the
    // default profile after them and relabels the page.
    void UpdateTexts() override;
    // Shows the profiles and the current keys again, after the window read them from a file.
    void RefreshFromProfiles();

    // Handlers of the page's controls, run by their notifications.
    bool SaveProfileAs();
    void OnRemoveProfile();
    void OnProfileSelChange();
    void OnListKeyChanged();

    CHotKeyListCtrl& GetList() { return m_list; }
    CSkinComboButton& GetProfileCombo() { return m_comboProfiles; }
    CSkinButton& GetSaveAsButton() { return m_btnSaveAs; }
    CSkinButton& GetRemoveButton() { return m_btnRemove; }

    // Enter and Escape belong to the window the page is placed in, not to the page.
    BOOL PreTranslateMessage(MSG* pMsg) override { return CWnd::PreTranslateMessage(pMsg); }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

    CHotKeyProfiles* m_pProfiles = nullptr;

private:
    void SetTexts();
    // The key list from the current items; with spread, every item's key text also goes to
    // the window's menus and tooltips.
    void RefreshList(bool spread);
    void SpreadAllKeyTexts();
    // The profile list: the default profile first, the current profile selected.
    void RebuildProfileList();
    bool AskYesNo(const QString& text, const QString& caption);
    void Tell(const QString& text);

    CSkinStatic m_stCurrentProfile;
    CSkinComboButton m_comboProfiles;
    CSkinButton m_btnSaveAs;
    CSkinButton m_btnRemove;
    CHotKeyListCtrl m_list;
    bool m_bCreated = false;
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
