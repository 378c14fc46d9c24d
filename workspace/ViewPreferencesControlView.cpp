// The control, view and playback pages seen from the view: each page is filled from the view's
// options when it is shown and taken back when it is left; the view reacts to what changed and
// stores its options.
#include <QPointer>

#include "VantorelAppView.h"
#include "app/VantorelApp.h"
#include "controls/DialogBases.h"
#include "controls/SkinEditFrames.h"
#include "media/ProfileParser.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/ControlPreferencesDlg.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "prefs/ViewPreferencesDlg.h"

namespace {

template <class Page>
void Exchange(CPreferencesPage& page, bool toPage, void (CVantorelAppView::*load)(Page&),
              void (CVantorelAppView::*apply)(Page&), CVantorelAppView* view)
{
    if (auto* typed = qobject_cast<Page*>(&page))
        (view->*(toPage ? load : apply))(*typed);
}

int32_t Flag(bool on)
{
    return on ? 1 : 0;
}

} // namespace

void CVantorelAppView::ConnectControlViewPlaybackPages()
{
    // The message boxes take the first two text colours from here while the view lives.
    QPointer<CVantorelAppView> self(this);
    SetDialogViewQuery([self] {
        DialogViewInfo info;
        if (self) {
            info.textColor = self->m_Settings.Colour(0);
            info.accentColor = self->m_Settings.Colour(1);
        }
        return info;
    });
    CPreferencesDialog* prefs = GetPreferences();
    if (!prefs)
        return;
    for (UINT id : {CControlPreferencesDlg::IDD, CViewPreferencesDlg::IDD, CPlaybackSettingsDialog::IDD})
        if (CPreferencesPage* page = prefs->GetPage(id))
            ConnectControlViewPlaybackPage(*page);
}

void CVantorelAppView::ConnectControlViewPlaybackPage(CPreferencesPage& page)
{
    if (qobject_cast<CControlPreferencesDlg*>(&page))
        page.m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            Exchange<CControlPreferencesDlg>(p, toPage, &CVantorelAppView::LoadCommonOptionsToPage,
                                             &CVantorelAppView::ApplyCommonPreferences, this);
        };
    else if (qobject_cast<CViewPreferencesDlg*>(&page))
        page.m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            Exchange<CViewPreferencesDlg>(p, toPage, &CVantorelAppView::LoadEditingOptionsToPage,
                                          &CVantorelAppView::ApplyEditingPreferences, this);
        };
    else if (qobject_cast<CPlaybackSettingsDialog*>(&page))
        page.m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            Exchange<CPlaybackSettingsDialog>(p, toPage, &CVantorelAppView::LoadPlaybackOptionsToPage,
                                              &CVantorelAppView::ApplyPlaybackPreferences, this);
        };
}

// ---- Control page ----

void CVantorelAppView::LoadCommonOptionsToPage(CControlPreferencesDlg& page)
{
    const ViewSettings& o = m_Settings;
    page.SetConfirmDeleteFileOnTimelineCheck(o.ConfirmDeleteFileFromTimeline);
    page.SetSyncMediaLibraryAndTimelineCheck(o.SyncMedialibraryAndTimeline);
    page.SetCloseAppAfterTrimCheck(o.CloseAppAfterTrim);
    page.SetAskOutputFileNameCheck(o.AskTrimmDestFileName);
    page.SetNavigateToInterlacedFieldsCheck(o.NavigateToInterlacedFields);
    page.SetDisableFrameAlignmentCheck(o.DisableVideoFrameAlignment);
    page.SetPaddingOnMPEGTSFilesCheck(o.PaddingOnMpegTS);
    page.SetIndexMPAFilesCheck(o.IndexMPA);
    page.SetIndexMPEGFilesCheck(o.IndexMPEG);
    page.SetKeepProjectSettingsCheck(o.ApplyProjectSettingsOnOpenedFiles);
    page.SetShowWarningApplyProjSettingsCheck(o.ShowWarnOnApplyProjectSettingsOnOpenedFiles);
    page.SetDontSaveRecentFilesCheck(o.DontSaveRecentFileList);
    page.SetDontAddMarkerSamePosCheck(o.DontAddMarkerOnMarker);
    page.SetShowMessageAfterScreenshotCheck(o.ShowMessageAfterSavingScreenshot);
    page.SetAutoBackupProjectsCheck(o.AutoBackupProjects1);
    page.SetKeepMPEGTSInfoCheck(o.KeepMPEGTSInfo);
    page.SetKeepMPEGClosedCaptionsCheck(o.KeepMPEGClosedCaptions);
    page.SetSingleThreadModeMPEG2EncoderCheck(o.SingleThreadModeMPEG2Encoder);
}

