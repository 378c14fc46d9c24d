// The save commands' side of the batch list: the edit made into tasks, the batch manager's
// requests ("WM_TASKLIST_CMD") and the batch run. The manager's window itself is
// BatchManagerWindow.h's; the list's saves and backup are the projects'.
#include <algorithm>
#include <memory>
#include <optional>

#include <QFile>
#include <QFileInfo>

#include "BatchManagerWindow.h"
#include "ViewControlSet.h"
#include "ViewOpenedFile.h"
#include "FrameMenuItems.h"
#include "WorkspaceProjects.h"
#include "WorkspaceSaveCommands.h"
#include "WorkspaceSaving.h"
#include "WorkspaceStreamChoice.h"
#include "batch/TaskCompare.h"
#include "batch/TaskListDialog.h"
#include "batch/TaskListTexts.h"
#include "controls/MessageBoxes.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "media/MediaTypeChecker.h"
#include "project/CueSheet.h"
#include "project/XTLGroupParser.h"
#include "project/XTLParser.h"
#include "saving/SaveCommands.h"
#include "dialogs/DialogProgress.h"
#include "dialogs/RunDialogs.h"
#include "dialogs/SaveRun.h"

namespace {


// Only the Yes button counts as consent; closing the box in some other way reads as no.
bool AskYesNo(CWnd* parent, const QString& text)
{
    CDlgYesNo box(parent);
    box.m_strMessageText = text;
    box.m_strCaption = kCaptionLong;
    return box.DoModal() == IDYES;
}

// Gives one entry for each group, parted by commas. A group without an output name of its own
// shows its folder and mask joined as they stand, with no separator put in: "D:/o/" and "x" give
// "D:/o/x".
QString TaskOutputs(const QVL_TimeLine& task)
{
    QStringList outputs;
    for (const QVL_TimeLineGroup& g : task.groups)
        outputs << (g.output.isEmpty() ? g.outdir + g.outmask : g.output);
    return outputs.join(QStringLiteral(", "));
}

}  // namespace

// ---- The save commands' batch list ----

QVL_TimeLines CWorkspaceSaveCommands::BatchTasks() const
{
    // The tasks are copied in list order, so the result stays valid when the manager's list
    // changes later. With no manager the result is simply empty.
    QVL_TimeLines doc;
    if (const CTaskListDialog* batch = m_view.batchWindow.GetBatchManager())
        for (int i = 0; i < batch->GetTaskCount(); ++i) {
            const QVL_TimeLine* task = nullptr;
            if (batch->GetTask(i, &task))
                doc.timelines.push_back(*task);
        }
    return doc;
}

// False means either that there is no manager or that the list could not be loaded; the caller
// cannot tell the two apart.
bool CWorkspaceSaveCommands::LoadTaskList(const QString& path)
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    return batch && SUCCEEDED(batch->LoadTaskList(path));
}

// What wParam means depends on the code: for 0 the value 1 limits the run to the selected rows,
// for 5 it is a task's row, for 7 a clip's index within the selected task. Codes 8 and 9 take no
// argument, and an unknown code is dropped.
void CWorkspaceSaveCommands::OnBatchRequest(int code, WPARAM wParam)
{
    switch (code) {
    case 0: StartBatch(wParam == 1); break;
    case 5: OpenBatchTask(static_cast<int>(wParam)); break;
    case 7: OpenSelectedTask(static_cast<int>(wParam)); break;
    case 8: OnUpdateTask(); break;
    case 9: AddFilesAsBatchTasks(); break;
    default: break;
    }
}

