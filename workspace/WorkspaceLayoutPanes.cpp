// The panes beside the video: the media library and the map with its sensors panel, their bars,
// splitters and the commands that show, hide, collapse and expand them; the windows over the
// timeline.
#include "WorkspaceLayout.h"
#include "ViewOpenedFile.h"
#include "ViewLibrary.h"

#include <QAction>
#include <QScreen>

#include <algorithm>

#include "CommandTable.h"
#include "FloatingWindows.h"
#include "ViewOptions.h"
#include "ViewControlSet.h"
#include "ViewMenus.h"
#include "ViewSettings.h"
#include "ViewTelemetry.h"
#include "WorkspaceBitmaps.h"
#include "WorkspaceCommands.h"
#include "app/MainFrame.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/SkinButton.h"
#include "controls/SkinClosableTab.h"
#include "core/XMLLangTable.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "telemetry/MapBrowser.h"
#include "telemetry/SensorGauges.h"

// Shows, hides and sizes the library, the map and the sensors, and the windows floating over the
// timeline. Commands and drags change an option or a field of m_Panes and then call RecalcLayout;
// the Update methods derive visibility anew from IsMapVisible, mapExpanded and the options.
// CreatePaneWindows makes the floating windows, and the methods using them do nothing until then.
// BarThickness, the shorter side of a thin button's image, or 0 for anything else, serves as a
// collapsed pane's size and as the limit between open and closed.
int BarThickness(CWnd* wnd)
{
    auto* thin = qobject_cast<CSkinThinButton*>(wnd);
    if (!thin)
        return 0;
    const QRect image = thin->GetImageRect();
    return std::min(image.width(), image.height());
}

CWorkspaceLayout::Panes::Panes() = default;
// Defaulted here and not in the class, because a std::unique_ptr can delete its window only where
// that window's class is complete, as the headers above make it.
CWorkspaceLayout::Panes::~Panes() = default;

// Can be called again: existing windows are kept, while the bars' bitmaps and the view checks are
// set anew from the current interface size and options.
void CWorkspaceLayout::CreatePaneWindows()
{
    const ViewSettings& o = m_options.Get();
    if (!m_Panes.sensors) {
        auto sensors = std::make_unique<CSensorsWindow>();
        sensors->Create(&m_owner, QRect(0, 0, 10, 10), 0xFFFF, QString(), false);
        sensors->SetMouseTarget(&m_owner, [this](QPoint point) { return IsOnMapSplitter(point); });
        sensors->Speedometer().SetUnit(o.SpeedDimensions != 0);
        // The unit goes back into the option it was read from: 1 for miles per hour, 0 otherwise.
        sensors->Speedometer().m_fnUnitChanged = [this](bool mph) {
            m_options.UpdateSettings([mph](ViewSettings& v) { v.SpeedDimensions = mph ? 1 : 0; });
        };
        m_Panes.sensors = std::move(sensors);
    }
    if (!m_Panes.addFiles) {
        m_Panes.addFiles = std::make_unique<CSliderAddFilesWindow>(&m_owner, [this] { m_library.LibraryAdding().AddFilesFromDialog(false); });
        // Has to follow the creation, as TranslateDropZone does nothing without the window.
        TranslateDropZone();
    }
    if (!m_Panes.hint)
        m_Panes.hint = std::make_unique<CTimelineSliderHintWindow>(&m_owner);
    // The library's view buttons are a pair of checks; the bars lie along their panes' edges.
    for (int id : {IDC_HIDE_LIBRARY_BUTTON, IDC_SHOW_LIBRARY_BUTTON, IDC_EXPAND_MAP_BUTTON, IDC_COLLAPSE_MAP_BUTTON})
        if (auto* thin = qobject_cast<CSkinThinButton*>(m_controls.Get(id)))
            thin->SetBitmaps(WorkspaceButtonBitmap(id, m_bLargeInterface), FALSE);
    for (int id : {IDC_LIBRARY_EXTENDED_VIEW, IDC_LIBRARY_SIMPLE_VIEW})
        if (auto* check = qobject_cast<CSkinCheckButton*>(m_controls.Get(id)))
            check->SetCheck((id == IDC_LIBRARY_EXTENDED_VIEW) == (o.DisplayExtendedPlaylist1 != 0) ? BST_CHECKED : BST_UNCHECKED);
}