void CVantorelAppView::ApplyCommonPreferences(CControlPreferencesDlg& page)
{
    const ViewSettings before = m_Settings;
    UpdateSettings([&page](ViewSettings& o) {
        o.ConfirmDeleteFileFromTimeline = Flag(page.IsConfirmDeleteFileOnTimelineChecked());
        o.SyncMedialibraryAndTimeline = Flag(page.IsSyncMediaLibraryAndTimelineChecked());
        o.CloseAppAfterTrim = Flag(page.IsCloseAppAfterTrimChecked());
        o.AskTrimmDestFileName = Flag(page.IsAskOutputFileNameChecked());
        o.NavigateToInterlacedFields = Flag(page.IsNavigateToInterlacedFieldsChecked());
        o.DisableVideoFrameAlignment = Flag(page.IsDisableFrameAlignmentChecked());
        o.PaddingOnMpegTS = Flag(page.IsPaddingOnMPEGTSFilesChecked());
        o.IndexMPA = Flag(page.IsIndexMPAFilesChecked());
        o.IndexMPEG = Flag(page.IsIndexMPEGFilesChecked());
        o.ApplyProjectSettingsOnOpenedFiles = Flag(page.IsKeepProjectSettingsChecked());
        o.ShowWarnOnApplyProjectSettingsOnOpenedFiles = Flag(page.IsShowWarningApplyProjSettingsChecked());
        o.DontSaveRecentFileList = Flag(page.IsDontSaveRecentFilesChecked());
        o.DontAddMarkerOnMarker = Flag(page.IsDontAddMarkerSamePosChecked());
        o.ShowMessageAfterSavingScreenshot = Flag(page.IsShowMessageAfterScreenshotChecked());
        o.AutoBackupProjects1 = Flag(page.IsAutoBackupProjectsChecked());
        o.KeepMPEGTSInfo = Flag(page.IsKeepMPEGTSInfoChecked());
        o.KeepMPEGClosedCaptions = Flag(page.IsKeepMPEGClosedCaptionsChecked());
        o.SingleThreadModeMPEG2Encoder = Flag(page.IsSingleThreadModeMPEG2EncoderChecked());
        o.HintRTPOption1 = Flag(CControlPreferencesDlg::ReturnFalseOption());
        o.ShowKFrameDlg = Flag(CControlPreferencesDlg::ReturnFalseOption());
    });
    const ViewSettings& o = m_Settings;

    if (o.AutoBackupProjects1 != before.AutoBackupProjects1) {
        // Switched on, what is unsaved now is backed up at once; off, the timer stops.
        if (o.AutoBackupProjects1)
            m_pParts->AutoBackup();
        UpdateAutosaveTimer();
    }
    const bool alignment = o.DisableVideoFrameAlignment != before.DisableVideoFrameAlignment;
    if (alignment)
        OnFrameAlignmentChanged();
    // Interlaced-field stepping and the frame alignment are set up in the graph at the open: the
    // open file's preview is built again with them, once for both. Fields matter only for an
    // MP4 source.
    const bool fields = o.NavigateToInterlacedFields != before.NavigateToInterlacedFields && m_FileCaps.fileType == 12;
    if ((fields || alignment) && !m_strInputFileName.isEmpty())
        emit previewRebuildRequested(fields);
    StoreSettings();
}

// ---- View page ----

void CVantorelAppView::LoadEditingOptionsToPage(CViewPreferencesDlg& page)
{
    const ViewSettings& o = m_Settings;
    page.SetShowInfoPanelCheck(o.ShowInputOutputPanel1);
    page.SetShowSplashCheck(o.ShowSplash);
    page.SetShowInfoItemInSysMenuCheck(o.ShowInfoItemSystemMenu);
    page.SetShowLogoBackgroundCheck(o.ShowLogoOnVideoWindowBackGround);
    page.SetShowExtraVideoWndCheck(o.ExtraCamShow == 1);
    page.SetShowTutorialWizardCheck(o.ShowTutorial1);
    page.SetShowMediaLibraryCheck(o.ShowMediaLibrary);
    page.SetDisplayExtendedPlaylistCheck(o.DisplayExtendedPlaylist1);
    page.SetCollapseIntervalsMarkedAsCutOutCheck(o.CollapseCutOutIntervals);
    page.SetShowGPSDataPanelCheck(o.MapEnabled);
    page.SetShowGPSDataSensorsPanelCheck(o.SensorsEnabled);
    page.SetTextColors(o.Colour(0), o.Colour(1), o.Colour(2));
}

