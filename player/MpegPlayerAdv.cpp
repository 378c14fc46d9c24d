// The main player and its twin: building the graph on the player's worker, and a second
// camera's file joining the same graph.
#include "MpegPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <set>
#include <utility>

#include "GraphBuilderCallback.h"
#include "MpegIndexFinder.h"
#include "PlayerChoices.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/PerfCounters.h"
#include "core/XMLLangTable.h"
#include "media/AviHeaderReader.h"
#include "media/ProfileParser.h"
#include "PlayerGraph.h"

using DSUtils::CDSFilter;
using DSUtils::CDSPin;
using namespace PlayerGraph;

// ---- The twin ----
CMpegPlayerAdvTwin::~CMpegPlayerAdvTwin()
{
    Release();
}

void CMpegPlayerAdvTwin::Release()
{
    for (CDSFilter* f : {&m_fFLVDmx, &m_fMPADmx, &m_fMPEG2Dmx, &m_fMP4Dmx, &m_fMKVDmx, &m_fDVFilter, &m_fAVIDmx, &m_fFileSourceFilter})
        f->Release();
    Reset();
    SetSharedGraph(nullptr);  // held, a released graph went only with the player, on the owner's thread
    m_bGraphCreated = FALSE;
}

HRESULT CMpegPlayerAdvTwin::Init()
{
    m_bGraphCreated = FALSE;
    Reset();
    HRESULT hr = CreateFilters();
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = BuildGraph()))
        return hr;
    if (FAILED(hr = QueryInterfaces()))
        return hr;
    HideStreamVideo();
    m_bGraphCreated = TRUE;
    return S_OK;
}

// ---- The main player ----
CMpegPlayerAdv::CMpegPlayerAdv()
    : m_pIndexFinder(std::make_unique<CMpegIndexFinder>([this](const QString& index) { m_strIndexFile = index; }))
{
    AddObserver(m_pIndexFinder.get());
}

CMpegPlayerAdv::~CMpegPlayerAdv()
{
    RemoveObserver(m_pIndexFinder.get());
    m_jobs.clear();  // a job still waiting has no one left to report to
    JoinWorker();
    StopThread();
    m_twin.Release();
    if (m_bGraphCreated) {
        if (IMediaControl* mc = MediaControl())
            mc->Stop();
        Reset();
    }
}

void CMpegPlayerAdv::JoinWorker()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard lk(m_workMutex);
        m_bWorkerQuit = true;
    }
    m_jobCv.notify_one();
    // The owner deletes the player once the worker's work is done (in a report, in gone, or in
    // End after the release): the worker is asleep and ends at once. Deleted mid-job, the
    // player waits here for the job, which has its graph.
    m_worker.join();
}

namespace {

// What the system can still hand out, memory and swap together, in bytes; 0 when unknown.
int64_t AvailableCommitBytes()
{
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    int64_t kb = 0;
    for (const QByteArray& line : info.readAll().split('\n'))
        if (line.startsWith("MemAvailable:") || line.startsWith("SwapFree:"))
            kb += line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
    return kb * 1024;
}

} // namespace

HRESULT CMpegPlayerAdv::CreateGraph()
{
    const CPerfScope timed("CMpegPlayerAdv::CreateGraph");
    m_bGraphCreated = FALSE;
    const int64_t before = AvailableCommitBytes();
    HRESULT hr = E_FAIL;
    try {
        hr = CMpegPlayerAdvBase::CreateGraph();
    } catch (const SdkUtils::CExc& e) {
        hr = e.GetHr();
    }
    if (FAILED(hr))
        return hr;
    m_llGraphMemory = before - AvailableCommitBytes();
    ApplyFrameAlignmentToMP4Demuxer();
    m_nAviScale = m_Analysis.GetAviScale();
    m_nAviRate = m_Analysis.GetAviRate();
    if (GetFileType() == MFT_AVI && (m_nAviScale == 0 || m_nAviRate == 0)) {
        // The player's own detection skips the headers; time snapping needs the video's rate.
        HRESULT aviHr = S_OK;
        AviHeaderReader reader(m_strMediaFile, &aviHr);
        if (SUCCEEDED(aviHr) && reader.HeadersRead()) {
            const auto& headers = !reader.VideoStreamHeaders().empty() ? reader.VideoStreamHeaders() : reader.AudioStreamHeaders();
            if (!headers.empty()) {
                m_nAviScale = int32_t(headers.front().dwScale);
                m_nAviRate = int32_t(headers.front().dwRate);
            }
        }
    }
    m_bGraphCreated = TRUE;
    return S_OK;
}

void CMpegPlayerAdv::StartWorker(std::function<HRESULT()> work, std::function<void(HRESULT)> done)
{
    if (m_bLetGo)
        return;  // the owner has let go: nothing new starts
    m_bCreating = true;
    m_jobs.push_back({std::move(work), std::move(done)});
    // A job asked for while another runs waits its turn: the owner's thread never joins a
    // worker that is still at work.
    if (!m_bJobRunning)
        RunNextJob();
}

