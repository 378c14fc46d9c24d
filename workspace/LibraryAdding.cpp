#include "LibraryAdding.h"

#include <QCursor>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <optional>
#include <set>

#include "CommandTable.h"
#include "LibraryTimeline.h"
#include "MediaFileRefusal.h"
#include "ViewLibrary.h"
#include "ViewOpenedFile.h"
#include "ViewOptions.h"
#include "app/ViewControls.h"
#include "ViewSettings.h"
#include "WorkspaceOpening.h"
#include "app/AppCommandLine.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "app/VantorelApp.h"
#include "controls/MessageBoxes.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/PerfCounters.h"
#include "core/QueuedCall.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"

namespace {

const char* const kAddTimer = "AppendFilesToMediaLibrary";

}  // namespace

// What one add carries from its start through its steps to its end.
struct CLibraryAdding::Run {
    bool addToRecent = false;
    Done done;
    bool fileOpen = false;  // as the add began: beside an open file the library takes any kind
    bool intoEmptyLibrary = false;  // the grid held no tile as the add began
    QString firstFile;              // the first file the add was given
    LibraryAddOptions options;
    std::vector<int32_t> added;  // the ids of the new records, in their order
    std::vector<LibraryAddAnalysis> notTaken;
    QStringList unmatched;  // set aside by the content check
    // Windows Media files wait for their check, which may ask the user: it follows the worker.
    std::vector<LibraryAddAnalysis> windowsMedia;
    size_t nextWindowsMedia = 0;
    QStringList prepared;  // checked files and the copies made of them: they join as they are
    bool analysing = false;  // a worker runs for the add
    // Analysed while the library's records had no streams yet, in their order.
    std::deque<LibraryAddAnalysis> held;
};

CLibraryAdding::CLibraryAdding(CViewLibrary& library, CWnd& owner, const CViewOpenedFile& openedFile,
                               const CViewOptions& options, Links links)
    : m_library(library), m_owner(owner), m_openedFile(openedFile), m_options(options), m_links(std::move(links))
{
}

CLibraryAdding::~CLibraryAdding()
{
    if (m_pCommands)
        m_pCommands->Unbind(this);
    // Joined before the add it reports to goes; its calls not yet run are dropped with it.
    m_pWorker.reset();
    if (m_pRun)
        g_PerfCounters.Stop(kAddTimer);
}

void CLibraryAdding::BindCommands(CCommandTable& table)
{
    m_pCommands = &table;
    for (UINT id : {ID_OPEN_MEDIA_FILE, UINT(IDC_INPUT_BUTTON), UINT(IDC_ADD_LIBRARY_FILES_BUTTON), ID_LIBRARY_OPEN_MEDIA_FILE})
        table.Bind(this, id, [this] { AddFilesFromDialog(true); });
}

// ---- The ways in ----

