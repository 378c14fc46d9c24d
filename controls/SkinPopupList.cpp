/*
 * Draws the rows of drop-down lists and builds a combo box from a button, a pop-up list and an
 * optional edit field. A press on the button shows the pop-up, and the release gives it the focus.
 * A pick or a loss of focus hides it and sends a message to the owner with the code given in
 * SetOwner. The combo box answers in WindowProc by updating its caption and telling its parent in
 * the manner of a standard combo box. Pop-up and edit field are made in OnCreate, so list calls
 * before that have no effect.
 */
#include "SkinPopupList.h"

#include <QApplication>
#include <QPainter>

void CSkinOwnerDrawListBox::DrawRow(LPDRAWITEMSTRUCT dis, const QColor& background, const QColor& frame,
    const QColor& text, const QFont& font, int inset, int rightInset)
{
    QPainter* p = dis->hDC;
    // The extra pixel at the bottom puts the lower frame line on the top line of the next row, so
    // adjoining rows show one line between them.
    const QRect row = dis->rcItem.adjusted(0, 0, 0, 1);
    p->fillRect(row, background);
    p->setPen(frame);
    p->setBrush(Qt::NoBrush);
    p->drawRect(row.adjusted(0, 0, -1, -1));
    // An empty list or an index past the end still gets its background and frame, but no text is
    // looked up.
    if (GetCount() == 0 || static_cast<int>(dis->itemID) >= GetCount())
        return;
    const QRect textRect = row.adjusted(inset, 1, -rightInset, -1);
    p->setPen(text);
    p->setFont(font);
    p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, GetText(static_cast<int>(dis->itemID)));
}

CSkinASPopupListBox::CSkinASPopupListBox(QWidget* parent) : CSkinOwnerDrawListBox(parent)
{
    // Overrides the base class default of 20.
    m_nItemHeight = 28;
    m_lf.lfFaceName = QStringLiteral("Arial");
    m_lf.lfHeight = -14;
    m_lf.lfQuality = CLEARTYPE_QUALITY;
}

void CSkinASPopupListBox::SetColors(COLORREF text, COLORREF selectedText, COLORREF selectedBk, COLORREF bk, COLORREF border)
{
    m_crText = text;
    m_crSelectedText = selectedText;
    m_crSelectedBk = selectedBk;
    m_crBk = bk;
    m_crBorder = border;
    update();
}

void CSkinASPopupListBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    const bool selected = dis->itemState & ODS_SELECTED;
    const QColor bk = ColorFromRef(selected ? m_crSelectedBk : m_crBk);
    // Without an item border the frame takes the background colour, so it disappears while the row
    // keeps its size. The font is made from m_lf at each drawing, which is why SetListFont has
    // nothing else to refresh.
    DrawRow(dis, bk, m_bItemBorder ? ColorFromRef(m_crBorder) : bk, ColorFromRef(selected ? m_crSelectedText : m_crText),
        FontFromLogFont(m_lf), m_nTextInset);
}

// ---------------------------------------------------------------------------------------------

CSkinASPopupList::CSkinASPopupList(QWidget* parent) : CWnd(parent) {}

CSkinASPopupList::~CSkinASPopupList() = default;

// Makes the window and its list once; a second call changes nothing and returns FALSE. The style
// arguments are ignored.
BOOL CSkinASPopupList::CreatePopup(CWnd* owner, DWORD, DWORD)
{
    if (HasWindow())
        return FALSE;
    setParent(owner, Qt::Tool | Qt::FramelessWindowHint);
    // Showing the pop-up must not take the activation from the owner's window, because the mouse
    // button is still down at that moment.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (!Create(nullptr, QRect(), 0, QString(), false))
        return FALSE;
    m_pOwnerWnd = owner;
    // The list gets child id 1, which OnCommand checks for. It has no size yet; resizeEvent
    // stretches it when the pop-up is given its geometry.
    return m_list.CreateList(LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, QRect(1, 1, 0, 0), this, 1);
}

void CSkinASPopupList::SetOwner(CWnd* owner, int code)
{
    m_pOwnerWnd = owner;
    // The code comes back as lParam of both pop-up messages, so that the owner can tell which
    // pop-up is reporting.
    m_nCode = code;
}

// Turns the list's notifications into messages to the owner. On a pick the owner is told first and
// synchronously, so its handler runs while the pop-up is still visible and can read the new
// selection.
BOOL CSkinASPopupList::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) != 1)
        return CWnd::OnCommand(wParam, lParam);
    switch (HIWORD(wParam)) {
    case LBN_SELCHANGE:
        if (m_pOwnerWnd)
            m_pOwnerWnd->SendMessage(WM_SKINPOPUP_SELECTED, 0, m_nCode);
        // A pick is not a close: hiding must not report one.
        m_bPicking = true;
        hide();
        m_bPicking = false;
        return TRUE;
    case LBN_KILLFOCUS:
        // Focus that stays on the list or moves to one of its children has not left the pop-up, so
        // it remains open.
        if (!m_list.isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != &m_list)
            Close();
        return TRUE;
    default: return FALSE;
    }
}

