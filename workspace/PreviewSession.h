#pragma once
// The preview's one owner: the player, its positioning worker, the swap to the kept-fragments
// preview and back, the stop before a new stream choice, and the release and rebuild of the
// graph around a save run, and the end of a run: the rebuilt picture awaited, then what the run
// tells the user, one box after another. Everything else asks through here; the outcome of
// what takes time comes back as a signal.
//
// Threads: UI thread. The player builds on its own worker and reports the states its graph
// reaches by queued calls; nothing here waits for them.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "EditedPreview.h"
#include "ViewNavigation.h"
#include "platform/com/HResult.h"
#include "player/MpegPlayer.h"
#include "player/PositioningThread.h"

struct IQVLSliderCtrl;

// Where the user was when the preview let go for a run: the rebuild brings it back there.
struct PreviewRunPlace {
    int64_t cursor = 0;
    bool playing = false;
};

class CPreviewSession final : public QObject, public INavigationPlayer {
    Q_OBJECT
public:
    // playing: the workspace's one play state, read by the positioning worker too.
    explicit CPreviewSession(std::function<bool()> playing, QObject* parent = nullptr);
    ~CPreviewSession() override;

    // The live player, for reading its analysis and results; null while none is open. Every
    // command goes through the session: its life is the session's.
    const CMpegPlayerAdv* Player() const { return m_pPlayer.get(); }
    bool IsOpen() const { return bool(m_pPlayer); }
    // The live player's graph is being built or changed on its worker.
    bool IsBuilding() const;

    // ---- Opening ----
    // Starts building a player for path on its worker; opened(hr) follows unless Close comes
    // first. timelineFiles: the analyses of the library's files, which a timeline project's
    // source takes.
    void Open(const QString& path, int subtitleStream, std::vector<CMediaTypeChecker> timelineFiles = {});
    // The player goes, with any build under way; nothing pending reports afterwards.
    void Close();
    // The live player shows its first picture and follows the timeline's seeks.
    void Start();

    // ---- The transport (INavigationPlayer) ----
    // The reports' target and the volume stay with the session: a player that takes the live
    // one's place, or a graph built again after a run, gets them too.
    // False also while the graph is released (a run, or a rebuild that failed): the timeline
    // goes on without a picture.
    bool Exists() override { return m_pPlayer && !IsReleased(); }
    // Stop returns once asked: the graph stops on the player thread and stateReached follows.
    // Run or Pause given while it stops (the latest of them) is carried out once it has stopped.
    void Run() override;
    void Pause() override;
    void Stop() override;
    // The timeline's seek, through the positioning worker, to the picture the timeline shows
    // at t (the kept-fragments time when they play); at once while the worker does not follow.
    void Seek(int64_t t) override;
    int64_t GetPosition() override;
    bool HasVideo() override;
    bool IsGraphCreated() override;
    int64_t GetPlayableLength() override;
    // The source's length as the timeline has it: the player's seeks and steps stop at its
    // last picture, which a Windows Media file's pictures may reach before it ends.
    void SetVideoLength(int64_t length);
    // The graph's length; 0 when it cannot tell.
    int64_t GetDuration();
    void SetVolume(int level) override;
    // The folder the live player's primary filter may write its own files to (empty: none).
    void SetWorkFolder(const QString& folder);
    bool HasAudio() override;
    int64_t GetFrameDuration() override;
    void SetCallback(IMpegPlayerAdvCB* callback) override;
    // The live graph runs (not while it is built or changed).
    bool IsRunning() const;
    // The live player's view on stream n goes to window (a platform handle), repositioned.
    void AttachVideoWindow(OAHWND window, int stream);
    void RepositionVideo();
    // How the overlay draws subtitles, in the live player and every player after it.
    void SetSubtitleStyle(const SubtitleOverlayStyle& style);
    // The user's decoder, splitter and renderer choices, written into every player before its
    // graph is built (a new open, the kept fragments' player, a rebuild). mediaFile is the file
    // that player opens, which is not always the file in the workspace.
    using PlayerSettingsFill = std::function<void(CPlayerViewState&, const QString& mediaFile)>;
    void SetPlayerSettings(PlayerSettingsFill fill) { m_fnPlayerSettings = std::move(fill); }
    void ApplyPlayerSettings(CPlayerViewState& state, const QString& mediaFile) const
    {
        if (m_fnPlayerSettings)
            m_fnPlayerSettings(state, mediaFile);
    }

