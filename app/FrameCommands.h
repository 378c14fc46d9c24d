#pragma once
// The commands of the main frame's menu (resource 128) and its accelerator table, by name, and
// the one table that declares each command: its menu item and text, its keys, its rules and
// the concern that binds its handler. Every number is written here once; code says the name.
// A few items carry ids that a control raises too and are named beside that control: the time
// formats and key-frame positioning (controls/SkinEditFrames.h), the recent files
// (app/RecentFileList.h), the languages (app/VantorelApp.h).
#include <cstdint>
#include <span>

#include "controls/SkinEditFrames.h"  // the time formats and key-frame positioning
#include "platform/win/WinDefs.h"

// The main menu's top-level menus, by their place in the menu bar.
constexpr int kFileMenu = 0;
constexpr int kEditMenu = 1;
constexpr int kViewMenu = 2;
constexpr int kNavigationMenu = 3;
constexpr int kControlMenu = 4;
constexpr int kToolsMenu = 5;
constexpr int kHelpMenu = 6;
// ---- File ----
constexpr UINT ID_OPEN_MEDIA_FILE = 33122;
constexpr UINT ID_LOAD_PROJECT = 33034;
constexpr UINT ID_SAVE_PROJECT = 33208;
constexpr UINT ID_SAVE_PROJECT_AS = 33041;
constexpr UINT ID_SAVE_MEDIA_FILE_AS = 32772;
constexpr UINT ID_SAVE_SELECTED_FRAGMENT_AS = 33207;
constexpr UINT ID_SAVE_ALL_FRAGMENTS_AS = 33086;
constexpr UINT ID_LOAD_TASK_LIST = 32845;
constexpr UINT ID_SAVE_TASK_LIST = 33209;
constexpr UINT ID_SAVE_TASK_LIST_AS = 32846;
constexpr UINT ID_LOAD_JOIN_LIST = 33081;
constexpr UINT ID_SAVE_JOIN_LIST = 33214;
constexpr UINT ID_SAVE_JOIN_LIST_AS = 33082;
constexpr UINT ID_FILE_CLOSE_MEDIA = 57602;
constexpr UINT ID_APP_EXIT = 57665;

// ---- Edit ----
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_EDIT_REDO = 57644;
constexpr UINT ID_HISTORY_LIST = 33057;
constexpr UINT ID_ADD_BEGIN_MARKER = 33234;
constexpr UINT ID_ADD_END_MARKER = 33235;
constexpr UINT ID_REMOVE_MARKERS = 33018;
constexpr UINT ID_CLEAR_ALL_MARKERS = 32773;
constexpr UINT ID_KEEP_SELECTED_FRAGMENT = 32797;
constexpr UINT ID_CUT_OUT_SELECTED_FRAGMENT = 33011;
constexpr UINT ID_CUT_OUT_PREVIOUS_FRAGMENT = 33237;
constexpr UINT ID_INVERT_FRAGMENTS = 32799;
constexpr UINT ID_SET_AUDIO_SILENCE = 33166;
constexpr UINT ID_SLICING = 33182;
constexpr UINT ID_START_TRIMMING = 32800;
constexpr UINT ID_STREAM_SELECTION = 33227;

// ---- View ----
constexpr UINT ID_ZOOM_IN = 1019;
constexpr UINT ID_ZOOM_OUT = 1020;
constexpr UINT ID_MAXIMIZE_ZOOM = 32969;
constexpr UINT ID_RESET_ZOOM = 32968;
constexpr UINT ID_MOVE_ZOOM_AREA_LEFT = 32955;
constexpr UINT ID_MOVE_ZOOM_AREA_RIGHT = 32954;
constexpr UINT ID_TOGGLE_INFO_PANEL = 33170;
constexpr UINT ID_TOGGLE_MAP_PANEL = 33171;
constexpr UINT ID_TOGGLE_SENSORS_PANEL = 33172;
constexpr UINT ID_JOIN_MANAGER_TOOLBAR = 33087;
constexpr UINT ID_SHOW_FRAME_THUMBNAILS = 33146;
constexpr UINT ID_SHOW_AUDIO_CURVE = 33164;
constexpr UINT ID_SHOW_PREVIEW_FILTERS = 32984;
constexpr UINT ID_MAP_GOOGLE = 33174;
constexpr UINT ID_MAP_YANDEX = 33175;

