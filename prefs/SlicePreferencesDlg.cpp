#include "SlicePreferencesDlg.h"

CSlicePreferencesDlg::CSlicePreferencesDlg(CWnd* parent) : CPreferencesPage(IDD, parent) {}
