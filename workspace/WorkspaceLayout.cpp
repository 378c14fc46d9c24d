// Where the view's controls stand: the header row, the upper area (library, video with its
// transport row, map), the timeline bar and its splitter, the timeline, the editing row; the
// interface size.
#include "WorkspaceLayout.h"
#include "ViewCameras.h"

#include <algorithm>
#include <utility>

#include "FloatingWindows.h"
#include "ViewOptions.h"
#include "ViewOpenedFile.h"
#include "ViewControlSet.h"
#include "ViewMenus.h"
#include "WorkspaceCommands.h"
#include "app/MainFrame.h"
#include "app/Splash.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/SkinEdit.h"
#include "controls/SkinSearchCtrl.h"
#include "controls/SkinSliders.h"
#include "controls/SkinStatic.h"
#include "ViewSettings.h"

CWorkspaceLayout::CWorkspaceLayout(CWnd& owner, CViewControlSet& controls, CViewMenus& menus, CCommandTable& commands,
                                   CViewOptions& options, CViewTelemetry& telemetry, const CViewOpenedFile& openedFile,
                                   CViewCameras& cameras, CViewLibrary& library, Links links)
    : m_owner(owner), m_controls(controls), m_menus(menus), m_commands(commands), m_options(options),
      m_telemetry(telemetry), m_openedFile(openedFile), m_cameras(cameras), m_library(library),
      m_links(std::move(links))
{
}

CWorkspaceLayout::~CWorkspaceLayout() = default;

void CWorkspaceLayout::PlaceControl(int id, int x, int y, int cw, int ch) const
{
    if (CWnd* wnd = m_controls.Get(id))
        wnd->setGeometry(x, y, cw, ch);
}

QSize CWorkspaceLayout::ControlSize(int id) const
{
    const CWnd* wnd = m_controls.Get(id);
    return wnd ? wnd->size() : QSize();
}

int CWorkspaceLayout::HeaderHeight(int fallback) const
{
    return m_controls.Get(IDC_ADD_LIBRARY_FILES_BUTTON) ? m_controls.Get(IDC_ADD_LIBRARY_FILES_BUTTON)->height() : fallback;
}

int CWorkspaceLayout::UpperAreaHeight(int lowest, int bar) const
{
    // lowest: the space under the header for the upper area, the bar and the timeline.
    if (!m_bTimelineExpanded)
        return std::max(lowest - bar - 1, kMinUpperAreaHeight);
    // The timeline never gets less than the height its rows need.
    const int needed = m_controls.Slider() ? m_controls.Slider()->GetRequiredHeight() : 0;
    return std::max(std::min(m_options.Get().MediaLibraryHeight, lowest - bar - 2 - needed), kMinUpperAreaHeight);
}

// The least widths below add up what the layout functions place, so the frame's least size is
// one at which no control of the rows covers another.
int CWorkspaceLayout::TransportRowWidth() const
{
    const int k = Scale();
    auto width = [this](int id) { return m_controls.Get(id) ? m_controls.Get(id)->width() : 0; };
    int group = 0;
    for (int id : {IDC_PREV_KFRAME_BUTTON, IDC_PREV_FRAME_BUTTON, IDC_PLAY_BUTTON, IDC_STOP_BUTTON,
                   IDC_NEXT_FRAME_BUTTON, IDC_NEXT_KFRAME_BUTTON})
        group += width(id);
    const int left = 3 + 150 * k + 1 + 7 + 89 * k + 2;
    const int right = width(IDC_MUTE_BUTTON) + 100 * k + 16 + width(IDC_BROWSE_SCREENSHOTS_BUTTON) + 2 + width(IDC_SCREENSHOT_BUTTON) + 2;
    return left + group + 4 * k + right;
}

