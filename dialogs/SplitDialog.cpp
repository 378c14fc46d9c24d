/*
 * Collects media files in a list, takes a split by duration, size or number of parts, and turns
 * both into tasks that are run, queued for the batch or handed back to the caller. Paths from the
 * file dialog, a folder or a drop pass through one add worker to AppendEntries, which ties each
 * row to an entry owned by m_entries. OnStart reads the editors into m_settings and checks them;
 * task mode ends there, otherwise the first file is analysed on a worker, the host asks for the
 * output and m_pRun starts. Buttons, menu and keys meet in RunCommand.
 */
#include "SplitDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <utility>

#include "app/FileFilterText.h"
#include "controls/MessageBoxes.h"
#include "media/MediaTypeChecker.h"
#include "core/FileHelpers.h"
#include "core/FormatTable.h"
#include "core/NewInstance.h"
#include "core/OutputNameTemplate.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "platform/shell/FileDialogs.h"
#include "platform/shell/ShellOpen.h"
#include "platform/win/Menu.h"
#include "resources/BitmapResources.h"
#include "resources/BitmapResourcesEdits.h"
#include "DialogProgress.h"
#include "DialogSkin.h"

namespace {

constexpr int kAddFilesOperation = 16;

// A folder's files and those of its sub-folders, or the name itself.
QStringList ExpandDropped(const QStringList& names)
{
    // The order of the names is kept and a folder is replaced in place by its files. A folder
    // without files adds nothing, so the result can be empty.
    QStringList paths;
    for (const QString& name : names) {
        if (QFileInfo(name).isDir()) {
            QStringList found;
            FindFilesRecursive(name, QStringLiteral("*.*"), found, true);
            paths << found;
        } else {
            paths << name;
        }
    }
    return paths;
}

} // namespace

CDialogSplitByTimeSizeParts::CDialogSplitByTimeSizeParts(CWnd* parent)
    : CDialogMovingParent(IDD_SPLIT_DIALOG, parent)
{
    DragAcceptFiles(TRUE);
}

CDialogSplitByTimeSizeParts::~CDialogSplitByTimeSizeParts()
{
    // The worker and the run end before the list and the windows they report to.
    m_pAddWorker.reset();
    m_pRun.reset();
}

void CDialogSplitByTimeSizeParts::SetCurrentFile(const QString& path, int64_t keptDuration, int64_t keptSize,
                                                 int64_t fileDuration, int64_t fileSize)
{
    m_strCurrentFile = path;
    m_llKeptDuration = keptDuration;
    m_llKeptSize = keptSize;
    m_llFileDuration = fileDuration;
    m_llFileSize = fileSize;
}

void CDialogSplitByTimeSizeParts::ClearCurrentFile()
{
    SetCurrentFile(QString(), 0, 0, 0, 0);
}

// The task is copied, so the caller's object need not outlive the call. Null leaves an earlier
// task in place.
void CDialogSplitByTimeSizeParts::SetTask(const QVL_TimeLine* task)
{
    if (task)
        m_task = *task;
}

// Replaces the whole target with the stored task and then writes the split into the first task of
// its first group. Without a stored task the target is untouched; a task without groups is copied
// as it is.
void CDialogSplitByTimeSizeParts::ApplySplitParamsToTask(QVL_TimeLine& timeline) const
{
    if (!m_task)
        return;
    timeline = *m_task;
    if (timeline.groups.empty())
        return;
    QVL_TimeLineGroup& group = timeline.groups.front();
    if (group.tasks.empty())
        group.tasks.emplace_back();
    QVL_TimeLineTask& t = group.tasks.front();
    t.type = QVL_TASK_AUTOSPLIT;
    // The meaning of value hangs on time_format, so the two are set together: three parts are
    // value 3 with QVL_TIME_PARTS. LoadTask reads them back the same way.
    switch (m_settings.nType) {
    case SPLIT_BY_SIZE: t.value = m_settings.llSize; t.time_format = QVL_TIME_BYTES; break;
    case SPLIT_BY_PARTS: t.value = int64_t(m_settings.nParts); t.time_format = QVL_TIME_PARTS; break;
    default: t.value = m_settings.llTime; t.time_format = QVL_TIME_100NS; break;
    }
}

// The radio buttons follow the file only when it was read and held a choice; otherwise they keep
// their state.
void CDialogSplitByTimeSizeParts::LoadSettings()
{
    bool radioSet = false;
    if (!m_strConfigFile.isEmpty() && LoadSplitSettings(m_strConfigFile, m_settings, &radioSet) && radioSet) {
        m_pRadioWhole->setChecked(m_settings.nSplitWholeFile != 0);
        m_pRadioProject->setChecked(m_settings.nSplitWholeFile == 0);
    }
}

void CDialogSplitByTimeSizeParts::SaveSettings()
{
    if (m_strConfigFile.isEmpty())
        return;
    SaveSplitSettings(m_strConfigFile, m_settings, m_pHost ? m_pHost->ProgramVersion() : QString());
}

