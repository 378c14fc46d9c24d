// The panes beside the video: the media library and the map with its sensors panel, their
// bars, splitters and the commands that show, hide, collapse and expand them.
#include "WorkspacePanes.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

#include "CameraViews.h"
#include "WorkspaceBitmaps.h"
#include "FloatingWindows.h"
#include "VantorelAppView.h"
#include "controls/SkinButton.h"
#include "controls/SkinClosableTab.h"
#include "controls/SkinStatic.h"
#include "telemetry/SensorGauges.h"
#include "app/MainFrame.h"
#include "app/Splash.h"
#include "core/XMLLangTable.h"
#include "platform/win/Menu.h"

namespace {

// The full-screen window hands its mouse to the owner as messages in screen coordinates; the
// strip's showing and hiding needs to know which moves and presses came from there. The filter
// watches the application: the picture widget over the video window takes no hover moves, and
// Qt drops those at the widget under the mouse instead of passing them to its parents.
class FullScreenMouseFilter : public QObject {
public:
    explicit FullScreenMouseFilter(CVantorelAppView* view) : QObject(view), m_pView(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !m_pView->IsFullScreen() || !m_pView->GetFullscreenWnd() ||
            widget->window() != m_pView->GetFullscreenWnd())
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonDblClick) {
            // A double click anywhere on the full-screen window leaves, and goes no further:
            // the video window would take it for a request to enter again.
            m_pView->LeaveFullScreen();
            return true;
        }
        // Seen once for each widget the event passes; the view drops the repeats.
        m_pView->OnFullScreenMouse(type == QEvent::MouseButtonPress, mouse->globalPosition().toPoint());
        return false;
    }

private:
    CVantorelAppView* m_pView;
};

}  // namespace

int BarThickness(CWnd* wnd)
{
    auto* thin = qobject_cast<CSkinThinButton*>(wnd);
    if (!thin)
        return 0;
    const QRect image = thin->GetImageRect();
    return std::min(image.width(), image.height());
}

WorkspacePaneState::WorkspacePaneState() = default;
WorkspacePaneState::~WorkspacePaneState() = default;

void WatchFullScreenMouse(CVantorelAppView* view, WorkspacePaneState& panes)
{
    if (panes.fullScreenMouse)
        return;
    panes.fullScreenMouse = std::make_unique<FullScreenMouseFilter>(view);
    qApp->installEventFilter(panes.fullScreenMouse.get());
}

void CVantorelAppView::CreatePaneWindows()
{
    if (!m_Panes.sensors) {
        auto sensors = std::make_unique<CSensorsWindow>();
        sensors->Create(this, QRect(0, 0, 10, 10), 0xFFFF, QString(), false);
        sensors->SetMouseTarget(this, [this](QPoint point) { return IsOnMapSplitter(point); });
        sensors->Speedometer().SetUnit(m_Options.Get().SpeedDimensions != 0);
        sensors->Speedometer().m_fnUnitChanged = [this](bool mph) { UpdateSettings([mph](ViewSettings& o) { o.SpeedDimensions = mph ? 1 : 0; }); };
        m_Panes.sensors = std::move(sensors);
    }
    CreateLibraryGrid();
    if (!m_Panes.addFiles) {
        m_Panes.addFiles = std::make_unique<CSliderAddFilesWindow>(this, [this] { MediaLibraryOpenFiles(); });
        m_Panes.addFiles->SetText(GetLanguageString(QStringLiteral("drag_files_here"), QStringLiteral("Open or drag files for editing")));
    }
    if (!m_Panes.hint)
        m_Panes.hint = std::make_unique<CTimelineSliderHintWindow>(this);
    // The library's view buttons are a pair of checks; the bars lie along their panes' edges.
    for (int id : {IDC_HIDE_LIBRARY_BUTTON, IDC_SHOW_LIBRARY_BUTTON, IDC_EXPAND_MAP_BUTTON, IDC_COLLAPSE_MAP_BUTTON})
        if (auto* thin = qobject_cast<CSkinThinButton*>(GetControl(id)))
            thin->SetBitmaps(WorkspaceButtonBitmap(id, m_bLargeInterface), FALSE);
    for (int id : {IDC_LIBRARY_EXTENDED_VIEW, IDC_LIBRARY_SIMPLE_VIEW})
        if (auto* check = qobject_cast<CSkinCheckButton*>(GetControl(id)))
            check->SetCheck((id == IDC_LIBRARY_EXTENDED_VIEW) == (m_Options.Get().DisplayExtendedPlaylist1 != 0) ? BST_CHECKED : BST_UNCHECKED);
}

