/*
 * Draws a scroll bar from a sheet of square cells and wraps a Qt scroll area in a frame holding
 * two such bars. Mouse input on a bar becomes WM_VSCROLL or WM_HSCROLL to its parent; the frame
 * turns that into a move of the view's own QScrollBar. The view's range and value signals run
 * Layout, which places the pieces and copies the native state back into the skinned bars. A bar
 * does not change nPos itself: it waits for SetScrollInfo. m_bBusy keeps the two directions from
 * re-entering each other, and a map from view to frame serves attaching and detaching.
 */
#include "SkinScrollBar.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <map>

#include "BitmapPainter.h"

namespace {

constexpr UINT_PTR kFirstRepeatTimer = 200;  // 500 ms after the press
constexpr UINT_PTR kRepeatTimer = 100;       // then every 100 ms

// Copies the source cell over the destination again and again, clipped at its right and
// bottom edges.
void Tile(QPainter* dc, const QRect& dest, const QImage& skin, const QRect& cell)
{
    // An empty cell would leave the loops below with a step of zero, and they would not end.
    if (dest.isEmpty() || cell.isEmpty())
        return;
    dc->save();
    dc->setClipRect(dest);
    for (int y = dest.top(); y <= dest.bottom(); y += cell.height())
        for (int x = dest.left(); x <= dest.right(); x += cell.width())
            dc->drawImage(QPoint(x, y), skin, cell);
    dc->restore();
}

// The pointers in the map own nothing. An entry goes when its view is destroyed, when its frame is
// destroyed or when the view is detached, so that a lookup does not give out a dead frame.
std::map<QAbstractScrollArea*, CSkinScrollWnd*>& Wrapped()
{
    static std::map<QAbstractScrollArea*, CSkinScrollWnd*> wrapped;  // UI thread only
    return wrapped;
}

} // namespace

CSkinScrollBar::CSkinScrollBar(bool vertical, QWidget* parent) : CWnd(parent), m_bVertical(vertical)
{
    // Qt does not erase the background before paintEvent, so pixels that the cells leave uncovered
    // keep their former content.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // -1 means that no drag is under way; the struct's default of 0 would be a real position.
    m_si.nTrackPos = -1;
}

void CSkinScrollBar::SetSkinBitmap(const CBitmap* bitmap)
{
    if (!bitmap || bitmap->IsNull())
        return;
    m_skin = *bitmap;
    // The sheet is nine cells wide: 144 pixels give cells of 16. The cell size is also the
    // thickness of the bar, and the other dimension is left as it is.
    m_nCell = m_skin.GetWidth() / 9;
    if (m_bVertical)
        resize(m_nCell, height());
    else
        resize(width(), m_nCell);
    update();
}

// Takes the fields named in fMask and keeps the others. nTrackPos is not taken from the caller at
// all, so an update cannot disturb the place of a drag.
BOOL CSkinScrollBar::SetScrollInfo(const SCROLLINFO& si, BOOL redraw)
{
    if (si.fMask & SIF_PAGE)
        m_si.nPage = si.nPage;
    if (si.fMask & SIF_POS)
        m_si.nPos = si.nPos;
    if (si.fMask & SIF_RANGE) {
        m_si.nMin = si.nMin;
        m_si.nMax = si.nMax;
    }
    if (redraw)
        update();
    return TRUE;
}

SCROLLINFO CSkinScrollBar::GetScrollInfo() const
{
    SCROLLINFO si = m_si;
    si.fMask = SIF_ALL;
    return si;
}

LRESULT CSkinScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case SBM_SETSCROLLINFO:
        if (lParam)
            SetScrollInfo(*reinterpret_cast<const SCROLLINFO*>(lParam), static_cast<BOOL>(wParam));
        return 1;
    case SBM_GETSCROLLINFO:
        if (lParam) {
            auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
            // The copy of the whole struct overwrites the caller's mask, so it is saved and put
            // back. All the values are filled in, whichever bits the mask holds.
            const UINT mask = si->fMask;
            *si = m_si;
            si->fMask = mask;
        }
        return 1;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

int CSkinScrollBar::PageRange() const
{
    // How far the position can move from nMin. With a range of 0 to 109 and a page of 10 it is 109
    // - 0 - 10 + 1 = 100, so the last position is 100. The sum is done in 64 bits because extreme
    // limits would overflow an int; a page larger than the range gives 0.
    const int64_t page = static_cast<int64_t>(m_si.nMax) - m_si.nMin - static_cast<int64_t>(m_si.nPage) + 1;
    return static_cast<int>(std::clamp<int64_t>(page, 0, INT32_MAX));
}

