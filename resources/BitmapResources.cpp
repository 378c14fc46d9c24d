/*
 * Draws the interface's bitmaps in code and hands them out by numeric id. A table pairs each id
 * with a colour depth and a draw function; built-in entries go in first, then the frame, edit and
 * tutorial drawings, and the first holder of an id keeps it. LoadBitmapResource runs the function
 * on first request, converts the picture to the entry's depth and caches it, with one mutex
 * guarding table and cache. The plate buttons share ButtonStrip, which lays four state frames side
 * by side and calls a glyph callback for each. RegisterBitmapResource can add ids at run time but
 * cannot replace one.
 */
#include "BitmapResources.h"

#include "BitmapResourcesEdits.h"
#include "BitmapResourcesFrames.h"
#include "BitmapResourcesMenu.h"
#include "BitmapResourcesTutorial.h"
#include "Palette.h"

#include <QFont>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <functional>
#include <map>

namespace {

// The dark interface's other colours (COLORREF 0x00BBGGRR written here as RGB).
const QColor kFrame(0x80, 0x80, 0x80);      // 0x808080 frames, disabled captions
const QColor kEditor(0x1A, 0x1A, 0x1A);     // 0x1A1A1A value editors
const QColor kAccent(0x34, 0x5E, 0xBE);     // 0xBE5E34 selection blue
const QColor kAccentLight(0x8B, 0xB0, 0xE5); // 0xE5B08B
const QColor kOrange(0xFB, 0xA4, 0x32);     // 0x32A4FB
const QColor kMagenta(0xFF, 0x00, 0xFF);

// The values are the frame positions in every four-frame strip, and they also index the colour
// arrays in the strip functions. Pressed comes before Hover, so changing the order means changing
// those arrays too.
enum State { Normal = 0, Pressed = 1, Hover = 2, Disabled = 3 };

// Colours of one plate in one state. The glyph colour is not used by Plate itself; it is meant for
// the callback that draws on top.
struct PlateColors {
    QColor top, bottom, border, glyph;
};

// The pressed plate runs from dark to lighter (0x2B to 0x35), while normal and hover run from
// light to darker (0x52 to 0x46 in the normal state). This reversal is what makes it look pushed
// in.
PlateColors NeutralPlate(State s)
{
    switch (s) {
    case Pressed: return {QColor(0x2B, 0x2B, 0x2B), QColor(0x35, 0x35, 0x35), QColor(0x6E, 0x6E, 0x6E), kCaption};
    case Hover: return {QColor(0x62, 0x62, 0x62), QColor(0x54, 0x54, 0x54), QColor(0x8C, 0x8C, 0x8C), Qt::white};
    case Disabled: return {QColor(0x3B, 0x3B, 0x3B), QColor(0x38, 0x38, 0x38), QColor(0x44, 0x44, 0x44), QColor(0x64, 0x64, 0x64)};
    default: return {QColor(0x52, 0x52, 0x52), QColor(0x46, 0x46, 0x46), QColor(0x5E, 0x5E, 0x5E), kCaption};
    }
}

// The blue counterpart of NeutralPlate, with the same reversed gradient when pressed. The disabled
// state uses the same grey glyph as the neutral plate, so both fade alike.
PlateColors AccentPlate(State s)
{
    switch (s) {
    case Pressed: return {QColor(0x26, 0x47, 0x94), QColor(0x2C, 0x51, 0xA6), QColor(0x22, 0x3E, 0x80), kCaption};
    case Hover: return {QColor(0x52, 0x80, 0xE2), QColor(0x40, 0x6D, 0xD0), QColor(0x6A, 0x94, 0xEC), Qt::white};
    case Disabled: return {QColor(0x34, 0x3C, 0x50), QColor(0x30, 0x37, 0x49), QColor(0x3C, 0x44, 0x58), QColor(0x64, 0x64, 0x64)};
    default: return {QColor(0x42, 0x6E, 0xD0), kAccent, QColor(0x4E, 0x7C, 0xDC), kCaption};
    }
}

// RGB32 takes 32 bits per pixel but has no alpha. The fill is required, because a new QImage holds
// undefined pixels.
QImage Opaque(int w, int h, const QColor& fill)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// For pictures that must keep alpha. Clearing is needed here too, since painting blends with
// whatever is already in the image.
QImage Transparent(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// Fills r with a vertical gradient and a one-pixel outline. The painter is left with antialiasing
// on and with this pen and brush, so whatever is drawn next has to set its own.
void Plate(QPainter& p, const QRectF& r, const PlateColors& c, qreal radius)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.top);
    g.setColorAt(1, c.bottom);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(c.border, 1));
    p.setBrush(g);
    // A one-pixel pen is centred on its path. Moving the path in by half a pixel makes the outline
    // cover whole pixels: for a rectangle from 0 to 20 it runs from 0.5 to 19.5 and stays sharp.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

enum class Dir { Up, Down, Left, Right };

