/*
 * Paints the timeline and turns mouse, wheel and key input into changes of the control's model,
 * which it reports to the control's event sink. The widget keeps no timeline data of its own:
 * painting reads the model, and input handlers change the model before they call the sink. Ruler,
 * thumbnails and waveform go into a cached pixmap, while fragments, markers and cursor are painted
 * over it each time, so a drag does not redraw the pictures. A drag runs from press through moves
 * to release, with its state in m_drag and m_dragMarker.
 */
#include "SliderWidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "SliderControl.h"

namespace slider {

namespace {
// Times are counted in units of 100 ns, so 10000 make a millisecond and 10000000 a second.
constexpr int64_t kMs = 10000;
constexpr int64_t kSec = 10000000;

// The colour has red in the low byte and blue in the third, the reverse of Qt's 0xRRGGBB: 0x0000FF
// is pure red here.
QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

const QColor kKept(64, 140, 84);
const QColor kCut(122, 46, 46);
const QColor kMarker(215, 215, 215);
const QColor kMarkerSelected(255, 150, 40);
const QColor kCursor(255, 212, 0);
const QColor kSilence(232, 200, 64);
const QColor kWave(96, 176, 236);

// Labelled tick spacings, smallest first.
const int64_t kTicks[] = {kMs, 2 * kMs, 5 * kMs, 10 * kMs, 20 * kMs, 50 * kMs, 100 * kMs, 200 * kMs, 500 * kMs,
                          kSec, 2 * kSec, 5 * kSec, 10 * kSec, 15 * kSec, 30 * kSec, 60 * kSec, 120 * kSec,
                          300 * kSec, 600 * kSec, 900 * kSec, 1800 * kSec, 3600 * kSec, 7200 * kSec, 18000 * kSec};

// Formats t as h:mm:ss and adds a fraction only when ticks are closer than a second. For
// 37235000000 (3723.5 s) that gives 1:02:03, then .500 in milliseconds, or ;12 in time mode 1 with
// a frame of 400000 units. Without a known frame length (0) mode 1 falls back to milliseconds.
QString TimeLabel(int64_t t, int64_t tick, int32_t timeMode, int64_t frame)
{
    const int64_t s = t / kSec;
    QString text = QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s / 60) % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    if (tick < kSec) {
        if (timeMode == 1 && frame > 0)
            text += QStringLiteral(";%1").arg((t % kSec) / frame, 2, 10, QLatin1Char('0'));
        else
            text += QStringLiteral(".%1").arg((t % kSec) / kMs, 3, 10, QLatin1Char('0'));
    }
    return text;
}
} // namespace

CSliderWidget::CSliderWidget(CQVLSliderCtrl* control, QWidget* parent) : QWidget(parent), m_control(control)
{
    // Paired with the Release in the destructor, which goes through m_controlRef and so does not
    // depend on m_control.
    m_control->AddRef();  // the window keeps its control alive
    m_controlRef = m_control;
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // widget itself, with the black fill or the layer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The model is never given a width below 1, even while the widget has no size yet.
    m_control->Model().SetWidth(std::max(1, width()));
}

CSliderWidget::~CSliderWidget()
{
    if (auto* c = static_cast<CQVLSliderCtrl*>(m_controlRef))
        c->Release();
}

// Must add up the same rows that the rectangle methods below stack, or the track would not fit the
// height asked for. The last 2 pixels are a margin under the track.
int CSliderWidget::HeightFor(bool thumbnails, bool waveform)
{
    return kRulerHeight + (thumbnails ? kThumbRowHeight : 0) + (waveform ? kWaveRowHeight : 0) + kTrackHeight + 2;
}

QSize CSliderWidget::sizeHint() const
{
    const bool t = m_control && m_control->ThumbnailsVisible(), w = m_control && m_control->WaveformVisible();
    return {800, HeightFor(t, w)};
}

void CSliderWidget::SetEmptyText(const QString& text)
{
    m_emptyText = text;
    update();
}

