/*
 * Paints the tutorial's pictures from shared parts: Canvas gives a filled image, Panel a dark
 * panel on the page colour, and Thumb and Timeline draw the media tiles and tracks on it.
 * TutorialBitmapDrawings lists the stills as lambdas that paint when called. MediaLibrary and
 * Modes also take a step; TutorialAnimationFrames runs them through all 16 steps, and step 0
 * equals the still. Timeline and Thumb leave their own pen and brush set, so callers set theirs
 * again afterwards.
 */
#include "BitmapResourcesTutorial.h"
#include "Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

const QColor kPage(0x34, 0x5E, 0xBE);       // the pages' background
const QColor kPanel(0x31, 0x31, 0x31);
const QColor kPanelEdge(0x1A, 0x1A, 0x1A);
const QColor kCutDark(0x5A, 0x5A, 0x5A);
const QColor kLight(0xE6, 0xE6, 0xE6);

// Filling at once matters: a new QImage has undefined pixels, and the shapes drawn later leave
// corners or margins uncovered.
QImage Canvas(int w, int h, const QColor& fill)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// A thin light rule across the page with a gap in the middle.
QImage Rule(bool mark)
{
    QImage img = Canvas(560, 27, kPage);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor line(0xFF, 0xFF, 0xFF, 110);
    // The two halves run from 40 to 240 and 320 to 520, leaving an 80-pixel gap centred on x =
    // 280, the middle of the page. The diamond is centred there too, at y = 13.5, the middle of
    // the one-pixel rule.
    p.fillRect(QRectF(40, 13, 200, 1), line);
    p.fillRect(QRectF(320, 13, 200, 1), line);
    if (mark) {
        p.setPen(Qt::NoPen);
        p.setBrush(kMarker);
        QPainterPath diamond;
        diamond.moveTo(280, 6);
        diamond.lineTo(287, 13.5);
        diamond.lineTo(280, 21);
        diamond.lineTo(273, 13.5);
        diamond.closeSubpath();
        p.drawPath(diamond);
    }
    return img;
}

QImage CheckBand()
{
    QImage img = Canvas(380, 42, kPage);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0x5A, 0x5A, 0x5A), 1));
    p.setBrush(kBand);
    p.drawRoundedRect(QRectF(0.5, 0.5, 379, 41), 6, 6);
    return img;
}

// A dark panel standing on the page's bottom edge, rounded at the top.
QPainterPath PanelShape(int w, int h)
{
    QPainterPath path;
    // The rectangle is made taller than the image so that its lower corners are clipped away. For
    // h = 220 they begin to curve at 222.5, below the last row, and the sides run straight to the
    // bottom edge.
    path.addRoundedRect(QRectF(0.5, 0.5, w - 1, h + 10), 8, 8);
    return path;
}

QImage Panel(int w, int h)
{
    QImage img = Canvas(w, h, kPage);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kPanelEdge, 1));
    p.setBrush(kPanel);
    p.drawPath(PanelShape(w, h));
    return img;
}

void Thumb(QPainter& p, const QRectF& r, const QColor& tint)
{
    p.setPen(QPen(kPanelEdge, 1));
    p.setBrush(QColor(0x22, 0x22, 0x22));
    p.drawRoundedRect(r, 3, 3);
    // The larger bottom margin leaves room for the grey caption bar: a 100 by 80 tile keeps a 90
    // by 57 picture.
    const QRectF pic = r.adjusted(5, 5, -5, -18);
    QLinearGradient g(pic.topLeft(), pic.bottomRight());
    g.setColorAt(0, tint.lighter(130));
    g.setColorAt(1, tint.darker(160));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(pic);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawRect(QRectF(r.left() + 5, r.bottom() - 12, r.width() * 0.6, 4));
}

