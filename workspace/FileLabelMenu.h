#pragma once
// The menu of the input and output file-name labels: copy the name, open the file in another
// instance of the program, show it in the file manager. The label posts the chosen command to
// the view (0x466), which hands it on here.
#include <initializer_list>

#include "platform/win/WinDefs.h"

class CSkinStatic;
class CViewOpenedFile;
class CViewTools;
class QMenu;
class CWnd;

// Gives the two file-name labels their file menu and the other information labels the copy menu.
// A null label is left out.
void AttachFileLabelMenus(CSkinStatic* inputName, CSkinStatic* outputName, std::initializer_list<CSkinStatic*> information);
// The label menu's file commands (Copy To Clipboard, Browse File, Open In...) in both its pop-ups
// take the current language's texts; an item keeps its own text where the language has none.
void TranslateInputLabelMenu(QMenu* menu);
// command: the menu item; label: the window of the label it came from. True when it was one of
// these commands on one of the two file-name labels. openedFile names the files under Input and
// Output; tools opens the file elsewhere or shows it in the file manager.
bool RunFileLabelCommand(const CViewOpenedFile& openedFile, const CWnd* inputName, const CWnd* outputName,
                         CViewTools& tools, UINT command, HWND label);
