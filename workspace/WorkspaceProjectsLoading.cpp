// Loading projects: the file read (and its older single-timeline form), its missing sources
// and output folder asked about, the media opened through the library, then the project's
// markers, view and streams put back.
#include "WorkspaceProjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <utility>

#include "LibraryOpen.h"
#include "MarkerCommands.h"
#include "ProjectTabs.h"
#include "StreamChange.h"
#include "ViewControlSet.h"
#include "SaveAnswers.h"
#include "ViewTaskDialogs.h"
#include "ViewClosing.h"
#include "ViewOpenedFile.h"
#include "WorkspaceStreamChoice.h"
#include "app/FileFilterText.h"
#include "app/VantorelApp.h"
#include "app/ViewControls.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "controls/MessageBoxes.h"
#include "core/FileHelpers.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "project/ProjectBackups.h"
#include "project/XTLGroupParser.h"
#include "project/XTLParser.h"

namespace {


// Projects written on Windows name files with backslashes and drive letters.
QString NameOf(const QString& path)
{
    return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

// What is known of the files a project names: looked at off the UI thread before the load went
// on, else looked at now without waiting on a pipe (a path the user has just chosen).
class CSourceChecks {
public:
    explicit CSourceChecks(const ProbedFiles* probed) : m_pProbed(probed) {}
    FileProbe Probe(const QString& path) const
    {
        if (m_pProbed)
            if (auto it = m_pProbed->find(path); it != m_pProbed->end())
                return it->second;
        return ProbeReadableFile(path);
    }
    // A source counts as there when it is a regular file that can be read; an empty path never is.
    bool CanOpen(const QString& path) const { return Probe(path) == FileProbe::Readable; }

private:
    const ProbedFiles* m_pProbed;
};

// Why a source is refused, when it is there but cannot be used; empty for a missing one.
QString RefusalOf(FileProbe probe)
{
    switch (probe) {
    case FileProbe::NotRegular:
        return Lang("spl_wr_src_not_regular_file", "It is not a regular file (a pipe, a device or a folder) and is not read.");
    case FileProbe::NoAnswer:
        return Lang("spl_wr_src_no_answer", "Its folder does not answer (a network folder that cannot be reached?).");
    case FileProbe::Unreadable:
        return Lang("spl_wr_src_unreadable", "It cannot be read.");
    default:
        return QString();
    }
}

bool AskYesNo(QWidget* owner, const QString& text)
{
    CDlgYesNo box(qobject_cast<CWnd*>(owner));
    box.m_strMessageText = text;
    box.m_strCaption = kCaptionShort;
    return box.DoModal() == IDYES;
}

void ShowMessage(QWidget* owner, const QString& text)
{
    ShowOkBox(qobject_cast<CWnd*>(owner), text, kCaptionShort);
}

// Asks the user for a missing or refused source; the chosen path, or empty. A chosen file that
// cannot be read either is refused with the reason.
QString AskForSource(const QString& missing, QWidget* owner, const CSourceChecks& checks)
{
    const QString refusal = RefusalOf(checks.Probe(missing));
    const QString text = Lang("spl_wr_no_src_file", "Unable to find source media file") + QStringLiteral(":\r\n") +
                         NameOf(missing) + QStringLiteral("\r\n") + (refusal.isEmpty() ? QString() : refusal + QStringLiteral("\r\n")) +
                         QStringLiteral("\r\n") + Lang("spl_question_choose_manually", "Would you like to choose it manually?");
    if (!AskYesNo(owner, text))
        return QString();
    const QString ext = QFileInfo(NameOf(missing)).suffix();
    QString filter = QStringLiteral("Media files (*.%1)|*.%1|All files (*.*)|*.*||").arg(ext);
    LocalizeFileFilter(filter);
    CDialogSeparateInitialPath dialog(g_SettingsStore, true, ext, NameOf(missing), filter, owner, DLG_OPENSOURCE_KEY);
    if (dialog.DoModal() != SHELL_IDOK)
        return QString();
    const QString chosen = dialog.GetPathName();
    if (const FileProbe probe = ProbeReadableFile(chosen); probe != FileProbe::Readable && !chosen.isEmpty()) {
        const QString why = RefusalOf(probe);
        ShowMessage(owner, Lang("spl_err_open_source_file", "Unable to open source media file") + QStringLiteral(":\r\n") +
                               chosen + (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why));
        return QString();
    }
    return chosen;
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

void DropEmptyClips(std::vector<QVL_TimeLineClip>& clips)
{
    clips.erase(std::remove_if(clips.begin(), clips.end(), [](const QVL_TimeLineClip& c) { return c.src.isEmpty(); }),
                clips.end());
}

// A project with a library: each missing file is asked for once, the answer goes to the
// library, the timeline-files list and the clips; what the user left unanswered goes.
void ReplaceLibrarySources(QVL_TimeLine& t, QWidget* owner, const CSourceChecks& checks)
{
    std::map<QString, QString> replacements;
    auto answerFor = [&](const QString& src) -> QString {
        auto it = replacements.find(src);
        if (it == replacements.end())
            it = replacements.emplace(src, AskForSource(src, owner, checks)).first;
        return it->second;
    };
    QVL_MediaList& library = *t.view->media_library;
    for (QVL_MediaListItem& item : library.items)
        if (!checks.CanOpen(item.src))
            item.src = answerFor(item.src);
    for (QVL_TimeLineGroup& g : t.groups)
        for (QVL_TimeLineTrack& track : g.tracks)
            for (QVL_TimeLineClip& c : track.clips)
                if (!replacements.count(c.src) && !checks.CanOpen(c.src))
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
void ReplaceClipSources(QVL_TimeLine& t, QWidget* owner, const CSourceChecks& checks)
{
    for (QVL_TimeLineGroup& g : t.groups) {
        for (QVL_TimeLineTrack& track : g.tracks) {
            QString lastMissing, replacement, replacementIndex;
            for (QVL_TimeLineClip& c : track.clips) {
                if (!c.src.isEmpty() && c.src == lastMissing) {
                    c.src = replacement;
                    if (!c.index.isEmpty() && !checks.CanOpen(c.index))
                        c.index = replacementIndex;
                    continue;
                }
                if (c.src.isEmpty() || checks.CanOpen(c.src))
                    continue;
                lastMissing = c.src;
                replacement = AskForSource(c.src, owner, checks);
                c.src = replacement;
                replacementIndex.clear();
                if (!replacement.isEmpty() && !c.index.isEmpty() && !checks.CanOpen(c.index)) {
                    // A moved source often has its index file beside it.
                    const QString beside = QFileInfo(replacement).dir().filePath(NameOf(c.index));
                    if (checks.CanOpen(beside))
                        c.index = replacementIndex = beside;
                }
            }
        }
        for (QVL_TimeLineTrack& track : g.tracks) {
            for (QVL_TimeLineClip& c : track.clips)
                if (!c.index.isEmpty() && !checks.CanOpen(c.index))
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

bool CWorkspaceProjects::ValidateTimelinePaths(QVL_TimeLine& t, QWidget* owner, const ProbedFiles* probed)
{
    if (!owner)
        return false;
    const CSourceChecks checks(probed);
    if (t.view && t.view->media_library)
        ReplaceLibrarySources(t, owner, checks);
    else
        ReplaceClipSources(t, owner, checks);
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
    // One conversion for every reader of this form: clips in the position form stay positions.
    QVL_TimeLineGroup group;
    GroupFromParseRecord(group, record);
    timeline.Clear();
    timeline.groups.push_back(std::move(group));
    QVL_TimeLineView view;
    if (SUCCEEDED(reader.ReadView(view)))
        timeline.view = view;
    return S_OK;
}

bool CWorkspaceProjects::LoadProjectFile(const QString& path, bool askToSave, bool addToRecent)
{
    if (m_bApplying || m_SourceCheck)
        return false;
    // A pipe or a device named as the project would hold the reader for good.
    if (ProbeReadableFile(path) == FileProbe::NotRegular) {
        ShowBox(Lang("spl_err_open_project_file", "Can't open project file") + QStringLiteral("\n") + path + QStringLiteral("\n") +
                RefusalOf(FileProbe::NotRegular));
        return false;
    }
    // A Don't Save drops the open tabs' changes and backups only once the project replaces them:
    // a file that does not load keeps them.
    // A recovered backup opens in a tab of its own beside the open work: it replaces nothing,
    // so nothing is asked.
    const bool fromBackup = IsInBackupFolder(path);
    SourceCheck check;
    if (askToSave && !fromBackup && !AskSaveProject(check.answers))
        return false;
    QVL_TimeLine& timeline = check.timeline;
    CXTLParser parser;
    HRESULT hr = parser.LoadXTLFile(path);
    if (hr == S_OK)
        hr = parser.ReadTimeline(timeline);
    else {
        bool textTimes = false;
        hr = ParseProjectFile(path, timeline, &m_owner, &textTimes);  // the older single-timeline form
        // Times written in the older 10-ms unit: the display is about to show another format.
        if (SUCCEEDED(hr) && textTimes && m_controlSet.Slider())
            m_siblings.taskDialogs.get()->WarnTimeFormatSwitch(2, m_controlSet.Slider()->GetTimeMode(), 0);
    }
    if (FAILED(hr)) {
        const QString why = parser.GetLastError();
        ShowBox(Lang("spl_err_open_project_file", "Can't open project file") + QStringLiteral("\n") + path +
                (why.isEmpty() ? QString() : QStringLiteral("\n") + why));
        return false;
    }
    check.file = path;
    check.pending.path = fromBackup ? QString() : QFileInfo(path).absoluteFilePath();
    check.pending.proposed = fromBackup ? BackupDisplayName(path) : QString();
    check.pending.modified = fromBackup;  // recovered work is unsaved work
    check.pending.recoveredFrom = fromBackup ? QFileInfo(path).absoluteFilePath() : QString();
    check.addToRecent = addToRecent && !fromBackup;
    check.besideOpenWork = fromBackup;
    StartSourceChecks(std::move(check));
    return true;
}

void CWorkspaceProjects::StartSourceChecks(SourceCheck check)
{
    // Every file the project names, looked at on the worker: a pipe, or a folder of a network
    // that does not answer, never holds the window.
    const QVL_TimeLine& t = check.timeline;
    QStringList paths;
    const auto add = [&paths](const QString& p) {
        if (!p.isEmpty() && !paths.contains(p))
            paths << p;
    };
    if (t.view)
        for (const std::optional<QVL_MediaList>* list : {&t.view->media_library, &t.view->timeline_files})
            if (*list)
                for (const QVL_MediaListItem& item : (*list)->items)
                    add(item.src);
    for (const QVL_TimeLineGroup& g : t.groups)
        for (const QVL_TimeLineTrack& track : g.tracks)
            for (const QVL_TimeLineClip& c : track.clips) {
                add(c.src);
                add(c.index);
            }
    check.paths = paths;
    check.results = std::make_shared<SourceCheck::Results>();
    m_SourceCheck = std::move(check);
    m_SourceCheckWait.start(kSourceCheckWaitMs);
    m_SourceChecker.PostFor(
        this,
        [paths, results = m_SourceCheck->results](const std::atomic<bool>& cancel) {
            for (const QString& p : paths) {
                if (cancel)
                    break;
                const FileProbe probe = ProbeReadableFile(p);
                std::lock_guard<std::mutex> lock(results->mutex);
                results->found[p] = probe;
            }
            return true;
        },
        [this](bool) { FinishSourceChecks(); });
}

void CWorkspaceProjects::FinishSourceChecks()
{
    m_SourceCheckWait.stop();
    if (!m_SourceCheck)
        return;
    // Given up on: a look still under way is no longer wanted (it ends when its file answers).
    m_SourceChecker.Cancel();
    SourceCheck check = std::move(*m_SourceCheck);
    m_SourceCheck.reset();
    ProbedFiles probed;
    {
        std::lock_guard<std::mutex> lock(check.results->mutex);
        probed = check.results->found;
    }
    for (const QString& p : check.paths)
        probed.emplace(p, FileProbe::NoAnswer);  // kept where the worker answered
    if (!ApplyTimeline(std::move(check.timeline), check.file, check.pending,
                       Lang("spl_err_open_project_file", "Can't open project file"), check.besideOpenWork, &probed))
        return;
    check.answers.Commit();
    if (check.addToRecent)
        theApp.AddToRecentFileList(check.file);
}

bool CWorkspaceProjects::ApplyTimeline(QVL_TimeLine timeline, const QString& file, const Pending& pending, const QString& failure,
                                       bool besideOpenWork, const ProbedFiles* probed)
{
    ValidateTimelinePaths(timeline, &m_owner, probed);
    bool usable = !timeline.groups.empty();
    for (const QVL_TimeLineGroup& g : timeline.groups)
        if (g.tracks.empty() || g.tracks.front().clips.empty() || g.tracks.front().clips.front().src.isEmpty())
            usable = false;
    const QString source = ProjectSource(timeline);
    if (!usable || source.isEmpty()) {
        // The user asked for this file: why nothing happened is said, not only logged.
        ShowBox(failure + QStringLiteral("\n") + file + QStringLiteral("\n") +
                Lang("spl_err_project_no_media", "The project names no media file that can be opened."));
        emit projectApplied(false);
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
    CLibraryOpen* open = m_siblings.libraryOpen.get();
    if (!open || !open->OpenTimelineInWorkspace(timeline, title, failed, besideOpenWork)) {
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
    if (!m_bApplying) {
        // A tab's own timeline again, or a media file opened by itself into a tab of its own
        // (a fresh project): the commands act on it. A tab changed while it was away (its
        // files deleted) gets the backup of what it holds now.
        EnableProjectCommands();
        if (ok)
            BackupProject();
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
    CWorkspaceStreamChoice* streams = m_siblings.streamChoice.get();
    if (streams && (saved.accuracy == 0 || saved.accuracy == 1))
        streams->SetTrimAccuracyMode(saved.accuracy);
    // The file opened with its first streams; another choice re-opens it through its tab's
    // timeline file, as a choice made in the window does. A timeline opened through the library
    // plays its own track's streams already.
    if (!m_tabs.GetEditedTimelineFile().isEmpty() || (saved.video <= 1 && saved.audio <= 1 && saved.text <= 1))
        return false;
    QVL_TimeLine live = m_tabs.GetSliderTimeline();
    if (live.groups.empty() || live.groups.front().tracks.empty())
        return false;
    QVL_TimeLineTrack& track = live.groups.front().tracks.front();
    track.video = saved.video;
    track.audio = saved.audio;
    track.text = saved.text;
    track.video_list = saved.video_list;
    track.audio_list = saved.audio_list;
    track.text_list = saved.text_list;
    m_bRestoringStreams = m_tabs.ReopenCurrentItem(live);
    return m_bRestoringStreams;
}

void CWorkspaceProjects::FinishApply(bool ok)
{
    m_bApplying = false;
    // The project's kept and preview streams, once its file is open: the stream window shows
    // what a save of the project takes.
    CWorkspaceStreamChoice* streams = m_siblings.streamChoice.get();
    if (ok && streams && m_Pending)
        streams->CarryStreamChoice(ProjectStreamChoice(*m_Pending));
    if (OpenProject* live = ok ? Live() : nullptr) {
        live->path = m_PendingState.path;
        live->proposed = m_PendingState.proposed;
        live->modified = m_PendingState.modified;
        live->recoveredFrom = m_PendingState.recoveredFrom;
        if (live->modified)
            BackupProject();
    }
    EnableProjectCommands();
    m_Pending.reset();
    emit projectApplied(ok);
}

void CWorkspaceProjects::ApplyView()
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!slider || !m_Pending)
        return;
    const QVL_TimeLine& t = *m_Pending;
    const int64_t length = slider->GetTimelineLength();
    CMarkerCommands* markers = m_siblings.markers.get();
    // Where each file lies on the opened timeline: a project's clips are in their files' times.
    std::map<QString, ProjectFileSpan> files;
    {
        const QVL_TimeLine live = m_tabs.GetSliderTimeline();
        int64_t at = 0;
        if (!live.groups.empty() && !live.groups.front().tracks.empty())
            for (const QVL_TimeLineClip& sourceClip : live.groups.front().tracks.front().clips) {
                const int64_t span = std::max<int64_t>(sourceClip.stop - sourceClip.start, 0);
                files.emplace(sourceClip.src, ProjectFileSpan {at - sourceClip.start, at, at + span});
                at += span;
            }
    }
    ApplyProjectMarkers(*slider, t, [&](int32_t mode) {
        if (markers)
            markers->SetMarkersMode(mode);
        else
            slider->SetMarkerMode(mode);
    }, &files);
    if (markers)
        markers->CurrentStack().Clear();  // a new project starts a new history
    if (!t.groups.empty())
        m_openedFile.SetOutputFileName(t.groups.front().output);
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
        m_siblings.cursorMoved();
        // The timeline's layers as the project had them, switched as their buttons do.
        const auto layer = [this](bool shown, int32_t wanted, UINT turnOn, UINT turnOff) {
            if (shown != (wanted != 0))
                m_owner.SendMessage(WM_COMMAND, MAKEWPARAM(wanted ? turnOn : turnOff, 0), 0);
        };
        layer(slider->GetThumbnailsShown() != FALSE, t.view->thumbnails, IDC_THUMBNAILS_OFF_BUTTON, IDC_THUMBNAILS_ON_BUTTON);
        layer(slider->GetWaveformShown() != FALSE, t.view->audio_waveform, IDC_AUDIO_CURVE_OFF_BUTTON, IDC_AUDIO_CURVE_ON_BUTTON);
    }
    slider->Redraw();
}

void CWorkspaceProjects::ShowBox(const QString& text)
{
    ShowMessage(&m_owner, text);
}
