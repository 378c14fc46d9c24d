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
#include "app/FrameCommands.h"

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
        Item(top, ID_OPEN_MEDIA_FILE, "Add Media File...");
        Item(top, ID_LOAD_PROJECT, "Load Project...");
        Item(top, ID_SAVE_PROJECT, "Save Project");
        Item(top, ID_SAVE_PROJECT_AS, "Save Project As...");
        top->addSeparator();
        Item(top, ID_SAVE_MEDIA_FILE_AS, "Save File As...");
        Item(top, ID_SAVE_SELECTED_FRAGMENT_AS, "Save Selected Fragment As...");
        Item(top, ID_SAVE_ALL_FRAGMENTS_AS, "Save All Fragments As...");
        top->addSeparator();
        Item(top, ID_LOAD_TASK_LIST, "Load Batch List...");
        Item(top, ID_SAVE_TASK_LIST, "Save Batch List");
        Item(top, ID_SAVE_TASK_LIST_AS, "Save Batch List As...");
        top->addSeparator();
        Item(top, ID_LOAD_JOIN_LIST, "Load Join List...");
        Item(top, ID_SAVE_JOIN_LIST, "Save Join List");
        Item(top, ID_SAVE_JOIN_LIST_AS, "Save Join List As...");
        top->addSeparator();
        {
            QMenu* recent = top->addMenu(QStringLiteral("Recent Files"));
            recent->setObjectName(QStringLiteral("RecentFiles"));
            Item(recent, ID_FILE_MRU_FILE1, "Recent File");
            recent->addSeparator();
            Item(recent, ID_CLEAR_RECENT_HISTORY, "Clear History");
        }
        top->addSeparator();
        Item(top, ID_FILE_CLOSE_MEDIA, "Close");
        Item(top, ID_APP_EXIT, "Exit");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&Edit"));
        Item(top, ID_EDIT_UNDO, "Undo");
        Item(top, ID_EDIT_REDO, "Redo");
        Item(top, ID_HISTORY_LIST, "History List");
        top->addSeparator();
        Item(top, ID_ADD_BEGIN_MARKER, "Add Begin Marker");
        Item(top, ID_ADD_END_MARKER, "Add End Marker");
        Item(top, ID_REMOVE_MARKERS, "Delete Marker");
        Item(top, ID_CLEAR_ALL_MARKERS, "Clear All Markers");
        top->addSeparator();
        Item(top, ID_KEEP_SELECTED_FRAGMENT, "Keep Fragment");
        Item(top, ID_CUT_OUT_SELECTED_FRAGMENT, "Cut Out Fragment");
        Item(top, ID_CUT_OUT_PREVIOUS_FRAGMENT, "Cut Out Previous Fragment");
        Item(top, ID_INVERT_FRAGMENTS, "Invert Timeline Fragments");
        Item(top, ID_SET_AUDIO_SILENCE, "Set Audio Silence");
        top->addSeparator();
        Item(top, ID_SLICING, "Slicing...");
        Item(top, ID_START_TRIMMING, "Start Trimming");
        Item(top, ID_STREAM_SELECTION, "Stream Selection...");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&View"));
        {
            QMenu* sub = top->addMenu(QStringLiteral("Zoom"));
            Item(sub, ID_ZOOM_IN, "Zoom In");
            Item(sub, ID_ZOOM_OUT, "Zoom Out");
            Item(sub, ID_MAXIMIZE_ZOOM, "Maximize Zoom");
            Item(sub, ID_RESET_ZOOM, "Reset Zoom");
            Item(sub, ID_MOVE_ZOOM_AREA_LEFT, "Move Scaled Area Left");
            Item(sub, ID_MOVE_ZOOM_AREA_RIGHT, "Move Scaled Area Right");
        }
        {
            QMenu* sub = top->addMenu(QStringLiteral("Time Format"));
            Item(sub, ID_TIME_MODE, "Time");
            Item(sub, ID_TIME_AND_FRAMES, "Time and Frames");
        }
        top->addMenu(QStringLiteral("Languages"));
        {
            QMenu* sub = top->addMenu(QStringLiteral("Panels"));
            Item(sub, ID_TOGGLE_INFO_PANEL, "Input/Output Information");
            Item(sub, ID_TOGGLE_MAP_PANEL, "Navigation");
            Item(sub, ID_TOGGLE_SENSORS_PANEL, "Sensors");
            Item(sub, ID_JOIN_MANAGER_TOOLBAR, "Join Manager Toolbar");
        }
        top->addMenu(QStringLiteral("Maps"))->setObjectName(QStringLiteral("Maps"));
        top->addSeparator();
        // Thumbnails are a view of the timeline, not a time format: beside the audio curve, so
        // the Time Format pop-up shows one tick.
        Item(top, ID_SHOW_FRAME_THUMBNAILS, "Frames Thumbnails");
        Item(top, ID_SHOW_AUDIO_CURVE, "Show Audio Curve");
        Item(top, ID_SHOW_PREVIEW_FILTERS, "Show Preview Filters...");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&Navigation"));
        Item(top, ID_PLAY, "Play");
        Item(top, ID_PAUSE, "Pause");
        Item(top, ID_STOP, "Stop");
        top->addSeparator();
        Item(top, ID_NEXT_FRAME, "Next Frame");
        Item(top, ID_PREV_FRAME, "Previous Frame");
        Item(top, ID_NEXT_KFRAME, "Next Key Frame");
        Item(top, ID_PREV_KFRAME, "Previous Key Frame");
        top->addSeparator();
        Item(top, ID_JUMP_TWENTIETH_FORWARD, "Jump 1/20 Forward");
        Item(top, ID_JUMP_TWENTIETH_BACKWARD, "Jump 1/20 Backward");
        Item(top, ID_JUMP_2MIN_FORWARD, "Jump 2 Minutes Forward");
        Item(top, ID_JUMP_2MIN_BACKWARD, "Jump 2 Minutes Backward");
        Item(top, ID_JUMP_TO_START, "Jump to Start");
        Item(top, ID_JUMP_TO_END, "Jump to End");
        top->addSeparator();
        Item(top, ID_SELECT_NEXT_MARKER, "Select Next Marker");
        Item(top, ID_SELECT_PREV_MARKER, "Select Previous Marker");
        Item(top, ID_SELECT_SLIDER_CURSOR, "Select Slider Cursor");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&Control"));
        Item(top, ID_ADD_EDIT_AS_BATCH_TASK, "Add Task to Batch Queue");
        Item(top, ID_SHOW_BATCH_MANAGER, "Show Batch Manager");
        Item(top, ID_START_BATCH_PROCESSING, "Start Batch Processing");
        Item(top, ID_UPDATE_BATCH_TASK, "Update Task");
        top->addSeparator();
        Item(top, ID_SHOW_JOIN_MANAGER, "Show Join Manager");
        top->addSeparator();
        Item(top, ID_SLIDER_KFRAME_POSITIONING, "Slider K-Frame Positioning");
        Item(top, ID_MARKERS_KFRAME_POSITIONING, "Markers K-Frame Positioning");
        Item(top, ID_OBEY_SAMPLE_TIMES, "Obey Sample Times");
        Item(top, ID_FRAME_ACCURACY, "Frame Accuracy Smart Mode");
        Item(top, ID_IGNORE_TRIMMING_ERRORS, "Ignore Trimming Errors");
        Item(top, ID_AUTO_OUTPUT_NAMING, "Automatically Set Output File Name");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&Tools"));
        Item(top, ID_PREFERENCES, "Preferences...");
        Item(top, ID_KEYBOARD_SHORTCUTS, "Keyboard Shortcuts...");
        Item(top, ID_TIME_CALCULATOR, "Time Calculator...");
        top->addSeparator();
        Item(top, ID_INDEX_MPEG_FOLDER, "Index MPEG Files in a Folder...");
        Item(top, ID_INDEX_LIBRARY_MPEG2, "Index MPEG Files from a Playlist...");
        Item(top, ID_REPAIR_WINDOWS_MEDIA, "Repair Windows Media File...");
        top->addSeparator();
        Item(top, ID_BROWSE_INPUT_FOLDER, "Input Folder");
        Item(top, ID_BROWSE_OUTPUT_FOLDER, "Output Folder");
        top->addSeparator();
        Item(top, ID_ENABLE_LOGS, "Enable Logs");
        Item(top, ID_BROWSE_LOGS, "Browse Logs");
        Item(top, ID_CLEAR_LOGS, "Clear Logs");
        Item(top, ID_SHOW_FORMAT_SWITCH_WARNINGS, "Show Format Switch Warnings");
    }
    {
        QMenu* top = menu->addMenu(QStringLiteral("&Help"));
        // The support, forum, how-to and comparison links open nothing: they have no item.
        Item(top, ID_HELP_TOPICS, "Help Topics");
        top->addSeparator();
        Item(top, ID_CHECK_FOR_UPDATES, "Check for Updates...");
        Item(top, ID_APP_ABOUT, "About...");
    }    return menu;
}