// A timeline: a time ruler and one track of fragments; widths in parts of the track.
void Timeline(QPainter& p, const QRectF& area, const std::vector<std::pair<qreal, bool>>& fragments)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x26, 0x26));
    p.drawRect(area);
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    for (qreal x = area.left() + 4; x < area.right(); x += 16)
        p.drawLine(QPointF(x, area.top() + 2), QPointF(x, area.top() + (static_cast<int>(x) % 64 < 16 ? 10 : 6)));
    const QRectF track = area.adjusted(4, 16, -4, -6);
    // x walks along the track and is moved on by each fragment's width. The parts should add up to
    // at most 1, since nothing here stops a longer list from running past the track; a smaller sum
    // leaves the rest dark.
    qreal x = track.left();
    for (const auto& [part, keep] : fragments) {
        const qreal w = track.width() * part;
        p.setPen(Qt::NoPen);
        p.setBrush(keep ? kKeep : kCutDark);
        p.drawRect(QRectF(x, track.top(), w, track.height()));
        if (!keep) {
            p.setPen(QPen(QColor(0x3A, 0x3A, 0x3A), 2));
            // Hatching at 45 degrees, clipped by arithmetic. Stripes start one track height left
            // of the fragment so that its upper left corner is covered too. A stripe that starts
            // 26 pixels too far left begins at the fragment's edge, 26 pixels higher; one that
            // runs past the right edge ends there, lower by the excess.
            for (qreal hx = x - track.height(); hx < x + w; hx += 8)
                p.drawLine(QPointF(std::max(hx, x), track.bottom() - std::max(0.0, x - hx)),
                           QPointF(std::min(hx + track.height(), x + w), track.top() + std::max(0.0, hx + track.height() - x - w)));
        }
        x += w;
        // A marker closes each fragment at its right end, the last one included. It is drawn after
        // the fragment so that the next one covers at most half of its width.
        p.setPen(QPen(kMarker, 2));
        p.drawLine(QPointF(x, area.top() + 12), QPointF(x, track.bottom() + 3));
    }
}

constexpr int kAnimationFrames = 16;

// The library with a file dragged in: at step 0 it stands on the + button; through the steps
// it travels down onto the timeline, whose last stretch grows as it lands.
QImage MediaLibrary(int step = 0)
{
    QImage img = Panel(560, 220);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor tints[] = {QColor(0x4E, 0x8C, 0x5A), QColor(0x9A, 0x6A, 0x3C), QColor(0x3C, 0x6E, 0xA8), QColor(0x8A, 0x4C, 0x8C)};
    for (int i = 0; i < 4; ++i)
        Thumb(p, QRectF(24 + i * 112, 28, 100, 80), tints[i]);
    // The + button that adds files, and a file on its way in.
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(472, 28, 64, 80), 4, 4);
    p.setPen(QPen(kLight, 3));
    p.drawLine(QPointF(504, 56), QPointF(504, 80));
    p.drawLine(QPointF(492, 68), QPointF(516, 68));
    // Dividing by 15 makes the last of the 16 steps reach exactly 1; the modulo wraps step 16 back
    // to 0.
    const qreal t = qreal(step % kAnimationFrames) / (kAnimationFrames - 1);
    // Travel fills the first 60 percent of the time and landing the rest. At step 12, t = 0.8 and
    // landed = 0.5, so the new stretch is 0.225 of the track; at step 15 it is 0.45 and the three
    // parts fill the track.
    const qreal landed = std::clamp((t - 0.6) / 0.4, 0.0, 1.0);
    std::vector<std::pair<qreal, bool>> fragments {{0.3, true}, {0.25, true}};
    if (landed > 0)
        fragments.emplace_back(0.45 * landed, true);
    Timeline(p, QRectF(24, 136, 512, 56), fragments);
    // At the last step the tile is left out, as the finished stretch has taken its place. Before
    // that it fades with the landing, from full opacity to 0.5 at step 14.
    if (t < 1.0) {
        const qreal move = std::min(t / 0.6, 1.0);
        const QPointF from(480, 36), to(24 + 4 + 512 * 0.55 + 8, 150);
        const QPointF at = from + (to - from) * move;
        p.setOpacity(1.0 - 0.6 * landed);
        Thumb(p, QRectF(at, QSizeF(48, 40)), QColor(0xC0, 0x8A, 0x3C));
        p.setOpacity(1.0);
    }
    return img;
}

