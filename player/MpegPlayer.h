#pragma once
// The preview player: one filter graph over the opened file (or a timeline project), built in
// steps — source and splitter by file type, decoders by media type, one video stream to the
// video renderer, the first audio stream to the audio renderer, the chosen subtitle stream
// through the subtitle overlay and every other pin to a null renderer. A twin member renders a
// second camera's file into the same graph.
//
// Threads: the player is configured and destroyed on its owner's thread. CreateGraph may run on
// any one thread at a time; CreateGraphAsync runs it on a worker the player owns and reports on
// the owner's thread, so the UI never waits for graph building. Run, Pause and Stop may come
// from any thread and are carried out one at a time; SetPositionDirect also comes from the
// positioning thread. Reports to the view are queued to the owner's thread. Nothing here shows a window:
// messages meant for the user are collected (TakeMessages) and shown by the view afterwards.
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "PlayerSettings.h"
#include "VideoAudioInfo.h"
#include "core/Observed.h"
#include "media/DSPlayer.h"
#include "media/MediaTypeChecker.h"
#include "platform/dshow/BuiltinFilters.h"

class CGraphBuilderCallback;
class CMpegIndexFinder;
struct IModuleConfig;

// The MPEG-2 demultiplexer's index file (text; ":" lets go of the file).
inline constexpr GUID PARAM_Mpeg2DmxIndexFile = MDP_Mpeg2Index;

// Reports of the player to the view, always on the owner's thread (queued from the player's
// threads): 1 a player-thread tick while running, 2 end of the playable range or stream, 3 the
// graph stopped on an error (its source cannot be read any more).
struct IMpegPlayerAdvCB {
    virtual void OnPlayerEvent(int event) = 0;
    // The position the timeline shows after a seek; a burst from a worker arrives coalesced,
    // the latest last.
    virtual void OnMapPosition(REFERENCE_TIME position) = 0;

protected:
    ~IMpegPlayerAdvCB() = default;
};

class CPlayerAdvBase {
public:
    virtual ~CPlayerAdvBase() = default;
    // Shows stream n's video in the window (a platform window handle); 0 detaches.
    virtual HRESULT AttachVideoWindow(OAHWND window, int stream) = 0;
    virtual std::map<int, OAHWND> GetVideoWindows() const = 0;
    virtual BOOL IsGraphCreated() const = 0;
};

// Layer between the threaded player base and the player template.
class CMpegPlayer : public DSUtils::CDSPlayer {
public:
    CMpegPlayer() = default;
    ~CMpegPlayer() override;
    // Throws SdkUtils::CExc when the graph's interfaces cannot be had.
    HRESULT QueryInterfaces() override;
    void Reset() override;
    HRESULT OnGraphCreated() override { return CDSCustomGraph::OnGraphCreated(); }
    IVideoWindow* GraphVideoWindow() const { return m_pGraphVideoWindow.Get(); }

protected:
    // The player thread's hooks (player thread).
    HRESULT OnFullScreenLost() override;
    HRESULT OnError(SdkUtils::CExc& error) override;
    HRESULT OnStateChanged(LONG* pOld, LONG* pNew) override;
    HRESULT OnThreadStart() override;

    REFERENCE_TIME m_rtFrameDuration = 333333;
    ComPtr<IVideoWindow> m_pGraphVideoWindow;
};

// Stands in for CMpegPlayer in the twin: the main player's graph, shared.
class CTwinGraph : public DSUtils::CDSGraph {
public:
    // The twin builds its part of the shared graph here.
    virtual HRESULT Init() = 0;
    HRESULT QueryInterfaces() override { return S_OK; }
    void Reset() override {}
    void SetSharedGraph(IGraphBuilder* graph) { m_pGraph = ComPtr<IGraphBuilder>(graph); }
};

namespace DShowUtils {

template <class T>
class CGraphBase : public T {
public:
    DSUtils::CDSFilter m_fFileSourceFilter;
    DSUtils::CDSFilter m_fAVIDmx;
    DSUtils::CDSFilter m_fDVFilter;
    DSUtils::CDSFilter m_fMKVDmx;
    DSUtils::CDSFilter m_fMP4Dmx;
    DSUtils::CDSFilter m_fMPEG2Dmx;
    DSUtils::CDSFilter m_fMPADmx;
    DSUtils::CDSFilter m_fFLVDmx;
    std::vector<const CMediaTypeChecker*> m_vecMediaList;  // not owned

