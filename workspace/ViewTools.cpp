#include "ViewTools.h"

#include "CommandTable.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "FrameMenuItems.h"
#include "ViewControlSet.h"
#include "ViewMenus.h"
#include "ViewOpenedFile.h"
#include "WorkspaceCommands.h"
#include "components/slider/QVLSliderCtrl.h"
#include "app/UpdateCheck.h"
#include "app/VantorelApp.h"
#include "core/FileHelpers.h"
#include "core/Logger.h"
#include "core/NewInstance.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "controls/MessageBoxes.h"
#include "platform/shell/ShellFolders.h"
#include "platform/shell/ShellOpen.h"
#include "platform/win/Menu.h"

namespace {


}  // namespace

CViewTools::CViewTools(CWnd& owner, CViewMenus& menus, const CViewOpenedFile& openedFile, const CViewControlSet& controls)
    : m_strLogFolder(GetAppLogFolder()), m_strProgram(QCoreApplication::applicationFilePath()), m_owner(owner), m_menus(menus), m_openedFile(openedFile),
      m_controlSet(controls)
{
}

void CViewTools::BindCommands(CCommandTable& table)
{
    const auto bind = [&](std::initializer_list<UINT> ids, CCommandTable::Handler handler) {
        for (UINT id : ids)
            table.Bind(this, id, handler);
    };
    bind({ID_ENABLE_LOGS}, [this] { ToggleLogs(); });
    bind({ID_BROWSE_LOGS}, [this] { BrowseLogs(); });
    bind({ID_CLEAR_LOGS}, [this] { ClearLogs(); });
    bind({ID_BROWSE_INPUT_FOLDER}, [this] { ShowInFileManager(m_openedFile.GetInputFileName()); });
    bind({ID_BROWSE_OUTPUT_FOLDER, IDC_BROWSE_OUTPUT_BUTTON}, [this] { ShowOutputFolder(); });
    bind({IDC_BROWSE_SCREENSHOTS_BUTTON}, [this] { ShowLastScreenshot(); });
    bind({ID_HELP_TOPICS, ID_KEYBOARD_SHORTCUTS}, [this] { OpenUserGuide(); });
    // No menu item issues these; they open nothing.
    bind({ID_ASK_FOR_SUPPORT, ID_ONLINE_FORUM, ID_ONLINE_HOWTO, ID_PRODUCTS_COMPARISON}, [] {});
}

bool CViewTools::BrowseLogs()
{
    // Before the first log the folder is not there yet: it is made, so that the command always
    // shows where the logs go.
    const QString folder = QFileInfo(m_strLogFolder).absoluteFilePath();
    if (!m_strLogFolder.isEmpty() && QDir().mkpath(folder) && OpenFolderInFileManager(folder))
        return true;
    TellNotShown(folder);
    return false;
}

void CViewTools::TellNotShown(const QString& path) const
{
    ShowNotShownBox(&m_owner, path);
}

void CViewTools::ShowNotShownBox(CWnd* owner, const QString& path)
{
    CDlgOK box(owner);
    box.m_strCaption = QString::fromUtf16(kProductShortName);
    box.m_strMessageText = GetLanguageString(QStringLiteral("spl_err_open_folder"),
                                             QStringLiteral("The folder could not be shown: the desktop has no file "
                                                            "manager that opens it."))
                           + QStringLiteral("\n") + QDir::toNativeSeparators(path);
    box.DoModal();
}

void CViewTools::ShowLastScreenshot()
{
    if (!m_strLastScreenshot.isEmpty() && QFileInfo::exists(m_strLastScreenshot))
        ShowInFileManager(m_strLastScreenshot);
}

void CViewTools::OpenLog()
{
    g_Logger.m_bEnabled = TRUE;
    if (m_strLogFolder.isEmpty()
        || !CLogger::OpenLogFile(m_strLogFolder, QString::fromUtf16(kProductFullName), g_Logger, true)) {
        g_Logger.m_bEnabled = FALSE;
        return;
    }
    g_Logger.Write(u"Installation Version: ").Write(GetInstallationVersionString()).Write(u"\r\n");
}

