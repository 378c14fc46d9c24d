// The view's side of the join manager: the one manager, what the view does for it, the
// join-list commands, ".jxtl" files opened by the view, and its share of closing.
#include <QDir>
#include <QFileInfo>

#include "VantorelAppView.h"
#include "WorkspaceEditing.h"
#include "WorkspaceProjects.h"
#include "app/MainFrame.h"
#include "app/VantorelApp.h"
#include "batch/JoinerBarDlg.h"
#include "batch/JointDialog.h"
#include "controls/MessageBoxes.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "media/ProfileParser.h"
#include "platform/shell/ShellOpen.h"
#include "project/ProjectBackups.h"
#include "saving/DialogProgress.h"
#include "saving/EngineConnection.h"
#include "app/AppGlobals.h"

namespace {

// What the join manager asks of the view directly.
class CViewJoinOwner final : public IJoinManagerOwner {
public:
    explicit CViewJoinOwner(CVantorelAppView& view) : m_view(view) {}

    // The project's and the batch list's backups follow their own changes; the join list's
    // own is written by the manager.
    void AutoBackupProject() override {}
    bool ValidateTimelinePaths(QVL_TimeLine& task) override
    {
        return CWorkspaceProjects::ValidateTimelinePaths(task, m_view.GetJoinManager());
    }
    QString GetOutputFolder(const QString& source) override
    {
        QString folder = m_view.GetOutputFolder(source);
        if (!folder.isEmpty() && !folder.endsWith(u'/'))
            folder += u'/';
        return folder;
    }
    bool IsAutoBackupEnabled() override { return m_view.GetSettings().AutoBackupProjects1 != 0; }
    JoinSettings GetJoinSettings() override
    {
        const ViewSettings& s = m_view.GetSettings();
        return {s.PaddingOnMpegTS, s.HintRTPOption1, s.KeepMPEGTSInfo, s.KeepMPEGClosedCaptions};
    }
    CJoinRun::Parameters GetEngineParameters() override
    {
        CJoinRun::Parameters p;
        const QString language = theApp.GetLanguageFilePath();
        p.languageFile = language.isEmpty() ? QString() : QFileInfo(ResolveLanguageFilePath(language)).absoluteFilePath();
        p.workFolder = g_Logger.m_bEnabled ? QDir(GetAppLogFolder()).absolutePath() : QString();
        p.profile = QString::fromWCharArray(kDefaultFilterProfile);
        p.componentsKey = GetComponentsKeyPath(GUID_QVLComponents);
        return p;
    }
    void ClearEngineError() override
    {
        m_hrError = S_OK;
        m_strError.clear();
    }
    void SetEngineError(HRESULT code, const QString& text) override
    {
        m_hrError = code;
        m_strError = text;
    }
    HRESULT GetLastEngineError() override { return m_hrError; }
    void ReportEngineError() override
    {
        if (m_hrError == S_OK)
            return;
        CDlgOK box(m_view.GetJoinManager());
        box.m_strMessageText = engine::HresultErrorText(m_strError, m_hrError);
        box.m_strCaption = QString::fromUtf16(kProductFullName);
        box.DoModal();
    }
    void OnFinishOperation() override {}
    void AddToRecentFileList(const QString& path) override { theApp.AddToRecentFileList(path); }
    void OpenInMainWindow(const QString& path) override
    {
        auto* frame = qobject_cast<CMainFrame*>(m_view.window());
        if (!frame)
            return;
        frame->ClearPendingFiles();
        frame->AddPendingFile(path);
        ::PostMessage(m_view.GetSafeHwnd(), WM_VIEW_APPFRAME_FILES_PENDING, 0, 0);
    }
    void ShowInFileManager(const QString& path) override { ShowFileInFileManager(path); }
    void OnProgressHidden() override
    {
        // The progress window's Hide leaves the run to the join tool bar: shown, or refreshed.
        if (CJoinerBarDlg* bar = m_view.GetJoinerBar(); bar && bar->isVisible())
            bar->UpdateButtons();
        else
            ::PostMessage(m_view.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(ID_JOIN_MANAGER_TOOLBAR, 0), 0);
    }

private:
    CVantorelAppView& m_view;
    HRESULT m_hrError = S_OK;  // the join run's last engine error (UI thread)
    QString m_strError;
};

}  // namespace

