/*
 * Paints buttons from strips of state frames and turns mouse messages into hover, press and
 * command notices. LoadStrip has to fill m_images before a frame can show; painting then picks one
 * by the item state and m_bHover, and DrawImage lays the caption over it. The mouse handlers
 * change m_bHover and m_bPressed and ask for a repaint. Check boxes and radio buttons share the
 * frames and caption code but paint and click by a route of their own. The scroll arrow adds two
 * timers that repeat its callback until release, leave or loss of focus.
 */
#include "SkinButton.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include "BitmapPainter.h"
#include "MemDC.h"

// The sender argument is ignored, which is why the buttons pass null: the outer callback gets the
// object that called it directly, even when several are chained.
void IHoverCB::OnHover(BOOL hover, IHoverCB*)
{
    if (m_pOuterHoverCB)
        m_pOuterHoverCB->OnHover(hover, this);
}

void IHoverCB::OnRButtonUp(QPoint* point)
{
    if (m_pOuterHoverCB)
        m_pOuterHoverCB->OnRButtonUp(point);
}

// ---------------------------------------------------------------------------------------------

CSkinButton::CSkinButton(QWidget* parent) : CButton(parent)
{
    // Drawn entirely by the control; what lies under transparent frames shows through.
    setAttribute(Qt::WA_NoSystemBackground);
}

CSkinButton::~CSkinButton() = default;

// m_images holds eight frames, so rows may be 1 or 2 at most; the second row is the checked set.
BOOL CSkinButton::LoadStrip(UINT bitmapId, BOOL alpha, int rows)
{
    m_bAlpha = alpha;
    std::vector<CBitmap> frames;
    int fw = 0;
    int fh = 0;
    if (!LoadFrameStrip(bitmapId, 4, rows, &frames, &fw, &fh))
        return FALSE;
    // The strip runs normal, pressed, hover, disabled; the images are kept as normal, hover,
    // pressed, disabled.
    static constexpr int kFromStrip[4] = {kNormal, kPressed, kHover, kDisabled};
    // Frame 1 of row 1 is strip image 5, pressed and checked, and lands in slot 4 + 2 = 6. A
    // one-row strip leaves slots 4 to 7 untouched.
    for (int r = 0; r < rows; ++r)
        for (int f = 0; f < 4; ++f)
            m_images[r * 4 + kFromStrip[f]] = frames[static_cast<size_t>(r * 4 + f)];
    m_nFrameWidth = fw;
    m_nFrameHeight = fh;
    if (m_bAlpha)
        for (CBitmap& img : m_images)
            CBitmapPainter::PremultiplyAlpha(&img);
    m_nBitmapID = static_cast<int>(bitmapId);
    return TRUE;
}

// Makes a font only if none is set yet, so one given through SetTextFont earlier survives loading
// the bitmaps.
void CSkinButton::MakeDefaultFont(int windowHeight)
{
    if (m_font.IsValid())
        return;
    LOGFONTW lf;
    lf.lfFaceName = QStringLiteral("Arial");
    // The 11 taken off equals the default top and bottom margins, 5 + 6. A window 22 high gives
    // 11, one 40 high is capped at 14, and -1 (no window yet) gives -11, which Windows reads as
    // character height instead of cell height.
    lf.lfHeight = windowHeight >= 0 ? std::min(windowHeight - 11, 14) : -11;
    lf.lfQuality = PROOF_QUALITY;
    m_font.CreateFontIndirect(&lf);
}

BOOL CSkinButton::SetBitmaps(UINT bitmapId, BOOL alpha)
{
    // Read before the resize below, because the default font is sized from the height the window
    // had, not from the frame's.
    const int oldHeight = HasWindow() ? height() : -1;
    if (!LoadStrip(bitmapId, alpha, 1))
        return FALSE;
    if (HasWindow())
        setGeometry(x(), y(), m_nFrameWidth, m_nFrameHeight);
    MakeDefaultFont(oldHeight);
    update();
    return TRUE;
}

BOOL CSkinButton::SetTextFont(const LOGFONTW* lf)
{
    if (!lf)
        return FALSE;
    m_font.DeleteObject();
    return m_font.CreateFontIndirect(lf);
}

