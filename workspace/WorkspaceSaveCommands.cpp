#include "WorkspaceSaveCommands.h"
#include "StreamChange.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>
#include <utility>

#include "CommandTable.h"
#include "VantorelAppView.h"
#include "ViewSlicing.h"
#include "WorkspaceEditing.h"
#include "ViewTaskDialogs.h"
#include "batch/TaskListDialog.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/BrowseRepairDlg.h"
#include "dialogs/FrameAccuracyCapability.h"
#include "dialogs/IndexerWindow.h"
#include "dialogs/SeparateInitialPath.h"
#include "dialogs/StreamSelection.h"
#include "saving/DialogProgress.h"
#include "saving/OutputNaming.h"
#include "saving/SaveFilters.h"
#include "media/AsfIndexCheck.h"
#include "media/DSUtils.h"
#include "media/FileTypeDetection.h"
#include "media/MediaTypeChecker.h"
#include "media/ProfileParser.h"
#include "media/runs/ASFFileRepairier.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/win/Menu.h"
#include "player/MpegPlayer.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/SmartTrimmingDlg.h"
#include "project/XTLParser.h"

namespace {

const QString kCaptionLong = QString::fromUtf16(kProductFullName);
const QString kCaption = QStringLiteral("Ruruz Ovidezuv");
constexpr int kControlMenu = 4;
constexpr int kOperationRemux = 2;

QString Lang(const char* key, const char* english)
{
    return GetLanguageString(QString::fromLatin1(key), QString::fromLatin1(english));
}

// The wave format tag a FOURCC-style audio subtype carries in its first field.
uint32_t AudioTag(const CMediaType& mt)
{
    return mt.subtype.Data1;
}

// The raw file an audio stream of that format is written to alone, with its file type; empty
// when the engine has no raw writer for it.
std::pair<QString, int32_t> AudioOnlyFile(const CMediaType& mt)
{
    switch (AudioTag(mt)) {
    case 0x55: return {QStringLiteral(".mp3"), MFT_MPEG_AUDIO};
    case 0x50: return {QStringLiteral(".mpa"), MFT_MPEG_AUDIO};
    case 0x01: return {QStringLiteral(".wav"), MFT_WAV};
    case 0xFF: case 0x1610: case 0x706D: case 0x4134504D: return {QStringLiteral(".aac"), MFT_TEXT_SIDE_FILE};
    case 0x2000: return {QStringLiteral(".ac3"), MFT_TEXT_SIDE_FILE};
    default: return {};
    }
}

// The file a subtitle stream is written to alone, in its own format where the engine has a
// writer for it; the other kinds get SubRip, whose run says the kind cannot stand alone.
std::pair<QString, int32_t> SubtitlesOnlyFile(const CMediaType& mt)
{
    if (mt.subtype == MEDIASUBTYPE_ASS || mt.subtype == MEDIASUBTYPE_SSA)
        return {QStringLiteral(".ass"), MFT_SSA};
    // A raw text output keeps the stream's own format.
    if (mt.subtype == MEDIASUBTYPE_WEBVTT)
        return {QStringLiteral(".vtt"), MFT_TEXT_SIDE_FILE};
    if (mt.subtype == MEDIASUBTYPE_HDMV_PGS)
        return {QStringLiteral(".sup"), MFT_TEXT_SIDE_FILE};
    return {QStringLiteral(".srt"), MFT_SRT};
}

QString GuidText(const GUID& g)
{
    return QString::asprintf("%08X-%04X-%04X", unsigned(g.Data1), g.Data2, g.Data3);
}

// The save dialog's types for the open file: its own container, then each stream alone.
engine::SaveFilterSource FilterSourceOf(const CMediaTypeChecker& analysis, int32_t fileType)
{
    engine::SaveFilterSource s;
    s.fileType = fileType;
    using VF = engine::SaveFilterSource::VideoFormat;
    for (int32_t i = 0; i < analysis.GetVideoStreamCount(); ++i) {
        CMediaType mt;
        analysis.GetStreamMediaType(0, i, &mt);
        const VF format = DSUtils::IsAVCSubtype(mt.subtype)                 ? VF::H264
                          : mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO             ? VF::Mpeg2
                                                                                : VF::Other;
        s.video.push_back({GuidText(mt.subtype), format, QString(), 0});
    }
    for (int32_t i = 0; i < analysis.GetAudioStreamCount(); ++i) {
        CMediaType mt;
        analysis.GetStreamMediaType(1, i, &mt);
        const auto [ext, type] = AudioOnlyFile(mt);
        s.audio.push_back({GuidText(mt.subtype), VF::Other, ext, type});
    }
    for (int32_t i = 0; i < analysis.GetSubtitleStreamCount(); ++i) {
        CMediaType mt;
        analysis.GetStreamMediaType(2, i, &mt);
        const auto [ext, type] = SubtitlesOnlyFile(mt);
        s.text.push_back({GuidText(mt.subtype), VF::Other, ext, type});
    }
    return s;
}

// The filter entry of the chosen name: the first type whose patterns hold its extension.
const engine::SaveFilterEntry* EntryForName(const QString& filter, const engine::SaveFilterMap& map,
                                            const QString& name)
{
    const QString ext = QStringLiteral("*.") + QFileInfo(name).suffix().toLower();
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 1, index = 1; i < parts.size(); i += 2, ++index) {
        if (parts[i - 1].isEmpty())
            break;
        const QStringList patterns = parts[i].toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (patterns.contains(ext))
            if (auto it = map.entries.find(index); it != map.entries.end())
                return &it->second;
    }
    return nullptr;
}

