#pragma once
// The menu of the input and output file-name labels: copy the name, open the file in another
// instance of the program, show it in the file manager. The label posts the chosen command to
// the view (0x466), which hands it on here.
#include "platform/win/WinDefs.h"

class CViewTools;
class IViewAccess;

// Gives the two file-name labels their file menu and the other information labels the copy menu.
void AttachFileLabelMenus(IViewAccess& view);
// command: the menu item; label: the label's window. True when it was one of these commands.
// tools opens the file elsewhere or shows it in the file manager.
bool RunFileLabelCommand(IViewAccess& view, CViewTools& tools, UINT command, HWND label);