void CSkinASPopupList::Close()
{
    // A pop-up that is already hidden reports nothing, so two focus notifications for the same
    // loss give a single closed message.
    if (!isVisible() || m_bPicking)
        return;
    hide();
    if (m_pOwnerWnd)
        m_pOwnerWnd->SendMessage(WM_SKINPOPUP_CLOSED, 0, m_nCode);
}

void CSkinASPopupList::OnKillFocus(CWnd* pNewWnd)
{
    CWnd::OnKillFocus(pNewWnd);
    // The focus passing from the pop-up to its own list is part of opening it, not a reason to
    // close.
    if (pNewWnd != &m_list)
        Close();
}

void CSkinASPopupList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The list covers everything except one pixel on each side, so this colour is seen as a thin
    // border.
    p.fillRect(rect(), QColor(0x4D, 0x4D, 0x4D));
}

void CSkinASPopupList::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    // A pop-up of 200 by 100 gives a list of 198 by 98. The lower limit of zero keeps very small
    // pop-ups from producing negative sizes.
    m_list.setGeometry(1, 1, std::max(0, width() - 2), std::max(0, height() - 2));
}

void DropPopupList(CSkinASPopupList* popup, QPoint screenTopLeft, int width, int height)
{
    popup->setGeometry(screenTopLeft.x(), screenTopLeft.y(), width, height);
    popup->setEnabled(true);
    popup->show();
}

// ---------------------------------------------------------------------------------------------

CSkinComboButton::CSkinComboButton(QWidget* parent) : CSkinButton(parent) {}

CSkinComboButton::~CSkinComboButton() = default;

void CSkinComboButton::SetTextColor(COLORREF c)
{
    CSkinButton::SetTextColor(c);
    SetHoverTextColor(c);
    SetPressedTextColor(c);
    update();
}

// Creates the parts that the other methods depend on. SetEditable has to be called before this,
// since the edit field is made here or not at all. The numbers are matched in WindowProc: 3 marks
// messages of the pop-up, 4 those of the edit field.
int CSkinComboButton::OnCreate()
{
    if (CSkinButton::OnCreate() == -1)
        return -1;
    m_popup.CreatePopup(this, 0, 0);
    m_popup.SetOwner(this, 3);
    if (m_bEditable) {
        // The 30 pixels left free on the right keep that part of the button uncovered, so it still
        // receives clicks.
        m_edit.CreateEdit(0, rect().adjusted(4, 6, -30, -4), this, 4);
        m_edit.SetFocusNotify(this, 4);
        m_edit.SetBkColor(0x313131);
        m_edit.SetTextColor(0xF2EFED);
    }
    SetHoverTextColor(m_crText[kNormal]);
    SetPressedTextColor(m_crText[kNormal]);
    SetTextAlign(TA_LEFT);
    SetTextMargins(5, 5, -1, -1);
    return 0;
}

void CSkinComboButton::resizeEvent(QResizeEvent* e)
{
    CSkinButton::resizeEvent(e);
    if (m_bEditable && m_edit.HasWindow())
        m_edit.setGeometry(rect().adjusted(4, 7, -30, -4));
}

int CSkinComboButton::AddString(const QString& text)
{
    // Before the pop-up exists nothing is stored and the result is 0, which is also the index of a
    // first entry.
    return HasList() ? m_popup.List().AddString(text) : 0;
}

int CSkinComboButton::DeleteString(int index)
{
    return HasList() ? m_popup.List().DeleteString(index) : 0;
}

int CSkinComboButton::GetCount() const
{
    // List() has no const version, hence the cast; the list is merely read here.
    return m_popup.HasWindow() ? const_cast<CSkinASPopupList&>(m_popup).List().GetCount() : 0;
}

int CSkinComboButton::GetCurSel() const
{
    return m_popup.HasWindow() ? const_cast<CSkinASPopupList&>(m_popup).List().GetCurSel() : 0;
}

int CSkinComboButton::GetLBText(int index, QString* text) const
{
    return m_popup.HasWindow() ? const_cast<CSkinASPopupList&>(m_popup).List().GetText(index, text) : 0;
}

int CSkinComboButton::InsertAndSelect(int index, const QString& text)
{
    if (!HasList())
        return 0;
    const int at = m_popup.List().InsertString(index, text);
    // Selects the index that InsertString returned, not the one passed in, because an index of -1
    // asks for the end of the list.
    m_popup.List().SetCurSel(at);
    SetText(text);
    return at;
}

int CSkinComboButton::SelectString(int start, const QString& text)
{
    if (!HasList())
        return 0;
    const int found = m_popup.List().SelectString(start, text);
    // When nothing matches, the caption is emptied, so it does not keep showing an entry that is
    // no longer the result.
    SetText(found == LB_ERR ? QString() : m_popup.List().GetText(found));
    return found;
}

