/*
 * Shows hot-key rows in an owner-drawn list and captures a new key for the selected one. A key
 * press reaches CHotKeyListCtrl::PreTranslateMessage, which opens the editor over the key column
 * and feeds it key messages until a key-up closes it; NotifyKeyChanged then tells the page, which
 * can read the result through GetEditedKey. The row button takes the same path with an empty key.
 * Positions in m_rows and in the list box must stay equal, because drawing and selection use one
 * index for both.
 */
#include "HotKeyList.h"

#include <QKeyEvent>
#include <QPainter>

#include "platform/win/ScrollBar.h"

#include "core/XMLLangTable.h"
#include "platform/win/ProgramFonts.h"
#include "prefs/HotKeyDefaults.h"
#include "prefs/HotKeyItem.h"

namespace {

const QColor kHeaderPen(65, 65, 65);
const QColor kHeaderFill(70, 70, 70);
const QColor kRowPen(65, 65, 65);
const QColor kRowFill(49, 49, 49);
const QColor kRowFillAlternate(60, 60, 60);
const QColor kSelectedPen(103, 133, 198);
const QColor kSelectedFill(52, 94, 190);
const QColor kSelectedKeyColumn(49, 49, 49);
constexpr int kTextInset = 16;
// The editor covers the key column from this far left of the row's right edge.
constexpr int kEditorReach = 95;

// The SYS variants arrive while Alt is held, so leaving them out would make Alt combinations
// impossible to capture.
bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

bool IsKeyDown(UINT message)
{
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

QString EditorText(HotKeyStroke key)
{
    const QString text = GetKeyName(key.wVirtualKeyCode, key.wModifier);
    return text.isEmpty() ? GetLanguageString(QStringLiteral("spl_no"), QStringLiteral("No")) : text;
}

} // namespace

CHotKeyWnd::CHotKeyWnd(QWidget* parent) : CSkinEditBase(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

// Clearing m_held makes a key-up that arrives before any key-down end the capture with nothing.
// m_last keeps the previous result until a new one is complete.
void CHotKeyWnd::Start(const QString& keyText)
{
    m_held = {};
    SetWindowText(keyText);
    show();
    raise();
}

// Each key-down replaces m_held, and the first key-up closes the editor, whichever key it belongs
// to. For Ctrl+S, m_held goes from {0, 2} to {83, 2}; releasing either key first gives the same
// m_last, because the modifiers were recorded at the press. A modifier pressed after S puts the
// key code back to 0.
bool CHotKeyWnd::OnKeyMessage(const MSG& msg)
{
    if (IsKeyDown(msg.message)) {
        const HotKeyStroke stroke = HotKeyStrokeFromMessage(msg);
        const auto vk = stroke.wVirtualKeyCode;
        // A modifier alone is no key yet: it shows as the start of one. Its own press may come
        // with the state from before it.
        if (vk == VK_SHIFT)
            m_held = {0, static_cast<WORD>(stroke.wModifier | HOTKEYF_SHIFT)};
        else if (vk == VK_CONTROL)
            m_held = {0, static_cast<WORD>(stroke.wModifier | HOTKEYF_CONTROL)};
        else if (vk == VK_MENU)
            m_held = {0, static_cast<WORD>(stroke.wModifier | HOTKEYF_ALT)};
        // Esc alone leaves the editing: it is how a user backs out, not a key to assign.
        else if (vk == VK_ESCAPE && stroke.wModifier == 0)
            m_held = {};
        else
            m_held = stroke;
        SetWindowText(EditorText(m_held));
        return false;
    }
    hide();
    // Just modifiers or a plain Esc were held: the editor is closed, but m_last stays and the list
    // sends no notification.
    if (m_held.wVirtualKeyCode == 0)
        return false;
    m_last = m_held;
    return true;
}

void CHotKeyWnd::OnLButtonDown(UINT, QPoint) {}

// ---------------------------------------------------------------------------------------------

CHotKeyListCtrl::CHotKeyListCtrl(QWidget* parent)
    : CListBox(parent),
      m_fontRow(ProgramFont(QStringLiteral("Arial"), 12)),
      m_fontHeader(ProgramFont(QStringLiteral("Arial"), 12, QFont::Bold))
{
}

CHotKeyListCtrl::~CHotKeyListCtrl() = default;

// Both tools start hidden at 1 by 1 pixel. StartEditor gives the editor its real geometry, while
// PlaceRowButton only moves the button and reads its width.
void CHotKeyListCtrl::Init(UINT bitmapId)
{
    m_rowButton.Create(this, QRect(0, 0, 1, 1), kRowButtonId, QString(), false);
    m_rowButton.SetBitmaps(bitmapId, FALSE);
    m_rowButton.setFocusPolicy(Qt::NoFocus);
    m_rowButton.hide();
    m_editor.CreateEdit(ES_LEFT | ES_READONLY, QRect(0, 0, 1, 1), this, 0);
    m_editor.SetBkColor(0x313131);
    m_editor.SetTextColor(m_crText);
    m_editor.SetFont(m_fontRow);
    m_editor.hide();
}

void CHotKeyListCtrl::ResetRows()
{
    ResetContent();
    m_rows.clear();
    HideRowTools();
}

void CHotKeyListCtrl::AddRow(const HotKeyListRow& row)
{
    m_rows.push_back(row);
    const int index = AddString(row.strText);
    SetItemData(index, static_cast<uintptr_t>(index));
}

// Null covers the -1 of GetCurSel when nothing is selected. The pointer goes into m_rows, so it
// must not be kept across AddRow or ResetRows.
const HotKeyListRow* CHotKeyListCtrl::GetRow(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? &m_rows[static_cast<size_t>(row)] : nullptr;
}

int CHotKeyListCtrl::GetRowItemNumber(int row) const
{
    const HotKeyListRow* r = GetRow(row);
    return r ? r->nItem : 0;
}

int CHotKeyListCtrl::FindItemRow(int itemNumber) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i].bHeader && m_rows[i].nItem == itemNumber)
            return static_cast<int>(i);
    return -1;
}

