#include "WorkspaceProjects.h"

#include "CommandTable.h"
#include "BatchManagerWindow.h"
#include "FrameMenuItems.h"
#include "ViewControlSet.h"
#include "JoinManagerWindows.h"

#include <QAction>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <utility>

#include "ProjectTabs.h"
#include "ChangedListQuestion.h"
#include "SaveAnswers.h"
#include "ViewOpenedFile.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "WorkspaceOpening.h"
#include "WorkspaceSaveCommands.h"
#include "WorkspaceStreamChoice.h"
#include "app/FileFilterText.h"
#include "app/VantorelApp.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "controls/MessageBoxes.h"
#include "core/FileHelpers.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "saving/SaveCommands.h"
#include "platform/win/Menu.h"
#include "project/XTLParser.h"

namespace {

QString ProjectFilter()
{
    QString filter = QStringLiteral("Splitter Project Files (*.ssp)|*.ssp|All files (*.*)|*.*||");
    LocalizeFileFilter(filter);
    return filter;
}

// The markers of a timeline that has none of its own: every clip kept, the rest cut. A clip's
// times are its file's: files gives where each file lies on a timeline of several. A clip in
// the position form runs from its file's begin or end to its file's begin or end.
QVL_TimeLineView MarkersFromClips(const QVL_TimeLineTrack& track, int64_t length,
                                  const std::map<QString, ProjectFileSpan>* files)
{
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const QVL_TimeLineClip& c : track.clips) {
        ProjectFileSpan file {0, 0, length};
        if (files)
            if (auto it = files->find(c.src); it != files->end())
                file = it->second;
        int64_t start = c.start + file.offset, stop = c.stop + file.offset;
        if (c.time_format == QVL_TIME_POSITION) {
            const auto at = [&file](int64_t position) { return position == QVL_POSITION_END ? file.end : file.begin; };
            start = at(c.start);
            stop = at(c.stop);
        }
        if (stop <= start)
            continue;
        spans.emplace_back(start, stop);
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int64_t, int64_t>> merged;
    for (const auto& s : spans) {
        if (!merged.empty() && s.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, s.second);
        else
            merged.push_back(s);
    }
    QVL_TimeLineView view;
    const bool startKept = !merged.empty() && merged.front().first <= 0;
    view.markers.push_back({0, startKept ? QVL_MARKER_SELECT_INTERVAL : 0u, QVL_POSITION_BEGIN});
    for (const auto& [start, stop] : merged) {
        if (start > 0)
            view.markers.push_back({start, QVL_MARKER_SELECT_INTERVAL, QVL_POSITION_NONE});
        if (stop < length)
            view.markers.push_back({stop, 0, QVL_POSITION_NONE});
    }
    view.markers.push_back({length, 0, QVL_POSITION_END});
    return view;
}

} // namespace

QVL_TimeLine MakeProjectTimeline(IQVLSliderCtrl& slider, const engine::SaveCommandSource& source, const QString& output,
                                 const QStringList& files)
{
    // The same task a save of the kept fragments runs: one meaning of a project's clips.
    QVL_TimeLine timeline = engine::MakeBatchTask(source, slider, output);
    QVL_TimeLineTrack& track = timeline.groups.front().tracks.front();
    if (track.clips.empty()) {
        // Everything cut: the source is still named, so the project opens it again.
        QVL_TimeLineClip clip;
        clip.src = files.isEmpty() ? source.source : files.front();
        track.clips.push_back(clip);
    }
    timeline.view = slider.ExportTimeline().view;
    if (!timeline.view)
        timeline.view.emplace();
    QVL_MediaList list;
    for (const QString& file : files.isEmpty() ? QStringList {source.source} : files)
        list.items.push_back({file, QString()});
    timeline.view->media_library = list;
    timeline.view->timeline_files = list;
    return timeline;
}