engine::SaveKind KindOf(const engine::SaveFilterEntry& entry)
{
    if (entry.outputType == engine::kOutputTypeGif)
        return engine::SaveKind::Gif;
    switch (entry.streamMode) {
    case engine::kStreamModeAudio: return engine::SaveKind::AudioOnly;
    case engine::kStreamModeVideo: return engine::SaveKind::VideoOnly;
    case engine::kStreamModeText:
        return entry.outputType == engine::kOutputTypeGps ? engine::SaveKind::Gps : engine::SaveKind::Subtitles;
    default: return engine::SaveKind::AllKept;
    }
}


QAction* ControlItem(CVantorelAppView& view, UINT id)
{
    QMenu* control = view.GetControlMenu();
    QAction* a = control ? FindMenuCommand(control, id) : nullptr;
    if (a)
        a->setCheckable(true);
    return a;
}

// Every stream of the file, on the analysis worker. The analysis itself cannot be interrupted:
// a cancel drops its answer.
std::shared_ptr<CMediaTypeChecker> AnalyseFile(const QString& path, const std::atomic<bool>& cancel)
{
    if (cancel)
        return nullptr;
    HRESULT hr = E_FAIL;
    auto analysis = std::make_shared<CMediaTypeChecker>(path, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile),
                                                        QString(), 0, 1);
    analysis->ReleaseGraph();
    return FAILED(hr) ? nullptr : analysis;
}

} // namespace

CWorkspaceSaveCommands::CWorkspaceSaveCommands(CWorkspaceEditing& editing, CVantorelAppView& view)
    : QObject(&editing), m_editing(editing), m_view(view), m_fnAnalyse(AnalyseFile)
{
    connect(&m_view, &CVantorelAppView::frameAccuracyRecheckRequested, this,
            [this](bool tellUser) { DecideFrameAccuracy(tellUser, false); });
}

CWorkspaceSaveCommands::~CWorkspaceSaveCommands()
{
    // The job threads go first (declared last): a running analysis is cancelled, not awaited.
    delete m_pStreams.data();
    // The check's worker is joined by its owner as it goes.
    m_pIndexCheck.reset();
    // An add waiting for its file's check goes on without it.
    if (m_fnPrepared)
        std::exchange(m_fnPrepared, {})(m_strPreparing, false);
}

void CWorkspaceSaveCommands::Box(const QString& text, const QString& caption)
{
    CDlgOK box(&m_view);
    box.m_strMessageText = text;
    box.m_strCaption = caption;
    box.DoModal();
}

bool CWorkspaceSaveCommands::CheckLoaded()
{
    if (!m_editing.IsFileLoaded() || !m_editing.Player() || !m_view.GetSlider())
        return false;
    if (m_view.GetInputFileName().isEmpty()) {
        Box(Lang("spl_wr_src_file_not_set", "Source file has not been set"), kCaption);
        return false;
    }
    engine::CSaveRun* run = m_editing.SaveRun();
    return !(run && run->IsRunning());
}

void CWorkspaceSaveCommands::BindCommands(CCommandTable& table)
{
    m_pCommandTable = &table;
    const auto bind = [&](std::initializer_list<UINT> ids, CCommandTable::Handler handler) {
        for (UINT id : ids)
            table.Bind(this, id, handler);
    };
    bind({ID_SAVE_ALL_FRAGMENTS_AS, IDC_SAVE_ALL_FRAGMENTS_BUTTON}, [this] { OnSaveAllFragmentsAs(); });
    bind({ID_SAVE_SELECTED_FRAGMENT_AS, IDC_SAVE_CURRENT_FRAGMENT_BUTTON}, [this] { OnSaveSelectedFragmentAs(); });
    bind({ID_ADD_EDIT_AS_BATCH_TASK, ID_ADD_EDIT_AS_BATCH_TASK_KEY, IDC_ADD_TASK_BUTTON}, [this] { AddEditAsNewBatchTask(); });
    bind({ID_START_BATCH_PROCESSING}, [this] { StartBatch(false); });
    bind({ID_UPDATE_BATCH_TASK}, [this] { OnUpdateTask(); });
    bind({IDC_SCREENSHOT_BUTTON}, [this] { TakeScreenshot(); });
    // The save group shows the button of the last choice, then runs it.
    const std::pair<UINT, CCommandTable::Handler> choices[] = {
        {ID_SAVE_MENU_CALC_SIZE, {}},
        {ID_SAVE_MENU_SELECTED_FRAGMENT, [this] { OnSaveSelectedFragmentAs(); }},
        {ID_SAVE_MENU_ALL_FRAGMENTS, [this] { OnSaveAllFragmentsAs(); }},
        {ID_SAVE_MENU_ADD_TASK, [this] { AddEditAsNewBatchTask(); }},
        {ID_SAVE_MENU_SLICING, [this] { OnSlicing(); }},
    };
    for (const auto& [id, run] : choices)
        table.Bind(this, id, [this, id, run] {
            m_view.ShowSaveButton(int(id) - int(ID_SAVE_MENU_SELECTED_FRAGMENT));
            if (run)
                run();
        });
    bind({ID_FRAME_ACCURACY}, [this] { OnFrameAccuracy(); });
    bind({ID_OBEY_SAMPLE_TIMES}, [this] {
        if (QAction* a = ControlItem(m_view, ID_OBEY_SAMPLE_TIMES))
            a->setChecked(!a->isChecked());
    });
    bind({ID_STREAM_SELECTION}, [this] { OnStreamSelection(); });
    bind({ID_LOAD_TASK_LIST}, [this] { OnLoadTaskList(); });
    bind({ID_SLICING, ID_SLICING_SAVE_MENU, IDC_SLICING_BUTTON}, [this] { OnSlicing(); });
    if (CTaskListDialog* batch = m_view.GetBatchManager())
        batch->SetSlicingTaskEditor([this](QVL_TimeLine& task) { return Slicing().EditSlicingTask(task); });
}

