/*
 * Moves the program's windows into the notification area and back. MinimizeToTray notes which
 * companion windows were visible, hides them with the main window and starts a timer;
 * RestoreFromTray works from the same notes, whether a click on the icon or the end of the run
 * calls for it. Clicks are not acted on in the icon's signal but posted to the owner window and
 * handled in OnMessage. An icon must have been created first, as MinimizeToTray hides nothing
 * without one.
 */
#include "WorkspaceTray.h"
#include "WorkspaceSaving.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <utility>

#include "ViewTimers.h"
#include "WorkspaceBitmaps.h"
#include "WorkspaceCommands.h"
#include "core/XMLLangTable.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"
#include "platform/win/Wnd.h"
#include "dialogs/DialogProgress.h"

namespace {

const QString kProductName = QString::fromUtf16(kProductFullName);

}  // namespace

CWorkspaceTray::CWorkspaceTray(CWnd& owner, std::function<void(bool)> showMainWindow, const CWorkspaceSaving& saving)
    : m_owner(owner), m_fnShowMainWindow(std::move(showMainWindow)), m_pSaving(&saving),
      m_nNotifyMessage(RegisterWindowMessage(QStringLiteral("WM_TRAYICON_NOTIFY"))),
      m_pMenu(std::make_unique<QMenu>())
{
}

// Defined here because the header only forward-declares QMenu and QSystemTrayIcon, and unique_ptr
// needs the complete types to delete them.
CWorkspaceTray::~CWorkspaceTray() = default;

void CWorkspaceTray::CreateTrayIconIfAvailable()
{
    // The progress windows' Hide asks the view, which goes to the tray when it has an icon.
    CDialogProgress::SetTrayWindow(m_owner.GetSafeHwnd());
    if (QSystemTrayIcon::isSystemTrayAvailable())
        CreateTrayIcon();
}

void CWorkspaceTray::CreateTrayIcon()
{
    m_pIcon = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(WorkspaceTrayImage())));
    // The icon's clicks reach the view as its notice, in their turn among the view's messages.
    QObject::connect(m_pIcon.get(), &QSystemTrayIcon::activated, m_pIcon.get(), [this](QSystemTrayIcon::ActivationReason r) {
        // A single click (Trigger) posts the same notice as a double click. If both reasons
        // arrive, the second notice finds the flags already cleared and brings back no companion
        // twice.
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
            m_owner.PostMessage(m_nNotifyMessage, 0, WM_LBUTTONDBLCLK);
        else if (r == QSystemTrayIcon::Context)
            m_owner.PostMessage(m_nNotifyMessage, 0, WM_RBUTTONDOWN);
    });
}

void CWorkspaceTray::SetManagerWindows(QWidget* batch, QWidget* join)
{
    m_pBatchWindow = batch;
    m_pJoinWindow = join;
}

void CWorkspaceTray::MinimizeToTray()
{
    CDialogProgress* progress = CDialogProgress::TakeHiddenToTray();
    if (!m_pIcon)
        return;
    m_pIcon->setToolTip(kProductName.left(127));
    m_pIcon->show();
    m_pIcon->showMessage(kProductName.left(63), Lang("spl_processing_here", "Processing here..."));
    // Visibility must be read before the hide, since the restore shows only what is flagged here.
    // With batch open and join closed, only batch comes back.
    m_bJoinVisible = m_pJoinWindow && m_pJoinWindow->isVisible();
    if (m_bJoinVisible)
        m_pJoinWindow->hide();
    m_bSplitVisible = m_pSplitWindow && m_pSplitWindow->isVisible();
    if (m_bSplitVisible)
        m_pSplitWindow->hide();
    m_bBatchVisible = m_pBatchWindow && m_pBatchWindow->isVisible();
    if (m_bBatchVisible)
        m_pBatchWindow->hide();
    // The run's window goes too; the end of its run brings the program back.
    if (m_pProgress)
        QObject::disconnect(m_pProgress, &CDialogProgress::runFinished, m_pIcon.get(), nullptr);
    // Null when no run window was hidden; the tip then falls back to the save run.
    m_pProgress = progress;
    if (progress) {
        progress->hide();
        QObject::connect(progress, &CDialogProgress::runFinished, m_pIcon.get(), [this, progress] {
            // Disconnecting makes this fire once, so a later run in the same window doesn't
            // restore the program. The member is cleared before the restore, which could otherwise
            // show the finished window again.
            QObject::disconnect(progress, &CDialogProgress::runFinished, m_pIcon.get(), nullptr);
            m_pProgress = nullptr;  // its run is over: it stays hidden
            RestoreFromTray();
        });
    }
    m_bInTray = true;
    m_fnShowMainWindow(false);
    // Timer 2 keeps the icon's tip on the run's progress while the program is away.
    m_owner.SetTimer(TIMER_ENGINE_PROGRESS, kProgressTipMs);
}

