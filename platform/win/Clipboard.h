#pragma once
// The clipboard's Unicode text.
#include <QString>

#include "platform/win/WinDefs.h"

// Puts the text on the clipboard; FALSE when there is no clipboard.
BOOL SetClipboardText(const QString& text);
// The clipboard's text into *text. FALSE, leaving *text as it was, when the clipboard holds
// no text or cannot be read, so a failed paste never empties a field.
BOOL GetClipboardText(QString* text);