CViewSlicing& CWorkspaceSaveCommands::Slicing()
{
    if (!m_pSlicing)
        m_pSlicing = std::make_unique<CViewSlicing>(m_editing, m_view);
    return *m_pSlicing;
}

void CWorkspaceSaveCommands::OnSlicing()
{
    Slicing().OnSlicing();
}

// ---- Names ----

bool CWorkspaceSaveCommands::AskOutputName(const QString& title, const QString& proposed, QString& chosen,
                                           engine::SaveKind* kind, int32_t* outputType, bool* queue, bool fragments)
{
    const engine::PathPieces pieces = engine::SplitOutputPath(m_view.GetInputFileName());
    QString filter;
    engine::SaveFilterMap map;
    const engine::SaveFilterSource types =
        m_pAnalysis ? FilterSourceOf(*m_pAnalysis, m_editing.Player()->GetFileType()) : engine::SaveFilterSource {};
    engine::BuildSaveFilterList(filter, types, pieces.ext, map, kind == nullptr);
    CDialogSaveFile dialog(g_SettingsStore, pieces.ext, m_view.InitialOutputPath(proposed), filter, &m_view);
    OutputFileParams params;
    params.caption = title;
    params.saveOptions = 0;
    params.filterIndex = engine::FindSaveFilterIndex(filter, engine::SplitOutputPath(proposed).ext);
    // Only subtitles chosen for the output: the dialog opens on the subtitles type.
    if (const int subtitles = SubtitlesTypeForChoice(map))
        params.filterIndex = subtitles;
    params.defaultName = proposed;
    params.pFilterMap = &map;
    params.dontStartNow = queue ? m_nOutputMode : 0;
    params.offerStartLater = queue && m_view.GetBatchManager();
    params.saveOptions = fragments ? 1 : 0;
    params.saveKeptFragments = m_bSaveKeptFragments ? 1 : 0;
    params.saveCutFragments = m_bSaveCutFragments ? 1 : 0;
    int32_t counter = m_nFragmentCounter;
    m_view.SetSaveDialogOptions(dialog, params, counter);
    if (m_pStreams && m_pStreams->AreStreamsSet())
        dialog.m_fnSelectStreams = [this, &map](int typeNumber) { return SelectStreamsForType(map, typeNumber); };
    const int answer = dialog.DoModal();
    if (fragments) {
        m_bSaveKeptFragments = dialog.GetSaveKeptFragments();
        m_bSaveCutFragments = dialog.GetSaveCutFragments();
    }
    if (answer != SHELL_IDOK || dialog.GetPathName().isEmpty())
        return false;
    chosen = dialog.GetPathName();
    if (queue) {
        m_nOutputMode = dialog.GetDontStartNow() ? 1 : 0;
        *queue = m_nOutputMode == 1 && m_view.GetBatchManager();
    }
    m_view.SetOutputFileName(chosen);
    const engine::SaveFilterEntry* entry = EntryForName(filter, map, chosen);
    if (kind)
        *kind = entry ? KindOf(*entry) : engine::SaveKind::AllKept;
    if (outputType)
        *outputType = entry ? entry->outputType : 0;
    return true;
}

void CWorkspaceSaveCommands::OnSaveAllFragmentsAs()
{
    if (!CheckLoaded())
        return;
    static_cast<IMarkerCommandsHost&>(m_editing).PausePlayer();
    IQVLSliderCtrl& slider = *m_view.GetSlider();
    if (slider.GetMarkerCount() < 2)
        return;
    bool saveCut = false;
    if (engine::HasCutFragment(slider)) {
        CDlgYesNo ask(&m_view);
        ask.m_strMessageText = Lang("spl_question_save_fragments_marked_as_cut_off",
                                    "You are going to save all fragments. Some fragments are marked as 'Cut off'.\r\n\r\n"
                                    "Would you like to save them too?");
        ask.m_strCaption = kCaptionLong;
        saveCut = ask.DoModal() == IDYES;
    }
    int32_t proposedCounter = m_nFragmentCounter;
    const QString proposed = m_view.ProposeOutputName(proposedCounter);
    QString chosen;
    engine::SaveKind kind = engine::SaveKind::AllKept;
    int32_t outputType = 0;
    bool queue = false;
    if (!AskOutputName(Lang("spl_save_all_fragmets_dlg_capt", "Save files as; Files would be numbered..."), proposed,
                       chosen, &kind, &outputType, &queue))
        return;
    const engine::SaveCommandSource source = SourceFor(kind, outputType);
    if (queue) {
        QueueTasks(engine::BuildFragmentTasks(source, engine::SliderFragments(slider, saveCut, bool(source.toSourceFiles)),
                                              chosen, m_nFragmentCounter, m_view.EnabledOutputMask()));
        return;
    }
    StartRun([&](engine::CSaveCommands& c) {
        return c.SaveAllFragments(source, slider, chosen, m_nFragmentCounter, saveCut, m_view.EnabledOutputMask());
    }, true);
}

