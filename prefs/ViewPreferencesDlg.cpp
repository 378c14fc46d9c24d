#include "ViewPreferencesDlg.h"

CViewPreferencesDlg::CViewPreferencesDlg(CWnd* parent) : CPreferencesPage(IDD, parent) {}
