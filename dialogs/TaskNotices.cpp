/*
 * Shows two modal notices built on one base, which supplies text lines, a tick box, a centred row
 * of buttons and the handling of answers. Each notice runs the base initialisation first, then
 * hides the stock message label, fixes its size and adds its own controls from top to bottom. A
 * button ends the dialog with its own id, while closing the window ends it with m_nCloseAnswer.
 * The tick is only remembered here; the caller reads it through GetDontShowAnymore. SetTimeFormats
 * has to run before the time format notice opens, because its texts and buttons are chosen during
 * initialisation.
 */
#include "TaskNotices.h"

#include "core/XMLLangTable.h"
#include "platform/win/Keys.h"
#include "resources/BitmapResources.h"
#include "DialogSkin.h"

namespace {

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// A format outside 0 to 2 gives a null string, which simply adds nothing when joined to other
// text.
QString TimeFormatName(int format, bool pattern)
{
    switch (format) {
    case 0: return pattern ? Lang("spl_time_mode_time_mask", "(h:min:s,ms)") : Lang("spl_time_mode_time", "Time");
    case 1:
        return pattern ? Lang("spl_time_mode_timeframes_mask", "(h:min:s;frame)")
                       : Lang("spl_time_mode_timeframes", "Time and frames");
    case 2:
        return pattern ? Lang("spl_time_mode_time10ms_mask", "(h:min:s:10ms)")
                       : Lang("spl_time_mode_time10ms", "Time in tens of ms");
    default: return QString();
    }
}

CTaskNotice::CTaskNotice(UINT templateId, CWnd* parent) : CDlgSmallWnd(templateId, parent) {}

// Shows the text and also appends it to m_lines, so Lines() follows what is on screen, in the
// order of the calls. The label is held by pointer in m_statics, so it stays at one address when
// the vector grows.
void CTaskNotice::AddLine(int id, const QString& text, const QRect& where, const LOGFONTW& font)
{
    auto line = std::make_unique<CSkinStatic>();
    engine::SetupDialogLabel(this, *line, id, where, &font, false);
    line->SetBkColor(m_crBackground, TRUE);
    line->SetSingleLine(FALSE);
    line->SetText(text);
    line->show();
    m_statics.push_back(std::move(line));
    m_lines << text;
}

void CTaskNotice::AddDontShowBox(const QRect& where)
{
    const QString caption = Lang("spl_dtm_dontshow", "Don't show anymore");
    m_chkDontShow.Create(this, where, IDC_NOTICE_DONT_SHOW, caption);
    m_chkDontShow.SetBitmaps(IDB_CHECKBOX, FALSE);
    m_chkDontShow.SetWindowText(caption);
    const LOGFONTW lf = engine::DialogFont("Verdana", -12, FW_NORMAL);
    m_chkDontShow.SetTextFont(&lf);
    m_chkDontShow.SetTextAlign(0);
    m_chkDontShow.SetBkColor(m_crBackground);
    m_chkDontShow.SetTextColor(GetDialogViewInfo().textColor);
    m_chkDontShow.resize(where.size());
    // Starts unticked to agree with m_bDontShow, which begins as false and is flipped by each
    // click.
    m_chkDontShow.SetCheck(0);
    m_chkDontShow.show();
}

// Works in two passes, because the row can be centred only once the widths of all its buttons are
// known.
void CTaskNotice::AddButtons(const std::vector<std::pair<int, QString>>& buttons, UINT bitmap, int gap, COLORREF text)
{
    const LOGFONTW lf = engine::DialogFont("Verdana", -12, FW_NORMAL);
    // Starting at minus one gap cancels the gap added after the last button. Two buttons 100 wide
    // with a gap of 3 give -3 + 103 + 103 = 203, the true width of the row.
    int total = -gap;
    for (const auto& [id, caption] : buttons) {
        auto button = std::make_unique<CSkinButton>();
        engine::SetupDialogButton(this, *button, id, bitmap, lf, caption);
        button->SetTextColor(text);
        button->SetHoverTextColor(text);
        button->SetPressedTextColor(text);
        button->SetDisabledTextColor(text);
        total += button->width() + gap;
        m_buttons.push_back(std::move(button));
    }
    // With a dialog 509 wide and a row of 203 this is 254 - 101 = 153. The second button then
    // starts at 256 and ends at 356, which leaves 153 on the right as well.
    int x = width() / 2 - total / 2;
    // This loop places everything in m_buttons, while total covers only the buttons passed in, so
    // call AddButtons once per notice.
    for (auto& button : m_buttons) {
        button->move(x, height() - button->height() - 10);
        button->show();
        x += button->width() + gap;
    }
}

BOOL CTaskNotice::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == IDC_NOTICE_DONT_SHOW) {
        // The member holds the state and the box is set from it, not the other way round.
        m_bDontShow = !m_bDontShow;
        m_chkDontShow.SetCheck(m_bDontShow ? 1 : 0);
        return TRUE;
    }
    // The OK button has id 1, the same as IDOK, and OnOK is empty here, so this loop is what makes
    // it end the notice. IDCANCEL is left to the base class and is not returned as an answer from
    // here.
    for (const auto& button : m_buttons)
        if (button->GetDlgCtrlID() == id && id != IDCANCEL) {
            EndDialog(id);
            return TRUE;
        }
    return CDlgSmallWnd::OnCommand(wParam, lParam);
}

BOOL CTaskNotice::PreTranslateMessage(MSG* pMsg)
{
    // Neither Enter nor Escape answers: a notice is answered by its buttons.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
        return TRUE;
    return CDlgSmallWnd::PreTranslateMessage(pMsg);
}

void CTaskNotice::OnCancel()
{
    EndDialog(m_nCloseAnswer);
}

