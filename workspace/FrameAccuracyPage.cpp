/*
 * Carries codec lists, the report text and the preferred codecs between the frame-accuracy
 * decision and the connected page; the QPointer turns null when the page is destroyed, and calls
 * that need the page then do nothing or return an empty string.
 */
#include "FrameAccuracyPage.h"

#include "app/VantorelApp.h"
#include "dialogs/FrameAccuracyCapability.h"
#include "prefs/SmartTrimmingDlg.h"

void CFrameAccuracyPage::Connect(CSmartTrimmingDlg& page)
{
    m_pPage = &page;
}

void CFrameAccuracyPage::FillFileCodecs(const std::vector<tagCODECENTRY>& codecs)
{
    CSmartTrimmingDlg* page = m_pPage;
    if (!page)
        return;
    page->ClearCodecList(1);
    page->SetCodecList(codecs.data(), int(codecs.size()), false);
    page->MergeFileCodecs();
}

void CFrameAccuracyPage::InitFiltersList()
{
    CSmartTrimmingDlg* page = m_pPage;
    // A list already filled ends the call before the codecs are listed again.
    if (!page || !page->IsCodecListEmpty(0))
        return;
    const std::vector<tagCODECENTRY> all = ListFrameAccuracyCodecs(GetModuleDataFolder());
    page->SetCodecList(all.data(), int(all.size()), true);
}

void CFrameAccuracyPage::ShowReport()
{
    if (CSmartTrimmingDlg* page = m_pPage) {
        // Works on a copy, so the stored report keeps its bar; "a|b|c" shows as "a" and, below it,
        // "b|c".
        QString text = m_strReport;
        const int bar = text.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            text.replace(bar, 1, QStringLiteral("\r\n"));
        page->SetInfoText(text);
    }
}

QString CFrameAccuracyPage::GetPreferredCodecs(bool selector) const
{
    const CSmartTrimmingDlg* page = m_pPage;
    return page ? page->GetPreferredCodecs(selector) : QString();
}
