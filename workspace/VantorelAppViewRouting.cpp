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
    return m_Routing.OnMessage(message, wParam, lParam, &result) ? result : CShellView::WindowProc(message, wParam, lParam);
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
