/*
 * Shows batch tasks in a table, one row per task, and reports what the user wants done with them.
 * The row texts come from GetTaskRowTexts, and each row also carries the address of its task. The
 * table does not alter a task itself: keys, menu commands and choices in the in-place combo box go
 * to the parent as a registered message with a code, and the owner refills the row through
 * FillRow. InitControl has to run before a cell can be edited, because it creates the combo box.
 * The cell last clicked is remembered and shared by the second-click edit, the context menu and
 * the copy command.
 */
#include "TaskListCtrl.h"

#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

#include "BatchSkin.h"
#include "ManagerMenus.h"
#include "TaskListTexts.h"
#include "controls/NewFrameEx.h"
#include "controls/SkinEdit.h"
#include "core/XMLLangTable.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Keys.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"
#include "resources/BitmapResources.h"

namespace {

struct ColumnSpec {
    const char* key;
    const char* english;
    int width;
};

// The rows must follow the order of the TLC_ column numbers, since the same index picks the title,
// the width and the cell. The widths are lower limits that GetFittedColumnWidth may raise.
constexpr ColumnSpec kColumns[TLC_COUNT] = {
    {"spl_tl_num", "Task #", 50},
    {"spl_tl_task_type", "Type", 50},
    {"spl_tl_source_file", "Source file", 200},
    {"spl_tl_interval", "Interval(s)", 150},
    {"spl_tl_dest_file", "Dest file", 200},
    {"spl_tl_fragments_count", "Fragments count", 90},
    {"spl_tl_full_time", "Full time", 75},
    {"spl_tl_audio_stream", "Audio stream", 75},
    {"spl_tl_video_stream", "Video stream", 75},
    {"spl_tl_obey_sampeles_times", "Obey samples times", 110},
    {"spl_tl_full_parsing", "Full parsing", 70},
    {"spl_tl_accuracy", "Accuracy", 75},
};

// The commands for changing and copying a file name are not listed, because PrepareContextMenu
// adds them only when they fit the clicked cell.
const ManagerMenuItem kMenu[] = {
    {ID_TL_EDIT, "spl_edit_task_with_fraxilon", "Edit Task with Fraxilon\tEnter"},
    {ID_TL_START, "spl_start_batch_processing", "Start Batch Processing"},
    {ID_TL_START_SELECTED, "spl_start_batch_processing_for_selected",
     "Start Batch Processing For Selected Task(s)\tShift + T"},
    {0, nullptr, nullptr},
    {ID_TL_LOAD, "spl_load_task_list", "Load Task List..."},
    {ID_TL_SAVE_AS, "spl_save_task_list_as", "Save Task List As..."},
    {0, nullptr, nullptr},
    {ID_TL_DELETE, "spl_delete_selected_tasks", "Delete Selected Task(s)\tDel"},
    {ID_TL_OUT_FOLDER, "spl_change_selected_tasks_out_folder", "Change Selected Task(s) Out Folder"},
    {ID_TL_DISABLE_AUDIO, "spl_audio_selected_tasks", "Disable Audio on Selected Task(s)"},
    {ID_TL_DISABLE_VIDEO, "spl_video_selected_tasks", "Disable Video on Selected Task(s)"},
    {0, nullptr, nullptr},
    {ID_TL_SELECT_ALL, "spl_select_all", "Select All\tCtrl + A"},
};

// An item the menu holds but has not placed yet: the caller inserts it.
QAction* MakeAction(QMenu* menu, UINT id, const char* key, const char* english)
{
    // The menu is the action's parent but doesn't show it until it is inserted.
    QAction* action = new QAction(menu);
    SetActionCommandId(action, id);
    SetMenuLabel(action, key, english);
    return action;
}

// The in-place editor's own font.
LOGFONTW EditorLogFont()
{
    LOGFONTW lf;
    lf.lfHeight = 14;
    lf.lfWeight = 400;
    lf.lfCharSet = 204;
    lf.lfOutPrecision = 7;
    lf.lfQuality = 2;
    lf.lfPitchAndFamily = 0x22;
    lf.lfFaceName = QStringLiteral("Normal10");
    return lf;
}

}  // namespace

CTaskListCtrl::CTaskListCtrl(QWidget* parent) : CMultilineList(parent)
{
    m_pContextMenu = new QMenu(this);
    SkinPopupMenu(m_pContextMenu);
    for (const ManagerMenuItem& item : kMenu)
        RelabelAction(AddMenuCommand(m_pContextMenu, item));
    // Needs the items in place, as icons are given by looking up the command ids.
    SetManagerMenuIcons(m_pContextMenu, {{ID_TL_LOAD, 3}, {ID_TL_SAVE_AS, 4}, {ID_TL_DELETE, kMenuIconDelete},
                                         {ID_TL_EDIT, kMenuIconOpenInApp}});
}