// The reverse of ApplySplitParamsToTask. It needs m_task with at least one group and one task in
// it, since both are taken with front(). The editors are not touched: SettingsToEditors has to
// bring the values there.
void CDialogSplitByTimeSizeParts::LoadTask()
{
    const QVL_TimeLineGroup& group = m_task->groups.front();
    const QVL_TimeLineTask& t = group.tasks.front();
    if (t.time_format == QVL_TIME_PARTS) {
        m_settings.nParts = int32_t(t.value);
        m_settings.nType = SPLIT_BY_PARTS;
    } else if (t.time_format == QVL_TIME_BYTES) {
        m_settings.llSize = t.value;
        m_settings.nType = SPLIT_BY_SIZE;
    } else {
        m_settings.llTime = t.value;
        m_settings.nType = SPLIT_BY_DURATION;
    }
    // The clips of the first track become the file list; a group without tracks loads the split
    // values alone.
    QStringList sources;
    if (!group.tracks.empty())
        for (const QVL_TimeLineClip& clip : group.tracks.front().clips)
            sources << clip.src;
    if (!sources.isEmpty())
        StartAddWorker(sources, true);
}

// Reads all three editors whichever kind is active, so the values of the other two are kept as
// well. The kind itself is not read here: SelectKind keeps nType.
void CDialogSplitByTimeSizeParts::EditorsToSettings()
{
    m_settings.llTime = m_editDuration.GetDuration();
    m_settings.nSizeUnit = m_editSize.GetUnit();
    m_settings.llSize = m_editSize.GetSizeInBytes();
    m_settings.nParts = m_editParts.GetParts();
}

void CDialogSplitByTimeSizeParts::SettingsToEditors()
{
    m_editDuration.SetDuration(&m_settings.llTime);
    m_editSize.SetUnit(m_settings.nSizeUnit);
    m_editSize.SetSizeInBytes(m_settings.llSize);
    m_editParts.SetParts(m_settings.nParts);
}

// Marks the chosen editor with state 1 and the other two with 0, so one kind at most is active.
void CDialogSplitByTimeSizeParts::SelectKind(int kind)
{
    m_settings.nType = kind;
    m_editDuration.SetCurrentState(kind == SPLIT_BY_DURATION ? 1 : 0);
    m_editSize.SetCurrentState(kind == SPLIT_BY_SIZE ? 1 : 0);
    m_editParts.SetCurrentState(kind == SPLIT_BY_PARTS ? 1 : 0);
}

LRESULT CDialogSplitByTimeSizeParts::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Rows dragged to another place: the buttons follow the selection's new place.
    if (message == SkinListCtrlMessage()) {
        if (wParam == SKINLIST_ROWS_MOVED) {
            UpdateButtons();
            UpdateFileInfo();
        }
        // The list's right click: the menu at the cursor; its choice runs once, here.
        if (wParam == SKINLIST_CONTEXTMENU) {
            std::unique_ptr<QMenu> menu = BuildListMenu();
            // BuildListMenu connects each action to RunCommand. Those connections are cut here
            // because the chosen id is run below; with both in place one click would run the
            // command twice.
            for (QAction* a : menu->actions())
                a->disconnect(this);
            if (const UINT id = TrackPopupMenu(menu.get(), QCursor::pos(), nullptr))
                RunCommand(static_cast<int>(id));
        }
        return 0;
    }
    // The file-name label's "Open In" and "Browse File" act as the list's commands do.
    if (message == WM_SKINSTATIC_COMMAND) {
        if (wParam == ID_OPEN_IN_APP)
            RunCommand(ID_SPLIT_OPEN_IN_NEW);
        else if (wParam == ID_BROWSE_FILE)
            RunCommand(ID_SPLIT_EXPLORE);
        return 0;
    }
    return CDialogMovingParent::WindowProc(message, wParam, lParam);
}

// The rows come in ascending order, as the search goes on after the last hit. OnRemove and the use
// of front() as the topmost row depend on that.
std::vector<int> CDialogSplitByTimeSizeParts::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = m_List.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_List.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

// Makes the selection exactly the given rows: everything is cleared first, then the first row
// given gets the focus and is scrolled into view. An empty vector just clears. The rows must
// exist.
void CDialogSplitByTimeSizeParts::SelectRows(const std::vector<int>& rows)
{
    for (int i = 0; i < m_List.GetItemCount(); ++i)
        m_List.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int i : rows)
        m_List.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    if (!rows.empty()) {
        m_List.SetItemState(rows.front(), LVIS_FOCUSED, LVIS_FOCUSED);
        m_List.EnsureVisible(rows.front(), FALSE);
    }
    // A selection set by code brings no mouse or key release to eventFilter, so the refresh is
    // made here.
    UpdateButtons();
    UpdateFileInfo();
}

