// Adding files to the media library: the rules a file must pass, the analysing worker, and the
// view's commands and drops that start an add.
#include "LibraryAdd.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "LibraryTimeline.h"
#include "VantorelAppView.h"
#include "WorkspaceEditing.h"
#include "WorkspaceSaveCommands.h"
#include "app/AppCommandLine.h"
#include "app/MainFrame.h"
#include "app/VantorelApp.h"
#include "controls/MessageBoxes.h"
#include "core/ComponentFactory.h"
#include "core/FileHelpers.h"
#include "core/Logger.h"
#include "core/PathUtils.h"
#include "core/PerfCounters.h"
#include "platform/com/QueuedCall.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "media/ByteReading.h"
#include "media/DSUtils.h"
#include "media/IndexFiles.h"
#include "platform/dshow/DShow.h"

// ---- The rules ----

bool IsRefusedDropExtension(const QString& path)
{
    static const char* const kRefused[] = {"IFO", "BUP", "mlmix", "txt", "pdf", "ssp", "inx",
                                           "xtl", "jxtl", "grf", "jpg", "zip", "mpaidx"};
    const QString ext = GetFileExtension(path);
    return std::any_of(std::begin(kRefused), std::end(kRefused),
                       [&ext](const char* refused) { return ext.compare(QLatin1String(refused), Qt::CaseInsensitive) == 0; });
}

DroppedFiles FilterDroppedPaths(const QStringList& paths)
{
    DroppedFiles dropped;
    if (paths.size() == 1) {
        const QString ext = GetFileExtension(paths.front());
        for (const char* list : {"ssp", "jxtl", "xtl"})
            if (ext.compare(QLatin1String(list), Qt::CaseInsensitive) == 0) {
                dropped.listToLoad = paths.front();
                return dropped;
            }
    }
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir() || IsRefusedDropExtension(path))
            continue;
        // A path that does not exist is the analysis's to refuse, with the others.
        dropped.entries.push_back(MediaFileEntry{path, QString(), 2});
    }
    return dropped;
}

std::vector<MediaFileEntry> OrderCameraEntries(const std::vector<MediaFileEntry>& entries)
{
    // The name decides, not the folder: a folder called CAM1 makes no front camera.
    const auto isFront = [](const MediaFileEntry& e) { return QFileInfo(e.m_strPath).fileName().contains(QLatin1String("CAM1")); };
    std::vector<MediaFileEntry> ordered;
    for (const MediaFileEntry& e : entries)
        if (isFront(e))
            ordered.push_back(e);
    for (const MediaFileEntry& e : entries) {
        if (isFront(e))
            continue;
        const QString partner = GetPairedCameraFileName(e.m_strPath);
        const bool comesWithFront = partner != e.m_strPath &&
                                    std::any_of(ordered.begin(), ordered.end(),
                                                [&partner](const MediaFileEntry& taken) { return taken.m_strPath == partner; });
        if (!comesWithFront)
            ordered.push_back(e);
    }
    return ordered;
}

bool IsLibraryFileType(const CMediaTypeChecker& analysis)
{
    switch (analysis.GetFileType()) {
    case MFT_NONE:
    case MFT_TEXT_SIDE_FILE:
    case MFT_SRT:
    case MFT_SSA:
    case MFT_GPS_TEXT:
    case MFT_TIMELINES:
        return false;
    case MFT_MATROSKA:
        if (analysis.GetMKVFlag())
            return false;
        break;
    default:
        break;
    }
    return analysis.GetVideoStreamCount() > 0 || analysis.GetAudioStreamCount() > 0;
}

int32_t WantsIndexFile(int32_t indexMode, bool mpaIndexing)
{
    if (indexMode == 0)
        return 1;
    if (indexMode == 2)
        return mpaIndexing ? 1 : 0;
    return 0;
}

namespace {

std::vector<BYTE> HeaderBytes(const CMediaTypeChecker& analysis)
{
    int32_t length = 0;
    analysis.GetHeaderData(nullptr, &length);
    std::vector<BYTE> bytes(static_cast<size_t>(std::max(length, 0)));
    if (!bytes.empty())
        analysis.GetHeaderData(bytes.data(), &length);
    return bytes;
}

bool IsGpsSubtitleStream(const CMediaTypeChecker& analysis)
{
    CMediaType type;
    return SUCCEEDED(analysis.GetStreamMediaType(2, 0, &type)) && DSUtils::IsGPSDataSubtype(type.subtype);
}

}  // namespace

