#pragma once
// Where a key goes before its widget gets it.
#include "platform/win/WinDefs.h"

class QWidget;

// A key message goes to PreTranslateMessage of the CWnds from `from` up to its window, not
// beyond: a dialog's keys never reach the window behind it. TRUE when one took it.
BOOL WalkPreTranslateTree(QWidget* from, MSG* pMsg);
