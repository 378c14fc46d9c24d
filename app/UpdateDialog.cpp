/*
 * Builds and runs the modal window that reports the update checker's answer, along with text,
 * font, link and button helpers. ShowUpdateDialog keeps the dialog on the stack; OnInitDialog lays
 * out the controls at fixed coordinates, and BuildPage turns the checker's answer into HTML for
 * the browser. After that, a new combo row arrives through OnCommand and is saved at once, while a
 * click on the download link comes back through OnHyperlinkClicked. paintEvent draws the band and
 * frames that the fixed coordinates are matched to.
 */
#include "UpdateDialog.h"

#include <QPainter>
#include <QUrl>

#include "app/UpdateCheck.h"
#include "controls/MemDC.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "resources/BitmapResources.h"
#include "platform/win/ProgramFonts.h"

// A combo row number is also the index into this table, both when the stored value is looked up
// and when a new row is saved, so the two must keep the same order. Only the days value is stored;
// -1 stands for never.
const DialogUpdates::ReminderChoice DialogUpdates::kReminderChoices[5] = {
    {"spl_1_day", "1 Day", 1},
    {"spl_3_days", "3 Days", 3},
    {"spl_7_days", "7 Days", 7},
    {"spl_15_days", "15 Days", 15},
    {"spl_never", "Never", -1},
};

namespace {

// Replaces the first "%s" of an escaped template text by an escaped value.
QString FillFirst(QString escapedTemplate, const QString& value)
{
    // HTML escaping leaves the marker intact, so it can be searched for in the escaped template.
    // In "Version %s has been released." it sits at 8, and the value 2.1 gives "Version 2.1 has
    // been released." A translation without the marker comes back unchanged, without the value.
    const qsizetype at = escapedTemplate.indexOf(QLatin1String("%s"));
    if (at >= 0)
        escapedTemplate.replace(at, 2, value.toHtmlEscaped());
    return escapedTemplate;
}

} // namespace

QString ShellText(const char* key, const char* englishText)
{
    return GetLanguageString(QString::fromLatin1(key), QString::fromUtf8(englishText));
}

LOGFONTW ShellFont(const char* face, int height, int weight)
{
    LOGFONTW lf;
    lf.lfFaceName = QString::fromLatin1(face);
    // In a LOGFONT a negative height asks for a character height and a positive one for a cell
    // height, so the dialog's -12 means characters 12 units high.
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    return lf;
}

void SetupShellLink(CHyperlink& link, const QString& text, COLORREF background, int fontHeight)
{
    link.SetWindowText(text);
    link.SetTextColor(0x32A4FB);
    // The hover colour equals the text colour, so pointing at the link does not recolour it.
    link.SetHoverColor(0x32A4FB);
    link.SetBkColor(background);
    link.SetTextBkColor(background);
    link.SetUseCustomFont(TRUE);
    link.SetFontName(QStringLiteral("Arial"));
    link.SetFontSize(fontHeight, 0);
    link.SetFontStyle(FALSE, FALSE);
    link.SetWordWrap(FALSE);
    link.show();
}

void SetupShellButton(CSkinButton& button, CWnd* parent, int id, UINT bitmapId, const LOGFONTW& font, const QString& caption)
{
    // The button starts as a 1 by 1 square in the corner; the caller has to move it into place
    // afterwards, as OnInitDialog does for Close.
    button.Create(parent, QRect(0, 0, 1, 1), static_cast<UINT>(id), caption);
    button.SetBitmaps(bitmapId, FALSE);
    button.SetTextFont(&font);
    button.SetWindowText(caption);
    button.SetTextColor(0xF2F2F2);
    button.SetHoverTextColor(0xF2F2F2);
    button.SetPressedTextColor(0xF2F2F2);
    button.SetDisabledTextColor(0x808080);
}

// descriptionHtml goes into the page as it is and must already be HTML; BuildPage passes it
// through DescriptionToHtml first. The other texts are plain and are escaped here exactly once.
QString BuildUpdatePage(bool newer, const QString& offeredVersion, const QString& installedVersion,
                        const QString& descriptionHtml)
{
    QString heading;
    QString line;
    if (newer) {
        heading = FillFirst(ShellText("spl_h1_new_release", "New version of %s").toHtmlEscaped(), QString::fromUtf16(kProductFullName));
        line = FillFirst(ShellText("spl_h2_new_release", "Version %s has been released.").toHtmlEscaped(), offeredVersion);
    } else {
        heading = ShellText("spl_h1_latest_version", "You have the latest available version").toHtmlEscaped();
        // With 3.0 installed and the English texts this reads "Current Version 3.0."
        line = ShellText("spl_h2_latest_version", "Current Version").toHtmlEscaped() + QLatin1Char(' ')
            + installedVersion.toHtmlEscaped() + QLatin1Char('.');
    }
    return QStringLiteral("<html><body style=\"background-color:#313131;color:#edeff2\">\r\n<h3>") + heading
        + QStringLiteral("</h3>\r\n<p>") + line + QStringLiteral("</p>\r\n<p>\r\n") + descriptionHtml
        + QStringLiteral("</p>\r\n</body>\r\n</html>");
}

