#pragma once
// Skinned buttons: push buttons, latching tabs, check boxes, radio buttons and auto-repeat
// arrows, each painted from a strip of state frames.
#include <QPoint>
#include <vector>

#include "platform/win/Button.h"
#include "platform/win/Gdi.h"
#include "platform/win/ToolTip.h"

class IHoverCB {
public:
    virtual ~IHoverCB() = default;
    // Default: tells the outer callback, with this as the sender.
    virtual void OnHover(BOOL hover, IHoverCB* sender);
    // Screen coordinates; default: passed on to the outer callback.
    virtual void OnRButtonUp(QPoint* point);

    IHoverCB* m_pOuterHoverCB = nullptr;
};

class CSkinButton : public CButton, public IHoverCB {
    Q_OBJECT
public:
    explicit CSkinButton(QWidget* parent = nullptr);
    ~CSkinButton() override;

    // Strip of 4 frames: normal, pressed, hover, disabled. Resizes the window to one frame.
    virtual BOOL SetBitmaps(UINT bitmapId, BOOL alpha);
    BOOL SetTextFont(const LOGFONTW* lf);
    void SetTextColor(COLORREF c) { m_crText[kNormal] = c; }
    void SetHoverTextColor(COLORREF c) { m_crText[kHover] = c; }
    void SetPressedTextColor(COLORREF c) { m_crText[kPressed] = c; }
    void SetDisabledTextColor(COLORREF c) { m_crText[kDisabled] = c; }
    void SetTextAlign(UINT align) { m_nTextAlign = align; }
    // -1 keeps a value.
    void SetTextMargins(int left, int top, int right, int bottom);
    void SetBkColor(COLORREF c) { m_crSolid = c; }
    void SetSolidBackground(BOOL solid) { m_bSolidBackground = solid; }
    void SetCommandID(UINT id) { m_nCommandID = id; }
    void SetHoverState(BOOL hover) { m_bHover = hover; }

    int GetBitmapID() const { return m_nBitmapID; }
    UINT GetCommandID() const { return m_nCommandID ? m_nCommandID : static_cast<UINT>(GetDlgCtrlID()); }
    QString GetTooltipText() const;
    void SetTooltipText(const QString& text);
    void SetTooltipShortcut(const QString& key);
    BOOL EnableWindow(BOOL enable);

    // State for owners and tests.
    BOOL IsHover() const { return m_bHover; }
    BOOL IsPressedFlag() const { return m_bPressed; }
    int GetFrameWidth() const { return m_nFrameWidth; }
    int GetFrameHeight() const { return m_nFrameHeight; }
    COLORREF GetSolidColor() const { return m_crSolid; }
    const CFont& GetFont() const { return m_font; }
    CToolTipCtrl& GetToolTip() { return m_tooltip; }

protected:
    enum { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    virtual void DrawCaption(QPainter* dc, UINT itemState);
    virtual void DrawImage(QPainter* dc, int x, int y, int cx, int cy, const CBitmap* image, UINT itemState);

    // Shared by DrawItem and the check and radio painting.
    const CBitmap* ImageFor(UINT itemState, bool checked) const;
    COLORREF CaptionColor(UINT itemState) const;
    QRect CaptionRect() const;
    void MakeDefaultFont(int windowHeight);
    BOOL LoadStrip(UINT bitmapId, BOOL alpha, int rows);
    void Relay(UINT message, UINT flags, QPoint point);
    // Pushed look follows the cursor while pressed; TRUE when it changed.
    BOOL FollowCursor(QPoint point);

    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnLButtonDblClk(UINT flags, QPoint point) override;
    void OnRButtonUp(UINT flags, QPoint point) override;
    void OnMouseLeave() override;
    void OnKillFocus(CWnd* pNewWnd) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    CBitmap m_images[8];  // normal, hover, pressed, disabled; then the same when checked
    BOOL m_bPressed = FALSE;
    BOOL m_bHover = FALSE;
    CToolTipCtrl m_tooltip;
    COLORREF m_crText[4] = {0, 0, 0, 0x646464};
    int m_nBitmapID = 0;
    CFont m_font;
    UINT m_nTextAlign = TA_CENTER;
    int m_nMargins[4] = {1, 5, 0, 6};
    BOOL m_bAlpha = FALSE;
    BOOL m_bBackgroundCaptured = FALSE;
    BOOL m_bSolidBackground = FALSE;
    COLORREF m_crSolid = 0;
    UINT m_nCommandID = 0;
};

// A push button that stays down once pressed, until its owner releases it.
class CSkinPushButton : public CSkinButton {
    Q_OBJECT
public:
    using CSkinButton::CSkinButton;
    void SetPushed(BOOL pushed);
    BOOL IsPushed() const { return m_bLatched; }

protected:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void OnLButtonDown(UINT flags, QPoint point) override;

    BOOL m_bLatched = FALSE;
};

// Check boxes and radio buttons: two rows of frames, unchecked above and checked below. They
// post their click to the parent themselves and never run the standard button handling.
class CSkinCheckableButton : public CSkinButton {
    Q_OBJECT
public:
    explicit CSkinCheckableButton(bool radio, QWidget* parent = nullptr);
    BOOL SetBitmaps(UINT bitmapId, BOOL alpha) override;
    void SetBkColor(COLORREF c) { m_crBackground = c; }
    BOOL IsMouseInside() const { return m_bMouseInside; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnLButtonDblClk(UINT flags, QPoint point) override;
    void OnMouseLeave() override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

    const bool m_bRadio;
    COLORREF m_crBackground = 0xFFFFFF;
    BOOL m_bMouseInside = FALSE;
    int m_nCheck = 0;
};

class CSkinRadioButton : public CSkinCheckableButton {
    Q_OBJECT
public:
    explicit CSkinRadioButton(QWidget* parent = nullptr) : CSkinCheckableButton(true, parent) {}
};

class CSkinCheckButton : public CSkinCheckableButton {
    Q_OBJECT
public:
    explicit CSkinCheckButton(QWidget* parent = nullptr) : CSkinCheckableButton(false, parent) {}

protected:
    void DrawCaption(QPainter* dc, UINT itemState) override;
};

class IButtonScrollArrowPushedCB {
public:
    virtual ~IButtonScrollArrowPushedCB() = default;
    virtual void OnArrowPushed(int step) = 0;
};

// Auto-repeat arrow: fires at the press, again after 500 ms, then every 50 ms while held.
class CButtonScroll : public CSkinButton {
    Q_OBJECT
public:
    using CSkinButton::CSkinButton;
    void SetStep(int step) { m_nStep = step; }
    int GetStep() const { return m_nStep; }
    void SetCallback(IButtonScrollArrowPushedCB* cb) { m_pCallback = cb; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnKillFocus(CWnd* pNewWnd) override;

private:
    void Fire();
    void StopRepeat();

    int m_nStep = 0;
    BOOL m_bTracking = FALSE;
    IButtonScrollArrowPushedCB* m_pCallback = nullptr;
};