SplitButtonStates CDialogSplitByTimeSizeParts::ButtonStates() const
{
    return GetSplitButtonStates(EntryCount(), SelectedRows());
}

SplitMenuStates CDialogSplitByTimeSizeParts::MenuStates() const
{
    return GetSplitMenuStates(EntryCount(), SelectedRows());
}

// The row's item data is a plain pointer to an entry that m_entries owns, so the row must exist
// and its entry must still be alive. The reference can be written through, which UpdateFileInfo
// uses to keep what it has read.
SplitFileEntry& CDialogSplitByTimeSizeParts::EntryAt(int row) const
{
    return *reinterpret_cast<SplitFileEntry*>(m_List.GetItemData(row));
}

// Copies the entries in the order of the rows. m_entries keeps the order of adding, because OnMove
// reorders just the rows.
std::vector<SplitFileEntry> CDialogSplitByTimeSizeParts::Entries() const
{
    std::vector<SplitFileEntry> entries;
    for (int row = 0; row < EntryCount(); ++row)
        entries.push_back(EntryAt(row));
    return entries;
}

// Also called before the controls are ready, when it does nothing.
void CDialogSplitByTimeSizeParts::UpdateButtons()
{
    if (!m_bInitialized)
        return;
    const SplitButtonStates b = ButtonStates();
    m_btnRemove.EnableWindow(b.remove);
    m_btnUp.EnableWindow(b.moveUp);
    m_btnDown.EnableWindow(b.moveDown);
}

// An empty list shows the drop hint and the large buttons; otherwise the first selected row is
// described. With rows but no selection the labels keep their last text.
void CDialogSplitByTimeSizeParts::UpdateFileInfo()
{
    if (!m_bInitialized)
        return;
    if (EntryCount() == 0) {
        m_stName.setVisible(false);
        m_stSize.setVisible(false);
        m_stDuration.setVisible(false);
        m_pRadioWhole->hide();
        m_pRadioProject->hide();
        m_stDropHint.setVisible(true);
        m_btnAddLarge.setVisible(true);
        m_btnAddFolderLarge.setVisible(true);
        return;
    }
    m_btnAddLarge.setVisible(false);
    m_btnAddFolderLarge.setVisible(false);
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    SplitFileEntry& e = EntryAt(rows.front());
    // The flag is set before the detection, so a file that fails is not analysed again at each
    // selection. The detection runs right here in the UI thread, once per entry at most.
    if (!e.infoRead) {
        e.infoRead = true;
        CMediaTypeChecker checker;
        checker.SetProfile(m_analysis.profile);
        checker.SetPath(m_analysis.componentsKey);
        HRESULT hr = S_OK;
        if (SUCCEEDED(checker.DetectFileType(e.path, e.indexPath, e.fileType, &hr, 1)))
            e.duration = checker.GetDuration();
        // The size is read even when the type was not recognised.
        e.size = GetFileSize64(e.path);
    }
    m_stName.SetText(GetFileNamePart(e.path, false));
    m_stName.SetTooltipText(e.path);
    m_stName.setVisible(true);
    m_pRadioWhole->hide();
    m_pRadioProject->hide();
    m_stDropHint.setVisible(false);
    // A duration or size of 0 counts as unknown and hides its label.
    m_stDuration.SetText(Lang("spl_split_tsp_duration", "Duration") + QStringLiteral(" - ") +
                         (e.duration != 0 ? DurationToString(e.duration) : QString()));
    m_stDuration.setVisible(e.duration != 0);
    m_stSize.SetText(Lang("spl_split_tsp_size", "Size") + QStringLiteral(" - ") + (e.size != 0 ? FormatSizeAuto(e.size) : QString()));
    m_stSize.setVisible(e.size != 0);
}

// The entry gets its owner before the row gets its pointer. Each entry is a heap object of its
// own, so the pointers in the rows stay valid when m_entries grows.
void CDialogSplitByTimeSizeParts::AppendEntries(const std::vector<SplitFileEntry>& entries)
{
    for (const SplitFileEntry& e : entries) {
        m_entries.push_back(std::make_unique<SplitFileEntry>(e));
        const int row = m_List.InsertItem(m_List.GetItemCount(), e.path);
        m_List.SetItemData(row, reinterpret_cast<uintptr_t>(m_entries.back().get()));
    }
}

// One worker runs at a time: paths that come meanwhile wait in m_pendingPaths, and
// OnAddFilesFinished starts them together. One waiting request that wants the progress window is
// enough to show it for all of them.
void CDialogSplitByTimeSizeParts::AddPaths(const QStringList& paths, bool withProgress)
{
    if (paths.isEmpty())
        return;
    if (m_pAddWorker && m_pAddWorker->IsRunning()) {
        m_pendingPaths << paths;
        m_bPendingProgress = m_bPendingProgress || withProgress;
        return;
    }
    StartAddWorker(paths, withProgress);
}