// Draws a filled triangle centred on c. The size is the length of its base, and the height is half
// of that: size 8 pointing up gives a base from x - 4 to x + 4 and a height from y - 2 to y + 2.
// Pen and brush stay changed afterwards.
void Arrow(QPainter& p, QPointF c, Dir d, qreal size, const QColor& color)
{
    QPolygonF tri;
    const qreal s = size / 2;
    switch (d) {
    case Dir::Up: tri << QPointF(c.x() - s, c.y() + s / 2) << QPointF(c.x() + s, c.y() + s / 2) << QPointF(c.x(), c.y() - s / 2); break;
    case Dir::Down: tri << QPointF(c.x() - s, c.y() - s / 2) << QPointF(c.x() + s, c.y() - s / 2) << QPointF(c.x(), c.y() + s / 2); break;
    case Dir::Left: tri << QPointF(c.x() + s / 2, c.y() - s) << QPointF(c.x() + s / 2, c.y() + s) << QPointF(c.x() - s / 2, c.y()); break;
    case Dir::Right: tri << QPointF(c.x() - s / 2, c.y() - s) << QPointF(c.x() - s / 2, c.y() + s) << QPointF(c.x() + s / 2, c.y()); break;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(tri);
}

using Glyph = std::function<void(QPainter&, const QRectF&, const PlateColors&)>;

// A strip of four frames (normal, pressed, hover, disabled) of a plate button on the window
// colour, with an optional glyph drawn on each.
QImage ButtonStrip(int fw, int fh, bool accent, qreal radius, const Glyph& glyph = {}, const QColor& bg = kWindow)
{
    // The width given is that of one frame. With 120 by 34 the image is 480 by 34, and the hover
    // frame starts at x = 240.
    QImage img = Opaque(fw * 4, fh, bg);
    QPainter p(&img);
    for (int s = 0; s < 4; ++s) {
        const PlateColors c = accent ? AccentPlate(State(s)) : NeutralPlate(State(s));
        const QRectF r(s * fw, 0, fw, fh);
        // The plate is inset by one pixel so that the background shows around it. The glyph
        // callback still receives the whole frame, so glyph positions are measured from the
        // frame's edge and not from the plate's.
        Plate(p, r.adjusted(1, 1, -1, -1), c, radius);
        // An empty std::function must not be called; the plain buttons pass none.
        if (glyph)
            glyph(p, r, c);
    }
    return img;
}

// Project tab: idle 0x464646, active (pressed) 0x313131 with an accent line, hover 0x808080.
QImage TabStrip(int fw, int fh)
{
    QImage img = Opaque(fw * 4, fh, QColor(0x26, 0x26, 0x26));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Indexed by State, so the second entry is the pressed, active tab and the third is hover.
    const QColor fills[4] = {kBand, kWindow, kFrame, QColor(0x3A, 0x3A, 0x3A)};
    for (int s = 0; s < 4; ++s) {
        // One pixel is left free on each side and two above, but none below, so the tab stands on
        // the lower edge of the strip.
        const QRectF r(s * fw + 1, 2, fw - 2, fh - 2);
        QPainterPath path;
        // Goes up the left side, rounds both top corners over 4 pixels and comes down the right
        // side. The lower corners stay square.
        path.moveTo(r.bottomLeft());
        path.lineTo(r.left(), r.top() + 4);
        path.quadTo(r.topLeft(), QPointF(r.left() + 4, r.top()));
        path.lineTo(r.right() - 4, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 4));
        path.lineTo(r.bottomRight());
        path.closeSubpath();
        p.setPen(QPen(s == Pressed ? QColor(0x5A, 0x5A, 0x5A) : QColor(0x52, 0x52, 0x52), 1));
        p.setBrush(fills[s]);
        p.drawPath(path);
        // The accent line is 2 pixels high and stops 3 pixels short of either side, which keeps it
        // away from the rounded corners.
        if (s == Pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            p.drawRect(QRectF(r.left() + 3, r.top(), r.width() - 6, 2));
        }
    }
    return img;
}

// The small close button of a project tab: 32-bit, an "x" on a round plate that shows only
// when hovered or pressed; blended over the tab's colour.
QImage CloseStrip(int f)
{
    // Needs the transparent base and a 32-bit table entry: with a 24-bit entry LoadBitmapResource
    // would convert the picture to a format without alpha.
    QImage img = Transparent(f * 4, f);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Normal and disabled have a fully transparent plate, so only the cross is visible there. The
    // fourth number of the other two is alpha, which lets some of the tab's colour through.
    const QColor plate[4] = {Qt::transparent, QColor(0x1E, 0x1E, 0x1E, 220), QColor(0x5C, 0x5C, 0x5C, 230), Qt::transparent};
    const QColor cross[4] = {QColor(0xC8, 0xC8, 0xC8), Qt::white, Qt::white, QColor(0x70, 0x70, 0x70)};
    for (int s = 0; s < 4; ++s) {
        const QRectF r(s * f, 0, f, f);
        p.setPen(Qt::NoPen);
        p.setBrush(plate[s]);
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(cross[s], 1.6, Qt::SolidLine, Qt::RoundCap));
        // The cross keeps 32 percent of the frame free on every side: for a frame of 14 that is
        // 4.48, and the strokes run from 4.48 to 9.52.
        const qreal m = f * 0.32;
        p.drawLine(QPointF(r.left() + m, r.top() + m), QPointF(r.right() - m, r.bottom() - m));
        p.drawLine(QPointF(r.right() - m, r.top() + m), QPointF(r.left() + m, r.bottom() - m));
    }
    return img;
}

// Check boxes and radio buttons: two rows of four frames, unchecked above, checked below.
QImage CheckStrip(int fw, int fh, bool radio, const QColor& bg)
{
    // The height is doubled for the second row, so a checked frame lies fh pixels below its
    // unchecked twin in the same column.
    QImage img = Opaque(fw * 4, fh * 2, bg);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The box is square whatever the frame's shape and leaves at least 3 pixels around it: a 20 by
    // 20 frame gets a box of 14 starting at 3, 3.
    const int box = std::min(fw, fh) - 6;
    for (int row = 0; row < 2; ++row) {
        for (int s = 0; s < 4; ++s) {
            const QRectF r(s * fw + (fw - box) / 2.0, row * fh + (fh - box) / 2.0, box, box);
            QColor border = s == Hover ? kAccentLight : s == Disabled ? QColor(0x50, 0x50, 0x50) : QColor(0x9A, 0x9A, 0x9A);
            QColor fill = s == Pressed ? QColor(0x10, 0x10, 0x10) : s == Disabled ? QColor(0x2E, 0x2E, 0x2E) : kEditor;
            // A checked box replaces both colours chosen above. A disabled one keeps its greys, so
            // there only the mark tells checked from unchecked.
            if (row == 1 && s != Disabled) {
                fill = s == Pressed ? QColor(0x2A, 0x4E, 0x9E) : s == Hover ? QColor(0x4A, 0x78, 0xDA) : kAccent;
                border = fill.lighter(125);
            }
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            if (radio)
                p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
            else
                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
            if (row == 1) {
                const QColor mark = s == Disabled ? QColor(0x78, 0x78, 0x78) : Qt::white;
                if (radio) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(mark);
                    p.drawEllipse(r.center(), box * 0.2, box * 0.2);
                } else {
                    p.setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    p.setBrush(Qt::NoBrush);
                    QPolygonF tick;
                    // The tick's three corners are fractions of the box. With a box of 14 they lie
                    // about 3.1 across and 7.3 down, then 5.9 and 10.1, then 10.9 and 4.2.
                    tick << QPointF(r.left() + box * 0.22, r.top() + box * 0.52) << QPointF(r.left() + box * 0.42, r.top() + box * 0.72)
                         << QPointF(r.left() + box * 0.78, r.top() + box * 0.3);
                    p.drawPolyline(tick);
                }
            }
        }
    }
    return img;
}