int CSkinScrollBar::ArrowLength() const
{
    const int length = Length();
    // When no track would be left between two full arrows, they share the length: with cells of
    // 16, a bar 20 long gets two arrows of 10.
    return length - 2 * m_nCell > 0 ? m_nCell : length / 2;
}

int CSkinScrollBar::TrackLength() const
{
    return std::max(Length() - 2 * m_nCell, 0);
}

int CSkinScrollBar::ThumbLength() const
{
    const int track = TrackLength();
    const int64_t range = static_cast<int64_t>(m_si.nMax) - m_si.nMin + 1;
    // An empty or inverted range has no thumb; a page larger than the range fills the track.
    if (track < 6 || range <= 0)
        return 0;
    // The thumb takes the page's share of the track: a track of 100, a range of 1000 and a page of
    // 200 give 20. A page of 10 would give 1, which is raised to 6 so that it can still be
    // grabbed. The check for a track below 6 also keeps the limits of the clamp in order.
    const int64_t page = std::min<int64_t>(m_si.nPage, range);
    const int thumb = static_cast<int>(track * page / range);
    return std::clamp(thumb, 6, track);
}

int CSkinScrollBar::ThumbStart() const
{
    const int track = TrackLength();
    const int thumb = ThumbLength();
    const int divisor = PageRange();
    // With nothing to scroll the thumb is centred in the track; a thumb that fills the track then
    // starts right at its beginning.
    int offset = (track - thumb) / 2;
    if (divisor != 0) {
        // During a drag nPos may lag behind, since the frame does not update a dragging bar, so
        // the thumb is placed by the tracked position.
        const int pos = m_bDragging && m_si.nTrackPos >= 0 ? m_si.nTrackPos : m_si.nPos;
        // A position outside the range keeps the thumb at the track's ends.
        const int64_t rel = std::clamp<int64_t>(static_cast<int64_t>(pos) - m_si.nMin, 0, divisor);
        // With a track of 100, a thumb of 10 and position 50 of 100, the offset is 90 * 50 / 100 =
        // 45. Behind an arrow of 16 the thumb starts at 61.
        offset = static_cast<int>((track - thumb) * rel / divisor);
    }
    return ArrowLength() + offset;
}

// Works out a half-open span [from, to) along the bar and turns it to the bar's direction. Without
// a thumb, both page parts cover the whole track, and HitTest answers kPageUp because it asks for
// that one first. An unknown part or an empty span gives a null rectangle, which contains no
// point.
QRect CSkinScrollBar::PartRect(int part) const
{
    const int length = Length();
    const int a = ArrowLength();
    const int start = ThumbStart();
    const int thumb = ThumbLength();
    int from = 0;
    int to = 0;
    switch (part) {
    case kLineUp: from = 0; to = a; break;
    case kLineDown: from = length - a; to = length; break;
    case kThumb: from = start; to = start + thumb; break;
    case kPageUp: from = a; to = thumb ? start : length - a; break;
    case kPageDown: from = thumb ? start + thumb : length - a; to = length - a; break;
    default: return QRect();
    }
    if (to <= from)
        return QRect();
    const int thickness = m_bVertical ? width() : height();
    return m_bVertical ? QRect(0, from, thickness, to - from) : QRect(from, 0, to - from, thickness);
}

int CSkinScrollBar::HitTest(QPoint point) const
{
    for (int part : {kLineUp, kLineDown, kThumb, kPageUp, kPageDown})
        if (PartRect(part).contains(point))
            return part;
    return kNone;
}

// Picks the look from the drag, press and hover state. A pressed arrow falls back to the normal
// row while the pointer is off it, and hover shows only when nothing is pressed or dragged. The
// page parts stay in row 0.
int CSkinScrollBar::RowOf(int part) const
{
    if (part == kThumb && m_bDragging)
        return 2;
    if (part == m_nPressedPart && (part == kLineUp || part == kLineDown))
        return m_bOutside ? 0 : 2;
    if (part == m_nHoverPart && m_nPressedPart == kNone && !m_bDragging && (part == kLineUp || part == kLineDown || part == kThumb))
        return 1;
    return 0;
}

