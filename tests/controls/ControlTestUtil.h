/*
 * Builds mouse and leave events and delivers them straight to a widget, so its handler has run
 * when the call returns and no real cursor is involved. Points are in the widget's own
 * coordinates. The recording window keeps messages in order of arrival, for a test to filter by
 * number or to clear between steps.
 */
#pragma once
// Mouse input and message recording for the control tests.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <vector>

#include "platform/win/Wnd.h"

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pt, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void Move(QWidget* w, QPoint pt, Qt::MouseButtons buttons = Qt::NoButton)
{
    SendMouse(w, QEvent::MouseMove, pt, Qt::NoButton, buttons);
}
inline void Press(QWidget* w, QPoint pt, Qt::MouseButton b = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonPress, pt, b, b);
}
inline void Release(QWidget* w, QPoint pt, Qt::MouseButton b = Qt::LeftButton)
{
    // Qt no longer lists the released button among those held, unlike on a press.
    SendMouse(w, QEvent::MouseButtonRelease, pt, b, Qt::NoButton);
}
inline void DoubleClick(QWidget* w, QPoint pt)
{
    SendMouse(w, QEvent::MouseButtonDblClick, pt, Qt::LeftButton, Qt::LeftButton);
}
inline void Leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

struct Msg {
    UINT message;
    WPARAM wParam;
    // Kept as a bare number: a pointer carried here may be dead when a test reads it.
    LPARAM lParam;
};

// A parent window that records what reaches it.
class RecordingWnd : public CWnd {
public:
    using CWnd::CWnd;
    std::vector<Msg> messages;

    std::vector<Msg> Of(UINT message) const
    {
        std::vector<Msg> out;
        for (const Msg& m : messages)
            if (m.message == message)
                out.push_back(m);
        return out;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_ENABLE && message != WM_SETTEXT && message != WM_CREATE)
            messages.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
