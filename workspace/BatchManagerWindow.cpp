/*
 * Owns the batch manager dialog and stands between it and the view. Create makes the dialog
 * hidden, and Show brings it up later; until Create has run, the calls that pass on to the dialog
 * do nothing. In the other direction the dialog calls back through ITaskListOwner, and those calls
 * become signals, path checks or the save question. The save question reports its outcome through
 * saveRequested and backupDropRequested, leaving the saving and the backup to whoever is
 * connected.
 */
#include "BatchManagerWindow.h"

#include "core/Logger.h"

#include "SaveAnswers.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "WorkspaceProjects.h"
#include "platform/win/Wnd.h"
#include "prefs/CommonPreferencesDialog.h"

// The owner and the settings are held by reference and must outlive this object. The function must
// not be empty, as IsSelectedTaskCurrent calls it unchecked.
CBatchManagerWindow::CBatchManagerWindow(CWnd& owner, CViewOptions& settings, std::function<bool()> isEditSameAsSelectedTask)
    : m_owner(owner), m_settings(settings), m_fnIsEditSameAsSelectedTask(std::move(isEditSameAsSelectedTask))
{
}

CBatchManagerWindow::~CBatchManagerWindow() = default;

void CBatchManagerWindow::Create()
{
    CWnd* view = &m_owner;
    m_pManager = std::make_unique<CTaskListDialog>(view);
    g_Logger.Write(u"\t\t  new TLD Succeeded\r\n");
    m_pManager->SetTaskListOwner(this);
    m_pManager->CreateModeless();
    g_Logger.Write(u"\t\t  Create TLD Succeeded\r\n");
    m_pManager->hide();
    m_pManager->SetOwner(view->GetSafeHwnd());
    // Hands over an editor that was set before the dialog existed; one set later reaches it
    // straight from SetSlicingTaskEditor.
    m_pManager->SetSlicingTaskEditor(m_fnEditSlicingTask);
    if (CPreferencesBatchManagerDialog* prefs = m_pManager->Preferences())
        m_settings.ConnectManagerPreferences(*prefs);
}

void CBatchManagerWindow::SetSlicingTaskEditor(CTaskListDialog::SlicingTaskEditor editor)
{
    m_fnEditSlicingTask = std::move(editor);
    if (m_pManager)
        m_pManager->SetSlicingTaskEditor(m_fnEditSlicingTask);
}

void CBatchManagerWindow::Show()
{
    if (!m_pManager)
        return;
    m_pManager->CheckTaskPaths();
    m_pManager->show();
    m_pManager->raise();
    m_pManager->activateWindow();
}

void CBatchManagerWindow::UpdateMenuState()
{
    if (m_pManager)
        m_pManager->UpdateMenuState();
}

void CBatchManagerWindow::OnEditingEnabled()
{
    if (m_pManager)
        m_pManager->EnableAddTask(true);
}

void CBatchManagerWindow::OnNoFile()
{
    // Told only on a change: each telling resets the list items' state.
    if (!m_pManager)
        return;
    if (m_pManager->CanAddTask())
        m_pManager->EnableAddTask(false);
    // An index of -1 stands for no selection, so a list with nothing selected is left alone.
    if (m_pManager->GetSelectedTaskIndex() >= 0)
        m_pManager->SelectTask(-1);
}

void CBatchManagerWindow::ApplyLanguage()
{
    if (m_pManager)
        m_pManager->SetLanguage();
}

// Without a manager the question flag is false through the short-circuit, so the null pointer is
// not followed here. The answers object belongs to the caller, which also decides when to commit
// it.
bool CBatchManagerWindow::AskSaveBatchList(CSaveAnswers& answers)
{
    // Answered or unchanged: the list is not asked about again until it changes.
    return AskSaveChangedList(m_pManager.get(), m_pManager && m_pManager->NeedsSaveQuestion(), [this] { emit saveRequested(); },
                              [this] {
                                  if (m_pManager)
                                      m_pManager->SetSaved(true);
                                  emit backupDropRequested();
                              },
                              QStringLiteral("spl_save_changes_to_batch_question"),
                              QStringLiteral("Do you want to save changes you made to current XTL Batch List?"), answers);
}


void CBatchManagerWindow::OnBatchListChanged()
{
    emit listChanged();
}

bool CBatchManagerWindow::ValidateTimelinePaths(QVL_TimeLine& task)
{
    return CWorkspaceProjects::ValidateTimelinePaths(task, &m_owner);
}

// Closing the manager's window asks only about this list, so the answers are local and committed
// here; on a cancel they are dropped uncommitted and false goes back to the dialog.
bool CBatchManagerWindow::AskSaveOnClose()
{
    // Hiding the window goes through at once.
    CSaveAnswers answers;
    if (!AskSaveBatchList(answers))
        return false;
    answers.Commit();
    return true;
}

bool CBatchManagerWindow::IsSelectedTaskCurrent()
{
    return m_fnIsEditSameAsSelectedTask();
}
