#include "AudioCurveSettingsDlg.h"

CAudioCurveSettingsDlg::CAudioCurveSettingsDlg(CWnd* parent) : CPreferencesPage(IDD, parent) {}
