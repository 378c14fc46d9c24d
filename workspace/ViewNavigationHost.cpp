/*
 * Starts and stops playback ticks on the owner window under one timer id, so stopping ends what
 * starting began.
 */
#include "ViewNavigationHost.h"

#include "ViewTimers.h"
#include "controls/SkinSliders.h"
#include "platform/win/Wnd.h"

void CViewNavigationHost::StartPlayTimer(UINT intervalMs)
{
    m_owner.SetTimer(TIMER_PLAYBACK, intervalMs);
}

void CViewNavigationHost::StopPlayTimer()
{
    m_owner.KillTimer(TIMER_PLAYBACK);
}
