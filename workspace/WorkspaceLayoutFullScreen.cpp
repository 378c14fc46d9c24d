// Full screen: the picture on its own window over the screen, the main window as a strip of
// controls over the screen's bottom that hides with the cursor.
#include "WorkspaceLayout.h"
#include "ViewCameras.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

#include "CameraViews.h"
#include "FloatingWindows.h"
#include "FileCaps.h"
#include "ViewOptions.h"
#include "ViewOpenedFile.h"
#include "ViewControlSet.h"
#include "ViewMenus.h"
#include "ViewSettings.h"
#include "ViewTimers.h"
#include "WorkspaceCommands.h"
#include "app/MainFrame.h"
#include "app/Splash.h"
#include "controls/SkinSliders.h"

namespace {

// The controls the full screen strip shows with the main player.
const int kStripControls[] = {IDC_POSITION_FIELD, IDC_DURATION_LABEL, IDC_MUTE_BUTTON, IDC_PREV_KFRAME_BUTTON,
                              IDC_PREV_FRAME_BUTTON, IDC_STOP_BUTTON, IDC_NEXT_FRAME_BUTTON, IDC_NEXT_KFRAME_BUTTON,
                              IDC_SCREENSHOT_BUTTON, IDC_BROWSE_SCREENSHOTS_BUTTON, IDC_TIMELINE_SLIDER,
                              IDC_KEEP_FRAGMENT_BUTTON, IDC_REMOVE_MARKERS_BUTTON, IDC_INVERT_FRAGMENTS_BUTTON,
                              IDC_AUDIO_SILENCE_BUTTON, IDC_SAVE_DROPDOWN, IDC_CUT_OUT_DROPDOWN,
                              IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD, IDC_SAVE_BUTTON,
                              IDC_BROWSE_OUTPUT_BUTTON, IDC_START_PREVIEW_BUTTON, IDC_ZOOM_BUTTON,
                              IDC_COLLAPSE_TIMELINE_BUTTON};
// With a library preview: the transport row alone, under the preview's position slider.
const int kPreviewStripControls[] = {IDC_POSITION_FIELD, IDC_DURATION_LABEL, IDC_MUTE_BUTTON, IDC_PREV_KFRAME_BUTTON,
                                     IDC_PREV_FRAME_BUTTON, IDC_STOP_BUTTON, IDC_NEXT_FRAME_BUTTON,
                                     IDC_NEXT_KFRAME_BUTTON, IDC_SCREENSHOT_BUTTON, IDC_BROWSE_SCREENSHOTS_BUTTON};

// The full-screen window hands its mouse to the owner as messages in screen coordinates; the
// strip's showing and hiding needs to know which moves and presses came from there. The filter
// watches the application: the picture widget over the video window takes no hover moves, and
// Qt drops those at the widget under the mouse instead of passing them to its parents.
class FullScreenMouseFilter : public QObject {
public:
    FullScreenMouseFilter(QObject* parent, CWorkspaceLayout& layout) : QObject(parent), m_layout(layout) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !m_layout.IsFullScreen() || !m_layout.GetFullscreenWnd() ||
            widget->window() != m_layout.GetFullscreenWnd())
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonDblClick) {
            // A double click anywhere on the full-screen window leaves, and goes no further:
            // the video window would take it for a request to enter again.
            m_layout.LeaveFullScreen();
            return true;
        }
        // Seen once for each widget the event passes; the layout drops the repeats.
        m_layout.OnFullScreenMouse(type == QEvent::MouseButtonPress, mouse->globalPosition().toPoint());
        return false;
    }

private:
    CWorkspaceLayout& m_layout;
};

}  // namespace

void CWorkspaceLayout::WatchFullScreenMouse()
{
    if (m_Panes.fullScreenMouse)
        return;
    m_Panes.fullScreenMouse = std::make_unique<FullScreenMouseFilter>(&m_owner, *this);
    qApp->installEventFilter(m_Panes.fullScreenMouse.get());
}

bool CWorkspaceLayout::HasFullScreenVideo() const
{
    // The library preview, while there is one, is the player shown; it shows its video window
    // only when it has a picture.
    if (m_links.previewSlider()) {
        const CWnd* video = m_controls.Get(IDC_VIDEO_WINDOW);
        return video && !video->isHidden();
    }
    return !m_openedFile.GetInputFileName().isEmpty() && m_openedFile.GetFileCaps().hasVideo;
}

