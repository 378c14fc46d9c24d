/*
 * Keeps the list of files to join, judges whether they fit together and runs the join. Commands
 * from the menu and tool bar go through RunCommand, the list's notices through OnListCmd. Files
 * from the dialogs or a drop are sorted, analysed by m_Adder and finished in FinishAdding. A join
 * goes from OnStartJoining through StartJoining to m_Runner and closes in OnRunStopped and EndRun.
 * Adding and joining both hold m_bJointStopped at 0 while they work, which keeps one from starting
 * during the other. The owner view may be missing and is tested before use.
 */
#include "JointDialog.h"

#include "BatchSkin.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "JoinStatusLine.h"
#include "JoinToolImages.h"
#include "ManagerMenus.h"
#include "app/FileFilterText.h"
#include "controls/BitmapPainter.h"
#include "core/FormatTable.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/DialogProgress.h"
#include "dialogs/SeparateInitialPath.h"
#include "media/MediaTypeChecker.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"
#include "saving/EngineConnection.h"

namespace {

UINT Message(const char* name)
{
    return RegisterWindowMessage(QString::fromLatin1(name));
}

// Tests by opening the file, so one that exists but cannot be read gives false as well. The file
// is closed again on return.
bool CanOpenForReading(const QString& path)
{
    QFile file(path);
    return !path.isEmpty() && file.open(QIODevice::ReadOnly);
}

// The tool bar's slots: command, image, tooltip key and English text; id 0 a separator.
struct ToolSlot {
    UINT id;
    int image;
    const char* key;
    const char* english;
};

// The commands here also stand in UpdateMenuState's table, which enables and greys the buttons. A
// new slot needs an entry there too, or its button keeps its first state.
const ToolSlot kToolSlots[9] = {
    {ID_JM_SAVE_AS, JTI_SAVE, "spl_save_join_list_as", "Save Join List"},
    {ID_JM_LOAD, JTI_LOAD, "spl_load_join_list", "Load Join List"},
    {0, 0, nullptr, nullptr},
    {ID_JM_ADD_FILES, JTI_ADD, "spl_add_media_files", "Add Media File(s)"},
    {ID_JM_DELETE, JTI_DELETE, "spl_delete_selected", "Delete Selected"},
    {ID_JM_MOVE_UP, JTI_UP, "spl_move_selected_up", "Move Selected Up"},
    {ID_JM_MOVE_DOWN, JTI_DOWN, "spl_move_selected_down", "Move Selected Down"},
    {0, 0, nullptr, nullptr},
    {ID_JM_START, JTI_START, "spl_start_joining", "Start Joining"},
};

constexpr int kToolBarTop = 29;
constexpr int kStatusHeight = 20;

}  // namespace

QString CJointDialog::Caption()
{
    return Lang("spl_join_manager", "Join Manager");
}

QString CJointDialog::WarningCaption()
{
    return Lang("spl_wrn_join_managet_warning", "Join manager warning");
}

CJointDialog::CJointDialog(CWnd* parent)
    : CNewDialogEx(IDD, parent), m_List(this, &m_Model)
{
    setWindowFlag(Qt::Tool, true);
    m_List.SetDlgCtrlID(1146);
    // The list's scroll bars take the program's dark look, as the batch manager's do.
    m_List.setPalette(batchskin::Palette(m_List.palette()));
    m_pStatus = new CJoinStatusLine(this);
    BuildMenu();
    BuildToolBar();
    setMinimumSize(520, 260);
    resize(820, 420);
    DragAcceptFiles(TRUE);
    setAutoFillBackground(false);

    CJoinRun* run = &m_Runner.Run();
    // Clears what an earlier run left behind. EndRun reads the owner's last error, and an old one
    // would make a good join look failed.
    connect(run, &CJoinRun::started, this, [this] {
        if (m_pOwner)
            m_pOwner->ClearEngineError();
    });
    // Errors are handed to the owner as they occur; EndRun reads them back through
    // GetLastEngineError.
    connect(run, &CJoinRun::errorReported, this, [this](HRESULT code, const QString& text) {
        if (m_pOwner)
            m_pOwner->SetEngineError(code, text);
    });
    connect(run, &CJoinRun::stopped, this, &CJointDialog::OnRunStopped);
    connect(&m_Runner, &CJoinRunner::ended, this, &CJointDialog::EndRun);
}

CJointDialog::~CJointDialog()
{
    // The adder's callbacks use this window and its list, so the adding is cancelled and the run
    // reset while both still exist.
    m_Adder.Cancel();
    m_Runner.Run().Reset();
}

