#include "ViewSlicing.h"

#include <QDir>
#include <QFileInfo>

#include "BatchManagerWindow.h"
#include "ViewOptions.h"
#include "ViewOutputNames.h"
#include "WorkspaceTray.h"
#include "project/TimeLines.h"
#include "VantorelAppView.h"
#include "ViewSettings.h"
#include "WorkspaceSaveCommands.h"
#include "WorkspaceSaving.h"
#include "PreviewSession.h"
#include "ProjectTabs.h"
#include "WorkspaceOpening.h"
#include "WorkspaceProjects.h"
#include "controls/MessageBoxes.h"
#include "WorkspaceStreamChoice.h"
#include "SaveDialogTypes.h"
#include "app/FileFilterText.h"
#include "app/AppServices.h"
#include "app/UpdateCheck.h"
#include "batch/TaskListDialog.h"
#include "core/FileHelpers.h"
#include "core/Logger.h"
#include "core/OutputNameTemplate.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "dialogs/StreamSelection.h"
#include "media/ProfileParser.h"
#include "player/MpegPlayer.h"
#include "saving/EngineConnection.h"
#include "saving/OutputNaming.h"
#include "saving/SaveCommands.h"
#include "saving/SaveFilters.h"

CViewSlicing::CViewSlicing(Siblings editing, CWnd& owner, CBatchManagerWindow& batch, const CViewOptions& settings,
                           CWorkspaceTray& tray, CViewOutputNames& naming)
    : m_siblings(std::move(editing)), m_owner(owner), m_batch(batch), m_settings(settings), m_tray(tray), m_naming(naming)
{
}

