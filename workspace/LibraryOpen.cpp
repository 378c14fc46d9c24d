/*
 * Takes a timeline from a project, a batch task or a handed copy to an open one on the slider, in
 * steps that m_eStage keeps apart. OpenTimelineInWorkspace has a worker analyse the files,
 * OnAnalysed makes library records of them and has missing indexes made, and ApplyProjectTimeline
 * builds the timeline and adds its tab. LoadPreviewProjectFile skips the library and goes straight
 * to Opening. Both roads end in OnOpened, or in Fail, which brings the stage back to Idle. An
 * answer that arrives in another stage than its own is dropped, so the stage has to be set before
 * the call that leads to the answer.
 */
#include "LibraryOpen.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <set>
#include <utility>

#include "app/AppGlobals.h"
#include "BatchManagerWindow.h"
#include "CommandTable.h"
#include "ViewControlSet.h"
#include "MarkerCommands.h"
#include "ProjectTabs.h"
#include "TimelineClips.h"
#include "ViewLibrary.h"
#include "FrameMenuItems.h"
#include "ViewOpenedFile.h"
#include "app/ViewControls.h"
#include "ViewSettings.h"
#include "ViewTools.h"
#include "WorkspaceEditing.h"
#include "WorkspaceOpening.h"
#include "batch/TaskListDialog.h"
#include "WorkspaceProjects.h"
#include "WorkspaceSaveCommands.h"
#include "app/FrameCommands.h"
#include "app/VantorelApp.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "media/IndexFiles.h"
#include "media/ProfileParser.h"
#include "platform/win/Menu.h"
#include "project/XTLParser.h"
#include "saving/SaveCommands.h"

namespace {

// Every clip's source, in order.
std::vector<QString> ClipSources(const QVL_TimeLine& timeline)
{
    // Empty sources and repeats are kept, one entry per clip: LoadPreviewProjectFile compares two
    // such lists to see whether a clip was renamed or dropped.
    std::vector<QString> sources;
    for (const QVL_TimeLineGroup& group : timeline.groups)
        for (const QVL_TimeLineTrack& track : group.tracks)
            for (const QVL_TimeLineClip& clip : track.clips)
                sources.push_back(clip.src);
    return sources;
}

// Every group starts with a clip of a named source, as a project must to be opened.
bool HasUsableFirstClips(const QVL_TimeLine& timeline)
{
    // The empty test is needed on its own, as all_of is true for a timeline without groups.
    return !timeline.groups.empty() && std::all_of(timeline.groups.begin(), timeline.groups.end(), [](const QVL_TimeLineGroup& g) {
        return !g.tracks.empty() && !g.tracks.front().clips.empty() && !g.tracks.front().clips.front().src.isEmpty();
    });
}

// Tries a real open for reading, so a file that exists but is locked or denied counts as not
// there. The handle closes on return.
bool CanOpen(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}

// Reads the first track of the first group only. A source named again is skipped, so clips of a,
// b, a give a, b, and a keeps the index of its first clip. Paths are compared exactly, case
// included.
std::vector<MediaFileEntry> ClipFiles(const QVL_TimeLine& timeline)
{
    std::vector<MediaFileEntry> files;
    if (timeline.groups.empty() || timeline.groups.front().tracks.empty())
        return files;
    for (const QVL_TimeLineClip& c : timeline.groups.front().tracks.front().clips) {
        if (c.src.isEmpty() ||
            std::any_of(files.begin(), files.end(), [&](const MediaFileEntry& e) { return e.m_strPath == c.src; }))
            continue;
        MediaFileEntry e;
        e.m_strPath = c.src;
        e.m_strIndexFile = c.index;
        files.push_back(e);
    }
    return files;
}

}  // namespace

std::vector<MediaFileEntry> TimelineLibraryFiles(const QVL_TimeLine& timeline)
{
    // A library list that is present but empty counts as none, and the clips name the files then.
    if (timeline.view && timeline.view->media_library && !timeline.view->media_library->items.empty())
        return GetProjectLibraryFiles(*timeline.view);
    return ClipFiles(timeline);
}

