#pragma once
// The workspace's view of the command table (app/FrameCommands.h): the commands its objects
// bind in CCommandTable, and the menu states the table's rules give. The commands of the
// view's own menus are named in app/ViewMenuCommands.h, the buttons' in app/ViewControls.h.
#include <cstdint>
#include <vector>

#include "app/FrameCommands.h"
#include "app/RecentFileList.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "controls/SkinEditFrames.h"  // the time-format and key-frame ids
#include "platform/win/WinDefs.h"

// True for a command some workspace object binds: every row but the frame's and the
// application's own.
bool IsWorkspaceCommand(const CommandRow& row);
// The rows of the commands the workspace binds, in table order.
const std::vector<CommandRow>& WorkspaceCommandTable();
// The owner of a command; View for ids the workspace does not bind.
CommandOwner FindCommandOwner(UINT id, bool* found = nullptr);
bool HasCommandRule(UINT id, uint32_t rule);
// The commands with that rule, in table order; menu >= 0 keeps those ruled in that pop-up only.
std::vector<UINT> CommandsWithRule(uint32_t rule, int menu = -1);

// Menu states by command id, read from the table.
extern const std::vector<UINT> kNoFileToolsGrayed;        // Tools items grayed without a file
extern const std::vector<UINT> kZoomItems;                // View: zoom items
extern const std::vector<UINT> kNoFileEditItems;          // Edit items of the no-file state
extern const std::vector<UINT> kNoFileNavigationItems;    // Navigation items of the no-file state
extern const std::vector<UINT> kLoadedEditItems;          // Edit items the file-loaded state enables
extern const std::vector<UINT> kLoadedNavigationItems;    // Navigation items always enabled with a file
extern const std::vector<UINT> kFileItemsKeptEnabled;     // File items the no-file state leaves