QRect CSliderWidget::RulerRect() const { return {0, 0, width(), kRulerHeight}; }
// A hidden row gives a null rectangle. The rows below it and the painting code test isNull() to
// close the gap or skip the row.
QRect CSliderWidget::ThumbRect() const
{
    return m_control && m_control->ThumbnailsVisible() ? QRect(0, kRulerHeight, width(), kThumbRowHeight) : QRect();
}
QRect CSliderWidget::WaveRect() const
{
    const int top = kRulerHeight + (ThumbRect().isNull() ? 0 : kThumbRowHeight);
    return m_control && m_control->WaveformVisible() ? QRect(0, top, width(), kWaveRowHeight) : QRect();
}
// The track comes last in the stack, so its top depends on which picture rows are visible. Its
// height is fixed and does not grow with the widget.
QRect CSliderWidget::TrackRect() const
{
    int top = kRulerHeight + (ThumbRect().isNull() ? 0 : kThumbRowHeight) + (WaveRect().isNull() ? 0 : kWaveRowHeight);
    return {0, top, width(), kTrackHeight};
}
QRect CSliderWidget::ThumbToggleRect() const { return {width() - 42, 3, 18, 16}; }
QRect CSliderWidget::WaveToggleRect() const { return {width() - 21, 3, 18, 16}; }

// Rounds down, not towards zero: a time half a pixel left of the view gives -1, where a plain cast
// would give 0 and place it inside the view.
int CSliderWidget::XOf(int64_t t) const
{
    return m_control ? int(std::floor(m_control->Model().XFromTime(t))) : 0;
}

// Does not test m_control, unlike XOf, so callers must have done so.
int64_t CSliderWidget::TimeAtX(int x) const { return m_control->Model().TimeFromX(x); }