void CVantorelAppView::ApplyEditingPreferences(CViewPreferencesDlg& page)
{
    const ViewSettings before = m_Settings;
    UpdateSettings([&page](ViewSettings& o) {
        COLORREF colours[3] = {};
        page.GetTextColors(colours[0], colours[1], colours[2]);
        for (int i = 0; i < 3; ++i)
            o.SetColour(i, colours[i]);
        o.ShowInputOutputPanel1 = Flag(page.IsShowInfoPanelChecked());
        o.ShowSplash = Flag(page.IsShowSplashChecked());
        o.ShowInfoItemSystemMenu = Flag(page.IsShowInfoItemInSysMenuChecked());
        o.ShowLogoOnVideoWindowBackGround = Flag(page.IsShowLogoBackgroundChecked());
        o.ExtraCamShow = Flag(page.IsShowExtraVideoWndChecked());
        o.ShowTutorial1 = Flag(page.IsShowTutorialWizardChecked());
        o.DisplayExtendedPlaylist1 = Flag(page.IsDisplayExtendedPlaylistChecked());
        o.CollapseCutOutIntervals = Flag(page.IsCollapseIntervalsMarkedAsCutOutChecked());
        o.MapEnabled = Flag(page.IsShowGPSDataPanelChecked());
        o.SensorsEnabled = Flag(page.IsShowGPSDataSensorsPanelChecked());
        o.CompareFilesMode = Flag(CViewPreferencesDlg::ReturnFalseOption());
    });
    const ViewSettings& o = m_Settings;

    if (IsCameraMode())
        ShowExtraCamWindow(true);
    const bool library = page.IsShowMediaLibraryChecked();
    if (library != (before.ShowMediaLibrary != 0)) {
        if (library)
            ShowLibraryPane(true);
        else
            HideLibraryPane(true);
    }
    SetLibraryView(o.DisplayExtendedPlaylist1 != 0);
    CheckPanelMenuItems();
    SetInfoTextColor(o.Colour(2));
    if (o.MapEnabled && !before.MapEnabled)
        FitFrameToMap();
    UpdateSensorsButtons();
    UpdateSensorsWindow();
    UpdateMapPaneVisibility();
    RecalcLayout();
    update();
    StoreSettings();
    // The system menu reads its info item from the store.
    theApp.RebuildSystemMenu();
}

// ---- Playback page ----

void CVantorelAppView::LoadPlaybackOptionsToPage(CPlaybackSettingsDialog& page)
{
    const ViewSettings& o = m_Settings;
    page.SetVideoRenderer(o.VideoRenderer);
    page.SetAviDemuxer(o.AviDemuxer);
    page.SetRestoreFramesWithErrorsAVCCheck(o.RestoreFramesWithErrorAVC);
    page.SetPlayIntervalsMarkedAsCutOutCheck(o.PlayIntervalsMarkedAsCutOut);
}

void CVantorelAppView::ApplyPlaybackPreferences(CPlaybackSettingsDialog& page)
{
    const ViewSettings before = m_Settings;
    UpdateSettings([&page](ViewSettings& o) {
        o.VideoRenderer = page.GetVideoRenderer();
        o.RestoreFramesWithErrorAVC = Flag(page.IsRestoreFramesWithErrorsAVCChecked());
        o.PlayIntervalsMarkedAsCutOut = Flag(page.IsPlayIntervalsMarkedAsCutOutChecked());
        o.AviDemuxer = page.GetAviDemuxer();
    });
    const ViewSettings& o = m_Settings;
    // One rebuild covers both: the demultiplexer's reload also rebuilds the video branch.
    if (o.AviDemuxer != before.AviDemuxer)
        OnAviDemuxerChanged();
    else if ((o.VideoRenderer != before.VideoRenderer || o.RestoreFramesWithErrorAVC != before.RestoreFramesWithErrorAVC) &&
             !m_strInputFileName.isEmpty())
        emit previewRebuildRequested(false);
    StoreSettings();
}

QString CVantorelAppView::GetFilterProfile() const
{
    return m_strFilterProfile.isEmpty() ? QString::fromWCharArray(kDefaultFilterProfile) : m_strFilterProfile;
}

void CVantorelAppView::ApplyAviDemuxerToProfile()
{
    const char* vendor = m_Settings.AviDemuxer == 1 ? "QV" : m_Settings.AviDemuxer == 0 ? "MS" : nullptr;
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
    if (profile != before)
        emit filterProfileChanged(profile);
}

void CVantorelAppView::OnAviDemuxerChanged()
{
    ApplyAviDemuxerToProfile();
    if (!m_strInputFileName.isEmpty())
        emit previewRebuildRequested(true);
}

void CVantorelAppView::OnFrameAlignmentChanged()
{
    const int mode = m_Settings.SavedTimeMode;
    int target = -1;
    if (m_Settings.DisableVideoFrameAlignment) {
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
    OnFrameCommand(target == 0 ? ID_TIME_MODE : ID_TIME_AND_FRAMES);
    UpdateSettings([target](ViewSettings& o) { o.SavedTimeMode = target; });
}
