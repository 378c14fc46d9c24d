/*
 * Keeps the batch list as two parallel halves, a model that owns the tasks and a table with one
 * row per task at the same index. A change goes into the model first, is then repeated on the
 * table's rows, and ends by refreshing the menus or telling the task owner. Commands come from the
 * menu, hot keys and the table's own messages; the dialog does the list work itself and forwards
 * loading, saving, adding and starting to the owner window as a registered message. While a run is
 * on, m_bRunning makes the list-changing methods refuse and PostToOwner stay silent. The positions
 * of the last save or run are kept so that they can be mapped back to tasks.
 */
#include "TaskListDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <algorithm>

#include "BatchSkin.h"
#include "ManagerMenus.h"
#include "TaskListTexts.h"
#include "controls/StandardMessageBox.h"
#include "core/Logger.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "platform/shell/FileDialogs.h"
#include "platform/shell/ShellOpen.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"
#include "prefs/CommonPreferencesDialog.h"
#include "project/CueSheet.h"
#include "resources/BitmapResources.h"

namespace {

QString ProductTitle()
{
    return QString::fromUtf16(kProductFullName);
}

// The number is handed out at run time, the same for every caller that registers the same name, so
// it cannot be a case label; WindowProc compares it with plain ifs.
UINT Message(const char* name)
{
    return RegisterWindowMessage(QString::fromLatin1(name));
}

// The manager's confirmations and errors are the desktop's own boxes, under the program's title.
int AskYesNoCancel(CWnd* parent, const QString& text)
{
    return StandardMessageBox(parent, ProductTitle(), text, CStandardMessageBox::Buttons::YesNoCancel, BoxIcon::Question);
}

bool AskYes(CWnd* parent, const QString& text)
{
    return StandardMessageBox(parent, ProductTitle(), text, CStandardMessageBox::Buttons::YesNo, BoxIcon::Question) == IDYES;
}

void ShowInfo(CWnd* parent, const QString& text)
{
    StandardMessageBox(parent, ProductTitle(), text, CStandardMessageBox::Buttons::Ok, BoxIcon::Information);
}

// Cuts after whichever separator comes last and keeps it, so "C:/out/a.avi" gives "C:/out/". A
// bare file name has no separator and gives an empty string.
QString FolderPart(const QString& path)
{
    const int slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

}  // namespace

CTaskListDialog::CTaskListDialog(CWnd* parent) : CNewDialogEx(IDD, parent), m_TaskList(this), m_LogView(this)
{
    setWindowFlag(Qt::Tool, true);
    // The program's dark look for everything the window holds, as its pages and menus have it.
    setPalette(batchskin::Palette(palette()));
    setAutoFillBackground(true);
    SetWindowText(Lang("spl_batch_manager", "Batch Manager"));
    m_TaskList.SetDlgCtrlID(1086);
    m_LogView.SetDlgCtrlID(1066);
    m_LogView.hide();
    m_pStatusBar = new QStatusBar(this);
    m_pStatusBar->setSizeGripEnabled(false);
    QPalette bar = palette();
    bar.setColor(QPalette::Window, batchskin::kFrame);
    m_pStatusBar->setPalette(bar);
    m_pStatusBar->setAutoFillBackground(true);
    BuildMenu();
    // The other methods read selection and focus from the model, not from the table, so this copy
    // has to be taken at each change of the table's selection.
    connect(&m_TaskList, &CMultilineList::selectionChanged, this,
            [this] { m_Model.SetSelection(m_TaskList.GetSelection(), m_TaskList.GetCurSel()); });
    // The preferences window is made only in OnInitDialog; until then the test for null lets the
    // table handle its keys itself.
    m_TaskList.m_fnHotKey = [this](MSG* pMsg) { return m_Preferences && m_Preferences->TranslateHotKey(this, pMsg); };
    setMinimumSize(600, 300);
    resize(760, 420);
    DragAcceptFiles(TRUE);
}

CTaskListDialog::~CTaskListDialog() = default;

// The lookups are used without a null test, so both log commands must be in the menu plans. Check
// marks and icons are set while the bar is still owned here; afterwards it is reached through
// GetMenu().
void CTaskListDialog::BuildMenu()
{
    std::unique_ptr<QMenu> bar = BuildBarMenu(BatchManagerMenuPlans());
    for (UINT id : {ID_BM_SHOW_LOG, ID_BM_WRITE_LOG})
        FindMenuCommand(bar.get(), id)->setCheckable(true);
    SetManagerMenuIcons(bar.get(), {{ID_BM_LOAD, 6}, {ID_BM_SAVE_AS, 7}, {ID_BM_DELETE, kMenuIconDelete},
                                    {ID_BM_EDIT, kMenuIconOpenInApp}, {ID_BM_ADD, kMenuIconAddTask}});
    SetBarMenu(std::move(bar));
    SetMenuBarOn(TRUE);
}

// Null when the window has no menu bar or the bar has no such command; callers have to test for
// it.
QAction* CTaskListDialog::MenuCommand(UINT id) const
{
    return GetMenu() ? FindMenuCommand(GetMenu(), id) : nullptr;
}

// A command that has no menu item also counts as disabled, which is why OnCommand looks for the
// item first.
bool CTaskListDialog::IsCommandEnabled(UINT id) const
{
    const QAction* action = MenuCommand(id);
    return action && action->isEnabled();
}

void CTaskListDialog::EnableCommand(UINT id, bool enabled)
{
    if (QAction* action = MenuCommand(id))
        action->setEnabled(enabled);
}

// The order matters: the table is initialised before use, the preferences need the finished menu
// for AddMenu, and SetLanguage comes last because it writes texts into the table, the menu and the
// preferences alike.
BOOL CTaskListDialog::OnInitDialog()
{
    g_Logger.Write("\t_____________CTL Create_____________\r\n");
    CNewDialogEx::OnInitDialog();
    m_LogView.hide();
    m_TaskList.InitControl();
    g_Logger.Write("\tTLControl init Succeeded\r\n");
    UpdateMenuState();
    // The status bar is made with the window and the menus carry their images.
    g_Logger.Write("\tSTBarControl Succeeded\r\n");
    g_Logger.Write("\tLoadToolbar Succeeded\r\n");
    Layout();
    // Made hidden now and shown by Edit > Preferences; its pages answer the hot keys meanwhile.
    m_Preferences = std::make_unique<CPreferencesBatchManagerDialog>(this);
    m_Preferences->CreateModeless();
    m_Preferences->hide();
    m_Preferences->AddMenu(GetMenu());
    m_Preferences->LoadConfig(QStringLiteral("config_batchManager.xml"));
    m_Preferences->m_strFileName = QStringLiteral("config_batchManager.xml");
    g_Logger.Write("\tOptionsDialog Created\r\n");
    SetLanguage();
    g_Logger.Write("\t_____________CTL Create END_________\r\n");
    return TRUE;
}

void CTaskListDialog::SetLanguage()
{
    // Setting the name the list already has rebuilds the window caption in the new language.
    SetTaskListFileName(m_Model.FileName());
    // The hot-key page first: its action names and default profile follow the language, and the
    // menu's key texts are written in it again after the items' own texts.
    if (m_Preferences)
        m_Preferences->UpdateTexts();
    if (CNewMenu* bar = GetMenu())
        RelabelMenuTree(bar);
    if (m_Preferences)
        m_Preferences->UpdateAllMenus();
    m_TaskList.SetLanguage();
    m_LogView.SetLanguage();
}

// The flag decides on both Add and Update, in the menu and in the bits sent to the owner, so the
// state is recomputed at once.
void CTaskListDialog::EnableAddTask(bool enable)
{
    m_bCanAddTask = enable;
    UpdateMenuState();
}

// The code travels in lParam and its argument in wParam. During a run, or without an owner window,
// the request is dropped and the caller is not told.
void CTaskListDialog::PostToOwner(int code, WPARAM wParam)
{
    if (m_bRunning || !m_hOwner)
        return;
    const UINT message = Message(kTaskListCmdName);
    // The menu state is sent, so the owner has handled it when UpdateMenuState returns. The other
    // codes are posted, so the owner acts on them only after the handler that raised them has
    // finished.
    if (code == TLV_MENU_STATE)
        ::SendMessage(m_hOwner, message, wParam, code);
    else
        ::PostMessage(m_hOwner, message, wParam, code);
}

void CTaskListDialog::TellChanged()
{
    if (m_pTaskOwner)
        m_pTaskOwner->OnBatchListChanged();
}

// With validate set, the owner decides and gets the task by non-const reference, so the task must
// not yet be shared. Only loading asks for this; adding, replacing and rechecking just test
// whether the sources exist, as does a load without an owner.
bool CTaskListDialog::Resolved(QVL_TimeLine& task, bool validate)
{
    if (validate && m_pTaskOwner)
        return m_pTaskOwner->ValidateTimelinePaths(task);
    return TaskSourcesExist(task);
}

// Answers 0 to give up, 1 to go on and 2 when the user wants to rename first. Only the first
// group's output is compared. exemptIndex leaves out the task being replaced, so that it cannot
// clash with itself; -1 exempts none.
int CTaskListDialog::CheckOutputNameClash(const QVL_TimeLine& task, int exemptIndex)
{
    if (m_bRunning)
        return 0;
    const QString output = task.groups.empty() ? QString() : task.groups.front().output;
    const int i = m_Model.TaskReading(output, exemptIndex);
    if (i < 0)
        return 1;
    // The message counts tasks from 1, so index 4 is named as task 5.
    const QString text = Lang("spl_wr_output_file_name_matches_with_the_list_task",
                              "Output file name matches with the list task") +
                         u' ' + QString::number(i + 1) + u' ' + Lang("spl_file_name", "file name") +
                         QStringLiteral(" . \n") + Lang("spl_question_rename", "Do you want to rename it now?");
    // Yes means rename and No means keep the name in spite of the clash; Cancel, like any other
    // answer, stops the operation.
    switch (AskYesNoCancel(this, text)) {
    case IDYES: return 2;
    case IDNO: return 1;
    default: return 0;
    }
}

// Returns 1 when added, 0 when the user chose to rename, -1 when refused or cancelled. The task
// belongs to this call, so on 0 or -1 it is destroyed on return and a caller that wants to try
// again needs its own copy.
int CTaskListDialog::AddTask(std::unique_ptr<QVL_TimeLine> task)
{
    if (m_bRunning || !task)
        return -1;
    switch (CheckOutputNameClash(*task, -1)) {
    case 0: return -1;
    case 2: return 0;
    default: break;
    }
    // Checked before the move below, which leaves the local pointer empty. The row is then made
    // from the model's task, because the table only points at it and does not own it.
    const bool resolved = Resolved(*task, false);
    const int index = m_Model.AddTask(std::move(task), !resolved);
    const int row = m_TaskList.AddRow(&m_Model.Task(index));
    m_TaskList.SetRowUnresolved(row, !resolved);
    UpdateMenuState();
    SelectTask(row);
    TellChanged();
    return 1;
}

// Gives the same three results as AddTask. On success the old task is gone, so callers build the
// new one from a copy and must not use references to the old one afterwards. OnCellChanged passes
// checkClash as false and so raises no question about the output name.
int CTaskListDialog::ReplaceTask(int index, std::unique_ptr<QVL_TimeLine> task, bool checkClash)
{
    if (m_bRunning || index < 0 || index >= GetTaskCount() || !task)
        return -1;
    if (checkClash) {
        switch (CheckOutputNameClash(*task, index)) {
        case 0: return -1;
        case 2: return 0;
        default: break;
        }
    }
    const bool resolved = Resolved(*task, false);
    m_Model.ReplaceTask(index, std::move(task), !resolved);
    RefreshRow(index);
    UpdateMenuState();
    TellChanged();
    return 1;
}

void CTaskListDialog::RefreshRow(int index)
{
    // The row's task first: the row may still point at a task just freed.
    m_TaskList.FillRow(index, &m_Model.Task(index));
    m_TaskList.SetRowUnresolved(index, m_Model.IsUnresolved(index));
}

// The task argument may be null when only the index is to be tested. The pointer handed out still
// belongs to the model and is good only until that task is replaced or removed.
bool CTaskListDialog::GetTask(int index, const QVL_TimeLine** task) const
{
    if (index < 0 || index >= GetTaskCount())
        return false;
    if (task)
        *task = &m_Model.Task(index);
    return true;
}

// This is the focused row, which need not be the only selected one; it is negative when no row has
// the focus.
int CTaskListDialog::GetSelectedTaskIndex() const
{
    return m_Model.Current();
}

// The old selection and focus are cleared first, so a negative index simply leaves nothing
// selected.
void CTaskListDialog::SelectTask(int index)
{
    if (m_bRunning)
        return;
    m_TaskList.SetSelection({});
    m_TaskList.SetCurSel(-1);
    if (index < 0)
        return;
    index = std::min(index, 1000);
    if (index < GetTaskCount())
        m_TaskList.SelectRowAlone(index, true);
}

// Turns a position in the last saved or run list into an index in the full list: with saved
// indices {2, 5}, position 1 gives 5. The second range test covers a list that has shrunk since
// the indices were taken; -1 means there is no such task.
int CTaskListDialog::GetSavedTaskAt(int i, const QVL_TimeLine** task) const
{
    if (i < 0 || i >= GetSavedTaskCount())
        return -1;
    const int index = m_pSavedTaskIndex[static_cast<size_t>(i)];
    if (index < 0 || index >= GetTaskCount())
        return -1;
    if (task)
        *task = &m_Model.Task(index);
    return index;
}

// Here i counts through the selected rows: with rows 1 and 4 selected, i = 1 gives 4. The row is
// not compared with the task count, so the model's selection must hold existing rows only.
int CTaskListDialog::GetSelectedTaskAt(int i, const QVL_TimeLine** task) const
{
    const std::vector<int>& rows = m_Model.Selection();
    if (i < 0 || i >= static_cast<int>(rows.size()))
        return -1;
    const int index = rows[static_cast<size_t>(i)];
    if (task)
        *task = &m_Model.Task(index);
    return index;
}

bool CTaskListDialog::IsTaskUnresolved(int index) const
{
    return m_Model.IsUnresolved(index);
}

// Looks at the disk again for each task without asking the owner. Only rows whose mark really
// changed are refilled, so a check that finds nothing new leaves the table untouched.
void CTaskListDialog::CheckTaskPaths()
{
    for (int i = 0; i < GetTaskCount(); ++i) {
        const bool unresolved = !Resolved(*m_Model.At(i).task, false);
        if (unresolved != m_Model.IsUnresolved(i)) {
            m_Model.SetUnresolved(i, unresolved);
            RefreshRow(i);
        }
    }
}

// An empty path stands for a list without a name. The menu is refreshed because opening the list
// in an editor depends on there being a name.
void CTaskListDialog::SetTaskListFileName(const QString& path)
{
    m_Model.SetFileName(path);
    const QString caption = Lang("spl_batch_manager", "Batch Manager");
    SetWindowText(path.isEmpty() ? caption : caption + QStringLiteral(" - ") + path);
    setWindowTitle(GetWindowText());
    UpdateMenuState();
}

// The rows point at the model's tasks, so once the model is cleared the rows have to go too, with
// nothing reading them in between.
void CTaskListDialog::ClearTaskList()
{
    SetTaskListFileName(QString());
    m_Model.Clear();
    m_TaskList.ClearRows();
    m_TaskList.SetCurSel(-1);
}

// Fails without a message during a run. A file that cannot be read is reported in the log and in a
// box, and its error code is returned.
HRESULT CTaskListDialog::LoadTaskList(const QString& path)
{
    if (m_bRunning)
        return E_FAIL;
    // Read first: a file that is no task list leaves the current list as it is.
    std::vector<QVL_TimeLine> loaded;
    const bool cue = IsCueSheetPath(path);
    QString why;
    const HRESULT hr = cue ? ReadCueSheet(path, loaded, &why) : CTaskListModel::Read(path, loaded);
    if (FAILED(hr)) {
        AddLogLine(Lang("spl_err_load_failed", "Load failed."), 1);
        ShowInfo(this, cue ? why
                           : Lang("spl_err_task_list_load_failed", "Unable to load Task List. The file may be corrupted or invalid."));
        return hr;
    }
    ClearTaskList();
    for (QVL_TimeLine& task : loaded) {
        // The task gets its final place on the heap before the owner checks it, so whatever the
        // owner changes in it is what the model then takes over.
        auto owned = std::make_unique<QVL_TimeLine>(std::move(task));
        const bool resolved = Resolved(*owned, true);
        const int index = m_Model.AddTask(std::move(owned), !resolved);
        const int row = m_TaskList.AddRow(&m_Model.Task(index));
        m_TaskList.SetRowUnresolved(row, !resolved);
    }
    AddLogLine(Lang("spl_tasks_loaded_from", "Tasks loaded from:") + u' ' + path, 0);
    // A second pass, so that the warnings follow the line naming the loaded file. Tasks are
    // counted from 1 here, as in the name clash message.
    for (int i = 0; i < GetTaskCount(); ++i)
        if (m_Model.IsUnresolved(i))
            AddLogLine(Lang("spl_task_source_missing", "Source file not found, the task will not run:") + u' ' +
                           QString::number(i + 1),
                       4);
    // Cleared only after the last task is in, so a list just loaded counts as unchanged whatever
    // the adding did to the flag.
    m_Model.SetModified(false);
    // A sheet is no task list: Save asks where the list goes, never over the sheet.
    SetTaskListFileName(cue ? QString() : path);
    TellChanged();
    return S_OK;
}

// Picks the tasks of a run without writing a file. The result is their number, which may be 0, or
// -1 when a run is already on or nothing is selected; GetSavedTaskAt then maps the positions back.
int CTaskListDialog::ChooseRunTasks(bool selectedOnly)
{
    if (m_bRunning || (selectedOnly && m_Model.SelectedCount() == 0))
        return -1;
    m_pSavedTaskIndex = m_Model.TaskIndices(selectedOnly, true);
    return GetSavedTaskCount();
}

// Returns 1 when written and 0 otherwise. With keepName the list keeps both its name and its
// unsaved state, as suits writing a copy; without it the path becomes the list's name. A call with
// a buffer logs no success line.
int CTaskListDialog::SaveTaskList(const QString& path, bool keepName, bool selectedOnly, CXTLBuffer* buffer, bool forRun)
{
    if (m_bRunning || (selectedOnly && m_Model.SelectedCount() == 0))
        return 0;
    // Kept as a member so that position i in the written list can later be traced to its task with
    // GetSavedTaskAt. It is replaced even when the write then fails.
    m_pSavedTaskIndex = m_Model.TaskIndices(selectedOnly, forRun);
    if (FAILED(m_Model.Write(path, m_pSavedTaskIndex, buffer))) {
        // Nothing was written: the list keeps its unsaved state and its name.
        AddLogLine(Lang("spl_err_tasks_not_saved", "Tasks could not be saved into:") + u' ' + path, 1);
        return 0;
    }
    if (!buffer)
        AddLogLine(Lang("spl_tasks_saved_into", "Tasks saved into:") + u' ' + path, 0);
    if (!keepName) {
        m_Model.SetModified(false);
        SetTaskListFileName(path);
        TellChanged();
    }
    return 1;
}

HRESULT CTaskListDialog::AddLogLine(const QString& text, int kind)
{
    return m_LogView.AddLine(text, kind);
}

HRESULT CTaskListDialog::AddLogLines(const QStringList& texts, int kind)
{
    return m_LogView.AddLines(texts, kind);
}

// State 1 starts a run; any other value ends it.
void CTaskListDialog::SetProcessingState(int state)
{
    const bool running = state == 1;
    if (running) {
        // The flag goes up before the editor is closed, so a choice that CommitEditor still sends
        // is turned down by OnCellChanged and does not alter a task during the run.
        m_bRunning = true;
        m_TaskList.CommitEditor();
        m_TaskList.SetEditable(false);
    } else {
        m_bRunning = false;
        m_TaskList.SetEditable(true);
    }
    if (CNewMenu* bar = GetMenu()) {
        const QList<QAction*> tops = bar->actions();
        for (int m = 0; m < std::min<int>(2, tops.size()); ++m) {
            QMenu* sub = tops[m]->menu();
            if (!sub)
                continue;
            const QList<QAction*> items = sub->actions();
            for (int k = 0; k < items.size(); ++k) {
                const UINT id = GetActionCommandId(items[k]);
                // During a run just three entries of the first menu stay on: Save, Save As and the
                // last one. The second menu goes off entirely, and menus after it are not touched.
                const bool keep = m == 0 && (k == items.size() - 1 || id == ID_BM_SAVE || id == ID_BM_SAVE_AS);
                // After the run everything is switched on first, which brings back the items
                // UpdateMenuState does not handle; the call below then turns off those that do not
                // fit the list.
                items[k]->setEnabled(running ? keep : true);
            }
        }
    }
    if (!running)
        UpdateMenuState();
}

// Derives the menu from the task count n, the number of selected rows s and the focused row f.
// With three tasks, two of them selected and the focus on one, Edit is off because it needs
// exactly one row, while Delete is on. Does nothing during a run, when SetProcessingState rules
// the menu.
void CTaskListDialog::UpdateMenuState()
{
    if (m_bRunning)
        return;
    const int n = GetTaskCount();
    const int s = m_Model.SelectedCount();
    const int f = GetSelectedTaskIndex();
    EnableCommand(ID_BM_LOAD, true);
    EnableCommand(ID_BM_HIDE, true);
    EnableCommand(ID_BM_SAVE, n > 0);
    EnableCommand(ID_BM_SAVE_AS, n > 0);
    EnableCommand(ID_BM_OPEN_IN_EDITOR, !m_Model.FileName().isEmpty());
    EnableCommand(ID_BM_ADD, m_bCanAddTask);
    EnableCommand(ID_BM_UPDATE, f >= 0 && f < n && m_bCanAddTask);
    EnableCommand(ID_BM_EDIT, s == 1 && n > 0);
    for (UINT id : {ID_BM_DELETE, ID_BM_OUT_FOLDER, ID_BM_DISABLE_AUDIO, ID_BM_DISABLE_VIDEO, ID_BM_START_SELECTED})
        EnableCommand(id, n > 0 && f != -1);
    EnableCommand(ID_BM_START, n > 0);
    // The owner gets the same conditions as bits. An empty list without permission to add yields
    // TLS_CAN_LOAD alone; one task adds the save and start bits.
    UINT bits = TLS_CAN_LOAD;
    if (m_bCanAddTask)
        bits |= TLS_CAN_ADD;
    if (f >= 0 && f < n && m_bCanAddTask)
        bits |= TLS_CAN_UPDATE;
    if (n > 0)
        bits |= TLS_CAN_SAVE | TLS_CAN_START;
    PostToOwner(TLV_MENU_STATE, bits);
}

// Split tasks are edited from this dialog; for the other types the owner receives the index and
// does the editing.
void CTaskListDialog::OnEditTask()
{
    const int index = GetSelectedTaskIndex();
    if (index < 0)
        return;
    if (GetTaskOpType(m_Model.Task(index)) == QVL_TASK_AUTOSPLIT) {
        EditSlicingTask(index);
        return;
    }
    PostToOwner(TLV_EDIT, static_cast<WPARAM>(index));
}

void CTaskListDialog::EditSlicingTask(int index)
{
    // The split dialog's task mode edits the first group's files; a task without them has
    // nothing to show there.
    const QVL_TimeLine& task = m_Model.Task(index);
    if (m_bRunning || !m_fnEditSlicingTask || task.groups.empty() || task.groups.front().tracks.empty())
        return;
    // The callback works on a copy, so the listed task stays as it was if the callback returns
    // false. ReplaceTask frees the task that the reference above names, so nothing may use it
    // after that.
    auto edited = std::make_unique<QVL_TimeLine>(task);
    if (m_fnEditSlicingTask(*edited))
        ReplaceTask(index, std::move(edited), true);
}

void CTaskListDialog::OnDeleteSelectedTasks()
{
    if (m_bRunning || m_Model.SelectedCount() == 0)
        return;
    // A copy, because removing the tasks changes the model's own selection while the row numbers
    // are still needed below.
    std::vector<int> rows = m_Model.Selection();
    const int last = m_Model.RemoveSelectedTasks();
    // Each deleted row moves the later ones up by one, so k is subtracted: rows 2, 4 and 5 are
    // deleted as 2, 3 and 3. This holds only for ascending row numbers.
    for (size_t k = 0; k < rows.size(); ++k)
        m_TaskList.DeleteRow(rows[k] - static_cast<int>(k));
    m_TaskList.SetSelection({});
    m_TaskList.SetCurSel(-1);
    // The index is held within the shortened list: if last is 5 and three tasks remain, row 2 is
    // selected.
    if (GetTaskCount() > 0)
        m_TaskList.SelectRowAlone(std::min(last, GetTaskCount() - 1), true);
    UpdateMenuState();
    TellChanged();
}

void CTaskListDialog::OnChangeOutFolder()
{
    const std::vector<int> rows = m_Model.Selection();
    if (m_bRunning || rows.empty())
        return;
    const QVL_TimeLine& first = m_Model.Task(rows.front());
    QString initial;
    // The dialog opens in the folder of the first selected task's output, or in its outdir when no
    // output name is set. A task without groups gives no starting folder.
    if (!first.groups.empty())
        initial = first.groups.front().output.isEmpty() ? first.groups.front().outdir : FolderPart(first.groups.front().output);
    QString folder;
    const CBrowseFolderParams params(this, initial, Lang("spl_select_folder_to_save", "Please, select a folder to save file to."),
                                     QString());
    if (BrowseForFolder(params, folder, false) != 1 || folder.isEmpty())
        return;
    // The folder must end in a separator before file names are joined to it: "D:/out" becomes
    // "D:/out/".
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    // Checked for all selected tasks before the first is changed, so one path that is too long
    // leaves every task as it was.
    if (const QString tooLong = m_Model.OutFolderTooLong(rows, folder, kMaxPathLength); !tooLong.isEmpty()) {
        ShowInfo(this, Lang("spl_err_path_too_long", "The path is too long:") + u'\n' + tooLong);
        return;
    }
    m_Model.SetOutFolder(rows, folder);
    for (int row : rows)
        RefreshRow(row);
    TellChanged();
}

void CTaskListDialog::DisableStreamsOfSelected(bool audio)
{
    const std::vector<int> rows = m_Model.Selection();
    if (m_bRunning || rows.empty())
        return;
    // Asked before the streams are changed. If the selected task is the owner's current one, the
    // owner is told below to edit it again and so meets its new state.
    const bool current = m_pTaskOwner && m_pTaskOwner->IsSelectedTaskCurrent();
    m_Model.DisableStreams(rows, audio);
    for (int row : rows)
        RefreshRow(row);
    if (current)
        PostToOwner(TLV_EDIT, static_cast<WPARAM>(GetSelectedTaskIndex()));
    TellChanged();
}

// The edit is tried on a copy; when ApplyCellEdit turns it down the copy is dropped, and the
// listed task and its row stay unchanged.
void CTaskListDialog::OnCellChanged(int code, int row, int item)
{
    if (m_bRunning || row < 0 || row >= GetTaskCount())
        return;
    auto copy = std::make_unique<QVL_TimeLine>(m_Model.Task(row));
    if (!ApplyCellEdit(*copy, code, item))
        return;
    ReplaceTask(row, std::move(copy), false);
}

// Asks once for each group whose first track has a clip, for a new source or a new output file.
// Cancelling or choosing too long a path skips that group only, and the others are still asked
// about.
void CTaskListDialog::ChangeFileName(bool source)
{
    const int index = GetSelectedTaskIndex();
    if (m_bRunning || index < 0)
        return;
    auto copy = std::make_unique<QVL_TimeLine>(m_Model.Task(index));
    bool changed = false;
    for (QVL_TimeLineGroup& g : copy->groups) {
        if (g.tracks.empty() || g.tracks.front().clips.empty())
            continue;
        QVL_TimeLineTrack& t = g.tracks.front();
        const QString ext = GetFileExtension(t.clips.front().src);
        FileDialogRequest request;
        request.open = source;
        if (source)
            request.initialPath = t.clips.front().src;
        else
            request.initialPath = g.output.isEmpty() ? QStringLiteral("Noname.") + ext : g.output;
        request.filter = QStringLiteral("Media Files (*.avi)|*.avi|ASF Files (*.asf)|*.asf|WMV Files (*.wmv)|*.wmv|All files (*.*)|*.*||");
        request.defaultSuffix = ext;
        request.parent = this;
        QStringList chosen;
        if (RunFileDialog(request, chosen) != SHELL_IDOK || chosen.isEmpty())
            continue;
        if (chosen.front().size() > kMaxPathLength) {
            ShowInfo(this, Lang("spl_err_path_too_long", "The path is too long:") + u'\n' + chosen.front());
            continue;
        }
        // A new source goes to every clip of the first track, not just the one whose path was
        // offered. Other tracks keep their files.
        if (source)
            for (QVL_TimeLineClip& c : t.clips)
                c.src = chosen.front();
        else
            g.output = chosen.front();
        changed = true;
    }
    // The replacement waits until all groups are done, so the name clash question comes at most
    // once and the row is refilled once.
    if (changed)
        ReplaceTask(index, std::move(copy), true);
}

// Needs a named list. The file is opened after either answer, so after No the editor shows what
// was last saved, without the changes made since.
void CTaskListDialog::OpenInEditor()
{
    if (m_Model.FileName().isEmpty())
        return;
    if (m_Model.IsModified()) {
        if (AskYes(this, Lang("spl_question_save_changes_into", "Do you want to save changes into") + QStringLiteral(" \"") +
                             GetFileNamePart(m_Model.FileName(), false) + QStringLiteral("\" ") +
                             Lang("spl_question_before_opening", "before opening?")))
            SaveTaskList(m_Model.FileName(), false, false);
    }
    // The desktop's editor for the file's type; no program named by the environment.
    OpenFileWithDefaultProgram(m_Model.FileName());
}

void CTaskListDialog::ShowLog(bool show)
{
    // Without this test a repeated call would change the window's height a second time.
    if (show == m_bLogShown)
        return;
    m_bLogShown = show;
    m_LogView.setVisible(show);
    resize(width(), height() + (show ? kLogHeight : -kLogHeight));
    setMinimumSize(600, 300 + (show ? kLogHeight : 0));
    if (QAction* item = MenuCommand(ID_BM_SHOW_LOG))
        item->setChecked(show);
    Layout();
}

// Works from the bottom up: status bar, then the log if shown, and the table gets what is left
// below the menu. The height is held at 0 because a very low window would make it negative.
void CTaskListDialog::Layout()
{
    const int top = GetMenuBar() ? GetMenuBar()->GetBarHeight() : 0;
    const int w = width();
    const int bottom = height() - kStatusHeight;
    m_pStatusBar->setGeometry(0, bottom, w, kStatusHeight);
    if (m_bLogShown) {
        m_LogView.setGeometry(0, bottom - kLogHeight, w, kLogHeight);
        m_TaskList.setGeometry(0, top, w, std::max(0, bottom - kLogHeight - top));
    } else {
        m_TaskList.setGeometry(0, top, w, std::max(0, bottom - top));
    }
    update();
}

void CTaskListDialog::resizeEvent(QResizeEvent* e)
{
    CNewDialogEx::resizeEvent(e);
    Layout();
}

void CTaskListDialog::paintEvent(QPaintEvent* e)
{
    CNewDialogEx::paintEvent(e);
    QPainter p(this);
    p.setPen(QColor(0xAC, 0xA8, 0x99));
    p.drawLine(width() - 1, 0, width() - 1, 1);
}

void CTaskListDialog::OnOK()
{
    hide();
}

void CTaskListDialog::OnCancel()
{
    // Escape hides the window as Enter and File > Hide do; the list stays as it is.
    hide();
}

// The event is refused in every case, so the window and its list live on and are at most hidden. A
// false from AskSaveOnClose leaves the window on screen; without an owner nothing is asked.
void CTaskListDialog::closeEvent(QCloseEvent* e)
{
    // Closed by its close box, the list is out of the user's sight: its changes are asked about
    // as at a load.
    e->ignore();
    if (m_pTaskOwner && !m_pTaskOwner->AskSaveOnClose())
        return;
    hide();
}

void CTaskListDialog::OnDropFiles(HDROP hDrop)
{
    if (m_bRunning)
        return;
    m_DroppedFiles.clear();
    activateWindow();
    // The index 0xFFFFFFFF makes DragQueryFile return the number of files instead of a name.
    const UINT count = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr);
    for (UINT i = 0; i < count; ++i) {
        QString file;
        DragQueryFile(hDrop, i, &file);
        m_DroppedFiles << file;  // whole paths: a cut one would name another file
    }
    // The message carries no names and is handled later, so m_DroppedFiles must be complete by
    // now; the next drop clears it.
    PostToOwner(TLV_DROP, 0);
}