    const SubtitleOverlayStyle& GetSubtitleStyle() const { return m_subtitleStyle; }
    // The messages the build collected for the user.
    std::vector<CPlayerMessage> TakeMessages();
    // Shows a build's messages to the user; set by the workspace.
    void SetMessageShower(std::function<void(const std::vector<CPlayerMessage>&)> show) { m_fnShowMessages = std::move(show); }
    // What the player's builds collected since (a rebuild, the kept fragments' player, a second
    // camera's file) is told, after what is being told already.
    void TellMessages(CMpegPlayerAdv& player);
    // Adds a second camera's file to the live player; done(hr) on this thread unless the
    // player is gone or replaced first. Its picture goes to window.
    void LoadSecondCamera(const QString& path, OAHWND window, std::function<void(HRESULT)> done);
    // Shows the opened file's picture in main (own) or in the other window, the second camera's
    // in the other one; false while no second camera is loaded.
    bool ShowCameras(bool own, OAHWND main, OAHWND other);
    // Both cameras' pictures fit their windows again (one of them was resized).
    void RepositionCameras();

    // ---- The kept fragments' preview ----
    // Attached once the timeline exists. source: the media file the workspace plays directly
    // (empty when it plays a timeline file); buildFailed: the kept fragments could not be built
    // while playing was asked.
    void AttachEditedPreview(IQVLSliderCtrl& slider, CEditedPreview::Host host);
    CEditedPreview* Edited() const { return m_pEdited.get(); }
    // A player built elsewhere (the kept fragments' or the whole source's) takes the live one's
    // place, seeking to position; the old one goes as on a close.
    void Replace(std::unique_ptr<CMpegPlayerAdv> player, int64_t position);
    // A player no one plays any more (replaced, closed, or a build no longer wanted): hidden and
    // silent at once, it stops and lets go of its file on its worker and goes once that is
    // done. The UI thread never waits for it; the session ends any left when it goes, waiting
    // no longer than a player's end may take.
    void LetGo(std::unique_ptr<CMpegPlayerAdv> player);

    // ---- A new stream choice ----
    // Stops the player; then(true) once it reports stopped, then(false) when it has not within
    // timeoutMs (the player is left as it is). The positioning worker stops first and comes
    // back with then(false).
    void StopThen(int timeoutMs, std::function<void(bool stopped)> then);
    // After a stop that led nowhere: the player follows the timeline again.
    void ResumePositioning();

    // ---- Around a save run ----
    using RunPlace = PreviewRunPlace;
    // Lets go of the source file (the engine is about to read it): the session reads as released
    // at once, released() follows once the graph has stopped and closed the file, then then().
    // place is kept unless a failed rebuild left the graph released since the last run.
    void ReleaseForRun(const RunPlace& place = {}, std::function<void()> then = {});
    const RunPlace& PlaceAtRelease() const { return m_run.place; }
    bool IsReleased() const;
    // Builds the released graph again on the worker, with the player settings as they are now;
    // restored(hr) follows. False when nothing was released or a rebuild is under way.
    bool Restore();
    bool IsRestoring() const { return m_bRestoring; }