void CHotKeyListCtrl::SetRowKeyText(int row, const QString& text)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_rows[static_cast<size_t>(row)].strKey = text;
    update();
}

void CHotKeyListCtrl::SelectRow(int row)
{
    HideRowTools();
    SetCurSel(row);
    PlaceRowButton();
}

bool CHotKeyListCtrl::IsActionRow(int row) const
{
    const HotKeyListRow* r = GetRow(row);
    return r && !r->bHeader;
}

// Rows above the top one get negative coordinates: with top index 3, row 5 starts at 48, and row 2
// spans -24 to -1, which PlaceRowButton rejects as out of view.
QRect CHotKeyListCtrl::RowRect(int row) const
{
    const int barWidth = VerticalBar() && VerticalBar()->isVisible() ? VerticalBar()->width() : 0;
    return QRect(0, (row - GetTopIndex()) * kRowHeight, width() - barWidth, kRowHeight);
}

void CHotKeyListCtrl::HideRowTools()
{
    m_rowButton.hide();
    m_editor.hide();
}

void CHotKeyListCtrl::PlaceRowButton()
{
    const int row = GetCurSel();
    const QRect r = RowRect(row);
    if (!IsActionRow(row) || !m_rowButton.HasWindow() || r.bottom() < 0 || r.top() >= height()) {
        m_rowButton.hide();
        return;
    }
    m_rowButton.move(r.right() - 1 - m_rowButton.width(), r.top() + 1);
    m_rowButton.show();
    m_rowButton.raise();
}

// The button is placed first because its left edge bounds the editor. In a row 400 pixels wide
// with a 20-pixel button, r.right() is 399, the button stands at 378, and the editor starts at 304
// and is 74 wide, ending at the button.
void CHotKeyListCtrl::StartEditor()
{
    const int row = GetCurSel();
    if (!IsActionRow(row))
        return;
    PlaceRowButton();
    const QRect r = RowRect(row);
    const int right = m_rowButton.isVisible() ? m_rowButton.x() : r.right();
    m_editor.setGeometry(r.right() - kEditorReach, r.top() + 3, std::max(1, right - (r.right() - kEditorReach)), r.height() - 3);
    m_editor.SetTextColor(m_crText);
    m_editor.Start(GetRow(row)->strKey);
}

// A parent whose window text is LIMIT is passed over and the message goes to the window two levels
// above it; if there is none, nothing is sent.
void CHotKeyListCtrl::NotifyKeyChanged()
{
    CWnd* target = GetParent();
    if (target && target->GetWindowText() == QStringLiteral("LIMIT"))
        target = target->GetParent() ? target->GetParent()->GetParent() : nullptr;
    if (target)
        target->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(GetDlgCtrlID()), 0), HwndToLParam(GetSafeHwnd()));
}

BOOL CHotKeyListCtrl::PreTranslateMessage(MSG* pMsg)
{
    if (!IsKeyMessage(pMsg->message))
        return CListBox::PreTranslateMessage(pMsg);
    if (!m_editor.isVisible()) {
        // The arrow keys move the selection; any other key pressed on an action row is captured.
        const auto vk = static_cast<UINT>(pMsg->wParam);
        // Key-ups are left out so that the second release of a combination does not reopen the
        // editor. Arrow keys are captured only once it is open, for instance after Ctrl went down.
        if (!IsKeyDown(pMsg->message) || (vk >= VK_LEFT && vk <= VK_DOWN) || !IsActionRow(GetCurSel()))
            return CListBox::PreTranslateMessage(pMsg);
        StartEditor();
    }
    // The message that opened the editor is handed over too, otherwise the first key would be
    // lost.
    if (m_editor.OnKeyMessage(*pMsg))
        NotifyKeyChanged();
    return TRUE;
}

