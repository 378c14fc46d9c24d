#include "MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <iterator>

#include "app/AppServices.h"
#include "app/InfoWindow.h"
#include "app/RecentFileList.h"
#include "app/VantorelApp.h"
#include "controls/BitmapPainter.h"
#include "resources/BitmapResources.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/XmlSettingsStore.h"
#include "platform/win/Menu.h"
#include "app/FrameCommands.h"

namespace {

QString Lang(const char* key, const QString& fallback)
{
    return theApp.GetString(QString::fromLatin1(key), fallback);
}

void AddItems(QMenu* menu, MenuSlot slot);

// The pop-ups of a menu that sit after the item of command `after` (0: at its start).
void AddPopups(QMenu* menu, MenuSlot parent, UINT after)
{
    for (const MenuPopup& p : MenuPopups()) {
        if (p.parent != parent || p.after != after)
            continue;
        if (p.separatorBefore)
            menu->addSeparator();
        QMenu* sub = menu->addMenu(QString::fromUtf8(p.text));
        sub->setObjectName(QString::fromLatin1(p.objectName));
        AddItems(sub, p.slot);
    }
}

// A pop-up's items in table order, its own pop-ups where they sit.
void AddItems(QMenu* menu, MenuSlot slot)
{
    AddPopups(menu, slot, 0);
    for (const CommandRow& row : CommandRows()) {
        if (row.menu != slot)
            continue;
        if (row.rules & CommandRule::SeparatorBefore)
            menu->addSeparator();
        SetActionCommandId(menu->addAction(QString::fromUtf8(row.text)), row.id);
        AddPopups(menu, slot, row.id);
    }
}

std::unique_ptr<CNewMenu> BuildMainMenu()
{
    auto menu = std::make_unique<CNewMenu>();
    AddPopups(menu.get(), MenuSlot::Bar, 0);
    return menu;
}

// The pop-up of a slot inside a menu, by its object name.
QMenu* FindPopup(QMenu* menu, MenuSlot slot)
{
    const MenuPopup* p = FindMenuPopup(slot);
    return menu && p ? menu->findChild<QMenu*>(QString::fromLatin1(p->objectName)) : nullptr;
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
    g_Logger.Write("\t\t  SplashShow Succeeded\r\n");
    // The window manager keeps the system menu; its tail (Info) lives in the Help menu.
    g_Logger.Write("\t\t  GetSMenu Succeeded: ")
        .Write(QString::number(reinterpret_cast<quintptr>(FindPopup(GetMenu(), MenuSlot::Help))))
        .Write("\r\n");
    RebuildSystemMenu();
    BuildMapsMenu();
    g_Logger.Write("\t\t  MenuAppend Succeeded\r\n");
    // The menus took their images with the bar.
    g_Logger.Write("\t\t  LoadTB Succeeded\r\n");
    setMinimumSize(GetMinTrackSize());
    // Centred on the desktop at its size (raised to the minimum the view needs).
    resize(std::max(925, minimumWidth()), std::max(572, minimumHeight()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        g_Logger.Write("\t\t  GetRect Succeeded\r\n");
        move(desk.left() + (desk.width() - width()) / 2, desk.top() + (desk.height() - height()) / 2);
        g_Logger.Write("\t\t  MoveWin Succeeded\r\n");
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

namespace {

constexpr UINT kNoImage = 65535;
// The command of each image of the menu icon strip.
constexpr UINT kMenuImageCommands[] = {
    ID_ADD_BEGIN_MARKER, ID_REMOVE_MARKERS, ID_KEEP_SELECTED_FRAGMENT, ID_OPEN_MEDIA_FILE,
    ID_SAVE_MEDIA_FILE_AS, ID_HELP_TOPICS, ID_LOAD_TASK_LIST, ID_SAVE_TASK_LIST_AS, kNoImage, kNoImage,
    kNoImage, kNoImage, ID_BROWSE_INPUT_FOLDER, ID_BROWSE_OUTPUT_FOLDER, ID_CUT_OUT_SELECTED_FRAGMENT, kNoImage,
    kNoImage, kNoImage, ID_SAVE_JOIN_LIST_AS, ID_LOAD_JOIN_LIST, kNoImage, kNoImage, kNoImage, kNoImage,
    ID_SHOW_JOIN_MANAGER, kNoImage, ID_SAVE_ALL_FRAGMENTS_AS, ID_FILE_CLOSE_MEDIA, ID_INVERT_FRAGMENTS,
    ID_ADD_EDIT_AS_BATCH_TASK, ID_SHOW_BATCH_MANAGER, ID_SAVE_SELECTED_FRAGMENT_AS, ID_EDIT_UNDO, ID_EDIT_REDO,
    ID_PLAY, ID_PAUSE, kNoImage, ID_START_TRIMMING, ID_NEXT_KFRAME, ID_PREV_KFRAME, ID_NEXT_FRAME,
    ID_PREV_FRAME, ID_MOVE_ZOOM_AREA_LEFT, ID_MOVE_ZOOM_AREA_RIGHT, ID_ZOOM_IN, ID_ZOOM_OUT, ID_MAXIMIZE_ZOOM,
    ID_RESET_ZOOM, ID_APP_EXIT, ID_SET_AUDIO_SILENCE, ID_SLICING, kNoImage, kNoImage, kNoImage, kNoImage,
    ID_CUT_OUT_PREVIOUS_FRAGMENT, ID_ADD_END_MARKER, kNoImage, kNoImage};
// The strip's last images serve only the timeline's menu.
static_assert(std::size(kMenuImageCommands) <= kMenuIconCount);

// Every item of the menu and its pop-ups that carries a command of the list gets its image.
void LoadMenuImages(QMenu* menu)
{
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            LoadMenuImages(a->menu());
            continue;
        }
        if (a->isSeparator())
            continue;
        const int image = FrameMenuImage(GetActionCommandId(a));
        if (image >= 0) {
            a->setIcon(LoadMenuIcon(image));
            a->setIconVisibleInMenu(true);
        }
    }
}

} // namespace

int FrameMenuImage(UINT command)
{
    for (int i = 0; i < int(std::size(kMenuImageCommands)); ++i)
        if (kMenuImageCommands[i] == command)
            return i;
    return -1;
}

void CMainFrame::ShowMenuBar(BOOL show)
{
    SetMenuBarOn(show);
    if (show && GetMenu()) {
        LoadMenuImages(GetMenu());
        if (NewFrameExMenuBar* bar = GetMenuBar())
            bar->RefreshMenu(bar->GetBarHeight());
    }
}

void CMainFrame::LocalizeMenus()
{
    if (QMenu* menu = GetMenu())
        LocalizeMenuItems(menu);
    if (NewFrameExMenuBar* bar = GetMenuBar())
        bar->RefreshMenu(bar->GetBarHeight());
}

void CMainFrame::LocalizeMenuItems(QMenu* menu)
{
    // Pop-ups are known by their object names, items by their commands; the key text after a
    // tab stays.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (QMenu* sub = action->menu()) {
            const MenuPopup* popup = nullptr;
            for (const MenuPopup& p : MenuPopups())
                if (sub->objectName() == QLatin1String(p.objectName))
                    popup = &p;
            if (popup && popup->textKey)
                action->setText(Lang(popup->textKey, action->text()));
            LocalizeMenuItems(sub);
            continue;
        }
        const CommandRow* row = FindCommandRow(GetActionCommandId(action));
        if (row && row->textKey && row->menu != MenuSlot::None)
            action->setText(Lang(row->textKey, action->text()));
    }
}

