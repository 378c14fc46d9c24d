#pragma once
// The workspace's transport: play, pause and stop of the preview player, the play timer that
// keeps the timeline cursor on the player's position, the frame and key-frame steps of the
// cursor or of the active marker, the jumps, and Mute.
#include <atomic>
#include <cstdint>
#include <functional>
#include <QObject>
#include <QTimer>

#include "WorkspaceControls.h"
#include "components/slider/QVLSliderCtrl.h"
#include "platform/win/WinDefs.h"

class CViewControlSet;
class CViewMenus;
class CViewOpenedFile;
class CWnd;
class CWorkspaceLayout;
struct IMpegPlayerAdvCB;
class CViewOptions;
struct ViewSettings;
class CEditedPreview;
class CFrameTimes;
class CMarkerCommands;

// What the transport asks of the preview player.
class INavigationPlayer {
public:
    virtual ~INavigationPlayer() = default;
    // False while no player exists.
    virtual bool Exists() = 0;
    virtual void Run() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    // To the picture the timeline shows at t.
    virtual void Seek(int64_t t) = 0;
    // Where the player stands on its own clock.
    virtual int64_t GetPosition() = 0;
    virtual bool HasVideo() = 0;
    virtual bool IsGraphCreated() = 0;
    virtual int64_t GetPlayableLength() = 0;
    virtual void SetVolume(int level) = 0;
    virtual bool HasAudio() = 0;
    // The video stream's frame duration; 0 when unknown.
    virtual int64_t GetFrameDuration() = 0;
    // Where the player's reports (end of stream) go; null: nowhere.
    virtual void SetCallback(IMpegPlayerAdvCB* callback) = 0;
};

