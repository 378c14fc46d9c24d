#pragma once
// The commands of the main frame's menu (resource 128) and its accelerator table, by name.
// Every number is written here once; code says the name. A few items carry ids that a control
// raises too and are named beside that control: the time formats and key-frame positioning
// (controls/SkinEditFrames.h), the recent files (app/RecentFileList.h), the languages
// (app/VantorelApp.h).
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
