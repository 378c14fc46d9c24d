// Qt key presses as hot-key lookup sees them, and the commands they give with the defaults.
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "app/BatchManagerCommands.h"
#include "app/FrameCommands.h"
#include "prefs/CommonPreferencesDialog.h"
#include "platform/win/Keys.h"
#include "prefs/HotKeyTranslation.h"

namespace {

// Feeds made-up Qt key presses through the translation to hot-key strokes and checks the steps
// apart and together. One test covers the virtual key and modifier word of a press, one the
// Windows-style message built from it, and one the modifier word read from a message made by hand.
// The last two pass a translated stroke to FindHotKeyCommand of a freshly built dialog, so they
// join the translation to the default key lists. The tests share only the small helpers here and
// no state, so their order does not matter.
struct StrokeRow {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    WORD vk;
    // Sum of 1 for Shift, 2 for Ctrl, 4 for Alt and 8 for the scan-code flag.
    WORD mod;
};

HotKeyStroke Stroke(int key, Qt::KeyboardModifiers mods)
{
    // This constructor leaves the native scan code at 0, so the translation has to work from the
    // Qt key and modifiers alone.
    const QKeyEvent e(QEvent::KeyPress, key, mods);
    return HotKeyStrokeFromKeyEvent(&e);
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
// Qt uses the same key value for a keypad digit and one in the main row; only this modifier
// separates them. Key_6 with it must become 102, while Key_5 without it stays 53.
constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;

} // namespace

TEST(KeyTranslation, QtKeysToVirtualKeysAndModifiers)
{
    // The flag 8 is bit 6 of the scan code, so it follows the hardware code and not the kind of
    // key. F5 has scan code 0x3F, where bit 6 is clear, and gives 0; F7 has 0x41 and gives 8.
    // Other modifiers add to it: Ctrl+Right is 2 + 8 = 10 and Alt+Right is 4 + 8 = 12.
    const std::vector<StrokeRow> rows = {
        // Letters, digits and the keys that never carry the scan-code flag.
        {"A", Qt::Key_A, kNone, 65, 0},
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, 79, 2},
        {"Shift+T", Qt::Key_T, Qt::ShiftModifier, 84, 1},
        {"Alt+S", Qt::Key_S, Qt::AltModifier, 83, 4},
        {"Ctrl+Shift+Alt+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 90, 7},
        {"5", Qt::Key_5, kNone, 53, 0},
        {"Space", Qt::Key_Space, kNone, 32, 0},
        {"Tab", Qt::Key_Tab, kNone, 9, 0},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 9, 1},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 9, 2},
        {"Enter", Qt::Key_Return, kNone, 13, 0},
        {"Esc", Qt::Key_Escape, kNone, 27, 0},
        {"Backspace", Qt::Key_Backspace, kNone, 8, 0},
        // F-keys: the flag from F6 on.
        {"F1", Qt::Key_F1, kNone, 112, 0},
        {"F5", Qt::Key_F5, kNone, 116, 0},
        {"F6", Qt::Key_F6, kNone, 117, 8},
        {"F7", Qt::Key_F7, kNone, 118, 8},
        {"F10", Qt::Key_F10, kNone, 121, 8},
        {"F11", Qt::Key_F11, kNone, 122, 8},
        {"F12", Qt::Key_F12, kNone, 123, 8},
        // The cursor block.
        {"Right", Qt::Key_Right, kNone, 39, 8},
        {"Left", Qt::Key_Left, kNone, 37, 8},
        {"Up", Qt::Key_Up, kNone, 38, 8},
        {"Down", Qt::Key_Down, kNone, 40, 8},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 39, 10},
        {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, 37, 9},
        {"Alt+Right", Qt::Key_Right, Qt::AltModifier, 39, 12},
        {"Home", Qt::Key_Home, kNone, 36, 8},
        {"End", Qt::Key_End, kNone, 35, 8},
        {"Page Up", Qt::Key_PageUp, kNone, 33, 8},
        {"Page Down", Qt::Key_PageDown, kNone, 34, 8},
        {"Insert", Qt::Key_Insert, kNone, 45, 8},
        {"Delete", Qt::Key_Delete, kNone, 46, 8},
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, 46, 9},
        // The keypad: digits and its cursor keys with the flag, * / and Enter without.
        {"keypad 6", Qt::Key_6, kKeypad, 102, 8},
        {"keypad 0", Qt::Key_0, kKeypad, 96, 8},
        {"keypad 6, Num Lock off", Qt::Key_Right, kKeypad, 39, 8},
        {"keypad 5, Num Lock off", Qt::Key_Clear, kKeypad, 12, 8},
        {"keypad +", Qt::Key_Plus, kKeypad, 107, 8},
        {"Ctrl+keypad +", Qt::Key_Plus, Qt::ControlModifier | kKeypad, 107, 10},
        {"keypad -", Qt::Key_Minus, kKeypad, 109, 8},
        {"keypad .", Qt::Key_Period, kKeypad, 110, 8},
        {"keypad *", Qt::Key_Asterisk, kKeypad, 106, 0},
        {"keypad /", Qt::Key_Slash, kKeypad, 111, 0},
        {"keypad Enter", Qt::Key_Enter, kKeypad, 13, 0},
        // Lock and system keys.
        {"Num Lock", Qt::Key_NumLock, kNone, 144, 8},
        {"Scroll Lock", Qt::Key_ScrollLock, kNone, 145, 8},
        {"Pause", Qt::Key_Pause, kNone, 19, 8},
        {"Menu", Qt::Key_Menu, kNone, 93, 8},
        {"Caps Lock", Qt::Key_CapsLock, kNone, 20, 0},
        // A press of Alt itself comes with the state from before it; Qt adds Alt, and Alt alone
        // is looked up like any key.
        {"Alt alone", Qt::Key_Alt, kNone, 18, 4},
    };
    for (const StrokeRow& r : rows) {
        const HotKeyStroke s = Stroke(r.key, r.mods);
        EXPECT_EQ(s.wVirtualKeyCode, r.vk) << r.what;
        EXPECT_EQ(s.wModifier, r.mod) << r.what;
    }
}