std::vector<CMediaTypeChecker> CLibraryOpen::LibraryAnalyses() const
{
    std::vector<CMediaTypeChecker> out;
    // Records without streams are left out, so a place in the result need not be the same place in
    // the library.
    for (const auto& item : m_library.GetLibraryItems())
        if (item && item->m_MediaInfo.GetTotalStreamCount() > 0)
            out.push_back(item->m_MediaInfo);
    return out;
}

AnalysedLibraryFile AnalyseLibraryFile(const MediaFileEntry& entry, bool indexMpeg, bool indexMpa)
{
    AnalysedLibraryFile out;
    out.entry = entry;
    // Starts as a failure, so an analysis that never sets its result is not taken for a good one.
    HRESULT hr = E_FAIL;
    auto analysis = std::make_shared<CMediaTypeChecker>(entry.m_strPath, 0, &hr, g_EngineProfile.Get(),
                                                        QString(), 0, 1);
    // Released here on the worker, before the analysis is handed to another thread, and also when
    // it failed.
    analysis->ReleaseGraph();
    // The analysis stays null, which is how AppendAnalysedFiles and the log in OnAnalysed know a
    // file that could not be read.
    if (FAILED(hr) || analysis->GetFileType() == MFT_NONE)
        return out;
    out.analysis = analysis;
    const bool audio = analysis->IsMPAFile();
    // Other media still get their record, but without an index file and with wantIndex false,
    // whatever their index mode says.
    if (!audio && !analysis->IsMPEGVideoFile())
        return out;
    const int32_t kind = audio ? INDEX_KIND_MPA : INDEX_KIND_MPEG2;
    if (!entry.m_strIndexFile.isEmpty()) {
        // An index the project names is kept whatever it holds now: indexing writes it there.
        out.indexFile = entry.m_strIndexFile;
    } else {
        QString found;
        const MPEG2Helper helper {QString(), QString()};
        // Finding an index is not enough: it must also prove to belong to this media file, else
        // indexFile stays empty.
        if (SUCCEEDED(helper.FindIndexFile(entry.m_strPath, found, kind)) && !found.isEmpty() &&
            IsIndexFileOfMedia(entry.m_strPath, found, audio ? 1 : 0))
            out.indexFile = found;
    }
    // For example, an MPA file in mode 2 with indexMpeg true and indexMpa false wants no index,
    // since only the option of its own kind counts.
    switch (entry.m_nIndexMode) {
    case 0: out.wantIndex = true; break;
    case 2: out.wantIndex = audio ? indexMpa : indexMpeg; break;
    default: out.wantIndex = false; break;
    }
    return out;
}

std::vector<int32_t> AppendAnalysedFiles(MediaLibraryList& library, const std::vector<AnalysedLibraryFile>& files)
{
    std::vector<int32_t> ids;
    for (const AnalysedLibraryFile& f : files) {
        // The library is searched anew for each file, so a path that comes twice in files gets one
        // record: the first is already in the list when the second is looked up.
        if (!f.analysis || FindLibraryItemByName(library, f.entry.m_strPath))
            continue;
        auto* item = new MediaLibraryItem;
        item->m_strPath = f.entry.m_strPath;
        item->m_MediaInfo = *f.analysis;
        // The index file and both flags go together: an index that was found but is not wanted is
        // not put on the record.
        item->SetIndexFile(f.wantIndex ? f.indexFile : QString());
        item->m_bIndexWanted = f.wantIndex ? 1 : 0;
        item->m_bUseIndexFile = f.wantIndex ? 1 : 0;
        item->m_llFileSize = QFileInfo(f.entry.m_strPath).size();
        // The id is chosen against the library as it stands, so the record must join the list
        // before the next one's id is chosen.
        item->m_nId = GetFreeLibraryItemId(library);
        library.push_back(item);
        ids.push_back(item->m_nId);
    }
    return ids;
}

