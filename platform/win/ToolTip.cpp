/*
 * Holds the text, delay and active flag of a tip and puts them on one tool window as its Qt
 * tooltip. Create has to succeed before AddTool; the other setters may come earlier, since they
 * store their value and Apply waits for a tool. The tip starts inactive, so its text shows after
 * Activate(TRUE).
 */
#include "ToolTip.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

#include "Wnd.h"

namespace {

// The application's style with the tool's own wake-up delay; Qt asks the widget's style.
class TipDelayStyle final : public QProxyStyle {
public:
    // QProxyStyle owns its base style, so it gets a fresh one of the same name instead of the
    // application's own object.
    explicit TipDelayStyle(int milliseconds)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), m_nDelay(milliseconds)
    {
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        return hint == SH_ToolTip_WakeUpDelay ? m_nDelay : QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    int m_nDelay;
};

}  // namespace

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
    // A null tool stands for the current one.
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

void CToolTipCtrl::SetDelayTime(int milliseconds)
{
    m_nDelay = milliseconds;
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
    if (!m_pTool)
        return;
    // An empty text makes Qt show no tip, while m_text keeps the wording for the next Activate.
    m_pTool->setToolTip(m_active ? m_text : QString());
    // The comparison keeps repeated calls from setting a new style each time.
    if (m_nDelay >= 0 && m_pTool->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, m_pTool) != m_nDelay) {
        auto* style = new TipDelayStyle(m_nDelay);
        style->setParent(m_pTool);  // goes with the tool
        m_pTool->setStyle(style);
    }
}
