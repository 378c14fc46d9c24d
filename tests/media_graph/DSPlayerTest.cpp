// The threaded player base: commands carried out on the player thread, the last of several
// pending commands wins, failures end the thread with its hooks, completions never answer a
// later command, work for the owner is posted to the owner's thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "GrabberCallback.h"
#include "Fixtures.h"
#include "media/DSPlayer.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/FfmpegDecoder.h"
#include "platform/dshow/FfmpegDemux.h"

using namespace DSUtils;

namespace {

// Holds every picture until opened.
class CGateCB final : public CGrabberCallback {
public:
    HRESULT BufferCB(double, BYTE*, LONG) override
    {
        std::unique_lock lk(m_mutex);
        m_cv.wait_for(lk, std::chrono::seconds(10), [this] { return m_open; });
        return S_OK;
    }
    void Open()
    {
        {
            std::lock_guard lk(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// A player over a fixture: source, demultiplexer, decoder and null renderer on the video.
class CTestPlayer : public CDSPlayer {
public:
    explicit CTestPlayer(QString path) : m_path(std::move(path)) {}
    ~CTestPlayer() override { StopThread(); }

    HRESULT CreateFilters() override
    {
        HRESULT hr = AddFilterByCLSID(CLSID_AsyncReader, QStringLiteral("Source"), &m_source);
        if (FAILED(hr))
            return hr;
        ComPtr<IFileSourceFilter> fs;
        ComPtr<IBaseFilter>(m_source.Filter()).As(IID_IFileSourceFilter, fs);
        if (FAILED(hr = fs->Load(ToU16(m_path).c_str(), nullptr)))
            return hr;
        if (FAILED(hr = AddFilterByCLSID(CLSID_FfmpegDemux, QStringLiteral("Splitter"), &m_splitter)))
            return hr;
        if (FAILED(hr = AddFilterByCLSID(CLSID_FfmpegDecoder, QStringLiteral("Decoder"), &m_decoder)))
            return hr;
        if (m_gate && FAILED(hr = AddFilterByCLSID(CLSID_SampleGrabber, QStringLiteral("Gate"), &m_grabber)))
            return hr;
        if (m_gate) {
            ComPtr<ISampleGrabber> grabber;
            ComPtr<IBaseFilter>(m_grabber.Filter()).As(IID_ISampleGrabber, grabber);
            if (!grabber || FAILED(hr = grabber->SetCallback(m_gate.Get(), 1)))
                return grabber ? hr : E_NOINTERFACE;
        }
        return AddFilterByCLSID(CLSID_NullRenderer, QStringLiteral("Null"), &m_renderer);
    }
    HRESULT BuildGraph() override
    {
        HRESULT hr = ConnectFilters(m_source, m_splitter, FALSE);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = ConnectPinToFilter(m_splitter.GetPin(0, IsVideoOutputPin), m_decoder, FALSE)))
            return hr;
        if (!m_gate)
            return ConnectFilters(m_decoder, m_renderer, FALSE);
        if (FAILED(hr = ConnectFilters(m_decoder, m_grabber, FALSE)))
            return hr;
        return ConnectFilters(m_grabber, m_renderer, FALSE);
    }
    // Pictures wait at a gate before the renderer: a pause's cue lasts until it opens.
    void AddGate(ComPtr<CGateCB> gate) { m_gate = std::move(gate); }
    void ReleaseGraph() { Reset(); }

    std::atomic<int> starts {0}, pauses {0}, stops {0}, errors {0}, threadStarts {0}, completes {0}, passes {0};
    std::promise<void> gate;  // when armed, the thread waits for it before its loop
    bool gated = false;
    std::function<void(LONG, LONG)> onState;
    // Set: the next pass of the loop that finds the graph cueing opens the gate and waits for the
    // cue to end, so the loop meets the settled graph before its settle wait does.
    std::atomic<bool> cueEndsBetweenChecks {false};

protected:
    HRESULT ProcessGraphEvent() override
    {
        ++passes;
        const HRESULT hr = CDSPlayer::ProcessGraphEvent();
        if (cueEndsBetweenChecks && m_gate && GetGraphState(0) == StateTransition) {
            cueEndsBetweenChecks = false;
            m_gate->Open();
            GetGraphState(5000);
        }
        return hr;
    }
    HRESULT OnThreadStart() override
    {
        ++threadStarts;
        if (gated) {
            gated = false;
            gate.get_future().wait_for(std::chrono::seconds(10));
        }
        return S_OK;
    }
    HRESULT OnStart() override
    {
        ++starts;
        return CDSPlayer::OnStart();
    }
    HRESULT OnPause() override
    {
        ++pauses;
        return CDSPlayer::OnPause();
    }
    HRESULT OnStop() override
    {
        ++stops;
        return CDSPlayer::OnStop();
    }
    HRESULT OnComplete() override
    {
        ++completes;
        return CDSPlayer::OnComplete();
    }
    HRESULT OnError(SdkUtils::CExc&) override
    {
        ++errors;
        return S_OK;
    }
    HRESULT OnStateChanged(LONG* pOld, LONG* pNew) override
    {
        if (onState)
            onState(*pOld, *pNew);
        return S_OK;
    }
    // The base's hooks this player has no use for: it shows no picture and reports to no view.
    HRESULT OnFullScreenLost() override { return S_OK; }
    HRESULT OnGraphError() override { return S_OK; }
    void OnStateReached(LONG) override {}

private:
    QString m_path;
    CDSFilter m_source, m_splitter, m_decoder, m_grabber, m_renderer;
    ComPtr<CGateCB> m_gate;
};

template <class Pred>
bool WaitUntil(Pred pred, int ms = 30000)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (pred())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return pred();
}

const QString kFile = QStringLiteral("avi_mpeg4_mp3.avi");

TEST(DSPlayer, CommandsRunOnThePlayerThreadAndStatesFollow)
{
    VANTOREL_REQUIRE_FIXTURE(kFile);
    CTestPlayer p(FixturePath(kFile));
    EXPECT_EQ(p.State(), CDSPlayer::StateNoGraph);
    EXPECT_EQ(p.GetGraphState(0), CDSPlayer::StateNoGraph);
    ASSERT_EQ(p.CreateGraph(), S_OK);
    EXPECT_FALSE(p.HasThread());
    EXPECT_EQ(p.Pause(FALSE), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return p.State() == CDSPlayer::StatePaused; }));
    EXPECT_EQ(p.Run(FALSE), S_OK);  // on the owner's thread: queued, and the call returns
    EXPECT_TRUE(p.WaitForServed(p.LastAsked(), 5000));
    EXPECT_EQ(p.State(), CDSPlayer::StateRunning);
    EXPECT_EQ(p.GetGraphState(1000), CDSPlayer::StateRunning);
    EXPECT_EQ(p.Stop(FALSE), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return p.State() == CDSPlayer::StateStopped; }));
    EXPECT_TRUE(p.WaitForOperationCompleted());
    EXPECT_EQ(p.starts, 1);
    EXPECT_EQ(p.pauses, 1);
    EXPECT_EQ(p.stops, 1);
    EXPECT_TRUE(p.HasThread());
}

