#pragma once
// The library preview: a click on a library tile plays that file in a player of its own,
// without opening it for editing. The player plays a temporary "timelines" project of the
// first selected tile; the workspace's graph lets go of its source meanwhile and comes back
// when an editing tab is activated. Timer 6 follows the position while it plays and goes on
// to the next tile when one ends.
//
// Threads: UI thread. The player builds its graph on its own worker and reports by queued
// calls; nothing here waits for it. A camera pair's second file joins the preview's graph on
// that worker too, and shows in the floating camera window.
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "ViewCameras.h"
#include "ViewLibrary.h"
#include "ViewNavigation.h"
#include "ViewTelemetry.h"
#include "FrameTimes.h"
#include "WorkspaceControls.h"
#include "core/JobThread.h"
#include "dialogs/StreamSelection.h"
#include "platform/com/HResult.h"
#include "player/MpegPlayer.h"

class CWnd;
class CPreviewSession;
class CProjectTabs;
class CWorkspaceOpening;
class CWorkspaceStreamChoice;
class CWorkspaceTransport;
class CViewLibrary;
class CViewMenus;
class CCommandTable;
class CSimpleSliderMediaLibraryPlayer;
class MediaLibraryItem;
struct QVL_TimeLines;

namespace engine {
struct ScreenshotSource;
}

class CLibraryPreview final : public QObject, public INavigationPlayer, public IMpegPlayerAdvCB {
    Q_OBJECT
public:
    // A move of the position slider shorter than this (100-ns units) seeks nowhere.
    static constexpr int64_t kMinSeekStep = 100000;
    static constexpr UINT kTickMs = 200;

    // The editing road's concerns the preview takes the picture from and gives it back to. The
    // transport is made with the timeline; the save commands go with the view.
    struct Siblings {
        CWorkspaceOpening& opening;
        const std::unique_ptr<CWorkspaceTransport>& transport;
        const std::unique_ptr<CWorkspaceStreamChoice>& streamChoice;
        // The workspace's preview lets go of its source; released() once it has.
        std::function<void(std::function<void()> released)> releasePreview;
    };
    CLibraryPreview(CViewLibrary& host, CViewCameras& cameras, CViewTelemetry& telemetry, const CViewMenus& menus,
                    Siblings editing, CPreviewSession& session, CProjectTabs& tabs);
    ~CLibraryPreview() override;
    void SetControls(const LibraryPreviewControls& controls) { m_controls = controls; }

    // The grid's selection changed (a click on a tile).
    void OnMediaLibrarySelChanged();
    // The library's records changed: a playing preview of another file than the first selected
    // one pauses, and the commands follow the selection as it now stands. Nothing new previews.
    void OnMediaLibraryItemsChanged();
    // The first selected tile goes into the preview, on the Player tab.
    void PreviewMediaLibrarySelection();
    // Builds the preview of the items (only the first is played by the selection handling);
    // false when nothing was started.
    bool CreatePreviewPlayer(const std::vector<const MediaLibraryItem*>& items);
    void DestroyPreviewPlayer();
    void StartLibraryPreview();
    void StopLibraryPreview();

    // The transport while the preview exists.
    void OnPlay();
    void OnPause();
    void OnStop();
    // Play, Pause and Stop act on the preview while it exists, else as fallback says.
    void BindTransport(CCommandTable& table, std::vector<std::pair<UINT, std::function<void()>>> fallbacks);
    // Mute acts on the workspace's volume (fallback) and, while the preview exists, on it too.
    void BindMute(CCommandTable& table, std::function<void()> fallback);
    // Stream Selection shows the previewed file's streams while the preview exists.
    void BindStreamSelection(CCommandTable& table, std::function<void()> fallback);
    void UnbindTransport();

    // The previewed file's streams chosen anew: the preview is built again on the choice, at
    // its position and in its play state.
    void ReapplyLibraryPreviewStreams();
    // The previewed file's streams; null while no preview has been built.
    CDialogStreamSelection* StreamSelection() const { return m_pStreams.data(); }
    // A camera tab chosen while a pair previews: the chosen camera goes to the main window.
    void OnCameraSelected(int camera);

    void OnTimerTick();
    // The view's WM_HSCROLL; true when it came from the position slider.
    bool OnLibraryPreviewScroll(WPARAM wParam, LPARAM lParam);
    // A place chosen outside the preview's own slider (the map's route): the player, the
    // slider and the position field go there, within the previewed file.
    void MoveTo(int64_t t);
    // The Player tab is left: where the previewed item stands is kept for its next preview.
    void StorePosition();
    // Records deleted: their ids are free for new records, which start their previews afresh.
    void ForgetItems(const std::set<int32_t>& ids);
    // The link-second-camera command is possible with a graph and exactly one tile selected.
    void UpdateLibraryButtons();

    bool IsPreviewing() const { return bool(m_pPlayer); }
    bool IsPreviewPlaying() const { return m_pPlayer && m_bPlaying; }
    bool IsRunning() const;
    bool IsBuilt() const { return m_pPlayer && !m_pPlayer->IsCreating() && m_pPlayer->IsGraphCreated(); }
    // The preview shows a camera pair: both pictures, the camera tabs.
    bool IsPairShown() const { return m_bPair; }
    // The temporary project the player plays; empty while no preview exists.
    const QString& GetProjectFile() const { return m_strProjectFile; }
    // The previewed file at the picture shown: its file, index, media type, picture stream and
    // media time; false while no preview exists.
    bool GetShownPicture(engine::ScreenshotSource& source);
    // The file in editing closed: the streams chosen for previews are forgotten with it.
    void ForgetPreviewStreams() { m_SavedStreams.clear(); }
    // The preview's player, for reading what it shows; null while none is built.
    const CMpegPlayerAdv* Player() const { return m_pPlayer.get(); }
    int32_t GetPreviewedItemId() const { return m_nItemId; }
    CSimpleSliderMediaLibraryPlayer* GetPositionSlider() const;

