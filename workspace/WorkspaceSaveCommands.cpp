#include "WorkspaceSaveCommands.h"
#include "StreamChange.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "CommandTable.h"
#include "ViewFrameAccuracy.h"
#include "ViewOutputNames.h"
#include "BatchManagerWindow.h"
#include "ViewLibrary.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "ViewMenus.h"
#include "ViewOptions.h"
#include "ViewControlSet.h"
#include "ViewOpenedFile.h"
#include "FrameMenuItems.h"
#include "ViewSettings.h"
#include "ViewTools.h"
#include "ViewSlicing.h"
#include "PreviewSession.h"
#include "ViewTaskDialogs.h"
#include "WorkspaceOpening.h"
#include "WorkspaceProjects.h"
#include "LibraryPreview.h"
#include "WorkspaceSaving.h"
#include "WorkspaceStreamChoice.h"
#include "dialogs/SaveRun.h"
#include "SaveDialogTypes.h"
#include "app/FileFilterText.h"
#include "batch/TaskListDialog.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinEditFrames.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/FrameAccuracyCapability.h"
#include "dialogs/SeparateInitialPath.h"
#include "dialogs/StreamSelection.h"
#include "saving/OutputNaming.h"
#include "saving/SaveFilters.h"
#include "media/DSUtils.h"
#include "media/FileTypeDetection.h"
#include "media/MediaTypeChecker.h"
#include "media/ProfileParser.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/win/Menu.h"
#include "player/MpegPlayer.h"
#include "project/XTLParser.h"
#include "WorkspaceProjects.h"

namespace {

// The save dialog's types for the open file: the filter text and what each type saves.
struct SaveTypes {
    QString filter;
    engine::SaveFilterMap map;
};

SaveTypes SaveTypesOf(const CMediaTypeChecker* analysis, int32_t fileType, const QString& ext, bool noGif)
{
    SaveTypes types;
    const engine::SaveFilterSource source = analysis ? FilterSourceOf(*analysis, fileType) : engine::SaveFilterSource {};
    engine::BuildSaveFilterList(types.filter, source, ext, types.map, noGif);
    LocalizeFileFilter(types.filter);
    return types;
}

} // namespace

bool FindGPSStreamInClips(const QVL_TimeLines& document, const MediaLibraryList& library, CMediaType* type)
{
    for (const QVL_TimeLine& timeline : document.timelines)
        for (const QVL_TimeLineGroup& group : timeline.groups)
            for (const QVL_TimeLineTrack& track : group.tracks)
                for (const QVL_TimeLineClip& clip : track.clips) {
                    const auto item = std::find_if(library.begin(), library.end(), [&clip](const MediaLibraryItem* i) {
                        return i && i->m_strPath == clip.src;
                    });
                    CMediaType found;
                    if (item == library.end() || FAILED((*item)->m_MediaInfo.GetStreamMediaType(kStreamText, 0, &found))
                        || !DSUtils::IsGPSDataSubtype(found.subtype))
                        continue;
                    if (type)
                        *type = found;
                    return true;
                }
    return false;
}

CWorkspaceSaveCommands::CWorkspaceSaveCommands(Siblings editing, ViewParts view,
                                               CViewOutputNames& naming, CViewFrameAccuracy& accuracy)
    : m_siblings(std::move(editing)), m_view(std::move(view)), m_naming(naming), m_accuracy(accuracy)
{
    connect(&m_siblings.saving, &CWorkspaceSaving::runEnded, this, &CWorkspaceSaveCommands::OnRunFinished);
    // A task-list run's engine error is a line of the batch manager's log, not a box; a batch
    // run's own end tells it in a box.
    m_siblings.saving.SetListRunErrorLog([this](const engine::SaveRunResult& result) {
        CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
        if (!m_bOwnRun || !m_bListRun || result.operation != engine::kOperationTaskList || !batch)
            return false;
        batch->AddLogLine(QStringLiteral("Quorvelan Video Editing Engine ") + Lang("spl_err__error", "error") +
                              QStringLiteral(": ") + result.engineText,
                          1);
        return true;
    });
}

CWorkspaceSaveCommands::~CWorkspaceSaveCommands()
{
    m_siblings.saving.SetListRunErrorLog({});
    // The batch manager outlives the editing road.
    m_view.batchWindow.SetSlicingTaskEditor({});
}