void CJointDialog::SetEngineFactory(CJoinRun::EngineFactory factory)
{
    m_Runner.Run().SetEngineFactory(std::move(factory));
}

// ---- Window ----

void CJointDialog::BuildMenu()
{
    std::unique_ptr<QMenu> bar = BuildBarMenu(JoinManagerMenuPlans());
    // The Explore Folder submenu is attached to the second menu of the bar, so
    // JoinManagerMenuPlans must supply at least two and keep this one in second place.
    QMenu* edit = bar->actions().at(1)->menu();
    QMenu* explore = edit->addMenu(QStringLiteral("Explore Folder"));
    // The key and the English text travel with the entry, because relabelling for another language
    // works from these properties.
    explore->menuAction()->setProperty("langKey", QStringLiteral("spl_explore_folder"));
    explore->menuAction()->setProperty("english", QStringLiteral("Explore Folder"));
    AddMenuCommand(explore, {ID_JM_INPUT_FOLDER, "spl_input_folder", "Input Folder"});
    AddMenuCommand(explore, {ID_JM_OUTPUT_FOLDER, "spl_output_folder", "Output Folder"});
    SetBarMenu(std::move(bar));
    SetMenuBarOn(TRUE);
}

void CJointDialog::BuildToolBar()
{
    m_pToolBar = new CColorToolBar(this);
    m_pToolBar->setIconSize(QSize(kJoinToolImageWidth, kJoinToolImageHeight));
    m_pToolBar->setMovable(false);
    // The popupMode value 1 is MenuButtonPopup, which the add button gets below. Its rule keeps 11
    // pixels free on the right for the arrow part.
    m_pToolBar->setStyleSheet(QStringLiteral(
        "QToolBar{background:rgb(49,49,49);border:none;spacing:0px;}"
        "QToolButton{min-width:28px;max-width:40px;min-height:27px;max-height:27px;border:none;color:rgb(220,220,220);}"
        "QToolButton:hover{background:rgb(70,70,70);}QToolButton:pressed{background:rgb(90,90,90);}"
        "QToolButton[popupMode=\"1\"]{padding-right:11px;}QToolButton::menu-button{border:none;background:transparent;width:11px;}"
        "QToolButton::menu-button:hover{background:rgb(70,70,70);}"));
    for (const ToolSlot& slot : kToolSlots) {
        if (slot.id == 0) {
            m_pToolBar->addSeparator();
            continue;
        }
        QAction* action = m_pToolBar->addAction(JoinToolIcon(slot.image), QString::fromLatin1(slot.english));
        SetActionCommandId(action, slot.id);
        action->setProperty("langKey", QString::fromLatin1(slot.key));
        action->setProperty("english", QString::fromLatin1(slot.english));
        action->setToolTip(QString::fromLatin1(slot.english));
        const UINT id = slot.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        // A click on the button itself adds files; its arrow opens a menu that offers files or a
        // folder.
        if (id == ID_JM_ADD_FILES) {
            auto* drop = new QMenu(m_pToolBar);
            QAction* files = AddMenuCommand(drop, {ID_JM_ADD_FILES, "spl_add_media_files", "Add Media File(s)"});
            QAction* folder = AddMenuCommand(drop, {ID_JM_ADD_FOLDER, "spl_add_folder", "Add Folder"});
            connect(files, &QAction::triggered, this, [this] { RunCommand(ID_JM_ADD_FILES); });
            connect(folder, &QAction::triggered, this, [this] { RunCommand(ID_JM_ADD_FOLDER); });
            if (auto* button = qobject_cast<QToolButton*>(m_pToolBar->widgetForAction(action))) {
                button->setMenu(drop);
                button->setPopupMode(QToolButton::MenuButtonPopup);
            }
        }
    }
}

BOOL CJointDialog::OnInitDialog()
{
    CNewDialogEx::OnInitDialog();
    m_List.SetUp();
    ApplyLanguage();
    Layout();
    EnableWindow(TRUE);
    UpdateMenuState();
    return TRUE;
}

// Stacks the menu bar, tool bar, list and status line from top to bottom. Without a menu bar, a
// window of 820 x 420 puts the status line at y = 400 and the list at (1, 29) with 818 x 371. The
// lower limit of 0 keeps a very small window from giving the list a negative size.
void CJointDialog::Layout()
{
    const int top = GetMenuBar() ? GetMenuBar()->GetBarHeight() : 0;
    const int w = width();
    const int bottom = height() - kStatusHeight;
    m_pToolBar->setGeometry(0, top, w, kToolBarTop);
    m_pStatus->setGeometry(0, bottom, w, kStatusHeight);
    const int listTop = top + kToolBarTop;
    m_List.setGeometry(1, listTop, std::max(0, w - 2), std::max(0, bottom - listTop));
}

