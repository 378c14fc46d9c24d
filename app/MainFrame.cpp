#include "MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <map>

#include "app/AppServices.h"
#include "app/InfoWindow.h"
#include "app/RecentFileList.h"
#include "app/VantorelApp.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/XmlSettingsStore.h"
#include "platform/win/Menu.h"

namespace {

void Item(QMenu* menu, UINT id, const char* caption)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    SetActionCommandId(action, id);
}

std::unique_ptr<CNewMenu> BuildMainMenu()
{
    auto menu = std::make_unique<CNewMenu>();
    {
        QMenu* top = menu->addMenu(QStringLiteral("&File"));
        Item(top, 33122, "Add Media File...");
        Item(top, 33034, "Load Project...");
        Item(top, 33208, "Save Project");
        Item(top, 33041, "Save Project As...");
        top->addSeparator();
        Item(top, 32772, "Save File As...");
        Item(top, 33207, "Save Selected Fragment As...");
        Item(top, 33086, "Save All Fragments As...");
        top->addSeparator();
        Item(top, 32845, "Load Batch List...");
        Item(top, 33209, "Save Batch List");
        Item(top, 32846, "Save Batch List As...");
        top->addSeparator();
        Item(top, 33081, "Load Join List...");
        Item(top, 33214, "Save Join List");
        Item(top, 33082, "Save Join List As...");
        top->addSeparator();
        {
            QMenu* recent = top->addMenu(QStringLiteral("Recent Files"));
            recent->setObjectName(QStringLiteral("RecentFiles"));
            Item(recent, ID_FILE_MRU_FILE1, "Recent File");
            recent->addSeparator();
            Item(recent, ID_CLEAR_RECENT_HISTORY, "Clear History");
        }
        top->addSeparator();
        Item(top, 57602, "Close");
        Item(top, 57665, "Exit");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&Edit"));
        Item(top, 57643, "Undo");
        Item(top, 57644, "Redo");
        Item(top, 33057, "History List");
        top->addSeparator();
        Item(top, 33234, "Add Begin Marker");
        Item(top, 33235, "Add End Marker");
        Item(top, 33018, "Delete Marker");
        Item(top, 32773, "Clear All Markers");
        top->addSeparator();
        Item(top, 32797, "Keep Fragment");
        Item(top, 33011, "Cut Out Fragment");
        Item(top, 33237, "Cut Out Previous Fragment");
        Item(top, 32799, "Invert Timeline Fragments");
        Item(top, 33166, "Set Audio Silence");
        top->addSeparator();
        Item(top, 33182, "Slicing...");
        Item(top, 32800, "Start Trimming");
        Item(top, 33227, "Stream Selection...");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&View"));
        {
            QMenu* sub = top->addMenu(QStringLiteral("Zoom"));
            Item(sub, 1019, "Zoom In");
            Item(sub, 1020, "Zoom Out");
            Item(sub, 32969, "Maximize Zoom");
            Item(sub, 32968, "Reset Zoom");
            Item(sub, 32955, "Move Scaled Area Left");
            Item(sub, 32954, "Move Scaled Area Right");
        }
        {
            QMenu* sub = top->addMenu(QStringLiteral("Time Format"));
            Item(sub, 33149, "Time");
            Item(sub, 33144, "Time and Frames");
        }
        top->addMenu(QStringLiteral("Languages"));
        {
            QMenu* sub = top->addMenu(QStringLiteral("Panels"));
            Item(sub, 33170, "Input/Output Information");
            Item(sub, 33171, "Navigation");
            Item(sub, 33172, "Sensors");
            Item(sub, 33087, "Join Manager Toolbar");
        }
        top->addMenu(QStringLiteral("Maps"))->setObjectName(QStringLiteral("Maps"));
        top->addSeparator();
        // Thumbnails are a view of the timeline, not a time format: beside the audio curve, so
        // the Time Format pop-up shows one tick.
        Item(top, 33146, "Frames Thumbnails");
        Item(top, 33164, "Show Audio Curve");
        Item(top, 32984, "Show Preview Filters...");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&Navigation"));
        Item(top, 32794, "Play");
        Item(top, 32795, "Pause");
        Item(top, 32793, "Stop");
        top->addSeparator();
        Item(top, 32948, "Next Frame");
        Item(top, 33046, "Previous Frame");
        Item(top, 33045, "Next Key Frame");
        Item(top, 33047, "Previous Key Frame");
        top->addSeparator();
        Item(top, 32832, "Jump 1/20 Forward");
        Item(top, 32833, "Jump 1/20 Backward");
        Item(top, 32950, "Jump 2 Minutes Forward");
        Item(top, 32951, "Jump 2 Minutes Backward");
        Item(top, 32973, "Jump to Start");
        Item(top, 32972, "Jump to End");
        top->addSeparator();
        Item(top, 32976, "Select Next Marker");
        Item(top, 32977, "Select Previous Marker");
        Item(top, 32981, "Select Slider Cursor");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&Control"));
        Item(top, 32844, "Add Task to Batch Queue");
        Item(top, 32841, "Show Batch Manager");
        Item(top, 32843, "Start Batch Processing");
        Item(top, 32874, "Update Task");
        top->addSeparator();
        Item(top, 33073, "Show Join Manager");
        top->addSeparator();
        Item(top, 32902, "Slider K-Frame Positioning");
        Item(top, 32903, "Markers K-Frame Positioning");
        Item(top, 32774, "Obey Sample Times");
        Item(top, 33108, "Frame Accuracy Smart Mode");
        Item(top, 32904, "Ignore Trimming Errors");
        Item(top, 33141, "Automatically Set Output File Name");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&Tools"));
        Item(top, 33042, "Preferences...");
        Item(top, 32909, "Keyboard Shortcuts...");
        Item(top, 32901, "Time Calculator...");
        top->addSeparator();
        Item(top, 33129, "Index MPEG Files in a Folder...");
        Item(top, 33105, "Index MPEG Files from a Playlist...");
        top->addSeparator();
        Item(top, 32919, "Input Folder");
        Item(top, 32920, "Output Folder");
        top->addSeparator();
        Item(top, 33117, "Enable Logs");
        Item(top, 33118, "Browse Logs");
        Item(top, 33119, "Clear Logs");
        Item(top, 33148, "Show Format Switch Warnings");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&Help"));
        // The support, forum, how-to and comparison links open nothing: they have no item.
        Item(top, 57666, "Help Topics");
        top->addSeparator();
        Item(top, 33125, "Check for Updates...");
        Item(top, 57664, "About...");
    }    return menu;
}

