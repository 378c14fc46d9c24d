#include "SmartTrimmingDlg.h"

CSmartTrimmingDlg::CSmartTrimmingDlg(CWnd* parent) : CPreferencesPage(IDD, parent) {}
