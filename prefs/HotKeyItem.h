#pragma once
// Hot-key records: one binding of a key to a menu command, and a named set of them.
#include <QString>
#include <vector>

#include "app/FrameCommands.h"  // the HOTKEYF_ modifier bits
#include "platform/com/WinTypes.h"

struct tagHOTKEYITEM {
    // Further menu commands (context-menu entries) whose items show the same key text.
    std::vector<WORD> vecMenuCommands;
    // Control ids of the workspace's tool buttons whose tooltips show the key; ids stand in
    // for the buttons so that the table does not need the view.
    std::vector<UINT> vecButtons;
    WORD wCommand = 0;  // sent when the key is pressed; names the item in files
    QString strName;    // group text, " : ", action name
    WORD wVirtualKeyCode = 0;  // 0: no key assigned
    WORD wModifier = 0;        // 0 when no key is assigned
};

struct tagHOTKEYPROFILE {
    QString strName;
    std::vector<tagHOTKEYITEM> vecItems;
};