void CDialogSplitByTimeSizeParts::StartAddWorker(const QStringList& paths, bool withProgress)
{
    if (paths.isEmpty() || (m_pAddWorker && m_pAddWorker->IsRunning()))
        return;
    if (withProgress) {
        // The window is made once and used again by later runs.
        if (!m_pAddProgress)
            m_pAddProgress = std::make_unique<CDialogProgress>(this, kAddFilesOperation);
        CDialogProgress& p = *m_pAddProgress;
        p.SetInputCount(int(paths.size()));
        p.ShowModeless();
        p.StartOperation(kAddFilesOperation);
        p.show();
        p.SetTotalProgress(0);
    }
    CSplitAddFilesWorker::Analyser analyse = m_fnAnalyser;
    // The options are copied into the function, so the worker does not read the dialog's
    // m_analysis while it runs.
    if (!analyse)
        analyse = [options = m_analysis](const QString& path) { return AnalyseSplitPath(path, options); };
    m_pAddWorker = std::make_unique<CSplitAddFilesWorker>(analyse);
    if (withProgress) {
        connect(m_pAddWorker.get(), &CSplitAddFilesWorker::progress, this,
                [this](int index, int, int percent, const QString& path) {
                    if (!m_pAddProgress)
                        return;
                    m_pAddProgress->SetTotalProgress(percent);
                    m_pAddProgress->SetInputIndex(index);
                    m_pAddProgress->SetInputFileText(GetFileNamePart(path, false));
                    m_pAddProgress->RefreshLines();
                });
        // The window outlives the worker. Qt drops this connection when the worker is destroyed,
        // so connecting at every start does not pile up.
        connect(m_pAddProgress.get(), &CDialogProgress::cancelled, m_pAddWorker.get(), &CSplitAddFilesWorker::Cancel);
    }
    // With the dialog as context Qt runs the slot in the dialog's thread, where the list may be
    // changed.
    connect(m_pAddWorker.get(), &CSplitAddFilesWorker::filesAnalysed, this,
            [this](const std::vector<SplitFileEntry>& entries) { AppendEntries(entries); });
    connect(m_pAddWorker.get(), &CSplitAddFilesWorker::finished, this, [this, withProgress](bool cancelled) {
        if (!cancelled && withProgress && m_pAddProgress)
            m_pAddProgress->StopTimer(true);
        // Cancelling also gives up the paths that were waiting; otherwise OnAddFilesFinished would
        // start them at once.
        if (cancelled) {
            m_pendingPaths.clear();
            m_bPendingProgress = false;
        }
        OnAddFilesFinished(withProgress);
    });
    // Started after the connections are made, so no signal is missed.
    m_pAddWorker->Start(paths);
}

void CDialogSplitByTimeSizeParts::OnAddFilesFinished(bool withProgress)
{
    // Closed whether or not it was still shown: closing gives the dialog its input back.
    if (withProgress && m_pAddProgress)
        m_pAddProgress->FinishRun(0);
    // The last row is selected, which brings the newest file into view and into the labels.
    if (EntryCount() > 0)
        SelectRows({EntryCount() - 1});
    UpdateButtons();
    UpdateFileInfo();
    if (!m_pendingPaths.isEmpty()) {
        // The queue and its flag are emptied before the next run starts, so paths that arrive
        // during it form a batch of their own.
        const QStringList next = std::exchange(m_pendingPaths, {});
        StartAddWorker(next, std::exchange(m_bPendingProgress, false));
    }
}

// The number of files after expanding decides on the progress window: one file gives none, while
// one dropped folder with 12 files gives 12 paths and shows it.
void CDialogSplitByTimeSizeParts::DropPaths(const QStringList& names)
{
    const QStringList paths = ExpandDropped(names);
    if (paths.isEmpty())
        return;
    m_stDropHint.setVisible(false);
    m_btnAddLarge.setVisible(false);
    m_btnAddFolderLarge.setVisible(false);
    // One dropped file is added at once; more show the progress window.
    AddPaths(paths, paths.size() > 1);
    UpdateFileInfo();
}

void CDialogSplitByTimeSizeParts::OnDropFiles(HDROP drop)
{
    // Names verbatim: no length cut, no rewriting.
    QStringList names;
    // The index 0xFFFFFFFF asks for the number of dropped names instead of a name.
    const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr);
    for (UINT i = 0; i < n; ++i) {
        QString name;
        DragQueryFile(drop, i, &name);
        if (!name.isEmpty())
            names << name;
    }
    DropPaths(names);
}