void CTaskListDialog::OnLButtonDown(UINT flags, QPoint point)
{
    CNewDialogEx::OnLButtonDown(flags, point);
    UpdateMenuState();
}

BOOL CTaskListDialog::PreTranslateMessage(MSG* pMsg)
{
    // Hot keys come before the dialog's own key handling. WM_SYSKEYDOWN is included because
    // combinations with Alt arrive as that message.
    if (m_Preferences && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) &&
        m_Preferences->TranslateHotKey(this, pMsg))
        return TRUE;
    return CNewDialogEx::PreTranslateMessage(pMsg);
}

// True means the command belongs here, even if it had nothing to do; false lets OnCommand hand it
// to the base class. Whether the item is enabled is not tested here, so callers have to do that.
bool CTaskListDialog::RunCommand(UINT id)
{
    switch (id) {
    case ID_BM_LOAD: PostToOwner(TLV_LOAD, 0); return true;
    case ID_BM_SAVE: PostToOwner(TLV_SAVE, 0); return true;
    case ID_BM_SAVE_AS: PostToOwner(TLV_SAVE_AS, 0); return true;
    case ID_BM_OPEN_IN_EDITOR: OpenInEditor(); return true;
    case ID_BM_HIDE: hide(); return true;
    case ID_BM_ADD: PostToOwner(TLV_ADD, 0); return true;
    case ID_BM_UPDATE: PostToOwner(TLV_UPDATE, 0); return true;
    case ID_BM_EDIT: OnEditTask(); return true;
    case ID_BM_DELETE: OnDeleteSelectedTasks(); return true;
    case ID_BM_OUT_FOLDER: OnChangeOutFolder(); return true;
    case ID_BM_DISABLE_AUDIO: DisableStreamsOfSelected(true); return true;
    case ID_BM_DISABLE_VIDEO: DisableStreamsOfSelected(false); return true;
    case ID_BM_START: PostToOwner(TLV_START, 0); return true;
    case ID_BM_START_SELECTED:
        // The argument 1 asks for the selected tasks and 0 for the whole list, so an empty
        // selection must not be sent on.
        if (m_Model.SelectedCount() > 0)
            PostToOwner(TLV_START, 1);
        return true;
    case ID_BM_PREFERENCES:
        if (m_Preferences) {
            m_Preferences->show();
            m_Preferences->raise();
        }
        return true;
    case ID_BM_SHOW_LOG: ShowLog(!m_bLogShown); return true;
    case ID_BM_WRITE_LOG:
        // One command both starts and stops the log file: a file name already set means writing is
        // on. The check mark is set here only once a file was really chosen; WindowProc also sets
        // it when the log window reports its state.
        if (!m_LogView.GetRunTimeLogFile().isEmpty()) {
            m_LogView.StopRunTimeLog();
        } else if (SUCCEEDED(m_LogView.ChooseRunTimeLogFile())) {
            if (QAction* item = MenuCommand(ID_BM_WRITE_LOG))
                item->setChecked(true);
        }
        return true;
    case ID_BM_SAVE_LOG: m_LogView.SaveLog(); return true;
    case ID_BM_CLEAR_LOG: m_LogView.Clear(); return true;
    default: return false;
    }
}

