#include "SplitDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRadioButton>
#include <QUrl>
#include <utility>

#include "controls/MessageBoxes.h"
#include "media/MediaTypeChecker.h"
#include "core/FileHelpers.h"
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

constexpr int kWidth = 643;
constexpr int kHeight = 404;
constexpr int kAddFilesOperation = 16;

// The open dialog's filter: each group is its name, its patterns, ")", "|" and the patterns again.
QString SplitOpenFilter()
{
    const QString wm = QStringLiteral("*.asf;*.wmv;*.wm;");
    const QString mp4 = QStringLiteral("*.mp4;*.mov;*.m4v;*.mp4v;*.3gp;");
    const QString video = QStringLiteral("*.avi;") + wm + mp4 + QStringLiteral("*.mkv;") + QStringLiteral("*.flv;");
    const QString audio = QStringLiteral("*.mp3;*.mpa;*.mp1;") + QStringLiteral("*.wma;") + QStringLiteral("*.wav;*.wave;");
    const std::pair<QString, QString> groups[] = {
        {QStringLiteral("Media files ("), video + audio},
        {QStringLiteral("Video Files ("), video},
        {QStringLiteral("Audio Files ("), audio},
        {QStringLiteral("Windows Media Files ("), wm + QStringLiteral("*.wma;")},
        {QStringLiteral("AVI Files ("), QStringLiteral("*.avi;")},
        {QStringLiteral("MP4 Files ("), mp4},
        {QStringLiteral("Matroska files ("), QStringLiteral("*.mkv;")},
        {QStringLiteral("FLV Files( "), QStringLiteral("*.flv;")},
        {QStringLiteral("Wave Audio Files ("), QStringLiteral("*.wav;*.wave;")},
        {QStringLiteral("MPEG Audio Files ("), QStringLiteral("*.mp3;*.mpa;*.mp1;")},
    };
    QStringList parts;
    for (const auto& [name, patterns] : groups)
        parts << name + patterns + u')' << patterns;
    return parts.join(u'|') + QStringLiteral("|All files (*.*)|*.*||");
}

// A folder's files and those of its sub-folders, or the name itself.
QStringList ExpandDropped(const QStringList& names)
{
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

void CDialogSplitByTimeSizeParts::SetTask(const QVL_TimeLine* task)
{
    if (task)
        m_task = *task;
}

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
    switch (m_settings.nType) {
    case SPLIT_BY_SIZE: t.value = m_settings.llSize; t.time_format = QVL_TIME_BYTES; break;
    case SPLIT_BY_PARTS: t.value = int64_t(m_settings.nParts); t.time_format = QVL_TIME_PARTS; break;
    default: t.value = m_settings.llTime; t.time_format = QVL_TIME_100NS; break;
    }
}

