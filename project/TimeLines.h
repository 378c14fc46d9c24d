#pragma once
// Records of a "timelines" document: a project, a batch task list, a join list, a backup
// or a task for the editing engine. Plain values: every record owns what it holds, copies
// are deep, and a count is always the size of its array.
#include <QString>

#include <optional>
#include <vector>

#include "platform/com/WinTypes.h"

// Track flag bits.
constexpr DWORD QVL_TRACK_OBEY_SAMPLE_TIMES = 0x2;
constexpr DWORD QVL_TRACK_VIDEO_ONLY = 0x8;
constexpr DWORD QVL_TRACK_AUDIO_ONLY = 0x10;
constexpr DWORD QVL_TRACK_USE_SEEKING = 0x80;
constexpr DWORD QVL_TRACK_AUDIO_SILENCE = 0x1000;
// Clip flag bit.
constexpr DWORD QVL_CLIP_AUDIO_SILENCE = 0x1000;
// Marker flag bits.
constexpr DWORD QVL_MARKER_AUDIO_SILENCE = 0x1;
constexpr DWORD QVL_MARKER_SELECT_INTERVAL = 0x2;
constexpr DWORD QVL_MARKER_COLLAPSE_INTERVAL = 0x10;

// Stream number that is not set (no attribute is written for it).
constexpr int32_t QVL_STREAM_UNSET = -2;

// Task types.
enum : int32_t {
    QVL_TASK_TRIMMING = 0,
    QVL_TASK_JOINING = 1,
    QVL_TASK_JOINING2 = 2,
    QVL_TASK_MULTIPLEXING = 3,
    QVL_TASK_DEMULTIPLEXING = 4,
    QVL_TASK_INDEXATION = 5,
    QVL_TASK_AUTOSPLIT = 6,
};

// Time formats of clips and tasks.
enum : int32_t {
    QVL_TIME_100NS = 0,
    QVL_TIME_10MS = 1,
    QVL_TIME_POSITION = 2,
    QVL_TIME_BYTES = 3,
    QVL_TIME_PARTS = 4,
};

// Position codes in the position time format.
enum : int32_t { QVL_POSITION_NONE = 0, QVL_POSITION_BEGIN = 1, QVL_POSITION_END = 2 };

// Compatibility variants.
enum : int32_t {
    QVL_COMPAT_ORIGINAL = 0,
    QVL_COMPAT_GEOVISION = 1,
    QVL_COMPAT_BLUESONIC = 2,
    QVL_COMPAT_UNDEFINED = 3,
};

// Units of times in the records, whatever form the text used: formats 0 ("100ns_units") and
// 1 (text times such as "00:00:10.00", read into the same units) hold 100-ns units; format 2
// holds position codes; formats 3 and 4 hold a byte count and a number of parts. Format 1 only
// records how the text wrote the time.
struct QVL_TimeLineTask {
    int32_t type = QVL_TASK_TRIMMING;
    int64_t value = -1;               // step (autosplit) or position code; -1 unset
    int32_t time_format = QVL_TIME_100NS;

    bool operator==(const QVL_TimeLineTask&) const = default;
};

struct QVL_TimeLineClip {
    int64_t start = 0;
    int64_t stop = 0;
    int32_t time_format = QVL_TIME_100NS;
    DWORD flags = 0;
    int32_t video = QVL_STREAM_UNSET;
    int32_t audio = QVL_STREAM_UNSET;
    int32_t text = QVL_STREAM_UNSET;
    int32_t accuracy = -2;
    int32_t compatibility = QVL_COMPAT_UNDEFINED;
    QString src;
    QString index;

    bool operator==(const QVL_TimeLineClip&) const = default;
};

struct QVL_TimeLineTrack {
    int32_t video = QVL_STREAM_UNSET;
    int32_t audio = QVL_STREAM_UNSET;
    int32_t text = QVL_STREAM_UNSET;
    int32_t accuracy = -2;            // -2 unset, -1 none, 0 GOP, 1 frame
    DWORD flags = 0;
    std::vector<QVL_TimeLineClip> clips;
    int32_t compatibility = QVL_COMPAT_ORIGINAL;
    std::vector<int32_t> video_list;  // kept streams
    std::vector<int32_t> audio_list;
    std::vector<int32_t> text_list;

