/*
 * Builds and runs two small modal dialogs from skinned controls. In both, OnInitDialog creates and
 * places the controls, OnCommand turns button ids into actions, and EndDialog delivers the result.
 * The first also stores which task was picked, to be read with GetChoice after it closes. The
 * second counts down on a one-second timer and ends by itself with the same result as its Close
 * button.
 */
#include "RunDialogs.h"

#include "DialogSkin.h"

#include <QTimerEvent>

#include "core/XMLLangTable.h"
#include "resources/BitmapResources.h"

using namespace engine;

CDialogAskBeforeTrim::CDialogAskBeforeTrim(CWnd* parent) : CDialog(IDD_ASK_BEFORE_TRIM, parent) {}

BOOL CDialogAskBeforeTrim::OnInitDialog()
{
    CDialog::OnInitDialog();
    setWindowTitle(QString::fromUtf16(kProductFullName));
    // The size must be set before the controls are made, since their rectangles use width(): 509 -
    // 139 gives labels 370 wide, which from x 130 end at 500 and leave a margin of 9.
    resize(509, 170);
    CenterWindow();
    const LOGFONTW bold = DialogFont("Verdana", -15, FW_BOLD), normal = DialogFont("Verdana", -12, FW_NORMAL);
    SetupDialogLabel(this, m_stCount, IDC_ASK_COUNT, QRect(130, 9, width() - 139, 20), &bold, false);
    SetupDialogLabel(this, m_stQuestion, IDC_ASK_QUESTION, QRect(130, 29, width() - 139, 20), &bold, false);
    // The number replaces the placeholder as plain text, not through a printf-style call, so a
    // translation without "%d" is simply shown as it is. Three tasks give "Number of tasks in a
    // batch queue: 3."
    m_stCount.SetText(Lang("spl_task_count", "Number of tasks in a batch queue: %d.").replace(QLatin1String("%d"),
                                                                                            QString::number(m_nTaskCount)));
    m_stQuestion.SetText(Lang("spl_question_start", "What would you like to start?"));
    int y = 70;
    // The tuples hold pointers, so the loop works on the member buttons. The first lands at y 70,
    // the second at 90.
    for (auto [b, id, text] : {std::tuple {&m_rbCurrent, IDC_ASK_CURRENT, Lang("spl_task_fraxilon_trimming", "Fraxilon trimming task")},
                               std::tuple {&m_rbBatch, IDC_ASK_BATCH, Lang("spl_task_batch_processing", "Batch processing")}}) {
        b->Create(this, QRect(130, y, width() - 139, 20), UINT(id), text);
        b->SetBitmaps(IDB_RADIO, FALSE);
        b->SetTextFont(&normal);
        b->SetTextAlign(TA_LEFT);
        b->SetBkColor(0x313131);
        b->SetTextColor(0xF2F2F2);
        b->SetHoverTextColor(0xFFFFFF);
        b->SetWindowText(text);
        b->setGeometry(130, y, width() - 139, 20);
        y += 20;
    }
    // One choice is set from the start, so OnOK always finds an answer.
    m_rbCurrent.SetCheck(1);
    SetupDialogButton(this, m_btnCancel, IDC_ASK_CANCEL, IDB_BUTTON_SECONDARY, normal, Lang("spl_cancel", "Cancel").toUpper());
    SetupDialogButton(this, m_btnStart, IDC_ASK_START, IDB_BUTTON_PRIMARY, normal, Lang("spl_ok", "OK").toUpper());
    // Placed from the lower right corner: Cancel first, then Start three pixels to its left, which
    // is why Cancel must be moved before Start.
    m_btnCancel.move(width() - 9 - m_btnCancel.width(), height() - 9 - m_btnCancel.height());
    m_btnStart.move(m_btnCancel.x() - 3 - m_btnStart.width(), m_btnCancel.y());
    m_nDefID = IDC_ASK_START;
    return TRUE;
}

BOOL CDialogAskBeforeTrim::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_ASK_CURRENT:
    case IDC_ASK_BATCH:
        // Both buttons are set on each click, which keeps exactly one checked, even when the
        // checked one is clicked again.
        m_rbCurrent.SetCheck(LOWORD(wParam) == IDC_ASK_CURRENT ? 1 : 0);
        m_rbBatch.SetCheck(LOWORD(wParam) == IDC_ASK_BATCH ? 1 : 0);
        return TRUE;
    case IDC_ASK_START:
        OnOK();
        return TRUE;
    case IDC_ASK_CANCEL:
        OnCancel();
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

