// How commands, keys and private messages reach the workspace view: each goes on to the key
// routing (ViewKeyRouting.h), and what it leaves to the base class.
#include "VantorelAppView.h"
#include "BatchManagerWindow.h"
#include "WorkspaceTray.h"

BOOL CVantorelAppView::PreTranslateMessage(MSG* pMsg)
{
    return m_Routing.PreTranslateMessage(pMsg) ? TRUE : CShellView::PreTranslateMessage(pMsg);
}

LRESULT CVantorelAppView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (m_Routing.OnMessage(message, wParam, lParam, &result))
        return result;
    // Mouse messages sent or posted here (a grip beside a splitter, the full-screen window) are
    // the view's own mouse events: the base class's window procedure has no place for them.
    const QPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    const UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_MOUSEMOVE:
        OnMouseMove(flags, point);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(flags, point);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(flags, point);
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(flags, point);
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUp(flags, point);
        return 0;
    case WM_MOUSEWHEEL:  // the key flags below, the turn above; the point on the screen
        OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), point);
        return 0;
    default:
        return CShellView::WindowProc(message, wParam, lParam);
    }
}

BOOL CVantorelAppView::OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint)
{
    return m_Routing.OnMouseWheel(flags, zDelta) ? TRUE : CShellView::OnMouseWheel(flags, zDelta, screenPoint);
}

BOOL CVantorelAppView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    m_Commands.Run(LOWORD(wParam));
    return TRUE;
}

void CVantorelAppView::BindOwnCommands()
{
    const auto bind = [this](UINT id, CCommandTable::Handler handler) { m_Commands.Bind(this, id, std::move(handler)); };
    bind(ID_SHOW_PROGRAM, [this] { m_pTray->RestoreFromTray(); });
    bind(ID_SHOW_PROGRESS, [this] { m_pTray->ShowProgress(); });
    bind(ID_EXIT_PROGRAM, [this] { m_pClosing->OnExitProgram(); });
    bind(ID_SHOW_BATCH_MANAGER, [this] { m_pBatchWindow->Show(); });
    // Empty handlers: the commands exist, and do nothing.
    for (UINT id : {UINT(IDC_CALC_SIZE_BUTTON), ID_CTRL_B_UNUSED,
                    UINT(IDC_VIDEO_ZOOM_IN_BUTTON), UINT(IDC_VIDEO_ZOOM_OUT_BUTTON)})
        bind(id, [] {});
    m_Menus.BindCommands();
    m_Routing.BindCommands();
    m_Cameras.BindCommands(m_Commands);
    m_Telemetry.BindCommands(m_Commands);
    m_Library.BindCommands();
    m_Layout.BindCommands();
    m_pTools->BindCommands(m_Commands);
}