void CJointDialog::resizeEvent(QResizeEvent* e)
{
    CNewDialogEx::resizeEvent(e);
    Layout();
}

void CJointDialog::paintEvent(QPaintEvent* e)
{
    CNewDialogEx::paintEvent(e);
    QPainter p(this);
    const int top = GetMenuBar() ? GetMenuBar()->GetBarHeight() : 0;
    p.fillRect(QRect(0, top, width(), height() - top), QColor(49, 49, 49));
    p.setPen(QColor(128, 128, 128));
    // A one pixel outline reaches one pixel beyond the rectangle's width and height, so both are
    // reduced by 1 to keep the right and bottom edges inside. The list starts at x = 1 and leaves
    // the side lines visible.
    p.drawRect(QRect(0, top, width() - 1, height() - top - 1));
}

QAction* CJointDialog::MenuCommand(UINT id) const
{
    return GetMenu() ? FindMenuCommand(GetMenu(), id) : nullptr;
}

// Searches the bar's own actions. The entries of the add button's drop menu are not among them, so
// ID_JM_ADD_FILES finds the button.
QAction* CJointDialog::ToolCommand(UINT id) const
{
    for (QAction* action : m_pToolBar->actions())
        if (GetActionCommandId(action) == id)
            return action;
    return nullptr;
}

// The menu item decides; a command that has no item there counts as disabled.
bool CJointDialog::IsCommandEnabled(UINT id) const
{
    const QAction* action = MenuCommand(id);
    return action && action->isEnabled();
}

void CJointDialog::EnableCommand(UINT id, bool enabled)
{
    if (QAction* action = MenuCommand(id))
        action->setEnabled(enabled);
}

void CJointDialog::ApplyLanguage()
{
    if (CNewMenu* bar = GetMenu())
        RelabelMenuTree(bar);
    for (QAction* action : m_pToolBar->actions()) {
        if (action->isSeparator())
            continue;
        RelabelAction(action);
        action->setToolTip(action->text());
    }
    m_List.ApplyLanguage();
    // The progress window does not exist before the first join or the first add of several files.
    if (m_pProgress)
        m_pProgress->update();
    SetWindowText(Caption());
    setWindowTitle(Caption());
    update();
}

void CJointDialog::showEvent(QShowEvent* e)
{
    // Its first place is over the main window, not wherever the window system puts a new one.
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and must not move the window. While the main window is hidden m_bPlaced stays
    // false, so a later show tries again.
    if (!m_bPlaced && !e->spontaneous() && main && main->isVisible()) {
        m_bPlaced = true;
        CenterWindow();
    }
    CNewDialogEx::showEvent(e);
}

void CJointDialog::OnOK()
{
    // Enter belongs to the list.
}

void CJointDialog::OnCancel()
{
    // Closing hides: the manager lives as long as the view. The join tool bar follows.
    hide();
    // Comes after hide(), so that whoever refreshes on this message finds the window already
    // invisible.
    PostToOwner(0, 2);
}

void CJointDialog::OnDestroy()
{
    // A running join is ended before the window goes, because its notices arrive at this object.
    StopJoinAndWait();
    m_bJointStopped = 1;
    CNewDialogEx::OnDestroy();
}

// ---- Messages to the view ----

void CJointDialog::SendToOwner(WPARAM wParam, LPARAM lParam)
{
    // Sent, so the owner has dealt with the message when this returns. PostToOwner below merely
    // queues it.
    if (m_hOwnerView)
        ::SendMessage(m_hOwnerView, Message(kJoinerCmdName), wParam, lParam);
}

void CJointDialog::PostToOwner(WPARAM wParam, LPARAM lParam)
{
    if (m_hOwnerView)
        ::PostMessage(m_hOwnerView, Message(kJoinerCmdName), wParam, lParam);
}