BOOL CTaskListDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // A disabled item's command is swallowed here, whatever way it came. Ids without a menu item
    // pass on to RunCommand.
    if (MenuCommand(id) && !IsCommandEnabled(id))
        return TRUE;
    if (RunCommand(id))
        return TRUE;
    return CNewDialogEx::OnCommand(wParam, lParam);
}

void CTaskListDialog::OnTaskListCtrlCmd(WPARAM wParam, int code)
{
    switch (code) {
    case TLCC_EDIT_DBLCLK:
    case TLCC_EDIT:
        if (!m_bRunning)
            OnEditTask();
        break;
    case TLCC_SELECTION: UpdateMenuState(); break;
    case TLCC_SAVE_AS: PostToOwner(TLV_SAVE, 0); break;
    case TLCC_LOAD: PostToOwner(TLV_LOAD, 0); break;
    case TLCC_DELETE: OnDeleteSelectedTasks(); break;
    // An argument of 1 changes the source files; any other changes the output name.
    case TLCC_CHANGE_NAME:
        ChangeFileName(wParam == 1);
        break;
    case TLCC_START:
        if (wParam == 0)
            PostToOwner(TLV_START, 0);
        else if (m_Model.SelectedCount() > 0)
            PostToOwner(TLV_START, 1);
        break;
    case TLCC_CELL_AUDIO:
    case TLCC_CELL_VIDEO:
    case TLCC_CELL_OBEY:
        // Row and item share one argument, the row above the low 16 bits: 0x00030002 is row 3,
        // item 2.
        OnCellChanged(code, static_cast<int>(wParam >> 16), static_cast<int>(wParam & 0xFFFF));
        break;
    case TLCC_OUT_FOLDER: OnChangeOutFolder(); break;
    case TLCC_DISABLE_AUDIO: DisableStreamsOfSelected(true); break;
    case TLCC_DISABLE_VIDEO: DisableStreamsOfSelected(false); break;
    default: break;
    }
}

