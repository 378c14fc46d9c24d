// The view's timers, the tray's Exit and the close query.
#include "VantorelAppView.h"
#include "BatchManagerWindow.h"
#include "JoinManagerWindows.h"
#include "WorkspaceTray.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/PerfCounters.h"
#include "core/XMLLangTable.h"

namespace {

const QString kProductName = QString::fromUtf16(kProductFullName);

}  // namespace

void CVantorelAppView::OnTimer(UINT_PTR id)
{
    switch (id) {
    case TIMER_ENGINE_PROGRESS:
        m_pTray->OnProgressTick();
        m_pParts->OnTimerTick(id);
        return;
    case TIMER_HIDE_CURSOR:
        if (m_bFullScreen)
            OnFullScreenTimer();
        m_pParts->OnTimerTick(id);
        return;
    case TIMER_PLAYBACK: case TIMER_BACKUP: case TIMER_LIBRARY_PREVIEW:
        m_pParts->OnTimerTick(id);
        return;
    default:
        CWnd::OnTimer(id);
    }
}

void CVantorelAppView::UpdateAutosaveTimer()
{
    const bool wanted = m_Options.Get().AutoBackupProjects1 && m_pParts->IsBackupDue();
    if (wanted && !HasTimer(TIMER_BACKUP))
        SetTimer(TIMER_BACKUP, kAutosaveIntervalMs);
    else if (!wanted && HasTimer(TIMER_BACKUP))
        KillTimer(TIMER_BACKUP);
}

// Exit from the tray menu runs the program's close path: the save questions, a bounded wait
// for the stopped run, the unfinished output removed, the settings stored.
void CVantorelAppView::OnExitProgram()
{
    CDlgYesNo box(this);
    box.m_strMessageText = Lang("spl_question_exit", "Exit confirmation.\nAre you sure?");
    box.m_strCaption = kProductName;
    if (box.DoModal() != IDYES)
        return;
    if (m_pParts->HasBatchManager())
        m_pParts->AddBatchLogLine(Lang("spl_pressed_exit_button", "Pressed exit button"), 4);
    CloseWhenReady([this] {
        m_pTray->ShowExiting();
        m_fnExitProcess(0);
    });
}

// One question covers every changed tab (naming them when there are several); a save that
// writes nothing (its dialog cancelled, the write failed) keeps the changes, their backups and
// the program open.
bool CVantorelAppView::AskSaveProject()
{
    if (!m_Options.Get().AutoBackupProjects1)
        return true;  // the option governs the question too: nothing asked, nothing dropped
    if (m_pParts->IsProjectModified()) {
        const QStringList names = m_pParts->ChangedProjectNames();
        QString question = GetLanguageString(QStringLiteral("spl_save_changes_to_project_question"),
                                             QStringLiteral("Do you want to save changes you made to current project?"));
        if (names.size() > 1)
            question += QStringLiteral("\n") + names.join(QLatin1Char('\n'));
        const int answer = AskSaveChangesBox(this, question, IDYES);
        if (answer != IDYES && answer != IDNO)
            return false;
        if (answer == IDYES)
            return m_pParts->SaveProject();
    }
    m_pParts->DropProjectChanges();
    return true;
}

bool CVantorelAppView::AskSaveBatchList()
{
    return m_pBatchWindow->AskSaveBatchList();
}

bool CVantorelAppView::AskSaveJoinList()
{
    return m_pJoinWindows->AskSaveJoinList();
}

BOOL CVantorelAppView::PrepareToClose()
{
    auto ready = std::make_shared<bool>(false);
    CloseWhenReady([ready] { *ready = true; });
    return *ready ? TRUE : FALSE;
}

void CVantorelAppView::CloseWhenReady(std::function<void()> close)
{
    if (m_bCloseWaiting)
        return;  // the close already asked for goes on when the run ends
    g_Logger.Write(u"Profiler:\r\n").Write(g_PerfCounters.Report().c_str()).Write(u"\r\n");
    if (!AskSaveProject() || !AskSaveBatchList() || !AskSaveJoinList())
        return;
    m_bCloseWaiting = true;
    m_LibraryWaiter.WhenStopped(m_nCloseWaitMs, [this, close = std::move(close)](bool stopped) mutable {
        m_bCloseWaiting = false;
        if (stopped) {
            CloseAfterLibrary(std::move(close));
            return;
        }
        g_Logger.Write(u"PrepareToClose: the library indexing does not stop\r\n");
        CDlgOK box(this);
        box.m_strMessageText = Lang("spl_busy_try_again", "The media library is still busy. Please try again.");
        box.m_strCaption = kProductName;
        box.DoModal();
    });
}

void CVantorelAppView::CloseAfterLibrary(std::function<void()> close)
{
    if (!m_pParts->IsEngineRunning()) {
        FinishClose();
        close();
        return;
    }
    // A run still going: stop it and go on at its end (bounded), dropping what it left unfinished.
    m_bCloseWaiting = true;
    m_pParts->StopEngine();
    m_pParts->WhenEngineStopped(m_nCloseWaitMs, [this, close = std::move(close)](bool stopped) {
        m_bCloseWaiting = false;
        if (stopped)
            m_pParts->RemovePartialOutput();
        else
            g_Logger.Write(u"PrepareToClose: the engine did not stop in time\r\n");
        FinishClose();
        close();
    });
}

void CVantorelAppView::FinishClose()
{
    m_Options.StoreForClose();
    m_fnShellPrepareToClose();
    // A join still going ends here (bounded); its window goes with the program.
    m_pJoinWindows->StopForClose();
    if (GetSlider())
        GetSlider()->EnableControl(FALSE);
    for (UINT_PTR id : {TIMER_ENGINE_PROGRESS, TIMER_HIDE_CURSOR, TIMER_PLAYBACK, TIMER_BACKUP, TIMER_LIBRARY_PREVIEW})
        KillTimer(id);
}