void ApplyProjectMarkers(IQVLSliderCtrl& slider, const QVL_TimeLine& t, const std::function<void(int32_t)>& setMode,
                         const std::map<QString, ProjectFileSpan>* files)
{
    QVL_TimeLineView view;
    if (t.view && !t.view->markers.empty())
        view = *t.view;
    else if (!t.groups.empty() && !t.groups.front().tracks.empty())
        view = MarkersFromClips(t.groups.front().tracks.front(), slider.GetTimelineLength(), files);
    if (t.view)
        view.mode = t.view->mode;
    if (view.mode == 1 || view.mode == 2)
        setMode(view.mode - 1);
    slider.SetMarkers(view);
}

CWorkspaceProjects::CWorkspaceProjects(const ViewParts& view, Siblings editing, CProjectTabs& tabs, COpenProjects& projects)
    : m_owner(view.owner), m_controlSet(view.controlSet), m_openedFile(view.openedFile), m_menuItems(view.menuItems),
      m_settings(view.settings), m_batchWindow(view.batchWindow), m_joinWindows(view.joinWindows),
      m_siblings(std::move(editing)), m_tabs(tabs), m_Projects(projects),
      m_pBackups(std::make_unique<CProjectBackupWorker>(
          this, [this](const QString& folderError, const QString& writeError) { OnBackupWritten(folderError, writeError); }))
{
    connect(&m_siblings.opening, &CWorkspaceOpening::opened, this, &CWorkspaceProjects::OnOpened);
    // The lists' saves asked by their questions, and the batch list's backup.
    connect(&m_batchWindow, &CBatchManagerWindow::saveRequested, this, [this] { SaveTaskList(false); });
    connect(&m_batchWindow, &CBatchManagerWindow::backupDropRequested, this, [this] {
        DeleteRecoveredBatchBackup();
        DropBatchListBackup();
    });
    connect(&m_batchWindow, &CBatchManagerWindow::listChanged, this, &CWorkspaceProjects::BackupBatchList);
    connect(&m_joinWindows, &CJoinManagerWindows::saveListRequested, this, &CWorkspaceProjects::SaveJoinList);
    // Timer 5 runs only while a backup is due: a join list's failed backup keeps it due.
    connect(&m_joinWindows, &CJoinManagerWindows::joinBackupFailed, this, [this] {
        m_bJoinBackupDue = true;
        UpdateAutosaveTimer();
    });
    // A join writes every backup first, the batch list's without its delay.
    m_joinWindows.SetBackupStep([self = QPointer<CWorkspaceProjects>(this)] {
        if (self)
            self->AutoBackup();
    });
    // Backups switched on back up what is unsaved now; the timer follows either way.
    connect(&m_settings, &CViewOptions::autoBackupSwitched, this, [this](bool on) {
        if (on)
            AutoBackup();
        UpdateAutosaveTimer();
    });
    m_SourceCheckWait.setSingleShot(true);
    connect(&m_SourceCheckWait, &QTimer::timeout, this, &CWorkspaceProjects::FinishSourceChecks);
    m_BatchBackupDelay.setSingleShot(true);
    m_BatchBackupDelay.setInterval(kBatchBackupDelayMs);
    connect(&m_BatchBackupDelay, &QTimer::timeout, this, &CWorkspaceProjects::PostBatchListBackup);
}

CWorkspaceProjects::~CWorkspaceProjects() = default;

