/*
 * Accumulates run counts and times per name and prints them as a report. Start stores a clock
 * reading in the name's counter, Stop adds the difference to its total, and Report reads the sums.
 * The public methods take m_Lock, so threads can share one object.
 */
#include "PerfCounters.h"

#include <chrono>
#include <cstdio>

CPerfCounters::CPerfCounters() = default;
CPerfCounters::~CPerfCounters() = default;

void CPerfCounters::SetClock(Clock clock)
{
    std::lock_guard lock(m_Lock);
    m_Clock = std::move(clock);
}

// Callers already hold m_Lock, which is not recursive, so this must not lock, nor may a replaced
// clock call back into the object.
int64_t CPerfCounters::Now() const
{
    if (m_Clock)
        return m_Clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CPerfCounters::Start(const std::string& name)
{
    std::lock_guard lock(m_Lock);
    Counter& counter = m_Counters[name];
    if (counter.start)
        return;
    counter.start = Now();
    ++counter.count;
}

void CPerfCounters::Stop(const std::string& name)
{
    std::lock_guard lock(m_Lock);
    const auto it = m_Counters.find(name);
    if (it == m_Counters.end() || !it->second.start)
        return;
    // Nanoseconds become whole microseconds per run, so 2999 adds 2.
    it->second.totalMks += (Now() - *it->second.start) / 1000;
    it->second.start.reset();
}

int64_t CPerfCounters::GetElapsedMks(int64_t startReading) const
{
    std::lock_guard lock(m_Lock);
    return (Now() - startReading) / 1000;
}

std::string CPerfCounters::Report() const
{
    std::lock_guard lock(m_Lock);
    std::string text;
    for (const auto& [name, counter] : m_Counters) {
        char line[256];
        const long long average = counter.count != 0 ? counter.totalMks / counter.count : 0;
        std::snprintf(line, sizeof line, ": counts=%lld time=%lld mks avgtime=%lld mks\n",
                      static_cast<long long>(counter.count), static_cast<long long>(counter.totalMks), average);
        text += name;
        text += line;
    }
    return text;
}
