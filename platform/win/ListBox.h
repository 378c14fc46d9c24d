#pragma once
// The standard list box, owner-drawn with fixed item heights: strings with item data, one
// selection, LBN_SELCHANGE and LBN_KILLFOCUS to the parent (with LBS_NOTIFY), and a vertical
// scroll bar when the items do not fit.
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/win/Button.h"
#include "platform/win/Wnd.h"

class CScrollBar;

constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr int LB_ERR = -1;

struct MEASUREITEMSTRUCT {
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemHeight = 0;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

class CListBox : public CWnd {
    Q_OBJECT
public:
    explicit CListBox(QWidget* parent = nullptr);
    ~CListBox() override;

    BOOL CreateList(DWORD style, const QRect& rect, CWnd* parent, UINT id);

    // With LBS_SORT the item goes to its sorted place (texts compared without case, or
    // CompareItem for lists without LBS_HASSTRINGS); otherwise at the end.
    int AddString(const QString& text);
    // Several at once, each as AddString puts it; the scroll bars are set once.
    void AddStrings(const QStringList& texts);
    int InsertString(int index, const QString& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    int GetCurSel() const { return m_nCurSel; }
    // LB_ERR (and no selection) for an index outside the items.
    int SetCurSel(int index);
    // The first item from after start whose text begins with the text (case-insensitive),
    // wrapping round; it becomes the selection. LB_ERR when none does.
    int SelectString(int start, const QString& text);
    int FindString(int start, const QString& text) const;
    int GetText(int index, QString* text) const;
    QString GetText(int index) const;
    int SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const;
    int GetItemHeight() const;
    int GetTopIndex() const { return m_nTop; }
    void SetTopIndex(int index);
    // Rows that fit in the client area.
    int VisibleRows() const;
    int ItemFromPoint(QPoint point) const;
    CScrollBar* VerticalBar() const { return m_pBar; }
    // The width the items are drawn in; wider than the list, a horizontal bar scrolls them.
    void SetHorizontalExtent(int extent);
    int GetHorizontalExtent() const { return m_nExtent; }
    int GetScrollLeft() const { return m_nLeft; }
    CScrollBar* HorizontalBar() const { return m_pHBar; }

protected:
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
    // Order of two items of a sorted list without strings of its own (LBS_SORT without
    // LBS_HASSTRINGS): negative when a comes first.
    virtual int CompareItem(const QString& a, const QString& b) { return a.compare(b); }
    // Whether the vertical bar is wanted when items do not fit (WS_VSCROLL).
    virtual bool WantsVerticalBar() const { return true; }
    void NotifyParent(UINT code);
    void UpdateScrollBar();

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint) override;
    void OnVScroll(UINT code, UINT pos, CWnd* pScrollBar) override;
    void OnHScroll(UINT code, UINT pos, CWnd* pScrollBar) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    DWORD m_dwStyle = 0;

private:
    struct Item {
        QString text;
        uintptr_t data = 0;
    };
    void SelectByUser(int index);

    std::vector<Item> m_items;
    int m_nCurSel = LB_ERR;
    int m_nTop = 0;
    bool m_bTracking = false;
    CScrollBar* m_pBar = nullptr;
    CScrollBar* m_pHBar = nullptr;
    int m_nExtent = 0;
    int m_nLeft = 0;
    void SetScrollLeft(int left);
    int BarHeight() const;
};
