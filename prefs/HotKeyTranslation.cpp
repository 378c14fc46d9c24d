/*
 * Turns key messages and Qt key events into one form, a virtual key plus a modifier word, so that
 * captured and looked-up keys can be compared.
 */
#include "HotKeyTranslation.h"

#include <QKeyEvent>

#include "platform/win/Keys.h"
#include "prefs/HotKeyItem.h"

WORD HotKeyModifierFromMessage(const MSG& msg, bool ctrlDown, bool shiftDown)
{
    const auto lParam = static_cast<uint32_t>(msg.lParam);
    WORD modifier = 0;
    if (ctrlDown)
        modifier |= HOTKEYF_CONTROL;
    if (shiftDown)
        modifier |= HOTKEYF_SHIFT;
    if (lParam & (1u << 29))
        modifier |= HOTKEYF_ALT;
    // The scan code fills bits 16 to 23, so its bit 6 is bit 22: Alt+F6, scan code 0x40, gives 4 +
    // 8 = 12.
    if (lParam & (1u << 22))
        modifier |= HOTKEYF_EXT;
    return modifier;
}

HotKeyStroke HotKeyStrokeFromKeyEvent(const QKeyEvent* e)
{
    const MSG msg = MsgFromKeyEvent(e, true);
    const Qt::KeyboardModifiers mods = e->modifiers();
    return {static_cast<WORD>(msg.wParam),
            HotKeyModifierFromMessage(msg, mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::ShiftModifier))};
}

HotKeyStroke HotKeyStrokeFromMessage(const MSG& msg)
{
    return {static_cast<WORD>(msg.wParam),
            HotKeyModifierFromMessage(msg, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0)};
}
