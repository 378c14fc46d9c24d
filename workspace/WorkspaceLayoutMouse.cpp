// The view's mouse as the layout takes it: the splitters of the timeline, the map, the sensors
// and the library's edge dragged, the cursor over them, and the double clicks that go in and
// out of full screen.
#include "WorkspaceLayout.h"

#include <QWindow>

#include <algorithm>

#include "FileCaps.h"
#include "ViewLibrary.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "WorkspaceCommands.h"

// Turns presses, moves and releases into splitter drags. A press on a splitter notes the start
// point and the size at that moment and grabs the mouse; moves reckon the new size from these and
// write it to the options or to m_Panes, and the release ends the drag and lays out again. The
// timeline's splitter has its own flag and start values, apart from the drag kind shared by map,
// sensors and library. The handlers return true when they used the event up, but false when a
// press starts a window move or a double click resizes the window.
bool CWorkspaceLayout::OnLButtonDown(QPoint point)
{
    if (m_bFullScreen)
        return false;
    // Sizes are later reckoned from this start and not added up move by move, so clamping on the
    // way loses nothing. The grab keeps the moves coming when the pointer leaves the view.
    auto start = [&](Panes::Drag drag, int value) {
        m_Panes.drag = drag;
        m_Panes.dragStart = point;
        m_Panes.dragStartValue = value;
        m_owner.grabMouse();
        return true;
    };
    if (IsOnMapSplitter(point))
        return start(Panes::Map, m_Panes.map.width());
    if (IsOnSensorsSplitter(point))
        return start(Panes::Sensors, m_options.Get().CurSensorsWindowHeight1);
    if (IsOnLibraryRightEdge(point))
        return start(Panes::LibraryEdge, GetLibraryPaneRect().width());
    if (IsOnTimelineSplitter(point)) {
        m_bTimelineDrag = true;
        m_nDragStartY = point.y();
        // Kept without the header, the same measure as MediaLibraryHeight, which OnMouseMove
        // writes.
        m_nDragStartHeight = m_nPanelBottom - HeaderHeight(0);
        m_owner.grabMouse();
        return true;
    }
    // The background moves the main window (the window manager drags it); not in the large
    // interface, where a touch on the background is too easily a slip.
    if (!m_bLargeInterface) {
        QWidget* top = m_owner.window();
        if (top && top != &m_owner && top->windowHandle())
            top->windowHandle()->startSystemMove();
    }
    return false;
}

void CWorkspaceLayout::DragSplitter(QPoint point)
{
    const int k = Scale();
    if (m_Panes.drag == Panes::Map) {
        const int bar = BarThickness(m_controls.Get(IDC_EXPAND_MAP_BUTTON));
        // The map lies on the right, so moving left widens it: pressed at x 900 with width 300, a
        // move to 850 gives 350.
        const int widthNow = m_Panes.dragStartValue + (m_Panes.dragStart.x() - point.x());
        if (m_Panes.mapExpanded) {
            if (widthNow > bar) {
                // The widest map that still leaves the library and the video's least width their
                // room.
                const int most = m_owner.width() - GetLibraryPaneRect().width() - kVideoMinWidth * k;
                m_options.UpdateSettings([w = std::min(widthNow, most)](ViewSettings& o) { o.MapExtentionBarWidth1 = w; });
            } else {
                // CollapseMapPane saves the width in the options, which is the last one wider than
                // the bar, and a later expand returns to it.
                CollapseMapPane();
            }
        } else if (widthNow > bar) {
            m_options.UpdateSettings([widthNow](ViewSettings& o) { o.MapExtentionBarWidth1 = widthNow; });
            // ExpandMapPane writes the saved width back into the options; without this line the
            // width from before the collapse would replace the dragged one.
            m_Panes.savedMapWidth = widthNow;
            ExpandMapPane();
        }
    } else if (m_Panes.drag == Panes::Sensors) {
        const int heightNow = m_Panes.dragStartValue + (m_Panes.dragStart.y() - point.y());
        if (heightNow > 0 && heightNow != m_options.Get().CurSensorsWindowHeight1) {
            // The floor of bar + 1 is the height that UpdateSensorsButtons still counts as closed,
            // so dragging all the way down amounts to a collapse.
            const int h = std::clamp(heightNow, BarThickness(m_controls.Get(IDC_EXPAND_SENSORS_BUTTON)) + 1, kMaxSensorsHeight);
            m_options.UpdateSettings([h](ViewSettings& o) { o.CurSensorsWindowHeight1 = h; });
        }
    } else {
        const int widthNow = m_Panes.dragStartValue + (point.x() - m_Panes.dragStart.x());
        const int bar = BarThickness(m_controls.Get(IDC_HIDE_LIBRARY_BUTTON));
        // The library's width is kept unscaled: 450 pixels at scale 2 are stored as 225. Both
        // calls pass false, so the drag neither overwrites the saved width nor has its own
        // replaced by it.
        if (IsLibraryShown()) {
            if (widthNow > bar)
                m_Panes.libraryWidth = widthNow / k;
            else
                HideLibraryPane(false);
        } else if (widthNow > bar) {
            m_Panes.libraryWidth = widthNow / k;
            ShowLibraryPane(false);
        }
    }
    RecalcLayout();
    m_owner.update();
}

