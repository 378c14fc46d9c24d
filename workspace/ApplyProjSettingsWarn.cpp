#include "ApplyProjSettingsWarn.h"

#include "core/XMLLangTable.h"
#include "resources/BitmapResources.h"
#include "dialogs/DialogSkin.h"

CDialogApplyProjSettingsWarn::CDialogApplyProjSettingsWarn(CWnd* parent) : CDlgOK(parent)
{
    m_strMessageText = Lang("spl_dtm_warning", "Warning!") + QLatin1Char('\n') +
                       Lang("spl_apsw_option_is_enabled", "This option is enabled:") + QLatin1Char('\n') +
                       Lang("spl_apply_proj_settings", "Apply project settings (intervals, selected streams) on opened files");
}

BOOL CDialogApplyProjSettingsWarn::OnInitDialog()
{
    CDlgOK::OnInitDialog();
    const QString caption = Lang("spl_dtm_dontshow", "Don't show anymore");
    m_chkDontShow.Create(this, QRect(30, 101, 423, 20), IDC_APSW_DONT_SHOW, caption);
    m_chkDontShow.SetBitmaps(IDB_CHECKBOX, FALSE);
    m_chkDontShow.SetWindowText(caption);
    // The box's own text size, not the check box's small default.
    const LOGFONTW lf = engine::DialogFont("Arial", -13, FW_NORMAL);
    m_chkDontShow.SetTextFont(&lf);
    m_chkDontShow.SetTextAlign(0);
    m_chkDontShow.SetBkColor(0x313131);
    m_chkDontShow.SetTextColor(0xE6E6E6);
    m_chkDontShow.SetCheck(0);
    m_chkDontShow.show();
    return TRUE;
}

BOOL CDialogApplyProjSettingsWarn::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_APSW_DONT_SHOW) {
        m_bDontShow = !m_bDontShow;
        m_chkDontShow.SetCheck(m_bDontShow ? 1 : 0);
        return TRUE;
    }
    return CDlgOK::OnCommand(wParam, lParam);
}
