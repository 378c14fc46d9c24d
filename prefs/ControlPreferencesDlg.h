#pragma once
// Control page.
#include "prefs/PreferencesPage.h"

class CControlPreferencesDlg : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 424;
    explicit CControlPreferencesDlg(CWnd* parent = nullptr);
};
