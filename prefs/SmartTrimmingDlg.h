#pragma once
// Smart-mode page: the smart-trimming mode and the encoders the view lists for it.
#include "prefs/PreferencesPage.h"

class CSmartTrimmingDlg : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 320;
    explicit CSmartTrimmingDlg(CWnd* parent = nullptr);
};
