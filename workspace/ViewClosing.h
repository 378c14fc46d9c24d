#pragma once
// The view's part for closing the program: the save questions of the project and the lists, the
// bounded waits for the library's indexing and for a running save to stop, the last steps (the
// options stored, the controls stilled, the timers killed), the tray's Exit, and the backup
// timer's rule.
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
class CWorkspaceTray;

constexpr UINT kAutosaveIntervalMs = 10000;

// The bound of every wait of the close path.
constexpr int kCloseWaitMs = 5000;

class CViewClosing final : public IShellClosing {
public:
    // The managers' windows and the tray are the view's, made after this: held by their owners.
    struct Windows {
        const std::unique_ptr<CBatchManagerWindow>& batch;
        const std::unique_ptr<CJoinManagerWindows>& join;
        const std::unique_ptr<CWorkspaceTray>& tray;
    };
    // What closing asks of the editing road, which holds the projects and the runs.
    struct Links {
        // Backups handed over and not yet written: the backup timer runs meanwhile.
        std::function<bool()> isBackupDue;
        std::function<bool()> isProjectModified;
        // The names of the changed projects, the live one first.
        std::function<QStringList()> changedProjectNames;
        // False when nothing was written: the changes and their backups stay.
        std::function<bool()> saveProject;
        // The drop of the changes that stand now, run once the action answered Don't Save goes through.
        std::function<std::function<void()>()> projectChangesDrop;
        // The editing engine's run: whether one goes, its stop, then (on the UI thread) once it
        // has ended (true) or the bound passed first (false); the output of a cancelled run.
        std::function<bool()> isEngineRunning;
        std::function<void()> stopEngine;
        std::function<void(int timeoutMs, std::function<void(bool stopped)> then)> whenEngineStopped;
        std::function<void()> removePartialOutput;
    };
    // owner is the view's window: the questions' parent and the timers' window; library's indexing
    // wait is stopped before the program closes.
    CViewClosing(CWnd& owner, const CViewControlSet& controls, CViewOptions& options, CViewLibrary& library,
                 Windows windows, Links links);

    // TRUE when the program may close now; with a run to stop it is FALSE and the close steps
    // finish when the run has ended.
    BOOL PrepareToClose() override;
    // close runs once the view is ready, at once or later; never when the user keeps the program.
    void CloseWhenReady(std::function<void()> close) override;
    // The close's last steps: the settings stored, the controls stilled, the timers killed.
    void FinishClose();
    // The project's save question before the documents are closed or replaced (the lists' are
    // their windows'); false when the user cancelled or the save failed. A Don't Save goes into
    // answers, for the caller to commit once its action goes through.
    bool AskSaveProject(CSaveAnswers& answers);
    // The tray menu's Exit: the question, then the close path, then the process ends.
    void OnExitProgram();
    bool IsAutoBackupEnabled() const;
    // The backup timer runs while backups are on and one is still to be written, and only then.
    void UpdateAutosaveTimer();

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
    Windows m_windows;
    Links m_links;

    std::function<BOOL()> m_fnShellPrepareToClose;
    std::function<void(int)> m_fnExitProcess;
    int m_nCloseWaitMs = kCloseWaitMs;  // the bound of each wait of the close path
    bool m_bCloseWaiting = false;       // a close waits for the stopped run's end
};