void CDialogSplitByTimeSizeParts::OnAddFiles()
{
    QString filter = SplitAddFilesFilter();
    LocalizeFileFilter(filter);
    FileDialogRequest request;
    request.open = true;
    request.multiSelect = true;
    request.filter = filter;
    request.parent = this;
    // The dialog opens in the folder of the last row; with an empty list no starting path is
    // given.
    request.initialPath = EntryCount() == 0 ? QString() : GetFileFolder(EntryAt(EntryCount() - 1).path);
    QStringList chosen;
    if (RunFileDialog(request, chosen) != SHELL_IDOK)
        return;
    // Paths as the dialog gives them: ':' is an ordinary character here. Each is added as a
    // single file: no progress window, however many were chosen.
    AddPaths(chosen, false);
}

void CDialogSplitByTimeSizeParts::OnAddFolder()
{
    QString folder;
    CBrowseFolderParams params(this, m_settings.strLastAddFolder,
                               Lang("spl_wr_choose_media_folder", "Choose folder containing media"),
                               Lang("spl_err_invalid_folder", "Invalid folder specified!"));
    if (BrowseForFolder(params, folder, true) != 1 || folder.isEmpty())
        return;
    // Remembered as soon as the folder is accepted, even if it holds no files; SaveSettings later
    // writes it out with the other settings.
    m_settings.strLastAddFolder = folder;
    QStringList files;
    FindFilesRecursive(folder, QStringLiteral("*.*"), files, true);
    RunAddFilesThread(files);
}

void CDialogSplitByTimeSizeParts::OnRemove()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // Deleted from the bottom up, so the row numbers still to be handled stay right.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // The pointer has to be taken while the row exists. The row then goes before its entry, so
        // no row points to a freed entry.
        const SplitFileEntry* gone = &EntryAt(*it);
        m_List.DeleteItem(*it);
        std::erase_if(m_entries, [gone](const std::unique_ptr<SplitFileEntry>& e) { return e.get() == gone; });
    }
    // Selects the row above the first one removed. Removing rows 2 and 3 of five leaves three, and
    // clamp(1, 0, 2) gives row 1; removing row 0 gives clamp(-1, ...), which is row 0.
    if (EntryCount() > 0)
        SelectRows({std::clamp(rows.front() - 1, 0, EntryCount() - 1)});
    UpdateButtons();
    UpdateFileInfo();
}

void CDialogSplitByTimeSizeParts::OnClear()
{
    // The rows go before the entries they point to.
    m_List.DeleteAllItems();
    m_entries.clear();
    UpdateButtons();
    UpdateFileInfo();
}

// Moves the selected rows one command at a time by rewriting texts and pointers; no row is
// inserted or deleted and m_entries stays as it is. order holds the old row for each new place:
// {1, 0, 2} puts old row 1 on top.
void CDialogSplitByTimeSizeParts::OnMove(bool up)
{
    std::vector<int> order;
    const std::vector<int> moved = MoveSplitBlockOrder(EntryCount(), SelectedRows(), up, &order);
    // The pointers are all collected before the first row is written, since writing overwrites
    // rows that are still to be read.
    std::vector<SplitFileEntry*> rows;
    for (int from : order)
        rows.push_back(&EntryAt(from));
    for (int i = 0; i < int(rows.size()); ++i) {
        m_List.SetItemText(i, 0, rows[size_t(i)]->path);
        m_List.SetItemData(i, reinterpret_cast<uintptr_t>(rows[size_t(i)]));
    }
    SelectRows(moved);
}

void CDialogSplitByTimeSizeParts::OnOpenInNewInstance()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    // The path is one argument of its own, whatever characters it holds.
    StartProgram(QCoreApplication::applicationFilePath(), NewInstanceArguments(EntryAt(rows.front()).path),
                 QCoreApplication::applicationDirPath());
}

void CDialogSplitByTimeSizeParts::OnExplore()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() == 1)
        ShowFileInFileManager(EntryAt(rows.front()).path);
}

int CDialogSplitByTimeSizeParts::ShowPlainMessage(const QString& text, const QString& caption)
{
    CDlgOK box(this);
    box.m_strMessageText = text;
    box.m_strCaption = caption;
    return int(box.DoModal());
}

// Ignored while files are being added, the first file is being analysed or a run is active. The
// menu's command also comes here, so a disabled Start button alone would not hold off a second
// start.
void CDialogSplitByTimeSizeParts::OnStart()
{
    if (IsAddingFiles() || m_bAnalysingFirst || (m_pRun && m_pRun->IsRunning()))
        return;
    if (m_settings.nFileListVisible && EntryCount() == 0) {
        ShowPlainMessage(Lang("spl_split_tsp_select_file", "Please set at least one file for operation"),
                         QStringLiteral("Lumett Ruruz Ovidezuv"));
        return;
    }
    // Typed values reach m_settings at this point, so the check has to come after it. An empty key
    // from the check means the values are valid.
    EditorsToSettings();
    const SplitCheckMessage check = CheckSplitValues(m_settings);
    if (!check.key.isEmpty()) {
        CDlgOK box(this);
        box.m_strMessageText = GetLanguageString(check.key, check.text);
        box.DoModal();
        return;
    }
    // Task mode neither saves the settings nor runs anything: after IDOK the caller fetches the
    // result with ApplySplitParamsToTask.
    if (IsTaskMode()) {
        EndDialog(IDOK);
        return;
    }
    SaveSettings();
    StartSplitFiles();
}