// Thin grip of the pane splitters, drawn lying down; the first and last columns are the band
// the control stretches over its length.
QImage GripStrip(int fw, int fh, Dir dir)
{
    QImage img = Opaque(fw * 4, fh, QColor(0x26, 0x26, 0x26));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor pill[4] = {QColor(0x4A, 0x4A, 0x4A), QColor(0x2A, 0x4E, 0x9E), QColor(0x5E, 0x5E, 0x5E), QColor(0x36, 0x36, 0x36)};
    const QColor glyph[4] = {QColor(0xB4, 0xB4, 0xB4), Qt::white, Qt::white, QColor(0x5A, 0x5A, 0x5A)};
    for (int s = 0; s < 4; ++s) {
        const QRectF r(s * fw, 0, fw, fh);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3A, 0x3A, 0x3A));
        // The line runs over the full frame width, beyond the pill, so the outer columns hold
        // nothing but background and line and look right when stretched.
        p.drawRect(QRectF(r.left(), r.center().y() - 0.5, fw, 1));
        p.setBrush(pill[s]);
        // The pill starts 2 pixels in from each end, which keeps its fill out of the band columns.
        // The radius of half the height makes the ends round.
        p.drawRoundedRect(r.adjusted(2, 0.5, -2, -0.5), fh / 2.0, fh / 2.0);
        // The arrow is sized from the height, so an 8-pixel grip gets a base of 5 and stays inside
        // the pill.
        Arrow(p, r.center(), dir, fh - 3, glyph[s]);
    }
    return img;
}

// A bar piece strip: columns 0-1 left end, 2-4 empty track, 5-7 filled track, 8-9 right end.
QImage ProgressStrip(int h)
{
    // The ten columns are pieces and not states. Their positions are fixed, so code that draws a
    // bar from this strip depends on this layout.
    QImage img = Opaque(10, h, kEditor);
    QPainter p(&img);
    const QColor edge(0x5A, 0x5A, 0x5A);
    p.fillRect(0, 0, 1, h, edge);
    p.fillRect(1, 0, 1, h, QColor(0x24, 0x24, 0x24));
    p.fillRect(9, 0, 1, h, edge);
    p.fillRect(8, 0, 1, h, QColor(0x24, 0x24, 0x24));
    // Comes after the end columns so that the first and last row have the edge colour all the way,
    // corners included.
    for (int x = 0; x < 10; ++x) {
        p.fillRect(x, 0, 1, 1, edge);
        p.fillRect(x, h - 1, 1, 1, edge);
    }
    // The fills cover rows 1 to h - 2 and leave the edge rows alone.
    for (int x = 2; x < 5; ++x)
        p.fillRect(x, 1, 1, h - 2, QColor(0x1E, 0x1E, 0x1E));
    for (int x = 5; x < 8; ++x) {
        QLinearGradient g(0, 1, 0, h - 1);
        g.setColorAt(0, QColor(0x5B, 0x88, 0xE6));
        g.setColorAt(1, QColor(0x2C, 0x51, 0xA6));
        p.fillRect(QRectF(x, 1, 1, h - 2), g);
    }
    // A darker seam every third column gives the filled bar its segments.
    p.fillRect(7, 1, 1, h - 2, QColor(0x28, 0x48, 0x92));
    return img;
}

// Scroll bar skin: 9 columns x 3 rows of square cells (normal, hover, pressed).
QImage ScrollStrip(int t)
{
    // Columns 0 and 1 are the up and down arrows, 2 the thumb of a vertical bar and 3 its track; 4
    // to 7 repeat this for a horizontal bar with left and right arrows; 8 is a plain cell in the
    // window colour. Rows run normal, hover, pressed, which is not the order of State.
    QImage img = Opaque(t * 9, t * 3, QColor(0x24, 0x24, 0x24));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor thumb[3] = {QColor(0x5A, 0x5A, 0x5A), QColor(0x72, 0x72, 0x72), kAccent};
    const QColor arrow[3] = {QColor(0x9A, 0x9A, 0x9A), Qt::white, kAccentLight};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 9; ++col) {
            const QRectF r(col * t, row * t, t, t);
            switch (col) {
            case 0: Arrow(p, r.center(), Dir::Up, t * 0.5, arrow[row]); break;
            case 1: Arrow(p, r.center(), Dir::Down, t * 0.5, arrow[row]); break;
            case 4: Arrow(p, r.center(), Dir::Left, t * 0.5, arrow[row]); break;
            case 5: Arrow(p, r.center(), Dir::Right, t * 0.5, arrow[row]); break;
            case 2:
            case 6: {
                // Rounded ends in the outer 3 pixels, a flat band between, grip lines in the middle.
                p.setPen(Qt::NoPen);
                p.setBrush(thumb[row]);
                // The vertical thumb is narrowed at the sides and the horizontal one above and
                // below, each by 3 pixels. Lengthwise both fill the cell completely, so there is
                // no gap at its ends.
                const QRectF body = col == 2 ? r.adjusted(3, 0, -3, 0) : r.adjusted(0, 3, 0, -3);
                p.drawRoundedRect(body, 3, 3);
                p.setPen(QPen(thumb[row].lighter(140), 1));
                // Three lines across the direction of travel, 2.5 pixels apart around the centre:
                // in a 16-pixel cell at 5.5, 8 and 10.5.
                for (int i = -1; i <= 1; ++i) {
                    if (col == 2)
                        p.drawLine(QPointF(r.left() + 5, r.center().y() + i * 2.5), QPointF(r.right() - 5, r.center().y() + i * 2.5));
                    else
                        p.drawLine(QPointF(r.center().x() + i * 2.5, r.top() + 5), QPointF(r.center().x() + i * 2.5, r.bottom() - 5));
                }
                break;
            }
            // The track does not react to the mouse, so all three rows hold the same colour.
            case 3:
            case 7:
                p.fillRect(r, QColor(0x26, 0x26, 0x26));
                break;
            case 8:
                p.fillRect(r, kWindow);
                break;
            }
        }
    }
    return img;
}

