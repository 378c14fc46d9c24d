#include "WorkspaceProjects.h"

#include <QFileInfo>

#include "WorkspaceEditing.h"
#include "WorkspaceSaveCommands.h"
#include "app/VantorelApp.h"
#include "core/XMLLangTable.h"
#include "project/ProjectBackups.h"
#include "project/XTLParser.h"

// The batch's task lists: loaded into the batch and written back from it.

namespace {

QString Lang(const char* key, const char* english)
{
    return GetLanguageString(QString::fromLatin1(key), QString::fromLatin1(english));
}

}  // namespace

bool CWorkspaceProjects::LoadTaskListFile(const QString& path, bool addToRecent)
{
    // A dropped or recent list joins the batch as Load Batch List does; its file is where
    // Save Batch List writes the batch back.
    CWorkspaceSaveCommands* batch = m_editing.SaveCommands();
    if (!batch || !batch->LoadTaskList(path)) {
        ShowBox(Lang("spl_err_open_task_list_file", "Can't open task list file") + QStringLiteral("\n") + path);
        return false;
    }
    m_strTaskListPath = IsInBackupFolder(path) ? QString() : QFileInfo(path).absoluteFilePath();
    if (addToRecent && !m_strTaskListPath.isEmpty())
        theApp.AddToRecentFileList(path);
    return true;
}

bool CWorkspaceProjects::SaveTaskList(bool askName)
{
    // The batch's tasks; without any, the item in the editor as a list of one task.
    QVL_TimeLines doc;
    if (CWorkspaceSaveCommands* batch = m_editing.SaveCommands())
        doc = batch->BatchTasks();
    if (doc.timelines.empty())
        doc = BuildProject();
    if (doc.timelines.empty())
        return false;
    QString path = m_strTaskListPath;
    if (askName || path.isEmpty()) {
        const QString initial = path.isEmpty() ? Lang("spl_tl_noname", "Noname") : path;
        if (!AskSavePath(initial, QStringLiteral("xtl"), QStringLiteral("Task List Files (*.xtl)|*.xtl|All files (*.*)|*.*||"), path))
            return false;
    }
    CXTLParser writer;
    if (FAILED(writer.WriteXTL(path, doc, nullptr, true))) {
        ShowBox(Lang("spl_err_write_task_list_file", "Can't write task list file") + QStringLiteral("\n") + path);
        return false;
    }
    m_strTaskListPath = path;
    theApp.AddToRecentFileList(path);
    return true;
}