void CWorkspaceLayout::BindCommands()
{
    m_commands.Bind(this, IDC_COLLAPSE_TIMELINE_BUTTON, [this] { SetTimelineExpanded(false); });
    m_commands.Bind(this, IDC_EXPAND_TIMELINE_BUTTON, [this] { SetTimelineExpanded(true); });
    m_commands.Bind(this, IDC_ENTER_FULLSCREEN_BUTTON, [this] { EnterFullScreen(); });
    m_commands.Bind(this, IDC_LEAVE_FULLSCREEN_BUTTON, [this] { LeaveFullScreen(); });
    BindPaneCommands();
}

void CWorkspaceLayout::BindPaneCommands()
{
    // Each pane command ends in a repaint of the view.
    const auto bind = [this](UINT id, std::function<void()> handler) {
        m_commands.Bind(this, id, [this, handler = std::move(handler)] {
            handler();
            m_owner.update();
        });
    };
    // A panel switched off by its close button: the menu's check, the layout, the options stored.
    const auto closePanel = [this](int32_t ViewSettings::*panel) {
        m_options.UpdateSettings([panel](ViewSettings& o) { o.*panel = 0; });
        m_menus.CheckPanelMenuItems();
        RecalcLayout();
        m_options.StoreSettings();
    };
    bind(IDC_HIDE_LIBRARY_BUTTON, [this] { HideLibraryPane(true); });
    bind(IDC_SHOW_LIBRARY_BUTTON, [this] { ShowLibraryPane(true); });
    bind(IDC_LIBRARY_EXTENDED_VIEW, [this] { SetLibraryView(true); });
    bind(IDC_LIBRARY_SIMPLE_VIEW, [this] { SetLibraryView(false); });
    bind(IDC_COLLAPSE_MAP_BUTTON, [this] { CollapseMapPane(); });
    bind(IDC_EXPAND_MAP_BUTTON, [this] { ExpandMapPane(); });
    // closePanel is captured by copy: the command runs long after this local is gone.
    bind(IDC_CLOSE_MAP_BUTTON, [closePanel] { closePanel(&ViewSettings::MapEnabled); });
    bind(IDC_CLOSE_SENSORS_BUTTON, [closePanel] { closePanel(&ViewSettings::SensorsEnabled); });
    bind(IDC_COLLAPSE_SENSORS_BUTTON, [this] {
        // One pixel over the bar is the largest height still counted as closed: with a bar of 9
        // this stores 10, and "open" asks for more than 10.
        m_options.UpdateSettings([h = BarThickness(m_controls.Get(IDC_EXPAND_SENSORS_BUTTON)) + 1](ViewSettings& o) { o.CurSensorsWindowHeight1 = h; });
        RecalcLayout();
    });
    bind(IDC_EXPAND_SENSORS_BUTTON, [this] {
        // Opens to the full height, not to the height before the collapse.
        m_options.UpdateSettings([](ViewSettings& o) { o.CurSensorsWindowHeight1 = kMaxSensorsHeight; });
        RecalcLayout();
    });
    // Each pair shows the button that turns its view the other way.
    m_commands.Bind(this, IDC_AUDIO_CURVE_ON_BUTTON, [this] { ShowTimelineLayer(true, false); });
    m_commands.Bind(this, IDC_AUDIO_CURVE_OFF_BUTTON, [this] { ShowTimelineLayer(true, true); });
    m_commands.Bind(this, IDC_THUMBNAILS_ON_BUTTON, [this] { ShowTimelineLayer(false, false); });
    m_commands.Bind(this, IDC_THUMBNAILS_OFF_BUTTON, [this] { ShowTimelineLayer(false, true); });
    // The View menu's item turns its layer the other way, as the layer's button does.
    for (const auto& [id, waveform] : {std::pair{ID_SHOW_FRAME_THUMBNAILS, false}, std::pair{ID_SHOW_AUDIO_CURVE, true}})
        m_commands.Bind(this, id, [this, id = id, waveform = waveform] {
            const QAction* item = m_menus.Items().Item(kViewMenu, id);
            // A missing menu item counts as unchecked, so the command then turns the layer on.
            ShowTimelineLayer(waveform, !(item && item->isChecked()));
        });
}

// Keeps three places in step: the slider's layer, the pair of switch buttons and the View menu's
// check. The buttons and the menu follow even while there is no slider.
void CWorkspaceLayout::ShowTimelineLayer(bool waveform, bool on)
{
    if (IQVLSliderCtrl* slider = m_controls.Slider()) {
        if (waveform)
            slider->SetWaveformShown(on);
        else
            slider->SetThumbnailsShown(on);
    }
    waveform ? m_menus.ShowAudioCurveSwitch(on) : m_menus.ShowThumbnailsSwitch(on);
    if (QAction* item = m_menus.Items().Item(kViewMenu, waveform ? ID_SHOW_AUDIO_CURVE : ID_SHOW_FRAME_THUMBNAILS)) {
        // An action has to be checkable before a check on it takes effect.
        item->setCheckable(true);
        item->setChecked(on);
    }
}