void CLibraryAdding::AddFilesFromDialog(bool logged)
{
    if (logged)
        g_Logger.Write(u"\r\nCVantorelAppView::OnMediaLibraryAddFiles - IN\r\n{\r\n");
    if (IsAddingToLibrary())
        return;  // one add at a time: its dialog cannot open over the running one
    const MediaLibraryList& library = m_library.GetLibraryItems();
    const QString initial = library.empty() ? m_openedFile.GetInputFileName() : library.back()->m_strPath;
    CDialogOpenSourceFile dialog(g_SettingsStore, initial, CWorkspaceOpening::GetOpenMediaFilter(), &m_owner, true);
    if (dialog.DoModal() != SHELL_IDOK || dialog.GetPathNames().isEmpty()) {
        g_Logger.Write(u"}\r\nCVantorelAppView::OnFileInput - OUT#1\r\n\r\n");
        return;
    }
    const Done then = [this, logged](const std::vector<int>& positions) {
        CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
        if (!positions.empty() && grid) {
            std::vector<int> need;
            {
                const CPerfScope timed("OnMediaLibraryAddFiles_GetRequiredIndexationItems");
                grid->GetRequiredIndexationItems(need);
            }
            // In synchronised mode the end of this wait builds the timeline from the library.
            const CPerfScope timed("OnMediaLibraryAddFiles_IndexMediaLibraryItems");
            m_library.IndexMediaLibraryItems(need, m_options.Get().SyncMedialibraryAndTimeline ? 1 : 0, {});
        }
        if (!positions.empty() && !m_options.Get().SyncMedialibraryAndTimeline) {
            // The new tile is the selection: the library's preview shows it. A file that did not
            // join changes no selection, so the preview and the editing stay as they were. In
            // step with the library the file comes up on the timeline tab that takes it: a
            // preview would only add a tab named after it.
            std::optional<CPerfScope> timed;
            if (logged)
                timed.emplace("OnMediaLibraryAddFiles_OnMediaLibrarySelChanged");
            m_links.selectionChanged();
        }
        if (logged) {
            g_Logger.Write(u"Profiler:\r\n").Write(QString::fromStdString(g_PerfCounters.Report())).Write(u"\r\n");
            if (QWidget* main = m_library.LibraryWindow()->window()) {
                main->raise();
                main->activateWindow();
            }
        }
    };
    // Every chosen file, in the dialog's order, as a drop of several takes them.
    std::vector<MediaFileEntry> entries;
    for (const QString& path : dialog.GetPathNames())
        entries.push_back(MediaFileEntry {path, QString(), 2});
    if (!AppendFilesToMediaLibrary(entries, true, then))
        then({});  // an add begun while the dialog was open has the library
}

void CLibraryAdding::OnFilesPending()
{
    auto* frame = qobject_cast<CMainFrame*>(m_library.LibraryWindow()->window());
    if (!frame || frame->GetPendingFileCount() == 0)
        return;
    QStringList paths;
    for (int i = 0; i < frame->GetPendingFileCount(); ++i)
        paths << frame->GetPendingFile(i);
    // Taken now: the next drop replaces the frame's list.
    frame->ClearPendingFiles();
    // Where the files were let go: the pointer is still there when the frame's notice comes.
    const QPoint point = m_library.LibraryWindow()->mapFromGlobal(QCursor::pos());
    if (IsAddingToLibrary()) {
        // The running add owns the library until it ends; this drop follows it.
        m_QueuedDrops.push_back(QueuedDrop {paths, point});
        return;
    }
    AddDroppedPaths(paths, point);
}

void CLibraryAdding::AddDroppedPaths(const QStringList& paths, QPoint point)
{
    const DroppedFiles dropped = FilterDroppedPaths(paths);
    if (!dropped.listToLoad.isEmpty()) {
        m_links.loadFile(dropped.listToLoad, TRUE, TRUE);
        return;
    }
    for (const QString& path : paths)
        if (std::none_of(dropped.entries.begin(), dropped.entries.end(), [&path](const MediaFileEntry& e) { return e.m_strPath == path; }))
            g_Logger.Write(QStringLiteral("\tdropped file left out: ") + path + QStringLiteral("\r\n"));
    if (dropped.entries.empty())
        return;
    AppendFilesToMediaLibrary(dropped.entries, true, [this, point](const std::vector<int>& positions) {
        CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
        if (positions.empty() || !grid)
            return;
        std::vector<int32_t> ids;
        for (int position : positions)
            if (const MediaLibraryItem* record = grid->GetLibraryItemAt(position))
                ids.push_back(record->m_nId);
        const bool sync = m_options.Get().SyncMedialibraryAndTimeline != 0;
        // Over the timeline the new files go onto it; in synchronised mode the timeline follows
        // the whole library instead, once the indexing has ended.
        const bool onTimeline = sync || DropRecordsOverTimeline(m_library, ids, point);
        if (!onTimeline || sync) {
            std::vector<int> need;
            grid->GetRequiredIndexationItems(need);
            m_library.IndexMediaLibraryItems(need, sync ? 1 : 0, {});
        }
        // Files going onto a timeline come up on its tab; only the others are previewed.
        if (!onTimeline)
            m_links.selectionChanged();
    });
}

