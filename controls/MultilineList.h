#pragma once
// A table drawn entirely by the program whose rows grow with the text lines of their cells:
// a header, a light grid, its own scroll bars, single, range and toggle selection with the mouse
// and focus movement with the arrow keys.
#include <QFont>
#include <QImage>
#include <map>
#include <vector>

#include "platform/win/HeaderCtrl.h"
#include "platform/win/ScrollBar.h"
#include "platform/win/Wnd.h"

// The colours a list paints with; the defaults are the system's light ones.
struct MultilineListColors {
    QColor background {Qt::white};
    QColor text;  // invalid: the palette's window text
    QColor selectedBackground {0x00, 0x66, 0xCC};
    QColor selectedText {Qt::white};
    QColor grid {0xF0, 0xF0, 0xF0};
    QColor headerBackground {0xF5, 0xF5, 0xF5};
    QColor headerText {0x20, 0x20, 0x20};
    QColor headerLine {0xD0, 0xD0, 0xD0};
};

class CMultilineList : public CWnd {
    Q_OBJECT
public:
    explicit CMultilineList(QWidget* parent = nullptr);
    ~CMultilineList() override;

    int SetTableSize(int columns, int rows);
    void GetTableSize(int* columns, int* rows) const;
    int GetRowCount() const { return m_nRows; }
    void SetColumnTitle(int column, const QString& title);
    void SetColumnWidth(int column, int width);
    QString GetColumnTitle(int column) const { return ColumnAt(column).title; }
    int GetColumnWidth(int column) const { return ColumnAt(column).width; }
    void SetItemText(int column, int row, const QString& text);
    QString GetItemText(int column, int row) const;
    void SetItemData(int row, void* data);
    void* GetItemData(int row) const;
    void DeleteRow(int row);

    int GetCurSel() const { return m_nFocusRow; }
    void SetCurSel(int row);
    int GetCurCell(int* row = nullptr, int* column = nullptr) const;
    int GetSelectedCount() const { return static_cast<int>(m_selection.size()); }
    const std::vector<int>& GetSelection() const { return m_selection; }
    bool IsRowSelected(int row) const;
    bool IsCtrlSelect() const;
    void SelectAll();
    // Replaces the selection (rows outside the table are left out); the focus stays.
    void SetSelection(std::vector<int> rows);
    // Adds the row to the selection (exclusive: the row alone), focuses it and scrolls to it; a
    // row outside the table changes nothing.
    void SelectRow(int row, bool exclusive);
    void EnsureVisible(int row);

    void GetCellRect(int column, int row, QRect* rect);
    int HitTestRow(int x, int y);
    int HitTestColumn(int x, int y);
    // The text line of the cell under the point (0 its first); -1 outside the cell's lines.
    int HitTestLine(int x, int y);

    // Scrolling; also called by derived lists from their own handlers.
    void OnVScroll(UINT code, UINT pos, CWnd* pScrollBar) override;
    void OnHScroll(UINT code, UINT pos, CWnd* pScrollBar) override;

    int GetVerticalOffset() const { return m_nVOffset; }
    int GetHorizontalOffset() const { return m_nHOffset; }
    // The cached height of a row, 0 when not measured.
    int GetRowHeight(int row) const;
    QRect DataArea() const;
    CScrollBar* VerticalBar() const { return m_pVBar; }
    CScrollBar* HorizontalBar() const { return m_pHBar; }
    CHeaderCtrl& Header() { return m_header; }
    void SetColors(const MultilineListColors& colors);
    const MultilineListColors& Colors() const { return m_colors; }
    const QFont& CellFont() const { return m_cellFont; }
    const QFont& HeaderFont() const { return m_headerFont; }

protected:
    int OnCreate() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    // The fill behind a row that is not selected.
    virtual QColor RowBackColor(int row) const;

signals:
    // The selection or the focused row may have changed, by the user or by a call.
    void selectionChanged();

private:
    struct Column {
        int width = 100;
        QString title = QStringLiteral(" ");
    };
    struct Cell {
        QString text = QStringLiteral(" ");
        void* data = nullptr;
    };

    void SetUp();
    void Layout();
    void UpdateScrollBars();
    void Measure();
    // The whole cache is measured again at the next Measure.
    void ClearHeights();
    // Drops one row's cached height.
    void DropHeight(int row);
    void ResizeHeights(int rows);
    int MeasureText(const QString& text, int width) const;
    Column ColumnAt(int column) const;
    int ColumnsWidth() const;
    int RowsHeight() const;
    int RowsBefore(int row) const;
    // The first row whose bottom is below the vertical offset; the row count when none.
    int TopRow(int* top = nullptr) const;
    void OnKeyDown(UINT vk, bool shift);
    void SetBar(CScrollBar* bar, int total, int page, int pos);

    bool m_bCtrlHeld = false;
    int m_nFocusRow = -1;
    std::vector<int> m_selection;
    int m_nVOffset = 0;
    int m_nHOffset = 0;
    int m_nCols = 0;
    int m_nRows = 0;
    std::map<int, Column> m_columns;
    std::map<std::pair<int, int>, Cell> m_cells;  // (column, row)
    std::vector<int> m_heights;                   // per row; 0 until measured
    std::vector<int> m_dirtyRows;                 // rows waiting to be measured
    bool m_bAllDirty = false;
    int m_nTotalHeight = 0;                       // sum of the cached heights
    QImage m_back;
    CHeaderCtrl m_header;
    CScrollBar* m_pVBar = nullptr;
    CScrollBar* m_pHBar = nullptr;
    MultilineListColors m_colors;
    QFont m_cellFont;
    QFont m_headerFont;
    int m_nFocusColumn = -1;
    bool m_bSetUp = false;
};