bool BuildProjectTimeline(const QVL_TimeLine& timeline, const MediaLibraryList& library, QVL_TimeLine& edited,
                          QString* missing)
{
    // Starting from a copy keeps what the groups hold besides their first track, such as the
    // output name. On a false return edited is only partly built and not for use.
    edited = timeline;
    edited.view.reset();
    if (edited.groups.empty())
        edited.groups.resize(1);
    std::vector<QVL_MediaListItem> files;
    const QVL_TimeLineView* view = timeline.view ? &*timeline.view : nullptr;
    if (view && view->timeline_files && !view->timeline_files->items.empty())
        files = view->timeline_files->items;
    else
        for (const MediaFileEntry& e : ClipFiles(timeline))
            files.push_back({e.m_strPath, e.m_strIndexFile});
    if (!view || view->markers.empty()) {
        // A list made from the clips names a file once per clip: the markers come from the
        // clips, on each file once.
        std::set<QString> seen;
        // The first mention stays with its index. With markers of its own a project skips this
        // step: a list a, b, a then opens as three whole files, so that the markers' times still
        // fit.
        std::erase_if(files, [&](const QVL_MediaListItem& f) { return !seen.insert(f.src).second; });
    }
    std::vector<QVL_TimeLineClip> clips;
    for (const QVL_MediaListItem& f : files) {
        const MediaLibraryItem* item = FindLibraryItemByName(library, f.src);
        // A length of 0 or less is refused too, as the clip would have no end to play to.
        if (!item || item->m_MediaInfo.GetDuration() <= 0) {
            if (missing)
                *missing = f.src;
            return false;
        }
        QVL_TimeLineClip c;
        c.src = f.src;
        // The clip spans the whole file, whatever part the project's own clip used. A 60 s file
        // cut to 10 s in the project comes in with its 60 s.
        c.start = 0;
        c.stop = item->m_MediaInfo.GetDuration();
        // The project's index while it is there; one the library made since otherwise.
        if (CanOpen(f.index))
            c.index = f.index;
        else if (item->m_bUseIndexFile && CanOpen(item->GetIndexFile()))
            c.index = item->GetIndexFile();
        clips.push_back(c);
    }
    // An empty missing tells the caller that there was no file at all, rather than one that could
    // not be found; ApplyProjectTimeline picks its message by it.
    if (clips.empty()) {
        if (missing)
            missing->clear();
        return false;
    }
    // Each group gets the same clips in its first track, a group without tracks getting one for
    // them. Further tracks stay as they were copied.
    for (QVL_TimeLineGroup& g : edited.groups) {
        if (g.tracks.empty())
            g.tracks.resize(1);
        g.tracks.front().clips = clips;
    }
    return true;
}

// Adds up the clip lengths, so the markers are on the joined timeline and not on the sources'
// times. Clips of 5 s and 3 s give markers at 0, 5 and 8 s.
QVL_TimeLineView PreviewProjectMarkers(const QVL_TimeLineTrack& track)
{
    QVL_TimeLineView view;
    view.markers.push_back({0, QVL_MARKER_SELECT_INTERVAL, QVL_POSITION_BEGIN});
    int64_t at = 0;
    for (const QVL_TimeLineClip& c : track.clips) {
        // A clip without length would put a second marker on the same spot.
        if (c.stop <= c.start)
            continue;
        at += c.stop - c.start;
        view.markers.push_back({at, QVL_MARKER_SELECT_INTERVAL, QVL_POSITION_NONE});
    }
    // Only the marker at 0 is there, so nothing plays: an empty view is returned rather than a
    // lone marker.
    if (view.markers.size() < 2)
        return {};
    // The last boundary closes the timeline and no interval follows it, so it loses the select
    // flag and becomes the end.
    view.markers.back().flags = 0;
    view.markers.back().position = QVL_POSITION_END;
    return view;
}

CLibraryOpen::CLibraryOpen(CViewLibrary& library, CWnd& owner, const CViewControlSet& controls, CViewOpenedFile& openedFile,
                           const CFrameMenuItems& menuItems, CViewOptions& settings, CViewTools& tools,
                           CBatchManagerWindow& batchWindow, const Siblings& editing, CProjectTabs& tabs)
    : m_library(library), m_owner(owner), m_controlSet(controls), m_openedFile(openedFile), m_menuItems(menuItems),
      m_settings(settings), m_tools(tools), m_batchWindow(batchWindow), m_siblings(editing), m_tabs(tabs)
{
    // The signal is heard for this object's whole life; OnOpened ignores it unless an open of this
    // object is in its last stage.
    connect(&m_siblings.opening, &CWorkspaceOpening::opened, this, &CLibraryOpen::OnOpened);
}