void CVantorelAppView::BindPaneCommands()
{
    // Each pane command ends in a repaint of the view.
    const auto bind = [this](UINT id, std::function<void()> handler) {
        m_Commands.Bind(this, id, [this, handler = std::move(handler)] {
            handler();
            update();
        });
    };
    bind(IDC_HIDE_LIBRARY_BUTTON, [this] { HideLibraryPane(true); });
    bind(IDC_SHOW_LIBRARY_BUTTON, [this] { ShowLibraryPane(true); });
    bind(IDC_LIBRARY_EXTENDED_VIEW, [this] { SetLibraryView(true); });
    bind(IDC_LIBRARY_SIMPLE_VIEW, [this] { SetLibraryView(false); });
    bind(IDC_COLLAPSE_MAP_BUTTON, [this] { CollapseMapPane(); });
    bind(IDC_EXPAND_MAP_BUTTON, [this] { ExpandMapPane(); });
    bind(IDC_CLOSE_MAP_BUTTON, [this] {
        UpdateSettings([](ViewSettings& o) { o.MapEnabled = 0; });
        m_Menus.CheckPanelMenuItems();
        RecalcLayout();
        StoreSettings();
    });
    bind(IDC_CLOSE_SENSORS_BUTTON, [this] {
        UpdateSettings([](ViewSettings& o) { o.SensorsEnabled = 0; });
        m_Menus.CheckPanelMenuItems();
        RecalcLayout();
        StoreSettings();
    });
    bind(IDC_COLLAPSE_SENSORS_BUTTON, [this] {
        UpdateSettings([h = BarThickness(GetControl(IDC_EXPAND_SENSORS_BUTTON)) + 1](ViewSettings& o) { o.CurSensorsWindowHeight1 = h; });
        RecalcLayout();
    });
    bind(IDC_EXPAND_SENSORS_BUTTON, [this] {
        UpdateSettings([h = kMaxSensorsHeight * Scale()](ViewSettings& o) { o.CurSensorsWindowHeight1 = h; });
        RecalcLayout();
    });
    // Each pair shows the button that turns its view the other way.
    m_Commands.Bind(this, IDC_AUDIO_CURVE_ON_BUTTON, [this] { ShowTimelineLayer(true, false); });
    m_Commands.Bind(this, IDC_AUDIO_CURVE_OFF_BUTTON, [this] { ShowTimelineLayer(true, true); });
    m_Commands.Bind(this, IDC_THUMBNAILS_ON_BUTTON, [this] { ShowTimelineLayer(false, false); });
    m_Commands.Bind(this, IDC_THUMBNAILS_OFF_BUTTON, [this] { ShowTimelineLayer(false, true); });
}

void CVantorelAppView::SetLibraryView(bool extended)
{
    UpdateSettings([extended](ViewSettings& o) { o.DisplayExtendedPlaylist1 = extended ? 1 : 0; });
    UpdateLibraryViewModeButtons();
}

void CVantorelAppView::CollapseMapPane()
{
    m_Panes.savedMapWidth = m_Options.Get().MapExtentionBarWidth1;
    m_Panes.mapExpanded = false;
    RecalcLayout();
}

void CVantorelAppView::ExpandMapPane()
{
    m_Panes.mapExpanded = true;
    if (m_Panes.savedMapWidth > 0)
        UpdateSettings([w = m_Panes.savedMapWidth](ViewSettings& o) { o.MapExtentionBarWidth1 = w; });
    FitFrameToMap();
    RecalcLayout();
}

void CVantorelAppView::ShowTimelineLayer(bool waveform, bool on)
{
    if (GetSlider()) {
        if (waveform)
            GetSlider()->SetWaveformShown(on);
        else
            GetSlider()->SetThumbnailsShown(on);
    }
    const int first = waveform ? IDC_AUDIO_CURVE_ON_BUTTON : IDC_THUMBNAILS_ON_BUTTON;
    ShowButtonById(first, on);
    ShowButtonById(first + 1, !on);
    if (QAction* item = m_Menus.Items().Item(kViewMenu, waveform ? ID_SHOW_AUDIO_CURVE : ID_SHOW_FRAME_THUMBNAILS)) {
        item->setCheckable(true);
        item->setChecked(on);
    }
}