TEST(KeyTranslation, KeyMessagesCarryScanCodeExtendedBitAndContextCode)
{
    struct Row {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        UINT message;
        uint32_t scan;
        bool extended;
    };
    // The cursor key Right and keypad 6 without Num Lock share virtual key and scan code 0x4D and
    // differ only in the extended bit. The two Enter keys differ in the same way with 0x1C. Alt
    // turns the message into WM_SYSKEYDOWN.
    const std::vector<Row> rows = {
        {"A", Qt::Key_A, kNone, WM_KEYDOWN, 0x1E, false},
        {"F5", Qt::Key_F5, kNone, WM_KEYDOWN, 0x3F, false},
        {"F7", Qt::Key_F7, kNone, WM_KEYDOWN, 0x41, false},
        {"F12", Qt::Key_F12, kNone, WM_KEYDOWN, 0x58, false},
        {"Right", Qt::Key_Right, kNone, WM_KEYDOWN, 0x4D, true},
        {"keypad 6, Num Lock off", Qt::Key_Right, kKeypad, WM_KEYDOWN, 0x4D, false},
        {"keypad +", Qt::Key_Plus, kKeypad, WM_KEYDOWN, 0x4E, false},
        {"keypad /", Qt::Key_Slash, kKeypad, WM_KEYDOWN, 0x35, true},
        {"keypad Enter", Qt::Key_Enter, kKeypad, WM_KEYDOWN, 0x1C, true},
        {"Enter", Qt::Key_Return, kNone, WM_KEYDOWN, 0x1C, false},
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier, WM_SYSKEYDOWN, 0x4B, true},
    };
    for (const Row& r : rows) {
        const QKeyEvent e(QEvent::KeyPress, r.key, r.mods);
        const MSG msg = MsgFromKeyEvent(&e, true);
        // The fields tested below lie in the low 32 bits; an unsigned copy keeps the shifts free
        // of sign extension.
        const auto lParam = static_cast<uint32_t>(msg.lParam);
        EXPECT_EQ(msg.message, r.message) << r.what;
        EXPECT_EQ((lParam >> 16) & 0xFF, r.scan) << r.what;
        EXPECT_EQ((lParam >> 24) & 1, r.extended ? 1u : 0u) << r.what;
        // Bit 29 is the context code, set while Alt is down. For Alt+Left the fields checked here
        // combine to 0x214B0001: bit 29, extended bit 24, scan code 0x4B in bits 16 to 23 and a
        // repeat count of 1.
        EXPECT_EQ((lParam >> 29) & 1, r.mods.testFlag(Qt::AltModifier) ? 1u : 0u) << r.what;
        EXPECT_EQ(lParam & 0xFFFF, 1u) << r.what;
    }
}

