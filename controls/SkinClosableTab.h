#pragma once
// A latching tab with a small close button of its own, and the thin grip button of the pane
// splitters.
#include <memory>

#include "SkinButton.h"

class CSkinClosableTab;

class CInternalButtonHoverCB : public IHoverCB {
public:
    explicit CInternalButtonHoverCB(CSkinClosableTab* owner) : m_pOwner(owner) {}
    void OnHover(BOOL hover, IHoverCB* sender) override;

private:
    CSkinClosableTab* m_pOwner;
};

class CSkinClosableTab : public CSkinPushButton {
    Q_OBJECT
public:
    explicit CSkinClosableTab(QWidget* parent = nullptr);
    ~CSkinClosableTab() override;

    // Set by the owning strip before the window is created; 0 = no close button.
    void SetCloseBitmap(UINT bitmapId, BOOL alpha)
    {
        m_nCloseBitmapID = bitmapId;
        m_bCloseAlpha = alpha;
    }
    void SetCloseBkColor(COLORREF c);
    // In the tab's client coordinates; empty without a close button.
    QRect GetCloseButtonRect() const;
    CSkinButton* GetCloseButton() const { return m_pCloseButton.get(); }
    BOOL IsCloseHovered() const { return m_bCloseHovered; }

    void OnHover(BOOL hover, IHoverCB* sender) override;

protected:
    int OnCreate() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

private:
    std::unique_ptr<CSkinButton> m_pCloseButton;
    UINT m_nCloseBitmapID = 0;
    BOOL m_bCloseAlpha = FALSE;
    CInternalButtonHoverCB m_closeHoverCB;
    BOOL m_bCloseHovered = FALSE;
};

// The view answers where its horizontal splitter lies (in its client coordinates).
class ISplitterHost {
public:
    virtual ~ISplitterHost() = default;
    virtual BOOL IsOnHorizontalSplitter(QPoint point) = 0;
};

class CSkinThinButton : public CButton {
    Q_OBJECT
public:
    explicit CSkinThinButton(QWidget* parent = nullptr);

    BOOL SetBitmaps(UINT bitmapId, BOOL horizontal);
    // 1: left or bottom end, 2: right or top end, otherwise centred.
    void SetImageAlign(int align) { m_nImageAlign = align; }
    void SetForwardMouse(BOOL forward) { m_bForwardMouse = forward ? 1 : 0; }
    // Where the frame starts along the length.
    int FramePosition() const;
    QRect GetImageRect() const;
    BOOL IsHover() const { return m_bHover; }
    BOOL IsPressedFlag() const { return m_bPressed; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void DrawThinImage(QPainter* dc, const CBitmap& image);
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnLButtonDblClk(UINT flags, QPoint point) override;
    void OnMouseLeave() override;

private:
    int Length() const { return m_bHorizontal ? width() : height(); }
    BOOL OnSplitter(QPoint point);
    void Forward(UINT message, QPoint point);

    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    CBitmap m_images[4];  // normal, hover, pressed, disabled
    BYTE m_bHorizontal = 1;
    BYTE m_bPressed = 0;
    BYTE m_bHover = 0;
    int m_nImageAlign = 0;
    BYTE m_bForwardMouse = 0;
};
