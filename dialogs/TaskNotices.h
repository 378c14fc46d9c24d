#pragma once
// The two notices with a "Don't show anymore" box: the screenshot was saved (open its folder?)
// and the time format of the display is about to change. Each button ends the notice with its
// own id; Enter and Escape do nothing. Closing the window answers No (or OK where OK is the
// only button).
//
// Threads: UI thread only.
#include "controls/MessageBoxes.h"
#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"

constexpr UINT IDD_SCREENSHOT_COMPLETE = 501;
constexpr UINT IDD_TIME_MODE_SWITCH_INFO = 396;
constexpr int IDC_NOTICE_YES = 6;
constexpr int IDC_NOTICE_NO = 7;
constexpr int IDC_NOTICE_OK = 1;
constexpr int IDC_NOTICE_DONT_SHOW = 1182;

// A notice's skeleton: the box's frame and band, lines of text, the don't-show box and the
// buttons of its set.
class CTaskNotice : public CDlgSmallWnd {
    Q_OBJECT
public:
    CTaskNotice(UINT templateId, CWnd* parent);
    bool GetDontShowAnymore() const { return m_bDontShow; }
    // The lines as shown, for the window's text and tests.
    const QStringList& Lines() const { return m_lines; }
    CSkinCheckButton& DontShowBox() { return m_chkDontShow; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override;

    void AddLine(int id, const QString& text, const QRect& where, const LOGFONTW& font);
    void AddDontShowBox(const QRect& where);
    // The buttons centred as a pair (or one), gap pixels apart, 10 above the bottom.
    void AddButtons(const std::vector<std::pair<int, QString>>& buttons, UINT bitmap, int gap, COLORREF text);

    QStringList m_lines;
    int m_nCloseAnswer = IDC_NOTICE_NO;

private:
    std::vector<std::unique_ptr<CSkinStatic>> m_statics;
    std::vector<std::unique_ptr<CSkinButton>> m_buttons;
    CSkinCheckButton m_chkDontShow;
    bool m_bDontShow = false;
};

class CDialogScreenShotComplete : public CTaskNotice {
    Q_OBJECT
public:
    explicit CDialogScreenShotComplete(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};

class CDialogTimeModeSwitchInfo : public CTaskNotice {
    Q_OBJECT
public:
    explicit CDialogTimeModeSwitchInfo(CWnd* parent = nullptr);
    // Formats by number (0 time, 1 time and frames, 2 tens of ms); buttons 4 Yes and No, 0 OK.
    // A set that is neither shows OK, so the notice can always be closed.
    void SetTimeFormats(int oldFormat, int newFormat, int buttons);

protected:
    BOOL OnInitDialog() override;

private:
    int m_nOldFormat = 0;
    int m_nNewFormat = 0;
    int m_nButtons = 0;
};

// The name ("Time") or the pattern ("(h:min:s,ms)") of a time display format.
QString TimeFormatName(int format, bool pattern);