// Captions by command id; the English default is the caption the item has.
const std::map<UINT, const char*> kItemKeys = {
    {ID_ZOOM_IN, "spl_move_zoom_in"},
    {ID_ZOOM_OUT, "spl_move_zoom_out"},
    {ID_SAVE_MEDIA_FILE_AS, "spl_save_file_as"},
    {ID_CLEAR_ALL_MARKERS, "spl_clear_all_markers"},
    {ID_OBEY_SAMPLE_TIMES, "spl_obey_sample_times"},
    {ID_STOP, "spl_stop"},
    {ID_PLAY, "spl_play"},
    {ID_PAUSE, "spl_pause"},
    {ID_KEEP_SELECTED_FRAGMENT, "spl_keep_fragment"},
    {ID_INVERT_FRAGMENTS, "spl_invert_time_line_fragments"},
    {ID_START_TRIMMING, "spl_start_trimming"},
    {ID_JUMP_TWENTIETH_FORWARD, "spl_jump_to_1_20th_forward"},
    {ID_JUMP_TWENTIETH_BACKWARD, "spl_jump_to_1_20th_backward"},
    {ID_SHOW_BATCH_MANAGER, "spl_show_batch_manager"},
    {ID_START_BATCH_PROCESSING, "spl_start_batch_processing"},
    {ID_ADD_EDIT_AS_BATCH_TASK, "spl_add_task_to_batch_queue"},
    {ID_LOAD_TASK_LIST, "spl_load_batch_list"},
    {ID_SAVE_TASK_LIST_AS, "spl_save_batch_list_as"},
    {ID_UPDATE_BATCH_TASK, "spl_update_task"},
    {ID_TIME_CALCULATOR, "spl_time_calculator"},
    {ID_REPAIR_WINDOWS_MEDIA, "spl_repair_windows_media_file"},
    {ID_SLIDER_KFRAME_POSITIONING, "spl_slider_k_frame_positioning"},
    {ID_MARKERS_KFRAME_POSITIONING, "spl_markers_k_frame_positioning"},
    {ID_IGNORE_TRIMMING_ERRORS, "spl_ignore_trimming_errors"},
    {ID_KEYBOARD_SHORTCUTS, "spl_keyboard_shortcuts"},
    {ID_BROWSE_INPUT_FOLDER, "spl_input_folder"},
    {ID_BROWSE_OUTPUT_FOLDER, "spl_output_folder"},
    {ID_NEXT_FRAME, "spl_next_frame"},
    {ID_JUMP_2MIN_FORWARD, "spl_jump_to_2_min_forward"},
    {ID_JUMP_2MIN_BACKWARD, "spl_jump_to_2_min_backward"},
    {ID_MOVE_ZOOM_AREA_RIGHT, "spl_move_scaled_area_right"},
    {ID_MOVE_ZOOM_AREA_LEFT, "spl_move_scaled_area_left"},
    {ID_RESET_ZOOM, "spl_reset_zoom"},
    {ID_MAXIMIZE_ZOOM, "spl_maximize_zoom"},
    {ID_JUMP_TO_END, "spl_jump_to_movie_end"},
    {ID_JUMP_TO_START, "spl_jump_to_movie_start"},
    {ID_SELECT_NEXT_MARKER, "spl_select_next_marker"},
    {ID_SELECT_PREV_MARKER, "spl_select_previous_marker"},
    {ID_SELECT_SLIDER_CURSOR, "spl_select_slider_cursor"},
    {ID_SHOW_PREVIEW_FILTERS, "spl_show_preview_filters"},
    {ID_CUT_OUT_SELECTED_FRAGMENT, "spl_cut_out_fragment"},
    {ID_REMOVE_MARKERS, "spl_delete_marker"},
    {ID_LOAD_PROJECT, "spl_load_project"},
    {ID_SAVE_PROJECT_AS, "spl_save_project_as"},
    {ID_PREFERENCES, "spl_preferences"},
    {ID_NEXT_KFRAME, "spl_next_k_frame"},
    {ID_PREV_FRAME, "spl_previous_frame"},
    {ID_PREV_KFRAME, "spl_previous_k_frame"},
    {ID_HISTORY_LIST, "spl_history_list"},
    {ID_SHOW_JOIN_MANAGER, "spl_show_join_manager"},
    {ID_LOAD_JOIN_LIST, "spl_load_join_list"},
    {ID_SAVE_JOIN_LIST_AS, "spl_save_join_list_as"},
    {ID_SAVE_ALL_FRAGMENTS_AS, "spl_save_all_fragments_as"},
    {ID_JOIN_MANAGER_TOOLBAR, "spl_join_manager_toolbar"},
    {ID_INDEX_LIBRARY_MPEG2, "spl_index_mpeg_files_from_playlist"},
    {ID_FRAME_ACCURACY, "spl_frame_accuracy_smart_mode"},
    {ID_ENABLE_LOGS, "spl_enable_logs"},
    {ID_BROWSE_LOGS, "spl_browse_logs"},
    {ID_CLEAR_LOGS, "spl_clear_logs"},
    {ID_OPEN_MEDIA_FILE, "spl_add_media_file"},
    {ID_CHECK_FOR_UPDATES, "spl_check_for_updates"},
    {ID_INDEX_MPEG_FOLDER, "spl_index_mpeg_files_in_a_folder"},
    {ID_AUTO_OUTPUT_NAMING, "spl_automatically_set_output_file_name"},
    {ID_TIME_AND_FRAMES, "spl_time_and_frames"},
    {ID_SHOW_FRAME_THUMBNAILS, "spl_show_frames"},
    {ID_SHOW_FORMAT_SWITCH_WARNINGS, "spl_show_format_switch_warnings"},
    {ID_TIME_MODE, "spl_time_mode"},
    {ID_SHOW_AUDIO_CURVE, "spl_show_audiocurve"},
    {ID_SET_AUDIO_SILENCE, "spl_act_set_audio_silence"},
    {ID_TOGGLE_INFO_PANEL, "spl_panel_input_output_information"},
    {ID_TOGGLE_MAP_PANEL, "spl_panel_navigation"},
    {ID_TOGGLE_SENSORS_PANEL, "spl_panel_navigation_sensors"},
    {ID_MAP_GOOGLE, "spl_map_standard"},
    {ID_MAP_YANDEX, "spl_map_topographic"},
    {ID_SLICING, "spl_slicing"},
    {ID_SLICING_SAVE_MENU, "spl_slicing"},
    {ID_SAVE_SELECTED_FRAGMENT_AS, "spl_save_selected_fragment_as"},
    {ID_SAVE_PROJECT, "spl_save_project"},
    {ID_SAVE_TASK_LIST, "spl_save_batch_list"},
    {ID_SAVE_JOIN_LIST, "spl_save_join_list"},
    {ID_STREAM_SELECTION, "spl_streamselection"},
    {ID_ADD_BEGIN_MARKER, "spl_act_add_marker_begin"},
    {ID_ADD_END_MARKER, "spl_add_marker_end"},
    {ID_CUT_OUT_PREVIOUS_FRAGMENT, "spl_cut_out_prev_fragment"},
    {ID_FILE_CLOSE_MEDIA, "spl_close"},
    {ID_EDIT_UNDO, "spl_undo"},
    {ID_EDIT_REDO, "spl_redo"},
    {ID_APP_EXIT, "spl_exit"},
    {ID_HELP_TOPICS, "spl_help_topics"},};