// ---- The view ----

void CVantorelAppView::CreateJoinManager()
{
    m_pJoinOwner = std::make_unique<CViewJoinOwner>(*this);
    m_pJoinManager = std::make_unique<CJointDialog>(this);
    m_pJoinManager->SetJoinOwner(m_pJoinOwner.get());
    m_pJoinManager->CreateModeless();
    m_pJoinManager->hide();
    m_pJoinManager->SetOwnerView(GetSafeHwnd());
    m_pJoinManager->UpdateMenuState();
}

void CVantorelAppView::ShowJoinManager()
{
    if (!m_pJoinManager)
        return;
    m_pJoinManager->show();
    m_pJoinManager->raise();
    m_pJoinManager->activateWindow();
    if (m_pJoinManager->IsJoining() && m_pJoinManager->GetProgress())
        m_pJoinManager->GetProgress()->show();
    if (m_pJoinerBar)
        m_pJoinerBar->UpdateButtons();
}

void CVantorelAppView::ToggleJoinManagerBar()
{
    if (!m_pJoinManager)
        return;
    if (!m_pJoinerBar) {
        m_pJoinerBar = std::make_unique<CJoinerBarDlg>(m_pJoinManager.get(), this);
        m_pJoinerBar->SetRecentFileHandler([](const QString& path) { theApp.AddToRecentFileList(path); });
        m_pJoinerBar->CreateModeless();
        if (!m_pJoinerBar->SetWndPos(m_Settings.JoinerBarWndPos))
            PlaceJoinManagerBar();
    }
    if (m_pJoinerBar->isVisible()) {
        UpdateSettings([pos = m_pJoinerBar->GetWndPos()](ViewSettings& o) { o.JoinerBarWndPos = pos; });
        m_pJoinerBar->hide();
    } else {
        m_pJoinerBar->show();
        m_pJoinerBar->raise();
        m_pJoinerBar->UpdateButtons();
    }
    UpdateSettings([shown = m_pJoinerBar->isVisible()](ViewSettings& o) { o.JoinerBarState = shown ? 1 : 0; });
}

void CVantorelAppView::PlaceJoinManagerBar()
{
    if (!m_pJoinerBar)
        return;
    const QPoint corner = mapToGlobal(QPoint(width(), 0));
    m_pJoinerBar->move(corner.x() - m_pJoinerBar->frameGeometry().width(), corner.y());
}

BOOL CVantorelAppView::IsJoinManagerBusy() const
{
    return m_pJoinManager && !m_pJoinManager->IsIdle();
}

BOOL CVantorelAppView::IsJoinManagerVisible() const
{
    return m_pJoinManager && m_pJoinManager->isVisible();
}

void CVantorelAppView::ClearJoinOutputPath()
{
    if (m_pJoinManager)
        m_pJoinManager->ClearOutputPath();
}

// ---- The workspace's parts ----

bool CWorkspaceEditing::HasJoinManager()
{
    return m_view.GetJoinManager() != nullptr;
}

bool CWorkspaceEditing::IsJoinListModified()
{
    const CJointDialog* join = m_view.GetJoinManager();
    return join && join->GetRowCount() > 0 && join->IsModified();
}

void CWorkspaceEditing::SaveJoinList()
{
    m_pProjects->SaveJoinList();
}

void CWorkspaceEditing::DropJoinListChanges()
{
    if (CJointDialog* join = m_view.GetJoinManager())
        join->DeleteBackupFile();
}