    // The filter whose output pins carry the streams.
    DSUtils::CDSFilter GetStreamFilter() const;
    // The graph's reset (the analysis has its own).
    void Reset() override { T::Reset(); }

    // The analysis of the file the graph plays, made as the graph is built.
    const CMediaTypeChecker& Analysis() const { return m_Analysis; }
    int32_t GetFileType() const { return m_Analysis.GetFileType(); }

protected:
    CMediaTypeChecker m_Analysis;
};

} // namespace DShowUtils

// A message for the user, collected while the graph is built.
struct CPlayerMessage {
    QString caption;     // "Splitter" for a demultiplexer that cannot be created
    QString text;        // the first text
    QString detail;      // the second text (cannot-render messages)
    QString formatCode;  // the stream's format code, for the help link
};

template <class T>
class CMpegPlayerAdvBase : public T, public CPlayerAdvBase, public HelperClasses::CObserved {
public:
    // The longest the player waits for the graph to change state.
    static constexpr LONG kStateWaitMs = 5000;

    CMpegPlayerAdvBase();
    ~CMpegPlayerAdvBase() override;

    // ---- Set-up ----
    HRESULT SetCallback(IMpegPlayerAdvCB* callback);
    void SetMediaFile(const QString& mediaFile, const QString& indexFile, const std::vector<const CMediaTypeChecker*>* list);
    // The same with the analyses of a timeline project's files, which the player keeps: its
    // worker hands them to the timeline source.
    void SetMediaFile(const QString& mediaFile, const QString& indexFile, std::vector<CMediaTypeChecker> analyses);
    QString GetFileName() const { return m_strMediaFile; }
    QString GetIndexFileName() const { return m_strIndexFile; }
    CPlayerViewState& ViewState() { return m_view; }
    // The overlay's style, now and for later graphs; S_FALSE when no overlay is in the graph.
    HRESULT SetSubtitleStyle(const SubtitleOverlayStyle& style);
    const CPlayerViewState& ViewState() const { return m_view; }
    std::vector<CPlayerMessage> TakeMessages();

    // ---- Graph building ----
    // The file's type, its source and splitter, the streams and their decoders.
    virtual HRESULT CreateFilters();
    HRESULT DetectSourceType();
    // A DV stream inside an AVI file gets its own splitter behind the AVI one.
    HRESULT AddDVSplitterIfNeeded();
    // The splitter's streams collected and their decoders added; the decoders' result.
    HRESULT CollectSplitterStreams();
    virtual HRESULT BuildGraph();
    HRESULT CreateSourceSplitterFilters(const QString& path, int32_t fileType);
    virtual void ClampActiveStreams();
    HRESULT BuildMPEG2Graph();
    HRESULT RenderPinsAndGetStreamInfo(DSUtils::CDSFilter splitter);
    void RenderPinsAndGetStreamInfoVideo(DSUtils::CDSFilter splitter);
    HRESULT RenderPinsAndGetStreamInfoAudio(DSUtils::CDSFilter splitter);
    void RenderPinsAndGetStreamInfoSubtitles(DSUtils::CDSFilter splitter);
    HRESULT UnconnectedPinsToNullRenderer(DSUtils::CDSFilter splitter);
    void ReportUnrenderableStreams(DSUtils::CDSFilter splitter);
    HRESULT RenderVPin(int n, DSUtils::CDSPin pin);
    HRESULT CheckGraphState();
    void ClampVideoStreamIndex(int& n);

    // ---- Decoders and renderer ----
    HRESULT AddDecoder(DSUtils::CDSFilter source);
    HRESULT AddVideoDecoder(DSUtils::CDSFilter source);
    HRESULT AddVideoDecoderForPin(int n, DSUtils::CDSFilter source, DSUtils::CDSFilter* decoder);
    HRESULT AddVideoDecoderForMediaType(const AM_MEDIA_TYPE* mt, DSUtils::CDSFilter* decoder);
    HRESULT AddAudioDecoder(DSUtils::CDSFilter source);
    HRESULT AddVideoRenderer();
    BYTE IsInterlacedFieldsAVC() const { return m_bInterlacedFieldsAVC; }
    HRESULT SetupEVRForStream(bool* bound, OAHWND window, int stream);