void CWorkspaceSaveCommands::OnSaveSelectedFragmentAs()
{
    if (!CheckLoaded())
        return;
    static_cast<IMarkerCommandsHost&>(m_editing).PausePlayer();
    IQVLSliderCtrl& slider = *m_view.GetSlider();
    // The name dialog's proposal advances the counter; the file is then numbered by it.
    const QString proposed = m_view.ProposeOutputName(m_nFragmentCounter);
    QString chosen;
    engine::SaveKind kind = engine::SaveKind::AllKept;
    int32_t outputType = 0;
    bool queue = false;
    if (!AskOutputName(Lang("spl_save_current_fragment_as", "Save current fragment as"), proposed, chosen, &kind,
                       &outputType, &queue))
        return;
    const engine::SaveCommandSource source = SourceFor(kind, outputType);
    if (queue) {
        QueueTasks(engine::BuildSelectedFragmentTask(source, slider, chosen, m_nFragmentCounter));
        return;
    }
    StartRun([&](engine::CSaveCommands& c) {
        return c.SaveSelectedFragment(source, slider, chosen, m_nFragmentCounter);
    }, true);
}

void CWorkspaceSaveCommands::SaveMediaFile(bool ask)
{
    if (!CheckLoaded())
        return;
    static_cast<IMarkerCommandsHost&>(m_editing).PausePlayer();
    QString output = m_view.GetOutputFileName();
    engine::SaveKind kind = engine::SaveKind::AllKept;
    int32_t outputType = 0;
    bool queue = false;
    if (ask) {
        // An output named by a loaded project or list, or by the last save, is proposed as it
        // is; the run asks before it replaces a file.
        int32_t counter = m_nFragmentCounter;
        const QString proposed = output.isEmpty() ? m_view.ProposeOutputName(counter) : output;
        if (!AskOutputName(Lang("spl_save_media_file_as", "Save Media File As"), proposed, output, &kind, &outputType,
                           &queue, true))
            return;
    }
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
    IQVLSliderCtrl& slider = *m_view.GetSlider();
    const engine::SaveCommandSource source = SourceFor(kind, outputType);
    std::vector<engine::SliderFragment> fragments = engine::SliderFragments(slider, m_bSaveCutFragments, bool(source.toSourceFiles));
    std::erase_if(fragments, [this](const engine::SliderFragment& f) { return f.kept && !m_bSaveKeptFragments; });
    if (fragments.empty()) {
        Box(Lang("spl_err_no_interval", "Please select at least one interval to be kept.\nFor more information see help file."),
            kCaption);
        return;
    }
    if (queue) {
        // Each fragment a task of its own; a refused one ends the queueing.
        CTaskListDialog* batch = m_view.GetBatchManager();
        const QVL_TimeLines tasks =
            engine::BuildFragmentTasks(source, fragments, chosen, m_nFragmentCounter, m_view.EnabledOutputMask());
        for (const QVL_TimeLine& task : tasks.timelines) {
            if (batch->AddTask(task) != 1)
                return;
            batch->SelectTask(-1);
        }
        return;
    }
    StartRun([&](engine::CSaveCommands& c) {
        return c.SaveEachFragment(source, slider, chosen, m_nFragmentCounter, m_bSaveKeptFragments, m_bSaveCutFragments,
                                  m_view.EnabledOutputMask());
    }, true);
}

int CWorkspaceSaveCommands::SelectStreamsForType(const engine::SaveFilterMap& map, int typeNumber)
{
    CDialogStreamSelection* panel = m_pStreams;
    if (!panel)
        return 0;
    StreamPreset preset;
    if (const auto entry = map.entries.find(typeNumber); entry != map.entries.end()) {
        preset.mode = entry->second.streamMode;
        for (const auto& [streamKind, indexes] : entry->second.streams)
            if (streamKind >= 0 && streamKind < 3)
                preset.indexes[size_t(streamKind)] = std::vector<int>(indexes.begin(), indexes.end());
    }
    panel->ApplyStreamPreset(typeNumber, preset, false);
    // Previewing a stream would change the picture under the save dialog.
    panel->SetPreviewEnabled(false);
    const QString caption = panel->windowTitle();
    panel->setWindowTitle(Lang("spl_stream_selection_please_select_trimm", "Please select streams for trimming..."));
    OnStreamSelection();
    if (!m_pStreams)
        return 0;
    panel->SetPreviewEnabled(true);
    panel->setWindowTitle(caption);
    return SubtitlesTypeForChoice(map);
}

int CWorkspaceSaveCommands::SubtitlesTypeForChoice(const engine::SaveFilterMap& map) const
{
    if (!m_pStreams || !m_pStreams->IsOnlyTextEditing())
        return 0;
    // The type of the first chosen stream: each kind of subtitles has its own.
    std::vector<int> chosen;
    m_pStreams->GetEnabledStreams(2, chosen, false);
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
    IQVLSliderCtrl* slider = m_view.GetSlider();
    if (!slider)
        return false;
    const engine::SaveCommandSource source = SourceFor(kind, outputType);
    return StartRun([&](engine::CSaveCommands& c) { return c.SaveKept(source, *slider, output, kind); }, false);
}

void CWorkspaceSaveCommands::QueueKept(QString output, engine::SaveKind kind, int32_t outputType)
{
    CTaskListDialog* batch = m_view.GetBatchManager();
    IQVLSliderCtrl& slider = *m_view.GetSlider();
    // A clash with a queued task's output asks for another name; Cancel ends it.
    while (batch->AddTask(engine::MakeBatchTask(SourceFor(kind, outputType), slider, output)) == 0) {
        const QString proposed = output;
        if (!AskOutputName(Lang("spl_add_task_to_batch_queue", "Add Task to Batch Queue"), proposed, output, &kind,
                           &outputType))
            return;
    }
}

