#pragma once
// Rides the telemetry tests log beside their camera files: where the camera was each second
// and the NMEA log a camera writes of it.
#include <QByteArray>
#include <QColor>

#include <cstdlib>
#include <functional>

#include "NmeaTestLog.h"

namespace mainroad {

constexpr double kNorthStep = 0.0001;  // degrees a second on the ride's first leg
constexpr double kEastStep = 0.000225;

struct RidePoint {
    double latitude, longitude;
};

// An L over a 10 s file: five seconds north from 48 N 11 E at 40 km/h, then five east at
// 60 km/h.
inline RidePoint RideAt(int second)
{
    if (second <= 5)
        return {48 + kNorthStep * second, 11};
    return {48 + kNorthStep * 5, 11 + kEastStep * (second - 5)};
}

// Ten seconds south at 40 km/h along 11.0005 E from just south of the ride's start: a second
// file's track beside the first.
inline RidePoint TripAt(int second)
{
    return {47.9995 - kNorthStep * second, 11.0005};
}

// "ddmm.mmmm" (latitude, 4 digits before the point) or "dddmm.mmmm" of positive degrees.
inline QByteArray NmeaDegrees(double degrees, int width)
{
    const int whole = int(degrees);
    return QByteArray::number(whole * 100 + (degrees - whole) * 60, 'f', 4).rightJustified(width + 5, '0');
}

// RMC and GGA sentences of every second 0 to 10 of a ride; lines end in CRLF, or LF alone. A
// logger that gives no heading leaves the RMC's course empty.
inline QByteArray RideLog(const std::function<RidePoint(int)>& at = RideAt, bool crlf = true, bool withCourse = true)
{
    QByteArray log;
    for (int i = 0; i <= 10; ++i) {
        const RidePoint p = at(i);
        const RidePoint next = at(i + 1);
        const QByteArray time = QByteArray::number(120000 + i);
        const QByteArray lat = NmeaDegrees(p.latitude, 4);
        const QByteArray lon = NmeaDegrees(p.longitude, 5);
        const bool east = next.longitude > p.longitude, south = next.latitude < p.latitude;
        const QByteArray knots = east ? "32.4" : "21.6";
        const QByteArray course = !withCourse ? "" : east ? "90.0" : south ? "180.0" : "0.0";
        log += NmeaSentence("GPRMC," + time + ",A," + lat + ",N," + lon + ",E," + knots + "," + course + ",131226,,,A");
        log += NmeaSentence("GPGGA," + time + "," + lat + ",N," + lon + ",E,1,08,0.9,500.0,M,46.9,M,,");
    }
    if (!crlf)
        log.replace("\r\n", "\n");
    return log;
}

inline bool Near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace mainroad
