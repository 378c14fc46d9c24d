#include "ToolTip.h"

#include "Wnd.h"

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD)
{
    if (!parent || !IsWindow(parent->GetSafeHwnd()))
        return FALSE;
    m_created = true;
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, const QString& text)
{
    if (!m_created || !tool)
        return FALSE;
    m_pTool = tool;
    m_text = text;
    Apply();
    return TRUE;
}

void CToolTipCtrl::UpdateTipText(const QString& text, CWnd* tool)
{
    if (tool && tool != m_pTool)
        return;
    m_text = text;
    Apply();
}

void CToolTipCtrl::Activate(BOOL active)
{
    m_active = active != FALSE;
    Apply();
}

void CToolTipCtrl::RelayEvent(const MSG* msg)
{
    if (msg)
        m_last = *msg;
}

void CToolTipCtrl::RelayMouse(HWND hwnd, UINT message, UINT flags, QPoint point)
{
    if (!m_created)
        return;
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = flags;
    msg.lParam = PointToLParam(point);
    msg.pt = point;
    RelayEvent(&msg);
}

void CToolTipCtrl::Apply()
{
    if (m_pTool)
        m_pTool->setToolTip(m_active ? m_text : QString());
}