bool CompareMediaContent(const CMediaTypeChecker& added, const CMediaTypeChecker& first)
{
    if (added.GetFileType() != first.GetFileType())
        return false;
    if (added.GetVideoStreamCount() != first.GetVideoStreamCount() || added.GetAudioStreamCount() != first.GetAudioStreamCount())
        return false;
    if (!added.IsMPEGPSorTS()) {
        const int32_t subtitles = added.GetSubtitleStreamCount();
        if (subtitles == first.GetSubtitleStreamCount()) {
            for (int32_t i = 0; i < subtitles; ++i) {
                CMediaType a, b;
                added.GetStreamMediaType(2, i, &a);
                first.GetStreamMediaType(2, i, &b);
                if (!(a.subtype == b.subtype))
                    return false;
            }
        } else {
            // Only a GPS track may come or go: the file that has the extra stream carries it.
            const CMediaTypeChecker& carrier = subtitles > 0 ? added : first;
            if (!IsGpsSubtitleStream(carrier))
                return false;
        }
    }
    if (added.GetAudioFormatTag() != first.GetAudioFormatTag() || added.GetVideoFourCC() != first.GetVideoFourCC() ||
        added.GetVideoHeight() != first.GetVideoHeight() || added.GetVideoWidth() != first.GetVideoWidth())
        return false;
    for (int32_t i = 0; i < added.GetAudioStreamCount(); ++i) {
        CMediaType a, b;
        added.GetStreamMediaType(1, i, &a);
        first.GetStreamMediaType(1, i, &b);
        if (!(a.formattype == FORMAT_WaveFormatEx) || !(a.formattype == b.formattype))
            continue;
        const auto* wa = a.FormatAs<WAVEFORMATEX>();
        const auto* wb = b.FormatAs<WAVEFORMATEX>();
        if (!wa || !wb || wa->wFormatTag != wb->wFormatTag || wa->nChannels != wb->nChannels ||
            wa->nSamplesPerSec != wb->nSamplesPerSec || wa->nAvgBytesPerSec != wb->nAvgBytesPerSec ||
            wa->wBitsPerSample != wb->wBitsPerSample)
            return false;
    }
    const uint32_t fourCC = added.GetVideoFourCC();
    if (fourCC == MediaBytes::FourCC("WMV1") || fourCC == MediaBytes::FourCC("WMV2") || fourCC == MediaBytes::FourCC("WMV3")) {
        const std::vector<BYTE> a = HeaderBytes(added);
        const std::vector<BYTE> b = HeaderBytes(first);
        if (b.empty())
            return true;
        // A header that is cut short or a prefix of the other is another encoding, not the same.
        return a == b;
    }
    if (fourCC == MediaBytes::FourCC("MPG2"))
        return added.GetFrameRate() == first.GetFrameRate();
    return true;
}

bool IsFileMatchingLibrary(const MediaLibraryList& library, const CMediaTypeChecker& added)
{
    if (library.empty())
        return true;
    const MediaLibraryItem* first = library.front();
    if (IsTwoCameraFileName(first->m_strPath) && IsTwoCameraFileName(added.GetFilePath()))
        return true;
    return CompareMediaContent(added, first->m_MediaInfo);
}