void CMpegPlayerAdv::RunNextJob()
{
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_bJobRunning = true;
    {
        std::lock_guard lk(m_workMutex);
        m_handedJob = std::move(job);
        m_bWorkDone = false;
    }
    m_jobCv.notify_one();
    if (!m_worker.joinable())
        m_worker = std::thread([this] { WorkerLoop(); });
}

void CMpegPlayerAdv::WorkerLoop()
{
    pthread_setname_np(pthread_self(), "vantorel-graph");
    for (;;) {
        Job job;
        {
            std::unique_lock lk(m_workMutex);
            m_jobCv.wait(lk, [this] { return m_bWorkerQuit || m_handedJob; });
            if (m_bWorkerQuit)
                return;  // a job handed meanwhile has no one left to report to
            job = std::move(*m_handedJob);
            m_handedJob.reset();
        }
        HRESULT hr;
        {
            std::lock_guard lk(m_graphJobMutex);
            hr = job.work();
        }
        {
            std::lock_guard lk(m_workMutex);
            m_bWorkDone = true;
        }
        m_workCv.notify_all();
        PostToOwnerThread([this, done = std::move(job.done), hr] {
            m_bJobRunning = false;
            if (m_bLetGo) {
                // A job that was under way may have shown a picture: the release comes next.
                if (!m_jobs.empty()) {
                    Quieten();
                    RunNextJob();
                    return;
                }
                m_bCreating = false;
                if (m_fnGone)
                    std::exchange(m_fnGone, nullptr)();  // may delete the player
                return;
            }
            if (m_jobs.empty()) {
                m_bCreating = false;
                PutVolume();  // a level asked for while the worker had the graph
                const LONG asked = std::exchange(m_lAskedAfterJobs, StateNoGraph);
                if (asked != StateNoGraph && IsGraphCreated() && !m_bTemporaryDestroyed)
                    asked == StateRunning ? Run(TRUE) : Pause(TRUE);
            } else {
                RunNextJob();
            }
            // Last: the report may delete the player (a preview dropped while it was built).
            if (done)
                done(hr);
        });
    }
}

void CMpegPlayerAdv::LetGo(std::function<void()> gone)
{
    if (m_bLetGo)
        return;
    m_bLetGo = true;
    m_fnStateReached = nullptr;
    m_jobs.clear();
    m_restoreWaiters.clear();
    m_fnGone = gone ? std::move(gone) : [] {};
    // A job under way owns the graph until it reports; it is quietened then.
    if (!m_bJobRunning)
        Quieten();
    m_bCreating = true;
    m_jobs.push_back({[this] {
                          // The stop may take seconds on a slow graph: the owner does not wait.
                          if (IsGraphCreated() && HasThread()) {
                              Stop(FALSE);
                              if (!WaitForReachedState(StateStopped, kStateWaitMs))
                                  g_Logger.Write(u"CMpegPlayerAdv::LetGo the graph did not stop\r\n");
                          }
                          // No player thread is left to touch the graph as it goes.
                          StopThread();
                          ResetGraph();
                          StopThread();  // ResetGraph stops a graph that would not stop: a thread again
                          return S_OK;
                      },
                      nullptr});
    if (!m_bJobRunning)
        RunNextJob();
}

void CMpegPlayerAdv::End(std::unique_ptr<CMpegPlayerAdv> player, std::chrono::steady_clock::time_point deadline)
{
    if (!player)
        return;
    player->LetGo({});
    player->m_fnGone = [] {};  // no one is left to hear of it
    // The owner's event loop no longer runs the jobs on: each starts here once the one before
    // has done its work, the release last.
    for (;;) {
        std::unique_lock lk(player->m_workMutex);
        if (!player->m_workCv.wait_until(lk, deadline, [&] { return player->m_bWorkDone; })) {
            g_Logger.Write(u"CMpegPlayerAdv::End the graph did not let go in time; left to the program's end\r\n");
            qWarning("CMpegPlayerAdv: the graph did not let go within the bound; its player is left to the program's end");
            (void)player.release();  // deleting it would wait for its threads without end
            return;
        }
        lk.unlock();
        if (player->m_jobs.empty())
            break;
        player->RunNextJob();
    }
    player.reset();  // its worker has reported and its player thread has ended
}

void CMpegPlayerAdv::Quieten()
{
    // A released graph has no picture or sound left; its renderers may be going on the worker.
    if (!IsGraphCreated() || m_bTemporaryDestroyed)
        return;
    HideStreamVideo();
    if (m_twin.IsGraphCreated())
        m_twin.HideStreamVideo();
    if (m_pBasicAudio)
        m_pBasicAudio->put_Volume(-10000);
}

void CMpegPlayerAdv::CreateGraphAsync(std::function<void(HRESULT)> done)
{
    StartWorker([this] { return CreateGraph(); }, std::move(done));
}

void CMpegPlayerAdv::LoadSecondFileAsync(const QString& path, OAHWND window, std::function<void(HRESULT)> done)
{
    auto join = std::make_shared<SecondFileJoin>();
    join->path = path;
    join->window = window;
    StartWorker([this, join] { return JoinSecondFile(*join); }, [this, join, done = std::move(done)](HRESULT joined) {
        if (!join->stopped) {
            if (done)
                done(joined);
            return;
        }
        const HRESULT hr = SUCCEEDED(joined) ? BindSecondFile(*join) : joined;
        StartWorker([this, join, hr] { return ResumeAfterSecondFile(*join, hr); }, done);
    });
}

