#pragma once
// Slicing page.
#include "prefs/PreferencesPage.h"

class CSlicePreferencesDlg : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 486;
    explicit CSlicePreferencesDlg(CWnd* parent = nullptr);
};
