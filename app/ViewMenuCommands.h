#pragma once
// The commands of the workspace view's own menus by name. Here rather than in workspace/ because
// the default hot keys (prefs) name the menu items whose text shows a key.
#include "platform/win/WinDefs.h"

// ---- The save group's menu (485) ----
constexpr UINT ID_SAVE_MENU_CALC_SIZE = 33188;
constexpr UINT ID_SAVE_MENU_SELECTED_FRAGMENT = 33189;
constexpr UINT ID_SAVE_MENU_ALL_FRAGMENTS = 33190;
constexpr UINT ID_SAVE_MENU_ADD_TASK = 33191;
constexpr UINT ID_SAVE_MENU_SLICING = 33192;

// ---- Marker items that no menu of the view holds; the default hot keys list them all the same ----
constexpr UINT ID_MARKER_MENU_ADD_BEGIN = 33230;
constexpr UINT ID_MARKER_MENU_ADD_END = 33231;

// ---- The cut-out pair's menu (535) and the marker mode's (556) ----
constexpr UINT ID_CUT_OUT_MENU_SELECTED = 33232;
constexpr UINT ID_CUT_OUT_MENU_PREVIOUS = 33233;
constexpr UINT ID_MARKERS_MODE_CUT = 33255;
constexpr UINT ID_MARKERS_MODE_KEEP = 33256;

// ---- The timeline's context menu (173) ----
constexpr UINT ID_CONTEXT_ADD_BEGIN_MARKER = 33048;
constexpr UINT ID_CONTEXT_ADD_END_MARKER = 33239;
constexpr UINT ID_CONTEXT_REMOVE_MARKERS = 32783;
constexpr UINT ID_CONTEXT_KEEP_FRAGMENT = 33012;
constexpr UINT ID_CONTEXT_CUT_OUT_FRAGMENT = 33010;
constexpr UINT ID_CONTEXT_CUT_OUT_PREVIOUS = 33241;
constexpr UINT ID_CONTEXT_INVERT_FRAGMENTS = 32784;
constexpr UINT ID_CONTEXT_CLEAR_ALL_MARKERS = 32790;
constexpr UINT ID_CONTEXT_SET_AUDIO_SILENCE = 33168;
constexpr UINT ID_CONTEXT_SAVE_SELECTED_FRAGMENT = 32907;
constexpr UINT ID_CONTEXT_SAVE_ALL_FRAGMENTS = 33085;
constexpr UINT ID_CONTEXT_ADD_TASK = 33084;
constexpr UINT ID_REMOVE_FILE_FROM_TIMELINE = 33260;
constexpr UINT ID_REMOVE_ALL_FILES_FROM_TIMELINE = 33265;

// ---- The video window's menu (509) ----
constexpr UINT ID_VIDEO_ZOOM_IN = 33224;
constexpr UINT ID_VIDEO_ZOOM_OUT = 33225;
constexpr UINT ID_VIDEO_ZOOM_RESET = 33226;
constexpr UINT ID_VIDEO_SELECT_STREAMS = 33243;
constexpr UINT ID_VIDEO_STOP = 33244;
constexpr UINT ID_VIDEO_PLAY = 33245;
constexpr UINT ID_VIDEO_PAUSE = 33246;
constexpr UINT ID_VIDEO_OPEN_MEDIA_FILE = 33247;
constexpr UINT ID_VIDEO_EXIT = 33248;

// ---- The media library's menu (548) ----
constexpr UINT ID_LIBRARY_OPEN_MEDIA_FILE = 33251;
constexpr UINT ID_LIBRARY_DELETE = 33252;
constexpr UINT ID_LIBRARY_CLOSE = 33253;
constexpr UINT ID_LIBRARY_SELECT_ALL = 33254;
constexpr UINT ID_LIBRARY_BROWSE_FILE = 33257;
constexpr UINT ID_LIBRARY_INDEX_MPEG = 33258;
constexpr UINT ID_LIBRARY_COPY_TO_CLIPBOARD = 33261;
constexpr UINT ID_LIBRARY_LINK_SECOND_CAMERA = 33262;

// ---- The notification-area icon's menu ----
constexpr UINT ID_SHOW_PROGRAM = 32869;
constexpr UINT ID_SHOW_PROGRESS = 32871;
constexpr UINT ID_EXIT_PROGRAM = 32872;
