#pragma once
// What the transport-stream packet copy shares between its steps: a source as the copy sees it
// (its tables, the streams kept and the programs cut on their own pictures), the span of bytes a
// clip copies, and the packet helpers. Internal to the engine.
#include <QString>
#include <array>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "AudioFrames.h"
#include "ContainerTable.h"
#include "MediaIndex.h"
#include "TsPacketCutter.h"
#include "TsUnitReader.h"
#include "platform/ffmpeg/FfmpegPtr.h"

extern "C" {
#include <libavutil/bswap.h>
#include <libavutil/crc.h>
}

namespace editengine::tspackets {

constexpr int kPacket = 188;
constexpr int kPids = 8192;
constexpr int kNullPid = 0x1FFF;                // stuffing: no units to begin
constexpr int64_t kTolerance = 10000;           // 1 ms
constexpr int64_t kPsiScan = 16 << 20;          // the tables are looked for in the file's first bytes
constexpr int64_t kWindowBytes = 256 << 10;    // read and written at a time: stays in the processor's cache
constexpr int64_t kTailPackets = 8192;          // an unfinished unit at a clip's end is looked for this far
constexpr int64_t kTableScan = 4 << 20;         // a clip's first tables are looked for this far
constexpr int kMaxSeekAttempts = 8;
constexpr int64_t kWrap = int64_t(1) << 33;     // PTS, DTS and the PCR base count modulo this
constexpr int64_t kStampWrap = int64_t(1) << 30;  // the time codes in front of 192-byte packets
constexpr int64_t kStartSlack = 90;             // 1 ms at 90 kHz

using Packet = std::array<uint8_t, kPacket>;

inline int PidOf(const uint8_t* p) { return ((p[1] & 0x1F) << 8) | p[2]; }
inline bool StartsUnit(const uint8_t* p) { return (p[1] & 0x40) != 0; }
inline bool HasPayload(const uint8_t* p) { return (p[3] & 0x10) != 0; }
inline bool HasAdaptation(const uint8_t* p) { return (p[3] & 0x20) != 0; }
// Where the payload begins, or kPacket when the packet has none or its adaptation field is bad.
inline int PayloadOffset(const uint8_t* p)
{
    if (!HasPayload(p))
        return kPacket;
    const int at = HasAdaptation(p) ? 5 + p[4] : 4;
    return at < kPacket ? at : kPacket;
}

inline bool HasClock(const uint8_t* p) { return HasAdaptation(p) && p[4] >= 7 && (p[5] & 0x10); }

inline uint32_t SectionCrc(const uint8_t* data, size_t size)
{
    return av_bswap32(av_crc(av_crc_get_table(AV_CRC_32_IEEE), UINT32_MAX, data, size));
}

// One source as the packet copy sees it.
struct TsSource {
    QString path;
    TsGeometry geometry;            // 188-byte packets, or 192 with a time code in front
    bool framed = false;            // the file begins with packets of that geometry
    ff::InputPtr ic;
    int lead = -1;                  // the video stream cut on
    int leadPid = -1;
    AVCodecID leadCodec = AV_CODEC_ID_NONE;
    // Each program with a chosen video is cut on its own key pictures: [0] is the lead's. Its
    // PIDs are listed in programOf; the others (SI tables, programs of sound alone) run whole
    // from the earliest start to the latest end.
    struct ProgramLead {
        int pid = -1;
        AVCodecID codec = AV_CODEC_ID_NONE;
        int64_t frame = 0;  // a picture's duration, 90 kHz; 0 unknown
    };
    std::vector<ProgramLead> programLeads;
    std::map<int, size_t> programOf;
    int64_t origin = 0;             // the file's start time, 90 kHz as in its packets
    bool keepAll = false;           // every PID, the SI tables and null packets travel along
    std::set<int> dropped;          // PIDs of the streams left out
    std::set<int> kept;             // without keepAll: the only PIDs written (tables, streams, clocks)
    std::set<int> esPids;           // PIDs the program maps name: their units are PES packets
    Packet pat {};                  // without keepAll: listing only the programs kept
    std::map<int, Packet> pmts;     // program map PID -> its table without the left-out streams
    std::set<int> layout;           // the PIDs of its streams and tables, for joins
    std::vector<IndexEntry> keys;   // the lead stream's key frames from a current index file, if any
    // The sound streams of programs cut on pictures whose units are rebuilt at a clip's ends.
    struct Sound {
        int pid = -1;
        AVCodecID codec = AV_CODEC_ID_NONE;
        size_t program = 0;  // in programLeads
    };
    std::vector<Sound> sounds;
    std::unique_ptr<CTsUnitReader> reader;  // the lead stream's units, read near the cut points
};

// Whole frames of a sound stream, rebuilt into a unit of their own at a clip's edge: pts is the
// time of the first frame that begins in them, kNoTs when none does.
struct SoundChunk {
    int64_t pts = kNoTs;
    uint8_t streamId = 0xC0;
    uint8_t flags = 0x80;  // the first flag byte of the source's PES header
    std::vector<uint8_t> bytes;
};

// A sound stream whose units are copied as they are from begin to cutoff only; the frames
// its program's pictures show with beyond those go out rebuilt before and after them.
struct EdgeSound {
    int pid = -1;
    int64_t begin = 0;
    int64_t cutoff = INT64_MAX;
    int firstCc = -1;  // the continuity counter of the first packet copied
    SoundChunk head, tail;
};

// Where a clip lies in its source: bytes [from, to) and its times on the lead stream's clock.
struct Span {
    std::vector<EdgeSound> sounds;
    int64_t from = 0, to = 0;
    std::map<int, int64_t> cutoff;  // PID -> where its last unit, unfinished at the end, begins
    std::map<int, int> tableCc;     // table PID -> continuity counter of its first packet in the clip
    int64_t firstTs = 0;  // decode time of the key frame, 90 kHz
    int64_t firstPts = AV_NOPTS_VALUE;  // its presentation time, 90 kHz
    int leadPid = -1;
    int64_t endTs = 0;    // end of the last picture shown, 90 kHz
    int64_t decodeEnd = 0;  // decode time of the last picture plus one picture's, 90 kHz
    // The same for each program cut on its own pictures, as in TsSource::programLeads; from and
    // to above then reach over all of them.
    struct Program {
        int64_t from = 0, to = 0, firstTs = 0, firstPts = AV_NOPTS_VALUE, endTs = 0, decodeEnd = 0;
        int leadPid = -1;
    };
    std::vector<Program> programs;
};

struct Refusal {
    QString why;
};

using Sources = std::map<QString, std::unique_ptr<TsSource>>;

inline bool IsLate(const TsLateSources* late, size_t clip)
{
    return late && clip < late->late.size() && late->late[clip];
}

// Reads the tables and the stream choice of a source; a Refusal says why packets cannot be copied.
bool Inspect(TsSource& src, const OutputJob& job, bool keepAll, const std::atomic<bool>& cancel, Refusal& refusal);
// Opens a source through the demultiplexer for its program tables; null when it is no transport
// stream or its streams cannot be told.
std::unique_ptr<TsSource> OpenSource(const QString& path, const std::atomic<bool>& cancel);
// Whether a source (after the reference one, the first opened) can be copied into the same
// output; the refusal says why not.
bool Admit(TsSource& src, const TsSource& first, const OutputJob& job, const std::atomic<bool>& cancel, Refusal& refusal);
// The bytes of one clip, over every program cut on its own pictures.
WriteResult FindClipSpan(const ClipJob& clip, TsSource& src, const std::atomic<bool>& cancel, Span& span);
// Writes the clips' packets into the output; removes it on failure. A late clip's source is
// opened, checked and measured once its file is complete.
WriteResult WriteSpans(const OutputJob& job, Sources& sources, const TsSource& first, std::vector<Span>& spans,
                       const std::atomic<bool>& cancel, const ProgressFn& progress, std::vector<TsLeadCopied>* copied,
                       const TsLateSources* late);

} // namespace editengine::tspackets