// Cut and keep: a play cursor sweeps along both timelines.
QImage Modes(int step = 0)
{
    QImage img = Panel(560, 220);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont f(QStringLiteral("Arial"));
    // A pixel size keeps the captions the same on every display resolution, as the bitmap's size
    // is fixed.
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kLight);
    p.drawText(QRectF(24, 20, 200, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Cut"));
    Timeline(p, QRectF(24, 44, 512, 56), {{0.3, true}, {0.3, false}, {0.4, true}});
    // Timeline has left its marker pen set, so the caption colour is chosen again.
    p.setPen(kLight);
    p.drawText(QRectF(24, 116, 200, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Keep"));
    Timeline(p, QRectF(24, 140, 512, 56), {{0.3, false}, {0.3, true}, {0.4, false}});
    if (step > 0) {
        // The cursor covers the 504-pixel track in sixteenths: step 8 puts it at 28 + 252 = 280,
        // step 15 at 500.5. Step 0 has no cursor, which keeps the still picture plain.
        const qreal x = 28 + (512 - 8) * qreal(step % kAnimationFrames) / kAnimationFrames;
        p.setPen(QPen(kLight, 2));
        for (qreal top : {44.0, 140.0})
            p.drawLine(QPointF(x, top + 4), QPointF(x, top + 52));
    }
    return img;
}

QImage Collapsed()
{
    QImage img = Panel(560, 220);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    Timeline(p, QRectF(24, 28, 512, 56), {{0.25, true}, {0.2, false}, {0.3, true}, {0.1, false}, {0.15, true}});
    // The arrow down to the same timeline with the cut-out intervals folded away.
    p.setPen(QPen(kLight, 2));
    p.drawLine(QPointF(280, 96), QPointF(280, 124));
    p.drawLine(QPointF(272, 116), QPointF(280, 126));
    p.drawLine(QPointF(288, 116), QPointF(280, 126));
    // The kept parts above add up to 0.7 and are stretched here to the full width: 0.25 / 0.7 is
    // about 0.36. Changing the upper list means working these out again.
    Timeline(p, QRectF(24, 138, 512, 56), {{0.36, true}, {0.42, true}, {0.22, true}});
    return img;
}

QImage Sync()
{
    QImage img = Panel(560, 220);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor tints[] = {QColor(0x4E, 0x8C, 0x5A), QColor(0x9A, 0x6A, 0x3C), QColor(0x3C, 0x6E, 0xA8)};
    for (int i = 0; i < 3; ++i)
        Thumb(p, QRectF(60 + i * 160, 20, 120, 80), tints[i]);
    const QRectF area(24, 142, 512, 56);
    Timeline(p, area, {{0.34, true}, {0.33, true}, {0.33, true}});
    // Each file drops onto its own stretch of the timeline.
    p.setPen(QPen(kMarker, 2, Qt::DashLine));
    for (int i = 0; i < 3; ++i) {
        const qreal from = 60 + i * 160 + 60;
        // Aims near the middle of stretch i: fractions 0.17, 0.505 and 0.84 of the track, or x of
        // about 114, 283 and 451. They go with the three parts listed above.
        const qreal to = area.left() + 4 + (area.width() - 8) * (0.17 + 0.335 * i);
        p.drawLine(QPointF(from, 104), QPointF(to, area.top() + 12));
    }
    return img;
}

QImage FrameBackground()
{
    QImage img = Canvas(700, 500, kPanel);
    QPainter p(&img);
    p.fillRect(QRect(0, 446, 700, 54), kBand);
    // Painted over the band's first row as a separating line, so it must follow the band.
    p.fillRect(QRect(0, 446, 700, 1), QColor(0x5A, 0x5A, 0x5A));
    return img;
}

} // namespace

std::vector<BitmapDrawing> TutorialBitmapDrawings()
{
    return {
        {IDB_TUTORIAL_COUNTER_RULE, 24, [] { return Rule(false); }},
        {IDB_TUTORIAL_RULE, 24, [] { return Rule(true); }},
        {IDB_TUTORIAL_CHECK_BAND, 24, [] { return CheckBand(); }},
        {IDB_TUTORIAL_SYNC, 24, [] { return Sync(); }},
        {IDB_TUTORIAL_COLLAPSED, 24, [] { return Collapsed(); }},
        {IDB_TUTORIAL_MEDIALIB, 24, [] { return MediaLibrary(); }},
        {IDB_TUTORIAL_MODES, 24, [] { return Modes(); }},
        {IDB_TUTORIAL_BACKGROUND, 24, [] { return FrameBackground(); }},
    };
}

// Paints the whole set anew on each call. Sixteen images of 560 by 220 at four bytes a pixel take
// nearly 8 MB, so a caller should keep the result and not ask again for every frame.
std::vector<QImage> TutorialAnimationFrames(UINT id)
{
    if (id != IDB_TUTORIAL_MEDIALIB && id != IDB_TUTORIAL_MODES)
        return {};
    std::vector<QImage> frames;
    for (int step = 0; step < kAnimationFrames; ++step)
        frames.push_back(id == IDB_TUTORIAL_MEDIALIB ? MediaLibrary(step) : Modes(step));
    return frames;
}
