/*
 * Runs the playback timer under one id, so the stop ends what the start began, and lends out
 * sliders the view owns.
 */
#include "VantorelAppView.h"

#include "controls/SkinSliders.h"

void CVantorelAppView::StartPlayTimer(UINT intervalMs)
{
    SetTimer(TIMER_PLAYBACK, intervalMs);
}

void CVantorelAppView::StopPlayTimer()
{
    KillTimer(TIMER_PLAYBACK);
}

CSimpleSlider* CVantorelAppView::GetVolumeSlider() const
{
    return m_pVolumeSlider.get();
}

CFixedTicksSlider* CVantorelAppView::GetStepSlider() const
{
    return m_pStepSlider.get();
}
