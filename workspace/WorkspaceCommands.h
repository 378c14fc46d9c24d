#pragma once
// The workspace's commands: those of the view's own menus are named in app/ViewMenuCommands.h,
// the main menu's in app/FrameCommands.h, the buttons' in app/ViewControls.h. One table says for
// each command who runs it, what a hot key may do with it and how the menus' states treat it;
// CCommandTable binds the handlers to it.
#include <cstdint>
#include <vector>

#include "app/FrameCommands.h"
#include "app/RecentFileList.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "controls/SkinEditFrames.h"  // the time-format and key-frame ids
#include "platform/win/WinDefs.h"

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
