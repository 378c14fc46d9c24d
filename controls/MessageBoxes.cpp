/*
 * Builds and runs small modal boxes that fit themselves to their message. A caller fills the texts
 * and calls DoModal; the shared OnInitDialog then settles the final size from the wrapped message,
 * and after it a derived box places its buttons from that size, so the base call has to come
 * first. Painting takes the sign's place from the same label geometry. Button clicks arrive in
 * OnCommand and end the box with a standard answer id, as the OnOK and OnCancel overrides do.
 */
#include "MessageBoxes.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "MemDC.h"
#include "core/XMLLangTable.h"
#include "resources/BitmapResources.h"

namespace {

// The message's distance from the box's sides, and the widest a box grows before it wraps.
constexpr int kTextLeft = 2;   // the message starts inside the frame
constexpr int kTextRight = 4;  // the message ends client width - 6 + 2
constexpr int kMaxWidth = 720;
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;

// The default case serves Information. None does not get here, as paintEvent asks for a picture
// only when IconRect is not empty.
QStyle::StandardPixmap IconPixmap(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Stop: return QStyle::SP_MessageBoxCritical;
    case BoxIcon::Warning: return QStyle::SP_MessageBoxWarning;
    case BoxIcon::Question: return QStyle::SP_MessageBoxQuestion;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

LOGFONTW ButtonFont(const char* face)
{
    LOGFONTW lf;
    lf.lfFaceName = QString::fromLatin1(face);
    // A negative LOGFONT height asks for the character height, not for the taller cell height.
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    return lf;
}

// Breaks each line that does not fit the width, after a space or a path's slash where one
// lies within it, so that a long path or message shows whole instead of cut off.
QStringList WrapLines(const QString& text, const QFontMetrics& fm, int width)
{
    QStringList lines;
    QString rest = text;
    rest.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QString line : rest.split(u'\n')) {
        // Each pass takes at least one character, since fit starts at 1, so the loop ends even for
        // a width of zero or less.
        while (fm.horizontalAdvance(line) > width && line.size() > 1) {
            qsizetype fit = 1;
            while (fit < line.size() && fm.horizontalAdvance(line.left(fit + 1)) <= width)
                ++fit;
            qsizetype cut = fit;
            // Searches back from the last character that fits. If 17 characters of "Saved to
            // music/rock" fit, the cut falls after the slash and gives "Saved to music/" and
            // "rock"; if 14 fit, it falls after the second space and gives "Saved to" and
            // "music/rock". With no space or slash, cut stays at fit and the word itself is split.
            for (qsizetype i = fit; i > 0; --i)
                if (line[i - 1] == u' ' || line[i - 1] == u'/') {
                    cut = i;
                    break;
                }
            lines << line.left(cut).trimmed();
            line = line.mid(cut);
        }
        // What is left goes in as it is. An empty line stays a line, so blank lines in a message
        // still count towards its height.
        lines << line;
    }
    return lines;
}

} // namespace