BOOL CDialogSplitByTimeSizeParts::OnInitDialog()
{
    CDialogMovingParent::OnInitDialog();
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    setWindowTitle(Lang("spl_split_tsp_title", "Split into fragments"));

    m_List.Create(this, QRect(446, 40, 185, 258), IDC_SPLIT_LIST);
    m_List.InsertColumn(0, QStringLiteral("file name"), 185);
    m_List.installEventFilter(this);
    // The window's dark colours, not a list control's white.
    m_List.SetBkColor(0x262626);
    m_List.SetFrameColor(0x313131);
    m_List.SetItemTextColor(0xE6E6E6);
    m_List.SetSelectedBkColor(0x6B4A2A);
    m_List.GetHeaderCtrl()->SetColors(QColor(0x46, 0x46, 0x46), QColor(0xE6, 0xE6, 0xE6), QColor(0x80, 0x80, 0x80));

    const LOGFONTW bold = engine::DialogFont("Verdana", -12, FW_BOLD);
    const LOGFONTW plain = engine::DialogFont("Verdana", -11, FW_NORMAL);
    auto label = [&](CSkinStatic& s, int id, QRect r, const QString& text, bool centred = false) {
        engine::SetupDialogLabel(this, s, id, r, &plain, centred, false);
        s.SetText(text);
    };
    label(m_stFiles, IDC_SPLIT_FILES_LABEL, QRect(446, 16, 185, 20), Lang("spl_split_tsp_files", "Files:"));
    label(m_stOptions, IDC_SPLIT_OPTIONS_LABEL, QRect(12, 16, 300, 20), Lang("spl_split_tsp_slicingopts", "Slicing options"));
    label(m_stName, IDC_SPLIT_FILE_NAME, QRect(20, 170, 300, 20), GetFileNamePart(m_strCurrentFile, false));
    m_stName.m_bElide = TRUE;
    // The file's own pop-up of the label menu: copy its path, open it in another instance, show it.
    if (std::unique_ptr<QMenu> menu = LoadLabelMenu(IDR_LABEL_MENU); menu && menu->actions().size() > 1) {
        QMenu* file = menu->actions().at(1)->menu();
        menu->removeAction(menu->actions().first());
        const std::pair<UINT, const char*> keys[] = {{ID_COPY_TO_CLIPBOARD, "spl_copy_to_clipboard"},
                                                     {ID_OPEN_IN_APP, "spl_open_in_fraxilon"},
                                                     {ID_BROWSE_FILE, "spl_browse_file"}};
        for (QAction* a : file ? file->actions() : QList<QAction*>())
            for (const auto& [id, key] : keys)
                if (GetActionCommandId(a) == id) {
                    // A shortcut the language file writes after "\t" is not this menu's.
                    const QString text = GetLanguageString(QString::fromLatin1(key), a->text());
                    a->setText(text.left(text.indexOf(QLatin1String("\\t"))));
                }
        m_stName.AttachContextMenu(std::move(menu));
        m_stName.SetCopyTooltip(TRUE);
    }
    label(m_stDuration, IDC_SPLIT_DURATION_LABEL, QRect(20, 194, 300, 20), QString());
    label(m_stSize, IDC_SPLIT_SIZE_LABEL, QRect(20, 218, 300, 20), QString());
    label(m_stDropHint, IDC_SPLIT_DROP_HINT, QRect(20, 250, 300, 24), Lang("spl_split_tsp_drop_files", "[ Drop files here ]"), true);

    auto button = [&](CSkinButton& b, int id, UINT bitmap, const QString& text, QRect r) {
        engine::SetupDialogButton(this, b, id, bitmap, bold, text);
        b.setGeometry(r);
    };
    button(m_btnStart, IDC_SPLIT_START, IDB_BUTTON_PRIMARY,
           (IsTaskMode() ? Lang("spl_ok", "OK") : Lang("spl_start", "Start")).toUpper(), QRect(383, 358, 120, 34));
    button(m_btnCancel, IDCANCEL, IDB_BUTTON_SECONDARY, Lang("spl_cancel", "Cancel").toUpper(), QRect(513, 358, 120, 34));
    const QString add = Lang("spl_split_tsp_add", "Add");
    button(m_btnAdd, IDC_SPLIT_ADD, IDB_BUTTON_SECONDARY, add, QRect(446, 306, 35, 28));
    button(m_btnAddFolder, IDC_SPLIT_ADD_FOLDER, IDB_BUTTON_SECONDARY, QStringLiteral("+ …"), QRect(483, 306, 35, 28));
    button(m_btnRemove, IDC_SPLIT_REMOVE, IDB_BUTTON_SECONDARY, QStringLiteral("−"), QRect(520, 306, 35, 28));
    button(m_btnUp, IDC_SPLIT_MOVE_UP, IDB_BUTTON_SECONDARY, QStringLiteral("▲"), QRect(557, 306, 35, 28));
    button(m_btnDown, IDC_SPLIT_MOVE_DOWN, IDB_BUTTON_SECONDARY, QStringLiteral("▼"), QRect(594, 306, 37, 28));
    button(m_btnAddLarge, IDC_SPLIT_ADD_LARGE, IDB_BUTTON_SECONDARY, add.toUpper(), QRect(20, 282, 145, 34));
    button(m_btnAddFolderLarge, IDC_SPLIT_ADD_FOLDER_LARGE, IDB_BUTTON_SECONDARY, add.toUpper() + QStringLiteral(" …"),
           QRect(175, 282, 145, 34));
    button(m_btnHideList, IDC_SPLIT_HIDE_LIST, IDB_BUTTON_SECONDARY, QStringLiteral("◀"), QRect(20, 358, 40, 34));
    button(m_btnShowList, IDC_SPLIT_SHOW_LIST, IDB_BUTTON_SECONDARY, QStringLiteral("▶"), QRect(20, 358, 40, 34));
    m_btnRemove.setToolTip(Lang("spl_split_tsp_remove", "Remove"));
    m_btnUp.setToolTip(Lang("spl_split_tsp_move_up", "Move Up"));
    m_btnDown.setToolTip(Lang("spl_split_tsp_move_down", "Move Down"));
    m_btnAdd.setToolTip(add);
    m_btnAddLarge.setToolTip(add);

    m_pRadioWhole = new QRadioButton(Lang("spl_split_tsp_split_file", "Split whole file"), this);
    m_pRadioProject = new QRadioButton(Lang("spl_split_tsp_split_project", "Split current project"), this);
    m_pRadioWhole->setGeometry(20, 242, 300, 20);
    m_pRadioProject->setGeometry(20, 264, 300, 20);
    m_pRadioProject->setChecked(true);
    connect(m_pRadioWhole, &QRadioButton::clicked, this, [this] { RunCommand(IDC_SPLIT_WHOLE_FILE); });
    connect(m_pRadioProject, &QRadioButton::clicked, this, [this] { RunCommand(IDC_SPLIT_PROJECT); });

    const LOGFONTW modeFont = engine::DialogFont("Verdana", -12, FW_NORMAL);
    struct Mode {
        CSkinASButtonBase* editor;
        int id;
        QString caption;
    };
    const Mode modes[] = {
        {&m_editDuration, IDC_SPLIT_BY_DURATION, Lang("spl_split_tsp_by_duration", "By duration")},
        {&m_editSize, IDC_SPLIT_BY_SIZE, Lang("spl_split_tsp_by_size", "By size")},
        {&m_editParts, IDC_SPLIT_INTO_PARTS, Lang("spl_split_tsp_into_equal_parts", "Into equal parts")},
    };
    int top = 42;
    for (const Mode& m : modes) {
        m.editor->SetTextFont(&modeFont);
        m.editor->Create(this, QRect(12, top, 420, 34), UINT(m.id), m.caption);
        m.editor->SetTextColor(0xC8C8C8);
        m.editor->SetSelectedTextColor(0xFFFFFF);
        m.editor->SetTextAlign(TA_LEFT);
        m.editor->SetTextOffsets(10, 10);
        m.editor->SetBitmap(IDB_SPLIT_MODE);
        // The mode buttons tell nobody of a click: a press or the focus anywhere in one makes
        // its kind current.
        m.editor->installEventFilter(this);
        for (QWidget* child : m.editor->findChildren<QWidget*>())
            child->installEventFilter(this);
        top += 40;
    }

    LoadSettings();
    if (m_task && !m_task->groups.empty() && !m_task->groups.front().tasks.empty() &&
        m_task->groups.front().tasks.front().type == QVL_TASK_AUTOSPLIT)
        LoadTask();
    SettingsToEditors();
    SelectKind(m_settings.nType);
    LayoutFileList();
    if (!IsTaskMode()) {
        m_pRadioWhole->hide();
        m_pRadioProject->hide();
        m_stName.setVisible(false);
        m_stDuration.setVisible(false);
        m_stSize.setVisible(false);
        m_stDropHint.setVisible(true);
        m_btnAddLarge.setVisible(true);
        m_btnAddFolderLarge.setVisible(true);
    }
    m_bInitialized = true;
    UpdateButtons();
    UpdateFileInfo();
    return TRUE;
}