// Captions by command id; the English default is the caption the item has.
const std::map<UINT, const char*> kItemKeys = {
    {1019, "spl_move_zoom_in"},
    {1020, "spl_move_zoom_out"},
    {32772, "spl_save_file_as"},
    {32773, "spl_clear_all_markers"},
    {32774, "spl_obey_sample_times"},
    {32793, "spl_stop"},
    {32794, "spl_play"},
    {32795, "spl_pause"},
    {32797, "spl_keep_fragment"},
    {32799, "spl_invert_time_line_fragments"},
    {32800, "spl_start_trimming"},
    {32832, "spl_jump_to_1_20th_forward"},
    {32833, "spl_jump_to_1_20th_backward"},
    {32841, "spl_show_batch_manager"},
    {32843, "spl_start_batch_processing"},
    {32844, "spl_add_task_to_batch_queue"},
    {32845, "spl_load_batch_list"},
    {32846, "spl_save_batch_list_as"},
    {32874, "spl_update_task"},
    {32901, "spl_time_calculator"},
    {32902, "spl_slider_k_frame_positioning"},
    {32903, "spl_markers_k_frame_positioning"},
    {32904, "spl_ignore_trimming_errors"},
    {32909, "spl_keyboard_shortcuts"},
    {32919, "spl_input_folder"},
    {32920, "spl_output_folder"},
    {32948, "spl_next_frame"},
    {32950, "spl_jump_to_2_min_forward"},
    {32951, "spl_jump_to_2_min_backward"},
    {32954, "spl_move_scaled_area_right"},
    {32955, "spl_move_scaled_area_left"},
    {32968, "spl_reset_zoom"},
    {32969, "spl_maximize_zoom"},
    {32972, "spl_jump_to_movie_end"},
    {32973, "spl_jump_to_movie_start"},
    {32976, "spl_select_next_marker"},
    {32977, "spl_select_previous_marker"},
    {32981, "spl_select_slider_cursor"},
    {32984, "spl_show_preview_filters"},
    {33011, "spl_cut_out_fragment"},
    {33018, "spl_delete_marker"},
    {33034, "spl_load_project"},
    {33041, "spl_save_project_as"},
    {33042, "spl_preferences"},
    {33045, "spl_next_k_frame"},
    {33046, "spl_previous_frame"},
    {33047, "spl_previous_k_frame"},
    {33057, "spl_history_list"},
    {33073, "spl_show_join_manager"},
    {33081, "spl_load_join_list"},
    {33082, "spl_save_join_list_as"},
    {33086, "spl_save_all_fragments_as"},
    {33087, "spl_join_manager_toolbar"},
    {33105, "spl_index_mpeg_files_from_playlist"},
    {33108, "spl_frame_accuracy_smart_mode"},
    {33117, "spl_enable_logs"},
    {33118, "spl_browse_logs"},
    {33119, "spl_clear_logs"},
    {33122, "spl_add_media_file"},
    {33125, "spl_check_for_updates"},
    {33129, "spl_index_mpeg_files_in_a_folder"},
    {33141, "spl_automatically_set_output_file_name"},
    {33144, "spl_time_and_frames"},
    {33146, "spl_show_frames"},
    {33148, "spl_show_format_switch_warnings"},
    {33149, "spl_time_mode"},
    {33164, "spl_show_audiocurve"},
    {33166, "spl_act_set_audio_silence"},
    {33170, "spl_panel_input_output_information"},
    {33171, "spl_panel_navigation"},
    {33172, "spl_panel_navigation_sensors"},
    {33174, "spl_google_maps"},
    {33175, "spl_yandex_maps"},
    {33182, "spl_slicing"},
    {33193, "spl_slicing"},
    {33207, "spl_save_selected_fragment_as"},
    {33208, "spl_save_project"},
    {33209, "spl_save_batch_list"},
    {33214, "spl_save_join_list"},
    {33227, "spl_streamselection"},
    {33234, "spl_act_add_marker_begin"},
    {33235, "spl_add_marker_end"},
    {33237, "spl_cut_out_prev_fragment"},
    {57602, "spl_close"},
    {57643, "spl_undo"},
    {57644, "spl_redo"},
    {57665, "spl_exit"},
    {57666, "spl_help_topics"},};