LibraryAddAnalysis AnalyseLibraryFile(const MediaFileEntry& entry, const LibraryAddOptions& options)
{
    LibraryAddAnalysis file;
    file.entry = entry;
    const QString& path = entry.m_strPath;
    CMediaTypeChecker& checker = file.analysis;
    checker.SetProfile(options.profile);
    checker.SetPath(options.componentsKey);
    HRESULT hr = S_OK;
    {
        const CPerfScope timed("AppendToMediaLibrary_mtc_Process");
        if (FAILED(checker.DetectFileType(path, QString(), 0, &hr, 3)) || FAILED(hr)) {
            checker.ReleaseGraph();
            file.why = MediaFileReadRefusal(path);
            if (file.why == MediaFileRefusal::None)
                file.why = MediaFileRefusal::UnknownFormat;
            return file;
        }
    }
    if (checker.GetVideoStreamCount() == 0 && checker.GetAudioStreamCount() == 0) {
        checker.ReleaseGraph();
        file.why = MediaFileRefusal::NoStream;
        return file;
    }
    if (checker.GetDuration() <= 0) {
        // No length to put on a timeline.
        checker.ReleaseGraph();
        file.why = MediaFileRefusal::NoLength;
        return file;
    }
    file.outcome = IsLibraryFileType(checker) ? LibraryAddAnalysis::Analysed : LibraryAddAnalysis::Refused;
    if (file.outcome == LibraryAddAnalysis::Analysed && checker.IsMPAFile()) {
        constexpr int32_t kAudioIndex = 1;
        if (!entry.m_strIndexFile.isEmpty()) {
            // A given index is kept whatever its check says.
            file.indexFile = entry.m_strIndexFile;
        } else {
            const MPEG2Helper helper(options.componentsKey, QStringLiteral("dmx<type:MPEG2>_EL__mux<type:MPEG2>_EL__"));
            QString found;
            if (SUCCEEDED(helper.FindIndexFile(path, found, kAudioIndex)) && !found.isEmpty() &&
                IsIndexFileOfMedia(path, found, kAudioIndex))
                file.indexFile = found;
        }
        file.wantIndex = WantsIndexFile(entry.m_nIndexMode, options.mpaIndexing);
        if (file.wantIndex && !file.indexFile.isEmpty()) {
            HRESULT again = S_OK;
            const int32_t type = checker.GetFileType();
            checker.ReleaseGraph();
            if (FAILED(checker.DetectFileType(path, file.indexFile, type, &again, 3)) || FAILED(again)) {
                checker.ReleaseGraph();
                file.outcome = LibraryAddAnalysis::Unreadable;
                file.why = MediaFileRefusal::StreamsUnplayable;
                return file;
            }
        }
    }
    {
        const CPerfScope timed("AppendToMediaLibrary_mtc_DestroyGraph");
        checker.ReleaseGraph();
    }
    file.fileSize = GetFileSize64(path);
    return file;
}

MediaLibraryItem* MakeLibraryRecord(const LibraryAddAnalysis& file, const MediaLibraryList& library)
{
    auto* record = new MediaLibraryItem;
    record->m_strPath = file.entry.m_strPath;
    record->SetIndexFile(file.indexFile);
    record->m_MediaInfo = file.analysis;
    record->m_nId = GetFreeLibraryItemId(library);
    record->m_llFileSize = file.fileSize;
    record->m_bIndexWanted = file.wantIndex;
    return record;
}

// ---- The worker ----

CLibraryAddWorker::CLibraryAddWorker(std::vector<MediaFileEntry> entries, Analyser analyser, Receiver onAnalysed, QObject* parent)
    : QThread(parent), m_Entries(std::move(entries)), m_fnAnalyse(std::move(analyser)), m_fnReceive(std::move(onAnalysed))
{
}

CLibraryAddWorker::~CLibraryAddWorker()
{
    m_bCancel = true;
    wait();
}

void CLibraryAddWorker::run()
{
    for (const MediaFileEntry& entry : OrderCameraEntries(m_Entries)) {
        if (m_bCancel)
            return;
        // The record is made where the library lives: the worker only hands the analysis over.
        auto file = std::make_shared<const LibraryAddAnalysis>(m_fnAnalyse(entry));
        PostQueuedCall(this, [this, file] { m_fnReceive(*file); });
    }
}

// ---- The view's commands and drops ----

namespace {

}  // namespace

QString FilesNotAddedMessage(const std::vector<LibraryAddAnalysis>& files)
{
    const QString kindRefused = Lang("spl_err_library_file_type", "The media library does not take files of this kind.");
    if (files.size() == 1) {
        const LibraryAddAnalysis& file = files.front();
        return file.outcome == LibraryAddAnalysis::Refused ? file.entry.m_strPath + QStringLiteral("\n\n") + kindRefused
                                                          : MediaFileRefusalMessage(file.entry.m_strPath, file.why);
    }
    QString text = Lang("spl_err_library_files_not_added", "These files were not added to the media library:");
    for (const LibraryAddAnalysis& file : files)
        text += QStringLiteral("\n\n") + file.entry.m_strPath + QLatin1Char('\n') +
                (file.outcome == LibraryAddAnalysis::Refused ? kindRefused : MediaFileRefusalText(file.why));
    return text;
}