void CDialogSplitByTimeSizeParts::paintEvent(QPaintEvent*)
{
    engine::PaintFrameAndBand(this, 1);
}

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
    QStringList sources;
    if (!group.tracks.empty())
        for (const QVL_TimeLineClip& clip : group.tracks.front().clips)
            sources << clip.src;
    if (!sources.isEmpty())
        StartAddWorker(sources, true);
}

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

void CDialogSplitByTimeSizeParts::SelectKind(int kind)
{
    m_settings.nType = kind;
    m_editDuration.SetCurrentState(kind == SPLIT_BY_DURATION ? 1 : 0);
    m_editSize.SetCurrentState(kind == SPLIT_BY_SIZE ? 1 : 0);
    m_editParts.SetCurrentState(kind == SPLIT_BY_PARTS ? 1 : 0);
}

void CDialogSplitByTimeSizeParts::LayoutFileList()
{
    const bool shown = m_settings.nFileListVisible != 0;
    for (CWnd* w : std::initializer_list<CWnd*> {&m_stFiles, &m_List, &m_btnAdd, &m_btnAddFolder, &m_btnRemove, &m_btnUp,
                                                 &m_btnDown, &m_btnHideList})
        w->setVisible(shown);
    m_btnShowList.setVisible(!shown);
    LayOut();
}

