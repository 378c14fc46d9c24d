/*
 * Draws a link as text, an image or both, tracks whether the mouse is over it, and opens its
 * target or tells a callback when it is pressed. Each paint runs CalcLayout, which reloads the
 * image, measures the text and leaves two rectangles; the mouse handlers test against those, so
 * nothing can be hit before the first layout. The hover flag they set selects the colour,
 * underline and frame of the next paint. Targets opened by OnClick go through the scheme check in
 * OpenLinkTarget.
 */
#include "Hyperlink.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QPainter>
#include <QUrl>

#include "BitmapPainter.h"
#include "resources/BitmapResources.h"

const QString g_HyperlinkDefaultText = QStringLiteral("Click here");

namespace {
UrlOpener& Opener()
{
    static UrlOpener opener;
    return opener;
}
} // namespace

void SetUrlOpener(UrlOpener opener)
{
    Opener() = std::move(opener);
}

BOOL OpenLinkTarget(const QString& target)
{
    // Link targets come from language files, settings and the update answer: only web and
    // mail links are opened, never programs, local files or other protocols.
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return FALSE;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        if (url.path().isEmpty())
            return FALSE;
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty())
            return FALSE;
    } else {
        // A target without a scheme lands here too, so a bare host name is refused rather than
        // completed.
        return FALSE;
    }
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    return opened ? TRUE : FALSE;
}

CHyperlink::CHyperlink(QWidget* parent) : CWnd(parent)
{
    setCursor(Qt::PointingHandCursor);
}

CHyperlink::~CHyperlink() = default;

// The setters may run before the window exists; the values are then just stored and the first
// paint picks them up.
void CHyperlink::Refresh()
{
    if (HasWindow())
        update();
}

void CHyperlink::SetTextColor(COLORREF c) { m_crText = c; Refresh(); }
void CHyperlink::SetHoverColor(COLORREF c) { m_crHover = c; Refresh(); }
void CHyperlink::SetBkColor(COLORREF c) { m_crBackground = c; Refresh(); }
void CHyperlink::SetTextBkColor(COLORREF c) { m_crTextBk = c; Refresh(); }
void CHyperlink::SetWordWrap(BOOL wrap) { m_bWordWrap = wrap; Refresh(); }
void CHyperlink::SetUseCustomFont(BOOL custom) { m_bCustomFont = custom; Refresh(); }
void CHyperlink::SetFontName(const QString& face) { m_strFaceName = face; Refresh(); }

void CHyperlink::SetTextLayout(int textMode, int alignment)
{
    m_nTextMode = textMode;
    m_nAlignment = alignment;
    Refresh();
}

void CHyperlink::SetFontSize(int height, int width)
{
    m_nFontHeight = height;
    m_nFontWidth = width;
    Refresh();
}

void CHyperlink::SetFontStyle(BOOL bold, BOOL italic)
{
    m_bBold = bold;
    m_bItalic = italic;
    Refresh();
}

void CHyperlink::SetBaseFont(const CFont* font, BOOL custom)
{
    m_pBaseFont = font;
    m_bCustomFont = custom;
    Refresh();
}

QFont CHyperlink::CreateLinkFont() const
{
    LOGFONTW lf;
    if (m_pBaseFont && m_pBaseFont->IsValid()) {
        lf = m_pBaseFont->GetLogFont();
    } else {
        lf.lfHeight = m_nFontHeight;
        lf.lfWidth = 0;
        lf.lfWeight = FW_MEDIUM;
        lf.lfCharSet = RUSSIAN_CHARSET;
        lf.lfQuality = PROOF_QUALITY;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        lf.lfFaceName = QStringLiteral("Arial");
    }
    // Custom settings are laid over the base font. An empty face name or a zero height keeps the
    // value from below, but weight and italic are always replaced: a bold base font turns normal
    // unless bold was set here.
    if (m_bCustomFont) {
        if (!m_strFaceName.isEmpty())
            lf.lfFaceName = m_strFaceName;
        if (m_nFontHeight != 0) {
            lf.lfHeight = m_nFontHeight;
            lf.lfWidth = m_nFontWidth;
        }
        lf.lfWeight = m_bBold ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = m_bItalic ? 1 : 0;
    }
    if (m_bOver && m_nFrameUnderlineMode != 1)
        lf.lfUnderline = 1;
    return FontFromLogFont(lf);
}