// Finds the inner marker nearest to the point by horizontal distance alone, anywhere below the
// ruler, or returns -1. The ruler is left out so that a press there moves the cursor even when a
// marker stands beneath.
int32_t CSliderWidget::MarkerAt(const QPoint& p) const
{
    if (!m_control || p.y() < kRulerHeight)
        return -1;
    const CTimelineModel& m = m_control->Model();
    int32_t best = -1;
    // One more than the grip reach, so a marker exactly kMarkerGrip pixels away still counts. The
    // strict comparison below gives a tie to the lower index.
    int bestDistance = kMarkerGrip + 1;
    // Boundary markers cannot be picked up; inner ones near the point can.
    for (int32_t i = 1; i + 1 < m.MarkerCount(); ++i) {
        tagSLIDERMARKER r;
        m.GetMarker(i, r);
        const int d = std::abs(XOf(r.time) - p.x());
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void CSliderWidget::resizeEvent(QResizeEvent*)
{
    if (!m_control)
        return;
    // The model needs the new width first, because ViewMoved works from the view that results from
    // it.
    m_control->Model().SetWidth(std::max(1, width()));
    m_control->ViewMoved(false);
}

// ---- Painting ----

void CSliderWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_control) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    const CTimelineModel& m = m_control->Model();
    // The key gathers what the cached layer was drawn from. Anything further that PaintLayer comes
    // to depend on must be added here, or a stale layer stays on screen until some other field
    // changes.
    LayerKey key;
    key.start = m.VisibleStart();
    key.span = m.VisibleSpan();
    key.width = width();
    key.height = height();
    key.timeMode = m_control->GetTimeMode();
    // Thumbnails and peaks arrive later from the workers; a new revision number is what gets them
    // painted into the layer.
    key.pictures = m_control->PicturesRevision();
    key.model = uint64_t(m.Length()) * 31 + m.Clips().size();
    key.back = m_control->GetBackColor();
    key.thumbs = m_control->ThumbnailsVisible();
    key.wave = m_control->WaveformVisible();
    // The pixmap size is compared as well, since a move to a screen with another device pixel
    // ratio changes it while the key stays equal.
    if (!(key == m_layerKey) || m_layer.size() != size() * devicePixelRatioF()) {
        m_layer = QPixmap(size() * devicePixelRatioF());
        m_layer.setDevicePixelRatio(devicePixelRatioF());
        QPainter lp(&m_layer);
        PaintLayer(lp);
        m_layerKey = key;
    }
    p.drawPixmap(0, 0, m_layer);
    // An empty timeline shows the layer, with its ruler and row switches, and the message below.
    // Fragments, markers and cursor are left out.
    if (m.Length() <= 0) {
        p.setPen(QColor(170, 170, 170));
        p.drawText(rect().adjusted(0, kRulerHeight, 0, 0), Qt::AlignCenter, m_emptyText);
        return;
    }
    PaintFragments(p);
    PaintMarkersAndCursor(p);
    // Comes last so that the veil of a disabled control also covers markers and cursor.
    if (!isEnabled())
        p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void CSliderWidget::PaintLayer(QPainter& p)
{
    p.fillRect(rect(), FromColorRef(m_control->GetBackColor()));
    PaintRuler(p);
    PaintPictures(p);
}

void CSliderWidget::PaintRuler(QPainter& p)
{
    const CTimelineModel& m = m_control->Model();
    const QRect r = RulerRect();
    p.fillRect(r, FromColorRef(m_control->GetBackColor()).darker(135));
    // Switches for the thumbnail and waveform rows.
    auto toggle = [&](const QRect& box, bool available, bool on, bool wave) {
        p.setPen(available ? QColor(150, 150, 150) : QColor(80, 80, 80));
        p.setBrush(on && available ? QColor(70, 110, 150) : Qt::NoBrush);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(available ? QColor(225, 225, 225) : QColor(90, 90, 90));
        if (wave) {
            const int cy = box.center().y();
            for (int i = 0; i < 12; i += 2) {
                const int h = (i % 4 == 0) ? 5 : 2;
                p.drawLine(box.left() + 3 + i, cy - h, box.left() + 3 + i, cy + h);
            }
        } else {
            p.drawRect(box.adjusted(3, 3, -10, -4));
            p.drawRect(box.adjusted(9, 3, -4, -4));
        }
        p.setBrush(Qt::NoBrush);
    };
    toggle(ThumbToggleRect(), m_control->ThumbnailsAvailable(), m_control->ThumbnailsVisible(), false);
    toggle(WaveToggleRect(), m_control->WaveformAvailable(), m_control->WaveformVisible(), true);
    // The switches are drawn before this return because they can be pressed on an empty timeline
    // too.
    if (m.Length() <= 0)
        return;
    // A labelled tick every 90 pixels or more.
    const double perPixel = double(m.VisibleSpan()) / std::max(1, width());
    // Starts from the widest spacing, which stays in use if even that falls short of 90 pixels.
    // For 10 minutes across 800 pixels a pixel is 0.75 s, so 90 pixels need 67.5 s and the first
    // spacing that reaches it is 120 s, 160 pixels apart.
    int64_t tick = kTicks[std::size(kTicks) - 1];
    for (int64_t t : kTicks)
        if (t / perPixel >= 90) {
            tick = t;
            break;
        }
    // Each labelled spacing divides evenly by five, so every fifth small tick meets the t % tick
    // test below.
    const int64_t minor = tick / 5 > 0 ? tick / 5 : tick;
    // The frame length is known only once the index is there; 0 makes TimeLabel show milliseconds.
    const int64_t frame = m_control->Index() ? m_control->Index()->FrameInterval() : 0;
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    // Rounded down to a multiple of the small spacing, so ticks stay tied to round times and do
    // not slide as the view scrolls.
    const int64_t first = m.VisibleStart() / minor * minor;
    // Labels stop short of the switches: at a width of 800 the last may start from a tick at x
    // 699. The tick lines themselves go on to the edge.
    const int clipRight = ThumbToggleRect().left() - 4;
    for (int64_t t = first; t <= m.VisibleEnd(); t += minor) {
        const int x = XOf(t);
        if (x < 0 || x >= width())
            continue;
        const bool major = t % tick == 0;
        p.setPen(major ? QColor(165, 165, 165) : QColor(100, 100, 100));
        p.drawLine(x, r.bottom() - (major ? 8 : 4), x, r.bottom());
        if (major && x + 4 < clipRight - 50)
            p.setPen(QColor(205, 205, 205)), p.drawText(x + 3, r.top() + 11, TimeLabel(t, tick, m_control->GetTimeMode(), frame));
    }
    // Clip boundaries.
    p.setPen(QPen(QColor(130, 130, 200), 1, Qt::DashLine));
    // Starts at the second clip, as the first one's start is no joint. Clip starts lie on the full
    // axis, which counts cut-out fragments, so they are converted to timeline time before XOf.
    for (size_t i = 1; i < m.Clips().size(); ++i) {
        const int x = XOf(m.TimelineFromFull(m.Clips()[i].fullStart));
        if (x >= 0 && x < width())
            p.drawLine(x, 0, x, height());
    }
}

void CSliderWidget::PaintPictures(QPainter& p)
{
    const CTimelineModel& m = m_control->Model();
    if (m.Length() <= 0)
        return;
    if (const QRect tr = ThumbRect(); !tr.isNull()) {
        p.fillRect(tr, QColor(18, 18, 18));
        const QSize size = m_control->ThumbnailSize();
        // Boxes sit at a fixed pitch from the left edge, whatever the scroll position, and each
        // shows the picture for the time at its middle. Scrolling therefore changes the pictures
        // in the boxes, not the places of the boxes.
        const int step = size.width() + 2;
        for (int x = 0; x < width(); x += step) {
            const int64_t t = m.TimeFromX(x + step / 2.0);
            const QRect box(x + 1, tr.top() + 2, size.width(), size.height());
            if (const QImage* image = m_control->ThumbnailFor(t))
                p.drawImage(box, *image);
            else
                p.fillRect(box, QColor(38, 38, 38));
        }
    }
    if (const QRect wr = WaveRect(); !wr.isNull()) {
        p.fillRect(wr, QColor(22, 28, 34));
        const int cy = wr.center().y();
        const int half = wr.height() / 2 - 2;
        p.setPen(QColor(50, 60, 70));
        p.drawLine(0, cy, width(), cy);
        p.setPen(kWave);
        for (int x = 0; x < width(); ++x) {
            // Each pixel column asks for the peak of just the time it covers. A negative answer
            // means not made yet, and the column keeps only the centre line. With a half height of
            // 20, a peak of 64 gives a bar of 10 pixels each way, where a linear scale would give
            // 5.
            const int32_t peak = m_control->PeakAt(m.TimeFromX(x), m.TimeFromX(x + 1));
            if (peak < 0)
                continue;
            // A square-root scale keeps quiet passages visible beside loud ones.
            const int h = int(std::lround(std::sqrt(peak / 255.0) * half));
            p.drawLine(x, cy - h, x, cy + h);
        }
    }
}

// Draws on the widget over the finished layer, so the dimming of cut parts can change without the
// pictures being drawn again.
void CSliderWidget::PaintFragments(QPainter& p)
{
    const CTimelineModel& m = m_control->Model();
    const QRect track = TrackRect();
    const int top = RulerRect().bottom() + 1;
    int32_t curIndex = -1, curKind = 0;
    m.CurrentObject(curIndex, curKind);
    for (int32_t f = 0; f < m.FragmentCount(); ++f) {
        tagSLIDERINTERVAL r;
        m.GetFragment(f, r);
        // Ends outside the view are pulled in to one pixel beyond each edge, which keeps
        // coordinates small at high zoom. In a view 800 wide, a fragment from -5000 to 300 is
        // drawn from -1 to 300, and its outline does not show a false left end.
        const int x1 = std::max(-1, XOf(r.start)), x2 = std::min(width() + 1, XOf(r.stop));
        if (x2 < 0 || x1 > width())
            continue;
        if (r.flags & SLIDER_MARKER_COLLAPSED && !r.kept)
            continue;  // drawn over the markers
        // At least one pixel wide, so a very short fragment does not vanish when zoomed out.
        const QRect box(x1, track.top() + 3, std::max(1, x2 - x1), track.height() - 6);
        p.fillRect(box, r.kept ? kKept : kCut);
        if (!r.kept) {
            p.fillRect(box, Hatch());
            // Cut parts of the pictures above are dimmed.
            p.fillRect(QRect(x1, top, box.width(), track.top() - top), QColor(0, 0, 0, 120));
        }
        if (r.flags & SLIDER_MARKER_AUDIO_SILENCE)
            p.fillRect(QRect(x1, box.bottom() - 2, box.width(), 3), kSilence);
        // For kind 2 the current object's index counts fragments from 1, while f counts from 0.
        if (curKind == 2 && curIndex == f + 1) {
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(0, 0, -1, -1));
        }
    }
}

