#pragma once
// Named stopwatches that accumulate how often and how long the program's slow steps run.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

class CPerfCounters {
public:
    // Monotonic time in nanoseconds; tests replace it.
    using Clock = std::function<int64_t()>;

    CPerfCounters();
    ~CPerfCounters();
    CPerfCounters(const CPerfCounters&) = delete;
    CPerfCounters& operator=(const CPerfCounters&) = delete;

    // Starts the named stopwatch; a running one keeps running and is not counted again.
    void Start(const std::string& name);
    // Adds the running measurement to the name's total; ignored when it is not running.
    void Stop(const std::string& name);
    // One line per counter in byte order of the names:
    // "name: counts=N time=T mks avgtime=A mks\n". Empty without counters.
    std::string Report() const;
    // Microseconds since a reading of the clock, truncated.
    int64_t GetElapsedMks(int64_t startReading) const;

    void SetClock(Clock clock);

private:
    struct Counter {
        int64_t count = 0;
        int64_t totalMks = 0;
        std::optional<int64_t> start; // clock reading while running
    };

    int64_t Now() const;

    mutable std::mutex m_Lock; // guards m_Counters and m_Clock
    std::map<std::string, Counter> m_Counters;
    Clock m_Clock;
};

// The process-wide counters. An inline variable is initialised before any variable defined
// after this header in the same file, so it is ready for other globals' constructors.
inline CPerfCounters g_PerfCounters;

// Times the enclosing block under name in the process-wide counters.
class CPerfScope {
public:
    explicit CPerfScope(std::string name, CPerfCounters& counters = g_PerfCounters)
        : m_name(std::move(name)), m_counters(counters)
    {
        m_counters.Start(m_name);
    }
    ~CPerfScope() { m_counters.Stop(m_name); }
    CPerfScope(const CPerfScope&) = delete;
    CPerfScope& operator=(const CPerfScope&) = delete;

private:
    std::string m_name;
    CPerfCounters& m_counters;
};
