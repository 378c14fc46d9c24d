// The view's side of the smart-mode, waveform, GIF, slicing and subtitles pages: the smart-mode
// page shows the accuracy option and the frame-accuracy report, the waveform page's values go to
// the timeline; the GIF and subtitles pages are the pages' link's.
#include <QMenu>

#include "VantorelAppView.h"
#include "app/FrameCommands.h"
#include "platform/dshow/PlayerClassIds.h"
#include "platform/win/Menu.h"
#include "prefs/AudioCurveSettingsDlg.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/GifExportSettingsDlg.h"
#include "prefs/SlicePreferencesDlg.h"
#include "prefs/SmartTrimmingDlg.h"
#include "prefs/SubtitlesPreferencesDlg.h"

namespace {

QAction* FrameAccuracyItem(const CVantorelAppView& view)
{
    QMenu* control = view.GetControlMenu();
    QAction* a = control ? FindMenuCommand(control, ID_FRAME_ACCURACY) : nullptr;
    if (a)
        a->setCheckable(true);
    return a;
}

} // namespace

void CVantorelAppView::ConnectMediaPages()
{
    if (CPreferencesDialog* prefs = GetPreferences())
        for (UINT id : {CSmartTrimmingDlg::IDD, CAudioCurveSettingsDlg::IDD, CGifExportSettingsDlg::IDD,
                        CSlicePreferencesDlg::IDD, CSubtitlesPreferencesDlg::IDD})
            if (CPreferencesPage* page = prefs->GetPage(id))
                ConnectMediaPage(*page);
    m_FrameAccuracyPage.InitFiltersList();
    ApplyWaveformOptions();
    ApplySubtitleStyle();
}

void CVantorelAppView::ConnectMediaPage(CPreferencesPage& page)
{
    if (auto* smart = qobject_cast<CSmartTrimmingDlg*>(&page)) {
        m_FrameAccuracyPage.Connect(*smart);
        smart->m_pNotifyWnd = this;
        smart->m_fnAccuracyClicked = [this, smart] { ApplySmartTrimmingMode(*smart); };
        smart->m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            auto& s = static_cast<CSmartTrimmingDlg&>(p);
            toPage ? LoadSmartTrimmingOptionsToPage(s) : ApplySmartTrimmingMode(s);
        };
        m_FrameAccuracyPage.InitFiltersList();
        m_FrameAccuracyPage.ShowReport();
    } else if (qobject_cast<CGifExportSettingsDlg*>(&page) || qobject_cast<CSubtitlesPreferencesDlg*>(&page)) {
        m_PagesLink.Connect(page);
    } else if (auto* wave = qobject_cast<CAudioCurveSettingsDlg*>(&page)) {
        // The page stores its own values; the timeline takes them as they change.
        wave->m_fnChanged = [this] { ApplyWaveformOptions(); };
    }
    // The slicing page keeps its choice itself: nothing goes to the view.
}

// ---- Smart mode ----

void CVantorelAppView::LoadSmartTrimmingOptionsToPage(CSmartTrimmingDlg& page)
{
    page.SetTrimmingAccuracy(m_Settings.DefaultTrimmAccuracyMode == 1);
}

void CVantorelAppView::ApplySmartTrimmingMode(CSmartTrimmingDlg& page)
{
    const int mode = page.GetTrimmingAccuracy();
    // Neither radio checked leaves the option as it is: -1 could not be stored.
    if (mode >= 0 && mode != m_Settings.DefaultTrimmAccuracyMode) {
        UpdateSettings([mode](ViewSettings& o) { o.DefaultTrimmAccuracyMode = mode; });
        OnTrimAccuracyModeChanged();
    }
    StoreSettings();
}

void CVantorelAppView::OnTrimAccuracyModeChanged()
{
    QAction* item = FrameAccuracyItem(*this);
    if (m_strInputFileName.isEmpty()) {
        if (item)
            item->setChecked(m_Settings.DefaultTrimmAccuracyMode == 1);
        return;
    }
    if (m_Settings.DefaultTrimmAccuracyMode == 1) {
        RecheckFrameAccuracy(true);
        ShowFrameAccuracyReport();
    } else if (m_Settings.DefaultTrimmAccuracyMode == 0 && item) {
        item->setChecked(false);
    }
}

void CVantorelAppView::FillSmartTrimmingDialog(const std::vector<tagCODECENTRY>& codecs)
{
    m_FrameAccuracyPage.FillFileCodecs(codecs);
}

void CVantorelAppView::ShowFrameAccuracyReport()
{
    m_FrameAccuracyPage.ShowReport();
}

QString CVantorelAppView::GetSmartTrimmingSetting(bool selector) const
{
    return m_FrameAccuracyPage.GetPreferredCodecs(selector);
}

void CVantorelAppView::RecheckFrameAccuracy(bool tellUser)
{
    emit frameAccuracyRecheckRequested(tellUser);
}

void CVantorelAppView::OnSmartTrimmingCommand()
{
    // The preferred codecs changed: the report follows the new choice once the decision is back.
    if (!m_strInputFileName.isEmpty()) {
        m_FrameAccuracyPage.ClearReport();
        RecheckFrameAccuracy(false);
    }
    m_FrameAccuracyPage.InitFiltersList();
    m_FrameAccuracyPage.ShowReport();
}

SubtitleOverlayStyle CVantorelAppView::GetSubtitleOverlayStyle() const
{
    return SubtitleOverlayStyleOf(m_Settings);
}

// ---- Waveform ----

void CVantorelAppView::ApplyWaveformOptions()
{
    if (!m_pSlider)
        return;
    m_pSlider->SetPeaksFolder(CAudioCurveSettingsDlg::ReadPeaksPath());
    m_pSlider->SetWaveformFollowsSlider(CAudioCurveSettingsDlg::ReadFollowSlider() ? TRUE : FALSE);
}
