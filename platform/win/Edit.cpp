/*
 * Keeps a line of text with an anchor and a caret, whose range is the selection. Key events become
 * WM_KEYDOWN and WM_CHAR, which DefWindowProc passes to OnEditKey and OnEditChar; these move the
 * caret or edit through messages and SetTextInternal. An edit stores the new text, sends EN_CHANGE
 * and then places the caret with MoveCaret, which also scrolls it into view. Painting and mouse
 * hits share TextOrigin, so a click lands on the character drawn there.
 */
#include "Edit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

#include "Clipboard.h"
#include "Gdi.h"
#include "Keys.h"

namespace {
constexpr int kMargin = 2;
}

CEdit::CEdit(QWidget* parent) : CWnd(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled, true);
}

BOOL CEdit::CreateEdit(DWORD style, const QRect& rect, CWnd* parent, UINT id)
{
    m_dwStyle = style;
    return Create(parent, rect, id, QString());
}

void CEdit::GetSel(int& start, int& end) const
{
    start = std::min(m_nAnchor, m_nCaret);
    end = std::max(m_nAnchor, m_nCaret);
}

void CEdit::SetSel(int start, int end)
{
    // The cast through intptr_t carries -1 through WPARAM, and the EM_SETSEL handler casts it back
    // the same way.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<intptr_t>(start)), end);
}

void CEdit::ReplaceSel(const QString& text)
{
    SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(&text));
}

void CEdit::SetFont(const QFont& font)
{
    setFont(font);
    update();
}

QRect CEdit::TextRect() const
{
    return rect().adjusted(kMargin, 0, -kMargin, 0);
}

void CEdit::NotifyParent(UINT code)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(GetDlgCtrlID()), code), HwndToLParam(GetSafeHwnd()));
}

void CEdit::SetTextInternal(const QString& text)
{
    // Calls the base class directly, because this class's own WM_SETTEXT would put caret and
    // scroll back to 0. EN_CHANGE goes out before the caller has moved the caret, so a handler
    // still sees the old position.
    CWnd::DefWindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&text));
    NotifyParent(EN_CHANGE);
}

void CEdit::MoveCaret(int pos, bool extend)
{
    // Clamped to the text as it is now, which an EN_CHANGE handler may have changed since the
    // caller measured it.
    m_nCaret = std::clamp(pos, 0, static_cast<int>(GetWindowText().size()));
    if (!extend)
        m_nAnchor = m_nCaret;
    ScrollCaret();
}

void CEdit::ScrollCaret()
{
    const QFontMetrics fm(font());
    const QString text = GetWindowText();
    const int width = TextRect().width();
    const int full = fm.horizontalAdvance(text);
    if (full <= width) {
        m_nScroll = 0;
    } else {
        // With 100 visible pixels, a text 250 wide and the caret at 180, a scroll of 0 becomes 81,
        // which puts the caret on the last column, 99. The final clamp allows at most 151, so the
        // end of the text leaves no wider gap than the caret's pixel.
        const int x = fm.horizontalAdvance(text.left(m_nCaret));
        if (x < m_nScroll)
            m_nScroll = x;
        else if (x > m_nScroll + width - 1)
            m_nScroll = x - width + 1;
        m_nScroll = std::clamp(m_nScroll, 0, std::max(0, full - width + 1));
    }
    update();
}

int CEdit::TextOrigin(const QFontMetrics& fm, const QString& text) const
{
    const QRect r = TextRect();
    const int full = fm.horizontalAdvance(text);
    if (full >= r.width())
        return r.left() - m_nScroll;
    if (m_dwStyle & ES_CENTER)
        return r.left() + (r.width() - full) / 2;
    // QRect::right is the last pixel inside, so one pixel stays free for a caret after the text.
    if (m_dwStyle & ES_RIGHT)
        return r.right() - full;
    // A text that fits never stays scrolled from when the edit was narrower.
    return r.left();
}