    // ---- Profile filters and demultiplexers ----
    // The profile's filter for a role (0 demultiplexer, 3 decoder), attribute kind and value,
    // created from the module the components key names and added under the profile's name.
    using T::AddFilter;
    HRESULT AddFilter(int role, int kind, int value, DSUtils::CDSFilter* out);
    HRESULT AddMatroskaSplitter();
    HRESULT AddMP4Demuxer();
    HRESULT AddFLVDemuxer();
    HRESULT AddSourceFilter(REFCLSID clsid, const QString& name, const QString& path, DSUtils::CDSFilter* out,
                            const AM_MEDIA_TYPE* mt);
    void AddToBlackList(const QString& clsidText);
    void RemoveFromBlackList(const QString& clsidText);
    QStringList BlackList() const;
    HRESULT HasDVStream(DSUtils::CDSFilter aviSplitter, bool* hasDV);
    HRESULT SetMP4DemuxerInterlacedNavigation();
    void SetSkipAudio(BYTE skip) { m_bSkipAudio = skip; }

    // ---- Results ----
    BOOL HasVideo() const { return m_bHasVideo; }
    BOOL HasAudio() const { return m_bHasAudio; }
    BOOL HasSubtitles() const { return m_bHasSubtitles; }
    // Windows Media screen video ('MSS1', 'MSS2') is rendered: its frames are no fixed steps.
    bool IsScreenVideo() const;
    // The last build found a Windows Media source with DRM-protected content and refused it.
    bool IsContentProtected() const { return m_bContentProtected; }
    bool HasVideoStreamInfo() const { return !m_arrVideoInfo.empty(); }
    const std::vector<tagVIDEOAUDIOINFO>& GetVideoStreamsInfo() const { return m_arrVideoInfo; }
    const std::vector<tagVIDEOAUDIOINFO>& GetAudioStreamsInfo() const { return m_arrAudioInfo; }
    const std::vector<tagVIDEOAUDIOINFO>& GetSubtitleStreamsInfo() const { return m_arrSubtitleInfo; }
    // Copies of the rendered types, or null; the caller frees them (DeleteMediaType).
    AM_MEDIA_TYPE* GetVideoMediaType() const;
    AM_MEDIA_TYPE* GetAudioMediaType() const;
    REFERENCE_TIME GetAvgTimePerFrame() const { return m_rtAvgTimePerFrame; }
    int VideoPinCount() const { return m_nVideoPins; }
    int AudioPinCount() const { return m_nAudioPins; }
    int SubtitlePinCount() const { return m_nSubtitlePins; }
    DSUtils::CDSFilter Splitter() const { return m_pSplitter ? *m_pSplitter : DSUtils::CDSFilter(); }
    // The video renderer the graph holds, if any.
    DSUtils::CDSFilter FindVideoRenderer();

    // ---- CPlayerAdvBase ----
    HRESULT AttachVideoWindow(OAHWND window, int stream) override;
    std::map<int, OAHWND> GetVideoWindows() const override { return m_mapVideoWindows; }

    // ---- Stream switching and source removal (owner's thread) ----
    // Takes the old video stream's decoder chain out and renders the new stream (-1: none).
    void SwitchVideoStream(int oldStream, int newStream, bool subtitles);
    // Removes everything downstream of an output pin, following each filter's first
    // connected output.
    HRESULT RemoveDownstreamChain(IPin* pin);
    virtual void RemoveSourceFilters();

    // ---- Video window (owner's thread) ----
    // The picture of stream n, zoomed and panned, in the window; E_FAIL when it is not a window.
    HRESULT SetVideoWindow(int stream, OAHWND window);
    HRESULT RepositionVideo();
    HRESULT RepaintVideo();
    // Zoom 1 to 8 about the anchor (window pixels); false when the zoom did not change.
    virtual bool SetZoom(double zoom, int x, int y);
    double GetZoom() const { return m_dZoom; }
    virtual void PanVideo(int dx, int dy);
    IVideoWindow* GetVideoWindow() const { return m_pVideoWindow.Get(); }
    // The renderer at the end of stream n's chain, referenced.
    HRESULT GetVideoRenderer(int stream, DSUtils::CDSFilter* out);
    HRESULT GetStreamVideoWindow(int stream, ComPtr<IVideoWindow>* out);
    // The window's client area zoomed and moved by the pan; empty for no window.
    RECT PictureRect(OAHWND window) const;
    // Every stream's picture leaves its window (after a build: until a window is attached).
    void HideStreamVideo();

protected:
    void Reset() override;
    HRESULT QueryInterfaces() override;
    // Shows or hides every window the streams are bound to.
    void ShowVideoWindows(bool show);
    void AddMessage(const QString& caption, const QString& text, const QString& detail = QString(),
                    const QString& formatCode = QString());
    void ReportCantRender(bool video, const tagVIDEOAUDIOINFO* info);
    void CollectStreams(int kind, bool languages);
    HRESULT SetFilterValue(DSUtils::CDSFilter filter, const GUID& parameter, const VARIANT& value, bool commit);
    HRESULT CreateComponentFilter(REFCLSID clsid, const QString& modulePath, DSUtils::CDSFilter* out);

