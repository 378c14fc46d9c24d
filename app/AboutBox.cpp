/*
 * Builds the about box by hand, at fixed pixel positions, and serves its buttons. OnInitDialog
 * creates the logo, buttons, labels and link in one pass, and later controls are placed from the
 * measured size or position of earlier ones, so the order of those steps matters. OnCommand then
 * routes the update and copy buttons to their handlers and leaves the other ids to the base class.
 * The labels also serve as the store for the copied text, which is read back from them.
 */
#include "AboutBox.h"

#include <QPainter>

#include "app/UpdateCheck.h"
#include "app/UpdateDialog.h"
#include "controls/MemDC.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "platform/win/Clipboard.h"
#include "resources/BitmapResources.h"

const char16_t kAboutNoticeText[] = u"\u00A9 2026 Tesmark Technologies. All rights reserved.";
const char16_t kPublisherWebAddress[] = u"https://www.example.com/";

namespace {

constexpr UINT IDB_ABOUT_LOGO = 374;
constexpr UINT IDB_ABOUT_BUTTON = 585;
constexpr UINT IDB_ABOUT_BUTTON_WIDE = 586;
constexpr char16_t kMakerProductName[] = u"Quorvelan Fraxilon";

LOGFONTW Arial(int height, int weight = FW_NORMAL)
{
    return ShellFont("Arial", height, weight);
}

// The labels are centred and bk is the colour that paintEvent fills the box with, so a label
// spanning the full width shows as centred text with no visible edge.
void SetupLabel(CSkinStatic& label, CWnd* parent, int id, const QRect& rect, const LOGFONTW& font, COLORREF text, COLORREF bk)
{
    label.Create(parent, rect, static_cast<UINT>(id), QStringLiteral("Static"));
    label.SetTextFont(&font);
    // A LOGFONT gives a character height as a negative number, so an lfHeight of -14 reaches the
    // label as 14.
    label.SetFontHeight(-font.lfHeight);
    label.SetTextColor(text);
    label.SetBkColor(bk, TRUE);
    label.SetAlignCenter(TRUE);
    label.SetSingleLine(TRUE);
}

} // namespace