constexpr const char* kTopKeys[] = {"spl_file", "spl_edit", "spl_view", "spl_navigation", "spl_control", "spl_tools", "spl_help"};
// The View menu's pop-ups by position; position 2 is the Languages pop-up.
constexpr std::pair<int, const char*> kViewKeys[] = {{0, "spl_zoom"}, {1, "spl_time_format"}, {3, "spl_panels"}, {4, "spl_maps"}};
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

CMainFrame::InfoReport CMainFrame::GetInfoReport() const
{
    InfoReport report;
    for (int i = 0; i <= m_nLastInfoEntry; ++i)
        report.components.push_back(m_InfoEntries[static_cast<size_t>(i)]);
    if (m_fnPreviewFilters)
        report.filters = m_fnPreviewFilters();
    return report;
}

void CMainFrame::ShowInfoWindow()
{
    if (m_nLastInfoEntry < 0)
        return;
    const InfoReport report = GetInfoReport();
    if (m_fnShowInfo) {
        m_fnShowInfo(report);
        return;
    }
    CInfoWindow window;
    int index = 0;
    for (const auto& texts : report.components)
        window.AddEntry(index++, texts[0], texts[1], texts[2]);
    const std::vector<std::array<QString, 3>>& filters = report.filters;
    if (!filters.empty()) {
        // A heading row without a number between the components and the preview's filters.
        window.AddEntry(-1, theApp.GetString(QStringLiteral("spl_filters_in_preview"), QStringLiteral("Filters in preview:")),
                        QString(), QString());
        for (const auto& texts : filters)
            window.AddEntry(index++, texts[0], texts[1], texts[2]);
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
    // The map is drawn by the program: its two kinds need no page file, and one can be chosen
    // before a track is shown. The view checks the kind chosen.
    SetActionCommandId(m_MapsMenu->addAction(Lang("spl_map_standard", QStringLiteral("Standard Map"))), ID_MAP_GOOGLE);
    SetActionCommandId(m_MapsMenu->addAction(Lang("spl_map_topographic", QStringLiteral("Topographic Map"))), ID_MAP_YANDEX);
    holder->setEnabled(true);
}

BOOL CMainFrame::MapPageExists(const QString& fileName) const
{
    const QFileInfo page(theApp.GetProgramFolder() + QLatin1Char('/') + fileName);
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
    if (!m_pView || !m_pView->HasWindow()) {
        CloseWithoutQuestions();
        return;
    }
    // The view may first have to see a run stop; the window goes when it is ready.
    m_pView->CloseWhenReady([this] { CloseWithoutQuestions(); });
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
    // With nothing focused (the timeline is disabled while the preview is built again) a key
    // reaches the window itself: the view's hot keys still answer it.
    const bool key = pMsg->message >= WM_KEYDOWN && pMsg->message <= WM_SYSCHAR;
    if (key && !QApplication::focusWidget() && m_pView && m_pView->HasWindow() && m_pView->PreTranslateMessage(pMsg))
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