void CWorkspaceLayout::EnterFullScreen()
{
    if (m_bFullScreen || (m_openedFile.GetInputFileName().isEmpty() && !m_links.previewSlider()))
        return;
    QWidget* top = m_owner.window();
    m_Panes.wasMaximized = top->isMaximized();
    m_bFullScreen = true;
    m_nSavedLibraryHeight = m_options.Get().MediaLibraryHeight;
    if (!m_pFullscreenWnd)
        m_pFullscreenWnd = std::make_unique<CFullscreenWnd>(&m_owner);
    WatchFullScreenMouse();
    // The visibility of every child, the info window and the camera window are given back as
    // they were on leaving; Play and Pause follow the player meanwhile and stay as they are then.
    m_SavedVisibility.clear();
    const QWidget* play = m_controls.Get(IDC_PLAY_BUTTON);
    const QWidget* pause = m_controls.Get(IDC_PAUSE_BUTTON);
    for (QWidget* child : m_owner.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != play && child != pause)
            m_SavedVisibility.emplace_back(child, child->isVisible());
    for (QWidget* floating : {static_cast<QWidget*>(m_Panes.addFiles.get()), static_cast<QWidget*>(m_cameras.GetExtraCameraView())})
        if (floating)
            m_SavedVisibility.emplace_back(floating, floating->isVisible());
    m_pFullscreenWnd->ShowFullscreen();
    const QRect screen = m_pFullscreenWnd->rect();
    if (CWnd* video = m_controls.Get(IDC_VIDEO_WINDOW)) {
        video->setParent(m_pFullscreenWnd.get());
        video->setGeometry(screen);
        video->show();
    }
    if (CWnd* leave = m_controls.Get(IDC_LEAVE_FULLSCREEN_BUTTON)) {
        leave->setParent(m_pFullscreenWnd.get());
        leave->move(screen.right() - leave->width() - 4 * Scale(), 4 * Scale());
        leave->show();
        leave->raise();
    }
    if (CWnd* tabs = m_controls.Get(IDC_CAMERA_TABS); tabs && m_cameras.IsCameraMode()) {
        tabs->setParent(m_pFullscreenWnd.get());
        tabs->move(4 * Scale(), 4 * Scale());
        tabs->show();
        tabs->raise();
    }
    // Only the strip's controls stay in the view.
    m_Panes.previewSlider = m_links.previewSlider();
    QWidget* const previewSlider = m_Panes.previewSlider.data();
    std::vector<QWidget*> strip;
    if (previewSlider) {
        for (int id : kPreviewStripControls)
            strip.push_back(m_controls.Get(id));
        strip.push_back(previewSlider);
    } else {
        for (int id : kStripControls)
            strip.push_back(m_controls.Get(id));
        strip.push_back(m_controls.Step().get());
    }
    strip.push_back(m_controls.Get(m_links.playing() ? IDC_PAUSE_BUTTON : IDC_PLAY_BUTTON));
    strip.push_back(m_controls.Volume().get());
    for (QWidget* child : m_owner.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setVisible(std::find(strip.begin(), strip.end(), child) != strip.end());
    // A preview has no timeline to edit.
    m_menus.EnableEditControls(!previewSlider && !m_openedFile.IsPreviewProject());
    ShowSliderInfoWindow(false);
    m_cameras.ShowExtraCamWindow(false);

    // The main window becomes a bar over the bottom of the screen, above the video.
    if (m_Panes.wasMaximized)
        top->showNormal();
    m_Panes.savedTopGeometry = top->geometry();
    m_Panes.savedTopFlags = top->windowFlags();
    m_Panes.savedTopMinimum = top->minimumSize();
    if (auto* frame = qobject_cast<CMainFrame*>(top))
        frame->ShowMenuBar(FALSE);
    const int stripHeight = previewSlider ? kPreviewStripHeight * Scale() + previewSlider->height() : kFullScreenStripHeight * Scale();
    const QRect screenRect = m_pFullscreenWnd->geometry();
    top->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    top->setMinimumSize(0, 0);
    top->setGeometry(screenRect.left(), screenRect.bottom() + 1 - stripHeight, screenRect.width(), stripHeight);
    m_Panes.stripSize = QSize(screenRect.width(), stripHeight);
    top->show();
    top->raise();
    m_Panes.controlsVisible = true;
    RecalcLayout();
    UpdateFullScreenButtons();
    m_owner.SetTimer(TIMER_HIDE_CURSOR, 2000);
    m_Panes.lastCursor = QCursor::pos();
}

void CWorkspaceLayout::LeaveFullScreen()
{
    if (!m_bFullScreen)
        return;
    m_owner.KillTimer(TIMER_HIDE_CURSOR);
    m_bFullScreen = false;
    for (int id : {IDC_VIDEO_WINDOW, IDC_LEAVE_FULLSCREEN_BUTTON, IDC_CAMERA_TABS}) {
        if (CWnd* wnd = m_controls.Get(id); wnd && wnd->parentWidget() != &m_owner) {
            wnd->setParent(&m_owner);
            wnd->hide();
        }
    }
    QWidget* top = m_owner.window();
    top->setWindowFlags(m_Panes.savedTopFlags);
    top->setMinimumSize(m_Panes.savedTopMinimum);
    top->setGeometry(m_Panes.savedTopGeometry);
    if (auto* frame = qobject_cast<CMainFrame*>(top))
        frame->ShowMenuBar(m_options.Get().ShowMenu != 0 ? TRUE : FALSE);
    if (m_Panes.wasMaximized)
        top->showMaximized();
    else
        top->show();
    m_options.UpdateSettings([height = m_nSavedLibraryHeight](ViewSettings& o) { o.MediaLibraryHeight = height; });
    for (const auto& [child, visible] : m_SavedVisibility)
        if (child)
            child->setVisible(visible);
    m_SavedVisibility.clear();
    // A preview that ended meanwhile took its slider with it.
    if (m_Panes.previewSlider && m_Panes.previewSlider != m_links.previewSlider())
        m_Panes.previewSlider->hide();
    m_Panes.previewSlider.clear();
    m_menus.EnableEditControls(m_bTimelineExpanded && !m_openedFile.IsPreviewProject());
    RecalcLayout();
    // The video came back on top of its siblings; what stands over it goes over it again.
    for (int id : {IDC_VIDEO_ZOOM_HINT, IDC_CAMERA_TABS, IDC_CAMERA_ADD_TAB, IDC_ENTER_FULLSCREEN_BUTTON})
        if (CWnd* over = m_controls.Get(id))
            over->raise();
    if (m_pFullscreenWnd) {
        m_pFullscreenWnd->SetCursorVisible(TRUE);
        m_pFullscreenWnd->HideFullscreen();
    }
    top->activateWindow();
    m_owner.update();
}

void CWorkspaceLayout::DestroyFullscreenWnd()
{
    if (!m_pFullscreenWnd)
        return;
    m_controls.DropLentTo(m_pFullscreenWnd.get());
    m_pFullscreenWnd.reset();
}

void CWorkspaceLayout::SetControlsVisible(bool show)
{
    if (!m_bFullScreen || show == m_Panes.controlsVisible)
        return;
    m_Panes.controlsVisible = show;
    QWidget* top = m_owner.window();
    if (show) {
        top->setAttribute(Qt::WA_ShowWithoutActivating);
        top->show();
        top->raise();
    } else {
        top->hide();
        // The keys go to the picture then (Escape, the hot keys through the owner).
        if (m_pFullscreenWnd) {
            m_pFullscreenWnd->raise();
            m_pFullscreenWnd->activateWindow();
        }
    }
    UpdateFullScreenButtons();
}

bool CWorkspaceLayout::IsPointAboveVideoControls(QPoint screenPoint) const
{
    if (!m_bFullScreen || !m_Panes.controlsVisible)
        return false;
    if (QWidget* slider = m_Panes.previewSlider.data())
        return screenPoint.y() >= slider->mapToGlobal(QPoint(0, 0)).y();
    CWnd* play = m_controls.Get(IDC_PLAY_BUTTON);
    return play && screenPoint.y() >= play->mapToGlobal(QPoint(0, 0)).y();
}

void CWorkspaceLayout::OnFullScreenMouse(bool press, QPoint screenPoint)
{
    if (!m_bFullScreen)
        return;
    if (press) {
        if (!IsPointAboveVideoControls(screenPoint))
            SetControlsVisible(false);
        return;
    }
    if (screenPoint == m_Panes.lastCursor)
        return;
    m_Panes.lastCursor = screenPoint;
    if (m_pFullscreenWnd)
        m_pFullscreenWnd->SetCursorVisible(TRUE);
    SetControlsVisible(true);
    m_owner.SetTimer(TIMER_HIDE_CURSOR, 2000);
}

void CWorkspaceLayout::OnFullScreenTimer()
{
    if (!m_bFullScreen)
        return;
    const QPoint cursor = QCursor::pos();
    if (IsPointAboveVideoControls(cursor)) {
        // Resting on the strip keeps it up with no tick: the next move over the picture
        // starts the count again.
        m_Panes.lastCursor = cursor;
        m_owner.KillTimer(TIMER_HIDE_CURSOR);
        return;
    }
    if (cursor != m_Panes.lastCursor) {
        m_Panes.lastCursor = cursor;
        return;
    }
    if (m_pFullscreenWnd)
        m_pFullscreenWnd->SetCursorVisible(FALSE);
    SetControlsVisible(false);
    m_owner.KillTimer(TIMER_HIDE_CURSOR);
}

void CWorkspaceLayout::UpdateFullScreenButtons()
{
    if (!HasFullScreenVideo()) {
        m_controls.Show(IDC_ENTER_FULLSCREEN_BUTTON, false);
        m_controls.Show(IDC_LEAVE_FULLSCREEN_BUTTON, false);
        return;
    }
    m_controls.Show(IDC_ENTER_FULLSCREEN_BUTTON, !m_bFullScreen);
    m_controls.Show(IDC_LEAVE_FULLSCREEN_BUTTON, m_bFullScreen && m_Panes.controlsVisible);
}
