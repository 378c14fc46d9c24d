/*
 * Gives callers a named getter and setter for each view option and access to the three text
 * colours by position. The option accessors keep no state of their own: they forward a control id
 * to the base class, which holds the boxes. The colours are kept in the swatch controls, so both
 * kinds of value are read straight from what the page shows.
 */
#pragma once
// View page: what the workspace shows, and the three text colours chosen on swatches.
#include "controls/SkinStatic.h"
#include "prefs/ControlPreferencesDlg.h"

// A swatch: a small label filled with its colour in a black frame; a click asks the owner.
class CColorSwatch : public CWnd {
    Q_OBJECT
public:
    explicit CColorSwatch(QWidget* parent = nullptr);
    COLORREF GetColor() const { return m_crColor; }
    void SetColor(COLORREF color);

protected:
    void paintEvent(QPaintEvent* e) override;
    void OnLButtonUp(UINT flags, QPoint point) override;

private:
    // A COLORREF has red in its lowest byte, unlike a QRgb, so painting converts it first. It is
    // black until SetColor is called.
    COLORREF m_crColor = 0;
};

class CViewPreferencesDlg : public CSwitchesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 423;
    explicit CViewPreferencesDlg(CWnd* parent = nullptr);

    // Both accessors of a pair must use the same id, and that id must have a row in kViewBoxes.
    bool IsShowInfoPanelChecked() const { return IsBoxChecked(1208); }
    void SetShowInfoPanelCheck(BOOL c) { SetBoxCheck(1208, c); }
    bool IsShowSplashChecked() const { return IsBoxChecked(1209); }
    void SetShowSplashCheck(BOOL c) { SetBoxCheck(1209, c); }
    bool IsShowInfoItemInSysMenuChecked() const { return IsBoxChecked(1210); }
    void SetShowInfoItemInSysMenuCheck(BOOL c) { SetBoxCheck(1210, c); }
    bool IsShowLogoBackgroundChecked() const { return IsBoxChecked(1211); }
    void SetShowLogoBackgroundCheck(BOOL c) { SetBoxCheck(1211, c); }
    bool IsShowExtraVideoWndChecked() const { return IsBoxChecked(1251); }
    void SetShowExtraVideoWndCheck(BOOL c) { SetBoxCheck(1251, c); }
    bool IsShowTutorialWizardChecked() const { return IsBoxChecked(1378); }
    void SetShowTutorialWizardCheck(BOOL c) { SetBoxCheck(1378, c); }
    bool IsShowMediaLibraryChecked() const { return IsBoxChecked(1393); }
    void SetShowMediaLibraryCheck(BOOL c) { SetBoxCheck(1393, c); }
    bool IsDisplayExtendedPlaylistChecked() const { return IsBoxChecked(1369); }
    void SetDisplayExtendedPlaylistCheck(BOOL c) { SetBoxCheck(1369, c); }
    bool IsCollapseIntervalsMarkedAsCutOutChecked() const { return IsBoxChecked(1371); }
    void SetCollapseIntervalsMarkedAsCutOutCheck(BOOL c) { SetBoxCheck(1371, c); }
    bool IsShowGPSDataPanelChecked() const { return IsBoxChecked(1223); }
    void SetShowGPSDataPanelCheck(BOOL c) { SetBoxCheck(1223, c); }
    bool IsShowGPSDataSensorsPanelChecked() const { return IsBoxChecked(1224); }
    void SetShowGPSDataSensorsPanelCheck(BOOL c) { SetBoxCheck(1224, c); }
    // Answers false whatever the page shows; it reads no state and so needs no page object.
    static bool ReturnFalseOption() { return false; }

    // Message boxes' main, message boxes' highlighted, information panel.
    void GetTextColors(COLORREF& first, COLORREF& second, COLORREF& third) const;
    void SetTextColors(COLORREF first, COLORREF second, COLORREF third);
    // An index outside 0 to 2 gives null. The page keeps ownership, so the pointer must not be
    // deleted or outlive it.
    CColorSwatch* GetSwatch(int index) const { return index >= 0 && index < 3 ? m_Swatches[index].get() : nullptr; }

    void ResetToDefaults() override;
    void UpdateTexts() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Members are destroyed before the QWidget base deletes its remaining children, so these
    // controls are not deleted twice.
    std::unique_ptr<CColorSwatch> m_Swatches[3];
    std::unique_ptr<CSkinStatic> m_Labels[3];
    std::unique_ptr<CSkinStatic> m_Title;
};