void CDialogSplitByTimeSizeParts::resizeEvent(QResizeEvent* e)
{
    CDialogMovingParent::resizeEvent(e);
    LayOut();
}

// The designed size is the smallest; room beyond it goes to the file list (the mode buttons'
// pictures have their one width), and the buttons keep to the bottom and right edges.
void CDialogSplitByTimeSizeParts::LayOut()
{
    if (!m_bInitialized && !m_List.HasWindow())
        return;
    const int dx = std::max(0, width() - kWidth);
    const int dy = std::max(0, height() - kHeight);
    const int listX = 446;
    const int listWidth = 185 + dx;
    m_stFiles.setGeometry(listX, 16, listWidth, 20);
    m_List.setGeometry(listX, 40, listWidth, 258 + dy);
    // The column spans the list, as the header's own resize would set it.
    HDITEM column;
    column.text = QStringLiteral("file name");
    column.cxy = listWidth;
    CHeaderCtrl* header = m_List.GetHeaderCtrl();
    header->SetItem(0, column);
    NMHEADER resized;
    resized.hdr.hwndFrom = header->GetSafeHwnd();
    resized.hdr.idFrom = static_cast<UINT_PTR>(header->GetDlgCtrlID());
    resized.hdr.code = HDN_ENDTRACKW;
    resized.pitem = &column;
    m_List.SendMessage(WM_NOTIFY, static_cast<WPARAM>(header->GetDlgCtrlID()), reinterpret_cast<LPARAM>(&resized));
    int x = listX;
    for (CSkinButton* b : {&m_btnAdd, &m_btnAddFolder, &m_btnRemove, &m_btnUp, &m_btnDown}) {
        b->move(x, 306 + dy);
        x += 37;
    }
    m_btnStart.move(383 + dx, 358 + dy);
    m_btnCancel.move(513 + dx, 358 + dy);
    m_btnHideList.move(20, 358 + dy);
    m_btnShowList.move(20, 358 + dy);
}

void CDialogSplitByTimeSizeParts::setVisible(bool visible)
{
    if (visible && !isVisible() && !IsTaskMode()) {
        setWindowModality(Qt::WindowModal);
        SetOwnerFollows(FALSE);
        CDialogMovingParent::setVisible(true);
        SetOwnerFollows(TRUE);
        return;
    }
    if (!visible)
        SetOwnerFollows(FALSE);
    CDialogMovingParent::setVisible(visible);
}

LRESULT CDialogSplitByTimeSizeParts::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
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

std::vector<int> CDialogSplitByTimeSizeParts::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = m_List.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_List.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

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
    UpdateButtons();
    UpdateFileInfo();
}

