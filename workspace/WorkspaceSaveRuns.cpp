#include "WorkspaceSaveCommands.h"

#include <QFileInfo>

#include "ViewCameras.h"
#include "WorkspaceStreamChoice.h"
#include "WorkspaceSaving.h"
#include "batch/TaskListDialog.h"

#include "ProjectTabs.h"
#include "TimelineClips.h"
#include "ViewFrameAccuracy.h"
#include "ViewOutputNames.h"
#include "BatchManagerWindow.h"
#include "ViewLibrary.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "ViewMenus.h"
#include "ViewOptions.h"
#include "StreamChange.h"
#include "ViewControlSet.h"
#include "ViewOpenedFile.h"
#include "FrameMenuItems.h"
#include "ViewSettings.h"
#include "ViewTools.h"
#include "PreviewSession.h"
#include "ProjectTabs.h"
#include "StreamChange.h"
#include "WorkspaceOpening.h"
#include "dialogs/StreamSelection.h"
#include "media/MediaTypeChecker.h"
#include "app/AppServices.h"
#include "controls/MessageBoxes.h"
#include "core/OutputNameTemplate.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "core/XmlDocHelper.h"
#include "platform/shell/ShellOpen.h"
#include "prefs/OutputFilesMaskDlg.h"
#include "player/MpegPlayer.h"
#include "dialogs/RunDialogs.h"
#include "dialogs/SaveRun.h"

// The runs of the save commands: what they are given (the streams, the source and its files)
// and how they start and end.

namespace {

// The output options' "Browse output folder on operation complete", kept in "config.xml".
bool IsBrowseOutputChecked()
{
    pugi::xml_document doc;
    if (XmlFile::Load(GetConfigFilePath(QStringLiteral("config.xml")), &doc) != XmlFile::LoadStatus::Ok)
        return false;
    for (pugi::xml_node options : doc.child("preferences").children("options"))
        if (QString::fromUtf8(options.attribute("type").value()) == QLatin1String("OUTPUT_MASK"))
            return options.attribute("browseoutput").as_int() == 1;
    return false;
}

// A stream choice the timeline's track holds (counted from 1, 0 none) in place of the kind's
// chosen streams; an unset field leaves them.
void TakeStreamChoice(std::vector<int32_t>& chosen, int32_t first, const std::vector<int32_t>& further)
{
    if (first == QVL_STREAM_UNSET)
        return;
    chosen.clear();
    if (first <= 0)
        return;
    chosen.push_back(first - 1);
    for (int32_t s : further)
        if (s > 0)
            chosen.push_back(s - 1);
}

} // namespace

QStringList CWorkspaceSaveCommands::OpenSources() const
{
    QStringList open;
    if (const QString input = m_view.openedFile.GetInputFileName(); !input.isEmpty())
        open << input;
    if (const CProjectTabs* tabs = m_siblings.tabs.get()) {
        MediaLibraryList& library = m_view.library.GetLibraryItems();
        for (const auto& [tab, files] : tabs->GetFileLists())
            for (int32_t id : files)
                if (const MediaLibraryItem* item = FindLibraryItemById(library, id); item && !open.contains(item->m_strPath))
                    open << item->m_strPath;
    }
    return open;
}

bool CWorkspaceSaveCommands::StartRun(const std::function<bool(engine::CSaveCommands&)>& start, bool listRun)
{
    engine::CSaveRun& run = m_siblings.saving.PrepareSaveRun();
    // Asked at each start: a tab opened or a page changed since counts.
    run.SetOpenSourcesSource([this] { return OpenSources(); });
    run.SetEngineOptionsSource([this] { return EngineOptionsOf(m_view.options.Get()); });
    engine::CSaveCommands commands(&run);
    m_bOwnRun = true;
    m_bListRun = listRun;
    const bool started = start(commands);
    if (started && m_view.batchWindow.GetBatchManager())
        m_view.batchWindow.GetBatchManager()->SetProcessingState(1);
    if (!started) {
        // A refused run ends here: nothing will come back for it.
        m_bOwnRun = false;
        m_bListRun = false;
    }
    return started;
}

bool CWorkspaceSaveCommands::StartIndexingRun(const engine::SaveRunRequest& request)
{
    return StartRun([&](engine::CSaveCommands&) { return m_siblings.saving.PrepareSaveRun().Start(request); }, true);
}

QString FormatRunTime(quint32 elapsedMs)
{
    const quint32 seconds = elapsedMs / 1000;
    return QString::asprintf("%.2u:%.2u", seconds / 60, seconds % 60);
}

bool ShowOperationCompleted(CWnd* owner)
{
    CDialogCloseAfter countDown(owner);
    countDown.SetText(Lang("spl_operation_completed", "Operation was completed successfully"));
    return countDown.DoModal() != 0;
}

