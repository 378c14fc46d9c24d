#pragma once
// A scroll bar drawn from one skin bitmap of 9 x 3 square cells (arrows, thumb, track and the
// corner; rows normal, hover, pressed), with hover and pressed looks, thumb dragging and
// auto-repeat; and the frame that puts two of them around a scrolling view.
#include <QAbstractScrollArea>
#include <QPointer>

#include "platform/win/Gdi.h"
#include "platform/win/Wnd.h"

class QScrollBar;

constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

class CSkinScrollBar : public CWnd {
    Q_OBJECT
public:
    // Part codes, also the scroll codes sent to the parent.
    enum { kNone = -1, kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumb = 5 };

    CSkinScrollBar(bool vertical, QWidget* parent = nullptr);

    void SetSkinBitmap(const CBitmap* bitmap);
    BOOL SetScrollInfo(const SCROLLINFO& si, BOOL redraw = TRUE);
    SCROLLINFO GetScrollInfo() const;
    bool IsVertical() const { return m_bVertical; }
    int GetCellSize() const { return m_nCell; }

    // Geometry along the bar.
    int ArrowLength() const;
    int TrackLength() const;
    int ThumbLength() const;
    // Start of the thumb along the bar; the thumb spans [start, start + ThumbLength()).
    int ThumbStart() const;
    int HitTest(QPoint point) const;
    int GetHoverPart() const { return m_nHoverPart; }
    int GetPressedPart() const { return m_nPressedPart; }
    BOOL IsThumbDragging() const { return m_bDragging; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnLButtonDblClk(UINT flags, QPoint point) override;
    void OnMouseLeave() override;
    void OnTimer(UINT_PTR id) override;

private:
    int Length() const { return m_bVertical ? height() : width(); }
    // The row (0 normal, 1 hover, 2 pressed) a part is drawn in now.
    int RowOf(int part) const;
    QRect PartRect(int part) const;
    void Send(int code, int pos = 0);
    int PageRange() const;  // maximum - minimum - page + 1, never below 0
    void HandleMove(QPoint point, bool requestLeave);

    bool m_bVertical;
    CBitmap m_skin;
    int m_nCell = 0;
    SCROLLINFO m_si;
    BOOL m_bDragging = FALSE;
    QPoint m_ptDrag;
    int m_nDragPos = 0;
    int m_nPressedPart = kNone;
    BOOL m_bFastRepeat = FALSE;
    int m_nHoverPart = kNone;
    BOOL m_bOutside = FALSE;
    BOOL m_bLeaveTracking = FALSE;
};

// Puts a frame with two skinned bars in the place of a scrolling view: the frame takes the
// view's geometry in its parent, the view's own bars are switched off, the skinned bars move
// the view's, and the view's changes come back to them.
class CSkinScrollWnd : public CWnd {
    Q_OBJECT
public:
    CSkinScrollWnd(QAbstractScrollArea* view, UINT bitmapId);
    ~CSkinScrollWnd() override;

    CSkinScrollBar* GetVertical() { return &m_vertical; }
    CSkinScrollBar* GetHorizontal() { return &m_horizontal; }
    QAbstractScrollArea* GetView() const { return m_pView; }
    // 0 none, 1 bottom-left, 2 bottom-right.
    int GetCorner() const { return m_nCorner; }
    void SetLeftScrollBar(bool left);

protected:
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend BOOL DetachSkinScrollBars(QAbstractScrollArea* view);
    void Layout();
    void Sync(CSkinScrollBar& bar, QScrollBar* native);
    void Scroll(QScrollBar* native, UINT code, UINT pos);

    QPointer<QAbstractScrollArea> m_pView;
    CBitmap m_skin;
    int m_nThickness = 16;
    CSkinScrollBar m_horizontal;
    CSkinScrollBar m_vertical;
    int m_nCorner = 0;
    bool m_bLeft = false;
    bool m_bBusy = false;
    Qt::ScrollBarPolicy m_oldPolicy[2] = {Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded};
};

CSkinScrollWnd* AttachSkinScrollBars(QAbstractScrollArea* view, UINT bitmapId);
BOOL DetachSkinScrollBars(QAbstractScrollArea* view);