namespace {

bool SamePath(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

CViewSlicing::~CViewSlicing()
{
    m_tray.SetSplitWindow(nullptr);
    delete m_pFirstStreams.data();
}

SplitAnalysisOptions CViewSlicing::AnalysisOptions()
{
    SplitAnalysisOptions options;
    options.profile = EngineProfile();
    options.componentsKey = ComponentsKey();
    options.mpaIndexing = MpaIndexingOn();
    return options;
}

CDialogSplitByTimeSizeParts& CViewSlicing::EnsureDialog()
{
    if (!m_pDialog) {
        m_pDialog = std::make_unique<CDialogSplitByTimeSizeParts>(&m_owner);
        m_pDialog->SetHost(this);
        m_pDialog->SetConfigFile(ConfigFile());
        m_tray.SetSplitWindow(m_pDialog.get());
    }
    return *m_pDialog;
}

void CViewSlicing::OnSlicing()
{
    if (m_siblings.opening.IsFileLoaded())
        m_siblings.pausePlayer();
    CDialogSplitByTimeSizeParts& dialog = EnsureDialog();
    if (dialog.isVisible()) {
        dialog.raise();
        dialog.activateWindow();
        return;
    }
    // The options as they stand at this open: an MPEG-audio index is looked for only while
    // the option is on.
    dialog.SetAnalysisOptions(AnalysisOptions());
    const QStringList files = OpenMediaFiles();
    if (files.isEmpty())
        dialog.ClearCurrentFile();
    else
        dialog.SetCurrentFile(files.front(), 0, 0, 0, GetFileSize64(files.front()));
    const bool first = !dialog.testAttribute(Qt::WA_WState_Created) || !dialog.GetDlgItem(IDC_SPLIT_START);
    if (first)
        dialog.CreateModeless();
    dialog.CenterWindow();
    dialog.show();
    dialog.raise();
}

QStringList CViewSlicing::OpenMediaFiles() const
{
    const QString file = m_siblings.opening.InputFile();
    CProjectTabs* tabs = m_siblings.tabs.get();
    if (file.isEmpty() || !tabs || tabs->GetEditedTimelineFile().isEmpty())
        return file.isEmpty() ? QStringList() : QStringList {file};
    // A tab played through its "timelines" file: that file is no media to split, its clips'
    // files are.
    QStringList files;
    const QVL_TimeLine timeline = tabs->GetSliderTimeline();
    for (const QVL_TimeLineClip& clip : timeline.groups.front().tracks.front().clips)
        if (!clip.src.isEmpty() && !files.contains(clip.src))
            files << clip.src;
    return files;
}

bool CViewSlicing::EditSlicingTask(QVL_TimeLine& task)
{
    CDialogSplitByTimeSizeParts dialog(m_batch.GetBatchManager() ? static_cast<CWnd*>(m_batch.GetBatchManager())
                                                                 : &m_owner);
    dialog.SetAnalysisOptions(AnalysisOptions());
    // The values the user last chose come in under the task's own, as in the window's other use.
    dialog.SetConfigFile(ConfigFile());
    dialog.SetTask(&task);
    if (dialog.DoModal() != IDOK)
        return false;
    QVL_TimeLine edited;
    dialog.ApplySplitParamsToTask(edited);
    task = std::move(edited);
    return true;
}

void CViewSlicing::AutoBackupProject()
{
    if (CWorkspaceProjects* projects = m_siblings.projects.get())
        projects->BackupProject();
}

QString CViewSlicing::MakeTempFileName()
{
    return engine::MakeTempFileName();
}

QString CViewSlicing::EngineProfile()
{
    return m_settings.GetFilterProfile();
}

QString CViewSlicing::ComponentsKey()
{
    return QString();
}

QString CViewSlicing::WorkFolder()
{
    return g_Logger.IsOpen() ? QDir(g_Logger.GetFolder()).absolutePath() : QString();
}

void CViewSlicing::ReleasePreview(std::function<void()> released)
{
    m_siblings.saving.ReleasePreviewForRun(std::move(released));
}

void CViewSlicing::RebuildPreview()
{
    m_siblings.session.Restore();
}

void CViewSlicing::ClearEngineError()
{
    std::lock_guard lock(m_errorLock);
    m_hrError = S_OK;
    m_strError.clear();
}

void CViewSlicing::SetEngineError(HRESULT code, const QString& text)
{
    if (code == S_FALSE)  // a notice, not a failure
        return;
    std::lock_guard lock(m_errorLock);
    m_hrError = code;
    m_strError = text;
}

HRESULT CViewSlicing::GetLastEngineError()
{
    std::lock_guard lock(m_errorLock);
    return m_hrError;
}

void CViewSlicing::ShowEngineError()
{
    HRESULT hr = S_OK;
    QString text;
    {
        std::lock_guard lock(m_errorLock);
        hr = m_hrError;
        text = m_strError;
    }
    if (hr != S_OK)
        ShowOkBox(&m_owner, engine::HresultErrorText(text, hr),
                  GetLanguageString(QStringLiteral("spl_split_tsp_title"), QStringLiteral("Split into fragments")));
}

void CViewSlicing::RestoreFromTray()
{
    // As a double click on the notification-area icon.
    if (m_tray.IsInTray())
        m_tray.RestoreFromTray();
}

void CViewSlicing::OnFinishOperation()
{
    // Only a split that did what was asked offers to close the program, over the split dialog.
    if (!m_settings.Get().CloseAppAfterTrim || GetLastEngineError() != S_OK || !m_pDialog)
        return;
    if (ShowOperationCompleted(m_pDialog.get()))
        m_owner.PostMessage(WM_APPVIEW_CLOSE_APP, 0, 0);
}

void CViewSlicing::ApplyStreamSelectionToTrack(QVL_TimeLineTrack& track)
{
    // A choice is made among one file's streams; stream numbers of one file would pick other
    // streams (or none) in another, so files without a choice of their own keep every stream.
    if (track.clips.empty())
        return;
    const QString file = track.clips.front().src;
    const CDialogStreamSelection* window = m_siblings.streams.StreamSelection();
    if (window && window->AreStreamsSet() && SamePath(file, m_siblings.opening.InputFile())) {
        engine::FillTrackStreams(track, m_siblings.streams.ChosenStreams(), engine::kStreamModeAll);
        return;
    }
    if (m_pFirstStreams && m_pFirstStreams->AreStreamsSet() && SamePath(file, m_strFirstStreamsOf)) {
        engine::ChosenStreams chosen;
        m_pFirstStreams->GetEnabledStreams(0, chosen.video, false);
        m_pFirstStreams->GetEnabledStreams(1, chosen.audio, false);
        m_pFirstStreams->GetEnabledStreams(2, chosen.text, false);
        engine::FillTrackStreams(track, chosen, engine::kStreamModeAll);
    }
}

int CViewSlicing::AddTaskToBatch(const QVL_TimeLine& task)
{
    CTaskListDialog* batch = m_batch.GetBatchManager();
    if (!batch)
        return -2;
    return batch->AddTask(task);
}

void CViewSlicing::BuildFirstFileStreams(const QString& file, const CMediaTypeChecker& analysis)
{
    // Built once for each first file: a choice made in it stays while that file leads the list.
    if (m_pFirstStreams && m_strFirstStreamsOf == file)
        return;
    delete m_pFirstStreams.data();
    m_strFirstStreamsOf = file;
    m_pFirstStreams = new CDialogStreamSelection(&m_owner);
    m_pFirstStreams->SetStreams(StreamSelectionFromAnalysis(analysis, file));
    // The window makes its default choice as it is made; it stays hidden.
    m_pFirstStreams->CreateModeless();
    m_pFirstStreams->hide();
}

bool CViewSlicing::AskSplitOutput(CWnd* owner, const SplitAskInput& in, SplitOutputParams& out)
{
    g_Logger.Write(u"CDialogSplitByTimeSizeParts::AskDestFileParams\r\n");
    // A first file that is not the open one gets a stream choice of its own; the open file's
    // choice in the main window stays as the user left it.
    if (in.firstAnalysis && !SamePath(in.firstFile, m_siblings.opening.InputFile()))
        BuildFirstFileStreams(in.firstFile, *in.firstAnalysis);
    const QString ext = GetFileExtension(in.firstFile);
    const QString folder = QFileInfo(in.firstFile).path();
    const QString base = GetFileNamePart(in.firstFile, true);
    const QString mask = m_naming.EnabledOutputMask();
    QString suggested = in.rememberedOutput;
    if (suggested.isEmpty())
        suggested = QDir(folder).filePath(base + QStringLiteral("_.") + ext);
    if (!mask.isEmpty()) {
        const QString title = ExpandOutputNameTemplate(mask, COutputNameParams(base, 1));
        if (!title.isEmpty())
            suggested = QDir(folder).filePath(title + u'.' + ext);
    }
    QString filter;
    engine::SaveFilterMap map;
    // The first file's own streams give the per-stream types, as the main save offers them.
    engine::SaveFilterSource types;
    if (in.firstAnalysis)
        types = FilterSourceOf(*in.firstAnalysis, in.firstFileType);
    types.fileType = in.firstFileType;
    engine::BuildSaveFilterList(filter, types, ext, map, true);
    LocalizeFileFilter(filter);
    QString initialFolder = m_naming.GetOutputFolder(!in.rememberedOutput.isEmpty() ? in.rememberedOutput
                                                     : !in.lastFile.isEmpty()       ? in.lastFile
                                                                                    : in.firstFile);
    if (initialFolder.isEmpty())
        initialFolder = GetFileFolder(in.firstFile);
    const QString initial = QDir(initialFolder).filePath(GetFileNamePart(suggested, true));
    CDialogSaveFile dialog(g_SettingsStore, GetFileExtension(suggested), initial, filter, owner);
    OutputFileParams params;
    params.mode = 1;
    params.caption = GetLanguageString(QStringLiteral("spl_split_into_fragmets_outputdlg_capt"),
                                       QStringLiteral("Save files as; Files would be numbered..."));
    params.filterIndex = engine::FindSaveFilterIndex(filter, GetFileExtension(suggested));
    params.dontStartNow = in.lastDialog && in.lastDialog->dontStartNow ? 1 : 0;
    params.maskEnabled = mask.isEmpty() ? 0 : 1;
    params.defaultName = in.lastDialog ? in.lastDialog->path : QDir(folder).filePath(base + QStringLiteral("_.") + ext);
    params.sourceName = base;
    params.counter = 1;
    params.saveOptions = 0;
    params.pFilterMap = &map;
    params.offerStartLater = m_batch.GetBatchManager() != nullptr;
    int32_t counter = 1;
    m_naming.SetSaveDialogOptionsForFile(in.firstFile, dialog, params, counter);
    if (dialog.DoModal() != SHELL_IDOK || dialog.GetPathName().isEmpty())
        return false;
    out.path = dialog.GetPathName();
    // As the main save: the container follows the name's extension where the dialog offers it;
    // any other name is written as the chosen type and named so.
    const engine::SaveFilterEntry* entry = EntryForName(filter, map, out.path);
    if (!entry) {
        out.path = NameForChosenType(filter, dialog.GetTypeNumber(), out.path);
        entry = EntryForName(filter, map, out.path);
    }
    out.maskFromPrefs = !mask.isEmpty();
    out.mask = out.maskFromPrefs ? mask : GetFileNamePart(dialog.GetPathName(), true) + QStringLiteral("[n:4]");
    out.dontStartNow = dialog.GetDontStartNow();
    out.writer = entry ? entry->outputType : 0;
    out.kind = entry ? entry->streamMode : 0;
    out.streams = entry ? entry->streams : std::map<int32_t, std::vector<int32_t>> {};
    return true;
}

QString CViewSlicing::ConfigFile()
{
    return GetConfigFilePath(QStringLiteral("config.xml"));
}

QString CViewSlicing::ProgramVersion()
{
    return GetFileVersionString();
}

bool CViewSlicing::MpaIndexingOn()
{
    return m_settings.Get().IndexMPA != 0;
}

void CViewSlicing::OnSplitDialogClosed()
{
    m_owner.activateWindow();
    // Close ends the window: its list, its files and the outputs it remembered go with it, and
    // the next Slicing opens an empty one.
    if (m_pDialog) {
        m_tray.SetSplitWindow(nullptr);
        m_pDialog.release()->deleteLater();
    }
}
