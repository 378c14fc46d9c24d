/*
 * Checks the text form of 100 ns time values and the report of named performance counters. The
 * counter fixture injects a clock that reads a plain variable, so a test starts a measurement,
 * moves the variable and stops it, and the expected microseconds are exact. The last test keeps
 * the default clock and therefore checks just a prefix and a lower bound.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <string>
#include <vector>

#include "core/PerfCounters.h"
#include "core/TimeFormat.h"

namespace {

struct TimeRow {
    REFERENCE_TIME time;
    const char* hundredths;
    const char* milliseconds;
};

TEST(FormatTime100ns, HoursMinutesSecondsAndFraction)
{
    // One millisecond is 10000 units of 100 ns. Digits are cut, not rounded: INT64_MAX ends in 477
    // ms and its hundredths read 47, not 48.
    constexpr REFERENCE_TIME kMs = 10000;
    // INT64_MIN has no positive counterpart in 64 bits, so its row covers what a plain negation
    // would get wrong. A value that cuts to zero, such as -5, is shown without a minus sign.
    const std::vector<TimeRow> rows = {
        {0, "00:00:00:00", "00:00:00:000"},
        {10000000, "00:00:01:00", "00:00:01:000"},
        {1234 * kMs, "00:00:01:23", "00:00:01:234"},
        {9999, "00:00:00:00", "00:00:00:000"}, // below a millisecond
        {(3600000LL + 61000 + 5) * kMs, "01:01:01:00", "01:01:01:005"},
        {100LL * 3600000 * kMs, "100:00:00:00", "100:00:00:000"}, // hours are not reduced
        // Past 49.7 days the milliseconds no longer fit 32 bits; the text must not wrap.
        {1200LL * 3600000 * kMs, "1200:00:00:00", "1200:00:00:000"},
        {-1500 * kMs, "-00:00:01:50", "-00:00:01:500"},
        {-5, "00:00:00:00", "00:00:00:000"},
        {INT64_MAX, "256204778:48:05:47", "256204778:48:05:477"},
        {INT64_MIN, "-256204778:48:05:47", "-256204778:48:05:477"},
    };
    for (const TimeRow& row : rows) {
        SCOPED_TRACE(row.time);
        EXPECT_EQ(FormatTime100ns(row.time, false).toStdString(), row.hundredths);
        EXPECT_EQ(FormatTime100ns(row.time, true).toStdString(), row.milliseconds);
    }
}

// Counters driven by a clock the test moves by hand (nanoseconds).
class PerfCountersTest : public ::testing::Test {
protected:
    PerfCountersTest()
    {
        // The lambda reads now through this at each call, so changing the variable is enough to
        // move time.
        counters.SetClock([this] { return now; });
    }

    void AdvanceMks(int64_t mks) { now += mks * 1000; }

    void Measure(const std::string& name, int64_t mks)
    {
        counters.Start(name);
        AdvanceMks(mks);
        counters.Stop(name);
    }

    int64_t now = 1'000'000'000;
    CPerfCounters counters;
};

TEST_F(PerfCountersTest, ReportTextPerCounter)
{
    Measure("SelectItem", 10000);
    Measure("SelectItem", 15000);
    Measure("SelectItem", 20000);
    EXPECT_EQ(counters.Report(), "SelectItem: counts=3 time=45000 mks avgtime=15000 mks\n");
}

TEST_F(PerfCountersTest, EmptyReportWithoutCounters)
{
    EXPECT_EQ(counters.Report(), "");
}

TEST_F(PerfCountersTest, NamesInByteOrder)
{
    Measure("Open_Graph", 2);
    Measure("Open", 1);
    Measure("MpegPlayerAdv->AddVideoRenderer_AddFilter", 3);
    Measure("\xC3\xA9t\xC3\xA9", 4); // bytes above 0x7F sort after ASCII
    EXPECT_EQ(counters.Report(),
              "MpegPlayerAdv->AddVideoRenderer_AddFilter: counts=1 time=3 mks avgtime=3 mks\n"
              "Open: counts=1 time=1 mks avgtime=1 mks\n"
              "Open_Graph: counts=1 time=2 mks avgtime=2 mks\n"
              "\xC3\xA9t\xC3\xA9: counts=1 time=4 mks avgtime=4 mks\n");
}

TEST_F(PerfCountersTest, UnbalancedCallsAreTolerated)
{
    // Start, start, stop: one measurement from the first start.
    counters.Start("A");
    // The second start at 5 mks does not reset the first, so the stop yields 5 + 7 = 12.
    AdvanceMks(5);
    counters.Start("A");
    AdvanceMks(7);
    counters.Stop("A");
    // A stop without start makes no counter; a second stop changes nothing.
    counters.Stop("B");
    AdvanceMks(100);
    counters.Stop("A");
    EXPECT_EQ(counters.Report(), "A: counts=1 time=12 mks avgtime=12 mks\n");
}

TEST_F(PerfCountersTest, AverageIsTruncatedAndRunningMeasurementLeftOut)
{
    Measure("X", 3);
    Measure("X", 3);
    Measure("X", 4);
    EXPECT_EQ(counters.Report(), "X: counts=3 time=10 mks avgtime=3 mks\n");
    // Start already raises the count while the time waits for Stop, so the average drops from 10 /
    // 3 = 3 to 10 / 4 = 2.
    counters.Start("X");
    AdvanceMks(1000);
    EXPECT_EQ(counters.Report(), "X: counts=4 time=10 mks avgtime=2 mks\n");
}

TEST_F(PerfCountersTest, ElapsedMicrosecondsTruncate)
{
    const int64_t start = now;
    // 1999 ns hold one whole microsecond; one more nanosecond completes the second.
    now += 1999;
    EXPECT_EQ(counters.GetElapsedMks(start), 1);
    now += 1;
    EXPECT_EQ(counters.GetElapsedMks(start), 2);
}

TEST(PerfCountersGlobal, SteadyClockByDefault)
{
    CPerfCounters counters;
    counters.Start("Real");
    counters.Stop("Real");
    // rfind with position 0 can match only at the start, which makes this a prefix check; the
    // measured time varies from run to run.
    EXPECT_EQ(counters.Report().rfind("Real: counts=1 time=", 0), 0u);
    EXPECT_GE(counters.GetElapsedMks(0), 0);
}

} // namespace