void CWorkspaceTray::RestoreFromTray()
{
    if (m_pIcon)
        m_pIcon->hide();
    // Each flag is read and cleared in one step, so a repeated call kills no timer and shows no
    // companion.
    if (std::exchange(m_bInTray, false))
        m_owner.KillTimer(TIMER_ENGINE_PROGRESS);
    m_fnShowMainWindow(true);
    if (QPointer<CDialogProgress> progress = std::exchange(m_pProgress, nullptr)) {
        QObject::disconnect(progress, &CDialogProgress::runFinished, m_pIcon.get(), nullptr);
        if (!progress->IsStopped())
            progress->show();
    }
    if (std::exchange(m_bBatchVisible, false) && m_pBatchWindow)
        m_pBatchWindow->show();
    if (std::exchange(m_bJoinVisible, false) && m_pJoinWindow)
        m_pJoinWindow->show();
    if (std::exchange(m_bSplitVisible, false) && m_pSplitWindow)
        m_pSplitWindow->show();
}

bool CWorkspaceTray::OnMessage(UINT message, WPARAM, LPARAM lParam)
{
    // The zero check keeps message 0 from matching if the registered number is itself zero.
    if (message != m_nNotifyMessage || !message)
        return false;
    if (lParam == WM_LBUTTONDBLCLK) {
        RestoreFromTray();
        return true;
    }
    // Other notices under this number are still the icon's, so they are consumed without effect.
    if (lParam != WM_RBUTTONDOWN)
        return true;
    // One menu object is reused; without the clear its entries would pile up with each right
    // click.
    m_pMenu->clear();
    SetActionCommandId(m_pMenu->addAction(Lang("spl_show_program", "Show Program")), ID_SHOW_PROGRAM);
    SetActionCommandId(m_pMenu->addAction(Lang("spl_show_progress", "Show Progress")), ID_SHOW_PROGRESS);
    SetActionCommandId(m_pMenu->addAction(Lang("spl_exit_program", "Exit Program")), ID_EXIT_PROGRAM);
    TrackPopupMenu(m_pMenu.get(), QCursor::pos(), &m_owner);
    return true;
}

void CWorkspaceTray::OnProgressTick()
{
    // KillTimer leaves timer messages already queued, so a late tick can arrive after the restore.
    if (m_bInTray)
        UpdateTip();
}

QString CWorkspaceTray::GetTrayProgressText() const
{
    // The window that went to the tray wins over the save run. Both are QPointers, null once their
    // object is deleted.
    return m_pProgress ? m_pProgress->GetProgressSummary() : m_pSaving ? m_pSaving->GetProgressSummary() : QString();
}

void CWorkspaceTray::UpdateTip()
{
    if (m_pIcon)
        m_pIcon->setToolTip(GetTrayProgressText().left(127));
}

void CWorkspaceTray::ShowProgress()
{
    // A 200-character summary is shown whole here but cut to 127 in the tip.
    if (m_pIcon)
        m_pIcon->showMessage(kProductName.left(63), GetTrayProgressText().left(255));
}

void CWorkspaceTray::ShowExiting()
{
    if (!m_pIcon)
        return;
    m_pIcon->showMessage(kProductName.left(63), Lang("spl_exiting", "Exiting..."));
    m_pIcon->hide();
}
