#pragma once
// The program's single-line edits other than the time-code field: the time edit (hh:mm:ss:cc
// typed digit by digit, hours wrapping at 24), the base of the small value editors with its own
// colours and focus notifications, the skin background behind an edit with its two read-only
// forms (coordinates, level), and the edit of the preference pages.
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <memory>

#include "BitmapPainter.h"
#include "TimeText.h"
#include "platform/win/Edit.h"
#include "platform/win/Gdi.h"
#include "platform/win/ToolTip.h"

constexpr UINT WM_SKINEDIT_KILLFOCUS = WM_APP + 200;
constexpr UINT WM_SKINEDIT_SETFOCUS = WM_APP + 201;
constexpr LPARAM TIMEFIELD_NOTIFY_UP = 139;
constexpr LPARAM TIMEFIELD_NOTIFY_DOWN = 134;
constexpr UINT IDR_RESULT_FIELD_MENU = 233;
constexpr UINT ID_COPY_FIELD_TEXT = 1227;

// Time parts: hours, minutes, seconds, milliseconds.
struct TimeParts {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int ms = 0;
    bool operator==(const TimeParts&) const = default;
};
TimeParts SplitTime(REFERENCE_TIME t);
REFERENCE_TIME JoinTime(const TimeParts& parts);
// One step of the time edit's unit ('h', 'm', 's', 'd' hundredths), wrapping at 24 hours.
TimeParts StepTimeParts(TimeParts parts, QChar unit, int direction);

// Context menus by resource number: 172 (time field) and 233 (copy only).
std::unique_ptr<QMenu> LoadEditMenu(UINT id);
// The window's menu, as GetMenu answers for a frame with the in-window menu bar (or a Qt menu
// bar of the window); null when it has none.
QWidget* GetWindowMenu(QWidget* window);
// The pop-up of a loaded menu: its first sub-menu, or the menu itself.
QMenu* FirstPopup(QMenu* menu);
// Gives the items of the commands (all items with a language key when ids is empty) their
// captions from the text lookup, the text before a tab serving as the default; a shortcut after
// the tab stays.
void TranslateMenu(QMenu* popup, std::initializer_list<UINT> ids = {});
// Copies the check and grey states of commands from the pop-up at a position of a window menu.
void CopyMenuStates(QWidget* windowMenu, int position, QMenu* popup, std::initializer_list<UINT> ids);
// Replaces an edit's font, kept in *font; FALSE for a null or unusable LOGFONTW.
BOOL SetEditFont(CEdit* edit, CFont* font, const LOGFONTW* lf);

class CSkinEdit : public CEdit {
    Q_OBJECT
public:
    explicit CSkinEdit(QWidget* parent = nullptr);
    ~CSkinEdit() override;

    void SetTimeMaskMode(BOOL on) { m_bTimeMode = on; }
    BOOL IsTimeMaskMode() const { return m_bTimeMode; }
    void SetTimeParts(int hours, int minutes, int seconds, int ms);
    TimeParts GetTimeParts() const;
    bool StepTime(int direction, bool selectUnit);
    void CopyToClipboard();
    void PasteTime();
    void LoadContextMenu(UINT id);
    QMenu* GetContextMenu() const { return m_pMenu.get(); }
    void SetFontHeight(int height);
    BOOL SetTextFont(const LOGFONTW* lf);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void CtlColor(CTLCOLOR* colors) override;
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;

private:
    bool OnKeyDown(UINT vk);
    void OnChar(QChar ch);
    void ShowParts(const TimeParts& parts);
    void Notify(LPARAM code);
    void Relay(UINT message, UINT flags, QPoint point);

    QString m_strMask = QStringLiteral("hh:mm:ss;dd");
    BOOL m_bTimeMode = FALSE;
    CFont m_font;
    std::unique_ptr<QMenu> m_pMenu;
    CToolTipCtrl m_tooltip;
    bool m_bCtrlDown = false;
};

class CSkinEditBase : public CEdit {
    Q_OBJECT
public:
    explicit CSkinEditBase(QWidget* parent = nullptr);
    ~CSkinEditBase() override;