void CHyperlink::PrepareText()
{
    // Relies on CalcLayout having loaded m_image just before. An image can stand alone, with text
    // mode 0 and no caption; without one the link would be invisible, so the mode is changed to 5
    // for good and an empty caption gets the default.
    if (!m_image.isNull())
        return;
    if (m_nTextMode == 0)
        m_nTextMode = 5;
    if (GetWindowText().isEmpty())
        SetWindowText(g_HyperlinkDefaultText);
}

QImage CHyperlink::LoadLinkImage() const
{
    // A resource id wins over the path, and an id that fails to load gives a null image without
    // trying the path.
    if (m_nImageID != 0) {
        BitmapResource res;
        if (LoadBitmapResource(m_nImageID, &res))
            return res.image;
        return QImage();
    }
    if (!m_strImagePath.isEmpty())
        return QImage(m_strImagePath);
    return QImage();
}

void CHyperlink::CalcLayout()
{
    m_image = LoadLinkImage();
    PrepareText();
    m_rcImage = m_image.isNull() ? QRect() : QRect(0, 0, m_image.width(), m_image.height());
    // Text beside a narrow image still gets a usable width: a 32 pixel image gives 48, a 100 pixel
    // one gives 100.
    const int minWidth = m_image.isNull() ? 1 : std::max(m_image.width(), 48);
    const QFontMetrics fm(CreateLinkFont());
    const int flags = Qt::TextHideMnemonic | (m_bWordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    const QString text = GetWindowText();
    // Wrapped text is measured against the current client width, so its height depends on the
    // window size; a single line gets a box too wide to limit it.
    QRect measured = fm.boundingRect(QRect(0, 0, m_bWordWrap ? std::max(minWidth, width()) : 100000, 100000), flags, text);
    const int textWidth = std::max(minWidth, text.isEmpty() ? 0 : measured.width());
    const int textHeight = text.isEmpty() ? fm.height() : std::max(fm.height(), measured.height());
    m_rcText = QRect(m_rcImage.left(), m_rcImage.top(), textWidth, textHeight);

    const int blockWidth = std::max(m_rcText.width(), m_rcImage.width());
    // Modes 1 and 5 stack text and image, so their heights add up; in the others they overlap and
    // the taller one counts.
    const int blockHeight = (m_nTextMode == 1 || m_nTextMode == 5) ? m_rcText.height() + m_rcImage.height()
                                                                     : std::max(m_rcText.height(), m_rcImage.height());
    PositionRects(blockWidth, blockHeight);
}

// Aligns both rectangles within their common block, sets their vertical order, then places the
// block in the client area. With a 32 x 32 image, 80 x 16 text, mode 5, alignment 1 and a 200 x
// 100 client, the block is 80 x 48: the image shifts 24 right, the text 32 down, and both then
// move by (60, 26), ending at (84, 26) and (60, 58).
void CHyperlink::PositionRects(int blockWidth, int blockHeight)
{
    auto shiftH = [&](QRect& r) {
        if (r.isNull())
            return;
        if (m_nAlignment == 1)
            r.translate((blockWidth - r.width()) / 2, 0);
        else if (m_nAlignment == 2)
            r.translate(blockWidth - r.width(), 0);
    };
    shiftH(m_rcText);
    shiftH(m_rcImage);
    const bool hasImage = !m_rcImage.isNull();
    if (m_nTextMode == 1) {
        m_rcImage.translate(0, m_rcText.height());
    } else if (m_nTextMode == 5) {
        m_rcText.translate(0, m_rcImage.height());
    } else if (hasImage && m_nTextMode == 3) {
        m_rcText.translate(0, (m_rcImage.height() - m_rcText.height()) / 2);
    } else if (hasImage && m_nTextMode == 4) {
        m_rcText.translate(0, m_rcImage.height() - m_rcText.height());
    }
    // Alignment 1 centres the block both ways, 2 moves it to the right edge but leaves it at the
    // top, and other values keep it at the top left.
    if (m_nAlignment == 1) {
        const QPoint d((width() - blockWidth) / 2, (height() - blockHeight) / 2);
        m_rcText.translate(d);
        if (hasImage)
            m_rcImage.translate(d);
    } else if (m_nAlignment == 2) {
        m_rcText.translate(width() - blockWidth, 0);
        if (hasImage)
            m_rcImage.translate(width() - blockWidth, 0);
    }
}

void CHyperlink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_crBackground == CLR_NONE) {
        // Taken once from what lies behind the link: its parent's background.
        const QWidget* under = parentWidget() ? parentWidget() : this;
        m_crBackground = RefFromColor(under->palette().color(under->backgroundRole()));
    }
    painter.fillRect(rect(), ColorFromRef(m_crBackground));
    CalcLayout();
    if (!m_image.isNull()) {
        painter.drawImage(m_rcImage.topLeft(), m_image);
        if (m_bOver && m_nFrameUnderlineMode != 0) {
            painter.setPen(QPen(ColorFromRef(m_crHover), 1));
            painter.setBrush(Qt::NoBrush);
            // A one pixel pen draws one pixel past the rectangle's width and height, so it is
            // shrunk to keep the frame on the image's edge.
            painter.drawRect(m_rcImage.adjusted(0, 0, -1, -1));
        }
    }
    const QString text = GetWindowText();
    if (!text.isEmpty() && m_nTextMode != 0) {
        painter.setFont(CreateLinkFont());
        // In modes 2 to 4 the text lies over the image, which a filled text background would
        // cover.
        const bool transparent = m_crTextBk == CLR_NONE || m_nTextMode == 2 || m_nTextMode == 3 || m_nTextMode == 4;
        if (!transparent)
            painter.fillRect(m_rcText, ColorFromRef(m_crTextBk));
        painter.setPen(ColorFromRef(m_bOver ? m_crHover : m_crText));
        UINT format = DT_NOPREFIX | (m_bWordWrap ? DT_WORDBREAK : DT_SINGLELINE);
        if (m_nAlignment == 1)
            format |= DT_CENTER;
        else if (m_nAlignment == 2)
            format |= DT_RIGHT;
        QRect r = m_rcText;
        DrawText(&painter, text, r, format);
    }
}

