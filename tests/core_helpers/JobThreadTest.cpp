// The job thread every background worker runs on: newest request wins, the running job is told
// to stop, stale results never reach the receiver, and the owner goes without waiting for work.
#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "core/JobThread.h"

namespace {

using namespace std::chrono_literals;

// A job that runs until it is cancelled (or a long time passed), saying whether it was.
struct Gate {
    std::atomic<bool> started {false};
    std::atomic<bool> sawCancel {false};
    CJobThread::Job Job()
    {
        return [this](const std::atomic<bool>& cancel) {
            started = true;
            for (int i = 0; i < 1000 && !cancel; ++i)
                std::this_thread::sleep_for(10ms);
            sawCancel = cancel.load();
        };
    }
    void WaitStarted()
    {
        while (!started)
            std::this_thread::sleep_for(1ms);
    }
};

void DrainQueuedCalls()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(JobThreadTest, ANewRequestStopsTheRunningJobAndReplacesTheWaitingOne)
{
    CJobThread worker;
    Gate running;
    worker.Post(running.Job());
    running.WaitStarted();
    std::atomic<int> ran {0};
    std::vector<int> order;
    std::mutex orderLock;
    for (int i = 1; i <= 3; ++i)
        worker.Post([&, i](const std::atomic<bool>&) {
            ++ran;
            std::lock_guard lock(orderLock);
            order.push_back(i);
        });
    worker.WaitIdle();
    EXPECT_TRUE(running.sawCancel);
    EXPECT_EQ(ran.load(), 1) << "only the newest of the waiting requests runs";
    EXPECT_EQ(order, std::vector<int>({3}));
}

TEST(JobThreadTest, OnlyTheCurrentRequestsResultReachesTheReceiver)
{
    QObject receiver;
    CJobThread worker;
    std::vector<int> got;
    const struct {
        const char* name;
        int requests;
        bool cancelAfter;
        std::vector<int> expected;
    } rows[] = {
        {"one request", 1, false, {1}},
        {"a newer request", 2, false, {2}},
        {"cancelled", 1, true, {}},
    };
    for (const auto& row : rows) {
        got.clear();
        for (int i = 1; i <= row.requests; ++i) {
            // Every job finishes and hands its value over; the stale ones are dropped on delivery.
            worker.PostFor(&receiver, [i](const std::atomic<bool>&) { return i; }, [&](int v) { got.push_back(v); });
            worker.WaitIdle();
        }
        if (row.cancelAfter)
            worker.Cancel();
        DrainQueuedCalls();
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

TEST(JobThreadTest, AResultQueuedWhenItsOwnerWentIsDropped)
{
    QObject receiver;
    bool delivered = false;
    {
        CJobThread worker;
        worker.PostFor(&receiver, [](const std::atomic<bool>&) { return 7; }, [&](int) { delivered = true; });
        worker.WaitIdle();
    }
    DrainQueuedCalls();
    EXPECT_FALSE(delivered);
}

TEST(JobThreadTest, TheOwnerGoesWithoutWaitingForTheRunningJob)
{
    Gate gate;
    {
        CJobThread worker;
        worker.Post(gate.Job());
        gate.WaitStarted();
    }
    EXPECT_TRUE(gate.sawCancel) << "the job runs ten seconds unless cancelled";
}

// A job that throws (out of memory on a damaged file) once ended the program from its worker.
TEST(JobThreadTest, AJobThatThrowsLeavesTheThreadServingTheNextOne)
{
    CJobThread worker;
    worker.Post([](const std::atomic<bool>&) { throw std::bad_alloc(); });
    worker.WaitIdle();
    std::atomic<bool> ran {false};
    worker.Post([&](const std::atomic<bool>&) { ran = true; });
    worker.WaitIdle();
    EXPECT_TRUE(ran);
}

} // namespace

namespace {
int ThreadsOfThisProcess()
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}
}  // namespace

// Two dozen owners sit idle for a whole run of the program; none of them may hold a thread.
TEST(JobThreadTest, AnOwnerHoldsAThreadOnlyOnceWorkCame)
{
    const int before = ThreadsOfThisProcess();
    {
        std::vector<std::unique_ptr<CJobThread>> idle;
        for (int i = 0; i < 8; ++i)
            idle.push_back(std::make_unique<CJobThread>());
        EXPECT_EQ(ThreadsOfThisProcess(), before);
        idle[3]->WaitIdle();  // waiting on an owner that never had work returns at once

        std::atomic<bool> ran {false};
        idle[3]->Post([&](const std::atomic<bool>&) { ran = true; });
        idle[3]->WaitIdle();
        EXPECT_TRUE(ran);
        EXPECT_EQ(ThreadsOfThisProcess(), before + 1);
    }
    EXPECT_EQ(ThreadsOfThisProcess(), before);
}
