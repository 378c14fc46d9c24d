#pragma once
// The images of the workspace's buttons in the normal and the large interface. Each interface
// size has its own resource number, chosen explicitly by the view.
#include <QImage>

#include "platform/win/WinDefs.h"

// The large variant of a bitmap is served under this base plus its number.
constexpr UINT kLargeBitmapBase = 100000;

// Registers the strips of both sizes with the bitmap resources; safe to call again.
void RegisterWorkspaceBitmaps();
// The bitmap number of a workspace button in the chosen interface size; 0 when the control
// has no image.
UINT WorkspaceButtonBitmap(int controlId, bool large);
// The notification-area icon.
QImage WorkspaceTrayImage();
// The thin bars that stand upright along a pane's edge.
bool IsVerticalWorkspaceBar(int controlId);
