/*
 * Answers time and place queries on GPS and sensor records. CGPSTrack works on one file's own
 * times and remembers where its last query stood, so that playback, which asks for rising times,
 * does not search from the start each time. CGPSTrackStore maps a timeline time through the clip
 * lists to a file and a file time, passes the query to that file's track, and maps collected
 * points back again. With a single unnamed track the mapping is bypassed. Queries on the store
 * find nothing until SetLoaded(true).
 */
#include "GPSTrackStore.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <numbers>

namespace {

// 3600 seconds of 10,000,000 units each.
constexpr double kHour = 36000000000.0;  // 100-ns units
// A step between two points faster than this is a gap in the log, not a drive.
constexpr double kRouteBreakKmh = 300;

// The tolerance is so small that for coordinates beyond 1 degree it amounts to exact equality, so
// the slightest drift of a receiver counts as movement.
bool SamePlace(const tagGPSPOSITION& a, const tagGPSPOSITION& b)
{
    return std::fabs(a.latitude - b.latitude) < DBL_EPSILON && std::fabs(a.longitude - b.longitude) < DBL_EPSILON;
}

// Distance in km on a local flat projection: a degree of longitude shrinks with the cosine of
// the latitude, a degree of latitude is about 110.57 km.
double StepKm(const GpsPoint& q, const GpsPoint& p)
{
    // The cosine is taken at the latitude of the later point, p, not at the middle of the step.
    const double dx = 111.32 * std::cos(p.latitude * std::numbers::pi / 180) * (p.longitude - q.longitude);
    const double dy = 110.57 * (p.latitude - q.latitude);
    return std::sqrt(dx * dx + dy * dy);
}

// d is v0 - v1, start minus end, and the divisor t0 - t1 is negative too, so the signs cancel.
// From 10 at time 0 to 20 at time 100, d is -10 and time 25 gives 10 + 25 * -10 / -100 = 12.5. The
// caller passes d itself so that a course can take the short way round. t0 and t1 must differ,
// which OutsideSpan checks first.
double Lerp(double v0, double d, int64_t t0, int64_t t1, int64_t t)
{
    return v0 + double(t - t0) * d / double(t0 - t1);
}

// Equal times count as outside, which keeps Lerp from dividing by zero.
bool OutsideSpan(int64_t t0, int64_t t1, int64_t t)
{
    return t0 == t1 || t < std::min(t0, t1) || t > std::max(t0, t1);
}

} // namespace

double GetBearingDegrees(double latitude1, double longitude1, double latitude2, double longitude2)
{
    if (latitude1 == latitude2 && longitude1 == longitude2)
        return 0;
    const double k = std::numbers::pi / 180;
    const double phi1 = latitude1 * k, phi2 = latitude2 * k;
    const double dLambda = (longitude2 - longitude1) * k;
    const double y = std::sin(dLambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda);
    if (x == 0 && y == 0)
        return 0;
    // atan2 gives -180 to 180, so western headings come out negative and are shifted: from
    // longitude 10 to longitude 0 on the equator gives -90, returned as 270.
    const double degrees = std::atan2(y, x) / k;
    return degrees < 0 ? degrees + 360 : degrees;
}

// ---- CGPSTrack

void CGPSTrack::SetPositions(std::map<int64_t, tagGPSPOSITION> positions)
{
    m_Positions = std::move(positions);
    // The cached cursor points into the old map and would dangle, so the cache goes with the
    // records. Its forward flag is then false, which makes the next query start from the
    // beginning.
    m_positionCache = {};
}

void CGPSTrack::SetSamples(std::map<int64_t, tagGPSSENSORSAMPLE> samples)
{
    m_Samples = std::move(samples);
    m_sampleCache = {};
}

// Prepares the cursor for a forward walk. While times do not fall, the walk resumes where the last
// query left it; an earlier time sends it back to the first record. After a step back, forward is
// false, so the following query rewinds once more before resuming is allowed again. With
// skipSameTime a repeated time returns false and leaves the cache untouched.
template <class Map>
bool CGPSTrack::StartQuery(const Map& map, QueryCache<Map>& cache, int64_t time, bool skipSameTime)
{
    if (skipSameTime && cache.queried && time == cache.lastTime)
        return false;
    const bool notEarlier = !cache.queried || time >= cache.lastTime;
    if (!(cache.forward && notEarlier)) {
        cache.cursor = map.begin();
        cache.forward = notEarlier;
    }
    cache.queried = true;
    cache.lastTime = time;
    return true;
}