void CWorkspaceProjects::BindCommands(CCommandTable& table)
{
    table.Bind(this, ID_LOAD_PROJECT, [this] { BrowseAndLoad(ProjectFilter()); });
    table.Bind(this, ID_SAVE_PROJECT, [this] { SaveProject(); });
    table.Bind(this, ID_SAVE_PROJECT_AS, [this] { SaveProjectAs(); });
    // The check mark is the option.
    table.Bind(this, ID_AUTO_OUTPUT_NAMING, [this] {
        if (const std::optional<bool> on = m_menuItems.FlipCheck(ID_AUTO_OUTPUT_NAMING)) {
            m_settings.UpdateSettings([on = *on](ViewSettings& o) { o.BatchAutoFileNaming = on ? 1 : 0; });
            m_settings.StoreSettings();  // kept even if the program does not close normally
        }
    });
    table.Bind(this, ID_SAVE_TASK_LIST, [this] { SaveTaskList(false); });
    table.Bind(this, ID_SAVE_TASK_LIST_AS, [this] { SaveTaskList(true); });
    table.Bind(this, ID_SHOW_JOIN_MANAGER, [this] { m_joinWindows.Show(); });
    table.Bind(this, ID_JOIN_MANAGER_TOOLBAR, [this] { m_joinWindows.ToggleBar(); });
    table.Bind(this, ID_LOAD_JOIN_LIST, [this] { BrowseAndLoadJoinList(); });
    table.Bind(this, ID_SAVE_JOIN_LIST, [this] { SaveJoinList(); });
    table.Bind(this, ID_SAVE_JOIN_LIST_AS, [this] { SaveJoinListAs(); });
}

void CWorkspaceProjects::BrowseAndLoad(const QString& filter)
{
    CDialogSeparateInitialPath dialog(g_SettingsStore, true, QString(), QString(), filter, &m_owner, DLG_OPENSOURCE_KEY);
    if (dialog.DoModal() == SHELL_IDOK && !dialog.GetPathName().isEmpty())
        m_siblings.opening.LoadFile(dialog.GetPathName(), TRUE, TRUE);  // dispatched by its extension
}

// ---- Changes ----

OpenProject* CWorkspaceProjects::Live()
{
    return m_Projects.Find(m_tabs.GetEditingItem());
}

const OpenProject* CWorkspaceProjects::Live() const
{
    return m_Projects.Find(m_tabs.GetEditingItem());
}

QString CWorkspaceProjects::GetBackupPath() const
{
    return m_pBackups->GetPath(m_tabs.GetEditingItem());
}

QString CWorkspaceProjects::GetProjectPath() const
{
    const OpenProject* live = Live();
    return live ? live->path : QString();
}

bool CWorkspaceProjects::IsModified() const
{
    return m_Projects.AnyModified();
}

bool CWorkspaceProjects::IsItemModified(int id) const
{
    const OpenProject* project = m_Projects.Find(id);
    return project && project->modified;
}

std::vector<int> CWorkspaceProjects::ChangedItems() const
{
    return m_Projects.ChangedIds(m_tabs.GetEditingItem());
}

void CWorkspaceProjects::OnProjectChanged()
{
    OpenProject* live = Live();
    if (m_bApplying || !m_siblings.opening.IsFileLoaded() || !live)
        return;
    live->modified = true;
    BackupProject();
}

void CWorkspaceProjects::MarkItemChanged(int id)
{
    OpenProject* project = m_Projects.Find(id);
    if (!project)
        return;
    project->modified = true;
    if (id == m_tabs.GetEditingItem())
        BackupProject();
}

std::function<void()> CWorkspaceProjects::ChangesDrop()
{
    return [this, ids = ChangedItems()] {
        for (const int id : ids)
            DiscardItem(id);
    };
}

void CWorkspaceProjects::OnItemFilesRemoved(int id, const QStringList& paths)
{
    OpenProject* project = m_Projects.Find(id);
    if (!project)
        return;
    project->modified = true;
    for (QVL_TimeLine& timeline : project->doc.timelines) {
        for (QVL_TimeLineGroup& group : timeline.groups)
            for (QVL_TimeLineTrack& track : group.tracks)
                track.clips.erase(std::remove_if(track.clips.begin(), track.clips.end(),
                                                 [&](const QVL_TimeLineClip& c) { return paths.contains(c.src); }),
                                  track.clips.end());
        if (timeline.view)
            for (std::optional<QVL_MediaList>* list : {&timeline.view->media_library, &timeline.view->timeline_files})
                if (*list)
                    (*list)->items.erase(std::remove_if((*list)->items.begin(), (*list)->items.end(),
                                                        [&](const QVL_MediaListItem& f) { return paths.contains(f.src); }),
                                         (*list)->items.end());
    }
}