CLibraryOpen::~CLibraryOpen() = default;

void CLibraryOpen::BindCommands(CCommandTable& table)
{
    table.Bind(this, IDC_START_PREVIEW_BUTTON, [this] { OpenCopyInAnotherInstance(); });
}

void CLibraryOpen::ShowBox(const QString& text)
{
    ShowOkBox(&m_owner, text, QString::fromUtf16(kProductFullName));
}

bool CLibraryOpen::OpenTimelineInWorkspace(const QVL_TimeLine& timeline, const QString& title, std::function<void()> failed,
                                           bool besideOpenWork)
{
    // All refusals come before any member is set, so a false from here leaves a running open
    // untouched. The failed callback is not called for them.
    if (IsBusy() || m_siblings.opening.IsOpening() || m_siblings.engineRunning() || timeline.groups.empty() ||
        timeline.groups.front().tracks.empty())
        return false;
    const std::vector<MediaFileEntry> files = TimelineLibraryFiles(timeline);
    if (files.empty())
        return false;
    m_eKind = Kind::Project;
    m_Timeline = timeline;
    m_strTitle = title;
    m_fnFailed = std::move(failed);
    m_bBesideOpenWork = besideOpenWork;
    return StartAnalysis(files);
}

bool CLibraryOpen::LoadPreviewProjectFile(const QString& path)
{
    if (IsBusy() || m_siblings.opening.IsOpening() || m_siblings.engineRunning())
        return false;
    QVL_TimeLine timeline;
    CXTLParser parser;
    HRESULT hr = parser.LoadXTLFile(path);
    if (SUCCEEDED(hr))
        hr = parser.ReadTimeline(timeline);
    const QString cannotOpen = Lang("spl_err_open_project_file", "Can't open project file") + QLatin1Char('\n') + path;
    if (FAILED(hr)) {
        ShowBox(cannotOpen + (parser.GetLastError().isEmpty() ? QString() : QLatin1Char('\n') + parser.GetLastError()));
        return false;
    }
    // Its media named by path may be gone or moved: the user finds them or they are dropped,
    // before anything of the open work goes.
    const std::vector<QString> named = ClipSources(timeline);
    // Changes the timeline in place, which is why the sources were listed before it.
    CWorkspaceProjects::ValidateTimelinePaths(timeline, &m_owner);
    if (!HasUsableFirstClips(timeline)) {
        ShowBox(cannotOpen + QLatin1Char('\n') +
                Lang("spl_err_project_no_media", "The project names no media file that can be opened."));
        return false;
    }
    // A copy of another instance's work: its clips as they stand, nothing of its view. It is
    // shown for viewing, played as its own "timelines" file: no tab and no library file are
    // made of it; the tabs and the library before it go (their changes were asked about).
    timeline.view.reset();
    // HasUsableFirstClips has made sure of a first group, so this only ever drops further ones.
    timeline.groups.resize(1);
    // Mended sources play from a mended copy: the handed file stays as it was.
    QString played = path;
    std::unique_ptr<QTemporaryFile> mended;
    if (ClipSources(timeline) != named) {
        // Written before the open work is closed: if it fails, the workspace is still as it was.
        mended = WriteMendedCopy(timeline);
        if (!mended)
            return false;
        played = mended->fileName();
    }
    m_siblings.opening.CloseMediaFile();
    m_tabs.ResetTimelineItems();
    // The assignment deletes the previous mended copy from the disk, so it follows the close of
    // the media that may have been playing it.
    m_pMendedCopy = std::move(mended);
    m_eKind = Kind::Preview;
    m_Timeline = timeline;
    m_strTitle = QFileInfo(path).fileName();
    m_fnFailed = nullptr;
    m_bBesideOpenWork = false;
    m_eStage = Stage::Opening;
    if (!m_siblings.opening.OpenMediaFile(played)) {
        // No callback is set for a preview, so this only frees the stage and the timeline. The
        // earlier work is already closed by now.
        Fail();
        return false;
    }
    m_tabs.OpenWithoutItem();
    return true;
}