// Commands given while the player thread is busy are all carried out, in the order asked, and
// numbered so: the last one served is the last one asked.
TEST(DSPlayer, CommandsPendingBeforeTheNextPassAreCarriedOutInTheOrderAsked)
{
    VANTOREL_REQUIRE_FIXTURE(kFile);
    CTestPlayer p(FixturePath(kFile));
    ASSERT_EQ(p.CreateGraph(), S_OK);
    std::vector<LONG> order;
    p.onState = [&](LONG, LONG now) { order.push_back(now); };  // on the player thread only
    p.gated = true;
    EXPECT_EQ(p.Run(TRUE), S_OK);
    EXPECT_EQ(p.Pause(TRUE), S_OK);
    EXPECT_EQ(p.Stop(TRUE), S_OK);
    const uint64_t last = p.LastAsked();
    EXPECT_EQ(last, 3u);
    EXPECT_EQ(p.LastServed(), 0u) << "served before the thread began";
    p.gate.set_value();
    ASSERT_TRUE(p.WaitForServed(last, 10000));
    EXPECT_EQ(p.LastServed(), last);
    EXPECT_EQ(p.starts, 1);
    EXPECT_EQ(p.pauses, 1);
    EXPECT_EQ(p.stops, 1);
    EXPECT_EQ(p.State(), CDSPlayer::StateStopped);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), CDSPlayer::StateRunning) << "the run came first";
    EXPECT_EQ(order.back(), CDSPlayer::StateStopped) << "the stop came last";
}

