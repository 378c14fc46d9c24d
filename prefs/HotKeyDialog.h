#pragma once
// The hot-key page: the profiles of its window's command table, the key list and its capture.
#include "prefs/PreferencesPage.h"

class CHotKeyDialog : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 284;
    explicit CHotKeyDialog(CWnd* parent = nullptr);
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
