/*
 * Reads an NMEA log and hands its fixes to a CGPSTrack in time order, keyed by fix time.
 */
#include "GpsLogTrack.h"

#include <algorithm>

#include "media/NmeaLog.h"

std::unique_ptr<CGPSTrack> ReadNmeaTrack(const QString& path, QString* error)
{
    const std::vector<NmeaFix> fixes = ReadNmeaLog(path, error);
    if (fixes.empty())
        return nullptr;
    std::map<int64_t, tagGPSPOSITION> positions;
    for (const NmeaFix& fix : fixes) {
        // Fixes with the same time share one entry, so the last one read wins.
        tagGPSPOSITION& p = positions[fix.time];
        p.latitude = fix.latitude;
        p.longitude = fix.longitude;
        p.course = fix.course;
        p.speed = fix.speed;
        p.altitude = fix.altitude;
    }
    auto track = std::make_unique<CGPSTrack>();
    track->SetPositions(std::move(positions));
    // One fix with a given course is enough.
    track->SetHeading(std::any_of(fixes.begin(), fixes.end(), [](const NmeaFix& fix) { return fix.courseGiven; }));
    return track;
}