void CDialogSplitByTimeSizeParts::StartSplitFiles()
{
    // A copy taken now: the split uses the files and order of this moment, whatever happens to the
    // list during the analysis.
    const std::vector<SplitFileEntry> files = Entries();
    if (files.empty() || !m_pHost)
        return;
    // The save dialog offers the first file's streams: its analysis runs on the worker, and the
    // dialog comes once it is in.
    const SplitFileEntry first = files.front();
    // Copied for the worker, which must not read the dialog's members.
    const SplitAnalysisOptions options = m_analysis;
    m_bAnalysingFirst = true;
    m_btnStart.EnableWindow(FALSE);
    m_FirstFileWorker.PostFor(
        this,
        [first, options](const std::atomic<bool>&) -> std::shared_ptr<const CMediaTypeChecker> {
            HRESULT hr = E_FAIL;
            auto analysis = std::make_shared<CMediaTypeChecker>(first.path, first.fileType, &hr, options.profile,
                                                                options.componentsKey, 0, 1);
            // Released on the worker, before the analysis is handed to the dialog.
            analysis->ReleaseGraph();
            // A failed analysis is passed on as null and does not stop the split: the host is
            // still asked for the output, with no analysis in its input.
            if (FAILED(hr))
                return nullptr;
            return analysis;
        },
        [this, files](std::shared_ptr<const CMediaTypeChecker> analysis) {
            // The flag and the button are restored first, so Start works again whether the save
            // dialog is cancelled or the run fails to start.
            m_bAnalysingFirst = false;
            m_btnStart.EnableWindow(TRUE);
            ContinueSplitFiles(files, std::move(analysis));
        });
}

void CDialogSplitByTimeSizeParts::ContinueSplitFiles(const std::vector<SplitFileEntry>& files,
                                                     std::shared_ptr<const CMediaTypeChecker> analysis)
{
    if (files.empty() || !m_pHost)
        return;
    const SplitFileEntry& first = files.front();
    // The remembered output belongs to the first file it was chosen for. Another first file drops
    // it, so that the old name is not offered for new material.
    if (first.path != m_strLastOutputFirstFile) {
        m_strLastOutput.clear();
        m_strLastOutputFirstFile = first.path;
    }
    SplitAskInput ask;
    ask.firstAnalysis = std::move(analysis);
    ask.firstFile = first.path;
    ask.lastFile = files.back().path;
    ask.firstFileType = first.fileType;
    ask.rememberedOutput = m_strLastOutput;
    ask.lastDialog = m_lastDialog;
    SplitOutputParams output;
    if (!m_pHost->AskSplitOutput(this, ask, output))
        return;
    // Stored only after the host's dialog was accepted; a cancelled one leaves the last answers as
    // they were.
    m_lastDialog = output;
    m_pHost->AutoBackupProject();
    m_strLastOutput = output.path;

    SplitTaskInput input;
    input.files = files;
    input.output = output;
    input.settings = m_settings;
    input.applyStreams = [this](QVL_TimeLineTrack& track) { m_pHost->ApplyStreamSelectionToTrack(track); };
    QString folder;
    const QVL_TimeLines tasks = BuildSplitTasks(input, &folder);
    // The tasks go to the batch and no run is started. An answer of -2 ends the loop and leaves
    // out the remaining tasks; other answers go on to the next one.
    if (output.dontStartNow) {
        for (const QVL_TimeLine& t : tasks.timelines)
            if (m_pHost->AddTaskToBatch(t) == -2)
                break;
        return;
    }
    // The run object is made once and kept, so its signals are connected a single time however
    // often the user starts.
    if (!m_pRun) {
        m_pRun = std::make_unique<CSplitRun>(m_pHost, this);
        connect(m_pRun.get(), &CSplitRun::runEnded, this, &CDialogSplitByTimeSizeParts::OnRunEnded);
        // Told from the event loop, not inside the preview's release.
        connect(
            m_pRun.get(), &CSplitRun::startFailed, this,
            [this](const QString& text) { ShowPlainMessage(text, Lang("spl_split_tsp_title", "Split into fragments")); },
            Qt::QueuedConnection);
    }
    // A start that fails at once is reported here from LastStartError.
    if (!m_pRun->Start(tasks, int(files.size()), folder)) {
        QString text = m_pRun->LastStartError();
        ShowPlainMessage(text, Lang("spl_split_tsp_title", "Split into fragments"));
    }
}