void CVantorelAppView::BindLibraryAddCommands()
{
    for (UINT id : {ID_OPEN_MEDIA_FILE, UINT(IDC_INPUT_BUTTON), UINT(IDC_ADD_LIBRARY_FILES_BUTTON), ID_LIBRARY_OPEN_MEDIA_FILE})
        m_Commands.Bind(this, id, [this] { OnMediaLibraryAddFiles(); });
}

void CVantorelAppView::OnMediaLibraryAddFiles()
{
    AddFilesFromDialog(true);
}

void CVantorelAppView::MediaLibraryOpenFiles()
{
    AddFilesFromDialog(false);
}

void CVantorelAppView::AddFilesFromDialog(bool logged)
{
    if (logged)
        g_Logger.Write(u"\r\nCVantorelAppView::OnMediaLibraryAddFiles - IN\r\n{\r\n");
    if (m_bAddingToLibrary)
        return;  // one add at a time: its dialog cannot open over the running one
    const QString initial = m_MediaLibraryItems.empty() ? GetInputFileName() : m_MediaLibraryItems.back()->m_strPath;
    CDialogOpenSourceFile dialog(g_SettingsStore, initial, CWorkspaceEditing::GetOpenMediaFilter(), this, true);
    if (dialog.DoModal() != SHELL_IDOK || dialog.GetPathNames().isEmpty()) {
        g_Logger.Write(u"}\r\nCVantorelAppView::OnFileInput - OUT#1\r\n\r\n");
        return;
    }
    // An add takes one file: the first chosen, its path as the dialog gave it.
    const std::vector<MediaFileEntry> entries {MediaFileEntry {dialog.GetPathNames().front(), QString(), 2}};
    const std::vector<int> positions = AppendFilesToMediaLibrary(entries, true);
    if (!positions.empty() && m_pLibraryGrid) {
        std::vector<int> need;
        {
            const CPerfScope timed("OnMediaLibraryAddFiles_GetRequiredIndexationItems");
            m_pLibraryGrid->GetRequiredIndexationItems(need);
        }
        // In synchronised mode the end of this wait builds the timeline from the library.
        const CPerfScope timed("OnMediaLibraryAddFiles_IndexMediaLibraryItems");
        IndexMediaLibraryItems(need, m_Settings.SyncMedialibraryAndTimeline ? 1 : 0);
    }
    if (!positions.empty()) {
        // The new tile is the selection: the library's preview shows it. A file that did not
        // join changes no selection, so the preview and the editing stay as they were.
        std::optional<CPerfScope> timed;
        if (logged)
            timed.emplace("OnMediaLibraryAddFiles_OnMediaLibrarySelChanged");
        m_pParts->OnLibrarySelectionChanged();
    }
    if (logged) {
        g_Logger.Write(u"Profiler:\r\n").Write(QString::fromStdString(g_PerfCounters.Report())).Write(u"\r\n");
        if (QWidget* main = window()) {
            main->raise();
            main->activateWindow();
        }
    }
}

void CVantorelAppView::OnFilesPending()
{
    FilterDroppedFiles();
}

void CVantorelAppView::FilterDroppedFiles()
{
    auto* frame = qobject_cast<CMainFrame*>(window());
    if (!frame || frame->GetPendingFileCount() == 0)
        return;
    QStringList paths;
    for (int i = 0; i < frame->GetPendingFileCount(); ++i)
        paths << frame->GetPendingFile(i);
    // Taken now: the next drop replaces the frame's list.
    frame->ClearPendingFiles();
    if (m_bAddingToLibrary) {
        // The running add owns the library until it ends; this drop follows it.
        m_QueuedDrops.push_back(paths);
        return;
    }
    AddDroppedPaths(paths);
}