constexpr const char* kTopKeys[] = {"spl_file", "spl_edit", "spl_view", "spl_navigation", "spl_control", "spl_tools", "spl_help"};
// The View menu's pop-ups by position; position 2 is the Languages pop-up.
constexpr std::pair<int, const char*> kViewKeys[] = {{0, "spl_zoom"}, {1, "spl_time_format"}, {3, "spl_panels"}, {4, "spl_maps"}};
constexpr int kViewMenu = 2;
constexpr int kHelpMenu = 6;
constexpr int kLanguagesPosition = 2;

QString Lang(const char* key, const QString& fallback)
{
    return theApp.GetString(QString::fromLatin1(key), fallback);
}

QAction* ActionAt(QMenu* menu, int position)
{
    const QList<QAction*> actions = menu ? menu->actions() : QList<QAction*>();
    return position >= 0 && position < actions.size() ? actions.at(position) : nullptr;
}

bool IsBusyBlockedEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick
        || type == QEvent::KeyPress || type == QEvent::KeyRelease;
}

} // namespace

void RegisterMainMenuResource()
{
    RegisterMenuResource(IDR_MAINFRAME, BuildMainMenu);
}

CMainFrame::CMainFrame()
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
}

CMainFrame::~CMainFrame()
{
    SetBusy(FALSE);
    ClearPendingFiles();
}

BOOL CMainFrame::CreateFrame(const QStringList& arguments)
{
    g_Logger.Write("\t\tOnCreate\r\n");
    RegisterMainMenuResource();
    if (!Create(QString::fromUtf16(kProductFullName), QRect(0, 0, 925, 572), nullptr, IDR_MAINFRAME))
        return FALSE;
    ShowMenuBar(TRUE);
    g_Logger.Write("\t\t  BCCreate Succeeded\r\n");
    LocalizeMenus();
    RebuildSystemMenu();
    BuildMapsMenu();
    setMinimumSize(GetMinTrackSize());
    // Centred on the desktop at its size (raised to the minimum the view needs).
    resize(std::max(925, minimumWidth()), std::max(572, minimumHeight()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.left() + (desk.width() - width()) / 2, desk.top() + (desk.height() - height()) / 2);
    }
    if (QMenu* recent = GetRecentFilesMenu())
        connect(recent, &QMenu::aboutToShow, this, [recent] { theApp.UpdateRecentFileMenu(recent); });
    for (qsizetype i = 1; i < arguments.size(); ++i)
        AddPendingFile(arguments.at(i));
    g_Logger.Write("\t\t~OnCreate\r\n");
    return TRUE;
}

