#pragma once
// Play with the edited timeline: while playing, the preview player is re-opened on the kept
// fragments only, of one file or of every clip of the timeline in order (a "timelines" file
// played by the timeline source); when playing ends it is re-opened on the whole source at the
// cursor. Both graphs are built on the player's worker; the finished player takes the old
// one's place in the preview session, on the owner's thread. A player it no longer wants goes
// to the session, which lets go of it without the UI thread waiting.
//
// Times: the whole source's player counts the full axis of the timeline (the clips back to
// back, cut fragments included); the kept fragments' player counts only what it plays. Both
// are mapped to and from timeline time here, through the timeline's own mapping.
#include <QObject>
#include <QTemporaryDir>

#include "platform/com/HResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CMpegPlayerAdv;
class CPreviewSession;
struct IQVLSliderCtrl;

class CEditedPreview final : public QObject {
public:
    // What it needs of the workspace.
    struct Host {
        // The media file the preview plays directly; empty when none is open or the item plays
        // through its own timeline file.
        std::function<QString()> source;
        // The item's own timeline file the preview plays; empty when it plays the media file.
        std::function<QString()> timelineFile;
        std::function<int()> subtitleStream;
        std::function<bool()> playing;
        // The kept fragments could not be built while playing was asked (why): the play state
        // ends and the user is told.
        std::function<void(HRESULT)> buildFailed;
    };

    CEditedPreview(CPreviewSession& session, IQVLSliderCtrl& slider, Host host);
    ~CEditedPreview() override;

    // Play: starts building the kept fragments' player, which runs once built. False when the
    // whole source plays as it is (nothing is cut or silenced).
    bool Rebuild();
    // Playing ended: the whole source comes back at the cursor. False when it never left.
    bool Restore();
    // The live player's position on the timeline's full axis.
    int64_t PlayerToFull(int64_t position) const;
    // A timeline time as the live player's position: the picture the timeline shows there
    // (past a collapsed fragment); while the kept fragments play, a cut time goes to the next
    // kept one.
    int64_t TimelineToPlayer(int64_t t) const;
    // The player was released with its source: nothing pending, nothing mapped.
    void Reset();
    // The preview's stream choice changed: the whole source is built again with it, at the
    // cursor, and takes the live player's place once built. False while the kept fragments
    // play (the source picks the choice up when it comes back) or the item plays through its
    // own timeline file.
    bool ReopenSource();

private:
    struct Span {
        int64_t playStart = 0;
        int64_t fullStart = 0;
        int64_t length = 0;
    };
    // The whole source: the media file or the item's timeline file.
    QString WholeSource() const;
    // Where the whole source's player stands for the cursor.
    int64_t CursorPlace() const;
    void Open(const QString& path, int64_t position, bool run);
    // The player being built goes, and a build already under way reports to no one: the new
    // generation is returned.
    quint64 DropPending();
    void OnBuilt(HRESULT hr, quint64 generation, int64_t position, bool run);

    CPreviewSession& m_session;
    IQVLSliderCtrl& m_slider;
    Host m_host;
    std::unique_ptr<CMpegPlayerAdv> m_pPending;  // being built on its worker
    quint64 m_nGeneration = 0;
    std::vector<Span> m_Spans;   // the kept fragments while their player is (being) live
    bool m_bEdited = false;      // playing asked for the kept fragments
    bool m_bLiveEdited = false;  // the live player plays them: its positions are mapped
    QTemporaryDir m_TempFolder;
};
