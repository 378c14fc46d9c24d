/*
 * Translates Qt key events into Windows key messages. MsgFromKeyEvent takes the main-keyboard
 * virtual key from VirtualKeyFromQtKey, swaps it for the keypad's own where the event says so,
 * then asks ScanCodeFromVirtualKey for the scan code and packs everything into lParam. That order
 * matters, because the scan code depends on the final virtual key. GetKeyState stands apart and
 * reads Qt's current modifiers. Nothing here keeps state between calls.
 */
#include "Keys.h"

#include <QGuiApplication>
#include <QKeyEvent>

UINT VirtualKeyFromQtKey(int key)
{
    // Virtual keys of letters and digits are their ASCII codes, so an offset is enough: Key_C
    // gives 'C', 0x43.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    // Qt reports Shift+Tab as Key_Backtab; Windows knows one Tab key, with Shift read separately.
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Clear: return 0x0C;       // VK_CLEAR: keypad 5 with Num Lock off
    case Qt::Key_Print: return 0x2C;       // VK_SNAPSHOT
    case Qt::Key_Meta: return 0x5B;        // VK_LWIN
    case Qt::Key_Menu: return 0x5D;        // VK_APPS
    case Qt::Key_NumLock: return 0x90;     // VK_NUMLOCK
    case Qt::Key_ScrollLock: return 0x91;  // VK_SCROLL
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    case Qt::Key_Semicolon: return VK_OEM_1;
    case Qt::Key_Slash: return VK_OEM_2;
    case Qt::Key_QuoteLeft: return VK_OEM_3;
    case Qt::Key_BracketLeft: return VK_OEM_4;
    case Qt::Key_Backslash: return VK_OEM_5;
    case Qt::Key_BracketRight: return VK_OEM_6;
    case Qt::Key_Apostrophe: return VK_OEM_7;
    default: return 0;
    }
}

UINT ScanCodeFromVirtualKey(UINT vk, bool keypad)
{
    // Lies just above the scan code byte, so one UINT carries both; MsgFromKeyEvent moves it to
    // bit 24.
    constexpr UINT kExtended = 0x100;
    // Letters and digits in the order of their rows.
    static constexpr unsigned char kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                                   0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // Indexed by digit. Entry 7 is 0x47, the code Home has below, because both are the same keypad
    // key with Num Lock on or off.
    static constexpr unsigned char kNumpad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (vk >= 'A' && vk <= 'Z')
        return kLetters[vk - 'A'];
    // '1' to '9' give 0x02 to 0x0A. '0' sits after 9 on the keyboard, so it has its own case with
    // 0x0B.
    if (vk >= '1' && vk <= '9')
        return 0x02 + (vk - '1');
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return kNumpad[vk - VK_NUMPAD0];
    // F1 to F10 give 0x3B to 0x44. The codes of F11 and F12 do not follow on, so the switch
    // handles them, and F24 likewise after F23's 0x6E.
    if (vk >= VK_F1 && vk <= VK_F1 + 9)
        return 0x3B + (vk - VK_F1);
    if (vk >= VK_F1 + 12 && vk <= VK_F1 + 22)  // F13 to F23
        return 0x64 + (vk - VK_F1 - 12);
    // The cursor block shares its codes with the keypad, which is not extended.
    const UINT cursorBlock = keypad ? 0 : kExtended;
    switch (vk) {
    case '0': return 0x0B;
    case VK_ESCAPE: return 0x01;
    case VK_OEM_MINUS: return 0x0C;
    case VK_OEM_PLUS: return 0x0D;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_OEM_4: return 0x1A;
    case VK_OEM_6: return 0x1B;
    // The reverse of the cursor block: here the keypad's key is the extended one.
    case VK_RETURN: return 0x1C | (keypad ? kExtended : 0);
    case VK_CONTROL: return 0x1D;
    case VK_OEM_1: return 0x27;
    case VK_OEM_7: return 0x28;
    case VK_OEM_3: return 0x29;
    case VK_SHIFT: return 0x2A;
    case VK_OEM_5: return 0x2B;
    case VK_OEM_COMMA: return 0x33;
    case VK_OEM_PERIOD: return 0x34;
    case VK_OEM_2: return 0x35;
    // Shares 0x35 with the main slash key; only the extended flag tells them apart.
    case VK_DIVIDE: return 0x35 | kExtended;
    case VK_MULTIPLY: return 0x37;
    case VK_MENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    // Num Lock and Pause share 0x45, and the flag separates them.
    case 0x90: return 0x45 | kExtended;  // Num Lock
    case VK_PAUSE: return 0x45;
    case 0x91: return 0x46;  // Scroll Lock
    case VK_HOME: return 0x47 | cursorBlock;
    case VK_UP: return 0x48 | cursorBlock;
    case VK_PRIOR: return 0x49 | cursorBlock;
    case VK_SUBTRACT: return 0x4A;
    case VK_LEFT: return 0x4B | cursorBlock;
    case 0x0C: return 0x4C;  // Clear
    case VK_RIGHT: return 0x4D | cursorBlock;
    case VK_ADD: return 0x4E;
    case VK_END: return 0x4F | cursorBlock;
    case VK_DOWN: return 0x50 | cursorBlock;
    case VK_NEXT: return 0x51 | cursorBlock;
    case VK_INSERT: return 0x52 | cursorBlock;
    case VK_DELETE: return 0x53 | cursorBlock;
    case VK_DECIMAL: return 0x53;
    case VK_F1 + 10: return 0x57;  // F11
    case VK_F1 + 11: return 0x58;  // F12
    case VK_F24: return 0x76;
    case 0x2C: return 0x37 | kExtended;  // Print Screen
    case 0x5B: return 0x5B | kExtended;  // Windows key
    case 0x5D: return 0x5D | kExtended;  // Menu key
    default: return 0;
    }
}