DialogUpdates::DialogUpdates(CWnd* parent) : CDialogDraggedByBody(IDD_DIALOG_UPDATES, parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // client area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

DialogUpdates::~DialogUpdates() = default;

QString DialogUpdates::BuildPage() const
{
    const CheckUpdate& checker = GetUpdateChecker(GetUpdateURL());
    const QString installed = GetInstallationVersionString();
    const bool newer = checker.IsNewVersionAvail(installed);
    g_Logger.Write(newer ? "cu.IsNewVersionAvail TRUE \r\n" : "cu.IsNewVersionAvail FALSE \r\n");
    return BuildUpdatePage(newer, checker.GetVersion(), installed, DescriptionToHtml(checker.GetDescription()));
}

BOOL DialogUpdates::OnInitDialog()
{
    g_Logger.Write("DialogUpdates::OnInitDialog \r\n");
    CDialogDraggedByBody::OnInitDialog();
    g_Logger.Write("CDialog::OnInitDialog \r\n");
    resize(463, 327);
    setWindowIcon(ProgramIcon());
    setWindowTitle(ShellText("spl_upd_dlg_caption", "Information"));

    const LOGFONTW small = ShellFont("Arial", -12);

    // The selector: a skinned combo that shows the picked entry.
    m_cbInterval.Create(this, QRect(143, 283, 1, 1), IDC_REMIND_INTERVAL);
    m_cbInterval.SetBitmap(IDB_REMIND_COMBO);
    m_cbInterval.SetListColors(0xFFFFFF, 0xFFFFFF, 0xBD5D33, 0x191919, 0x191919);
    m_cbInterval.SetListFont(small);
    m_cbInterval.SetTextFont(&small);
    m_cbInterval.SetTextColor(0xF2F2F2);
    m_cbInterval.SetDisabledTextColor(0x808080);
    m_cbInterval.SetListItemHeight(30);
    m_cbInterval.SetTextAlign(0);
    m_cbInterval.SetTextMargins(11, 11, -1, -1);
    for (const ReminderChoice& c : kReminderChoices)
        m_cbInterval.AddString(ShellText(c.key, c.text));
    const int stored = LoadUpdateReminderInterval();
    // A stored value that matches no row leaves index 0, "1 Day". A stored 7 selects row 2 and -1
    // selects row 4.
    int index = 0;
    for (int i = 0; i < static_cast<int>(std::size(kReminderChoices)); ++i)
        if (kReminderChoices[i].days == stored)
            index = i;
    m_cbInterval.SetCurSel(index);
    m_cbInterval.show();

    // Link, bullet and link share one line without gaps: 4 + 215 = 219 is where the bullet starts,
    // and 219 + 24 = 243 is where the download link starts.
    m_pWebSiteLink = std::make_unique<CHyperlink>(this);
    m_pWebSiteLink->Create(this, QRect(4, 229, 215, 18), 9999, QString(), false);
    m_pWebSiteLink->SetTextLayout(0, 2);
    m_pWebSiteLink->SetURL(GetProductURL());
    SetupShellLink(*m_pWebSiteLink, ShellText("spl_web_site_title", "Tesmark Technologies web-site"), m_crBackground, -12);

    m_stBullet.Create(this, QRect(219, 229, 24, 18), IDC_BULLET, QStringLiteral("Static"));
    m_stBullet.SetFontHeight(12);
    m_stBullet.SetTextColor(m_crText);
    m_stBullet.SetBkColor(m_crBackground, TRUE);
    m_stBullet.SetAlignCenter(TRUE);
    m_stBullet.SetSingleLine(TRUE);
    m_stBullet.SetText(QString(QChar(0x2022)));

    m_pDownloadLink = std::make_unique<CHyperlink>(this);
    m_pDownloadLink->Create(this, QRect(243, 229, 216, 18), 9999, QString(), false);
    m_pDownloadLink->SetTextLayout(0, 0);
    // This link gets a callback instead of a URL, so its address passes the checks in
    // OnDownloadLinkClicked before it is opened. The raw pointer stays valid because the dialog
    // owns the link.
    m_pDownloadLink->m_pCallback = this;
    SetupShellLink(*m_pDownloadLink, ShellText("spl_product_download_link", "Product download link"), m_crBackground, -12);

    // The dialog is the Qt parent and deletes the browser, so the member is a plain pointer.
    m_pBrowser = new QTextBrowser(this);
    m_pBrowser->setObjectName(QStringLiteral("page"));
    m_pBrowser->setGeometry(5, 5, 453, 196);
    // The page holds server text: no links are followed and nothing is fetched.
    m_pBrowser->setOpenLinks(false);
    m_pBrowser->setOpenExternalLinks(false);
    m_pBrowser->setFrameShape(QFrame::NoFrame);
    m_pBrowser->setStyleSheet(QStringLiteral("QTextBrowser { background: #313131; color: #edeff2; }"));
    g_Logger.Write("mybrowser.CreateFromControl \r\n");

    // The address is kept from the moment the dialog opens, so a later click uses this copy and
    // does not ask the checker again.
    m_strDownloadUrl = GetUpdateChecker(GetUpdateURL()).GetDownloadUrl();
    const QString page = BuildPage();
    g_Logger.Write("DialogUpdates::OnInitDialog \r\n");
    m_pBrowser->setHtml(page);
    m_pBrowser->show();

    m_stRemind.Create(this, QRect(4, 291, 135, 18), IDC_REMIND_LABEL, QStringLiteral("Static"));
    m_stRemind.SetFontHeight(12);
    m_stRemind.SetTextColor(m_crText);
    // This label lies at y 291, inside the band that starts at 275, so it takes the band's colour
    // and not the dialog background.
    m_stRemind.SetBkColor(m_crBand, TRUE);
    m_stRemind.SetAlignRight(TRUE);
    m_stRemind.SetSingleLine(TRUE);
    m_stRemind.SetText(ShellText("spl_product_remind_me", "Remind me again"));

    // Close has no handler of its own: IDCANCEL falls through OnCommand to the base class.
    SetupShellButton(m_btnClose, this, IDCANCEL, IDB_BUTTON_SECONDARY, small, AsciiUpper(ShellText("spl_close", "CLOSE")));
    m_btnClose.move(303, 283);
    return TRUE;
}

BOOL DialogUpdates::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // For a control notification the low word holds the control id and the high word the event
    // code, so both must match; other commands go to the base class.
    if (LOWORD(wParam) == IDC_REMIND_INTERVAL && HIWORD(wParam) == CBN_SELCHANGE) {
        OnRemindIntervalChanged(m_cbInterval.GetCurSel());
        return TRUE;
    }
    return CDialogDraggedByBody::OnCommand(wParam, lParam);
}