void CWorkspaceSaveCommands::OnFileOpened()
{
    m_naming.SetKeptOutputName(QString());
    for (UINT id : {ID_SAVE_SELECTED_FRAGMENT_AS, ID_SAVE_ALL_FRAGMENTS_AS})
        m_view.menus.EnableMenuItem(kFileMenu, id, true);
    if (CWnd* output = m_controls.output)
        output->EnableWindow(TRUE);
    // A picture is taken only of a file that has pictures; the last one was of the file left.
    if (CWnd* screenshot = m_controls.screenshot)
        screenshot->EnableWindow(m_view.openedFile.GetFileCaps().hasVideo ? TRUE : FALSE);
    if (CWnd* browse = m_controls.browseScreenshots)
        browse->EnableWindow(FALSE);
    m_view.tools.m_strLastScreenshot.clear();
}

void CWorkspaceSaveCommands::OnFileClosed()
{
    m_TaskOfEdit.reset();
    for (CWnd* button : {m_controls.output.data(), m_controls.screenshot.data()})
        if (button)
            button->EnableWindow(FALSE);
}

bool CWorkspaceSaveCommands::CheckLoaded()
{
    if (!m_siblings.opening.IsFileLoaded() || !m_siblings.session.Player() || !m_view.controlSet.Slider())
        return false;
    if (m_view.openedFile.GetInputFileName().isEmpty()) {
        ShowOkBox(&m_view.owner, Lang("spl_wr_src_file_not_set", "Source file has not been set"), kCaptionShort);
        return false;
    }
    engine::CSaveRun* run = m_siblings.saving.SaveRun();
    return !(run && run->IsRunning());
}

void CWorkspaceSaveCommands::BindCommands(CCommandTable& table)
{
    m_pCommandTable = &table;
    const auto bind = [&](std::initializer_list<UINT> ids, CCommandTable::Handler handler) {
        for (UINT id : ids)
            table.Bind(this, id, handler);
    };
    // Save Media File As, the Output button, Start Trimming and the Save button: one save of
    // the kept fragments through one save dialog.
    bind({ID_SAVE_MEDIA_FILE_AS, IDC_OUTPUT_BUTTON}, [this] { OnSaveMediaFileAs(true, false); });
    bind({ID_START_TRIMMING, IDC_SAVE_BUTTON}, [this] {
        OnSaveMediaFileAs(m_view.options.Get().AskTrimmDestFileName != 0 || m_view.openedFile.GetOutputFileName().isEmpty(), true);
    });
    bind({ID_SAVE_ALL_FRAGMENTS_AS, IDC_SAVE_ALL_FRAGMENTS_BUTTON}, [this] { OnSaveAllFragmentsAs(); });
    bind({ID_SAVE_SELECTED_FRAGMENT_AS, IDC_SAVE_CURRENT_FRAGMENT_BUTTON}, [this] { OnSaveSelectedFragmentAs(); });
    bind({ID_ADD_EDIT_AS_BATCH_TASK, ID_ADD_EDIT_AS_BATCH_TASK_KEY, IDC_ADD_TASK_BUTTON}, [this] { AddEditAsNewBatchTask(); });
    bind({ID_START_BATCH_PROCESSING}, [this] { StartBatch(false); });
    bind({ID_UPDATE_BATCH_TASK, ID_UPDATE_TASK}, [this] { OnUpdateTask(); });
    bind({IDC_SCREENSHOT_BUTTON}, [this] { TakeScreenshot(); });
    // The save group shows the button of the last choice, then runs it.
    const std::pair<UINT, CCommandTable::Handler> choices[] = {
        {ID_SAVE_MENU_CALC_SIZE, {}},
        {ID_SAVE_MENU_SELECTED_FRAGMENT, [this] { OnSaveSelectedFragmentAs(); }},
        {ID_SAVE_MENU_ALL_FRAGMENTS, [this] { OnSaveAllFragmentsAs(); }},
        {ID_SAVE_MENU_ADD_TASK, [this] { AddEditAsNewBatchTask(); }},
        {ID_SAVE_MENU_SLICING, [this] { Slicing().OnSlicing(); }},
    };
    for (const auto& [id, run] : choices)
        table.Bind(this, id, [this, id, run] {
            m_view.menus.ShowSaveButton(int(id) - int(ID_SAVE_MENU_SELECTED_FRAGMENT));
            if (run)
                run();
        });
    bind({ID_OBEY_SAMPLE_TIMES}, [this] {
        if (QAction* a = CheckableControlItem(m_view.menus, ID_OBEY_SAMPLE_TIMES))
            a->setChecked(!a->isChecked());
    });
    bind({ID_LOAD_TASK_LIST}, [this] { OnLoadTaskList(); });
    bind({ID_SLICING, ID_SLICING_SAVE_MENU, IDC_SLICING_BUTTON}, [this] { Slicing().OnSlicing(); });
    m_view.batchWindow.SetSlicingTaskEditor([this](QVL_TimeLine& task) { return Slicing().EditSlicingTask(task); });
}

