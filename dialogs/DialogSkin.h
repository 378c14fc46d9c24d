#pragma once
// The look shared by the engine's dialogs: skinned buttons and labels on the dark background,
// and the frame with the button band at the bottom.
#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"

namespace engine {

void SetupDialogButton(CWnd* parent, CSkinButton& button, int id, UINT bitmap, const LOGFONTW& font, const QString& text);
void SetupDialogLabel(CWnd* parent, CSkinStatic& label, int id, const QRect& rect, const LOGFONTW* font, bool centred,
                      bool right = false);
void PaintFrameAndBand(QWidget* window, int framePen);
LOGFONTW DialogFont(const char* face, int height, int weight);

} // namespace engine