    DSUtils::CDSFilter* m_pSplitter = nullptr;
    BOOL m_bHasVideo = FALSE, m_bHasAudio = FALSE, m_bHasSubtitles = FALSE;
    bool m_bContentProtected = false;  // written by the build's worker, read once it has reported
    // Set by the player thread while the end-of-range seek runs; read by any.
    std::atomic<int> m_bBusy {0};
    std::atomic<bool> m_bTemporaryDestroyed {false};
    int m_rtAvgTimePerFrame = 0;
    IMpegPlayerAdvCB* m_pCallback = nullptr;
    QString m_strMediaFile, m_strIndexFile;
    std::atomic<int64_t> m_rtVideoLength {0};  // set by the owner, read by the player thread's seeks
    std::shared_ptr<const std::vector<CMediaTypeChecker>> m_pKeptMediaList;  // what m_vecMediaList points into
    int64_t m_llGraphMemory = 0;  // what building the graph took of the system's memory and swap
    std::atomic<int64_t> m_rtRestorePosition {0};  // the owner's, read by the rebuild's worker
    ComPtr<IBasicAudio> m_pBasicAudio;
    std::vector<tagVIDEOAUDIOINFO> m_arrVideoInfo, m_arrAudioInfo, m_arrSubtitleInfo;
    int m_nVideoPins = 0, m_nAudioPins = 0, m_nSubtitlePins = 0;
    CGraphBuilderCallback* m_pGraphBuilderCallback = nullptr;  // owned: one reference
    AM_MEDIA_TYPE* m_pVideoMediaType = nullptr;
    AM_MEDIA_TYPE* m_pAudioMediaType = nullptr;
    int m_bEVRBound = 0;
    BYTE m_bInterlacedFieldsAVC = 0;
    std::atomic<int64_t> m_rtLastDirectPosition {-1};
    ComPtr<IUnknown> m_pIndexReader;
    ComPtr<IVideoWindow> m_pVideoWindow;
    BYTE m_bSkipAudio = 0;
    std::map<int, OAHWND> m_mapVideoWindows;
    double m_dZoom = 1.0;
    int m_nPanX = 0, m_nPanY = 0;

    CPlayerViewState m_view;
    std::vector<CPlayerMessage> m_messages;
};

class CMpegPlayerAdvTwin final : public CMpegPlayerAdvBase<DShowUtils::CGraphBase<CTwinGraph>> {
public:
    CMpegPlayerAdvTwin() = default;
    ~CMpegPlayerAdvTwin() override;
    HRESULT Init() override;
    void ClampActiveStreams() override {}
    BOOL IsGraphCreated() const override { return m_bGraphCreated; }
    void Release();  // the twin's filters leave the shared graph

private:
    BOOL m_bGraphCreated = FALSE;
};

class CMpegPlayerAdv final : public CMpegPlayerAdvBase<DShowUtils::CGraphBase<CMpegPlayer>> {
public:
    CMpegPlayerAdv();
    ~CMpegPlayerAdv() override;