    void SetBkColor(const COLORREF& c);
    void SetTextColor(const COLORREF& c);
    COLORREF GetBkColor() const { return m_crBk; }
    COLORREF GetTextColor() const { return m_crText; }
    BOOL SetTextFont(const LOGFONTW* lf);
    // Takes the menu (null detaches the current one).
    void SetContextMenu(std::unique_ptr<QMenu> menu);
    QMenu* GetContextMenu() const { return m_pMenu.get(); }
    void SetFocusNotify(CWnd* target, LPARAM cookie);
    void CopyToClipboard();
    void PasteText();
    // The clipboard's text, empty when it holds none or cannot be read.
    QString GetClipboardText() const;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void CtlColor(CTLCOLOR* colors) override;
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnSetFocus(CWnd* pOldWnd) override;

    CFont m_font;
    CToolTipCtrl m_tooltip;
    COLORREF m_crBk = 0xFFFFFF;
    COLORREF m_crText = 0x000000;
    QPointer<CWnd> m_pFocusTarget;
    LPARAM m_nFocusCookie = 0;
    std::unique_ptr<QMenu> m_pMenu;
};

// A three-part skin bitmap behind an edit.
class CSkinEditBG : public CWnd {
    Q_OBJECT
public:
    explicit CSkinEditBG(QWidget* parent = nullptr);
    ~CSkinEditBG() override;
    virtual BOOL SetBitmaps(UINT id, int left, int middle, int right, int topInset, int bottomInset);

protected:
    void paintEvent(QPaintEvent* e) override;

    int m_nLeftWidth = 0;
    int m_nRightWidth = 0;
    int m_nTopInset = 0;
    int m_nBottomInset = 0;
    CThreePartSkin m_skin;
};

// A read-only value on a skin background; WM_COMMAND 1227 copies it.
class CSkinEditValueBG : public CSkinEditBG {
    Q_OBJECT
public:
    explicit CSkinEditValueBG(DWORD editStyle, QWidget* parent = nullptr);
    CSkinEditBase& Edit() { return m_edit; }
    HWND GetEditHwnd() const { return m_edit.GetSafeHwnd(); }
    BOOL SetTextFont(const LOGFONTW* lf) { return m_edit.HasWindow() ? m_edit.SetTextFont(lf) : FALSE; }
    void SetText(const QString& text);
    // The inner edit's menu: its Copy To Clipboard copies the value.
    void SetContextMenu(std::unique_ptr<QMenu> menu) { m_edit.SetContextMenu(std::move(menu)); }

protected:
    int OnCreate() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(QResizeEvent* e) override;

    CSkinEditBase m_edit;
    const DWORD m_dwEditStyle;
};

class CSkinEditCoords : public CSkinEditValueBG {
    Q_OBJECT
public:
    explicit CSkinEditCoords(QWidget* parent = nullptr) : CSkinEditValueBG(ES_READONLY | ES_CENTER | ES_RIGHT, parent) {}
    QSize GetSize() const { return m_bCompact ? QSize(139, 34) : QSize(205, 34); }
    void SetCompact(bool compact);
    bool IsCompact() const { return m_bCompact; }
    BOOL ApplyBitmaps();

private:
    bool m_bCompact = false;
};

class CSkinEditLevel : public CSkinEditValueBG {
    Q_OBJECT
public:
    explicit CSkinEditLevel(QWidget* parent = nullptr) : CSkinEditValueBG(ES_READONLY | ES_RIGHT, parent) {}
    QSize GetSize() const { return QSize(57, 34); }
    // The coordinate field's compact skin: the value has the narrow field to itself.
    BOOL ApplyBitmaps() { return SetBitmaps(627, 1, 1, 1, 10, 4); }
};

// The edit of the preference pages: own colours, a one-pixel border, keeps Tab.
class CSkinEditGeneral : public CEdit {
    Q_OBJECT
public:
    explicit CSkinEditGeneral(QWidget* parent = nullptr);
    void SetBkColor(COLORREF c) { m_crBk = c; update(); }
    void SetBorderColor(COLORREF c) { m_crBorder = c; update(); }
    void SetTextFont(LOGFONTW lf);
    void SetTextColor(COLORREF c) { m_crText = c; update(); }
    virtual void SetText(const QString& text) { SetWindowText(text); }

protected:
    bool event(QEvent* e) override;
    void CtlColor(CTLCOLOR* colors) override;
    void paintEvent(QPaintEvent* e) override;

private:
    CFont m_font;
    COLORREF m_crBk = CLR_NONE;
    COLORREF m_crBorder = CLR_NONE;
    COLORREF m_crText = CLR_NONE;
};

// A combo box that owns its font.
class CSkinComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    BOOL SetTextFont(const LOGFONTW* lf);

private:
    CFont m_font;
};

// Collapses a window to nothing at the top-left corner and hides it.
void HideCombo(QWidget* window);
