// Shows every skinned control in every state in one window and saves a picture of it:
//   controls_gallery output.png
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <memory>
#include <vector>

#include "controls/Hyperlink.h"
#include "controls/SkinButton.h"
#include "controls/SkinClosableTab.h"
#include "controls/SkinStatic.h"
#include "resources/BitmapResources.h"
#include "platform/win/ProgramFonts.h"

namespace {

// Builds the event with both the local point and its screen position and delivers it with
// sendEvent, so the widget has handled it before this returns. The real pointer is not moved.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pt, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
// The default point lies just inside a widget's top left corner. Controls that react to a certain
// part of themselves are given a point of their own.
void Hover(QWidget* w, QPoint pt = {4, 4}) { SendMouse(w, QEvent::MouseMove, pt, Qt::NoButton, Qt::NoButton); }
// No release is ever sent, so the button stays down until the picture is taken.
void Hold(QWidget* w, QPoint pt = {4, 4}) { SendMouse(w, QEvent::MouseButtonPress, pt, Qt::LeftButton, Qt::LeftButton); }

enum class Look { Normal, Hover, Pressed, Disabled };
// Build walks this array while stepping through its own array of captions, so the two must keep
// the same order and length.
const Look kLooks[] = {Look::Normal, Look::Hover, Look::Pressed, Look::Disabled};

// Puts one control into one look and leaves it there. A press is preceded by a move, as it would
// be with a real mouse. Normal needs nothing and falls to the default case. Call it after the
// control has its bitmaps, colours and text.
void Apply(QWidget* w, Look look)
{
    switch (look) {
    case Look::Hover: Hover(w); break;
    case Look::Pressed: Hover(w); Hold(w); break;
    case Look::Disabled: w->setEnabled(false); break;
    default: break;
    }
}

// By the Windows convention a negative height such as -12 is the height of the characters, while a
// positive one is that of the whole cell. Weight 0 leaves the choice to the font mapper, and 700
// is bold.
LOGFONTW Font(const QString& face, LONG height, LONG weight = 0)
{
    LOGFONTW lf;
    lf.lfFaceName = face;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = CLEARTYPE_QUALITY;
    return lf;
}

// A window that creates and arranges its whole content while it is constructed. The controls are
// its Qt children and are at the same time owned by m_owned; the two bitmaps are members because
// labels are given their addresses.
class Gallery : public CWnd {
public:
    Gallery()
    {
        setWindowTitle(QStringLiteral("Skinned controls"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        // The same grey as the 0x313131 background of the radio buttons and links below, which
        // therefore blend into the window.
        pal.setColor(QPalette::Window, QColor(0x31, 0x31, 0x31));
        setPalette(pal);
        resize(1400, 900);
        Build();
    }

private:
    // Takes ownership and returns a plain pointer of the concrete type for further setup. The
    // pointer stays good when the vector grows, since only the unique_ptrs move. The parent is not
    // set here: the caller passes it to the constructor, or later to Create.
    template <typename T>
    T* Add(std::unique_ptr<T> w)
    {
        T* raw = w.get();
        m_owned.push_back(std::move(w));
        return raw;
    }

    // Long captions must pass their own width, as the default of 200 would be too narrow for them.
    CSkinStatic* Caption(const QString& text, int x, int y, int w = 200)
    {
        auto* label = Add(std::make_unique<CSkinStatic>(this));
        label->setGeometry(x, y, w, 16);
        label->SetTextColor(0x808080);
        label->SetFontHeight(13);
        label->SetText(text);
        return label;
    }

    // Lays the sections out from top to bottom with a running y: a caption, 20 down to the
    // controls, then a step past them. A change of any step shifts everything below it, except the
    // latched button, whose place is fixed.
    void Build()
    {
        // Parallel to kLooks, and also used in lower case for the check boxes and radio buttons.
        const QString looks[] = {QStringLiteral("NORMAL"), QStringLiteral("HOVER"), QStringLiteral("PRESSED"), QStringLiteral("DISABLED")};
        const LOGFONTW buttonFont = Font(QStringLiteral("Verdana"), -12, 700);

        // Push buttons.
        Caption(QStringLiteral("Buttons (580, 579, 585, 586)"), 16, 8, 300);
        int y = 28;
        // The u suffix matters: a braced list in a range-for must have a single element type, and
        // the named constants are unsigned.
        for (UINT id : {IDB_BUTTON_PRIMARY, IDB_BUTTON_SECONDARY, 585u, 586u}) {
            int x = 16;
            int i = 0;
            for (Look look : kLooks) {
                auto* b = Add(std::make_unique<CSkinButton>(this));
                // Only the position is given. The step to the next button reads width() after the
                // bitmaps have been set.
                b->move(x, y);
                b->SetBitmaps(id, FALSE);
                b->SetTextFont(&buttonFont);
                b->SetTextColor(0xF2F2F2);
                b->SetHoverTextColor(0xFFFFFF);
                b->SetPressedTextColor(0xF2F2F2);
                b->SetDisabledTextColor(0x808080);
                b->SetWindowText(looks[i++]);
                b->SetTooltipText(QStringLiteral("Tooltip (F2)"));
                Apply(b, look);
                x += b->width() + 10;
            }
            y += 42;
        }

        // Small strips: arrow, unit, combo, camera tab.
        Caption(QStringLiteral("Small buttons (473, 476, 584, 588, 621) and a latched push button"), 16, y, 560);
        y += 20;
        int x = 16;
        // All five strips share one row, so x runs on from one id to the next, with an extra gap
        // of 12 between groups.
        for (UINT id : {473u, 476u, 584u, 588u, 621u}) {
            for (Look look : kLooks) {
                auto* b = Add(std::make_unique<CButtonScroll>(this));
                b->move(x, y);
                b->SetBitmaps(id, FALSE);
                // The other two ids, 473 and 621, are shown without any text.
                if (id == 476u || id == 584u || id == 588u) {
                    b->SetTextColor(0xF2F2F2);
                    b->SetHoverTextColor(0xFFFFFF);
                    b->SetPressedTextColor(0xF2F2F2);
                    b->SetDisabledTextColor(0x808080);
                    b->SetTextAlign(TA_LEFT);
                    b->SetTextMargins(8, -1, id == 584u ? 4 : 24, -1);
                    b->SetWindowText(id == 588u ? QStringLiteral("Every week") : QStringLiteral("MB"));
                }
                // Here the pressed look is set by the button state message, so that no mouse press
                // reaches the control. The other looks still go through Apply.
                if (look == Look::Pressed)
                    b->SendMessage(BM_SETSTATE, TRUE, 0);
                else
                    Apply(b, look);
                x += b->width() + 4;
            }
            x += 12;
        }
        auto* latched = Add(std::make_unique<CSkinPushButton>(this));
        // Level with the third row of push buttons, 28 + 2 * 42 = 112, and to the right of them.
        latched->move(870, 28 + 2 * 42);
        latched->SetBitmaps(IDB_BUTTON_SECONDARY, FALSE);
        latched->SetTextFont(&buttonFont);
        latched->SetTextColor(0xF2F2F2);
        latched->SetPressedTextColor(0xF2F2F2);
        latched->SetWindowText(QStringLiteral("LATCHED"));
        latched->SetPushed(TRUE);
        y += 44;

        // Check boxes and radio buttons: unchecked and checked in every look.
        Caption(QStringLiteral("Check boxes (414) and radio buttons (393)"), 16, y, 400);
        y += 20;
        // Gives four rows: check boxes unchecked and checked, then radio buttons unchecked and
        // checked.
        for (bool radio : {false, true}) {
            for (int checked = 0; checked < 2; ++checked) {
                x = 16;
                int i = 0;
                for (Look look : kLooks) {
                    // Held by the common base class so that one block of setup serves both kinds.
                    std::unique_ptr<CSkinCheckableButton> b;
                    if (radio)
                        b = std::make_unique<CSkinRadioButton>(this);
                    else
                        b = std::make_unique<CSkinCheckButton>(this);
                    auto* raw = Add(std::move(b));
                    raw->setGeometry(x, y, 200, 22);
                    raw->SetBitmaps(radio ? IDB_RADIO : IDB_CHECKBOX, FALSE);
                    const LOGFONTW f = Font(QStringLiteral("Arial"), -13);
                    raw->SetTextFont(&f);
                    raw->SetTextAlign(TA_LEFT);
                    raw->SetBkColor(radio ? 0x313131 : 0x464646);
                    raw->SetTextColor(0xF2F2F2);
                    raw->SetHoverTextColor(0xFFFFFF);
                    raw->SetPressedTextColor(0xF2F2F2);
                    raw->SetDisabledTextColor(0x808080);
                    raw->SetWindowText((checked ? QStringLiteral("Checked ") : QStringLiteral("Unchecked ")) + looks[i++].toLower());
                    raw->SetCheck(checked);
                    Apply(raw, look);
                    x += 210;
                }
                y += 26;
            }
        }
        y += 6;

        // Project tabs with their close buttons.
        Caption(QStringLiteral("Project tabs (609, close 612): idle, hovered, close hovered, active, disabled"), 16, y, 700);
        y += 20;
        // Created before the tabs, because Qt stacks later siblings on top and the band would
        // otherwise cover them.
        auto* band = Add(std::make_unique<CSkinStatic>(this));
        // Five steps of 164 plus 8 make 828, enough for tabs up to 160 wide with gaps of 4.
        band->setGeometry(16, y, 5 * 164 + 8, 32);
        band->SetBkColor(0x262626, TRUE);
        x = 20;
        const QString titles[] = {QStringLiteral("INTERVIEW.MP4"), QStringLiteral("HOLIDAY 2026.SSP"), QStringLiteral("DRONE.MKV"),
            QStringLiteral("CLIP_0001.AVI"), QStringLiteral("LOCKED.TS")};
        for (int t = 0; t < 5; ++t) {
            // Made without a parent; Create supplies it. The bitmaps have to be set before that,
            // since the rectangle passed to Create is measured from their frame size.
            auto* tab = Add(std::make_unique<CSkinClosableTab>());
            tab->SetBitmaps(IDB_PROJECT_TAB, FALSE);
            tab->SetCloseBitmap(IDB_PROJECT_TAB_CLOSE, TRUE);
            const LOGFONTW tf = Font(QStringLiteral("Verdana"), -11, 700);
            tab->SetTextFont(&tf);
            tab->SetTextColor(0xF2F2F2);
            tab->SetHoverTextColor(0xFFFFFF);
            tab->SetPressedTextColor(0xFFFFFF);
            tab->SetDisabledTextColor(0x808080);
            tab->SetTextMargins(0, -1, 16, -1);
            tab->Create(this, QRect(x, y + 4, tab->GetFrameWidth(), tab->GetFrameHeight()), static_cast<UINT>(t + 1), titles[t]);
            tab->SetCloseBkColor(0x464646);
            if (t == 1)
                Hover(tab, {20, 10});
            if (t == 2) {
                // The tab is hovered first and then its close button, whose point is in the
                // button's own coordinates.
                Hover(tab, {20, 10});
                Hover(tab->GetCloseButton(), {5, 5});
            }
            if (t == 3) {
                tab->SetPushed(TRUE);
                // Replaces the colour set a few lines earlier, for the active tab only.
                tab->SetCloseBkColor(0x313131);
            }
            if (t == 4)
                tab->EnableWindow(FALSE);
            x += tab->width() + 4;
        }
        y += 44;

        // Thin grips.
        Caption(QStringLiteral("Thin grips (614, 615, 628, 629): normal, hover, pressed, disabled; standing"), 16, y, 700);
        y += 20;
        for (UINT id : {IDB_GRIP_UP, IDB_GRIP_DOWN}) {
            x = 16;
            for (Look look : kLooks) {
                auto* grip = Add(std::make_unique<CSkinThinButton>(this));
                grip->setGeometry(x, y, 180, 8);
                grip->SetBitmaps(id, TRUE);
                if (look == Look::Hover)
                    Hover(grip, {90, 4});
                else if (look == Look::Pressed) {
                    Hover(grip, {90, 4});
                    Hold(grip, {90, 4});
                } else if (look == Look::Disabled)
                    grip->setEnabled(false);
                x += 190;
            }
            y += 16;
        }
        // The standing grips rely on the x left by the last row, 16 + 4 * 190 = 776, and so land
        // at 786 and 806. Starting 70 above y puts them beside the lying grips.
        for (UINT id : {IDB_GRIP_LEFT, IDB_GRIP_RIGHT}) {
            auto* grip = Add(std::make_unique<CSkinThinButton>(this));
            grip->setGeometry(x + (id == IDB_GRIP_LEFT ? 10 : 30), y - 70, 8, 120);
            grip->SetBitmaps(id, FALSE);
        }
        y += 12;

        // Labels.
        Caption(QStringLiteral("Labels, drag source, bitmap label, links"), 16, y, 400);
        y += 20;
        auto* plain = Add(std::make_unique<CSkinStatic>(this));
        plain->setGeometry(16, y, 220, 20);
        plain->SetTextColor(0xF2F2F2);
        plain->SetFontHeight(15);
        plain->SetText(QStringLiteral("Plain label, left aligned"));
        auto* clipped = Add(std::make_unique<CSkinStatic>(this));
        clipped->setGeometry(250, y, 120, 20);
        clipped->SetTextColor(0xF2F2F2);
        clipped->SetBkColor(0x1A1A1A, TRUE);
        clipped->SetFontHeight(15);
        clipped->SetText(QStringLiteral("Clipped to the label's width"));
        auto* centred = Add(std::make_unique<CSkinStatic>(this));
        centred->setGeometry(390, y, 200, 20);
        centred->SetTextColor(0x32A4FB);
        centred->SetBkColor(0x464646, TRUE);
        centred->SetAlignCenter(TRUE);
        centred->SetFontHeight(15);
        centred->SetText(QStringLiteral("Centred, filled"));
        auto* right = Add(std::make_unique<CSkinStatic>(this));
        right->setGeometry(610, y, 200, 20);
        right->SetTextColor(0xF2EFED);
        right->SetBkColor(0x1A1A1A, TRUE);
        right->SetAlignRight(TRUE);
        right->SetFontHeight(15);
        right->SetText(QStringLiteral("Right aligned"));
        auto* multi = Add(std::make_unique<CSkinStatic>(this));
        // Taller than the step to the next row, which is possible because that row ends at 390 +
        // 420 = 810, left of this label.
        multi->setGeometry(830, y, 300, 60);
        multi->SetTextColor(0xF2F2F2);
        multi->SetFontHeight(15);
        multi->SetText(QStringLiteral("Two lines of text\r\n\tthe second one after a tab\r\n"));
        y += 26;
        auto* formatted = Add(std::make_unique<CSkinStatic>(this));
        formatted->setGeometry(16, y, 350, 36);
        formatted->m_bFormatted = TRUE;
        formatted->m_bClipToWidth = FALSE;
        formatted->SetTextColor(0xE6E6E6);
        formatted->SetBkColor(0x212121, TRUE);
        formatted->SetFontHeight(14);
        formatted->SetText(QStringLiteral("A formatted label wraps its words onto the next line when they do not fit."));
        auto* drag = Add(std::make_unique<CSkinStaticDragSource>(this));
        drag->setGeometry(390, y, 420, 20);
        drag->SetTextColor(0xE5B08B);
        drag->SetFontHeight(15);
        drag->SetText(QStringLiteral("/home/user/Videos/holiday 2026/beach.mp4"));
        drag->SetTooltipText(QStringLiteral("Drag the file to another program"));
        y += 44;

        auto* links = Add(std::make_unique<CHyperlink>(this));
        links->setGeometry(16, y, 200, 22);
        links->SetWordWrap(FALSE);
        links->SetTextLayout(5, 0);
        links->SetBkColor(0x313131);
        links->SetTextColor(0x32A4FB);
        links->SetHoverColor(0xF2F2F2);
        links->SetWindowText(QStringLiteral("https://example.org/help"));
        auto* hovered = Add(std::make_unique<CHyperlink>(this));
        hovered->setGeometry(230, y, 200, 22);
        hovered->SetWordWrap(FALSE);
        hovered->SetTextLayout(5, 0);
        hovered->SetBkColor(0x313131);
        hovered->SetTextColor(0x32A4FB);
        hovered->SetHoverColor(0xF2F2F2);
        hovered->SetWindowText(QStringLiteral("support@example.org (hover)"));
        // The text rectangle is needed on the next line, before the window has ever been painted,
        // so the layout is worked out now.
        hovered->CalcLayout();
        Hover(hovered, hovered->GetTextRect().center());
        // The case of a link that is never given a text.
        auto* empty = Add(std::make_unique<CHyperlink>(this));
        empty->setGeometry(450, y, 120, 22);
        empty->SetWordWrap(FALSE);
        empty->SetTextLayout(0, 0);
        empty->SetBkColor(0x313131);
        empty->SetTextColor(0x32A4FB);
        auto* imageLink = Add(std::make_unique<CHyperlink>(this));
        imageLink->setGeometry(600, y - 8, 160, 130);
        imageLink->m_nImageID = 374;
        imageLink->SetWordWrap(FALSE);
        imageLink->SetTextLayout(5, 1);
        imageLink->SetBkColor(0x313131);
        imageLink->SetTextColor(0xF2F2F2);
        imageLink->SetHoverColor(0x32A4FB);
        imageLink->SetWindowText(QStringLiteral("Image link (hover)"));
        // Comes after the image and the text are set, as both take part in the layout. The hover
        // then goes to the middle of the image, not of the text.
        imageLink->CalcLayout();
        Hover(imageLink, imageLink->GetImageRect().center());
        // Starts from a null image, which remains in place if the splash resource cannot be
        // loaded.
        m_splash.Create(QImage(), 24);
        BitmapResource splash;
        if (LoadBitmapResource(IDB_SPLASH, &splash))
            m_splash.Create(splash.image, splash.bitsPixel);
        auto* bitmap = Add(std::make_unique<CSkinStaticBitmap>(this));
        bitmap->setGeometry(16, y + 36, 425, 159);
        bitmap->SetBitmapHandle(&m_splash);

        // Icon buttons with every glyph, normal on the first row and hovered on the second.
        for (int g = static_cast<int>(SkinGlyph::Play); g <= static_cast<int>(SkinGlyph::ArrowRight); ++g) {
            const UINT id = 61000 + static_cast<UINT>(g);
            // The bitmap must be registered before SetBitmaps asks for its id. The lambda copies
            // g, so each id keeps its own glyph however late it is drawn.
            RegisterBitmapResource(id, 24, [g] { return DrawGlyphButtonStrip(26, 26, static_cast<SkinGlyph>(g), g == 1); });
            for (int row = 0; row < 2; ++row) {
                auto* b = Add(std::make_unique<CSkinButton>(this));
                b->move(452 + (g - 1) % 12 * 26, y + 130 + (g - 1) / 12 * 60 + row * 28);
                b->SetBitmaps(id, FALSE);
                if (row == 1)
                    Hover(b);
            }
        }

        // Raw skin pieces that later controls cut: icons, scroll bar, progress, editors.
        auto* pieces = Add(std::make_unique<CSkinStaticBitmap>(this));
        pieces->setGeometry(780, y - 8, 380, 200);
        QImage sheet(380, 200, QImage::Format_RGB32);
        // Filled first, because a new QImage holds undefined pixels and the pieces do not cover
        // the whole sheet.
        sheet.fill(QColor(0x31, 0x31, 0x31));
        {
            // The enclosing block ends the painter before the finished sheet is handed to m_sheet.
            QPainter p(&sheet);
            BitmapResource res;
            int py = 0;
            for (UINT id : {IDB_MENU_ICONS, IDB_SCROLLBAR, IDB_PROGRESS, 471u, 219u, 440u}) {
                // A piece that fails to load is skipped without leaving a gap, since py has not
                // moved.
                if (!LoadBitmapResource(id, &res))
                    continue;
                // Enlarged 4 times across and 2 times down; scaled() ignores the aspect ratio by
                // default.
                const QImage img = id == IDB_PROGRESS ? res.image.scaled(res.image.width() * 4, res.image.height() * 2) : res.image;
                p.drawImage(0, py, img);
                py += img.height() + 4;
                // Stops once fewer than 10 of the 200 rows are left. A piece that reaches past the
                // bottom edge is simply cut off.
                if (py > 190)
                    break;
            }
        }
        m_sheet.Create(sheet, 24);
        pieces->SetBitmapHandle(&m_sheet);
    }

    // Destroyed before the base class deletes its remaining children. Each widget leaves its
    // parent's child list as it dies, so none is deleted twice.
    std::vector<std::unique_ptr<QWidget>> m_owned;
    CBitmap m_splash;
    CBitmap m_sheet;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Runs before the gallery is constructed, because its controls receive their fonts there.
    UseProgramFonts();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("controls.png");
    Gallery gallery;
    gallery.show();
    // Stays 1 if the event loop ends before the picture is taken, for instance when the window is
    // closed early.
    int result = 1;
    // The delay lets the event loop show and paint the window first. Capturing by reference is
    // sound because exec() returns before these locals go out of scope.
    QTimer::singleShot(600, [&] {
        QPixmap shot;
        // Prefers what is really on the screen; the offscreen platform has none to grab from.
        if (QScreen* screen = gallery.screen(); screen && QGuiApplication::platformName() != QLatin1String("offscreen"))
            shot = screen->grabWindow(gallery.winId());
        // Reached with an empty picture both when the screen was skipped and when grabbing failed.
        // The window then renders itself into a pixmap.
        if (shot.isNull())
            shot = gallery.grab();
        // The format follows from the file name's suffix, and a failed save becomes exit code 1.
        result = shot.save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}
