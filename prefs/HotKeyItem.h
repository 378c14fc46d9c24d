#pragma once
// Hot-key records: one binding of a key to a menu command, and a named set of them.
#include <QString>
#include <vector>

#include "platform/com/WinTypes.h"

// Modifier word bits, as the system's hot-key control defines them. HOTKEYF_EXT is bit 6 of
// the key's scan code (see HotKeyModifierFromMessage), not the system's extended-key bit.
constexpr WORD HOTKEYF_SHIFT = 0x01;
constexpr WORD HOTKEYF_CONTROL = 0x02;
constexpr WORD HOTKEYF_ALT = 0x04;
constexpr WORD HOTKEYF_EXT = 0x08;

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
