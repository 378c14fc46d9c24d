#include "ViewClosing.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

#include "BatchManagerWindow.h"
#include "JoinManagerWindows.h"
#include "SaveAnswers.h"
#include "ViewControlSet.h"
#include "ViewLibrary.h"
#include "ViewOptions.h"
#include "WorkspaceProjects.h"
#include "WorkspaceSaving.h"
#include "ViewTimers.h"
#include "batch/TaskListDialog.h"
#include "WorkspaceTray.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/PerfCounters.h"
#include "core/XMLLangTable.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"

namespace {

const QString kProductName = QString::fromUtf16(kProductFullName);

}  // namespace

CViewClosing::CViewClosing(CWnd& owner, const CViewControlSet& controls, CViewOptions& options, CViewLibrary& library,
                           CWorkspaceProjects& projects, CWorkspaceSaving& saving, Windows windows)
    : m_owner(owner), m_controlSet(controls), m_options(options), m_library(library), m_projects(projects), m_saving(saving),
      m_windows(windows),
      m_fnShellPrepareToClose([] { return TRUE; }), m_fnExitProcess([](int code) { QCoreApplication::exit(code); })
{
}

// Exit from the tray menu runs the program's close path: the save questions, a bounded wait
// for the stopped run, the unfinished output removed, the settings stored.
void CViewClosing::OnExitProgram()
{
    CDlgYesNo box(&m_owner);
    box.m_strMessageText = Lang("spl_question_exit", "Exit confirmation.\nAre you sure?");
    box.m_strCaption = kProductName;
    if (box.DoModal() != IDYES)
        return;
    if (CTaskListDialog* batch = m_windows.batch.GetBatchManager())
        batch->AddLogLine(Lang("spl_pressed_exit_button", "Pressed exit button"), 4);
    CloseWhenReady([this] {
        m_windows.tray.ShowExiting();
        m_fnExitProcess(0);
    });
}

// The session manager's query: the program closes only if the session really ends (the
// application then quits), so nothing here may leave it half closed when another program
// cancels the end. A run going refuses the end: stopping it would lose the output for a session
// that may go on.
BOOL CViewClosing::PrepareToClose()
{
    if (m_bCloseWaiting)
        return FALSE;
    g_Logger.Write(u"Profiler:\r\n").Write(g_PerfCounters.Report().c_str()).Write(u"\r\n");
    if (m_saving.IsEngineRunning()) {
        g_Logger.Write(u"PrepareToClose: a run is going, the session end is refused\r\n");
        return FALSE;
    }
    CSaveAnswers answers;
    if (!m_projects.AskSaveProject(answers) || !m_windows.batch.AskSaveBatchList(answers) ||
        !m_windows.join.AskSaveJoinList(answers))
        return FALSE;
    answers.Commit();
    m_options.StoreForClose();
    m_fnShellPrepareToClose();
    return TRUE;
}

void CViewClosing::CloseWhenReady(std::function<void()> close)
{
    if (m_bCloseWaiting)
        return;  // the close already asked for goes on when the run ends
    g_Logger.Write(u"Profiler:\r\n").Write(g_PerfCounters.Report().c_str()).Write(u"\r\n");
    // A Don't Save drops its changes only when the program really closes.
    CSaveAnswers answers;
    if (!m_projects.AskSaveProject(answers) || !m_windows.batch.AskSaveBatchList(answers) ||
        !m_windows.join.AskSaveJoinList(answers))
        return;
    m_bCloseWaiting = true;
    m_library.StopIndexingWait(m_nCloseWaitMs, [this, answers, close = std::move(close)](bool stopped) mutable {
        m_bCloseWaiting = false;
        if (stopped) {
            CloseAfterLibrary(std::move(answers), std::move(close));
            return;
        }
        g_Logger.Write(u"PrepareToClose: the library indexing does not stop\r\n");
        CDlgOK box(&m_owner);
        box.m_strMessageText = Lang("spl_busy_try_again", "The media library is still busy. Please try again.");
        box.m_strCaption = kProductName;
        box.DoModal();
    });
}

void CViewClosing::CloseAfterLibrary(CSaveAnswers answers, std::function<void()> close)
{
    if (!m_saving.IsEngineRunning()) {
        answers.Commit();
        FinishClose();
        close();
        return;
    }
    // A run still going: stop it and go on at its end (bounded), dropping what it left unfinished.
    m_bCloseWaiting = true;
    m_saving.StopEngine();
    m_saving.WhenEngineStopped(m_nCloseWaitMs, [this, answers, close = std::move(close)](bool stopped) mutable {
        m_bCloseWaiting = false;
        if (stopped)
            m_saving.RemovePartialOutput();
        else
            g_Logger.Write(u"PrepareToClose: the engine did not stop in time\r\n");
        answers.Commit();
        FinishClose();
        close();
    });
}

void CViewClosing::FinishClose()
{
    m_options.StoreForClose();
    m_fnShellPrepareToClose();
    // A join still going ends here (bounded); its window goes with the program.
    m_windows.join.StopForClose();
    if (IQVLSliderCtrl* slider = m_controlSet.Slider())
        slider->EnableControl(FALSE);
    for (UINT_PTR id : {TIMER_ENGINE_PROGRESS, TIMER_HIDE_CURSOR, TIMER_PLAYBACK, TIMER_BACKUP, TIMER_LIBRARY_PREVIEW})
        m_owner.KillTimer(id);
}
