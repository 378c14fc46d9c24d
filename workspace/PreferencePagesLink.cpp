#include "PreferencePagesLink.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>

#include "ViewOptions.h"
#include "ViewSettings.h"
#include "platform/dshow/PlayerClassIds.h"
#include "core/XmlSettingsStore.h"
#include "platform/shell/FontDialogs.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/ControlPreferencesDlg.h"
#include "prefs/GifExportSettingsDlg.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "prefs/SubtitlesPreferencesDlg.h"
#include "prefs/ViewPreferencesDlg.h"

namespace {

// The keys go back where they were when the window opened: applying the pages may disable or
// hide the control that had them for a moment (a rebuilt preview), and the main window then
// hands them to the next control in its chain, the zoom slider, where Right zooms.
class KeysBack final : public QObject {
public:
    explicit KeysBack(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !static_cast<QWidget*>(watched)->isAncestorOf(QApplication::focusWidget()))
            m_pKeys = QApplication::focusWidget();
        else if (event->type() == QEvent::Hide && m_pKeys && m_pKeys->isVisible() && m_pKeys->isEnabled())
            m_pKeys->setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    QPointer<QWidget> m_pKeys;  // had the keys in the main window
};

int32_t Flag(bool on)
{
    return on ? 1 : 0;
}

// The stored "SubsFont" is a wide-character font record of 92 bytes: height, width, escapement,
// orientation and weight (32 bits each), italic, underline, strike-out and five more bytes,
// then 32 characters of face name.
constexpr int kFontRecordSize = 92;
constexpr int kFaceOffset = 28;
constexpr int kFaceChars = 32;

FontRecord FontFromRecord(const QByteArray& record)
{
    FontRecord font;
    if (record.size() != kFontRecordSize)
        return font;
    const char* d = record.constData();
    const int32_t height = qFromLittleEndian<int32_t>(d);
    const int32_t weight = qFromLittleEndian<int32_t>(d + 16);
    if (height != 0)
        font.pixelSize = std::abs(height);
    font.weight = weight > 0 ? std::clamp(int(weight), 100, 900) : 400;
    font.italic = d[20] != 0;
    font.underline = d[21] != 0;
    font.strikeOut = d[22] != 0;
    QString face;
    for (int i = 0; i < kFaceChars; ++i) {
        const char16_t c = qFromLittleEndian<char16_t>(d + kFaceOffset + 2 * i);
        if (!c)
            break;
        face += QChar(c);
    }
    if (!face.isEmpty())
        font.family = face;
    return font;
}

QByteArray RecordFromFont(const FontRecord& font)
{
    QByteArray record(kFontRecordSize, '\0');
    char* d = record.data();
    qToLittleEndian<int32_t>(-std::max(1, font.pixelSize), d);
    qToLittleEndian<int32_t>(font.weight, d + 16);
    d[20] = font.italic ? 1 : 0;
    d[21] = font.underline ? 1 : 0;
    d[22] = font.strikeOut ? 1 : 0;
    // The face keeps its terminating zero inside the record.
    const QString face = font.family.left(kFaceChars - 1);
    for (int i = 0; i < face.size(); ++i)
        qToLittleEndian<char16_t>(face.at(i).unicode(), d + kFaceOffset + 2 * i);
    return record;
}

// The page's exchange: filled when shown, taken back when left.
template <class Page, class Link>
void Exchange(CPreferencesPage& page, bool toPage, Link& link, void (Link::*load)(Page&) const,
              void (Link::*apply)(Page&))
{
    if (auto* typed = qobject_cast<Page*>(&page))
        toPage ? (link.*load)(*typed) : (link.*apply)(*typed);
}

} // namespace

CPreferencePagesLink::CPreferencePagesLink(CViewOptions& settings, IPreferencePagesHost& host,
                                           std::function<void(bool on)> autoBackupSwitched)
    : m_settings(settings), m_host(host), m_fnAutoBackupSwitched(std::move(autoBackupSwitched))
{
}

void CPreferencePagesLink::ConnectWindow(CCommonPreferencesDialog& prefs)
{
    prefs.installEventFilter(new KeysBack(&prefs));
    prefs.m_fnExportSettings = [this](const QString& path) {
        XmlSettingsStore store;
        if (store.Open(path))
            m_host.StoreSettings(store);
    };
    // The view's own loader reads the file through a store of its own: only what it reads comes
    // in and a value the file lacks takes the loader's default. The options taken are stored at
    // once, as every other change of them is, so that the next start finds what the window shows.
    prefs.m_fnImportSettings = [this](const QString& path) {
        XmlSettingsStore store;
        store.Open(path);
        m_host.LoadSettings(store, true);
        m_host.StoreSettings();
    };
}