// Brings the panes in line after the options changed. "before" holds the old values, so the
// library is shown or hidden, and the frame widened for the map, only on a real change; the rest
// is refreshed each time.
void CWorkspaceLayout::ArrangePanes(const ViewSettings& before, bool showLibrary)
{
    const ViewSettings& o = m_options.Get();
    if (showLibrary != (before.ShowMediaLibrary != 0))
        showLibrary ? ShowLibraryPane(true) : HideLibraryPane(true);
    SetLibraryView(o.DisplayExtendedPlaylist1 != 0);
    if (o.MapEnabled && !before.MapEnabled)
        FitFrameToLeast();
    UpdateSensorsButtons();
    UpdateSensorsWindow();
    UpdateMapPaneVisibility();
}

// ---- The library pane ----

bool CWorkspaceLayout::IsLibraryShown() const
{
    return m_options.Get().ShowMediaLibrary != 0;
}

void CWorkspaceLayout::SetLibraryView(bool extended)
{
    m_options.UpdateSettings([extended](ViewSettings& o) { o.DisplayExtendedPlaylist1 = extended ? 1 : 0; });
    m_library.UpdateViewModeButtons();
}

// The saved width is in pixels while libraryWidth is unscaled: 225 at scale 2 is saved as 450, and
// ShowLibraryPane divides it back to 225. A drag passes false to leave the saved width as it was.
void CWorkspaceLayout::HideLibraryPane(bool saveWidth)
{
    if (saveWidth)
        m_Panes.savedLibraryWidth = m_Panes.libraryWidth * Scale();
    m_options.UpdateSettings([](ViewSettings& o) { o.ShowMediaLibrary = 0; });
    RecalcLayout();
}

void CWorkspaceLayout::ShowLibraryPane(bool restoreWidth)
{
    m_options.UpdateSettings([](ViewSettings& o) { o.ShowMediaLibrary = 1; });
    // With nothing saved yet the division gives 0, and the least of 1 keeps the width positive.
    if (restoreWidth)
        m_Panes.libraryWidth = std::max(m_Panes.savedLibraryWidth / Scale(), 1);
    RecalcLayout();
}

// Reaches from the input/output panel, if shown, to the far side of the bar now in use, so a
// hidden library still has a narrow rectangle to grab. It is built from the bar's geometry and
// thus reflects the last layout. A preview project or a missing bar gives an empty one.
QRect CWorkspaceLayout::GetLibraryPaneRect() const
{
    if (m_openedFile.IsPreviewProject())
        return QRect();
    CWnd* bar = m_controls.Get(IsLibraryShown() ? IDC_HIDE_LIBRARY_BUTTON : IDC_SHOW_LIBRARY_BUTTON);
    const int left = m_options.Get().ShowInputOutputPanel1 && m_controls.Get(IDC_INPUT_BUTTON) ? m_controls.Get(IDC_INPUT_BUTTON)->width() : 0;
    return bar ? QRect(QPoint(left, 0), QPoint(bar->geometry().right(), m_nPanelBottom - 1)) : QRect();
}

bool CWorkspaceLayout::IsOnLibraryRightEdge(QPoint point) const
{
    if (m_bFullScreen)
        return false;
    const QRect pane = GetLibraryPaneRect();
    if (pane.isEmpty())
        return false;
    // Three pixels on either side of the separator's column: a pane whose last column is 299 can
    // be gripped from 297 to 303.
    const int edge = pane.right() + 1;
    return point.x() >= edge - 3 && point.x() <= edge + 3 && point.y() >= 0 && point.y() <= pane.bottom();
}

// ---- The map pane and its sensors ----

bool CWorkspaceLayout::IsMapVisible() const
{
    // Without a track the video keeps the room. The track stands beside what it belongs to: the
    // chosen GPS stream, a library preview, or the library's files.
    if (!m_options.Get().MapEnabled || !m_telemetry.HasTrackToShow())
        return false;
    // previewSlider is tested before it is called, since the link may not be set.
    if (m_telemetry.IsGpsStreamChosen() || (m_links.previewSlider && m_links.previewSlider()))
        return true;
    const CWnd* pane = m_controls.Get(IDC_MEDIA_LIBRARY);
    const auto* grid = pane ? pane->findChild<const CMediaLibraryCtrlThumbnails*>() : nullptr;
    // The library's files count only when the grid exists and holds at least one item, so an
    // emptied library takes the map away with it unless a stream or a preview keeps it.
    return grid && grid->GetItemCount() > 0;
}