// Brings the menu items, the tool buttons and the owner into line with the row count, the
// selection and the idle flag. It has to follow every change of these.
void CJointDialog::UpdateMenuState()
{
    const int n = GetRowCount();
    const int s = m_List.GetSelectedRowCount();
    const int f = m_List.GetFirstSelectedRow();
    // An emptied list gives up its output name, or the next set of files would inherit it. This
    // comes before the name is read below, so Output Folder is greyed in the same pass.
    if (!m_Model.OutputFile().isEmpty() && n == 0)
        SetOutputFile(QString());
    const bool idle = m_bJointStopped != 0;
    const bool output = !m_Model.OutputFile().isEmpty();
    // With three rows, the last one selected and nothing running, n is 3, s is 1 and f is 2: Move
    // Up is on, Move Down is off because 2 < 2 fails, and Delete is on. While files are added or
    // joined, Start, Load, Add, Delete and Clear go off, but saving and moving do not depend on
    // the flag.
    const std::pair<UINT, bool> states[] = {
        {ID_JM_SAVE_AS, n >= 1},
        {ID_JM_SAVE, n >= 1},
        {ID_JM_START, n >= 1 && idle},
        {ID_JM_LOAD, idle},
        {ID_JM_ADD_FILES, idle},
        {ID_JM_SET_OUTPUT, true},
        {ID_JM_MOVE_UP, s == 1 && f > 0},
        {ID_JM_MOVE_DOWN, s == 1 && f < n - 1},
        {ID_JM_DELETE, s >= 1 && idle},
        {ID_JM_CLEAR, idle},
        {ID_JM_SELECT_ALL, true},
        {ID_JM_INPUT_FOLDER, s == 1},
        {ID_JM_OUTPUT_FOLDER, output},
    };
    for (const auto& [id, enabled] : states) {
        EnableCommand(id, enabled);
        // Several menu commands have no button, so the search may come back empty.
        if (QAction* tool = ToolCommand(id))
            tool->setEnabled(enabled);
    }
    // The lParam tells the two notices apart. With 1, the wParam says whether the list is empty
    // (1) or has rows (3); 2 is the plain request to refresh.
    SendToOwner(n == 0 ? 1 : 3, 1);
    SendToOwner(0, 2);
}

// ---- Commands ----

bool CJointDialog::RunCommand(UINT id)
{
    // The result says whether the id is known, not whether anything was done. Greyed items are not
    // tested here: OnCommand does that for the menu, and the methods that add or start test the
    // idle flag themselves.
    switch (id) {
    case ID_JM_ADD_FILES: OnAddFiles(this); return true;
    case ID_JM_ADD_FOLDER: AddFolder(this); return true;
    case ID_JM_SET_OUTPUT: AskOutputFileName(); return true;
    case ID_JM_SAVE: SaveJoinList(); return true;
    case ID_JM_SAVE_AS: SaveJoinListAs(); return true;
    case ID_JM_LOAD: BrowseAndLoadJoinList(this); return true;
    case ID_JM_START: OnStartJoining(); return true;
    case ID_JM_MOVE_UP:
        m_List.MoveUp();
        UpdateMenuState();
        ChangedByMenu();
        return true;
    case ID_JM_MOVE_DOWN:
        m_List.MoveDown();
        UpdateMenuState();
        ChangedByMenu();
        return true;
    case ID_JM_DELETE:
        m_List.DeleteSelected();
        CheckTrackParameters();
        ChangedByMenu();
        return true;
    case ID_JM_CLEAR:
        // With any other answer the status text and the saved list stay as they are.
        if (m_List.ClearList() == IDYES) {
            m_pStatus->SetText(QString());
            ChangedByMenu();
        }
        return true;
    case ID_JM_SELECT_ALL:
        for (int i = 0; i < GetRowCount(); ++i)
            m_List.SelectRow(i, false);
        UpdateMenuState();
        return true;
    case ID_JM_INPUT_FOLDER: ShowOutputFolder(true); return true;
    case ID_JM_OUTPUT_FOLDER: ShowOutputFolder(false); return true;
    default: return false;
    }
}

void CJointDialog::ChangedByMenu()
{
    SetModified(true);
    AutoSaveJoinList();
}

BOOL CJointDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // A command can arrive although its item is greyed. It is swallowed with TRUE, so the base
    // class does not act on it either. An id without a menu item passes this test.
    if (const QAction* item = MenuCommand(id); item && !item->isEnabled())
        return TRUE;
    if (RunCommand(id))
        return TRUE;
    return CNewDialogEx::OnCommand(wParam, lParam);
}

BOOL CJointDialog::PreTranslateMessage(MSG* pMsg)
{
    return CNewDialogEx::PreTranslateMessage(pMsg);
}

LRESULT CJointDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    static const UINT listCmd = Message(kAudioListCtrlCmdName);
    if (message == listCmd) {
        OnListCmd(wParam, static_cast<int>(lParam));
        return 0;
    }
    return CNewDialogEx::WindowProc(message, wParam, lParam);
}

