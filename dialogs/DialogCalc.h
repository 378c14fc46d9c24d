#pragma once
// The time calculator: two time-code fields added or subtracted into a read-only result. It
// is modeless; its Escape and OK ask the window it reports to (WM_CALCULATOR_CMD, both
// parameters 0) instead of closing, so the owner decides whether it hides.
//
// Threads: UI thread only.
#include <QPointer>

#include "controls/SkinButton.h"
#include "controls/SkinEdit.h"
#include "controls/SkinStatic.h"
#include "platform/win/Dialog.h"

constexpr UINT IDD_CALCULATOR = 238;
constexpr int IDC_CALC_FIRST = 1018;
constexpr int IDC_CALC_SECOND = 1020;
constexpr int IDC_CALC_RESULT = 1088;
constexpr int IDC_CALC_OPERATION = 1001;

class CDialogCalc : public CDialog {
    Q_OBJECT
public:
    explicit CDialogCalc(CWnd* parent = nullptr);

    void SetTarget(CWnd* target) { m_pTarget = target; }
    // The result from the two fields' texts as they stand.
    void Calculate();
    void Relocalize();

    // 0 add, 1 subtract.
    int GetOperation() const { return m_nOperation; }
    bool IsError() const { return m_bError; }
    CSkinEdit& First() { return m_edFirst; }
    CSkinEdit& Second() { return m_edSecond; }
    CSkinEdit& Result() { return m_edResult; }
    // A field's time as 100-ns units.
    static void SetFieldTime(CSkinEdit& field, REFERENCE_TIME time);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void TellTarget();
    void ShowOperation();

    CSkinEdit m_edFirst;
    CSkinEdit m_edSecond;
    CSkinEdit m_edResult;
    int m_nOperation = 0;
    QPointer<CWnd> m_pTarget;
    CSkinButton m_btnOperation;
    CSkinStatic m_stEquals;
    bool m_bError = false;
};