CTaskListCtrl::~CTaskListCtrl() = default;

void CTaskListCtrl::InitControl()
{
    // Sets the column count the titles and widths below rely on, and keeps the rows already there.
    SetTableSize(TLC_COUNT, GetRowCount());
    SetColors(batchskin::TableColors());
    // Created once, so a second call of InitControl makes neither another combo box nor a second
    // connection.
    if (!m_pCombo) {
        m_pCombo = new QComboBox(this);
        m_pCombo->setObjectName(QStringLiteral("taskListEditor"));
        m_pCombo->setFont(FontFromLogFont(EditorLogFont()));
        // Over the white table, in its colours.
        const MultilineListColors table = batchskin::TableColors();
        m_pCombo->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; padding: 0 4px; }"
                                               "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                                               " selection-background-color: %4; selection-color: %5; }")
                                    .arg(table.background.name(), table.text.name(), table.headerLine.name(),
                                         table.selectedBackground.name(), table.selectedText.name()));
        // Visibility is what marks the editor as open, see GetEditor, so it must start hidden.
        m_pCombo->hide();
        // Choosing an item in the dropped list ends the edit, as a click outside it would.
        connect(m_pCombo, qOverload<int>(&QComboBox::activated), this, [this] { CommitEditor(); });
    }
    SetLanguage();
}

void CTaskListCtrl::SetLanguage()
{
    // The titles go in before FitColumns, which measures them; fitted the other way round, the
    // widths would suit the previous language.
    for (int c = 0; c < TLC_COUNT; ++c)
        SetColumnTitle(c, GetLanguageString(QString::fromLatin1(kColumns[c].key),
                                            QString::fromLatin1(kColumns[c].english)));
    FitColumns();
    RelabelMenuTree(m_pContextMenu);
    update();
}

int CTaskListCtrl::GetFittedColumnWidth(int column) const
{
    if (column < 0 || column >= TLC_COUNT)
        return 0;
    // The listed widths suit a small system font; a larger one must not clip the header's own
    // title or the column's fixed words.
    int width = kColumns[column].width;
    const QFontMetrics header(HeaderFont());
    // The widest need wins. A listed width of 50 with a title measuring 60 pixels and a text
    // margin of, say, 6 gives 60 + 12 + 4 = 76, and a fixed cell text can widen it further.
    width = std::max(width, header.horizontalAdvance(GetColumnTitle(column)) + 2 * CHeaderCtrl::kTextMargin + 4);
    const QFontMetrics cell(CellFont());
    for (const QString& text : GetColumnFixedTexts(column))
        width = std::max(width, cell.horizontalAdvance(text) + kCellTextMargin);
    return width;
}

void CTaskListCtrl::FitColumns()
{
    for (int c = 0; c < TLC_COUNT; ++c)
        SetColumnWidth(c, GetFittedColumnWidth(c));
}

int CTaskListCtrl::AddRow(const QVL_TimeLine* task)
{
    int columns = 0, rows = 0;
    GetTableSize(&columns, &rows);
    // The table must grow before FillRow, which turns away a row past the end. With 3 rows
    // present, the new one gets index 3. The flags grow alongside and start as false.
    SetTableSize(TLC_COUNT, rows + 1);
    m_unresolved.resize(static_cast<size_t>(rows + 1), false);
    FillRow(rows, task);
    SelectRowAlone(rows, true);
    return rows;
}

void CTaskListCtrl::FillRow(int row, const QVL_TimeLine* task)
{
    if (row < 0 || row >= GetRowCount() || !task)
        return;
    // Must hold a text for every column, because the loop below reads all TLC_COUNT of them by
    // index.
    QStringList cells = GetTaskRowTexts(*task, row);
    // The mark is an extra line in the type cell. The flags may be shorter than the table, hence
    // the size test; a row without a flag counts as resolved.
    if (static_cast<size_t>(row) < m_unresolved.size() && m_unresolved[static_cast<size_t>(row)])
        cells[TLC_TYPE] += u'\n' + GetUnresolvedMarkText();
    for (int c = 0; c < TLC_COUNT; ++c)
        SetItemText(c, row, cells[c]);
    SetItemData(row, const_cast<QVL_TimeLine*>(task));  // the row's first cell exists now
}

