// The view as the host of the save commands: what they use of its window beyond its plain
// accessors.
#include "VantorelAppView.h"

#include "ViewSlicing.h"

std::unique_ptr<CViewSlicing> CVantorelAppView::MakeSlicing(ISlicingEditing& editing)
{
    return std::make_unique<CViewSlicing>(editing, *m_pSlicingHost, m_OutputNames);
}

void CVantorelAppView::CloseProgramLater()
{
    PostMessage(WM_APPVIEW_CLOSE_APP, 0, 0);
}