void CLibraryAdding::RunNextQueuedDrop()
{
    if (IsAddingToLibrary() || m_QueuedDrops.empty())
        return;  // a running add schedules the rest at its end
    const QueuedDrop next = m_QueuedDrops.front();
    m_QueuedDrops.erase(m_QueuedDrops.begin());
    AddDroppedPaths(next.paths, next.point);
    // A drop that started no add (nothing in it joins, or it opened a list) has no end to
    // schedule the rest from.
    if (!IsAddingToLibrary() && !m_QueuedDrops.empty())
        QTimer::singleShot(0, this, [this] { RunNextQueuedDrop(); });
}

// ---- The add, step by step ----

bool CLibraryAdding::AppendFilesToMediaLibrary(const std::vector<MediaFileEntry>& entries, bool addToRecent, Done done)
{
    if (entries.empty() || IsAddingToLibrary())
        return false;
    g_PerfCounters.Start(kAddTimer);
    auto run = std::make_unique<Run>();
    run->addToRecent = addToRecent;
    run->done = std::move(done);
    // The add replaces nothing (the file, its tabs and the library stay), so the open project
    // is not asked about: its changes and their backup stay as they are.
    run->fileOpen = !m_openedFile.GetInputFileName().isEmpty();
    const CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
    run->intoEmptyLibrary = !grid || grid->GetItemCount() == 0;
    run->firstFile = entries.front().m_strPath;
    run->options.profile = m_links.filterProfile();
    run->options.componentsKey = GetComponentsKeyPath(GUID_QVLComponents);
    run->options.mpaIndexing = m_options.Get().IndexMPA != 0;
    m_pRun = std::move(run);
    ++m_nGeneration;
    StartWorker(entries);
    return true;
}

void CLibraryAdding::StartWorker(std::vector<MediaFileEntry> entries)
{
    m_pRun->analysing = true;
    auto analyse = [fn = m_fnAnalyse, options = m_pRun->options](const MediaFileEntry& e) { return fn(e, options); };
    m_pWorker = std::make_unique<CLibraryAddWorker>(
        std::move(entries), std::move(analyse), [this](const LibraryAddAnalysis& file) { OnAnalysed(file); },
        [this] { OnWorkerEnded(); });
    m_pWorker->Start();
}

bool CLibraryAdding::MustWaitForLibraryStreams() const
{
    // The file the editing opened joins the library with its type only, its streams follow
    // from an analysis of its own; a file is matched against the library's first record only
    // while no file is open.
    const CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
    return !m_pRun->fileOpen && grid && grid->IsReanalysing() && !m_library.GetLibraryItems().empty();
}

void CLibraryAdding::OnAnalysed(const LibraryAddAnalysis& file)
{
    Run& run = *m_pRun;
    if (!run.held.empty() || MustWaitForLibraryStreams()) {
        run.held.push_back(file);
        return;
    }
    TakeAnalysed(file);
}

bool CLibraryAdding::IsWaitingForLibraryStreams() const
{
    return m_pRun && !m_pRun->held.empty();
}

void CLibraryAdding::OnLibraryAnalysed()
{
    if (!m_pRun || m_pRun->held.empty() || MustWaitForLibraryStreams())
        return;
    Run& run = *m_pRun;
    while (!run.held.empty()) {
        const LibraryAddAnalysis file = run.held.front();
        run.held.pop_front();
        TakeAnalysed(file);
    }
    // The worker's end left the rest of the add to this.
    if (!run.analysing)
        PrepareNextWindowsMediaFile();
}

