#pragma once
// The warning shown when the markers of the file being left are put on the next file opened
// (the option that keeps project settings for opened files); its box stops the warning.
#include "controls/MessageBoxes.h"

constexpr UINT IDD_APPLY_PROJ_SETTINGS_WARN = 451;
constexpr int IDC_APSW_DONT_SHOW = 1182;
constexpr int IDC_APSW_WARNING = 1184;
constexpr int IDC_APSW_OPTION_IS_ON = 1240;
constexpr int IDC_APSW_OPTION = 1241;

class CDialogApplyProjSettingsWarn : public CDlgOK {
    Q_OBJECT
public:
    explicit CDialogApplyProjSettingsWarn(CWnd* parent = nullptr);
    bool GetDontShow() const { return m_bDontShow; }
    CSkinCheckButton& GetDontShowBox() { return m_chkDontShow; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CSkinStatic m_stWarning;
    CSkinStatic m_stOptionIsOn;
    CSkinStatic m_stOption;
    CSkinCheckButton m_chkDontShow;
    bool m_bDontShow = false;
};