// Chooses the tasks, logs those left out, and hands the rest to one run. After a successful start
// control returns at once to the caller; the later log lines come from OnBatchTaskEnded for each
// task and from LogBatchRunEnd once OnRunFinished is told.
void CWorkspaceSaveCommands::StartBatch(bool selectedOnly)
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    if (!batch || batch->GetTaskCount() == 0 || batch->IsRunning())
        return;
    // The pointer may be null, which counts as idle. A run that is busy with something else, such
    // as a single save, also blocks the batch.
    engine::CSaveRun* run = m_siblings.saving.SaveRun();
    if (run && run->IsRunning())
        return;
    m_siblings.pausePlayer();
    // This has to come before the paths are checked and the tasks chosen: a yes replaces the
    // selected task, and the run must get the replaced one.
    AskUpdateTask();
    batch->CheckTaskPaths();
    // The tasks the manager hands to a run: those whose sources are gone stay out. The run
    // takes the tasks themselves; no written image of them is needed.
    if (batch->ChooseRunTasks(selectedOnly) < 0)
        return;
    // The rows the user meant, including those that cannot run, so that each one left out gets its
    // line in the log. Rows count from 0 here, while the log shows them from 1.
    std::vector<int> considered;
    if (selectedOnly) {
        batch->TaskList().GetSelectedRows(&considered);
    } else {
        for (int i = 0; i < batch->GetTaskCount(); ++i)
            considered.push_back(i);
    }
    for (int i : considered)
        if (batch->IsTaskUnresolved(i)) {
            const QVL_TimeLine* task = nullptr;
            batch->GetTask(i, &task);
            batch->AddLogLine(Lang("spl_err_task_source_missing", "Task") + QStringLiteral(" #") + QString::number(i + 1) +
                                  QStringLiteral(": ") + Lang("spl_err_source_not_found", "source file not found") +
                                  QStringLiteral(" (") + GetTaskSources(*task).join(QStringLiteral(", ")) + u')',
                              1);
        }
    // The two lists are filled in step: entry k of m_BatchRunRows is the manager's row of the
    // run's task k. With four rows of which row 1 is left out, the rows are 0, 2, 3, so the run's
    // task 1 is logged as "#3". A negative row is skipped in both lists, which keeps them aligned.
    QVL_TimeLines tasks;
    m_BatchRunRows.clear();
    for (int k = 0; k < batch->GetSavedTaskCount(); ++k) {
        const QVL_TimeLine* task = nullptr;
        if (const int row = batch->GetSavedTaskAt(k, &task); row >= 0) {
            tasks.timelines.push_back(*task);
            m_BatchRunRows.push_back(row);
        }
    }
    if (tasks.timelines.empty())
        return;
    engine::CSaveRun& batchRun = m_siblings.saving.PrepareSaveRun();
    // The connection is not taken down after the batch. Unique keeps a later batch on the same run
    // object from adding a second one, which would log each ended task twice.
    connect(&batchRun, &engine::CSaveRun::taskEnded, this, &CWorkspaceSaveCommands::OnBatchTaskEnded,
            Qt::UniqueConnection);
    batch->AddLogLine(Lang("spl_starting_trim_process", "Starting trim process..."), 0);
    batch->AddLogLine(Lang("spl_dropping_temporary_file", "Dropping temporary file..."), 0);
    // Filled by the lambda below if the run is refused while it starts; it stays empty when the
    // start fails without that signal.
    std::optional<engine::SaveRunResult> refusal;
    const QMetaObject::Connection told = connect(&batchRun, &engine::CSaveRun::refused, this,
                                                 [&refusal](const engine::SaveRunResult& r) { refusal = r; });
    // The true marks a list run. OnBatchTaskEnded ignores the run's signals unless StartRun has
    // set that mark.
    const bool started = StartRun([&](engine::CSaveCommands& c) { return c.RunTasks(tasks, engine::kOperationBatch); }, true);
    // The lambda holds a reference to the local refusal, so the connection must be gone before
    // this method returns; a later refused signal would otherwise write to a dead variable.
    disconnect(told);
    if (!started) {
        // The box has told the user why; the log keeps it beside the run's other lines.
        if (refusal && refusal->tasksRefused) {
            batch->AddLogLine(Lang("spl_err_parsing_src_file", "Error due to parsing source file!"), 1);
        } else if (refusal && refusal->listUnwritten) {
            batch->AddLogLine(Lang("spl_write_failed", "Write failed."), 1);
            batch->AddLogLine(Lang("spl_trim_process_stopped", "Trim process stopped."), 0);
        } else {
            // Any other reason, including a start that failed without the signal: the message is
            // logged if there is one, and the stop line follows in both cases.
            if (refusal && !refusal->message.isEmpty())
                batch->AddLogLine(refusal->message, 1);
            batch->AddLogLine(Lang("spl_trim_process_stopped", "Trim process stopped."), 0);
        }
        return;
    }
    batch->AddLogLine(Lang("spl_trimming", "Trimming..."), 2);
    batchRun.Progress().SetBatchListName(batch->GetTaskListFileName());
    // OnBatchTaskEnded announces a task when the one before it ends. The first task has none
    // before it, so it is announced here.
    AnnounceBatchTask(0);
}