void CVantorelAppView::HideLibraryPane(bool saveWidth)
{
    if (saveWidth)
        m_Panes.savedLibraryWidth = m_Panes.libraryWidth * Scale();
    UpdateSettings([](ViewSettings& o) { o.ShowMediaLibrary = 0; });
    RecalcLayout();
}

void CVantorelAppView::ShowLibraryPane(bool restoreWidth)
{
    UpdateSettings([](ViewSettings& o) { o.ShowMediaLibrary = 1; });
    if (restoreWidth)
        m_Panes.libraryWidth = std::max(m_Panes.savedLibraryWidth / Scale(), 1);
    RecalcLayout();
}

QRect CVantorelAppView::GetLibraryPaneRect() const
{
    if (m_OpenedFile.IsPreviewProject())
        return QRect();
    CWnd* bar = GetControl(IsLibraryShown() ? IDC_HIDE_LIBRARY_BUTTON : IDC_SHOW_LIBRARY_BUTTON);
    const int left = m_Options.Get().ShowInputOutputPanel1 && GetControl(IDC_INPUT_BUTTON) ? GetControl(IDC_INPUT_BUTTON)->width() : 0;
    return bar ? QRect(QPoint(left, 0), QPoint(bar->geometry().right(), m_nPanelBottom - 1)) : QRect();
}

int CVantorelAppView::GetPanelWidth() const
{
    return GetLibraryPaneRect().width();
}

int CVantorelAppView::GetMinLayoutHeight() const
{
    const int T = GetControl(IDC_ADD_LIBRARY_FILES_BUTTON) ? GetControl(IDC_ADD_LIBRARY_FILES_BUTTON)->height() : 40;
    return BarThickness(GetControl(IDC_COLLAPSE_TIMELINE_BUTTON)) + T + (m_bLargeInterface ? 606 : 558);
}

BOOL CVantorelAppView::IsMapVisible() const
{
    // The map is for a track of the edited file or of a library preview; without one the video
    // keeps the room.
    return m_Options.Get().MapEnabled && m_Telemetry.HasTrackToShow() ? TRUE : FALSE;
}

QSize CVantorelAppView::FrameMinimumOnScreen(const CMainFrame& frame) const
{
    const QSize least = frame.GetMinTrackSize();
    const QScreen* screen = frame.screen();
    if (!screen)
        return least;
    // The map's room is taken up to the screen's edge, no further: a frame already wider than
    // the screen keeps its width, and the rows share what there is.
    const QSize border = frame.frameGeometry().size() - frame.size();
    const QSize room = screen->availableGeometry().size() - border;
    return least.boundedTo(room.expandedTo(frame.size()));
}

bool CVantorelAppView::FitFrameToMap()
{
    auto* frame = qobject_cast<CMainFrame*>(window());
    if (!frame || frame == static_cast<QWidget*>(this) || m_bFullScreen)
        return false;
    const QSize least = FrameMinimumOnScreen(*frame);
    frame->setMinimumSize(least);
    if (!IsMapVisible() || frame->width() >= least.width() - 6)
        return false;
    // Wider to the right while the screen has room there, else moved left as far as needed.
    if (const QScreen* screen = frame->screen()) {
        const QRect room = screen->availableGeometry();
        const QRect outer = frame->frameGeometry();
        const int border = outer.width() - frame->width();
        if (outer.x() + least.width() + border > room.x() + room.width())
            frame->move(std::max(room.x(), room.x() + room.width() - least.width() - border), outer.y());
    }
    frame->resize(least.width(), frame->height());
    frame->update();
    return true;
}

int CVantorelAppView::GetMapPanelWidth() const
{
    return m_Panes.mapExpanded ? m_Options.Get().MapExtentionBarWidth1 : BarThickness(GetControl(IDC_COLLAPSE_MAP_BUTTON));
}

void CVantorelAppView::UpdateMapPaneVisibility()
{
    const bool visible = IsMapVisible() && m_Panes.mapExpanded;
    // Without a position at the cursor the map goes and the view draws its message instead.
    CMapBrowser* map = m_Telemetry.GetMapBrowser();
    ShowButtonById(IDC_MAP_BROWSER, visible && map && map->IsReady() && !m_Telemetry.IsMapHiddenNoData() && !m_bFullScreen);
    ShowButtonById(IDC_GPS_COORDS_FIELD, visible);
    ShowButtonById(IDC_ALTITUDE_FIELD, visible && m_Panes.mapRowFits[0]);
    ShowButtonById(IDC_MAP_TABS, visible && m_Panes.mapRowFits[1]);
    ShowButtonById(IDC_EXPAND_MAP_BUTTON, IsMapVisible() && !m_Panes.mapExpanded);
    ShowButtonById(IDC_COLLAPSE_MAP_BUTTON, IsMapVisible() && m_Panes.mapExpanded);
}