HRESULT CMpegPlayerAdv::ApplyFrameAlignmentToMP4Demuxer()
{
    if (GetFileType() != MFT_MP4 || !m_fMP4Dmx || !m_pVideoMediaType || !DSUtils::IsAVCSubtype(m_pVideoMediaType->subtype))
        return S_OK;
    VARIANT v = BoolValue(false);
    v.lVal = m_view.frameAlignmentDisabled ? 1 : 0;
    SetFilterValue(m_fMP4Dmx, PARAM_Mp4FrameAlignment, v, false);
    return S_OK;
}

void CMpegPlayerAdv::SetPrimaryFilterWorkFolder(const QString& folder)
{
    if (IsCreating() || !m_bGraphCreated)
        return;
    Post([this, folder] {
        const DSUtils::CDSFilter primary = GetStreamFilter();
        if (!primary)
            return S_OK;
        const HRESULT hr = SetFilterValue(primary, PARAM_WorkFolder, CVariant(folder), false);
        if (FAILED(hr))
            g_Logger.Write(u"SetPrimaryFilterWorkFolder hr=").Write(Hex(hr)).Write(u"\r\n");
        return S_OK;
    });
}

HRESULT CMpegPlayerAdv::LoadSecondFile(const QString& path, OAHWND window)
{
    SecondFileJoin join;
    join.path = path;
    join.window = window;
    HRESULT hr = JoinSecondFile(join);
    if (!join.stopped)
        return hr;
    if (SUCCEEDED(hr))
        hr = BindSecondFile(join);
    return ResumeAfterSecondFile(join, hr);
}

HRESULT CMpegPlayerAdv::JoinSecondFile(SecondFileJoin& join)
{
    const CPerfScope timed("CMpegPlayerAdv::LoadSecondFile");
    if (IMediaSeeking* seeking = MediaSeeking())
        seeking->GetCurrentPosition(&join.position);
    // A play asked and not yet served counts: the resume after the join gives it.
    join.wasRunning = AskedState() == StateRunning || GetGraphState(kStateWaitMs) == StateRunning;
    join.before = FilterSet(Graph());

    // Stopped before anything joins the graph; bounded, and no messages are pumped here.
    Stop(FALSE);
    if (!WaitForReachedState(StateStopped, kStateWaitMs)) {
        g_Logger.Write(u"CMpegPlayerAdv::LoadSecondFile the graph did not stop\r\n");
        return VFW_E_WRONG_STATE;
    }
    join.stopped = true;
    join.video = m_view.activeVideoStream;
    m_twin.Release();
    m_twin.SetSharedGraph(Graph());
    m_twin.SetSkipAudio(1);
    CPlayerViewState twinView = m_view;
    twinView.activeSubtitleStream = -1;
    twinView.cameraPairItem = false;
    twinView.activeVideoStream = 0;
    twinView.knownFileType = 0;
    m_twin.ViewState() = twinView;
    m_twin.SetMediaFile(join.path, QString(), nullptr);
    const HRESULT hr = m_twin.Init();
    // The own camera's picture is rendered anew beside the partner's chain, with its subtitles
    // where they showed; its window is bound to the new chain afterwards.
    if (SUCCEEDED(hr) && join.video >= 0 && m_bHasVideo)
        SwitchVideoStream(join.video, join.video, m_bHasSubtitles != FALSE);
    return hr;
}

HRESULT CMpegPlayerAdv::BindSecondFile(const SecondFileJoin& join)
{
    if (m_twin.HasVideo()) {
        const HRESULT bound = m_twin.AttachVideoWindow(join.window, join.video);  // S_FALSE: no window yet
        if (FAILED(bound))
            return bound;
    }
    const auto own = m_mapVideoWindows.find(join.video);
    AttachVideoWindow(own == m_mapVideoWindows.end() ? 0 : own->second, join.video);
    return S_OK;
}

HRESULT CMpegPlayerAdv::ResumeAfterSecondFile(const SecondFileJoin& join, HRESULT hr)
{
    if (FAILED(hr)) {
        // Back to the graph as it was: whatever the twin added leaves it.
        m_twin.Release();
        std::deque<CDSFilter> now;
        GetFilters(now);
        for (CDSFilter& f : now)
            if (!join.before.count(f.Filter()))
                f.Release();
        for (const auto& m : m_twin.TakeMessages())
            m_messages.push_back(m);
    }
    // A release asked for meanwhile went first: nothing is left to resume.
    if (!IsGraphCreated() || m_bTemporaryDestroyed)
        return hr;
    if (IMediaSeeking* seeking = MediaSeeking()) {
        LONGLONG position = join.position, stop = 0;
        seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
    }
    // The join stopped the graph: a play asked since (held while the worker had the graph) stands.
    if (join.wasRunning || AskedState() == StateRunning)
        Run(FALSE);
    else
        Pause(FALSE);
    return hr;
}
