#include "GifExportSettingsDlg.h"

CGifExportSettingsDlg::CGifExportSettingsDlg(CWnd* parent) : CPreferencesPage(IDD, parent) {}
