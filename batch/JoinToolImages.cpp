/*
 * Paints the join tool bars' pictures in code as two strips, one in bright colours and one in
 * grey, and cuts single icons out of them. RegisterJoinToolBitmaps hands the bitmap table a
 * drawing function for either strip. JoinToolIcon registers first, then loads both strips back,
 * cuts the same cell from each and makes the mask colour transparent. Drawing and cutting must
 * agree on kMask, on the cell size and on the index order of JoinToolImage.
 */
#include "JoinToolImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "resources/BitmapResources.h"

namespace {

const QColor kMask(192, 192, 192);

void DrawImage(QPainter& p, int index, const QColor& ink, const QColor& accent)
{
    // The cell is 21 x 20, so r is 15 x 14 and its centre c lies at (10.5, 10).
    const QRectF r(3, 3, kJoinToolImageWidth - 6, kJoinToolImageHeight - 6);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    switch (index) {
    case JTI_START: {
        QPainterPath tri;
        tri.moveTo(r.left() + 2, r.top());
        tri.lineTo(r.right(), c.y());
        tri.lineTo(r.left() + 2, r.bottom());
        tri.closeSubpath();
        p.fillPath(tri, accent);
        break;
    }
    case JTI_SAVE:
        p.drawRect(r.adjusted(1, 0, -1, 0));
        p.fillRect(QRectF(r.left() + 4, r.top(), r.width() - 8, 4), ink);
        p.drawRect(QRectF(r.left() + 3, c.y() + 1, r.width() - 6, r.height() / 2 - 1));
        break;
    case JTI_LOAD: {
        QPainterPath folder;
        folder.moveTo(r.left(), r.bottom());
        folder.lineTo(r.left(), r.top() + 2);
        folder.lineTo(r.left() + 5, r.top() + 2);
        folder.lineTo(r.left() + 7, r.top() + 4);
        folder.lineTo(r.right(), r.top() + 4);
        folder.lineTo(r.right(), r.bottom());
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    case JTI_ADD:
        p.setPen(QPen(accent, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
        break;
    case JTI_DELETE:
        p.setPen(QPen(QColor(220, 70, 70), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(r.topLeft() + QPointF(2, 2), r.bottomRight() - QPointF(2, 2));
        p.drawLine(r.topRight() + QPointF(-2, 2), r.bottomLeft() + QPointF(2, -2));
        break;
    case JTI_UP:
    case JTI_DOWN: {
        const bool up = index == JTI_UP;
        QPainterPath arrow;
        arrow.moveTo(c.x(), up ? r.top() : r.bottom());
        arrow.lineTo(r.right(), up ? c.y() + 1 : c.y() - 1);
        arrow.lineTo(r.left(), up ? c.y() + 1 : c.y() - 1);
        arrow.closeSubpath();
        p.fillPath(arrow, ink);
        p.fillRect(QRectF(c.x() - 1.5, up ? c.y() : r.top(), 3, r.height() / 2), ink);
        break;
    }
    case JTI_MANAGER:
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(r.left(), r.top() + 2 + i * 4.5), QPointF(r.right(), r.top() + 2 + i * 4.5));
        break;
    case JTI_CANCEL:
        p.fillRect(r.adjusted(2, 2, -2, -2), QColor(220, 70, 70));
        break;
    default: break;
    }
}

QImage DrawStrip(bool enabled)
{
    // One row of nine cells, 189 x 20 pixels; the mask colour fills it first, so whatever stays
    // unpainted becomes transparent in Cut.
    QImage image(kJoinToolImageWidth * JTI_COUNT, kJoinToolImageHeight, QImage::Format_RGB32);
    image.fill(kMask);
    QPainter p(&image);
    // Smoothed edges would blend ink with the mask colour. Such pixels no longer equal kMask, and
    // Cut would leave them as a grey fringe.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink = enabled ? QColor(235, 235, 235) : QColor(128, 128, 128);
    const QColor accent = enabled ? QColor(251, 164, 50) : QColor(128, 128, 128);
    for (int i = 0; i < JTI_COUNT; ++i) {
        p.save();
        // DrawImage works in the coordinates of a single cell. Image 3 is shifted to x = 63, and
        // restore() takes back both the shift and the pen, so neither runs on into the next image.
        p.translate(i * kJoinToolImageWidth, 0);
        DrawImage(p, i, ink, accent);
        p.restore();
    }
    return image;
}

QPixmap Cut(unsigned id, int index)
{
    BitmapResource res;
    if (!LoadBitmapResource(id, &res))
        return QPixmap();
    // The strip is drawn without an alpha channel, so the cell is converted before pixels can be
    // made transparent.
    QImage part = res.image.copy(index * kJoinToolImageWidth, 0, kJoinToolImageWidth, kJoinToolImageHeight)
                      .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < part.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        // The alpha byte is left out of the comparison. A matching pixel becomes 0, which is fully
        // transparent.
        for (int x = 0; x < part.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (kMask.rgb() & 0xFFFFFF))
                line[x] = 0;
    }
    return QPixmap::fromImage(part);
}

}  // namespace

void RegisterJoinToolBitmaps()
{
    // Only the first call adds them; later ones find the numbers served.
    RegisterBitmapResource(IDB_JOIN_TOOLS, 24, [] { return DrawStrip(true); });
    RegisterBitmapResource(IDB_JOIN_TOOLS_DISABLED, 24, [] { return DrawStrip(false); });
}

QIcon JoinToolIcon(int image)
{
    // Cut looks the strips up by number, so they have to be registered before it runs.
    RegisterJoinToolBitmaps();
    QIcon icon;
    icon.addPixmap(Cut(IDB_JOIN_TOOLS, image), QIcon::Normal);
    icon.addPixmap(Cut(IDB_JOIN_TOOLS_DISABLED, image), QIcon::Disabled);
    return icon;
}
