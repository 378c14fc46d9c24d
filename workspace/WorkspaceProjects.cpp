#include "WorkspaceProjects.h"

#include "CommandTable.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <utility>

#include "LibraryOpen.h"
#include "MarkerCommands.h"
#include "ProjectTabs.h"
#include "VantorelAppView.h"
#include "WorkspaceEditing.h"
#include "ViewTaskDialogs.h"
#include "WorkspaceSaveCommands.h"
#include "app/VantorelApp.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "controls/MessageBoxes.h"
#include "core/FileHelpers.h"
#include "core/Logger.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/ProjectFilesRecovery.h"
#include "dialogs/SeparateInitialPath.h"
#include "saving/SaveCommands.h"
#include "platform/win/Menu.h"
#include "project/XTLGroupParser.h"
#include "project/XTLParser.h"

namespace {

const QString kCaption = QStringLiteral("Ruruz Ovidezuv");

QString Lang(const char* key, const char* english)
{
    return GetLanguageString(QString::fromLatin1(key), QString::fromLatin1(english));
}

QString ProjectFilter()
{
    return QStringLiteral("Splitter Project Files (*.ssp)|*.ssp|All files (*.*)|*.*||");
}

// Projects written on Windows name files with backslashes and drive letters.
QString NameOf(const QString& path)
{
    return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

// A source counts as there when it can be opened for reading; an empty path never is.
bool CanOpen(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}

bool AskYesNo(QWidget* owner, const QString& text)
{
    CDlgYesNo box(qobject_cast<CWnd*>(owner));
    box.m_strMessageText = text;
    box.m_strCaption = kCaption;
    return box.DoModal() == IDYES;
}

void ShowMessage(QWidget* owner, const QString& text)
{
    CDlgOK box(qobject_cast<CWnd*>(owner));
    box.m_strMessageText = text;
    box.m_strCaption = kCaption;
    box.DoModal();
}

// Asks the user for a missing source; the chosen path, or empty.
QString AskForSource(const QString& missing, QWidget* owner)
{
    const QString text = Lang("spl_wr_no_src_file", "Unable to find source media file") + QStringLiteral(":\r\n") +
                         NameOf(missing) + QStringLiteral("\r\n\r\n") +
                         Lang("spl_question_choose_manually", "Would you like to choose it manually?");
    if (!AskYesNo(owner, text))
        return QString();
    const QString ext = QFileInfo(NameOf(missing)).suffix();
    const QString filter = QStringLiteral("Media files (*.%1)|*.%1|All files (*.*)|*.*||").arg(ext);
    CDialogSeparateInitialPath dialog(g_SettingsStore, true, ext, NameOf(missing), filter, owner, DLG_OPENSOURCE_KEY);
    if (dialog.DoModal() != SHELL_IDOK)
        return QString();
    return dialog.GetPathName();
}

// The markers of a timeline that has none of its own: every clip kept, the rest cut. A clip's
// times are its file's: offsets gives where each file starts on a timeline of several.
QVL_TimeLineView MarkersFromClips(const QVL_TimeLineTrack& track, int64_t length,
                                  const std::map<QString, int64_t>* offsets)
{
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const QVL_TimeLineClip& c : track.clips) {
        if (c.stop <= c.start)
            continue;
        int64_t offset = 0;
        if (offsets)
            if (auto it = offsets->find(c.src); it != offsets->end())
                offset = it->second;
        spans.emplace_back(c.start + offset, c.stop + offset);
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

// The media file a project opens: the library's first entry, else the first clip's source.
QString ProjectSource(const QVL_TimeLine& timeline)
{
    if (timeline.view && timeline.view->media_library && !timeline.view->media_library->items.empty())
        return timeline.view->media_library->items.front().src;
    for (const QVL_TimeLineGroup& g : timeline.groups)
        if (!g.tracks.empty() && !g.tracks.front().clips.empty())
            return g.tracks.front().clips.front().src;
    return QString();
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
                         const std::map<QString, int64_t>* fileOffsets)
{
    QVL_TimeLineView view;
    if (t.view && !t.view->markers.empty())
        view = *t.view;
    else if (!t.groups.empty() && !t.groups.front().tracks.empty())
        view = MarkersFromClips(t.groups.front().tracks.front(), slider.GetTimelineLength(), fileOffsets);
    if (t.view)
        view.mode = t.view->mode;
    if (view.mode == 1 || view.mode == 2)
        setMode(view.mode - 1);
    slider.SetMarkers(view);
}

CWorkspaceProjects::CWorkspaceProjects(CVantorelAppView& view, CWorkspaceEditing& editing)
    : QObject(&editing), m_view(view), m_editing(editing),
      m_pBackups(std::make_unique<CProjectBackupWorker>(
          this, [this](const QString& folderError, const QString& writeError) { OnBackupWritten(folderError, writeError); }))
{
    connect(&m_editing, &CWorkspaceEditing::opened, this, &CWorkspaceProjects::OnOpened);
}

CWorkspaceProjects::~CWorkspaceProjects() = default;

void CWorkspaceProjects::BindCommands(CCommandTable& table)
{
    table.Bind(this, ID_LOAD_PROJECT, [this] { BrowseAndLoad(ProjectFilter()); });
    table.Bind(this, ID_SAVE_PROJECT, [this] { SaveProject(); });
    table.Bind(this, ID_SAVE_PROJECT_AS, [this] { SaveProjectAs(); });
    // The check mark is the option.
    table.Bind(this, ID_AUTO_OUTPUT_NAMING, [this] {
        if (QAction* item = m_view.GetFrameMenu() ? FindMenuCommand(m_view.GetFrameMenu(), ID_AUTO_OUTPUT_NAMING) : nullptr) {
            item->setCheckable(true);
            item->setChecked(!item->isChecked());
            m_view.GetSettings().BatchAutoFileNaming = item->isChecked() ? 1 : 0;
        }
    });
    table.Bind(this, ID_SAVE_TASK_LIST, [this] { SaveTaskList(false); });
    table.Bind(this, ID_SAVE_TASK_LIST_AS, [this] { SaveTaskList(true); });
    table.Bind(this, ID_SHOW_JOIN_MANAGER, [this] { ShowJoinManager(); });
    table.Bind(this, ID_JOIN_MANAGER_TOOLBAR, [this] { m_view.ToggleJoinManagerBar(); });
    table.Bind(this, ID_LOAD_JOIN_LIST, [this] { BrowseAndLoadJoinList(); });
    table.Bind(this, ID_SAVE_JOIN_LIST, [this] { SaveJoinList(); });
    table.Bind(this, ID_SAVE_JOIN_LIST_AS, [this] { SaveJoinListAs(); });
}

void CWorkspaceProjects::BrowseAndLoad(const QString& filter)
{
    CDialogSeparateInitialPath dialog(g_SettingsStore, true, QString(), QString(), filter, &m_view, DLG_OPENSOURCE_KEY);
    if (dialog.DoModal() == SHELL_IDOK && !dialog.GetPathName().isEmpty())
        m_view.LoadFile(dialog.GetPathName(), TRUE, TRUE);  // dispatched by its extension
}

// ---- Changes ----

bool CWorkspaceProjects::IsModified() const
{
    if (m_bModified && m_editing.IsFileLoaded())
        return true;
    return std::any_of(m_Items.begin(), m_Items.end(), [](const auto& i) { return i.second.modified; });
}

void CWorkspaceProjects::OnProjectChanged()
{
    if (m_bApplying || !m_editing.IsFileLoaded())
        return;
    m_bModified = true;
    BackupProject();
}

void CWorkspaceProjects::DiscardChanges()
{
    m_bModified = false;
    m_pBackups->Delete(m_nLiveItem);
    // Only changed tabs have a backup.
    for (auto& [id, item] : m_Items)
        if (std::exchange(item.modified, false))
            m_pBackups->Delete(id);
}

bool CWorkspaceProjects::SaveChangedProjects()
{
    bool all = true;
    if (m_bModified && m_editing.IsFileLoaded())
        all = SaveProject();
    for (auto& [id, item] : m_Items)
        if (item.modified && !SaveStoredItem(id, item))
            all = false;
    return all;
}

bool CWorkspaceProjects::SaveStoredItem(int id, ItemProject& item)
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
    item.modified = false;
    item.path = path;
    item.proposed.clear();
    if (CProjectTabs* tabs = m_editing.ProjectTabs())
        tabs->ShowProjectName(id, path);
    return true;
}

// ---- Project tabs ----

void CWorkspaceProjects::SwitchItem(int leaving, int entering, bool takeDocument)
{
    if (leaving >= 0 && leaving == m_nLiveItem) {
        ItemProject& item = m_Items[leaving];
        item.path = m_strProjectPath;
        item.proposed = m_strProposedName;
        item.modified = m_bModified && (!takeDocument || m_editing.IsFileLoaded());
        if (takeDocument) {
            QVL_TimeLines doc = BuildProject();
            if (!doc.timelines.empty())
                item.doc = std::move(doc);
        }
    }
    m_strProjectPath.clear();
    m_strProposedName.clear();
    m_bModified = false;
    m_nLiveItem = entering;
    if (auto it = m_Items.find(entering); it != m_Items.end()) {
        m_strProjectPath = it->second.path;
        m_strProposedName = it->second.proposed;
        m_bModified = it->second.modified;
        m_Items.erase(it);
    }
}

void CWorkspaceProjects::DropItem(int id)
{
    m_Items.erase(id);
    if (id == m_nLiveItem)
        SwitchItem(-1, -1, false);
}

void CWorkspaceProjects::DropStoredItems()
{
    m_Items.clear();
}

void CWorkspaceProjects::ShowProjectName(const QString& path)
{
    if (CProjectTabs* tabs = m_editing.ProjectTabs())
        tabs->ShowProjectName(m_nLiveItem, path);
}

// ---- Saving ----

QString CWorkspaceProjects::MakeDefaultProjectName() const
{
    if (!m_strProjectPath.isEmpty())
        return m_strProjectPath;
    if (!m_strProposedName.isEmpty())
        return m_strProposedName;
    // Not a name another tab's project carries: two saves would propose the same file.
    return MakeNewProjectName();
}

QString CWorkspaceProjects::MakeNewProjectName() const
{
    QStringList used;
    for (const QString& name : {m_strProjectPath, m_strProposedName})
        used << QFileInfo(name).fileName();
    for (const auto& [id, item] : m_Items)
        used << QFileInfo(item.path).fileName() << QFileInfo(item.proposed).fileName();
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1-%2.ssp").arg(Lang("spl_default_project", "Project")).arg(n);
        if (!used.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

void CWorkspaceProjects::ProposeName(int id, const QString& name)
{
    if (id == m_nLiveItem)
        m_strProposedName = name;
    else
        m_Items[id].proposed = name;
}

QVL_TimeLines CWorkspaceProjects::BuildProject() const
{
    QVL_TimeLines doc;
    IQVLSliderCtrl* slider = m_view.GetSlider();
    const QString input = m_view.GetInputFileName();
    if (!slider || input.isEmpty())
        return doc;
    engine::SaveCommandSource source;
    source.source = input;
    if (const CWorkspaceSaveCommands* commands = m_editing.SaveCommands())
        source = commands->KeptSource();
    // A tab's timeline of several files names each of them.
    QStringList files;
    if (const CProjectTabs* tabs = m_editing.ProjectTabs(); tabs && !tabs->GetEditedTimelineFile().isEmpty()) {
        const QVL_TimeLine live = tabs->GetSliderTimeline();
        if (!live.groups.empty() && !live.groups.front().tracks.empty())
            for (const QVL_TimeLineClip& sourceClip : live.groups.front().tracks.front().clips)
                if (!files.contains(sourceClip.src))
                    files << sourceClip.src;
    }
    doc.timelines.push_back(MakeProjectTimeline(*slider, source, m_view.GetOutputFileName(), files));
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
    CDialogSeparateInitialPath dialog(g_SettingsStore, false, ext, initial, filter, &m_view, DLG_SAVETASKLIST_KEY);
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
    if (QFileInfo(chosen).absoluteFilePath() == QFileInfo(m_view.GetInputFileName()).absoluteFilePath()) {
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
    if (!m_editing.IsFileLoaded())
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
    m_pBackups->Delete(m_nLiveItem);
    m_bModified = false;
    m_strProjectPath = path;
    m_strProposedName.clear();
    ShowProjectName(path);
    emit projectSaved(path);
    return true;
}

// ---- Loading ----

namespace {

void DropEmptyClips(std::vector<QVL_TimeLineClip>& clips)
{
    clips.erase(std::remove_if(clips.begin(), clips.end(), [](const QVL_TimeLineClip& c) { return c.src.isEmpty(); }),
                clips.end());
}

// A project with a library: each missing file is asked for once, the answer goes to the
// library, the timeline-files list and the clips; what the user left unanswered goes.
void ReplaceLibrarySources(QVL_TimeLine& t, QWidget* owner)
{
    std::map<QString, QString> replacements;
    auto answerFor = [&](const QString& src) -> QString {
        auto it = replacements.find(src);
        if (it == replacements.end())
            it = replacements.emplace(src, AskForSource(src, owner)).first;
        return it->second;
    };
    QVL_MediaList& library = *t.view->media_library;
    for (QVL_MediaListItem& item : library.items)
        if (!CanOpen(item.src))
            item.src = answerFor(item.src);
    for (QVL_TimeLineGroup& g : t.groups)
        for (QVL_TimeLineTrack& track : g.tracks)
            for (QVL_TimeLineClip& c : track.clips)
                if (!replacements.count(c.src) && !CanOpen(c.src))
                    answerFor(c.src);
    if (!t.view->timeline_files)
        t.view->timeline_files = library;
    // The timeline-files list is rebuilt from its own entries: its size is never assumed.
    for (QVL_MediaListItem& item : t.view->timeline_files->items)
        if (auto it = replacements.find(item.src); it != replacements.end())
            item.src = it->second;
    for (QVL_TimeLineGroup& g : t.groups)
        for (QVL_TimeLineTrack& track : g.tracks)
            for (QVL_TimeLineClip& c : track.clips)
                if (auto it = replacements.find(c.src); it != replacements.end())
                    c.src = it->second;
    for (QVL_MediaList* list : {&library, &*t.view->timeline_files})
        list->items.erase(std::remove_if(list->items.begin(), list->items.end(),
                                         [](const QVL_MediaListItem& i) { return i.src.isEmpty(); }),
                          list->items.end());
    for (QVL_TimeLineGroup& g : t.groups)
        for (QVL_TimeLineTrack& track : g.tracks)
            DropEmptyClips(track.clips);
}

// A project of clips only: a missing source is asked for once per run of clips, its index file
// looked for beside the answer; the library and the timeline-files list are made from the clips.
void ReplaceClipSources(QVL_TimeLine& t, QWidget* owner)
{
    for (QVL_TimeLineGroup& g : t.groups) {
        for (QVL_TimeLineTrack& track : g.tracks) {
            QString lastMissing, replacement, replacementIndex;
            for (QVL_TimeLineClip& c : track.clips) {
                if (!c.src.isEmpty() && c.src == lastMissing) {
                    c.src = replacement;
                    if (!c.index.isEmpty() && !CanOpen(c.index))
                        c.index = replacementIndex;
                    continue;
                }
                if (c.src.isEmpty() || CanOpen(c.src))
                    continue;
                lastMissing = c.src;
                replacement = AskForSource(c.src, owner);
                c.src = replacement;
                replacementIndex.clear();
                if (!replacement.isEmpty() && !c.index.isEmpty() && !CanOpen(c.index)) {
                    // A moved source often has its index file beside it.
                    const QString beside = QFileInfo(replacement).dir().filePath(NameOf(c.index));
                    if (CanOpen(beside))
                        c.index = replacementIndex = beside;
                }
            }
        }
        for (QVL_TimeLineTrack& track : g.tracks) {
            for (QVL_TimeLineClip& c : track.clips)
                if (!c.index.isEmpty() && !CanOpen(c.index))
                    c.index.clear();
            DropEmptyClips(track.clips);
        }
    }
    if (!t.view)
        t.view.emplace();
    // One entry per clip, made to the clip count.
    QVL_MediaList files;
    for (const QVL_TimeLineGroup& g : t.groups)
        for (const QVL_TimeLineTrack& track : g.tracks)
            for (const QVL_TimeLineClip& c : track.clips)
                files.items.push_back({c.src, c.index});
    t.view->media_library = files;
    t.view->timeline_files = files;
}

// The first group's output folder: made on the user's word, else forgotten.
void CheckOutputFolder(QVL_TimeLine& t, QWidget* owner)
{
    if (t.groups.empty() || t.groups.front().output.isEmpty())
        return;
    QString& output = t.groups.front().output;
    const QString folder = CDialogSeparateInitialPath::FolderOf(output);
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return;
    const QString text = Lang("spl_wr_unable_to_find_folder_specified_in_project",
                              "Unable to find the folder specified in current project.") +
                         QStringLiteral("\r\n") + folder + QStringLiteral("\r\n") +
                         Lang("spl_wr_do_you_want_to_create_it", "Do you want to create it?");
    if (!AskYesNo(owner, text)) {
        output.clear();
    } else if (!QDir::isAbsolutePath(folder) || !CreateDirectoryTree(folder)) {
        // A drive letter of another system names no folder here: nothing is made relative to
        // the working folder.
        ShowMessage(owner, Lang("spl_err_cant_create_directory", "Unable to create directory") +
                               QStringLiteral("\r\n") + folder);
        output.clear();
    }
}

}  // namespace

bool CWorkspaceProjects::ValidateTimelinePaths(QVL_TimeLine& t, QWidget* owner)
{
    if (!owner)
        return false;
    if (t.view && t.view->media_library)
        ReplaceLibrarySources(t, owner);
    else
        ReplaceClipSources(t, owner);
    CheckOutputFolder(t, owner);
    return true;
}

HRESULT CWorkspaceProjects::ParseProjectFile(const QString& path, QVL_TimeLine& timeline, QWidget* owner, bool* textTimes)
{
    CXTLGroupParser reader;
    if (FAILED(reader.LoadFile(path)))
        return E_FAIL;  // the caller says it cannot be opened
    int count = 0;
    if (FAILED(reader.CountGroups(&count)) || count < 1) {
        ShowMessage(owner, Lang("spl_err_empty_project_file", "Project file is empty"));
        return E_FAIL;
    }
    QVL_GroupParseRecord record;
    if (FAILED(reader.ReadGroup(0, record))) {
        ShowMessage(owner, Lang("spl_err_read_project_file", "Project file read error"));
        return E_FAIL;
    }
    if (textTimes)
        *textTimes = reader.HasTextTimes();
    QVL_TimeLineGroup group;
    group.output = record.name;
    group.out_type = record.out_type;
    group.compatibility = record.compatibility;
    for (const QVL_GroupParseTrack& in : record.tracks) {
        QVL_TimeLineTrack track;
        track.video = in.video;
        track.audio = in.audio;
        track.text = in.text;
        track.accuracy = in.accuracy;
        track.flags = in.flags;
        for (const QVL_GroupParseClip& c : in.clips) {
            QVL_TimeLineClip clip;
            clip.start = c.start;
            clip.stop = c.stop;
            clip.src = c.src;
            clip.index = in.index;
            clip.flags = (c.flags & 0x1) ? QVL_CLIP_AUDIO_SILENCE : 0;
            track.clips.push_back(clip);
        }
        group.tracks.push_back(track);
    }
    timeline.Clear();
    timeline.groups.push_back(group);
    QVL_TimeLineView view;
    if (SUCCEEDED(reader.ReadView(view)))
        timeline.view = view;
    return S_OK;
}

bool CWorkspaceProjects::LoadProjectFile(const QString& path, bool askToSave, bool addToRecent)
{
    if (m_bApplying)
        return false;
    if (askToSave && !m_view.AskSaveProject())
        return false;
    QVL_TimeLine timeline;
    CXTLParser parser;
    HRESULT hr = parser.LoadXTLFile(path);
    if (hr == S_OK)
        hr = parser.ReadTimeline(timeline);
    else {
        bool textTimes = false;
        hr = ParseProjectFile(path, timeline, &m_view, &textTimes);  // the older single-timeline form
        // Times written in the older 10-ms unit: the display is about to show another format.
        if (SUCCEEDED(hr) && textTimes && m_view.GetSlider())
            m_editing.TaskDialogs()->WarnTimeFormatSwitch(2, m_view.GetSlider()->GetTimeMode(), 0);
    }
    if (FAILED(hr)) {
        const QString why = parser.GetLastError();
        ShowBox(Lang("spl_err_open_project_file", "Can't open project file") + QStringLiteral("\n") + path +
                (why.isEmpty() ? QString() : QStringLiteral("\n") + why));
        return false;
    }
    const bool fromBackup = IsInBackupFolder(path);
    Pending pending;
    pending.path = fromBackup ? QString() : QFileInfo(path).absoluteFilePath();
    pending.proposed = fromBackup ? BackupDisplayName(path) : QString();
    pending.modified = fromBackup;  // recovered work is unsaved work
    if (!ApplyTimeline(timeline, path, pending, Lang("spl_err_open_project_file", "Can't open project file")))
        return false;
    if (addToRecent && !fromBackup)
        theApp.AddToRecentFileList(path);
    return true;
}

bool CWorkspaceProjects::ApplyTimeline(QVL_TimeLine timeline, const QString& file, const Pending& pending, const QString& failure)
{
    ValidateTimelinePaths(timeline, &m_view);
    bool usable = !timeline.groups.empty();
    for (const QVL_TimeLineGroup& g : timeline.groups)
        if (g.tracks.empty() || g.tracks.front().clips.empty() || g.tracks.front().clips.front().src.isEmpty())
            usable = false;
    const QString source = ProjectSource(timeline);
    if (!usable || source.isEmpty()) {
        // The user asked for this file: why nothing happened is said, not only logged.
        ShowBox(failure + QStringLiteral("\n") + file + QStringLiteral("\n") +
                Lang("spl_err_project_no_media", "The project names no media file that can be opened."));
        return false;
    }
    m_Pending = timeline;
    m_PendingState = pending;
    m_bApplying = true;
    QString title = QFileInfo(pending.path.isEmpty() ? pending.proposed : pending.path).fileName();
    if (title.isEmpty())
        title = QFileInfo(NameOf(source)).fileName();
    // Its files go into the library and get their indexes; the timeline opens from them.
    const auto failed = [this] {
        m_bApplying = false;
        m_Pending.reset();
        emit projectApplied(false);
    };
    CLibraryOpen* open = m_editing.LibraryOpen();
    if (!open || !open->OpenTimelineInWorkspace(timeline, title, failed)) {
        m_bApplying = false;
        m_Pending.reset();
        ShowBox(failure + QStringLiteral("\n") + file);
        emit projectApplied(false);
        return false;
    }
    return true;
}

void CWorkspaceProjects::OnOpened(bool ok)
{
    const CProjectTabs* tabs = m_editing.ProjectTabs();
    const int item = tabs ? tabs->GetCurrentItem() : -1;
    if (!m_bApplying && tabs && tabs->LastOpenReopenedItem()) {
        // A tab's own timeline again: its project comes back with it.
        if (item != m_nLiveItem)
            SwitchItem(m_nLiveItem, item, false);
        return;
    }
    if (ok)
        m_nLiveItem = item;
    if (!m_bApplying) {
        // A media file opened by itself starts a project of its own.
        if (ok) {
            m_strProjectPath.clear();
            m_strProposedName.clear();
            m_bModified = false;
            for (UINT id : {ID_SAVE_PROJECT, ID_SAVE_PROJECT_AS, ID_SAVE_TASK_LIST, ID_SAVE_TASK_LIST_AS})
                m_view.EnableMenuItem(0, id, true);
        }
        return;
    }
    if (std::exchange(m_bRestoringStreams, false)) {
        // The project's own streams are in: the load ends here.
        FinishApply(ok);
        return;
    }
    if (ok) {
        ApplyView();
        if (RestoreProjectStreams())
            return;
    }
    FinishApply(ok);
}

bool CWorkspaceProjects::RestoreProjectStreams()
{
    const QVL_TimeLine& t = *m_Pending;
    if (t.groups.empty() || t.groups.front().tracks.empty())
        return false;
    const QVL_TimeLineTrack& saved = t.groups.front().tracks.front();
    CWorkspaceSaveCommands* commands = m_editing.SaveCommands();
    if (commands && (saved.accuracy == 0 || saved.accuracy == 1))
        commands->SetTrimAccuracyMode(saved.accuracy);
    // The file opened with its first streams; another choice re-opens it through its tab's
    // timeline file, as a choice made in the window does. A timeline opened through the library
    // plays its own track's streams already.
    CProjectTabs* tabs = m_editing.ProjectTabs();
    if (!tabs || !tabs->GetEditedTimelineFile().isEmpty() || (saved.video <= 1 && saved.audio <= 1 && saved.text <= 1))
        return false;
    QVL_TimeLine live = tabs->GetSliderTimeline();
    if (live.groups.empty() || live.groups.front().tracks.empty())
        return false;
    QVL_TimeLineTrack& track = live.groups.front().tracks.front();
    track.video = saved.video;
    track.audio = saved.audio;
    track.text = saved.text;
    track.video_list = saved.video_list;
    track.audio_list = saved.audio_list;
    track.text_list = saved.text_list;
    m_bRestoringStreams = tabs->ReopenCurrentItem(live);
    return m_bRestoringStreams;
}

void CWorkspaceProjects::FinishApply(bool ok)
{
    m_bApplying = false;
    for (UINT id : {ID_SAVE_PROJECT, ID_SAVE_PROJECT_AS, ID_SAVE_TASK_LIST, ID_SAVE_TASK_LIST_AS})
        m_view.EnableMenuItem(0, id, ok);
    if (ok) {
        m_strProjectPath = m_PendingState.path;
        m_strProposedName = m_PendingState.proposed;
        m_bModified = m_PendingState.modified;
        if (m_bModified)
            BackupProject();
    }
    m_Pending.reset();
    emit projectApplied(ok);
}

void CWorkspaceProjects::ApplyView()
{
    IQVLSliderCtrl* slider = m_view.GetSlider();
    if (!slider || !m_Pending)
        return;
    const QVL_TimeLine& t = *m_Pending;
    const int64_t length = slider->GetTimelineLength();
    CMarkerCommands* markers = m_editing.Markers();
    // Where each file starts on the opened timeline: a project's clips are in their files' times.
    std::map<QString, int64_t> offsets;
    if (const CProjectTabs* tabs = m_editing.ProjectTabs()) {
        const QVL_TimeLine live = tabs->GetSliderTimeline();
        int64_t at = 0;
        if (!live.groups.empty() && !live.groups.front().tracks.empty())
            for (const QVL_TimeLineClip& sourceClip : live.groups.front().tracks.front().clips) {
                offsets.emplace(sourceClip.src, at - sourceClip.start);
                at += std::max<int64_t>(sourceClip.stop - sourceClip.start, 0);
            }
    }
    ApplyProjectMarkers(*slider, t, [&](int32_t mode) {
        if (markers)
            markers->SetMarkersMode(mode);
        else
            slider->SetMarkerMode(mode);
    }, &offsets);
    if (markers)
        markers->CurrentStack().Clear();  // a new project starts a new history
    if (!t.groups.empty())
        m_view.SetOutputFileName(t.groups.front().output);
    if (t.view) {
        if (t.view->scale > 0 && length > 0) {
            tagSLIDERVIEWSTATE state;
            state.visibleStart = t.view->scroll;
            state.visibleEnd = double(t.view->scroll) + double(length) / t.view->scale;
            slider->SetViewState(state);
        }
        const int64_t at = std::clamp<int64_t>(t.view->slider_time, 0, length);
        slider->SetCursorTime(at);
        // As if the user put it there: the picture and the position field follow.
        static_cast<IQVLSliderEvents&>(m_editing).OnCursorMoved();
    }
    slider->Redraw();
}

void CWorkspaceProjects::ShowBox(const QString& text)
{
    ShowMessage(&m_view, text);
}