CViewSlicing& CWorkspaceSaveCommands::Slicing()
{
    if (!m_pSlicing)
        m_pSlicing = std::make_unique<CViewSlicing>(
            CViewSlicing::Siblings {m_siblings.opening, m_siblings.session, m_siblings.saving, m_siblings.streams, m_siblings.tabs,
                                    m_siblings.projects, m_siblings.pausePlayer},
            m_view.owner, m_view.batchWindow, m_view.options, *m_view.tray, m_naming);
    return *m_pSlicing;
}


// ---- Names ----

bool CWorkspaceSaveCommands::AskOutputName(const QString& title, const QString& proposed, QString& chosen,
                                           engine::SaveKind* kind, int32_t* outputType, bool* queue, bool fragments,
                                           bool byNameOnly, const QString& defaultName, int32_t* counter)
{
    const engine::PathPieces pieces = engine::SplitOutputPath(m_view.openedFile.GetInputFileName());
    const CMediaTypeChecker* analysis = m_siblings.streams.Analysis();
    const int32_t sourceType = m_siblings.session.Player()->GetFileType();
    SaveTypes types = SaveTypesOf(analysis, sourceType, pieces.ext, kind == nullptr);
    const QString& filter = types.filter;
    engine::SaveFilterMap& map = types.map;
    CDialogSaveFile dialog(g_SettingsStore, pieces.ext, m_naming.InitialOutputPath(proposed), filter, &m_view.owner);
    OutputFileParams params;
    params.caption = title;
    params.saveOptions = 0;
    // The source's own container with the chosen streams: a type match alone can be a sound
    // saved alone in a container of the source's kind.
    params.filterIndex = byNameOnly || sourceType == 0 ? -1 : engine::DefaultSaveFilter(map, sourceType);
    if (params.filterIndex == -1)
        params.filterIndex = engine::FindSaveFilterIndex(filter, engine::SplitOutputPath(proposed).ext);
    // Only subtitles chosen for the output: the dialog opens on the subtitles type.
    if (const int subtitles = SubtitlesTypeForChoice(map))
        params.filterIndex = subtitles;
    params.defaultName = defaultName.isEmpty() ? proposed : defaultName;
    params.severalStreams = analysis && analysis->GetStreamCount(kStreamVideo) + analysis->GetStreamCount(kStreamAudio) >= 2;
    params.pFilterMap = &map;
    params.dontStartNow = queue ? m_nOutputMode : 0;
    params.offerStartLater = queue && m_view.batchWindow.GetBatchManager();
    params.saveOptions = fragments ? 1 : 0;
    params.saveKeptFragments = m_bSaveKeptFragments ? 1 : 0;
    params.saveCutFragments = m_bSaveCutFragments ? 1 : 0;
    int32_t ownCounter = m_nFragmentCounter;
    m_naming.SetSaveDialogOptions(dialog, params, counter ? *counter : ownCounter);
    if (CDialogStreamSelection* streams = m_siblings.streams.StreamSelection(); streams && streams->AreStreamsSet()) {
        dialog.m_fnSelectStreams = [this, &map](int typeNumber) { return SelectStreamsForType(map, typeNumber); };
        // The type the dialog opens on is the choice's key; each type chosen then keeps its
        // own streams, and the streams a type last had come back with it.
        streams->SetPresetKey(dialog.GetTypeNumber());
        dialog.m_fnTypeChanged = [this, &map](int typeNumber, bool force) {
            if (QPointer<CDialogStreamSelection> panel = m_siblings.streams.StreamSelection())
                panel->ApplyStreamPreset(typeNumber, PresetOfType(map, typeNumber), force);
        };
    }
    const int answer = dialog.DoModal();
    if (fragments) {
        m_bSaveKeptFragments = dialog.GetSaveKeptFragments();
        m_bSaveCutFragments = dialog.GetSaveCutFragments();
    }
    if (answer != SHELL_IDOK || dialog.GetPathName().isEmpty())
        return false;
    chosen = dialog.GetPathName();
    // The container follows the name's extension where the dialog offers it; any other name is
    // written as the chosen type and named so.
    const engine::SaveFilterEntry* entry = EntryForName(filter, map, chosen);
    if (!entry) {
        chosen = NameForChosenType(filter, dialog.GetTypeNumber(), chosen);
        entry = EntryForName(filter, map, chosen);
    }
    if (queue) {
        m_nOutputMode = dialog.GetDontStartNow() ? 1 : 0;
        *queue = m_nOutputMode == 1 && m_view.batchWindow.GetBatchManager();
    }
    m_view.openedFile.SetOutputFileName(chosen);
    if (kind)
        *kind = entry ? KindOf(*entry) : engine::SaveKind::AllKept;
    if (outputType)
        *outputType = entry ? entry->outputType : 0;
    return true;
}

