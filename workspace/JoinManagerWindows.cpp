/*
 * Keeps the join manager's window and its tool bar, and answers what the manager asks while it
 * prepares, runs and ends a join. Create has to come first: until then the methods that need the
 * manager return early or report nothing going on. Settings, output folder and engine parameters
 * are read afresh at each request. The engine's last error is kept here between the calls that
 * clear, set and report it, and it also decides whether a finished join may offer to close the
 * program. Larger follow-up steps, such as opening a file or closing, are posted to the view's
 * window.
 */
#include "JoinManagerWindows.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "FrameMenuItems.h"
#include "ViewOutputNames.h"
#include "ViewOptions.h"
#include "VantorelAppView.h"
#include "ViewSettings.h"
#include "ViewTools.h"
#include "WorkspaceSaveCommands.h"
#include "WorkspaceProjects.h"
#include "app/AppGlobals.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "app/ShellView.h"
#include "app/VantorelApp.h"
#include "batch/JoinerBarDlg.h"
#include "controls/MessageBoxes.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/PathUtils.h"
#include "media/ProfileParser.h"
#include "platform/shell/ShellOpen.h"
#include "dialogs/DialogProgress.h"
#include "saving/EngineConnection.h"

// Apart from the load function, the arguments are kept as references, so they must outlive this
// object.
CJoinManagerWindows::CJoinManagerWindows(CWnd& owner, CViewOptions& settings, CViewOutputNames& naming,
                                         const CFrameMenuItems& menu,
                                         std::function<void(const QString&)> loadFile)
    : m_owner(owner), m_settings(settings), m_naming(naming), m_menu(menu),
      m_fnLoadFile(std::move(loadFile))
{
}

// Defined here because the header only declares CJoinerBarDlg, and deleting it through its
// unique_ptr needs the full type.
CJoinManagerWindows::~CJoinManagerWindows() = default;

void CJoinManagerWindows::Create()
{
    CWnd* view = &m_owner;
    m_pManager = std::make_unique<CJointDialog>(view);
    // The owner is set before the window is made, so the manager can already call back while it is
    // being created.
    m_pManager->SetJoinOwner(this);
    connect(m_pManager.get(), &CJointDialog::backupFailed, this, &CJoinManagerWindows::joinBackupFailed);
    m_pManager->CreateModeless();
    m_pManager->hide();
    m_pManager->SetOwnerView(view->GetSafeHwnd());
    m_pManager->UpdateMenuState();
}

void CJoinManagerWindows::Show()
{
    if (!m_pManager)
        return;
    m_pManager->show();
    m_pManager->raise();
    m_pManager->activateWindow();
    // A join may be running while its progress window is hidden; showing the manager brings that
    // window back too.
    if (m_pManager->IsJoining() && m_pManager->GetProgress())
        m_pManager->GetProgress()->show();
    if (m_pBar)
        m_pBar->UpdateButtons();
}

void CJoinManagerWindows::ToggleBar()
{
    if (!m_pManager)
        return;
    if (!m_pBar) {
        m_pBar = std::make_unique<CJoinerBarDlg>(m_pManager.get(), &m_owner);
        m_pBar->SetRecentFileHandler([](const QString& path) { theApp.AddToRecentFileList(path); });
        m_pBar->CreateModeless();
        // SetWndPos returning false means the stored place was not applied, so the bar gets its
        // first place instead.
        if (!m_pBar->SetWndPos(m_settings.Get().JoinerBarWndPos))
            PlaceBar();
    }
    if (m_pBar->isVisible()) {
        // The place is read while the bar is still up, and stored before it is hidden.
        const QByteArray place = m_pBar->GetWndPos();
        m_settings.UpdateSettings([&place](ViewSettings& o) { o.JoinerBarWndPos = place; });
        m_pBar->hide();
    } else {
        m_pBar->show();
        m_pBar->raise();
        m_pBar->UpdateButtons();
    }
    // Read back from the window after the change, so that the stored state and the menu's check
    // mark both follow what really happened.
    const int32_t shown = m_pBar->isVisible() ? 1 : 0;
    m_settings.UpdateSettings([shown](ViewSettings& o) { o.JoinerBarState = shown; });
    // The menu item that toggles the bar shows whether it is up.
    m_menu.Check(ID_JOIN_MANAGER_TOOLBAR, shown != 0);
}

void CJoinManagerWindows::PlaceBar()
{
    if (!m_pBar)
        return;
    const CWnd* view = &m_owner;
    // This is the point just past the view's right edge. With that edge at x 1100 and a bar 200
    // wide, frame included, the bar starts at 900.
    const QPoint corner = view->mapToGlobal(QPoint(view->width(), 0));
    m_pBar->move(corner.x() - m_pBar->frameGeometry().width(), corner.y());
}

bool CJoinManagerWindows::IsBarVisible() const
{
    return m_pBar && m_pBar->isVisible();
}

void CJoinManagerWindows::UpdateBarButtons()
{
    if (m_pBar)
        m_pBar->UpdateButtons();
}

BOOL CJoinManagerWindows::IsBusy() const
{
    return m_pManager && !m_pManager->IsIdle();
}

BOOL CJoinManagerWindows::IsVisible() const
{
    return m_pManager && m_pManager->isVisible();
}

void CJoinManagerWindows::ClearOutputPath()
{
    if (m_pManager)
        m_pManager->ClearOutputPath();
}

void CJoinManagerWindows::ApplyLanguage()
{
    if (m_pManager)
        m_pManager->ApplyLanguage();
    if (m_pBar)
        m_pBar->ApplyLanguage();
}

