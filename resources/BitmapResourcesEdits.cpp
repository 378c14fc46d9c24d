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

QImage EmptyListPicture(int w, int h, const QColor& fill = Qt::white, const QColor& lines = QColor(0xC8, 0xC8, 0xC8))
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(lines, 2));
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

enum class FragmentTone { Kept, Cut, Collapsed };

// A fragment field's background. The fill and the band along the bottom say whether the
// fragment is kept or cut; the side of the field's marker (left for a start, right for a stop)
// shows a bracket where the marker is the timeline's own end, a marker with its grip inside the
// timeline, and the timeline's red seam where a cut was collapsed. The arrow buttons cover most
// of the caps, so the marks keep to the outer four columns and the top and bottom rows.
QImage FragmentFieldBack(bool start, FragmentTone tone, bool edge)
{
    const int cap = 30, w = 2 * cap + 1, h = 34;
    struct Tones {
        QColor fill, border, band;
    };
    const Tones tones = tone == FragmentTone::Kept ? Tones{QColor(0x16, 0x27, 0x1B), QColor(0x3C, 0x6E, 0x4A), QColor(0x40, 0x8C, 0x54)}
                        : tone == FragmentTone::Cut ? Tones{QColor(0x2B, 0x16, 0x16), QColor(0x78, 0x3A, 0x3A), QColor(0xA8, 0x40, 0x40)}
                                                    : Tones{QColor(0x24, 0x24, 0x24), QColor(0x6A, 0x40, 0x40), QColor(0x5A, 0x5A, 0x5A)};
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x31, 0x31, 0x31));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(tones.border, 1));
    p.setBrush(tones.fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(6, h - 5, w - 12, 2), tones.band);

    // Drawn for a start field; a stop field's picture is its mirror, text side untouched.
    QImage mark(cap, h, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    QPainter m(&mark);
    if (tone == FragmentTone::Collapsed) {
        const QColor seam(225, 70, 70);
        m.fillRect(QRect(1, 2, 3, h - 4), seam);
        m.setRenderHint(QPainter::Antialiasing, true);
        m.setPen(Qt::NoPen);
        m.setBrush(seam);
        const QPointF notch[] = {{0.5, 0.5}, {8.5, 0.5}, {2.5, 6.5}};
        m.drawPolygon(notch, 3);
        const QPointF foot[] = {{0.5, h - 0.5}, {8.5, h - 0.5}, {2.5, h - 6.5}};
        m.drawPolygon(foot, 3);
    } else if (edge) {
        const QColor bar = tone == FragmentTone::Kept ? QColor(0x5C, 0xC0, 0x78) : QColor(0xE0, 0x5A, 0x5A);
        m.fillRect(QRect(1, 2, 3, h - 4), bar);
        m.fillRect(QRect(1, 1, 12, 3), bar);
        m.fillRect(QRect(1, h - 4, 12, 3), bar);
    } else {
        const QColor marker(215, 215, 215);
        m.fillRect(QRect(2, 3, 1, h - 6), marker);
        m.setRenderHint(QPainter::Antialiasing, true);
        m.setPen(Qt::NoPen);
        m.setBrush(marker);
        const QPointF grip[] = {{0, 1}, {5, 1}, {5, 3.5}, {2.5, 6}, {0, 3.5}};
        m.drawPolygon(grip, 5);
    }
    m.end();
    if (start)
        p.drawImage(0, 0, mark);
    else
        p.drawImage(w - cap, 0, mark.mirrored(true, false));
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
        {IDB_SEARCH_BUTTON, 24, [] { return DrawGlyphButtonStrip(50, 22, SkinGlyph::None, false); }},
        {IDB_CLEAR_BUTTON, 24, [] { return DrawGlyphButtonStrip(50, 22, SkinGlyph::None, false); }},
        {IDB_LIST_EMPTY, 24, [] { return EmptyListPicture(160, 120); }},
        {IDB_LIST_EMPTY_DARK, 24, [] { return EmptyListPicture(160, 120, QColor(0x31, 0x31, 0x31), QColor(0x5A, 0x5A, 0x5A)); }},
        {219, 24, [] { return EditorHoverBackground(26); }},
        {IDB_SPLIT_MODE, 24, [] { return ModeStrip(420, 34); }},
        {IDB_FRAGMENT_COLLAPSED_STOP, 24, [] { return FragmentFieldBack(false, FragmentTone::Collapsed, false); }},
        {IDB_FRAGMENT_COLLAPSED_START, 24, [] { return FragmentFieldBack(true, FragmentTone::Collapsed, false); }},
        {IDB_FRAGMENT_KEPT_START_EDGE, 24, [] { return FragmentFieldBack(true, FragmentTone::Kept, true); }},
        {IDB_FRAGMENT_CUT_STOP_EDGE, 24, [] { return FragmentFieldBack(false, FragmentTone::Cut, true); }},
        {IDB_FRAGMENT_CUT_START_EDGE, 24, [] { return FragmentFieldBack(true, FragmentTone::Cut, true); }},
        {IDB_FRAGMENT_KEPT_STOP_EDGE, 24, [] { return FragmentFieldBack(false, FragmentTone::Kept, true); }},
        {IDB_FRAGMENT_KEPT_START, 24, [] { return FragmentFieldBack(true, FragmentTone::Kept, false); }},
        {IDB_FRAGMENT_KEPT_STOP, 24, [] { return FragmentFieldBack(false, FragmentTone::Kept, false); }},
        {IDB_FRAGMENT_CUT_STOP, 24, [] { return FragmentFieldBack(false, FragmentTone::Cut, false); }},
        {IDB_FRAGMENT_CUT_START, 24, [] { return FragmentFieldBack(true, FragmentTone::Cut, false); }},
    };
}