engine::SaveCommandSource CWorkspaceSaveCommands::SourceFor(engine::SaveKind kind, int32_t outputType) const
{
    engine::SaveCommandSource s = engine::ForKind(CurrentSource(), kind);
    if (outputType)
        s.outputType = outputType;
    // A type of one kind writes the one stream of it that the type stands for: the type of the
    // output's name, as the save dialog took it. A choice made for it under "Select Streams..."
    // is among its streams and stays.
    if (const CMpegPlayerAdv* player = m_siblings.session.Player(); player && s.streamMode != engine::kStreamModeAll) {
        const SaveTypes types = SaveTypesOf(m_siblings.streams.Analysis(), player->GetFileType(),
                                            engine::SplitOutputPath(m_view.openedFile.GetInputFileName()).ext, false);
        if (const engine::SaveFilterEntry* entry = EntryForName(types.filter, types.map, m_view.openedFile.GetOutputFileName())) {
            engine::KeepTypeStream(s, entry->streams);
            if (const CMediaTypeChecker* analysis = m_siblings.streams.Analysis(); analysis && entry->sideFiles)
                if (const auto it = entry->streams.find(2); it != entry->streams.end())
                    for (const int32_t side : it->second)
                        s.sideOnly << analysis->GetExtraString(side);
        }
    }
    // Only pictures are cut on their frames.
    if (s.streamMode != engine::kStreamModeAll && s.streamMode != engine::kStreamModeVideo)
        s.frameAccurate = false;
    return s;
}

QString CWorkspaceSaveCommands::ProposeOutputName(const QString& current, int32_t& counter, QString* defaultName)
{
    // The first proposal of a name given from elsewhere (a project, a list) opens the dialog in
    // that name's folder.
    if (counter == 1 && !current.isEmpty())
        CDialogSeparateInitialPath(g_SettingsStore, false, QString(), QString(), QString(), nullptr, DLG_SAVEFILE_KEY)
            .SaveFolderOf(current);
    return m_naming.ProposeOutputName(current, counter, defaultName);
}

void CWorkspaceSaveCommands::OnSaveAllFragmentsAs()
{
    if (!CheckLoaded() || m_siblings.streams.DeferUntilAccuracyDecided([this] { OnSaveAllFragmentsAs(); }))
        return;
    m_siblings.pausePlayer();
    AutoBackupProject();
    IQVLSliderCtrl& slider = *m_view.controlSet.Slider();
    if (slider.GetMarkerCount() < 2 || !IntervalsSelected() || !StreamsSelected())
        return;
    bool saveCut = false;
    if (engine::HasCutFragment(slider)) {
        CDlgYesNo ask(&m_view.owner);
        ask.m_strMessageText = Lang("spl_question_save_fragments_marked_as_cut_off",
                                    "You are going to save all fragments. Some fragments are marked as 'Cut off'.\r\n\r\n"
                                    "Would you like to save them too?");
        ask.m_strCaption = kCaptionLong;
        saveCut = ask.DoModal() == IDYES;
    }
    // "<source>_" completed by each fragment's number, or the mask's name.
    int32_t proposedCounter = m_nFragmentCounter;
    const QString proposed = m_naming.MakeDefaultOutputName(false, proposedCounter);
    const QString unmasked = m_naming.MakeDefaultOutputName(true, proposedCounter);
    QString chosen;
    engine::SaveKind kind = engine::SaveKind::AllKept;
    int32_t outputType = 0;
    bool queue = false;
    // Its start-later box starts clear each time and is not the other saves' box.
    const int32_t viewMode = std::exchange(m_nOutputMode, 0);
    const bool named = AskOutputName(Lang("spl_save_all_fragmets_dlg_capt", "Save files as; Files would be numbered..."),
                                     proposed, chosen, &kind, &outputType, &queue, false, true, unmasked);
    m_nOutputMode = viewMode;
    if (!named)
        return;
    // The name the user gave the series is the next proposal's too; a mask names its own.
    if (m_naming.GetOutputMaskPage() && m_naming.EnabledOutputMask().isEmpty())
        m_naming.SetKeptOutputName(engine::SplitOutputPath(chosen).name);
    const engine::SaveCommandSource source = SourceFor(kind, outputType);
    if (queue) {
        QVL_TimeLines tasks = engine::BuildFragmentTasks(
            source, engine::SliderFragments(slider, saveCut, bool(source.toSourceFiles)), chosen, m_nFragmentCounter,
            m_naming.EnabledOutputMask());
        engine::SetGpsStreamType(tasks, source);
        QueueTasks(tasks);
        return;
    }
    StartRun([&](engine::CSaveCommands& c) {
        return c.SaveAllFragments(source, slider, chosen, m_nFragmentCounter, saveCut, m_naming.EnabledOutputMask());
    }, true);
}