// The menu icon strip: icons of 21 x 20 on magenta, which the menus treat as transparent.
QImage MenuIcons()
{
    // The icon index is also the cell's position, so icon i starts at i times kMenuIconWidth. Any
    // pixel left untouched stays magenta.
    QImage img = Opaque(kMenuIconWidth * kMenuIconCount, kMenuIconHeight, kMagenta);
    QPainter p(&img);
    const QColor ink(0xE6, 0xE6, 0xE6);
    const QColor paper(0xF2, 0xF2, 0xF2);
    auto cell = [](int i) { return QRectF(i * kMenuIconWidth, 0, kMenuIconWidth, kMenuIconHeight); };
    // Draws an outlined rectangle and leaves its dark pen and its fill set, which is why the icons
    // below choose a new pen or brush before drawing other shapes.
    auto page = [&](const QRectF& r, const QColor& fill) {
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
        p.setBrush(fill);
        p.drawRect(r);
    };
    // Aliasing stays off: a blended edge would mix magenta into the icon.
    for (int i = 0; i < kMenuIconCount; ++i) {
        // Nothing clips the drawing to its cell. All coordinates have to stay within the 21 by 20
        // pixels, or the icon would spill into its neighbour.
        const QRectF r = cell(i);
        const qreal x = r.left();
        switch (i) {
        case kMenuIconCopy:
            page(QRectF(x + 3, 2, 10, 12), QColor(0xB8, 0xB8, 0xB8));
            page(QRectF(x + 8, 6, 10, 12), paper);
            break;
        case kMenuIconPaste:
            page(QRectF(x + 3, 3, 14, 15), QColor(0xC8, 0x96, 0x50));
            page(QRectF(x + 7, 1, 6, 4), QColor(0x90, 0x90, 0x90));
            page(QRectF(x + 8, 8, 10, 11), paper);
            break;
        case kMenuIconDelete:
            page(QRectF(x + 3, 3, 12, 14), paper);
            p.setPen(QPen(QColor(0xE0, 0x40, 0x40), 2));
            p.drawLine(QPointF(x + 10, 9), QPointF(x + 18, 17));
            p.drawLine(QPointF(x + 18, 9), QPointF(x + 10, 17));
            break;
        case kMenuIconOpenInApp:
            page(QRectF(x + 2, 3, 16, 14), QColor(0x26, 0x26, 0x26));
            p.setPen(Qt::NoPen);
            p.setBrush(kOrange);
            p.drawPolygon(QPolygonF{QPointF(x + 8, 6), QPointF(x + 8, 15), QPointF(x + 15, 10.5)});
            break;
        // Both browse icons share the folder; the plain browse icon gets a magnifier on top, a
        // ring with a slanted handle.
        case kMenuIconBrowse:
        case kMenuIconBrowseFolder:
            page(QRectF(x + 2, 5, 17, 12), QColor(0xE8, 0xBE, 0x5A));
            page(QRectF(x + 2, 3, 7, 3), QColor(0xD0, 0xA2, 0x40));
            if (i == kMenuIconBrowse) {
                p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
                p.drawLine(QPointF(x + 13, 13), QPointF(x + 18, 18));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(x + 8, 8, 6, 6));
            }
            break;
        case kMenuIconClearAllMarkers:
            // The timeline's own commands elsewhere in the strip are the frame's (DrawFrameMenuGlyph).
            for (int k = 0; k < 2; ++k)
                p.fillRect(QRectF(x + 4 + 7 * k, 3, 2, 14), ink);
            p.setPen(QPen(QColor(0xE0, 0x40, 0x40), 2));
            p.drawLine(QPointF(x + 9, 9), QPointF(x + 17, 17));
            p.drawLine(QPointF(x + 17, 9), QPointF(x + 9, 17));
            break;
        case kMenuIconRemoveFile:
            page(QRectF(x + 4, 5, 12, 13), QColor(0x90, 0x90, 0x90));
            p.fillRect(QRectF(x + 2, 3, 16, 2), ink);
            p.fillRect(QRectF(x + 8, 1, 4, 2), ink);
            break;
        // The frame's glyphs are tried first; a true result means the cell has been drawn and
        // needs no placeholder.
        default: {
            if (DrawFrameMenuGlyph(p, i, x))
                break;
            // Unassigned positions still hold a plain glyph, so a menu that uses one shows a
            // sensible mark rather than a hole.
            p.setPen(QPen(ink, 1));
            p.setBrush(QColor(0x46, 0x46, 0x46));
            p.drawRect(QRectF(x + 4, 4, 12, 12));
            p.setPen(QPen(kAccentLight, 1));
            p.drawLine(QPointF(x + 7, 8), QPointF(x + 13, 8));
            p.drawLine(QPointF(x + 7, 11), QPointF(x + 13, 11));
            break;
        }
        }
    }
    return img;
}

