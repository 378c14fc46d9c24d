// The view as the host of the tabs and cameras: what the stream change, the camera links and
// the project tabs use of its window.
#include "VantorelAppView.h"

void CVantorelAppView::OnStreamCameraChosen(QObject* receiver, std::function<void(int track)> chosen)
{
    connect(this, &CVantorelAppView::streamCameraSelected, receiver, std::move(chosen));
}

void CVantorelAppView::ClearPreviewPanes()
{
    EndPreviewGPS();  // the preview's track goes; the edited file's comes back
    DestroyExtraCameraView();
    m_Layout.UpdateFullScreenButtons();
    RecalcLayout();
}
