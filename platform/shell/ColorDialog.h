#pragma once
// The colour chooser, as a small function over Qt's dialog. Tests install an answer hook so
// that no dialog is shown.
#include <QColor>
#include <functional>
#include <optional>

class QWidget;

// Asks for a colour starting at initial; true with the chosen colour in out, false when the
// user cancelled (out untouched). The chooser's custom colours start white.
bool ChooseColorDialog(QWidget* owner, const QColor& initial, QColor& out);

// Test hook: gets the initial colour, answers the chosen one or nothing for cancel.
using ColorDialogHook = std::function<std::optional<QColor>(const QColor& initial)>;
void SetColorDialogHook(ColorDialogHook hook);
