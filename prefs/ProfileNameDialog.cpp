/*
 * Runs a small modal prompt with one text field, an OK and a Cancel button. OnInitDialog builds
 * the controls in code and lays the buttons out from the bottom right corner, and OnOK copies the
 * typed text into a member that the caller reads through GetName.
 */
#include "ProfileNameDialog.h"

#include "app/UpdateDialog.h"
#include "core/XMLLangTable.h"
#include "resources/BitmapResources.h"

namespace {

void SetupButton(CSkinButton& button, CWnd* parent, int id, UINT bitmapId, const QString& caption)
{
    const LOGFONTW font = ShellFont("Arial", -12, FW_NORMAL);
    // The 1 by 1 rectangle only gets the button created; OnInitDialog moves it to its place
    // afterwards.
    button.Create(parent, QRect(0, 0, 1, 1), static_cast<UINT>(id), caption);
    button.SetBitmaps(bitmapId, FALSE);
    button.SetTextFont(&font);
    button.SetWindowText(caption);
    for (auto set : {&CSkinButton::SetTextColor, &CSkinButton::SetHoverTextColor, &CSkinButton::SetPressedTextColor})
        (button.*set)(0xF2F2F2);
}

} // namespace

CProfileNameDialog::CProfileNameDialog(CWnd* parent) : CDialogBGColor(IDD, parent)
{
}

CProfileNameDialog::~CProfileNameDialog() = default;

BOOL CProfileNameDialog::OnInitDialog()
{
    CDialogBGColor::OnInitDialog();
    SetBkColor(0x313131);
    setWindowTitle(QString::fromUtf16(kProductFullName));
    resize(300, 128);
    const LOGFONTW labelFont = ShellFont("Arial", -12, FW_BOLD);
    m_label.Create(this, QRect(16, 12, 268, 18), IDC_PROFILE_NAME_LABEL);
    m_label.SetTextFont(&labelFont);
    m_label.SetTextColor(GetDialogViewInfo().textColor);
    m_label.SetBkColor(0x313131, TRUE);
    m_label.SetText(GetLanguageString(QStringLiteral("spl_profile_name"), QStringLiteral("Name of Profile")));
    m_edit.CreateEdit(ES_LEFT, QRect(16, 34, 268, 24), this, IDC_PROFILE_NAME);
    const LOGFONTW editFont = ShellFont("Arial", -12, FW_NORMAL);
    m_edit.SetTextFont(&editFont);
    m_edit.SetBkColor(0x1A1A1A);
    m_edit.SetTextColor(0xF2EFED);
    SetupButton(m_btnOK, this, IDOK, IDB_BUTTON_PRIMARY, GetLanguageString(QStringLiteral("spl_ok"), QStringLiteral("OK")));
    SetupButton(m_btnCancel, this, IDCANCEL, IDB_BUTTON_SECONDARY,
                GetLanguageString(QStringLiteral("spl_cancel"), QStringLiteral("Cancel")));
    // The buttons must exist by now, since the layout reads their sizes. Cancel's right edge lands
    // at 300 - 16 = 284, in line with the edit field (16 + 268), and OK sits 8 pixels to its left.
    const int y = height() - m_btnOK.height() - 12;
    m_btnCancel.move(width() - 16 - m_btnCancel.width(), y);
    m_btnOK.move(m_btnCancel.x() - 8 - m_btnOK.width(), y);
    // The dialog's own focus, taken when it is shown, goes to the name.
    setFocusProxy(&m_edit);
    return TRUE;
}

void CProfileNameDialog::OnOK()
{
    // Taken before the base class ends the dialog. Nothing else writes m_strName, so it stays
    // empty if the user cancels.
    m_strName = m_edit.GetWindowText();
    CDialogBGColor::OnOK();
}
