#pragma once
// Play with the edited timeline: while playing, the preview player is re-opened on the kept
// fragments only (a "timelines" file played by the timeline source); when playing ends it is
// re-opened on the whole source at the cursor. Both graphs are built on the player's worker;
// the finished player takes the old one's place in the preview session, on the owner's thread.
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
        std::function<int()> subtitleStream;
        std::function<bool()> playing;
        // The kept fragments could not be built while playing was asked (why): the play state
        // ends and the user is told.
        std::function<void(HRESULT)> buildFailed;
    };

    CEditedPreview(CPreviewSession& session, IQVLSliderCtrl& slider, Host host);
    ~CEditedPreview() override;

    // Play: starts building the kept fragments' player, which runs once built. False when the
    // whole source plays as it is (nothing is cut, or the timeline is not one source).
    bool Rebuild();
    // Playing ended: the whole source comes back at the cursor. False when it never left.
    bool Restore();
    // The player's position as the source's media time.
    int64_t PreviewToMedia(int64_t position) const;
    // A seek to the source's media time as the player's position: a cut time goes to the
    // next kept one.
    int64_t MediaToPreview(int64_t media) const;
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
        int64_t mediaStart = 0;
        int64_t length = 0;
    };
    void Open(const QString& path, int64_t position, bool run);
    void DropPending();
    void OnBuilt(HRESULT hr, const CMpegPlayerAdv* built, quint64 generation, int64_t position, bool run);

    CPreviewSession& m_session;
    IQVLSliderCtrl& m_slider;
    Host m_host;
    std::unique_ptr<CMpegPlayerAdv> m_pPending;  // being built on its worker
    std::vector<std::unique_ptr<CMpegPlayerAdv>> m_Dropped;  // superseded, still building
    quint64 m_nGeneration = 0;
    std::vector<Span> m_Spans;   // the kept fragments while their player is (being) live
    bool m_bEdited = false;      // playing asked for the kept fragments
    bool m_bLiveEdited = false;  // the live player plays them: its positions are mapped
    QTemporaryDir m_TempFolder;
};