// The order left, top, right, bottom is the one CaptionRect relies on.
void CSkinButton::SetTextMargins(int left, int top, int right, int bottom)
{
    const int values[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        if (values[i] != -1)
            m_nMargins[i] = values[i];
}

QString CSkinButton::GetTooltipText() const
{
    return m_tooltip.IsCreated() ? m_tooltip.GetText() : QString();
}

void CSkinButton::SetTooltipText(const QString& text)
{
    if (m_tooltip.IsCreated()) {
        m_tooltip.UpdateTipText(text, this);
        return;
    }
    if (m_tooltip.Create(this, 0) && m_tooltip.AddTool(this, text))
        m_tooltip.Activate(TRUE);
}

// Replaces everything from the first parenthesis on, so repeated calls don't pile up: "Play(P)"
// with key K becomes "Play(K)", and so does plain "Play". Without a tooltip text there is nothing
// to extend, and an empty key leaves the text alone.
void CSkinButton::SetTooltipShortcut(const QString& key)
{
    const QString current = GetTooltipText();
    if (current.isEmpty() || key.isEmpty())
        return;
    const qsizetype paren = current.indexOf(QLatin1Char('('));
    const QString head = paren >= 0 ? current.left(paren) : current;
    SetTooltipText(head + QLatin1Char('(') + key + QLatin1Char(')'));
}

BOOL CSkinButton::EnableWindow(BOOL enable)
{
    // Hover is dropped by hand, and the outer callback told, because a disabled window gets no
    // more mouse messages that would do it. The notice goes out even if the button was not
    // hovered.
    if (!enable) {
        m_bHover = FALSE;
        OnHover(FALSE, nullptr);
    }
    const BOOL wasDisabled = CButton::EnableWindow(enable);
    update();
    return wasDisabled;
}

// Disabled wins over pressed, and pressed over hover. A missing hover frame falls back to the
// normal one; a missing disabled or pressed frame is returned empty, and DrawImage then draws the
// caption alone.
const CBitmap* CSkinButton::ImageFor(UINT itemState, bool checked) const
{
    const int base = checked ? 4 : 0;
    if (itemState & ODS_DISABLED)
        return &m_images[base + kDisabled];
    if (itemState & ODS_SELECTED)
        return &m_images[base + kPressed];
    if (m_bHover && !m_images[base + kHover].IsNull())
        return &m_images[base + kHover];
    return &m_images[base + kNormal];
}

COLORREF CSkinButton::CaptionColor(UINT itemState) const
{
    if (itemState & ODS_DISABLED)
        return m_crText[kDisabled];
    if (itemState & ODS_SELECTED)
        return m_crText[kPressed];
    // Tests the same hover frame as an unchecked button's image, so a strip without hover frames
    // keeps the normal text color too.
    if (m_bHover && !m_images[kHover].IsNull())
        return m_crText[kHover];
    return m_crText[kNormal];
}

QRect CSkinButton::CaptionRect() const
{
    // With the default margins a button of 80 by 22 leaves a caption box of 79 by 11 starting at
    // (1, 5).
    return rect().adjusted(m_nMargins[0], m_nMargins[1], -m_nMargins[2], -m_nMargins[3]);
}

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // The pushed state follows the cursor in OnMouseMove; paint only reads it.
    // The background under an alpha-blended frame is whatever the parent painted there: Qt
    // paints the parent first, so the frame is blended straight over it.
    if (m_bAlpha && !m_bSolidBackground)
        m_bBackgroundCaptured = TRUE;
    const QRect client = rect();
    CMemDC dc(dis->hDC, &client, TRUE);
    DrawImage(dc.GetPainter(), 0, 0, dis->rcItem.width(), dis->rcItem.height(), ImageFor(dis->itemState, false), dis->itemState);
}

void CSkinButton::DrawImage(QPainter* dc, int x, int y, int cx, int cy, const CBitmap* image, UINT itemState)
{
    if (image && !image->IsNull()) {
        // The frame is cropped to the box, not stretched: a frame 60 wide in a box 80 wide covers
        // the left 60 pixels.
        const int w = std::min(cx, image->GetWidth());
        const int h = std::min(cy, image->GetHeight());
        // Translucent pixels need a known color beneath them, so the fill has to come before the
        // frame.
        if (m_bAlpha && m_bSolidBackground)
            dc->fillRect(QRect(x, y, cx, cy), ColorFromRef(m_crSolid));
        DrawBitmapPart(dc, QRect(x, y, w, h), *image, QRect(0, 0, w, h));
    }
    if (!GetWindowText().isEmpty())
        DrawCaption(dc, itemState);
}