int CSkinComboButton::SetCurSel(int index)
{
    if (!HasList())
        return 0;
    const int result = m_popup.List().SetCurSel(index);
    // Passing -1 removes the selection and gives LB_ERR, which clears the caption too.
    SetText(result == LB_ERR ? QString() : m_popup.List().GetText(result));
    return result;
}

void CSkinComboButton::ResetContent()
{
    if (!HasList())
        return;
    m_popup.List().ResetContent();
    SetText(QString());
}

// The shown text lives in the edit field if there is one and otherwise in the button's window
// text. GetText makes the same choice, so the two must be changed together.
void CSkinComboButton::SetText(const QString& text)
{
    if (m_bEditable && m_edit.HasWindow())
        m_edit.SetWindowText(text);
    else
        SetWindowText(text);
    update();
}

QString CSkinComboButton::GetText() const
{
    return m_bEditable && m_edit.HasWindow() ? m_edit.GetWindowText() : GetWindowText();
}

void CSkinComboButton::SetListColors(COLORREF text, COLORREF selectedText, COLORREF selectedBk, COLORREF bk, COLORREF border)
{
    // Colours set before the pop-up exists are dropped, not remembered; the same holds for the
    // font, border and height setters below.
    if (HasList())
        m_popup.List().SetColors(text, selectedText, selectedBk, bk, border);
}

void CSkinComboButton::SetListFont(LOGFONTW lf)
{
    if (HasList())
        m_popup.List().SetListFont(lf);
}

void CSkinComboButton::SetListItemBorder(BOOL border)
{
    if (HasList())
        m_popup.List().SetItemBorder(border);
}

void CSkinComboButton::SetListItemHeight(int height)
{
    if (HasList())
        m_popup.List().SetItemHeight(height);
}

void CSkinComboButton::OnLButtonDown(UINT flags, QPoint point)
{
    CSkinButton::OnLButtonDown(flags, point);
    if (HasList()) {
        // Five entries of 28 need 140 pixels. Of the 3 added, two are the pop-up's border and one
        // is the lower frame line of the last row, which DrawRow puts a pixel below it.
        const int h = m_popup.List().ItemHeight() * m_popup.List().GetCount() + 3;
        DropPopupList(&m_popup, mapToGlobal(QPoint(0, height())), width() - 1, h);
    }
    RefreshEditColor();
}

void CSkinComboButton::OnLButtonUp(UINT flags, QPoint point)
{
    CSkinButton::OnLButtonUp(flags, point);
    // The list gets the focus on release and not on the press, when the button is still handling
    // the mouse. From then on losing the focus closes the pop-up.
    if (HasList() && m_popup.isVisible()) {
        m_popup.activateWindow();
        m_popup.List().setFocus(Qt::PopupFocusReason);
    }
    RefreshEditColor();
}

void CSkinComboButton::OnMouseLeave()
{
    CSkinButton::OnMouseLeave();
    RefreshEditColor();
}

void CSkinComboButton::OnHover(BOOL hover, IHoverCB* sender)
{
    CSkinButton::OnHover(hover, sender);
    if (m_bEditable && m_edit.HasWindow())
        m_edit.SetBkColor(0x808080);
}

void CSkinComboButton::RefreshEditColor()
{
    if (!m_bEditable || !m_edit.HasWindow())
        return;
    // Pressed takes precedence over hovered, and the last value is the resting colour set in
    // OnCreate. Callers run the base handler first, so that the flags read here are up to date.
    m_edit.SetBkColor(IsPressedFlag() ? 0x1A1A1A : IsHover() ? 0x808080 : 0x313131);
}

// Receives the messages of the pop-up and the edit field and passes on what a parent expects from
// a combo box: WM_COMMAND with this control's id and CBN_SELCHANGE or CBN_EDITCHANGE. Messages
// carrying another code are answered with 0.
LRESULT CSkinComboButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SKINPOPUP_SELECTED:
        if (lParam != 3)
            return 0;
        // The caption is updated before the parent is notified, so a handler that calls GetText
        // gets the new entry.
        SetText(m_popup.List().GetText(m_popup.List().GetCurSel()));
        RefreshEditColor();
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(GetDlgCtrlID()), CBN_SELCHANGE), HwndToLParam(GetSafeHwnd()));
        return 1;
    case WM_SKINPOPUP_CLOSED:
        if (lParam != 3)
            return 0;
        RefreshEditColor();
        return 1;
    case WM_SKINEDIT_KILLFOCUS:
    case WM_SKINEDIT_SETFOCUS:
        return lParam == 4 ? 1 : 0;
    case WM_COMMAND:
        // The edit field's id means nothing to the parent, so the change is sent on under this
        // control's id and goes no further here.
        if (LOWORD(wParam) == 4 && HIWORD(wParam) == EN_CHANGE) {
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(GetDlgCtrlID()), CBN_EDITCHANGE), HwndToLParam(GetSafeHwnd()));
            return 0;
        }
        break;
    default: break;
    }
    return CSkinButton::WindowProc(message, wParam, lParam);
}