void CSkinScrollBar::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    if (m_skin.IsNull() || m_nCell <= 0)
        return;
    const QImage& skin = m_skin.Image();
    const int t = m_nCell;
    // The vertical cells fill columns 0 to 3 and the horizontal ones 4 to 7, in the order up,
    // down, thumb, track. The arrows can add their part code directly because kLineUp is 0 and
    // kLineDown is 1.
    const int base = m_bVertical ? 0 : 4;
    auto cell = [&](int column, int row) { return QRect(column * t, row * t, t, t); };
    for (int part : {kLineUp, kLineDown}) {
        const QRect r = PartRect(part);
        if (!r.isEmpty())
            dc.drawImage(r, skin, cell(base + part, RowOf(part)));
    }
    Tile(&dc, PartRect(kPageUp), skin, cell(base + 3, 0));
    Tile(&dc, PartRect(kPageDown), skin, cell(base + 3, 0));
    const QRect thumb = PartRect(kThumb);
    if (thumb.isEmpty())
        return;
    const QRect src = cell(base + 2, RowOf(kThumb));
    // The thumb is put together from pieces so that it can have any length: both ends are copied
    // unscaled along the bar, and the strip next to the first end is tiled between them.
    const int edge = std::min(3, t / 2);
    if (m_bVertical) {
        dc.drawImage(QRect(thumb.left(), thumb.top(), thumb.width(), edge), skin, QRect(src.left(), src.top(), t, edge));
        dc.drawImage(QRect(thumb.left(), thumb.bottom() + 1 - edge, thumb.width(), edge), skin, QRect(src.left(), src.bottom() + 1 - edge, t, edge));
        Tile(&dc, thumb.adjusted(0, edge, 0, -edge), skin, QRect(src.left(), src.top() + edge, t, edge));
        const QRect middle(src.left(), src.top() + edge, t, std::max(t - 2 * edge, 0));
        // The cell's middle goes on top, centred, and only when it fits whole. With cells of 16
        // and ends of 3 it is 10 long, so the thumb must be at least 16 long.
        if (middle.height() <= thumb.height() - 2 * edge)
            dc.drawImage(QPoint(thumb.left(), thumb.center().y() - middle.height() / 2), skin, middle);
    } else {
        dc.drawImage(QRect(thumb.left(), thumb.top(), edge, thumb.height()), skin, QRect(src.left(), src.top(), edge, t));
        dc.drawImage(QRect(thumb.right() + 1 - edge, thumb.top(), edge, thumb.height()), skin, QRect(src.right() + 1 - edge, src.top(), edge, t));
        Tile(&dc, thumb.adjusted(edge, 0, -edge, 0), skin, QRect(src.left() + edge, src.top(), edge, t));
        const QRect middle(src.left() + edge, src.top(), std::max(t - 2 * edge, 0), t);
        if (middle.width() <= thumb.width() - 2 * edge)
            dc.drawImage(QPoint(thumb.center().x() - middle.width() / 2, thumb.top()), skin, middle);
    }
}

void CSkinScrollBar::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    update();
}

// The position shares wParam with the code and is cut to 16 bits there. A receiver that needs the
// full value reads nTrackPos from the bar while it handles the message.
void CSkinScrollBar::Send(int code, int pos)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(m_bVertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<uint32_t>(code), static_cast<uint32_t>(pos)),
            HwndToLParam(GetSafeHwnd()));
}

void CSkinScrollBar::OnLButtonDown(UINT, QPoint point)
{
    // Capture keeps the moves and the release coming to this bar after the pointer has left it.
    SetCapture();
    const int part = HitTest(point);
    if (part == kThumb) {
        m_bDragging = TRUE;
        // The press point and the position at that moment stay fixed for the whole drag.
        // HandleMove measures from them, so rounding errors do not add up from move to move.
        m_ptDrag = point;
        m_nDragPos = m_si.nPos;
        // A release without any move then reports the position the bar already had.
        m_si.nTrackPos = m_si.nPos;
    } else if (part != kNone) {
        m_nPressedPart = part;
        // The first step goes out with the press itself; the timer only adds the repeats.
        Send(part);
        SetTimer(kFirstRepeatTimer, 500);
        m_bOutside = FALSE;
    }
    update();
}

