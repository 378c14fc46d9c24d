/*
 * Turns a text log of NMEA sentences into a list of positions ordered by media time, counted from
 * the first sentence that carries a time of day. Each line is split and checked, its time goes
 * through the clock, and only then is it read as a position. RMC sentences supply the positions,
 * while GGA sentences only lend their altitudes, which are matched by time after the whole log is
 * read. The clock keeps state between lines, so sentences must reach it in file order.
 */
#include "NmeaLog.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Times are counted in units of 100 ns.
constexpr int64_t kSecond = 10000000;
constexpr int64_t kDay = 86400 * kSecond;
// Lines are read in pieces of at most this size: a log without line breaks cannot fill memory.
constexpr qint64 kMaxLine = 4096;
constexpr double kKnotInKmh = 1.852;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The empty case needs its own test, since all_of is true for an empty range.
bool AllDigits(const QByteArray& s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "hhmmss" with an optional fraction of a second.
std::optional<int64_t> ParseTimeOfDay(const QByteArray& field)
{
    const int dot = int(field.indexOf('.'));
    const QByteArray whole = dot < 0 ? field : field.left(dot);
    const QByteArray fraction = dot < 0 ? QByteArray() : field.mid(dot + 1);
    if (whole.size() != 6 || !AllDigits(whole) || (dot >= 0 && !fraction.isEmpty() && !AllDigits(fraction)))
        return std::nullopt;
    const int h = whole.left(2).toInt(), m = whole.mid(2, 2).toInt(), s = whole.mid(4, 2).toInt();
    if (h > 23 || m > 59 || s > 60)  // 60: a leap second
        return std::nullopt;
    // "123519.25" is 45319 seconds plus 2500000 units, which makes 453192500000. The loop below
    // stops at a unit of 1, so digits after the seventh are ignored.
    int64_t t = ((h * 60 + m) * 60 + s) * kSecond;
    int64_t unit = kSecond;
    for (qsizetype i = 0; i < fraction.size() && unit > 1; ++i) {
        unit /= 10;
        t += (fraction[i] - '0') * unit;
    }
    return t;
}

// The comma-separated fields after '$', the address first, once the checksum (when present) holds.
std::optional<QList<QByteArray>> SentenceFields(const QByteArray& line)
{
    QByteArray s = line;
    while (!s.isEmpty() && (s.back() == '\n' || s.back() == '\r'))
        s.chop(1);
    if (s.size() < 7 || s[0] != '$')
        return std::nullopt;
    QByteArray body = s.mid(1);
    const int star = int(body.lastIndexOf('*'));
    if (star >= 0) {
        const QByteArray sum = body.mid(star + 1).trimmed();
        if (sum.size() != 2 || HexDigit(sum[0]) < 0 || HexDigit(sum[1]) < 0)
            return std::nullopt;
        body.truncate(star);
        // The checksum is the exclusive-or of the characters between '$' and '*', written as two
        // hex digits: "47" stands for 71. A sentence without '*' is accepted unchecked.
        unsigned char x = 0;
        for (char c : body)
            x ^= static_cast<unsigned char>(c);
        if (x != HexDigit(sum[0]) * 16 + HexDigit(sum[1]))
            return std::nullopt;
    }
    QList<QByteArray> fields = body.split(',');
    if (fields.front().size() != 5)
        return std::nullopt;
    return fields;
}

std::optional<double> Number(const QByteArray& field)
{
    bool ok = false;
    const double v = field.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// "ddmm.mmmm" / "dddmm.mmmm" and its hemisphere letter.
std::optional<double> Coordinate(const QByteArray& value, const QByteArray& hemisphere, bool latitude)
{
    const std::optional<double> v = Number(value);
    const int dot = int(value.indexOf('.'));
    if (!v || *v < 0 || (dot >= 0 && dot != (latitude ? 4 : 5)))
        return std::nullopt;
    // "4807.038" splits into 48 degrees and 7.038 minutes, giving 48.1173. The point's place was
    // checked above because it decides where the degrees end.
    const double degrees = std::floor(*v / 100);
    const double minutes = *v - degrees * 100;
    if (minutes >= 60)
        return std::nullopt;
    double d = degrees + minutes / 60;
    if (d > (latitude ? 90 : 180))
        return std::nullopt;
    if (hemisphere == (latitude ? "S" : "W"))
        d = -d;
    else if (hemisphere != (latitude ? "N" : "E"))
        return std::nullopt;
    return d;
}

} // namespace

// Asks only for a time, not for a valid position, so sentences without a fix still move the clock.
// Index 0 is the address field and therefore serves as "no time in this type".
std::optional<int64_t> NmeaTimeOfDay(const QByteArray& line)
{
    const std::optional<QList<QByteArray>> fields = SentenceFields(line);
    if (!fields)
        return std::nullopt;
    const QByteArray type = fields->front().right(3);
    int at = 0;
    if (type == "GLL")
        at = 5;
    else if (type == "RMC" || type == "GGA" || type == "GNS" || type == "ZDA" || type == "GBS" || type == "GST"
             || type == "GRS")
        at = 1;
    if (at == 0 || at >= fields->size())
        return std::nullopt;
    return ParseTimeOfDay(fields->at(at));
}

std::optional<NmeaSentence> ParseNmeaSentence(const QByteArray& line)
{
    const std::optional<QList<QByteArray>> parsed = SentenceFields(line);
    if (!parsed)
        return std::nullopt;
    const QList<QByteArray>& f = *parsed;
    const QByteArray type = f.front().right(3);
    NmeaSentence s;
    if (type == "RMC") {
        // time, status, lat, N/S, lon, E/W, speed (knots), course, date
        if (f.size() < 10 || f[2] != "A")
            return std::nullopt;
        s.isRmc = true;
    } else if (type == "GGA") {
        // time, lat, N/S, lon, E/W, quality, satellites, hdop, altitude, "M"
        if (f.size() < 11 || f[6].isEmpty() || f[6] == "0")
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    const std::optional<int64_t> tod = ParseTimeOfDay(f[1]);
    // RMC has a status field between time and latitude, which puts its coordinates one place later
    // than in GGA.
    const int at = s.isRmc ? 3 : 2;
    const std::optional<double> lat = Coordinate(f[at], f[at + 1], true);
    const std::optional<double> lon = Coordinate(f[at + 2], f[at + 3], false);
    if (!tod || !lat || !lon)
        return std::nullopt;
    s.timeOfDay = *tod;
    s.fix.latitude = *lat;
    s.fix.longitude = *lon;
    if (s.isRmc) {
        // A fix standing still may leave speed and course empty.
        const std::optional<double> knots = f[7].isEmpty() ? 0.0 : Number(f[7]);
        const std::optional<double> course = f[8].isEmpty() ? 0.0 : Number(f[8]);
        if (!knots || !course)
            return std::nullopt;
        s.fix.speed = *knots * kKnotInKmh;
        s.fix.course = *course;
        s.fix.courseGiven = !f[8].isEmpty();
    } else {
        // An empty altitude field does not convert, so such a GGA is refused as a whole.
        const std::optional<double> altitude = Number(f[9]);
        if (!altitude)
            return std::nullopt;
        s.fix.altitude = *altitude;
    }
    return s;
}

// A step back of more than half a day is taken as midnight: 23:59:59 followed by 00:00:01 compares
// 1 with 43199 seconds, adds a day, and comes out 2 seconds later. Smaller steps back add no day
// and give an earlier result, which the caller must expect.
int64_t CNmeaClock::Next(int64_t timeOfDay)
{
    if (!m_origin)
        m_origin = timeOfDay;
    int64_t t = timeOfDay + m_day;
    if (m_last && t < *m_last - kDay / 2) {  // past midnight
        m_day += kDay;
        t += kDay;
    }
    m_last = t;
    return t - *m_origin;
}

std::vector<NmeaFix> ReadNmeaLog(const QString& path, QString* error)
{
    std::vector<NmeaFix> fixes;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, in.errorString());
        return fixes;
    }
    CNmeaClock clock;
    std::map<int64_t, double> altitudes;  // media time → GGA altitude
    while (!in.atEnd()) {
        const QByteArray line = in.readLine(kMaxLine);
        // An empty result means the read failed; without this exit the loop could spin on a file
        // that never reaches its end.
        if (line.isEmpty())
            break;
        const std::optional<int64_t> tod = NmeaTimeOfDay(line);
        if (!tod)
            continue;
        // The clock advances before the sentence is judged, so a midnight passed without a valid
        // fix is still counted.
        const int64_t now = clock.Next(*tod);
        const std::optional<NmeaSentence> s = ParseNmeaSentence(line);
        if (!s)
            continue;
        if (!s->isRmc) {
            // emplace keeps the first altitude stored for a given time.
            altitudes.emplace(now, s->fix.altitude);
            continue;
        }
        // Drops repeated and backward times, so the fixes stay strictly ascending.
        if (!fixes.empty() && now <= fixes.back().time)
            continue;
        NmeaFix fix = s->fix;
        fix.time = now;
        fixes.push_back(fix);
    }
    if (in.error() != QFileDevice::NoError && error)
        *error = QStringLiteral("Cannot read %1: %2").arg(path, in.errorString());
    // The GGA of the same second wins; otherwise the latest one before the fix holds.
    for (NmeaFix& fix : fixes) {
        // upper_bound finds the first altitude later than the fix, so the one before it is at or
        // before the fix. With none before, a GGA less than a second later is used; failing that,
        // the altitude keeps its default.
        auto it = altitudes.upper_bound(fix.time);
        if (it != altitudes.begin())
            fix.altitude = std::prev(it)->second;
        else if (it != altitudes.end() && it->first - fix.time < kSecond)
            fix.altitude = it->second;
    }
    // Written only into an empty string, so a read error reported above is not overwritten. Text
    // the caller left there would also suppress this message.
    if (fixes.empty() && error && error->isEmpty())
        *error = QStringLiteral("%1 holds no valid RMC position").arg(path);
    return fixes;
}