void CWorkspaceProjects::DiscardItem(int id)
{
    if (OpenProject* project = m_Projects.Find(id)) {
        project->modified = false;
        DeleteRecoveredBackup(*project);
    }
    m_pBackups->Delete(id);
}

void CWorkspaceProjects::DeleteRecoveredBackup(OpenProject& project)
{
    if (project.recoveredFrom.isEmpty())
        return;
    // Only ever a file of the backup folder; one already gone (deleted by the offer) is no fault.
    if (IsInBackupFolder(project.recoveredFrom))
        DeleteBackups({project.recoveredFrom});
    project.recoveredFrom.clear();
}

bool CWorkspaceProjects::SaveChangedProjects()
{
    bool all = true;
    for (const int id : ChangedItems())
        if (!SaveItem(id))
            all = false;
    return all;
}

bool CWorkspaceProjects::SaveItem(int id)
{
    if (id == m_tabs.GetEditingItem() && m_siblings.opening.IsFileLoaded())
        return SaveProject();
    OpenProject* project = m_Projects.Find(id);
    return project && SaveStoredItem(id, *project);
}

QString CWorkspaceProjects::ItemName(int id) const
{
    const OpenProject* project = m_Projects.Find(id);
    if (!project)
        return QString();
    return !project->path.isEmpty() ? QFileInfo(project->path).fileName() : project->title;
}

int CWorkspaceProjects::AskSaveQuestion(const std::vector<int>& ids)
{
    CDlgYesNoCancel box(&m_owner);
    QString text = QStringLiteral("\n\n");
    if (ids.size() == 1 && ids.front() != m_tabs.GetEditingItem()) {
        // A tab that is not the one shown: "current project" would name another.
        text += Lang("spl_save_changes_to_named_project_question", "Do you want to save changes you made to this project?") +
                QStringLiteral("\n") + ItemName(ids.front());
    } else {
        text += Lang("spl_save_changes_to_project_question", "Do you want to save changes you made to current project?");
        // With several tabs changed the question names them.
        if (ids.size() > 1)
            for (const int id : ids)
                text += QStringLiteral("\n") + ItemName(id);
    }
    box.m_strMessageText = text;
    box.m_strCaption = QString::fromUtf16(kProductFullName);
    box.m_strYesText = Lang("spl_save", "Save");
    box.m_strNoText = Lang("spl_dontsave", "Don't Save");
    box.SetDefaultAnswer(IDYES);
    return static_cast<int>(box.DoModal());
}

bool CWorkspaceProjects::AskSaveItem(int id)
{
    if (!IsItemModified(id))
        return true;
    const int answer = AskSaveQuestion({id});
    if (answer == IDYES)
        return SaveItem(id);
    if (answer != IDNO)
        return false;
    DiscardItem(id);
    return true;
}

QStringList CWorkspaceProjects::ChangedItemNames() const
{
    QStringList names;
    for (const int id : ChangedItems())
        names << ItemName(id);
    return names;
}

// One question covers every changed tab (naming them when there are several); a save that
// writes nothing (its dialog cancelled, the write failed) keeps the changes, their backups and
// the program open. Asked whether backups are kept or not: without them the question is all
// that stands between the changes and their loss.
bool CWorkspaceProjects::AskSaveProject(CSaveAnswers& answers)
{
    if (!IsModified())
        return true;
    const QStringList names = ChangedItemNames();
    QString question = GetLanguageString(QStringLiteral("spl_save_changes_to_project_question"),
                                         QStringLiteral("Do you want to save changes you made to current project?"));
    if (names.size() > 1)
        question += QStringLiteral("\n") + names.join(QLatin1Char('\n'));
    const int answer = AskSaveChangesBox(&m_owner, question, IDYES);
    if (answer != IDYES && answer != IDNO)
        return false;
    if (answer == IDYES)
        return SaveChangedProjects();
    answers.Add(ChangesDrop());
    return true;
}