// The argument is a position in the run, not a row of the list; m_BatchRunRows turns it into the
// row. The task is then read from the manager's current list, so the logged number and names are
// right only while the rows keep their places during the run.
void CWorkspaceSaveCommands::AnnounceBatchTask(int next)
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    const QVL_TimeLine* task = nullptr;
    // A position past the last task is normal input and logs nothing: in a run of three tasks, 3
    // has no successor to announce.
    if (!batch || next < 0 || size_t(next) >= m_BatchRunRows.size() || !batch->GetTask(m_BatchRunRows[size_t(next)], &task))
        return;
    batch->AddLogLine(Lang("spl_started_task", "Started task") + QStringLiteral(" #") +
                          QString::number(m_BatchRunRows[size_t(next)] + 1) + QStringLiteral(" (") +
                          Lang("spl_result_file_name", "Result file name :") + u' ' + TaskOutputs(*task) + u')',
                      2);
}

void CWorkspaceSaveCommands::OnBatchTaskEnded(int next)
{
    // The connection made in StartBatch outlives its batch, so signals of other runs can arrive
    // here too. Both flags are set by StartRun and cleared by OnRunFinished.
    if (!m_bOwnRun || !m_bListRun)
        return;
    if (CTaskListDialog* batch = m_view.batchWindow.GetBatchManager())
        batch->AddLogLine(Lang("spl_trim_finished", "Trim finished."), 3);
    AnnounceBatchTask(next);
}

// Returns 1 without asking when there are no tasks, so the caller needs no test of its own for an
// empty list. Choice 2 runs the whole list, and 2 is returned even when StartBatch found a reason
// not to start.
int CWorkspaceSaveCommands::AskBeforeTrim()
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    if (!batch || batch->GetTaskCount() == 0)
        return 1;
    CDialogAskBeforeTrim ask(&m_view.owner);
    ask.SetTaskCount(batch->GetTaskCount());
    ask.DoModal();
    const int choice = ask.GetChoice();
    if (choice == 2)
        StartBatch(false);
    return choice;
}

void CWorkspaceSaveCommands::LogBatchRunEnd(const engine::SaveRunResult& result)
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    if (!batch)
        return;
    // Done before the operation is tested, because StartRun sets the state to 1 for each run it
    // starts, not only for a batch. Moved below the test, it would leave the manager marked as
    // processing after a single save.
    batch->SetProcessingState(0);
    if (result.operation != engine::kOperationBatch)
        return;
    using O = engine::SaveRunResult::Outcome;
    batch->AddLogLines(result.warnings, 4);
    if (result.outcome == O::Failed && result.tasksRefused) {
        batch->AddLogLine(Lang("spl_err_parsing_src_file", "Error due to parsing source file!"), 1);
    } else if (result.outcome == O::Failed) {
        // The error itself is told in its box once the run is over.
        batch->AddLogLine(Lang("spl_trim_finished", "Trim finished."), 3);
    } else if (result.outcome == O::Cancelled) {
        batch->AddLogLine(Lang("spl_canceled_by_user", "Canceled by user."), 4);
        batch->AddLogLine(Lang("spl_trim_finished", "Trim finished."), 3);
    } else {
        batch->AddLogLine(Lang("spl_trim_finished", "Trim finished."), 3);
        // The outputs come as one text with a line for each file, and each becomes its own log
        // line; empty lines are dropped.
        batch->AddLogLines(result.output.split(u'\n', Qt::SkipEmptyParts), 3);
    }
    batch->AddLogLine(Lang("spl_trim_process_finished", "Trim process finished."), 3);
}

// Fills the task only when it returns true. It fails when no file is loaded, there is no slider,
// the input name is empty or no fragment is kept, so callers never compare or store a task without
// content.
bool CWorkspaceSaveCommands::BuildCurrentTask(const QString& output, QVL_TimeLine& task) const
{
    IQVLSliderCtrl* slider = m_view.controlSet.Slider();
    if (!m_siblings.opening.IsFileLoaded() || !slider || m_view.openedFile.GetInputFileName().isEmpty() ||
        engine::SliderFragments(*slider, false).empty())
        return false;
    task = engine::MakeBatchTask(KeptSource(), *slider, output);
    return true;
}

