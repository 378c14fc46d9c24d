#pragma once
// The standard list view in report mode with owner-drawn rows of one height: columns under a
// header, items with sub-item texts, item data and states, LVN_* notifications (offered to the
// control itself first, as reflected notifications are, then to the parent), mouse and key
// selection, drag start, and row scrolling. Only the visible rows are painted, so lists of many
// thousands of rows stay quick.
#include <QImage>
#include <QString>
#include <vector>

#include "platform/win/Button.h"
#include "platform/win/HeaderCtrl.h"
#include "platform/win/ListBox.h"
#include "platform/win/Wnd.h"

class CScrollBar;

constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_CUT = 0x0004;
constexpr UINT LVIS_DROPHILITED = 0x0008;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_SELECTED = 0x0002;

constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
constexpr UINT LVN_INSERTITEM = static_cast<UINT>(-102);
constexpr UINT LVN_DELETEITEM = static_cast<UINT>(-103);
constexpr UINT LVN_DELETEALLITEMS = static_cast<UINT>(-104);
constexpr UINT LVN_BEGINDRAG = static_cast<UINT>(-109);

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    QPoint ptAction;
    uintptr_t lParam = 0;
};

struct LVCOLUMN {
    QString text;
    int cx = 100;
};

class CListCtrl : public CWnd {
    Q_OBJECT
public:
    explicit CListCtrl(QWidget* parent = nullptr);
    ~CListCtrl() override;

    int InsertColumn(int index, const QString& heading, int width);
    BOOL GetColumn(int index, LVCOLUMN* column) const;
    int GetColumnWidth(int index) const;
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    CHeaderCtrl* GetHeaderCtrl() { return &m_header; }

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int InsertItem(int index, const QString& text, uintptr_t data = 0);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    BOOL SetItemText(int index, int subItem, const QString& text);
    QString GetItemText(int index, int subItem) const;
    BOOL SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const;
    BOOL SetItemState(int index, UINT state, UINT mask);
    UINT GetItemState(int index, UINT mask) const;
    // The next item after start (from the first with -1) having all the flags; -1 when none.
    int GetNextItem(int start, UINT flags) const;
    BOOL EnsureVisible(int index, BOOL partialOk);
    // Scrolls by pixels, rounded to whole rows, as the report view does.
    BOOL Scroll(QSize size);
    int GetTopIndex() const { return m_nTop; }
    int GetCountPerPage() const;
    int HitTest(QPoint point) const;
    QRect GetItemRect(int index) const;
    int RowHeight() const;
    void SetBkColor(COLORREF c) { m_crBk = c; update(); }
    COLORREF GetBkColor() const { return m_crBk; }
    // An image shown centred while the list is empty (null: none).
    void SetBkImage(const QImage& image) { m_bkImage = image; update(); }
    const QImage& GetBkImage() const { return m_bkImage; }
    CScrollBar* VerticalBar() const { return m_pBar; }

protected:
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
    // Reflected notifications; TRUE stops the parent from seeing them.
    virtual BOOL OnReflectNotify(NMLISTVIEW* nm);
    LRESULT Notify(UINT code, int item, UINT oldState = 0, UINT newState = 0, UINT changed = 0, QPoint pt = {});
    void UpdateScrollBar();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnVScroll(UINT code, UINT pos, CWnd* pScrollBar) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

    QRect RowsArea() const;
    void SetTopIndex(int index);

private:
    struct Item {
        std::vector<QString> texts;
        uintptr_t data = 0;
        UINT state = 0;
    };
    void SelectOnly(int index);

    std::vector<LVCOLUMN> m_columns;
    std::vector<Item> m_items;
    int m_nTop = 0;
    int m_nAnchor = -1;
    COLORREF m_crBk = 0xFFFFFF;
    QImage m_bkImage;
    CHeaderCtrl m_header;
    CScrollBar* m_pBar = nullptr;
    QPoint m_ptPress;
    int m_nPressItem = -1;
    bool m_bPressed = false;
};