    HRESULT CreateGraph() override;
    // Runs CreateGraph on a worker the player owns; done runs on the owner's thread with the
    // result, unless the player is gone by then.
    void CreateGraphAsync(std::function<void(HRESULT)> done);
    // True while the worker builds or changes the graph: the owner leaves the player alone.
    bool IsCreating() const { return m_bCreating.load(); }
    // Play or pause asked by the owner while the worker has the graph: given once the worker is
    // done, where the job's own resume (a second camera joining) would otherwise undo it.
    void AskAfterJobs(LONG state) { m_lAskedAfterJobs = state; }
    // The owner is done with the player. At once its pictures leave their windows, its sound
    // goes silent and no report comes any more; jobs still waiting are dropped. After the job
    // under way, the worker stops the graph, however long that takes, and releases it; gone
    // runs on the owner's thread once that is done. The owner keeps the player until then and
    // may delete it inside gone.
    void LetGo(std::function<void()> gone);
    // The owner goes (the program ends): the player is let go of and deleted once its graph has
    // stopped and let go of its file, without the owner's event loop and by the deadline at the
    // latest. A player whose graph is still at it then is left to the program's end with its
    // threads (they cannot be ended from outside); its report never comes.
    static void End(std::unique_ptr<CMpegPlayerAdv> player, std::chrono::steady_clock::time_point deadline);
    HRESULT ApplyFrameAlignmentToMP4Demuxer();
    // The folder the primary filter (the first splitter, else the source) may write its own
    // files to, empty for none; served on the player thread, which owns the graph. Nothing
    // while no graph stands or the worker builds one.
    void SetPrimaryFilterWorkFolder(const QString& folder);
    BOOL IsGraphCreated() const override { return m_bGraphCreated; }
    CMpegPlayerAdvTwin& GetTwinPlayer() { return m_twin; }
    // Adds a second camera's file to the graph, its picture in window; on failure the graph is
    // left as it was. Owner's thread: every step there.
    HRESULT LoadSecondFile(const QString& path, OAHWND window);
    // The same with the graph's work on the worker and the windows bound on the owner's thread
    // between; reported like CreateGraphAsync.
    void LoadSecondFileAsync(const QString& path, OAHWND window, std::function<void(HRESULT)> done);

    // ---- Playback control ----
    // Every command (run, pause, stop, seeks, steps, rate, stream choice) may come from any
    // thread and joins the player thread's one queue, carried out in the order asked. On the
    // owner's thread a command returns at once (S_OK); the state reached comes later
    // (SetStateHandler, ReachedState, LastServed). Off it, a synchronous command waits until
    // served; a synchronous pause and a seek also wait for the picture to cue.
    HRESULT Pause(BOOL bAsync) override;
    // Runs on the owner's thread with each state the graph settles in, queued from the player
    // thread; empty: none.
    void SetStateHandler(std::function<void(LONG)> handler) { m_fnStateReached = std::move(handler); }
    // Seeks within the playable length (stop 0: none); reports the end of the range. A released
    // graph is built again first: on the owner's thread on the worker, returning S_FALSE at
    // once, and it comes back paused at the position. A stopped graph is paused to show it.
    HRESULT SetPosition(REFERENCE_TIME position, REFERENCE_TIME stop);
    HRESULT SetPositionStopped(REFERENCE_TIME position, REFERENCE_TIME stop);
    // The slider's seek, also from the positioning thread: repeats are dropped unless the graph
    // runs or force is set. show: a graph found stopped when the seek is served is paused, so
    // the picture shows.
    HRESULT SetPositionDirect(REFERENCE_TIME position, bool force, bool show = false);
    // The positioning thread's seek (shown, as above), waited for until the graph settles. It
    // waits for a job of the worker (a partner camera joining, a rebuild) to end first: a seek
    // that pauses the graph while filters join leaves them refused or stopped, and the
    // partner's picture black. The position is taken once the job is over: one asked
    // meanwhile is the one sought, never the one that found the job under way; queued is told
    // once the seek is in the queue. Never on the owner's thread; S_FALSE without a seek once
    // givenUp answers true while it waits.
    HRESULT SeekSettled(const std::function<REFERENCE_TIME()>& take, const std::function<void()>& queued, bool force,
                        const std::function<bool()>& givenUp);
    // Where the graph stands, sought again: the pictures made ahead of the one shown are made
    // anew too (a new subtitle style), never stepped through.
    HRESULT RefreshPosition();
    // The graph's position, or the newest seek's target while that seek waits in the queue.
    REFERENCE_TIME GetPosition();
    REFERENCE_TIME GetDuration();
    REFERENCE_TIME GetAvailableEarliest();
    REFERENCE_TIME GetAvailableLatest();
    int GetAvailablePercent();
    HRESULT GetRate(double* rate);
    HRESULT SetPlaybackRate(double rate);
    // n frames of the rendered stream's own duration on from the current position.
    HRESULT StepFrames(int n);
    HRESULT PauseStepForward() { return DSUtils::CDSPlayer::Pause(FALSE); }
    HRESULT PauseStepBackward() { return DSUtils::CDSPlayer::Pause(FALSE); }
    void CheckEndPosition();
    // The playable length; 0 means no limit.
    void SetVideoLength(REFERENCE_TIME length);
    REFERENCE_TIME GetVideoLength() const { return m_rtVideoLength; }
    // 0 to 100; kept, and set on every graph built from then on. While the worker builds or
    // releases the graph, it is set once the worker is done.
    HRESULT SetVolume(int volume);
    // As the base, except that a graph that cannot cue gives the state it reported.
    LONG GetGraphState(LONG msTimeout);
    REFERENCE_TIME GetFrameDuration() const { return FrameStep(); }
    void SetIndexFileName(const QString& path) { m_strIndexFile = path; }
    void SetIndexReader(IUnknown* reader) { m_pIndexReader = ComPtr<IUnknown>(reader); }
    bool HasIndexReader() const { return bool(m_pIndexReader); }
    HRESULT SetMPEG2IdxToDmx(const QString& indexFile);
    // An AVI time moved down to the start of its frame (of the stream's scale and rate) and
    // rounded up to a whole 100 ns; false when it did not change or the file is no AVI.
    bool SnapTimeToAVIScale(REFERENCE_TIME& time) const;
    bool IsMPEGFileType() const;