// Finds the records around time and interpolates between them. previous and next are meant for a
// heading, so they are the nearest records at another place where there are any, not simply the
// neighbours. Before the first record current holds the first, and from the last record on it
// holds the last.
int CGPSTrack::GetPositionAt(int64_t time, tagGPSPOSITION& previous, tagGPSPOSITION& current,
                             tagGPSPOSITION& next, bool skipSameTime)
{
    if (!StartQuery(m_Positions, m_positionCache, time, skipSameTime))
        return GPS_SAME_TIME;
    if (m_Positions.empty())
        return GPS_NO_DATA;
    // found becomes the first record later than time. This relies on the cursor never standing
    // past the record in force at the last queried time.
    auto found = m_positionCache.cursor;
    while (found != m_Positions.end() && found->first <= time)
        ++found;
    if (found == m_Positions.end()) {
        const auto last = std::prev(m_Positions.end());
        const auto before = last == m_Positions.begin() ? last : std::prev(last);
        current = last->second;
        next = last->second;
        previous = before->second;
        m_positionCache.cursor = before;
        return GPS_PRODUCED;
    }
    // a is the record in force at time, or the first record when time lies before it.
    const auto a = found == m_Positions.begin() ? found : std::prev(found);
    // Standing still gives no heading: look for the nearest records that moved away.
    auto n = a;
    while (std::next(n) != m_Positions.end() && SamePlace(n->second, a->second))
        ++n;
    // At the first record this stops at once, so previous may equal the record itself.
    auto p = a;
    while (p != m_Positions.begin() && SamePlace(p->second, a->second))
        --p;
    const tagGPSPOSITION nextRecord = n->second;
    previous = p->second;
    if (a->first == time)
        current = a->second;
    else
        InterpolatePosition(a->second, a->first, nextRecord, n->first, time, current);
    next = nextRecord;
    // The cursor stays on a, not on found, because the next query may fall between the same two
    // records.
    m_positionCache.cursor = a;
    return GPS_PRODUCED;
}

// Works like GetPositionAt, but previous and next are the direct neighbours, with no search for a
// change. The result 0 stands for a repeated time as well as for no samples; 1 means the three
// outputs were written.
int CGPSTrack::GetSensorSampleAt(int64_t time, tagGPSSENSORSAMPLE& previous, tagGPSSENSORSAMPLE& current,
                                 tagGPSSENSORSAMPLE& next, bool skipSameTime)
{
    if (!StartQuery(m_Samples, m_sampleCache, time, skipSameTime) || m_Samples.empty())
        return 0;
    auto found = m_sampleCache.cursor;
    while (found != m_Samples.end() && found->first <= time)
        ++found;
    if (found == m_Samples.end()) {
        const auto last = std::prev(m_Samples.end());
        previous = current = next = last->second;
        m_sampleCache.cursor = last;
        return 1;
    }
    const auto a = found == m_Samples.begin() ? found : std::prev(found);
    previous = a->second;
    next = found->second;
    if (a->first == time)
        current = a->second;
    else
        InterpolateSensorSample(a->second, a->first, found->second, found->first, time, current);
    m_sampleCache.cursor = a;
    return 1;
}

// Gives a recorded position without interpolating. Before the first record it returns that first
// record, although it is later than time. It shares lastTime with GetPositionAt, so a query here
// makes the same time count as a repeat there.
bool CGPSTrack::GetPositionAtOrBefore(int64_t time, tagGPSPOSITION& record, bool skipSameTime)
{
    QueryCache<PositionMap>& cache = m_positionCache;
    if (skipSameTime && cache.queried && time == cache.lastTime)
        return false;
    // The cursor belongs to GetPositionAt's walk: a jump here must not leave it ahead.
    if (cache.queried && time < cache.lastTime)
        cache.forward = false;
    // On a fresh cache forward is still false, so GetPositionAt sets the cursor before using it,
    // even though queried is now true.
    cache.queried = true;
    cache.lastTime = time;
    if (m_Positions.empty())
        return false;
    auto it = m_Positions.upper_bound(time);
    record = (it == m_Positions.begin() ? it : std::prev(it))->second;
    return true;
}