TEST(KeyTranslation, ModifierWordReadsContextCodeAndScanBitSix)
{
    MSG msg;
    msg.message = WM_KEYDOWN;
    // Message and virtual key stay the same for the three calls below, so the differing results
    // come from lParam and the two flags.
    msg.wParam = 39;
    // Bit 24, the system's extended-key bit, plays no part; bit 22 does.
    msg.lParam = static_cast<LPARAM>((1u << 24) | (0x4Du << 16) | 1u);
    // 0x4D is 0100 1101 in binary. Its bit 6 lands on bit 22 of lParam and gives 8.
    EXPECT_EQ(HotKeyModifierFromMessage(msg, false, false), 8);
    msg.lParam = static_cast<LPARAM>((1u << 24) | (0x1Cu << 16) | 1u);  // keypad Enter
    // 0x1C is 0001 1100, with bit 6 clear, so the word is 0 although the extended bit is set.
    EXPECT_EQ(HotKeyModifierFromMessage(msg, false, false), 0);
    msg.lParam = static_cast<LPARAM>((1u << 29) | (0x1Fu << 16) | 1u);
    // Both flags are set, for 1 + 2, and bit 29 adds 4. Scan code 0x1F has bit 6 clear, so the 8
    // is missing. Alt counts here although the message is still WM_KEYDOWN: it is read from the
    // context code.
    EXPECT_EQ(HotKeyModifierFromMessage(msg, true, true), 7);
}