int CWorkspaceLayout::EditingRowWidth() const
{
    const int k = Scale();
    auto width = [this](int id) { return m_controls.Get(id) ? m_controls.Get(id)->width() : 0; };
    int x = 10 + width(IDC_THUMBNAILS_ON_BUTTON) + 2 + width(IDC_AUDIO_CURVE_ON_BUTTON) + 18 * k;
    x += width(IDC_MARKER_MODE_DROPDOWN) + 18 * k + width(IDC_ADD_BEGIN_MARKER_BUTTON) + width(IDC_ADD_END_MARKER_BUTTON) + 18 * k;
    // The fragment buttons the file's state shows, as the row flows them.
    for (int id : {IDC_KEEP_FRAGMENT_BUTTON, IDC_CUT_OUT_FRAGMENT_BUTTON, IDC_CUT_OUT_PREVIOUS_BUTTON,
                   IDC_CUT_OUT_DROPDOWN, IDC_REMOVE_MARKERS_BUTTON, IDC_INVERT_FRAGMENTS_BUTTON})
        if (m_controls.Get(id) && !m_controls.Get(id)->isHidden())
            x += width(id) + 2;
    x += 16 * k + width(IDC_AUDIO_SILENCE_BUTTON) + 18 * k + 2 * (184 * k + 2) + 16 * k;
    x += std::max({width(IDC_SAVE_CURRENT_FRAGMENT_BUTTON), width(IDC_SAVE_ALL_FRAGMENTS_BUTTON), width(IDC_SLICING_BUTTON)}) + 2;
    x += width(IDC_SAVE_BUTTON) + width(IDC_SAVE_DROPDOWN) + 2 + width(IDC_BROWSE_OUTPUT_BUTTON) + 2 + width(IDC_START_PREVIEW_BUTTON) + 2;
    // The zoom at the right end, with a gap before it.
    return x + 8 * k + width(IDC_ZOOM_BUTTON) + 2 + 110 * k + 1;
}

int CWorkspaceLayout::VideoAreaMinWidth() const
{
    return std::max(kVideoMinWidth * Scale(), TransportRowWidth());
}

// Shown, the library keeps room for its list and its add button in the smallest window (less
// if the user narrowed it); without that the video and the map squeezed it away.
int CWorkspaceLayout::LibraryLeastWidth() const
{
    const int t = BarThickness(m_controls.Get(IDC_HIDE_LIBRARY_BUTTON));
    if (!IsLibraryShown() || m_openedFile.IsPreviewProject())
        return t;
    // The smallest window keeps the header whole, unless the user made the pane narrower.
    const int least = std::max(kLibraryLeastWidth * Scale(), LibraryHeaderLeastWidth());
    return std::max(std::min(m_Panes.libraryWidth * Scale(), least), t);
}

int CWorkspaceLayout::SearchFieldLeastWidth() const
{
    auto* search = qobject_cast<CSkinSearchCtrl*>(m_controls.Get(IDC_SEARCH_FIELD));
    return search ? search->GetMinWidth() : 100 * Scale();
}

int CWorkspaceLayout::LibraryHeaderLeastWidth() const
{
    const int views = ControlSize(IDC_LIBRARY_EXTENDED_VIEW).width() + ControlSize(IDC_LIBRARY_SIMPLE_VIEW).width();
    return SearchFieldLeastWidth() + views + ControlSize(IDC_ADD_LIBRARY_FILES_BUTTON).width() +
           BarThickness(m_controls.Get(IDC_HIDE_LIBRARY_BUTTON)) + 6;
}

int CWorkspaceLayout::GetMinClientWidth() const
{
    const int column = m_options.Get().ShowInputOutputPanel1 && m_controls.Get(IDC_INPUT_BUTTON) ? m_controls.Get(IDC_INPUT_BUTTON)->width() : 0;
    const int map = IsMapVisible() ? GetMapPanelWidth() : 0;
    // The library pane as wide as it stands now, 700 beside it and the map.
    const int pane = GetLibraryPaneRect().width() + kVideoMinWidth + map;
    // Never so narrow that the rows' controls cover one another.
    const int upper = column + LibraryLeastWidth() + 1 + VideoAreaMinWidth() + map;
    return std::max({pane, upper, EditingRowWidth()});
}

int CWorkspaceLayout::GetMinClientHeight() const
{
    return BarThickness(m_controls.Get(IDC_COLLAPSE_TIMELINE_BUTTON)) + HeaderHeight(40) + (m_bLargeInterface ? 606 : 558);
}

void CWorkspaceLayout::SetTimelineExpanded(bool expanded)
{
    if (m_bTimelineExpanded == expanded)
        return;
    m_bTimelineExpanded = expanded;
    m_menus.EnableEditControls(expanded && !m_openedFile.IsPreviewProject());
    // The zoom goes with the timeline it zooms.
    m_controls.Show(IDC_ZOOM_BUTTON, expanded);
    if (m_controls.Step())
        m_controls.Step()->setVisible(expanded);
    if (!expanded)
        ShowSliderInfoWindow(false);
    RecalcLayout();
    m_owner.update();
}

void CWorkspaceLayout::UpdateTimelineExpanded()
{
    const int B = BarThickness(m_controls.Get(IDC_COLLAPSE_TIMELINE_BUTTON));
    const bool expanded = m_owner.height() - (HeaderHeight(0) + m_options.Get().MediaLibraryHeight) > B + 1;
    if (expanded != m_bTimelineExpanded)
        SetTimelineExpanded(expanded);
}