void CWorkspaceSaveCommands::OnRunFinished(const engine::SaveRunResult& result)
{
    if (!m_bOwnRun)
        return;
    m_bOwnRun = false;
    m_bListRun = false;
    LogBatchRunEnd(result);
    using O = engine::SaveRunResult::Outcome;
    const bool cancelled = result.outcome == O::Cancelled;
    const bool failed = result.outcome == O::Failed;
    // A list of outputs ends with the finish box (the batch's also after a cancel); a single
    // save ends without one.
    QString finished, caption;
    if (result.operation == engine::kOperationTaskList && !cancelled && !failed) {
        finished = Lang("spl_trimming_process_has_been_finished", "Trimming process has been finished.");
        caption = QStringLiteral("Trimming process has been finished");
    } else if (result.operation == engine::kOperationBatch) {
        // Also after a cancel: the manager's log already says the user cancelled.
        finished = Lang("spl_batch_process_has_been_finished", "Batch processing has been finished.");
    } else if (result.operation == engine::kOperationIndexing && !cancelled) {
        // Also after a failure: the error is told beside it, and the files before it are indexed.
        finished = Lang("spl_indexing_process_has_been_finished", "Indexing process has been finished");
    }
    // Each box is told once the one before it was answered.
    CPreviewSession& session = m_siblings.session;
    if (!finished.isEmpty()) {
        const QString text = finished + QLatin1Char('\n') + Lang("spl_total_proc_time", "Total processing time") +
                             QStringLiteral(": ") + FormatRunTime(result.elapsedMs);
        session.Tell([this, text, caption] {
            CDlgOK box(&m_view.owner);
            box.m_strMessageText = text;
            if (!caption.isEmpty())
                box.m_strCaption = caption;
            box.DoModal();
        });
    }
    // Index files are no outputs to show, and indexing closes nothing.
    if (result.operation == engine::kOperationIndexing)
        return;
    // With no box to say so, the output panel's size line tells that the save is done and what
    // it wrote.
    if (!cancelled && !failed)
        ShowWrittenSize(result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    // What the run left, also after a cancel: a cancelled run's partial outputs are gone.
    // A batch run's outputs are the manager's to show.
    const COutputFilesMaskDlg* maskPage = m_naming.GetOutputMaskPage();
    if (result.operation != engine::kOperationBatch && (maskPage ? maskPage->IsBrowseOutputChecked() : IsBrowseOutputChecked()))
        session.Tell([outputs = result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)] { ShowFilesInFileManager(outputs); });
    // Only a run that did what was asked offers to close the program.
    if (cancelled || failed || !m_view.options.Get().CloseAppAfterTrim)
        return;
    session.Tell([this] {
        if (ShowOperationCompleted(&m_view.owner))
            m_view.closeProgramLater();
    });
}

void CWorkspaceSaveCommands::ShowWrittenSize(const QStringList& outputs)
{
    CSkinStatic* label = m_controls.outputSize;
    if (!label)
        return;
    int64_t total = 0;
    for (const QString& output : outputs)
        if (const QFileInfo info(output); info.isFile())
            total += info.size();
    if (total <= 0)
        return;
    label->SetText(FormatSizeAuto(total));
    label->setToolTip(FormatSizeInUnit(total, 4));
}

engine::SaveCommandSource CWorkspaceSaveCommands::CurrentSource() const
{
    engine::SaveCommandSource s;
    s.source = m_view.openedFile.GetInputFileName();
    if (const CMpegPlayerAdv* player = m_siblings.session.Player())
        s.indexFile = player->GetIndexFileName();
    const CWorkspaceStreamChoice& streams = m_siblings.streams;
    const CMediaTypeChecker* analysis = streams.Analysis();
    s.streams = streams.ChosenStreams();
    s.frameAccurate = m_accuracy.IsFrameAccuracyChecked() == 1;
    s.trackFlags = m_view.menus.GetEngineTrackFlags();
    // The files beside the source go along, unless the user took every text stream out.
    if (analysis && (analysis->GetSubtitleStreamCount() == 0 || !s.streams.text.empty()))
        for (int32_t i = 0; i < analysis->GetExtraStringCount(); ++i)
            s.sideFiles << analysis->GetExtraString(i);
    s.innerTextSubtitles = analysis && analysis->HasTextSubtitle();
    if (m_siblings.session.Player() && analysis && analysis->IsXBLBVideo())
        s.taskMode = QVL_COMPAT_BLUESONIC;
    QString front, rear;
    const CMediaTypeChecker* partner = streams.PartnerAnalysis();
    if (partner && m_view.cameras.GetCameraPairFiles(front, rear) &&
        (streams.PartnerFile() == front || streams.PartnerFile() == rear)) {
        s.secondCamera = streams.PartnerFile();
        s.secondCameraHasAudio = partner->GetAudioStreamCount() > 0;
        s.secondCameraLength = partner->GetDuration();
    }
    // The clips the save reads: a camera's GPS stream in one of their files is the text stream.
    QVL_TimeLines read;
    read.timelines.resize(1);
    read.timelines[0].groups.resize(1);
    read.timelines[0].groups[0].tracks.resize(1);
    read.timelines[0].groups[0].tracks[0].clips.resize(1);
    read.timelines[0].groups[0].tracks[0].clips[0].src = s.source;
    const CProjectTabs* tabs = m_siblings.tabs.get();
    if (tabs && !tabs->GetEditedTimelineFile().isEmpty()) {
        // The player plays the tab's "timelines" file, which the engine cannot take as a
        // source: the kept fragments go to the source clips' own files, with the tab's stream
        // choice.
        const QVL_TimeLine live = tabs->GetSliderTimeline();
        read.timelines[0] = live;
        if (!live.groups.empty() && !live.groups.front().tracks.empty()) {
            const QVL_TimeLineTrack& track = live.groups.front().tracks.front();
            TakeStreamChoice(s.streams.video, track.video, track.video_list);
            TakeStreamChoice(s.streams.audio, track.audio, track.audio_list);
            TakeStreamChoice(s.streams.text, track.text, track.text_list);
            s.indexFile.clear();
            s.toSourceFiles = [sourceClips = GetTrackClipItems(m_view.library.GetLibraryItems(), track)](QVL_TimeLineGroup& group) {
                CollectTimelineFiles(group, sourceClips);
            };
        }
    }
    s.gpsStreamInClips = FindGPSStreamInClips(read, m_view.library.GetLibraryItems(), nullptr);
    return s;
}
