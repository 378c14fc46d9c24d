#pragma once
// Command ids of the workspace (menus, buttons, accelerators, hot keys) and which part of the
// workspace runs each one.
#include <cstdint>
#include <vector>

#include "controls/SkinEditFrames.h"  // the time-format and key-frame ids
#include "UndoRedo.h"  // the undo and redo ids
#include "platform/win/WinDefs.h"

// Who runs a command. The view runs its own; the others go through the one dispatch point
// CVantorelAppView::DispatchToOwner until their code is in the view.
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

struct WorkspaceCommand {
    UINT id;
    WorkspaceCommandOwner owner;
};

// Every command of the view's message map with its owner.
const std::vector<WorkspaceCommand>& WorkspaceCommandTable();
// The owner of a command; View for ids the message map does not hold.
WorkspaceCommandOwner FindCommandOwner(UINT id, bool* found = nullptr);

// Ids the view uses by name.
constexpr UINT ID_OPEN_MEDIA_FILE = 33122;
constexpr UINT ID_LOAD_PROJECT = 33034;
constexpr UINT ID_APP_EXIT_CMD = 57665;
constexpr UINT ID_FILE_CLOSE_MEDIA = 57602;
constexpr UINT ID_LOAD_TASK_LIST = 32845;
constexpr UINT ID_SAVE_TASK_LIST = 33209;
constexpr UINT ID_SAVE_TASK_LIST_AS = 32846;
constexpr UINT ID_ADD_EDIT_AS_BATCH_TASK = 32844;
constexpr UINT ID_LOAD_JOIN_LIST = 33081;
constexpr UINT ID_CLEAR_ALL_MARKERS = 32773;
constexpr UINT ID_PASTE_TIME = 32836;
constexpr UINT ID_INDEX_LIBRARY_MPEG2 = 33105;
constexpr UINT ID_SHOW_PREVIEW_FILTERS = 32984;
constexpr UINT ID_FRAME_ACCURACY = 33108;
constexpr UINT ID_OBEY_SAMPLE_TIMES = 32774;
constexpr UINT ID_IGNORE_TRIMMING_ERRORS = 32904;
constexpr UINT ID_STREAM_SELECTION = 33227;
constexpr UINT ID_TOGGLE_INFO_PANEL = 33170;
constexpr UINT ID_TOGGLE_MAP_PANEL = 33171;
constexpr UINT ID_TOGGLE_SENSORS_PANEL = 33172;
constexpr UINT ID_SET_AUDIO_SILENCE = 33166;
constexpr UINT ID_REMOVE_MARKERS = 33018;
constexpr UINT ID_NEXT_KFRAME = 33045;
constexpr UINT ID_PREV_KFRAME = 33047;
constexpr UINT ID_SHOW_PROGRAM = 32869;
constexpr UINT ID_SHOW_PROGRESS = 32871;
constexpr UINT ID_EXIT_PROGRAM = 32872;
constexpr UINT ID_ZOOM_IN = 1019;
constexpr UINT ID_ZOOM_OUT = 1020;

// Menu states by command id.
extern const std::vector<UINT> kNoFileToolsGrayed;        // 32917, 32919, 32920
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