LRESULT CHyperlink::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
    if (message == WM_SETTEXT && HasWindow())
        update();
    return result;
}

void CHyperlink::OnMouseMove(UINT flags, QPoint point)
{
    const BOOL over = (m_rcText.contains(point) || m_rcImage.contains(point)) ? TRUE : FALSE;
    // A leave request stands in for the mouse capture the link would otherwise hold to see
    // the mouse go.
    if (over)
        TrackMouseEvent(TME_LEAVE);
    else
        TrackMouseEvent(TME_CANCEL | TME_LEAVE);
    if (over != m_bOver) {
        m_bOver = over;
        update();
    }
    CWnd::OnMouseMove(flags, point);
}

void CHyperlink::OnMouseLeave()
{
    if (m_bOver) {
        m_bOver = FALSE;
        update();
    }
}

void CHyperlink::OnLButtonDown(UINT flags, QPoint point)
{
    // The flag comes from an earlier mouse move. OnClick runs first and members are touched after
    // it, so a callback must not delete the link. With the flag cleared, another press does
    // nothing until the mouse moves over the link again.
    if (m_bOver) {
        OnClick();
        m_bOver = FALSE;
        update();
    }
    CWnd::OnLButtonDown(flags, point);
}

void CHyperlink::OnRButtonDown(UINT flags, QPoint point)
{
    if (m_bOver) {
        OnRightClick();
        m_bOver = FALSE;
        update();
    }
    CWnd::OnRButtonDown(flags, point);
}

BOOL CHyperlink::OnClick()
{
    // With a callback set, the URL is not opened here; the callback's result is returned instead.
    if (m_pCallback)
        return m_pCallback->OnHyperlinkClicked(this);
    QString target = m_strURL;
    // Without a URL the caption itself is the target, and one containing @ is taken as a mail
    // address.
    if (target.isEmpty()) {
        target = GetWindowText();
        if (target.contains(QLatin1Char('@')) && !target.startsWith(QLatin1String("mailto:")))
            target.prepend(QLatin1String("mailto:"));
    }
    return OpenLinkTarget(target);
}