void CWorkspaceSaveCommands::QueueTasks(const QVL_TimeLines& tasks)
{
    CTaskListDialog* batch = m_view.GetBatchManager();
    for (const QVL_TimeLine& task : tasks.timelines) {
        // A task without a clip (the cursor in no fragment) would only fail when run.
        if (task.groups.empty() || task.groups.front().tracks.empty() || task.groups.front().tracks.front().clips.empty())
            continue;
        // The clash question's rename or Cancel leaves that one out; the next still goes in.
        batch->AddTask(task);
    }
}

void CWorkspaceSaveCommands::AddEditAsNewBatchTask()
{
    CTaskListDialog* batch = m_view.GetBatchManager();
    if (!batch || !CheckLoaded())
        return;
    IQVLSliderCtrl& slider = *m_view.GetSlider();
    if (engine::SliderFragments(slider, false).empty()) {
        Box(Lang("spl_err_no_interval", "Please select at least one interval to be kept.\nFor more information see help file."),
            kCaption);
        return;
    }
    if (m_view.GetSettings().BatchAutoFileNaming == 1) {
        // Named without a dialog, from the mask when it is on, else numbered; the clash
        // question's Yes takes the next name.
        for (;;) {
            const QString input = m_view.GetInputFileName(), last = m_view.GetOutputFileName();
            const QString name = m_view.EnabledOutputMask().isEmpty()
                                     ? engine::MakeNumberedOutputName(input, last, m_nFragmentCounter)
                                     : m_view.MakeTemplateOutputName(input, last, m_nFragmentCounter);
            ++m_nFragmentCounter;
            m_view.SetOutputFileName(name);
            if (batch->AddTask(engine::MakeBatchTask(CurrentSource(), slider, name)) != 0)
                return;
        }
    }
    int32_t counter = m_nFragmentCounter;
    QString proposed = m_view.ProposeOutputName(counter);
    // The clash question's Yes asks for another name; Cancel or a cancelled name ends it.
    for (;;) {
        QString output;
        engine::SaveKind kind = engine::SaveKind::AllKept;
        int32_t outputType = 0;
        if (!AskOutputName(Lang("spl_add_task_to_batch_queue", "Add Task to Batch Queue"), proposed, output, &kind,
                           &outputType))
            return;
        const engine::SaveCommandSource source = SourceFor(kind, outputType);
        if (batch->AddTask(engine::MakeBatchTask(source, slider, output)) != 0)
            return;
        proposed = output;
    }
}

void CWorkspaceSaveCommands::OnLoadTaskList()
{
    CDialogSeparateInitialPath dialog(g_SettingsStore, true, QStringLiteral("xtl"), QString(),
                                      Lang("spl_task_list_files", "Task lists (*.xtl)") + QStringLiteral("|*.xtl||"),
                                      &m_view, DLG_SAVETASKLIST_KEY);
    if (dialog.DoModal() != SHELL_IDOK || dialog.GetPathName().isEmpty())
        return;
    LoadTaskList(dialog.GetPathName());  // the batch manager tells why a file does not load
}

// ---- Screenshot ----

void CWorkspaceSaveCommands::TakeScreenshot()
{
    if (!m_editing.IsFileLoaded() || !m_editing.Player() || !m_view.GetSlider())
        return;
    if (!m_pShot) {
        m_pShot = new engine::CScreenshot(&m_view, this);
        connect(m_pShot, &engine::CScreenshot::finished, this, &CWorkspaceSaveCommands::OnScreenshotDone);
    }
    const CMpegPlayerAdv& player = *m_editing.Player();
    const ViewSettings& options = m_view.GetSettings();
    engine::ScreenshotSettings settings;
    settings.folder = options.ScreenshotFilePath;
    settings.mask = options.ScreenshotsFileNameMask;
    settings.outputFileName = m_view.GetOutputFileName();
    settings.inputFileName = m_view.GetInputFileName();
    engine::ScreenshotSource source = engine::ScreenshotAt(*m_view.GetSlider(), m_view.GetInputFileName());
    if (source.file == m_view.GetInputFileName()) {
        source.fileType = player.GetFileType();
        if (source.indexFile.isEmpty())
            source.indexFile = player.GetIndexFileName();
        if (m_pStreams && m_pStreams->AreStreamsSet())
            source.videoStream = m_pStreams->GetActiveStreamIndex(0);
    }
    m_pShot->Take(source, settings, m_nScreenshotCounter);
}

void CWorkspaceSaveCommands::OnScreenshotDone(const engine::ScreenshotResult& result)
{
    using O = engine::ScreenshotResult::Outcome;
    if (result.outcome != O::NoPicture) {
        m_view.GetTools().m_strLastScreenshot = result.path;
        if (CWnd* browse = m_view.GetControl(IDC_BROWSE_SCREENSHOTS_BUTTON))
            browse->EnableWindow(TRUE);
    }
    if (result.outcome == O::NoPicture || result.outcome == O::WriteFailed) {
        // One box: the picture's own words when it was made but not written.
        if (!result.message.isEmpty())
            Box(result.message, result.caption);
        else if (!result.error.isEmpty())
            Box(result.error, kCaptionLong);
    } else if (result.outcome == O::Written && m_view.GetSettings().ShowMessageAfterSavingScreenshot) {
        // The notice only follows a file that now exists.
        if (m_editing.TaskDialogs()->AskOpenScreenshotFolder())
            m_view.GetTools().ShowLastScreenshot();
    }
    emit screenshotFinished(int(result.outcome));
}

// ---- Stream selection and frame accuracy ----