std::unique_ptr<QTemporaryFile> CLibraryOpen::WriteMendedCopy(const QVL_TimeLine& timeline)
{
    auto file = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("vantorel-view-XXXXXX.pp")));
    if (!file->open()) {
        ShowBox(CannotCreateFileMessage(file->fileName()));
        return nullptr;
    }
    // Only the name is needed from here, as the writer opens the file by itself. The file lives as
    // long as the returned object, and the error return below removes it.
    file->close();
    QVL_TimeLines doc;
    doc.timelines.push_back(timeline);
    CXTLParser writer;
    if (FAILED(writer.WriteXTL(file->fileName(), doc, nullptr, true))) {
        ShowBox(CannotCreateFileMessage(file->fileName()));
        return nullptr;
    }
    return file;
}

bool CLibraryOpen::StartAnalysis(const std::vector<MediaFileEntry>& files)
{
    // A project replaces the workspace: the tabs and the library go first (their changes were
    // asked about). A task opened for editing joins them.
    if (!m_bBesideOpenWork) {
        m_siblings.opening.CloseMediaFile();
        m_tabs.ResetProjectTabs();
    }
    m_eStage = Stage::Analysing;
    const ViewSettings& o = m_settings.Get();
    // The options are read here on the UI thread and copied with the file list, so the worker
    // touches no member of this object.
    m_worker.PostFor(
        this,
        [files, mpeg = o.IndexMPEG != 0, mpa = o.IndexMPA != 0](const std::atomic<bool>& cancel) {
            std::vector<AnalysedLibraryFile> out;
            for (const MediaFileEntry& e : files) {
                // Looked at between files only: an analysis under way runs to its end, and the
                // files not reached are missing from the result.
                if (cancel)
                    break;
                out.push_back(AnalyseLibraryFile(e, mpeg, mpa));
            }
            return out;
        },
        [this](std::vector<AnalysedLibraryFile> analysed) { OnAnalysed(std::move(analysed)); });
    return true;
}

void CLibraryOpen::OnAnalysed(std::vector<AnalysedLibraryFile> files)
{
    if (m_eStage != Stage::Analysing || !m_Timeline)
        return;
    for (const AnalysedLibraryFile& f : files)
        if (!f.analysis)
            g_Logger.Write(u"\tOpenTimelineInWorkspace: can't analyse ").Write(f.entry.m_strPath).Write(u"\r\n");
    AppendAnalysedFiles(m_library.GetLibraryItems(), files);
    m_library.RebuildLibraryGrid();
    std::vector<int> needed;
    if (CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid())
        grid->GetRequiredIndexationItems(needed);
    // Set before the library is asked to index, as ApplyProjectTimeline refuses in any other
    // stage.
    m_eStage = Stage::Indexing;
    LibraryWaitPayload payload;
    payload.timeline = *m_Timeline;
    // With nothing to index, or when indexing did not start, the open goes on at once. A clip
    // whose index cannot be opened is then built without one.
    if (needed.empty() || !m_library.IndexMediaLibraryItems(needed, 2, std::move(payload)))
        ApplyProjectTimeline(*m_Timeline);
}

bool CLibraryOpen::ApplyProjectTimeline(const QVL_TimeLine& timeline)
{
    if (m_eStage != Stage::Indexing)
        return false;
    QVL_TimeLine edited;
    QString missing;
    if (!BuildProjectTimeline(timeline, m_library.GetLibraryItems(), edited, &missing)) {
        ShowBox(missing.isEmpty() ? Lang("spl_err_project_no_media", "The project names no media file that can be opened.")
                                  : MissingClipFileMessage(missing));
        // The timeline passed in may be m_Timeline itself, which Fail empties, so it must not be
        // read after this.
        Fail();
        return false;
    }
    m_eStage = Stage::Opening;
    // A tab alone is not enough: without an open under way no opened() would come to end the
    // stage, and IsBusy would stay true.
    if (m_tabs.AddTimelineItem(edited, m_strTitle) < 0 || !m_siblings.opening.IsOpening()) {
        Fail();
        return false;
    }
    return true;
}