// The notice's code comes in lParam and its argument in wParam. The argument's sense differs: 1
// means the source file for JLCC_EXPLORE but the output file for JLCC_OPEN_IN_MAIN.
void CJointDialog::OnListCmd(WPARAM wParam, int code)
{
    switch (code) {
    case JLCC_ADD_FILES: OnAddFiles(this); break;
    // Deleting refreshes and compares, but does not mark or save the list. For the menu's delete
    // command RunCommand does so itself after DeleteSelected.
    case JLCC_ROWS_DELETED:
        UpdateMenuState();
        CheckTrackParameters();
        break;
    case JLCC_START: OnStartJoining(); break;
    case JLCC_SELECTION: UpdateMenuState(); break;
    case JLCC_EDITED:
        UpdateMenuState();
        CheckTrackParameters();
        ChangedByMenu();
        break;
    case JLCC_SET_OUTPUT: AskOutputFileName(); break;
    case JLCC_EXPLORE: ShowOutputFolder(wParam == 1); break;
    case JLCC_SELECT_ALL: RunCommand(ID_JM_SELECT_ALL); break;
    case JLCC_OPEN_IN_MAIN: OpenRowInMain(wParam == 1); break;
    default: break;
    }
}

void CJointDialog::ShowOutputFolder(bool input)
{
    QString path;
    if (input) {
        // Without an analysis for the row the path stays empty, and nothing is shown.
        if (const CMediaTypeChecker* a = m_List.GetRowAnalysis(m_List.GetFirstSelectedRow()))
            path = a->GetFilePath();
    } else {
        path = m_Model.OutputFile();
    }
    if (!path.isEmpty() && m_pOwner)
        m_pOwner->ShowInFileManager(path);
}

void CJointDialog::OpenRowInMain(bool destination)
{
    QString path;
    if (destination) {
        path = m_Model.OutputFile();
        // The output name may be set long before the join has written the file, so it has to be
        // readable before it is opened.
        if (!CanOpenForReading(path))
            return;
    } else if (const CMediaTypeChecker* a = m_List.GetRowAnalysis(m_List.GetFirstSelectedRow())) {
        path = a->GetFilePath();
    }
    if (!path.isEmpty() && m_pOwner)
        m_pOwner->OpenInMainWindow(path);
}

// ---- The list ----

int CJointDialog::GetRowCount() const
{
    return m_Model.Count();
}

QString CJointDialog::GetStatusText() const
{
    return m_pStatus->GetText();
}

void CJointDialog::SetOutputFile(const QString& path)
{
    // The name is set through the list and read back from m_Model, the model that the list was
    // given in the constructor.
    m_List.SetOutputName(path);
}

// Compares the rows, shows the verdict in the status line and keeps it for OnStartJoining.
// Incompatible rows get a red text and block the join; differing parameters get a yellow one and
// lead to a question. Any other result clears the line, whatever text it held.
void CJointDialog::CheckTrackParameters()
{
    const JoinCompatibility status = m_List.CheckTrackParameters();
    switch (status) {
    case JOIN_INCOMPATIBLE:
        m_pStatus->SetText(Lang("spl_err_incompatible_parameters",
                                "Different formats or incompatible parameters (See 'Audio','Video'or'Type' columns)! "
                                "Couldn't be joined!"),
                           QColor(248, 101, 118));
        break;
    case JOIN_DIFFERENT_PARAMETERS:
        m_pStatus->SetText(Lang("spl_err_different_pl_parameters",
                                "Files have different parameters! Problems are possible while playing the output file."),
                           QColor(248, 237, 139));
        break;
    default: m_pStatus->SetText(QString()); break;
    }
    m_nCompatibility = status;
}

// ---- Adding files ----

void CJointDialog::OnAddFiles(QWidget* parent)
{
    if (!m_bJointStopped)
        return;
    QString filter = JoinAddFilesFilter();
    LocalizeFileFilter(filter);
    CDialogOpenSourceFile dialog(g_SettingsStore, QString(), filter, parent ? parent : this, true);
    // Dismissing the dialog ends the round of adding. The rows are compared and the list is saved
    // at this point, not after each batch of files.
    if (dialog.DoModal() != SHELL_IDOK) {
        OnAddDialogClosed();
        return;
    }
    QStringList paths = dialog.GetPathNames();
    // Reduces a doubled backslash after the drive letter, so C:\\Trip.mp4 becomes C:\Trip.mp4.
    for (QString& p : paths)
        p.replace(QStringLiteral(":\\\\"), QStringLiteral(":\\"));
    // The parent may be destroyed while the files are being analysed. The guarded pointer then
    // turns null and the next dialog opens over this window instead.
    QPointer<QWidget> guard(parent ? parent : this);
    // The dialog comes back once the files are in.
    RunAddFilesThread(paths, [this, guard] { OnAddFiles(guard ? guard.data() : this); });
}