SplitButtonStates CDialogSplitByTimeSizeParts::ButtonStates() const
{
    return GetSplitButtonStates(int(m_entries.size()), SelectedRows());
}

SplitMenuStates CDialogSplitByTimeSizeParts::MenuStates() const
{
    return GetSplitMenuStates(int(m_entries.size()), SelectedRows());
}

void CDialogSplitByTimeSizeParts::UpdateButtons()
{
    if (!m_bInitialized)
        return;
    const SplitButtonStates b = ButtonStates();
    m_btnRemove.EnableWindow(b.remove);
    m_btnUp.EnableWindow(b.moveUp);
    m_btnDown.EnableWindow(b.moveDown);
}

void CDialogSplitByTimeSizeParts::UpdateFileInfo()
{
    if (!m_bInitialized)
        return;
    if (m_entries.empty()) {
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
    SplitFileEntry& e = m_entries[size_t(rows.front())];
    if (!e.infoRead) {
        e.infoRead = true;
        CMediaTypeChecker checker;
        checker.SetProfile(m_analysis.profile);
        checker.SetPath(m_analysis.componentsKey);
        HRESULT hr = S_OK;
        if (SUCCEEDED(checker.DetectFileType(e.path, e.indexPath, e.fileType, &hr, 1)))
            e.duration = checker.GetDuration();
        e.size = GetFileSize64(e.path);
    }
    m_stName.SetText(GetFileNamePart(e.path, false));
    m_stName.SetTooltipText(e.path);
    m_stName.setVisible(true);
    m_pRadioWhole->hide();
    m_pRadioProject->hide();
    m_stDropHint.setVisible(false);
    m_stDuration.SetText(Lang("spl_split_tsp_duration", "Duration") + QStringLiteral(" - ") +
                         (e.duration != 0 ? DurationToString(e.duration) : QString()));
    m_stDuration.setVisible(e.duration != 0);
    m_stSize.SetText(Lang("spl_split_tsp_size", "Size") + QStringLiteral(" - ") + (e.size != 0 ? FormatSizeAuto(e.size) : QString()));
    m_stSize.setVisible(e.size != 0);
}

void CDialogSplitByTimeSizeParts::AppendEntries(const std::vector<SplitFileEntry>& entries)
{
    for (const SplitFileEntry& e : entries)
        m_List.InsertItem(m_List.GetItemCount(), e.path);
    m_entries.insert(m_entries.end(), entries.begin(), entries.end());
}

void CDialogSplitByTimeSizeParts::AddPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (m_pAddWorker && m_pAddWorker->IsRunning()) {
        m_pendingPaths << paths;
        return;
    }
    StartAddWorker(paths, paths.size() > 1);
}

void CDialogSplitByTimeSizeParts::StartAddWorker(const QStringList& paths, bool withProgress)
{
    if (paths.isEmpty() || (m_pAddWorker && m_pAddWorker->IsRunning()))
        return;
    if (withProgress) {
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
        connect(m_pAddProgress.get(), &CDialogProgress::cancelled, m_pAddWorker.get(), &CSplitAddFilesWorker::Cancel);
    }
    connect(m_pAddWorker.get(), &CSplitAddFilesWorker::filesAnalysed, this,
            [this](const std::vector<SplitFileEntry>& entries) { AppendEntries(entries); });
    connect(m_pAddWorker.get(), &CSplitAddFilesWorker::finished, this, [this, withProgress](bool cancelled) {
        if (!cancelled && withProgress && m_pAddProgress)
            m_pAddProgress->StopTimer(true);
        if (cancelled)
            m_pendingPaths.clear();
        OnAddFilesFinished(withProgress);
    });
    m_pAddWorker->Start(paths);
}

void CDialogSplitByTimeSizeParts::OnAddFilesFinished(bool withProgress)
{
    // Closed whether or not it was still shown: closing gives the dialog its input back.
    if (withProgress && m_pAddProgress)
        m_pAddProgress->FinishRun(0);
    if (!m_entries.empty())
        SelectRows({int(m_entries.size()) - 1});
    UpdateButtons();
    UpdateFileInfo();
    if (!m_pendingPaths.isEmpty()) {
        const QStringList next = std::exchange(m_pendingPaths, {});
        StartAddWorker(next, next.size() > 1);
    }
}