void CSkinButton::DrawCaption(QPainter* dc, UINT itemState)
{
    const QRect r = CaptionRect();
    dc->save();
    if (m_font.IsValid())
        dc->setFont(m_font.Font());
    dc->setPen(ColorFromRef(CaptionColor(itemState)));
    // Measured after setFont, or the width and height would belong to the painter's previous font.
    const QFontMetrics fm(dc->font());
    const QString text = GetWindowText();
    const int textWidth = fm.horizontalAdvance(text);
    int x = r.left();
    // TA_CENTER (6) contains the TA_RIGHT bit (2), so it is compared whole and tested first;
    // otherwise centered text would be taken for right-aligned. A box from x = 1, 79 wide, with
    // text 40 wide starts at 1 + 39 - 20 = 20.
    if ((m_nTextAlign & TA_CENTER) == TA_CENTER)
        x = r.left() + r.width() / 2 - textWidth / 2;
    else if (m_nTextAlign & TA_RIGHT)
        x = r.right() + 1 - textWidth;
    // QRect::bottom() is the last row inside the box, hence the + 1. Without TA_BOTTOM the text is
    // centered vertically.
    int top = (m_nTextAlign & TA_BOTTOM) ? r.bottom() + 1 - fm.height() : (r.height() - fm.height()) / 2 + r.top();
    dc->setClipRect(r, Qt::IntersectClip);
    dc->drawText(QPoint(x, top + fm.ascent()), text);
    dc->restore();
}

BOOL CSkinButton::FollowCursor(QPoint point)
{
    const bool inside = rect().contains(point);
    const bool pushed = (GetState() & BST_PUSHED) != 0;
    // Acts just on a crossing of the edge, so moves that stay on one side cause no message or
    // repaint.
    if (inside == pushed)
        return FALSE;
    SendMessage(BM_SETSTATE, inside ? TRUE : FALSE, 0);
    update();
    return TRUE;
}

void CSkinButton::Relay(UINT message, UINT flags, QPoint point)
{
    m_tooltip.RelayMouse(GetSafeHwnd(), message, flags, point);
}

void CSkinButton::OnMouseMove(UINT flags, QPoint point)
{
    Relay(WM_MOUSEMOVE, flags, point);
    // During a captured press the moves steer the pushed look alone. Otherwise hover begins once,
    // and only if leave tracking could be started, since the leave message is what ends it.
    if (m_bPressed && GetCapture() == this) {
        FollowCursor(point);
    } else if (!m_bHover && rect().contains(point) && TrackMouseEvent(TME_LEAVE)) {
        m_bHover = TRUE;
        OnHover(TRUE, nullptr);
        update();
    }
    CButton::OnMouseMove(flags, point);
}

void CSkinButton::OnLButtonDown(UINT flags, QPoint point)
{
    Relay(WM_LBUTTONDOWN, flags, point);
    // Hover is suspended for the press, without telling the outer callback. The next move inside
    // that finds no captured press starts it again and sends OnHover(TRUE).
    if (m_bHover && TrackMouseEvent(TME_CANCEL | TME_LEAVE))
        m_bHover = FALSE;
    CButton::OnLButtonDown(flags, point);
    m_bPressed = TRUE;
}

void CSkinButton::OnLButtonUp(UINT flags, QPoint point)
{
    Relay(WM_LBUTTONUP, flags, point);
    m_bPressed = FALSE;
    CButton::OnLButtonUp(flags, point);
    // An id of 0 means no command was set. The high word 0 is BN_CLICKED, and the owner's handler
    // runs to its end before SendMessage returns.
    if (m_nCommandID != 0) {
        if (CWnd* owner = GetOwner())
            owner->SendMessage(WM_COMMAND, MAKEWPARAM(m_nCommandID, 0), HwndToLParam(GetSafeHwnd()));
    }
}

void CSkinButton::OnLButtonDblClk(UINT flags, QPoint point)
{
    // A double click is a second press.
    OnLButtonDown(flags, point);
}

void CSkinButton::OnRButtonUp(UINT, QPoint point)
{
    QPoint screen = mapToGlobal(point);
    // The cast is needed because this class's own OnRButtonUp hides the callback's. The pointer is
    // to a local, so a receiver may use it only during the call.
    static_cast<IHoverCB*>(this)->OnRButtonUp(&screen);
}

void CSkinButton::OnMouseLeave()
{
    m_bHover = FALSE;
    OnHover(FALSE, nullptr);
    update();
}

void CSkinButton::OnKillFocus(CWnd* pNewWnd)
{
    // Losing the focus in mid-press ends the press here, as the button-up may go elsewhere once
    // the capture is released.
    if (GetCapture() == this) {
        ReleaseCapture();
        m_bPressed = FALSE;
    }
    CButton::OnKillFocus(pNewWnd);
}

