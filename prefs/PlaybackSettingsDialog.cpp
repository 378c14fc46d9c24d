/*
 * Builds the playback page from two radio groups and two hidden switches, and lays it out
 * according to the Windows major version. EVR gets a row from version 6 on, which moves everything
 * below it down. Clicks and setters both go through CheckInGroup, which keeps each group to one
 * checked radio, and the getters read the answer back from the radios rather than from separate
 * fields.
 */
#include "PlaybackSettingsDialog.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/FileHelpers.h"
#include "core/XMLLangTable.h"

namespace {

constexpr int IDC_VR_TITLE = 1252;
constexpr int IDC_VR_DEFAULT = 1253;
constexpr int IDC_VR_VMR7 = 1254;
constexpr int IDC_VR_VMR9 = 1255;
constexpr int IDC_VR_EVR = 1256;
constexpr int IDC_AVI_TITLE = 1335;
constexpr int IDC_AVI_SYSTEM = 1336;
constexpr int IDC_AVI_OWN = 1337;
// The index is the renderer number that the getter and setter use, so the order is fixed.
constexpr int kRenderers[] = {IDC_VR_DEFAULT, IDC_VR_VMR7, IDC_VR_VMR9, IDC_VR_EVR};
constexpr int kDemuxers[] = {IDC_AVI_SYSTEM, IDC_AVI_OWN};

int SystemMajorVersion()
{
    DWORD major = 0, minor = 0;
    GetOSVersion(major, minor);
    return int(major);
}

const PreferenceBoxSpec kHiddenBoxes[] = {
    {1298, "spl_restore_frames_with_errors_avc", "Restore frames with errors on AVC video", -1},
    {1370, "spl_play_intervals_marked_as_cut_out", "Play intervals marked as cut out", -1},
};

// The radios' places depend on whether EVR is offered; b is where the demultiplexer block begins.
std::array<PreferenceBoxSpec, 6> RadioSpecs(bool evr)
{
    // The EVR row takes 22 pixels: with it the AVI title is at 143 and its radios at 165 and 187,
    // without it at 121, 143 and 165. The constructor computes the same b and must stay in step.
    const int b = evr ? 121 : 99;
    return {{
        {IDC_VR_DEFAULT, "spl_vr_default", "Default", 33},
        {IDC_VR_VMR7, "spl_vr_vmr7", "VMR-7", 55},
        {IDC_VR_VMR9, "spl_vr_vmr9", "VMR-9", 77},
        {IDC_VR_EVR, "spl_vr_evr", "EVR", evr ? 99 : -1},
        {IDC_AVI_OWN, "spl_avi_quorvelan", "Quorvelan AVI Splitter", b + 44},
        {IDC_AVI_SYSTEM, "spl_avi_microsoft", "Microsoft AVI Splitter", b + 66},
    }};
}

} // namespace

CPlaybackSettingsDialog::CPlaybackSettingsDialog(CWnd* parent, int osMajorVersion)
    : CSwitchesPage(IDD, parent),
      m_nOsMajor(osMajorVersion < 0 ? SystemMajorVersion() : osMajorVersion),
      m_bEvrShown(m_nOsMajor >= 6)
{
    const int b = m_bEvrShown ? 121 : 99;
    const auto radios = RadioSpecs(m_bEvrShown);
    AddBoxes(radios.data(), radios.size(), true);
    AddBoxes(kHiddenBoxes, std::size(kHiddenBoxes));
    const LOGFONTW bold = PageFont(true);
    const int titleIds[2] = {IDC_VR_TITLE, IDC_AVI_TITLE};
    const int titleY[2] = {11, b + 22};
    for (int i = 0; i < 2; ++i) {
        m_Titles[i] = std::make_unique<CSkinStatic>();
        m_Titles[i]->Create(this, QRect(16, titleY[i], 503, 16), UINT(titleIds[i]));
        m_Titles[i]->SetTextFont(&bold);
        m_Titles[i]->SetBkColor(kPageBackground, TRUE);
        m_Titles[i]->SetTextColor(0xF2F2F2);
        m_Titles[i]->SetSingleLine(TRUE);
    }
    PlaceResetButton(b + 110);
    UpdateTexts();
    SetVideoRenderer(0);
    SetAviDemuxer(DefaultAviDemuxer(m_nOsMajor));
}

int CPlaybackSettingsDialog::DefaultAviDemuxer(int osMajorVersion)
{
    // Version 10 gives the program's own splitter, 6 and below the system's.
    return osMajorVersion > 6 ? 1 : 0;
}

void CPlaybackSettingsDialog::UpdateTexts()
{
    // The titles are still null if the texts are updated before the constructor has made them.
    if (m_Titles[0]) {
        m_Titles[0]->SetText(PageText("spl_video_renderer", "Video Renderer"));
        m_Titles[1]->SetText(PageText("spl_avi_demuxer", "AVI Demultiplexer"));
    }
    CSwitchesPage::UpdateTexts();
}

void CPlaybackSettingsDialog::CheckInGroup(int id)
{
    // Any id that is not a renderer is taken for the demultiplexer group, so OnBoxClicked must
    // hold back the two independent switches.
    const bool renderer = std::find(std::begin(kRenderers), std::end(kRenderers), id) != std::end(kRenderers);
    for (int other : renderer ? std::vector<int>(std::begin(kRenderers), std::end(kRenderers))
                              : std::vector<int>(std::begin(kDemuxers), std::end(kDemuxers)))
        SetBoxCheck(other, other == id);
}

void CPlaybackSettingsDialog::OnBoxClicked(int id)
{
    if (id != 1298 && id != 1370)
        CheckInGroup(id);
}

int CPlaybackSettingsDialog::GetVideoRenderer() const
{
    // Starts at 1 so that no checked radio also reads as the default, 0.
    for (int i = 1; i < 4; ++i)
        if (IsBoxChecked(kRenderers[i]))
            return i;
    return 0;
}

void CPlaybackSettingsDialog::SetVideoRenderer(int renderer)
{
    // Numbers outside 1 to 3 select the default; 3 is accepted even when the EVR row is not shown,
    // so a stored choice survives.
    CheckInGroup(renderer >= 1 && renderer <= 3 ? kRenderers[renderer] : IDC_VR_DEFAULT);
}

int CPlaybackSettingsDialog::GetAviDemuxer() const
{
    return IsBoxChecked(IDC_AVI_OWN) ? 1 : 0;
}

void CPlaybackSettingsDialog::SetAviDemuxer(int demuxer)
{
    CheckInGroup(demuxer == 1 ? IDC_AVI_OWN : IDC_AVI_SYSTEM);
}

void CPlaybackSettingsDialog::ResetToDefaults()
{
    SetRestoreFramesWithErrorsAVCCheck(0);
    SetPlayIntervalsMarkedAsCutOutCheck(0);
    SetVideoRenderer(0);
    SetAviDemuxer(DefaultAviDemuxer(m_nOsMajor));
}
