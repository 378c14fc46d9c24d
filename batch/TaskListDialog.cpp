#include "TaskListDialog.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <algorithm>

#include "BatchSkin.h"
#include "TaskListTexts.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "platform/shell/FileDialogs.h"
#include "platform/shell/ShellOpen.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"
#include "prefs/CommonPreferencesDialog.h"
#include "project/XTLGroupParser.h"
#include "project/XTLParser.h"

namespace {

QString Text(const char* key, const char* english)
{
    return GetLanguageString(QString::fromLatin1(key), QString::fromLatin1(english));
}

QString ProductTitle()
{
    return QString::fromUtf16(kProductFullName);
}

UINT Message(const char* name)
{
    return RegisterWindowMessage(QString::fromLatin1(name));
}

struct MenuItem {
    UINT id;
    const char* key;
    const char* english;
};

struct MenuPlan {
    const char* key;
    const char* english;
    std::vector<MenuItem> items;
};

const std::vector<MenuPlan>& MenuPlans()
{
    static const std::vector<MenuPlan> plans = {
        {"spl_file", "&File",
         {{ID_BM_LOAD, "spl_load_task_list", "Load Task List...\tCtrl + O"},
          {ID_BM_SAVE, "spl_save_task_list", "Save Task List"},
          {ID_BM_SAVE_AS, "spl_save_task_list_as", "Save Task List As...\tCtrl + S"},
          {ID_BM_OPEN_IN_EDITOR, "spl_open_task_list_in_notepad", "Open Task List in Notepad"},
          {ID_BM_HIDE, "spl_hide", "Hide"}}},
        {"spl_edit", "&Edit",
         {{ID_BM_ADD, "spl_add_task_to_batch_queue", "Add Task To Batch Queue\tA"},
          {ID_BM_UPDATE, "spl_update_task", "Update Task\tU"},
          {ID_BM_EDIT, "spl_edit_task_with_fraxilon", "Edit Task with Fraxilon\tEnter"},
          {ID_BM_DELETE, "spl_delete_selected_tasks", "Delete Selected Task(s)\tDel"},
          {ID_BM_OUT_FOLDER, "spl_change_selected_tasks_out_folder", "Change Selected Task(s) Out Folder"},
          {ID_BM_DISABLE_AUDIO, "spl_audio_selected_tasks", "Disable Audio on Selected Task(s)"},
          {ID_BM_DISABLE_VIDEO, "spl_video_selected_tasks", "Disable Video on Selected Task(s)"},
          {ID_BM_START, "spl_start_batch_processing", "Start Batch Processing\tCtrl + T"},
          {ID_BM_START_SELECTED, "spl_start_batch_processing_for_selected",
           "Start Batch Processing For Selected Task(s)\tShift + T"},
          {ID_BM_PREFERENCES, "spl_batch_preferences", "Preferences"}}},
        {"spl_batch_log", "&Log",
         {{ID_BM_SHOW_LOG, "spl_show_log", "Show Log"},
          {ID_BM_WRITE_LOG, "spl_write_log_file", "Write Log File..."},
          {ID_BM_SAVE_LOG, "spl_save_log_as", "Save Log As..."},
          {ID_BM_CLEAR_LOG, "spl_clear_log", "Clear Log"}}},
    };
    return plans;
}

void RelabelAction(QAction* action)
{
    const QString key = action->property("langKey").toString();
    const QString english = action->property("english").toString();
    const int tab = english.indexOf(u'\t');
    const QString head = tab < 0 ? english : english.left(tab);
    const QString tail = tab < 0 ? QString() : english.mid(tab);
    action->setText(GetLanguageString(key, head) + tail);
}

// Every clip source of every group of the task.
QStringList AllSources(const QVL_TimeLine& task)
{
    QStringList sources;
    for (const QVL_TimeLineGroup& g : task.groups)
        for (const QVL_TimeLineTrack& t : g.tracks)
            for (const QVL_TimeLineClip& c : t.clips)
                if (!c.src.isEmpty())
                    sources << c.src;
    return sources;
}

int AskYesNoCancel(CWnd* parent, const QString& text)
{
    CDlgYesNoCancel box(parent);
    box.m_strMessageText = text;
    box.m_strCaption = ProductTitle();
    return box.DoModal();
}

void ShowInfo(CWnd* parent, const QString& text)
{
    CDlgOK box(parent);
    box.m_strMessageText = text;
    box.m_strCaption = ProductTitle();
    box.DoModal();
}

QString FolderPart(const QString& path)
{
    const int slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString NamePart(const QString& path)
{
    const int slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

}  // namespace

CTaskListDialog::CTaskListDialog(CWnd* parent) : CNewDialogEx(IDD, parent), m_TaskList(this), m_LogView(this)
{
    setWindowFlag(Qt::Tool, true);
    // The program's dark look for everything the window holds, as its pages and menus have it.
    QPalette skin = palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        skin.setColor(role, batchskin::kBackground);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        skin.setColor(role, batchskin::kText);
    skin.setColor(QPalette::Highlight, batchskin::kSelection);
    skin.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(skin);
    setAutoFillBackground(true);
    SetWindowText(Text("spl_batch_manager", "Batch Manager"));
    m_TaskList.SetDlgCtrlID(1086);
    m_LogView.SetDlgCtrlID(1066);
    m_LogView.hide();
    m_pStatusBar = new QStatusBar(this);
    m_pStatusBar->setSizeGripEnabled(false);
    QPalette bar = skin;
    bar.setColor(QPalette::Window, batchskin::kFrame);
    m_pStatusBar->setPalette(bar);
    m_pStatusBar->setAutoFillBackground(true);
    BuildMenu();
    m_TaskList.m_fnHotKey = [this](MSG* pMsg) { return m_Preferences && m_Preferences->TranslateHotKey(this, pMsg); };
    setMinimumSize(600, 300);
    resize(760, 420);
    DragAcceptFiles(TRUE);
}

CTaskListDialog::~CTaskListDialog() = default;

void CTaskListDialog::BuildMenu()
{
    auto bar = std::make_unique<CNewMenu>();
    for (const MenuPlan& plan : MenuPlans()) {
        QMenu* menu = new QMenu(QString::fromLatin1(plan.english), bar.get());
        menu->menuAction()->setProperty("langKey", QString::fromLatin1(plan.key));
        menu->menuAction()->setProperty("english", QString::fromLatin1(plan.english));
        for (const MenuItem& item : plan.items) {
            QAction* action = menu->addAction(QString::fromLatin1(item.english));
            SetActionCommandId(action, item.id);
            action->setProperty("langKey", QString::fromLatin1(item.key));
            action->setProperty("english", QString::fromLatin1(item.english));
            if (item.id == ID_BM_SHOW_LOG || item.id == ID_BM_WRITE_LOG)
                action->setCheckable(true);
        }
        bar->addMenu(menu);
    }
    SetBarMenu(std::move(bar));
    SetMenuBarOn(TRUE);
}

QAction* CTaskListDialog::MenuCommand(UINT id) const
{
    return GetMenu() ? FindMenuCommand(GetMenu(), id) : nullptr;
}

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

BOOL CTaskListDialog::OnInitDialog()
{
    g_Logger.Write("\t_____________CTL Create_____________\r\n");
    CNewDialogEx::OnInitDialog();
    m_LogView.hide();
    m_TaskList.InitControl();
    g_Logger.Write("\tTLControl init Succeeded\r\n");
    UpdateMenuState();
    Layout();
    m_Preferences = std::make_unique<CPreferencesBatchManagerDialog>(this);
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
    SetTaskListFileName(m_strTaskListFile);
    if (CNewMenu* bar = GetMenu())
        for (QAction* top : bar->actions()) {
            RelabelAction(top);
            if (QMenu* sub = top->menu())
                for (QAction* action : sub->actions())
                    if (!action->isSeparator())
                        RelabelAction(action);
        }
    m_TaskList.SetLanguage();
    m_LogView.SetLanguage();
}

void CTaskListDialog::EnableAddTask(bool enable)
{
    m_bCanAddTask = enable;
    UpdateMenuState();
}

void CTaskListDialog::PostToOwner(int code, WPARAM wParam)
{
    if (m_bRunning || !m_hOwner)
        return;
    const UINT message = Message(kTaskListCmdName);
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

bool CTaskListDialog::Resolved(QVL_TimeLine& task, bool validate)
{
    if (validate && m_pTaskOwner)
        return m_pTaskOwner->ValidateTimelinePaths(task);
    const QStringList sources = AllSources(task);
    return std::all_of(sources.begin(), sources.end(), [](const QString& s) { return QFileInfo::exists(s); });
}

int CTaskListDialog::CheckOutputNameClash(const QVL_TimeLine& task, int exemptIndex)
{
    if (m_bRunning)
        return 0;
    const QString output = task.groups.empty() ? QString() : task.groups.front().output;
    if (output.isEmpty() || !m_SourceUses.contains(output.toCaseFolded()))
        return 1;
    for (int i = 0; i < GetTaskCount(); ++i) {
        if (i == exemptIndex)
            continue;
        // Every clip of every task: a task of several clips has several sources.
        const QStringList sources = AllSources(*m_Tasks[static_cast<size_t>(i)]);
        if (!std::any_of(sources.begin(), sources.end(),
                         [&](const QString& s) { return s.compare(output, Qt::CaseInsensitive) == 0; }))
            continue;
        const QString text = Text("spl_wr_output_file_name_matches_with_the_list_task",
                                  "Output file name matches with the list task") +
                             u' ' + QString::number(i + 1) + u' ' + Text("spl_file_name", "file name") +
                             QStringLiteral(" . \n") + Text("spl_question_rename", "Do you want to rename it now?");
        switch (AskYesNoCancel(this, text)) {
        case IDYES: return 2;
        case IDNO: return 1;
        default: return 0;
        }
    }
    return 1;
}

void CTaskListDialog::CountSources(const QVL_TimeLine& task, int delta)
{
    for (const QString& source : AllSources(task)) {
        const QString key = source.toCaseFolded();
        const auto it = m_SourceUses.find(key);
        const int uses = (it == m_SourceUses.end() ? 0 : it.value()) + delta;
        if (uses > 0)
            m_SourceUses.insert(key, uses);
        else if (it != m_SourceUses.end())
            m_SourceUses.erase(it);
    }
}

int CTaskListDialog::AddTask(std::unique_ptr<QVL_TimeLine> task)
{
    if (m_bRunning || !task)
        return -1;
    switch (CheckOutputNameClash(*task, -1)) {
    case 0: return -1;
    case 2: return 0;
    default: break;
    }
    const bool resolved = Resolved(*task, false);
    CountSources(*task, 1);
    m_Tasks.push_back(std::move(task));
    m_unresolved.push_back(!resolved);
    const int row = m_TaskList.AddRow(m_Tasks.back().get());
    m_TaskList.SetRowUnresolved(row, !resolved);
    m_bSaved = false;
    UpdateMenuState();
    SelectTask(row);
    TellChanged();
    return 1;
}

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
    CountSources(*m_Tasks[static_cast<size_t>(index)], -1);
    CountSources(*task, 1);
    m_Tasks[static_cast<size_t>(index)] = std::move(task);
    m_unresolved[static_cast<size_t>(index)] = !Resolved(*m_Tasks[static_cast<size_t>(index)], false);
    RefreshRow(index);
    m_bSaved = false;
    UpdateMenuState();
    TellChanged();
    return 1;
}

void CTaskListDialog::RefreshRow(int index)
{
    // The row's task first: the row may still point at a task just freed.
    m_TaskList.FillRow(index, m_Tasks[static_cast<size_t>(index)].get());
    m_TaskList.SetRowUnresolved(index, m_unresolved[static_cast<size_t>(index)]);
}

bool CTaskListDialog::GetTask(int index, const QVL_TimeLine** task) const
{
    if (index < 0 || index >= GetTaskCount())
        return false;
    if (task)
        *task = m_Tasks[static_cast<size_t>(index)].get();
    return true;
}

int CTaskListDialog::GetSelectedTaskIndex() const
{
    const int row = m_TaskList.GetCurSel();
    return row >= 0 && row < GetTaskCount() ? row : -1;
}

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

int CTaskListDialog::GetSavedTaskAt(int i, const QVL_TimeLine** task) const
{
    if (i < 0 || i >= GetSavedTaskCount())
        return -1;
    const int index = m_pSavedTaskIndex[static_cast<size_t>(i)];
    if (index < 0 || index >= GetTaskCount())
        return -1;
    if (task)
        *task = m_Tasks[static_cast<size_t>(index)].get();
    return index;
}

int CTaskListDialog::GetSelectedTaskAt(int i, const QVL_TimeLine** task) const
{
    std::vector<int> rows;
    m_TaskList.GetSelectedRows(&rows);
    if (i < 0 || i >= static_cast<int>(rows.size()) || rows[static_cast<size_t>(i)] >= GetTaskCount())
        return -1;
    if (task)
        *task = m_Tasks[static_cast<size_t>(rows[static_cast<size_t>(i)])].get();
    return rows[static_cast<size_t>(i)];
}

bool CTaskListDialog::IsTaskUnresolved(int index) const
{
    return index >= 0 && index < GetTaskCount() && m_unresolved[static_cast<size_t>(index)];
}

void CTaskListDialog::CheckTaskPaths()
{
    for (int i = 0; i < GetTaskCount(); ++i) {
        const bool unresolved = !Resolved(*m_Tasks[static_cast<size_t>(i)], false);
        if (unresolved != m_unresolved[static_cast<size_t>(i)]) {
            m_unresolved[static_cast<size_t>(i)] = unresolved;
            RefreshRow(i);
        }
    }
}

void CTaskListDialog::SetTaskListFileName(const QString& path)
{
    m_strTaskListFile = path;
    const QString caption = Text("spl_batch_manager", "Batch Manager");
    SetWindowText(path.isEmpty() ? caption : caption + QStringLiteral(" - ") + path);
    setWindowTitle(GetWindowText());
    UpdateMenuState();
}

void CTaskListDialog::ClearTaskList()
{
    SetTaskListFileName(QString());
    m_TaskList.ClearRows();
    m_TaskList.SetCurSel(-1);
    m_Tasks.clear();
    m_SourceUses.clear();
    m_unresolved.clear();
}

HRESULT CTaskListDialog::LoadTaskList(const QString& path)
{
    if (m_bRunning)
        return E_FAIL;
    // Read first: a file that is no task list leaves the current list as it is.
    std::vector<QVL_TimeLine> loaded;
    HRESULT hr = ReadTimelineList(path, loaded);
    if (FAILED(hr)) {
        std::vector<QVL_TimeLineGroup> groups;
        const HRESULT hrGroups = ReadGroupList(path, groups);
        if (FAILED(hrGroups)) {
            AddLogLine(Text("spl_err_load_failed", "Load failed."), 1);
            ShowInfo(this, Text("spl_err_task_list_load_failed",
                                "Unable to load Task List. The file may be corrupted or invalid."));
            return hr;
        }
        loaded.clear();
        for (QVL_TimeLineGroup& g : groups) {
            QVL_TimeLine task;
            task.groups.push_back(std::move(g));
            loaded.push_back(std::move(task));
        }
        hr = hrGroups;
    }
    ClearTaskList();
    for (QVL_TimeLine& task : loaded) {
        auto owned = std::make_unique<QVL_TimeLine>(std::move(task));
        const bool resolved = Resolved(*owned, true);
        CountSources(*owned, 1);
        m_Tasks.push_back(std::move(owned));
        m_unresolved.push_back(!resolved);
        const int row = m_TaskList.AddRow(m_Tasks.back().get());
        m_TaskList.SetRowUnresolved(row, !resolved);
    }
    AddLogLine(Text("spl_tasks_loaded_from", "Tasks loaded from:") + u' ' + path, 0);
    for (int i = 0; i < GetTaskCount(); ++i)
        if (m_unresolved[static_cast<size_t>(i)])
            AddLogLine(Text("spl_task_source_missing", "Source file not found, the task will not run:") + u' ' +
                           QString::number(i + 1),
                       4);
    m_bSaved = true;
    SetTaskListFileName(path);
    TellChanged();
    return SUCCEEDED(hr) ? S_OK : hr;
}

std::vector<int> CTaskListDialog::TaskIndices(bool selectedOnly, bool forRun) const
{
    std::vector<int> indices;
    if (selectedOnly) {
        m_TaskList.GetSelectedRows(&indices);
    } else {
        for (int i = 0; i < GetTaskCount(); ++i)
            indices.push_back(i);
    }
    if (forRun)
        indices.erase(std::remove_if(indices.begin(), indices.end(), [this](int i) { return m_unresolved[static_cast<size_t>(i)]; }),
                      indices.end());
    return indices;
}

int CTaskListDialog::ChooseRunTasks(bool selectedOnly)
{
    if (m_bRunning || (selectedOnly && m_TaskList.GetSelectedRows() == 0))
        return -1;
    m_pSavedTaskIndex = TaskIndices(selectedOnly, true);
    return GetSavedTaskCount();
}

int CTaskListDialog::SaveTaskList(const QString& path, bool keepName, bool selectedOnly, CXTLBuffer* buffer, bool forRun)
{
    if (m_bRunning || (selectedOnly && m_TaskList.GetSelectedRows() == 0))
        return 0;
    const std::vector<int> indices = TaskIndices(selectedOnly, forRun);
    QVL_TimeLines doc;
    doc.version = 2;
    for (int i : indices)
        doc.timelines.push_back(*m_Tasks[static_cast<size_t>(i)]);
    m_pSavedTaskIndex = indices;
    CXTLParser writer;
    if (FAILED(writer.WriteXTL(path, doc, buffer, true))) {
        // Nothing was written: the list keeps its unsaved state and its name.
        AddLogLine(Text("spl_err_tasks_not_saved", "Tasks could not be saved into:") + u' ' + path, 1);
        return 0;
    }
    if (!buffer)
        AddLogLine(Text("spl_tasks_saved_into", "Tasks saved into:") + u' ' + path, 0);
    if (!keepName) {
        m_bSaved = true;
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

void CTaskListDialog::SetProcessingState(int state)
{
    const bool running = state == 1;
    if (running) {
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
                const bool keep = m == 0 && (k == items.size() - 1 || id == ID_BM_SAVE || id == ID_BM_SAVE_AS);
                items[k]->setEnabled(running ? keep : true);
            }
        }
    }
    if (!running)
        UpdateMenuState();
}

void CTaskListDialog::UpdateMenuState()
{
    if (m_bRunning)
        return;
    const int n = GetTaskCount();
    const int s = m_TaskList.GetSelectedRows();
    const int f = GetSelectedTaskIndex();
    EnableCommand(ID_BM_LOAD, true);
    EnableCommand(ID_BM_HIDE, true);
    EnableCommand(ID_BM_SAVE, n > 0);
    EnableCommand(ID_BM_SAVE_AS, n > 0);
    EnableCommand(ID_BM_OPEN_IN_EDITOR, !m_strTaskListFile.isEmpty());
    EnableCommand(ID_BM_ADD, m_bCanAddTask);
    EnableCommand(ID_BM_UPDATE, f >= 0 && f < n && m_bCanAddTask);
    EnableCommand(ID_BM_EDIT, s == 1 && n > 0);
    for (UINT id : {ID_BM_DELETE, ID_BM_OUT_FOLDER, ID_BM_DISABLE_AUDIO, ID_BM_DISABLE_VIDEO, ID_BM_START_SELECTED})
        EnableCommand(id, n > 0 && f != -1);
    EnableCommand(ID_BM_START, n > 0);
    UINT bits = TLS_CAN_LOAD;
    if (m_bCanAddTask)
        bits |= TLS_CAN_ADD;
    if (f >= 0 && f < n && m_bCanAddTask)
        bits |= TLS_CAN_UPDATE;
    if (n > 0)
        bits |= TLS_CAN_SAVE | TLS_CAN_START;
    PostToOwner(TLV_MENU_STATE, bits);
}

void CTaskListDialog::OnEditTask()
{
    const int index = GetSelectedTaskIndex();
    if (index < 0)
        return;
    if (GetTaskOpType(*m_Tasks[static_cast<size_t>(index)]) == QVL_TASK_AUTOSPLIT) {
        // Slicing tasks are edited in the split dialog's task mode.
        if (m_bRunning || !m_fnEditSlicingTask)
            return;
        auto edited = std::make_unique<QVL_TimeLine>(*m_Tasks[static_cast<size_t>(index)]);
        if (m_fnEditSlicingTask(*edited))
            ReplaceTask(index, std::move(edited), false);
        return;
    }
    PostToOwner(TLV_EDIT, static_cast<WPARAM>(index));
}

void CTaskListDialog::OnDeleteSelectedTasks()
{
    if (m_bRunning)
        return;
    std::vector<int> rows;
    if (m_TaskList.GetSelectedRows(&rows) == 0)
        return;
    int last = -1;
    for (size_t k = 0; k < rows.size(); ++k) {
        const int index = rows[k] - static_cast<int>(k);
        CountSources(*m_Tasks[static_cast<size_t>(index)], -1);
        m_Tasks.erase(m_Tasks.begin() + index);
        m_unresolved.erase(m_unresolved.begin() + index);
        m_TaskList.DeleteRow(index);
        last = index;
    }
    m_TaskList.SetSelection({});
    m_TaskList.SetCurSel(-1);
    if (GetTaskCount() > 0)
        m_TaskList.SelectRowAlone(std::min(last, GetTaskCount() - 1), true);
    m_bSaved = false;
    UpdateMenuState();
    TellChanged();
}

void CTaskListDialog::OnChangeOutFolder()
{
    std::vector<int> rows;
    if (m_bRunning || m_TaskList.GetSelectedRows(&rows) == 0)
        return;
    const QVL_TimeLine& first = *m_Tasks[static_cast<size_t>(rows.front())];
    QString initial;
    if (!first.groups.empty())
        initial = first.groups.front().output.isEmpty() ? first.groups.front().outdir : FolderPart(first.groups.front().output);
    QString folder;
    const CBrowseFolderParams params(this, initial, Text("spl_select_folder_to_save", "Please, select a folder to save file to."),
                                     QString());
    if (BrowseForFolder(params, folder, false) != 1 || folder.isEmpty())
        return;
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    for (int row : rows) {
        QVL_TimeLine& task = *m_Tasks[static_cast<size_t>(row)];
        for (QVL_TimeLineGroup& g : task.groups) {
            const QString changed = g.output.isEmpty() ? folder : folder + NamePart(g.output);
            if (changed.size() > kMaxPathLength) {
                ShowInfo(this, Text("spl_err_path_too_long", "The path is too long:") + u'\n' + changed);
                return;
            }
        }
    }
    for (int row : rows) {
        QVL_TimeLine& task = *m_Tasks[static_cast<size_t>(row)];
        for (QVL_TimeLineGroup& g : task.groups) {
            if (!g.output.isEmpty())
                g.output = folder + NamePart(g.output);
            else
                g.outdir = folder;
        }
        RefreshRow(row);
    }
    m_bSaved = false;
    TellChanged();
}

void CTaskListDialog::DisableStreamsOfSelected(bool audio)
{
    std::vector<int> rows;
    if (m_bRunning || m_TaskList.GetSelectedRows(&rows) == 0)
        return;
    const bool current = m_pTaskOwner && m_pTaskOwner->IsSelectedTaskCurrent();
    for (int row : rows) {
        for (QVL_TimeLineGroup& g : m_Tasks[static_cast<size_t>(row)]->groups) {
            if (g.tracks.empty())
                continue;
            QVL_TimeLineTrack& t = g.tracks.front();
            (audio ? t.audio : t.video) = 0;
            for (QVL_TimeLineClip& c : t.clips)
                (audio ? c.audio : c.video) = 0;
        }
        RefreshRow(row);
    }
    m_bSaved = false;
    if (current)
        PostToOwner(TLV_EDIT, static_cast<WPARAM>(GetSelectedTaskIndex()));
    TellChanged();
}

void CTaskListDialog::OnCellChanged(int code, int row, int item)
{
    if (m_bRunning || row < 0 || row >= GetTaskCount())
        return;
    auto copy = std::make_unique<QVL_TimeLine>(*m_Tasks[static_cast<size_t>(row)]);
    if (!ApplyCellEdit(*copy, code, item))
        return;
    ReplaceTask(row, std::move(copy), false);
}

void CTaskListDialog::ChangeSourceFileName()
{
    const int index = GetSelectedTaskIndex();
    if (m_bRunning || index < 0)
        return;
    auto copy = std::make_unique<QVL_TimeLine>(*m_Tasks[static_cast<size_t>(index)]);
    bool changed = false;
    for (QVL_TimeLineGroup& g : copy->groups) {
        if (g.tracks.empty() || g.tracks.front().clips.empty())
            continue;
        QVL_TimeLineTrack& t = g.tracks.front();
        FileDialogRequest request;
        request.open = true;
        request.initialPath = t.clips.front().src;
        request.filter = QStringLiteral("Media Files (*.avi)|*.avi|ASF Files (*.asf)|*.asf|WMV Files (*.wmv)|*.wmv|All files (*.*)|*.*||");
        request.defaultSuffix = GetFileExtension(t.clips.front().src);
        request.parent = this;
        QStringList chosen;
        if (RunFileDialog(request, chosen) != SHELL_IDOK || chosen.isEmpty())
            continue;
        if (chosen.front().size() > kMaxPathLength) {
            ShowInfo(this, Text("spl_err_path_too_long", "The path is too long:") + u'\n' + chosen.front());
            continue;
        }
        for (QVL_TimeLineClip& c : t.clips)
            c.src = chosen.front();
        changed = true;
    }
    if (changed && ReplaceTask(index, std::move(copy), true) == 1) {
        m_bSaved = false;
        UpdateMenuState();
    }
}

void CTaskListDialog::ChangeDestFileName()
{
    const int index = GetSelectedTaskIndex();
    if (m_bRunning || index < 0)
        return;
    auto copy = std::make_unique<QVL_TimeLine>(*m_Tasks[static_cast<size_t>(index)]);
    bool changed = false;
    for (QVL_TimeLineGroup& g : copy->groups) {
        if (g.tracks.empty() || g.tracks.front().clips.empty())
            continue;
        const QString ext = GetFileExtension(g.tracks.front().clips.front().src);
        FileDialogRequest request;
        request.open = false;
        request.initialPath = g.output.isEmpty() ? QStringLiteral("Noname.") + ext : g.output;
        request.filter = QStringLiteral("Media Files (*.avi)|*.avi|ASF Files (*.asf)|*.asf|WMV Files (*.wmv)|*.wmv|All files (*.*)|*.*||");
        request.defaultSuffix = ext;
        request.parent = this;
        QStringList chosen;
        if (RunFileDialog(request, chosen) != SHELL_IDOK || chosen.isEmpty())
            continue;
        if (chosen.front().size() > kMaxPathLength) {
            ShowInfo(this, Text("spl_err_path_too_long", "The path is too long:") + u'\n' + chosen.front());
            continue;
        }
        g.output = chosen.front();
        changed = true;
    }
    if (changed && ReplaceTask(index, std::move(copy), true) == 1) {
        m_bSaved = false;
        UpdateMenuState();
    }
}

void CTaskListDialog::OpenInEditor()
{
    if (m_strTaskListFile.isEmpty())
        return;
    if (!m_bSaved) {
        CDlgYesNo box(this);
        box.m_strMessageText = Text("spl_question_save_changes_into", "Do you want to save changes into") +
                               QStringLiteral(" \"") + NamePart(m_strTaskListFile) + QStringLiteral("\" ") +
                               Text("spl_question_before_opening", "before opening?");
        box.m_strCaption = ProductTitle();
        if (box.DoModal() == IDYES)
            SaveTaskList(m_strTaskListFile, false, false);
    }
    // The desktop's editor for the file's type; no program named by the environment.
    OpenFileWithDefaultProgram(m_strTaskListFile);
}

void CTaskListDialog::ShowLog(bool show)
{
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
    hide();
}

void CTaskListDialog::OnDropFiles(HDROP hDrop)
{
    if (m_bRunning)
        return;
    m_DroppedFiles.clear();
    activateWindow();
    const UINT count = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr);
    for (UINT i = 0; i < count; ++i) {
        QString file;
        DragQueryFile(hDrop, i, &file);
        m_DroppedFiles << file;  // whole paths: a cut one would name another file
    }
    PostToOwner(TLV_DROP, 0);
}

void CTaskListDialog::OnLButtonDown(UINT flags, QPoint point)
{
    CNewDialogEx::OnLButtonDown(flags, point);
    UpdateMenuState();
}

BOOL CTaskListDialog::PreTranslateMessage(MSG* pMsg)
{
    if (m_Preferences && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) &&
        m_Preferences->TranslateHotKey(this, pMsg))
        return TRUE;
    return CNewDialogEx::PreTranslateMessage(pMsg);
}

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
        if (m_TaskList.GetSelectedRows() > 0)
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
    case TLCC_CHANGE_NAME:
        if (wParam == 1)
            ChangeSourceFileName();
        else
            ChangeDestFileName();
        break;
    case TLCC_START:
        if (wParam == 0)
            PostToOwner(TLV_START, 0);
        else if (m_TaskList.GetSelectedRows() > 0)
            PostToOwner(TLV_START, 1);
        break;
    case TLCC_CELL_AUDIO:
    case TLCC_CELL_VIDEO:
    case TLCC_CELL_OBEY:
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
        if (lParam == 0) {
            if (QAction* item = MenuCommand(ID_BM_WRITE_LOG))
                item->setChecked(wParam != 0);
        } else if (lParam == 1) {
            ShowLog(!m_bLogShown);
        }
        return 0;
    }
    if (message == intervalsCmd) {
        if (lParam == 0 && static_cast<intptr_t>(wParam) != -1)
            PostToOwner(TLV_OPEN_SELECTED, wParam);
        return 0;
    }
    return CNewDialogEx::WindowProc(message, wParam, lParam);
}
