/*
 * Gives the media preference pages their shared look: it registers the button plates they draw
 * with, fills a page with one colour, and configures labels, buttons, checks and edits the same
 * way. Constructing a page registers the plates first, so the Setup helpers can refer to them by
 * number. Labels and checks take the page's own background colour, while edits keep the fixed page
 * colours. Two free helpers keep a radio group exclusive and read a number from an edit.
 */
#include "MediaPagesSkin.h"

#include <QPainter>
#include <mutex>

#include "app/UpdateDialog.h"
#include "resources/BitmapResources.h"

void RegisterMediaPageBitmaps()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct Plate {
            UINT id;
            int w, h;
            SkinGlyph glyph;
        };
        const Plate plates[] = {
            {IDB_PREFS_SMALL_BUTTON, 110, 30, SkinGlyph::None},
            {IDB_PREFS_WIDE_BUTTON, 276, 34, SkinGlyph::None},  {IDB_PREFS_DELETE_BUTTON, 34, 34, SkinGlyph::Close},
            {IDB_PREFS_UP_BUTTON, 34, 34, SkinGlyph::ArrowUp},  {IDB_PREFS_DOWN_BUTTON, 34, 34, SkinGlyph::ArrowDown},
        };
        // Another part of the program may serve a number already: its picture stays.
        for (const Plate& p : plates)
            RegisterBitmapResource(p.id, 24, [p] { return DrawGlyphButtonStrip(p.w, p.h, p.glyph, false); });
    });
}

CColoredPreferencesPage::CColoredPreferencesPage(UINT templateId, CWnd* parent, COLORREF background)
    : CPreferencesPage(templateId, parent), m_crBackground(background)
{
    RegisterMediaPageBitmaps();
    // Tells Qt not to clear the widget before painting; this holds only while paintEvent keeps
    // filling the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CColoredPreferencesPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorFromRef(m_crBackground));
}

void CColoredPreferencesPage::SetupLabel(CSkinStatic& label, int id, const QRect& rect, const LOGFONTW& font, COLORREF text)
{
    label.Create(this, rect, static_cast<UINT>(id), QStringLiteral("Static"));
    label.SetTextFont(&font);
    // LOGFONT heights that ask for a character height are negative, so the sign is turned: -12
    // becomes 12.
    label.SetFontHeight(-font.lfHeight);
    label.SetBkColor(m_crBackground, TRUE);
    label.SetTextColor(text);
}

void CColoredPreferencesPage::SetupButton(CSkinButton& button, int id, UINT bitmap, QPoint pos, const LOGFONTW& font)
{
    SetupShellButton(button, this, id, bitmap, font, QString());
    button.move(pos);
}

void CColoredPreferencesPage::SetupCheck(CSkinCheckableButton& box, int id, UINT bitmap, const QRect& rect,
                                         const LOGFONTW& font, COLORREF text)
{
    SetupShellButton(box, this, id, bitmap, font, QString());
    box.SetTextAlign(0);
    box.SetBkColor(m_crBackground);
    box.SetTextColor(text);
    box.SetHoverTextColor(text);
    box.SetPressedTextColor(text);
    box.setGeometry(rect);
}

void CColoredPreferencesPage::SetupEdit(CSkinEditGeneral& edit, int id, const QRect& rect, const LOGFONTW& font, bool digitsOnly)
{
    edit.CreateEdit(ES_LEFT | (digitsOnly ? ES_NUMBER : 0), rect, this, static_cast<UINT>(id));
    edit.SetTextFont(font);
    edit.SetBkColor(kPageBackground);
    edit.SetBorderColor(kPageFrame);
    edit.SetTextColor(kPageLabelText);
}

void CheckOneRadio(std::initializer_list<CSkinCheckableButton*> group, CSkinCheckableButton* checked)
{
    // Every button in the group is set, so a checked pointer that is null or outside the group
    // leaves them all unchecked.
    for (CSkinCheckableButton* b : group)
        b->SetCheck(b == checked ? BST_CHECKED : BST_UNCHECKED);
}

int EditNumber(const CWnd& edit)
{
    bool ok = false;
    const int value = edit.GetWindowText().trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}