void CSkinScrollBar::OnTimer(UINT_PTR id)
{
    if (id != kFirstRepeatTimer && id != kRepeatTimer)
        return;
    // The first timer hands over to the faster one and then goes on to make a step itself, so
    // steps come at 0, 500, 600, 700 ms and so on.
    if (id == kFirstRepeatTimer) {
        m_bFastRepeat = TRUE;
        KillTimer(kFirstRepeatTimer);
        SetTimer(kRepeatTimer, 100);
    }
    // The timer keeps running while the pointer is off the pressed part, so the repeats resume
    // when it comes back.
    if (m_bOutside || m_nPressedPart == kNone)
        return;
    switch (m_nPressedPart) {
    case kLineUp:
        if (m_si.nPos == m_si.nMin)
            KillTimer(kRepeatTimer);
        else
            Send(kLineUp);
        break;
    case kLineDown:
        // The last reachable position is nMin + PageRange(), not nMax: with 0 to 109 and a page of
        // 10 the repeat ends at 100.
        if (m_si.nPos == m_si.nMax || m_si.nPos >= m_si.nMin + PageRange())
            KillTimer(kRepeatTimer);
        else
            Send(kLineDown);
        break;
    default:
        // Paging stops once the thumb has arrived under the pointer, or when no track is left on
        // the pressed side.
        if (HitTest(LastMousePos()) == kThumb || PartRect(m_nPressedPart).isEmpty())
            KillTimer(kRepeatTimer);
        else
            Send(m_nPressedPart);
        break;
    }
}

// Handles a drag first, then a pressed part, then hover, and each of the first two ends the call.
// The hovered part therefore stays unchanged while a button is held on some part.
void CSkinScrollBar::HandleMove(QPoint point, bool requestLeave)
{
    // Leave tracking is requested once and stays noted until OnMouseLeave clears the flag. That
    // handler passes false, so leaving does not request it again.
    if (requestLeave && !m_bLeaveTracking && TrackMouseEvent(TME_LEAVE, 1))
        m_bLeaveTracking = TRUE;
    if (m_bDragging) {
        const int d = m_bVertical ? point.y() - m_ptDrag.y() : point.x() - m_ptDrag.x();
        const int free = Length() - 2 * m_nCell - ThumbLength();
        // Turns pixels into positions: with 90 free pixels and a page range of 100, a move of 45
        // pixels gives 50, so a drag begun at position 30 arrives at 80. When the thumb has no
        // room to move, the position stays where the drag began.
        const int64_t delta = free > 0 ? static_cast<int64_t>(d) * PageRange() / free : 0;
        const int64_t upper = std::max<int64_t>(m_si.nMin, static_cast<int64_t>(m_si.nMin) + PageRange());
        const int track = static_cast<int>(std::clamp<int64_t>(m_nDragPos + delta, m_si.nMin, upper));
        // Several pixels can map to one position, so the parent hears only of real changes.
        if (track != m_si.nTrackPos) {
            m_si.nTrackPos = track;
            update();
            Send(SB_THUMBTRACK, track);
        }
        return;
    }
    if (m_nPressedPart != kNone) {
        const BOOL outside = HitTest(point) != m_nPressedPart ? TRUE : FALSE;
        if (outside != m_bOutside) {
            m_bOutside = outside;
            update();
        }
        return;
    }
    const int part = HitTest(point);
    if (part != m_nHoverPart) {
        m_nHoverPart = part;
        update();
    }
}

void CSkinScrollBar::OnMouseMove(UINT, QPoint point)
{
    HandleMove(point, true);
}

void CSkinScrollBar::OnMouseLeave()
{
    m_bLeaveTracking = FALSE;
    // The point (-1, -1) lies in no part, so an idle bar loses its hover look and a pressed part
    // counts as left.
    HandleMove(QPoint(-1, -1), false);
}

void CSkinScrollBar::OnLButtonUp(UINT, QPoint)
{
    ReleaseCapture();
    if (m_bDragging) {
        // The order matters here. The drag flag is cleared before the message because the frame's
        // Sync skips a dragging bar and must now update it. nTrackPos is cleared after the message
        // because Scroll reads the final position from it.
        m_bDragging = FALSE;
        const int track = m_si.nTrackPos;
        Send(SB_THUMBPOSITION, track);
        m_si.nTrackPos = -1;
    } else if (m_nPressedPart != kNone) {
        KillTimer(m_bFastRepeat ? kRepeatTimer : kFirstRepeatTimer);
        KillTimer(kFirstRepeatTimer);
        m_bFastRepeat = FALSE;
        m_nPressedPart = kNone;
    }
    update();
}

void CSkinScrollBar::OnLButtonDblClk(UINT, QPoint)
{
    // Swallowed, as the bar's procedure does.
}

// ---------------------------------------------------------------------------------------------

