#pragma once
// Subtitles page: where the preview's subtitles stand and which font and colour they take. The
// values are the view's; every action on the page (and leaving it) lets the view apply them.
#include "platform/shell/FontDialogs.h"
#include "prefs/MediaPagesSkin.h"

class CSubtitlesPreferencesDlg : public CColoredPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 502;
    enum : int {
        IDC_OVERRIDE_PLACEMENT = 1191, IDC_X = 1318, IDC_X_LABEL = 1319, IDC_Y = 1019, IDC_Y_LABEL = 1320,
        IDC_OVERRIDE_FONT = 1192, IDC_CHOOSE_FONT = 1125, IDC_APPLY_NOW = 1323,
    };
    explicit CSubtitlesPreferencesDlg(CWnd* parent = nullptr);

    bool IsOverridePlacementChecked() const { return m_chkPlacement.GetCheck() == BST_CHECKED; }
    // Also enables the two position edits when ticked.
    void SetOverridePlacement(bool on);
    // The edit's number; one above 100 or below 0 is shown and returned as 100.
    int GetPlacementX() { return Placement(m_edX); }
    int GetPlacementY() { return Placement(m_edY); }
    void SetPlacementX(int x) { m_edX.SetWindowText(QString::number(x)); }
    void SetPlacementY(int y) { m_edY.SetWindowText(QString::number(y)); }
    bool IsOverrideSubtitlesFontChecked() const { return m_chkFont.GetCheck() == BST_CHECKED; }
    // Also enables "Choose font" when ticked.
    void SetOverrideFont(bool on);
    void GetFont(FontRecord* font) const;
    void SetFont(const FontRecord& font) { m_lfFont = font; }
    uint32_t GetColor() const { return m_crColor; }
    void SetColor(uint32_t color) { m_crColor = color; }

    void UpdateTexts() override;

    // Set by the view: runs after each action of the page (the view applies the values).
    std::function<void()> m_fnApply;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    int Placement(CSkinEditGeneral& edit);
    void Apply();

    FontRecord m_lfFont;           // Arial, 14 pixels
    uint32_t m_crColor = 0xFFFFFF;  // COLORREF

    CSkinCheckButton m_chkPlacement, m_chkFont;
    CSkinEditGeneral m_edX, m_edY;
    CSkinStatic m_stX, m_stY;
    CSkinButton m_btnChooseFont, m_btnApplyNow;
};
