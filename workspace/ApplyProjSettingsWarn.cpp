/*
 * Fills a CDlgOK box with three labels and a check box, all created in code while the dialog
 * initialises. The base class runs first and its single message label is then hidden. Clicks on
 * the check box arrive in OnCommand, which keeps the answer in m_bDontShow. That flag lives only
 * as long as the dialog object, so the code that shows the box has to read GetDontShow before
 * letting it go.
 */
#include "ApplyProjSettingsWarn.h"

#include "controls/DialogBases.h"
#include "core/XMLLangTable.h"
#include "resources/BitmapResources.h"
#include "dialogs/DialogSkin.h"

CDialogApplyProjSettingsWarn::CDialogApplyProjSettingsWarn(CWnd* parent) : CDlgOK(parent) {}

BOOL CDialogApplyProjSettingsWarn::OnInitDialog()
{
    CDlgOK::OnInitDialog();
    // Three labels of their own in place of the box's one message.
    m_stMessage.hide();
    const COLORREF text = GetDialogViewInfo().textColor;
    // Each row refers to a member label instead of copying it, so the loop below sets up the
    // dialog's own controls.
    const struct {
        CSkinStatic& label;
        int id;
        QRect place;
        QString caption;
        LOGFONTW font;
    } labels[] = {
        {m_stWarning, IDC_APSW_WARNING, QRect(10, 16, 443, 20), Lang("spl_dtm_warning", "Warning!"),
         engine::DialogFont("Arial", -14, FW_BOLD)},
        {m_stOptionIsOn, IDC_APSW_OPTION_IS_ON, QRect(31, 47, 422, 18), Lang("spl_apsw_option_is_enabled", "This option is enabled:"),
         engine::DialogFont("Arial", -12, FW_NORMAL)},
        {m_stOption, IDC_APSW_OPTION, QRect(31, 67, 422, 18),
         Lang("spl_apply_proj_settings", "Apply project settings (intervals, selected streams) on opened files"),
         engine::DialogFont("Arial", -12, FW_BOLD)},
    };
    for (const auto& l : labels) {
        l.label.Create(this, l.place, l.id, QStringLiteral("Static"));
        l.label.SetTextFont(&l.font);
        l.label.SetBkColor(0x313131, TRUE);
        l.label.SetTextColor(text);
        l.label.SetText(l.caption);
        l.label.show();
    }
    const QString caption = Lang("spl_dtm_dontshow", "Don't show anymore");
    m_chkDontShow.Create(this, QRect(30, 101, 423, 20), IDC_APSW_DONT_SHOW, caption);
    m_chkDontShow.SetBitmaps(IDB_CHECKBOX, FALSE);
    m_chkDontShow.SetWindowText(caption);
    const LOGFONTW lf = engine::DialogFont("Arial", -12, FW_NORMAL);
    m_chkDontShow.SetTextFont(&lf);
    m_chkDontShow.SetTextAlign(0);
    m_chkDontShow.SetBkColor(0x313131);
    m_chkDontShow.SetTextColor(text);
    m_chkDontShow.SetCheck(0);
    m_chkDontShow.show();
    return TRUE;
}

BOOL CDialogApplyProjSettingsWarn::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_APSW_DONT_SHOW) {
        // The flag leads and the tick follows: the first click makes it true and sets check 1, the
        // second brings back false and 0. Other commands go on to CDlgOK.
        m_bDontShow = !m_bDontShow;
        m_chkDontShow.SetCheck(m_bDontShow ? 1 : 0);
        return TRUE;
    }
    return CDlgOK::OnCommand(wParam, lParam);
}
