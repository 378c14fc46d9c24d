#include "ControlPreferencesDlg.h"

CControlPreferencesDlg::CControlPreferencesDlg(CWnd* parent) : CPreferencesPage(IDD, parent) {}
