#pragma once
// The view's part for closing the program: the save questions of the project and the lists, the
// bounded waits for the library's indexing and for a running save to stop, the last steps (the
// options stored, the controls stilled, the timers killed), and the tray's Exit.
//
// Threads: UI thread only; the waits go on at the notices of their ends, never by blocking.
#include <QStringList>

#include <functional>
#include <memory>

#include "SaveAnswers.h"
#include "app/ShellView.h"
#include "platform/win/WinDefs.h"

class CBatchManagerWindow;
class CJoinManagerWindows;
class CViewControlSet;
class CViewLibrary;
class CViewOptions;
class CWnd;
class CWorkspaceProjects;
class CWorkspaceSaving;
class CWorkspaceTray;

// The bound of every wait of the close path.
constexpr int kCloseWaitMs = 5000;

class CViewClosing final : public IShellClosing {
public:
    // The managers' windows and the tray, the view's.
    struct Windows {
        CBatchManagerWindow& batch;
        CJoinManagerWindows& join;
        CWorkspaceTray& tray;
    };
    // owner is the view's window: the questions' parent and the timers' window; library's indexing
    // wait is stopped before the program closes; projects asks its save question; saving stops a
    // running save.
    CViewClosing(CWnd& owner, const CViewControlSet& controls, CViewOptions& options, CViewLibrary& library,
                 CWorkspaceProjects& projects, CWorkspaceSaving& saving, Windows windows);

    // The session end's query: the questions and the settings stored, TRUE when the program
    // may close; FALSE on a Cancel or while a run goes. The program goes on whole either way:
    // it closes when the session really ends.
    BOOL PrepareToClose() override;
    // close runs once the view is ready, at once or later; never when the user keeps the program.
    void CloseWhenReady(std::function<void()> close) override;
    // The close's last steps: the settings stored, the controls stilled, the timers killed.
    void FinishClose();
    // The tray menu's Exit: the question, then the close path, then the process ends.
    void OnExitProgram();

    // The shell's part of closing: its settings and the recent-file list; tests replace it.
    void SetShellPrepareToClose(std::function<BOOL()> fn) { m_fnShellPrepareToClose = std::move(fn); }
    // Ends the process after the tray's Exit; tests catch it.
    void SetExitProcess(std::function<void(int)> fn) { m_fnExitProcess = std::move(fn); }
    void ExitProcess(int code) { m_fnExitProcess(code); }
    // A shorter bound for the close path's waits, so a test sees a run that does not stop in time.
    void SetCloseWaitMs(int ms) { m_nCloseWaitMs = ms; }

private:
    // The close path after the library's waiter has ended: the run's stop, then the close.
    void CloseAfterLibrary(CSaveAnswers answers, std::function<void()> close);

    CWnd& m_owner;
    const CViewControlSet& m_controlSet;
    CViewOptions& m_options;
    CViewLibrary& m_library;
    CWorkspaceProjects& m_projects;
    CWorkspaceSaving& m_saving;
    Windows m_windows;

    std::function<BOOL()> m_fnShellPrepareToClose;
    std::function<void(int)> m_fnExitProcess;
    int m_nCloseWaitMs = kCloseWaitMs;  // the bound of each wait of the close path
    bool m_bCloseWaiting = false;       // a close waits for the stopped run's end
};