LRESULT CTaskListDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Registered once, at the first message, and kept for the life of the program, since this
    // function runs for every message.
    static const UINT ctrlCmd = Message(kTaskListCtrlCmdName);
    static const UINT logCmd = Message(kLogWindowCmdName);
    static const UINT intervalsCmd = Message(kIntervalsListCtrlCmdName);
    if (message == WM_HOTKEY_COMMAND) {
        // Only the File and Edit commands a hot key may run, and only while their item is on.
        static const UINT allowed[] = {ID_BM_LOAD, ID_BM_SAVE, ID_BM_SAVE_AS, ID_BM_START, ID_BM_DELETE,
                                       ID_BM_ADD, ID_BM_UPDATE, ID_BM_START_SELECTED};
        const UINT id = static_cast<UINT>(wParam);
        if (std::find(std::begin(allowed), std::end(allowed), id) != std::end(allowed) && IsCommandEnabled(id))
            RunCommand(id);
        return 0;
    }
    if (message == ctrlCmd) {
        OnTaskListCtrlCmd(wParam, static_cast<int>(lParam));
        return 0;
    }
    if (message == logCmd) {
        // The log window reports two things: lParam 0 carries in wParam whether the log file is
        // being written, and lParam 1 asks to show or hide the log panel.
        if (lParam == 0) {
            if (QAction* item = MenuCommand(ID_BM_WRITE_LOG))
                item->setChecked(wParam != 0);
        } else if (lParam == 1) {
            ShowLog(!m_bLogShown);
        }
        return 0;
    }
    if (message == intervalsCmd) {
        // The value -1 means that no clip was hit. wParam is unsigned, so it is made signed before
        // the comparison.
        if (lParam == 0 && static_cast<intptr_t>(wParam) != -1)
            PostToOwner(TLV_OPEN_SELECTED, wParam);
        return 0;
    }
    return CNewDialogEx::WindowProc(message, wParam, lParam);
}
