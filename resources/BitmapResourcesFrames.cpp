/*
 * Paints the slider, tab and page button images in memory with QPainter. FrameBitmapDrawings ties
 * each resource number to a bit depth and a lambda; nothing is painted until a lambda runs, and
 * each run makes a new image. Thumbs and tab strips hold four frames side by side, frame s
 * starting at s times the frame width. The thumbs are ARGB32 and listed with 32 bits because their
 * corners are transparent; the opaque images are RGB32 and listed with 24.
 */
#include "BitmapResourcesFrames.h"
#include "Palette.h"

#include <QPainter>
#include <QRadialGradient>

namespace {

const QColor kGroove(0x1A, 0x1A, 0x1A);
const QColor kGrooveEdge(0x5A, 0x5A, 0x5A);
const QColor kFill(0x34, 0x5E, 0xBE);
const QColor kFillLight(0x5B, 0x88, 0xE6);

// Channel: left cap, filled track, empty track, right cap; a groove across the middle.
QImage SliderChannel(int h)
{
    // With caps of 4 and tracks of 2 the image is 12 pixels wide: columns 0-3 left cap, 4-5
    // filled, 6-7 empty, 8-11 right cap. Code that cuts it by the header's constants depends on
    // this order.
    const int cap = kSliderCapWidth;
    const int track = kSliderTrackWidth;
    QImage img(cap * 2 + track * 2, h, QImage::Format_RGB32);
    img.fill(kWindow);
    QPainter p(&img);
    const int g = 4;
    // Integer halving centres the four-pixel groove: h = 20 starts it at row 8, h = 14 at row 5.
    const int top = (h - g) / 2;
    auto groove = [&](int x, int w, const QColor& fill, const QColor& light) {
        p.fillRect(x, top, w, 1, light);
        p.fillRect(x, top + 1, w, g - 2, fill);
        p.fillRect(x, top + g - 1, w, 1, kGrooveEdge.darker(150));
    };
    // Left cap: the filled groove with a rounded start.
    groove(1, cap - 1, kFill, kFillLight);
    // Column 0 gets the two middle rows alone, so its upper and lower pixels keep the window
    // colour and the end looks rounded. The last column does the same for the right cap.
    p.fillRect(0, top + 1, 1, g - 2, kFill);
    groove(cap, track, kFill, kFillLight);
    groove(cap + track, track, kGroove, kGrooveEdge);
    groove(cap + 2 * track, cap - 1, kGroove, kGrooveEdge);
    p.fillRect(cap * 2 + track * 2 - 1, top + 1, 1, g - 2, kGroove);
    return img;
}

// Thumb: four round knobs (normal, pressed, hover, disabled) with alpha.
QImage SliderThumb(int d)
{
    QImage img(d * 4, d, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before anything is blended onto it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor faces[4] = {QColor(0xE6, 0xE6, 0xE6), QColor(0x8B, 0xB0, 0xE5), Qt::white, QColor(0x64, 0x64, 0x64)};
    for (int s = 0; s < 4; ++s) {
        // The inset keeps the outline within its own frame: for d = 14, frame 1 covers 14 to 28
        // and its circle 15 to 27, plus half a pixel of pen.
        const QRectF r(s * d + 1, 1, d - 2, d - 2);
        QRadialGradient g(r.center() - QPointF(d * 0.15, d * 0.15), d * 0.6);
        g.setColorAt(0, faces[s].lighter(110));
        g.setColorAt(1, faces[s].darker(135));
        p.setPen(QPen(QColor(0x12, 0x12, 0x12, 200), 1));
        p.setBrush(g);
        p.drawEllipse(r);
        if (s != 3) {
            p.setPen(Qt::NoPen);
            p.setBrush(s == 1 ? kFill : QColor(0x46, 0x46, 0x46));
            p.drawEllipse(r.center(), d * 0.12, d * 0.12);
        }
    }
    return img;
}

// A tab or page button: four frames with an icon square at the left for the caption margin.
QImage IconTabStrip(int fw, int fh, const QColor& icon, bool roundIcon, bool withIcon = true)
{
    QImage img(fw * 4, fh, QImage::Format_RGB32);
    img.fill(QColor(0x26, 0x26, 0x26));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor fills[4] = {QColor(0x3A, 0x3A, 0x3A), kWindow, QColor(0x4D, 0x4D, 0x4D), QColor(0x2E, 0x2E, 0x2E)};
    for (int s = 0; s < 4; ++s) {
        // Half-pixel offsets put the one-pixel pen exactly on a pixel row or column, so
        // antialiasing does not smear the border.
        const QRectF r(s * fw + 0.5, 0.5, fw - 1, fh - 1);
        p.setPen(QPen(QColor(0x46, 0x46, 0x46), 1));
        p.setBrush(fills[s]);
        p.drawRect(r);
        if (s == 1)
            p.fillRect(QRectF(s * fw + 1, fh - 3, fw - 2, 2), kFill);
        if (!withIcon)
            continue;
        const qreal side = fh * 0.45;
        const QRectF mark(s * fw + 10, (fh - side) / 2, side, side);
        p.setPen(Qt::NoPen);
        p.setBrush(s == 3 ? QColor(0x64, 0x64, 0x64) : icon);
        if (roundIcon)
            p.drawEllipse(mark);
        else
            p.drawRoundedRect(mark, 2, 2);
    }
    return img;
}

} // namespace

std::vector<BitmapDrawing> FrameBitmapDrawings()
{
    return {
        {IDB_VOLUME_CHANNEL, 24, [] { return SliderChannel(kSliderChannelHeight); }},
        {IDB_VOLUME_THUMB, 32, [] { return SliderThumb(14); }},
        {IDB_STEP_CHANNEL, 24, [] { return SliderChannel(kSliderChannelHeight); }},
        {IDB_STEP_THUMB, 32, [] { return SliderThumb(14); }},
        {IDB_SEEK_CHANNEL, 24, [] { return SliderChannel(kSeekChannelHeight); }},
        {IDB_SEEK_THUMB, 32, [] { return SliderThumb(12); }},
        {IDB_SEEK_EXTRA, 32, [] { return SliderThumb(12); }},
        {IDB_MAP_TAB_ROAD, 24, [] { return IconTabStrip(110, 26, QColor(0xFB, 0xA4, 0x32), false); }},
        {IDB_MAP_TAB_SATELLITE, 24, [] { return IconTabStrip(110, 26, QColor(0x5B, 0x88, 0xE6), true); }},
        {IDB_PREFERENCE_PAGE, 24, [] { return IconTabStrip(180, 32, kCaption, false, false); }},
    };
}
