#pragma once
// Output files page: the output-name mask and the recent masks.
#include "prefs/PreferencesPage.h"

class COutputFilesMaskDlg : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 416;
    explicit COutputFilesMaskDlg(CWnd* parent = nullptr);
};
