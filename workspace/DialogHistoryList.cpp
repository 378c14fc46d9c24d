/*
 * Shows an undo stack as rows of text and turns a chosen row into a run of undo or redo steps.
 * Refresh copies the step names into the list below one row for the beginning, so row numbers and
 * stack positions match. MoveToSelected relies on that match to count its steps, then has the view
 * updated and fills the list again. The stack and the view are borrowed pointers, and either may
 * be null.
 */
#include "DialogHistoryList.h"

#include "MarkerCommands.h"
#include "UndoRedo.h"
#include "core/XMLLangTable.h"
#include "resources/BitmapResources.h"

namespace {
constexpr int kMargin = 10;
constexpr int kGap = 8;
// The greys used here have three equal bytes, so the byte order of COLORREF makes no difference.
constexpr COLORREF kBackground = 0x313131;
constexpr COLORREF kText = 0xF2F2F2;

// The template's texts are the defaults of the language keys.
const QString kTitle = QStringLiteral("History List");
const QString kMove = QStringLiteral("Move to position");
const QString kClear = QStringLiteral("Clear History");
const QString kRefresh = QStringLiteral("Refresh");
} // namespace

// m_list is both a member and a Qt child of the dialog. Members are destroyed before the base
// class, so the list has left the dialog's children before Qt deletes them.
CDialogHistoryList::CDialogHistoryList(CWnd* parent) : CDialogBGColor(IDD_HISTORY_LIST, parent), m_list(this)
{
    m_nDefID = IDC_HISTORY_MOVE;
    SetBkColor(kBackground);
    setWindowFlags(Qt::Tool);
}

CDialogHistoryList::~CDialogHistoryList() = default;

BOOL CDialogHistoryList::OnInitDialog()
{
    CDialogBGColor::OnInitDialog();
    LOGFONTW lf;
    lf.lfFaceName = QStringLiteral("Arial");
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    struct Button {
        CSkinButton& button;
        int id;
    };
    int x = kMargin;
    int buttonHeight = 0;
    for (Button b : {Button{m_btnMove, IDC_HISTORY_MOVE}, Button{m_btnRefresh, IDC_HISTORY_REFRESH},
                     Button{m_btnClear, IDC_HISTORY_CLEAR}}) {
        b.button.Create(this, QRect(0, 0, 1, 1), static_cast<UINT>(b.id));
        b.button.SetBitmaps(IDB_BUTTON_SECONDARY, FALSE);
        b.button.SetTextFont(&lf);
        b.button.SetTextColor(kText);
        b.button.SetHoverTextColor(kText);
        b.button.SetPressedTextColor(kText);
        b.button.SetDisabledTextColor(0x808080);
        b.button.move(x, 0);
        x += b.button.width() + kGap;
        buttonHeight = b.button.height();
    }
    // x carries one gap too many after the loop. Three buttons 100 wide leave it at 334, so the
    // width is 334 - 8 + 10 = 336, with a margin of 10 on both sides.
    const int width = x - kGap + kMargin;
    const int listHeight = 250;
    m_list.setObjectName(QStringLiteral("historyList"));
    m_list.setGeometry(kMargin, kMargin, width - 2 * kMargin, listHeight);
    m_list.setStyleSheet(QStringLiteral(
        "QListWidget { background: #232323; color: #e6e6e6; border: 1px solid #505050; font: 12px Arial; padding: 2px; }"
        "QListWidget::item { height: 18px; border: none; }"
        "QListWidget::item:selected { background: #fba432; color: #131313; border: none; }"));
    const int y = kMargin + listHeight + kGap + 2;
    for (CSkinButton* b : {&m_btnMove, &m_btnRefresh, &m_btnClear})
        b->move(b->x(), y);
    setFixedSize(width, y + buttonHeight + kMargin);
    connect(&m_list, &QListWidget::itemDoubleClicked, this, [this] { MoveToSelected(); });
    SetTexts();
    return TRUE;
}

void CDialogHistoryList::SetTexts()
{
    setWindowTitle(GetLanguageString(QStringLiteral("spl_history_list_dialog_title"), kTitle));
    m_btnMove.SetWindowText(GetLanguageString(QStringLiteral("spl_move_to_position"), kMove));
    m_btnRefresh.SetWindowText(GetLanguageString(QStringLiteral("spl_move_to_refresh"), kRefresh));
    m_btnClear.SetWindowText(GetLanguageString(QStringLiteral("spl_clear_history"), kClear));
}

void CDialogHistoryList::OnLanguageChanged()
{
    SetTexts();
    // The first row is translated when the list is filled, so a new language needs a new fill.
    Refresh();
    update();
}

void CDialogHistoryList::SetStack(CUndoRedoStack* stack)
{
    // The stack is not owned: it must outlive its use here or be replaced first.
    m_pStack = stack;
    Refresh();
}

void CDialogHistoryList::Refresh()
{
    // While the window is hidden the rows stay as they were, so it needs a Refresh once shown.
    if (!isVisible() || !m_pStack)
        return;
    m_list.clear();
    m_list.addItem(GetLanguageString(QStringLiteral("spl_history_begin"), QStringLiteral("History Begin")));
    for (int i = 0; i < m_pStack->GetCount(); ++i)
        m_list.addItem(m_pStack->GetAt(i)->Name());
    // The index counts the steps now done and row 0 is the beginning, so the index is also the row
    // to star. At index 3, row 3 holds GetAt(2), the last step done.
    const int at = m_pStack->GetIndex();
    if (QListWidgetItem* item = m_list.item(at)) {
        item->setText(item->text() + QLatin1Char('*'));
        m_list.setCurrentRow(at);
        m_list.scrollToItem(item);
    }
}

void CDialogHistoryList::MoveToSelected()
{
    if (!m_pView || !m_pStack)
        return;
    // Read once before stepping, since each step moves the stack's own index.
    const int n = m_pStack->GetIndex();
    const int s = m_list.currentRow();
    if (s < 0 || s == n)
        return;
    // From row 3, choosing row 1 runs Undo twice and choosing row 5 runs Redo twice. The menu
    // update follows the whole run, not each step.
    if (s < n) {
        for (int i = 0; i < n - s; ++i)
            m_pStack->Undo();
        m_pView->UpdateMenuAfterUndo();
    } else {
        for (int i = 0; i < s - n; ++i)
            m_pStack->Redo();
        m_pView->UpdateMenuAfterRedo();
    }
    // A jump is the same steps as Undo and Redo from the Edit menu: the project changed, and
    // the picture follows the cursor.
    m_pView->AfterHistoryStep();
    // The view refreshes the history list of its current item; this one may show another.
    Refresh();
}

BOOL CDialogHistoryList::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_HISTORY_MOVE: MoveToSelected(); return TRUE;
    case IDC_HISTORY_CLEAR:
        if (m_pStack)
            m_pStack->Clear();
        // The rows are copies of the names, so they don't follow the stack without this.
        Refresh();
        return TRUE;
    case IDC_HISTORY_REFRESH: Refresh(); return TRUE;
    default: return CDialogBGColor::OnCommand(wParam, lParam);
    }
}

void CDialogHistoryList::OnCancel()
{
    EndDialog(IDCANCEL);
}
