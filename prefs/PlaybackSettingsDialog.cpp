#include "PlaybackSettingsDialog.h"

CPlaybackSettingsDialog::CPlaybackSettingsDialog(CWnd* parent) : CPreferencesPage(IDD, parent) {}
