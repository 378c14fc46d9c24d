/*
 * Shows two lines of explanation, a help link and an OK button. SetTexts stores the strings,
 * OnInitDialog turns them into controls, and a click on the link comes back through
 * OnHyperlinkClicked, which decides whether the address is opened.
 */
#include "DialogCantRender.h"

#include <QUrl>

#include "app/VantorelApp.h"
#include "core/FileHelpers.h"
#include "core/XMLLangTable.h"
#include "platform/shell/ShellOpen.h"
#include "resources/BitmapResources.h"
#include "DialogSkin.h"

CDialogCantRender::CDialogCantRender(CWnd* owner) : CDlgSmallWnd(IDD_CANT_RENDER, owner)
{
    SetSize(480, 145);
}

// Must be called before the dialog is initialised, because the labels and the link are filled only
// then. The joined text goes into the base class's message, whose own label is hidden here.
void CDialogCantRender::SetTexts(const QString& first, const QString& second, const QString& linkSuffix)
{
    m_strFirst = first;
    m_strSecond = second;
    m_strSuffix = linkSuffix;
    m_strMessageText = first + QLatin1Char('\n') + second;
}

// The suffix tells the variants of this dialog apart in the link: "Audio" gives
// "Link_Dialog_CantRenderStream_Audio", while an empty one adds no trailing underscore.
QString CDialogCantRender::LinkAddress(const QString& linkSuffix)
{
    QString medium = QStringLiteral("Link_Dialog_CantRenderStream");
    if (!linkSuffix.isEmpty())
        medium += QLatin1Char('_') + linkSuffix;
    return AddCampaignToUrl(theApp.GetFaqPreviewUrl(), medium, theApp.GetEmptyUrl());
}

BOOL CDialogCantRender::OnInitDialog()
{
    CDlgSmallWnd::OnInitDialog();
    m_stMessage.hide();
    resize(480, 145);
    const int w = width() - 20;
    const LOGFONTW bold = engine::DialogFont("Verdana", -15, FW_BOLD);
    const LOGFONTW normal = engine::DialogFont("Verdana", -12, FW_NORMAL);
    // Both rows are 20 high, at 20 and 40, so the link placed at 60 follows without a gap.
    for (auto [label, id, y, text] : {std::tuple(&m_stFirst, IDC_CANT_RENDER_FIRST, 20, m_strFirst),
                                      std::tuple(&m_stSecond, IDC_CANT_RENDER_SECOND, 40, m_strSecond)}) {
        engine::SetupDialogLabel(this, *label, id, QRect(10, y, w, 20), &bold, false);
        label->SetBkColor(m_crBackground, TRUE);
        label->SetText(text);
        label->show();
    }
    // The link is given a pointer to this font, so it is a member and not a local that would be
    // gone when this method returns.
    m_fontLink.CreateFontIndirect(&normal);
    m_pHelpLink = std::make_unique<CHyperlink>(this);
    m_pHelpLink->Create(this, QRect(10, 60, w, 20), IDC_CANT_RENDER_LINK, QString(), false);
    m_pHelpLink->SetWindowText(Lang("spl_cant_render_read_howto_link", "Please check how to fix that"));
    m_pHelpLink->SetURL(LinkAddress(m_strSuffix));
    m_pHelpLink->SetTextLayout(3, 1);
    m_pHelpLink->SetHoverColor(0x986342);
    m_pHelpLink->SetTextBkColor(m_crBackground);
    m_pHelpLink->SetBkColor(m_crBackground);
    m_pHelpLink->SetBaseFont(&m_fontLink, FALSE);
    m_pHelpLink->SetTextColor(GetDialogViewInfo().accentColor);
    m_pHelpLink->SetWordWrap(FALSE);
    // Without this the link would not report its clicks to OnHyperlinkClicked below.
    m_pHelpLink->m_pCallback = this;
    m_pHelpLink->show();
    // Comes after the text, font and wrapping are set, since the layout depends on them.
    m_pHelpLink->CalcLayout();
    engine::SetupDialogButton(this, m_btnOK, IDOK, IDB_BUTTON_PRIMARY, normal, Lang("spl_ok", "OK"));
    m_btnOK.move(width() / 2 - m_btnOK.width() / 2, height() - m_btnOK.height() - 10);
    m_btnOK.show();
    return TRUE;
}

BOOL CDialogCantRender::OnHyperlinkClicked(CHyperlink* link)
{
    // Only a web page on a secure connection; any other address is refused.
    const QUrl url(link->GetURL());
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return FALSE;
    return OpenWebUrl(link->GetURL()) ? TRUE : FALSE;
}
