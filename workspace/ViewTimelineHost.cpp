/*
 * Shows the marker mode on its button and enables or disables single items of the slider's context
 * menu.
 */
#include "ViewTimelineHost.h"

#include <QAction>
#include <QMenu>

#include "controls/SkinButton.h"
#include "core/XMLLangTable.h"
#include "platform/win/Menu.h"
#include "platform/win/Wnd.h"

void CViewTimelineHost::ShowMarkerMode(int mode)
{
    // Stored even when there is no button yet, so GetMarkerMode still answers; any nonzero mode is
    // captioned Keep.
    m_nMarkerMode = mode;
    const QString text = mode ? Lang("spl_marker_keep", "Keep") : Lang("spl_marker_cut", "Cut");
    if (CWnd* button = m_controls.markerMode)
        button->SetWindowText(text);
    if (auto* button = qobject_cast<CSkinButton*>(m_controls.markerMode))
        button->SetTooltipText(text);
}

void CViewTimelineHost::EnableSliderContextItem(UINT id, bool enable)
{
    // Without a menu, or when the id is not found in it, the call does nothing.
    if (QAction* item = m_sliderMenu ? FindMenuCommand(m_sliderMenu.get(), id) : nullptr)
        item->setEnabled(enable);
}
