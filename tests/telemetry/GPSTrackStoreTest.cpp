/*
 * Builds small tracks and clip lists in memory and compares the answers of CGPSTrack and
 * CGPSTrackStore with tables worked out by hand. Pos makes a record, Track turns rows given in
 * seconds into a track, and a store takes over that track, is given clips and is then marked as
 * loaded; until that mark is set its position queries report no data. A track remembers the time
 * of its last query, so several tests depend on the order of their calls. With clips, times count
 * along the joined timeline; a lone track without clips answers in its file's own times.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "telemetry/GPSTrackStore.h"

namespace {

// One second in the tracks' integer time, which counts in steps of 100 ns. The tables are written
// in seconds and multiplied by this.
constexpr int64_t kSec = 10000000;

tagGPSPOSITION Pos(double latitude, double longitude, double course = 0, double speed = 0, double altitude = 0)
{
    tagGPSPOSITION p;
    p.latitude = latitude;
    p.longitude = longitude;
    p.course = course;
    p.speed = speed;
    p.altitude = altitude;
    return p;
}

// The rows may come in any order, as the map sorts them by time; of two rows with the same time
// the later one stays.
std::unique_ptr<CGPSTrack> Track(const std::vector<std::pair<double, tagGPSPOSITION>>& rows)
{
    std::map<int64_t, tagGPSPOSITION> positions;
    // Rounded, not cut off: a product a hair below a whole number would otherwise land one step
    // early and miss its record.
    for (const auto& [seconds, p] : rows)
        positions[llround(seconds * kSec)] = p;
    auto track = std::make_unique<CGPSTrack>();
    track->SetPositions(std::move(positions));
    return track;
}

// One file, two clips: 0 to 10 s and 30 to 40 s.
CGPSTrackStore TwoClipStore(std::unique_ptr<CGPSTrack> track)
{
    CGPSTrackStore store;
    store.SetName(QStringLiteral("timeline"));
    store.AddTrack(QStringLiteral("a.mp4"), std::move(track));
    // The clips are laid end to end, so they fill 0 to 20 s of the timeline: 12 s is 2 s into the
    // second clip, which is 32 s in the file.
    store.AddClipList({QStringLiteral("a.mp4"), {{0, 10 * kSec}, {30 * kSec, 40 * kSec}}});
    store.SetLoaded(true);
    return store;
}

TEST(GPSTrackStore, TimelineAndFileTimes)
{
    CGPSTrackStore store = TwoClipStore(Track({}));
    // At 10 s the second clip already holds, so a clip's end belongs to its successor. 25 s lies
    // past the 20 s of clips and is held at the last clip's end, 40 s in the file.
    const struct {
        double timeline;
        int clip;
        double file;
    } rows[] = {{0, 0, 0}, {9.5, 0, 9.5}, {10, 1, 30}, {12, 1, 32}, {25, 1, 40}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.timeline);
        // Starting from -1, which is no valid answer, shows an output that was never written.
        int file = -1, clip = -1;
        int64_t fileTime = -1;
        store.TimelineToFileTime(llround(row.timeline * kSec), file, clip, fileTime);
        EXPECT_EQ(file, 0);
        EXPECT_EQ(clip, row.clip);
        EXPECT_EQ(fileTime, llround(row.file * kSec));
        // Past the end the way back is not checked: the time was held at the clip's end, so 25 s
        // can't be recovered from it.
        if (row.timeline < 20) {
            int64_t back = -1;
            store.FileToTimelineTime(fileTime, file, clip, back);
            EXPECT_EQ(back, llround(row.timeline * kSec));
        }
    }
    // Clip 2 is one past the last of the two clips. The output becomes 0 and doesn't keep its old
    // value.
    int64_t none = -1;
    store.FileToTimelineTime(5, 0, 2, none);
    EXPECT_EQ(none, 0);
    CGPSTrackStore empty;
    int file = -1, clip = -1;
    int64_t fileTime = -1;
    empty.TimelineToFileTime(5 * kSec, file, clip, fileTime);
    EXPECT_EQ(file, 0);
    EXPECT_EQ(clip, 0);
    EXPECT_EQ(fileTime, 0);
}

TEST(GPSTrackStore, PositionQueries)
{
    // Course 350 to 10 turns through north; 5 s to 7 s stands still.
    auto track = Track({{0, Pos(0, 0, 350, 10, 100)},
                        {2, Pos(2, 4, 10, 20, 200)},
                        {5, Pos(3, 5)},
                        {6, Pos(3, 5)},
                        {7, Pos(3, 5)},
                        {9, Pos(4, 6)}});
    CGPSTrack& t = *track;
    // The rows run in this order on one track, so the last one goes back from 20 s to 1 s. At 1 s
    // the course is halfway from 350 to 370, given as 360 and not wrapped to 0. At 6 s the
    // neighbours are the records of 2 s and 9 s, since those at 5 s and 7 s are the same place. At
    // 6.5 s the position therefore runs from the 6 s record towards the 9 s one: 0.5 / 3 of the
    // way. The valid field is 1 just for the interpolated rows.
    const struct {
        const char* name;
        double time;
        double prevLat, curLat, curLon, curCourse, nextLat;
        uint8_t valid;
    } rows[] = {
        {"BeforeTheFirst", -1, 0, 0, 0, 350, 2, 0},
        {"AtARecord", 0, 0, 0, 0, 350, 2, 0},
        {"CourseTurnsThroughNorth", 1, 0, 1, 2, 360, 2, 1},
        {"AtTheSecondRecord", 2, 0, 2, 4, 10, 3, 0},
        {"StandingStillLooksPastTheSamePlace", 6, 2, 3, 5, 0, 4, 0},
        {"StandingStillBetweenRecords", 6.5, 2, 3 + 0.5 / 3, 5 + 0.5 / 3, 0, 4, 1},
        {"PastTheEnd", 20, 3, 4, 6, 0, 4, 0},
        {"BackwardsStartsOver", 1, 0, 1, 2, 360, 2, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tagGPSPOSITION prev, cur, next;
        ASSERT_EQ(t.GetPositionAt(llround(row.time * kSec), prev, cur, next, false), GPS_PRODUCED);
        EXPECT_DOUBLE_EQ(prev.latitude, row.prevLat);
        EXPECT_NEAR(cur.latitude, row.curLat, 1e-9);
        EXPECT_NEAR(cur.longitude, row.curLon, 1e-9);
        EXPECT_NEAR(cur.course, row.curCourse, 1e-9);
        EXPECT_DOUBLE_EQ(next.latitude, row.nextLat);
        EXPECT_EQ(cur.valid, row.valid);
    }
    tagGPSPOSITION prev, cur, next;
    // The last argument asks to be told of a repeated time: the second call at 3 s produces
    // nothing new, while passing false gives the position again.
    EXPECT_EQ(t.GetPositionAt(3 * kSec, prev, cur, next, true), GPS_PRODUCED);
    EXPECT_EQ(t.GetPositionAt(3 * kSec, prev, cur, next, true), GPS_SAME_TIME);
    EXPECT_EQ(t.GetPositionAt(3 * kSec, prev, cur, next, false), GPS_PRODUCED);
}

TEST(GPSTrackStore, InterpolationKeepsTheCarriedFields)
{
    tagGPSPOSITION out;
    out.value1 = 7;
    out.text = "kept";
    // Halfway between the two times speed and altitude are plain means, but the course takes the
    // shorter turn: from 10 by -20 to 350, so half of it ends at 0, not at 180. Fields that aren't
    // interpolated stay as the caller left them.
    CGPSTrack::InterpolatePosition(Pos(0, 0, 10, 10, 10), 0, Pos(2, 2, 350, 30, 30), 2 * kSec, kSec, out);
    EXPECT_DOUBLE_EQ(out.course, 0);  // 10 to 350 turns back through north
    EXPECT_DOUBLE_EQ(out.speed, 20);
    EXPECT_DOUBLE_EQ(out.altitude, 20);
    EXPECT_EQ(out.value1, 7u);
    EXPECT_EQ(out.text, "kept");
    // Both times are equal, so there is no span to divide by. The output becomes a whole record,
    // which wipes the text kept until now.
    CGPSTrack::InterpolatePosition(Pos(1, 1), kSec, Pos(2, 2), kSec, kSec, out);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(out.valid, 0);
}

// A look-up at or before an earlier time shares the last query's time with the position
// walk: the next position query must not go on from a cursor left ahead of it.
TEST(GPSTrackStore, PositionAfterALookBackStartsOver)
{
    auto track = Track({{0, Pos(0, 0)}, {1, Pos(1, 1)}, {2, Pos(2, 2)}, {3, Pos(3, 3)}});
    tagGPSPOSITION prev, cur, next, at;
    ASSERT_EQ(track->GetPositionAt(3 * kSec, prev, cur, next, false), GPS_PRODUCED);
    // Half a second lies between two records; this look-up gives the earlier one as it is, without
    // interpolating.
    ASSERT_TRUE(track->GetPositionAtOrBefore(kSec / 2, at, false));
    EXPECT_DOUBLE_EQ(at.latitude, 0);
    ASSERT_EQ(track->GetPositionAt(kSec, prev, cur, next, false), GPS_PRODUCED);
    EXPECT_DOUBLE_EQ(cur.latitude, 1);

    // A time before the first record still gives the first one, 1.5 s falls back to the record of
    // 1 s, and a time past the end gives the last.
    const struct {
        double time, latitude;
    } rows[] = {{-1, 0}, {1.5, 1}, {2, 2}, {9, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.time);
        ASSERT_TRUE(track->GetPositionAtOrBefore(llround(row.time * kSec), at, false));
        EXPECT_DOUBLE_EQ(at.latitude, row.latitude);
    }
    // The last row of the loop already asked for 9 s, so with repeats suppressed the answer is
    // false, the same result as for no data.
    EXPECT_FALSE(track->GetPositionAtOrBefore(9 * kSec, at, true));
}

TEST(GPSTrackStore, SensorSamples)
{
    CGPSTrack track;
    tagGPSSENSORSAMPLE a, b;
    a.values[0] = 1;
    b.values[0] = 3;
    b.values[2] = -2;
    // Each value is interpolated by itself. Halfway, values[0] goes from 1 to 3 and gives 2, and
    // values[2] goes from its default 0 to -2 and gives -1.
    track.SetSamples({{0, a}, {2 * kSec, b}});
    tagGPSSENSORSAMPLE prev, cur, next;
    ASSERT_EQ(track.GetSensorSampleAt(kSec, prev, cur, next, true), 1);
    EXPECT_DOUBLE_EQ(cur.values[0], 2);
    EXPECT_DOUBLE_EQ(cur.values[2], -1);
    EXPECT_EQ(track.GetSensorSampleAt(kSec, prev, cur, next, true), 0);
    ASSERT_EQ(track.GetSensorSampleAt(5 * kSec, prev, cur, next, true), 1);
    EXPECT_DOUBLE_EQ(cur.values[0], 3);
    // Past the end the previous sample is the last one too, unlike a position query, which gives
    // the record before the last.
    EXPECT_DOUBLE_EQ(prev.values[0], 3);
}

TEST(GPSTrackStore, NoDataLeavesTheRecordsAlone)
{
    CGPSTrackStore unloaded;
    unloaded.AddTrack(QStringLiteral("a.mp4"), Track({{0, Pos(1, 1)}}));
    CGPSTrackStore emptyTrack;
    emptyTrack.AddTrack(QStringLiteral("a.mp4"), Track({}));
    emptyTrack.SetLoaded(true);
    // The clips of a.mp4 fill the first 20 s of the timeline and b.mp4 the next 10, so 25 s falls
    // into b.mp4, which has clips but no track.
    CGPSTrackStore otherFile = TwoClipStore(Track({{0, Pos(1, 1)}}));
    otherFile.AddClipList({QStringLiteral("b.mp4"), {{0, 10 * kSec}}});
    const struct {
        const char* name;
        CGPSTrackStore* store;
        int64_t time;
    } rows[] = {{"Unloaded", &unloaded, 0}, {"EmptyTrack", &emptyTrack, 0}, {"FileWithoutTrack", &otherFile, 25 * kSec}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The nines are marks: a query without data must leave the caller's record as it was, so a
        // display can keep its last position.
        tagGPSPOSITION prev = Pos(9, 9), cur = Pos(9, 9), next = Pos(9, 9);
        EXPECT_EQ(row.store->GetPositionAt(row.time, prev, cur, next, false), GPS_NO_DATA);
        EXPECT_DOUBLE_EQ(cur.latitude, 9);
        EXPECT_FALSE(row.store->GetPositionAtOrBefore(row.time, cur, false));
        EXPECT_DOUBLE_EQ(cur.latitude, 9);
    }
    GpsRoute route;
    EXPECT_FALSE(unloaded.GetRoutePolylines(route));
    EXPECT_FALSE(emptyTrack.GetRoutePolylines(route));
    int64_t t = -1;
    EXPECT_FALSE(emptyTrack.FindTimeNearestPosition(0, 0, t));
    unloaded.SetLoaded(true);
    unloaded.Clear();
    EXPECT_FALSE(unloaded.IsLoaded());
    EXPECT_FALSE(unloaded.FindTimeNearestPosition(1, 1, t));
}

TEST(GPSTrackStore, Bearings)
{
    // Bearings run clockwise from north within 0 to 360, so west is 270 and not -90. One degree
    // north and east isn't exactly 45, as the meridians draw together: the arc tangent of cos 1
    // degree is 44.9956.
    const struct {
        double lat1, lon1, lat2, lon2, degrees;
    } rows[] = {
        {0, 0, 0, 1, 90}, {0, 0, 1, 0, 0}, {0, 0, -1, 0, 180}, {0, 0, 0, -1, 270},
        {0, 0, 1, 1, 44.9956}, {50, 10, 50, 10, 0},  // identical points
        {0, 0, -1, -1, 224.9956},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.lat1 << "," << row.lon1 << " -> " << row.lat2 << "," << row.lon2);
        const double b = GetBearingDegrees(row.lat1, row.lon1, row.lat2, row.lon2);
        EXPECT_FALSE(std::isnan(b));
        EXPECT_NEAR(b, row.degrees, 1e-3);
    }
}

// Points one step apart in time: the route splits where the step is 300 km/h or faster.
std::vector<size_t> PolylineSizes(double latitude, const std::vector<std::pair<double, double>>& steps, double seconds)
{
    std::vector<std::pair<double, tagGPSPOSITION>> rows{{0, Pos(latitude, 0)}};
    double lat = latitude, lon = 0, t = 0;
    for (const auto& [dLat, dLon] : steps) {
        lat += dLat;
        lon += dLon;
        t += seconds;
        rows.emplace_back(t, Pos(lat, lon));
    }
    CGPSTrackStore store;
    store.SetName(QStringLiteral("timeline"));
    store.AddTrack(QStringLiteral("a.mp4"), Track(rows));
    // One clip covers all points, the last lying on its end. The clip list matters here: the bare
    // track in SingleTrackUsesFileTimes makes far larger jumps and stays one line.
    store.AddClipList({QStringLiteral("a.mp4"), {{0, llround(t * kSec)}}});
    store.SetLoaded(true);
    GpsRoute route;
    EXPECT_TRUE(store.GetRoutePolylines(route));
    std::vector<size_t> sizes;
    for (const GpsPolyline& line : route)
        sizes.push_back(line.size());
    return sizes;
}

TEST(GPSTrackStore, RouteBreaks)
{
    const double km = 1 / 110.57;  // degrees of latitude
    const double eastAt60 = 2 / (111.32 * 0.5);  // 2 km east at latitude 60
    // 1 km in 10 s is 360 km/h and splits the line, while 10 m in 1 s is 36 km/h. Five points with
    // two jumps give 2 + 2: the middle one is dropped, as one point makes no line. The eastward
    // steps would count as 4 km, or 400 km/h, if the latitude were ignored.
    const struct {
        const char* name;
        double latitude;
        std::vector<std::pair<double, double>> steps;
        double seconds;
        std::vector<size_t> sizes;
    } rows[] = {
        {"Drive", 0, {{km / 100, 0}, {km / 100, 0}}, 1, {3}},
        {"OneKmInTenSecondsSplits", 0, {{km / 100, 0}, {km, 0}, {km / 100, 0}}, 10, {2, 2}},
        {"ALonePointBetweenJumpsIsNoLine", 0, {{km / 100, 0}, {km, 0}, {km, 0}, {km / 100, 0}}, 10, {2, 2}},
        // 200 km/h east at latitude 60: a degree of longitude there is half as long.
        {"EastAtSixtyIsNoJump", 60, {{0, eastAt60}, {0, eastAt60}}, 36, {3}},
        // North near the equator at 360 km/h, where the cosine of the degrees read as radians is 0.
        {"NorthNearTheEquatorJumps", 1.5707963, {{km / 100, 0}, {km, 0}, {km / 100, 0}}, 10, {2, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PolylineSizes(row.latitude, row.steps, row.seconds), row.sizes);
    }
}

// b.mp4 comes first on the timeline though "a.mp4" sorts first.
TEST(GPSTrackStore, PointsFollowTheTimelineNotTheNames)
{
    CGPSTrackStore store;
    store.SetName(QStringLiteral("timeline"));
    store.AddTrack(QStringLiteral("a.mp4"), Track({{0, Pos(10, 10)}, {1, Pos(10, 10.0001)}, {5, Pos(11, 11)}}));
    store.AddTrack(QStringLiteral("b.mp4"), Track({{0, Pos(20, 20)}, {1, Pos(20, 20.0001)}, {2, Pos(21, 21)}}));
    store.AddClipList({QStringLiteral("b.mp4"), {{0, 2 * kSec}}});
    store.AddClipList({QStringLiteral("a.mp4"), {{0, 5 * kSec}}});
    store.SetLoaded(true);
    std::vector<GpsPoint> points;
    store.CollectPoints(points);
    ASSERT_EQ(points.size(), 6u);
    // Timeline seconds and latitude. b.mp4 fills 0 to 2 s, so the records of a.mp4 move by 2 s: 0,
    // 1 and 5 become 2, 3 and 7. Both records at 2 s stay, the end of one clip and the start of
    // the next.
    const double expected[][2] = {{0, 20}, {1, 20}, {2, 21}, {2, 10}, {3, 10}, {7, 11}};
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].time, llround(expected[i][0] * kSec));
        EXPECT_DOUBLE_EQ(points[i].latitude, expected[i][1]);
    }
    int64_t t = -1;
    ASSERT_TRUE(store.FindTimeNearestPosition(11.1, 11, t));
    EXPECT_EQ(t, 7 * kSec);
    // The longitude is 0.00004 from the first record and 0.00006 from the second.
    ASSERT_TRUE(store.FindTimeNearestPosition(20, 20.00004, t));
    EXPECT_EQ(t, 0);  // the nearer of two close points
    tagGPSPOSITION prev, cur, next;
    ASSERT_EQ(store.GetPositionAt(3 * kSec, prev, cur, next, false), GPS_PRODUCED);
    EXPECT_DOUBLE_EQ(cur.latitude, 10);
    EXPECT_DOUBLE_EQ(cur.longitude, 10.0001);
}

TEST(GPSTrackStore, SingleTrackUsesFileTimes)
{
    CGPSTrackStore store;
    // The first step covers over 100 km in 4 s, yet without clips nothing splits.
    store.AddTrack(QStringLiteral("a.mp4"), Track({{0, Pos(1, 1)}, {4, Pos(2, 2)}, {8, Pos(2, 2)}}));
    store.SetLoaded(true);
    GpsRoute route;
    ASSERT_TRUE(store.GetRoutePolylines(route));
    ASSERT_EQ(route.size(), 1u);
    EXPECT_EQ(route[0].size(), 3u);  // no breaks, repeats kept
    int64_t t = -1;
    ASSERT_TRUE(store.FindTimeNearestPosition(1.9, 1.9, t));
    EXPECT_EQ(t, 4 * kSec);  // the first of two records at the same place
    tagGPSPOSITION prev, cur, next;
    ASSERT_EQ(store.GetPositionAt(2 * kSec, prev, cur, next, false), GPS_PRODUCED);
    EXPECT_DOUBLE_EQ(cur.latitude, 1.5);
}

} // namespace
