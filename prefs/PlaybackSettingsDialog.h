#pragma once
// Playback page: renderer, demultiplexer and playback switches. The renderer and demultiplexer
// choices name platform components; here they are kept and carried for the round trip, and
// the demultiplexer choice still goes into the filter profile.
#include "controls/SkinStatic.h"
#include "prefs/ControlPreferencesDlg.h"

class CPlaybackSettingsDialog : public CSwitchesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 464;
    // osMajorVersion < 0 asks the system (GetOSVersion).
    explicit CPlaybackSettingsDialog(CWnd* parent = nullptr, int osMajorVersion = -1);

    // 0 default (or none checked), 1 VMR-7, 2 VMR-9, 3 EVR.
    int GetVideoRenderer() const;
    void SetVideoRenderer(int renderer);
    // 1 the program's own AVI splitter, 0 the system's.
    int GetAviDemuxer() const;
    void SetAviDemuxer(int demuxer);
    bool IsRestoreFramesWithErrorsAVCChecked() const { return IsBoxChecked(1298); }
    void SetRestoreFramesWithErrorsAVCCheck(BOOL c) { SetBoxCheck(1298, c); }
    bool IsPlayIntervalsMarkedAsCutOutChecked() const { return IsBoxChecked(1370); }
    void SetPlayIntervalsMarkedAsCutOutCheck(BOOL c) { SetBoxCheck(1370, c); }

    bool IsEvrShown() const { return m_bEvrShown; }
    // The demultiplexer a missing setting and Reset choose on this system.
    static int DefaultAviDemuxer(int osMajorVersion);
    void ResetToDefaults() override;
    void UpdateTexts() override;

protected:
    void OnBoxClicked(int id) override;

private:
    void CheckInGroup(int id);

    int m_nOsMajor;
    bool m_bEvrShown;
    std::unique_ptr<CSkinStatic> m_Titles[2];
};
