#include "OutputFilesMaskDlg.h"

COutputFilesMaskDlg::COutputFilesMaskDlg(CWnd* parent) : CPreferencesPage(IDD, parent) {}
