#pragma once
// GIF export page: how many frames a GIF export takes and at what pace. The values are the
// view's; the edits take digits only.
#include "prefs/MediaPagesSkin.h"

class CGifExportSettingsDlg : public CColoredPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 508;
    enum : int {
        IDC_TITLE = 1338, IDC_EQUIDISTANT = 1339, IDC_FRAMES_LABEL = 1342, IDC_FRAMES = 1343,
        IDC_DURATION_LABEL = 1346, IDC_DURATION = 1344, IDC_OVERRIDE_FPS = 1340, IDC_FPS_LABEL = 1347,
        IDC_FPS = 1345, IDC_KEEP_FPS = 1341, IDC_RESET = 1125,
        // How the frames count and a pace combine, below the modes.
        IDC_FRAMES_NOTE = 1348,
    };
    explicit CGifExportSettingsDlg(CWnd* parent = nullptr);

    // 0 equidistant frames, 1 override fps, 2 keep the original fps.
    int GetExportMode() const;
    void SetExportMode(int mode);
    // The edits' numbers, 0 for a text that is not one.
    int GetFramesCount() const { return EditNumber(m_edFrames); }
    int GetFrameDuration() const { return EditNumber(m_edDuration); }
    int GetFps() const { return EditNumber(m_edFps); }
    void SetFramesCount(int n) { m_edFrames.SetWindowText(QString::number(n)); }
    void SetFrameDuration(int n) { m_edDuration.SetWindowText(QString::number(n)); }
    void SetFps(int n) { m_edFps.SetWindowText(QString::number(n)); }

    void UpdateTexts() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CSkinStatic m_stTitle, m_stFrames, m_stDuration, m_stFps, m_stFramesNote;
    CSkinRadioButton m_rbEquidistant, m_rbOverrideFps, m_rbKeepFps;
    CSkinEditGeneral m_edFrames, m_edDuration, m_edFps;
    CSkinButton m_btnReset;
};