TEST(DSPlayer, RunWithoutAGraphEndsTheThreadWithAnErrorAndTheNextCommandStartsAnother)
{
    CTestPlayer p(QStringLiteral("/nonexistent.avi"));
    EXPECT_EQ(p.Run(FALSE), S_OK);  // queued; the failure is the thread's
    EXPECT_TRUE(WaitUntil([&] { return !p.HasThread(); }));
    EXPECT_EQ(p.ThreadResult(), E_FAIL);
    EXPECT_EQ(p.errors, 1);
    EXPECT_EQ(p.Stop(TRUE), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return p.threadStarts == 2; }));
}

TEST(DSPlayer, AReleasedGraphEndsTheThreadQuietly)
{
    VANTOREL_REQUIRE_FIXTURE(kFile);
    CTestPlayer p(FixturePath(kFile));
    ASSERT_EQ(p.CreateGraph(), S_OK);
    ASSERT_EQ(p.Stop(FALSE), S_OK);
    ASSERT_TRUE(p.WaitForReachedState(CDSPlayer::StateStopped, 5000));
    ASSERT_TRUE(WaitUntil([&] { return p.passes > 0; }));
    QThread::msleep(100);  // asleep at rest
    // Another holder (the twin view shares the graph) keeps it alive: the player's own release
    // still ends its sleeping thread.
    const ComPtr<IGraphBuilder> shared(p.Graph());
    p.ReleaseGraph();
    EXPECT_TRUE(WaitUntil([&] { return !p.HasThread(); }, 5000));
    EXPECT_EQ(p.ThreadResult(), S_OK);
    EXPECT_EQ(p.errors, 0);
    EXPECT_EQ(p.State(), CDSPlayer::StateNoGraph);
}

// Regression: a completion left by an earlier asynchronous command answered the next
// synchronous one at once, before its own stop was carried out. A worker's synchronous command
// returns once that command itself has been served.
TEST(DSPlayer, StaleCompletionDoesNotAnswerTheNextCommand)
{
    VANTOREL_REQUIRE_FIXTURE(kFile);
    CTestPlayer p(FixturePath(kFile));
    ASSERT_EQ(p.CreateGraph(), S_OK);
    ASSERT_EQ(p.Stop(TRUE), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return p.stops == 1; }));
    QThread::msleep(50);  // the first stop is served and nobody asked for its outcome
    HRESULT hr = E_FAIL;
    int stopsSeen = 0;
    std::thread worker([&] {
        hr = p.Stop(FALSE);
        stopsSeen = p.stops;
    });
    worker.join();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(stopsSeen, 2);
    EXPECT_EQ(p.OwnerThreadWaits(), 0);
}

TEST(DSPlayer, EndOfStreamStopsThePlayerAndStateChangesReachTheOwnerThread)
{
    VANTOREL_REQUIRE_FIXTURE(kFile);
    CTestPlayer p(FixturePath(kFile));
    ASSERT_EQ(p.CreateGraph(), S_OK);
    ComPtr<IMediaFilter> mf;
    ComPtr<IGraphBuilder>(p.Graph()).As(IID_IMediaFilter, mf);
    mf->SetSyncSource(nullptr);  // flat out
    QThread* owner = QThread::currentThread();
    std::atomic<int> onOwner {0}, elsewhere {0};
    p.onState = [&](LONG, LONG) {
        p.PostToOwnerThread([&, owner] { (QThread::currentThread() == owner ? onOwner : elsewhere)++; });
    };
    ASSERT_EQ(p.Run(FALSE), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return p.completes == 1 && p.State() == CDSPlayer::StateStopped; }, 20000));
    EXPECT_GE(p.stops, 1);
    EXPECT_TRUE(WaitUntil([&] { return onOwner > 0; }));
    EXPECT_EQ(elsewhere, 0);
}

// Regression: a cue that ended between the settle wait's look at the graph and the loop's own
// left the paused state unpublished for good, so the owner never heard the pause came.
TEST(DSPlayer, APauseWhoseCueEndsBetweenTheLoopsChecksIsStillPublished)
{
    VANTOREL_REQUIRE_FIXTURE(kFile);
    CTestPlayer p(FixturePath(kFile));
    auto gate = ComPtr<CGateCB>::Attach(new CGateCB);
    p.AddGate(gate);
    ASSERT_EQ(p.CreateGraph(), S_OK);
    p.cueEndsBetweenChecks = true;
    EXPECT_EQ(p.Pause(TRUE), S_OK);
    EXPECT_TRUE(p.WaitForReachedState(CDSPlayer::StatePaused, 5000)) << p.ReachedState();
    EXPECT_FALSE(p.cueEndsBetweenChecks) << "the cue did not wait at the gate";
    gate->Open();
}