bool CWorkspaceSaveCommands::BuildLiveTask(QVL_TimeLine& task) const
{
    // Under the name Update Task writes: an output name changed since the task was made is a
    // change of the task.
    return BuildCurrentTask(m_view.openedFile.GetOutputFileName(), task);
}

// False also covers the cases where there is nothing to compare: no selected task, a task without
// groups, or an edit from which no task can be built.
bool CWorkspaceSaveCommands::IsCurrentTimelineSameAsSelectedTask() const
{
    const CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    const QVL_TimeLine* selected = nullptr;
    if (!batch || !batch->GetTask(batch->GetSelectedTaskIndex(), &selected) || selected->groups.empty())
        return false;
    QVL_TimeLine current;
    return BuildLiveTask(current) && IsEqual(current, *selected);
}

void CWorkspaceSaveCommands::OnUpdateTask()
{
    // The user asked for the update by name: it runs unasked.
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    if (!batch || batch->GetSelectedTaskIndex() < 0 || !CheckLoaded())
        return;
    ReplaceSelectedBatchTask();
}

// Returns true only when the task was really replaced. Missing selection, no loaded file, no kept
// interval and a cancelled name question all leave the list as it was.
bool CWorkspaceSaveCommands::ReplaceSelectedBatchTask()
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    const QVL_TimeLine* selected = nullptr;
    if (!batch || !batch->GetTask(batch->GetSelectedTaskIndex(), &selected))
        return false;
    if (!CheckLoaded())
        return false;
    if (engine::SliderFragments(*m_view.controlSet.Slider(), false).empty()) {
        ShowOkBox(&m_view.owner, Lang("spl_err_no_interval", "Please select at least one interval to be kept.\nFor more information see help file."),
            kCaptionShort);
        return false;
    }
    // The edit goes in under the current output name, as a new task would.
    QString output = m_view.openedFile.GetOutputFileName();
    // ReplaceTask decides how the loop goes on: 1 is done, 0 asks for another name, anything else
    // gives up. If "a.ts" clashes and the user wants another name, the name is cleared, the next
    // pass asks for it, and "b.ts" is tried in turn.
    for (;;) {
        if (output.isEmpty()) {
            // The name question needs somewhere to put these two answers, but only the name goes
            // into the task.
            engine::SaveKind kind = engine::SaveKind::AllKept;
            int32_t outputType = 0;
            if (!AskOutputName(Lang("spl_update_task", "Update Task"), m_view.openedFile.GetInputFileName(), output, &kind, &outputType))
                return false;
        }
        // Built anew on each pass, since the output name is part of the task.
        QVL_TimeLine task;
        if (!BuildCurrentTask(output, task))
            return false;
        // The manager gets a copy of its own, so the local task can still be kept in m_TaskOfEdit,
        // where AskUpdateTask later compares it with the selected row.
        const int replaced = batch->ReplaceTask(batch->GetSelectedTaskIndex(), std::make_unique<QVL_TimeLine>(task), true);
        if (replaced == 1)
            m_TaskOfEdit = task;
        if (replaced != 0)
            return replaced == 1;
        output.clear();  // the clash question asked for another name
    }
}

// Asks only when the edit really belongs to the selected task: the row still equals m_TaskOfEdit,
// its clips come from the open file, and the edit now differs from it. Without the m_TaskOfEdit
// test, merely selecting another task of the same source would offer to overwrite it with an edit
// that never came from it. After a no, the task stays unchanged.
void CWorkspaceSaveCommands::AskUpdateTask()
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    const int row = batch ? batch->GetSelectedTaskIndex() : -1;
    const QVL_TimeLine* selected = nullptr;
    if (row < 0 || !batch->GetTask(row, &selected) || !m_TaskOfEdit || !IsEqual(*selected, *m_TaskOfEdit) ||
        !IsTaskInEditor(*selected) || selected->groups.empty())
        return;
    QVL_TimeLine current;
    if (!BuildLiveTask(current) || IsEqual(current, *selected))
        return;
    if (AskYesNo(&m_view.owner, Lang("spl_question_update_task", "Would you like to update task #") +
                                             QString::number(row + 1) + u'?'))
        ReplaceSelectedBatchTask();
}

