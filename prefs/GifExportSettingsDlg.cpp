/*
 * Lets the user choose one of three GIF export modes with radio buttons and type the frame count,
 * frame duration and fps. OnInitDialog creates the controls at fixed places and ends with
 * UpdateTexts, which can run again later to relabel them. The checked radio button is the page's
 * only record of the mode: clicks reach OnCommand, which goes through SetExportMode, and
 * GetExportMode reads the buttons back.
 */
#include "GifExportSettingsDlg.h"

CGifExportSettingsDlg::CGifExportSettingsDlg(CWnd* parent) : CColoredPreferencesPage(IDD, parent) {}

BOOL CGifExportSettingsDlg::OnInitDialog()
{
    CColoredPreferencesPage::OnInitDialog();
    const LOGFONTW bold = PageFont(true), plain = PageFont(false);
    SetupLabel(m_stTitle, IDC_TITLE, QRect(16, 11, 400, 18), bold, kPageLabelText);
    SetupCheck(m_rbEquidistant, IDC_EQUIDISTANT, IDB_RADIO, QRect(16, 33, 400, 20), plain, kPageLabelText);
    // Each value after its name, as a form reads.
    SetupLabel(m_stFrames, IDC_FRAMES_LABEL, QRect(130, 57, 156, 18), plain, kPageLabelText);
    SetupEdit(m_edFrames, IDC_FRAMES, QRect(290, 55, 80, 20), plain, true);
    SetupLabel(m_stDuration, IDC_DURATION_LABEL, QRect(130, 79, 156, 18), plain, kPageLabelText);
    SetupEdit(m_edDuration, IDC_DURATION, QRect(290, 77, 80, 20), plain, true);
    SetupCheck(m_rbOverrideFps, IDC_OVERRIDE_FPS, IDB_RADIO, QRect(16, 99, 400, 20), plain, kPageLabelText);
    SetupLabel(m_stFps, IDC_FPS_LABEL, QRect(130, 123, 156, 18), plain, kPageLabelText);
    SetupEdit(m_edFps, IDC_FPS, QRect(290, 121, 80, 20), plain, true);
    SetupCheck(m_rbKeepFps, IDC_KEEP_FPS, IDB_RADIO, QRect(16, 143, 400, 20), plain, kPageLabelText);
    // The count bounds the two paces as well: said here, where the user sets them.
    SetupLabel(m_stFramesNote, IDC_FRAMES_NOTE, QRect(16, 167, 520, 36), plain, kPageLabelText);
    // The note needs more than one line, so its box is 36 pixels high where the other labels have
    // 18.
    m_stFramesNote.SetSingleLine(FALSE);
    SetupButton(m_btnReset, IDC_RESET, IDB_PREFS_RESET_BUTTON, QPoint(16, 209), plain);
    UpdateTexts();
    return TRUE;
}

void CGifExportSettingsDlg::UpdateTexts()
{
    // The title is the first control created, so without its window there is nothing to label yet.
    // Skipping loses nothing, as OnInitDialog ends with this same call.
    if (!m_stTitle.HasWindow())
        return;
    m_stTitle.SetText(PageText("spl_gif_frames_count_control", "Frames count control:"));
    m_rbEquidistant.SetWindowText(PageText("spl_gif_save_equidistant_frames", "Save equidistant frames"));
    m_stFrames.SetText(PageText("spl_gif_frames_count", "Frames count:"));
    m_stDuration.SetText(PageText("spl_gif_frame_duration", "Frame duration(1/100s):"));
    m_rbOverrideFps.SetWindowText(PageText("spl_gif_override_fps", "Override fps"));
    m_stFps.SetText(PageText("spl_gif_fps", "Frames per second:"));
    m_rbKeepFps.SetWindowText(PageText("spl_gif_keep_original_fps", "Keep original fps"));
    m_stFramesNote.SetText(PageText("spl_gif_frames_count_bounds_all",
                                    "The frames count is the most pictures every mode takes: a faster pace is slowed "
                                    "down so that the pictures still span the kept time."));
    m_btnReset.SetWindowText(PageCaps("spl_reset_to_defaults", "Reset to defaults"));
    update();
}

int CGifExportSettingsDlg::GetExportMode() const
{
    if (m_rbEquidistant.GetCheck() == BST_CHECKED)
        return 0;
    if (m_rbKeepFps.GetCheck() == BST_CHECKED)
        return 2;
    // Also the answer when no button is checked, so callers get 0, 1 or 2 and no fourth value.
    return 1;
}

void CGifExportSettingsDlg::SetExportMode(int mode)
{
    // Any number other than 0 and 2 picks the override button, in line with the fallback of
    // GetExportMode: 7 acts like 1.
    CSkinCheckableButton* pick = mode == 0 ? &m_rbEquidistant : mode == 2 ? &m_rbKeepFps : &m_rbOverrideFps;
    CheckOneRadio({&m_rbEquidistant, &m_rbOverrideFps, &m_rbKeepFps}, pick);
}

BOOL CGifExportSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_EQUIDISTANT: SetExportMode(0); return TRUE;
        case IDC_OVERRIDE_FPS: SetExportMode(1); return TRUE;
        case IDC_KEEP_FPS: SetExportMode(2); return TRUE;
        // Resets the controls alone; nothing is stored here. A duration of 100 is in hundredths,
        // so one second per frame.
        case IDC_RESET:
            SetExportMode(2);
            SetFps(10);
            SetFrameDuration(100);
            SetFramesCount(200);
            return TRUE;
        default: break;
        }
    }
    return CColoredPreferencesPage::OnCommand(wParam, lParam);
}