CAboutDlg::CAboutDlg(CWnd* parent) : CDialogDraggedByBody(IDD_ABOUTBOX, parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Qt does not clear the background of a widget with this attribute, so paintEvent has to cover
    // the whole client area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CAboutDlg::~CAboutDlg() = default;

BOOL CAboutDlg::OnInitDialog()
{
    CDialogDraggedByBody::OnInitDialog();
    // The fixed coordinates below depend on this size: the labels are 399 wide and the button row
    // is centred on x = 199.
    resize(399, 431);
    setWindowTitle(ShellText("spl_about", "About").trimmed() + QLatin1Char(' ') + QString::fromUtf16(kProductFullName));

    BitmapResource logo;
    if (LoadBitmapResource(IDB_ABOUT_LOGO, &logo))
        m_bmpLogo.Create(logo.image, logo.bitsPixel);
    // The rectangle takes its size from the bitmap, so the logo has to be loaded before this label
    // is created.
    m_stLogo.Create(this, QRect(136, 37, m_bmpLogo.GetWidth(), m_bmpLogo.GetHeight()), IDC_ABOUT_LOGO);
    m_stLogo.SetBitmapHandle(&m_bmpLogo);

    const LOGFONTW buttonFont = Arial(-12);
    auto setupButton = [&](CSkinButton& b, int id, UINT bitmap, const QString& caption) {
        SetupShellButton(b, this, id, bitmap, buttonFont, caption);
    };
    setupButton(m_btnClose, IDOK, IDB_ABOUT_BUTTON, AsciiUpper(ShellText("spl_close", "CLOSE")));
    setupButton(m_btnCheckUpdate, IDC_ABOUT_CHECK_UPDATE, IDB_ABOUT_BUTTON, AsciiUpper(ShellText("spl_check_update", "CHECK UPDATE")));
    setupButton(m_btnCopyVersion, IDC_ABOUT_COPY_VERSION, IDB_ABOUT_BUTTON_WIDE,
        AsciiUpper(ShellText("spl_copy_version_info", "COPY VERSION INFO")));
    // The 4 is the two gaps of 2 pixels between three buttons. With widths of 100, 140 and 100 the
    // total is 344, so the row starts at 199 - 172 = 27, the next buttons stand at 129 and 271,
    // and the row ends at 371. The widths are read from the buttons, which must therefore be set
    // up first.
    const int total = m_btnCheckUpdate.width() + m_btnCopyVersion.width() + m_btnClose.width() + 4;
    const int y = 390;
    m_btnCheckUpdate.move(199 - total / 2, y);
    m_btnCopyVersion.move(m_btnCheckUpdate.x() + m_btnCheckUpdate.width() + 2, y);
    m_btnClose.move(m_btnCopyVersion.x() + m_btnCopyVersion.width() + 2, y);

    SetupLabel(m_stVersion, this, IDC_ABOUT_VERSION, QRect(0, 290, 399, 20), Arial(-14), m_crText, m_crBackground);
    m_stVersion.SetText(ShellText("spl_installation_version", "Installed version:") + QLatin1Char(' ') + GetInstallationVersionString());

    const QString product = QString::fromUtf16(kProductFullName);
    const QString maker = QString::fromUtf16(kMakerProductName);
    QString edition;
    QString productText = product;
    if (product.contains(maker)) {
        // The cut goes by length from the front, so it relies on the product name beginning with
        // the maker's. "Quorvelan Fraxilon Pro" gives the edition " Pro", trimmed below, and the
        // upper-case line "QUORVELAN FRAXILON".
        edition = product.mid(maker.size());
        productText = maker.toUpper();
    }
    SetupLabel(m_stProduct, this, IDC_ABOUT_PRODUCT, QRect(0, 207, 399, 20), Arial(-14, FW_BOLD), m_crText, m_crBackground);
    m_stProduct.SetText(productText);
    SetupLabel(m_stEdition, this, IDC_ABOUT_EDITION, QRect(0, 225, 399, 20), Arial(-12), m_crText, m_crBackground);
    m_stEdition.SetText(edition.trimmed());
    // Without an edition, as when the product name does not contain the maker's, the empty label
    // is hidden.
    m_stEdition.setVisible(!edition.trimmed().isEmpty());

    SetupLabel(m_stNotice, this, IDC_ABOUT_NOTICE, QRect(0, 311, 399, 20), Arial(-12), m_crText, m_crBackground);
    m_stNotice.SetText(QString::fromUtf16(kAboutNoticeText));

    m_pWebSiteLink = std::make_unique<CHyperlink>(this);
    m_pWebSiteLink->Create(this, QRect(0, 333, 399, 20), 9999, QString(), false);
    const QRect notice = m_stNotice.geometry();
    // Replaces the rectangle given to Create. QRect::bottom() is the last row inside, hence the +
    // 1: a notice at 311 with height 20 has its bottom at 330, so the link starts at 366 and ends
    // just above the buttons at 390.
    m_pWebSiteLink->setGeometry(notice.left(), notice.bottom() + 1 + 35, width() - 2 * notice.left(), 20);
    m_pWebSiteLink->SetURL(QString::fromUtf16(kPublisherWebAddress));
    SetupShellLink(*m_pWebSiteLink, ShellText("spl_web_site_title", "Tesmark Technologies web-site"), m_crBackground, -14);
    return TRUE;
}

BOOL CAboutDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_ABOUT_CHECK_UPDATE: OnBnClickedCheckUpdate(); return TRUE;
    case IDC_ABOUT_COPY_VERSION: OnCopyVersionInfo(); return TRUE;
    // The Close button carries IDOK and takes this path, so the base class handles closing.
    default: return CDialogDraggedByBody::OnCommand(wParam, lParam);
    }
}

void CAboutDlg::OnBnClickedCheckUpdate()
{
    g_Logger.Write("OnBnClickedCheckUpdate Begin\r\n");
    const QString installed = GetInstallationVersionString();
    g_Logger.Write("OnBnClickedCheckUpdate GetInstallationVersionString ").Write(installed).Write(" \r\n");
    // The runner is made on the first request and kept for later ones. Connecting inside this
    // branch keeps it to one connection, so Finished runs the handler once for each check.
    if (!m_pRunner) {
        m_pRunner = new CUpdateCheckRunner(this);
        connect(m_pRunner, &CUpdateCheckRunner::Finished, this, [this] {
            m_btnCheckUpdate.EnableWindow(TRUE);
            g_Logger.Write("OnBnClickedCheckUpdate End\r\n");
        });
    }
    // The request runs off the UI thread; the button stays disabled until its outcome was shown.
    if (m_pRunner->Start(CUpdateCheckRunner::Mode::ByHand, installed, this))
        m_btnCheckUpdate.EnableWindow(FALSE);
}

void CAboutDlg::OnCopyVersionInfo()
{
    // Copies the texts as the box shows them, so the maker's name is in upper case and the version
    // keeps its translated caption.
    SetClipboardText(m_stProduct.GetText() + QLatin1Char(' ') + m_stEdition.GetText() + QStringLiteral("\r\n") + m_stVersion.GetText());
}

void CAboutDlg::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    const QRect client = rect();
    // The buffer holds pointers to target and client, so both are declared before it and outlive
    // it.
    CMemDC mem(&target, &client);
    mem.GetPainter()->fillRect(client, ColorFromRef(m_crBackground));
}

void ShowAboutBox(QWidget* parent)
{
    // A parent that is null or no CWnd gives a null pointer here, and the box then opens without a
    // parent.
    CAboutDlg box(dynamic_cast<CWnd*>(parent));
    box.DoModal();
}