bool CPreferencePagesLink::Connect(CPreferencesPage& page)
{
    using L = CPreferencePagesLink;
    if (qobject_cast<CControlPreferencesDlg*>(&page))
        page.m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            Exchange<CControlPreferencesDlg>(p, toPage, *this, &L::LoadControlPage, &L::ApplyControlPage);
        };
    else if (qobject_cast<CViewPreferencesDlg*>(&page))
        page.m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            Exchange<CViewPreferencesDlg>(p, toPage, *this, &L::LoadViewPage, &L::ApplyViewPage);
        };
    else if (qobject_cast<CPlaybackSettingsDialog*>(&page))
        page.m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            Exchange<CPlaybackSettingsDialog>(p, toPage, *this, &L::LoadPlaybackPage, &L::ApplyPlaybackPage);
        };
    else if (qobject_cast<CGifExportSettingsDlg*>(&page))
        page.m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            Exchange<CGifExportSettingsDlg>(p, toPage, *this, &L::LoadGifPage, &L::ApplyGifPage);
        };
    else if (auto* subs = qobject_cast<CSubtitlesPreferencesDlg*>(&page)) {
        subs->m_fnApply = [this, subs] { ApplySubtitlesPage(*subs); };
        page.m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            Exchange<CSubtitlesPreferencesDlg>(p, toPage, *this, &L::LoadSubtitlesPage, &L::ApplySubtitlesPage);
        };
    } else
        return false;
    // A page remembers what it was filled with, so that leaving it takes only the user's edits.
    page.m_fnExchange = [this, exchange = std::move(page.m_fnExchange)](CPreferencesPage& p, bool toPage) {
        if (toPage)
            m_loaded[&p] = m_settings.Get();
        exchange(p, toPage);
    };
    return true;
}

void CPreferencePagesLink::TakeEdits(CPreferencesPage& page, const std::function<void(ViewSettings&)>& read)
{
    auto loaded = m_loaded.find(&page);
    if (loaded == m_loaded.end()) {
        m_settings.UpdateSettings(read);
        return;
    }
    // An option changed elsewhere while the page was up (a View menu toggle) keeps its new value.
    ViewSettings edited = loaded->second;
    read(edited);
    m_settings.UpdateSettings([&](ViewSettings& o) {
        for (const ViewSettingField& f : ViewSettingFields()) {
            if (f.dword && edited.*f.dword != loaded->second.*f.dword)
                o.*f.dword = edited.*f.dword;
            else if (f.text && edited.*f.text != loaded->second.*f.text)
                o.*f.text = edited.*f.text;
            else if (f.bytes && edited.*f.bytes != loaded->second.*f.bytes)
                o.*f.bytes = edited.*f.bytes;
        }
    });
    loaded->second = edited;
}

// ---- Control page ----

