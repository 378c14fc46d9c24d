// The graph's locking: a state change may wait for a streaming thread that asks the graph
// something, and the event queue stays bounded when nobody reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "GraphHelpers.h"
#include "platform/dshow/FilterGraph.h"

namespace {

const CLSID kStallingFilter = {0x5d3b1a40, 0x2c1e, 0x4f6b, {0x9a, 0x11, 0x30, 0x6e, 0x52, 0x7c, 0x0d, 0x41}};

// A pinless filter whose Stop joins a "streaming thread" that first asks the graph for its
// position and for a filter by name, as a demultiplexer's reader does before it ends.
class CStreamingAsker final : public CBaseFilter {
public:
    CStreamingAsker() : CBaseFilter(QStringLiteral("asker"), &m_filterLock, kStallingFilter) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

    HRESULT Stop() override
    {
        IFilterGraph* graph = Graph();
        std::promise<void> asked;
        std::future<void> answered = asked.get_future();
        m_streaming = std::thread([graph, done = std::move(asked)]() mutable {
            ComPtr<IMediaSeeking> seeking;
            ComPtr<IFilterGraph>(graph).As(IID_IMediaSeeking, seeking);
            LONGLONG pos = 0;
            seeking->GetCurrentPosition(&pos);
            ComPtr<IBaseFilter> found;
            graph->FindFilterByName(u"asker", found.GetAddressOf());
            done.set_value();
        });
        // Bounded so that the fault shows as a failure rather than a hang.
        answeredDuringStop = answered.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        return CBaseFilter::Stop();
    }
    void JoinStreaming()
    {
        if (m_streaming.joinable())
            m_streaming.join();
    }

    bool answeredDuringStop = false;

private:
    CCritSec m_filterLock;
    std::thread m_streaming;
};

// A pinless filter whose Stop joins a "streaming thread" that reports an abort, as a
// demultiplexer's reader does when a stop cuts its seek short.
class CStreamingReporter final : public CBaseFilter {
public:
    CStreamingReporter() : CBaseFilter(QStringLiteral("reporter"), &m_filterLock, kStallingFilter) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

    HRESULT Stop() override
    {
        if (!m_streaming.joinable()) {
            std::promise<void> reported;
            std::future<void> done = reported.get_future();
            m_streaming = std::thread([this, r = std::move(reported)]() mutable {
                NotifyEvent(EC_ERRORABORT, E_ABORT, 0);
                r.set_value();
            });
            reportedDuringStop = done.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
            // A thread stuck in a graph destroyed twice is left behind, so the fault shows as a
            // failure rather than a hang.
            if (!reportedDuringStop)
                m_streaming.detach();
        }
        return CBaseFilter::Stop();
    }
    void JoinStreaming()
    {
        if (m_streaming.joinable())
            m_streaming.join();
    }

    bool reportedDuringStop = false;

private:
    CCritSec m_filterLock;
    std::thread m_streaming;
};

} // namespace

TEST(GraphLocking, AFilterReportingWhileTheLastReleaseStopsTheGraphEndsIt)
{
    auto reporter = ComPtr<CStreamingReporter>::Attach(new CStreamingReporter);
    {
        ComPtr<IGraphBuilder> graph = NewGraph();
        ASSERT_EQ(graph->AddFilter(reporter.Get(), u"reporter"), S_OK);
        ComPtr<IMediaControl> control;
        graph.As(IID_IMediaControl, control);
        ASSERT_TRUE(SUCCEEDED(control->Pause()));
    }  // the last reference: the graph stops its filters as it goes
    reporter->JoinStreaming();
    EXPECT_TRUE(reporter->reportedDuringStop);
    FILTER_INFO info {};
    ASSERT_EQ(reporter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr);
}

TEST(GraphLocking, AStreamingThreadMayAskTheGraphWhileStopWaitsForIt)
{
    ComPtr<IGraphBuilder> graph = NewGraph();
    auto asker = ComPtr<CStreamingAsker>::Attach(new CStreamingAsker);
    ASSERT_EQ(graph->AddFilter(asker.Get(), u"asker"), S_OK);
    ComPtr<IMediaControl> control;
    graph.As(IID_IMediaControl, control);
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    EXPECT_EQ(control->Stop(), S_OK);
    asker->JoinStreaming();
    EXPECT_TRUE(asker->answeredDuringStop);
    graph->RemoveFilter(asker.Get());
}

TEST(GraphLocking, UnreadEventsStayBoundedAndTheAbortIsKept)
{
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IMediaEventSink> sink;
    ComPtr<IMediaEventEx> events;
    graph.As(IID_IMediaEventSink, sink);
    graph.As(IID_IMediaEventEx, events);
    constexpr LONG kReport = 0x8000 + 7;  // an application event
    sink->Notify(kReport, 0, 0);
    sink->Notify(EC_ERRORABORT, E_FAIL, 0);
    for (LONG i = 1; i <= 10000; ++i)
        sink->Notify(kReport, i, 0);
    size_t count = 0;
    bool abortSeen = false;
    LONG_PTR lastReport = -1;
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        ++count;
        abortSeen |= code == EC_ERRORABORT;
        if (code == kReport)
            lastReport = p1;
    }
    EXPECT_LE(count, CFilterGraph::kMaxEvents);
    EXPECT_TRUE(abortSeen);
    EXPECT_EQ(lastReport, 10000);  // the newest are kept
}
