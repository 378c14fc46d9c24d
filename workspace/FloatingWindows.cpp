/*
 * Paints and places two translucent child windows that lie over the timeline. Each builds its
 * whole picture off screen in Render(), and its paintEvent copies that image to the window, so the
 * look follows from the stored texts, the images made in the constructor and, for the drop zone,
 * the hover flag. The setters and hover events change that state and ask for a repaint. Both
 * windows start at 10 by 10 pixels and get their real size from PlaceOverTimeline. A click in the
 * drop zone ends in a callback, while dropped files travel on as a message to the owner's
 * top-level window.
 */
#include "FloatingWindows.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "components/slider/QVLSliderCtrl.h"
#include "platform/win/ProgramFonts.h"

namespace {

QColor Argb(uint32_t argb)
{
    return QColor::fromRgba(argb);
}

// The normal and hovered pictures differ in colour alone. Their equal size lets TextRect() measure
// with the first image whichever of the two is shown, so nothing moves when the mouse enters.
QImage DrawAddFilesImage(const QColor& colour)
{
    QImage image(40, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A folder with a plus.
    QPainterPath folder;
    folder.moveTo(2, 7);
    folder.lineTo(13, 7);
    folder.lineTo(16, 10);
    folder.lineTo(30, 10);
    folder.lineTo(30, 28);
    folder.lineTo(2, 28);
    folder.closeSubpath();
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(folder);
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(34, 14), QPointF(34, 26));
    p.drawLine(QPointF(28, 20), QPointF(40, 20));
    return image;
}

// With film set this is a rounded frame with two upright bars, otherwise a filled triangle
// pointing right. Both are 16 pixels wide.
QImage DrawIcon(bool film)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xD2, 0xD2, 0xD2), 1.5));
    if (film) {
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
        p.drawLine(QPointF(5, 3.5), QPointF(5, 12.5));
        p.drawLine(QPointF(11, 3.5), QPointF(11, 12.5));
    } else {
        p.setBrush(QColor(0xD2, 0xD2, 0xD2));
        const QPointF arrow[] = {{4, 3}, {12, 8}, {4, 13}};
        p.drawPolygon(arrow, 3);
    }
    return image;
}

QImage DrawHintPicture()
{
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xD2, 0xD2, 0xD2), 2));
    p.drawRoundedRect(QRectF(4, 6, 56, 36), 4, 4);
    p.drawLine(QPointF(32, 14), QPointF(32, 34));
    p.drawLine(QPointF(22, 24), QPointF(42, 24));
    return image;
}

}  // namespace

// An unknown id gives a null image. Its width and height are 0, so layout sums still work and
// drawing it paints nothing.
QImage FloatingWindowImage(UINT id)
{
    switch (id) {
    case 616: return DrawAddFilesImage(QColor(0x80, 0x80, 0x80));
    case 617: return DrawAddFilesImage(QColor(0xED, 0xED, 0xED));
    case 618: return DrawHintPicture();
    case 619: return DrawIcon(false);
    case 620: return DrawIcon(true);
    default: return QImage();
    }
}

// ---- The drop zone ----

CSliderAddFilesWindow::CSliderAddFilesWindow(CWnd* owner, std::function<void()> openFiles)
    : m_pOwner(owner), m_fnOpenFiles(std::move(openFiles))
{
    Create(owner, QRect(0, 0, 10, 10), 0xFFFF, QString(), false);
    // Qt must not fill the background itself, because the alpha in the rendered image has to blend
    // with the timeline beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    // Without this Qt delivers no drag or drop events to the window.
    setAcceptDrops(true);
    m_Images[0] = FloatingWindowImage(616);
    m_Images[1] = FloatingWindowImage(617);
}

void CSliderAddFilesWindow::SetText(const QString& text)
{
    m_strText = text;
    update();
}

