#pragma once
// Control page (the workspace's general switches) and the pieces it shares with the view and
// playback pages: skinned boxes kept by id, most of them hidden, and the Reset button. Hidden
// boxes still carry their values between the view and the page.
#include <map>
#include <memory>

#include "controls/SkinButton.h"
#include "prefs/PreferencesPage.h"

constexpr int IDC_PREFS_RESET_TO_DEFAULTS = 1125;

// One box of a switches page; y < 0 keeps it hidden.
struct PreferenceBoxSpec {
    int id;
    const char* key;
    const char* english;
    int y;
};

// A page of skinned boxes and radios on the dark background with a Reset button. The controls
// exist from construction, so the owner's view can fill a page that was never shown.
class CSwitchesPage : public CPreferencesPage {
    Q_OBJECT
public:
    CSwitchesPage(UINT templateId, CWnd* parent);

    void UpdateTexts() override;
    bool IsBoxChecked(int id) const;
    void SetBoxCheck(int id, BOOL check);
    CSkinCheckableButton* GetBox(int id) const;
    CSkinButton& GetResetButton() { return m_btnReset; }
    virtual void ResetToDefaults() = 0;

protected:
    void AddBoxes(const PreferenceBoxSpec* specs, size_t count, bool radio = false);
    void PlaceResetButton(int y);
    void paintEvent(QPaintEvent* e) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // A box or radio of this page was clicked (its new state already shows).
    virtual void OnBoxClicked(int /*id*/) {}

    std::map<int, std::unique_ptr<CSkinCheckableButton>> m_Boxes;
    std::map<int, PreferenceBoxSpec> m_Specs;
    CSkinButton m_btnReset;
};

class CControlPreferencesDlg : public CSwitchesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 424;
    explicit CControlPreferencesDlg(CWnd* parent = nullptr);

    bool IsConfirmDeleteFileOnTimelineChecked() const { return IsBoxChecked(1367); }
    void SetConfirmDeleteFileOnTimelineCheck(BOOL c) { SetBoxCheck(1367, c); }
    bool IsSyncMediaLibraryAndTimelineChecked() const { return IsBoxChecked(1360); }
    void SetSyncMediaLibraryAndTimelineCheck(BOOL c) { SetBoxCheck(1360, c); }
    bool IsCloseAppAfterTrimChecked() const { return IsBoxChecked(1190); }
    void SetCloseAppAfterTrimCheck(BOOL c) { SetBoxCheck(1190, c); }
    bool IsAskOutputFileNameChecked() const { return IsBoxChecked(1212); }
    void SetAskOutputFileNameCheck(BOOL c) { SetBoxCheck(1212, c); }
    bool IsNavigateToInterlacedFieldsChecked() const { return IsBoxChecked(1219); }
    void SetNavigateToInterlacedFieldsCheck(BOOL c) { SetBoxCheck(1219, c); }
    bool IsDisableFrameAlignmentChecked() const { return IsBoxChecked(1332); }
    void SetDisableFrameAlignmentCheck(BOOL c) { SetBoxCheck(1332, c); }
    bool IsPaddingOnMPEGTSFilesChecked() const { return IsBoxChecked(1214); }
    void SetPaddingOnMPEGTSFilesCheck(BOOL c) { SetBoxCheck(1214, c); }
    bool IsIndexMPAFilesChecked() const { return IsBoxChecked(1233); }
    void SetIndexMPAFilesCheck(BOOL c) { SetBoxCheck(1233, c); }
    bool IsIndexMPEGFilesChecked() const { return IsBoxChecked(1298); }
    void SetIndexMPEGFilesCheck(BOOL c) { SetBoxCheck(1298, c); }
    bool IsKeepProjectSettingsChecked() const { return IsBoxChecked(1237); }
    // Also enables the warning box when ticked, disables it otherwise (its state stays).
    void SetKeepProjectSettingsCheck(BOOL c);
    bool IsShowWarningApplyProjSettingsChecked() const { return IsBoxChecked(1238); }
    void SetShowWarningApplyProjSettingsCheck(BOOL c) { SetBoxCheck(1238, c); }
    bool IsDontSaveRecentFilesChecked() const { return IsBoxChecked(1239); }
    void SetDontSaveRecentFilesCheck(BOOL c) { SetBoxCheck(1239, c); }
    bool IsDontAddMarkerSamePosChecked() const { return IsBoxChecked(1244); }
    void SetDontAddMarkerSamePosCheck(BOOL c) { SetBoxCheck(1244, c); }
    bool IsShowMessageAfterScreenshotChecked() const { return IsBoxChecked(1304); }
    void SetShowMessageAfterScreenshotCheck(BOOL c) { SetBoxCheck(1304, c); }
    bool IsAutoBackupProjectsChecked() const { return IsBoxChecked(1306); }
    void SetAutoBackupProjectsCheck(BOOL c) { SetBoxCheck(1306, c); }
    bool IsKeepMPEGTSInfoChecked() const { return IsBoxChecked(1348); }
    void SetKeepMPEGTSInfoCheck(BOOL c) { SetBoxCheck(1348, c); }
    bool IsKeepMPEGClosedCaptionsChecked() const { return IsBoxChecked(1349); }
    void SetKeepMPEGClosedCaptionsCheck(BOOL c) { SetBoxCheck(1349, c); }
    bool IsSingleThreadModeMPEG2EncoderChecked() const { return IsBoxChecked(1350); }
    void SetSingleThreadModeMPEG2EncoderCheck(BOOL c) { SetBoxCheck(1350, c); }
    // Options without a box: applying the page always clears them.
    static bool ReturnFalseOption() { return false; }

    void ResetToDefaults() override;

protected:
    void OnBoxClicked(int id) override;
};