CDlgSmallWnd::CDlgSmallWnd(UINT templateId, CWnd* parent) : CDialogMovingParent(templateId, parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Qt does not clear the window before a paint, so paintEvent has to fill it, and the frame is
    // drawn there too.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CDlgSmallWnd::~CDlgSmallWnd() = default;

void CDlgSmallWnd::SetupButton(CSkinButton& button, int id, UINT bitmapId, const LOGFONTW& font, const QString& caption)
{
    // The 1 by 1 rectangle is a placeholder; the real size comes with the bitmaps, so callers read
    // the button's width and height only after this method.
    button.Create(this, QRect(0, 0, 1, 1), static_cast<UINT>(id), caption);
    button.SetBitmaps(bitmapId, FALSE);
    button.SetTextFont(&font);
    button.SetWindowText(caption);
    button.SetTextColor(0xF2F2F2);
    button.SetHoverTextColor(0xF2F2F2);
    button.SetPressedTextColor(0xF2F2F2);
    button.SetDisabledTextColor(0x808080);
}

BOOL CDlgSmallWnd::OnInitDialog()
{
    CDialogMovingParent::OnInitDialog();
    m_bmpBackground.DeleteObject();
    // All positions below derive from the window's size, so it is set first.
    resize(m_nWidth, m_nHeight);

    LOGFONTW lf;
    lf.lfFaceName = QStringLiteral("Arial");
    lf.lfHeight = -15;
    lf.lfWeight = FW_BOLD;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    m_fontMessage.CreateFontIndirect(&lf);

    const DialogViewInfo view = GetDialogViewInfo();
    // A sign takes its place left of the message.
    const int textLeft = kTextLeft + (m_eIcon != BoxIcon::None ? kIconGap + kIconSize + kIconGap : 0);
    m_stMessage.Create(this, QRect(textLeft, 22, width() - textLeft - kTextRight, height() - 96), IDC_MESSAGE_LABEL,
        QStringLiteral("Static"));
    m_stMessage.m_bFormatted = TRUE;
    m_stMessage.SetFontHeight(14);
    m_stMessage.SetTextFont(&lf);
    m_stMessage.SetBkColor(m_crBackground, TRUE);
    m_stMessage.SetTextColor(view.textColor);
    // Every caller centres the message.
    m_stMessage.SetAlignCenter(TRUE);
    // The box widens to its longest line up to a bound, wraps what is longer still, and grows
    // to show every line.
    const QFontMetrics fm(m_stMessage.GetLabelFont().Font());
    // Measured with the font the label ended up with, so this has to follow SetTextFont.
    int longest = 0;
    for (const QString& line : QString(m_strMessageText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n'))
        longest = std::max(longest, fm.horizontalAdvance(line));
    // Adds back the 4 pixels that the wrap width below keeps free. Without a sign, a line of 500
    // pixels gives 500 + 4 + 2 + 4 = 510, a label of 504 and a wrap width of exactly 500. A line
    // of 1000 stops at 720 and wraps at 710.
    const int wanted = std::min(longest + 4 + textLeft + kTextRight, std::max(width(), kMaxWidth));
    if (wanted > width()) {
        resize(wanted, height());
        m_stMessage.resize(width() - textLeft - kTextRight, m_stMessage.height());
    }
    const QStringList lines = WrapLines(m_strMessageText, fm, m_stMessage.width() - 4);
    const int needed = int(lines.size()) * fm.height();
    // At the default size the label is 183 - 96 = 87 high. Eight lines of 17 need 136, so the box
    // grows by 49 to 232, and the 74 pixels below the label, for link and band, stay the same.
    if (needed > m_stMessage.height()) {
        resize(width(), height() + needed - m_stMessage.height());
        m_stMessage.resize(m_stMessage.width(), needed);
    }
    // One line means nothing was broken or wrapped, so the text goes in unchanged.
    m_stMessage.SetText(lines.size() > 1 ? lines.join(u'\n') : m_strMessageText);
    setWindowTitle(m_strCaption.isEmpty() ? QString::fromUtf16(kProductFullName) : m_strCaption);

    if (!m_strLinkText.isEmpty()) {
        // Counted from the final height, so the link moves with the growth above. In a box 183
        // high c is 109, where the label ends, and the link takes rows 112 to 128, just above the
        // band at 131.
        const int c = height() - 74;
        m_pLink = std::make_unique<CHyperlink>(this);
        m_pLink->Create(this, QRect(QPoint(kTextLeft, c + 3), QPoint(width() - 4 - 1, c + 20 - 1)), IDC_MESSAGE_LINK, QString(), false);
        m_pLink->SetWindowText(m_strLinkText);
        m_pLink->SetTextLayout(3, 1);
        m_pLink->SetHoverColor(0x986342);
        m_pLink->SetTextBkColor(m_crBackground);
        m_pLink->SetBkColor(m_crBackground);
        m_pLink->SetBaseFont(&m_fontMessage, FALSE);
        m_pLink->SetTextColor(view.accentColor);
        m_pLink->SetWordWrap(FALSE);
        m_pLink->show();
    }
    return TRUE;
}

void CDlgSmallWnd::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    const QRect client = rect();
    // Declared after target, so it is destroyed first and can still draw its picture through that
    // painter.
    CMemDC mem(&target, &client);
    QPainter* dc = mem.GetPainter();
    if (m_bmpBackground.IsNull()) {
        dc->fillRect(client, ColorFromRef(m_crBackground));
        // The pen is centred on the window's edge, so one of its 3 pixels falls outside and 2 stay
        // visible, as GetBorderWidth says.
        dc->setPen(QPen(ColorFromRef(m_crFrame), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        dc->setBrush(Qt::NoBrush);
        dc->drawRect(client.adjusted(0, 0, -1, -1));
        QRect band = client.adjusted(GetBorderWidth(), GetBorderWidth(), -GetBorderWidth(), -GetBorderWidth());
        // QRect's bottom is inclusive, hence the + 1: in a box 183 high the band takes rows 131 to
        // 180, exactly 50.
        band.setTop(band.bottom() + 1 - GetBandHeight());
        dc->fillRect(band, ColorFromRef(m_crBand));
    } else {
        dc->drawImage(QRect(0, 0, client.width(), m_bmpBackground.GetHeight()), m_bmpBackground.Image());
    }
    if (const QRect sign = IconRect(); !sign.isEmpty())
        dc->drawPixmap(sign, style()->standardIcon(IconPixmap(m_eIcon), nullptr, this).pixmap(sign.size()));
}

QRect CDlgSmallWnd::IconRect() const
{
    if (m_eIcon == BoxIcon::None)
        return {};
    // Beside the message's first lines.
    const int top = m_stMessage.y() + std::max(0, std::min(m_stMessage.height(), 2 * kIconSize) - kIconSize) / 2;
    // With the label at 22 and 87 high, top is 22 + (64 - 32) / 2 = 38. A label no taller than the
    // sign puts it level with the label's top.
    return QRect(kTextLeft + kIconGap, top, kIconSize, kIconSize);
}

// ---------------------------------------------------------------------------------------------

void ShowOkBox(CWnd* owner, const QString& text, const QString& caption)
{
    ShowOkBox(owner, text, caption, BoxIcon::None);
}

void ShowOkBox(CWnd* owner, const QString& text, const QString& caption, BoxIcon icon)
{
    // The texts go in before DoModal, because OnInitDialog reads them to size the box.
    CDlgOK box(owner);
    box.m_strMessageText = text;
    box.m_strCaption = caption;
    box.m_eIcon = icon;
    box.DoModal();
}

CDlgOK::CDlgOK(CWnd* parent) : CDlgSmallWnd(IDD_DLG_OK, parent), m_lfButton(ButtonFont("Verdana"))
{
}

BOOL CDlgOK::OnInitDialog()
{
    CDlgSmallWnd::OnInitDialog();
    SetupButton(m_btnOK, IDOK, IDB_BUTTON_PRIMARY, m_lfButton, GetLanguageString(QStringLiteral("spl_ok"), QStringLiteral("OK")));
    // The button's own size and the grown window are both known only now.
    m_btnOK.move(width() / 2 - m_btnOK.width() / 2, height() - m_btnOK.height() - 10);
    return TRUE;
}

void CDlgOK::OnCancel()
{
    // A box with one answer reports IDOK even when it is cancelled.
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------------------------

CDlgYesNo::CDlgYesNo(CWnd* parent) : CDlgSmallWnd(IDD_DLG_YESNO, parent), m_lfButton(ButtonFont("Arial"))
{
}

BOOL CDlgYesNo::OnInitDialog()
{
    CDlgSmallWnd::OnInitDialog();
    SetupButton(m_btnYes, IDC_BUTTON_YES, IDB_BUTTON_PRIMARY, m_lfButton, GetLanguageString(QStringLiteral("spl_yes"), QStringLiteral("Yes")));
    SetupButton(m_btnNo, IDC_BUTTON_NO, IDB_BUTTON_SECONDARY, m_lfButton, GetLanguageString(QStringLiteral("spl_no"), QStringLiteral("No")));
    const int y = height() - m_btnYes.height() - 10;
    // The two buttons stand on either side of the middle with 2 pixels between them.
    m_btnYes.move(width() / 2 - m_btnYes.width() - 1, y);
    m_btnNo.move(width() / 2 + 1, y);
    return TRUE;
}

BOOL CDlgYesNo::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The button ids differ from the answer ids, so they are translated here. Yes goes through
    // OnOK, which gives both routes the same answer.
    switch (LOWORD(wParam)) {
    case IDC_BUTTON_YES: OnOK(); return TRUE;
    case IDC_BUTTON_NO: EndDialog(IDNO); return TRUE;
    default: return CDlgSmallWnd::OnCommand(wParam, lParam);
    }
}

void CDlgYesNo::OnOK()
{
    EndDialog(IDYES);
}

void CDlgYesNo::OnCancel()
{
    // There is no third answer, so cancelling counts as No.
    EndDialog(IDNO);
}

// ---------------------------------------------------------------------------------------------

CDlgYesNoCancel::CDlgYesNoCancel(CWnd* parent) : CDlgSmallWnd(IDD_DLG_YESNOCANCEL, parent), m_lfButton(ButtonFont("Verdana"))
{
    // The template makes No the default push button.
    m_nDefID = IDC_BUTTON_NO;
}

BOOL CDlgYesNoCancel::OnInitDialog()
{
    CDlgSmallWnd::OnInitDialog();
    // Read once here, so own captions must be set before DoModal.
    const QString yes = m_strYesText.isEmpty() ? GetLanguageString(QStringLiteral("spl_yes"), QStringLiteral("Yes")) : m_strYesText;
    const QString no = m_strNoText.isEmpty() ? GetLanguageString(QStringLiteral("spl_no"), QStringLiteral("No")) : m_strNoText;
    SetupButton(m_btnYes, IDC_BUTTON_YES, IDB_BUTTON_PRIMARY, m_lfButton, yes);
    SetupButton(m_btnNo, IDC_BUTTON_NO, IDB_BUTTON_SECONDARY, m_lfButton, no);
    SetupButton(m_btnCancel, IDC_BUTTON_CANCEL, IDB_BUTTON_SECONDARY, m_lfButton,
        GetLanguageString(QStringLiteral("spl_cancel"), QStringLiteral("Cancel")));
    const int y = height() - m_btnYes.height() - 10;
    // No stands in the middle and the others beside it. With a width of 463 and buttons of 100,
    // Yes starts at 79, No at 181 and Cancel at 283.
    const int noX = width() / 2 - m_btnNo.width() / 2;
    m_btnNo.move(noX, y);
    m_btnYes.move(noX - m_btnYes.width() - 2, y);
    m_btnCancel.move(width() / 2 + m_btnNo.width() / 2 + 2, y);
    // Only IDYES changes the default; any other value leaves No, as set in the constructor. The
    // button exists by now.
    if (m_nDefaultAnswer == IDYES)
        SendMessage(DM_SETDEFID, IDC_BUTTON_YES, 0);
    return TRUE;
}

BOOL CDlgYesNoCancel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_BUTTON_YES: OnOK(); return TRUE;
    case IDC_BUTTON_NO: EndDialog(IDNO); return TRUE;
    case IDC_BUTTON_CANCEL: OnCancel(); return TRUE;
    default: return CDlgSmallWnd::OnCommand(wParam, lParam);
    }
}

void CDlgYesNoCancel::OnOK()
{
    EndDialog(IDYES);
}

void CDlgYesNoCancel::OnCancel()
{
    // Unlike in the Yes/No box, cancelling stays distinct from No.
    EndDialog(IDCANCEL);
}