int CWorkspaceLayout::GetMapPanelWidth() const
{
    return m_Panes.mapExpanded ? m_options.Get().MapExtentionBarWidth1 : BarThickness(m_controls.Get(IDC_COLLAPSE_MAP_BUTTON));
}

void CWorkspaceLayout::CollapseMapPane()
{
    // The option keeps its value, since GetMapPanelWidth looks at mapExpanded first and returns
    // the bar's thickness for a collapsed map.
    m_Panes.savedMapWidth = m_options.Get().MapExtentionBarWidth1;
    m_Panes.mapExpanded = false;
    RecalcLayout();
}

void CWorkspaceLayout::ExpandMapPane()
{
    // Set before FitFrameToLeast, which counts the whole map's width only for an expanded pane.
    // The layout comes last, to share out the frame's new width.
    m_Panes.mapExpanded = true;
    if (m_Panes.savedMapWidth > 0)
        m_options.UpdateSettings([w = m_Panes.savedMapWidth](ViewSettings& o) { o.MapExtentionBarWidth1 = w; });
    FitFrameToLeast();
    RecalcLayout();
}

// The frame's least size, cut to what the screen can hold. Say it needs 1500, 300 of that for the
// map, in a frame 1000 wide without borders: a screen of 1280 gives 1280, while one of 1024 gives
// 1200, the need without the map.
QSize CWorkspaceLayout::FrameMinimumOnScreen(const CMainFrame& frame) const
{
    const QSize least = frame.GetMinTrackSize();
    const QScreen* screen = frame.screen();
    if (!screen)
        return least;
    // The map's room is taken up to the screen's edge, no further: a frame already wider than
    // the screen keeps its width, and the rows share what there is.
    const QSize border = frame.frameGeometry().size() - frame.size();
    const QSize room = screen->availableGeometry().size() - border;
    QSize bounded = least.boundedTo(room.expandedTo(frame.size()));
    // What the panes need beside the map is never given up.
    bounded.setWidth(std::max(bounded.width(), least.width() - (IsMapVisible() ? GetMapPanelWidth() : 0)));
    return bounded;
}

// Sets the frame's least size and returns true only if the frame had to be widened for it. Full
// screen is left out: the frame is then the strip, whose least size EnterFullScreen has set to
// zero.
bool CWorkspaceLayout::FitFrameToLeast()
{
    auto* frame = qobject_cast<CMainFrame*>(m_owner.window());
    if (!frame || frame == static_cast<QWidget*>(&m_owner) || m_bFullScreen)
        return false;
    const QSize least = FrameMinimumOnScreen(*frame);
    // A shortfall of up to 6 pixels does not count as growing: a frame of 1195 with a least width
    // of 1200 is neither moved nor resized here, and setMinimumSize alone brings it to 1200.
    const bool grows = frame->width() < least.width() - 6;
    // Wider to the right while the screen has room there, else moved left as far as needed,
    // before the new least size widens the frame where it stands.
    if (const QScreen* screen = frame->screen(); grows && screen) {
        const QRect room = screen->availableGeometry();
        const QRect outer = frame->frameGeometry();
        const int border = outer.width() - frame->width();
        if (outer.x() + least.width() + border > room.x() + room.width())
            frame->move(std::max(room.x(), room.x() + room.width() - least.width() - border), outer.y());
    }
    frame->setMinimumSize(least);
    if (!grows)
        return false;
    frame->resize(least.width(), frame->height());
    frame->update();
    return true;
}

void CWorkspaceLayout::UpdateMapPaneVisibility()
{
    const bool visible = IsMapVisible() && m_Panes.mapExpanded;
    // Without a position at the cursor the map goes and the view draws its message instead.
    CMapBrowser* map = m_telemetry.GetMapBrowser();
    // The pane can be open while the page itself is hidden; the coordinates field follows the
    // pane, the map's tabs follow the page.
    const bool mapShown = visible && map && map->IsReady() && !m_telemetry.IsMapHiddenNoData() && !m_bFullScreen;
    m_controls.Show(IDC_MAP_BROWSER, mapShown);
    m_controls.Show(IDC_GPS_COORDS_FIELD, visible);
    m_controls.Show(IDC_ALTITUDE_FIELD, visible && m_Panes.mapRowFits[0]);
    m_controls.Show(IDC_MAP_TABS, mapShown && m_Panes.mapRowFits[1]);
    // At most one of the two bars shows, and neither while the map is not visible, so there is
    // always a way back from a collapsed map but no stray bar without a track.
    m_controls.Show(IDC_EXPAND_MAP_BUTTON, IsMapVisible() && !m_Panes.mapExpanded);
    m_controls.Show(IDC_COLLAPSE_MAP_BUTTON, IsMapVisible() && m_Panes.mapExpanded);
}

