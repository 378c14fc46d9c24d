#pragma once
// Playback page: renderer, demultiplexer and playback switches.
#include "prefs/PreferencesPage.h"

class CPlaybackSettingsDialog : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 464;
    explicit CPlaybackSettingsDialog(CWnd* parent = nullptr);
};