bool CWorkspaceLayout::IsOnTimelineSplitter(QPoint point) const
{
    return !m_bFullScreen && m_rcTimelineSplitter.contains(point);
}

void CWorkspaceLayout::OnResize(QSize old, QSize now)
{
    // The timeline keeps the height the user gave it; the upper area takes the change.
    if (m_bLayoutReady && m_bTimelineExpanded && old.isValid() && old.height() > 0 && !m_bFullScreen && old != m_Panes.stripSize)
        m_options.UpdateSettings([grown = now.height() - old.height()](ViewSettings& o) {
            o.MediaLibraryHeight = std::max(kMinUpperAreaHeight, o.MediaLibraryHeight + grown);
        });
    RecalcLayout();
}

void CWorkspaceLayout::OnFrameMaximized()
{
    m_bFrameMaximized = true;
    FitCollapsedTimeline();
}

void CWorkspaceLayout::OnFrameRestored()
{
    if (std::exchange(m_bFrameMaximized, false))
        FitCollapsedTimeline();
}

void CWorkspaceLayout::FitCollapsedTimeline()
{
    if (!m_bLayoutReady || m_bTimelineExpanded)
        return;
    const int B = BarThickness(m_controls.Get(IDC_COLLAPSE_TIMELINE_BUTTON));
    m_options.UpdateSettings([height = m_owner.height() - B - HeaderHeight(0) - 1](ViewSettings& o) { o.MediaLibraryHeight = height; });
    RecalcLayout();
    m_owner.update();
}

void CWorkspaceLayout::RecalcLayout()
{
    if (!m_bLayoutReady)
        return;
    if (m_options.Get().MediaLibraryHeight < kMinUpperAreaHeight)
        m_options.UpdateSettings([](ViewSettings& o) { o.MediaLibraryHeight = kMinUpperAreaHeight; });
    if (m_bFullScreen) {
        LayoutFullScreenStrip();
        m_owner.update();
        return;
    }
    // A map that came or went changes the main window's least width (and may widen it); so do
    // the information panel and the interface size.
    if (const bool mapShown = IsMapVisible(); mapShown != m_Panes.mapWasVisible) {
        m_Panes.mapWasVisible = mapShown;
        FitFrameToLeast();
    } else if (auto* frame = qobject_cast<CMainFrame*>(m_owner.window()); frame && frame != static_cast<QWidget*>(&m_owner)) {
        if (FrameMinimumOnScreen(*frame) != frame->minimumSize())
            FitFrameToLeast();
    }
    const int k = Scale();
    const int w = m_owner.width();
    const int h = m_owner.height();
    const int T = HeaderHeight(40 * k);
    const int B = BarThickness(m_controls.Get(IDC_COLLAPSE_TIMELINE_BUTTON));
    const int editRow = m_menus.AreEditControlsEnabled() && m_bTimelineExpanded ? 48 * k : 0;
    const int L = UpperAreaHeight(h - T - editRow, B);
    m_nPanelBottom = T + L;

    LayoutUpperArea(T, L, w);

    // The timeline bar under a one-pixel line, then the timeline down to the editing row.
    for (int id : {IDC_COLLAPSE_TIMELINE_BUTTON, IDC_EXPAND_TIMELINE_BUTTON})
        if (CWnd* wnd = m_controls.Get(id))
            wnd->setGeometry(0, T + L + 1, w - 1, B);
    m_controls.Show(IDC_COLLAPSE_TIMELINE_BUTTON, m_bTimelineExpanded);
    m_controls.Show(IDC_EXPAND_TIMELINE_BUTTON, !m_bTimelineExpanded);
    const int s = 1;  // the screen's DPI factor: Qt's coordinates are already device independent
    m_rcTimelineSplitter = QRect(0, T + L - 1 - 3 * s, w, 3 + 6 * s);
    const int sliderTop = T + L + B + 1 + (m_bTimelineExpanded ? 1 : 0);
    if (CWnd* slider = m_controls.Get(IDC_TIMELINE_SLIDER)) {
        slider->setGeometry(0, sliderTop, w, m_bTimelineExpanded ? std::max(h - editRow - sliderTop, 0) : 0);
        slider->setVisible(m_bTimelineExpanded);
    }
    LayoutEditingRow(h);
    // The least size follows the panes as they stand now.
    if (auto* frame = qobject_cast<CMainFrame*>(m_owner.window()); frame && frame != static_cast<QWidget*>(&m_owner)) {
        if (const QSize least = FrameMinimumOnScreen(*frame); least != frame->minimumSize())
            frame->setMinimumSize(least);
    }
    // The drop zone invites files while the timeline is empty.
    ShowSliderInfoWindow(m_openedFile.GetInputFileName().isEmpty());
    UpdateFullScreenButtons();
    m_cameras.PlaceExtraCameraWindow();
    m_owner.update();
}