    // ---- Release and rebuild around engine runs ----
    // Releases the graph (the file is closed), keeping the position; S_FALSE always. The player
    // reads as released at once; on the owner's thread the stop and the release, which may wait
    // for a slow graph, go to the worker. released runs on the owner's thread once the file is
    // closed.
    HRESULT TemporaryDestroy(std::function<void()> released = {});
    // Builds the graph again, paused at the kept position; S_FALSE when nothing was released,
    // the build's failure when it fails. Synchronous: for workers.
    HRESULT RestoreGraph();
    // The same with the build on the worker, after a release still under way; done runs on the
    // owner's thread with the result. Asked again meanwhile, the one rebuild answers both.
    void RestoreGraphAsync(std::function<void(HRESULT)> done);
    bool IsTemporaryDestroyed() const { return m_bTemporaryDestroyed; }
    // Waits (bounded) for a pending state change, stops and releases the graph.
    void ResetGraph();
    // Switches the video stream, the second camera's first when twin is set.
    void SelectVideoStream(int oldStream, int newStream, bool twin);

    // ---- Video window ----
    HRESULT SetFullScreen(bool on);
    bool SetZoom(double zoom, int x, int y) override;
    void PanVideo(int dx, int dy) override;

protected:
    HRESULT OnGraphCreated() override;
    HRESULT OnStart() override;
    HRESULT OnPause() override;
    HRESULT OnComplete() override;
    HRESULT OnGraphError() override;
    HRESULT ProcessGraphEvent() override;  // the player tick, then the graph's events
    void OnStateReached(LONG state) override;

private:
    // RestoreGraph's steps after a successful build: the windows (owner's thread), then the
    // pause and the seek back (any thread; off the owner's it also waits for the cue).
    void ReattachVideoWindows();
    HRESULT SettleRestored();
    REFERENCE_TIME FrameStep() const { return m_rtAvgTimePerFrame > 0 ? m_rtAvgTimePerFrame : m_rtFrameDuration; }
    // The plain seek; stop 0: none.
    HRESULT SeekBase(REFERENCE_TIME position, REFERENCE_TIME stop);
    // Queues a seek (shown: its target, -1 when only known once served; a seek right behind
    // another takes its place); a paused graph's cue is waited for after it. Player thread:
    // SeekNow, StepNow, StopAndSeek.
    HRESULT QueueSeek(std::function<HRESULT()> seek, REFERENCE_TIME shown, CommandKind kind = CommandKind::Seek);
    HRESULT SeekNow(REFERENCE_TIME position, REFERENCE_TIME stop);
    HRESULT StepNow(int n);
    HRESULT StopAndSeek(REFERENCE_TIME position, REFERENCE_TIME stop);
    // Reports to the callback on the owner's thread, never while the end-of-range seek runs.
    void PostEvent(int event);
    void NotifyMapPosition(REFERENCE_TIME position);
    // Jobs run one after another on the worker; done runs on the owner's thread.
    void StartWorker(std::function<HRESULT()> work, std::function<void(HRESULT)> done);
    // Hands the first waiting job to the worker, started by the first job of all.
    void RunNextJob();
    // The worker: each job handed is done under the graph job lock and reported.
    void WorkerLoop();
    void JoinWorker();
    void FinishRestore(HRESULT hr);
    // A second camera's file joining the graph: where the graph was, and what joined.
    struct SecondFileJoin {
        QString path;
        OAHWND window = 0;
        LONGLONG position = 0;
        bool wasRunning = false;
        bool stopped = false;  // the graph stopped for the join: it is to be resumed
        int video = 0;
        std::set<IBaseFilter*> before;  // the graph's filters before the join
    };
    // Its steps: the graph stopped and the file's filters added (any thread), the pictures
    // bound to their windows (the owner's thread, which owns the windows), then, failed or not,
    // the graph back at its position and state (any thread).
    HRESULT JoinSecondFile(SecondFileJoin& join);
    HRESULT BindSecondFile(const SecondFileJoin& join);
    HRESULT ResumeAfterSecondFile(const SecondFileJoin& join, HRESULT hr);
    // A let-go player's picture and sound, on the owner's thread while no job runs.
    void Quieten();
    // The callback, or null once the owner has let go (owner's thread).
    IMpegPlayerAdvCB* Reporter() const { return m_bLetGo ? nullptr : m_pCallback; }
    HRESULT PutVolume();
    struct Job {
        std::function<HRESULT()> work;
        std::function<void(HRESULT)> done;
    };
    CMpegPlayerAdvTwin m_twin;
    std::atomic<BOOL> m_bGraphCreated {FALSE};  // written by the worker, read by the owner
    // The graph jobs' one worker, for the player's life: started by the first job, asleep
    // between jobs, ended and joined by the destructor.
    std::thread m_worker;
    std::deque<Job> m_jobs;      // owner's thread: waiting for the worker
    bool m_bJobRunning = false;  // owner's thread: a job is on the worker, its report not yet in
    std::vector<std::function<void(HRESULT)>> m_restoreWaiters;  // owner's thread
    std::function<void()> m_fnGone;  // owner's thread: set while a let-go player releases
    // Guards the hand-over to the worker and its end: m_handedJob, m_bWorkerQuit, m_bWorkDone.
    std::mutex m_workMutex;
    std::condition_variable m_jobCv;   // the worker waits for a job or its end
    std::condition_variable m_workCv;  // End waits for the work done
    std::optional<Job> m_handedJob;    // handed to the worker, not taken yet
    bool m_bWorkerQuit = false;        // the worker ends, taking no job more
    // The worker's job has done its work (its report may still be on its way), for End, which
    // cannot wait for the report.
    bool m_bWorkDone = true;
    bool m_bLetGo = false;           // owner's thread
    // True from the owner's request of a job until its last report is in.
    std::atomic<bool> m_bCreating {false};
    LONG m_lAskedAfterJobs = StateNoGraph;  // owner's thread
    std::timed_mutex m_graphJobMutex;  // a worker's job or a positioning seek; never the owner's thread
    struct PendingSeek {
        REFERENCE_TIME position = 0;
        uint64_t n = 0;  // the seek's command number
    };
    std::mutex m_seekMutex;  // guards m_pendingSeek
    PendingSeek m_pendingSeek;
    std::atomic<bool> m_bTickPending {false};
    std::atomic<bool> m_bMapPending {false};
    std::atomic<int64_t> m_rtMapPosition {0};
    std::function<void(LONG)> m_fnStateReached;  // owner's thread
    int32_t m_nAviScale = 0, m_nAviRate = 0;  // the AVI video stream's, read at build
    std::optional<int> m_nVolume;  // owner's thread: the level asked for
    // Answers BuildMPEG2Graph's notice of a missing index with the file's own (MpegIndexFinder.h).
    std::unique_ptr<CMpegIndexFinder> m_pIndexFinder;
};

// Pin predicates of the player.
BOOL IsOutputPin(IPin* pin);
BOOL IsInputPin(IPin* pin);
BOOL IsConnectedOutPin(IPin* pin);
BOOL IsUnconnectedOutPin(IPin* pin);
BOOL IsUnconnectedAudioOutPin(IPin* pin);
BOOL IsUnconnectedTextOutPin(IPin* pin);
BOOL IsUnconnectedVideoOutPin(IPin* pin);
bool IsPinConnected(const DSUtils::CDSPin& pin);
// The first type of the pin of that major kind (video or audio), or null; DeleteMediaType frees it.
AM_MEDIA_TYPE* GetPinMediaTypeOfMajor(IPin* pin, bool video);
AM_MEDIA_TYPE* GetPinFirstMediaType(IPin* pin);