void CWorkspaceSaveCommands::AutoBackupProject()
{
    if (CWorkspaceProjects* projects = m_siblings.projects.get())
        projects->AutoBackup();
}

void CWorkspaceSaveCommands::OnSaveSelectedFragmentAs()
{
    if (!CheckLoaded() || m_siblings.streams.DeferUntilAccuracyDecided([this] { OnSaveSelectedFragmentAs(); }))
        return;
    m_siblings.pausePlayer();
    AutoBackupProject();
    IQVLSliderCtrl& slider = *m_view.controlSet.Slider();
    int32_t counter = m_nFragmentCounter;
    QString numbered;
    const QString proposed = ProposeOutputName(m_view.openedFile.GetOutputFileName(), counter, &numbered);
    QString chosen;
    engine::SaveKind kind = engine::SaveKind::AllKept;
    int32_t outputType = 0;
    bool queue = false;
    if (!AskOutputName(Lang("spl_save_current_fragment_as", "Save current fragment as"), proposed, chosen, &kind,
                       &outputType, &queue, false, false, numbered, &counter))
        return;
    // An accepted name moves the numbering on, and the file is numbered past its proposal: the
    // next proposal is never this one.
    m_nFragmentCounter = counter + 1;
    if (!StreamsSelected())
        return;
    const engine::SaveCommandSource source = SourceFor(kind, outputType);
    if (queue) {
        QVL_TimeLines tasks =
            engine::BuildSelectedFragmentTask(source, slider, chosen, m_nFragmentCounter, m_naming.EnabledOutputMask());
        engine::SetGpsStreamTypeOfClips(tasks, source);
        QueueTasks(tasks);
        return;
    }
    StartRun([&](engine::CSaveCommands& c) {
        return c.SaveSelectedFragment(source, slider, chosen, m_nFragmentCounter, m_naming.EnabledOutputMask());
    }, true);
}

void CWorkspaceSaveCommands::OnSaveMediaFileAs(bool ask, bool askBeforeTrim)
{
    // With nothing loaded there is nothing to save, and nothing to say about it.
    if (!m_siblings.opening.IsFileLoaded())
        return;
    // Asked while the preview is built again after a run: it runs once the run's end is told.
    CPreviewSession& session = m_siblings.session;
    if (session.IsRunEnding()) {
        session.AfterRunEnd([this, ask, askBeforeTrim] { OnSaveMediaFileAs(ask, askBeforeTrim); });
        return;
    }
    if (m_siblings.saving.IsEngineRunning() || !m_view.controlSet.Slider())
        return;
    // Save, with tasks waiting in the batch manager: the user picks this edit or the queue.
    if (askBeforeTrim && AskBeforeTrim() != 1)
        return;
    SaveMediaFile(ask);
}