// A three-piece edit background: a left cap, a middle stretched under the text, a right cap.
QImage EditBackground(int left, int middle, int right, int h, bool arrowArea, bool enabled)
{
    // The three widths only add up to the picture's size; the code that uses the picture has to
    // cut it at the same columns.
    const int w = left + middle + right;
    QImage img = Opaque(w, h, kWindow);
    QPainter p(&img);
    const QColor fill = enabled ? kEditor : QColor(0x2A, 0x2A, 0x2A);
    const QColor border = enabled ? QColor(0x5A, 0x5A, 0x5A) : QColor(0x40, 0x40, 0x40);
    // The fill leaves out the top and bottom row, and the four edges are painted after it, so the
    // border is closed on all sides.
    p.fillRect(QRect(0, 1, w, h - 2), fill);
    p.fillRect(QRect(0, 0, w, 1), border);
    p.fillRect(QRect(0, h - 1, w, 1), border);
    p.fillRect(QRect(0, 0, 1, h), border);
    p.fillRect(QRect(w - 1, 0, 1, h), border);
    // A separator in the first column of the right cap. With widths 1, 78 and 30 the picture is
    // 109 wide, the separator is at x = 79 and the outer border at 0 and 108.
    if (arrowArea)
        p.fillRect(QRect(left + middle, 1, 1, h - 2), border);
    return img;
}

// A picture for the splash, the about box and the tutorial: a dark gradient with a film strip
// cut in two and an optional title.
QImage Picture(int w, int h, const QString& title, const QColor& accent)
{
    QImage img = Opaque(w, h, kWindow);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(0x3A, 0x3A, 0x3A));
    g.setColorAt(1, QColor(0x1E, 0x1E, 0x1E));
    p.fillRect(img.rect(), g);
    // The film strip takes 34 percent of the height but at most 60 pixels: 54 for a picture 159
    // high, 30.6 for one 90 high.
    const qreal sh = std::min(h * 0.34, 60.0);
    // Without a title the strip is centred vertically; with one it moves up to 18 percent of the
    // height to make room for the text below.
    const qreal sy = title.isEmpty() ? (h - sh) / 2 : h * 0.18;
    // The two pieces cover 8 to 46 and 54 to 92 percent of the width. The gap between them is
    // centred, and the orange cut line runs through its middle.
    for (int part = 0; part < 2; ++part) {
        const qreal x0 = part == 0 ? w * 0.08 : w * 0.54;
        const qreal x1 = part == 0 ? w * 0.46 : w * 0.92;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x14, 0x14, 0x14));
        p.drawRoundedRect(QRectF(x0, sy, x1 - x0, sh), 3, 3);
        p.setBrush(QColor(0x5A, 0x5A, 0x5A));
        // Holes 5 pixels wide at a pitch of 10. The condition tests the hole's right edge, so none
        // is cut off or sticks out at the end of a piece.
        for (qreal hx = x0 + 4; hx + 5 < x1; hx += 10) {
            p.drawRect(QRectF(hx, sy + 3, 5, sh * 0.12));
            p.drawRect(QRectF(hx, sy + sh - 3 - sh * 0.12, 5, sh * 0.12));
        }
        p.setBrush(part == 0 ? accent : accent.darker(140));
        p.drawRect(QRectF(x0 + 6, sy + sh * 0.25, x1 - x0 - 12, sh * 0.5));
    }
    p.setPen(QPen(kOrange, 2));
    p.drawLine(QPointF(w * 0.5, sy - 6), QPointF(w * 0.5, sy + sh + 6));
    if (!title.isEmpty()) {
        QFont f(QStringLiteral("Arial"));
        // A seventh of the height, held between 10 and 26 pixels: 159 gives 22. The lower limit
        // keeps small pictures readable and the size above zero, which QFont requires.
        f.setPixelSize(std::max(10, std::min(h / 7, 26)));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(kCaption);
        p.drawText(QRectF(0, sy + sh + 8, w, h - sy - sh - 8), Qt::AlignHCenter | Qt::AlignTop, title);
    }
    return img;
}

// Draws text instead of a shape on the plate. The letter size is 60 percent of the frame height
// rounded down, so a frame 28 high gets 16 pixels.
QImage CaptionGlyphButton(int fw, int fh, bool accent, const QString& glyph)
{
    return ButtonStrip(fw, fh, accent, 3, [glyph](QPainter& p, const QRectF& r, const PlateColors& c) {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(static_cast<int>(r.height() * 0.6));
        f.setBold(true);
        p.setFont(f);
        p.setPen(c.glyph);
        p.drawText(r, Qt::AlignCenter, glyph);
    });
}

QImage ArrowButton(int fw, int fh, Dir d, bool accent = false)
{
    // The arrow follows the shorter side of the frame, so it fits narrow and flat buttons alike:
    // 22 by 26 gives a base of about 9 pixels.
    return ButtonStrip(fw, fh, accent, 2, [d](QPainter& p, const QRectF& r, const PlateColors& c) {
        Arrow(p, r.center(), d, std::min(r.width(), r.height()) * 0.42, c.glyph);
    });
}

// The progress window's details button: the arrow in the 43 pixels left of its text points
// where the lines go.
QImage DetailsButton(int fw, int fh, Dir d)
{
    return ButtonStrip(fw, fh, false, 3, [d](QPainter& p, const QRectF& r, const PlateColors& c) {
        // Placed 22 pixels from the left, the middle of the 43 pixels kept free of text, whatever
        // the button's width.
        Arrow(p, QPointF(r.left() + 22, r.center().y()), d, r.height() * 0.32, c.glyph);
    });
}

// Combo-style button: a plate whose right end holds a drop arrow.
QImage ComboButton(int fw, int fh)
{
    return ButtonStrip(fw, fh, false, 2, [](QPainter& p, const QRectF& r, const PlateColors& c) {
        p.setPen(QPen(c.border, 1));
        // The arrow area is a square as wide as the frame is high. In a 248 by 30 frame the
        // divider is at 217.5 and the arrow's centre at 233.
        p.drawLine(QPointF(r.right() - r.height() - 0.5, r.top() + 4), QPointF(r.right() - r.height() - 0.5, r.bottom() - 4));
        Arrow(p, QPointF(r.right() - r.height() / 2.0, r.center().y()), Dir::Down, r.height() * 0.32, c.glyph);
    });
}


// Saves and restores the painter because the glyph functions mix filled and stroked parts: the
// lines and arcs drawn after a triangle still need the pen that DrawGlyph set.
void FillTriangle(QPainter& p, const QColor& c, QPointF a, QPointF b, QPointF d)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF{a, b, d});
    p.restore();
}

