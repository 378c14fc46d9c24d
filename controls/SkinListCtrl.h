#pragma once
// Flat owner-drawn lists: a single-column list box, and a report list with shortened cell
// texts, drag-and-drop reordering of the selected rows with automatic scrolling, a picture for
// the empty list and notifications to its owner through "WM_SKIN_LIST_CTRL_CMD".
#include <QCursor>
#include <QFontMetrics>
#include <QPointer>
#include <optional>
#include <vector>

#include "SkinPopupList.h"
#include "platform/win/Gdi.h"
#include "platform/win/ListCtrl.h"

// Codes of "WM_SKIN_LIST_CTRL_CMD" (wParam).
constexpr WPARAM SKINLIST_CONTEXTMENU = 0;
constexpr WPARAM SKINLIST_KEYUP = 1;
constexpr WPARAM SKINLIST_ROWS_MOVED = 4;
constexpr WPARAM SKINLIST_ROWS_CHANGED = 5;
constexpr WPARAM SKINLIST_ITEM_CHANGED = 6;
UINT SkinListCtrlMessage();

// How a text too wide for its cell is shortened: 0 not at all; bit 1 (2) cuts at the end, else
// at the start; bit 2 (4) keeps a path's extension after the dots. Both low bits are refused.
QString EllipsizeText(const QString& text, int mode, int width, const QFontMetrics& fm);

class CSkinListBox : public CSkinOwnerDrawListBox {
    Q_OBJECT
public:
    explicit CSkinListBox(QWidget* parent = nullptr);
    void SetListFont(LOGFONTW lf);
    void SetColors(COLORREF bk, COLORREF alternateBk, COLORREF selectedBk);
    void SetTextColor(COLORREF c) { m_crText = c; update(); }
    // The one-pixel frame around every row; light unless a dark window asks for its own.
    void SetFrameColor(COLORREF c) { m_crFrame = c; update(); }
    void SetScrollBarVisible(int bar, bool on);
    // Odd rows in the alternate colour (no window of the program asks for it).
    void SetAlternateRows(bool on) { m_bAlternate = on; update(); }

protected:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    bool WantsVerticalBar() const override { return true; }

private:
    int m_nTextMargin = 16;
    CFont m_font;
    COLORREF m_crText = 0x000000;
    COLORREF m_crSelectedBk = 0xE5B08B;
    COLORREF m_crBk = 0xFFFFFF;
    bool m_bAlternate = false;
    COLORREF m_crAlternateBk = 0xFFFFFF;
    COLORREF m_crFrame = 0xFFFFFF;
    BOOL m_bShowVBar = FALSE;
    BOOL m_bShowHBar = FALSE;
};

class CSkinListCtrl : public CListCtrl {
    Q_OBJECT
public:
    explicit CSkinListCtrl(QWidget* parent = nullptr);
    ~CSkinListCtrl() override;

    void SetBackgroundBitmap(int id) { m_nBkBitmapId = id; }
    void SetSelectedBkColor(COLORREF c) { m_crSelectedBk = c; update(); }
    void SetStripedRows(bool on) { m_bStriped = on; update(); }
    // The odd-row colour of striped lists (no window of the program sets it).
    void SetOddRowColor(COLORREF c) { m_crOddRow = c; update(); }
    void SetItemTextColor(COLORREF c) { m_crText = c; update(); }
    // The lines between the rows.
    void SetFrameColor(COLORREF c) { m_crFrame = c; update(); }
    void SetRowHeight(int height) { m_nRowHeight = height; UpdateScrollBar(); update(); }
    void SetTextMargins(int left, int right) { m_nLeftMargin = left; m_nRightMargin = right; update(); }
    void SetListFont(const CFont* font, bool redraw);
    bool SetEllipsisMode(int mode);
    int GetEllipsisMode() const { return m_nEllipsisMode; }
    void SelectItem(int index, int mode, bool clearOthers);
    void GetSelectedItems(std::vector<int>* indexes, std::vector<uintptr_t>* data = nullptr) const;
    int CountSelectedItems() const;
    void DeleteAllRows();
    void CopyRowTexts(int from, int to);
    BOOL IsDragging() const { return m_bDragging; }
    void SetOwnerWindow(CWnd* owner) { m_pOwnerWnd = owner; }
    // The text drawn in a cell of the given width.
    QString ShownText(const QString& text, int width) const;

protected:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    BOOL OnReflectNotify(NMLISTVIEW* nm) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate() override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnTimer(UINT_PTR id) override;
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;

private:
    void PostOwner(WPARAM code, LPARAM lParam);
    void SetBackgroundImage(bool show);
    void EndDrag();

    int m_nBkBitmapId = 0;
    int m_nRowHeight = -1;
    int m_nLeftMargin = 16;
    int m_nRightMargin = 16;
    LOGFONTW m_lfCell;
    QFont m_cellFont;  // made from m_lfCell
    QFontMetrics m_cellMetrics{QFont()};
    COLORREF m_crText = 0x000000;
    COLORREF m_crSelectedBk = 0xE5B08B;
    bool m_bStriped = false;
    COLORREF m_crOddRow = 0xF5F5F5;
    COLORREF m_crFrame = 0xFFFFFF;
    int m_nEllipsisMode = 0;
    BOOL m_bDragging = FALSE;
    std::vector<int> m_dragged;
    QPoint m_ptLastMouse;
    int m_nScrollDirection = 0;
    int m_nScrollDistance = 0;
    std::optional<QCursor> m_cursorBeforeDrag;
    QPointer<CWnd> m_pOwnerWnd;
};
