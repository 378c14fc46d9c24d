/*
 * Carries out the zoom commands on the timeline slider and spreads one time mode over the View
 * menu, the slider and the time fields. The slider holds the zoom and the mode; this class keeps
 * no copy, so each zoom command changes the slider first and then sets the menu items. A change of
 * time mode ends in the duration text, the fragment texts and the layout, which all depend on it.
 */
#include "ViewZoom.h"

#include <QAction>
#include <QMenu>

#include "LibraryTimeline.h"
#include "FrameMenuItems.h"
#include "ViewMenus.h"
#include "ViewOpenedFile.h"
#include "WorkspaceLayout.h"
#include "app/ViewControls.h"
#include "WorkspaceCommands.h"
#include "platform/win/Wnd.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinStatic.h"
#include "core/XMLLangTable.h"
#include "platform/win/Menu.h"

CViewZoom::CViewZoom(const CViewMenus& menus, const CViewOpenedFile& openedFile, CWorkspaceLayout& layout, IQVLSliderCtrl& slider)
    : m_menus(menus), m_openedFile(openedFile), m_layout(layout), m_slider(slider)
{
}

bool CViewZoom::IsInputOpen() const
{
    return !m_openedFile.GetInputFileName().isEmpty();
}

void CViewZoom::ZoomIn()
{
    m_slider.ZoomStep(TRUE);
    // Read after the step: at the slider's maximum the zoom-in items go grey, while a step in
    // always leaves something to zoom out.
    EnableZoomItems(m_slider.GetZoom() < m_slider.GetMaxZoom(), true);
}

void CViewZoom::ZoomOut()
{
    m_slider.ZoomStep(FALSE);
    // A zoom of 1.0 is the lower end, where nothing is left to zoom out.
    EnableZoomItems(true, m_slider.GetZoom() > 1.0);
}

void CViewZoom::MaximizeZoom()
{
    // The same slider call serves both ends: FALSE goes to the largest zoom, TRUE back to the
    // smallest.
    m_slider.ResetZoom(FALSE);
    EnableZoomItems(false, true);
}

void CViewZoom::ResetZoom()
{
    m_slider.ResetZoom(TRUE);
    EnableZoomItems(true, false);
}

void CViewZoom::ShowZoomMenu()
{
    if (CWnd* button = m_controls.zoomButton)
        m_slider.ShowZoomMenu(button->mapToGlobal(QPoint(0, 0)));
}

void CViewZoom::EnableZoomItems(bool canZoomIn, bool canZoomOut)
{
    m_menus.EnableMenuItem(kViewMenu, ID_ZOOM_IN, canZoomIn);
    m_menus.EnableMenuItem(kViewMenu, ID_MAXIMIZE_ZOOM, canZoomIn);
    m_menus.EnableMenuItem(kViewMenu, ID_ZOOM_OUT, canZoomOut);
    m_menus.EnableMenuItem(kViewMenu, ID_RESET_ZOOM, canZoomOut);
}

void CViewZoom::OnZoomStepSlider(int tick)
{
    // A tick that matches the slider's current step is not set again.
    if (m_slider.GetZoomStepIndex() != tick)
        m_slider.SetZoomStepIndex(tick);
}

void CViewZoom::SetSliderMode(int mode)
{
    for (UINT id : {ID_TIME_AND_FRAMES, ID_TIME_MODE})
        if (QAction* a = m_menus.Items().Item(kViewMenu, id)) {
            a->setCheckable(true);
            // Mode 2 has no item here, so it leaves both unchecked.
            a->setChecked((id == ID_TIME_AND_FRAMES && mode == 1) || (id == ID_TIME_MODE && mode == 0));
        }
    if (m_slider.GetTimeMode() != mode)
        m_slider.SetTimeMode(mode);
    for (CSkinEditFramesEx* field : m_controls.fields.All())
        if (field)
            field->SetTimeMode(mode);
    // Comes after the loop because the text is formatted by the position field, which must already
    // be in the new mode.
    UpdateDurationText();
    if (m_fnUpdateIntervalsInfo)
        m_fnUpdateIntervalsInfo();
    m_layout.RecalcLayout();
}

void CViewZoom::UpdateDurationText()
{
    CSkinEditFramesEx* position = m_controls.fields.position;
    if (!position)
        return;
    // The whole timeline's length, collapsed fragments counted: on a timeline of several clips
    // the media time at its end is a place in the last clip's file, not the length.
    int64_t shown = m_fnPreviewLength ? m_fnPreviewLength() : -1;
    // A preview length of 0 or more is shown as it is; a negative one, or no callback, falls back
    // to the timeline.
    if (shown < 0) {
        const int64_t length = m_slider.GetTimelineLength();
        const QVL_TimeLine timeline = m_slider.ExportTimeline();
        // Without a view there is nothing collapsed to add back, so the length stands unchanged.
        shown = timeline.view ? FullFromTimelineTime(*timeline.view, length) : length;
    }
    const QString text = position->FormatTime(shown, 3);
    if (CSkinStatic* beside = m_controls.durationLabel)
        beside->SetText(QStringLiteral("/ ") + text);
    if (CSkinStatic* info = m_controls.lengthInfo) {
        info->SetText(text);
        info->setToolTip(text);
    }
}

QString CViewZoom::GetTimeModeName(int mode, bool mask)
{
    switch (mode) {
    case 0: return mask ? Lang("spl_time_mode_time_mask", "(h:min:s,ms)") : Lang("spl_time_mode_time", "Time");
    case 1:
        return mask ? Lang("spl_time_mode_timeframes_mask", "(h:min:s;frame)")
                    : Lang("spl_time_mode_timeframes", "Time and frames");
    case 2:
        return mask ? Lang("spl_time_mode_time10ms_mask", "(h:min:s:10ms)")
                    : Lang("spl_time_mode_time10ms", "Time in tens of ms");
    // An unknown mode gets an empty name.
    default: return QString();
    }
}