// ---------------------------------------------------------------------------------------------

CDialogScreenShotComplete::CDialogScreenShotComplete(CWnd* parent) : CTaskNotice(IDD_SCREENSHOT_COMPLETE, parent)
{
    // The texts are ready from construction, so Lines() can be read before the window exists. A
    // translation of the second line may contain a placeholder, which is replaced by the
    // translated button name; the default text has none and stays as it is.
    m_lines << Lang("spl_ssc_success", "Saving screenshot was successfully completed!")
            << Lang("spl_ssc_please_use", "Please use 'Browse Screenshot' button to open screenshot folder")
                   .replace(QLatin1String("%spl_browse_screenshot"), Lang("spl_browse_screenshot", "Browse screenshot"))
            << Lang("spl_ssc_open_screenshots_folder_offer", "Would you like to open screenshots folder now?");
    m_strMessageText = m_lines.join(QLatin1Char('\n'));
    SetSize(509, 170);
}

BOOL CDialogScreenShotComplete::OnInitDialog()
{
    // Takes the texts out and leaves m_lines empty, because AddLine appends each one again.
    // Without this Lines() would hold six entries instead of three.
    const QStringList texts = std::exchange(m_lines, {});
    CTaskNotice::OnInitDialog();
    m_stMessage.hide();
    resize(509, 170);
    // Leaves a margin of 10 on both sides: 509 - 20 = 489, starting at x = 10.
    const int w = width() - 20;
    AddLine(1240, texts[0], QRect(10, 9, w, 20), engine::DialogFont("Verdana", -15, FW_BOLD));
    AddLine(1241, texts[1], QRect(10, 35, w, 40), engine::DialogFont("Verdana", -12, FW_NORMAL));
    AddLine(1305, texts[2], QRect(10, 75, w, 20), engine::DialogFont("Verdana", -12, FW_NORMAL));
    AddDontShowBox(QRect(30, 98, width() - 40, 20));
    AddButtons({{IDC_NOTICE_YES, Lang("spl_yes", "Yes").toUpper()}, {IDC_NOTICE_NO, Lang("spl_no", "No").toUpper()}},
               IDB_BUTTON_PRIMARY, 3, 0xF2F2F2);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

CDialogTimeModeSwitchInfo::CDialogTimeModeSwitchInfo(CWnd* parent) : CTaskNotice(IDD_TIME_MODE_SWITCH_INFO, parent)
{
    SetSize(463, 250);
}

// Call it before the notice opens. The close answer is tied to the button set here, so closing the
// window gives an id that a visible button could also give.
void CDialogTimeModeSwitchInfo::SetTimeFormats(int oldFormat, int newFormat, int buttons)
{
    m_nOldFormat = oldFormat;
    m_nNewFormat = newFormat;
    m_nButtons = buttons;
    m_nCloseAnswer = buttons == 4 ? IDC_NOTICE_NO : IDC_NOTICE_OK;
}

BOOL CDialogTimeModeSwitchInfo::OnInitDialog()
{
    // Built here and not in the constructor, because the formats are not known until
    // SetTimeFormats; Lines() therefore stays empty until the notice opens. Going from format 0 to
    // 2 with the default texts, the third line reads: from "Time" to "Time in tens of ms", and the
    // fourth: (h:min:s,ms) > (h:min:s:10ms).
    const QStringList texts = {
        Lang("spl_dtm_warning", "Warning!"),
        Lang("spl_dtm_displayed_format_willbechanged", "The displayed time format will be changed"),
        Lang("spl_dtm_from", "from") + QLatin1Char(' ') + Quoted(TimeFormatName(m_nOldFormat, false)) + QLatin1Char(' ') +
            Lang("spl_dtm_to", "to") + QLatin1Char(' ') + Quoted(TimeFormatName(m_nNewFormat, false)),
        TimeFormatName(m_nOldFormat, true) + QStringLiteral(" > ") + TimeFormatName(m_nNewFormat, true),
        Lang("spl_dtm_to_change_time_format", "To change time format use") + QLatin1Char(' ') +
            Quoted(Lang("spl_view", "View")) + QStringLiteral(" > ") + Quoted(Lang("spl_time_format", "Time format"))};
    m_strMessageText = texts.join(QLatin1Char('\n'));
    CTaskNotice::OnInitDialog();
    m_stMessage.hide();
    resize(463, 250);
    const int w = width() - 20;
    const LOGFONTW big = engine::DialogFont("Arial", -14, FW_BOLD);
    const LOGFONTW normal = engine::DialogFont("Arial", -12, FW_NORMAL);
    AddLine(1184, texts[0], QRect(10, 26, w, 18), big);
    AddLine(1179, texts[1], QRect(10, 63, w, 18), normal);
    AddLine(1180, texts[2], QRect(10, 81, w, 18), normal);
    AddLine(1181, texts[3], QRect(10, 108, w, 18), normal);
    AddLine(1183, texts[4], QRect(10, 129, w, 18), normal);
    AddDontShowBox(QRect(25, 164, width() - 40, 18));
    // This test must match the one in SetTimeFormats, otherwise closing could answer with a button
    // that is not shown.
    if (m_nButtons == 4)
        AddButtons({{IDC_NOTICE_YES, Lang("spl_yes", "Yes").toUpper()}, {IDC_NOTICE_NO, Lang("spl_no", "No").toUpper()}},
                   IDB_BUTTON_PRIMARY, 5, 0xE6E6E6);
    else
        AddButtons({{IDC_NOTICE_OK, Lang("spl_ok", "OK")}}, IDB_BUTTON_PRIMARY, 5, 0xE6E6E6);
    return TRUE;
}
