/*
 * Shows a search field on a three-part skin, with an edit and a hint sharing one place and a
 * search and a clear button sharing another. A click swaps the hint for the edit; losing the focus
 * with no text swaps them back. Changes in the edit arrive in OnCommand, which switches the
 * buttons and tells the callback. OnCommand relies on the ids given in OnCreate: 3 for the edit
 * and 2 for the clear button. The edit class brings its own context menu and clipboard commands.
 */
#include "SkinSearchCtrl.h"

#include <QCursor>
#include <QEvent>
#include <QPainter>

#include "BitmapPainter.h"
#include "core/XMLLangTable.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Menu.h"

namespace {

struct EditMenuItem {
    UINT id;
    const char* key;
    const char* caption;
};
const EditMenuItem kEditMenu[] = {
    {ID_EDIT_MENU_CUT, "spl_edit_menu_cut", "Cut"},
    {ID_EDIT_MENU_COPY, "spl_edit_menu_copy", "Copy"},
    {ID_EDIT_MENU_PASTE, "spl_edit_menu_paste", "Paste"},
    {ID_EDIT_MENU_SELECTALL, "spl_edit_menu_selectall", "Select All"},
};

} // namespace

// Builds the menu once and ties each action to its command id. OnContextMenu finds the actions
// again by these ids and uses the results directly, so table and handler must list the same
// commands.
CSkinEditMenu::CSkinEditMenu(QWidget* parent) : CSkinEditBase(parent)
{
    auto menu = std::make_unique<QMenu>();
    for (const EditMenuItem& item : kEditMenu)
        SetActionCommandId(menu->addAction(Lang(item.key, item.caption)), item.id);
    SetContextMenu(std::move(menu));
}

QString CSkinEditMenu::GetSelectedText() const
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    return GetWindowText().mid(start, end - start);
}

void CSkinEditMenu::OnContextMenu(CWnd*, QPoint screenPoint)
{
    QMenu* menu = GetContextMenu();
    if (!menu)
        return;
    const bool empty = GetWindowText().isEmpty();
    const bool selected = !GetSelectedText().isEmpty();
    FindMenuCommand(menu, ID_EDIT_MENU_CUT)->setEnabled(!empty && selected);
    FindMenuCommand(menu, ID_EDIT_MENU_COPY)->setEnabled(!empty && selected);
    FindMenuCommand(menu, ID_EDIT_MENU_PASTE)->setEnabled(ClipboardHasText());
    FindMenuCommand(menu, ID_EDIT_MENU_SELECTALL)->setEnabled(!empty);
    TrackPopupMenu(menu, screenPoint, this);
}

void CSkinEditMenu::Copy()
{
    const QString selected = GetSelectedText();
    // With nothing selected the whole text is copied.
    SetClipboardText(selected.isEmpty() ? GetWindowText() : selected);
}

void CSkinEditMenu::Paste()
{
    // A clipboard without text pastes an empty text.
    QString clip;
    ::GetClipboardText(&clip);
    int start = 0;
    int end = 0;
    GetSel(start, end);
    // Without a selection the pasted text replaces everything in the field; it is not inserted at
    // the caret.
    if (end == start) {
        SetWindowText(clip);
        return;
    }
    // Clearing the selection leaves start pointing at the gap. With "abcdef", characters 2 to 4
    // selected and "XY" on the clipboard, "abef" remains and the result is "abXYef".
    SendMessage(WM_CLEAR);
    const QString rest = GetWindowText();
    SetWindowText(rest.left(start) + clip + rest.mid(start));
}

BOOL CSkinEditMenu::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_EDIT_MENU_COPY: Copy(); return TRUE;
    case ID_EDIT_MENU_CUT:
        Copy();
        SendMessage(WM_CLEAR);
        return TRUE;
    case ID_EDIT_MENU_PASTE: Paste(); return TRUE;
    case ID_EDIT_MENU_SELECTALL:
        SetSel(0, -1);
        SendMessage(EM_SCROLLCARET);
        return TRUE;
    default: return CSkinEditBase::OnCommand(wParam, lParam);
    }
}

LRESULT CSkinEditMenu::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A right press handed on by the search field opens the menu, as its release would.
    if (message == WM_RBUTTONDOWN) {
        OnContextMenu(this, QCursor::pos());
        return 0;
    }
    return CSkinEditBase::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------

CSkinSearchCtrl::CSkinSearchCtrl(QWidget* parent) : CWnd(parent) {}

CSkinSearchCtrl::~CSkinSearchCtrl() = default;