void CWorkspaceSaveCommands::SaveMediaFile(bool ask)
{
    if (!CheckLoaded() || m_siblings.streams.DeferUntilAccuracyDecided([this, ask] { SaveMediaFile(ask); }))
        return;
    m_siblings.pausePlayer();
    if (!IntervalsSelected())
        return;
    AutoBackupProject();
    QString output = m_view.openedFile.GetOutputFileName();
    engine::SaveKind kind = engine::SaveKind::AllKept;
    int32_t outputType = 0;
    bool queue = false;
    if (ask) {
        // An output named by a loaded project or list, or by the last save, seeds the proposal:
        // the mask's name in its folder, else itself; the run asks before it replaces a file.
        int32_t counter = m_nFragmentCounter;
        QString numbered;
        const QString proposed = ProposeOutputName(output, counter, &numbered);
        if (!AskOutputName(Lang("spl_save_media_file_as", "Save Media File As"), proposed, output, &kind, &outputType,
                           &queue, true, false, numbered, &counter))
            return;
        // An accepted name moves the numbering on: the next proposal is never this one.
        m_nFragmentCounter = counter + 1;
    }
    if (!StreamsSelected())
        return;
    if (m_bSaveKeptFragments || m_bSaveCutFragments) {
        SaveFragmentsBySwitches(output, kind, outputType, queue);
        return;
    }
    if (queue) {
        QueueKept(output, kind, outputType);
        return;
    }
    SaveKeptTo(output, kind, outputType);
}

void CWorkspaceSaveCommands::ResetOutputChoices()
{
    m_nOutputMode = 0;
    m_bSaveKeptFragments = false;
    m_bSaveCutFragments = false;
}

void CWorkspaceSaveCommands::SaveFragmentsBySwitches(const QString& chosen, engine::SaveKind kind, int32_t outputType,
                                                     bool queue)
{
    IQVLSliderCtrl& slider = *m_view.controlSet.Slider();
    const engine::SaveCommandSource source = SourceFor(kind, outputType);
    std::vector<engine::SliderFragment> fragments = engine::SliderFragments(slider, m_bSaveCutFragments, bool(source.toSourceFiles));
    std::erase_if(fragments, [this](const engine::SliderFragment& f) { return f.kept && !m_bSaveKeptFragments; });
    if (fragments.empty()) {
        ShowOkBox(&m_view.owner, Lang("spl_err_no_interval", "Please select at least one interval to be kept.\nFor more information see help file."),
            kCaptionShort);
        return;
    }
    if (queue) {
        // Each fragment a task of its own; a refused one ends the queueing.
        CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
        QVL_TimeLines tasks =
            engine::BuildFragmentTasks(source, fragments, chosen, m_nFragmentCounter, m_naming.EnabledOutputMask());
        engine::SetGpsStreamTypeOfClips(tasks, source);
        for (const QVL_TimeLine& task : tasks.timelines) {
            if (QueueTaskInBatch(task) != 1)
                return;
            batch->SelectTask(-1);
        }
        return;
    }
    StartRun([&](engine::CSaveCommands& c) {
        return c.SaveEachFragment(source, slider, chosen, m_nFragmentCounter, m_bSaveKeptFragments, m_bSaveCutFragments,
                                  m_naming.EnabledOutputMask());
    }, true);
}

StreamPreset CWorkspaceSaveCommands::PresetOfType(const engine::SaveFilterMap& map, int typeNumber)
{
    StreamPreset preset;
    if (const auto entry = map.entries.find(typeNumber); entry != map.entries.end()) {
        preset.mode = entry->second.streamMode;
        for (const auto& [streamKind, indexes] : entry->second.streams)
            if (streamKind >= 0 && streamKind < 3)
                preset.indexes[size_t(streamKind)] = std::vector<int>(indexes.begin(), indexes.end());
    }
    return preset;
}

int CWorkspaceSaveCommands::SelectStreamsForType(const engine::SaveFilterMap& map, int typeNumber)
{
    QPointer<CDialogStreamSelection> panel = m_siblings.streams.StreamSelection();
    if (!panel)
        return 0;
    panel->ApplyStreamPreset(typeNumber, PresetOfType(map, typeNumber), false);
    // Previewing a stream would change the picture under the save dialog.
    panel->SetPreviewEnabled(false);
    const QString caption = panel->windowTitle();
    panel->setWindowTitle(Lang("spl_stream_selection_please_select_trimm", "Please select streams for trimming..."));
    m_siblings.streams.OnStreamSelection();
    if (!panel)
        return 0;
    panel->SetPreviewEnabled(true);
    panel->setWindowTitle(caption);
    return SubtitlesTypeForChoice(map);
}

