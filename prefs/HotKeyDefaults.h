#pragma once
// The built-in hot keys of the main window and of the batch manager, the action names, and
// the display text of a key.
#include <QString>
#include <span>
#include <vector>

#include "prefs/HotKeyItem.h"

// One row of a default table.
struct HotKeyDefaultRow {
    const char16_t* pszGroupKey;    // language key of the group ("spl_edit")
    const char16_t* pszGroupText;   // its English text
    UINT nActionId;                 // string resource of the action's name
    WORD wVirtualKeyCode;
    WORD wModifier;
    WORD wCommand;
    std::vector<WORD> vecMenuCommands;
    std::vector<UINT> vecButtons;   // workspace tool-button ids
};

enum class HotKeyTable { MainWindow, BatchManager };

// The rows of a window's default table, in table order.
std::span<const HotKeyDefaultRow> GetHotKeyDefaultRows(HotKeyTable table);
// The items of the table with their names in the current language.
std::vector<tagHOTKEYITEM> BuildDefaultHotKeys(HotKeyTable table);

// The program's string resource with that id; empty when there is none.
QString LoadResString(UINT id);
// The display name of an action id: for the actions of the default tables the language
// lookup of the action's key with the string resource as the English default, else the string
// resource.
QString GetActionName(UINT actionId);
// The name of the default profile in the current language.
QString GetDefaultProfileName();

// "Ctrl + Shift + Alt + key" in the current language; empty for no key and for Cancel and Pause.
QString GetKeyName(WORD virtualKey, WORD modifier);

// String resources the hot-key code names.
constexpr UINT IDS_CLEAR_OLD_HOTKEY = 136;
constexpr UINT IDS_HOTKEY_ATTACHED_TO = 172;
constexpr UINT IDS_DEFAULT_PROFILE = 176;
constexpr UINT IDS_PROFILE_NAME_EXISTS = 177;
constexpr UINT IDS_CANT_DELETE_DEFAULT_PROFILE = 178;
constexpr UINT IDS_PROFILE_WILL_BE_DELETED = 179;
constexpr UINT IDS_DELETE_PROFILE = 180;
constexpr UINT IDS_CHANGE_DEFAULT_PROFILE = 181;
