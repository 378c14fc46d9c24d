// Times a long GPS track through the map pane and the readout: loading it into the store,
// building its polylines, handing them to the map and the first paint; position queries along
// a 2-hour playback at 60 positions a second; one paint of each of the three gauges.
// Usage: telemetry_bench [points] [repetitions]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "telemetry/GPSTrackStore.h"
#include "telemetry/MapBrowser.h"
#include "telemetry/SensorGauges.h"

namespace {

using Clock = std::chrono::steady_clock;
// One second in the track's time unit of 100 ns.
constexpr int64_t kSec = 10000000;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes a copy, as sorting would reorder the caller's times. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the step and times each run by itself, with everything the step does included. There is no
// warm-up run: a slow first one shows in the maximum and hardly moves the median.
template <typename Step>
void Report(const char* what, int repetitions, Step step)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        step();
        times.push_back(Ms(Clock::now() - start));
    }
    std::printf("  %-48s median %9.3f ms  (min %.3f, max %.3f)\n", what, Median(times),
        *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
}

void Paint(QWidget& w, QImage& target)
{
    QPainter p(&target);
    w.render(&p);
}

// A winding track: one record a second (a 100 000-point track is a 28-hour log).
std::map<int64_t, tagGPSPOSITION> Track(int points)
{
    std::map<int64_t, tagGPSPOSITION> track;
    for (int i = 0; i < points; ++i) {
        tagGPSPOSITION p;
        // A spiral around 48, 11: its radius grows by 0.00001 degree a point, reaching 1 degree at
        // point 100 000, and a full turn takes about 3142 points.
        p.latitude = 48 + 0.0001 * i * std::cos(i / 500.0) / 10;
        p.longitude = 11 + 0.0001 * i * std::sin(i / 500.0) / 10;
        p.speed = 40 + 20 * std::sin(i / 50.0);
        p.altitude = 500;
        // The index is widened before it is multiplied; in 32 bits the product would overflow from
        // point 215 on.
        track[int64_t(i) * kSec] = p;
    }
    return track;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int points = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    std::printf("telemetry: %d points, %d repetitions\n", points, repetitions);
    // Made once outside the timed steps, so that generating the track isn't counted as loading it.
    const auto positions = Track(points);

    CMapBrowser map;
    map.resize(462, 400);
    QImage target(map.size(), QImage::Format_RGB32);
    // Store, track and route are new in each run, while the map widget is the same one throughout.
    Report("load, polylines, map, first paint", repetitions, [&] {
        CGPSTrackStore store;
        auto track = std::make_unique<CGPSTrack>();
        track->SetPositions(positions);
        store.AddTrack(QStringLiteral("ride.mp4"), std::move(track));
        store.SetLoaded(true);
        GpsRoute route;
        store.GetRoutePolylines(route);
        map.NavigateComplete(48, 11);
        for (const GpsPolyline& line : route)
            map.SetRoutePath(line);
        Paint(map, target);
    });
    // Shared by the next two reports and never reset, so each paint follows a real change of
    // position.
    int step = 0;
    Report("map paint, the marker moved", repetitions * 20, [&] {
        ++step;
        map.SetMarkerPosition(48 + step * 1e-5, 11, step);
        Paint(map, target);
    });
    Report("map paint after a pan (route drawn again)", repetitions, [&] {
        // Consecutive steps never leave the same remainder, so the centre moves every time yet
        // stays within 0.0006 degree of 48.
        map.MoveMap(48 + 1e-4 * (++step % 7), 11);
        Paint(map, target);
    });

    // Loaded once outside the timing; the two reports below measure lookups alone.
    CGPSTrackStore store;
    auto track = std::make_unique<CGPSTrack>();
    track->SetPositions(positions);
    store.AddTrack(QStringLiteral("ride.mp4"), std::move(track));
    store.SetLoaded(true);
    const int queries = 2 * 3600 * 60;
    std::vector<double> each;
    // Times rise by a sixtieth of a second, so about 60 queries in a row fall between two records.
    // Multiplying before dividing keeps rounding from adding up: query 1 is at 166 666, query 60
    // at exactly 10 000 000.
    Report("2 h of playback, 60 queries a second", repetitions, [&] {
        tagGPSPOSITION previous, current, next;
        for (int i = 0; i < queries; ++i)
            store.GetPositionAt(int64_t(i) * kSec / 60, previous, current, next, true);
    });
    // The stride of 7919 records wraps around at the track's end: with 100 000 points, jump 12
    // lands on record 95 028 and jump 13 on 2947. Every repetition visits the same places.
    Report("1 000 jumps across the track", repetitions, [&] {
        tagGPSPOSITION previous, current, next;
        for (int i = 0; i < 1000; ++i)
            store.GetPositionAt(int64_t((i * 7919) % points) * kSec, previous, current, next, true);
    });

    CSensorsWindow sensors;
    sensors.resize(300, 100);
    QImage gauges(sensors.size(), QImage::Format_RGB32);
    double speed = 0;
    Report("three gauges painted", repetitions * 20, [&] {
        // Each run gives all three gauges new values. The sum isn't wrapped, so the compass is
        // also handed angles above 360, such as 364 in run 52.
        speed += 7;
        sensors.Speedometer().SetTrend(speed, speed - 1, speed + 1);
        sensors.Compass().SetAngle(speed);
        sensors.Accelerometer().SetValues(std::sin(speed), std::cos(speed), 0);
        Paint(sensors, gauges);
    });
    return 0;
}
