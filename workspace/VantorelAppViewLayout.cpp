// The view's panes: the timeline bar and its splitter, collapsing the timeline, full screen
// and the interface size.
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include "VantorelAppView.h"
#include "app/Splash.h"
#include "controls/SkinSliders.h"
#include "core/XmlSettingsStore.h"

namespace {
// In plain pixels, not multiplied by Scale(); it bounds both the computed height and the dragged
// one.
constexpr int kMinUpperArea = 300;
}

// With a scale of 1, lowest 900 and bar 40, room is 848. If the rows need 200, a stored height of
// 700 is cut to 648 and one of 500 stays. The lower bound is applied last, so it wins when room is
// short.
int CVantorelAppView::UpperAreaHeight(int lowest, int bar) const
{
    const int margin = 10 * Scale();
    const int room = lowest - margin - bar - 2;
    if (!m_bTimelineExpanded)
        return std::max(room, kMinUpperArea);
    // The timeline never gets less than the height its rows need.
    const int needed = m_pSlider ? m_pSlider->GetRequiredHeight() : 0;
    return std::max(std::min(m_Settings.MediaLibraryHeight, room - needed), kMinUpperArea);
}

// Wider than RunLayoutCommand's switch: its four ids are in this list, but for the others that
// method returns false.
bool CVantorelAppView::RunsOwnCommand(UINT id)
{
    static const std::vector<UINT> ids = {1399, 1400, 1408, 1409, 33117, 33118, 33119, 32919, 32920, 1373,
                                          1230, 57666, 32909, 33130, 33131, 33132, 33133};
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// True means the id was recognised, even if the call changed nothing, such as 1408 with no file
// open.
bool CVantorelAppView::RunLayoutCommand(UINT id)
{
    switch (id) {
    case 1399:
        SetTimelineExpanded(false);
        return true;
    case 1400:
        SetTimelineExpanded(true);
        return true;
    case 1408:
        EnterFullScreen();
        return true;
    case 1409:
        LeaveFullScreen();
        return true;
    default:
        return false;
    }
}

void CVantorelAppView::SetTimelineExpanded(bool expanded)
{
    if (m_bTimelineExpanded == expanded)
        return;
    // Set before the layout is recalculated, since UpperAreaHeight and the splitter test read it.
    m_bTimelineExpanded = expanded;
    EnableEditControls(expanded);
    // The zoom goes with the timeline it zooms.
    ShowButtonById(1358, expanded);
    if (m_pStepSlider)
        m_pStepSlider->setVisible(expanded);
    RecalcLayout();
    update();
}

bool CVantorelAppView::IsOnTimelineSplitter(QPoint point) const
{
    return !m_bFullScreen && m_bTimelineExpanded && m_rcTimelineSplitter.contains(point);
}

void CVantorelAppView::OnLButtonDown(UINT flags, QPoint point)
{
    if (IsOnTimelineSplitter(point)) {
        m_bTimelineDrag = true;
        m_nDragStartY = point.y();
        // The drag starts from the height on screen, as the stored one may have been cut by
        // UpperAreaHeight and the bar would jump. QRect::bottom() is one less than the edge: a top
        // of 10 and a height of 500 give 509 + 1 - 10 = 500.
        m_nDragStartHeight = GetControl(1016) ? GetControl(1016)->geometry().bottom() + 1 - 10 * Scale()
                                                : m_Settings.MediaLibraryHeight;
        // Keeps moves and the release coming here when the pointer leaves the view; OnLButtonUp
        // gives the mouse back.
        grabMouse();
        return;
    }
    // The background moves the main window (the window manager drags it); not in the large
    // interface, where a touch on the background is too easily a slip.
    if (!m_bFullScreen && !m_bLargeInterface) {
        QWidget* top = window();
        if (top && top != this && top->windowHandle())
            top->windowHandle()->startSystemMove();
    }
    CShellView::OnLButtonDown(flags, point);
}

void CVantorelAppView::OnMouseMove(UINT flags, QPoint point)
{
    if (m_bTimelineDrag) {
        // Pressed at y 600 with height 500, a move to 650 gives 550, and one to 350 gives 250,
        // raised to 300. The upper limit is left to UpperAreaHeight.
        m_Settings.MediaLibraryHeight = std::max(kMinUpperArea, m_nDragStartHeight + point.y() - m_nDragStartY);
        RecalcLayout();
        return;
    }
    if (!m_bFullScreen)
        setCursor(IsOnTimelineSplitter(point) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    CShellView::OnMouseMove(flags, point);
}

void CVantorelAppView::OnLButtonUp(UINT flags, QPoint point)
{
    if (m_bTimelineDrag) {
        m_bTimelineDrag = false;
        releaseMouse();
        RecalcLayout();
        return;
    }
    CShellView::OnLButtonUp(flags, point);
}

void CVantorelAppView::OnLButtonDblClk(UINT flags, QPoint point)
{
    // Full screen is tested first, so a double click there leaves it; otherwise one on the visible
    // video enters it, and one elsewhere toggles the maximized window.
    if (m_bFullScreen) {
        LeaveFullScreen();
        return;
    }
    CWnd* video = GetControl(1016);
    if (!m_strInputFileName.isEmpty() && m_FileCaps.hasVideo && !m_bLargeInterface && video && video->isVisible()
        && video->geometry().contains(point)) {
        EnterFullScreen();
        return;
    }
    if (QWidget* top = window(); top && top != this)
        top->isMaximized() ? top->showNormal() : top->showMaximized();
    CShellView::OnLButtonDblClk(flags, point);
}

void CVantorelAppView::EnterFullScreen()
{
    if (m_bFullScreen || m_strInputFileName.isEmpty())
        return;
    m_bFullScreen = true;
    m_nSavedLibraryHeight = m_Settings.MediaLibraryHeight;
    if (!m_pFullscreenWnd)
        m_pFullscreenWnd = std::make_unique<CFullscreenWnd>(this);
    // The visibility of every child is given back as it was on leaving.
    m_SavedVisibility.clear();
    // Recorded before the video and the button move to the other window and before the main window
    // hides: later they would be missing from the direct children, and isVisible() would be false
    // under a hidden parent.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        m_SavedVisibility.emplace_back(child, child->isVisible());
    m_pFullscreenWnd->ShowFullscreen();
    const QRect screen = m_pFullscreenWnd->rect();
    if (CWnd* video = GetControl(1016)) {
        video->setParent(m_pFullscreenWnd.get());
        video->setGeometry(screen);
        // setParent() hides a widget, so it has to be shown again.
        video->show();
    }
    if (CWnd* leave = GetControl(1409)) {
        leave->setParent(m_pFullscreenWnd.get());
        leave->move(screen.right() - leave->width() - 4 * Scale(), 4 * Scale());
        leave->show();
        leave->raise();
    }
    if (QWidget* top = window(); top && top != this)
        top->hide();
}

void CVantorelAppView::LeaveFullScreen()
{
    if (!m_bFullScreen)
        return;
    // Puts back the height saved on entering, before RecalcLayout can use it.
    m_Settings.MediaLibraryHeight = m_nSavedLibraryHeight;
    m_bFullScreen = false;
    for (int id : {1016, 1409}) {
        if (CWnd* wnd = GetControl(id)) {
            // Both controls return to the view hidden; the loop over the saved visibility then
            // decides whether they show.
            wnd->setParent(this);
            wnd->hide();
        }
    }
    if (QWidget* top = window(); top && top != this)
        top->show();
    for (const auto& [child, visible] : m_SavedVisibility)
        if (child)
            child->setVisible(visible);
    m_SavedVisibility.clear();
    RecalcLayout();
    if (m_pFullscreenWnd)
        m_pFullscreenWnd->HideFullscreen();
    activateWindow();
    update();
}

void CVantorelAppView::SetLargeUI(bool large)
{
    if (large == m_bLargeInterface)
        return;
    // Full screen is left while the old interface size still holds, so its layout is restored
    // before the resources change.
    if (large && m_bFullScreen)
        LeaveFullScreen();
    m_bLargeInterface = large;
    m_Settings.LargeInterface = large ? 1 : 0;
    if (m_pSettingsStore)
        StoreSettings(*m_pSettingsStore);
    SwitchResourcesByMode();
    RecalcLayout();
    update();
}
