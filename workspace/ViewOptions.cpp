// The options read at the initial update and by an import, written after changes and at close;
// the preferences window made and shown; the first-start tutorial over the options.
#include "ViewOptions.h"
#include "TouchInterface.h"
#include "ViewCameras.h"
#include "WorkspaceLayout.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QtEndian>
#include <algorithm>

#include "CommandTable.h"
#include "ViewOpenedFile.h"
#include "WorkspaceLayout.h"
#include "ViewControlSet.h"
#include "ViewFrameAccuracy.h"
#include "ViewLibrary.h"
#include "ViewMenus.h"
#include "app/FrameCommands.h"
#include "app/TutorialWizard.h"
#include "app/VantorelApp.h"
#include "app/ViewMenuCommands.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/SkinButton.h"
#include "controls/SkinSliders.h"
#include "core/Logger.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "platform/win/Menu.h"
#include "prefs/CommonPreferencesDialog.h"

namespace {

// The main window's placement record: length, flags, show command, minimised and maximised
// positions, the normal rectangle (left, top, right, bottom).
constexpr int kPlacementSize = 44;
constexpr int kPlacementShowCmd = 8;
constexpr int kPlacementNormal = 28;
constexpr int32_t kShowMaximized = 3;

int32_t ReadInt(const QByteArray& block, int offset)
{
    return qFromLittleEndian<int32_t>(block.constData() + offset);
}

void SetCheck(QMenu* menu, UINT id, bool checked)
{
    if (QAction* item = menu ? FindMenuCommand(menu, id) : nullptr) {
        item->setCheckable(true);
        item->setChecked(checked);
    }
}

int32_t IsChecked(QMenu* menu, UINT id, int32_t fallback)
{
    QAction* item = menu ? FindMenuCommand(menu, id) : nullptr;
    return item ? (item->isChecked() ? 1 : 0) : fallback;
}

// The import and export dialogs open in the folder last used for each.
QString ChoosePreferencesFile(bool import, const QString& filter, QWidget* owner)
{
    CDialogSeparateInitialPath dialog(g_SettingsStore, import, QString(), QString(), filter, owner,
                                      import ? DLG_IMPORT_PREFERENCES_KEY : DLG_EXPORT_PREFERENCES_KEY);
    return dialog.DoModal() == SHELL_IDOK ? dialog.GetPathName() : QString();
}

} // namespace

CViewOptions::CViewOptions(CWnd& owner, const CViewOpenedFile& openedFile, CWorkspaceLayout& layout, CCommandTable& commands, CViewMenus& menus,
                           CViewControlSet& controls, CViewFrameAccuracy& accuracy,
                           CViewLibrary& library, CViewCameras& cameras, XmlSettingsStore* store,
                           State state)
    : CWorkspaceSettings(store), m_owner(owner), m_openedFile(openedFile), m_layout(layout), m_commands(commands), m_menus(menus), m_controls(controls),
      m_accuracy(accuracy), m_library(library), m_state(state), m_cameras(cameras),
      m_pPreferences(std::make_unique<CPreferencesDialog>(&owner))
{
}

CViewOptions::~CViewOptions() = default;

// ---- Reading ----

void CViewOptions::LoadSettings(XmlSettingsStore& store, bool keepPlacement)
{
    g_Logger.Write(u"\r\nCVantorelAppView::LoadSettings()-IN\r\n{\r\n");
    const bool placement = CWorkspaceSettings::Load(store, theApp.GetProgramFolder());
    m_controls.SetInfoTextColor(Get().Colour(2));
    if (placement && !keepPlacement)
        RestorePlacement();
    ShowLoadedOptions();
    // Full screen has no menu bar; leaving it shows the bar by the option.
    if (!m_layout.IsFullScreen())
        theApp.ShowMenuBar(Get().ShowMenu != 0 ? TRUE : FALSE);
    // The interface size read: the controls' images follow (nothing stored).
    m_layout.SetLargeInterface(::IsTouchInterfaceMode(Get().LargeInterface != 0));
    m_layout.RecalcLayout();
    ApplyAviDemuxerToProfile();
    // The preview's subtitles follow the options read.
    ApplySubtitleStyle();
    g_Logger.Write(u"\tLoadSettings: Success\r\n").Write(u"}\r\nCVantorelAppView::LoadSettings()-OUT\r\n\r\n");
}

void CViewOptions::RestorePlacement()
{
    QWidget* top = m_owner.window();
    const QByteArray& p = Get().SplitterWindowPlacement;
    const QRect normal(QPoint(ReadInt(p, kPlacementNormal), ReadInt(p, kPlacementNormal + 4)),
                       QPoint(ReadInt(p, kPlacementNormal + 8) - 1, ReadInt(p, kPlacementNormal + 12) - 1));
    if (top && top != &m_owner && normal.isValid()) {
        top->setGeometry(normal);
        if (ReadInt(p, kPlacementShowCmd) == kShowMaximized)
            top->setWindowState(top->windowState() | Qt::WindowMaximized);
    }
}