bool CWorkspaceProjects::SaveStoredItem(int id, OpenProject& item)
{
    if (item.doc.timelines.empty())
        return false;
    QString path = item.path;
    if (path.isEmpty() || IsInBackupFolder(path)) {
        const QString initial = !item.proposed.isEmpty() ? item.proposed
                                                         : QStringLiteral("%1-1.ssp").arg(Lang("spl_default_project", "Project"));
        if (!AskSavePath(initial, QStringLiteral("ssp"), ProjectFilter(), path))
            return false;
    }
    CXTLParser writer;
    if (FAILED(writer.WriteXTL(path, item.doc, nullptr, true))) {
        ShowBox(Lang("spl_err_write_project_file", "Can't write project file") + QStringLiteral("\n") + path);
        return false;
    }
    theApp.AddToRecentFileList(path);
    m_pBackups->Delete(id);
    DeleteRecoveredBackup(item);
    item.modified = false;
    item.path = path;
    item.proposed.clear();
    m_tabs.ShowProjectName(id, path);
    return true;
}

// ---- Project tabs ----

void CWorkspaceProjects::StoreDocument(int id)
{
    OpenProject* project = m_Projects.Find(id);
    if (!project || id != m_tabs.GetEditingItem() || !m_siblings.opening.IsFileLoaded() || m_bApplying)
        return;
    QVL_TimeLines doc = BuildProject();
    if (!doc.timelines.empty())
        project->doc = std::move(doc);
}

void CWorkspaceProjects::DropItem(int id)
{
    m_pBackups->Delete(id);
}

void CWorkspaceProjects::EnableProjectCommands()
{
    // An empty library has nothing to save or close; with files in it a project is saved from
    // the tab being edited, so the Player item alone saves none.
    const bool files = m_tabs.LibraryHasItems();
    const bool live = files && Live() != nullptr && m_siblings.opening.IsFileLoaded();
    for (UINT id : {ID_SAVE_PROJECT, ID_SAVE_PROJECT_AS})
        m_menuItems.Enable(kFileMenu, id, live);
    // The task list's saves are grayed by the no-file state only.
    if (files)
        for (UINT id : {ID_SAVE_TASK_LIST, ID_SAVE_TASK_LIST_AS})
            m_menuItems.Enable(kFileMenu, id, true);
    m_menuItems.Enable(kFileMenu, ID_FILE_CLOSE_MEDIA, files || m_siblings.opening.IsFileLoaded());
}

// ---- Saving ----

QString CWorkspaceProjects::MakeDefaultProjectName() const
{
    if (const OpenProject* live = Live()) {
        if (!live->path.isEmpty())
            return live->path;
        if (!live->proposed.isEmpty())
            return live->proposed;
    }
    // Not a name another tab's project carries: two saves would propose the same file.
    return MakeNewProjectName();
}