int CWorkspaceSaveCommands::SubtitlesTypeForChoice(const engine::SaveFilterMap& map) const
{
    const CDialogStreamSelection* panel = m_siblings.streams.StreamSelection();
    if (!panel || !panel->IsOnlyTextEditing())
        return 0;
    // The type of the first chosen stream: each kind of subtitles has its own.
    std::vector<int> chosen;
    panel->GetEnabledStreams(2, chosen, false);
    int first = 0;
    for (const auto& [number, entry] : map.entries) {
        if (entry.streamMode != engine::kStreamModeText)
            continue;
        const auto text = entry.streams.find(2);
        if (chosen.empty() || (text != entry.streams.end()
                               && std::find(text->second.begin(), text->second.end(), chosen.front()) != text->second.end()))
            return number;
        if (!first)
            first = number;
    }
    return first;
}

bool CWorkspaceSaveCommands::SaveKeptTo(const QString& output, engine::SaveKind kind, int32_t outputType)
{
    IQVLSliderCtrl* slider = m_view.controlSet.Slider();
    if (!slider)
        return false;
    const engine::SaveCommandSource source = SourceFor(kind, outputType);
    return StartRun([&](engine::CSaveCommands& c) { return c.SaveKept(source, *slider, output, kind); }, false);
}

QVL_TimeLine CWorkspaceSaveCommands::SaveTaskFor(const engine::SaveCommandSource& source, IQVLSliderCtrl& slider,
                                                 const QString& output)
{
    QVL_TimeLine task = engine::MakeBatchTask(source, slider, output);
    engine::AddSecondCameraGroup(task, source);
    return task;
}

void CWorkspaceSaveCommands::QueueKept(QString output, engine::SaveKind kind, int32_t outputType)
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    IQVLSliderCtrl& slider = *m_view.controlSet.Slider();
    // A clash with a queued task's output asks for another name; Cancel ends it.
    while (AddEditTask(*batch, SaveTaskFor(SourceFor(kind, outputType), slider, output)) == 0) {
        const QString proposed = output;
        if (!AskOutputName(Lang("spl_add_task_to_batch_queue", "Add Task to Batch Queue"), proposed, output, &kind,
                           &outputType))
            return;
    }
}

int CWorkspaceSaveCommands::AddEditTask(CTaskListDialog& batch, const QVL_TimeLine& task)
{
    const int added = batch.AddTask(task);
    if (added == 1)
        m_TaskOfEdit = task;
    return added;
}

void CWorkspaceSaveCommands::QueueTasks(const QVL_TimeLines& tasks)
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    for (const QVL_TimeLine& task : tasks.timelines) {
        // A task without a clip (the cursor in no fragment) would only fail when run.
        if (task.groups.empty() || task.groups.front().tracks.empty() || task.groups.front().tracks.front().clips.empty())
            continue;
        // The clash question's Cancel leaves that one out and the next still goes in; a
        // cancelled name ends the queueing.
        if (QueueTaskInBatch(task) == 0)
            break;
    }
    // The queued fragments are not the task an update would replace.
    batch->SelectTask(-1);
}

int CWorkspaceSaveCommands::QueueTaskInBatch(QVL_TimeLine task)
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    if (!batch)
        return -1;
    for (;;) {
        const int added = batch->AddTask(task);
        if (added != 0)
            return added;
        for (QVL_TimeLineGroup& group : task.groups) {
            QString name;
            if (!AskOutputName(Lang("spl_add_task_to_batch_queue", "Add Task to Batch Queue"), group.output, name,
                               nullptr, nullptr))
                return 0;
            group.output = name.left(1024);
        }
    }
}