// The upper area from the left: the input/output column, the library pane with its header,
// the video area with its transport row, the map pane at the right.
void CWorkspaceLayout::LayoutUpperArea(int T, int L, int w)
{
    const int column = LayoutInputColumn();
    const bool mapShown = IsMapVisible();
    const int mapWidth = !mapShown ? 0 : m_Panes.mapExpanded ? m_options.Get().MapExtentionBarWidth1 : BarThickness(m_controls.Get(IDC_COLLAPSE_MAP_BUTTON));
    const int libraryRight = LayoutLibraryPane(T, L, w, column, mapWidth);
    const int mapLeft = w - mapWidth;
    LayoutMapPane(T, L, mapLeft, mapWidth);
    LayoutVideoArea(T, L, libraryRight + 1, mapShown ? mapLeft : w - 1);
}

int CWorkspaceLayout::LayoutInputColumn()
{
    const bool panel = m_options.Get().ShowInputOutputPanel1 != 0;
    const int column = panel && m_controls.Get(IDC_INPUT_BUTTON) ? ControlSize(IDC_INPUT_BUTTON).width() : 0;
    for (int id : {IDC_INPUT_BUTTON, IDC_OUTPUT_BUTTON, IDC_OUTPUT_FILE_NAME, IDC_INPUT_FILE_NAME, IDC_INPUT_INFO_1,
                   IDC_INPUT_INFO_2, IDC_INPUT_INFO_3, IDC_INPUT_INFO_4, IDC_OUTPUT_INFO, IDC_OUTPUT_SIZE})
        m_controls.Show(id, panel);
    // The input's name stands on the panel's file line; its own label has no place here.
    m_controls.Show(IDC_INPUT_NAME_LABEL, false);
    if (m_controls.Get(IDC_INPUT_BUTTON))
        m_controls.Get(IDC_INPUT_BUTTON)->move(0, 0);
    if (m_controls.Get(IDC_OUTPUT_BUTTON))
        m_controls.Get(IDC_OUTPUT_BUTTON)->move(0, ControlSize(IDC_INPUT_BUTTON).height() + 160 * Scale());
    m_controls.LayoutInfoLabels(Scale());
    return column;
}

int CWorkspaceLayout::LayoutLibraryPane(int T, int L, int w, int column, int mapWidth)
{
    // The stored width is unscaled.
    if (m_openedFile.IsPreviewProject()) {
        // The pane, its header's controls and its bar (the splitter) go while it is shown.
        m_Panes.library = QRect();
        for (int id : {IDC_MEDIA_LIBRARY, IDC_HIDE_LIBRARY_BUTTON, IDC_SHOW_LIBRARY_BUTTON, IDC_LIBRARY_EXTENDED_VIEW,
                       IDC_LIBRARY_SIMPLE_VIEW, IDC_SEARCH_FIELD, IDC_ADD_LIBRARY_FILES_BUTTON, IDC_LIBRARY_CAPTION})
            m_controls.Show(id, false);
        return column;
    }
    const int k = Scale();
    const int t = BarThickness(m_controls.Get(IDC_HIDE_LIBRARY_BUTTON));
    int library = t;
    if (IsLibraryShown()) {
        library = m_Panes.libraryWidth * k;
        const int rest = column + VideoAreaMinWidth() + mapWidth;
        // A narrow window narrows the pane only while it is narrow.
        if (library <= t) {
            library = t;
            m_Panes.libraryWidth = t / k;
        } else if (library > w - rest) {
            library = std::max(w - rest, t);
        }
    }
    const int libraryRight = column + library;
    const bool shown = IsLibraryShown();
    m_Panes.library = shown ? QRect(column, T, library - t, L) : QRect();
    PlaceControl(IDC_MEDIA_LIBRARY, column, T, std::max(library - t, 0), L);
    m_controls.Show(IDC_MEDIA_LIBRARY, shown);
    PlaceControl(IDC_HIDE_LIBRARY_BUTTON, libraryRight - t, 0, t, T);
    PlaceControl(IDC_SHOW_LIBRARY_BUTTON, libraryRight - t, 0, t, T + L);
    m_controls.Show(IDC_HIDE_LIBRARY_BUTTON, shown);
    m_controls.Show(IDC_SHOW_LIBRARY_BUTTON, !shown);
    LayoutLibraryHeader(T, column, library);
    return libraryRight;
}