// The transport, marker and file glyphs; false for the others.
bool DrawMediaGlyph(QPainter& p, const QRectF& r, SkinGlyph glyph, const QColor& c)
{
    // All coordinates are fractions of r, so the glyphs scale with the button. Outlines use the
    // painter's current pen, set by DrawGlyph; tri and bar fill with c and leave that pen alone.
    auto tri = [&](QPointF a, QPointF b, QPointF d) { FillTriangle(p, c, a, b, d); };
    auto bar = [&](const QRectF& b) { p.fillRect(b, c); };
    const qreal l = r.left(), t = r.top(), w = r.width(), h = r.height();
    switch (glyph) {
    // Draws nothing but still returns true, so DrawGlyph does not go on to the second function.
    case SkinGlyph::None: break;
    case SkinGlyph::Play: tri({l + w * 0.2, t}, {l + w * 0.2, t + h}, {l + w, t + h / 2}); break;
    case SkinGlyph::Pause: bar(QRectF(l + w * 0.15, t, w * 0.25, h)); bar(QRectF(l + w * 0.6, t, w * 0.25, h)); break;
    case SkinGlyph::Stop: bar(QRectF(l + w * 0.1, t + h * 0.1, w * 0.8, h * 0.8)); break;
    case SkinGlyph::PreviousFrame:
        bar(QRectF(l, t, w * 0.18, h));
        tri({l + w, t}, {l + w, t + h}, {l + w * 0.25, t + h / 2});
        break;
    case SkinGlyph::NextFrame:
        bar(QRectF(l + w * 0.82, t, w * 0.18, h));
        tri({l, t}, {l, t + h}, {l + w * 0.75, t + h / 2});
        break;
    case SkinGlyph::MarkerIn:
        p.drawPolyline(QPolygonF{{l + w * 0.7, t}, {l + w * 0.3, t}, {l + w * 0.3, t + h}, {l + w * 0.7, t + h}});
        break;
    case SkinGlyph::MarkerOut:
        p.drawPolyline(QPolygonF{{l + w * 0.3, t}, {l + w * 0.7, t}, {l + w * 0.7, t + h}, {l + w * 0.3, t + h}});
        break;
    case SkinGlyph::Cut:
        p.drawEllipse(QRectF(l, t + h * 0.65, w * 0.35, h * 0.35));
        p.drawEllipse(QRectF(l + w * 0.65, t + h * 0.65, w * 0.35, h * 0.35));
        p.drawLine(QPointF(l + w * 0.3, t + h * 0.7), QPointF(l + w * 0.8, t));
        p.drawLine(QPointF(l + w * 0.7, t + h * 0.7), QPointF(l + w * 0.2, t));
        break;
    case SkinGlyph::Save:
        p.drawRect(r);
        bar(QRectF(l + w * 0.25, t, w * 0.5, h * 0.35));
        bar(QRectF(l + w * 0.2, t + h * 0.6, w * 0.6, h * 0.4));
        break;
    // Both share the folder outline; Open adds a triangle pointing up inside it.
    case SkinGlyph::Open:
    case SkinGlyph::Folder:
        p.drawPolyline(QPolygonF{{l, t + h}, {l, t + h * 0.1}, {l + w * 0.4, t + h * 0.1}, {l + w * 0.5, t + h * 0.25},
            {l + w, t + h * 0.25}, {l + w, t + h}, {l, t + h}});
        if (glyph == SkinGlyph::Open)
            tri({l + w * 0.5, t + h * 0.4}, {l + w * 0.25, t + h * 0.75}, {l + w * 0.75, t + h * 0.75});
        break;
    // Tells DrawGlyph to pass the glyph on to DrawToolGlyph. A new glyph must have a case in one
    // of the two, or it stays blank.
    default: return false;
    }
    return true;
}

