// Start-up, shut-down and the application's own commands.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSessionManager>

#include "app/AboutBox.h"
#include "app/AppServices.h"
#include "app/ConfigImport.h"
#include "app/DesktopRecentFiles.h"
#include "app/MainFrame.h"
#include "app/RecentFileList.h"
#include "app/ShellView.h"
#include "app/SingleInstance.h"
#include "app/UpdateCheck.h"
#include "app/Splash.h"
#include "app/VantorelApp.h"
#include "controls/MessageBoxes.h"
#include "controls/NewFrameEx.h"
#include "core/Logger.h"
#include "core/XmlSettingsStore.h"
#include "platform/registry/RegistryStore.h"
#include "platform/win/Menu.h"
#include "app/FrameCommands.h"

namespace {

ShellViewFactory& ViewFactory()
{
    static ShellViewFactory factory;
    return factory;
}

// Start commands chosen by switches, in the order they run.
constexpr std::pair<DWORD, UINT> kStartCommands[] = {{CMDLINE_OPEN_JOIN_WND, ID_SHOW_JOIN_MANAGER},
    {CMDLINE_IDX_MPEGS_FOLDER, ID_INDEX_MPEG_FOLDER}, {CMDLINE_SAVE_PROJECT_AS, ID_SAVE_PROJECT_AS}, {CMDLINE_LOAD_JLIST, ID_LOAD_JOIN_LIST}};

} // namespace

void SetShellViewFactory(ShellViewFactory factory)
{
    ViewFactory() = std::move(factory);
}

QString UserSettingPath(const char* section, const char* name)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromUtf16(kProductKey) + QLatin1Char('\\')
        + QLatin1String(section) + QLatin1Char('\\') + QLatin1String(name);
}

QString ResolveLanguageFilePath(const QString& name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return theApp.GetProgramFolder() + QStringLiteral("/Lang_Splitter/") + name;
}

QString GetAppLogFolder()
{
    return CLogger::GetLogFolder(QString::fromUtf16(kProductKey), QStringLiteral("Tesmark Technologies"));
}

QString GetEngineLanguageFile()
{
    const QString language = theApp.GetLanguageFilePath();
    return language.isEmpty() ? QString() : QFileInfo(ResolveLanguageFilePath(language)).absoluteFilePath();
}

QString GetModuleDataFolder()
{
    return g_Logger.m_bEnabled ? QDir(GetAppLogFolder()).absolutePath() : QString();
}

bool CVantorelAppApp::InitInstance(const QStringList& arguments, const QString& programFolder, bool withSplash)
{
    ParseCommandLine(arguments);
    SkinAllPopupMenus();
    // Each start checks the components anew.
    m_bComponentsMissing = FALSE;
    m_MissingComponents.clear();
    // The settings open before the language so that the stored choice is applied at once;
    // the view that would apply it later belongs to the editing workspace.
    if (!g_SettingsStore.Open(QString()))
        return false;
    {
        std::lock_guard guard(m_Lock);
        m_Languages.clear();
        m_strProgramFolder = programFolder.isEmpty() ? AppProgramFolder() : QDir::cleanPath(programFolder);
    }
    // An imported file's language is the one this start shows.
    const QString configFile = GetCommandLineInfo().m_strConfigFile;
    if (!configFile.isEmpty())
        ImportConfigFile(configFile);
    InitLanguage(GetProgramFolder());

    g_Logger.m_bEnabled = FALSE;
    DWORD logOn = 0;
    if (g_SettingsStore.GetDWORD(UserSettingPath("Tools", "Log"), &logOn) && logOn) {
        g_Logger.m_bEnabled = TRUE;
        const QString folder = GetAppLogFolder();
        if (folder.isEmpty() || !CLogger::OpenLogFile(folder, QString::fromUtf16(kProductFullName), g_Logger, false))
            g_Logger.m_bEnabled = FALSE;
    }
    g_Logger.Write("Installation Version: ").Write(GetInstallationVersionString()).Write("\r\n");
    g_Logger.Write("CVantorelAppApp::InitInstance()-IN \r\n{\r\n");
    // The settings live under the product key ("Tesmark\Lumett Ruruz Ovidezuv" below Software).
    g_Logger.Write("SetRK\r\n");
    g_Logger.Write("~SetRK\r\n");

    if (withSplash) {
        g_Logger.Write("Splash Show\r\n");
        m_pSplash = ShowSplashDialog();
        g_Logger.Write("~Splash\r\n\r\n");
    }

    g_Logger.Write("\tLoadSettings\r\n");
    m_pRecentFileListAdv = std::make_unique<CRecentFileListAdv>(0, QStringLiteral("Recent File List"), QStringLiteral("File%d"), 10, 40);
    m_pRecentFileListAdv->ReadList();
    g_Logger.Write("\t~LoadSettings\r\n\r\n");

    g_Logger.Write("\tCreate Template\r\n");
    auto* frame = new CMainFrame;
    // The one frame, document and view stand for the template.
    g_Logger.Write("\tres: ").Write(QString::number(reinterpret_cast<quintptr>(frame))).Write("\r\n");
    g_Logger.Write("\tAddTemplate\r\n");
    m_pMainWnd = frame;
    frame->GetDocument()->OnNewDocument();
    if (!frame->CreateFrame(arguments)) {
        delete frame;
        return false;
    }
    CShellView* view = ViewFactory() ? ViewFactory()() : new CEmptyWorkspaceView;
    frame->SetView(view);
    view->Create(frame, frame->rect(), 0xE900);
    frame->SetHelperWnd(view->GetSafeHwnd());
    view->OnInitialUpdate();
    frame->show();
    g_Logger.Write("\t~Create Template\r\n\r\n");

    SetMainWindowTitle(QString());
    frame->DragAcceptFiles(TRUE);
    frame->raise();
    frame->activateWindow();
    // The splash stays above the main window until its time is up.
    if (m_pSplash)
        m_pSplash->raise();

    view->OnFrameShown();
    PostStartCommands(GetCommandLineInfo().m_dwFlags);

    // The session manager asks before the session ends: the questions are asked and the
    // settings stored then, but the program closes only when the session really ends.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::commitDataRequest, frame, [frame](QSessionManager& manager) {
            if (!manager.allowsInteraction() || !frame->QueryEndSession())
                manager.cancel();
            else
                manager.release();
        });
        QObject::connect(gui, &QCoreApplication::aboutToQuit, frame, [frame] { frame->CloseWithoutQuestions(); });
    }
    g_Logger.Write("}\r\nCVantorelAppApp::InitInstance()-OUT\r\n");
    return true;
}

