#pragma once
// The task table of the batch manager: one row per task, twelve columns, cells of several
// lines, drop-down editors on the audio, video and obey-sample-times columns. The table never
// changes a task: every request goes to its parent as "WM_TASKLISTCTRL_CMD" (lParam the code,
// wParam its argument) and the parent refills the row.
//
// UI thread only.
#include <QPointer>
#include <functional>
#include <vector>

#include "app/BatchManagerCommands.h"
#include "controls/MultilineList.h"
#include "project/TimeLines.h"

class QComboBox;
class QMenu;

inline constexpr char kTaskListCtrlCmdName[] = "WM_TASKLISTCTRL_CMD";
// A click on an interval of a task: lParam 0, wParam the clip's number in the task.
inline constexpr char kIntervalsListCtrlCmdName[] = "WM_INTERVALSLISTCLTR_CMD";

// Codes of "WM_TASKLISTCTRL_CMD".
enum : int {
    TLCC_EDIT_DBLCLK = 0,
    TLCC_SELECTION = 1,
    TLCC_SAVE_AS = 2,
    TLCC_LOAD = 3,
    TLCC_DELETE = 4,
    TLCC_CHANGE_NAME = 6,
    TLCC_EDIT = 7,
    TLCC_START = 8,
    TLCC_CELL_AUDIO = 9,
    TLCC_CELL_VIDEO = 10,
    TLCC_CELL_OBEY = 11,
    TLCC_OUT_FOLDER = 13,
    TLCC_DISABLE_AUDIO = 14,
    TLCC_DISABLE_VIDEO = 15,
};

// Context-menu commands of the table.
enum : UINT {
    ID_TL_SAVE_AS = 32888,
    ID_TL_LOAD = 32889,
    ID_TL_DELETE = 32891,
    ID_TL_CHANGE_NAME = 32896,
    ID_TL_START = 32897,
    ID_TL_COPY = 32916,
    ID_TL_SELECT_ALL = 32921,
    ID_TL_OUT_FOLDER = 32928,
    ID_TL_EDIT = 32942,
    ID_TL_START_SELECTED = ID_BM_START_SELECTED,  // the manager's command, from the table's menu
    ID_TL_DISABLE_AUDIO = 33160,
    ID_TL_DISABLE_VIDEO = 33161,
};

class CTaskListCtrl : public CMultilineList {
    Q_OBJECT
public:
    explicit CTaskListCtrl(QWidget* parent = nullptr);
    ~CTaskListCtrl() override;

    void InitControl();
    // The column's listed width, widened to show its title and its fixed words unclipped in the
    // table's fonts.
    int GetFittedColumnWidth(int column) const;
    // Appends a row for the task (not owned), selects it alone; returns its index.
    int AddRow(const QVL_TimeLine* task);
    void FillRow(int row, const QVL_TimeLine* task);
    void DeleteRow(int row);
    void ClearRows();
    void SetLanguage();
    void SetEditable(bool editable) { m_bEditable = editable; }
    bool IsEditable() const { return m_bEditable; }
    // Number of selected rows and, when asked, their indices in ascending order.
    int GetSelectedRows(std::vector<int>* rows = nullptr) const;
    // False when no row is focused.
    bool GetFocusedTaskOpType(int32_t* type) const;
    void SelectRowAlone(int row, bool exclusive);
    const QVL_TimeLine* GetRowTask(int row) const { return static_cast<const QVL_TimeLine*>(GetItemData(row)); }
    // Marks a row whose sources are missing; the mark is shown under the row's type.
    void SetRowUnresolved(int row, bool unresolved);

    // The open in-place editor, null when none is open.
    QComboBox* GetEditor() const;
    void OpenEditor(int row, int column);
    // Hides the editor and, while editable, sends its chosen item.
    void CommitEditor();
    // The cell the last click or context menu recorded.
    int GetCellRow() const { return m_nCellRow; }
    int GetCellColumn() const { return m_nCellColumn; }
    QMenu* GetContextMenu() const { return m_pContextMenu; }

    // Keys offered to the owner's hot keys before the table handles them; true when taken.
    std::function<bool(MSG*)> m_fnHotKey;

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnLButtonDblClk(UINT flags, QPoint point) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint) override;
    void OnVScroll(UINT code, UINT pos, CWnd* pScrollBar) override;
    void OnHScroll(UINT code, UINT pos, CWnd* pScrollBar) override;
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void Post(int code, WPARAM wParam);
    void Send(int code, WPARAM wParam);
    void ReadCell(QPoint point);
    void RenumberFrom(int row);
    void FitColumns();
    // A cell's text starts two pixels in and keeps a few pixels' gap to the grid line.
    static constexpr int kCellTextMargin = 8;
    void PrepareContextMenu();

    QComboBox* m_pCombo = nullptr;
    QMenu* m_pContextMenu = nullptr;
    bool m_bEditable = true;
    int m_nCellRow = -1;
    int m_nCellColumn = -1;
    int m_nEditRow = -1;
    int m_nEditColumn = -1;
    std::vector<bool> m_unresolved;
};
