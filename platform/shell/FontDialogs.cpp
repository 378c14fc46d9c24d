/*
 * Asks for a font and then its colour, through the hook or two Qt dialogs in turn. Results are
 * written only when both are confirmed, so a cancel at either step leaves the caller's values
 * alone.
 */
#include "FontDialogs.h"

#include <QColorDialog>
#include <algorithm>
#include <QFontDialog>

namespace {

FontDialogHook& FontHook()
{
    static FontDialogHook hook;
    return hook;
}

QColor FromRef(uint32_t c)
{
    // Red sits in the lowest byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

uint32_t ToRef(const QColor& c)
{
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

} // namespace

void SetFontDialogHook(FontDialogHook hook)
{
    FontHook() = std::move(hook);
}

int ChooseFontAndColor(const FontDialogRequest& request, FontRecord& font, uint32_t& color)
{
    if (const FontDialogHook& hook = FontHook()) {
        // The hook works on copies, so changes it makes before cancelling are lost.
        FontRecord f = request.font;
        uint32_t c = request.color;
        const int answer = hook(request, f, c);
        if (answer == 1) {
            font = f;
            color = c;
        }
        return answer == 1 ? 1 : 2;
    }
    QFont initial(request.font.family);
    // QFont does not accept a pixel size of zero or less.
    initial.setPixelSize(std::max(1, request.font.pixelSize));
    initial.setWeight(QFont::Weight(std::clamp(request.font.weight, 100, 900)));
    initial.setItalic(request.font.italic);
    initial.setUnderline(request.font.underline);
    initial.setStrikeOut(request.font.strikeOut);
    bool ok = false;
    // A font sized in points reports a pixelSize of -1 and is converted below: 10.5 points give 14
    // pixels.
    const QFont chosen = QFontDialog::getFont(&ok, initial, request.parent, QString(), QFontDialog::ScalableFonts);
    if (!ok)
        return 2;
    const QColor picked = QColorDialog::getColor(FromRef(request.color), request.parent);
    if (!picked.isValid())
        return 2;
    font.family = chosen.family();
    // The dialog speaks points; the record keeps the pixel height the overlay draws.
    font.pixelSize = chosen.pixelSize() > 0 ? chosen.pixelSize() : qRound(chosen.pointSizeF() * 96.0 / 72.0);
    font.weight = chosen.weight();
    font.italic = chosen.italic();
    font.underline = chosen.underline();
    font.strikeOut = chosen.strikeOut();
    color = ToRef(picked);
    return 1;
}
