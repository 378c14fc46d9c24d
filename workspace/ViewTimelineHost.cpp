#include "ViewTimelineHost.h"

#include <QAction>
#include <QMenu>

#include "core/XMLLangTable.h"
#include "platform/win/Menu.h"
#include "platform/win/Wnd.h"

void CViewTimelineHost::ShowMarkerMode(int mode)
{
    m_nMarkerMode = mode;
    if (CWnd* button = m_controls.markerMode)
        button->SetWindowText(mode ? Lang("spl_marker_keep", "Keep") : Lang("spl_marker_cut", "Cut"));
}

void CViewTimelineHost::EnableSliderContextItem(UINT id, bool enable)
{
    if (QAction* item = m_sliderMenu ? FindMenuCommand(m_sliderMenu.get(), id) : nullptr)
        item->setEnabled(enable);
}