// Paused, the player thread sleeps until the graph has something for it: no pass of its loop
// meanwhile, and an end of stream from a streaming thread still reaches it.
TEST(DSPlayer, AtRestTheThreadSleepsUntilTheGraphCalls)
{
    VANTOREL_REQUIRE_FIXTURE(kFile);
    CTestPlayer p(FixturePath(kFile));
    ASSERT_EQ(p.CreateGraph(), S_OK);
    ASSERT_EQ(p.Pause(TRUE), S_OK);
    ASSERT_TRUE(p.WaitForReachedState(CDSPlayer::StatePaused, 5000)) << p.ReachedState();
    QThread::msleep(100);  // the pass that published the pause ends
    const int before = p.passes;
    QThread::msleep(500);
    EXPECT_LE(p.passes - before, 1) << "the paused player's loop kept looking";

    ComPtr<IMediaEventSink> sink;
    ComPtr<IGraphBuilder>(p.Graph()).As(IID_IMediaEventSink, sink);
    ASSERT_TRUE(sink);
    std::thread streaming([&] { sink->Notify(EC_COMPLETE, S_OK, 0); });
    streaming.join();
    EXPECT_TRUE(WaitUntil([&] { return p.completes == 1 && p.State() == CDSPlayer::StateStopped; }, 10000))
        << "completes " << p.completes << ", state " << p.State();
}

// Feeds a pipe with the first part of a file and then stalls with the pipe still open, as a
// capture or a network mount that stopped sending does; Release lets the reader see its end.
class StalledPipe {
public:
    StalledPipe(const QString& path, QByteArray head) : m_path(path), m_head(std::move(head))
    {
        // The player may close its end while the head is still being written: the write then
        // fails instead of ending the test program.
        ::signal(SIGPIPE, SIG_IGN);
        m_ok = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        if (m_ok)
            m_writer = std::thread([this] { Write(); });
    }
    ~StalledPipe()
    {
        Release();
        // A writer still waiting for a reader to open the pipe gets one.
        const int reader = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        if (m_writer.joinable())
            m_writer.join();
        if (reader >= 0)
            ::close(reader);
    }
    bool ok() const { return m_ok; }
    void Release() { m_released = true; }

private:
    void Write()
    {
        // Waits for the reader to open the pipe.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY);
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        qsizetype done = 0;
        while (!m_released) {
            if (done < m_head.size()) {
                const ssize_t n = ::write(fd, m_head.constData() + done, size_t(m_head.size() - done));
                if (n > 0) {
                    done += n;
                    continue;
                }
                if (n < 0 && errno == EPIPE)
                    break;  // no reader any more
            }
            QThread::msleep(10);
        }
        ::close(fd);
    }

    QString m_path;
    QByteArray m_head;
    bool m_ok = false;
    std::atomic<bool> m_released {false};
    std::thread m_writer;
};

TEST(DSPlayer, AStalledPipeSourceStillStopsAndShutsDownPromptly)
{
    VANTOREL_REQUIRE_FIXTURE(kFile);
    QFile file(FixturePath(kFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    StalledPipe pipe(dir.filePath(QStringLiteral("stalled.avi")), file.read(file.size() * 3 / 5));
    ASSERT_TRUE(pipe.ok());
    // Should the shutdown wait for the source, the stall ends after a while, so the test fails
    // instead of hanging.
    std::promise<void> finished;
    std::atomic<bool> stallEnded {false};
    std::thread watchdog([&pipe, &stallEnded, done = finished.get_future()] {
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            stallEnded = true;
            pipe.Release();
        }
    });
    auto player = std::make_unique<CTestPlayer>(dir.filePath(QStringLiteral("stalled.avi")));
    const HRESULT created = player->CreateGraph();
    const HRESULT ran = created == S_OK ? player->Run(FALSE) : created;
    QThread::msleep(300);  // the reader has taken what there is and waits for more
    const HRESULT stopped = player->Stop(FALSE);
    player.reset();
    const bool stoppedWhileStalled = !stallEnded;
    finished.set_value();
    watchdog.join();
    EXPECT_EQ(created, S_OK);
    EXPECT_EQ(ran, S_OK);
    EXPECT_EQ(stopped, S_OK);
    EXPECT_TRUE(stoppedWhileStalled) << "the stop waited for the stalled source to go on";
}

} // namespace