    // INavigationPlayer: the preview as the active player.
    bool Exists() override { return IsPreviewing(); }
    void Run() override { StartLibraryPreview(); }
    void Pause() override { StopLibraryPreview(); }
    void Stop() override { OnStop(); }
    void Seek(int64_t time) override;
    int64_t GetPosition() override;
    bool HasVideo() override { return IsBuilt() && m_pPlayer->HasVideo(); }
    bool IsGraphCreated() override { return IsBuilt(); }
    int64_t GetPlayableLength() override { return m_rtLength; }
    void SetVolume(int level) override;
    bool HasAudio() override { return IsBuilt() && m_pPlayer->HasAudio(); }
    int64_t GetFrameDuration() override { return HasVideo() ? m_pPlayer->GetFrameDuration() : 0; }
    void SetCallback(IMpegPlayerAdvCB*) override {}

    // IMpegPlayerAdvCB
    void OnPlayerEvent(int event) override;
    // Each tick shows the preview's place through the navigation, which tells the map.
    void OnMapPosition(REFERENCE_TIME) override {}

signals:
    // The preview's graph settled paused or running for the first time (hr: the build's result;
    // a failed build reports at once).
    void shown(HRESULT hr);

private:
    struct PreviewClip {
        int32_t id = -1;
        QString path;
        QString index;
        int64_t duration = 0;
    };
    // The project of the clips written and its player built on its worker.
    // fresh: a new preview, whose streams window is made for its file first.
    void BuildPlayer(const std::vector<PreviewClip>& clips, int64_t start, bool fresh);
    // The player built for clips, their lengths read first where the library lacks them.
    void StartPlayer(const std::vector<PreviewClip>& clips, int64_t start);
    void OnBuilt(HRESULT hr, int64_t start);
    // The player goes; a new one is built later by the caller.
    void DropPlayer();
    // The previewed file's streams window, with the choice kept for the item.
    void BuildStreamSelection(const MediaLibraryItem& item);
    void StoreStreams();
    void OnStreamChoice();
    // Pair or single picture, the camera tabs and the floating window for the built player.
    void ShowCameraState();
    void ShowPairCameras();
    // Both pictures fitted to their windows again (the floating window was sized).
    void RefitPairCameras();
    void EndCameraState();
    void SetFieldsReadOnly(bool readOnly);
    void UpdatePlayButtons(bool playing);
    void EnableStepButtons(bool enable);
    void PlaceSlider();
    // A mouse move over the picture (its coordinates) at the hidden slider's place shows it.
    void ShowSliderAt(QPoint point);
    void ShowPosition(int64_t t);
    void ApplyVolume();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window's handle as the player takes it; none for no window.
    static OAHWND WindowHandle(CWnd* w);
    static QString HexResult(HRESULT hr);

    CViewLibrary& m_host;
    const CViewLibrary::ViewParts m_view;  // the timer, the volume slider, the filter profile
    CViewCameras& m_cameras;  // the pair's tabs and windows
    CViewTelemetry& m_telemetry;  // the previewed files' track
    const CViewMenus& m_menus;  // the Edit menu's stream item
    LibraryPreviewControls m_controls;
    CSteadyFrameTimes m_Frames;  // the previewed file's pictures, as the position field counts them
    const Siblings m_siblings;
    CPreviewSession& m_session;  // the main preview's, which the library preview takes turns with
    CProjectTabs& m_tabs;
    QMetaObject::Connection m_CameraSwitched;
    std::unique_ptr<CMpegPlayerAdv> m_pPlayer;
    QPointer<CSimpleSliderMediaLibraryPlayer> m_pSlider;  // a child of the view
    CCommandTable* m_pCommands = nullptr;
    QString m_strProjectFile;
    int32_t m_nItemId = -1;         // the first item of the last preview
    int32_t m_nPlayedId = -1;       // the item whose file the player itself plays
    std::vector<PreviewClip> m_Clips;  // what the preview project holds
    struct SavedPosition {
        QString path;  // the item's file then: a record that reuses the id is another file
        int64_t time = 0;
    };
    std::map<int32_t, SavedPosition> m_SavedPositions;  // by item: where its preview was left
    // By file: the streams last chosen for its preview (video, audio, subtitles; -1 none).
    std::map<QString, std::array<int, 3>> m_SavedStreams;
    QPointer<CDialogStreamSelection> m_pStreams;  // the previewed file's, hidden until asked for
    bool m_bStreamsPending = false; // a choice made in the open window applies when it closes
    int64_t m_rtLength = 0;
    int64_t m_rtLastScroll = 0;     // where the slider last made the preview seek
    quint64 m_nGeneration = 0;      // the build a result belongs to
    bool m_bPlaying = false;
    bool m_bEnded = false;          // the player reported the end of its range
    bool m_bRunWhenBuilt = false;   // Play came while the graph was being built
    bool m_bAwaitingRelease = false;  // the workspace's graph is still letting go of the picture
    std::function<void()> m_fnAfterRelease;  // the build that waits for it
    bool m_bShown = false;          // the first settled state of this build was reported
    bool m_bPair = false;           // the preview shows a camera pair
    bool m_bTwin = false;           // the pair's second file has joined the graph
    bool m_bChooseCamera = false;   // a new preview: its file's own camera tab is chosen
    bool m_bHidVideo = false;       // the preview hid the main video window (no picture chosen)
    bool m_bFieldsReadOnly = false; // the preview made the time fields read-only
    bool m_bGpsShown = false;       // the map shows the preview's track
    CJobThread m_Analysis;          // lengths the library does not know yet; last: joined first
};
