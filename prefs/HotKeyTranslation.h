#pragma once
// Key strokes as hot-key lookup sees them: a virtual key and a modifier word.
#include "platform/win/WinDefs.h"

class QKeyEvent;

// The modifier word of a key message. Ctrl and Shift are given (the live keyboard state when a
// message is translated); Alt is the context code (lParam bit 29); the extended flag is bit 6
// of the scan code (lParam bit 22), which the standard keyboard sets for F6 to F12, Num Lock,
// Scroll Lock, Pause, the keypad but for * / and Enter, the cursor block and the Windows and
// Menu keys, and never for letters, digits, Tab, Space, Enter, Esc, Backspace or F1 to F5.
WORD HotKeyModifierFromMessage(const MSG& msg, bool ctrlDown, bool shiftDown);

struct HotKeyStroke {
    WORD wVirtualKeyCode = 0;
    WORD wModifier = 0;
};

// The virtual key and modifier word of a Qt key press, Ctrl and Shift taken from the event.
HotKeyStroke HotKeyStrokeFromKeyEvent(const QKeyEvent* e);

// The virtual key and modifier word of a key message with Ctrl and Shift from GetKeyState:
// what the key translation looks up, and what the key capture stores.
HotKeyStroke HotKeyStrokeFromMessage(const MSG& msg);
