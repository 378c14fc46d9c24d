#pragma once
// Subtitles page: the overlay's font, colours and place.
#include "prefs/PreferencesPage.h"

class CSubtitlesPreferencesDlg : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 502;
    explicit CSubtitlesPreferencesDlg(CWnd* parent = nullptr);
};