void CMainFrame::SetView(CShellView* view)
{
    if (m_pView == view)
        return;
    delete m_pView.data();
    m_pView = view;
    if (view) {
        view->setParent(this);
        layout()->addWidget(view);
        setMinimumSize(GetMinTrackSize());
    }
}

QString CMainFrame::GetPendingFile(int index) const
{
    if (index < 0 || index >= GetPendingFileCount())
        return {};
    return m_PendingFiles.at(index);
}

void CMainFrame::QueueFiles(const QStringList& files)
{
    ClearPendingFiles();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // Paths are kept whole, however long.
    for (const QString& file : files)
        AddPendingFile(file);
    if (m_hTargetWnd)
        ::PostMessage(m_hTargetWnd, WM_APPFRAME_FILES_PENDING, 0, 0);
}

void CMainFrame::SetBusy(BOOL busy)
{
    if (static_cast<bool>(busy) == static_cast<bool>(m_bBusy))
        return;
    m_bBusy = busy;
    if (busy)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e)
{
    if (m_bBusy && IsBusyBlockedEvent(e->type())) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == this || isAncestorOf(widget)))
            return true;
    }
    return CNewFrameExWnd::eventFilter(watched, e);
}

BOOL CMainFrame::SetInfoEntry(int index, const QString& text1, const QString& text2, const QString& text3)
{
    if (index < 0 || index >= kInfoEntryCount)
        return FALSE;
    m_InfoEntries[static_cast<size_t>(index)] = {text1, text2, text3};
    m_nLastInfoEntry = std::max(m_nLastInfoEntry, index);
    if (QAction* info = FindMenuCommand(GetMenu(), ID_SHOW_INFO))
        info->setEnabled(true);
    return TRUE;
}

void CMainFrame::ShowMenuBar(BOOL show)
{
    SetMenuBarOn(show);
    // The menus carry no icons: the strip's images are placeholders.
    if (show && GetMenu()) {
        if (NewFrameExMenuBar* bar = GetMenuBar())
            bar->RefreshMenu(bar->GetBarHeight());
    }
}

void CMainFrame::LocalizeMenus()
{
    QMenu* menu = GetMenu();
    if (!menu)
        return;
    const QList<QAction*> top = menu->actions();
    for (int p = 0; p < top.size(); ++p) {
        QAction* entry = top.at(p);
        if (entry->menu())
            LocalizeMenuItems(entry->menu());
        if (p == kViewMenu && entry->menu()) {
            for (const auto& [position, key] : kViewKeys) {
                QAction* sub = ActionAt(entry->menu(), position);
                if (!sub)
                    continue;
                if (sub->menu())
                    LocalizeMenuItems(sub->menu());
                sub->setText(Lang(key, sub->text()));
            }
        }
        if (p < static_cast<int>(std::size(kTopKeys)))
            entry->setText(Lang(kTopKeys[p], entry->text()));
    }
    if (NewFrameExMenuBar* bar = GetMenuBar())
        bar->RefreshMenu(bar->GetBarHeight());
}

void CMainFrame::LocalizeMenuItems(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (action->menu() || action->isSeparator())
            continue;
        const auto it = kItemKeys.find(GetActionCommandId(action));
        if (it != kItemKeys.end())
            action->setText(Lang(it->second, action->text()));
    }
}