void CViewOptions::ShowLoadedOptions()
{
    const ViewSettings& o = Get();
    SetCheck(m_menus.GetSubMenu(kToolsMenu), ID_ENABLE_LOGS, g_Logger.m_bEnabled);
    // The time format the next video opens in; an open file keeps the one it shows.
    if (m_openedFile.GetInputFileName().isEmpty()) {
        SetCheck(m_menus.GetSubMenu(kViewMenu), ID_TIME_AND_FRAMES, o.SavedTimeMode == 1);
        SetCheck(m_menus.GetSubMenu(kViewMenu), ID_TIME_MODE, o.SavedTimeMode == 0);
    }
    // The volume slider takes the stored level and tells the player as a move of the user's does.
    if (const auto& volume = m_controls.Volume(); volume && volume->GetPos() != o.VolumeMute) {
        volume->SetPos(std::clamp(o.VolumeMute, 0, 100));
        volume->NotifyParent(SB_THUMBPOSITION);
    }
    SetCheck(m_menus.GetSubMenu(kControlMenu), ID_IGNORE_TRIMMING_ERRORS, o.IgnoreTrimErrors == 1);
    SetCheck(m_menus.GetSubMenu(kControlMenu), ID_SLIDER_KFRAME_POSITIONING, o.UseKeyFramesOnSlider == 1);
    SetCheck(m_menus.GetSubMenu(kControlMenu), ID_MARKERS_KFRAME_POSITIONING, o.UseKeyFramesOnMarkers == 1);
    SetCheck(m_menus.GetFrameMenu(), ID_SHOW_FORMAT_SWITCH_WARNINGS, o.ShowTimeSwitchWarnings1 == 1);
    SetCheck(m_menus.GetSubMenu(kViewMenu), ID_SHOW_FRAME_THUMBNAILS, o.ShowThumbNails == 1);
    SetCheck(m_menus.GetSubMenu(kViewMenu), ID_SHOW_AUDIO_CURVE, o.ShowAudioCurve == 1);
    // The item sits in the Control menu; its check is found wherever the menu puts it.
    SetCheck(m_menus.GetFrameMenu(), ID_AUTO_OUTPUT_NAMING, o.BatchAutoFileNaming == 1);
    // An import changes the panels too: their marks follow.
    m_menus.CheckPanelMenuItems();
    if (IQVLSliderCtrl* slider = m_controls.Slider()) {
        slider->SetThumbnailsShown(o.ShowThumbNails == 1);
        slider->SetWaveformShown(o.ShowAudioCurve == 1);
    }
    m_menus.ShowThumbnailsSwitch(o.ShowThumbNails == 1);
    m_menus.ShowAudioCurveSwitch(o.ShowAudioCurve == 1);
    m_menus.ShowStoredChoices(o);
    m_library.UpdateViewModeButtons();
}

// ---- Writing ----

void CViewOptions::StoreSettings()
{
    if (XmlSettingsStore* store = GetSettingsStore())
        StoreSettings(*store);
}