void CVantorelAppView::AddDroppedPaths(const QStringList& paths)
{
    const DroppedFiles dropped = FilterDroppedPaths(paths);
    if (!dropped.listToLoad.isEmpty()) {
        LoadFile(dropped.listToLoad, TRUE, TRUE);
        return;
    }
    for (const QString& path : paths)
        if (std::none_of(dropped.entries.begin(), dropped.entries.end(), [&path](const MediaFileEntry& e) { return e.m_strPath == path; }))
            g_Logger.Write(QStringLiteral("\tdropped file left out: ") + path + QStringLiteral("\r\n"));
    if (dropped.entries.empty())
        return;
    const std::vector<int> positions = AppendFilesToMediaLibrary(dropped.entries, true);
    if (positions.empty() || !m_pLibraryGrid)
        return;
    std::vector<int32_t> ids;
    for (int position : positions)
        if (const MediaLibraryItem* record = m_pLibraryGrid->GetLibraryItemAt(position))
            ids.push_back(record->m_nId);
    // Where the files were let go: the pointer is still there when the frame's notice comes.
    const QPoint point = mapFromGlobal(QCursor::pos());
    const bool sync = m_Settings.SyncMedialibraryAndTimeline != 0;
    // Over the timeline the new files go onto it; in synchronised mode the timeline follows
    // the whole library instead, once the indexing has ended.
    if (sync || !DropRecordsOverTimeline(*this, ids, point)) {
        std::vector<int> need;
        m_pLibraryGrid->GetRequiredIndexationItems(need);
        IndexMediaLibraryItems(need, sync ? 1 : 0);
    }
    m_pParts->OnLibrarySelectionChanged();
}

