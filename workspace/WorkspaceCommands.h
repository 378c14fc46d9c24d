#pragma once
// The workspace's commands by name: those of the view's own menus here, the main menu's in
// app/FrameCommands.h, the buttons' in ViewControls.h. One table says for each command who runs
// it, what a hot key may do with it and how the menus' states treat it; CCommandTable binds the
// handlers to it.
#include <cstdint>
#include <vector>

#include "ViewControls.h"
#include "app/FrameCommands.h"
#include "app/RecentFileList.h"
#include "controls/SkinEditFrames.h"  // the time-format and key-frame ids
#include "platform/win/WinDefs.h"

// ---- The save group's menu (485) ----
constexpr UINT ID_SAVE_MENU_CALC_SIZE = 33188;
constexpr UINT ID_SAVE_MENU_SELECTED_FRAGMENT = 33189;
constexpr UINT ID_SAVE_MENU_ALL_FRAGMENTS = 33190;
constexpr UINT ID_SAVE_MENU_ADD_TASK = 33191;
constexpr UINT ID_SAVE_MENU_SLICING = 33192;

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

// The concern whose object binds a command's handler in CCommandTable.
enum class WorkspaceCommandOwner {
    View,           // routing, menus, tray, closing: the view itself
    Markers,        // markers, fragments, undo and redo, history list
    Playback,       // play, pause, stop, stepping and jumps, zoom, volume
    Layout,         // panels, splitters, full screen
    Tools,          // tools, help, preferences, logs
    Open,           // opening and closing files, the media library
    Save,           // save runs, output names, batch tasks, slicing, screenshots
    Lists,          // projects, task lists, join lists
    FrameAccuracy,  // smart mode and stream selection
};

// What a hot key may do with a command and how the menus' states treat it; flags of a row.
namespace CommandRule {
enum : uint32_t {
    HotKey = 1u << 0,             // a hot key may run it
    NeedsEditControls = 1u << 1,  // its hot key does nothing while the edit controls are off
    EditMenuGate = 1u << 2,       // its hot key first asks the Edit menu whether it is grayed
    NotInTimeField = 1u << 3,     // its hot key does nothing while a time field has the focus
    KeyToTimeField = 1u << 4,     // ... or hands the key to that field instead
    FrameMenuCommand = 1u << 5,   // the frame's copy of it runs OnFrameCommand (checks, options)
    ZoomItem = 1u << 6,           // View: grayed without a file, enabled with one
    GrayedWithoutFile = 1u << 7,  // grayed in its menu while no file is open
    EnabledWithFile = 1u << 8,    // enabled in its menu once a file is open
    KeptWithoutFile = 1u << 9,    // a File item that stays as it is while no file is open
};
}

struct WorkspaceCommand {
    UINT id;
    WorkspaceCommandOwner owner;
    uint32_t rules = 0;
    // The main menu's top-level pop-up whose item the menu-state rules switch; -1 for none.
    int menu = -1;
    // The timeline context menu's item that runs this command; 0 for none.
    UINT contextId = 0;
};

// Every command of the view's message map, one row each.
const std::vector<WorkspaceCommand>& WorkspaceCommandTable();
// The row of a command; null for an id the message map does not hold.
const WorkspaceCommand* FindWorkspaceCommand(UINT id);
// The owner of a command; View for ids the message map does not hold.
WorkspaceCommandOwner FindCommandOwner(UINT id, bool* found = nullptr);
bool HasCommandRule(UINT id, uint32_t rule);
// The commands with that rule, in table order; menu >= 0 keeps those of that pop-up only.
std::vector<UINT> CommandsWithRule(uint32_t rule, int menu = -1);

// Menu states by command id, read from the table.
extern const std::vector<UINT> kNoFileToolsGrayed;        // Tools items grayed without a file
extern const std::vector<UINT> kZoomItems;                // View: zoom items
extern const std::vector<UINT> kNoFileEditItems;          // Edit items of the no-file state
extern const std::vector<UINT> kNoFileNavigationItems;    // Navigation items of the no-file state
extern const std::vector<UINT> kLoadedEditItems;          // Edit items the file-loaded state enables
extern const std::vector<UINT> kLoadedNavigationItems;    // Navigation items always enabled with a file
extern const std::vector<UINT> kFileItemsKeptEnabled;     // File items the no-file state leaves
// Hot-key commands that do nothing while the edit controls are off, and those that first ask
// the Edit menu whether they are grayed.
extern const std::vector<UINT> kMarkerHotKeyCommands;
extern const std::vector<UINT> kEditMenuCheckedHotKeys;