void CJointDialog::OnAddDialogClosed()
{
    UpdateMenuState();
    CheckTrackParameters();
    SetModified(true);
    AutoSaveJoinList();
}

void CJointDialog::AddFolder(QWidget* parent)
{
    if (!m_bJointStopped)
        return;
    CBrowseFolderParams params(parent ? parent : this, m_strMediaFolder,
                               Lang("spl_wr_choose_media_folder", "Choose folder containing media"),
                               Lang("spl_err_invalid_folder", "Invalid folder specified!"),
                               Lang("spl_join_manager", "Join manager"));
    QString folder;
    if (BrowseForFolder(params, folder, true) != SHELL_IDOK || folder.isEmpty())
        return;
    m_strMediaFolder = folder;
    QStringList paths;
    const QDir dir(folder);
    // Takes the folder's own files and does not enter subfolders, unlike a dropped folder.
    // Extensions are not checked here, so an unsuitable file is found out by the analysis.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        paths << info.absoluteFilePath();
    RunAddFilesThread(paths, [this] {
        UpdateMenuState();
        CheckTrackParameters();
        AutoSaveJoinList();
    });
}

void CJointDialog::OnDropFiles(HDROP hDrop)
{
    if (!m_bJointStopped)
        return;
    QStringList paths;
    // The index 0xFFFFFFFF asks for the number of dropped entries instead of a name.
    const UINT count = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr);
    for (UINT i = 0; i < count; ++i) {
        QString name;
        DragQueryFile(hDrop, i, &name);
        if (QFileInfo(name).isDir()) {
            // A dropped folder is replaced by the files in it and in its subfolders: a folder with
            // three files dropped beside a single file gives four paths. A folder without files
            // stays in as a path of its own and still counts towards the number FinishAdding
            // expects.
            QDirIterator it(name, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            QStringList inside;
            while (it.hasNext())
                inside << it.next();
            if (!inside.isEmpty()) {
                paths << inside;
                continue;
            }
        }
        paths << name;
    }
    RunAddFilesThread(paths, [this] {
        UpdateMenuState();
        CheckTrackParameters();
        AutoSaveJoinList();
    });
}

// Creates the progress window on first need. Adding and joining share it, so the hide request is
// connected just once.
void CJointDialog::EnsureProgress()
{
    if (m_pProgress)
        return;
    m_pProgress = std::make_unique<CDialogProgress>(this, 6);
    connect(m_pProgress.get(), &CDialogProgress::hideRequested, this, [this] {
        // A hidden join or add goes on in the background; the join tool bar takes over.
        m_pProgress->hide();
        hide();
        if (m_pOwner)
            m_pOwner->OnProgressHidden();
    });
}

void CJointDialog::RunAddFilesThread(const QStringList& paths, std::function<void()> then)
{
    // Dialog, folder and drop all pass through this sorting, so the order of the rows does not
    // depend on the order in which the shell or the file system lists the files.
    AddPaths(SortJoinPaths(paths), std::move(then));
}

void CJointDialog::AddPaths(const QStringList& paths, std::function<void()> then)
{
    // With nothing to analyse the continuation runs at once, without touching the idle flag or the
    // cursor.
    if (paths.isEmpty()) {
        if (then)
            then();
        return;
    }
    // FinishAdding subtracts this count to learn how many of the files became rows.
    const int before = GetRowCount();
    // A single file is added without the progress window.
    const bool several = paths.size() > 1;
    CDialogProgress* progress = nullptr;
    if (several) {
        EnsureProgress();
        progress = m_pProgress.get();
        progress->SetInputCount(paths.size());
        progress->StartOperation(15);
        progress->ShowModeless();
        progress->SetTotalProgress(0);
        progress->show();
    }
    // Set before the worker starts, so that Start, Add, Load and Delete are already greyed when
    // the first row arrives.
    m_bAdding = true;
    m_bJointStopped = 0;
    UpdateMenuState();
    // Override cursors are stacked, so this call needs the matching restore in FinishAdding.
    // Leaving that out would keep the wait cursor for the whole program.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    // The worker analyses only; rows are added on this thread as they arrive.
    // Analysed with the filters a join will use.
    const QString profile = m_pOwner ? m_pOwner->GetEngineParameters().profile : QString();
    m_Adder.Start(
        this, paths, progress, [this, several](const JoinRowAnalysis& row) { m_List.AddRow(row, !several); },
        [this, expected = int(paths.size()), before, several, then] { FinishAdding(expected, before, several, then); },
        profile);
}