// The header row from the right, left of the hide bar: the two views, the search field, the
// add-files button, then the title in what is left.
void CWorkspaceLayout::LayoutLibraryHeader(int T, int column, int library)
{
    const int k = Scale();
    const bool shown = IsLibraryShown();
    const int t = BarThickness(m_controls.Get(IDC_HIDE_LIBRARY_BUTTON));
    const int libraryRight = column + library;
    const bool libraryControls = !m_bFullScreen;
    const int searchMin = SearchFieldLeastWidth();
    const int add = ControlSize(IDC_ADD_LIBRARY_FILES_BUTTON).width();
    int x = libraryRight - t;
    const bool roomForViews = library >= LibraryHeaderLeastWidth();
    for (int id : {IDC_LIBRARY_EXTENDED_VIEW, IDC_LIBRARY_SIMPLE_VIEW}) {
        const QSize sz = ControlSize(id);
        x -= roomForViews ? sz.width() : 0;
        PlaceControl(id, x, (T - sz.height()) / 2, sz.width(), sz.height());
        m_controls.Show(id, libraryControls && shown && roomForViews);
    }
    x -= 2;
    int search = std::max(184 * k, searchMin);
    if (!roomForViews) {
        search = library - add - t - 6;
        if (search < searchMin - 1)
            search = 0;
    }
    // The title keeps the room its text needs, measured in the title's own font, as long as the
    // field keeps its least width; a title that does not fit then hides.
    auto* title = qobject_cast<CSkinStatic*>(m_controls.Get(IDC_LIBRARY_CAPTION));
    const int titleNeeds = title ? title->GetTextWidth() + 10 : 0;
    if (search > 0)
        search = std::max(std::min(search, x - column - add - 4 - titleNeeds), std::min(searchMin, search));
    PlaceControl(IDC_SEARCH_FIELD, x - search, (T - 38 * k) / 2, std::max(search, 1), 38 * k);
    m_controls.Show(IDC_SEARCH_FIELD, libraryControls && shown && search > 0);
    x -= search + 2;
    const bool addFits = library >= add + t + 3;
    PlaceControl(IDC_ADD_LIBRARY_FILES_BUTTON, x - add, 0, add, T);
    m_controls.Show(IDC_ADD_LIBRARY_FILES_BUTTON, libraryControls && shown && addFits);
    if (addFits)
        x -= add;
    if (title) {
        // Without the library's controls the title has the header to itself.
        const int titleWidth = (libraryControls ? x : libraryRight - t) - 5 - (column + 5);
        title->setGeometry(column + 5, 3, std::max(titleWidth, 1), T - 3);
        title->setVisible(shown && titleWidth >= title->GetTextWidth());
    }
}

// The map pane at the right: its bar, the coordinates row, the map, the sensors under it.
void CWorkspaceLayout::LayoutMapPane(int T, int L, int mapLeft, int mapWidth)
{
    const int k = Scale();
    const ViewSettings& o = m_options.Get();
    const bool mapShown = IsMapVisible();
    m_Panes.map = mapShown ? QRect(mapLeft, 0, mapWidth, T + L) : QRect();
    const int mt = BarThickness(m_controls.Get(IDC_COLLAPSE_MAP_BUTTON));
    PlaceControl(IDC_COLLAPSE_MAP_BUTTON, mapLeft, 0, mt, T);
    PlaceControl(IDC_EXPAND_MAP_BUTTON, mapLeft, 0, mt, T + L);
    const int coordsFull = 205 * k;
    const int level = 57 * k;
    const int tabs = 0;  // the map kinds' tabs come with the map itself
    const int coords = mt + level + coordsFull + tabs + 4 >= mapWidth ? 139 * k : coordsFull;
    m_Panes.mapRowFits[0] = mt + level + coords + tabs + 4 < mapWidth;
    const QSize kinds = ControlSize(IDC_MAP_TABS);
    m_Panes.mapRowFits[1] = !kinds.isEmpty() && kinds.width() + 12 < mapWidth;
    if (auto* field = qobject_cast<CSkinEditCoords*>(m_controls.Get(IDC_GPS_COORDS_FIELD)))
        field->SetCompact(coords != coordsFull);
    PlaceControl(IDC_GPS_COORDS_FIELD, mapLeft + mt + 2, 2, coords, 34 * k);
    PlaceControl(IDC_ALTITUDE_FIELD, mapLeft + mt + 2 + coords + 2, 2, level, 34 * k);
    const bool sensorsShown = mapShown && m_Panes.mapExpanded && o.SensorsEnabled;
    const int sensorsHeight = std::clamp(o.CurSensorsWindowHeight1, BarThickness(m_controls.Get(IDC_EXPAND_SENSORS_BUTTON)) + 1, kMaxSensorsHeight);
    const int sensorsTop = T + L - (sensorsShown ? sensorsHeight : 0);
    const int rowHeight = std::max(T, 38 * k);
    PlaceControl(IDC_MAP_BROWSER, mapLeft + 1, rowHeight, std::max(mapWidth - 1, 1), std::max(sensorsTop - rowHeight, 1));
    // The map kinds stand over the map's top right corner.
    m_Panes.mapRowFits[1] = m_Panes.mapRowFits[1] && kinds.height() + 12 < sensorsTop - rowHeight;
    if (CWnd* strip = m_controls.Get(IDC_MAP_TABS)) {
        strip->move(mapLeft + mapWidth - kinds.width() - 6, rowHeight + 6);
        strip->raise();
    }
    const int st = BarThickness(m_controls.Get(IDC_EXPAND_SENSORS_BUTTON));
    PlaceControl(IDC_EXPAND_SENSORS_BUTTON, mapLeft + 1, sensorsTop, std::max(mapWidth - 1, 1), st);
    PlaceControl(IDC_COLLAPSE_SENSORS_BUTTON, mapLeft + 1, sensorsTop, std::max(mapWidth - 1, 1), st);
    if (m_Panes.sensors)
        m_Panes.sensors->setGeometry(mapLeft + 1, sensorsTop + st, std::max(mapWidth - 1, 1), std::max(T + L - sensorsTop - st, 0));
    m_Panes.mapSplitter = mapShown ? QRect(mapLeft - 1, T, 4, L) : QRect();
    m_Panes.sensorsSplitter = sensorsShown ? QRect(mapLeft, sensorsTop - 1, mapWidth, 4) : QRect();
    UpdateMapPaneVisibility();
    UpdateSensorsButtons();
    UpdateSensorsWindow();
}