// The view, sound and window glyphs.
void DrawToolGlyph(QPainter& p, const QRectF& r, SkinGlyph glyph, const QColor& c)
{
    auto tri = [&](QPointF a, QPointF b, QPointF d) { FillTriangle(p, c, a, b, d); };
    auto bar = [&](const QRectF& b) { p.fillRect(b, c); };
    const qreal l = r.left(), t = r.top(), w = r.width(), h = r.height();
    switch (glyph) {
    // Both are a lens with a handle and a horizontal bar; only ZoomIn adds the vertical stroke
    // that makes it a plus.
    case SkinGlyph::ZoomIn:
    case SkinGlyph::ZoomOut:
        p.drawEllipse(QRectF(l, t, w * 0.7, h * 0.7));
        p.drawLine(QPointF(l + w * 0.62, t + h * 0.62), QPointF(l + w, t + h));
        p.drawLine(QPointF(l + w * 0.18, t + h * 0.35), QPointF(l + w * 0.52, t + h * 0.35));
        if (glyph == SkinGlyph::ZoomIn)
            p.drawLine(QPointF(l + w * 0.35, t + h * 0.18), QPointF(l + w * 0.35, t + h * 0.52));
        break;
    // Both start with the same speaker. Mute then gets the sound waves and Unmute the cross, not
    // the other way round.
    case SkinGlyph::Mute:
    case SkinGlyph::Unmute:
        tri({l, t + h * 0.35}, {l, t + h * 0.65}, {l + w * 0.2, t + h * 0.5});
        tri({l + w * 0.15, t + h * 0.35}, {l + w * 0.5, t}, {l + w * 0.5, t + h});
        bar(QRectF(l, t + h * 0.32, w * 0.22, h * 0.36));
        if (glyph == SkinGlyph::Mute) {
            // Qt counts arc angles in sixteenths of a degree, so this starts at -60 degrees and
            // spans 120, giving a wave that opens to the left, towards the speaker.
            p.drawArc(QRectF(l + w * 0.4, t + h * 0.2, w * 0.4, h * 0.6), -60 * 16, 120 * 16);
            p.drawArc(QRectF(l + w * 0.35, t, w * 0.65, h), -60 * 16, 120 * 16);
        } else {
            p.drawLine(QPointF(l + w * 0.65, t + h * 0.3), QPointF(l + w, t + h * 0.7));
            p.drawLine(QPointF(l + w, t + h * 0.3), QPointF(l + w * 0.65, t + h * 0.7));
        }
        break;
    case SkinGlyph::Screenshot:
        p.drawRoundedRect(QRectF(l, t + h * 0.2, w, h * 0.75), 2, 2);
        p.drawEllipse(QRectF(l + w * 0.3, t + h * 0.35, w * 0.4, h * 0.45));
        bar(QRectF(l + w * 0.3, t + h * 0.05, w * 0.3, h * 0.15));
        break;
    case SkinGlyph::FullScreen:
        // The two bits of i choose the corner: bit 0 the right side, bit 1 the bottom. The arm
        // lengths change sign with them so that they always point inward; for i = 3 the corner is
        // at the lower right, with arms going left and up.
        for (int i = 0; i < 4; ++i) {
            const qreal x = (i & 1) ? l + w : l;
            const qreal y = (i & 2) ? t + h : t;
            const qreal dx = (i & 1) ? -w * 0.35 : w * 0.35;
            const qreal dy = (i & 2) ? -h * 0.35 : h * 0.35;
            p.drawPolyline(QPolygonF{{x + dx, y}, {x, y}, {x, y + dy}});
        }
        break;
    case SkinGlyph::Plus:
        p.drawLine(QPointF(l + w / 2, t), QPointF(l + w / 2, t + h));
        p.drawLine(QPointF(l, t + h / 2), QPointF(l + w, t + h / 2));
        break;
    case SkinGlyph::Minus: p.drawLine(QPointF(l, t + h / 2), QPointF(l + w, t + h / 2)); break;
    case SkinGlyph::Close:
        p.drawLine(QPointF(l + w * 0.15, t + h * 0.15), QPointF(l + w * 0.85, t + h * 0.85));
        p.drawLine(QPointF(l + w * 0.85, t + h * 0.15), QPointF(l + w * 0.15, t + h * 0.85));
        break;
    // DrawGlyph passes a square, so the width alone is enough as the arrow's size.
    case SkinGlyph::ArrowUp: Arrow(p, r.center(), Dir::Up, w, c); break;
    case SkinGlyph::ArrowDown: Arrow(p, r.center(), Dir::Down, w, c); break;
    case SkinGlyph::ArrowLeft: Arrow(p, r.center(), Dir::Left, w, c); break;
    case SkinGlyph::ArrowRight: Arrow(p, r.center(), Dir::Right, w, c); break;
    default: break;
    }
}

