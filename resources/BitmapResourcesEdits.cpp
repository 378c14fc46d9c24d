#include "BitmapResourcesEdits.h"

#include <QPainter>

#include "BitmapResources.h"

namespace {

// A rounded dark field: left cap, one middle column to stretch, right cap.
QImage FieldFrame(int cap, int h, const QColor& fill, const QColor& border, qreal radius = -1)
{
    const int w = 2 * cap + 1;
    if (radius < 0)
        radius = cap - 2;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x31, 0x31, 0x31));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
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

// Split-value editor background under a hovered mode button: 1 + 78 + 30 columns.
QImage EditorHoverBackground(int h)
{
    const int w = 1 + 78 + 30;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x3C, 0x3C, 0x3C));
    QPainter p(&img);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(0, 0, w - 1, h - 1);
    p.drawLine(1 + 78, 1, 1 + 78, h - 2);
    return img;
}

// Wide mode buttons of the split dialog: normal, selected, hovered, disabled.
QImage ModeStrip(int fw, int fh)
{
    QImage img(fw * 4, fh, QImage::Format_RGB32);
    img.fill(QColor(0x31, 0x31, 0x31));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor fills[4] = {QColor(0x46, 0x46, 0x46), QColor(0x34, 0x5E, 0xBE), QColor(0x5A, 0x5A, 0x5A), QColor(0x38, 0x38, 0x38)};
    const QColor borders[4] = {QColor(0x5E, 0x5E, 0x5E), QColor(0x4E, 0x7C, 0xDC), QColor(0x80, 0x80, 0x80), QColor(0x44, 0x44, 0x44)};
    for (int s = 0; s < 4; ++s) {
        p.setPen(QPen(borders[s], 1));
        p.setBrush(fills[s]);
        p.drawRoundedRect(QRectF(s * fw + 0.5, 0.5, fw - 1, fh - 1), 3, 3);
    }
    return img;
}

} // namespace

std::vector<BitmapDrawing> EditBitmapDrawings()
{
    return {
        {IDB_TIME_FIELD_BACK, 24, [] { return FieldFrame(30, 34, QColor(0x1A, 0x1A, 0x1A), QColor(0x5A, 0x5A, 0x5A), 6); }},
        {IDB_TIME_FIELD_UP, 24, [] { return DrawGlyphButtonStrip(22, 22, SkinGlyph::ArrowRight, false); }},
        {IDB_TIME_FIELD_DOWN, 24, [] { return DrawGlyphButtonStrip(22, 22, SkinGlyph::ArrowLeft, false); }},
        {IDB_SEARCH_FRAME, 24, [] { return FieldFrame(12, 30, QColor(0x1A, 0x1A, 0x1A), QColor(0x5A, 0x5A, 0x5A)); }},
        {IDB_SEARCH_BUTTON, 24, [] { return DrawGlyphButtonStrip(70, 26, SkinGlyph::None, true); }},
        {IDB_CLEAR_BUTTON, 24, [] { return DrawGlyphButtonStrip(70, 26, SkinGlyph::None, false); }},
        {IDB_LIST_EMPTY, 24, [] { return EmptyListPicture(160, 120); }},
        {219, 24, [] { return EditorHoverBackground(26); }},
        {IDB_SPLIT_MODE, 24, [] { return ModeStrip(420, 34); }},
    };
}