void CLibraryAdding::TakeAnalysed(const LibraryAddAnalysis& file)
{
    Run& run = *m_pRun;
    if (file.outcome != LibraryAddAnalysis::Analysed) {
        run.notTaken.push_back(file);
        return;
    }
    MediaLibraryList& library = m_library.GetLibraryItems();
    if (const MediaLibraryItem* known = FindLibraryItemByName(library, file.entry.m_strPath)) {
        // One record per file: a file added again (its tab closed, or chosen once more) is the
        // record the library holds, never a second one that its timeline would take as well.
        if (std::find(run.added.begin(), run.added.end(), known->m_nId) == run.added.end())
            run.added.push_back(known->m_nId);
        return;
    }
    if (file.analysis.GetFileType() == MFT_WINDOWS_MEDIA && !run.prepared.contains(file.entry.m_strPath)) {
        run.windowsMedia.push_back(file);
        return;
    }
    bool matches = false;
    {
        const CPerfScope check("AppendToMediaLibrary_fileMatchToContentOfAlreadyAdded");
        matches = IsFileMatchingLibrary(library, file.analysis);
    }
    if (!matches && run.fileOpen) {
        // Beside an open file's timelines the library takes any kind: a file that fits
        // none of them gets a timeline tab of its own when it is put on one.
        matches = true;
    }
    if (!matches) {
        run.unmatched << file.entry.m_strPath;
        return;
    }
    const CPerfScope insert("AppendToMediaLibrary_insert_Input_Files");
    MediaLibraryItem* record = MakeLibraryRecord(file, library);
    library.push_back(record);
    run.added.push_back(record->m_nId);
    // The tile shows at once; its frames follow from the thumbnail worker.
    if (CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid()) {
        MLCThumbnailsItem* entry = grid->AddItem(record->m_strPath, true);
        grid->AttachLibraryItem(entry, record);
        const CPerfScope thumbs("AppendToMediaLibrary_TN_PushThumbTaskForItem");
        grid->PushThumbTaskForItem(entry);
    }
}

void CLibraryAdding::OnWorkerEnded()
{
    // This runs inside the worker's own call: it is let go from the next one.
    PostQueuedCall(this, [this] {
        m_pWorker.reset();
        m_pRun->analysing = false;
        // Files held back for the library's streams go first.
        if (m_pRun->held.empty())
            PrepareNextWindowsMediaFile();
    });
}

void CLibraryAdding::PrepareNextWindowsMediaFile()
{
    Run& run = *m_pRun;
    if (run.nextWindowsMedia == run.windowsMedia.size()) {
        FinishAdd();
        return;
    }
    const LibraryAddAnalysis file = run.windowsMedia[run.nextWindowsMedia++];
    // The questions come on this thread; the check and a remux run on the repairer's worker.
    // The answer may come at once, from inside this call: nothing follows it here.
    m_links.prepareWindowsMediaFile(file.entry.m_strPath, [self = QPointer<CLibraryAdding>(this), generation = m_nGeneration,
                                                           file](const QString& path, bool keep) {
        if (self && self->m_pRun && self->m_nGeneration == generation)
            self->OnWindowsMediaPrepared(file, path, keep);
    });
}

void CLibraryAdding::OnWindowsMediaPrepared(const LibraryAddAnalysis& file, const QString& path, bool keep)
{
    if (!keep) {
        g_Logger.Write(QStringLiteral("\tleft out at the user's word: ") + file.entry.m_strPath + QStringLiteral("\r\n"));
        PrepareNextWindowsMediaFile();
        return;
    }
    m_pRun->prepared << path;
    if (path == file.entry.m_strPath) {
        TakeAnalysed(file);
        PrepareNextWindowsMediaFile();
        return;
    }
    // A remuxed copy joins in the source's place, analysed as any file; the worker's end goes on.
    MediaFileEntry copy = file.entry;
    copy.m_strPath = path;
    StartWorker({copy});
}

