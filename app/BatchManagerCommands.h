#pragma once
// The batch manager's commands: each declared once, with its menu item and its line on the
// hot-key page. Here rather than in batch/ because the default hot keys (prefs) read them too.
#include <span>

#include "FrameCommands.h"
#include "platform/win/WinDefs.h"

constexpr UINT ID_BM_LOAD = 32848;
constexpr UINT ID_BM_SAVE = 33054;
constexpr UINT ID_BM_SAVE_AS = 33213;
constexpr UINT ID_BM_OPEN_IN_EDITOR = 32905;
constexpr UINT ID_BM_HIDE = 32850;
constexpr UINT ID_BM_ADD = 32859;
constexpr UINT ID_BM_UPDATE = 32873;
constexpr UINT ID_BM_EDIT = 32922;
constexpr UINT ID_BM_DELETE = 32857;
constexpr UINT ID_BM_DELETE_SELECTED_FRAGMENT = 32855;  // a hot key only: no menu item, no handler
constexpr UINT ID_BM_OUT_FOLDER = 32926;
constexpr UINT ID_BM_DISABLE_AUDIO = 33162;
constexpr UINT ID_BM_DISABLE_VIDEO = 33163;
constexpr UINT ID_BM_START = 32854;
constexpr UINT ID_BM_START_SELECTED = 33000;
constexpr UINT ID_BM_PREFERENCES = 33052;
constexpr UINT ID_BM_SHOW_LOG = 32867;
constexpr UINT ID_BM_WRITE_LOG = 32868;
constexpr UINT ID_BM_SAVE_LOG = 32866;
constexpr UINT ID_BM_CLEAR_LOG = 32865;

// The batch manager's menu bar pop-ups.
enum class BatchMenu : uint8_t { None, File, Edit, Log };

struct BatchCommandRow {
    UINT id = 0;
    // The menu item: its pop-up (None: a hot key only), its language key and its English text
    // (the key text after a tab is the menu's own and stays as written).
    BatchMenu menu = BatchMenu::None;
    const char* textKey = nullptr;
    const char* text = nullptr;
    // The hot-key page's line: its place (0: none), group, default key, and the action's string
    // resource with its language key and English text.
    int hotKeyOrder = 0;
    HotKeyGroup hotKeyGroup = HotKeyGroup::None;
    KeyChord hotKey {};
    UINT actionId = 0;
    const char* actionKey = nullptr;
    const char* actionText = nullptr;
};

// Every command of the batch manager; the menu items in menu order.
std::span<const BatchCommandRow> BatchCommandRows();