int CSkinSearchCtrl::OnCreate()
{
    if (!m_edit.CreateEdit(0, QRect(), this, 3))
        return -1;
    m_edit.hide();
    m_edit.SetFocusNotify(this, 3);
    m_edit.SetTextColor(m_crEditText);
    m_hint.Create(this, QRect(), 0xFFFF);
    m_hint.SetAlignCenter(TRUE);
    m_hint.SetSingleLine(TRUE);
    m_hint.SetTextColor(m_crHintText);
    // Clicks pass through the hint to the field, whose OnLButtonDown then brings up the edit.
    m_hint.setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_btnSearch.Create(this, QRect(), 1);
    m_btnClear.Create(this, QRect(), 2, QString(), false);
    // A click on a button must not take the focus from the edit, since an empty edit that loses
    // the focus gives way to the hint.
    for (CSkinButton* b : {&m_btnSearch, &m_btnClear})
        b->setFocusPolicy(Qt::NoFocus);
    UpdateTexts();
    ApplyFieldColor();
    // SetBitmaps may have been called before the buttons existed; it kept the ids, and they are
    // applied here. The layout comes last because it reads the size of the search button.
    if (m_nSearchId)
        m_btnSearch.SetBitmaps(m_nSearchId, FALSE);
    if (m_nClearId)
        m_btnClear.SetBitmaps(m_nClearId, FALSE);
    RecalcLayout();
    return 0;
}

void CSkinSearchCtrl::UpdateTexts()
{
    m_hint.SetText(Lang("spl_search_enter_name", "Enter the title"));
    m_btnSearch.SetWindowText(Lang("spl_search", "Search"));
    m_btnClear.SetWindowText(Lang("spl_clear", "Clear"));
}

// With a side margin of 5, a hint 80 wide and a button 40 wide this gives 5 + 10 + 80 + 2 + 5 + 1
// + 40 = 143.
int CSkinSearchCtrl::GetMinWidth()
{
    // The layout's own pieces: the edit between the margins left of the button, the hint 10 in
    // from the edit's left; a pixel each side keeps the centred text off the frame.
    return m_nSideMargin + 10 + m_hint.GetTextWidth() + 2 + m_nSideMargin + 1 + m_btnSearch.GetFrameWidth();
}

// Can be called before or after creation: the ids are stored in any case, and buttons that exist
// are updated at once. The result reports only whether the background could be cut; the rest is
// done even if that fails.
BOOL CSkinSearchCtrl::SetBitmaps(UINT id, int left, int middle, int right, UINT searchId, UINT clearId)
{
    const bool loaded = m_skin.Cut(id, left, middle, right);
    m_nSearchId = searchId;
    m_nClearId = clearId;
    if (m_btnSearch.HasWindow())
        m_btnSearch.SetBitmaps(searchId, FALSE);
    if (m_btnClear.HasWindow())
        m_btnClear.SetBitmaps(clearId, FALSE);
    ApplyFieldColor();
    RecalcLayout();
    update();
    return loaded ? TRUE : FALSE;
}

// Takes the colour from the centre pixel of the middle piece, or a fixed one without a skin. Once
// SetBkColor has set a colour, a new skin no longer changes it.
void CSkinSearchCtrl::ApplyFieldColor()
{
    if (m_bBkSet || !m_edit.HasWindow())
        return;
    // The typed text stands on the skin's own middle: an edit's default white under the light
    // text would hide it.
    COLORREF c = 0x262626;
    if (m_skin.middle && !m_skin.middle->Image().isNull()) {
        const QImage& image = m_skin.middle->Image();
        c = RefFromColor(image.pixelColor(image.width() / 2, image.height() / 2));
    }
    m_edit.SetBkColor(c);
    m_hint.SetBkColor(c, TRUE);
}

// Colours set before creation are kept, and OnCreate applies them.
void CSkinSearchCtrl::SetTextColors(COLORREF edit, COLORREF hint)
{
    m_crEditText = edit;
    m_crHintText = hint;
    if (!m_edit.HasWindow())
        return;
    m_edit.SetTextColor(edit);
    m_hint.SetTextColor(hint);
    m_hint.update();
}

void CSkinSearchCtrl::SetBkColor(COLORREF c)
{
    // Unlike the text colours, a background given before creation is not kept, so this must be
    // called afterwards.
    if (!m_edit.HasWindow())
        return;
    m_bBkSet = true;
    m_edit.SetBkColor(c);
    m_hint.SetBkColor(c, TRUE);
    m_hint.update();
}

bool CSkinSearchCtrl::SetFont(const LOGFONTW* lf)
{
    if (!m_edit.HasWindow() || !lf)
        return false;
    m_edit.SetTextFont(lf);
    m_hint.SetTextFont(lf);
    return true;
}

