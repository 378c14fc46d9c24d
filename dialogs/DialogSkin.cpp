/*
 * Gives dialogs a common look: font descriptions, buttons and labels with fixed colours, and a
 * background with a frame and a button band. The setup functions create the control first and then
 * style it, so a caller can replace single settings afterwards.
 */
#include "DialogSkin.h"

#include <QPainter>

#include "controls/DialogBases.h"

namespace engine {

LOGFONTW DialogFont(const char* face, int height, int weight)
{
    LOGFONTW lf;
    lf.lfFaceName = QString::fromLatin1(face);
    lf.lfHeight = height;
    lf.lfWeight = weight;
    return lf;
}

void SetupDialogButton(CWnd* parent, CSkinButton& b, int id, UINT bitmap, const LOGFONTW& font, const QString& text)
{
    b.Create(parent, QRect(0, 0, 1, 1), UINT(id), text);
    b.SetBitmaps(bitmap, FALSE);
    b.SetTextFont(&font);
    b.SetWindowText(text);
    b.SetTextColor(0xF2F2F2);
    b.SetHoverTextColor(0xF2F2F2);
    b.SetPressedTextColor(0xF2F2F2);
    b.SetDisabledTextColor(0x808080);
}

void SetupDialogLabel(CWnd* parent, CSkinStatic& s, int id, const QRect& r, const LOGFONTW* font, bool centred, bool right)
{
    s.Create(parent, r, UINT(id), QStringLiteral("Static"));
    // Without a font the label keeps the one it was created with.
    if (font)
        s.SetTextFont(font);
    s.SetBkColor(0x313131, TRUE);
    s.SetTextColor(GetDialogViewInfo().textColor);
    s.SetSingleLine(TRUE);
    s.SetAlignCenter(centred ? TRUE : FALSE);
    s.SetAlignRight(right ? TRUE : FALSE);
}

void PaintFrameAndBand(QWidget* w, int frame)
{
    QPainter p(w);
    p.fillRect(w->rect(), ColorFromRef(0x313131));
    p.setPen(QPen(ColorFromRef(0x808080), frame));
    p.drawRect(w->rect().adjusted(0, 0, -1, -1));
    QRect band = w->rect().adjusted(2, 2, -2, -2);
    // Moving the top keeps the bottom edge, which leaves a band 50 pixels high: in a window 200
    // high it covers rows 148 to 197.
    band.setTop(w->height() - 2 - 50);
    p.fillRect(band, ColorFromRef(0x464646));
}

} // namespace engine
