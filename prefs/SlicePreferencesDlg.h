#pragma once
// Slicing page: when the files of a slicing list are indexed. The choice is the page's own and
// is not stored.
#include "prefs/MediaPagesSkin.h"

class CSlicePreferencesDlg : public CColoredPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 486;
    enum : int { IDC_TITLE = 1277, IDC_BEFORE_START = 1275, IDC_AFTER_ADDING = 1276, IDC_RESET = 1125 };
    explicit CSlicePreferencesDlg(CWnd* parent = nullptr);

    // true: index the files before "Start" is pushed; false: as soon as they are added.
    void SetIndexMode(bool beforeStart);
    bool IsIndexBeforeStart() const { return m_rbBeforeStart.GetCheck() == BST_CHECKED; }

    void UpdateTexts() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CSkinStatic m_stTitle;
    CSkinRadioButton m_rbBeforeStart, m_rbAfterAdding;
    CSkinButton m_btnReset;
};