// The video area between the panes, the transport row at its bottom.
void CWorkspaceLayout::LayoutVideoArea(int T, int L, int left, int right)
{
    const int k = Scale();
    const int P = std::max(ControlSize(IDC_PLAY_BUTTON).height(), 38 * k);
    const int rowTop = T + L - P;
    PlaceControl(IDC_PROJECT_TABS, left, 0, right - left, T);
    PlaceControl(IDC_VIDEO_WINDOW, left, T + 6, right - left, std::max(rowTop - T - 6, 1));
    PlaceControl(IDC_SECOND_VIDEO_WINDOW, left, T + 6, right - left, std::max(rowTop - T - 6, 1));
    PlaceControl(IDC_VIDEO_ZOOM_HINT, left, T + 6, right - left, 24 * k);
    if (CWnd* video = m_controls.Get(IDC_VIDEO_WINDOW)) {
        const QRect area = video->geometry();
        if (CWnd* enter = m_controls.Get(IDC_ENTER_FULLSCREEN_BUTTON))
            enter->move(area.right() - enter->width() - 4 * k, area.top() + 4 * k);
        if (CWnd* tabs = m_controls.Get(IDC_CAMERA_TABS))
            tabs->move(area.left() + 4 * k, area.top() + 4 * k);
        if (CWnd* addCamera = m_controls.Get(IDC_CAMERA_ADD_TAB))
            addCamera->move(area.left() + 4 * k, area.top() + 4 * k);
    }
    LayoutStrip(rowTop);
    // The volume and the screenshot buttons at the video's right edge.
    const auto& volume = m_controls.Volume();
    if (CWnd* shot = m_controls.Get(IDC_SCREENSHOT_BUTTON)) {
        shot->move(right - 2 - shot->width(), rowTop + (P - shot->height()) / 2);
        if (CWnd* browse = m_controls.Get(IDC_BROWSE_SCREENSHOTS_BUTTON)) {
            browse->move(shot->x() - 2 - browse->width(), rowTop + (P - browse->height()) / 2);
            if (volume) {
                volume->move(browse->x() - (100 * k + 16), rowTop + (P - volume->height()) / 2);
                if (CWnd* mute = m_controls.Get(IDC_MUTE_BUTTON))
                    mute->move(volume->x() - mute->width(), rowTop + (P - mute->height()) / 2);
            }
        }
    }
}

