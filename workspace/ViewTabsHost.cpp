/*
 * Passes the project tabs' requests on to the view object that answers each one, keeping no state
 * of its own beyond references and one callback. Only the clearing of the preview panes joins
 * several of these objects, in a fixed order.
 */
#include "ViewTabsHost.h"

#include "LibraryHost.h"
#include "SettingsHost.h"
#include "ViewAccess.h"
#include "ViewCameras.h"
#include "ViewOpenedFile.h"
#include "ViewTelemetry.h"

// The flag and the slider window are held by reference and read at each call, so later changes
// show here; what they refer to must outlive this object. The callback is called unchecked and
// must not be empty.
CViewTabsHost::CViewTabsHost(IViewAccess& access, const bool& largeInterface, ISettingsHost& settings,
                             ILibraryHost& library, CViewOpenedFile& openedFile, CViewTelemetry& telemetry,
                             CViewCameras& cameras, const QPointer<QWidget>& sliderWindow,
                             std::function<void()> updateFullScreenButtons)
    : m_access(access), m_bLargeInterface(largeInterface), m_settings(settings), m_library(library),
      m_openedFile(openedFile), m_telemetry(telemetry), m_cameras(cameras), m_sliderWindow(sliderWindow),
      m_fnUpdateFullScreenButtons(std::move(updateFullScreenButtons))
{
}

void CViewTabsHost::RecalcLayout()
{
    m_access.RecalcLayout();
}

IQVLSliderCtrl* CViewTabsHost::GetSlider() const
{
    return m_access.GetSlider();
}

const ViewSettings& CViewTabsHost::GetSettings() const
{
    return m_settings.GetSettings();
}

MediaLibraryList& CViewTabsHost::GetLibraryItems()
{
    return m_library.GetLibraryItems();
}

CMediaLibraryCtrlThumbnails* CViewTabsHost::GetLibraryGrid() const
{
    return m_library.GetLibraryGrid();
}

void CViewTabsHost::RebuildLibraryGrid()
{
    m_library.RebuildLibraryGrid();
}

void CViewTabsHost::SetInputFileName(const QString& path)
{
    m_openedFile.SetInputFileName(path);
}

QString CViewTabsHost::GetOutputFileName() const
{
    return m_openedFile.GetOutputFileName();
}

void CViewTabsHost::SetOutputFileName(const QString& path)
{
    m_openedFile.SetOutputFileName(path);
}

QAction* CViewTabsHost::GetMenuItem(int position, UINT id) const
{
    return m_access.GetMenuItem(position, id);
}

void CViewTabsHost::ClearPreviewPanes()
{
    m_telemetry.EndPreviewGPS();  // the preview's track goes; the edited file's comes back
    m_cameras.DestroyExtraCameraView();
    m_fnUpdateFullScreenButtons();
    // Comes last so that the layout is worked out without the camera view; the recalculation that
    // ending the GPS preview can trigger runs before that view is gone.
    m_access.RecalcLayout();
}