void CVantorelAppApp::PostStartCommands(DWORD flags)
{
    CMainFrame* frame = m_pMainWnd.data();
    const HWND target = frame ? frame->GetHelperWnd() : nullptr;
    if (!target)
        return;
    for (const auto& [bit, command] : kStartCommands)
        if (flags & bit)
            ::PostMessage(target, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

bool CVantorelAppApp::ListenForOtherStarts()
{
    m_pInstance = std::make_unique<CSingleInstance>();
    if (!m_pInstance->Listen()) {
        // The program runs on alone: later starts open a window of their own.
        const QString why = QStringLiteral("no hand-over from later starts: ") + m_pInstance->ErrorString();
        qWarning("vantorel: %s", qPrintable(why));
        g_Logger.Write(QStringLiteral("\t") + why + QStringLiteral("\r\n"));
        m_pInstance.reset();
        return false;
    }
    QObject::connect(m_pInstance.get(), &CSingleInstance::StartReceived, [this](const QStringList& arguments) {
        OnOtherStart(arguments);
    });
    return true;
}

void CVantorelAppApp::OnOtherStart(const QStringList& arguments)
{
    CMainFrame* frame = m_pMainWnd.data();
    if (!frame)
        return;
    // Parsed as a command line of this program: what is neither a known switch nor a switch's
    // value is a file to open, never a command.
    QStringList line {QString()};
    line += arguments;
    const CAppCommandLine command = ParseAppCommandLine(line);
    const QStringList files = CommandLineFiles(line);
    if (!command.m_strConfigFile.isEmpty()) {
        ImportConfigFile(command.m_strConfigFile);
        if (CShellView* view = frame->GetView())
            view->LoadImportedSettings();
        const QString language = StoredLanguageFile(GetProgramFolder() + QStringLiteral("/Lang_Splitter"));
        if (!language.isEmpty() && language != GetLanguageFilePath() && QFileInfo::exists(language))
            SetLanguage(language);
    }
    // As at a start: the first handed file that opens stays out of the recent list.
    if ((command.m_dwFlags & CMDLINE_NO_HISTORY) && !files.isEmpty())
        SetCommandLineFlag(CMDLINE_NO_HISTORY, true);
    if (!files.isEmpty()) {
        frame->QueueFiles(files);
    } else {
        // A start without files brings the running program forward.
        if (frame->isMinimized())
            frame->showNormal();
        frame->raise();
        frame->activateWindow();
    }
    PostStartCommands(command.m_dwFlags);
}

int CVantorelAppApp::ExitInstance()
{
    m_pInstance.reset();
    m_pUpdateRunner.reset();  // waits for a running check, bounded by its time-out
    m_pDesktopRecent.reset();
    delete m_pSplash.data();
    delete m_pMainWnd.data();
    registry::Flush();
    g_Logger.CloseLog();
    FreeLanguageTable();
    return 0;
}

void CVantorelAppApp::SetLanguage(const QString& path)
{
    LoadLanguageFile(path);
    if (CMainFrame* frame = m_pMainWnd.data()) {
        frame->RelocaliseMenus();
        if (CShellView* view = frame->GetView())
            view->ApplyLanguage();
    }
}

void CVantorelAppApp::SetMainWindowTitle(const QString&)
{
    if (CMainFrame* frame = m_pMainWnd.data()) {
        frame->setWindowTitle(QString::fromUtf16(kProductFullName));
        frame->SetWindowText(QString::fromUtf16(kProductFullName));
    }
}

void CVantorelAppApp::ShowMenuBar(BOOL show)
{
    if (CMainFrame* frame = m_pMainWnd.data())
        frame->ShowMenuBar(show);
}

void CVantorelAppApp::RebuildSystemMenu()
{
    if (CMainFrame* frame = m_pMainWnd.data())
        frame->RebuildSystemMenu();
}

bool CVantorelAppApp::OnCommand(UINT id)
{
    if (id == ID_CLEAR_RECENT_HISTORY) {
        OnClearRecentHistory();
        return true;
    }
    if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) {
        OnOpenRecentFile(id);
        return true;
    }
    if (id == ID_APP_ABOUT) {
        OnAppAbout();
        return true;
    }
    if (id == ID_CHECK_FOR_UPDATES) {
        OnCheckForUpdates();
        return true;
    }
    return false;
}

void CVantorelAppApp::OnAppAbout()
{
    ShowAboutBox(m_pMainWnd.data());
}

void CVantorelAppApp::OnCheckForUpdates()
{
    // By hand the check runs whatever the reminder says; a second request while one runs is
    // dropped by the runner.
    if (!m_pUpdateRunner)
        m_pUpdateRunner = std::make_unique<CUpdateCheckRunner>();
    m_pUpdateRunner->Start(CUpdateCheckRunner::Mode::ByHand, GetInstallationVersionString(), m_pMainWnd.data());
}

void CVantorelAppApp::OnClearRecentHistory()
{
    CMainFrame* frame = m_pMainWnd.data();
    CDlgYesNo box(frame ? static_cast<CWnd*>(frame->GetView()) : nullptr);
    box.m_strMessageText = GetString(QStringLiteral("spl_clear_recent_history_question"),
        QStringLiteral("Are you sure you would like to clear recent file list?"));
    if (box.DoModal() != IDYES || !m_pRecentFileListAdv)
        return;
    while (CountNonEmptyEntries(m_pRecentFileListAdv->GetEntries()) > 0)
        m_pRecentFileListAdv->Remove(0);
    WriteRecentFileList();
}

void CVantorelAppApp::OnOpenRecentFile(UINT id)
{
    const int index = static_cast<int>(id) - static_cast<int>(ID_FILE_MRU_FILE1);
    if (!m_pRecentFileListAdv || index < 0 || index >= m_pRecentFileListAdv->GetSize())
        return;
    const QString path = m_pRecentFileListAdv->GetEntry(index);
    CMainFrame* frame = m_pMainWnd.data();
    if (!path.isEmpty() && frame && frame->GetView())
        frame->GetView()->Opening().LoadFile(path, TRUE, TRUE);
}

void CVantorelAppApp::UpdateRecentFileMenu(QMenu* menu)
{
    if (m_pRecentFileListAdv) {
        m_pRecentFileListAdv->UpdateMenu(menu);
        return;
    }
    for (QAction* action : menu->actions())
        if (GetActionCommandId(action) == ID_FILE_MRU_FILE1)
            action->setEnabled(false);
}

void CVantorelAppApp::AddToRecentFileList(const QString& path)
{
    if (!m_pRecentFileListAdv)
        return;
    m_pRecentFileListAdv->Add(path);
    // The desktop's file dialogs and managers offer it too.
    if (!m_pDesktopRecent)
        m_pDesktopRecent = std::make_unique<CDesktopRecentFiles>();
    m_pDesktopRecent->Add(path);
}

void CVantorelAppApp::WriteRecentFileList()
{
    if (m_pRecentFileListAdv)
        m_pRecentFileListAdv->WriteList();
}

CMainFrame* CVantorelAppApp::GetMainFrame() const
{
    return m_pMainWnd.data();
}