// The transport row from top, along the video's width: the position with the length, the
// transport buttons in the middle.
void CWorkspaceLayout::LayoutStrip(int top)
{
    const int k = Scale();
    CWnd* video = m_controls.Get(IDC_VIDEO_WINDOW);
    if (!video)
        return;
    const int P = std::max(m_controls.Get(IDC_PLAY_BUTTON)->height(), 38 * k);
    int left = video->x();
    int right = video->geometry().right() + 1;
    if (m_bFullScreen) {
        left = 0;
        right = m_owner.width();
    }
    int x = left + 3;
    if (CWnd* pos = m_controls.Get(IDC_POSITION_FIELD)) {
        pos->setGeometry(x, top + 2, 150 * k, 34 * k);
        x = pos->geometry().right() + 1;
    }
    if (CWnd* length = m_controls.Get(IDC_DURATION_LABEL)) {
        length->setGeometry(x + 7, top + 2 + (34 * k - 14 * k) / 2 - 2 * k, 89 * k, 18 * k);
        x = length->geometry().right() + 2;
    }
    int group = 0;
    for (int id : {IDC_PREV_KFRAME_BUTTON, IDC_PREV_FRAME_BUTTON, IDC_PLAY_BUTTON, IDC_STOP_BUTTON,
                   IDC_NEXT_FRAME_BUTTON, IDC_NEXT_KFRAME_BUTTON})
        group += m_controls.Get(id)->width();
    auto wide = [this](int id) { return m_controls.Get(id) ? m_controls.Get(id)->width() : 0; };
    const int volumeRoom = wide(IDC_MUTE_BUTTON) + 100 * k + 16 + wide(IDC_BROWSE_SCREENSHOTS_BUTTON) + 2 + wide(IDC_SCREENSHOT_BUTTON) + 2;
    int gx = std::max(std::min(left + (right - left - group) / 2, right - volumeRoom - 4 * k - group), x);
    for (int id : {IDC_PREV_KFRAME_BUTTON, IDC_PREV_FRAME_BUTTON, IDC_PLAY_BUTTON, IDC_STOP_BUTTON,
                   IDC_NEXT_FRAME_BUTTON, IDC_NEXT_KFRAME_BUTTON}) {
        CWnd* b = m_controls.Get(id);
        b->move(gx, top + (P - b->height()) / 2);
        if (id == IDC_PLAY_BUTTON)
            m_controls.Get(IDC_PAUSE_BUTTON)->move(b->pos());
        gx += b->width();
    }
    const auto& volume = m_controls.Volume();
    if (volume)
        volume->resize(108 * k, volume->height());
    if (!m_bFullScreen)
        return;
    // The strip: the right end of the transport row, the bar, the timeline, the editing row.
    if (CWnd* shot = m_controls.Get(IDC_SCREENSHOT_BUTTON)) {
        shot->move(right - 2 - shot->width(), top + (P - shot->height()) / 2);
        CWnd* browse = m_controls.Get(IDC_BROWSE_SCREENSHOTS_BUTTON);
        browse->move(shot->x() - 2 - browse->width(), shot->y());
        if (volume) {
            volume->move(browse->x() - (100 * k + 16), top + (P - volume->height()) / 2);
            CWnd* mute = m_controls.Get(IDC_MUTE_BUTTON);
            mute->move(volume->x() - mute->width(), top + (P - mute->height()) / 2);
        }
    }
    if (m_Panes.previewSlider)
        return;
    const int B = BarThickness(m_controls.Get(IDC_COLLAPSE_TIMELINE_BUTTON));
    m_controls.Get(IDC_COLLAPSE_TIMELINE_BUTTON)->setGeometry(0, top + P + 1, m_owner.width() - 1, B);
    const int sliderTop = top + P + 1 + B + 1;
    if (CWnd* slider = m_controls.Get(IDC_TIMELINE_SLIDER))
        slider->setGeometry(0, sliderTop, m_owner.width(), std::max(m_owner.height() - 48 * k - sliderTop, 0));
    m_rcTimelineSplitter = QRect();
    LayoutEditingRow(m_owner.height());
}

void CWorkspaceLayout::LayoutFullScreenStrip()
{
    // The preview's slider runs along the bottom of the picture, the strip's top edge.
    int top = 0;
    if (QWidget* slider = m_Panes.previewSlider.data()) {
        slider->setGeometry(0, 0, m_owner.width(), slider->height());
        slider->raise();
        top = slider->height();
    }
    LayoutStrip(top);
}

