/*
 * Adds or subtracts two time fields and shows the outcome in a third. The field texts are the only
 * store of the operands: Calculate parses them anew each time, so it can be called at any moment
 * and as often as needed. Edits, key presses, clicks and the operation button all lead to it. A
 * negative result is shown as an error word instead of a time. OK and Cancel post a message to the
 * target window and leave this one open.
 */
#include "DialogCalc.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "controls/DialogBases.h"
#include "core/LenientText.h"
#include "core/TimeFormat.h"
#include "core/XMLLangTable.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Keys.h"
#include "platform/win/RegisteredMessages.h"
#include "resources/BitmapResources.h"
#include "DialogSkin.h"

namespace {

// Shared by the window and the equals label, so the label does not stand out as a box. All three
// colour bytes are equal, so the byte order of COLORREF makes no difference.
constexpr COLORREF kBackground = 0x313131;

} // namespace

CDialogCalc::CDialogCalc(CWnd* parent) : CDialog(IDD_CALCULATOR, parent)
{
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Calculator"));
}

void CDialogCalc::SetFieldTime(CSkinEdit& field, REFERENCE_TIME time)
{
    field.SetWindowText(FormatTime100ns(time, false));
}

BOOL CDialogCalc::OnInitDialog()
{
    CDialog::OnInitDialog();
    setWindowTitle(WindowTitleFromMenuText(Lang("spl_time_calculator", "Calculator")));
    // Must come before the move, which uses the new width: under an owner 1200 wide and 800 high
    // the window goes to x = 600 - 150 = 450, y = 400.
    resize(300, 44);
    // Where the owner's window is, its position not added: as the calculator has always opened.
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->width() / 2 - width() / 2, owner->height() / 2);

    const LOGFONTW font = engine::DialogFont("Arial", -13, FW_NORMAL);
    const auto makeField = [&](CSkinEdit& edit, int id, int x, bool readOnly) {
        edit.CreateEdit(ES_CENTER | (readOnly ? ES_READONLY : 0), QRect(x, 11, 80, 22), this, UINT(id));
        edit.SetTextFont(&font);
        edit.SetTimeMaskMode(TRUE);
        edit.SetWindowText(FormatTime100ns(0, false));
        // Any change, typed or pasted, recomputes the result.
        edit.installEventFilter(this);
    };
    // The fields are 80 wide and start at 6, 124 and 214, so the last ends at 294 and leaves the
    // same margin of 6 in the 300-wide window.
    makeField(m_edFirst, IDC_CALC_FIRST, 6, false);
    m_btnOperation.Create(this, QRect(90, 9, 30, 26), IDC_CALC_OPERATION, QStringLiteral("+/-"));
    m_btnOperation.SetBitmaps(IDB_BUTTON_SECONDARY, FALSE);
    m_btnOperation.SetTextFont(&font);
    m_btnOperation.SetTextColor(0xF2F2F2);
    m_btnOperation.SetHoverTextColor(0xF2F2F2);
    m_btnOperation.SetPressedTextColor(0xF2F2F2);
    m_btnOperation.resize(30, 26);
    makeField(m_edSecond, IDC_CALC_SECOND, 124, false);
    engine::SetupDialogLabel(this, m_stEquals, -1, QRect(206, 11, 12, 22), &font, true);
    m_stEquals.SetBkColor(kBackground, TRUE);
    m_stEquals.SetText(QStringLiteral("="));
    makeField(m_edResult, IDC_CALC_RESULT, 214, true);
    m_edResult.LoadContextMenu(IDR_RESULT_FIELD_MENU);

    // Each opening starts with subtraction, whatever the member's initial value; with both fields
    // at zero the first result is zero and not an error.
    m_nOperation = 1;
    ShowOperation();
    Calculate();
    m_edFirst.setFocus(Qt::OtherFocusReason);
    return TRUE;
}

// Changes only the button's caption; callers run Calculate themselves afterwards.
void CDialogCalc::ShowOperation()
{
    m_btnOperation.SetWindowText(m_nOperation == 0 ? QStringLiteral("+") : QStringLiteral("-"));
    m_btnOperation.update();
}

