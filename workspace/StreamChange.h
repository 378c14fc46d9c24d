#pragma once
// A new stream choice applied to the editing player: players never switch streams in place,
// so the choice is written into the live item's "timelines" file and the player is re-opened
// on it, with position, markers, zoom and play state put back.
//
// Threads: UI thread. The re-open continues once the preview session reports the player
// stopped (bounded); the re-open itself is the workspace's asynchronous open.
#include <QObject>
#include <QPointer>
#include <array>
#include <climits>
#include <functional>
#include <memory>

#include "medialib/MediaLibraryItem.h"

class CDialogStreamSelection;
class CPreviewSession;
struct QVL_TimeLine;
struct QVL_TimeLineTrack;
struct StreamChoice;
class CProjectTabs;
class CWorkspaceOpening;
class CWorkspaceStreamChoice;
class CViewCameras;
class CViewLibrary;

// Stream kinds of a choice.
enum StreamKind : int { kStreamVideo = 0, kStreamAudio = 1, kStreamText = 2 };

// A dual-stream camera's track (its first clip's record of that format) keeps the other camera's
// picture beside the chosen one: its further video list names the other stream.
void KeepOtherCamera(QVL_TimeLineTrack& track, const MediaLibraryList& library);
// The streams a track keeps (its first, 1-based, and its further ones) as the stream window's
// choice, only for the kinds the track sets; a save of the track takes these.
StreamChoice KeptStreamsOfTrack(const QVL_TimeLineTrack& track);
// A project's choice for the window: its first track's kept streams, and the preview streams
// its view record carries (-1 where it carries none).
StreamChoice ProjectStreamChoice(const QVL_TimeLine& timeline);

class CStreamChange final : public QObject {
    Q_OBJECT
public:
    static constexpr int kStopWaitMs = 5000;

    // The editing road's concerns and its one play state; the save commands go with the view.
    struct Siblings {
        CWorkspaceOpening& opening;
        const std::unique_ptr<CWorkspaceStreamChoice>& streamChoice;
        std::function<bool()> playing;
        std::function<void()> pausePlayer;
        std::function<void()> resumePlayer;
        // After the sound was switched: a fragment marked silent the new stream cannot carry is told of.
        std::function<void(int stream)> checkSilence;
        std::function<void(const QString& text, const QString& caption)> showBox;
    };
    // The camera tabs choose a file's picture track; the library's thumbnails follow the choice.
    CStreamChange(CViewCameras& cameras, CViewLibrary& library, Siblings editing, CPreviewSession& session,
                  CProjectTabs& tabs);

    // index: 0-based stream of the kind, -1 none. False when refused at once (no file, an open
    // under way, nothing to re-open); else the re-open follows once the player has stopped. A
    // player that does not stop in time, or a file that cannot be written, leaves the preview
    // as it was, the first with a message.
    bool ChangeEditingStream(int kind, int index);

    // The stream selection window's new preview stream of a kind (-1: none of it). Subtitles
    // show at once; a picture or sound choice waits until the window closes, so the re-open
    // never removes the window under the user, and every kind chosen goes in one re-open.
    void OnPanelChoice(CDialogStreamSelection* panel, int kind, int index);
    // A window rebuilt after the re-open shows the choice the live item plays; a camera pair's
    // shows the camera in the main window.
    void ShowChoiceIn(CDialogStreamSelection& panel) const;

private:
    static constexpr int kUnchanged = INT_MIN;
    // The file's streams are known: a file with two picture tracks gets the camera tabs.
    void OnStreamsReady();
    using Choice = std::array<int, 3>;  // per kind: 0-based stream, -1 none, kUnchanged
    bool ChangeEditingStreams(const Choice& choice);
    void ApplyPendingChoice();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnStopped(bool stopped, const Choice& choice, bool wasRunning, bool hasVideo, bool hasAudio);

    CViewCameras& m_cameras;
    CViewLibrary& m_library;
    const Siblings m_siblings;
    CPreviewSession& m_session;
    CProjectTabs& m_tabs;
    Choice m_Pending {kUnchanged, kUnchanged, kUnchanged};
    QPointer<CDialogStreamSelection> m_pWatchedPanel;  // applied when it hides
};
