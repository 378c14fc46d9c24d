/*
 * Offers two exclusive choices of when files get indexed, plus a reset button. The radio buttons
 * hold the state themselves: SetIndexMode marks one, IsIndexBeforeStart reads it back, and
 * OnCommand turns clicks into SetIndexMode calls.
 */
#include "SlicePreferencesDlg.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

LOGFONTW Verdana(bool bold)
{
    return PageFont(bold, 11, "Verdana");
}

} // namespace

CSlicePreferencesDlg::CSlicePreferencesDlg(CWnd* parent) : CColoredPreferencesPage(IDD, parent, kWhite) {}

BOOL CSlicePreferencesDlg::OnInitDialog()
{
    CColoredPreferencesPage::OnInitDialog();
    SetupLabel(m_stTitle, IDC_TITLE, QRect(16, 11, 400, 18), Verdana(true), kBlack);
    SetupCheck(m_rbBeforeStart, IDC_BEFORE_START, IDB_RADIO, QRect(16, 33, 503, 20), Verdana(false), kBlack);
    SetupCheck(m_rbAfterAdding, IDC_AFTER_ADDING, IDB_RADIO, QRect(16, 55, 503, 20), Verdana(false), kBlack);
    SetupButton(m_btnReset, IDC_RESET, IDB_PREFS_RESET_BUTTON, QPoint(16, 99), Verdana(false));
    // Indexing before the start is the initial choice, and the reset button returns to the same
    // one.
    SetIndexMode(true);
    UpdateTexts();
    return TRUE;
}

void CSlicePreferencesDlg::UpdateTexts()
{
    // A language change can arrive before the dialog has created its controls; OnInitDialog calls
    // this again once they exist.
    if (!m_stTitle.HasWindow())
        return;
    m_stTitle.SetText(PageText("spl_files_indexation", "Files indexation:"));
    m_rbBeforeStart.SetWindowText(PageText("spl_index_files_before_start", "Index files before \"Start\" pushed"));
    m_rbAfterAdding.SetWindowText(PageText("spl_index_files_immediately_after_adding", "Index files immediately after being added"));
    // This page's button keeps the case of its text.
    m_btnReset.SetWindowText(PageText("spl_reset_to_defaults", "Reset to Defaults"));
    update();
}

void CSlicePreferencesDlg::SetIndexMode(bool beforeStart)
{
    // Marks one button of the pair, so code and clicks leave the same state.
    CheckOneRadio({&m_rbBeforeStart, &m_rbAfterAdding}, beforeStart ? &m_rbBeforeStart : &m_rbAfterAdding);
}

BOOL CSlicePreferencesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word holds the notification code and the low word the control id; whatever isn't
    // handled here goes on to the base class.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_BEFORE_START:
        case IDC_RESET: SetIndexMode(true); return TRUE;
        case IDC_AFTER_ADDING: SetIndexMode(false); return TRUE;
        default: break;
        }
    }
    return CColoredPreferencesPage::OnCommand(wParam, lParam);
}