    // ---- The end of a run and what is told after it ----
    // The run has ended: the graph is built again (restored(hr) follows), and once its first
    // picture is on screen (at once without one or after a failed rebuild; at the latest after
    // a bound) tell() runs from the event loop, then every step told so far and after, in order;
    // done() once the last has returned and the run's end is over, before what was asked meanwhile.
    void EndRun(std::function<void()> tell, std::function<void()> done = {});
    // A run has ended and its picture or its steps are still to come.
    bool IsRunEnding() const { return m_run.phase != RunPhase::Idle; }
    // What was asked while the run ended (the newest only), run once its last step is done.
    void AfterRunEnd(std::function<void()> then) { m_run.afterEnd = std::move(then); }
    // Runs then from the event loop once no run's end and no rebuild is under way (at once when
    // none is): what the user asked for while the preview came back, such as an open.
    void WhenSettled(std::function<void()> then);
    // A step that tells the user something (a box): the steps run one after another from the event
    // loop, each once the one before has returned (a box answered), never inside the caller's
    // callback nor inside another step; held while a run's end waits for its picture.
    void Tell(std::function<void()> step);

signals:
    void opened(HRESULT hr);
    // Another player took the live one's place (the kept fragments or the whole source): its
    // window, reports and volume are to be set up.
    void playerReplaced();
    // A state the live player's graph settled in.
    void stateReached(LONG state);
    // The source file is closed: an engine may open it now.
    void released();
    void restored(HRESULT hr);

private:
    enum class RunPhase {
        Idle,
        Rebuilding,  // the run has ended; its graph and picture are not back yet
        Telling,     // the picture is back: the steps are told
    };
    // A save run's state on the preview's side (UI thread).
    struct RunState {
        RunPhase phase = RunPhase::Idle;
        RunPlace place;
        std::vector<QPointer<QWidget>> windows;  // where the released graph showed its picture
        bool pictureBack = false;        // a rebuilt renderer has painted in one of them
        bool rebuilt = false;            // restored() has come for the run's end
        quint64 end = 0;                 // the run's end a bound's timeout belongs to
        std::function<void()> tell;      // runs once the picture is back
        std::function<void()> done;      // runs once the last step has returned
        std::function<void()> afterEnd;  // asked for meanwhile
        std::deque<std::function<void()>> steps;
        bool stepQueued = false;   // a turn of the event loop will play the next step
        bool stepRunning = false;  // a step (a box) is on screen
    };
    // The rebuild reported: the run's end waits for the picture unless there is none to wait for.
    void OnRunRebuilt(HRESULT hr);
    // Runs what waited for the preview to settle, once it has.
    void MaybeSettled();
    std::vector<std::function<void()>> m_settledWaits;
    void OnPicturePresented(QWidget* where);
    void PictureBack();
    void PlayNextLater();
    void PlayNext();
    // released() and what waits for it.
    void Released();

    void Watch(CMpegPlayerAdv& player);
    // What a new live player takes over: the reports' target and the volume.
    void Adopt(CMpegPlayerAdv& player);
    void AskStop(quint64 wait);
    void EndStopWait(quint64 wait, bool stopped);
    // The stop asked by Stop has reported (or taken too long): what was asked meanwhile goes on.
    void EndStopping();
    // The stop under way is no one's concern any more (a new player, a close); nothing follows it.
    void ForgetStopping();

    std::function<bool()> m_fnPlaying;
    PlayerSettingsFill m_fnPlayerSettings;
    std::function<void(const std::vector<CPlayerMessage>&)> m_fnShowMessages;
    std::unique_ptr<CMpegPlayerAdv> m_pPlayer;
    // Players let go of whose graph still stops or releases; each goes once its worker reports,
    // the rest with the session (their workers joined then).
    std::vector<std::unique_ptr<CMpegPlayerAdv>> m_retired;
    SubtitleOverlayStyle m_subtitleStyle;
    CPositioningThread m_positioning;  // the timeline's seeks, off the UI thread
    std::unique_ptr<CEditedPreview> m_pEdited;
    quint64 m_nGeneration = 0;  // the open a build result belongs to
    quint64 m_nStopWait = 0;    // the stop wait a report or timeout belongs to
    QPointer<QObject> m_pStopWatch;  // carries the stop wait's connection and timers
    std::function<void(bool)> m_fnStopped;
    bool m_bRestoring = false;
    IMpegPlayerAdvCB* m_pCallback = nullptr;
    int m_nVolume = -1;  // the last level asked for; -1: never set
    bool m_bSecondCamera = false;  // the live player holds a second camera's file
    bool m_bStopping = false;  // Stop asked the live player, which has reported no state since
    quint64 m_nStopping = 0;   // the stop a bound's timeout belongs to
    std::function<void()> m_fnAfterStop;  // the command given while stopping
    quint64 m_nPlayerGeneration = 0;  // changes with every new live player
    RunState m_run;
    std::vector<std::function<void()>> m_releaseWaits;  // what waits for released()
};