void CTaskListCtrl::SetRowUnresolved(int row, bool unresolved)
{
    if (row < 0 || row >= GetRowCount())
        return;
    // Brings the flags to the table's length so that the index below exists, whatever was set
    // before.
    m_unresolved.resize(static_cast<size_t>(GetRowCount()), false);
    m_unresolved[static_cast<size_t>(row)] = unresolved;
    // The mark is part of the cell text, so the row is written again to add it or take it away.
    FillRow(row, GetRowTask(row));
}

void CTaskListCtrl::RenumberFrom(int row)
{
    // The number shown is the index plus one. After index 2 of five rows is deleted, the rows now
    // at 2 and 3 are renamed 3 and 4. A negative start is taken as 0.
    for (int r = std::max(row, 0); r < GetRowCount(); ++r)
        SetItemText(TLC_NUMBER, r, QString::number(r + 1));
}

void CTaskListCtrl::DeleteRow(int row)
{
    if (row < 0 || row >= GetRowCount())
        return;
    // An editor open on this row is hidden without CommitEditor, so no choice is posted for a row
    // that is going away.
    if (m_nEditRow == row && m_pCombo)
        HideCombo(m_pCombo);
    CMultilineList::DeleteRow(row);
    // The flag goes with its row; otherwise each later row would take on the mark of the one
    // before it.
    if (static_cast<size_t>(row) < m_unresolved.size())
        m_unresolved.erase(m_unresolved.begin() + row);
    RenumberFrom(row);
}

void CTaskListCtrl::ClearRows()
{
    if (m_pCombo)
        HideCombo(m_pCombo);
    SetTableSize(TLC_COUNT, 0);
    m_unresolved.clear();
    // Forgets the clicked cell, so that the first click after a refill isn't taken for a second
    // click on the same cell.
    m_nCellRow = m_nCellColumn = -1;
}

int CTaskListCtrl::GetSelectedRows(std::vector<int>* rows) const
{
    // Works on a copy, which comes out ascending and without rows past the end. Pass null to get
    // only the count.
    std::vector<int> selected = GetSelection();
    std::sort(selected.begin(), selected.end());
    selected.erase(std::remove_if(selected.begin(), selected.end(), [this](int r) { return r < 0 || r >= GetRowCount(); }),
                   selected.end());
    if (rows)
        *rows = selected;
    return static_cast<int>(selected.size());
}

bool CTaskListCtrl::GetFocusedTaskOpType(int32_t* type) const
{
    const int row = GetCurSel();
    // With no focused row or no task the result is false and *type is left untouched, so a caller
    // must set its own default.
    const QVL_TimeLine* task = row >= 0 && row < GetRowCount() ? GetRowTask(row) : nullptr;
    if (!task)
        return false;
    if (type)
        *type = GetTaskOpType(*task);
    return true;
}

void CTaskListCtrl::SelectRowAlone(int row, bool exclusive)
{
    // A negative row neither changes the selection nor tells the parent.
    if (row < 0)
        return;
    SelectRow(row, exclusive);
    Post(TLCC_SELECTION, static_cast<WPARAM>(row));
}

QComboBox* CTaskListCtrl::GetEditor() const
{
    return m_pCombo && m_pCombo->isVisible() ? m_pCombo : nullptr;
}

void CTaskListCtrl::OpenEditor(int row, int column)
{
    if (!m_bEditable || !m_pCombo || row < 0 || row >= GetRowCount())
        return;
    // A column that offers no choices yields an empty list, and so its cells don't open.
    const QStringList items = GetCellEditorItems(column);
    if (items.isEmpty())
        return;
    m_pCombo->clear();
    m_pCombo->addItems(items);
    // A cell text that matches no item gives -1. That clears the first item, which the combo box
    // picks by itself when filled, and CommitEditor then posts nothing unless the user chooses.
    const int current = items.indexOf(GetItemText(column, row));
    m_pCombo->setCurrentIndex(current);
    QRect cell;
    GetCellRect(column, row, &cell);
    // Moving the top edge makes the rectangle 3 pixels taller, and the combo box's own hint is the
    // least height: a cell of 16 becomes 19, and with a hint of 24 the editor is 24 high.
    cell.setTop(cell.top() - 3);
    m_pCombo->setGeometry(cell.left(), cell.top(), cell.width(), std::max(cell.height(), m_pCombo->sizeHint().height()));
    // CommitEditor reads the edited cell from these two, not from the last clicked cell, which may
    // have moved on by then.
    m_nEditRow = row;
    m_nEditColumn = column;
    m_pCombo->show();
    m_pCombo->setFocus();
    m_pCombo->showPopup();
}

