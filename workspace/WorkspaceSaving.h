#pragma once
// The workspace's one save run: the engine connection, the run every save command starts
// through, the release gate that lets the preview go of the source for the run and builds it
// again after, the run's end with its boxes, and the engine questions the close asks.
//
// Threads: the UI thread only. The engine runs on its own thread and the preview is rebuilt on
// the player's worker; both report back by queued calls.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "dialogs/SaveRun.h"
#include "platform/win/WinDefs.h"

class CLibraryPreview;
class CPreviewSession;
class CViewControlSet;
class CViewFrameAccuracy;
class CWorkspaceCameras;
class CWorkspaceOpening;
class CWnd;
class QWidget;
namespace engine {
class CEngineConnection;
}

class CWorkspaceSaving final : public QObject {
    Q_OBJECT
public:
    // The editing road's concerns the run uses. The cameras and the library preview are made
    // after this object: read only once a run goes.
    struct Siblings {
        CWorkspaceOpening& opening;
        CPreviewSession& session;
        const std::atomic<bool>& playing;  // the one play state, where the run found it
        const std::unique_ptr<CWorkspaceCameras>& cameras;
        const std::unique_ptr<CLibraryPreview>& libraryPreview;
        // The transport's pause and resume: its buttons and timer follow.
        std::function<void()> pausePlayer;
        std::function<void()> resumePlayer;
        std::function<void()> focusTimeline;
        std::function<void()> updateMovieInformation;
        std::function<void(const QString& text, const QString& caption)> showBox;
    };
    // window: the view's, repainted around a run; owner: the same window as the owner of the
    // run's boxes; controls: the timeline, read when a run goes (made after this object).
    CWorkspaceSaving(Siblings editing, QWidget& window, CWnd& owner, const CViewControlSet& controls,
                     CViewFrameAccuracy& accuracy, QObject* parent = nullptr);
    ~CWorkspaceSaving() override;

    engine::CEngineConnection* Engine() const { return m_pEngine.get(); }
    // The run there is; null before the first save.
    engine::CSaveRun* SaveRun() const { return m_pSaveRun; }
    // The one save run of the workspace, made on first use; every save command starts through
    // it and its end comes back as runEnded.
    engine::CSaveRun& PrepareSaveRun();
    // The view is going: the run and its progress window go now, before what they point at.
    void DropSaveRun();

    // Lets the preview go of the source right before the engine starts; released() once the
    // file is closed (at once when no preview holds it). The session's Restore builds it again
    // on the player's worker, where the user left it.
    void ReleasePreviewForRun(std::function<void()> released = {});
    // The preview's graph built again where the user is, after a playback choice changed.
    void RebuildPreview();

    // A run goes, or its preview is still being built again after it.
    bool IsEngineRunning() const;
    void StopEngine();
    // Calls `then` on the UI thread once the stopped run has ended (true) or timeoutMs passed
    // first (false); at once when no run goes.
    void WhenEngineStopped(int timeoutMs, std::function<void(bool stopped)> then);
    // Deletes the output of a run that was cancelled.
    void RemovePartialOutput();
    // The running save's progress window in words, for the tray's tip.
    QString GetProgressSummary() const;
    // The main window moved: the progress window over it comes along, centred again.
    void OnMainFrameMoved();
    // The interface language changed: the progress window's buttons take their texts again.
    void OnLanguageChanged();
    // Who takes the engine error that ends a list run into a log in place of its box: true when
    // it took it. A full disk is boxed all the same.
    void SetListRunErrorLog(std::function<bool(const engine::SaveRunResult&)> log) { m_fnListRunErrorLog = std::move(log); }

signals:
    // The run's end once the preview is back: its own boxes are told, the starter's come next.
    void runEnded(const engine::SaveRunResult& result);
    // Everything of the run's end has been told.
    void saveFinished(int outcome);

private:
    void OnPreviewRestored(HRESULT hr);
    void OnSaveFinished(const engine::SaveRunResult& result);
    // The run's end, once the preview is back: its boxes and the starter's own, told in order.
    void TellRunEnd(const engine::SaveRunResult& result);

    const Siblings m_siblings;
    QWidget& m_window;
    CWnd& m_owner;
    const CViewControlSet& m_controls;
    CViewFrameAccuracy& m_accuracy;
    std::unique_ptr<engine::CEngineConnection> m_pEngine;
    QPointer<engine::CSaveRun> m_pSaveRun;  // a child of this object, deleted before the engine
    std::function<bool(const engine::SaveRunResult&)> m_fnListRunErrorLog;
};
