#pragma once
// A new stream choice applied to the editing player: players never switch streams in place,
// so the choice is written into the live item's "timelines" file and the player is re-opened
// on it, with position, markers, zoom and play state put back.
//
// Threads: UI thread. The stop before the re-open waits a bounded time; the re-open itself is
// the workspace's asynchronous open.
#include <QObject>

#include <functional>

class CVantorelAppView;
class CWorkspaceEditing;

// Stream kinds of a choice.
enum StreamKind : int { kStreamVideo = 0, kStreamAudio = 1, kStreamText = 2 };

// Waits until isStopped() holds, serving events, for at most timeoutMs; false when the player
// never reported stopped in that time.
bool WaitForPlayerStopped(const std::function<bool()>& isStopped, int timeoutMs);

class CStreamChange final : public QObject {
    Q_OBJECT
public:
    static constexpr int kStopWaitMs = 5000;

    CStreamChange(CVantorelAppView& view, CWorkspaceEditing& editing);

    // index: 0-based stream of the kind, -1 none. False when nothing was re-opened (no file,
    // an open under way, a player that would not stop, a file that cannot be written).
    bool ChangeEditingStream(int kind, int index);

private:
    CVantorelAppView& m_view;
    CWorkspaceEditing& m_editing;
};
