#include "BitmapResourcesEdits.h"

#include <QPainter>

#include "BitmapResources.h"

namespace {

// A rounded dark field: left cap, one middle column to stretch, right cap.
QImage FieldFrame(int cap, int h, const QColor& fill, const QColor& border)
{
    const int w = 2 * cap + 1;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x31, 0x31, 0x31));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), cap - 2, cap - 2);
    return img;
}

QImage EmptyListPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.2, h * 0.2, w * 0.6, h * 0.6), 6, 6);
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(w * 0.3, h * (0.38 + i * 0.12)), QPointF(w * 0.7, h * (0.38 + i * 0.12)));
    return img;
}

} // namespace

std::vector<EditBitmap> EditBitmaps()
{
    return {
        {IDB_TIME_FIELD_BACK, 24, [] { return FieldFrame(10, 34, QColor(0x1A, 0x1A, 0x1A), QColor(0x5A, 0x5A, 0x5A)); }},
        {IDB_TIME_FIELD_UP, 24, [] { return DrawGlyphButtonStrip(22, 22, SkinGlyph::ArrowRight, false); }},
        {IDB_TIME_FIELD_DOWN, 24, [] { return DrawGlyphButtonStrip(22, 22, SkinGlyph::ArrowLeft, false); }},
        {IDB_SEARCH_FRAME, 24, [] { return FieldFrame(12, 30, QColor(0x1A, 0x1A, 0x1A), QColor(0x5A, 0x5A, 0x5A)); }},
        {IDB_SEARCH_BUTTON, 24, [] { return DrawGlyphButtonStrip(70, 26, SkinGlyph::None, true); }},
        {IDB_CLEAR_BUTTON, 24, [] { return DrawGlyphButtonStrip(70, 26, SkinGlyph::None, false); }},
        {IDB_LIST_EMPTY, 24, [] { return EmptyListPicture(160, 120); }},
    };
}
