#include "Gdi.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>
#include <cmath>

QFont FontFromLogFont(const LOGFONTW& lf)
{
    QFont font(lf.lfFaceName.isEmpty() ? QStringLiteral("Arial") : lf.lfFaceName);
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