BOOL CHotKeyListCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kRowButtonId && HIWORD(wParam) == BN_CLICKED) {
        m_editor.hide();
        // An empty last key is how the page can tell that the key was cleared, since the
        // notification itself carries no key.
        m_editor.SetLastKey({});
        NotifyKeyChanged();
        return TRUE;
    }
    return CListBox::OnCommand(wParam, lParam);
}

void CHotKeyListCtrl::OnLButtonDown(UINT flags, QPoint point)
{
    HideRowTools();
    CListBox::OnLButtonDown(flags, point);
    PlaceRowButton();
}

void CHotKeyListCtrl::OnLButtonUp(UINT flags, QPoint point)
{
    CListBox::OnLButtonUp(flags, point);
    PlaceRowButton();
}

void CHotKeyListCtrl::OnLButtonDblClk(UINT flags, QPoint point)
{
    CListBox::OnLButtonDblClk(flags, point);
    StartEditor();
}

BOOL CHotKeyListCtrl::OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint)
{
    HideRowTools();
    const BOOL handled = CListBox::OnMouseWheel(flags, zDelta, screenPoint);
    PlaceRowButton();
    return handled;
}

void CHotKeyListCtrl::OnVScroll(UINT code, UINT pos, CWnd* pScrollBar)
{
    HideRowTools();
    CListBox::OnVScroll(code, pos, pScrollBar);
    PlaceRowButton();
}

void CHotKeyListCtrl::keyPressEvent(QKeyEvent* e)
{
    HideRowTools();
    CListBox::keyPressEvent(e);
    PlaceRowButton();
}

void CHotKeyListCtrl::resizeEvent(QResizeEvent* e)
{
    CListBox::resizeEvent(e);
    HideRowTools();
    PlaceRowButton();
}

void CHotKeyListCtrl::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = kRowHeight;
}

void CHotKeyListCtrl::DrawItem(LPDRAWITEMSTRUCT dis)
{
    const int index = static_cast<int>(dis->itemID);
    const HotKeyListRow* row = GetRow(index);
    if (!row)
        return;
    QPainter* p = dis->hDC;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const bool header = row->bHeader != 0;
    QColor pen = kRowPen;
    QColor fill = kRowFill;
    if (header) {
        pen = kHeaderPen;
        fill = kHeaderFill;
    } else if (selected) {
        pen = kSelectedPen;
        fill = kSelectedFill;
    } else {
        // Stripes restart under each header: the count includes the row itself, so the first row
        // gives 1 and kRowFill, the second 2 and kRowFillAlternate.
        int distance = 0;
        for (int i = index; i >= 0 && !m_rows[static_cast<size_t>(i)].bHeader; --i)
            ++distance;
        fill = distance % 2 ? kRowFill : kRowFillAlternate;
    }
    const QRect r = dis->rcItem.adjusted(0, 0, -1, 0);
    p->fillRect(r, fill);
    p->setPen(pen);
    p->drawRect(r.adjusted(0, 0, -1, -1));
    // For an item from 0 to 399, r ends at 398 and the column starts at 288; its text begins at
    // 288 + 16 = 304, just where StartEditor puts the editor's left edge.
    const QRect keyColumn(r.right() - kKeyColumnWidth + 1, r.top(), kKeyColumnWidth, r.height());
    if (!header)
        p->fillRect(keyColumn.adjusted(0, 1, -1, -1), selected ? kSelectedKeyColumn : fill);

    p->setPen(QColor(GetRValue(m_crText), GetGValue(m_crText), GetBValue(m_crText)));
    const int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine;
    if (header) {
        p->setFont(m_fontHeader);
        p->drawText(r.adjusted(kTextInset, 1, -kTextInset, -1), flags, row->strText);
    } else {
        p->setFont(m_fontRow);
        const QRect name(r.left(), r.top(), keyColumn.left() - r.left(), r.height());
        p->drawText(name.adjusted(kTextInset, 1, -kTextInset, -1), flags, row->strText);
        p->drawText(keyColumn.adjusted(kTextInset, 1, -kTextInset, -1), flags, row->strKey);
    }

    if (header && !selected) {
        p->setPen(kHeaderPen);
        if (index > 0)
            p->drawLine(r.topLeft(), r.topRight());
        if (index + 1 < GetCount())
            p->drawLine(r.bottomLeft(), r.bottomRight());
    }
    // This comes last so that the selection colour wins over the border or header line just drawn
    // along this row's top.
    if (index > 0 && index - 1 == GetCurSel()) {
        p->setPen(kSelectedPen);
        p->drawLine(r.topLeft(), r.topRight());
    }
}