void CMainFrame::RebuildSystemMenu()
{
    // The window manager's menu is out of the program's reach: the Languages pop-up lives at
    // its place in the View menu only.
    QAction* view = ActionAt(GetMenu(), kViewMenu);
    QAction* holder = view && view->menu() ? ActionAt(view->menu(), kLanguagesPosition) : nullptr;
    if (!holder || !holder->menu())
        return;
    m_LanguagesMenu = holder->menu();
    m_LanguagesMenu->clear();
    const std::vector<CLanguageListEntry> languages = theApp.GetLanguages();
    const QString current = QFileInfo(ResolveLanguageFilePath(theApp.GetLanguageFilePath())).absoluteFilePath();
    const size_t count = std::min<size_t>(languages.size(), ID_LANGUAGE_LAST - ID_LANGUAGE_FIRST + 1);
    for (size_t k = 0; k < count; ++k) {
        QAction* item = m_LanguagesMenu->addAction(languages[k].m_strName);
        SetActionCommandId(item, ID_LANGUAGE_FIRST + static_cast<UINT>(k));
        item->setCheckable(true);
        item->setChecked(QFileInfo(languages[k].m_strPath).absoluteFilePath() == current);
    }
    holder->setText(Lang("spl_languages", QStringLiteral("Languages")));
    holder->setVisible(!languages.empty());

    // The Info item closes the Help menu, after a separator, unless switched off.
    QAction* help = ActionAt(GetMenu(), kHelpMenu);
    if (!help || !help->menu())
        return;
    QAction* info = FindMenuCommand(help->menu(), ID_SHOW_INFO);
    if (!info) {
        help->menu()->addSeparator();
        info = help->menu()->addAction(QString());
        SetActionCommandId(info, ID_SHOW_INFO);
    }
    DWORD show = 1;
    g_SettingsStore.GetDWORD(UserSettingPath("View", "ShowInfoItemSystemMenu"), &show);
    info->setText(Lang("spl_info", QStringLiteral("Info...")));
    info->setVisible(show != 0);
    // Nothing to list yet: greyed rather than an empty box.
    info->setEnabled(m_nLastInfoEntry >= 0);
}

void CMainFrame::ShowInfoWindow()
{
    if (m_nLastInfoEntry < 0)
        return;
    CInfoWindow window;
    for (int i = 0; i <= m_nLastInfoEntry; ++i) {
        const auto& texts = m_InfoEntries[static_cast<size_t>(i)];
        window.AddEntry(i, texts[0], texts[1], texts[2]);
    }
    window.DoModal();
}

void CMainFrame::RelocaliseMenus()
{
    if (!theApp.GetLangTable())
        return;
    LocalizeMenus();
    RebuildSystemMenu();
    BuildMapsMenu();
    if (QMenu* recent = GetRecentFilesMenu())
        theApp.UpdateRecentFileMenu(recent);
    update();
    theApp.SetMainWindowTitle(QString());
}

void CMainFrame::BuildMapsMenu()
{
    QAction* view = ActionAt(GetMenu(), kViewMenu);
    QAction* holder = view && view->menu() ? ActionAt(view->menu(), 4) : nullptr;
    if (!holder || !holder->menu())
        return;
    m_MapsMenu = holder->menu();
    m_MapsMenu->clear();
    if (MapPageExists(QStringLiteral("yandexmap.html")))
        SetActionCommandId(m_MapsMenu->addAction(Lang("spl_yandex_maps", QStringLiteral("Yandex"))), ID_MAP_YANDEX);
    if (MapPageExists(QStringLiteral("googlemap.html")))
        SetActionCommandId(m_MapsMenu->addAction(Lang("spl_google_maps", QStringLiteral("Google"))), ID_MAP_GOOGLE);
    holder->setEnabled(!m_MapsMenu->isEmpty());
}

BOOL CMainFrame::MapPageExists(const QString& fileName) const
{
    const QFileInfo page(AppProgramFolder() + QLatin1Char('/') + fileName);
    return page.isFile() && page.isReadable();
}

QMenu* CMainFrame::GetRecentFilesMenu() const
{
    QMenu* menu = GetMenu();
    return menu ? menu->findChild<QMenu*>(QStringLiteral("RecentFiles")) : nullptr;
}

QSize CMainFrame::GetMinTrackSize() const
{
    // The bar is the frame's non-client part: the client area starts below it.
    const int bar = contentsMargins().top();
    // The view knows the width its rows need; the frame adds its own borders.
    const QMargins margins = contentsMargins();
    const int width = margins.left() + margins.right() + (m_pView ? m_pView->GetMinClientWidth() : 1012);
    return {width, bar + (m_pView ? m_pView->GetMinClientHeight() : 630)};
}

BOOL CMainFrame::AskToStopJoining()
{
    if (!m_pView || !m_pView->IsJoinManagerBusy()) {
        if (m_pView)
            m_pView->ClearJoinOutputPath();
        return TRUE;
    }
    CDlgYesNo box(this);
    box.m_strCaption = QString::fromUtf16(kProductFullName);
    box.m_strMessageText = Lang("spl_wr_joining_task_is_in_progress",
        QStringLiteral("The joining task is in progress.\r\n Would you like to terminate joining process and exit program?"));
    if (box.DoModal() != IDYES) {
        if (!m_pView->IsJoinManagerVisible() && m_hTargetWnd)
            ::PostMessage(m_hTargetWnd, WM_COMMAND, MAKEWPARAM(ID_SHOW_JOIN_MANAGER, 0), 0);
        return FALSE;
    }
    m_pView->ClearJoinOutputPath();
    return TRUE;
}

