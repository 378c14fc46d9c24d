#pragma once
// The two small dialogs of a save: whether to run the current edit or the batch queue, and
// the end-of-run notice that closes the program after a count-down unless cancelled.
#include "controls/DialogBases.h"
#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"

constexpr UINT IDD_ASK_BEFORE_TRIM = 248;
constexpr UINT IDD_CLOSE_AFTER = 421;
constexpr int IDC_ASK_START = 1104, IDC_ASK_CANCEL = 203, IDC_ASK_COUNT = 1101, IDC_ASK_QUESTION = 1105,
              IDC_ASK_CURRENT = 1102, IDC_ASK_BATCH = 1103;
constexpr int IDC_CLOSE_AFTER_CLOSE = 1125, IDC_CLOSE_AFTER_CANCEL = 203, IDC_CLOSE_AFTER_MESSAGE = 1206,
              IDC_CLOSE_AFTER_NOTICE = 1207;

class CDialogAskBeforeTrim : public CDialog {
    Q_OBJECT
public:
    explicit CDialogAskBeforeTrim(CWnd* parent = nullptr);
    void SetTaskCount(int count) { m_nTaskCount = count; }
    // 0 none (cancelled), 1 the current edit, 2 the batch queue.
    int GetChoice() const { return m_nChoice; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* e) override;

private:
    CSkinButton m_btnStart, m_btnCancel;
    CSkinStatic m_stCount, m_stQuestion;
    CSkinRadioButton m_rbCurrent, m_rbBatch;
    int m_nChoice = 0;
    int m_nTaskCount = 0;
};

class CDialogCloseAfter : public CDialogMovingParent {
    Q_OBJECT
public:
    explicit CDialogCloseAfter(CWnd* owner = nullptr);
    void SetText(const QString& text) { m_strText = text; }
    int GetSecondsLeft() const { return m_nSecondsLeft; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void UpdateCancelText();
    CSkinButton m_btnClose, m_btnCancel;
    CSkinStatic m_stMessage, m_stNotice;
    QString m_strText;
    int m_nSecondsLeft = 5;
    int m_nTimer = 0;
};