QString CWorkspaceProjects::MakeNewProjectName() const
{
    QStringList used;
    for (const auto& [id, item] : m_Projects.All())
        used << QFileInfo(item.path).fileName() << QFileInfo(item.proposed).fileName();
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1-%2.ssp").arg(Lang("spl_default_project", "Project")).arg(n);
        if (!used.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

void CWorkspaceProjects::ProposeName(int id, const QString& name)
{
    if (OpenProject* project = m_Projects.Find(id))
        project->proposed = name;
}

QVL_TimeLines CWorkspaceProjects::BuildProject() const
{
    QVL_TimeLines doc;
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    const QString input = m_openedFile.GetInputFileName();
    if (!slider || input.isEmpty())
        return doc;
    engine::SaveCommandSource source;
    source.source = input;
    if (const CWorkspaceSaveCommands* commands = m_siblings.saveCommands.get())
        source = commands->KeptSource();
    // A tab's timeline of several files names each of them.
    QStringList files;
    if (!m_tabs.GetEditedTimelineFile().isEmpty()) {
        const QVL_TimeLine live = m_tabs.GetSliderTimeline();
        if (!live.groups.empty() && !live.groups.front().tracks.empty())
            for (const QVL_TimeLineClip& sourceClip : live.groups.front().tracks.front().clips)
                if (!files.contains(sourceClip.src))
                    files << sourceClip.src;
    }
    doc.timelines.push_back(MakeProjectTimeline(*slider, source, m_openedFile.GetOutputFileName(), files));
    // A second camera linked to the file: its clips, the same stretches of the partner, are
    // the project's second group.
    engine::AddSecondCameraGroup(doc.timelines.back(), source);
    // The preview streams chosen go along: the project opens showing them again.
    if (const CWorkspaceStreamChoice* streams = m_siblings.streamChoice.get())
        doc.timelines.back().view->preview_streams = streams->ProjectPreviewStreams();
    return doc;
}

bool CWorkspaceProjects::WriteProject(const QString& path)
{
    CXTLParser writer;
    if (FAILED(writer.WriteXTL(path, BuildProject(), nullptr, true))) {
        // The file is replaced only when every byte was written: the old one is still there.
        ShowBox(Lang("spl_err_write_project_file", "Can't write project file") + QStringLiteral("\n") + path);
        return false;
    }
    return true;
}

bool CWorkspaceProjects::AskSavePath(const QString& initial, const QString& ext, const QString& filter, QString& chosen)
{
    CDialogSeparateInitialPath dialog(g_SettingsStore, false, ext, initial, filter, &m_owner, DLG_SAVETASKLIST_KEY);
    if (dialog.DoModal() != SHELL_IDOK)
        return false;
    chosen = dialog.GetPathName();
    const QString cannot = ext == QLatin1String("xtl") ? Lang("spl_err_write_task_list_file", "Can't write task list file")
                                                       : Lang("spl_err_write_project_file", "Can't write project file");
    if (chosen.isEmpty()) {
        ShowBox(cannot);
        return false;
    }
    // The backup folder is emptied after a save and after the recovery: nothing is kept there.
    if (IsInBackupFolder(chosen)) {
        ShowBox(cannot + QStringLiteral("\n") + chosen + QStringLiteral("\n") +
                Lang("spl_pfr_not_into_backup_folder", "Backups are deleted from their folder. Please choose another folder."));
        return false;
    }
    // The media being edited is never replaced by a document about it.
    if (QFileInfo(chosen).absoluteFilePath() == QFileInfo(m_openedFile.GetInputFileName()).absoluteFilePath()) {
        ShowBox(cannot + QStringLiteral("\n") + chosen + QStringLiteral("\n") +
                Lang("spl_err_output_is_input", "The file is the media being edited. Please choose another name."));
        return false;
    }
    return true;
}

bool CWorkspaceProjects::SaveProject()
{
    return SaveProjectFile(false);
}

bool CWorkspaceProjects::SaveProjectAs()
{
    return SaveProjectFile(true);
}

bool CWorkspaceProjects::SaveProjectFile(bool askName)
{
    if (!m_siblings.opening.IsFileLoaded() || !Live())
        return false;
    const QString name = MakeDefaultProjectName();
    QString path = name;
    // A project that was never saved, or came back from a backup, is asked for a name.
    const bool known = QFileInfo(name).isAbsolute() && !IsInBackupFolder(name);
    if ((askName || !known) && !AskSavePath(name, QStringLiteral("ssp"), ProjectFilter(), path))
        return false;
    if (!WriteProject(path))
        return false;
    theApp.AddToRecentFileList(path);
    m_pBackups->Delete(m_tabs.GetEditingItem());
    if (OpenProject* live = Live()) {
        DeleteRecoveredBackup(*live);
        live->modified = false;
        live->path = path;
        live->proposed.clear();
        QVL_TimeLines doc = BuildProject();
        if (!doc.timelines.empty())
            live->doc = std::move(doc);
    }
    m_tabs.ShowProjectName(m_tabs.GetEditingItem(), path);
    emit projectSaved(path);
    return true;
}