void CViewOptions::StoreSettings(XmlSettingsStore& store)
{
    const bool fullScreen = m_state.fullScreen;
    // What the menus, the timeline and the window show is taken into the options first.
    UpdateSettings([this, fullScreen](ViewSettings& o) {
        // A check mark put on is kept for the next starts only as its question decided.
        if (!IsChecked(m_menus.GetSubMenu(kControlMenu), ID_IGNORE_TRIMMING_ERRORS, o.IgnoreTrimErrors))
            o.IgnoreTrimErrors = 0;
        o.UseKeyFramesOnSlider = IsChecked(m_menus.GetSubMenu(kControlMenu), ID_SLIDER_KFRAME_POSITIONING, o.UseKeyFramesOnSlider);
        o.UseKeyFramesOnMarkers = IsChecked(m_menus.GetSubMenu(kControlMenu), ID_MARKERS_KFRAME_POSITIONING, o.UseKeyFramesOnMarkers);
        o.BatchAutoFileNaming = IsChecked(m_menus.GetFrameMenu(), ID_AUTO_OUTPUT_NAMING, o.BatchAutoFileNaming);
        o.ShowTimeSwitchWarnings1 = IsChecked(m_menus.GetFrameMenu(), ID_SHOW_FORMAT_SWITCH_WARNINGS, o.ShowTimeSwitchWarnings1);
        if (IQVLSliderCtrl* slider = m_controls.Slider()) {
            o.ShowThumbNails = slider->GetThumbnailsShown() ? 1 : 0;
            o.ShowAudioCurve = slider->GetWaveformShown() ? 1 : 0;
        }
        o.SwitchMarkersType = m_menus.GetMarkerMode();
        o.Log = g_Logger.m_bEnabled ? 1 : 0;
        o.LargeInterface = m_state.largeInterface ? 1 : 0;
        if (const QString language = theApp.GetLanguageFilePath(); !language.isEmpty())
            o.LNG = QFileInfo(language).fileName();

        QWidget* top = m_owner.window();
        if (!fullScreen && top && top != &m_owner) {
            const QRect normal = top->normalGeometry().isValid() ? top->normalGeometry() : top->geometry();
            QByteArray p(kPlacementSize, '\0');
            const int32_t values[] = {kPlacementSize, 0, top->isMaximized() ? kShowMaximized : 1, -1, -1, -1, -1,
                                      normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
            for (int i = 0; i < 11; ++i)
                qToLittleEndian<int32_t>(values[i], p.data() + 4 * i);
            o.SplitterWindowPlacement = p;
        }
    });
    CWorkspaceSettings::Store(store, !fullScreen);
}

void CViewOptions::StoreForClose()
{
    StoreSettings();
    if (!m_pPreferences->m_strFileName.isEmpty())
        m_pPreferences->SaveConfig(m_pPreferences->m_strFileName);
}

// ---- The preferences window ----

void CViewOptions::CreatePreferencesWindow()
{
    CPreferencesDialog& prefs = *m_pPreferences;
    prefs.CreateModeless();
    prefs.AddMenu(m_menus.GetFrameMenu());
    prefs.AddMenu(m_menus.SliderMenu().get());
    prefs.AddMenu(m_menus.GetCutOutMenu());
    prefs.m_fnSetButtonShortcut = [this](UINT buttonId, const QString& keyText) {
        if (auto* button = qobject_cast<CSkinButton*>(m_controls.Get(int(buttonId))))
            button->SetTooltipShortcut(keyText);
    };
    prefs.LoadConfig(QStringLiteral("config.xml"));
    ConnectControlViewPlaybackPages();
    ConnectMediaPages();
    prefs.m_strFileName = QStringLiteral("config.xml");
    ConnectPreferencesWindow();
}

void CViewOptions::ConnectPreferencesWindow()
{
    SetPreferencesFileChooser(ChoosePreferencesFile);
    m_PagesLink.ConnectWindow(*m_pPreferences);
    m_commands.Bind(this, ID_PREFERENCES, [this] { ShowPreferences(); });
}

void CViewOptions::ConnectManagerPreferences(CCommonPreferencesDialog& prefs)
{
    m_PagesLink.ConnectWindow(prefs);
}

void CViewOptions::ShowPreferences(UINT templateId)
{
    CPreferencesDialog& prefs = *m_pPreferences;
    // The smart-mode page's codec lists are refreshed here, before the window shows them: an
    // encoder missing when the page was made may be there now.
    m_accuracy.RefreshPage();
    if (templateId)
        prefs.SelectPageByTemplate(templateId);
    prefs.show();
    prefs.raise();
    prefs.activateWindow();
}

// ---- The first-start tutorial ----

namespace {

// The tutorial changes the options, which are written at close: it reads and writes them here,
// so nothing it sets is lost then.
class CViewTutorialHost : public ITutorialWizardHost {
public:
    CViewTutorialHost(CViewOptions& options, const CViewMenus& menus, CWnd& target)
        : m_options(options), m_menus(menus), m_target(target)
    {
    }
    bool GetShowTutorial() const override { return m_options.Get().ShowTutorial1 != 0; }
    void SetShowTutorial(bool show) override
    {
        m_options.UpdateSettings([show](ViewSettings& o) { o.ShowTutorial1 = show ? 1 : 0; });
        StoreSettings();
    }
    int GetMarkersMode() const override { return m_menus.GetMarkerMode(); }
    void SetMarkersMode(int mode) override
    {
        m_target.SendMessage(WM_COMMAND, mode == 1 ? ID_MARKERS_MODE_KEEP : ID_MARKERS_MODE_CUT, 0);
    }
    void StoreSettings() override
    {
        m_options.UpdateSettings([mode = m_menus.GetMarkerMode()](ViewSettings& o) { o.SwitchMarkersType = mode; });
        m_options.StoreSettings();
    }
    bool GetCollapseIntervals() const override { return m_options.Get().CollapseCutOutIntervals != 0; }
    void SetCollapseIntervals(bool on) override
    {
        m_options.UpdateSettings([on](ViewSettings& o) { o.CollapseCutOutIntervals = on ? 1 : 0; });
        StoreSettings();
    }
    bool GetSyncMediaLibrary() const override { return m_options.Get().SyncMedialibraryAndTimeline != 0; }
    void SetSyncMediaLibrary(bool on) override
    {
        const bool was = GetSyncMediaLibrary();
        m_options.UpdateSettings([on](ViewSettings& o) { o.SyncMedialibraryAndTimeline = on ? 1 : 0; });
        // Switched on here as on the preferences page: the timeline takes the library at once.
        if (on && !was)
            m_options.OnLibrarySyncSwitchedOn();
        StoreSettings();
    }

private:
    CViewOptions& m_options;
    const CViewMenus& m_menus;
    CWnd& m_target;
};

} // namespace

void CViewOptions::ShowTutorialWizard()
{
    CViewTutorialHost host(*this, m_menus, m_owner);
    ::ShowTutorialWizard(&m_owner, &host);
}