CSkinScrollWnd::CSkinScrollWnd(QAbstractScrollArea* view, UINT bitmapId)
    : CWnd(view->parentWidget()), m_pView(view), m_horizontal(false, this), m_vertical(true, this)
{
    LoadSkinBitmap(bitmapId, &m_skin);
    // The same ninth of the width that the bars use for their cells, so the frame's layout and the
    // bars agree on the thickness; 16 stands in when there is no bitmap.
    m_nThickness = m_skin.IsNull() ? 16 : m_skin.GetWidth() / 9;
    setObjectName(QStringLiteral("SkinScrollBarFrame"));
    setGeometry(view->geometry());
    SetDlgCtrlID(0);
    m_horizontal.Create(this, QRect(0, 0, 1, m_nThickness), 100, QString(), false);
    m_vertical.Create(this, QRect(0, 0, m_nThickness, 1), 101, QString(), false);
    m_horizontal.SetSkinBitmap(&m_skin);
    m_vertical.SetSkinBitmap(&m_skin);
    // A view not yet shown (its parent not shown either) is not hidden: only one hidden on purpose
    // hides its frame.
    const bool hidden = view->testAttribute(Qt::WA_WState_ExplicitShowHide) && view->testAttribute(Qt::WA_WState_Hidden);
    // Saved before they are overwritten below: Layout decides by them which skinned bars to show,
    // and detaching gives them back to the view.
    m_oldPolicy[0] = view->horizontalScrollBarPolicy();
    m_oldPolicy[1] = view->verticalScrollBarPolicy();
    view->setParent(this);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt hides a widget when its parent changes, so the view must be shown again inside the frame.
    // For the same reason its hidden state was read before the move.
    view->show();
    // The view's changes come back to the bars as they happen.
    for (QScrollBar* native : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
        connect(native, &QScrollBar::rangeChanged, this, [this] { Layout(); });
        connect(native, &QScrollBar::valueChanged, this, [this] { Layout(); });
    }
    // The entry must go with the view, or a later view at the same address would pass for wrapped.
    // The search goes by frame, so it does not need the view's pointer.
    connect(view, &QObject::destroyed, this, [this] {
        for (auto it = Wrapped().begin(); it != Wrapped().end();)
            it = it->second == this ? Wrapped().erase(it) : std::next(it);
        hide();
    });
    Wrapped()[view] = this;
    if (hidden)
        hide();
    else if (parentWidget() && parentWidget()->isVisible())
        show();
    Layout();
}

CSkinScrollWnd::~CSkinScrollWnd()
{
    for (auto it = Wrapped().begin(); it != Wrapped().end();)
        it = it->second == this ? Wrapped().erase(it) : std::next(it);
}

void CSkinScrollWnd::SetLeftScrollBar(bool left)
{
    m_bLeft = left;
    Layout();
}

void CSkinScrollWnd::Sync(CSkinScrollBar& bar, QScrollBar* native)
{
    // An update during a drag would pull the thumb away from the pointer.
    if (bar.IsThumbDragging())
        return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = native->minimum();
    // Qt's maximum is the last position, while nMax also counts the page: a maximum of 100 with a
    // page of 10 becomes 109, from which PageRange gets 100 again.
    si.nMax = native->maximum() + native->pageStep() - 1;
    si.nPage = static_cast<UINT>(std::max(native->pageStep(), 0));
    si.nPos = native->value();
    const SCROLLINFO old = bar.GetScrollInfo();
    if (old.nMin != si.nMin || old.nMax != si.nMax || old.nPage != si.nPage || old.nPos != si.nPos)
        bar.SetScrollInfo(si, TRUE);
    bar.EnableWindow(si.nMax >= static_cast<int>(si.nPage) ? TRUE : FALSE);
}

