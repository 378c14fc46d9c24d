#include "TimeFormat.h"

#include <cstdint>

QString FormatTime100ns(REFERENCE_TIME time, bool withMilliseconds)
{
    // Times come from files and lists: keep them in 64 bits (no wrap after 49.7 days) and
    // take the magnitude without overflowing on the most negative value.
    const bool negative = time < 0;
    const uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(time) : static_cast<uint64_t>(time);
    const uint64_t ms = magnitude / 10000;
    const unsigned long long hours = ms / 3600000;
    const unsigned secondsOfHour = static_cast<unsigned>((ms / 1000) % 3600);
    const unsigned minutes = secondsOfHour / 60;
    const unsigned seconds = secondsOfHour % 60;
    const unsigned fraction = static_cast<unsigned>(ms % 1000);
    QString text = withMilliseconds
        ? QString::asprintf("%.2llu:%.2u:%.2u:%.3u", hours, minutes, seconds, fraction)
        : QString::asprintf("%.2llu:%.2u:%.2u:%.2u", hours, minutes, seconds, fraction / 10);
    if (negative && ms != 0)
        text.prepend(u'-');
    return text;
}
