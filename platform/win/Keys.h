#pragma once
// Key strokes as virtual keys and key messages.
#include "platform/win/WinDefs.h"

class QKeyEvent;

// The virtual key of a Qt key code, 0 when there is none.
UINT VirtualKeyFromQtKey(int qtKey);
// WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN / WM_SYSKEYUP with Alt) for a Qt key event; wParam is
// the virtual key, lParam the repeat count with bit 30 for a repeat. hwnd is left empty.
MSG MsgFromKeyEvent(const QKeyEvent* e, bool press);
// GetKeyState for VK_SHIFT, VK_CONTROL and VK_MENU: negative while the key is down.
short GetKeyState(UINT vk);