class CViewNavigation final : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t kFrameStep = 250000;         // 25 ms without frame times
    static constexpr int64_t kKeyFrameStep = 10000000;    // 1 s
    static constexpr int64_t kTwoMinutes = 1200000000;
    static constexpr UINT kPlayTickMs = 200;

    static constexpr int kFadeStepMs = 1;

    // The view's objects the transport uses.
    struct ViewParts {
        CWnd& timerOwner;  // the view's window: its play timer's ticks come back through OnTimerTick
        const bool& largeInterface;  // the view's flag: the large variants of the buttons' images
        const CViewControlSet& controlSet;  // the volume and zoom-step sliders
        const CViewMenus& menus;  // the Control, Navigation and View menus' items
        const CViewOpenedFile& openedFile;  // a file is open while it has a name
        CWorkspaceLayout& layout;  // laid out again when the zoom's texts change
        std::function<void(int64_t)> mapPosition;  // a position of the player, for the map's readout
    };

    // playing: where the play state lives when its owner must read it from another thread
    // (the positioning worker); null keeps it here.
    // kept: the preview of the kept fragments alone, played while cut fragments are left out
    // (its player runs on its own clock); null: the whole source always plays.
    CViewNavigation(CViewOptions& settings, ViewParts parts, IQVLSliderCtrl& slider,
                    INavigationPlayer& player, CFrameTimes& frames, std::atomic<bool>* playing = nullptr,
                    CEditedPreview* kept = nullptr);

    void SetControls(const NavigationControls& controls) { m_controls = controls; }

    // A file is open: the steps by frames and the two-minute jumps run only then.
    bool IsInputOpen() const;
    // The play timer; true when the tick was the transport's.
    bool OnTimerTick(UINT_PTR id);
    // The player's report (may come from its thread): 2 is the end of the stream, 3 an error
    // that stopped its graph (reported on the owner's thread).
    HRESULT OnPlayerEvent(int code);

    // Set by the open sequence on every open and stream change.
    // Also the per-file reset of the play state: a new source starts paused.
    void SetSource(int64_t duration, int64_t lastKeyFrame);
    // Whether Play plays the fragments marked as cut out too: the option as it stands when
    // Play is pressed (the preferences window changes it at any time).
    void SetPlayIntervalsMarkedAsCutOut(std::function<bool()> on) { m_fnPlayCutOut = std::move(on); }
    void SetMarkerCommands(CMarkerCommands* markers) { m_pMarkers = markers; }
    void SetCursorDragging(bool on) { m_bCursorDragging = on; }
    bool IsCursorDragging() const { return m_bCursorDragging; }
    void SetActiveMarker(int32_t marker) { m_nActiveMarker = marker; }
    int32_t GetActiveMarker() const { return m_nActiveMarker; }
    // A move of the cursor that is not a jump: the next jump starts from where it now stands.
    void ResetJumpBase() { m_rtJumpBase = -1; }
    // The cursor pressed, dragged or let go of: the current marker's jump base goes when a
    // marker is current and the cursor is not, the cursor's own otherwise.
    void ResetSliderCurrentInterval();

    void SetPlayingState(bool playing);
    bool IsPlaying() const { return m_bPlaying; }
    void OnPlay();
    // Playing paused for an edit goes on from the cursor, even where nothing kept is ahead.
    void Resume();
    void OnPause();
    void OnStop();
    // The steps and jumps are commands: their rule keeps them from running without a file.
    void StepForward(bool keyFrame);
    void StepBackward(bool keyFrame);
    void StepMarkerForward(int32_t marker, bool keyFrame);
    void StepMarkerBackward(int32_t marker, bool keyFrame);
    // amount -1: a twentieth of the timeline.
    void JumpBy(bool forward, int64_t amount);
    void JumpToEdge(bool end);
    void UpdateStepMenuTexts(bool noVideo);
    void OnMuteUnmute();
    bool IsMuted() const { return m_bMuted; }
    void SetVolumeLevel(int level) { m_nVolume = level; }
    int GetVolumeLevel() const { return m_nVolume; }
    // The volume slider moved to that position.
    void UpdateVolume(int position);
    // Gives the player the current volume; a fade-in climbs to it in 1 ms steps of a timer.
    void ApplyVolume(bool fadeIn);
    bool IsFading() const { return m_fade.isActive(); }
    int64_t GetDurationInTimeline();
    // The time last asked for by a jump.
    int64_t GetRequestedPosition() const { return m_rtRequested; }

    // The position field shows t (with frame numbers where the source has them).
    void ShowPosition(int64_t t, bool withFrames);
    // A time of the library preview, which is not on the timeline, counted in the frames given.
    void ShowPreviewPosition(int64_t t, IFrameInSecCB& frames);
    // A time typed into the position field (the cursor goes there) or into the fragment start
    // or stop field (the selected marker goes there, as an undoable move).
    void OnFieldTime(int fieldId);
    // The cursor and the player go to a timeline time (held inside the timeline) as a typed
    // position does: a click on the map's route.
    void SeekTo(int64_t t);
    // The position field shows the cursor, and the texts that follow it are told.
    void ShowCursorPosition();
    // The cursor was let go on the timeline: let go by the mouse with "Slider K-Frame
    // Positioning" checked, it stands on the key frame that holds it, also while playing; else,
    // while the position field counts frames and nothing played (at the press), at the start of
    // the picture shown; the plain time display keeps the time as it is.
    void OnCursorReleased(bool playing);
    // Where a dragged marker lands while the position field counts frames: the start of its
    // frame, or of its key frame with "Markers K-Frame Positioning" checked; t itself at the end
    // and in the plain time display.
    int64_t MarkerDropTime(int64_t t);
    // The time of a new marker at the cursor: the key frame that holds the cursor's picture
    // with "Markers K-Frame Positioning" checked, else that picture; the cursor itself at the end.
    int64_t NewMarkerTime(int64_t cursor);
    // The start of the picture shown at t.
    int64_t SnapToFrame(int64_t t) { return Snap(t); }

signals:
    // The cursor moved by command: the fragment texts and the selected-marker fields follow it.
    void cursorMoved();
    // The player's graph stopped on an error (its source cannot be read any more); the
    // transport stands still already.
    void playbackFailed();

