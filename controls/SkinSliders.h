#pragma once
// Horizontal sliders drawn from bitmaps: a channel of four pieces (left cap, filled track,
// empty track, right cap) and a thumb from a strip of four state frames. They tell their
// parent through WM_HSCROLL (code in the low word, position in the high word).
#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/ToolTip.h"
#include "platform/win/Wnd.h"

// What the sliders share: bitmaps, geometry and painting.
class CSkinSliderBase : public CWnd {
    Q_OBJECT
public:
    explicit CSkinSliderBase(QWidget* parent = nullptr);
    ~CSkinSliderBase() override;

    // One source laid out as left cap, filled track, empty track, right cap.
    void SetSliderBitmaps(const CBitmap* source, int leftWidth, int filledWidth, int emptyWidth, int rightWidth);
    // Four equal frames: normal, pressed, hover, disabled.
    void SetThumbBitmap(const CBitmap* source);

    // Thumb state of the last paint: 0 normal, 1 pressed, 2 hover, 3 disabled.
    int GetLastThumbState() const { return m_nLastThumbState; }
    QRect GetTrackRect() const;
    QRect GetThumbRect() const;
    BOOL IsDragging() const { return m_bDragging; }

protected:
    // Position and maximum as 64-bit values, whatever the slider keeps.
    virtual int64_t Position() const = 0;
    virtual int64_t Maximum() const = 0;
    int PosToX(int64_t pos) const;
    int64_t XToPos(int x) const;
    int HitTestThumb(QPoint point) const;
    virtual void DrawTicks(QPainter*) {}
    void paintEvent(QPaintEvent* e) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Relay(UINT message, UINT flags, QPoint point);
    // WM_HSCROLL to the parent (or owner), sent or posted.
    void Notify(CWnd* target, int code, bool post, int64_t position);

    CBitmap m_bmpLeft, m_bmpRight, m_bmpFilled, m_bmpEmpty, m_bmpThumb;
    BOOL m_bThumbAlpha = FALSE;
    BOOL m_bChannelSet = FALSE;
    BOOL m_bThumbSet = FALSE;
    BOOL m_bDragging = FALSE;
    BOOL m_bLeaveTracking = FALSE;
    int m_nLastThumbState = 0;
    CToolTipCtrl m_tooltip;
};

// A slider with a fixed number of labelled ticks; the thumb snaps to the nearest tick.
class CFixedTicksSlider : public CSkinSliderBase {
    Q_OBJECT
public:
    explicit CFixedTicksSlider(QWidget* parent = nullptr);

    void SetTicks(const std::vector<QString>& labels) { m_ticks = labels; }
    int SetPosByTick(int n);
    void SetPos(int position);
    int GetPos() const { return m_nPos; }
    int GetPrevPos() const { return m_nPrevPos; }
    int GetCurTick() const { return m_nCurTick; }
    int GetTickCount() const { return static_cast<int>(m_ticks.size()); }
    QString GetTooltipText() const { return m_tooltip.GetText(); }
    BOOL TrackMouseLeave(BOOL on);
    void NotifyParent(int code);
    // The x of every tick mark.
    std::vector<int> TickColumns() const;

protected:
    int64_t Position() const override { return m_nPos; }
    int64_t Maximum() const override { return m_nMax; }
    int OnCreate() override;
    void DrawTicks(QPainter* dc) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnMouseLeave() override;

private:
    double TickStep() const;

    int32_t m_nPos = 0;
    int64_t m_nMax = 100;
    int32_t m_nPrevPos = 0;
    std::vector<QString> m_ticks;
    int32_t m_nCurTick = 0;
};

// A percentage slider (0 to 100) whose tooltip shows the value.
class CSimpleSlider : public CSkinSliderBase {
    Q_OBJECT
public:
    explicit CSimpleSlider(QWidget* parent = nullptr);

    void SetPos(int position);
    int GetPos() const { return m_nPos; }
    int GetPrevPos() const { return m_nPrevPos; }
    QString GetTooltipText() const { return m_tooltip.GetText(); }
    void NotifyParent(int code);

protected:
    int64_t Position() const override { return m_nPos; }
    int64_t Maximum() const override { return m_nMax; }
    int OnCreate() override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnMouseLeave() override;

private:
    int32_t m_nPos = 0;
    int64_t m_nMax = 100;
    int32_t m_nPrevPos = 0;
};

// The seek slider of the library preview: 64-bit times in 100-ns units, hides itself when
// the mouse leaves it.
class CSimpleSliderMediaLibraryPlayer : public CSkinSliderBase {
    Q_OBJECT
public:
    explicit CSimpleSliderMediaLibraryPlayer(QWidget* parent = nullptr);

    void SetExtraBitmap(const CBitmap* source);
    // A maximum below 1 is taken as 1.
    void SetRange(int64_t maximum);
    void SetPos(int64_t position);
    int64_t GetPos() const { return m_nPos; }
    int64_t GetPrevPos() const { return m_nPrevPos; }
    int GetBitmapHeight() const { return m_bChannelSet ? m_bmpLeft.GetHeight() : 0; }
    void SetAutoHide(bool on) { m_bAutoHide = on ? 1 : 0; }
    void StartAutoHideTimer();
    void NotifyParent(int code);
    BOOL IsPressed() const { return m_bPressed; }

protected:
    int64_t Position() const override { return m_nPos; }
    int64_t Maximum() const override { return m_nMax; }
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnMouseLeave() override;
    void OnTimer(UINT_PTR id) override;

private:
    CBitmap m_bmpExtra;
    BOOL m_bPressed = FALSE;
    int64_t m_nPos = 0;
    int64_t m_nMax = 100;
    int64_t m_nPrevPos = 0;
    BYTE m_bAutoHide = 1;
};