void CWorkspaceSaveCommands::AddEditAsNewBatchTask()
{
    CTaskListDialog* batch = m_view.batchWindow.GetBatchManager();
    if (!batch || !CheckLoaded() || m_siblings.streams.DeferUntilAccuracyDecided([this] { AddEditAsNewBatchTask(); }))
        return;
    IQVLSliderCtrl& slider = *m_view.controlSet.Slider();
    if (engine::SliderFragments(slider, false).empty()) {
        ShowOkBox(&m_view.owner, Lang("spl_err_no_interval", "Please select at least one interval to be kept.\nFor more information see help file."),
            kCaptionShort);
        return;
    }
    if (m_view.options.Get().BatchAutoFileNaming == 1) {
        // Named without a dialog, from the mask when it is on, else numbered; the clash
        // question's Yes takes the next name.
        for (;;) {
            const QString name = m_naming.NextOutputName(m_view.openedFile.GetOutputFileName(), m_nFragmentCounter);
            ++m_nFragmentCounter;
            m_view.openedFile.SetOutputFileName(name);
            if (AddEditTask(*batch, SaveTaskFor(CurrentSource(), slider, name)) != 0)
                return;
        }
    }
    int32_t counter = m_nFragmentCounter;
    QString numbered;
    QString proposed = ProposeOutputName(m_view.openedFile.GetOutputFileName(), counter, &numbered);
    // The clash question's Yes asks for another name; Cancel or a cancelled name ends it.
    for (;;) {
        QString output;
        engine::SaveKind kind = engine::SaveKind::AllKept;
        int32_t outputType = 0;
        if (!AskOutputName(Lang("spl_add_task_to_batch_queue", "Add Task to Batch Queue"), proposed, output, &kind,
                           &outputType, nullptr, false, false, numbered, &counter))
            return;
        m_nFragmentCounter = counter + 1;
        const engine::SaveCommandSource source = SourceFor(kind, outputType);
        if (AddEditTask(*batch, SaveTaskFor(source, slider, output)) != 0)
            return;
        proposed = numbered = output;
    }
}

void CWorkspaceSaveCommands::OnLoadTaskList()
{
    // Loaded as every list is: its save question first, then the recent list.
    if (CWorkspaceProjects* projects = m_siblings.projects.get())
        projects->BrowseAndLoadTaskList();
}

// ---- Screenshot ----

void CWorkspaceSaveCommands::TakeScreenshot()
{
    AutoBackupProject();
    if (!m_pShot) {
        m_pShot = new engine::CScreenshot(&m_view.owner, this);
        connect(m_pShot, &engine::CScreenshot::finished, this, &CWorkspaceSaveCommands::OnScreenshotDone);
    }
    const ViewSettings& options = m_view.options.Get();
    engine::ScreenshotSettings settings;
    settings.folder = options.ScreenshotFilePath;
    settings.mask = options.ScreenshotsFileNameMask;
    settings.outputFileName = m_view.openedFile.GetOutputFileName();
    // While the library's preview holds the picture, the picture is the one it shows.
    CLibraryPreview* preview = m_siblings.libraryPreview.get();
    if (preview && preview->IsPreviewing() && (m_siblings.session.IsReleased() || !m_siblings.opening.IsFileLoaded())) {
        engine::ScreenshotSource source;
        if (!preview->GetShownPicture(source))
            return;
        settings.inputFileName = source.file;
        m_pShot->Take(source, settings, m_nScreenshotCounter);
        return;
    }
    if (!m_siblings.opening.IsFileLoaded() || !m_siblings.session.Player() || !m_view.controlSet.Slider())
        return;
    const CMpegPlayerAdv& player = *m_siblings.session.Player();
    settings.inputFileName = m_view.openedFile.GetInputFileName();
    engine::ScreenshotSource source = engine::ScreenshotAt(*m_view.controlSet.Slider(), m_view.openedFile.GetInputFileName());
    if (source.file == m_view.openedFile.GetInputFileName()) {
        source.fileType = player.GetFileType();
        if (source.indexFile.isEmpty())
            source.indexFile = player.GetIndexFileName();
        // The picture shown: a camera pair's window lists the other camera's file too.
        if (const int shown = m_siblings.streams.ActiveOwnStream(0); shown >= 0)
            source.videoStream = shown;
    }
    m_pShot->Take(source, settings, m_nScreenshotCounter);
}

void CWorkspaceSaveCommands::OnScreenshotDone(const engine::ScreenshotResult& result)
{
    using O = engine::ScreenshotResult::Outcome;
    if (result.outcome != O::NoPicture) {
        m_view.tools.m_strLastScreenshot = result.path;
        if (CWnd* browse = m_controls.browseScreenshots)
            browse->EnableWindow(TRUE);
    }
    if (result.outcome == O::NoPicture || result.outcome == O::WriteFailed) {
        // One box: the picture's own words when it was made but not written.
        if (!result.message.isEmpty())
            ShowOkBox(&m_view.owner, result.message, result.caption);
        else if (!result.error.isEmpty())
            ShowOkBox(&m_view.owner, result.error, kCaptionLong);
    } else if (result.outcome == O::Written && m_view.options.Get().ShowMessageAfterSavingScreenshot) {
        // The notice only follows a file that now exists.
        if (m_siblings.taskDialogs->AskOpenScreenshotFolder())
            m_view.tools.ShowLastScreenshot();
    }
    emit screenshotFinished(int(result.outcome));
}
