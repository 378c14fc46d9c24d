/*
 * Draws small menu pictures from a handful of shared shapes. DrawFrameMenuGlyph picks a recipe by
 * strip position and calls the helpers of Glyphs, which add the cell's left edge to every x, so
 * recipes are written in cell coordinates. Later shapes cover earlier ones, which makes the order
 * of calls part of each picture. Box, Line and Triangle set the pen and brush they need and
 * restore nothing, so a recipe may call them in any sequence.
 */
#include "BitmapResourcesMenu.h"
#include "Palette.h"

#include <QPainter>
#include <QPolygonF>

namespace {

const QColor kInk(0xE6, 0xE6, 0xE6);
const QColor kEdge(0x30, 0x30, 0x30);
const QColor kCutGrey(0x80, 0x80, 0x80);
const QColor kRed(0xE0, 0x4A, 0x3C);
const QColor kGreen(0x5C, 0xC0, 0x5C);
const QColor kDisk(0x4A, 0x78, 0xC8);
const QColor kFolder(0xE8, 0xBE, 0x5A);

// The way a triangle's tip points.
enum class Side { Left, Right };

// A short-lived view of the caller's painter: it holds a reference and must not outlive it. The
// methods can be const because they change the painter, not the struct.
struct Glyphs {
    QPainter& p;
    // Added to x coordinates only. The y values reach the painter as written, so the cell's top
    // has to lie at painter y 0.
    qreal x;

    // fillRect ignores the current pen and brush and leaves them as they were, so a Fill between
    // two other shapes disturbs neither.
    void Fill(const QRectF& r, const QColor& c) const { p.fillRect(r.translated(x, 0), c); }
    void Box(const QRectF& r, const QColor& fill) const
    {
        p.setPen(QPen(kEdge, 1));
        p.setBrush(fill);
        p.drawRect(r.translated(x, 0));
    }
    void Line(qreal x1, qreal y1, qreal x2, qreal y2, const QColor& c, qreal w = 2) const
    {
        p.setPen(QPen(c, w, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x + x1, y1), QPointF(x + x2, y2));
    }
    void Triangle(qreal left, qreal top, qreal w, qreal h, Side d, const QColor& c) const
    {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The base is the vertical edge away from the tip, and the tip lies halfway down.
        // Triangle(6, 4, 10, 12, Right) has its base at x = 6 from y 4 to 16 and its tip at (16,
        // 10).
        const qreal l = x + left, r = x + left + w, m = top + h / 2;
        p.drawPolygon(d == Side::Right ? QPolygonF {QPointF(l, top), QPointF(l, top + h), QPointF(r, m)}
                                      : QPolygonF {QPointF(r, top), QPointF(r, top + h), QPointF(l, m)});
    }
    void Plus(qreal cx, qreal cy, const QColor& c) const
    {
        Line(cx - 4, cy, cx + 4, cy, c);
        Line(cx, cy - 4, cx, cy + 4, c);
    }
    void Cross(qreal cx, qreal cy, qreal r, const QColor& c) const
    {
        Line(cx - r, cy - r, cx + r, cy + r, c);
        Line(cx - r, cy + r, cx + r, cy - r, c);
    }
    // A fragment of the timeline, kept (blue) or cut (grey).
    void Bar(qreal left, qreal w, bool keep) const { Box(QRectF(left, 7, w, 6), keep ? kKeep : kCutGrey); }
    void Marker(qreal at, bool begin) const
    {
        Fill(QRectF(at, 3, 2, 14), kMarker);
        // The feet point into the fragment: a begin marker at 4 has them from 4 to 9, an end
        // marker at 16 from 13 to 18, flush with the right side of its two-pixel stem.
        Fill(QRectF(begin ? at : at - 3, 3, 5, 2), kMarker);
        Fill(QRectF(begin ? at : at - 3, 15, 5, 2), kMarker);
    }
    // Both strips are s - 6 wide, so s must stay above 6. At s = 10 the light strip ends and the
    // dark one begins at top + 5; anything smaller makes them overlap.
    void Disk(qreal left, qreal top, qreal s = 13) const
    {
        Box(QRectF(left, top, s, s), kDisk);
        Fill(QRectF(left + 3, top + 1, s - 6, 4), kInk);
        Fill(QRectF(left + 3, top + s - 5, s - 6, 4), QColor(0x26, 0x26, 0x26));
    }
    void Folder(qreal left, qreal top) const
    {
        Box(QRectF(left, top + 3, 15, 11), kFolder);
        // Drawn second so that the tab covers the part of the body's upper edge it overlaps.
        Box(QRectF(left, top + 1, 6, 3), kFolder.darker(115));
    }
    void List(qreal left, qreal top) const
    {
        Box(QRectF(left, top, 12, 14), kInk);
        for (int i = 0; i < 3; ++i)
            Fill(QRectF(left + 2, top + 3 + i * 4, 8, 1), kEdge);
    }
    // Two links of a chain: files joined.
    void Chain(qreal left, qreal top) const
    {
        // The second link is shifted by 5 and 3 against a size of 7 by 5, so the two overlap by 2
        // by 2 and read as joined.
        p.setPen(QPen(kInk, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(x + left, top, 7, 5));
        p.drawRect(QRectF(x + left + 5, top + 3, 7, 5));
    }
    void Magnifier(qreal left, qreal top) const
    {
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(0x3A, 0x5A, 0x8A));
        p.drawEllipse(QRectF(x + left, top, 10, 10));
        // The handle starts just inside the lens's bounding square. For a magnifier at (2, 2) the
        // lens is centred on (7, 7), where the zoom glyphs put their signs.
        Line(left + 9, top + 9, left + 14, top + 14, kInk, 3);
    }
    void Arrow(qreal y, Side d, const QColor& c) const
    {
        Line(4, y, 16, y, c);
        // The head overlaps the shaft and reaches beyond it: pointing right, the shaft ends at 16
        // and the tip is at 19; pointing left, the shaft starts at 4 and the tip is at 2.
        Triangle(d == Side::Right ? 13 : 2, y - 4, 6, 8, d, c);
    }
    void CurvedArrow(bool back) const
    {
        p.setPen(QPen(kInk, 2));
        p.setBrush(Qt::NoBrush);
        // drawArc takes sixteenths of a degree, counted from three o'clock, with positive values
        // running counter-clockwise; hence the factor 16.
        p.drawArc(QRectF(x + 4, 5, 12, 11), back ? 30 * 16 : -30 * 16, back ? 180 * 16 : -180 * 16);
        Triangle(back ? 2 : 13, 3, 6, 7, back ? Side::Left : Side::Right, kInk);
    }
};

} // namespace