// Compares plain differences in degrees, without shrinking longitude by latitude. On a tie the
// earliest record wins, and time is left alone when the track is empty.
bool CGPSTrack::FindTimeNearestPosition(double latitude, double longitude, int64_t& time) const
{
    bool found = false;
    double best = 0;
    for (const auto& [t, r] : m_Positions) {
        const double d = std::hypot(r.latitude - latitude, r.longitude - longitude);
        if (!found || d < best) {
            found = true;
            best = d;
            time = t;
        }
    }
    return found;
}

// An empty track returns false and leaves polyline as it was; otherwise the old contents are
// replaced.
bool CGPSTrack::GetPoints(GpsPolyline& polyline) const
{
    if (m_Positions.empty())
        return false;
    polyline.clear();
    polyline.reserve(m_Positions.size());
    for (const auto& [t, r] : m_Positions)
        polyline.emplace_back(r.latitude, r.longitude);
    return true;
}

// Both ends of the range are included and points is appended to. A record at the same place as the
// last one kept is dropped, so a stop leaves one point, with the time at which it began within the
// range.
void CGPSTrack::CollectPointsInRange(int64_t start, int64_t end, std::vector<GpsPoint>& points) const
{
    bool taken = false;
    GpsPoint last;
    for (auto it = m_Positions.lower_bound(start); it != m_Positions.end() && it->first <= end; ++it) {
        const tagGPSPOSITION& r = it->second;
        if (taken && std::fabs(r.latitude - last.latitude) <= DBL_EPSILON
            && std::fabs(r.longitude - last.longitude) <= DBL_EPSILON)
            continue;
        last = {it->first, r.latitude, r.longitude};
        points.push_back(last);
        taken = true;
    }
}

// Blends the numeric fields between two records; a time outside their span copies r0 whole. In the
// blended case value1, value2 and text of out are not written.
void CGPSTrack::InterpolatePosition(const tagGPSPOSITION& r0, int64_t t0, const tagGPSPOSITION& r1, int64_t t1,
                                    int64_t t, tagGPSPOSITION& out)
{
    if (OutsideSpan(t0, t1, t)) {
        out = r0;
        return;
    }
    auto lerp = [&](double v0, double v1) { return Lerp(v0, v0 - v1, t0, t1, t); };
    out.latitude = lerp(r0.latitude, r1.latitude);
    out.longitude = lerp(r0.longitude, r1.longitude);
    out.speed = lerp(r0.speed, r1.speed);
    out.altitude = lerp(r0.altitude, r1.altitude);
    // Turn the short way round: 350 to 10 passes 360, not 180.
    double d = r0.course - r1.course;
    // From 350 to 10, d is 340 and becomes -20, so halfway gives 360. From 10 to 350, d becomes 20
    // and halfway gives 0; past that the course turns negative, as it is not brought back into 0
    // to 360.
    if (std::fabs(d) > 180)
        d = r0.course > r1.course ? -(360 - std::fabs(d)) : 360 - std::fabs(d);
    out.course = Lerp(r0.course, d, t0, t1, t);
    out.valid = 1;
}

void CGPSTrack::InterpolateSensorSample(const tagGPSSENSORSAMPLE& r0, int64_t t0, const tagGPSSENSORSAMPLE& r1,
                                        int64_t t1, int64_t t, tagGPSSENSORSAMPLE& out)
{
    if (OutsideSpan(t0, t1, t)) {
        out = r0;
        return;
    }
    for (int i = 0; i < 4; ++i)
        out.values[i] = Lerp(r0.values[i], r0.values[i] - r1.values[i], t0, t1, t);
}

// ---- CGPSTrackStore

void CGPSTrackStore::Clear()
{
    m_FileInfo.clear();
    m_Tracks.clear();
    m_ClipLists.clear();
    m_strName.clear();
    m_bLoaded = false;
}

// A second track under the same file name replaces the first. The store owns the track, and
// pointers from FindTrack end with it.
void CGPSTrackStore::AddTrack(const QString& fileName, std::unique_ptr<CGPSTrack> track)
{
    m_Tracks[fileName] = std::move(track);
}