LRESULT CSkinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Claims the background as erased, so no fill flickers up before the frame is painted.
    if (message == WM_ERASEBKGND)
        return TRUE;
    return CButton::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------

void CSkinPushButton::SetPushed(BOOL pushed)
{
    m_bLatched = pushed;
    update();
}

void CSkinPushButton::OnLButtonDown(UINT flags, QPoint point)
{
    m_bLatched = TRUE;
    CSkinButton::OnLButtonDown(flags, point);
}

void CSkinPushButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // The latch is shown by adding ODS_SELECTED to a copy of the state, which selects both the
    // pressed frame and its text color. A disabled button keeps its disabled look even while
    // latched.
    const UINT state = m_bLatched && !(dis->itemState & ODS_DISABLED) ? dis->itemState | ODS_SELECTED : dis->itemState;
    const QRect client = rect();
    CMemDC dc(dis->hDC, &client, TRUE);
    DrawImage(dc.GetPainter(), 0, 0, dis->rcItem.width(), dis->rcItem.height(), ImageFor(state, false), state);
}

// ---------------------------------------------------------------------------------------------

CSkinCheckableButton::CSkinCheckableButton(bool radio, QWidget* parent) : CSkinButton(parent), m_bRadio(radio)
{
    SetTextMargins(0, 0, 0, 0);
}

BOOL CSkinCheckableButton::SetBitmaps(UINT bitmapId, BOOL alpha)
{
    const int oldHeight = HasWindow() ? height() : -1;
    if (!LoadStrip(bitmapId, alpha, 2))
        return FALSE;
    MakeDefaultFont(oldHeight);
    // The caption starts 5 pixels right of the frame, at 18 for a frame 13 wide. This overwrites
    // an earlier left margin, so SetTextMargins belongs after SetBitmaps. The window keeps its
    // size, as it must hold the caption as well.
    m_nMargins[0] = m_nFrameWidth + 5;
    update();
    return TRUE;
}

LRESULT CSkinCheckableButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case BM_GETCHECK:
        return m_nCheck;
    case BM_SETCHECK:
        m_nCheck = static_cast<int>(wParam);
        update();
        return 0;
    // Swallowed so that the base gets no pushed state; the pressed look comes from m_bPressed and
    // m_bMouseInside.
    case BM_SETSTATE:
        return 0;
    default:
        return CSkinButton::WindowProc(message, wParam, lParam);
    }
}

void CSkinCheckableButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    CMemDC dc(&painter, &client, TRUE);
    dc->fillRect(client, ColorFromRef(m_crBackground));
    // A check value of 2 (indeterminate) also counts as checked here.
    const bool checked = m_nCheck != 0;
    const int base = checked ? 4 : 0;
    const CBitmap* image = &m_images[base + kNormal];
    UINT state = 0;
    if (!isEnabled()) {
        image = &m_images[base + kDisabled];
        state = ODS_DISABLED;
    } else if (m_bMouseInside && m_bPressed && !m_images[base + kPressed].IsNull()) {
        image = &m_images[base + kPressed];
        state = ODS_SELECTED;
    } else if (m_bMouseInside && m_bHover && !m_images[base + kHover].IsNull()) {
        // The state stays 0, since CaptionColor looks at m_bHover itself.
        image = &m_images[base + kHover];
    }
    // A radio frame 13 high in a window 20 high is drawn at y = 3; a check box frame stays at the
    // top.
    const int y = m_bRadio ? (client.height() - m_nFrameHeight) / 2 : 0;
    DrawImage(dc.GetPainter(), 0, y, client.width(), m_nFrameHeight, image, state);
}

void CSkinCheckableButton::OnMouseMove(UINT flags, QPoint point)
{
    if (!m_bRadio)
        Relay(WM_MOUSEMOVE, flags, point);
    if (rect().contains(point)) {
        m_bHover = TRUE;
        if (!m_bMouseInside) {
            m_bMouseInside = TRUE;
            update();
            // If tracking fails the flag falls back to FALSE, and the next move tries again;
            // otherwise the button could stay lit with no leave message to come.
            m_bMouseInside = TrackMouseEvent(TME_HOVER | TME_LEAVE, 2);
        }
    } else if (m_bMouseInside) {
        m_bMouseInside = FALSE;
        update();
    }
}

void CSkinCheckableButton::OnLButtonDown(UINT, QPoint)
{
    m_bPressed = TRUE;
    update();
    // With the capture, a release outside the button still arrives here and clears m_bPressed.
    SetCapture();
}