void CWorkspaceSaveCommands::OnFileOpened()
{
    m_nFragmentCounter = 1;
    for (UINT id : {33207u, 33086u})
        m_view.EnableMenuItem(0, id, true);
    for (int id : {IDC_OUTPUT_BUTTON, IDC_SCREENSHOT_BUTTON})
        if (CWnd* button = m_view.GetControl(id))
            button->EnableWindow(TRUE);
    StartAnalysis();
    StartIndexCheck();
}

void CWorkspaceSaveCommands::StartAnalysis()
{
    m_analysisWorker.PostFor(
        this, [analyse = m_fnAnalyse, path = m_view.GetInputFileName()](const std::atomic<bool>& cancel) {
            return analyse(path, cancel);
        },
        [this](std::shared_ptr<CMediaTypeChecker> analysis) { OnAnalysed(std::move(analysis)); });
}

void CWorkspaceSaveCommands::OnAnalysed(std::shared_ptr<CMediaTypeChecker> analysis)
{
    if (!m_editing.IsFileLoaded())
        return;
    m_pAnalysis = std::move(analysis);
    // The player only learnt the file's type; the library's row needs its streams.
    if (m_pAnalysis)
        m_view.SetLibraryItemAnalysis(m_view.GetInputFileName(), *m_pAnalysis);
    BuildStreamSelection();
    DecideFrameAccuracy(false, true);
}

void CWorkspaceSaveCommands::OnFileClosed()
{
    m_analysisWorker.Cancel();
    m_accuracyWorker.Cancel();
    m_bAnnounceStreams = false;
    m_pAnalysis.reset();
    delete m_pStreams.data();
    if (!m_fnPrepared) {
        // The open file's check goes with it; a library file's goes on.
        ++m_nIndexCheck;  // what its worker still reports is dropped
        m_pIndexCheck.reset();
        m_strRepairOutput.clear();
        if (m_pRemuxProgress) {
            m_pRemuxProgress->StopTimer(true);
            m_pRemuxProgress->FinishRun(0);
            m_pRemuxProgress.reset();
        }
    }
    m_view.EnableMenuItem(kControlMenu, ID_FRAME_ACCURACY, false);
    for (int id : {IDC_OUTPUT_BUTTON, IDC_SCREENSHOT_BUTTON})
        if (CWnd* button = m_view.GetControl(id))
            button->EnableWindow(FALSE);
    m_view.EnableMenuItem(1, ID_STREAM_SELECTION, false);
}

void CWorkspaceSaveCommands::BuildStreamSelection()
{
    delete m_pStreams.data();
    if (!m_pAnalysis)
        return;
    m_pStreams = new CDialogStreamSelection(&m_view);
    m_pStreams->SetStreams(StreamSelectionFromAnalysis(*m_pAnalysis, m_view.GetInputFileName()));
    // A choice in the window goes to the preview: subtitles at once, picture and sound once closed.
    m_pStreams->SetChangeHandler([this, panel = m_pStreams](int kind, int, int newIndex) {
        m_editing.StreamChange()->OnPanelChoice(panel, kind, newIndex);
    });
    // The window makes the default choice as it is made; it stays hidden until asked for.
    m_pStreams->CreateModeless();
    m_pStreams->hide();
    m_editing.StreamChange()->ShowChoiceIn(*m_pStreams);
    m_view.EnableMenuItem(1, ID_STREAM_SELECTION, m_pStreams->AreStreamsSet());
    m_editing.UpdateMovieInformation();
}

void CWorkspaceSaveCommands::OnStreamSelection()
{
    if (!m_pStreams || !m_pStreams->AreStreamsSet())
        return;
    auto enabledVideo = [&] {
        std::vector<int> out;
        std::vector<tagSTREAMSELECTIONINFO*> records;
        m_pStreams->GetStreamsOfType(0, records);
        for (int i = 0; i < int(records.size()); ++i)
            if (records[size_t(i)]->bEditing)
                out.push_back(i);
        return out;
    };
    const std::vector<int> before = enabledVideo();
    m_pStreams->DoModal();
    // Another set of video streams may be cut differently.
    if (m_pStreams && enabledVideo() != before)
        DecideFrameAccuracy(true, false);
    m_editing.UpdateMovieInformation();
}

void CWorkspaceSaveCommands::DecideFrameAccuracy(bool tellUser, bool announce)
{
    if (!m_pAnalysis)
        return;
    // The format encoder reads the file: it answers on a thread of its own.
    auto video = std::make_shared<CMediaType>();
    FrameAccuracyQuery q;
    q.path = m_view.GetInputFileName();
    q.trimAccuracyMode = m_view.GetSettings().DefaultTrimmAccuracyMode;
    q.preferredDecoders = m_view.GetSmartTrimmingSetting(true);
    q.preferredEncoders = m_view.GetSmartTrimmingSetting(false);
    const std::vector<int32_t> chosen = ChosenStreams().video;
    if (!chosen.empty() && SUCCEEDED(m_pAnalysis->GetStreamMediaType(0, chosen.front(), video.get()))) {
        q.video = video.get();
        q.codecName = m_pAnalysis->GetStreamName(chosen.front(), 0);
    }
    m_bAnnounceStreams = m_bAnnounceStreams || announce;
    m_accuracyWorker.PostFor(
        this, [q, video](const std::atomic<bool>&) { return ::DecideFrameAccuracy(q); },
        [this, tellUser](const FrameAccuracyDecision& d) { ApplyFrameAccuracy(d, tellUser); });
}