void CWorkspaceSaveCommands::OpenBatchTask(int index)
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    const QVL_TimeLine* task = nullptr;
    // An autosplit task is not opened in the editor; the request ends without a message.
    if (!batch || !batch->GetTask(index, &task) || GetTaskOpType(*task) == QVL_TASK_AUTOSPLIT)
        return;
    if (task->groups.front().tracks.empty() || task->groups.front().tracks.front().clips.empty()) {
        batch->AddLogLine(Lang("spl_clips_list_is_empty", "Clips list is empty"), 4);
        return;
    }
    CWorkspaceProjects* projects = m_siblings.projects.get();
    if (!projects)
        return;
    // Once the task's file is open the cursor stands at its first clip's start.
    const int64_t start = task->groups.front().tracks.front().clips.front().start;
    // The handle is shared because the lambda must drop its own connection, yet the handle exists
    // only once connect has returned. Connecting before OpenTask also catches a signal sent during
    // that call, and the start is captured by value, so the lambda does not need the task any
    // more.
    auto applied = std::make_shared<QMetaObject::Connection>();
    *applied = connect(projects, &CWorkspaceProjects::projectApplied, this, [this, applied, start](bool ok) {
        disconnect(*applied);
        // The clip's start is a position in the source, so it is converted to the timeline before
        // the seek. If applying the project failed, the cursor is left alone.
        if (IQVLSliderCtrl* slider = m_view.controlSet.Slider(); ok && slider)
            m_siblings.seekTimeline(slider->MediaToTimeline(start));
    });
    if (!projects->OpenTask(*task)) {
        // Without this the lambda would wait for the next project applied, and move its cursor to
        // this task's start.
        disconnect(*applied);
        return;
    }
    // This copy is the state the editor began with; AskUpdateTask uses it to tell whether the
    // selected row is still the task being edited.
    m_TaskOfEdit = *task;
    batch->SelectTask(index);
    batch->UpdateMenuState();
}

// Looks at the first track of the first group only, and each of its clips must come from the open
// file. The names are compared as absolute paths, exactly as written: a link to the same file or a
// different letter case counts as another file.
bool CWorkspaceSaveCommands::IsTaskInEditor(const QVL_TimeLine& task) const
{
    if (!m_siblings.opening.IsFileLoaded() || task.groups.empty() || task.groups.front().tracks.empty())
        return false;
    const std::vector<QVL_TimeLineClip>& clips = task.groups.front().tracks.front().clips;
    const QString input = QFileInfo(m_view.openedFile.GetInputFileName()).absoluteFilePath();
    // The test for no clips is needed because all_of is true for an empty range.
    return !clips.empty() && std::all_of(clips.begin(), clips.end(), [&input](const QVL_TimeLineClip& c) {
        return QFileInfo(c.src).absoluteFilePath() == input;
    });
}

void CWorkspaceSaveCommands::OpenSelectedTask(int clip)
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    const QVL_TimeLine* task = nullptr;
    if (!batch || !batch->GetTask(batch->GetSelectedTaskIndex(), &task))
        return;
    // The task in the editor is not opened again: the player goes to the clip's start.
    if (IsTaskInEditor(*task)) {
        const std::vector<QVL_TimeLineClip>& clips = task->groups.front().tracks.front().clips;
        // A clip index outside the track moves nothing, and the task is still not reopened.
        if (IQVLSliderCtrl* slider = m_view.controlSet.Slider(); slider && clip >= 0 && clip < int(clips.size()))
            m_siblings.seekTimeline(slider->MediaToTimeline(clips[size_t(clip)].start));
        return;
    }
    // The question is asked only when a file is open; with an empty editor the task opens at once.
    if (m_siblings.opening.IsFileLoaded() &&
        !AskYesNo(&m_view.owner, Lang("spl_question_open_selected_task", "Open selected task?")))
        return;
    OpenBatchTask(batch->GetSelectedTaskIndex());
}