void CSliderWidget::PaintMarkersAndCursor(QPainter& p)
{
    const CTimelineModel& m = m_control->Model();
    const QRect track = TrackRect();
    const int top = RulerRect().bottom() + 1;
    // Only the markers in view are drawn: lines in one call per colour, grips as stamps.
    QVector<QLine> lines, selectedLines;
    std::vector<std::pair<int, bool>> grips;
    for (int32_t i = 0; i < m.MarkerCount(); ++i) {
        tagSLIDERMARKER r;
        m.GetMarker(i, r);
        if (r.time < m.VisibleStart() || r.time > m.VisibleEnd())
            continue;
        // A time at the very end of the view can fall on width(), one pixel past the last column;
        // the clamp keeps the line visible.
        const int x = std::clamp(XOf(r.time), 0, width() - 1);
        (r.selected ? selectedLines : lines).append(QLine(x, top, x, track.bottom()));
        if (!m.IsBoundary(i))
            grips.emplace_back(x, r.selected != 0);
    }
    p.setPen(kMarker);
    p.drawLines(lines);
    // Selected lines are drawn after the others, so a selected marker stays visible where several
    // share a pixel.
    p.setPen(kMarkerSelected);
    p.drawLines(selectedLines);
    const QPixmap& grip = Grip(false);
    const QPixmap& selectedGrip = Grip(true);
    for (const auto& [x, selected] : grips)
        p.drawPixmap(x - 5, track.top(), selected ? selectedGrip : grip);
    // Collapsed cut fragments: a red seam where the hidden part was.
    for (const auto& [from, to] : m.CollapsedSpans()) {
        // Collapsed spans are on the full axis. The hidden part takes no room on the timeline, so
        // its start alone gives the place of the seam.
        const int x = XOf(m.TimelineFromFull(from));
        if (x < -3 || x > width() + 3)
            continue;
        p.fillRect(QRect(x - 1, top, 3, track.bottom() - top + 1), QColor(225, 70, 70));
        QPolygon seam;
        seam << QPoint(x - 5, track.bottom()) << QPoint(x + 5, track.bottom()) << QPoint(x, track.bottom() - 7);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(225, 70, 70));
        p.drawPolygon(seam);
    }
    // The cursor over everything.
    const int64_t c = m.Cursor();
    if (c >= m.VisibleStart() && c <= m.VisibleEnd()) {
        const int x = std::clamp(XOf(c), 0, width() - 1);
        p.setPen(QPen(kCursor, 1));
        p.drawLine(x, 6, x, track.bottom());
        QPolygon head;
        head << QPoint(x - 6, 0) << QPoint(x + 6, 0) << QPoint(x + 6, 5) << QPoint(x, 11) << QPoint(x - 6, 5);
        p.setBrush(kCursor);
        p.setPen(Qt::NoPen);
        p.drawPolygon(head);
    }
}