void CTaskListCtrl::CommitEditor()
{
    // Handlers call this first without knowing whether an edit is open, so it does nothing when
    // none is.
    if (!GetEditor())
        return;
    m_pCombo->hidePopup();
    HideCombo(m_pCombo);
    const int item = m_pCombo->currentIndex();
    // Copied out before the members are reset, since the message below needs them.
    const int row = m_nEditRow;
    const int column = m_nEditColumn;
    m_nEditRow = m_nEditColumn = -1;
    setFocus();
    // An edit without a choice, or one whose table has become read-only meanwhile, is dropped.
    // Choosing the item already shown is posted like any other choice.
    if (!m_bEditable || item < 0 || row < 0)
        return;
    const int code = column == TLC_AUDIO ? TLCC_CELL_AUDIO : column == TLC_VIDEO ? TLCC_CELL_VIDEO : TLCC_CELL_OBEY;
    // Row and item share one value, the item in the low 16 bits: row 3 with item 2 gives 3 * 65536
    // + 2 = 196610. The item index must therefore stay below 65536.
    Post(code, static_cast<WPARAM>(row) * 65536 + static_cast<WPARAM>(item));
}

void CTaskListCtrl::ReadCell(QPoint point)
{
    m_nCellRow = HitTestRow(point.x(), point.y());
    m_nCellColumn = m_nCellRow >= 0 ? HitTestColumn(point.x(), point.y()) : -1;
    // Either both members name a cell or both are -1; no caller sees a row without a column.
    if (m_nCellRow < 0 || m_nCellColumn < 0)
        m_nCellRow = m_nCellColumn = -1;
}

void CTaskListCtrl::OnLButtonDown(UINT flags, QPoint point)
{
    // The base class selects the row first, so GetCurSel below already gives the clicked one. The
    // selection is posted ahead of any pending edit.
    CMultilineList::OnLButtonDown(flags, point);
    Post(TLCC_SELECTION, static_cast<WPARAM>(GetCurSel()));
    CommitEditor();
    // Saved before ReadCell overwrites them; comparing old and new is how a second click on the
    // same cell is told from a first.
    const int previousRow = m_nCellRow, previousColumn = m_nCellColumn;
    ReadCell(point);
    // A click on one of a task's intervals takes the player to that clip.
    if (m_nCellColumn == TLC_INTERVALS)
        if (const int clip = HitTestLine(point.x(), point.y()); clip >= 0)
            if (CWnd* parent = GetParent())
                parent->PostMessage(RegisterWindowMessage(QString::fromLatin1(kIntervalsListCtrlCmdName)),
                                    static_cast<WPARAM>(clip), 0);
    // A second click on the same cell opens its editor.
    if (m_nCellRow >= 0 && m_nCellRow == previousRow && m_nCellColumn == previousColumn)
        OpenEditor(m_nCellRow, m_nCellColumn);
}

void CTaskListCtrl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::MiddleButton) {
        const QPoint point = e->position().toPoint();
        // The middle button opens the editor at once, without a first click and without selecting
        // the row. Outside the cells ReadCell leaves -1, which OpenEditor refuses.
        ReadCell(point);
        CommitEditor();
        OpenEditor(m_nCellRow, m_nCellColumn);
        return;
    }
    CMultilineList::mousePressEvent(e);
}

void CTaskListCtrl::OnLButtonDblClk(UINT, QPoint)
{
    const int row = GetCurSel();
    if (row >= 0)
        Post(TLCC_EDIT_DBLCLK, static_cast<WPARAM>(row));
}

BOOL CTaskListCtrl::OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint)
{
    // The combo box is placed once, when it opens, so scrolling would leave it over the wrong
    // cell. The two scroll handlers below commit for the same reason.
    CommitEditor();
    return CMultilineList::OnMouseWheel(flags, zDelta, screenPoint);
}

void CTaskListCtrl::OnVScroll(UINT code, UINT pos, CWnd* pScrollBar)
{
    CommitEditor();
    CMultilineList::OnVScroll(code, pos, pScrollBar);
}

void CTaskListCtrl::OnHScroll(UINT code, UINT pos, CWnd* pScrollBar)
{
    CommitEditor();
    CMultilineList::OnHScroll(code, pos, pScrollBar);
}

