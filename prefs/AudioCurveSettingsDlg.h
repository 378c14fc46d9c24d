#pragma once
// Audio waveform page: where the waveform's peak files are kept and whether the timeline
// follows the slider while a waveform is made. The page keeps both values in the settings
// store itself; the workspace reads them with the two static readers.
#include "prefs/MediaPagesSkin.h"

class CAudioCurveSettingsDlg : public CColoredPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 404;
    enum : int {
        IDC_FOLLOW_SLIDER = 1191, IDC_PATH_LABEL = 1194, IDC_PATH = 1192, IDC_CHANGE = 1125,
        IDC_RESET = 1193, IDC_OPEN = 1021,
    };
    explicit CAudioCurveSettingsDlg(CWnd* parent = nullptr);

    // The stored "AudioCurveFollowSlider"; true when missing.
    static bool ReadFollowSlider();
    // The stored "AudioCurvePeaksPath", or the default folder (made when missing) when it is
    // empty or missing; empty when the user's data folder cannot be found.
    static QString ReadPeaksPath();

    bool IsFollowSliderChecked() const { return m_chkFollow.GetCheck() == BST_CHECKED; }
    QString GetShownPath() const { return m_edPath.GetWindowText(); }

    void UpdateTexts() override;

    // Runs after the page wrote a value (the workspace hands it to the timeline).
    std::function<void()> m_fnChanged;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnChange();
    void OnReset();
    void Changed();

    CSkinCheckButton m_chkFollow;
    CSkinStatic m_stPath;
    CSkinEditGeneral m_edPath;
    CSkinButton m_btnChange, m_btnReset, m_btnOpen;
};