// Draws each grip once, on first use, and returns a reference to the cached member. The caller
// holds both references at once, which is why the two states need separate pixmaps.
const QPixmap& CSliderWidget::Grip(bool selected)
{
    QPixmap& grip = selected ? m_selectedGrip : m_grip;
    if (grip.isNull()) {
        grip = QPixmap(11, 12);
        // A new QPixmap has undefined content, so the corners around the grip must be made
        // transparent explicitly.
        grip.fill(Qt::transparent);
        QPainter p(&grip);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(selected ? kMarkerSelected : kMarker);
        const QPointF points[] = {{0, 0}, {11, 0}, {11, 6}, {5.5, 12}, {0, 6}};
        p.drawPolygon(points, 5);
    }
    return grip;
}

const QBrush& CSliderWidget::Hatch()
{
    // A tiled stripe picture: the pattern brushes of the raster engine are slow on wide areas.
    if (m_hatch.style() == Qt::NoBrush) {
        QPixmap tile(8, 8);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        p.setPen(QColor(70, 20, 20));
        // Diagonals 4 pixels apart, a divisor of the tile's 8, starting one tile to the left:
        // stripes leaving one tile continue in the next without a break.
        for (int i = -8; i < 8; i += 4)
            p.drawLine(i, 8, i + 8, 0);
        m_hatch = QBrush(tile);
    }
    return m_hatch;
}

// ---- Input ----

void CSliderWidget::ReportStepMode()
{
    int32_t index = -1, kind = 0;
    m_control->Model().CurrentObject(index, kind);
    const int mode = m_control->Model().CursorActive() ? 0 : (kind == 1 ? 1 : 2);
    if (mode != m_lastStepMode) {
        m_lastStepMode = mode;
        if (auto* sink = m_control->Sink())
            sink->OnStepModeChanged(mode);
    }
}

