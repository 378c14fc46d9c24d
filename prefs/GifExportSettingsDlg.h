#pragma once
// GIF export page.
#include "prefs/PreferencesPage.h"

class CGifExportSettingsDlg : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 508;
    explicit CGifExportSettingsDlg(CWnd* parent = nullptr);
};