void CDialogAskBeforeTrim::OnOK()
{
    // Stored before EndDialog, so the choice is ready when the modal call returns.
    m_nChoice = m_rbCurrent.GetCheck() ? 1 : 2;
    EndDialog(1);
}

void CDialogAskBeforeTrim::OnCancel()
{
    m_nChoice = 0;
    EndDialog(0);
}

void CDialogAskBeforeTrim::paintEvent(QPaintEvent*)
{
    PaintFrameAndBand(this, 3);
}

CDialogCloseAfter::CDialogCloseAfter(CWnd* owner) : CDialogMovingParent(IDD_CLOSE_AFTER, owner) {}

BOOL CDialogCloseAfter::OnInitDialog()
{
    CDialogMovingParent::OnInitDialog();
    setWindowTitle(QString::fromUtf16(kProductFullName));
    resize(463, 183);
    const LOGFONTW bold = DialogFont("Arial", -14, FW_BOLD);
    SetupDialogLabel(this, m_stMessage, IDC_CLOSE_AFTER_MESSAGE, QRect(10, 28, width() - 20, 18), &bold, true);
    SetupDialogLabel(this, m_stNotice, IDC_CLOSE_AFTER_NOTICE, QRect(10, 58, width() - 20, 18), &bold, true);
    // The text is read only here, so SetText has to be called before the dialog is run.
    m_stMessage.SetText(m_strText);
    m_stNotice.SetText(Lang("spl_automatically_closed", "Program will be automatically closed"));
    const LOGFONTW button = DialogFont("Verdana", -12, FW_BOLD);
    SetupDialogButton(this, m_btnClose, IDC_CLOSE_AFTER_CLOSE, IDB_BUTTON_PRIMARY, button, Lang("spl_close", "Close").toUpper());
    // Created without a caption because UpdateCancelText below writes it together with the
    // seconds.
    SetupDialogButton(this, m_btnCancel, IDC_CLOSE_AFTER_CANCEL, IDB_BUTTON_SECONDARY, button, QString());
    // The pair is placed around the middle: at width 463 the half is 231, so Close ends at 226 and
    // Cancel starts at 236.
    m_btnClose.move(width() / 2 - 5 - m_btnClose.width(), height() - 10 - m_btnClose.height());
    m_btnCancel.move(width() / 2 + 5, m_btnClose.y());
    UpdateCancelText();
    m_nTimer = startTimer(1000);
    return TRUE;
}

void CDialogCloseAfter::UpdateCancelText()
{
    // Upper case is applied after joining, so five seconds left reads "CANCEL (5)" in English.
    m_btnCancel.SetWindowText((Lang("spl_cancel", "Cancel") + QStringLiteral(" (%1)").arg(m_nSecondsLeft)).toUpper());
    update();
}

// Ticks of other timers go to the base class. Starting from 5, the first four ticks show 4, 3, 2
// and 1; the fifth reaches 0 and ends the dialog with 1.
void CDialogCloseAfter::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_nTimer) {
        CDialogMovingParent::timerEvent(e);
        return;
    }
    if (--m_nSecondsLeft <= 0) {
        // Stopped before the dialog ends, so no further tick can end it twice. Zero is never the
        // id of a running timer.
        killTimer(m_nTimer);
        m_nTimer = 0;
        EndDialog(1);
        return;
    }
    UpdateCancelText();
}

BOOL CDialogCloseAfter::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_CLOSE_AFTER_CLOSE:
        // The same result as an expired count-down; cancelling gives 0.
        EndDialog(1);
        return TRUE;
    case IDC_CLOSE_AFTER_CANCEL:
        OnCancel();
        return TRUE;
    default:
        return CDialogMovingParent::OnCommand(wParam, lParam);
    }
}

void CDialogCloseAfter::OnCancel()
{
    EndDialog(0);
}

void CDialogCloseAfter::paintEvent(QPaintEvent*)
{
    PaintFrameAndBand(this, 2);
}