bool CWorkspaceLayout::OnMouseMove(QPoint point)
{
    if (m_bTimelineDrag) {
        const int B = BarThickness(m_controls.Get(IDC_COLLAPSE_TIMELINE_BUTTON));
        const int most = m_owner.height() - B - HeaderHeight(0) - 1;
        // The least height is applied last and wins when the window is too low for both limits. A
        // splitter pressed at y 500 with height 300 and moved to 540 asks for 340.
        const int upper = std::max(kMinUpperAreaHeight, std::min(m_nDragStartHeight + point.y() - m_nDragStartY, most));
        m_options.UpdateSettings([upper](ViewSettings& o) { o.MediaLibraryHeight = upper; });
        UpdateTimelineExpanded();
        RecalcLayout();
        return true;
    }
    if (m_Panes.drag != Panes::None) {
        DragSplitter(point);
        return true;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (IsOnMapSplitter(point) || IsOnLibraryRightEdge(point))
        shape = Qt::SizeHorCursor;
    else if (IsOnSensorsSplitter(point) || IsOnTimelineSplitter(point))
        shape = Qt::SizeVerCursor;
    if (!m_bFullScreen)
        m_owner.setCursor(shape);
    return false;
}

bool CWorkspaceLayout::OnLButtonUp()
{
    // Releases without a drag are left alone, so releaseMouse pairs with the grab made at the
    // press.
    if (!m_bTimelineDrag && m_Panes.drag == Panes::None)
        return false;
    m_bTimelineDrag = false;
    m_Panes.drag = Panes::None;
    m_owner.releaseMouse();
    RecalcLayout();
    return true;
}

bool CWorkspaceLayout::OnLButtonDblClk(QPoint point)
{
    if (m_bFullScreen) {
        LeaveFullScreen();
        return true;
    }
    // Only an empty library pane swallows a double click: beside tiles it sizes the window.
    if (m_Panes.library.contains(point) && m_library.GetLibraryItems().empty())
        return true;
    CWnd* video = m_controls.Get(IDC_VIDEO_WINDOW);
    // A hidden video, as with a sound file, does not count, and the double click goes on to size
    // the window.
    if (HasFullScreenVideo() && !m_bLargeInterface && video && video->isVisible()
        && video->geometry().contains(point)) {
        EnterFullScreen();
        return true;
    }
    if (QWidget* top = m_owner.window(); top && top != &m_owner)
        top->isMaximized() ? top->showNormal() : top->showMaximized();
    return false;
}