    int32_t clip_count() const { return static_cast<int32_t>(clips.size()); }
    int32_t video_count() const { return static_cast<int32_t>(video_list.size()); }
    int32_t audio_count() const { return static_cast<int32_t>(audio_list.size()); }
    int32_t text_count() const { return static_cast<int32_t>(text_list.size()); }

    void AllocClips(int32_t n);
    void CopyFrom(const QVL_TimeLineTrack& other) { *this = other; }

    bool operator==(const QVL_TimeLineTrack&) const = default;
};

struct QVL_TimeLineGroup {
    QString output;
    QString outmask;
    QString outdir;
    int32_t out_type = 0;
    std::vector<QVL_TimeLineTask> tasks;
    std::vector<QVL_TimeLineTrack> tracks;
    int32_t compatibility = QVL_COMPAT_ORIGINAL;

    int32_t task_count() const { return static_cast<int32_t>(tasks.size()); }
    int32_t track_count() const { return static_cast<int32_t>(tracks.size()); }

    void AllocTasks(int32_t n);
    void AllocTracks(int32_t n);
    void CopyFrom(const QVL_TimeLineGroup& other) { *this = other; }

    bool operator==(const QVL_TimeLineGroup&) const = default;
};

struct QVL_TimeLineMarker {
    int64_t time = 0;
    DWORD flags = 0;
    int32_t position = QVL_POSITION_NONE;

    bool operator==(const QVL_TimeLineMarker&) const = default;
};

struct QVL_PreviewStreams {
    int32_t video = -1;
    int32_t audio = -1;
    int32_t text = -1;

    bool operator==(const QVL_PreviewStreams&) const = default;
};

struct QVL_MediaListItem {
    QString src;
    QString index;

    bool operator==(const QVL_MediaListItem&) const = default;
};

struct QVL_MediaList {
    std::vector<QVL_MediaListItem> items;
    QString name;

    int32_t count() const { return static_cast<int32_t>(items.size()); }
    void AllocItems(int32_t n);
    void CopyFrom(const QVL_MediaList& other) { *this = other; }

    bool operator==(const QVL_MediaList&) const = default;
};

struct QVL_TimeLineView {
    std::vector<QVL_TimeLineMarker> markers;
    std::optional<QVL_PreviewStreams> preview_streams;
    std::optional<QVL_MediaList> media_library;
    std::optional<QVL_MediaList> timeline_files;
    int64_t slider_time = 0;
    double scale = 0.0;
    int64_t scroll = 0;
    int32_t thumbnails = 1;
    int32_t audio_waveform = 1;
    int32_t mode = 0;                 // 0 not set, 1 cut, 2 keep

    int32_t marker_count() const { return static_cast<int32_t>(markers.size()); }
    void AllocMarkers(int32_t n);
    void CopyMarkers(const QVL_TimeLineView& other) { markers = other.markers; }
    void CopyFrom(const QVL_TimeLineView& other) { *this = other; }

    bool operator==(const QVL_TimeLineView&) const = default;
};

struct QVL_TimeLine {
    std::vector<QVL_TimeLineGroup> groups;
    std::optional<QVL_TimeLineView> view;

    int32_t group_count() const { return static_cast<int32_t>(groups.size()); }
    // Deep copy appended; the argument may be one of this timeline's own groups.
    void AddGroup(const QVL_TimeLineGroup& group);
    void ResetView() { view.emplace(); }
    void Clear()
    {
        groups.clear();
        view.reset();
    }

    bool operator==(const QVL_TimeLine&) const = default;
};

struct QVL_TimeLines {
    int32_t version = 2;
    std::vector<QVL_TimeLine> timelines;

    int32_t count() const { return static_cast<int32_t>(timelines.size()); }
    void Clear() { timelines.clear(); }

    bool operator==(const QVL_TimeLines&) const = default;
};