void CDialogSplitByTimeSizeParts::OnRunEnded(const SplitRunResult& r)
{
    if (r.showFinish && !r.outputs.isEmpty()) {
        CDlgYesNo box(this);
        // 125,400 ms are 125 seconds and show as "02:05". Minutes do not roll over into hours:
        // 3,700 seconds show as "61:40".
        const qint64 seconds = r.elapsedMs / 1000;
        box.m_strMessageText = Lang("spl_slicing_process_has_been_finished", "Slicing process has been finished.") +
                               u'\n' + Lang("spl_total_proc_time", "Total processing time") + QStringLiteral(": ") +
                               QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0')) +
                               QStringLiteral("\n\n") +
                               Lang("spl_split_tsp_browse_output_question", "Would you like to browse the output file(s)?");
        if (box.DoModal() == IDYES)
            ShowFilesInFileManager(r.outputs);
    }
    // Sent after the question is closed and whatever the answer, also when no question was shown.
    emit runFinished(r);
}

// Closing depends on the state: task mode ends the dialog with IDCANCEL, an active run brings its
// progress window forward and keeps the dialog open, and otherwise the work in progress is dropped
// and the window hidden.
void CDialogSplitByTimeSizeParts::OnClose()
{
    if (IsTaskMode()) {
        EndDialog(IDCANCEL);
        return;
    }
    // The run owns the preview it released and ends only through the engine's stops; the
    // window stays until then, as its progress window keeps it disabled.
    if (m_pRun && m_pRun->IsRunning()) {
        if (QWidget* progress = m_pRun->Progress()) {
            progress->raise();
            progress->activateWindow();
        }
        return;
    }
    // The values are saved without the check that OnStart makes.
    EditorsToSettings();
    SaveSettings();
    // The waiting paths are dropped along with the worker, so none are left to be started later.
    // Files already in the list stay.
    m_pendingPaths.clear();
    m_bPendingProgress = false;
    m_pAddWorker.reset();
    // A Start still analysing its first file asks nothing once the window is closed.
    m_FirstFileWorker.Cancel();
    // After Cancel the finishing callback of the analysis is not there to restore these, so it is
    // done by hand; otherwise Start would stay blocked at the next showing.
    m_bAnalysingFirst = false;
    m_btnStart.EnableWindow(TRUE);
    // Hidden, not destroyed: the list and the settings are still there when the window is shown
    // again.
    hide();
    if (m_pHost)
        m_pHost->OnSplitDialogClosed();
}

void CDialogSplitByTimeSizeParts::OnCancel()
{
    OnClose();
}

void CDialogSplitByTimeSizeParts::closeEvent(QCloseEvent* e)
{
    // Qt must not close the window itself: OnClose decides whether it is hidden, ended or stays.
    e->ignore();
    OnClose();
}

std::unique_ptr<QMenu> CDialogSplitByTimeSizeParts::BuildListMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    // The states are taken once, while the menu is built, so a menu is good for one showing and
    // WindowProc builds a new one each time.
    const SplitMenuStates s = MenuStates();
    const struct {
        int id;
        const char* key;
        const char* text;
        bool enabled;
    } items[] = {
        {ID_SPLIT_START_PROCESSING, "spl_start_processing", "Start Processing", s.start},
        {ID_SPLIT_ADD_FILE, "spl_add_file", "Add File", s.add},
        {ID_SPLIT_DELETE_SELECTED, "spl_delete_selected_items", "Delete Selected Items", s.remove},
        {ID_SPLIT_CLEAR_LIST, "spl_clear_list", "Clear List", s.clear},
        {ID_SPLIT_SELECT_ALL, "spl_select_all", "Select All", s.selectAll},
        {ID_SPLIT_MOVE_UP, "spl_move_up", "Move Up", s.moveUp},
        {ID_SPLIT_MOVE_DOWN, "spl_move_down", "Move Down", s.moveDown},
        {ID_SPLIT_OPEN_IN_NEW, "spl_open_in_fraxilon", "Open Source File in Splitter", s.openInNew},
        {ID_SPLIT_EXPLORE, "spl_explore_file_folder", "Explore Source File Folder", s.explore},
    };
    for (const auto& item : items) {
        QAction* a = menu->addAction(Lang(item.key, item.text));
        a->setData(item.id);
        a->setEnabled(item.enabled);
        // The lambda outlives the loop and the items array, so it takes the id by value.
        const int id = item.id;
        connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
    return menu;
}

