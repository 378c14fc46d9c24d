#pragma once
// The GPS tracks of the opened timeline and the questions the map and the gauges ask of them.
// Times are 100-ns units, coordinates degrees. UI thread only: the query caches change on reads.
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/Guid.h"

struct tagGPSPOSITION {
    double latitude = 0;
    double longitude = 0;
    double course = 0;  // degrees; after interpolation it may lie outside 0 to 360
    double speed = 0;   // km/h
    double altitude = 0;  // metres
    uint32_t value1 = 0;  // carried from the reader
    uint32_t value2 = 0;
    uint8_t valid = 0;  // 1 for an interpolated record
    std::string text;
};

struct tagGPSSENSORSAMPLE {
    double values[4] = {};  // the accelerometer's three axes, then one carried value
};

struct GpsPoint {
    int64_t time = 0;
    double latitude = 0;
    double longitude = 0;
};
using GpsPolyline = std::vector<std::pair<double, double>>;  // (latitude, longitude)
using GpsRoute = std::vector<GpsPolyline>;

struct GpsClip {
    int64_t start = 0;  // file time
    int64_t end = 0;
};
struct GpsClipList {
    QString fileName;
    std::vector<GpsClip> clips;
};

// What the readers found of one file's telemetry: where it was read from, what of it was left
// out and why, and the subtype of the stream that carried it (GUID_NULL outside a stream).
struct GpsFileInfo {
    QString source;
    QString leftOut;
    GUID subtype = GUID_NULL;
};

// Query results of GetPositionAt.
enum GpsQueryResult { GPS_PRODUCED = 0, GPS_SAME_TIME = 1, GPS_NO_DATA = 2 };

// Initial great-circle heading from point 1 to point 2, clockwise from north, 0 up to 360;
// 0 for identical points.
double GetBearingDegrees(double latitude1, double longitude1, double latitude2, double longitude2);

// The telemetry of one file, on file times.
class CGPSTrack {
public:
    void SetPositions(std::map<int64_t, tagGPSPOSITION> positions);
    void SetSamples(std::map<int64_t, tagGPSSENSORSAMPLE> samples);
    const std::map<int64_t, tagGPSPOSITION>& Positions() const { return m_Positions; }
    // Whether the courses are the source's own: a log that names none gives no heading.
    void SetHeading(bool given) { m_bHeading = given; }
    bool HasHeading() const { return m_bHeading; }

    int GetPositionAt(int64_t time, tagGPSPOSITION& previous, tagGPSPOSITION& current, tagGPSPOSITION& next,
                      bool skipSameTime);
    int GetSensorSampleAt(int64_t time, tagGPSSENSORSAMPLE& previous, tagGPSSENSORSAMPLE& current,
                          tagGPSSENSORSAMPLE& next, bool skipSameTime);
    bool GetPositionAtOrBefore(int64_t time, tagGPSPOSITION& record, bool skipSameTime);
    bool FindTimeNearestPosition(double latitude, double longitude, int64_t& time) const;
    bool GetPoints(GpsPolyline& polyline) const;
    void CollectPointsInRange(int64_t start, int64_t end, std::vector<GpsPoint>& points) const;

    static void InterpolatePosition(const tagGPSPOSITION& r0, int64_t t0, const tagGPSPOSITION& r1, int64_t t1,
                                    int64_t t, tagGPSPOSITION& out);
    static void InterpolateSensorSample(const tagGPSSENSORSAMPLE& r0, int64_t t0, const tagGPSSENSORSAMPLE& r1,
                                        int64_t t1, int64_t t, tagGPSSENSORSAMPLE& out);

private:
    template <class Map>
    struct QueryCache {
        bool queried = false;
        int64_t lastTime = 0;
        typename Map::const_iterator cursor;
        bool forward = false;
    };
    using PositionMap = std::map<int64_t, tagGPSPOSITION>;
    using SampleMap = std::map<int64_t, tagGPSSENSORSAMPLE>;

    // Steps 1 and 2 of a query: false when the time repeats and the caller skips repeats.
    template <class Map>
    static bool StartQuery(const Map& map, QueryCache<Map>& cache, int64_t time, bool skipSameTime);

    PositionMap m_Positions;
    SampleMap m_Samples;
    bool m_bHeading = true;
    QueryCache<PositionMap> m_positionCache;
    QueryCache<SampleMap> m_sampleCache;
};

class CGPSTrackStore {
public:
    void Clear();
    bool IsLoaded() const { return m_bLoaded; }

    // Filling, by the open: with no name and one or more tracks the store is in single-track
    // mode, where timeline time is the first track's file time.
    void AddTrack(const QString& fileName, std::unique_ptr<CGPSTrack> track);
    void SetName(const QString& name) { m_strName = name; }
    void AddClipList(GpsClipList clips) { m_ClipLists.push_back(std::move(clips)); }
    void SetLoaded(bool loaded) { m_bLoaded = loaded; }
    // The readers' word on each file, kept until the store is cleared.
    void SetFileInfo(const QString& fileName, GpsFileInfo info) { m_FileInfo[fileName] = std::move(info); }
    const std::map<QString, GpsFileInfo>& GetFileInfo() const { return m_FileInfo; }
    // Some track gives the heading its marker's arrow shows.
    bool HasHeading() const;

    int GetPositionAt(int64_t time, tagGPSPOSITION& previous, tagGPSPOSITION& current, tagGPSPOSITION& next,
                      bool skipSameTime);
    int GetSensorSampleAt(int64_t time, tagGPSSENSORSAMPLE& previous, tagGPSSENSORSAMPLE& current,
                          tagGPSSENSORSAMPLE& next, bool skipSameTime);
    bool GetPositionAtOrBefore(int64_t time, tagGPSPOSITION& record, bool skipSameTime);
    bool FindTimeNearestPosition(double latitude, double longitude, int64_t& time);
    bool GetRoutePolylines(GpsRoute& route);
    void CollectPoints(std::vector<GpsPoint>& points);
    void TimelineToFileTime(int64_t time, int& fileIndex, int& clipIndex, int64_t& fileTime) const;
    void FileToTimelineTime(int64_t fileTime, int fileIndex, int clipIndex, int64_t& time) const;

private:
    bool IsSingleTrack() const { return m_strName.isEmpty() && !m_Tracks.empty(); }
    // The track and file time a timeline time falls on; null when no track is there.
    CGPSTrack* RouteQuery(int64_t time, int64_t& fileTime);
    CGPSTrack* FindTrack(const QString& fileName) const;
    void AppendClipPolylines(GpsRoute& route, const GpsClipList& clips, int64_t start, int64_t end) const;

    std::map<QString, GpsFileInfo> m_FileInfo;
    std::map<QString, std::unique_ptr<CGPSTrack>> m_Tracks;
    QString m_strName;
    std::vector<GpsClipList> m_ClipLists;  // timeline order
    bool m_bLoaded = false;
};