void CWorkspaceLayout::UpdateSensorsButtons()
{
    const ViewSettings& o = m_options.Get();
    const bool shown = IsMapVisible() && m_Panes.mapExpanded && o.SensorsEnabled;
    const bool open = o.CurSensorsWindowHeight1 > BarThickness(m_controls.Get(IDC_EXPAND_SENSORS_BUTTON)) + 1;
    // The same test as in UpdateSensorsWindow; the two have to agree, or the button offered would
    // not match the gauges on view.
    m_controls.Show(IDC_COLLAPSE_SENSORS_BUTTON, shown && open);
    m_controls.Show(IDC_EXPAND_SENSORS_BUTTON, shown && !open);
}

void CWorkspaceLayout::UpdateSensorsWindow()
{
    const ViewSettings& o = m_options.Get();
    const bool shown = IsMapVisible() && m_Panes.mapExpanded && o.SensorsEnabled;
    const bool open = o.CurSensorsWindowHeight1 > BarThickness(m_controls.Get(IDC_EXPAND_SENSORS_BUTTON)) + 1;
    if (!m_Panes.sensors)
        return;
    const bool wasVisible = m_Panes.sensors->isVisible();
    m_Panes.sensors->setVisible(shown && open && !m_bFullScreen);
    // On turning visible the gauges are filled for the timeline cursor's time, or for 0 without a
    // slider, so they do not wait for the cursor to move.
    if (!wasVisible && m_Panes.sensors->isVisible())
        m_telemetry.UpdateGPSReadout(m_controls.Slider() ? m_controls.Slider()->GetCursorTime() : 0, true);
}

bool CWorkspaceLayout::IsOnMapSplitter(QPoint point) const
{
    // The grip reaches three pixels past the splitter on its left and right. m_Panes.mapSplitter
    // comes from the last layout, so the map's visibility is asked anew.
    return !m_bFullScreen && IsMapVisible() && m_Panes.mapSplitter.adjusted(-3, 0, 3, 0).contains(point);
}

bool CWorkspaceLayout::IsOnSensorsSplitter(QPoint point) const
{
    return !m_bFullScreen && !m_Panes.sensorsSplitter.isEmpty() && m_Panes.sensorsSplitter.adjusted(-3, 0, 3, 0).contains(point);
}

// ---- The windows that float over the timeline ----

void CWorkspaceLayout::ShowSliderInfoWindow(bool show)
{
    CSliderAddFilesWindow* info = m_Panes.addFiles.get();
    if (!info)
        return;
    // "show" is only a request: a collapsed timeline or full screen hides the window all the same.
    if (!show || !m_bTimelineExpanded || m_bFullScreen)
        info->hide();
    else
        PlaceOverTimeline(info, m_controls.Slider(), m_controls.Get(IDC_TIMELINE_SLIDER));
}

void CWorkspaceLayout::ShowLibraryDragHint(bool accepted)
{
    // Over a timeline that holds files; an empty one shows its own drop zone.
    const bool zone = m_Panes.addFiles && m_Panes.addFiles->isVisible();
    // The timeline's state is checked here because ShowSliderHintWindow does as it is told. The
    // drop zone and the hint share one place over the slider, so only one may stand there.
    ShowSliderHintWindow(accepted && !zone && m_bTimelineExpanded);
}

void CWorkspaceLayout::ShowSliderHintWindow(bool show)
{
    CTimelineSliderHintWindow* hint = m_Panes.hint.get();
    if (!hint)
        return;
    if (!show)
        hint->hide();
    else
        PlaceOverTimeline(hint, m_controls.Slider(), m_controls.Get(IDC_TIMELINE_SLIDER));
}

void CWorkspaceLayout::TranslateDropZone()
{
    if (m_Panes.addFiles)
        m_Panes.addFiles->SetText(GetLanguageString(QStringLiteral("drag_files_here"), QStringLiteral("Open or drag files for editing")));
}
