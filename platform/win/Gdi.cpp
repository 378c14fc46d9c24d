#include "Gdi.h"
#include "ProgramFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcFonts, "vantorel.fonts")

// The faces the windows name, and what they are drawn with here: metric-compatible families
// that the setup installs. Left to fontconfig, "Arial" becomes whichever look-alike happens
// to be installed, and the windows change from machine to machine.
struct FaceRow {
    const char* face;
    const char* family;
};
constexpr FaceRow kFaces[] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Verdana", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Calibri", "Carlito"},
    {"MS Shell Dlg", "DejaVu Sans"},
    {"MS Shell Dlg 2", "DejaVu Sans"},
};
// A face of no row that is not installed either gets GDI's own fallback for a Swiss face.
constexpr const char* kFallbackFamily = "Liberation Sans";
// Text of the windows' own widgets (menus, file dialogs, plain edits).
constexpr const char* kDefaultFamily = "DejaVu Sans";

} // namespace

QString ProgramFontFamily(const QString& face)
{
    if (face.isEmpty())
        return QString::fromLatin1(kFallbackFamily);
    for (const FaceRow& row : kFaces)
        if (face.compare(QLatin1String(row.face), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(row.family);
    return QFontDatabase::hasFamily(face) ? face : QString::fromLatin1(kFallbackFamily);
}

QFont ProgramFont(const QString& face, int pixelSize, int weight)
{
    QFont font(ProgramFontFamily(face));
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void UseProgramFonts()
{
    for (const FaceRow& row : kFaces) {
        // A QFont that names a face directly lands on the same family.
        QFont::removeSubstitutions(QLatin1String(row.face));
        QFont::insertSubstitution(QLatin1String(row.face), QLatin1String(row.family));
    }
    QStringList missing;
    for (const char* family : {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans", "Carlito"})
        if (!QFontDatabase::hasFamily(QLatin1String(family)))
            missing << QLatin1String(family);
    if (!missing.isEmpty())
        qCWarning(lcFonts) << "fonts not installed, text is drawn with stand-ins:" << missing.join(QLatin1String(", "));
    QFont font = QApplication::font();
    font.setFamilies({QString::fromLatin1(kDefaultFamily)});
    QApplication::setFont(font);
}

QFont FontFromLogFont(const LOGFONTW& lf)
{
    QFont font(ProgramFontFamily(lf.lfFaceName));
    if (lf.lfHeight < 0) {
        font.setPixelSize(static_cast<int>(-lf.lfHeight));
    } else if (lf.lfHeight > 0) {
        // A positive height is the cell height, internal leading included; the character
        // height of the usual faces is about seven eighths of it.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(lf.lfHeight * 0.875))));
    } else {
        font.setPixelSize(13);
    }
    const int weight = lf.lfWeight <= 0 ? 400 : std::clamp(static_cast<int>(lf.lfWeight), 100, 900);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfQuality == 3 /* NONANTIALIASED */)
        font.setStyleStrategy(QFont::NoAntialias);
    if ((lf.lfPitchAndFamily & 0xF0) == FF_SWISS)
        font.setStyleHint(QFont::SansSerif);
    return font;
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* lf)
{
    if (!lf)
        return FALSE;
    m_lf = *lf;
    m_font = FontFromLogFont(*lf);
    m_valid = true;
    return TRUE;
}

BOOL CBitmap::Create(const QImage& image, int bitsPixel)
{
    if (image.isNull() || (bitsPixel != 24 && bitsPixel != 32))
        return FALSE;
    m_bpp = bitsPixel;
    m_image = image.convertToFormat(bitsPixel == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    m_premultiplied = false;
    ++m_generation;
    return TRUE;
}

void CBitmap::DeleteObject()
{
    m_image = QImage();
    m_bpp = 0;
    m_premultiplied = false;
    ++m_generation;
}

void CBitmap::Attach(const QImage& image, bool premultiplied)
{
    m_image = image;
    m_premultiplied = premultiplied;
    ++m_generation;
}

int DrawText(QPainter* painter, const QString& text, QRect& rect, UINT format)
{
    // With DT_TABSTOP the second byte is the tab size in characters, not flags.
    int tabChars = 0;
    if (format & DT_TABSTOP) {
        tabChars = static_cast<int>((format >> 8) & 0xFF);
        format &= ~0xFF00u;
    }
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        if (format & DT_VCENTER)
            flags |= Qt::AlignVCenter;
        else if (format & DT_BOTTOM)
            flags |= Qt::AlignBottom;
        else
            flags |= Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK)
            flags |= Qt::TextWordWrap;
    }
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    if (!(format & DT_NOPREFIX))
        flags |= Qt::TextShowMnemonic;
    if (format & DT_NOCLIP)
        flags |= Qt::TextDontClip;

    const QFontMetrics fm(painter->font());
    if (format & DT_CALCRECT) {
        const int width = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && rect.width() > 0 ? rect.width() : 100000;
        const QRect bounds = fm.boundingRect(QRect(rect.left(), rect.top(), width, 100000), flags, text);
        // An empty text still measures one line, as DrawText does.
        const int w = text.isEmpty() ? 0 : bounds.width();
        const int h = std::max(fm.height(), bounds.height());
        rect.setWidth(w);
        rect.setHeight(h);
        return h;
    }
    if (tabChars > 0 && (format & DT_EXPANDTABS)) {
        QTextOption option(static_cast<Qt::Alignment>(flags & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)));
        option.setTabStopDistance(fm.horizontalAdvance(QLatin1Char('x')) * tabChars);
        option.setWrapMode((flags & Qt::TextWordWrap) ? QTextOption::WordWrap : QTextOption::NoWrap);
        painter->drawText(QRectF(rect), text, option);
        return fm.height();
    }
    QRect bounds;
    painter->drawText(rect, flags, text, &bounds);
    return bounds.height();
}