// Along the bottom: the thumbnails and waveform switches at the left, the marker and fragment
// controls with Save in a centred group, the zoom at the right.
void CWorkspaceLayout::LayoutEditingRow(int bottom)
{
    const int k = Scale();
    auto width = [this](int id) { return m_controls.Get(id) ? m_controls.Get(id)->width() : 0; };
    auto at = [&](int id, int x) {
        if (CWnd* wnd = m_controls.Get(id))
            wnd->move(x, bottom - 6 - wnd->height());
    };
    const int client = m_owner.width();
    int x = (client + (m_bLargeInterface ? 0 : 440) - width(IDC_ADD_BEGIN_MARKER_BUTTON) - width(IDC_AUDIO_SILENCE_BUTTON) - width(IDC_BROWSE_OUTPUT_BUTTON) - width(IDC_ADD_END_MARKER_BUTTON) - width(IDC_SAVE_BUTTON)
             - width(IDC_MARKER_MODE_DROPDOWN) - 886) / 2 - 30;
    x = std::max(x, 10 + width(IDC_THUMBNAILS_ON_BUTTON) + 2 + width(IDC_AUDIO_CURVE_ON_BUTTON) + 18 * k);
    auto flow = [&](int id, int gap) {
        at(id, x);
        x += width(id) + gap;
    };
    flow(IDC_MARKER_MODE_DROPDOWN, 18 * k);
    flow(IDC_ADD_BEGIN_MARKER_BUTTON, 0);
    flow(IDC_ADD_END_MARKER_BUTTON, 18 * k);
    // The fragment buttons that the file's state shows stand with the markers.
    for (int id : {IDC_KEEP_FRAGMENT_BUTTON, IDC_CUT_OUT_FRAGMENT_BUTTON, IDC_CUT_OUT_PREVIOUS_BUTTON,
                   IDC_CUT_OUT_DROPDOWN, IDC_REMOVE_MARKERS_BUTTON, IDC_INVERT_FRAGMENTS_BUTTON}) {
        if (m_controls.Get(id) && m_controls.Get(id)->isVisible())
            flow(id, 2);
        else
            at(id, x);
    }
    x += 16 * k;
    flow(IDC_AUDIO_SILENCE_BUTTON, 18 * k);
    for (int id : {IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD}) {
        if (CWnd* f = m_controls.Get(id)) {
            f->setGeometry(x, bottom - 6 - 36 * k, 184 * k, 36 * k);
            x += 184 * k + 2;
        }
    }
    x += 16 * k;
    // The save group's chosen button stands before Save, the drop-down arrow after it.
    bool group = false;
    for (int id : {IDC_CALC_SIZE_BUTTON, IDC_SAVE_CURRENT_FRAGMENT_BUTTON, IDC_SAVE_ALL_FRAGMENTS_BUTTON,
                   IDC_ADD_TASK_BUTTON, IDC_SLICING_BUTTON}) {
        at(id, x);
        group = group || (m_controls.Get(id) && m_controls.Get(id)->isVisible());
    }
    if (group)
        x += width(IDC_SAVE_ALL_FRAGMENTS_BUTTON) + 2;
    flow(IDC_SAVE_BUTTON, 0);
    flow(IDC_SAVE_DROPDOWN, 2);
    flow(IDC_BROWSE_OUTPUT_BUTTON, 2);
    flow(IDC_START_PREVIEW_BUTTON, 2);

    const int browseHeight = m_controls.Get(IDC_BROWSE_OUTPUT_BUTTON) ? m_controls.Get(IDC_BROWSE_OUTPUT_BUTTON)->height() : 30 * k;
    const int rowTop = bottom - 6 - browseHeight;
    auto centre = [&](int id, int cx) {
        if (CWnd* wnd = m_controls.Get(id))
            wnd->move(cx, rowTop + (browseHeight - wnd->height()) / 2);
    };
    centre(IDC_THUMBNAILS_ON_BUTTON, 10);
    centre(IDC_THUMBNAILS_OFF_BUTTON, 10);
    centre(IDC_AUDIO_CURVE_ON_BUTTON, 10 + width(IDC_THUMBNAILS_ON_BUTTON) + 2);
    centre(IDC_AUDIO_CURVE_OFF_BUTTON, 10 + width(IDC_THUMBNAILS_ON_BUTTON) + 2);
    if (const auto& step = m_controls.Step()) {
        step->resize(108 * k, step->height());
        step->move(client - 110 * k - 1, rowTop + (browseHeight - step->height()) / 2);
        centre(IDC_ZOOM_BUTTON, step->x() - width(IDC_ZOOM_BUTTON) - 2);
    }
}

void CWorkspaceLayout::SetLargeInterface(bool large)
{
    if (large == m_bLargeInterface)
        return;
    m_bLargeInterface = large;
    if (m_bLayoutReady)
        m_links.switchResources();
}

void CWorkspaceLayout::SetLargeUI(bool large)
{
    if (large == m_bLargeInterface)
        return;
    if (large && m_bFullScreen)
        LeaveFullScreen();
    m_bLargeInterface = large;
    m_options.UpdateSettings([large](ViewSettings& o) { o.LargeInterface = large ? 1 : 0; });
    m_options.StoreSettings();
    m_links.switchResources();
    RecalcLayout();
    m_owner.update();
}
