#pragma once
// View page.
#include "prefs/PreferencesPage.h"

class CViewPreferencesDlg : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 423;
    explicit CViewPreferencesDlg(CWnd* parent = nullptr);
};