bool CDialogSplitByTimeSizeParts::eventFilter(QObject* watched, QEvent* event)
{
    // A click or the focus anywhere in an editor, its child widgets included, makes that editor's
    // kind the active one. The event still goes on to the editor.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        const std::pair<QWidget*, int> modes[] = {
            {&m_editDuration, SPLIT_BY_DURATION}, {&m_editSize, SPLIT_BY_SIZE}, {&m_editParts, SPLIT_BY_PARTS}};
        for (const auto& [editor, kind] : modes)
            if (auto* w = qobject_cast<QWidget*>(watched); w && (w == editor || editor->isAncestorOf(w))) {
                if (m_settings.nType != kind)
                    SelectKind(kind);
                break;
            }
    }
    if (watched == &m_List) {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // Returning true keeps the key from the list, which would otherwise handle it as well.
            if (k->key() == Qt::Key_Delete) {
                RunCommand(ID_SPLIT_DELETE_SELECTED);
                return true;
            }
            if (k->key() == Qt::Key_A && (k->modifiers() & Qt::ControlModifier)) {
                RunCommand(ID_SPLIT_SELECT_ALL);
                return true;
            }
        }
        // The filter sees an event before the list does, so at the press the selection would still
        // be the old one. The release comes after the list has handled the press.
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease) {
            UpdateButtons();
            UpdateFileInfo();
        }
    }
    return CDialogMovingParent::eventFilter(watched, event);
}

void CDialogSplitByTimeSizeParts::RunCommand(int id)
{
    switch (id) {
    case IDC_SPLIT_START:
    case ID_SPLIT_START_PROCESSING: OnStart(); break;
    case IDCANCEL:
    case 8: OnClose(); break;
    case IDC_SPLIT_ADD:
    case IDC_SPLIT_ADD_LARGE:
    case ID_SPLIT_ADD_FILE:
    case ID_SPLIT_ADD_MEDIA: OnAddFiles(); break;
    case IDC_SPLIT_ADD_FOLDER:
    case IDC_SPLIT_ADD_FOLDER_LARGE:
    case ID_SPLIT_ADD_FOLDER: OnAddFolder(); break;
    case IDC_SPLIT_REMOVE:
    case ID_SPLIT_DELETE_SELECTED: OnRemove(); break;
    case ID_SPLIT_CLEAR_LIST: OnClear(); break;
    // Selects rows 0 to EntryCount() - 1; on an empty list the vector is empty and SelectRows just
    // refreshes the controls.
    case ID_SPLIT_SELECT_ALL: {
        std::vector<int> all(static_cast<size_t>(EntryCount()));
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = int(i);
        SelectRows(all);
        break;
    }
    case IDC_SPLIT_MOVE_UP:
    case ID_SPLIT_MOVE_UP: OnMove(true); break;
    case IDC_SPLIT_MOVE_DOWN:
    case ID_SPLIT_MOVE_DOWN: OnMove(false); break;
    case ID_SPLIT_OPEN_IN_NEW: OnOpenInNewInstance(); break;
    case ID_SPLIT_EXPLORE: OnExplore(); break;
    case IDC_SPLIT_BY_DURATION: SelectKind(SPLIT_BY_DURATION); break;
    case IDC_SPLIT_BY_SIZE: SelectKind(SPLIT_BY_SIZE); break;
    case IDC_SPLIT_INTO_PARTS: SelectKind(SPLIT_BY_PARTS); break;
    case IDC_SPLIT_WHOLE_FILE:
    case IDC_SPLIT_PROJECT:
        // Both buttons are set from the id, so the pair stays exclusive also when the command does
        // not come from a click on them.
        m_pRadioWhole->setChecked(id == IDC_SPLIT_WHOLE_FILE);
        m_pRadioProject->setChecked(id == IDC_SPLIT_PROJECT);
        m_settings.nSplitWholeFile = id == IDC_SPLIT_WHOLE_FILE ? 1 : 0;
        break;
    case IDC_SPLIT_HIDE_LIST:
    case IDC_SPLIT_SHOW_LIST:
        m_settings.nFileListVisible = id == IDC_SPLIT_SHOW_LIST ? 1 : 0;
        LayoutFileList();
        break;
    default: break;
    }
}

BOOL CDialogSplitByTimeSizeParts::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word holds the control's id. The ids listed here go to RunCommand; the list menu's
    // own ids, such as ID_SPLIT_CLEAR_LIST, reach it directly from WindowProc and eventFilter, so
    // a new button has to be added both here and there.
    const int id = int(LOWORD(wParam));
    switch (id) {
    case IDC_SPLIT_START: case IDCANCEL: case IDC_SPLIT_ADD: case IDC_SPLIT_ADD_LARGE: case IDC_SPLIT_ADD_FOLDER:
    case IDC_SPLIT_ADD_FOLDER_LARGE: case IDC_SPLIT_REMOVE: case IDC_SPLIT_MOVE_UP: case IDC_SPLIT_MOVE_DOWN:
    case IDC_SPLIT_BY_DURATION: case IDC_SPLIT_BY_SIZE: case IDC_SPLIT_INTO_PARTS: case IDC_SPLIT_HIDE_LIST:
    case IDC_SPLIT_SHOW_LIST: case ID_SPLIT_ADD_MEDIA: case ID_SPLIT_ADD_FOLDER: case 8:
        RunCommand(id);
        return TRUE;
    case IDOK: return TRUE;  // Enter does nothing
    default: return CDialogMovingParent::OnCommand(wParam, lParam);
    }
}