// Selects by position alone, so the case numbers must follow the order of the image list. The
// painter's pen and brush are not put back after drawing; a caller that needs its own must set
// them again.
bool DrawFrameMenuGlyph(QPainter& p, int position, qreal x)
{
    const Glyphs g {p, x};
    switch (position) {
    case 0:  // Add begin marker
        g.Bar(5, 13, true);
        g.Marker(4, true);
        break;
    case 1:  // Delete marker
        g.Marker(5, true);
        g.Cross(13, 10, 4, kRed);
        break;
    case 2:  // Keep fragment
        g.Bar(2, 17, true);
        g.Line(6, 10, 9, 14, kGreen, 2);
        g.Line(9, 14, 16, 5, kGreen, 2);
        break;
    case 3:  // Add media file
        g.Folder(2, 3);
        // The plus covers 11 to 19 across and 9 to 17 down, on top of the folder's lower right
        // corner, so it has to come after it.
        g.Plus(15, 13, kGreen);
        break;
    case 4:  // Save file as
        g.Disk(4, 3);
        break;
    case 5:  // Help topics
        p.setPen(QPen(kInk, 1));
        p.setBrush(kDisk);
        // This circle goes straight to the painter and not through a helper, so x is added by
        // hand.
        p.drawEllipse(QRectF(x + 3, 2, 15, 15));
        g.Line(8, 7, 10, 5, kInk);
        g.Line(10, 5, 13, 7, kInk);
        g.Line(13, 7, 10.5, 11, kInk);
        g.Fill(QRectF(9.5, 13, 2, 2), kInk);
        break;
    case 6:  // Load batch list
        g.Folder(1, 4);
        g.List(8, 4);
        break;
    case 7:  // Save batch list as
        g.List(2, 3);
        g.Disk(9, 7, 10);
        break;
    case 14:  // Cut out fragment
        g.Bar(2, 17, false);
        g.Cross(10.5, 10, 4, kRed);
        break;
    case 18:  // Save join list as
        g.Chain(1, 3);
        g.Disk(9, 7, 10);
        break;
    case 19:  // Load join list
        g.Folder(1, 5);
        g.Chain(7, 2);
        break;
    case 24:  // Show join manager
        g.Bar(1, 8, true);
        g.Bar(11, 8, true);
        // Bridges the gap between the bars, which end at 9 and start at 11; running from 8 to 12
        // it bites one pixel into both.
        g.Line(8, 10, 12, 10, kInk, 2);
        break;
    case 26:  // Save all fragments as
        g.Disk(2, 2, 11);
        g.Disk(8, 7, 11);
        break;
    case 27:  // Close
        g.Box(QRectF(3, 2, 14, 16), kInk);
        g.Cross(10, 10, 3, kRed);
        break;
    case 28:  // Invert fragments
        // The heads span y 2 to 10 and 10 to 18, so the two arrows meet without overlapping.
        g.Arrow(6, Side::Right, kKeep);
        g.Arrow(14, Side::Left, kCutGrey);
        break;
    case 29:  // Add task to batch
        g.List(2, 3);
        g.Plus(15, 13, kGreen);
        break;
    case 30:  // Show batch manager
        g.List(4, 3);
        break;
    case 31:  // Save selected fragment as
        g.Bar(1, 12, true);
        g.Disk(9, 7, 10);
        break;
    case 32:  // Undo
        g.CurvedArrow(true);
        break;
    case 33:  // Redo
        g.CurvedArrow(false);
        break;
    case 34:  // Play
        g.Triangle(6, 4, 10, 12, Side::Right, kGreen);
        break;
    case 35:  // Pause
        g.Fill(QRectF(6, 4, 3, 12), kInk);
        g.Fill(QRectF(12, 4, 3, 12), kInk);
        break;
    case 37:  // Start trimming
        g.Bar(1, 10, true);
        g.Triangle(11, 4, 8, 12, Side::Right, kGreen);
        break;
    case 38:  // Next key frame
        g.Triangle(4, 5, 8, 10, Side::Right, kInk);
        g.Fill(QRectF(13, 5, 2, 10), kMarker);
        break;
    case 39:  // Previous key frame
        g.Fill(QRectF(5, 5, 2, 10), kMarker);
        g.Triangle(8, 5, 8, 10, Side::Left, kInk);
        break;
    case 40:  // Next frame
        g.Triangle(6, 6, 6, 8, Side::Right, kInk);
        g.Fill(QRectF(13, 6, 1, 8), kInk);
        break;
    case 41:  // Previous frame
        g.Fill(QRectF(7, 6, 1, 8), kInk);
        g.Triangle(9, 6, 6, 8, Side::Left, kInk);
        break;
    case 42:  // Move the zoomed area left
        g.Arrow(10, Side::Left, kInk);
        break;
    case 43:  // Move the zoomed area right
        g.Arrow(10, Side::Right, kInk);
        break;
    case 44:  // Zoom in
        g.Magnifier(2, 2);
        g.Plus(7, 7, kInk);
        break;
    case 45:  // Zoom out
        g.Magnifier(2, 2);
        g.Line(3, 7, 11, 7, kInk);
        break;
    case 46:  // Maximize zoom
        g.Magnifier(2, 2);
        g.Fill(QRectF(4.5, 4.5, 5, 5), kInk);
        break;
    case 47:  // Reset zoom
        g.Magnifier(2, 2);
        g.Line(7, 4, 7, 10, kInk);
        break;
    case 48:  // Exit
        g.Box(QRectF(3, 2, 9, 16), QColor(0x8A, 0x5A, 0x3A));
        g.Arrow(10, Side::Right, kRed);
        break;
    case 49:  // Set audio silence
        for (int i = 0; i < 5; ++i) {
            // Bar heights come out as 4, 8, 1, 8, 4, centred on y = 10: sound on both sides and a
            // flat red line for the silence in the middle.
            const qreal h = i == 2 ? 1 : 4 + (i % 2) * 4;
            g.Fill(QRectF(3 + i * 3.2, 10 - h / 2, 2, h), i == 2 ? kRed : kKeep);
        }
        break;
    case 50:  // Slicing
        g.Bar(1, 5, true);
        g.Bar(8, 5, true);
        g.Bar(15, 5, true);
        break;
    case 55:  // Cut out the previous fragment
        g.Bar(8, 11, false);
        g.Triangle(1, 6, 6, 8, Side::Left, kRed);
        break;
    case 56:  // Add end marker
        g.Bar(2, 13, true);
        g.Marker(16, false);
        break;
    default:
        // Reached for the gaps in the numbering, such as 8 to 13. Nothing has been drawn and the
        // painter is untouched, so the caller can treat the cell as empty.
        return false;
    }
    return true;
}
