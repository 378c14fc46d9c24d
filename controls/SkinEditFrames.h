/*
 * Declares the message, command ids and classes with which a window shows and edits a media
 * position. The owner chooses a mode, supplies an IFrameInSecCB if frame numbers are wanted, sets
 * the time, and reads it back with GetTime when WM_TIMEFIELD_NOTIFY arrives. CSkinEditFrames keeps
 * the time and converts it to and from text; CSkinEditFramesEx wraps one such field and forwards
 * calls to it. The framed control needs its window before mode, colours, font or tip text are set,
 * as those calls have no effect without the field's window.
 */
#pragma once
// The time-code field: a position in a media file shown as hh:mm:ss,mmm or hh:mm:ss;ff, typed
// digit by digit over a fixed mask, stepped with Up, Down, the wheel and two arrow buttons,
// copied and pasted as text; and its framed form with the arrows and a skin background.
#include <QPointer>
#include <memory>

#include "BitmapPainter.h"
#include "SkinButton.h"
#include "TimeText.h"
#include "platform/com/HResult.h"
#include "platform/win/Edit.h"
#include "platform/win/Gdi.h"
#include "platform/win/ToolTip.h"

class QMenu;
class QWidget;

// Goes to the parent with the control's id in wParam. The message carries no time, so the receiver
// asks the control for it. It may arrive without a change, for instance when the field gains
// focus.
constexpr UINT WM_TIMEFIELD_NOTIFY = WM_USER + 0x67;

constexpr UINT ID_PASTE_FROM_CLIPBOARD = 32816;
constexpr UINT ID_TIME_AND_FRAMES = 33144;
constexpr UINT ID_TIME_MODE = 33149;
constexpr UINT ID_SLIDER_KFRAME_POSITIONING = 32902;
constexpr UINT ID_MARKERS_KFRAME_POSITIONING = 32903;
constexpr UINT IDR_TIME_FIELD_MENU = 172;

// Frame numbers within a second, answered by the owner from the media's real frame times.
class IFrameInSecCB {
public:
    virtual ~IFrameInSecCB() = default;
    // Writes the number of the frame for the given time within its second. For a time after the
    // second's last picture this may equal the count of frames, one more than the last valid
    // number.
    virtual HRESULT GetFramesInSec(REFERENCE_TIME time, int* frame) = 0;
    // Gives the time of a frame counted from secondStart. The field also asks for numbers just
    // outside the second, such as -1 when stepping down from frame 0, and keeps its old time if
    // the call fails.
    virtual HRESULT GetFrameTime(REFERENCE_TIME secondStart, int frame, REFERENCE_TIME* time) = 0;
};

// The time field's context menu (resource 172): one pop-up with the clipboard and mode commands.
std::unique_ptr<QMenu> LoadTimeFieldMenu();

// The plain field. It is also the callback of the arrow buttons, so a click on them and the Up and
// Down keys share one stepping path.
class CSkinEditFrames : public CEdit, public IButtonScrollArrowPushedCB {
    Q_OBJECT
public:
    explicit CSkinEditFrames(QWidget* parent = nullptr);
    ~CSkinEditFrames() override;

    void SetTime(REFERENCE_TIME t, BOOL force);
    REFERENCE_TIME GetTime() const { return m_rtTime; }
    void SetTimeAndFrame(REFERENCE_TIME t, int frame);
    void SetTimeMode(int mode);
    int GetTimeMode() const { return m_nTimeMode; }
    QString FormatTime(REFERENCE_TIME t, int mode) const;
    // Returns -1 for text that does not fit the mode, so check the sign before using the result as
    // a time.
    REFERENCE_TIME DoParseTime(int mode, const QString& text) const;
    int DetectTimeFormat(const QString& text) const;
    bool StepTime(int direction, bool selectUnit);
    REFERENCE_TIME ComputeStep(REFERENCE_TIME t, QChar unit, int direction) const;

    // The pointer is kept as it is and not owned, so the source must outlive its use here or be
    // reset to nullptr. The shown text is not refreshed by this call.
    void SetFrameInSecCB(IFrameInSecCB* cb) { m_pFrameSource = cb; }
    IFrameInSecCB* GetFrameInSecCB() const { return m_pFrameSource; }
    void SetUseFrameCallback(BOOL use) { m_bUseFrameSource = use; }
    // The main window's menu bar (or menu) whose pop-ups the context menu copies states from.
    void SetMainMenu(QWidget* menu) { m_pMainMenu = menu; }
    void SetReadOnlyMode(BOOL readOnly);
    BOOL IsReadOnlyMode() const { return m_bReadOnly; }
    void SetBkColors(COLORREF normal, COLORREF readOnly);
    void SetTextColors(COLORREF normal, COLORREF readOnly);
    BOOL SetTextFont(const LOGFONTW* lf);
    void SetToolTipText(const QString& text);
    void CopyToClipboard();
    void PasteTime();
    void OnArrowPushed(int step) override;

    QMenu* GetContextMenu() const { return m_pMenu.get(); }
    const QString& GetCaretMask() const { return m_strMask; }
    CToolTipCtrl& GetToolTip() { return m_tooltip; }

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void CtlColor(CTLCOLOR* colors) override;
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;

private:
    bool OnKeyDown(UINT vk);
    void OnChar(QChar ch);
    void ShowText(const QString& text);
    void Notify();