void CPreferencePagesLink::LoadControlPage(CControlPreferencesDlg& page) const
{
    const ViewSettings& o = m_settings.Get();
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

void CPreferencePagesLink::ApplyControlPage(CControlPreferencesDlg& page)
{
    const ViewSettings before = m_settings.Get();
    TakeEdits(page, [&page](ViewSettings& o) {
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
    const ViewSettings& o = m_settings.Get();

    if (o.AutoBackupProjects1 != before.AutoBackupProjects1)
        m_fnAutoBackupSwitched(o.AutoBackupProjects1 != 0);
    const bool alignment = o.DisableVideoFrameAlignment != before.DisableVideoFrameAlignment;
    if (alignment)
        m_host.OnFrameAlignmentChanged();
    // Interlaced-field stepping and the frame alignment are set up in the graph at the open: the
    // open file's preview is built again with them, once for both. Fields matter only for an
    // MP4 source.
    const bool fields = o.NavigateToInterlacedFields != before.NavigateToInterlacedFields && m_host.IsMp4Source();
    if ((fields || alignment) && m_host.HasOpenSource())
        m_host.RequestPreviewRebuild(fields);
    if (o.SyncMedialibraryAndTimeline && !before.SyncMedialibraryAndTimeline)
        m_host.OnLibrarySyncSwitchedOn();
    m_host.StoreSettings();
}

// ---- View page ----

void CPreferencePagesLink::LoadViewPage(CViewPreferencesDlg& page) const
{
    const ViewSettings& o = m_settings.Get();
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

void CPreferencePagesLink::ApplyViewPage(CViewPreferencesDlg& page)
{
    const ViewSettings before = m_settings.Get();
    TakeEdits(page, [&page](ViewSettings& o) {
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
    // The library pane's box, like the options above, counts only when the user changed it.
    const bool libraryBox = page.IsShowMediaLibraryChecked();
    bool showLibrary = libraryBox;
    if (auto loaded = m_loaded.find(&page); loaded != m_loaded.end()) {
        if (Flag(libraryBox) == loaded->second.ShowMediaLibrary)
            showLibrary = before.ShowMediaLibrary != 0;
        loaded->second.ShowMediaLibrary = Flag(libraryBox);
    }
    m_host.ApplyViewOptions(before, showLibrary);
}

// ---- Playback page ----

void CPreferencePagesLink::LoadPlaybackPage(CPlaybackSettingsDialog& page) const
{
    const ViewSettings& o = m_settings.Get();
    page.SetVideoRenderer(o.VideoRenderer);
    page.SetAviDemuxer(o.AviDemuxer);
    page.SetRestoreFramesWithErrorsAVCCheck(o.RestoreFramesWithErrorAVC);
    page.SetPlayIntervalsMarkedAsCutOutCheck(o.PlayIntervalsMarkedAsCutOut);
}

void CPreferencePagesLink::ApplyPlaybackPage(CPlaybackSettingsDialog& page)
{
    const ViewSettings before = m_settings.Get();
    TakeEdits(page, [&page](ViewSettings& o) {
        o.VideoRenderer = page.GetVideoRenderer();
        o.RestoreFramesWithErrorAVC = Flag(page.IsRestoreFramesWithErrorsAVCChecked());
        o.PlayIntervalsMarkedAsCutOut = Flag(page.IsPlayIntervalsMarkedAsCutOutChecked());
        o.AviDemuxer = page.GetAviDemuxer();
    });
    const ViewSettings& o = m_settings.Get();
    // One rebuild covers both: the demultiplexer's reload also rebuilds the video branch.
    if (o.AviDemuxer != before.AviDemuxer)
        m_host.OnAviDemuxerChanged();
    else if ((o.VideoRenderer != before.VideoRenderer || o.RestoreFramesWithErrorAVC != before.RestoreFramesWithErrorAVC) &&
             m_host.HasOpenSource())
        m_host.RequestPreviewRebuild(false);
    m_host.StoreSettings();
}

// ---- GIF export ----

void CPreferencePagesLink::LoadGifPage(CGifExportSettingsDlg& page) const
{
    const ViewSettings& o = m_settings.Get();
    page.SetFrameDuration(o.GifDelay);
    page.SetFps(o.GifFps);
    page.SetFramesCount(o.GifMaxFrames);
    page.SetExportMode(o.GifExportMode);
}

void CPreferencePagesLink::ApplyGifPage(CGifExportSettingsDlg& page)
{
    TakeEdits(page, [&page](ViewSettings& o) {
        o.GifDelay = page.GetFrameDuration();
        o.GifFps = page.GetFps();
        o.GifMaxFrames = page.GetFramesCount();
        o.GifExportMode = page.GetExportMode();
    });
    m_host.StoreSettings();
}

// ---- Subtitles ----

void CPreferencePagesLink::LoadSubtitlesPage(CSubtitlesPreferencesDlg& page) const
{
    const ViewSettings& o = m_settings.Get();
    page.SetOverridePlacement(o.OverrideSubsPlacement != 0);
    page.SetPlacementX(o.SubsX);
    page.SetPlacementY(o.SubsY);
    page.SetOverrideFont(o.OverrideSubsFont != 0);
    page.SetFont(FontFromRecord(o.SubsFont));
    page.SetColor(uint32_t(o.SubsColor));
}

void CPreferencePagesLink::ApplySubtitlesPage(CSubtitlesPreferencesDlg& page)
{
    TakeEdits(page, [&page](ViewSettings& o) {
        o.OverrideSubsPlacement = page.IsOverridePlacementChecked() ? 1 : 0;
        o.SubsX = page.GetPlacementX();
        o.SubsY = page.GetPlacementY();
        o.OverrideSubsFont = page.IsOverrideSubtitlesFontChecked() ? 1 : 0;
        FontRecord font;
        page.GetFont(&font);
        o.SubsFont = RecordFromFont(font);
        o.SubsColor = int32_t(page.GetColor() & 0xFFFFFF);
    });
    m_host.ApplySubtitleStyle();
    m_host.StoreSettings();
}

SubtitleOverlayStyle SubtitleOverlayStyleOf(const ViewSettings& options)
{
    SubtitleOverlayStyle style;
    style.overridePlacement = options.OverrideSubsPlacement != 0;
    style.x = std::clamp(int(options.SubsX), 0, 100);
    style.y = std::clamp(int(options.SubsY), 0, 100);
    style.overrideFont = options.OverrideSubsFont != 0;
    const FontRecord font = FontFromRecord(options.SubsFont);
    style.family = font.family;
    style.pixelSize = font.pixelSize;
    style.weight = font.weight;
    style.italic = font.italic;
    style.underline = font.underline;
    style.strikeOut = font.strikeOut;
    style.color = uint32_t(options.SubsColor) & 0xFFFFFF;
    return style;
}
