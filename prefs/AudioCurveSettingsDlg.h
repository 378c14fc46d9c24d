#pragma once
// Audio waveform page: peaks folder and waveform switches.
#include "prefs/PreferencesPage.h"

class CAudioCurveSettingsDlg : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 404;
    explicit CAudioCurveSettingsDlg(CWnd* parent = nullptr);
};