// ---- Navigation ----
constexpr UINT ID_PLAY = 32794;
constexpr UINT ID_PAUSE = 32795;
constexpr UINT ID_STOP = 32793;
constexpr UINT ID_NEXT_FRAME = 32948;
constexpr UINT ID_PREV_FRAME = 33046;
constexpr UINT ID_NEXT_KFRAME = 33045;
constexpr UINT ID_PREV_KFRAME = 33047;
constexpr UINT ID_JUMP_TWENTIETH_FORWARD = 32832;
constexpr UINT ID_JUMP_TWENTIETH_BACKWARD = 32833;
constexpr UINT ID_JUMP_2MIN_FORWARD = 32950;
constexpr UINT ID_JUMP_2MIN_BACKWARD = 32951;
constexpr UINT ID_JUMP_TO_START = 32973;
constexpr UINT ID_JUMP_TO_END = 32972;
constexpr UINT ID_SELECT_NEXT_MARKER = 32976;
constexpr UINT ID_SELECT_PREV_MARKER = 32977;
constexpr UINT ID_SELECT_SLIDER_CURSOR = 32981;

// ---- Control ----
constexpr UINT ID_ADD_EDIT_AS_BATCH_TASK = 32844;
constexpr UINT ID_SHOW_BATCH_MANAGER = 32841;
constexpr UINT ID_START_BATCH_PROCESSING = 32843;
constexpr UINT ID_UPDATE_BATCH_TASK = 32874;
constexpr UINT ID_SHOW_JOIN_MANAGER = 33073;
constexpr UINT ID_OBEY_SAMPLE_TIMES = 32774;
constexpr UINT ID_FRAME_ACCURACY = 33108;
constexpr UINT ID_IGNORE_TRIMMING_ERRORS = 32904;
constexpr UINT ID_AUTO_OUTPUT_NAMING = 33141;

// ---- Tools ----
constexpr UINT ID_PREFERENCES = 33042;
constexpr UINT ID_KEYBOARD_SHORTCUTS = 32909;
constexpr UINT ID_TIME_CALCULATOR = 32901;
constexpr UINT ID_INDEX_MPEG_FOLDER = 33129;
constexpr UINT ID_INDEX_LIBRARY_MPEG2 = 33105;
constexpr UINT ID_BROWSE_INPUT_FOLDER = 32919;
constexpr UINT ID_BROWSE_OUTPUT_FOLDER = 32920;
constexpr UINT ID_ENABLE_LOGS = 33117;
constexpr UINT ID_BROWSE_LOGS = 33118;
constexpr UINT ID_CLEAR_LOGS = 33119;
constexpr UINT ID_SHOW_FORMAT_SWITCH_WARNINGS = 33148;
constexpr UINT ID_REPAIR_WINDOWS_MEDIA = 33120;
// Grayed with the input and output folders while no file is open; the menu holds no such item.
constexpr UINT ID_TOOLS_NO_FILE_ITEM = 32917;

// ---- Help ----
constexpr UINT ID_HELP_TOPICS = 57666;
constexpr UINT ID_CHECK_FOR_UPDATES = 33125;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_ASK_FOR_SUPPORT = 33130;
constexpr UINT ID_ONLINE_FORUM = 33131;
constexpr UINT ID_ONLINE_HOWTO = 33132;
constexpr UINT ID_PRODUCTS_COMPARISON = 33133;

// ---- Accelerators and other commands of the view's message map ----
constexpr UINT ID_PASTE_TIME = 32836;                // Ctrl+V into the focused time field
constexpr UINT ID_ADD_EDIT_AS_BATCH_TASK_KEY = 32875;  // Ctrl+A
constexpr UINT ID_CTRL_B_UNUSED = 32860;             // Ctrl+B: an empty handler
constexpr UINT ID_UPDATE_TASK = 32873;
constexpr UINT ID_SLICING_SAVE_MENU = 33193;

// ---- The frame's own ----
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT ID_LANGUAGE_LAST = 41283;  // 257 languages from ID_LANGUAGE_FIRST
constexpr UINT ID_CHOOSE_FONT = 41284;
constexpr UINT ID_SHOW_INFO = 43434;

// ---- The command table ----

// String resources of the hot-key page's action names.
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


// The modifier bits of a key, the hot-key control's HOTKEYF_ bits (prefs/HotKeyItem.h): Ext is
// bit 6 of the key's scan code, set for the navigation keys.
namespace KeyModifier {
constexpr WORD Shift = 0x01;
constexpr WORD Control = 0x02;
constexpr WORD Alt = 0x04;
constexpr WORD Ext = 0x08;
}

// A virtual key with its KeyModifier bits; vk 0 is no key.
struct KeyChord {
    WORD vk = 0;
    WORD modifier = 0;
    constexpr bool operator==(const KeyChord&) const = default;
};

