// The control, view and playback pages seen from the view: the pages' link fills and takes back
// the options; the view reacts to what changed.
#include <QPointer>

#include "LibraryTimeline.h"
#include "VantorelAppView.h"
#include "app/VantorelApp.h"
#include "controls/DialogBases.h"
#include "controls/SkinEditFrames.h"
#include "media/ProfileParser.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/ControlPreferencesDlg.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "prefs/ViewPreferencesDlg.h"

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
    if (qobject_cast<CControlPreferencesDlg*>(&page) || qobject_cast<CViewPreferencesDlg*>(&page) ||
        qobject_cast<CPlaybackSettingsDialog*>(&page))
        m_PagesLink.Connect(page);
}

void CVantorelAppView::OnAutoBackupSwitched(bool on)
{
    // Switched on, what is unsaved now is backed up at once; off, the timer stops.
    if (on)
        m_pParts->AutoBackup();
    UpdateAutosaveTimer();
}

void CVantorelAppView::OnLibrarySyncSwitchedOn()
{
    SyncTimelineWithLibrary(*this);
}

void CVantorelAppView::ApplyViewOptions(const ViewSettings& before, bool showLibrary)
{
    const ViewSettings& o = m_Settings;
    if (m_Cameras.IsCameraMode())
        m_Cameras.ShowExtraCamWindow(true);
    if (showLibrary != (before.ShowMediaLibrary != 0)) {
        if (showLibrary)
            ShowLibraryPane(true);
        else
            HideLibraryPane(true);
    }
    SetLibraryView(o.DisplayExtendedPlaylist1 != 0);
    m_Menus.CheckPanelMenuItems();
    m_ControlSet.SetInfoTextColor(o.Colour(2));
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
    if (!GetInputFileName().isEmpty())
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
    m_Routing.OnFrameCommand(target == 0 ? ID_TIME_MODE : ID_TIME_AND_FRAMES);
    UpdateSettings([target](ViewSettings& o) { o.SavedTimeMode = target; });
}
