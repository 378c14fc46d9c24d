/*
 * Turns loosely written text into numbers, times and byte counts without ever reporting an error:
 * unreadable input becomes 0 and integers too large for their type stop at its limit. The integer,
 * time and size readers build on the two saturating helpers, mostly through DigitsValue, while
 * LenientDouble finds the usable prefix itself and leaves the conversion to Qt. Nothing here keeps
 * state between calls.
 */
#include "LenientText.h"

#include <limits>

namespace {

bool IsTimeSeparator(QChar c)
{
    return c == u':' || c == u'.' || c == u' ' || c == u'-';
}

// Guards the upper limit only, which is enough because the callers here add non-negative values.
int64_t SaturatingAdd(int64_t a, int64_t b)
{
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b)
        return std::numeric_limits<int64_t>::max();
    return a + b;
}

// Dividing the limit by b tests for overflow before it happens. The test holds for non-negative
// factors, which is what the callers pass.
int64_t SaturatingMul(int64_t a, int64_t b)
{
    if (a != 0 && b != 0 && a > std::numeric_limits<int64_t>::max() / b)
        return std::numeric_limits<int64_t>::max();
    return a * b;
}

// Digits from the start of the text; a text without digits gives 0.
int64_t DigitsValue(QStringView text)
{
    int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = SaturatingAdd(SaturatingMul(value, 10), c.unicode() - u'0');
    }
    return value;
}

} // namespace

int64_t LenientInt64(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // The magnitude is at most the int64_t maximum, so negating it below cannot overflow.
    const int64_t magnitude = DigitsValue(QStringView(text).mid(i));
    return negative ? -magnitude : magnitude;
}

int32_t LenientInt32(const QString& text)
{
    const int64_t v = LenientInt64(text);
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

double LenientDouble(const QString& text)
{
    // The longest prefix that reads as a C decimal real number.
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    bool digits = false;
    while (i < t.size() && t[i].unicode() >= u'0' && t[i].unicode() <= u'9') {
        ++i;
        digits = true;
    }
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].unicode() >= u'0' && t[i].unicode() <= u'9') {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    // An exponent counts only when it has digits: "12.5e+x" keeps end before the "e" and gives
    // 12.5, while "12.5e+1x" reads as 125.
    qsizetype end = i;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < t.size() && (t[j] == u'-' || t[j] == u'+'))
            ++j;
        const qsizetype expStart = j;
        while (j < t.size() && t[j].unicode() >= u'0' && t[j].unicode() <= u'9')
            ++j;
        if (j > expStart)
            end = j;
    }
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    return ok ? v : 0.0;
}

REFERENCE_TIME TimeStringToRefTime(const QString& text)
{
    if (text.size() < 8)
        return 0;
    QStringView parts[4];
    int count = 0;
    qsizetype i = 0;
    // At most four parts are kept; text after the fourth is ignored.
    while (i < text.size() && count < 4) {
        while (i < text.size() && IsTimeSeparator(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !IsTimeSeparator(text[i]))
            ++i;
        if (i > start)
            parts[count++] = QStringView(text).mid(start, i - start);
    }
    if (count < 3)
        return 0;
    const int64_t hours = DigitsValue(parts[0]);
    const int64_t minutes = DigitsValue(parts[1]);
    const int64_t seconds = DigitsValue(parts[2]);
    int64_t millis = 0;
    // "01:02:03.50" has a two-digit fraction, so 50 becomes 500 ms. The total runs 62 minutes,
    // 3723 seconds, 3723500 ms and finally 37235000000 units. A single digit is not scaled: ".5"
    // is 5 ms.
    if (count == 4) {
        millis = DigitsValue(parts[3]);
        if (parts[3].size() == 2)
            millis *= 10;
    }
    int64_t total = SaturatingAdd(SaturatingMul(hours, 60), minutes);
    total = SaturatingAdd(SaturatingMul(total, 60), seconds);
    total = SaturatingAdd(SaturatingMul(total, 1000), millis);
    return SaturatingMul(total, 10000);
}

int64_t SizeStringToBytes(const QString& text)
{
    const QString lower = text.toLower();
    int64_t number = 0;
    int64_t unit = 1;
    // The first character that is neither digit nor space ends the loop, so the "b" of "MB" is
    // never looked at. "700 MB" gives 700 * 1048576 = 734003200.
    for (QChar c : lower) {
        if (c >= u'0' && c <= u'9') {
            number = SaturatingAdd(SaturatingMul(number, 10), c.unicode() - u'0');
            continue;
        }
        if (c == u' ')
            continue;
        if (c == u'k')
            unit = 1024;
        else if (c == u'm')
            unit = 1024 * 1024;
        else if (c == u'g')
            unit = 1024 * 1024 * 1024;
        break;
    }
    return SaturatingMul(number, unit);
}