void CJointDialog::FinishAdding(int expected, int before, bool several, std::function<void()> then)
{
    QGuiApplication::restoreOverrideCursor();
    bool cancelled = false;
    if (several && m_pProgress) {
        cancelled = m_pProgress->IsCancelled();
        m_pProgress->FinishRun(0);
        m_pProgress->hide();
    }
    m_bAdding = false;
    // Must be set before the continuation runs: OnAddFiles returns at once while the flag is 0,
    // and the dialog would not come back.
    m_bJointStopped = 1;
    UpdateMenuState();
    m_List.update();
    emit filesAdded();
    // With 2 rows before, 5 files chosen and 6 rows now, 4 were added instead of 5 and the warning
    // appears. After a cancel the shortfall is expected, so it is not reported.
    if (GetRowCount() - before != expected && !(several && cancelled))
        ShowManagerBox(this, WarningCaption(),
                Lang("spl_wr_append_files",
                     "Some files couldn't be appended in the list.\r\n\r\nThey probably have unsupported formats!"));
    // Comes last, because the continuation may open the next file dialog and begin another round
    // of adding.
    if (then)
        then();
}

// ---- The run ----

void CJointDialog::OnStartJoining()
{
    if (!m_bJointStopped || GetRowCount() == 0)
        return;
    // The project and the list are saved ahead of the questions and the engine's work, so they are
    // kept even if the join does not come about.
    if (m_pOwner)
        m_pOwner->AutoBackupProject();
    AutoSaveJoinList();
    // The rows are compared again at every start, whatever name was set or loaded before.
    CheckTrackParameters();
    // This ends the attempt before any question about the output name is asked.
    if (m_nCompatibility == JOIN_INCOMPATIBLE) {
        ShowManagerBox(this, WarningCaption(),
                Lang("spl_err_different_formats",
                     "Some audio or video streams have different\r\n formats (See 'Audio' and 'Video' columns), or\r\n "
                     "incompatible parameters!\r\n\r\nThe joining will be cancelled!"));
        return;
    }
    // A name set before these rows were agreed to (a loaded list, rows added since) skips the
    // naming's question: it is asked here.
    if (m_nCompatibility == JOIN_DIFFERENT_PARAMETERS && !m_Model.OutputFile().isEmpty() &&
        m_AcceptedDifferentRows != m_List.GetSourcePaths() && !AskDifferentParameters())
        return;
    if (!m_Model.OutputFile().isEmpty() && CanOpenForReading(m_Model.OutputFile())) {
        const QString question = Lang("spl_wr_file_exists", "The following file already exists:\r\n\"") + m_Model.OutputFile() +
                                 Lang("spl_wr_overwrite_question", "\"\r\n\nWould you like to overwrite the file? ");
        // Yes keeps the name and goes on. No leads to the naming dialog, and the join continues
        // only if that is confirmed.
        if (!AskManagerYes(this, WarningCaption(), question) && AskOutputFileName() != SHELL_IDOK)
            return;
    }
    if (m_Model.OutputFile().isEmpty())
        AskOutputFileName();
    // A cancelled naming leaves the name empty, which ends the attempt here. StartJoining has
    // shown its own message for an empty task or a failed configuration.
    if (m_Model.OutputFile().isEmpty() || !StartJoining())
        return;
    // The runner is given the progress window when it starts, so the window must exist by now.
    EnsureProgress();
    const HRESULT hr = m_Runner.Start(m_pProgress.get());
    if (FAILED(hr)) {
        // The engine objects stay for the next attempt.
        ShowManagerBox(this, Caption(), engine::StartTrimErrorText(hr));
        return;
    }
    // The window receives the run's control once the start has succeeded; EndRun releases it
    // again.
    m_pProgress->SetTrimmerObjControl(m_Runner.Run().Control());
    m_pProgress->StartOperation(6);
    m_pProgress->ShowModeless();
    // Cleared after a successful start, so that a failed one leaves the manager idle and ready for
    // another attempt.
    m_bJointStopped = 0;
    m_pProgress->show();
    UpdateMenuState();
}