void CSkinCheckableButton::OnLButtonDblClk(UINT flags, QPoint point)
{
    OnLButtonDown(flags, point);
}

void CSkinCheckableButton::OnLButtonUp(UINT, QPoint point)
{
    ReleaseCapture();
    // A release outside cancels the click: no message and no change of check. Inside, a check box
    // goes from 1 to unchecked and from 0 or 2 to checked, while a radio button just checks itself
    // and clears no other.
    if (rect().contains(point)) {
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(GetDlgCtrlID()), BN_CLICKED), HwndToLParam(GetSafeHwnd()));
        // The parent's handler runs later and sees the new state.
        if (m_bRadio)
            SendMessage(BM_SETCHECK, BST_CHECKED, 0);
        else
            SendMessage(BM_SETCHECK, SendMessage(BM_GETCHECK, 0, 0) != 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    m_bPressed = FALSE;
    update();
}

void CSkinCheckableButton::OnMouseLeave()
{
    m_bMouseInside = FALSE;
    m_bHover = FALSE;
    update();
}

// Goes straight to CWnd, past the key handling of the button classes between.
void CSkinCheckableButton::keyPressEvent(QKeyEvent* e)
{
    CWnd::keyPressEvent(e);
}

void CSkinCheckableButton::keyReleaseEvent(QKeyEvent* e)
{
    CWnd::keyReleaseEvent(e);
}

void CSkinCheckButton::DrawCaption(QPainter* dc, UINT itemState)
{
    QRect r = CaptionRect();
    dc->save();
    if (m_font.IsValid())
        dc->setFont(m_font.Font());
    dc->setPen(ColorFromRef(CaptionColor(itemState)));
    UINT format = DT_LEFT;
    // The low four bits are compared whole: 2 is right, 6 is center. With TA_BOTTOM (8) added, 2
    // becomes 10 and the text is set left.
    if ((m_nTextAlign & 0xF) == 2)
        format = DT_RIGHT;
    else if ((m_nTextAlign & 0xF) == 6)
        format = DT_CENTER;
    DrawText(dc, GetWindowText(), r, format);
    dc->restore();
}

// ---------------------------------------------------------------------------------------------

void CButtonScroll::Fire()
{
    if (m_pCallback)
        m_pCallback->OnArrowPushed(m_nStep);
}

void CButtonScroll::StopRepeat()
{
    KillTimer(2);
    KillTimer(1);
}

void CButtonScroll::OnLButtonDown(UINT flags, QPoint point)
{
    CSkinButton::OnLButtonDown(flags, point);
    // Without the capture the arrow can learn that the mouse left while held, which stops the
    // repeat. The pushed look is then set by hand, because the base follows the cursor only under
    // capture.
    ReleaseCapture();
    SendMessage(BM_SETSTATE, TRUE, 0);
    Fire();
    SetTimer(1, 500);
}

void CButtonScroll::OnTimer(UINT_PTR id)
{
    if (id == 1) {
        // Timer 1 is the initial delay and calls nothing itself; it hands over to timer 2. The
        // first repeat thus comes about 550 ms after the press, and holding for 700 ms gives up to
        // five calls, the press included.
        KillTimer(1);
        SetTimer(2, 50);
    } else if (id == 2) {
        Fire();
    } else {
        CSkinButton::OnTimer(id);
    }
}

void CButtonScroll::OnLButtonUp(UINT flags, QPoint point)
{
    CSkinButton::OnLButtonUp(flags, point);
    SendMessage(BM_SETSTATE, FALSE, 0);
    StopRepeat();
    // Hands the focus back to the owner, so the arrow doesn't keep it after a click.
    if (CWnd* owner = GetOwner())
        owner->setFocus(Qt::OtherFocusReason);
}

LRESULT CButtonScroll::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Leaving ends the repeat for good: coming back with the button still held doesn't resume it,
    // as only a press starts timer 1.
    if (message == WM_MOUSELEAVE) {
        SendMessage(BM_SETSTATE, FALSE, 0);
        StopRepeat();
    }
    return CSkinButton::WindowProc(message, wParam, lParam);
}

void CButtonScroll::OnKillFocus(CWnd* pNewWnd)
{
    CSkinButton::OnKillFocus(pNewWnd);
    StopRepeat();
}

void CButtonScroll::OnMouseMove(UINT flags, QPoint point)
{
    // Asked for at each move, also while m_bHover is already set and the base would not ask again.
    m_bTracking = TrackMouseEvent(TME_LEAVE);
    CSkinButton::OnMouseMove(flags, point);
}