// Centres a square of half the shorter side in the cell: a 20 by 22 frame gives 10 pixels at 5, 6.
// The pen is an eighth of that but at least 1.5, so small glyphs keep visible lines. The painter
// is restored because ButtonStrip goes on using it for the next frame.
void DrawGlyph(QPainter& p, const QRectF& cell, SkinGlyph glyph, const QColor& c)
{
    const qreal s = std::min(cell.width(), cell.height()) * 0.5;
    const QRectF r(cell.center().x() - s / 2, cell.center().y() - s / 2, s, s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPen pen(c, std::max<qreal>(1.5, s / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (!DrawMediaGlyph(p, r, glyph, c))
        DrawToolGlyph(p, r, glyph, c);
    p.restore();
}

} // namespace

namespace {

// How one bitmap is made. The depth is 32 when the picture's alpha has to be kept and 24
// otherwise; the function is called only when the id is first loaded.
struct Entry {
    int bitsPixel;
    std::function<QImage()> draw;
};

// Building this map draws nothing, as each lambda waits for its first load. The sizes given to the
// button functions are those of one frame, so the finished bitmap is four times as wide. Every id
// may appear only once here.
std::map<UINT, Entry> BuiltIn()
{
    return {
        {IDB_SPLASH, {24, [] { return Picture(425, 159, QStringLiteral("Lumett Ruruz Ovidezuv"), kAccent); }}},
        {IDB_PROGRESS, {24, [] { return ProgressStrip(12); }}},
        // Split-value editor backgrounds: 1 + 78 + 30 columns (selected, normal; hovered: 219).
        {471, {24, [] { return EditBackground(1, 78, 30, 26, true, true); }}},
        {472, {24, [] { return EditBackground(1, 78, 30, 26, true, false); }}},
        {IDB_MENU_ICONS, {24, [] { return MenuIcons(); }}},
        {374, {24, [] { return Picture(120, 90, QString(), kAccent); }}},
        {IDB_RADIO, {24, [] { return CheckStrip(20, 20, true, kWindow); }}},
        {IDB_CHECKBOX, {24, [] { return CheckStrip(20, 20, false, kBand); }}},
        // Coordinate field background: 34 + 1 + 34 columns.
        {440, {24, [] { return EditBackground(34, 1, 34, 34, false, true); }}},
        // Its compact form, and the altitude field's: one column each.
        {627, {24, [] { return EditBackground(1, 1, 1, 34, false, true); }}},
        {473, {24, [] { return ArrowButton(22, 26, Dir::Down); }}},
        {412, {24, [] { return DrawGlyphButtonStrip(20, 22, SkinGlyph::Close, false); }}},  // hot-key row button
        {582, {24, [] { return ComboButton(248, 30); }}},                                  // hot-key profile list
        {476, {24, [] { return ComboButton(58, 26); }}},
        {583, {24, [] { return ComboButton(322, 30); }}},                                  // output-mask box
        {584, {24, [] { return ButtonStrip(44, 26, false, 2); }}},
        {IDB_SCROLLBAR, {24, [] { return ScrollStrip(16); }}},
        {IDB_BUTTON_SECONDARY, {24, [] { return ButtonStrip(120, 34, false, 4); }}},
        {IDB_BUTTON_PRIMARY, {24, [] { return ButtonStrip(120, 34, true, 4); }}},
        {498, {24, [] { return DetailsButton(150, 34, Dir::Up); }}},    // progress details shown
        {499, {24, [] { return DetailsButton(150, 34, Dir::Down); }}},  // progress details collapsed
        {407, {24, [] { return ButtonStrip(180, 30, false, 4); }}},  // preferences: Import, Export, the pages' Reset
        {585, {24, [] { return ButtonStrip(120, 34, false, 4); }}},  // about box: three buttons fit 399 pixels
        {586, {24, [] { return ButtonStrip(150, 34, false, 4); }}},
        {588, {24, [] { return ComboButton(150, 34); }}},  // the update dialog's reminder, as high as its Close button
        {IDB_PROJECT_TAB, {24, [] { return TabStrip(160, 28); }}},
        {IDB_PROJECT_TAB_CLOSE, {32, [] { return CloseStrip(14); }}},
        {IDB_GRIP_UP, {24, [] { return GripStrip(40, 8, Dir::Up); }}},
        {IDB_GRIP_DOWN, {24, [] { return GripStrip(40, 8, Dir::Down); }}},
        {621, {24, [] { return CaptionGlyphButton(30, 28, false, QStringLiteral("+")); }}},
        {IDB_GRIP_LEFT, {24, [] { return GripStrip(40, 8, Dir::Left); }}},
        {IDB_GRIP_RIGHT, {24, [] { return GripStrip(40, 8, Dir::Right); }}},
    };
}

// Adds drawings without replacing anything: emplace ignores an id that is already in the map, and
// the same holds for a repeated id within the list.
std::map<UINT, Entry> WithDrawings(std::map<UINT, Entry> entries, const std::vector<BitmapDrawing>& drawings)
{
    for (const BitmapDrawing& d : drawings)
        entries.emplace(d.id, Entry{d.bitsPixel, d.draw});
    return entries;
}

// Entries are only ever added, never changed or removed, which is why a cached bitmap cannot
// become outdated and the cache needs no clearing. The innermost call runs first, so built-in
// entries win over frame drawings, those over edit drawings, and tutorial drawings come last.
struct Store {
    QMutex lock;                            // guards both maps
    std::map<UINT, Entry> entries = WithDrawings(
        WithDrawings(WithDrawings(BuiltIn(), FrameBitmapDrawings()), EditBitmapDrawings()), TutorialBitmapDrawings());
    std::map<UINT, BitmapResource> cache;   // drawn bitmaps
};

// Built on the first call, and only once even if several threads arrive together, as the language
// guarantees for a local static.
Store& TheStore()
{
    static Store store;
    return store;
}

} // namespace

// Returns false for an unknown id and for a drawing that produced no image; in both cases out is
// left untouched. A null out is allowed and serves to test an id, which also draws it into the
// cache.
bool LoadBitmapResource(UINT id, BitmapResource* out)
{
    Store& store = TheStore();
    QMutexLocker guard(&store.lock);
    auto cached = store.cache.find(id);
    if (cached == store.cache.end()) {
        const auto entry = store.entries.find(id);
        if (entry == store.entries.end())
            return false;
        BitmapResource res;
        res.bitsPixel = entry->second.bitsPixel;
        // The draw function runs while the lock is held, and QMutex is not recursive by default.
        // It must therefore not call LoadBitmapResource, BitmapResourceIds or
        // RegisterBitmapResource, or the thread would wait for itself. The conversion fixes the
        // pixel format by depth: ARGB32 for 32, RGB32 for 24, whatever the function returned.
        res.image = entry->second.draw().convertToFormat(res.bitsPixel == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // A failed drawing is not cached, so the next request for the id runs the function again.
        if (res.image.isNull())
            return false;
        cached = store.cache.emplace(id, std::move(res)).first;
    }
    if (out)
        *out = cached->second;
    return true;
}

// Ids come in ascending order, as the map is sorted, and include those that have been registered
// or never drawn. An id in this list can still fail to load if its function returns a null image.
std::vector<UINT> BitmapResourceIds()
{
    Store& store = TheStore();
    QMutexLocker guard(&store.lock);
    std::vector<UINT> ids;
    for (const auto& [id, entry] : store.entries)
        ids.push_back(id);
    return ids;
}

// Refuses an empty function, a depth other than 24 or 32, and an id that is already taken. The
// function is only stored here, so a drawing that yields no image shows up later, in
// LoadBitmapResource.
bool RegisterBitmapResource(UINT id, int bitsPixel, std::function<QImage()> draw)
{
    if (!draw || (bitsPixel != 24 && bitsPixel != 32))
        return false;
    Store& store = TheStore();
    QMutexLocker guard(&store.lock);
    return store.entries.emplace(id, Entry{bitsPixel, std::move(draw)}).second;
}

// Gives other code the plate buttons with a chosen glyph. The sizes are those of one frame, so 20
// by 22 returns an image of 80 by 22. A size of zero or less returns a null image, which
// LoadBitmapResource treats as a failure.
QImage DrawGlyphButtonStrip(int frameWidth, int frameHeight, SkinGlyph glyph, bool accent)
{
    if (frameWidth <= 0 || frameHeight <= 0)
        return QImage();
    return ButtonStrip(frameWidth, frameHeight, accent, 3, [glyph](QPainter& p, const QRectF& r, const PlateColors& c) {
        DrawGlyph(p, r, glyph, c.glyph);
    });
}

// A blue rounded square with a 2-pixel transparent margin and a white play triangle. It does not
// go through the table, so it has neither id nor cache entry and is drawn anew on each call.
QImage DrawProgramIconImage()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2D, 0x7D, 0xD2));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    p.setBrush(Qt::white);
    const QPointF play[] = {{12, 9}, {24, 16}, {12, 23}};
    p.drawPolygon(play, 3);
    return image;
}

// An icon of this name in the desktop's icon theme takes precedence; the drawn one is the
// fallback. The fallback is an argument and so is built on every call, and its QPixmap needs an
// existing QGuiApplication.
QIcon ProgramIcon()
{
    return QIcon::fromTheme(QStringLiteral("vantorel"), QIcon(QPixmap::fromImage(DrawProgramIconImage())));
}
