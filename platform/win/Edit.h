#pragma once
// The standard single-line edit: text with a selection and a caret, typing through WM_KEYDOWN
// and WM_CHAR (so that derived fields can take them over), EM_* messages, clipboard messages,
// EN_CHANGE / EN_SETFOCUS / EN_KILLFOCUS to the parent, and colours asked of the control
// itself the way a reflected WM_CTLCOLOR asks.
#include <QFont>
#include <QFontMetrics>

#include "platform/win/Gdi.h"
#include "platform/win/Wnd.h"

constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_REPLACESEL = 0x00C2;  // lParam: const QString*
constexpr UINT EM_SETREADONLY = 0x00CF;

constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_NUMBER = 0x2000;

// What the control's colour handler answers: the text and background colours of the device
// context, and the brush's colour (CLR_NONE: no brush, the parent's colouring applies).
struct CTLCOLOR {
    COLORREF text = 0x000000;
    COLORREF bk = 0xFFFFFF;
    COLORREF brush = CLR_NONE;
};

class CEdit : public CWnd {
    Q_OBJECT
public:
    explicit CEdit(QWidget* parent = nullptr);

    // Creates the edit with ES_* style bits.
    BOOL CreateEdit(DWORD style, const QRect& rect, CWnd* parent, UINT id);
    DWORD GetEditStyle() const { return m_dwStyle; }
    void ModifyEditStyle(DWORD remove, DWORD add) { m_dwStyle = (m_dwStyle & ~remove) | add; update(); }

    // Start and end of the selection, start <= end; the caret is at the end the user moved.
    void GetSel(int& start, int& end) const;
    // start -1 removes the selection, keeping the caret; end -1 means the end of the text.
    void SetSel(int start, int end);
    int GetCaretPos() const { return m_nCaret; }
    void ReplaceSel(const QString& text);
    void Clear() { SendMessage(WM_CLEAR); }
    BOOL SetReadOnly(BOOL readOnly) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
    BOOL IsReadOnly() const { return (m_dwStyle & ES_READONLY) != 0; }
    void SetFont(const QFont& font);
    // The first visible character's pixel offset, for tests of caret scrolling.
    int ScrollOffset() const { return m_nScroll; }
    // The text's pixel rectangle inside the control.
    QRect TextRect() const;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The reflected WM_CTLCOLOR: fills *colors; the default keeps the window colours.
    virtual void CtlColor(CTLCOLOR* colors);
    void NotifyParent(UINT code);
    void ScrollCaret();
    int HitChar(QPoint point) const;
    // Where the text starts, after alignment and scrolling.
    int TextOrigin(const QFontMetrics& fm, const QString& text) const;

    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnLButtonDblClk(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void SetTextInternal(const QString& text);
    void MoveCaret(int pos, bool extend);
    void OnEditKey(UINT key, const QString& text, int start, int end);
    void OnEditChar(QChar ch, const QString& text, int start, int end);

    DWORD m_dwStyle = 0;
    int m_nAnchor = 0;
    int m_nCaret = 0;
    int m_nScroll = 0;
    bool m_bSelecting = false;
    bool m_bShiftKey = false;  // Shift of the key being delivered
};