void DialogUpdates::OnRemindIntervalChanged(int index)
{
    // An index outside 0 to 4, such as -1, saves nothing.
    if (index >= 0 && index < static_cast<int>(std::size(kReminderChoices)))
        SaveUpdateReminderInterval(kReminderChoices[index].days);
}

BOOL DialogUpdates::OnHyperlinkClicked(CHyperlink* link)
{
    // Both links were created with id 9999, so they are told apart by pointer.
    if (link == m_pDownloadLink.get())
        OnDownloadLinkClicked();
    return TRUE;
}

void DialogUpdates::OnDownloadLinkClicked()
{
    // The address comes from the server: only an https page is opened, in the browser; nothing
    // is downloaded or run by the program.
    const QUrl url(m_strDownloadUrl.trimmed(), QUrl::StrictMode);
    // Strict parsing rejects a malformed address instead of repairing it, which is why surrounding
    // blanks are trimmed first. An empty text, an http address or one without a host ends here
    // without a message.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
        return;
    OpenLinkTarget(url.toString());
}

void DialogUpdates::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    const QRect client = rect();
    // Declared after target, the buffer is destroyed before it, while the painter it was given
    // still exists.
    CMemDC mem(&target, &client);
    QPainter* dc = mem.GetPainter();
    dc->fillRect(client, ColorFromRef(m_crBackground));
    dc->fillRect(QRect(QPoint(0, 275), QPoint(463, 327)), ColorFromRef(m_crBand));
    dc->setPen(QPen(ColorFromRef(m_crFrame), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    dc->setBrush(Qt::NoBrush);
    // The 2 pixel pen is centred on the outline, so moving the rectangle in by 1 keeps the whole
    // stroke, 0 to 2, inside the window.
    dc->drawRect(QRectF(client).adjusted(1, 1, -1, -1));
    dc->setPen(QPen(ColorFromRef(m_crBrowserFrame), 1));
    // The left and top edges at 4 stay visible because the browser starts at 5.
    dc->drawRect(QRect(QPoint(4, 4), QPoint(458, 201)));
}

void ShowUpdateDialog(QWidget* owner)
{
    // The cast gives null for a null owner or one that is not a CWnd, and the dialog is then
    // created without a parent.
    DialogUpdates dlg(dynamic_cast<CWnd*>(owner));
    dlg.DoModal();
}

void ShowUpdateErrorMessage(QWidget* owner, const QString& reason)
{
    CDlgOK box(dynamic_cast<CWnd*>(owner));
    box.m_strMessageText = ShellText("spl_err_update", "Error occurred during checking updates");
    if (!reason.isEmpty())
        box.m_strMessageText += QStringLiteral("\n") + reason;
    box.m_strCaption = QString::fromUtf16(kProductShortName);
    box.m_eIcon = BoxIcon::Stop;
    box.DoModal();
}