void CSkinSearchCtrl::ShowEdit()
{
    // A disabled field stays on its hint.
    if (!m_edit.isEnabled())
        return;
    m_edit.show();
    m_hint.hide();
    m_edit.setFocus(Qt::MouseFocusReason);
}

// Both buttons occupy the same rectangle, so exactly one is made visible: clear while there is
// text, search while there is none.
void CSkinSearchCtrl::UpdateButtons()
{
    const bool text = !m_edit.GetWindowText().isEmpty();
    m_btnClear.setVisible(text);
    m_btnSearch.setVisible(!text);
}

BOOL CSkinSearchCtrl::EnableWindow(BOOL enable)
{
    // The field reads as disabled as a whole, and the text it drops is reported as any change.
    CWnd::EnableWindow(enable);
    m_edit.EnableWindow(enable);
    if (!enable) {
        m_edit.SetWindowText(QString());
        // The text is read back, so the hint returns only if the edit really is empty.
        if (m_edit.GetWindowText().isEmpty()) {
            m_edit.hide();
            m_hint.show();
        }
    }
    const int end = static_cast<int>(m_edit.GetWindowText().size());
    m_edit.SetSel(end, end);
    m_edit.SendMessage(EM_SCROLLCARET);
    m_btnSearch.EnableWindow(enable);
    return m_btnClear.EnableWindow(enable);
}

LRESULT CSkinSearchCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SKINEDIT_KILLFOCUS) {
        // An edit that still holds text stays visible without the focus. The parent is told in
        // either case.
        if (m_edit.GetWindowText().isEmpty()) {
            m_edit.hide();
            m_hint.show();
        }
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_SKINEDIT_KILLFOCUS, wParam, lParam);
        return 1;
    }
    if (message == WM_RBUTTONDOWN) {
        const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        // Posted, not sent, so the edit opens its menu after this handler has returned.
        if (m_edit.isEnabled())
            m_edit.PostMessage(WM_RBUTTONDOWN, wParam, lParam);
        return r;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CSkinSearchCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == 3 && HIWORD(wParam) == EN_CHANGE) {
        UpdateButtons();
        if (m_pCallback)
            m_pCallback->OnSearchTextChanged(this, m_edit.GetWindowText());
        return TRUE;
    }
    if (LOWORD(wParam) == 2 && HIWORD(wParam) == BN_CLICKED) {
        m_edit.SetWindowText(QString());
        // The focus goes back to the edit so that typing can go on at once.
        m_edit.setFocus(Qt::OtherFocusReason);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CSkinSearchCtrl::OnLButtonDown(UINT flags, QPoint point)
{
    CWnd::OnLButtonDown(flags, point);
    ShowEdit();
}

void CSkinSearchCtrl::OnRButtonDown(UINT flags, QPoint point)
{
    CWnd::OnRButtonDown(flags, point);
    // The edit must be up and focused before its menu opens over it.
    ShowEdit();
    // The edit shows its own menu, as the press handed on through the window procedure does.
    SendMessage(WM_RBUTTONDOWN, flags, PointToLParam(point));
}

void CSkinSearchCtrl::RecalcLayout()
{
    if (!m_edit.HasWindow())
        return;
    const QRect c = rect();
    const int w = m_btnSearch.GetFrameWidth();
    const int h = m_btnSearch.GetFrameHeight();
    const QRect button(c.right() + 1 - w, (c.height() - h) / 2, w, h);
    m_btnSearch.setGeometry(button);
    m_btnClear.setGeometry(button);
    // A QRect built from two points includes both of them, hence the extra - 1. In a field 200
    // wide with a button of 40 and side margins of 5, the edit covers x = 5 to 154 and leaves 5
    // free pixels before the button at 160.
    const QRect edit(QPoint(c.left() + m_nSideMargin, c.top() + m_nTopMargin),
        QPoint(c.right() + 1 - w - m_nSideMargin - 1, c.bottom() + 1 - m_nBottomMargin - 1));
    m_edit.setGeometry(edit);
    m_hint.setGeometry(edit.adjusted(10, 0, 0, 0));
    m_edit.update();
    m_btnSearch.update();
}

void CSkinSearchCtrl::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    RecalcLayout();
    update();
}

void CSkinSearchCtrl::changeEvent(QEvent* e)
{
    CWnd::changeEvent(e);
    // Qt also sends this event when a parent is disabled or enabled, so the field repaints then
    // too.
    if (e->type() == QEvent::EnabledChange)
        update();
}

void CSkinSearchCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_skin.Draw(&p, width());
}
