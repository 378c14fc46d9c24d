/*
 * Keeps the subtitle placement and font overrides as page state and passes changes on through one
 * callback. A click reaches OnCommand, which first matches the dependent controls to the tick and
 * then calls Apply; the receiver reads the values back through the getters. The positions live
 * only as text in the two edits, while font and colour live in members that the font dialog fills.
 */
#include "SubtitlesPreferencesDlg.h"

CSubtitlesPreferencesDlg::CSubtitlesPreferencesDlg(CWnd* parent) : CColoredPreferencesPage(IDD, parent) {}

BOOL CSubtitlesPreferencesDlg::OnInitDialog()
{
    CColoredPreferencesPage::OnInitDialog();
    const LOGFONTW plain = PageFont(false);
    SetupCheck(m_chkPlacement, IDC_OVERRIDE_PLACEMENT, IDB_CHECKBOX, QRect(16, 11, 254, 19), plain, kPageLabelText);
    SetupEdit(m_edX, IDC_X, QRect(16, 36, 60, 20), plain, true);
    SetupLabel(m_stX, IDC_X_LABEL, QRect(80, 38, 180, 18), plain, kPageLabelText);
    SetupEdit(m_edY, IDC_Y, QRect(16, 61, 60, 20), plain, true);
    SetupLabel(m_stY, IDC_Y_LABEL, QRect(80, 63, 180, 18), plain, kPageLabelText);
    SetupCheck(m_chkFont, IDC_OVERRIDE_FONT, IDB_CHECKBOX, QRect(270, 11, 254, 19), plain, kPageLabelText);
    SetupButton(m_btnChooseFont, IDC_CHOOSE_FONT, IDB_PREFS_RESET_BUTTON, QPoint(270, 36), plain);
    SetupButton(m_btnApplyNow, IDC_APPLY_NOW, IDB_PREFS_RESET_BUTTON, QPoint(16, 111), plain);
    // Both setters also disable the controls that depend on the tick, so the page opens
    // consistent. Neither calls Apply, so filling the page from outside triggers nothing.
    SetOverridePlacement(false);
    SetOverrideFont(false);
    UpdateTexts();
    return TRUE;
}

void CSubtitlesPreferencesDlg::UpdateTexts()
{
    // The controls are set up together in OnInitDialog, so one label stands for them all and an
    // earlier call does nothing.
    if (!m_stX.HasWindow())
        return;
    m_chkPlacement.SetWindowText(PageText("spl_override_subtitles_placement", "Override subtitles placement"));
    m_stX.SetText(PageText("spl_x_postion", "X position(%)"));
    m_stY.SetText(PageText("spl_y_postion", "Y position(%)"));
    m_chkFont.SetWindowText(PageText("spl_override_subtitles_font", "Override subtitles font"));
    m_btnChooseFont.SetWindowText(PageCaps("spl_choose_font", "Choose font"));
    m_btnApplyNow.SetWindowText(PageCaps("spl_apply_now", "Apply Now"));
    update();
}

void CSubtitlesPreferencesDlg::SetOverridePlacement(bool on)
{
    m_chkPlacement.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    m_edX.EnableWindow(on);
    m_edY.EnableWindow(on);
}

void CSubtitlesPreferencesDlg::SetOverrideFont(bool on)
{
    m_chkFont.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    m_btnChooseFont.EnableWindow(on);
}

void CSubtitlesPreferencesDlg::GetFont(FontRecord* font) const
{
    if (font)
        *font = m_lfFont;
}

int CSubtitlesPreferencesDlg::Placement(CSkinEditGeneral& edit)
{
    // Reading a position can change the page: 150 or -5 is replaced by 100 in the edit too, so the
    // shown and returned values agree.
    const int value = EditNumber(edit);
    if (value < 0 || value > 100) {
        edit.SetWindowText(QStringLiteral("100"));
        return 100;
    }
    return value;
}

void CSubtitlesPreferencesDlg::Apply()
{
    // Calling an empty std::function would throw, so a page without a receiver skips the call.
    if (m_fnApply)
        m_fnApply();
}

BOOL CSubtitlesPreferencesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_OVERRIDE_PLACEMENT:
            // Setting the tick to its own value is for the side effect: it enables or disables the
            // position edits before the values are applied.
            SetOverridePlacement(IsOverridePlacementChecked());
            Apply();
            return TRUE;
        case IDC_OVERRIDE_FONT:
            SetOverrideFont(IsOverrideSubtitlesFontChecked());
            Apply();
            return TRUE;
        case IDC_CHOOSE_FONT: {
            FontDialogRequest request;
            request.parent = this;
            request.font = m_lfFont;
            request.color = m_crColor;
            // The request starts from the current font and colour. Only a result of 1 counts as a
            // choice and applies it.
            if (ChooseFontAndColor(request, m_lfFont, m_crColor) == 1)
                Apply();
            return TRUE;
        }
        case IDC_APPLY_NOW: Apply(); return TRUE;
        default: break;
        }
    }
    return CColoredPreferencesPage::OnCommand(wParam, lParam);
}