void CDialogSplitByTimeSizeParts::DropPaths(const QStringList& names)
{
    const QStringList paths = ExpandDropped(names);
    if (paths.isEmpty())
        return;
    m_stDropHint.setVisible(false);
    m_btnAddLarge.setVisible(false);
    m_btnAddFolderLarge.setVisible(false);
    AddPaths(paths);
    UpdateFileInfo();
}

void CDialogSplitByTimeSizeParts::OnDropFiles(HDROP drop)
{
    // Names verbatim: no length cut, no rewriting.
    QStringList names;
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
    QString filter = SplitOpenFilter();
    FileDialogRequest request;
    request.open = true;
    request.multiSelect = true;
    request.filter = filter;
    request.parent = this;
    request.initialPath = m_entries.empty() ? QString() : GetFileFolder(m_entries.back().path);
    QStringList chosen;
    if (RunFileDialog(request, chosen) != SHELL_IDOK)
        return;
    // Paths as the dialog gives them: ':' is an ordinary character here.
    AddPaths(chosen);
}

void CDialogSplitByTimeSizeParts::OnAddFolder()
{
    QString folder;
    CBrowseFolderParams params(this, m_settings.strLastAddFolder,
                               Lang("spl_wr_choose_media_folder", "Choose folder containing media"),
                               Lang("spl_err_invalid_folder", "Invalid folder specified!"));
    if (BrowseForFolder(params, folder, true) != 1 || folder.isEmpty())
        return;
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
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        m_List.DeleteItem(*it);
        m_entries.erase(m_entries.begin() + *it);
    }
    if (!m_entries.empty())
        SelectRows({std::clamp(rows.front() - 1, 0, int(m_entries.size()) - 1)});
    UpdateButtons();
    UpdateFileInfo();
}

void CDialogSplitByTimeSizeParts::OnClear()
{
    m_List.DeleteAllItems();
    m_entries.clear();
    UpdateButtons();
    UpdateFileInfo();
}

void CDialogSplitByTimeSizeParts::OnMove(bool up)
{
    const std::vector<int> moved = MoveSplitBlock(m_entries, SelectedRows(), up);
    for (int i = 0; i < int(m_entries.size()); ++i)
        m_List.SetItemText(i, 0, m_entries[size_t(i)].path);
    SelectRows(moved);
}

void CDialogSplitByTimeSizeParts::OnOpenInNewInstance()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    // The path is one argument of its own, whatever characters it holds.
    StartProgram(QCoreApplication::applicationFilePath(), {m_entries[size_t(rows.front())].path},
                 QCoreApplication::applicationDirPath());
}

void CDialogSplitByTimeSizeParts::OnExplore()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() == 1)
        ShowFileInFileManager(m_entries[size_t(rows.front())].path);
}

int CDialogSplitByTimeSizeParts::ShowPlainMessage(const QString& text, const QString& caption)
{
    CDlgOK box(this);
    box.m_strMessageText = text;
    box.m_strCaption = caption;
    return int(box.DoModal());
}

void CDialogSplitByTimeSizeParts::OnStart()
{
    if (IsAddingFiles() || (m_pRun && m_pRun->IsRunning()))
        return;
    if (m_settings.nFileListVisible && m_entries.empty()) {
        ShowPlainMessage(Lang("spl_split_tsp_select_file", "Please set at least one file for operation"),
                         QStringLiteral("Lumett Ruruz Ovidezuv"));
        return;
    }
    EditorsToSettings();
    const SplitCheckMessage check = CheckSplitValues(m_settings);
    if (!check.key.isEmpty()) {
        CDlgOK box(this);
        box.m_strMessageText = GetLanguageString(check.key, check.text);
        box.DoModal();
        return;
    }
    if (IsTaskMode()) {
        EndDialog(IDOK);
        return;
    }
    SaveSettings();
    StartSplitFiles();
}

