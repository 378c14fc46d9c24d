// The view as the host of the project tabs: what they use of its window.
#include "VantorelAppView.h"

void CVantorelAppView::ClearPreviewPanes()
{
    m_Telemetry.EndPreviewGPS();  // the preview's track goes; the edited file's comes back
    m_Cameras.DestroyExtraCameraView();
    UpdateFullScreenButtons();
    RecalcLayout();
}