bool CGPSTrackStore::HasHeading() const
{
    return std::any_of(m_Tracks.begin(), m_Tracks.end(), [](const auto& entry) { return entry.second->HasHeading(); });
}

CGPSTrack* CGPSTrackStore::FindTrack(const QString& fileName) const
{
    const auto it = m_Tracks.find(fileName);
    return it == m_Tracks.end() ? nullptr : it->second.get();
}

// Common entry of the time queries. In single-track mode the time passes through unchanged and the
// clip lists are not consulted.
CGPSTrack* CGPSTrackStore::RouteQuery(int64_t time, int64_t& fileTime)
{
    if (!m_bLoaded || m_Tracks.empty())
        return nullptr;
    if (IsSingleTrack()) {
        fileTime = time;
        return m_Tracks.begin()->second.get();
    }
    int file = 0, clip = 0;
    TimelineToFileTime(time, file, clip, fileTime);
    // Without clip lists the mapping reports file 0, which does not exist.
    if (file >= int(m_ClipLists.size()))
        return nullptr;
    return FindTrack(m_ClipLists[size_t(file)].fileName);
}

int CGPSTrackStore::GetPositionAt(int64_t time, tagGPSPOSITION& previous, tagGPSPOSITION& current,
                                  tagGPSPOSITION& next, bool skipSameTime)
{
    int64_t fileTime = 0;
    CGPSTrack* track = RouteQuery(time, fileTime);
    return track ? track->GetPositionAt(fileTime, previous, current, next, skipSameTime) : GPS_NO_DATA;
}

int CGPSTrackStore::GetSensorSampleAt(int64_t time, tagGPSSENSORSAMPLE& previous, tagGPSSENSORSAMPLE& current,
                                      tagGPSSENSORSAMPLE& next, bool skipSameTime)
{
    int64_t fileTime = 0;
    CGPSTrack* track = RouteQuery(time, fileTime);
    return track ? track->GetSensorSampleAt(fileTime, previous, current, next, skipSameTime) : 0;
}

bool CGPSTrackStore::GetPositionAtOrBefore(int64_t time, tagGPSPOSITION& record, bool skipSameTime)
{
    int64_t fileTime = 0;
    CGPSTrack* track = RouteQuery(time, fileTime);
    return track && track->GetPositionAtOrBefore(fileTime, record, skipSameTime);
}

// time comes back on the timeline. A single track answers directly, as its file times are timeline
// times; otherwise the points are collected first, already converted, and on a tie the first on
// the timeline wins.
bool CGPSTrackStore::FindTimeNearestPosition(double latitude, double longitude, int64_t& time)
{
    if (!m_bLoaded || m_Tracks.empty())
        return false;
    if (IsSingleTrack())
        return m_Tracks.begin()->second->FindTimeNearestPosition(latitude, longitude, time);
    std::vector<GpsPoint> points;
    CollectPoints(points);
    bool found = false;
    double best = 0;
    for (const GpsPoint& p : points) {
        const double d = std::hypot(p.latitude - latitude, p.longitude - longitude);
        if (!found || d < best) {
            found = true;
            best = d;
            time = p.time;
        }
    }
    return found;
}

void CGPSTrackStore::CollectPoints(std::vector<GpsPoint>& points)
{
    if (!m_bLoaded)
        return;
    // Each clip list is walked with its own clips, so the times follow the timeline whatever
    // order the file names sort in.
    for (size_t i = 0; i < m_ClipLists.size(); ++i) {
        const GpsClipList& list = m_ClipLists[i];
        const CGPSTrack* track = FindTrack(list.fileName);
        if (!track)
            continue;
        for (size_t j = 0; j < list.clips.size(); ++j) {
            std::vector<GpsPoint> clipPoints;
            track->CollectPointsInRange(list.clips[j].start, list.clips[j].end, clipPoints);
            for (GpsPoint& p : clipPoints) {
                // p.time is both input and output. This works because the file time is passed by
                // value, before the function resets its output to 0.
                FileToTimelineTime(p.time, int(i), int(j), p.time);
                points.push_back(p);
            }
        }
    }
}