BOOL CTaskListCtrl::PreTranslateMessage(MSG* pMsg)
{
    // These keys act only while no cell is being edited; during an edit only Return is handled
    // here, in the branch at the end.
    if (pMsg->message == WM_KEYDOWN && !GetEditor()) {
        const UINT vk = static_cast<UINT>(pMsg->wParam);
        const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
        if (vk == VK_RETURN && !shift && !ctrl) {
            Post(TLCC_EDIT, static_cast<WPARAM>(GetCurSel()));
            return TRUE;
        }
        if (vk == VK_DELETE && !shift && !ctrl) {
            // Sent, so the parent has dealt with it by the time this returns; the menu's delete
            // command posts the same code instead.
            Send(TLCC_DELETE, 0);
            return TRUE;
        }
        // The table's accelerators.
        if (vk == 'T' && shift && !ctrl) {
            // A wParam of 1 asks for the selected tasks only, 0 for the whole list, as with the
            // two menu commands.
            Post(TLCC_START, 1);
            return TRUE;
        }
        if (vk == 'A' && ctrl && !shift) {
            SelectAll();
            Post(TLCC_SELECTION, static_cast<WPARAM>(GetCurSel()));
            return TRUE;
        }
        // The owner's hook sees only the keys not taken above, but it comes before Escape and the
        // arrow keys and can claim those.
        if (m_fnHotKey && m_fnHotKey(pMsg))
            return TRUE;
        // Escape is the window's (it hides the batch manager), not the table's.
        if (vk == VK_ESCAPE)
            return FALSE;
        if (vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT) {
            // The base class moves the current row first, so the message after it carries the new
            // row.
            const BOOL taken = CMultilineList::PreTranslateMessage(pMsg);
            Post(TLCC_SELECTION, static_cast<WPARAM>(GetCurSel()));
            return taken;
        }
    } else if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        // Return is swallowed here so that it only ends the edit and doesn't also ask to edit the
        // task.
        CommitEditor();
        return TRUE;
    }
    return CMultilineList::PreTranslateMessage(pMsg);
}

void CTaskListCtrl::PrepareContextMenu()
{
    for (UINT id : {ID_TL_CHANGE_NAME, ID_TL_COPY})
        while (QAction* a = FindMenuCommand(m_pContextMenu, id)) {
            // Must leave the menu before the delayed deletion: the loop looks the id up again and
            // would otherwise find the same action without end.
            m_pContextMenu->removeAction(a);
            a->deleteLater();
        }
    const int focused = GetCurSel();
    const int selected = GetSelectedRows();
    const int rows = GetRowCount();
    const bool onRow = m_nCellRow >= 0 && m_nCellRow < rows;
    // Stays -1 when there is no focused task, though the && already keeps it from being read then.
    int32_t type = -1;
    const bool trimming = GetFocusedTaskOpType(&type) && type == QVL_TASK_TRIMMING;
    // The file name commands need one selected row, a trimming task in focus and a click on the
    // source or dest cell.
    if (onRow && selected == 1 && trimming && (m_nCellColumn == TLC_SOURCE || m_nCellColumn == TLC_DEST)) {
        const bool source = m_nCellColumn == TLC_SOURCE;
        QAction* change = MakeAction(m_pContextMenu, ID_TL_CHANGE_NAME,
                                     source ? "spl_change_source_file_name" : "spl_change_dest_file_name",
                                     source ? "Change Source File Name..." : "Change Dest File Name...");
        QAction* copy = MakeAction(m_pContextMenu, ID_TL_COPY, source ? "spl_copy_source_file_name" : "spl_copy_dest_file_name",
                                   source ? "Copy Source File Name" : "Copy Dest File Name");
        // The first action serves as a fixed anchor. Inserting each item before it keeps the order
        // written here: change, copy, separator, then the usual items.
        QAction* before = m_pContextMenu->actions().value(0);
        m_pContextMenu->insertAction(before, change);
        m_pContextMenu->insertAction(before, copy);
        m_pContextMenu->insertSeparator(before);
        SetManagerMenuIcons(m_pContextMenu, {{ID_TL_COPY, kMenuIconCopy}});
    }
    const bool hasFocus = focused >= 0 && focused < rows;
    // An id the menu does not hold at the moment is passed over, which is the usual case for the
    // two file name commands.
    auto enable = [this](UINT id, bool on) {
        if (QAction* a = FindMenuCommand(m_pContextMenu, id))
            a->setEnabled(on);
    };
    enable(ID_TL_EDIT, hasFocus && rows > 0 && m_bEditable);
    enable(ID_TL_START_SELECTED, hasFocus && rows > 0 && m_bEditable);
    enable(ID_TL_START, rows > 0 && m_bEditable);
    enable(ID_TL_LOAD, m_bEditable);
    // Saving needs only rows, so it stays available while the table is not editable; so does
    // copying a name.
    enable(ID_TL_SAVE_AS, rows > 0);
    enable(ID_TL_DELETE, hasFocus && m_bEditable);
    enable(ID_TL_OUT_FOLDER, hasFocus && m_bEditable);
    enable(ID_TL_DISABLE_AUDIO, hasFocus && m_bEditable);
    enable(ID_TL_DISABLE_VIDEO, hasFocus && m_bEditable);
    enable(ID_TL_CHANGE_NAME, hasFocus && m_bEditable && selected == 1);
    enable(ID_TL_COPY, onRow && selected == 1);
}