QImage CSliderAddFilesWindow::Render() const
{
    const int W = width();
    const int H = height();
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // A new QImage holds undefined pixels, so the first fill has to replace them, alpha included.
    // The default mode would blend the nearly clear colour with whatever was in memory.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Almost transparent, so that the whole window takes the mouse.
    p.fillRect(image.rect(), Argb(0x01313131));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The solid band starts 100 pixels from the left and runs to the right edge. In a window 100
    // high it covers y 34 to 64.
    p.fillRect(QRect(100, H / 2 - 16, W - 100, 30), Argb(0xFF313131));
    p.setFont(TextFont());
    const QImage& picture = m_Images[m_bHover ? 1 : 0];
    const QRect text = TextRect();
    // The gap of 30 must match the 30 in TextRect(), which reserves the room for picture and gap.
    p.drawImage(QPoint(text.left() - 30 - picture.width(), H / 2 - picture.height() / 2), picture);
    p.setPen(Argb(m_bHover ? 0xFFEDEDED : 0xFF808080));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_strText);
    // The painter has to let go of the image before it is converted.
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QFont CSliderAddFilesWindow::TextFont()
{
    return ProgramFont(QStringLiteral("Tahoma"), 14);
}

QRect CSliderAddFilesWindow::TextRect() const
{
    // Centred with the picture before it; a window too narrow for the line wraps it inside a
    // margin instead of pushing its start off the left edge.
    const int margin = 8;
    const int iw = m_Images[0].width();
    const QFontMetrics metrics(TextFont());
    // Example: in a window 600 wide with a 40 wide picture and a line of 200, room is 514, the
    // group is 270 wide and starts at 165, and the text starts at 235. In a window 200 wide, room
    // drops to 114, the group starts at the margin, 8, and the text wraps between 78 and 192. The
    // floor of 1 keeps the width positive in a tiny window.
    const int room = std::max(width() - 2 * margin - iw - 30, 1);
    const int tw = std::min(metrics.horizontalAdvance(m_strText) + 1, room);
    const QRect bounds = metrics.boundingRect(QRect(0, 0, tw, height()), Qt::TextWordWrap, m_strText);
    // Wrapped text can be taller than the window; the cap keeps the top of the rectangle from
    // going negative.
    const int th = std::min(bounds.height(), height());
    const int gx = std::max(width() / 2 - (iw + tw + 30) / 2, margin);
    return QRect(gx + iw + 30, height() / 2 - th / 2, tw, th);
}

void CSliderAddFilesWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPoint(0, 0), Render());
}

void CSliderAddFilesWindow::enterEvent(QEnterEvent*)
{
    m_bHover = true;
    update();
}

void CSliderAddFilesWindow::leaveEvent(QEvent*)
{
    m_bHover = false;
    update();
}

void CSliderAddFilesWindow::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_bPressed = true;
}

void CSliderAddFilesWindow::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_bPressed)
        return;
    // Cleared for a release outside the zone too, so dragging off it cancels the click, and
    // cleared before the callback runs.
    m_bPressed = false;
    // Only a click that ends where it began adds files to the library.
    if (rect().contains(e->position().toPoint()) && m_fnOpenFiles)
        m_fnOpenFiles();
}

void CSliderAddFilesWindow::OnDropFiles(HDROP hDrop)
{
    if (!m_pOwner || !hDrop)
        return;
    // The drop is the owner's, as if made on it: the main window takes files dropped on the
    // view, at the point in its own coordinates.
    CWnd* target = qobject_cast<CWnd*>(m_pOwner->window());
    // A top-level window that is not a CWnd cannot take the message, so the owner gets it.
    if (!target)
        target = m_pOwner;
    // mapTo needs target to be an ancestor of this window. The list lives on the stack and its
    // address is what travels, so the message must be handled before this method returns and the
    // receiver must not keep the pointer.
    DROPFILES_LIST list{hDrop->files, mapTo(target, hDrop->pt)};
    target->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&list), 0);
}

// ---- The hint panel ----

