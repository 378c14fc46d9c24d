#include "SubtitlesPreferencesDlg.h"

CSubtitlesPreferencesDlg::CSubtitlesPreferencesDlg(CWnd* parent) : CPreferencesPage(IDD, parent) {}