void CDialogSplitByTimeSizeParts::StartSplitFiles()
{
    if (m_entries.empty() || !m_pHost)
        return;
    const SplitFileEntry& first = m_entries.front();
    if (first.path != m_strLastOutputFirstFile) {
        m_strLastOutput.clear();
        m_strLastOutputFirstFile = first.path;
    }
    SplitAskInput ask;
    ask.firstFile = first.path;
    ask.lastFile = m_entries.back().path;
    ask.firstFileType = first.fileType;
    ask.rememberedOutput = m_strLastOutput;
    ask.lastDialog = m_lastDialog;
    SplitOutputParams output;
    if (!m_pHost->AskSplitOutput(this, ask, output))
        return;
    m_lastDialog = output;
    m_pHost->AutoBackupProject();
    m_strLastOutput = output.path;

    SplitTaskInput input;
    input.files = m_entries;
    input.output = output;
    input.settings = m_settings;
    input.applyStreams = [this](QVL_TimeLineTrack& track) { m_pHost->ApplyStreamSelectionToTrack(track); };
    QString folder;
    const QVL_TimeLines tasks = BuildSplitTasks(input, &folder);
    if (output.dontStartNow) {
        for (const QVL_TimeLine& t : tasks.timelines)
            if (m_pHost->AddTaskToBatch(t) == -2)
                break;
        return;
    }
    if (!m_pRun) {
        m_pRun = std::make_unique<CSplitRun>(m_pHost, this);
        connect(m_pRun.get(), &CSplitRun::runEnded, this, &CDialogSplitByTimeSizeParts::OnRunEnded);
    }
    if (!m_pRun->Start(tasks, int(m_entries.size()), folder)) {
        QString text = m_pRun->LastStartError();
        ShowPlainMessage(text, Lang("spl_split_tsp_title", "Split into fragments"));
    }
}

void CDialogSplitByTimeSizeParts::OnRunEnded(const SplitRunResult& r)
{
    if (r.showFinish && !r.outputs.isEmpty()) {
        CDlgYesNo box(this);
        const qint64 seconds = r.elapsedMs / 1000;
        box.m_strMessageText = Lang("spl_slicing_process_has_been_finished", "Slicing process has been finished.") +
                               u'\n' + Lang("spl_total_proc_time", "Total processing time") + QStringLiteral(": ") +
                               QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0')) +
                               QStringLiteral("\n\n") +
                               Lang("spl_split_tsp_browse_output_question", "Would you like to browse the output file(s)?");
        if (box.DoModal() == IDYES)
            ShowFilesInFileManager(r.outputs);
    }
    emit runFinished(r);
}

void CDialogSplitByTimeSizeParts::OnClose()
{
    if (IsTaskMode()) {
        EndDialog(IDCANCEL);
        return;
    }
    EditorsToSettings();
    SaveSettings();
    m_pendingPaths.clear();
    m_pAddWorker.reset();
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
    e->ignore();
    OnClose();
}

std::unique_ptr<QMenu> CDialogSplitByTimeSizeParts::BuildListMenu()
{
    auto menu = std::make_unique<QMenu>(this);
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
        const int id = item.id;
        connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
    return menu;
}

bool CDialogSplitByTimeSizeParts::eventFilter(QObject* watched, QEvent* event)
{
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
        if (event->type() == QEvent::ContextMenu) {
            auto* e = static_cast<QContextMenuEvent*>(event);
            std::unique_ptr<QMenu> menu = BuildListMenu();
            menu->exec(e->globalPos());
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Delete) {
                RunCommand(ID_SPLIT_DELETE_SELECTED);
                return true;
            }
            if (k->key() == Qt::Key_A && (k->modifiers() & Qt::ControlModifier)) {
                RunCommand(ID_SPLIT_SELECT_ALL);
                return true;
            }
        }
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
    case ID_SPLIT_SELECT_ALL: {
        std::vector<int> all(m_entries.size());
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