void CSliderWidget::mousePressEvent(QMouseEvent* e)
{
    if (!m_control || e->button() != Qt::LeftButton)
        return;
    CTimelineModel& m = m_control->Model();
    const QPoint pos = e->position().toPoint();
    // The switches are tested before the empty-timeline check and before markers, so they always
    // win the press. The rows change the size hint, hence updateGeometry.
    if (ThumbToggleRect().contains(pos)) {
        m_control->UserToggleThumbnails();
        updateGeometry();
        return;
    }
    if (WaveToggleRect().contains(pos)) {
        m_control->UserToggleWaveform();
        updateGeometry();
        return;
    }
    if (m.Length() <= 0)
        return;
    IQVLSliderEvents* sink = m_control->Sink();
    if (const int32_t marker = MarkerAt(pos); marker >= 0) {
        m.SelectMarker(marker, e->modifiers() & Qt::ControlModifier);
        // Opens the drag in the model before any MoveMarker call. The drag state is complete
        // before the sink is told, so a handler that calls back finds it consistent.
        m.BeginMarkerDrag(marker);
        m_drag = Drag::Marker;
        m_dragMarker = marker;
        update();
        ReportStepMode();
        if (sink)
            sink->OnMarkerDown(marker);
        return;
    }
    m.SetCursorActive(true);
    const int64_t t = TimeAtX(pos.x());
    // A press in the track selects the fragment under it as well as moving the cursor; elsewhere
    // below or on the ruler only the cursor moves.
    if (TrackRect().contains(pos))
        m.SelectFragment(m.FragmentAt(t));
    m.SetCursor(t);
    m_drag = Drag::Cursor;
    update();
    ReportStepMode();
    if (sink)
        sink->OnCursorDown();
}

// Shifts the zoomed view by a fortieth of its span when the mouse is dragged past an edge: 1.5 s
// for a view of 60 s. It runs once per mouse move and has no timer, so the view stands still while
// the mouse does.
void CSliderWidget::AutoScroll(int x)
{
    CTimelineModel& m = m_control->Model();
    if (m.Zoom() <= 1.0)
        return;
    if (x < 0)
        m.ScrollBy(-m.VisibleSpan() / 40);
    else if (x >= width())
        m.ScrollBy(m.VisibleSpan() / 40);
    else
        return;
    m_control->ViewMoved(false);
}

void CSliderWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_control || m_drag == Drag::None)
        return;
    CTimelineModel& m = m_control->Model();
    const int x = int(e->position().x());
    // Has to come before TimeAtX, because scrolling changes which time lies under a pixel.
    // Clamping x then holds the dragged object at the edge of the view.
    AutoScroll(x);
    const int64_t t = TimeAtX(std::clamp(x, 0, width()));
    IQVLSliderEvents* sink = m_control->Sink();
    if (m_drag == Drag::Marker) {
        // The model returns the marker's index after the move. It is kept for the next move and
        // the release, since the old index may by then belong to another marker.
        const int32_t now = m.MoveMarker(m_dragMarker, t);
        m_dragMarker = now;
        update();
        if (sink)
            sink->OnMarkerMoving(now);
        return;
    }
    m.SetCursor(t);
    update();
    if (sink)
        sink->OnCursorMoving();
}

void CSliderWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_control || e->button() != Qt::LeftButton || m_drag == Drag::None)
        return;
    const Drag drag = m_drag;
    // Cleared before the sink is called, so mouse moves that arrive while a handler runs do not
    // continue the drag.
    m_drag = Drag::None;
    IQVLSliderEvents* sink = m_control->Sink();
    if (drag == Drag::Marker) {
        if (sink)
            sink->OnMarkerMoved(m_dragMarker);
    } else if (sink) {
        sink->OnCursorMoved();
    }
    update();
}

void CSliderWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!m_control || e->button() != Qt::LeftButton)
        return;
    const int32_t marker = MarkerAt(e->position().toPoint());
    if (marker < 0) {
        // Qt delivers the second press of a quick pair as a double click instead of a press.
        // Passing it on keeps fast clicks on the switches, the ruler and the track working.
        mousePressEvent(e);
        return;
    }
    tagSLIDERMARKER r;
    m_control->Model().GetMarker(marker, r);
    // No drag starts here, so the release that follows finds Drag::None and sends no moved event.
    m_control->Model().SetCursor(r.time);
    update();
    if (auto* sink = m_control->Sink())
        sink->OnGoToMarker(marker);
}