private:
    // Play with cut fragments left out: false when the preview is being rebuilt from the kept
    // fragments and starts on its own once built.
    bool RebuildKeptPreview();
    // Playing ended: the preview comes back paused on the whole source at the cursor; false
    // when it never left it.
    bool RestoreWholeSource();
    // Without the option given, the whole source plays as it is.
    bool PlaysCutOut() const { return !m_fnPlayCutOut || m_fnPlayCutOut(); }
    // The timeline's index answers (it is read in the background after an open).
    bool HasKeyFrameNavigation();
    void ShowMuteButton();
    // Switches the parameter object's key-frame positioning; false without one.
    bool SetKeyFramePositioning(bool keyFrames);
    // The next or previous frame (or key frame) of t; t itself when none is known. The index
    // answers in the source's own times: the question goes there and the answer comes back.
    int64_t NeighbourFrame(int64_t t, bool next);
    // The start of the picture shown at t, when t lies before the first picture; t otherwise.
    // Leaves the key-frame positioning at keyFrames.
    int64_t ShownPicture(int64_t t, bool keyFrames);
    // The key frame that holds t: the one before the next one.
    int64_t KeyFrameHolding(int64_t t);
    // The check mark of a Control menu item; none without the menu.
    bool IsControlItemChecked(UINT item) const;
    // The position field counts frames (time display mode 1).
    bool ShowsFrames() const;
    // A step before the timeline knows the frames: one frame of the stream, or the fixed amount
    // without pictures; never snapped back onto the frame it starts from.
    int64_t FixedStep(bool keyFrame);
    int64_t FixedStepForward(int64_t t, bool keyFrame);
    int64_t Snap(int64_t t);
    // The source's last key frame in timeline time, as the timeline's index knows it.
    int64_t LastKeyFrame();
    // With follow, a zoomed timeline scrolls to show where the cursor lands.
    void MoveCursorTo(int64_t t, bool follow = false);
    // A typed time as the player can show it: its frame, or the end past the last key frame.
    int64_t TypedTimeTarget(int64_t t);
    void MoveMarkerByField(int32_t marker, int64_t t);
    void MoveMarkerTo(int32_t marker, int64_t t);
    void Play(bool fromStart);
    void OnPlaybackTick();
    void SyncCursorToPlayer();
    // The player's position as timeline time, snapped to its frame.
    int64_t PlayerTimelinePosition();
    // Where playing ends on the timeline: its end, or with cut fragments left out, the start of
    // the last kept picture (the end would show a cut picture, or none).
    int64_t PlayEnd();
    void UpdatePlayButtons(bool playing);
    // The graph stopped on an error: playing ends as Stop ends it, and the user is told.
    void OnPlaybackFailed();
    bool MarkerMoves();
    // The time field with that control id, null for another id.
    CSkinEditFramesEx* TimeField(int fieldId) const;

    NavigationControls m_controls;
    CViewOptions& m_settingsHost;  // every change of an option goes through it
    const ViewSettings& m_settings;
    ViewParts m_parts;
    IQVLSliderCtrl& m_slider;
    INavigationPlayer& m_player;
    CFrameTimes& m_frames;
    CEditedPreview* m_pKept;
    CMarkerCommands* m_pMarkers = nullptr;

    std::atomic<bool> m_bOwnPlaying{false};
    std::atomic<bool>& m_bPlaying;
    std::atomic<bool> m_bPlayerEnded{false};
    bool m_bCursorDragging = false;
    std::function<bool()> m_fnPlayCutOut;
    int32_t m_nActiveMarker = -1;
    int64_t m_rtJumpBase = -1;
    int64_t m_rtDuration = 0;
    int64_t m_rtLastKeyFrame = 0;
    int64_t m_rtRequested = -1;
    bool m_bMuted = false;
    int m_nVolume = 80;
    QTimer m_fade;
    int m_nFadeLevel = 0;
};