void CTaskListCtrl::OnContextMenu(CWnd*, QPoint screenPoint)
{
    CommitEditor();
    // The cell must be read before the menu is prepared, since the choice of commands depends on
    // it.
    ReadCell(mapFromGlobal(screenPoint));
    // A right click on an unselected row selects it, as the pointer shows.
    if (m_nCellRow >= 0 && !IsRowSelected(m_nCellRow)) {
        // Reached only for an unselected row. A right click inside a selection of several rows
        // keeps them all, so that a command can apply to the whole group.
        SetSelection({m_nCellRow});
        SetCurSel(m_nCellRow);
    }
    PrepareContextMenu();
    // Sent rather than posted, so that the parent knows the row before the menu opens. With
    // several rows selected it is not told.
    if (GetSelectedRows() <= 1)
        Send(TLCC_SELECTION, static_cast<WPARAM>(GetCurSel()));
    TrackPopupMenu(m_pContextMenu, screenPoint, this);
}

BOOL CTaskListCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_TL_SAVE_AS: Post(TLCC_SAVE_AS, 0); return TRUE;
    case ID_TL_LOAD: Post(TLCC_LOAD, 0); return TRUE;
    case ID_TL_DELETE: Post(TLCC_DELETE, 0); return TRUE;
    // The remembered cell tells which name is meant: 1 for the source file, 0 for the dest file.
    case ID_TL_CHANGE_NAME: Post(TLCC_CHANGE_NAME, m_nCellColumn == TLC_SOURCE ? 1 : 0); return TRUE;
    case ID_TL_START: Post(TLCC_START, 0); return TRUE;
    case ID_TL_START_SELECTED: Post(TLCC_START, 1); return TRUE;
    case ID_TL_EDIT: Post(TLCC_EDIT, static_cast<WPARAM>(GetCurSel())); return TRUE;
    case ID_TL_OUT_FOLDER: Post(TLCC_OUT_FOLDER, 0); return TRUE;
    case ID_TL_DISABLE_AUDIO: Post(TLCC_DISABLE_AUDIO, 0); return TRUE;
    case ID_TL_DISABLE_VIDEO: Post(TLCC_DISABLE_VIDEO, 0); return TRUE;
    case ID_TL_SELECT_ALL: SelectAll(); return TRUE;
    case ID_TL_COPY:
        // Checked again because the rows may have changed since the menu was prepared.
        if (m_nCellRow >= 0 && m_nCellRow < GetRowCount() && (m_nCellColumn == TLC_SOURCE || m_nCellColumn == TLC_DEST))
            SetClipboardText(GetItemText(m_nCellColumn, m_nCellRow));
        // Forgetting the cell makes the next left click on it a first click, so it doesn't open an
        // editor.
        m_nCellRow = m_nCellColumn = -1;
        return TRUE;
    default: return CMultilineList::OnCommand(wParam, lParam);
    }
}

// The code travels in lParam and its argument in wParam. Posting lets the current handler finish
// before the parent acts, which matters because the parent may delete or refill rows.
void CTaskListCtrl::Post(int code, WPARAM wParam)
{
    if (CWnd* parent = GetParent())
        parent->PostMessage(RegisterWindowMessage(QString::fromLatin1(kTaskListCtrlCmdName)), wParam, code);
}

// The parent acts before this returns, so rows and selection may differ afterwards and should be
// read anew.
void CTaskListCtrl::Send(int code, WPARAM wParam)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(RegisterWindowMessage(QString::fromLatin1(kTaskListCtrlCmdName)), wParam, code);
}