CTimelineSliderHintWindow::CTimelineSliderHintWindow(CWnd* owner)
{
    Create(owner, QRect(0, 0, 10, 10), 0xFFFF, QString(), false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Mouse events go to the widgets beneath, as if the panel were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_Picture = FloatingWindowImage(618);
    m_IconA = FloatingWindowImage(620);
    m_IconB = FloatingWindowImage(619);
}

void CTimelineSliderHintWindow::SetLines(const QString& first, int firstIcons, const QString& second, int secondIcons, bool picture)
{
    m_strFirst = first;
    m_nFirstIcons = firstIcons;
    m_strSecond = second;
    m_nSecondIcons = secondIcons;
    m_bPicture = picture;
    update();
}

// Text and icons are centred as one group, with the icons at its right end. Example: in a window
// 300 wide, a text of 100 with both 16 pixel icons makes a group of 132 starting at 84, with icon
// A at 184 and icon B at 200. Any other mode than 1, 2 or 3 draws the text alone.
void CTimelineSliderHintWindow::DrawLine(QPainter& p, const QString& text, int icons, int textTop, int iconTop,
                                         int boxHeight, const QFont& font) const
{
    const int W = width();
    const QFontMetrics metrics(font);
    const int tw = metrics.horizontalAdvance(text) + 1;
    int group = tw;
    if (icons == 1)
        group = tw + m_IconA.width() + m_IconB.width();
    else if (icons == 2 || icons == 3)
        group = tw + (icons == 2 ? m_IconA : m_IconB).width();
    // Centred, but never starting off the left edge of a narrow window.
    const int left = std::max(W / 2 - group / 2, 8);
    if (icons == 1) {
        p.drawImage(QPoint(left + group - m_IconA.width() - m_IconB.width(), iconTop), m_IconA);
        p.drawImage(QPoint(left + group - m_IconB.width(), iconTop), m_IconB);
    } else if (icons == 2 || icons == 3) {
        const QImage& icon = icons == 2 ? m_IconA : m_IconB;
        p.drawImage(QPoint(left + group - icon.width(), iconTop), icon);
    }
    p.setFont(font);
    p.drawText(QRect(left, textTop, tw + 1, boxHeight), Qt::AlignLeft | Qt::AlignTop, text);
}

QImage CTimelineSliderHintWindow::Render() const
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(image.rect(), Argb(0xF0313131));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(Argb(0xFFD2D2D2));
    const int cy = height() / 2;
    const QFont first = ProgramFont(QStringLiteral("Tahoma"), 16);
    const QFont second = ProgramFont(QStringLiteral("Tahoma"), 12);
    // An empty text leaves out its icons as well. The first line makes room for the picture: at a
    // height of 200 its top is 37 with the picture and 68 without.
    if (!m_strFirst.isEmpty()) {
        const int top = m_bPicture ? cy - 63 : cy - 32;
        DrawLine(p, m_strFirst, m_nFirstIcons, top, top + 7, 30, first);
    }
    if (!m_strSecond.isEmpty())
        DrawLine(p, m_strSecond, m_nSecondIcons, cy + 13, cy + 17, 24, second);
    if (m_bPicture)
        p.drawImage(QPoint(width() / 2 - m_Picture.width() / 2, cy - 5), m_Picture);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void CTimelineSliderHintWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), Render());
}

// ---- Their places over the timeline ----

void PlaceOverTimeline(QWidget* window, IQVLSliderCtrl* slider, CWnd* site)
{
    if (!slider || !site)
        return;
    // The control's window follows its site through a layout, which would otherwise catch up
    // only after this placement (the zone then kept the control's first, tiny size).
    if (QLayout* layout = site->layout())
        layout->setGeometry(site->rect());
    // The area is relative to site, and adding the site's position turns it into coordinates of
    // the site's parent. This fits only if window has that same parent. With the site at (10, 200)
    // and the area at (5, 20), the window goes to (15, 220).
    const QRect area = slider->GetInfoRect();
    window->setGeometry(QRect(site->geometry().topLeft() + area.topLeft(), area.size()));
    // A window already on show is just moved and resized, so repeated calls do not change the
    // stacking order.
    if (!window->isVisible()) {
        window->show();
        window->raise();
        window->update();
    }
}
