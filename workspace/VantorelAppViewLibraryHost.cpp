// The view as the library's concerns see it: ILibraryHost, ILibraryTimelineHost and
// ILibraryPreviewHost.
#include "VantorelAppView.h"

#include "controls/SkinSliders.h"

void CVantorelAppView::StartLibraryPreviewTimer(UINT ms)
{
    SetTimer(TIMER_LIBRARY_PREVIEW, ms);
}

void CVantorelAppView::StopLibraryPreviewTimer()
{
    KillTimer(TIMER_LIBRARY_PREVIEW);
}