std::vector<int> CVantorelAppView::AppendFilesToMediaLibrary(const std::vector<MediaFileEntry>& entries, bool addToRecent)
{
    std::vector<int> positions;
    if (entries.empty() || m_bAddingToLibrary)
        return positions;
    const CPerfScope timed("AppendFilesToMediaLibrary");
    // The add replaces nothing (the file, its tabs and the library stay), so the open project
    // is not asked about: its changes and their backup stay as they are.
    const bool fileOpen = !GetInputFileName().isEmpty();
    LibraryAddOptions options;
    options.profile = GetFilterProfile();
    options.componentsKey = GetComponentsKeyPath(GUID_QVLComponents);
    options.mpaIndexing = m_Settings.IndexMPA != 0;

    std::vector<MediaLibraryItem*> added;
    std::vector<LibraryAddAnalysis> notTaken;
    notTaken.reserve(entries.size());
    std::set<int32_t> addedIds;
    // Windows Media files wait for their check, which may ask the user: it follows the worker.
    std::vector<LibraryAddAnalysis> windowsMedia;
    QStringList prepared;
    const auto receive = [&](const LibraryAddAnalysis& file) {
        if (file.outcome != LibraryAddAnalysis::Analysed) {
            notTaken.push_back(file);
            return;
        }
        if (file.analysis.GetFileType() == MFT_WINDOWS_MEDIA && !prepared.contains(file.entry.m_strPath)) {
            windowsMedia.push_back(file);
            return;
        }
        bool matches = false;
        {
            const CPerfScope check("AppendToMediaLibrary_fileMatchToContentOfAlreadyAdded");
            matches = IsFileMatchingLibrary(m_MediaLibraryItems, file.analysis);
        }
        if (!matches && fileOpen) {
            // Beside an open file's timelines the library takes any kind: a file that fits
            // none of them gets a timeline tab of its own when it is put on one.
            matches = true;
        }
        if (!matches) {
            m_UnmatchedFiles << file.entry.m_strPath;
            return;
        }
        const CPerfScope insert("AppendToMediaLibrary_insert_Input_Files");
        MediaLibraryItem* record = MakeLibraryRecord(file, m_MediaLibraryItems);
        m_MediaLibraryItems.push_back(record);
        addedIds.insert(record->m_nId);
        added.push_back(record);
        // The tile shows at once; its frames follow from the thumbnail worker.
        if (CMediaLibraryCtrlThumbnails* grid = m_pLibraryGrid) {
            MLCThumbnailsItem* entry = grid->AddItem(record->m_strPath, true);
            grid->AttachLibraryItem(entry, record);
            const CPerfScope thumbs("AppendToMediaLibrary_TN_PushThumbTaskForItem");
            grid->PushThumbTaskForItem(entry);
        }
    };

    const auto analyse = [&](const std::vector<MediaFileEntry>& list) {
        CLibraryAddWorker worker(list, [options](const MediaFileEntry& e) { return AnalyseLibraryFile(e, options); }, receive);
        // The UI goes on while the worker analyses; the loop ends with the worker.
        QEventLoop loop;
        connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker.start();
        loop.exec();
        worker.wait();
        QCoreApplication::sendPostedEvents(&worker, QEvent::MetaCall);
    };
    m_bAddingToLibrary = true;
    const QPointer<CVantorelAppView> alive(this);
    analyse(entries);
    for (size_t i = 0; alive && i < windowsMedia.size(); ++i) {
        const LibraryAddAnalysis file = windowsMedia[i];
        // The questions come on this thread; the check and a remux run on the repairer's worker.
        struct Prepared {
            QString path;
            bool keep = false;
            bool answered = false;
            QPointer<QEventLoop> loop;
        };
        auto state = std::make_shared<Prepared>();
        QEventLoop wait;
        state->loop = &wait;
        m_pParts->PrepareWindowsMediaFile(file.entry.m_strPath, [state](const QString& path, bool keep) {
            *state = Prepared {path, keep, true, state->loop};
            if (state->loop)
                state->loop->quit();
        });
        if (!state->answered)
            wait.exec();
        if (!alive || !state->answered)
            break;
        if (!state->keep) {
            g_Logger.Write(QStringLiteral("\tleft out at the user's word: ") + file.entry.m_strPath + QStringLiteral("\r\n"));
            continue;
        }
        prepared << state->path;
        if (state->path == file.entry.m_strPath) {
            receive(file);
        } else {
            // A remuxed copy joins in the source's place, analysed as any file.
            MediaFileEntry copy = file.entry;
            copy.m_strPath = state->path;
            analyse({copy});
        }
    }
    if (!alive)
        return {};
    m_bAddingToLibrary = false;

    if (!m_UnmatchedFiles.isEmpty()) {
        for (const QString& path : std::as_const(m_UnmatchedFiles))
            g_Logger.Write(QStringLiteral("\tunmatched content: ") + path + QStringLiteral("\r\n"));
        ShowUnmatchedContentNotice();
        m_UnmatchedFiles.clear();
    }
    const bool noHistory = (theApp.GetCommandLineInfo().m_dwFlags & CMDLINE_NO_HISTORY) != 0;
    for (MediaLibraryItem* record : added) {
        if (!record->m_bEnabled || !m_pLibraryGrid)
            continue;
        for (int i = m_pLibraryGrid->GetItemCount() - 1; i >= 0; --i)
            if (m_pLibraryGrid->GetLibraryItemAt(i) == record) {
                positions.push_back(i);
                break;
            }
        if (addToRecent && !noHistory)
            theApp.AddToRecentFileList(record->m_strPath);
    }
    if (addToRecent && noHistory && !added.empty())
        theApp.SetCommandLineFlag(CMDLINE_NO_HISTORY, false);  // only the first file stays out, as at an open
    if (m_pLibraryGrid && !addedIds.empty()) {
        const CPerfScope select("SelectItem");
        m_pLibraryGrid->SelectItemsById({*addedIds.begin()});
    }
    if (!notTaken.empty()) {
        // Told here, never through an open: that would close the file being edited and the
        // library's preview.
        for (const LibraryAddAnalysis& file : notTaken)
            g_Logger.Write(QStringLiteral("\tnot added to the library: ") + file.entry.m_strPath + QStringLiteral("\r\n"));
        CDlgOK box(this);
        box.m_strMessageText = FilesNotAddedMessage(notTaken);
        box.m_strCaption = QString::fromUtf16(kProductFullName);
        box.DoModal();
    }
    EnableIndexMPEG2Item(IsFirstLibraryItemMpegVideo());
    if (m_pLibraryGrid && !added.empty())
        m_pLibraryGrid->setFocus(Qt::OtherFocusReason);
    if (!m_QueuedDrops.empty()) {
        // Drops made meanwhile run now, each an add of its own, in their order.
        QTimer::singleShot(0, this, [this] {
            if (m_bAddingToLibrary || m_QueuedDrops.empty())
                return;
            const QStringList next = m_QueuedDrops.front();
            m_QueuedDrops.erase(m_QueuedDrops.begin());
            AddDroppedPaths(next);
        });
    }
    return positions;
}

void CVantorelAppView::ShowUnmatchedContentNotice()
{
    CDlgOK box(this);
    box.m_strMessageText = Lang("spl_unmatch_list_content_information",
                                "Some files were ignored\nbecause of unmatched content with existing in the list");
    box.m_strCaption = QString::fromUtf16(kProductFullName);
    box.DoModal();
}

void CWorkspaceEditing::PrepareWindowsMediaFile(const QString& path, std::function<void(const QString&, bool)> done)
{
    if (CWorkspaceSaveCommands* commands = m_pSaveCommands.get())
        commands->PrepareWindowsMediaFile(path, std::move(done));
    else
        done(path, true);
}