int CEdit::HitChar(QPoint point) const
{
    const QFontMetrics fm(font());
    const QString text = GetWindowText();
    const int x0 = TextOrigin(fm, text);
    int best = 0;
    int bestDistance = std::abs(point.x() - x0);
    // Finds the nearest gap between characters. With gaps at 10 and 18, a click at 14 is equally
    // far from both and keeps the left one, and 15 takes the right one.
    for (int i = 1; i <= text.size(); ++i) {
        const int d = std::abs(point.x() - (x0 + fm.horizontalAdvance(text.left(i))));
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void CEdit::CtlColor(CTLCOLOR* colors)
{
    if (!isEnabled() || IsReadOnly()) {
        colors->bk = 0xF0F0F0;
        colors->text = isEnabled() ? 0x000000 : 0x6D6D6D;
    }
    // The brush follows the background, so the default fills the whole control; an override that
    // leaves CLR_NONE gets none of that fill.
    colors->brush = colors->bk;
}

// Moves the caret or deletes, as the arrow, Home, End and Delete keys do.
void CEdit::OnEditKey(UINT key, const QString& text, int start, int end)
{
    // m_bShiftKey holds during keyPressEvent; GetKeyState serves a WM_KEYDOWN sent from elsewhere.
    const bool shift = m_bShiftKey || GetKeyState(VK_SHIFT) < 0;
    switch (key) {
    // With 2 to 5 selected, a plain Left goes to 2 and a plain Right to 5; without a selection, or
    // with Shift, the caret moves by one.
    case VK_LEFT: MoveCaret(!shift && end > start ? start : m_nCaret - 1, shift); break;
    case VK_RIGHT: MoveCaret(!shift && end > start ? end : m_nCaret + 1, shift); break;
    case VK_HOME: MoveCaret(0, shift); break;
    case VK_END: MoveCaret(static_cast<int>(text.size()), shift); break;
    case VK_DELETE:
        if (IsReadOnly())
            break;
        if (end > start) {
            SendMessage(WM_CLEAR);
        } else if (start < text.size()) {
            SetTextInternal(text.left(start) + text.mid(start + 1));
            MoveCaret(start, false);
        }
        break;
    default: break;
    }
}

// A typed character: the control keys of select all, copy, paste, cut and backspace, else the
// character in place of the selection.
void CEdit::OnEditChar(QChar ch, const QString& text, int start, int end)
{
    switch (ch.unicode()) {
    case 0x01: SetSel(0, -1); return;
    case 0x03: SendMessage(WM_COPY); return;
    case 0x16: SendMessage(WM_PASTE); return;
    case 0x18: SendMessage(WM_CUT); return;
    case 0x08:
        if (IsReadOnly())
            return;
        if (end > start) {
            SendMessage(WM_CLEAR);
        } else if (start > 0) {
            SetTextInternal(text.left(start - 1) + text.mid(start));
            MoveCaret(start - 1, false);
        }
        return;
    default: break;
    }
    // Tested after the control codes, so select all and copy still work in a read-only edit.
    if (ch.unicode() < 0x20 || IsReadOnly())
        return;
    if ((m_dwStyle & ES_NUMBER) && !ch.isDigit())
        return;
    ReplaceSel(QString(ch));
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Taken before the message acts; once a case has changed the text, these values describe the
    // old one.
    const QString text = GetWindowText();
    int start = 0;
    int end = 0;
    GetSel(start, end);
    switch (message) {
    case WM_SETTEXT: {
        const LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
        m_nAnchor = m_nCaret = 0;
        m_nScroll = 0;
        NotifyParent(EN_CHANGE);
        return r;
    }
    case EM_GETSEL: {
        if (wParam)
            *reinterpret_cast<int*>(wParam) = start;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = end;
        return MAKELPARAM(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
    }
    case EM_SETSEL: {
        const int s = static_cast<int>(static_cast<intptr_t>(wParam));
        int e = static_cast<int>(lParam);
        const int len = static_cast<int>(text.size());
        if (s == -1) {
            m_nAnchor = m_nCaret;
        } else {
            if (e < 0 || e > len)
                e = len;
            // A start past the end value is kept: in a text of five characters SetSel(4, 1) puts
            // the caret at 1, and GetSel still reports 1 and 4.
            m_nAnchor = std::clamp(s, 0, len);
            m_nCaret = e;
        }
        update();
        return 0;
    }
    case EM_SCROLLCARET:
        ScrollCaret();
        return TRUE;
    case EM_REPLACESEL: {
        // A null lParam inserts nothing, which deletes the selection. Read-only is not tested
        // here: typing and paste test it first, while ReplaceSel from code still works.
        const QString insert = lParam ? *reinterpret_cast<const QString*>(lParam) : QString();
        SetTextInternal(text.left(start) + insert + text.mid(end));
        MoveCaret(start + static_cast<int>(insert.size()), false);
        return 0;
    }
    case EM_SETREADONLY:
        m_dwStyle = wParam ? (m_dwStyle | ES_READONLY) : (m_dwStyle & ~ES_READONLY);
        update();
        return TRUE;
    case WM_COPY:
    case WM_CUT:
        if (end > start) {
            SetClipboardText(text.mid(start, end - start));
            // On a read-only edit, cut acts as copy.
            if (message == WM_CUT && !IsReadOnly())
                SendMessage(WM_CLEAR);
        }
        return 0;
    case WM_CLEAR:
        if (end > start && !IsReadOnly()) {
            SetTextInternal(text.left(start) + text.mid(end));
            MoveCaret(start, false);
        }
        return 0;
    case WM_PASTE: {
        QString clip;
        if (!IsReadOnly() && GetClipboardText(&clip)) {
            // A single-line edit takes the first line only: "a\r\nb" is cut to "a\r" and then to
            // "a".
            clip = clip.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
            ReplaceSel(clip);
        }
        return 0;
    }
    case WM_KEYDOWN:
        OnEditKey(static_cast<UINT>(wParam), text, start, end);
        return 0;
    case WM_CHAR:
        OnEditChar(QChar(static_cast<char16_t>(wParam)), text, start, end);
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CTLCOLOR colors;
    CtlColor(&colors);
    if (colors.brush != CLR_NONE)
        p.fillRect(rect(), ColorFromRef(colors.brush));
    p.setFont(font());
    const QFontMetrics fm(font());
    const QString text = GetWindowText();
    const QRect r = TextRect();
    const int full = fm.horizontalAdvance(text);
    const int x0 = TextOrigin(fm, text);
    const int y0 = r.top() + (r.height() - fm.height()) / 2;
    p.setClipRect(r);
    int start = 0;
    int end = 0;
    GetSel(start, end);
    const bool showSel = end > start && hasFocus();
    const int xs = x0 + fm.horizontalAdvance(text.left(start));
    const int xe = x0 + fm.horizontalAdvance(text.left(end));
    // Without a brush the text still gets its own background, as opaque text output does.
    if (colors.brush == CLR_NONE && colors.bk != CLR_NONE && !text.isEmpty())
        p.fillRect(QRect(x0, y0, full, fm.height()), ColorFromRef(colors.bk));
    p.setPen(ColorFromRef(colors.text));
    p.drawText(QPoint(x0, y0 + fm.ascent()), text);
    if (showSel) {
        const QRect sel(xs, y0, xe - xs, fm.height());
        p.fillRect(sel, QColor(0x00, 0x78, 0xD7));
        p.save();
        // The whole text is drawn again in white, clipped to the selection, so its characters stay
        // exactly where the first pass put them.
        p.setClipRect(sel.intersected(r));
        p.setPen(Qt::white);
        p.drawText(QPoint(x0, y0 + fm.ascent()), text);
        p.restore();
    }
    if (hasFocus() && isEnabled()) {
        const int xc = x0 + fm.horizontalAdvance(text.left(m_nCaret));
        p.fillRect(QRect(xc, y0, 1, fm.height()), ColorFromRef(colors.text));
    }
}

void CEdit::keyPressEvent(QKeyEvent* e)
{
    const UINT vk = VirtualKeyFromQtKey(e->key());
    // An ignored key event goes on to the parent widget, so the edit never consumes these keys.
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab || e->key() == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    m_bShiftKey = (e->modifiers() & Qt::ShiftModifier) != 0;
    if (vk)
        SendMessage(WM_KEYDOWN, vk, 1);
    m_bShiftKey = false;
    if (!IsWindow(GetSafeHwnd()))
        return;
    QString chars = e->text();
    if (e->modifiers() & Qt::ControlModifier) {
        chars.clear();
        // Ctrl+A to Ctrl+Z give the codes 1 to 26 that OnEditChar expects: V is 21 letters after
        // A, so 21 + 1 is 0x16, paste.
        if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
            chars = QChar(static_cast<char16_t>(e->key() - Qt::Key_A + 1));
    } else if (e->key() == Qt::Key_Backspace) {
        chars = QChar(u'\b');
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        chars.clear();
    }
    for (const QChar ch : chars)
        SendMessage(WM_CHAR, ch.unicode(), 1);
    e->accept();
}

void CEdit::inputMethodEvent(QInputMethodEvent* e)
{
    // Composed characters (dead keys, input methods) arrive as typed characters.
    for (const QChar ch : e->commitString())
        SendMessage(WM_CHAR, ch.unicode(), 1);
    e->accept();
}

void CEdit::keyReleaseEvent(QKeyEvent* e)
{
    if (const UINT vk = VirtualKeyFromQtKey(e->key()))
        SendMessage(WM_KEYUP, vk, 1);
    e->accept();
}

void CEdit::OnLButtonDown(UINT flags, QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    MoveCaret(HitChar(point), (flags & MK_SHIFT) != 0);
    m_bSelecting = true;
}

void CEdit::OnLButtonDblClk(UINT, QPoint)
{
    // m_bSelecting stays off, so moving with the button still down does not shrink the selection.
    SetSel(0, -1);
}

void CEdit::OnMouseMove(UINT flags, QPoint point)
{
    // The flag keeps a drag that began outside the edit from selecting.
    if (m_bSelecting && (flags & MK_LBUTTON))
        MoveCaret(HitChar(point), true);
}

void CEdit::OnLButtonUp(UINT, QPoint)
{
    m_bSelecting = false;
}

void CEdit::focusInEvent(QFocusEvent* e)
{
    CWnd::focusInEvent(e);
    NotifyParent(EN_SETFOCUS);
    // The caret and the selection are drawn only with focus.
    update();
}

void CEdit::focusOutEvent(QFocusEvent* e)
{
    CWnd::focusOutEvent(e);
    NotifyParent(EN_KILLFOCUS);
    update();
}
