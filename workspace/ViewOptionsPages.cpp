// The pages of the preferences window tied to the options, and what the workspace does when a
// page changed them: the pages' link fills and takes back the control, view, playback, GIF and
// subtitles pages; the smart-mode page is the frame-accuracy part's; the waveform page's values
// go to the timeline; the AVI choice edits the filter profile.
#include <QPointer>

#include "LibraryTimeline.h"
#include "app/AppGlobals.h"
#include "FileCaps.h"
#include "ViewOpenedFile.h"
#include "WorkspaceLayout.h"
#include "ViewControlSet.h"
#include "ViewFrameAccuracy.h"
#include "CommandTable.h"
#include "ViewMenus.h"
#include "ViewOptions.h"
#include "ViewCameras.h"
#include "app/VantorelApp.h"
#include "app/ViewMenuCommands.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/DialogBases.h"
#include "media/ProfileParser.h"
#include "platform/dshow/PlayerClassIds.h"
#include "prefs/AudioCurveSettingsDlg.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/ControlPreferencesDlg.h"
#include "prefs/GifExportSettingsDlg.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "prefs/SlicePreferencesDlg.h"
#include "prefs/SmartTrimmingDlg.h"
#include "prefs/SubtitlesPreferencesDlg.h"
#include "prefs/ViewPreferencesDlg.h"
#include "media/FileTypeDetection.h"

namespace {


} // namespace

// ---- Control, view and playback pages ----

void CViewOptions::ConnectControlViewPlaybackPages()
{
    // The message boxes take the first two text colours from here while the options live, and
    // the pop-ups the view's layout, which decides whether the main window follows a drag.
    QPointer<CViewOptions> self(this);
    SetDialogViewQuery([self] {
        DialogViewInfo info;
        if (self) {
            info.textColor = self->Get().Colour(0);
            info.accentColor = self->Get().Colour(1);
            info.largeUI = self->m_state.largeInterface;
            info.twoCameraLayout = self->m_cameras.IsTwoCameraLayout() != FALSE;
        }
        return info;
    });
    for (UINT id : {CControlPreferencesDlg::IDD, CViewPreferencesDlg::IDD, CPlaybackSettingsDialog::IDD})
        if (CPreferencesPage* page = m_pPreferences->GetPage(id))
            ConnectControlViewPlaybackPage(*page);
}

void CViewOptions::ConnectControlViewPlaybackPage(CPreferencesPage& page)
{
    if (qobject_cast<CControlPreferencesDlg*>(&page) || qobject_cast<CViewPreferencesDlg*>(&page) ||
        qobject_cast<CPlaybackSettingsDialog*>(&page))
        m_PagesLink.Connect(page);
}

bool CViewOptions::HasOpenSource() const
{
    return !m_openedFile.GetInputFileName().isEmpty();
}

bool CViewOptions::IsMp4Source() const
{
    return m_state.caps.fileType == MFT_MP4;
}

void CViewOptions::OnLibrarySyncSwitchedOn()
{
    SyncTimelineWithLibrary(m_library);
}

void CViewOptions::ApplyViewOptions(const ViewSettings& before, bool showLibrary)
{
    // The panes follow the page: a camera pop-up comes back for the camera mode first.
    if (m_cameras.IsCameraMode())
        m_cameras.ShowExtraCamWindow(true);
    m_layout.ArrangePanes(before, showLibrary);
    m_menus.CheckPanelMenuItems();
    m_controls.SetInfoTextColor(Get().Colour(2));
    m_layout.RecalcLayout();
    m_owner.update();
    StoreSettings();
    // The system menu reads its info item from the store.
    theApp.RebuildSystemMenu();
}

void CViewOptions::OnFrameAlignmentChanged()
{
    const int mode = Get().SavedTimeMode;
    int target = -1;
    if (Get().DisableVideoFrameAlignment) {
        if (mode != 0) {
            m_nSavedSecondTimeMode = mode;
            target = 0;
        }
    } else if (m_nSavedSecondTimeMode != 3 && m_nSavedSecondTimeMode != mode) {
        target = m_nSavedSecondTimeMode;
    }
    if (target < 0)
        return;
    // As the View menu's own item, so the timeline and the menu marks follow.
    m_commands.Run(target == 0 ? ID_TIME_MODE : ID_TIME_AND_FRAMES);
    UpdateSettings([target](ViewSettings& o) { o.SavedTimeMode = target; });
}

// ---- The filter profile ----

QString CViewOptions::GetFilterProfile() const
{
    return m_strFilterProfile.isEmpty() ? QString::fromWCharArray(kDefaultFilterProfile) : m_strFilterProfile;
}

void CViewOptions::ApplyAviDemuxerToProfile()
{
    const char* vendor = Get().AviDemuxer == 1 ? "QV" : Get().AviDemuxer == 0 ? "MS" : nullptr;
    if (!vendor)
        return;
    const QString key = QStringLiteral("dmx<type:AVI>");
    const QString before = GetFilterProfile();
    QString profile = before;
    if (profile.contains(key))
        profile = ProfileParser(profile).SetComponentVendor(key, QString::fromLatin1(vendor));
    else
        profile += QStringLiteral("__") + key + QLatin1Char('_') + QString::fromLatin1(vendor);
    m_strFilterProfile = profile;
    // The graphs the program builds outside the preview read the process' profile.
    g_EngineProfile.Set(profile);
    if (profile != before)
        emit filterProfileChanged(profile);
}

void CViewOptions::OnAviDemuxerChanged()
{
    ApplyAviDemuxerToProfile();
    if (HasOpenSource())
        emit previewRebuildRequested(true);
}

// ---- Smart mode, waveform, GIF, slicing and subtitles pages ----

void CViewOptions::ConnectMediaPages()
{
    for (UINT id : {CSmartTrimmingDlg::IDD, CAudioCurveSettingsDlg::IDD, CGifExportSettingsDlg::IDD,
                    CSlicePreferencesDlg::IDD, CSubtitlesPreferencesDlg::IDD})
        if (CPreferencesPage* page = m_pPreferences->GetPage(id))
            ConnectMediaPage(*page);
    ApplyWaveformOptions();
    ApplySubtitleStyle();
}

void CViewOptions::ConnectMediaPage(CPreferencesPage& page)
{
    if (auto* smart = qobject_cast<CSmartTrimmingDlg*>(&page)) {
        m_accuracy.ConnectPage(*smart);
    } else if (qobject_cast<CGifExportSettingsDlg*>(&page) || qobject_cast<CSubtitlesPreferencesDlg*>(&page)) {
        m_PagesLink.Connect(page);
    } else if (auto* wave = qobject_cast<CAudioCurveSettingsDlg*>(&page)) {
        // The page stores its own values; the timeline takes them as they change.
        wave->m_fnChanged = [this] { ApplyWaveformOptions(); };
    }
    // The slicing page keeps its choice itself: nothing goes to the options.
}

SubtitleOverlayStyle CViewOptions::GetSubtitleOverlayStyle() const
{
    return SubtitleOverlayStyleOf(Get());
}

void CViewOptions::ApplySubtitleStyle()
{
    emit subtitleStyleChanged(GetSubtitleOverlayStyle());
}

void CViewOptions::ApplyWaveformOptions()
{
    IQVLSliderCtrl* slider = m_controls.Slider();
    if (!slider)
        return;
    slider->SetPeaksFolder(CAudioCurveSettingsDlg::ReadPeaksPath());
    slider->SetWaveformFollowsSlider(CAudioCurveSettingsDlg::ReadFollowSlider() ? TRUE : FALSE);
}
