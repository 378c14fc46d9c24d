#pragma once
// The standard scroll bar control: it does not move by itself; each user action reaches the
// parent as WM_VSCROLL / WM_HSCROLL (code in the low word, position in the high word, the bar's
// handle in lParam) and the parent sets the new position.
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

class CScrollBar : public CWnd {
    Q_OBJECT
public:
    CScrollBar(bool vertical, QWidget* parent = nullptr);
    bool IsVertical() const { return m_bVertical; }
    // Sets the parts fMask names (range, page, position).
    void SetScrollInfo(const SCROLLINFO& info);
    SCROLLINFO GetScrollInfo() const { return m_info; }
    void SetScrollPos(int pos);
    int GetScrollPos() const { return m_info.nPos; }
    // The thumb's position while it is dragged (positions beyond 16 bits do not fit a message).
    int GetTrackPos() const { return m_info.nTrackPos; }
    // Where a thumb dragged elsewhere (a skinned bar standing in for this one) is held.
    void SetTrackPos(int pos) { m_info.nTrackPos = pos; }
    // The system's bar thickness (GetSystemMetrics SM_CXVSCROLL / SM_CYHSCROLL).
    static int Thickness();
    QScrollBar* Bar() const { return m_pBar; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnAction(int action);
    void Apply();

    const bool m_bVertical;
    QScrollBar* m_pBar = nullptr;
    SCROLLINFO m_info;
    bool m_bInAction = false;
};

// The scroll bar every list of the program creates: the one place that chooses its kind.
CScrollBar* CreateListScrollBar(CWnd* parent, bool vertical, UINT id);
