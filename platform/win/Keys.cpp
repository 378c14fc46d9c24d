#include "Keys.h"

#include <QGuiApplication>
#include <QKeyEvent>

UINT VirtualKeyFromQtKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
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

MSG MsgFromKeyEvent(const QKeyEvent* e, bool press)
{
    MSG msg;
    const bool alt = e->modifiers().testFlag(Qt::AltModifier);
    msg.message = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    UINT vk = VirtualKeyFromQtKey(e->key());
    // Keypad digits and operators have keys of their own.
    if (e->modifiers().testFlag(Qt::KeypadModifier)) {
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
    uint32_t lp = 1;
    if (e->isAutoRepeat())
        lp |= 1u << 30;
    if (!press)
        lp |= (1u << 30) | (1u << 31);
    msg.lParam = static_cast<LPARAM>(static_cast<int32_t>(lp));
    return msg;
}

short GetKeyState(UINT vk)
{
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    bool down = false;
    switch (vk) {
    case VK_SHIFT: down = mods.testFlag(Qt::ShiftModifier); break;
    case VK_CONTROL: down = mods.testFlag(Qt::ControlModifier); break;
    case VK_MENU: down = mods.testFlag(Qt::AltModifier); break;
    default: break;
    }
    return down ? static_cast<short>(-128) : 0;
}