void CLibraryAdding::FinishAdd()
{
    // The add holds the library until its notices are told: a drop meanwhile follows it.
    Run& run = *m_pRun;
    if (!run.unmatched.isEmpty()) {
        for (const QString& path : std::as_const(run.unmatched))
            g_Logger.Write(QStringLiteral("\tunmatched content: ") + path + QStringLiteral("\r\n"));
        ShowUnmatchedContentNotice();
    }
    MediaLibraryList& library = m_library.GetLibraryItems();
    CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
    const bool noHistory = (theApp.GetCommandLineInfo().m_dwFlags & CMDLINE_NO_HISTORY) != 0;
    std::vector<int> positions;
    for (int32_t id : run.added) {
        // A record deleted while the add went on has no tile left to name.
        const MediaLibraryItem* record = FindLibraryItemById(library, id);
        if (!record || !record->m_bEnabled || !grid)
            continue;
        for (int i = grid->GetItemCount() - 1; i >= 0; --i)
            if (grid->GetLibraryItemAt(i) == record) {
                positions.push_back(i);
                break;
            }
        if (run.addToRecent && !noHistory)
            theApp.AddToRecentFileList(record->m_strPath);
    }
    if (run.addToRecent && noHistory && !run.added.empty())
        theApp.SetCommandLineFlag(CMDLINE_NO_HISTORY, false);  // only the first file stays out, as at an open
    if (grid && !run.added.empty()) {
        const CPerfScope select("SelectItem");
        grid->SelectItemsById({*std::min_element(run.added.begin(), run.added.end())});
    }
    if (!run.notTaken.empty()) {
        // Told here, never through an open: that would close the file being edited and the
        // library's preview.
        for (const LibraryAddAnalysis& file : run.notTaken)
            g_Logger.Write(QStringLiteral("\tnot added to the library: ") + file.entry.m_strPath + QStringLiteral("\r\n"));
        CDlgOK box(&m_owner);
        box.m_strMessageText = FilesNotAddedMessage(run.notTaken);
        box.m_strCaption = QString::fromUtf16(kProductFullName);
        box.DoModal();
    }
    // A file that ends before the length it states joins with what can be read: the user is
    // told as an open tells him.
    for (int32_t id : run.added)
        if (const MediaLibraryItem* record = FindLibraryItemById(library, id); record && record->m_MediaInfo.IsCutOff()) {
            const CMediaTypeChecker& info = record->m_MediaInfo;
            g_Logger.Write(QStringLiteral("\tcut off: ") + record->m_strPath + QStringLiteral("\r\n"));
            CDlgOK box(&m_owner);
            box.m_strMessageText = MediaFileCutOffMessage(record->m_strPath, info.GetDuration(), info.GetStatedDuration());
            box.m_strCaption = QString::fromUtf16(kProductFullName);
            box.DoModal();
        }
    m_links.updateIndexMpeg2Item();
    if (grid && !run.added.empty())
        grid->setFocus(Qt::OtherFocusReason);
    m_links.selectTimelineItemInLibrary();
    g_PerfCounters.Stop(kAddTimer);

    const std::unique_ptr<Run> ended = std::move(m_pRun);
    if (!m_QueuedDrops.empty()) {
        // Drops made meanwhile run now, each an add of its own, in their order.
        QTimer::singleShot(0, this, [this] { RunNextQueuedDrop(); });
    }
    if (ended->done)
        ended->done(positions);
    emit addEnded(ended->intoEmptyLibrary, ended->firstFile);
}

void CLibraryAdding::ShowUnmatchedContentNotice()
{
    CDlgOK box(&m_owner);
    box.m_strMessageText = Lang("spl_unmatch_list_content_information",
                                "Some files were ignored\nbecause of unmatched content with existing in the list");
    box.m_strCaption = QString::fromUtf16(kProductFullName);
    box.DoModal();
}
