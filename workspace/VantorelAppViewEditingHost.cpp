#include "VantorelAppView.h"

#include "FileLabelMenu.h"

bool CVantorelAppView::OnFileLabelCommand(UINT command, HWND label)
{
    return RunFileLabelCommand(*this, GetTools(), command, label);
}