void CWorkspaceSaveCommands::ApplyFrameAccuracy(const FrameAccuracyDecision& d, bool tellUser)
{
    QAction* item = ControlItem(m_view, ID_FRAME_ACCURACY);
    if (!item)
        return;
    item->setEnabled(d.offered);
    item->setChecked(d.checked);
    // The grayed item says why, when the pointer rests on it.
    if (QMenu* control = m_view.GetControlMenu())
        control->setToolTipsVisible(true);
    item->setToolTip(d.reason);
    item->setStatusTip(d.reason);
    // The smart-mode page lists the codecs the cut would use and the encoder's report.
    m_view.FillSmartTrimmingDialog(d.checked ? d.codecs : std::vector<tagCODECENTRY>());
    m_view.SetFrameAccuracyReport(d.report);
    m_view.ShowFrameAccuracyReport();
    if (std::exchange(m_bAnnounceStreams, false))
        emit streamsReady();
    if (!tellUser || d.message.isEmpty())
        return;
    if (d.askPreferences) {
        CDlgYesNo ask(&m_view);
        ask.m_strMessageText = d.message;
        ask.m_strCaption = kCaptionLong;
        if (ask.DoModal() == IDYES) {
            if (CPreferencesDialog* prefs = m_view.GetPreferences())
                prefs->SelectPageByTemplate(CSmartTrimmingDlg::IDD);
            m_view.SendMessage(WM_COMMAND, MAKEWPARAM(ID_PREFERENCES, 0), 0);
        }
    } else {
        Box(d.message, kCaptionLong);
    }
}

void CWorkspaceSaveCommands::SetTrimAccuracyMode(int32_t mode)
{
    m_view.GetSettings().DefaultTrimmAccuracyMode = mode;
    // Before the analysis ends its own decision reads the mode.
    if (m_pAnalysis)
        DecideFrameAccuracy(false, false);
}

void CWorkspaceSaveCommands::OnFrameAccuracy()
{
    QAction* item = ControlItem(m_view, ID_FRAME_ACCURACY);
    if (!item || !item->isEnabled())
        return;
    m_view.GetSettings().DefaultTrimmAccuracyMode = item->isChecked() ? 0 : 1;
    DecideFrameAccuracy(true, false);
}

// ---- Windows Media sources ----

bool CWorkspaceSaveCommands::OpenRepairer(const QString& path)
{
    m_pIndexCheck = std::make_unique<CASFFileRepairier>();
    const quint64 check = ++m_nIndexCheck;
    // The worker's reports come over by queued calls: a progress only when its percent moves,
    // the end once; a call that finds another check (or none) in place is dropped.
    auto shown = std::make_shared<std::atomic<int>>(-1);
    const auto progress = [this, check, shown](int percent) {
        if (shown->exchange(percent) != percent)
            QMetaObject::invokeMethod(this, [this, check, percent] {
                if (m_nIndexCheck == check && m_pRemuxProgress)
                    m_pRemuxProgress->SetTotalProgress(percent);
            }, Qt::QueuedConnection);
        return false;
    };
    m_pIndexCheck->SetDoneHandler([this, check] {
        QMetaObject::invokeMethod(this, [this, check] {
            if (m_nIndexCheck == check && m_pIndexCheck)
                m_strRepairOutput.isEmpty() ? OnIndexChecked() : OnRepairDone();
        }, Qt::QueuedConnection);
    });
    m_strRepairOutput.clear();
    if (m_pIndexCheck->Open(path, progress))
        return true;
    m_pIndexCheck.reset();
    return false;
}

void CWorkspaceSaveCommands::StartIndexCheck()
{
    const CMpegPlayerAdv* player = m_editing.Player();
    if (!player || player->GetFileType() != MFT_WINDOWS_MEDIA)
        return;
    if (m_pIndexCheck) {
        // A library file's check runs: the open file goes unchecked rather than cut it off.
        g_Logger.Write(u"\tthe Windows Media check of the open file is skipped: another check runs\r\n");
        return;
    }
    m_bAskOpenRepaired = false;
    StartCheckOf(m_view.GetInputFileName());
}

bool CWorkspaceSaveCommands::StartCheckOf(const QString& path)
{
    if (OpenRepairer(path) && m_pIndexCheck->Check(true))
        return true;
    m_pIndexCheck.reset();
    return false;
}

void CWorkspaceSaveCommands::PrepareWindowsMediaFile(const QString& path, PreparedHandler done)
{
    if (m_pIndexCheck) {
        done(path, true);
        return;
    }
    m_bAskOpenRepaired = false;
    m_strPreparing = path;
    m_fnPrepared = std::move(done);
    // A file the repairer cannot read is taken as it is, as the open takes it.
    if (!StartCheckOf(path))
        FinishPreparing(path, true);
}

void CWorkspaceSaveCommands::FinishPreparing(QString path, bool keep)
{
    // By value: the path is often the member cleared here.
    m_strPreparing.clear();
    if (PreparedHandler done = std::exchange(m_fnPrepared, {}))
        done(path, keep);
}

QString CWorkspaceSaveCommands::CheckedFile() const
{
    return m_fnPrepared ? m_strPreparing : m_view.GetInputFileName();
}

void CWorkspaceSaveCommands::OnIndexChecked()
{
    if (!m_pIndexCheck || !m_pIndexCheck->IsDone())
        return;
    const bool needsIndex = m_pIndexCheck->NeedsRepair();
    emit indexCheckDone(needsIndex);
    if (needsIndex) {
        OfferIndexRemux();
    } else {
        m_pIndexCheck.reset();
        FinishPreparing(m_strPreparing, true);
    }
}