void CLibraryOpen::OnOpened(bool ok)
{
    if (m_eStage != Stage::Opening)
        return;
    // The stage, the timeline and the callback are all given up first, so this object is free for
    // another open whichever way the rest returns. The callback is dropped uncalled, even when ok
    // is false.
    m_eStage = Stage::Idle;
    const std::optional<QVL_TimeLine> timeline = std::exchange(m_Timeline, std::nullopt);
    m_fnFailed = nullptr;
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!ok || !timeline || !slider || timeline->groups.empty() || timeline->groups.front().tracks.empty())
        return;
    const QVL_TimeLineGroup& group = timeline->groups.front();
    const QVL_TimeLineTrack& track = group.tracks.front();
    // A project loaded is no queued task: Update Task has nothing to replace. A task opened
    // for editing keeps its row selected, as its update question needs it.
    if (m_eKind == Kind::Project && !m_bBesideOpenWork)
        if (CTaskListDialog* batch = m_batchWindow.GetBatchManager())
            batch->SelectTask(-1);
    if (m_eKind == Kind::Preview) {
        // The timeline shows the copy's clips, as for a tab played through its own file.
        QVL_TimeLines clips;
        clips.timelines.emplace_back().groups.push_back(group);
        slider->SetTimelineXml(WriteTimelinesText(clips), TRUE);
        slider->SetMarkers(PreviewProjectMarkers(track));
        slider->Redraw();
        // The markers may not exist yet. The selected pair is read again from the markers just
        // set, and the stack is emptied of entries made for earlier ones.
        if (CMarkerCommands* markers = m_siblings.markers.get()) {
            markers->ReadSelectedPair();
            markers->CurrentStack().Clear();
        }
        m_openedFile.SetOutputFileName(group.output);
        // The reader gives every clip the track's accuracy: only 0, a key-frame cut, is no
        // frame-accurate one.
        const int32_t accuracy = track.accuracy != -2 ? track.accuracy : track.clips.empty() ? -2 : track.clips.front().accuracy;
        // An accuracy of -2 on the track hands the choice to its first clip: -2 with a first clip
        // of 0 passes false, while -2 without clips passes true.
        m_siblings.opening.ShowPreviewProject(accuracy != 0, track.clips.empty() ? QString() : track.clips.front().src);
    }
    // A timeline cut on the source's sample times says so in the Control menu.
    if (!track.clips.empty() && (track.clips.front().flags & 0x2))
        m_menuItems.Check(ID_OBEY_SAMPLE_TIMES, true);
}

void CLibraryOpen::Fail()
{
    m_eStage = Stage::Idle;
    m_Timeline.reset();
    // The callback is taken out before it runs, so it runs once at most, and it may start another
    // open since the stage is Idle by then.
    if (std::function<void()> failed = std::exchange(m_fnFailed, nullptr))
        failed();
}

bool CLibraryOpen::OpenCopyInAnotherInstance()
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    CWorkspaceSaveCommands* commands = m_siblings.saveCommands.get();
    if (!m_siblings.opening.IsFileLoaded() || !slider || !commands)
        return false;
    QVL_TimeLines doc;
    doc.timelines.push_back(engine::MakeBatchTask(commands->KeptSource(), *slider, m_openedFile.GetOutputFileName()));
    // A name of its own in the temporary folder: the other instance reads it after this one
    // may have gone, so it stays.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("vantorel-copy-XXXXXX.pp")));
    file.setAutoRemove(false);
    if (!file.open()) {
        ShowBox(CannotCreateFileMessage(file.fileName()));
        return false;
    }
    // Made absolute because the other instance need not share this one's current folder.
    const QString path = QFileInfo(file.fileName()).absoluteFilePath();
    file.close();
    CXTLParser writer;
    if (FAILED(writer.WriteXTL(path, doc, nullptr, true))) {
        // Automatic removal is off, so a half-written copy has to be deleted by hand.
        QFile::remove(path);
        ShowBox(CannotCreateFileMessage(path));
        return false;
    }
    // Kept before the start is tried: the path names a fully written copy even when the other
    // instance does not come up.
    m_strLastCopy = path;
    return m_tools.OpenFileInAnotherInstance(path);
}
