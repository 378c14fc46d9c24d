/*
 * Turns mouse input on a picture window into messages for other windows. A context menu request
 * builds a popup that reports back to this window, and the command picked there is translated into
 * the main window's own command and posted to it. A double click goes to the parent instead, sent
 * directly.
 */
#include "SkinStaticVideoWindow.h"

#include "ViewMenus.h"
#include "app/FrameCommands.h"
#include "app/ViewMenuCommands.h"
#include "platform/win/Menu.h"

LRESULT CSkinStaticVideoWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The view hands on a press over this window's place, which a hidden window never gets.
    if (message == WM_CONTEXTMENU) {
        OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    }
    return CSkinStatic::WindowProc(message, wParam, lParam);
}

void CSkinStaticVideoWindow::OnContextMenu(CWnd*, QPoint screenPoint)
{
    const std::unique_ptr<QMenu> menu = CViewMenus::BuildVideoWindowMenu(isVisible());
    TrackPopupMenu(menu.get(), screenPoint, this);
}

BOOL CSkinStaticVideoWindow::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Null when the top-level widget is no CWnd; a command from the menu is then dropped, yet
    // still reported as handled.
    CWnd* main = qobject_cast<CWnd*>(window());
    UINT command = 0;
    switch (LOWORD(wParam)) {
    case ID_VIDEO_SELECT_STREAMS: command = ID_STREAM_SELECTION; break;
    case ID_VIDEO_STOP: command = ID_STOP; break;
    case ID_VIDEO_PLAY: command = ID_PLAY; break;
    case ID_VIDEO_PAUSE: command = ID_PAUSE; break;
    case ID_VIDEO_OPEN_MEDIA_FILE: command = ID_LIBRARY_OPEN_MEDIA_FILE; break;
    case ID_VIDEO_EXIT:
        if (main)
            main->PostMessage(WM_CLOSE, 0, 0);
        return TRUE;
    default:
        return CSkinStatic::OnCommand(wParam, lParam);
    }
    if (main)
        main->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return TRUE;
}

void CSkinStaticVideoWindow::OnLButtonDblClk(UINT flags, QPoint point)
{
    CWnd* parent = qobject_cast<CWnd*>(parentWidget());
    if (!parent) {
        CSkinStatic::OnLButtonDblClk(flags, point);
        return;
    }
    const QPoint at = mapTo(parent, point);
    // The casts keep the low 16 bits, so a negative coordinate survives the packing: -5 travels as
    // 65531 and sign-extends back to -5.
    parent->SendMessage(WM_LBUTTONDBLCLK, flags, MAKELPARAM(uint16_t(at.x()), uint16_t(at.y())));
}