// Appends to route. In clip mode each clip starts a line of its own, so cuts in the timeline are
// not bridged, and the result is true even if no line was added.
bool CGPSTrackStore::GetRoutePolylines(GpsRoute& route)
{
    if (!m_bLoaded || m_Tracks.empty())
        return false;
    if (IsSingleTrack()) {
        GpsPolyline line;
        if (!m_Tracks.begin()->second->GetPoints(line))
            return false;
        route.push_back(std::move(line));
        return true;
    }
    for (const GpsClipList& list : m_ClipLists)
        for (const GpsClip& clip : list.clips)
            AppendClipPolylines(route, list, clip.start, clip.end);
    return true;
}

void CGPSTrackStore::AppendClipPolylines(GpsRoute& route, const GpsClipList& clips, int64_t start,
                                         int64_t end) const
{
    const CGPSTrack* track = FindTrack(clips.fileName);
    if (!track)
        return;
    std::vector<GpsPoint> points;
    track->CollectPointsInRange(start, end, points);
    if (points.empty())
        return;
    GpsPolyline line{{points[0].latitude, points[0].longitude}};
    for (size_t i = 1; i < points.size(); ++i) {
        const GpsPoint& q = points[i - 1];
        const GpsPoint& p = points[i];
        const double hours = double(p.time - q.time) / kHour;
        // Written as a negated "less than" so that a NaN also breaks the line. Over one second,
        // 0.001 degrees of latitude is about 0.11 km or 398 km/h and breaks it; half of that, 199
        // km/h, does not.
        if (!(StepKm(q, p) / hours < kRouteBreakKmh)) {
            if (line.size() >= 2)
                route.push_back(std::move(line));
            // Also returns the moved-from vector to a known empty state. The point after the gap
            // then opens the next line, and a line left with a single point is dropped.
            line.clear();
        }
        line.emplace_back(p.latitude, p.longitude);
    }
    if (line.size() >= 2)
        route.push_back(std::move(line));
}

// Lays the clips end to end in list order. With clips 100 to 200 and 300 to 350, time 120 lies 20
// into the second clip and gives file time 320. A clip's end already belongs to the next clip, and
// clips of no length are passed over.
void CGPSTrackStore::TimelineToFileTime(int64_t time, int& fileIndex, int& clipIndex, int64_t& fileTime) const
{
    fileIndex = 0;
    clipIndex = 0;
    fileTime = 0;
    int64_t clipStart = 0;
    for (size_t i = 0; i < m_ClipLists.size(); ++i) {
        const std::vector<GpsClip>& clips = m_ClipLists[i].clips;
        for (size_t j = 0; j < clips.size(); ++j) {
            const int64_t duration = clips[j].end - clips[j].start;
            if (clipStart + duration > time) {
                fileIndex = int(i);
                clipIndex = int(j);
                fileTime = clips[j].start + (time - clipStart);
                return;
            }
            clipStart += duration;
        }
        // Remembers the end of the latest clip seen, so a time past the whole timeline gives the
        // end of the last clip.
        if (!clips.empty()) {
            fileIndex = int(i);
            clipIndex = int(clips.size() - 1);
            fileTime = clips.back().end;
        }
    }
}

// The inverse of TimelineToFileTime: file time 320 in the second of those clips gives 100 + (320 -
// 300) = 120. An index out of range gives 0, and fileTime is not checked against the clip's
// bounds.
void CGPSTrackStore::FileToTimelineTime(int64_t fileTime, int fileIndex, int clipIndex, int64_t& time) const
{
    time = 0;
    if (fileIndex < 0 || fileIndex >= int(m_ClipLists.size()) || clipIndex < 0
        || clipIndex >= int(m_ClipLists[size_t(fileIndex)].clips.size()))
        return;
    int64_t before = 0;
    for (int i = 0; i <= fileIndex; ++i) {
        const std::vector<GpsClip>& clips = m_ClipLists[size_t(i)].clips;
        // Earlier files count with all their clips, the file asked about only with those ahead of
        // clipIndex.
        const int count = i == fileIndex ? clipIndex : int(clips.size());
        for (int j = 0; j < count; ++j)
            before += clips[size_t(j)].end - clips[size_t(j)].start;
    }
    time = before + (fileTime - m_ClipLists[size_t(fileIndex)].clips[size_t(clipIndex)].start);
}