bool CJoinManagerWindows::AskSaveJoinList(CSaveAnswers& answers)
{
    // The null test comes first, so without a manager the list counts as unchanged. Saving is only
    // requested through the signal; the other callback removes the manager's backup file.
    return AskSaveChangedList(m_pManager.get(), m_pManager && m_pManager->NeedsSaveQuestion(), [this] { emit saveListRequested(); },
                              [this] {
                                  if (m_pManager)
                                      m_pManager->DeleteBackupFile();
                              },
                              QStringLiteral("spl_save_changes_to_joinlist_question"),
                              QStringLiteral("Do you want to save changes you made to current Join List?"), answers);
}

void CJoinManagerWindows::StopForClose()
{
    if (!m_pManager)
        return;
    // The wait comes before hiding, so the window stays up until the join has been told to stop
    // and the wait is over.
    m_pManager->StopJoinAndWait();
    m_pManager->hide();
}

// ---- What the manager asks of the view ----

bool CJoinManagerWindows::ValidateTimelinePaths(QVL_TimeLine& task)
{
    return CWorkspaceProjects::ValidateTimelinePaths(task, m_pManager.get());
}

QString CJoinManagerWindows::GetOutputFolder(const QString& source)
{
    QString folder = m_naming.GetOutputFolder(source);
    // An empty folder stays empty, since a lone slash would name the root; "D:/Out" becomes
    // "D:/Out/".
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

bool CJoinManagerWindows::IsAutoBackupEnabled()
{
    return m_settings.Get().AutoBackupProjects1 != 0;
}

JoinSettings CJoinManagerWindows::GetJoinSettings()
{
    return EngineOptionsOf(m_settings.Get());
}

CJoinRun::Parameters CJoinManagerWindows::GetEngineParameters()
{
    CJoinRun::Parameters p;
    const QString language = theApp.GetLanguageFilePath();
    p.languageFile = language.isEmpty() ? QString() : QFileInfo(ResolveLanguageFilePath(language)).absoluteFilePath();
    // The engine gets a work folder only while logging is on, and it is then the log folder;
    // otherwise it is empty.
    p.workFolder = g_Logger.m_bEnabled ? QDir(GetAppLogFolder()).absolutePath() : QString();
    p.profile = m_settings.GetFilterProfile();
    p.componentsKey = GetComponentsKeyPath(GUID_QVLComponents);
    return p;
}

void CJoinManagerWindows::ClearEngineError()
{
    // S_OK stands for no error, which both the report and the finish step test; the text is
    // cleared along with the code so that the two stay a pair.
    m_hrError = S_OK;
    m_strError.clear();
}

void CJoinManagerWindows::SetEngineError(HRESULT code, const QString& text)
{
    m_hrError = code;
    m_strError = text;
}

void CJoinManagerWindows::ReportEngineError()
{
    if (m_hrError == S_OK)
        return;
    CDlgOK box(m_pManager.get());
    box.m_strMessageText = engine::HresultErrorText(m_strError, m_hrError);
    box.m_strCaption = QString::fromUtf16(kProductFullName);
    box.DoModal();
}

void CJoinManagerWindows::AddToRecentFileList(const QString& path)
{
    theApp.AddToRecentFileList(path);
}

void CJoinManagerWindows::OpenInMainWindow(const QString& path)
{
    CWnd* view = &m_owner;
    auto* frame = qobject_cast<CMainFrame*>(view->window());
    if (!frame)
        return;
    // Earlier pending files are dropped first, so this path is the only one waiting when the
    // posted message is handled.
    frame->ClearPendingFiles();
    frame->AddPendingFile(path);
    ::PostMessage(view->GetSafeHwnd(), WM_APPFRAME_FILES_PENDING, 0, 0);
}

void CJoinManagerWindows::ShowInFileManager(const QString& path)
{
    // The box goes to the manager if it is still there when the desktop answers.
    const QPointer<CWnd> owner = m_pManager.get();
    // The answer may arrive after this method has returned, so the callback holds its own copies
    // of the guarded pointer and the path.
    const auto tell = [owner](const QString& what) {
        if (owner)
            CViewTools::ShowNotShownBox(owner, what);
    };
    if (QFileInfo::exists(path)) {
        // A false result is told at once; a failure that shows up later comes through the
        // callback.
        if (!ShowFileInFileManager(path, [tell, path] { tell(path); }))
            tell(path);
        return;
    }
    // The output before the join: the folder it will be written to.
    const QString folder = GetFileFolder(path);
    // With no folder to name, the box names the path itself.
    if (folder.isEmpty() || !OpenFolderInFileManager(folder))
        tell(folder.isEmpty() ? path : folder);
}

bool CJoinManagerWindows::LoadChosenJoinList(const QString& path)
{
    // The load function returns nothing, so true only means that the path was handed on, not that
    // the list opened.
    m_fnLoadFile(path);
    return true;
}

void CJoinManagerWindows::OnFinishOperation()
{
    // Only a join that did what was asked offers to close the program, over the join manager.
    if (!m_settings.Get().CloseAppAfterTrim || m_hrError != S_OK || !m_pManager)
        return;
    // Closing is posted rather than called, so this callback can return to the manager before the
    // view handles the request.
    if (ShowOperationCompleted(m_pManager.get()))
        m_owner.PostMessage(WM_APPVIEW_CLOSE_APP, 0, 0);
}

// Toggling would hide a visible bar, so the command is posted only when the bar is hidden or not
// yet made; a visible one just has its buttons refreshed.
void CJoinManagerWindows::OnProgressHidden()
{
    // The progress window's Hide leaves the run to the join tool bar: shown, or refreshed.
    if (IsBarVisible())
        m_pBar->UpdateButtons();
    else
        ::PostMessage(m_owner.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(ID_JOIN_MANAGER_TOOLBAR, 0), 0);
}