void CViewTools::ToggleLogs()
{
    QAction* item = m_menus.Items().Item(kToolsMenu, ID_ENABLE_LOGS);
    // The log's own state decides: a menu choice has already flipped a checkable item's mark
    // before the command arrives, so the mark would read as the state to come.
    const bool wasOn = g_Logger.m_bEnabled;
    g_Logger.m_bEnabled = TRUE;
    if (wasOn) {
        g_Logger.CloseLog();
        g_Logger.m_bEnabled = FALSE;
    } else {
        OpenLog();
    }
    if (item) {
        item->setCheckable(true);
        item->setChecked(g_Logger.m_bEnabled);
    }
    PassLogFolderToTimeline();
    if (m_fnSetModuleDataFolder)
        m_fnSetModuleDataFolder(g_Logger.m_bEnabled ? m_strLogFolder : QString());
}

void CViewTools::PassLogFolderToTimeline()
{
    if (IQVLSliderCtrl* slider = m_controlSet.Slider())
        slider->SetLogFolder(g_Logger.m_bEnabled && !m_strLogFolder.isEmpty() ? QFileInfo(m_strLogFolder).absoluteFilePath()
                                                                              : QString());
}

void CViewTools::ClearLogs()
{
    const bool wasOn = g_Logger.m_bEnabled;
    const auto passFolder = [this](const QString& folder) {
        PassLogFolderToTimeline();
        if (m_fnSetModuleDataFolder)
            m_fnSetModuleDataFolder(folder);
        if (m_fnSetPlayerDataFolder)
            m_fnSetPlayerDataFolder(folder);
    };
    if (wasOn) {
        g_Logger.CloseLog();
        g_Logger.m_bEnabled = FALSE;
        passFolder(QString());
    }
    // The log folder is the program's own (the engine's work files go there too); only when
    // the log fell back to the program folder are its other files the program itself.
    if (!m_strLogFolder.isEmpty() && QDir::cleanPath(m_strLogFolder) == QDir::cleanPath(GetProgramFolder()))
        CLogger::DeleteLogFiles(m_strLogFolder);
    else
        DeleteFolderFiles(m_strLogFolder);
    if (wasOn) {
        OpenLog();
        passFolder(g_Logger.m_bEnabled ? QFileInfo(m_strLogFolder).absoluteFilePath() : QString());
    }
}

bool CViewTools::ShowInFileManager(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The desktop may answer later; the box then goes to the owner if it is still there.
    QPointer<CWnd> owner = &m_owner;
    if (ShowFileInFileManager(path, [owner, path] {
            if (owner)
                ShowNotShownBox(owner, path);
        }))
        return true;
    TellNotShown(path);
    return false;
}

bool CViewTools::ShowOutputFolder()
{
    // The output is often not written yet: its folder then, and before a save names one, the
    // source's folder, where the proposed name goes.
    const QString output = m_openedFile.GetOutputFileName();
    if (QFileInfo::exists(output))
        return ShowInFileManager(output);
    const QString folder = GetFileFolder(output.isEmpty() ? m_openedFile.GetInputFileName() : output);
    if (folder.isEmpty())
        return false;
    if (OpenFolderInFileManager(folder))
        return true;
    TellNotShown(folder);
    return false;
}

bool CViewTools::OpenFileInAnotherInstance(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(m_strProgram).absolutePath();
    g_Logger.Write(u"OnOpenFileInSplitter exepath = ").Write(m_strProgram).Write(u" szFileName = ")
        .Write(absolute).Write(u" curDirectory = ").Write(folder).Write(u"\r\n");
    // An absolute path never reads as an option, whatever its name starts with.
    return StartProgram(m_strProgram, NewInstanceArguments(absolute), folder);
}

void CViewTools::OpenUserGuide()
{
    const QString address = QString::fromLatin1(kUserGuideUrl);
    if (OpenWebUrl(address))
        return;
    // The desktop has no browser for it: the user still gets the address.
    CDlgOK box(&m_owner);
    box.m_strCaption = QString::fromUtf16(kProductShortName);
    box.m_strMessageText = GetLanguageString(QStringLiteral("spl_err_open_user_guide"),
                               QStringLiteral("The user guide could not be opened: this desktop has no web browser set up "
                                              "to open it.\nPlease open this address in a browser:"))
        + QStringLiteral("\n") + address;
    box.DoModal();
}
