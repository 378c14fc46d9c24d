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

// String resources of the actions' names in the default tables.
constexpr UINT IDS_HK_LOAD_TASK_LIST = 129;
constexpr UINT IDS_HK_SAVE_TASK_LIST_AS = 130;
constexpr UINT IDS_HK_OPEN_MEDIA_FILE = 133;
constexpr UINT IDS_HK_SAVE_MEDIA_FILE_AS = 134;
constexpr UINT IDS_HK_PLAY_PAUSE = 135;
constexpr UINT IDS_HK_ADD_BEGIN_MARKER = 137;
constexpr UINT IDS_HK_REMOVE_MARKERS = 138;
constexpr UINT IDS_HK_KEEP_FRAGMENT = 139;
constexpr UINT IDS_HK_CUT_OUT_FRAGMENT = 140;
constexpr UINT IDS_HK_CLEAR_ALL_MARKERS = 141;
constexpr UINT IDS_HK_INVERT_FRAGMENTS = 142;
constexpr UINT IDS_HK_START_TRIMMING = 144;
constexpr UINT IDS_HK_MOVE_ZOOM_AREA_RIGHT = 145;
constexpr UINT IDS_HK_MOVE_ZOOM_AREA_LEFT = 146;
constexpr UINT IDS_HK_ZOOM_IN = 147;
constexpr UINT IDS_HK_ZOOM_OUT = 148;
constexpr UINT IDS_HK_MAXIMIZE_ZOOM = 149;
constexpr UINT IDS_HK_RESET_ZOOM = 150;
constexpr UINT IDS_HK_NEXT_KFRAME = 151;
constexpr UINT IDS_HK_PREV_KFRAME = 152;
constexpr UINT IDS_HK_NEXT_FRAME = 153;
constexpr UINT IDS_HK_PREV_FRAME = 154;
constexpr UINT IDS_HK_JUMP_2MIN_FORWARD = 155;
constexpr UINT IDS_HK_JUMP_2MIN_BACKWARD = 156;
constexpr UINT IDS_HK_JUMP_TWENTIETH_FORWARD = 157;
constexpr UINT IDS_HK_JUMP_TWENTIETH_BACKWARD = 158;
constexpr UINT IDS_HK_JUMP_TO_END = 159;
constexpr UINT IDS_HK_JUMP_TO_START = 160;
constexpr UINT IDS_HK_SELECT_NEXT_MARKER = 161;
constexpr UINT IDS_HK_SELECT_PREV_MARKER = 162;
constexpr UINT IDS_HK_SELECT_SLIDER_CURSOR = 163;
constexpr UINT IDS_HK_ADD_TASK = 182;
constexpr UINT IDS_HK_UPDATE_TASK = 183;
constexpr UINT IDS_HK_DELETE_SELECTED_TASKS = 184;
constexpr UINT IDS_HK_DELETE_SELECTED_FRAGMENT = 185;
constexpr UINT IDS_HK_START_BATCH_PROCESSING = 186;
constexpr UINT IDS_HK_START_BATCH_SELECTED = 187;
constexpr UINT IDS_HK_UNDO = 188;
constexpr UINT IDS_HK_REDO = 189;
constexpr UINT IDS_HK_PREFERENCES = 199;
constexpr UINT IDS_HK_SAVE_TASK_LIST = 201;
constexpr UINT IDS_HK_ADD_END_MARKER = 202;
constexpr UINT IDS_HK_CUT_OUT_PREVIOUS = 203;