void CDialogCalc::Calculate()
{
    // Filling the operand fields during set-up can send change notices before the result field has
    // been created.
    if (!m_edResult.HasWindow())
        return;
    const REFERENCE_TIME first = TimeStringToRefTime(m_edFirst.GetWindowText());
    const REFERENCE_TIME second = TimeStringToRefTime(m_edSecond.GetWindowText());
    REFERENCE_TIME result = 0;
    if (m_nOperation == 0)
        result = first + second;
    else if (m_nOperation == 1)
        result = first - second;
    // Five seconds minus eight is -30000000 units and shows the error word; eight minus five is
    // 30000000 and shows three seconds. The mask is switched before the text is set because the
    // error word is not a time.
    m_bError = result < 0;
    m_edResult.SetTimeMaskMode(m_bError ? FALSE : TRUE);
    m_edResult.SetWindowText(m_bError ? Lang("spl_error", "ERROR") : FormatTime100ns(result, false));
}

void CDialogCalc::Relocalize()
{
    setWindowTitle(WindowTitleFromMenuText(Lang("spl_time_calculator", "Calculator")));
    // Only the error word depends on the language; a time result stays as it is.
    if (m_bError)
        m_edResult.SetWindowText(Lang("spl_error", "ERROR"));
    update();
}

BOOL CDialogCalc::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == IDC_CALC_OPERATION && HIWORD(wParam) == BN_CLICKED) {
        m_nOperation = m_nOperation == 0 ? 1 : 0;
        ShowOperation();
        Calculate();
        return TRUE;
    }
    // The result follows the operands as they are typed, not one key behind.
    if ((id == IDC_CALC_FIRST || id == IDC_CALC_SECOND) && HIWORD(wParam) == EN_CHANGE) {
        Calculate();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Returning TRUE swallows the key. Calculate runs before the key reaches its field, so it sees the
// old text; the change notice handled in OnCommand then brings the result up to date.
BOOL CDialogCalc::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN)
        return CDialog::PreTranslateMessage(pMsg);
    Calculate();
    // The field the key was typed in.
    QWidget* focus = WndFromHandle(pMsg->hwnd);
    // Used when the message's handle does not lead to a widget.
    if (!focus)
        focus = QApplication::focusWidget();
    // Only the key code is tested, not Ctrl, so C alone copies as well. The key is swallowed even
    // when no field has the focus.
    if (pMsg->wParam == 'C') {
        for (CSkinEdit* field : {&m_edFirst, &m_edSecond, &m_edResult})
            if (focus == field)
                SetClipboardText(field->GetWindowText());
        return TRUE;
    }
    if (pMsg->wParam == 'V') {
        // The result field is left out: it can be copied from but not pasted into.
        for (CSkinEdit* field : {&m_edFirst, &m_edSecond})
            if (focus == field)
                field->PasteTime();
        return TRUE;
    }
    if (pMsg->wParam == VK_RETURN)
        return TRUE;
    // The result is read only: its time mask would otherwise take digits.
    if (focus == &m_edResult && pMsg->wParam != VK_ESCAPE && pMsg->wParam != VK_TAB)
        return TRUE;
    // Escape and Tab get here even from the result field, so the keyboard can still leave it or
    // dismiss the window.
    return CDialog::PreTranslateMessage(pMsg);
}

bool CDialogCalc::eventFilter(QObject* watched, QEvent* event)
{
    // A click in a field counts as a click in the window.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        Calculate();
    // The click is not consumed here, so the field can still place its caret.
    return CDialog::eventFilter(watched, event);
}

void CDialogCalc::OnLButtonDown(UINT flags, QPoint point)
{
    Calculate();
    CDialog::OnLButtonDown(flags, point);
}

// The message number is registered once and kept, and a receiver that registers the same name gets
// the same number. The target is held in a QPointer, which turns null when that window is
// destroyed, so nothing is posted to a dead one. Posting returns at once; the target reacts later
// from its own queue.
void CDialogCalc::TellTarget()
{
    static const UINT message = RegisterWindowMessage(QStringLiteral("WM_CALCULATOR_CMD"));
    if (m_pTarget)
        m_pTarget->PostMessage(message, 0, 0);
}

void CDialogCalc::OnOK()
{
    TellTarget();
}

// With no target set, cancelling has no effect at all.
void CDialogCalc::OnCancel()
{
    TellTarget();
}

void CDialogCalc::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorFromRef(kBackground));
}