void CVantorelAppView::UpdateSensorsButtons()
{
    const bool shown = IsMapVisible() && m_Panes.mapExpanded && m_Options.Get().SensorsEnabled;
    const bool open = m_Options.Get().CurSensorsWindowHeight1 > BarThickness(GetControl(IDC_EXPAND_SENSORS_BUTTON)) + 1;
    ShowButtonById(IDC_COLLAPSE_SENSORS_BUTTON, shown && open);
    ShowButtonById(IDC_EXPAND_SENSORS_BUTTON, shown && !open);
}

void CVantorelAppView::UpdateSensorsWindow()
{
    const bool shown = IsMapVisible() && m_Panes.mapExpanded && m_Options.Get().SensorsEnabled;
    const bool open = m_Options.Get().CurSensorsWindowHeight1 > BarThickness(GetControl(IDC_EXPAND_SENSORS_BUTTON)) + 1;
    if (!m_Panes.sensors)
        return;
    const bool wasVisible = m_Panes.sensors->isVisible();
    m_Panes.sensors->setVisible(shown && open && !m_bFullScreen);
    if (!wasVisible && m_Panes.sensors->isVisible())
        m_Telemetry.UpdateGPSReadout(GetSlider() ? GetSlider()->GetCursorTime() : 0, true);
}

void CVantorelAppView::UpdateTimelineExpanded()
{
    // Collapsed when the space under the upper area holds no more than the bar.
    const int T = GetControl(IDC_ADD_LIBRARY_FILES_BUTTON) ? GetControl(IDC_ADD_LIBRARY_FILES_BUTTON)->height() : 0;
    const int B = BarThickness(GetControl(IDC_COLLAPSE_TIMELINE_BUTTON));
    const bool expanded = height() - (T + m_Options.Get().MediaLibraryHeight) > B + 1;
    if (expanded != m_bTimelineExpanded)
        SetTimelineExpanded(expanded);
}

bool CVantorelAppView::IsOnMapSplitter(QPoint point) const
{
    return !m_bFullScreen && IsMapVisible() && m_Panes.mapSplitter.adjusted(-3, 0, 3, 0).contains(point);
}

bool CVantorelAppView::IsOnSensorsSplitter(QPoint point) const
{
    return !m_bFullScreen && !m_Panes.sensorsSplitter.isEmpty() && m_Panes.sensorsSplitter.adjusted(-3, 0, 3, 0).contains(point);
}

bool CVantorelAppView::IsOnLibraryRightEdge(QPoint point) const
{
    if (m_bFullScreen)
        return false;
    const QRect pane = GetLibraryPaneRect();
    if (pane.isEmpty())
        return false;
    const int edge = pane.right() + 1;
    return point.x() >= edge - 3 && point.x() <= edge + 3 && point.y() >= 0 && point.y() <= pane.bottom();
}

// ---- The windows that float over the timeline ----

void CVantorelAppView::ShowSliderInfoWindow(bool show)
{
    CSliderAddFilesWindow* info = m_Panes.addFiles.get();
    if (!info)
        return;
    if (!show || !m_bTimelineExpanded || m_bFullScreen)
        info->hide();
    else
        PlaceOverTimeline(info, GetSlider(), GetControl(IDC_TIMELINE_SLIDER));
}

void CVantorelAppView::ShowLibraryDragHint(bool accepted)
{
    // Over a timeline that holds files; an empty one shows its own drop zone.
    const bool zone = m_Panes.addFiles && m_Panes.addFiles->isVisible();
    ShowSliderHintWindow(accepted && !zone && m_bTimelineExpanded);
}

void CVantorelAppView::ShowSliderHintWindow(bool show)
{
    CTimelineSliderHintWindow* hint = m_Panes.hint.get();
    if (!hint)
        return;
    if (!show || !m_Panes.hintAllowed)
        hint->hide();
    else
        PlaceOverTimeline(hint, GetSlider(), GetControl(IDC_TIMELINE_SLIDER));
}
