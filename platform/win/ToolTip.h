#pragma once
// Tooltips: one tool per control, shown by Qt when the mouse rests on it.
#include <QPointer>
#include <QString>

#include "platform/win/WinDefs.h"

class CWnd;

class CToolTipCtrl {
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    bool IsCreated() const { return m_created; }
    BOOL AddTool(CWnd* tool, const QString& text);
    void UpdateTipText(const QString& text, CWnd* tool);
    void Activate(BOOL active);
    // How long the mouse rests on the tool before the tip shows (TTDT_AUTOMATIC); Qt's own
    // delay until set.
    void SetDelayTime(int milliseconds);
    bool IsActive() const { return m_active; }
    QString GetText() const { return m_text; }
    // Qt follows the mouse itself; relayed messages only keep the last one for callers.
    void RelayEvent(const MSG* msg);
    // A control's mouse message as RelayEvent takes it (time 0, the point from lParam);
    // nothing before Create.
    void RelayMouse(HWND hwnd, UINT message, UINT flags, QPoint point);
    const MSG& LastRelayed() const { return m_last; }

private:
    void Apply();

    bool m_created = false;
    bool m_active = false;
    QPointer<CWnd> m_pTool;
    QString m_text;
    int m_nDelay = -1;  // -1: Qt's own
    MSG m_last;
};
