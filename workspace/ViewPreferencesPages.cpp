// The view's side of the smart-mode, waveform, GIF, slicing and subtitles pages: the smart-mode
// page is the frame-accuracy part's (ViewFrameAccuracy.h), the waveform page's values go to the
// timeline; the GIF and subtitles pages are the pages' link's.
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

void CVantorelAppView::ConnectMediaPages()
{
    if (CPreferencesDialog* prefs = GetPreferences())
        for (UINT id : {CSmartTrimmingDlg::IDD, CAudioCurveSettingsDlg::IDD, CGifExportSettingsDlg::IDD,
                        CSlicePreferencesDlg::IDD, CSubtitlesPreferencesDlg::IDD})
            if (CPreferencesPage* page = prefs->GetPage(id))
                ConnectMediaPage(*page);
    m_FrameAccuracy.InitFiltersList();
    ApplyWaveformOptions();
    ApplySubtitleStyle();
}

void CVantorelAppView::ConnectMediaPage(CPreferencesPage& page)
{
    if (auto* smart = qobject_cast<CSmartTrimmingDlg*>(&page)) {
        m_FrameAccuracy.ConnectPage(*smart);
    } else if (qobject_cast<CGifExportSettingsDlg*>(&page) || qobject_cast<CSubtitlesPreferencesDlg*>(&page)) {
        m_PagesLink.Connect(page);
    } else if (auto* wave = qobject_cast<CAudioCurveSettingsDlg*>(&page)) {
        // The page stores its own values; the timeline takes them as they change.
        wave->m_fnChanged = [this] { ApplyWaveformOptions(); };
    }
    // The slicing page keeps its choice itself: nothing goes to the view.
}

SubtitleOverlayStyle CVantorelAppView::GetSubtitleOverlayStyle() const
{
    return SubtitleOverlayStyleOf(m_Settings);
}

// ---- Waveform ----

void CVantorelAppView::ApplyWaveformOptions()
{
    if (!GetSlider())
        return;
    GetSlider()->SetPeaksFolder(CAudioCurveSettingsDlg::ReadPeaksPath());
    GetSlider()->SetWaveformFollowsSlider(CAudioCurveSettingsDlg::ReadFollowSlider() ? TRUE : FALSE);
}