    // Starts at -1, so that a first SetTime(0) counts as a change and fills in the text.
    REFERENCE_TIME m_rtTime = -1;
    REFERENCE_TIME m_rtTimeAtFocus = -1;
    int m_nTimeMode = 0;
    IFrameInSecCB* m_pFrameSource = nullptr;
    BOOL m_bReadOnly = FALSE;
    CFont m_font;
    std::unique_ptr<QMenu> m_pMenu;
    CToolTipCtrl m_tooltip;
    // Follows the Ctrl key through its own key-down and key-up messages and turns C, V and X into
    // clipboard commands.
    bool m_bCtrlDown = false;
    // Tells which unit each text position belongs to. It is used only for positions, so its
    // separator need not match the one shown.
    QString m_strMask = QStringLiteral("hh:mm:ss;ddd");
    // Governs only the frame number shown by FormatTime; parsing and stepping ask the source
    // regardless.
    BOOL m_bUseFrameSource = TRUE;
    // A QPointer turns null when the menu is destroyed, and the context menu then opens without
    // copying states.
    QPointer<QWidget> m_pMainMenu;
    COLORREF m_crText = 0x000000;
    COLORREF m_crTextReadOnly = 0xE8BEA3;
    COLORREF m_crBk = 0xFFFFFF;
    COLORREF m_crBkReadOnly = 0xFFFFFF;
    bool m_bBrush = false;
};

// The field inside a skinned frame with its two arrow buttons. The time itself lives in the inner
// field alone.
class CSkinEditFramesEx : public CWnd {
    Q_OBJECT
public:
    explicit CSkinEditFramesEx(QWidget* parent = nullptr);
    ~CSkinEditFramesEx() override;

    void SetTime(REFERENCE_TIME t, BOOL force) { m_field.SetTime(t, force); }
    REFERENCE_TIME GetTime() const { return m_field.GetTime(); }
    void SetTimeAndFrame(REFERENCE_TIME t, int frame) { m_field.SetTimeAndFrame(t, frame); }
    BOOL SetTimeMode(int mode);
    int GetTimeMode() const { return m_field.GetTimeMode(); }
    QString FormatTime(REFERENCE_TIME t, int mode) const { return m_field.FormatTime(t, mode); }
    void SetFrameInSecCB(IFrameInSecCB* cb) { m_field.SetFrameInSecCB(cb); }
    IFrameInSecCB* GetFrameInSecCB() const { return m_field.GetFrameInSecCB(); }
    void SetUseFrameCallback(BOOL use) { m_field.SetUseFrameCallback(use); }
    void SetMainMenu(QWidget* menu) { m_field.SetMainMenu(menu); }
    void SetReadOnlyMode(BOOL readOnly);
    BOOL IsReadOnlyMode() const { return m_field.IsReadOnlyMode(); }
    void SetBkColors(COLORREF normal, COLORREF readOnly);
    void SetTextColors(COLORREF normal, COLORREF readOnly);
    BOOL SetTextFont(const LOGFONTW* lf);
    BOOL SetToolTipText(const QString& text);
    void CopyToClipboard() { m_field.CopyToClipboard(); }
    QString GetText() const { return m_field.GetWindowText(); }
    HWND GetEditHwnd() const { return m_field.GetSafeHwnd(); }
    BOOL EnableWindow(BOOL enable) override;

    void SetBkBitmapParts(UINT id, int left, int middle, int right);
    void SetBkBitmap(UINT id);
    void SetArrowBitmaps(UINT incrementId, UINT decrementId);
    void SetIncrementToolTip(const QString& text) { m_btnIncrement.SetTooltipText(text); }
    void SetDecrementToolTip(const QString& text) { m_btnDecrement.SetTooltipText(text); }
    // This and the two text offsets are only stored; they show after the next layout, such as a
    // resize or SetLayoutFlags.
    void SetButtonGap(int gap) { m_nGap = gap; }
    void SetTextOffsetX(int x) { m_nTextOffsetX = x; }
    void SetTextOffsetY(int y) { m_nTextOffsetY = y; }
    void SetLayoutFlags(int flags);
    int GetLayoutFlags() const { return m_nFlags; }

    CSkinEditFrames& Field() { return m_field; }
    CButtonScroll& IncrementButton() { return m_btnIncrement; }
    CButtonScroll& DecrementButton() { return m_btnDecrement; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate() override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void RecalcLayout();

    CSkinEditFrames m_field;
    CThreePartSkin m_skin;
    UINT m_nIncrementId = 0;
    UINT m_nDecrementId = 0;
    // Both buttons hold a pointer to m_field. Being declared after it, they are destroyed first
    // and never outlive their callback.
    CButtonScroll m_btnIncrement;
    CButtonScroll m_btnDecrement;
    int m_nGap = 0;
    int m_nTextOffsetX = 0;
    int m_nTextOffsetY = 0;
    // Bits 1, 2 and 4 place the buttons left, right or at both ends. Bit 8 lets the text run under
    // a pair on one side, and 0x10 centres the buttons vertically. The initial 10 is 2 | 8.
    int m_nFlags = 10;
    UINT m_nBkId = 0;
    // Widths from the last SetBkBitmapParts, used again when SetBkBitmap changes only the image.
    int m_nLeftWidth = 0;
    int m_nMiddleWidth = 0;
    int m_nRightWidth = 0;
};
