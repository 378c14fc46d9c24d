/*
 * Draws three kinds of slider from bitmaps and turns mouse input into positions that go out as
 * WM_HSCROLL. The base class maps between positions and pixels, picks the thumb's frame and
 * paints; the subclasses keep the position and hand it over through Position() and Maximum(). A
 * press or drag runs from the pointer's x through XToPos to SetPos and then to NotifyParent, in
 * that order, so that the receiver finds the new position in place. Painting stores the thumb
 * state it drew, and the mouse handlers compare against it to see whether a hover needs a repaint.
 */
#include "SkinSliders.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <cmath>

#include "BitmapPainter.h"

CSkinSliderBase::CSkinSliderBase(QWidget* parent) : CWnd(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSkinSliderBase::~CSkinSliderBase() = default;

// Cuts four pieces that lie side by side: with widths 5, 10, 10 and 5 they start at x 0, 5, 15 and
// 25. The members change after the four cuts have succeeded, so a failed cut leaves the old
// channel whole.
void CSkinSliderBase::SetSliderBitmaps(const CBitmap* source, int leftWidth, int filledWidth, int emptyWidth, int rightWidth)
{
    if (!source)
        return;
    const auto left = SkinCutBitmap(source, 0, leftWidth);
    const auto filled = SkinCutBitmap(source, leftWidth, filledWidth);
    const auto empty = SkinCutBitmap(source, leftWidth + filledWidth, emptyWidth);
    const auto right = SkinCutBitmap(source, leftWidth + filledWidth + emptyWidth, rightWidth);
    if (!left || !filled || !empty || !right)
        return;
    m_bmpLeft = *left;
    m_bmpFilled = *filled;
    m_bmpEmpty = *empty;
    m_bmpRight = *right;
    m_bChannelSet = TRUE;
    update();
}

void CSkinSliderBase::SetThumbBitmap(const CBitmap* source)
{
    if (!source || source->IsNull())
        return;
    m_bmpThumb = *source;
    m_bThumbAlpha = m_bmpThumb.GetBitsPixel() == 32 ? TRUE : FALSE;
    if (m_bThumbAlpha)
        CBitmapPainter::PremultiplyAlpha(&m_bmpThumb);
    m_bThumbSet = TRUE;
    update();
}

// The stretch that the thumb's centre travels. An eighth of the strip is half of one frame: a
// strip 64 pixels wide takes 8 pixels off either end, which keeps the thumb inside the widget at
// both extremes.
QRect CSkinSliderBase::GetTrackRect() const
{
    QRect track = rect();
    if (m_bThumbSet) {
        const int inset = m_bmpThumb.GetWidth() / 8;
        track.adjust(inset, 0, -inset, 0);
    }
    return track;
}

int CSkinSliderBase::PosToX(int64_t pos) const
{
    const QRect track = GetTrackRect();
    const int64_t maximum = Maximum();
    // No range or no track: everything sits at the track's left end.
    if (maximum <= 0 || track.width() <= 0)
        return track.left();
    // With a track that starts at 8 and is 200 wide, and a maximum of 100, position 25 lands at 8
    // + 200 * 25 / 100 = 58. The product is 64-bit because a time in 100-ns units times the width
    // outgrows 32 bits.
    return track.left() + static_cast<int>(static_cast<int64_t>(track.width()) * pos / maximum);
}

int64_t CSkinSliderBase::XToPos(int x) const
{
    const QRect track = GetTrackRect();
    const int64_t maximum = Maximum();
    if (maximum <= 0 || track.width() <= 0)
        return 0;
    // The reverse of PosToX: x 58 gives (58 - 8) * 100 / 200 = 25. Both divisions truncate, so a
    // round trip can come back one lower: on a track 150 wide, 33 becomes 49 pixels and then 32.
    // The clamp holds a pointer beyond either end at 0 or the maximum.
    const int64_t pos = static_cast<int64_t>(x - track.left()) * maximum / track.width();
    return std::clamp<int64_t>(pos, 0, maximum);
}

QRect CSkinSliderBase::GetThumbRect() const
{
    if (!m_bThumbSet)
        return QRect();
    const int stripWidth = m_bmpThumb.GetWidth();
    const int thumbHeight = m_bmpThumb.GetHeight();
    // The frame is centred on the position and, vertically, on the channel's left cap; a thumb
    // taller than the cap starts at 0.
    const int left = PosToX(Position()) - stripWidth / 8;
    const int top = std::max((m_bmpLeft.GetHeight() - thumbHeight) / 2, 0);
    return QRect(left, top, stripWidth / 4, thumbHeight);
}

// The result is the index of the thumb's frame, which paintEvent multiplies by the frame width.
// Pressed needs the pointer over the thumb as well as a drag, so a thumb that has snapped away
// from the pointer is drawn normal.
int CSkinSliderBase::HitTestThumb(QPoint point) const
{
    if (!isEnabled())
        return 3;
    if (GetThumbRect().contains(point))
        return m_bDragging ? 1 : 2;
    return 0;
}

void CSkinSliderBase::paintEvent(QPaintEvent*)
{
    QImage image(size(), QImage::Format_RGB32);
    QPainter dc(&image);
    dc.fillRect(image.rect(), ColorFromRef(0x0000FF));
    if (m_bChannelSet) {
        // The empty track is stretched over the full width first, and the caps and the filled part
        // cover it, so this order matters. The filled part begins where the left cap ends and is
        // skipped while the position lies within the cap.
        dc.drawImage(QRect(0, 0, width(), m_bmpEmpty.GetHeight()), m_bmpEmpty.Image());
        dc.drawImage(QPoint(0, 0), m_bmpLeft.Image());
        const int filledRight = PosToX(Position());
        if (filledRight > m_bmpLeft.GetWidth())
            dc.drawImage(QRect(m_bmpLeft.GetWidth(), 0, filledRight - m_bmpLeft.GetWidth(), m_bmpFilled.GetHeight()), m_bmpFilled.Image());
        dc.drawImage(QPoint(width() - m_bmpRight.GetWidth(), 0), m_bmpRight.Image());
    }
    DrawTicks(&dc);
    if (m_bThumbSet) {
        m_nLastThumbState = HitTestThumb(LastMousePos());
        const int frameWidth = m_bmpThumb.GetWidth() / 4;
        if (const auto frame = SkinCutBitmap(&m_bmpThumb, m_nLastThumbState * frameWidth, frameWidth)) {
            const QRect thumb = GetThumbRect();
            CBitmapPainter::DrawBitmap(&dc, frame.get(), thumb.left(), thumb.top(), 0, 0);
        }
    }
    dc.end();
    QPainter(this).drawImage(0, 0, image);
}

LRESULT CSkinSliderBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENABLE) {
        // The disabled look is a frame chosen while painting, so a change of the enabled state
        // needs a repaint.
        update();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CSkinSliderBase::Relay(UINT message, UINT flags, QPoint point)
{
    m_tooltip.RelayMouse(GetSafeHwnd(), message, flags, point);
}

void CSkinSliderBase::Notify(CWnd* target, int code, bool post, int64_t position)
{
    if (!target)
        return;
    // The message carries the low 16 bits of the position: 65536 arrives as 0. A receiver that
    // needs a larger value has to ask the slider, whose handle is in lParam.
    const WPARAM wParam = MAKEWPARAM(static_cast<uint32_t>(code), static_cast<uint32_t>(position & 0xFFFF));
    if (post)
        target->PostMessage(WM_HSCROLL, wParam, HwndToLParam(GetSafeHwnd()));
    else
        target->SendMessage(WM_HSCROLL, wParam, HwndToLParam(GetSafeHwnd()));
}

// ---------------------------------------------------------------------------------------------

CFixedTicksSlider::CFixedTicksSlider(QWidget* parent) : CSkinSliderBase(parent)
{
}

int CFixedTicksSlider::OnCreate()
{
    m_tooltip.Create(this);
    m_tooltip.AddTool(this, QString());
    m_tooltip.SetDelayTime(100);
    m_tooltip.Activate(TRUE);
    m_tooltip.UpdateTipText(m_ticks.empty() ? QString() : m_ticks.front(), this);
    return 0;
}

// Pixels between neighbouring ticks: five ticks have four gaps, so a track of 200 gives 50.0. Zero
// tells the callers that there is nothing to snap to.
double CFixedTicksSlider::TickStep() const
{
    const int count = GetTickCount();
    const int width = GetTrackRect().width();
    // One tick (or none) has no spacing; a track without width neither.
    if (count < 2 || width <= 0)
        return 0.0;
    return static_cast<double>(width) / (count - 1);
}

// Gives 1 on success and the tick count for an index out of range. SetPos rounds to the nearest
// tick again, which makes up for the fractions cut off on the way through x and position.
int CFixedTicksSlider::SetPosByTick(int n)
{
    if (n < 0 || n >= GetTickCount())
        return GetTickCount();
    const int x = static_cast<int>(GetTrackRect().left() + n * TickStep());
    SetPos(static_cast<int>(XToPos(x)));
    return 1;
}

// Snaps in pixels, not in positions. On a track 200 wide with a maximum of 100 and five ticks,
// position 30 lies 60 pixels in; 60 / 50 + 0.5 floors to tick 1, 50 pixels in, and 25 is stored.
// Without a tick spacing the position is kept as given and the tick is 0.
void CFixedTicksSlider::SetPos(int position)
{
    const QRect track = GetTrackRect();
    const int x = PosToX(position);
    const double step = TickStep();
    int tick = 0;
    int result = position;
    if (step != 0.0) {
        tick = static_cast<int>(std::floor((x - track.left()) / step + 0.5));
        tick = std::clamp(tick, 0, GetTickCount() - 1);
        result = static_cast<int>(XToPos(static_cast<int>(track.left() + tick * step)));
    }
    m_nPrevPos = m_nPos;
    m_nCurTick = tick;
    m_nPos = result;
    m_tooltip.UpdateTipText(tick >= 0 && tick < GetTickCount() ? m_ticks[static_cast<size_t>(tick)] : QString(), this);
    update();
}

std::vector<int> CFixedTicksSlider::TickColumns() const
{
    std::vector<int> columns;
    const QRect track = GetTrackRect();
    const double step = TickStep();
    for (int i = 0; i < GetTickCount(); ++i) {
        columns.push_back(static_cast<int>(track.left() + i * step));
        if (step == 0.0)
            break;  // every tick would sit on the first
    }
    return columns;
}

void CFixedTicksSlider::DrawTicks(QPainter* dc)
{
    const QRect track = GetTrackRect();
    const int y0 = track.top() + track.height() / 2 - m_bmpThumb.GetHeight() / 2;
    dc->setPen(QPen(ColorFromRef(0x212121), 1));
    for (int x : TickColumns())
        dc->drawLine(x, y0, x, y0 - 3);
}

// Switching on asks for one leave message and does nothing while a request is pending. Switching
// off also ends a drag and gives up the capture. FALSE means that the request was refused.
BOOL CFixedTicksSlider::TrackMouseLeave(BOOL on)
{
    if (on) {
        if (!m_bLeaveTracking) {
            if (!TrackMouseEvent(TME_LEAVE))
                return FALSE;
            m_bLeaveTracking = TRUE;
        }
        return TRUE;
    }
    m_bLeaveTracking = FALSE;
    m_bDragging = FALSE;
    if (GetCapture() == this)
        ReleaseCapture();
    return TRUE;
}

void CFixedTicksSlider::NotifyParent(int code)
{
    // Sent, not posted: the parent has dealt with the position before the mouse handler goes on.
    Notify(GetParent(), code, false, m_nPos);
}

void CFixedTicksSlider::OnLButtonDown(UINT flags, QPoint point)
{
    Relay(WM_LBUTTONDOWN, flags, point);
    m_bDragging = TRUE;
    TrackMouseLeave(TRUE);
    SetCapture();
    SetPos(static_cast<int>(XToPos(point.x())));
    NotifyParent(SB_THUMBPOSITION);
    CSkinSliderBase::OnLButtonDown(flags, point);
}

void CFixedTicksSlider::OnMouseMove(UINT flags, QPoint point)
{
    Relay(WM_MOUSEMOVE, flags, point);
    // The held button keeps the mouse's events here, and no leave comes until it is released.
    if (m_bDragging && !rect().contains(point)) {
        // Leaving the widget ends the drag, and the position stays at the last one the parent was
        // told.
        OnMouseLeave();
        return;
    }
    const int hit = HitTestThumb(point);
    if (!m_bLeaveTracking)
        TrackMouseLeave(TRUE);
    if (m_bDragging) {
        // SetPos moves the current position into m_nPrevPos. Putting the old value back keeps
        // GetPrevPos at the position before the press for the whole drag.
        const int before = m_nPrevPos;
        SetPos(static_cast<int>(XToPos(point.x())));
        m_nPrevPos = before;
        NotifyParent(SB_THUMBTRACK);
    } else if (hit != m_nLastThumbState) {
        update();
    }
    CSkinSliderBase::OnMouseMove(flags, point);
}

void CFixedTicksSlider::OnLButtonUp(UINT flags, QPoint point)
{
    Relay(WM_LBUTTONUP, flags, point);
    m_bDragging = FALSE;
    ReleaseCapture();
    TrackMouseLeave(FALSE);
    update();
    CSkinSliderBase::OnLButtonUp(flags, point);
}

void CFixedTicksSlider::OnMouseLeave()
{
    TrackMouseLeave(FALSE);
    update();
}

// ---------------------------------------------------------------------------------------------

CSimpleSlider::CSimpleSlider(QWidget* parent) : CSkinSliderBase(parent)
{
}

int CSimpleSlider::OnCreate()
{
    m_tooltip.Create(this);
    m_tooltip.AddTool(this, QString());
    m_tooltip.SetDelayTime(100);
    m_tooltip.Activate(TRUE);
    m_tooltip.UpdateTipText(QStringLiteral("%1%").arg(m_nPos), this);
    return 0;
}

// Takes the position as given, with no snapping and no clamping; positions from the mouse have
// already been bounded by XToPos.
void CSimpleSlider::SetPos(int position)
{
    m_nPrevPos = m_nPos;
    m_nPos = position;
    m_tooltip.UpdateTipText(QStringLiteral("%1%").arg(m_nPos), this);
    update();
}

void CSimpleSlider::NotifyParent(int code)
{
    // Posted: the parent handles it after the mouse handler has returned, when GetPos may already
    // give a later position.
    Notify(GetParent(), code, true, m_nPos);
}

void CSimpleSlider::OnLButtonDown(UINT flags, QPoint point)
{
    Relay(WM_LBUTTONDOWN, flags, point);
    m_bDragging = TRUE;
    if (!m_bLeaveTracking && TrackMouseEvent(TME_LEAVE))
        m_bLeaveTracking = TRUE;
    SetCapture();
    SetPos(static_cast<int>(XToPos(point.x())));
    NotifyParent(SB_THUMBPOSITION);
    CSkinSliderBase::OnLButtonDown(flags, point);
}

void CSimpleSlider::OnMouseMove(UINT flags, QPoint point)
{
    Relay(WM_MOUSEMOVE, flags, point);
    const int hit = HitTestThumb(point);
    bool redraw = true;
    if (!m_bLeaveTracking) {
        if (TrackMouseEvent(TME_LEAVE))
            m_bLeaveTracking = TRUE;
        redraw = hit != m_nLastThumbState;
    }
    if (m_bDragging) {
        const int before = m_nPrevPos;
        SetPos(static_cast<int>(XToPos(point.x())));
        m_nPrevPos = before;
        NotifyParent(SB_THUMBTRACK);
    }
    if (redraw)
        update();
    CSkinSliderBase::OnMouseMove(flags, point);
}

void CSimpleSlider::OnLButtonUp(UINT flags, QPoint point)
{
    Relay(WM_LBUTTONUP, flags, point);
    m_bDragging = FALSE;
    ReleaseCapture();
    // With the flag cleared, the next move asks for a leave message again.
    m_bLeaveTracking = FALSE;
    update();
    CSkinSliderBase::OnLButtonUp(flags, point);
}

void CSimpleSlider::OnMouseLeave()
{
    // The request has ended; a drag goes on under the capture.
    m_bLeaveTracking = FALSE;
    update();
}

// ---------------------------------------------------------------------------------------------

CSimpleSliderMediaLibraryPlayer::CSimpleSliderMediaLibraryPlayer(QWidget* parent) : CSkinSliderBase(parent)
{
    // The bar lies over the bottom of the preview's picture at 150 of 255: the picture under it
    // stays in sight.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* see = new QGraphicsOpacityEffect(this);
    see->setOpacity(150.0 / 255.0);
    setGraphicsEffect(see);
}

void CSimpleSliderMediaLibraryPlayer::SetExtraBitmap(const CBitmap* source)
{
    if (!source)
        return;
    m_bmpExtra = *source;
    CBitmapPainter::PremultiplyAlpha(&m_bmpExtra);
}

void CSimpleSliderMediaLibraryPlayer::SetRange(int64_t maximum)
{
    // A length of zero still leaves a range that positions can be mapped to.
    m_nMax = std::max<int64_t>(maximum, 1);
}

void CSimpleSliderMediaLibraryPlayer::SetPos(int64_t position)
{
    m_nPrevPos = m_nPos;
    m_nPos = position;
    update();
}

// Hides the bar after 10 ms unless the mouse moves over it first, since OnMouseMove kills the
// timer.
void CSimpleSliderMediaLibraryPlayer::StartAutoHideTimer()
{
    if (m_bAutoHide)
        SetTimer(0, 10);
}

void CSimpleSliderMediaLibraryPlayer::NotifyParent(int code)
{
    // Goes to the owner, not to the parent. In 100-ns units 16 bits run out after about 6.5 ms, so
    // the owner has to take the full time from GetPos.
    Notify(GetOwner(), code, true, m_nPos);
}

void CSimpleSliderMediaLibraryPlayer::OnLButtonDown(UINT flags, QPoint point)
{
    // The two flags part when the pointer leaves: m_bPressed falls at once, while m_bDragging,
    // which drives the seeking, falls there only with auto-hide on.
    m_bDragging = TRUE;
    m_bPressed = TRUE;
    TrackMouseEvent(TME_LEAVE);
    SetPos(XToPos(point.x()));
    NotifyParent(SB_THUMBPOSITION);
    CSkinSliderBase::OnLButtonDown(flags, point);
}

void CSimpleSliderMediaLibraryPlayer::OnMouseMove(UINT flags, QPoint point)
{
    // The held button keeps the mouse's events here, and no leave comes until it is released.
    if (m_bPressed && !rect().contains(point)) {
        // With auto-hide off, the next move outside passes the test above and goes on seeking,
        // held at the ends by XToPos.
        OnMouseLeave();
        return;
    }
    KillTimer(0);
    TrackMouseEvent(TME_LEAVE);
    const int hit = HitTestThumb(point);
    const bool due = hit != m_nLastThumbState || m_bPressed;
    if (m_bDragging) {
        const int64_t before = m_nPrevPos;
        SetPos(XToPos(point.x()));
        m_nPrevPos = before;
        NotifyParent(SB_THUMBTRACK);
    }
    if (due)
        update();
    CSkinSliderBase::OnMouseMove(flags, point);
}

void CSimpleSliderMediaLibraryPlayer::OnLButtonUp(UINT flags, QPoint point)
{
    m_bDragging = FALSE;
    m_bPressed = FALSE;
    update();
    CSkinSliderBase::OnLButtonUp(flags, point);
}

void CSimpleSliderMediaLibraryPlayer::OnMouseLeave()
{
    m_bPressed = FALSE;
    if (m_bAutoHide) {
        // Hidden, it sees no release: the drag ends here, or the next hover would seek.
        m_bDragging = FALSE;
        hide();
    }
}

void CSimpleSliderMediaLibraryPlayer::OnTimer(UINT_PTR id)
{
    if (id != 0)
        return;
    // The timer would go on firing; one tick is enough.
    KillTimer(0);
    hide();
}