// Goes by the extension alone, in any letter case; whether the content is a list shows only when
// AddFilesAsBatchTasks reads it.
bool CWorkspaceSaveCommands::IsTaskListFile(const QString& path)
{
    return path.endsWith(QStringLiteral(".xtl"), Qt::CaseInsensitive);
}

// Turns each dropped file into tasks by its kind: a cue sheet or a task list may give several, a
// media file gives one. All are gathered first and added at the end, so a file that fails only
// loses its own tasks.
void CWorkspaceSaveCommands::AddFilesAsBatchTasks()
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    if (!batch)
        return;
    std::vector<QVL_TimeLine> tasks;
    for (int i = 0; i < batch->GetDroppedFileCount(); ++i) {
        const QString path = batch->GetDroppedFile(i);
        if (QFileInfo(path).isDir())
            continue;
        if (IsCueSheetPath(path)) {
            std::vector<QVL_TimeLine> sheet;
            QString why;
            if (FAILED(ReadCueSheet(path, sheet, &why)))
                ShowOkBox(&m_view.owner, why, kCaptionLong);
            // This also runs after a failed read: whatever tasks the sheet yielded before the
            // failure are still taken.
            for (QVL_TimeLine& task : sheet)
                tasks.push_back(std::move(task));
            continue;
        }
        if (IsTaskListFile(path)) {
            std::vector<QVL_TimeLine> listed;
            if (FAILED(ReadTimelineList(path, listed))) {
                // The file may hold bare groups in place of whole timelines. Each group then
                // becomes a task of its own, so a list of three groups adds three tasks.
                std::vector<QVL_TimeLineGroup> groups;
                if (FAILED(ReadGroupList(path, groups)))
                    continue;  // an unreadable list is skipped without a word
                for (QVL_TimeLineGroup& g : groups) {
                    QVL_TimeLine task;
                    task.groups.push_back(std::move(g));
                    listed.push_back(std::move(task));
                }
            }
            for (QVL_TimeLine& task : listed)
                tasks.push_back(std::move(task));
            continue;
        }
        const std::atomic<bool> never{false};
        const CWorkspaceStreamChoice::Analyser& analyse = m_siblings.streams.GetAnalyser();
        const std::shared_ptr<CMediaTypeChecker> analysis = analyse ? analyse(path, never) : nullptr;
        // A missing analyser, a failed analysis and a length of zero are all treated alike: the
        // user is told, and the next file is tried.
        if (!analysis || analysis->GetDuration() <= 0) {
            ShowOkBox(&m_view.owner, path + u' ' + Lang("spl_err_is_not_supported", "is not supported or damaged"), kCaptionLong);
            continue;
        }
        // The whole file with its first video and audio stream, beside it as "_Trimmed".
        QVL_TimeLine task;
        task.groups.emplace_back();
        QVL_TimeLineGroup& g = task.groups.back();
        const QString ext = GetFileExtension(path);
        // The extension comes without its dot, hence the extra 1. For "D:/v/clip.ts" that is 12 -
        // 2 - 1 = 9 characters, "D:/v/clip", which gives "D:/v/clip_Trimmed.ts".
        g.output = ext.isEmpty() ? path + QStringLiteral("_Trimmed")
                                 : path.left(path.size() - ext.size() - 1) + QStringLiteral("_Trimmed.") + ext;
        g.tracks.emplace_back();
        QVL_TimeLineTrack& t = g.tracks.back();
        // Streams count from 1 here, as 0 stands for none.
        t.video = t.audio = 1;
        QVL_TimeLineClip clip;
        clip.src = path;
        clip.start = 0;
        clip.stop = analysis->GetDuration();
        clip.compatibility = QVL_COMPAT_ORIGINAL;
        t.clips.push_back(clip);
        // Must come before the next two lines, which write through the task's view.
        task.ResetView();
        task.view->media_library = QVL_MediaList{{{path, QString()}}, QString()};
        task.view->timeline_files = QVL_MediaList{{{path, QString()}}, QString()};
        tasks.push_back(std::move(task));
    }
    // The row is remembered and selected again after the loop, so that adding tasks does not leave
    // the user on another one.
    const int selected = batch->GetSelectedTaskIndex();
    for (const QVL_TimeLine& task : tasks)
        batch->AddTask(task);
    batch->SelectTask(selected);
}