void CMainFrame::RebuildSystemMenu()
{
    // The window manager's menu is out of the program's reach: the Languages pop-up lives at
    // its place in the View menu only.
    m_LanguagesMenu = FindPopup(GetMenu(), MenuSlot::Languages);
    QAction* holder = m_LanguagesMenu ? m_LanguagesMenu->menuAction() : nullptr;
    if (!holder)
        return;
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
    holder->setVisible(!languages.empty());

    // The Info item closes the Help menu, after a separator, unless switched off.
    QMenu* help = FindPopup(GetMenu(), MenuSlot::Help);
    if (!help)
        return;
    QAction* info = FindMenuCommand(help, ID_SHOW_INFO);
    if (!info) {
        help->addSeparator();
        info = help->addAction(QString());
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
    // The map is drawn by the program: its two kinds need no page file, and one can be chosen
    // before a track is shown. The view checks the kind chosen.
    m_MapsMenu = FindPopup(GetMenu(), MenuSlot::Maps);
    if (m_MapsMenu)
        m_MapsMenu->menuAction()->setEnabled(true);
}

BOOL CMainFrame::MapPageExists(const QString& fileName) const
{
    const QFileInfo page(theApp.GetProgramFolder() + QLatin1Char('/') + fileName);
    return page.isFile() && page.isReadable();
}

QMenu* CMainFrame::GetRecentFilesMenu() const
{
    return FindPopup(GetMenu(), MenuSlot::Recent);
}

QSize CMainFrame::GetMinTrackSize() const
{
    // The bar is the frame's non-client part: the client area starts below it.
    const int bar = contentsMargins().top();
    // The view knows the width its rows need; the frame adds its own borders.
    const QMargins margins = contentsMargins();
    const int width = margins.left() + margins.right() + (m_pView ? m_pView->Layout().GetMinClientWidth() : 1012);
    return {width, bar + (m_pView ? m_pView->Layout().GetMinClientHeight() : 630)};
}

BOOL CMainFrame::AskToStopJoining()
{
    if (!m_pView || !m_pView->JoinManager().IsBusy()) {
        if (m_pView)
            m_pView->JoinManager().ClearOutputPath();
        return TRUE;
    }
    CDlgYesNo box(this);
    box.m_strCaption = QString::fromUtf16(kProductFullName);
    box.m_eIcon = BoxIcon::Warning;
    box.m_strMessageText = Lang("spl_wr_joining_task_is_in_progress",
        QStringLiteral("The joining task is in progress.\r\n Would you like to terminate joining process and exit program?"));
    if (box.DoModal() != IDYES) {
        if (!m_pView->JoinManager().IsVisible() && m_hTargetWnd)
            ::PostMessage(m_hTargetWnd, WM_COMMAND, MAKEWPARAM(ID_SHOW_JOIN_MANAGER, 0), 0);
        return FALSE;
    }
    m_pView->JoinManager().ClearOutputPath();
    return TRUE;
}

void CMainFrame::OnClose()
{
    if (!m_pView || !m_pView->HasWindow()) {
        CloseWithoutQuestions();
        return;
    }
    // The view may first have to see a run stop; the window goes when it is ready.
    m_pView->Closing().CloseWhenReady([this] { CloseWithoutQuestions(); });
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
    return !m_pView || !m_pView->HasWindow() || m_pView->Closing().PrepareToClose();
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
    // Qt may report one move twice (the request and the window system's answer).
    const QPoint client = mapToGlobal(QPoint(0, 0));
    if (client == m_ptLastMoved)
        return;
    m_ptLastMoved = client;
    // The two-camera layout keeps the second camera inside the view, but the windows that follow
    // the main window (a progress window) are told of every move.
    if (m_pView && m_pView->HasWindow() && !m_pView->Cameras().IsTwoCameraLayout())
        m_pView->Cameras().MoveExtraCameraWindow();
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
        m_pView->Layout().OnFrameMaximized();
    else if (!isMinimized())
        m_pView->Layout().OnFrameRestored();
    if (m_pView->HasWindow() && !m_pView->Cameras().IsTwoCameraLayout())
        m_pView->Cameras().MoveExtraCameraWindow();
}