QString CWorkspaceSaveCommands::AskRepairedName(const QString& source)
{
    CBrowseRepairDlg dialog(&m_view, Lang("spl_select_output_file", "Please, select repaired file name."), source);
    return dialog.DoModal() == IDOK ? dialog.GetOutputPath() : QString();
}

void CWorkspaceSaveCommands::OfferIndexRemux()
{
    const QString source = CheckedFile();
    bool cancelled = false;
    // A damaged file and one without an index get the same cure: the engine writes the
    // content into a new file, whose muxer writes a fresh index. The source is never written.
    QString output;
    if (m_pIndexCheck->GetCheckCode() == ASF_CHECK_NO_INDEX) {
        CIndexerWindow question(&m_view, 1);
        question.SetFileName(QFileInfo(source).fileName());
        CIndexerWindow::SetInitialFolder(QFileInfo(source).absolutePath());
        const bool remux = question.DoModal() == CIndexerWindow::IndexByRemuxing;
        cancelled = !remux;
        if (remux)
            output = CIndexerWindow::RemuxedPath(question.GetRemuxFolder(), source);
        if (remux && QFileInfo::exists(output)) {
            CDlgYesNo ask(&m_view);
            ask.m_strMessageText = QStringLiteral("\n") + QFileInfo(output).fileName() + QLatin1Char(' ') +
                                   Lang("spl_wr_already_exists", "already exists!") + QStringLiteral("\n ") +
                                   Lang("spl_question_replace", "Do you want to replace it?");
            if (ask.DoModal() != IDYES)
                output.clear();
        }
    } else {
        CDlgYesNo ask(&m_view);
        ask.m_strMessageText = QStringLiteral("\nLoaded File is corrupted!\n Would you like to repair it?");
        ask.m_strCaption = kCaptionLong;
        if (ask.DoModal() == IDYES && m_pIndexCheck && CheckedFile() == source)
            output = AskRepairedName(source);
    }
    if (!m_pIndexCheck || CheckedFile() != source)
        return;  // the file went while the question was up
    if (output.isEmpty()) {
        // A declined repair takes the file as it is; a cancelled index question leaves it out.
        m_pIndexCheck.reset();
        FinishPreparing(source, !cancelled);
        return;
    }
    StartRepair(output);
}

void CWorkspaceSaveCommands::RepairCurrentFile()
{
    const CMpegPlayerAdv* player = m_editing.Player();
    const QString source = m_view.GetInputFileName();
    if (!player || source.isEmpty() || !m_strRepairOutput.isEmpty() || m_fnPrepared)
        return;
    const QString output = AskRepairedName(source);
    if (output.isEmpty() || m_view.GetInputFileName() != source)
        return;
    m_bAskOpenRepaired = true;
    if (!OpenRepairer(source)) {
        CDlgOK box(&m_view);
        box.m_strCaption = Lang("spl_err_error", "Error");
        box.m_strMessageText = Lang("spl_err_unable_repair_file", "Unable to repair file");
        box.DoModal();
        return;
    }
    StartRepair(output);
}

void CWorkspaceSaveCommands::StartRepair(const QString& output)
{
    // The remux runs on the repairer's worker; its end opens the new file.
    if (!m_pIndexCheck->Repair(output, true)) {
        Box(m_pIndexCheck->GetError(), kCaptionLong);
        m_pIndexCheck.reset();
        FinishPreparing(m_strPreparing, true);
        return;
    }
    // The progress window shows the remux; its Cancel stops it.
    m_pRemuxProgress = std::make_unique<CDialogProgress>(&m_view);
    m_pRemuxProgress->ShowModeless();
    m_pRemuxProgress->StartOperation(kOperationRemux);
    m_pRemuxProgress->SetOutputFileText(output);
    m_pRemuxProgress->show();
    connect(m_pRemuxProgress.get(), &CDialogProgress::cancelled, this, [this] {
        if (m_pIndexCheck)
            m_pIndexCheck->Cancel();
    });
    m_strRepairOutput = output;
}

void CWorkspaceSaveCommands::OnRepairDone()
{
    const QString output = std::exchange(m_strRepairOutput, QString());
    if (m_pRemuxProgress) {
        m_pRemuxProgress->StopTimer(true);
        m_pRemuxProgress->FinishRun(0);
    }
    const bool cancelled = m_pRemuxProgress && m_pRemuxProgress->IsCancelled();
    m_pRemuxProgress.reset();
    if (!m_pIndexCheck || cancelled) {
        // Cancelled: the repairer dropped its partial copy; the target is as it was.
        m_pIndexCheck.reset();
        m_bAskOpenRepaired = false;
        FinishPreparing(m_strPreparing, true);
        return;
    }
    const bool ok = m_pIndexCheck->RepairSucceeded();
    const QString error = m_pIndexCheck->GetError();
    m_pIndexCheck.reset();
    const bool ask = std::exchange(m_bAskOpenRepaired, false);
    if (!ok) {
        Box(ask ? Lang("spl_err_unable_repair_file", "Unable to repair file") + QLatin1Char('\n') + error : error,
            ask ? Lang("spl_err_error", "Error") : kCaptionLong);
        FinishPreparing(m_strPreparing, true);
        return;
    }
    if (m_fnPrepared) {
        // The library takes the new file in the source's place.
        FinishPreparing(output, true);
        return;
    }
    if (ask) {
        CDlgYesNo open(&m_view);
        open.m_strMessageText = QStringLiteral("\nWould you like to open repaired file?");
        if (open.DoModal() != IDYES)
            return;
    }
    m_editing.LoadFile(output, FALSE, TRUE);
}