void CMainFrame::OnClose()
{
    if (m_pView && m_pView->HasWindow() && !m_pView->PrepareToClose())
        return;
    CloseWithoutQuestions();
}

void CMainFrame::CloseWithoutQuestions()
{
    m_bCloseApproved = true;
    // Inside the close event the window closes when the event is accepted.
    if (!m_bInCloseEvent)
        close();
}

BOOL CMainFrame::QueryEndSession()
{
    if (!AskToStopJoining())
        return FALSE;
    return !m_pView || !m_pView->HasWindow() || m_pView->PrepareToClose();
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // The window manager's close button: the close request of the program.
    if (!m_bCloseApproved) {
        m_bInCloseEvent = true;
        SendMessage(WM_CLOSE);
        m_bInCloseEvent = false;
    }
    if (!m_bCloseApproved) {
        e->ignore();
        return;
    }
    DestroyWindow();
    e->accept();
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_HELP:
        if (m_hTargetWnd)
            ::SendMessage(m_hTargetWnd, message, wParam, lParam);
        break;
    case WM_CLOSE:
        if (AskToStopJoining())
            OnClose();
        return 0;
    default:
        break;
    }
    return CNewFrameExWnd::WindowProc(message, wParam, lParam);
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg)
{
    if (m_bBusy && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP))
        return TRUE;
    return CNewFrameExWnd::PreTranslateMessage(pMsg);
}

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id >= ID_LANGUAGE_FIRST && id <= ID_LANGUAGE_LAST) {
        const std::vector<CLanguageListEntry> languages = theApp.GetLanguages();
        const size_t index = id - ID_LANGUAGE_FIRST;
        // The menu offers existing entries only; a stale or forged command is dropped.
        if (index < languages.size())
            theApp.SetLanguage(languages[index].m_strPath);
        return TRUE;
    }
    if (id == ID_SHOW_INFO) {
        ShowInfoWindow();
        return TRUE;
    }
    if (m_hTargetWnd)
        ::PostMessage(m_hTargetWnd, WM_APPFRAME_COMMAND, wParam, lParam);
    if (id == ID_APP_EXIT) {
        SendMessage(WM_CLOSE);
        return TRUE;
    }
    if (theApp.OnCommand(id))
        return TRUE;
    return CNewFrameExWnd::OnCommand(wParam, lParam);
}

void CMainFrame::OnDropFiles(HDROP hDrop)
{
    QStringList files;
    const UINT count = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr);
    for (UINT i = 0; i < count; ++i) {
        QString file;
        DragQueryFile(hDrop, i, &file);
        files.append(file);
    }
    QueueFiles(files);
}

void CMainFrame::OnLButtonDown(UINT flags, QPoint point)
{
    // An uncovered part of the client area drags the window like its caption.
    if (m_bClientDrag && windowHandle())
        windowHandle()->startSystemMove();
    CNewFrameExWnd::OnLButtonDown(flags, point);
}

void CMainFrame::moveEvent(QMoveEvent* e)
{
    CNewFrameExWnd::moveEvent(e);
    if (!m_pView || m_pView->IsTwoCameraLayout() || !m_pView->HasWindow())
        return;
    // Qt may report one move twice (the request and the window system's answer).
    const QPoint client = mapToGlobal(QPoint(0, 0));
    if (client == m_ptLastMoved)
        return;
    m_ptLastMoved = client;
    m_pView->MoveExtraCameraWindow();
    if (m_hTargetWnd) {
        ::PostMessage(m_hTargetWnd, WM_APPFRAME_MOVED, 0,
            MAKELPARAM(static_cast<uint32_t>(client.x()) & 0xFFFF, static_cast<uint32_t>(client.y()) & 0xFFFF));
    }
}

void CMainFrame::changeEvent(QEvent* e)
{
    CNewFrameExWnd::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || !m_pView)
        return;
    if (isMaximized())
        m_pView->OnFrameMaximized();
    else if (!isMinimized())
        m_pView->OnFrameRestored();
    if (m_pView->HasWindow() && !m_pView->IsTwoCameraLayout())
        m_pView->MoveExtraCameraWindow();
}