// The concern whose object binds a command's handler in the workspace's CCommandTable; Frame
// and App commands are bound by nobody there.
enum class CommandOwner : uint8_t {
    View,           // routing, menus and their checked options, tray, closing: the view itself
    Markers,        // markers, fragments, undo and redo, history list
    Playback,       // play, pause, stop, stepping and jumps, zoom, volume, time format
    Layout,         // panels, splitters, full screen, the timeline's layers, the map's kind
    Tools,          // tools, help, preferences, logs
    Open,           // opening and closing files, the media library
    Save,           // save runs, output names, batch tasks, slicing, screenshots
    Lists,          // projects, task lists, join lists
    FrameAccuracy,  // smart mode and stream selection
    Frame,          // the frame's own: exit, and the Tools menu's no-file state
    App,            // the application object's own: languages, recent files, updates, about
};

// What a key may do with a command and how the menus' states treat it; flags of a row.
namespace CommandRule {
enum : uint32_t {
    HotKey = 1u << 0,             // a hot key may run it
    NeedsEditControls = 1u << 1,  // its hot key does nothing while the edit controls are off
    EditMenuGate = 1u << 2,       // its hot key first asks the Edit menu whether it is grayed
    NotInTimeField = 1u << 3,     // its hot key does nothing while a time field has the focus
    KeyToTimeField = 1u << 4,     // ... or hands the key to that field instead
    ZoomItem = 1u << 6,           // View: grayed without a file, enabled with one
    GrayedWithoutFile = 1u << 7,  // grayed in its menu while no file is open
    EnabledWithFile = 1u << 8,    // enabled in its menu once a file is open
    KeptWithoutFile = 1u << 9,    // a File item that stays as it is while no file is open
    SeparatorBefore = 1u << 10,   // its menu item follows a separator
    KeyToggles = 1u << 11,        // its hot key runs the row's toggle command while playing
    NotInTextField = 1u << 12,    // its accelerator leaves a focused text field alone
};
}

// The main menu's pop-ups. Bar is the menu bar itself.
enum class MenuSlot : uint8_t {
    None, Bar, File, Recent, Edit, View, Zoom, TimeFormat, Languages, Panels, Maps, Navigation, Control,
    Tools, Help,
};

// The group a command's line sits in on the hot-key page.
enum class HotKeyGroup : uint8_t { None, File, Edit, Zoom, Navigation, Tools };

struct CommandRow {
    UINT id = 0;
    const char* name = nullptr;    // what code and tests call it ("AddBeginMarker")
    CommandOwner owner = CommandOwner::View;
    uint32_t rules = 0;
    // The main menu's item: the pop-up it sits in (None: no item), its text's language key
    // (null: the English text in every language) and its English text. Items follow each
    // other in table order.
    MenuSlot menu = MenuSlot::None;
    const char* textKey = nullptr;
    const char* text = nullptr;
    // The top-level pop-up where the menu-state rules look for the item, when not the one
    // that holds it (the play items are ruled as the Edit menu's).
    int stateMenu = kMenuOfItem;
    static constexpr int kMenuOfItem = -2;
    // The frame's accelerator keys: fixed, unlike the hot keys the user may change.
    KeyChord accelerators[2] {};
    // The hot-key page's line: its place (0: none), group, default key, the action's string
    // resource with its language key and English text, and the other menu items and tool
    // buttons that show the key.
    int hotKeyOrder = 0;
    HotKeyGroup hotKeyGroup = HotKeyGroup::None;
    KeyChord hotKey {};
    UINT actionId = 0;
    const char* actionKey = nullptr;
    const char* actionText = nullptr;
    UINT keyTextItems[2] {};
    UINT keyTextButtons[2] {};
    // The timeline context menu's item that runs this command; 0 for none.
    UINT contextId = 0;
    // KeyToggles: the command its key runs instead while the player runs.
    UINT toggle = 0;
    // The main menu's top-level pop-up whose item the menu-state rules switch; -1 for none.
    int StateMenu() const;
};

// A pop-up of the main menu: where it sits (in its parent, after the item of command `after`,
// 0 at the start), its object name and its text.
struct MenuPopup {
    MenuSlot slot;
    MenuSlot parent;
    UINT after;
    const char* objectName;
    const char* textKey;
    const char* text;
    bool separatorBefore = false;
};

// Every command, one row each; the main menu's items in menu order.
std::span<const CommandRow> CommandRows();
std::span<const MenuPopup> MenuPopups();
// The row of a command; null for an id the table does not hold.
const CommandRow* FindCommandRow(UINT id);
// The pop-up of a slot; null for None.
const MenuPopup* FindMenuPopup(MenuSlot slot);
// The row whose accelerator is that chord; null for none.
const CommandRow* FindAcceleratorRow(KeyChord chord);
