// The sound of the preview: mute, the volume slider and the fade-in after a start.
#include "ViewNavigation.h"

#include "ViewControlSet.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "WorkspaceBitmaps.h"
#include "controls/SkinButton.h"
#include "controls/SkinSliders.h"
#include "core/XMLLangTable.h"

void CViewNavigation::ShowMuteButton()
{
    if (CSkinButton* button = m_controls.mute) {
        const UINT bitmap = m_bMuted ? 359 : 360;
        button->SetBitmaps(m_parts.largeInterface ? kLargeBitmapBase + bitmap : bitmap, FALSE);
        button->SetTooltipText(m_bMuted ? Lang("spl_unmute", "Unmute") : Lang("spl_mute", "Mute"));
        button->update();
    }
}

void CViewNavigation::OnMuteUnmute()
{
    // The flag flips first, so each branch below tests the new state. Muting moves only the slider
    // to 0 and leaves m_nVolume alone; unmuting takes the level from the slider's GetPrevPos, or
    // keeps m_nVolume when there is no slider.
    m_bMuted = !m_bMuted;
    CSimpleSlider* slider = m_parts.controlSet.Volume().get();
    if (!m_bMuted && slider) {
        m_nVolume = slider->GetPrevPos();
        slider->SetPos(m_nVolume);
        // Muting keeps the stored level; unmuting makes the restored one the stored one.
        m_settingsHost.UpdateSettings([volume = m_nVolume](ViewSettings& o) { o.VolumeMute = volume; });
    } else if (m_bMuted && slider) {
        slider->SetPos(0);
    }
    ShowMuteButton();
    // A fade still running would go on changing the volume after the level set below.
    m_fade.stop();
    if (m_player.Exists())
        m_player.SetVolume(m_bMuted ? 0 : m_nVolume);
}

void CViewNavigation::UpdateVolume(int position)
{
    m_nVolume = position;
    m_settingsHost.UpdateSettings([position](ViewSettings& o) { o.VolumeMute = position; });
    // Position 0 counts as muted. Dragging from 40 to 0 mutes and from 0 to 25 unmutes; from 40 to
    // 25 the button is not redrawn.
    const bool muted = position == 0;
    if (muted != m_bMuted) {
        m_bMuted = muted;
        ShowMuteButton();
    }
    m_fade.stop();
    if (m_player.Exists())
        m_player.SetVolume(m_nVolume);
}

void CViewNavigation::ApplyVolume(bool fadeIn)
{
    m_fade.stop();
    if (!m_player.Exists() || !m_player.HasAudio())
        return;
    // Muted leaves before the slider is read: it stands at 0 then, and reading it would overwrite
    // the level in m_nVolume.
    if (m_bMuted) {
        m_player.SetVolume(0);
        return;
    }
    if (CSimpleSlider* slider = m_parts.controlSet.Volume().get())
        m_nVolume = slider->GetPos();
    if (!fadeIn) {
        m_player.SetVolume(m_nVolume);
        return;
    }
    if (m_nVolume < 0)
        return;
    // The climb starts from silence; no volume is set here, the timer's ticks do that.
    m_nFadeLevel = 0;
    m_fade.start();
}