// Builds the task from the rows and hands it to the runner with the settings and the output name,
// without starting anything. It returns false when the owner rejects the paths, the task is empty
// or the engine refuses the configuration.
bool CJointDialog::StartJoining()
{
    QVL_TimeLines doc = BuildTask();
    if (!doc.timelines.empty() && m_pOwner && !m_pOwner->ValidateTimelinePaths(doc.timelines.front()))
        return false;
    // The test for an empty vector has to stand first, since front() must not be called on one.
    if (doc.timelines.empty() || doc.timelines.front().groups.empty()) {
        ShowManagerBox(this, Caption(), Lang("spl_wr_no_media_files_found_for_join", "No media files found for join operation!"));
        return false;
    }
    const CJoinRun::Parameters parameters = m_pOwner ? m_pOwner->GetEngineParameters() : CJoinRun::Parameters();
    // The owner's engine parameters are copied and the join settings put into the copy. Without an
    // owner both have their default values.
    CJoinRun::Parameters withSettings = parameters;
    withSettings.settings = m_pOwner ? m_pOwner->GetJoinSettings() : JoinSettings();
    const HRESULT hr = m_Runner.Configure(doc, withSettings, m_Model.OutputFile());
    if (FAILED(hr)) {
        ShowManagerBox(this, Caption(), engine::StartTrimErrorText(hr));
        return false;
    }
    return true;
}

// Passes the request to the progress window and returns without waiting. EndRun later sees the
// cancel through IsCancelled. Without a running join nothing happens.
void CJointDialog::CancelJoin()
{
    if (m_pProgress && m_Runner.IsJoining())
        m_pProgress->CancelRun();
}

void CJointDialog::StopJoinAndWait()
{
    m_Runner.StopAndWait();
}

// Reports the engine's error through the owner and unlocks the commands. The progress window and
// the closing message are left to EndRun.
void CJointDialog::OnRunStopped()
{
    if (m_pOwner)
        m_pOwner->ReportEngineError();
    m_bJointStopped = 1;
    UpdateMenuState();
}

// Closes the progress window, brings the manager back, ends the run and then decides what the user
// is told.
void CJointDialog::EndRun(bool stopped)
{
    // A stopped run did not finish: no finished box, and the program is not closed for it.
    bool cancelled = stopped;
    // The name is fetched before Finish() ends the run, for use in the closing message.
    const QString output = m_Runner.TakeFinishedOutput();
    if (m_pProgress) {
        // A cancel in the progress window and a run stopped otherwise count alike; either is
        // enough.
        cancelled = m_pProgress->IsCancelled() || cancelled;
        m_pProgress->FinishRun(0);
        // The window lets go of the run's control before Finish() is called, so it no longer
        // refers to it afterwards.
        m_pProgress->ReleaseTrimmerObjControl();
        m_pProgress->hide();
    }
    if (!isEnabled())
        EnableWindow(TRUE);
    // The manager may have been hidden while the join went on in the background, so it is shown
    // again whatever the result.
    show();
    activateWindow();
    const HRESULT runError = m_Runner.Finish();
    m_bJointStopped = 1;
    UpdateMenuState();
    if (!cancelled) {
        // Errors reported during the run are kept by the owner, while runError is what Finish()
        // returned. Both must be S_OK for the success message; without an owner the two are the
        // same value.
        const HRESULT viewError = m_pOwner ? m_pOwner->GetLastEngineError() : runError;
        if (viewError == S_OK && runError == S_OK)
            OnProcessingFinished(output);
        // Called after a failed run as well, but not after a cancelled one.
        if (m_pOwner)
            m_pOwner->OnFinishOperation();
    }
    emit joinFinished();
}

void CJointDialog::OnProcessingFinished(const QString& output)
{
    if (output.isEmpty())
        return;
    // Without a progress window there is no measured time, and the message shows zero seconds.
    const quint32 elapsed = m_pProgress ? m_pProgress->GetElapsed() : 0;
    const QString text = Lang("spl_joining_process_has_been_finished", "Joining process has been finished.") +
                         u'\n' + Lang("spl_total_proc_time", "Total processing time") + QStringLiteral(": ") +
                         CDialogProgress::FormatSeconds(elapsed) + QStringLiteral("\n\n") +
                         Lang("spl_wr_browse_output_question", "Would you like to browse the output file?");
    if (AskManagerYes(this, Caption(), text) && m_pOwner)
        m_pOwner->ShowInFileManager(output);
}