MSG MsgFromKeyEvent(const QKeyEvent* e, bool press)
{
    MSG msg;
    const bool alt = e->modifiers().testFlag(Qt::AltModifier);
    msg.message = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    // A key without a virtual key still produces a message, with wParam 0.
    UINT vk = VirtualKeyFromQtKey(e->key());
    // Keypad digits and operators have keys of their own.
    if (e->modifiers().testFlag(Qt::KeypadModifier)) {
        // With Num Lock off, the keypad's 7 arrives as Key_Home and matches none of these
        // branches. It stays VK_HOME, and the keypad argument below keeps its scan code from being
        // marked extended.
        if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9)
            vk = VK_NUMPAD0 + static_cast<UINT>(e->key() - Qt::Key_0);
        else if (e->key() == Qt::Key_Plus)
            vk = VK_ADD;
        else if (e->key() == Qt::Key_Minus)
            vk = VK_SUBTRACT;
        else if (e->key() == Qt::Key_Slash)
            vk = VK_DIVIDE;
        else if (e->key() == Qt::Key_Period)
            vk = VK_DECIMAL;
    }
    msg.wParam = vk;
    const UINT scan = ScanCodeFromVirtualKey(vk, e->modifiers().testFlag(Qt::KeypadModifier));
    // Pressing the Right arrow of the cursor block: scan 0x14D gives 0x004D0001 here and
    // 0x014D0001 with bit 24. Its release gives 0xC14D0001.
    uint32_t lp = 1 | ((scan & 0xFF) << 16);
    if (scan & 0x100)
        lp |= 1u << 24;
    if (alt)
        lp |= 1u << 29;
    if (e->isAutoRepeat())
        lp |= 1u << 30;
    if (!press)
        lp |= (1u << 30) | (1u << 31);
    // Going through int32_t makes bit 31 the sign, so a release stays negative when LPARAM is
    // wider than 32 bits.
    msg.lParam = static_cast<LPARAM>(static_cast<int32_t>(lp));
    return msg;
}

short GetKeyState(UINT vk)
{
    // The state as of the input event being handled, as Windows keeps it per message; asking
    // the window system (queryKeyboardModifiers) costs a round trip to the X server per call.
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    bool down = false;
    switch (vk) {
    case VK_SHIFT: down = mods.testFlag(Qt::ShiftModifier); break;
    case VK_CONTROL: down = mods.testFlag(Qt::ControlModifier); break;
    case VK_MENU: down = mods.testFlag(Qt::AltModifier); break;
    default: break;
    }
    // -128 is 0xFF80: it passes both a test for a negative value and one of the 0x8000 bit. The
    // lowest bit, the toggle state in Windows, stays 0. Keys other than the three above report 0.
    return down ? static_cast<short>(-128) : 0;
}