TEST(KeyTranslation, DefaultMainWindowKeysGiveTheirCommands)
{
    struct Row {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        // 0 means that no command is expected.
        WORD command;
    };
    // The bound rows cover 34 different commands, the same number the profile file test expects,
    // so a new default action changes both places. Lookup is by exact modifier word, which is why
    // Shift+S finds nothing, but the zoom keys also answer with other modifiers held:
    // Shift+Alt+keypad - arrives as (109, 13) and still zooms out. Keypad 6 gives Right's command
    // only without Num Lock, because with it the key is 102 and not 39.
    const std::vector<Row> rows = {
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, ID_OPEN_MEDIA_FILE},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, ID_SAVE_MEDIA_FILE_AS},
        {"Space", Qt::Key_Space, kNone, ID_PLAY},
        {"N", Qt::Key_N, kNone, ID_ADD_BEGIN_MARKER},
        {"M", Qt::Key_M, kNone, ID_ADD_END_MARKER},
        {"Delete", Qt::Key_Delete, kNone, ID_REMOVE_MARKERS},
        {"S", Qt::Key_S, kNone, ID_KEEP_SELECTED_FRAGMENT},
        {"D", Qt::Key_D, kNone, ID_CUT_OUT_SELECTED_FRAGMENT},
        {"F", Qt::Key_F, kNone, ID_CUT_OUT_PREVIOUS_FRAGMENT},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, ID_CLEAR_ALL_MARKERS},
        {"I", Qt::Key_I, kNone, ID_INVERT_FRAGMENTS},
        {"Ctrl+T", Qt::Key_T, Qt::ControlModifier, ID_START_TRIMMING},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, ID_EDIT_UNDO},
        {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier, ID_EDIT_REDO},
        {"Alt+Right", Qt::Key_Right, Qt::AltModifier, ID_MOVE_ZOOM_AREA_RIGHT},
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier, ID_MOVE_ZOOM_AREA_LEFT},
        {"keypad +", Qt::Key_Plus, kKeypad, ID_ZOOM_IN},
        {"Ctrl+keypad +", Qt::Key_Plus, Qt::ControlModifier | kKeypad, ID_ZOOM_IN},
        {"Shift+Alt+keypad -", Qt::Key_Minus, Qt::ShiftModifier | Qt::AltModifier | kKeypad, ID_ZOOM_OUT},
        {"keypad /", Qt::Key_Slash, kKeypad, ID_MAXIMIZE_ZOOM},
        {"keypad *", Qt::Key_Asterisk, kKeypad, ID_RESET_ZOOM},
        {"Right", Qt::Key_Right, kNone, ID_NEXT_KFRAME},
        {"keypad 6, Num Lock off", Qt::Key_Right, kKeypad, ID_NEXT_KFRAME},
        {"Left", Qt::Key_Left, kNone, ID_PREV_KFRAME},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, ID_NEXT_FRAME},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, ID_PREV_FRAME},
        {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, ID_JUMP_2MIN_FORWARD},
        {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, ID_JUMP_2MIN_BACKWARD},
        {"Page Up", Qt::Key_PageUp, kNone, ID_JUMP_TWENTIETH_FORWARD},
        {"Page Down", Qt::Key_PageDown, kNone, ID_JUMP_TWENTIETH_BACKWARD},
        {"End", Qt::Key_End, kNone, ID_JUMP_TO_END},
        {"Home", Qt::Key_Home, kNone, ID_JUMP_TO_START},
        {"Tab", Qt::Key_Tab, kNone, ID_SELECT_NEXT_MARKER},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, ID_SELECT_PREV_MARKER},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, ID_SELECT_SLIDER_CURSOR},
        {"Ctrl+P", Qt::Key_P, Qt::ControlModifier, ID_PREFERENCES},
        // Keys the defaults do not bind, and bound keys with other modifiers.
        {"F7", Qt::Key_F7, kNone, 0},
        {"Shift+S", Qt::Key_S, Qt::ShiftModifier, 0},
        {"Ctrl+Alt+Right", Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier, 0},
        {"Ctrl+Shift+O", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {"keypad 6", Qt::Key_6, kKeypad, 0},
        {"keypad Enter", Qt::Key_Enter, kKeypad, 0},
    };
    // No file is loaded, so the lookups run against the built-in default profile.
    CPreferencesDialog prefs(nullptr);
    for (const Row& r : rows) {
        const HotKeyStroke s = Stroke(r.key, r.mods);
        EXPECT_EQ(prefs.FindHotKeyCommand(s.wVirtualKeyCode, s.wModifier), r.command) << r.what;
    }
}

TEST(KeyTranslation, DefaultBatchManagerKeysGiveTheirCommands)
{
    // Delete and Shift+Delete arrive as (46, 8) and (46, 9) and must reach different commands, as
    // must Ctrl+T and Shift+T. Space plays in the main window but is unbound here, so the two
    // windows do not share a key list.
    const std::vector<std::tuple<int, Qt::KeyboardModifiers, WORD>> rows = {
        {Qt::Key_O, Qt::ControlModifier, ID_BM_LOAD},
        {Qt::Key_S, Qt::ControlModifier, ID_BM_SAVE},
        {Qt::Key_A, kNone, ID_BM_ADD},
        {Qt::Key_U, kNone, ID_BM_UPDATE},
        {Qt::Key_Delete, kNone, ID_BM_DELETE},
        {Qt::Key_Delete, Qt::ShiftModifier, ID_BM_DELETE_SELECTED_FRAGMENT},
        {Qt::Key_T, Qt::ControlModifier, ID_BM_START},
        {Qt::Key_T, Qt::ShiftModifier, ID_BM_START_SELECTED},
        {Qt::Key_Space, kNone, 0},
    };
    CPreferencesBatchManagerDialog prefs(nullptr);
    for (const auto& [key, mods, command] : rows) {
        const HotKeyStroke s = Stroke(key, mods);
        // Failures print the numeric Qt key, since these rows carry no label; the modifiers are
        // not shown.
        EXPECT_EQ(prefs.FindHotKeyCommand(s.wVirtualKeyCode, s.wModifier), command) << key;
    }
    // "Save Batch List As..." has no key: virtual key 0 never matches.
    EXPECT_EQ(prefs.FindHotKeyCommand(0, 0), 0);
}