void CSkinScrollWnd::Layout()
{
    // Resizing the view below changes its native ranges, and their signals call Layout again; the
    // flag stops that. The view's pointer is null once the view is destroyed or detached.
    if (!m_pView || m_bBusy)
        return;
    m_bBusy = true;
    const int t = m_nThickness;
    QScrollBar* nativeV = m_pView->verticalScrollBar();
    QScrollBar* nativeH = m_pView->horizontalScrollBar();
    auto wanted = [](Qt::ScrollBarPolicy policy, QScrollBar* native) {
        return policy == Qt::ScrollBarAlwaysOn || (policy == Qt::ScrollBarAsNeeded && native->maximum() > native->minimum());
    };
    const bool showV = wanted(m_oldPolicy[1], nativeV);
    const bool showH = wanted(m_oldPolicy[0], nativeH);
    const int w = width();
    const int h = height();
    // In a frame of 200 x 100 with bars of 16 and both shown, the view gets 184 x 84, the vertical
    // bar stands at x = 184 and the horizontal one at y = 84. With the bar on the left, the view
    // and the horizontal bar start at x = 16 instead.
    const int inner = std::max(h - (showH ? t : 0), 0);
    const int vx = m_bLeft ? 0 : w - t;
    m_vertical.setGeometry(vx, 0, t, inner);
    m_vertical.setVisible(showV);
    m_horizontal.setGeometry(m_bLeft && showV ? t : 0, inner, std::max(w - (showV ? t : 0), 0), t);
    m_horizontal.setVisible(showH);
    m_nCorner = showV && showH ? (m_bLeft ? 1 : 2) : 0;
    const int viewX = showV && m_bLeft ? t : 0;
    m_pView->setGeometry(viewX, 0, std::max(w - (showV ? t : 0), 0), inner);
    // The bars are filled after the view has its new size, since that size can change the native
    // range and page.
    Sync(m_vertical, nativeV);
    Sync(m_horizontal, nativeH);
    update();
    m_bBusy = false;
}

void CSkinScrollWnd::Scroll(QScrollBar* native, UINT code, UINT)
{
    // Moving the native bar emits valueChanged, which would run Layout in the middle of the
    // action. Layout runs once at the end instead, and not at all for SB_THUMBTRACK, where the
    // skinned thumb already stands at the tracked place.
    m_bBusy = true;
    const CSkinScrollBar& bar = native == m_pView->verticalScrollBar() ? m_vertical : m_horizontal;
    switch (code) {
    case SB_LINEUP: native->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINEDOWN: native->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGEUP: native->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGEDOWN: native->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    // The full track position, not the 16 bits of the message.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: native->setValue(bar.GetScrollInfo().nTrackPos >= 0 ? bar.GetScrollInfo().nTrackPos : native->value()); break;
    default: break;
    }
    m_bBusy = false;
    if (code != SB_THUMBTRACK)
        Layout();
}

void CSkinScrollWnd::OnVScroll(UINT code, UINT pos, CWnd*)
{
    if (m_pView)
        Scroll(m_pView->verticalScrollBar(), code, pos);
}

void CSkinScrollWnd::OnHScroll(UINT code, UINT pos, CWnd*)
{
    if (m_pView)
        Scroll(m_pView->horizontalScrollBar(), code, pos);
}

void CSkinScrollWnd::paintEvent(QPaintEvent*)
{
    if (m_nCorner == 0 || m_skin.IsNull())
        return;
    QPainter dc(this);
    const int t = m_nThickness;
    // Column 8 holds the corners: row 0 for the bottom right one, row 1 for the bottom left one.
    const QRect cell(8 * t, (m_nCorner == 2 ? 0 : 1) * t, t, t);
    const QPoint at(m_nCorner == 2 ? width() - t : 0, height() - t);
    dc.drawImage(at, m_skin.Image(), cell);
}

void CSkinScrollWnd::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    if (width() > 0 && height() > 0)
        Layout();
}

// A view that is already wrapped gets its existing frame back, and bitmapId is then ignored. A
// null view gives null.
CSkinScrollWnd* AttachSkinScrollBars(QAbstractScrollArea* view, UINT bitmapId)
{
    if (!view || Wrapped().count(view))
        return view ? Wrapped()[view] : nullptr;
    return new CSkinScrollWnd(view, bitmapId);
}

BOOL DetachSkinScrollBars(QAbstractScrollArea* view)
{
    const auto it = Wrapped().find(view);
    // A view without a frame counts as detached already, so calling this twice does no harm.
    if (it == Wrapped().end())
        return TRUE;
    CSkinScrollWnd* frame = it->second;
    Wrapped().erase(it);
    const QRect place = frame->geometry();
    // The view must leave the frame before the frame is deleted, because Qt deletes children along
    // with their parent.
    view->setParent(frame->parentWidget());
    view->setHorizontalScrollBarPolicy(frame->m_oldPolicy[0]);
    view->setVerticalScrollBarPolicy(frame->m_oldPolicy[1]);
    view->setGeometry(place);
    // Asks whether the frame would show once its parent does, so a view in a window not yet on
    // screen does not come back hidden.
    view->setVisible(frame->isVisibleTo(frame->parentWidget()));
    frame->m_pView = nullptr;
    frame->DestroyWindow();
    delete frame;
    return TRUE;
}