void CSliderWidget::wheelEvent(QWheelEvent* e)
{
    if (!m_control || m_control->Model().Length() <= 0)
        return;
    // With Ctrl the wheel steps frames, which the window around the timeline does.
    if (e->modifiers() & Qt::ControlModifier) {
        // An ignored event goes on to the parent widget, which is how the surrounding window gets
        // it.
        e->ignore();
        return;
    }
    CTimelineModel& m = m_control->Model();
    const QPoint delta = e->angleDelta();
    const bool scroll = (e->modifiers() & Qt::ShiftModifier) || std::abs(delta.x()) > std::abs(delta.y());
    // One wheel notch is 120 units; finer devices send less and give fractions. With Shift, a
    // wheel without horizontal movement scrolls by its vertical one: a notch up moves the view an
    // eighth of its span towards the start.
    const double notches = (scroll && delta.x() != 0 ? -delta.x() : delta.y()) / 120.0;
    if (notches == 0)
        return;
    if (scroll) {
        m.ScrollBy(int64_t(-notches * m.VisibleSpan() / 8));
        m_control->ViewMoved(false);
    } else {
        // Zooms about the time under the mouse, which stays where it is.
        const int64_t anchor = TimeAtX(int(e->position().x()));
        // Zoom is multiplied, not added to, so fractions combine: two half notches of about 1.118
        // make the same 1.25 as a whole one.
        m.SetZoom(m.Zoom() * std::pow(1.25, notches), anchor);
        m_control->ViewMoved(true);
    }
    e->accept();
}

// Moves the cursor and reports it at once as finished, with no down or moving events before it.
// The cursor must be set before BringCursorIntoView, which scrolls to where it now stands.
void CSliderWidget::MoveCursorByKey(int64_t delta)
{
    CTimelineModel& m = m_control->Model();
    m.SetCursorActive(true);
    m.SetCursor(m.Cursor() + delta);
    m_control->BringCursorIntoView();
    update();
    ReportStepMode();
    if (auto* sink = m_control->Sink())
        sink->OnCursorMoved();
}

void CSliderWidget::keyPressEvent(QKeyEvent* e)
{
    if (!m_control || m_control->Model().Length() <= 0) {
        QWidget::keyPressEvent(e);
        return;
    }
    CTimelineModel& m = m_control->Model();
    // A key step is the time one pixel covers, so it gets finer with zoom: 0.1 s for 80 s across
    // 800 pixels, or 1 s with Shift. It is at least 1, or the arrows would do nothing at extreme
    // zoom.
    const int64_t pixel = std::max<int64_t>(1, m.VisibleSpan() / std::max(1, width()));
    const int64_t step = (e->modifiers() & Qt::ShiftModifier) ? pixel * 10 : pixel;
    switch (e->key()) {
    case Qt::Key_Left: MoveCursorByKey(-step); break;
    case Qt::Key_Right: MoveCursorByKey(step); break;
    // Home and End move by the whole length, which usually overshoots, and count on SetCursor to
    // keep the cursor within the timeline.
    case Qt::Key_Home: MoveCursorByKey(-m.Length()); break;
    case Qt::Key_End: MoveCursorByKey(m.Length()); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: m_control->ZoomStep(TRUE); break;
    case Qt::Key_Minus: m_control->ZoomStep(FALSE); break;
    case Qt::Key_PageUp: m_control->ScrollZoomed(FALSE); break;
    case Qt::Key_PageDown: m_control->ScrollZoomed(TRUE); break;
    // Other keys go to the base class and skip the accept below, so the parent can still handle
    // them.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void CSliderWidget::contextMenuEvent(QContextMenuEvent* e)
{
    if (!m_control)
        return;
    // The control holds the menu through a QPointer, so this is null when none was set and also
    // after the menu has been deleted.
    QMenu* menu = m_control->ContextMenu();
    if (!menu)
        return;
    IQVLSliderEvents* sink = m_control->Sink();
    // Called before the menu opens, so the program can bring its actions up to date. A dismissed
    // menu returns no action, and an action without data sends no command.
    if (sink)
        sink->OnContextMenuUpdate();
    // The command id is the action's data.
    if (QAction* chosen = menu->exec(e->globalPos()); chosen && sink && chosen->data().isValid())
        sink->OnContextCommand(chosen->data().toInt());
}

} // namespace slider
