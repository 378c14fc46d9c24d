#pragma once
// Key strokes as virtual keys and key messages.
#include "platform/win/WinDefs.h"

class QKeyEvent;

// The virtual key of a Qt key code, 0 when there is none.
UINT VirtualKeyFromQtKey(int qtKey);
// The key's scan code on the standard PC keyboard (set 1, the low byte of lParam's bits 16 to
// 23) with 0x100 added for the keys Windows marks extended; 0 for keys without one. keypad
// tells the numeric keypad's keys from their twins (its Enter, and its arrows with Num Lock off).
UINT ScanCodeFromVirtualKey(UINT vk, bool keypad);
// WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN / WM_SYSKEYUP with Alt) for a Qt key event; wParam is
// the virtual key, lParam as Windows builds it: repeat count 1, the scan code in bits 16 to
// 23, bit 24 for an extended key, bit 29 while Alt is held, bit 30 for a repeat or a release,
// bit 31 for a release. hwnd is left empty.
MSG MsgFromKeyEvent(const QKeyEvent* e, bool press);
// GetKeyState for VK_SHIFT, VK_CONTROL and VK_MENU: negative while the key is down, as of the
// input event being handled.
short GetKeyState(UINT vk);
