#include "TsPacketCutter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "AudioFrames.h"
#include "ContainerTable.h"
#include "EditEngineIds.h"
#include "MediaIndex.h"
#include "TsUnitReader.h"
#include "platform/ffmpeg/FfmpegPtr.h"

#include <sys/uio.h>
#include <unistd.h>

extern "C" {
#include <libavutil/bswap.h>
#include <libavutil/crc.h>
#include <libavutil/opt.h>
}

namespace editengine {

namespace {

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

int PidOf(const uint8_t* p) { return ((p[1] & 0x1F) << 8) | p[2]; }
bool StartsUnit(const uint8_t* p) { return (p[1] & 0x40) != 0; }
bool HasPayload(const uint8_t* p) { return (p[3] & 0x10) != 0; }
bool HasAdaptation(const uint8_t* p) { return (p[3] & 0x20) != 0; }
// Where the payload begins, or kPacket when the packet has none or its adaptation field is bad.
int PayloadOffset(const uint8_t* p)
{
    if (!HasPayload(p))
        return kPacket;
    const int at = HasAdaptation(p) ? 5 + p[4] : 4;
    return at < kPacket ? at : kPacket;
}

bool HasClock(const uint8_t* p) { return HasAdaptation(p) && p[4] >= 7 && (p[5] & 0x10); }

uint32_t SectionCrc(const uint8_t* data, size_t size)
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

// The key frames of the lead stream from the index file beside the source, when one was made
// from the file as it is now.
void LoadIndexKeys(TsSource& src)
{
    const QFileInfo info(src.path);
    for (const QString& candidate : {src.path + QStringLiteral(".mlmix"), info.dir().filePath(info.completeBaseName() + QStringLiteral(".mlmix"))}) {
        MediaIndex index;
        if (!IsIndexOfMedia(candidate, src.path) || !ReadMediaIndex(candidate, index, nullptr))
            continue;
        for (const IndexStream& st : index.streams) {
            if (int(st.number) != src.lead || st.type != 0)
                continue;
            for (const IndexEntry& e : st.entries)
                if ((e.flags & 1) && e.pos >= 0)
                    src.keys.push_back(e);
            std::stable_sort(src.keys.begin(), src.keys.end(), [](const IndexEntry& a, const IndexEntry& b) { return a.time < b.time; });
            return;
        }
    }
}

// Where a clip lies in its source: bytes [from, to) and its times on the lead stream's clock.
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

WriteResult NotHere(const QString& why)
{
    WriteResult r;
    r.hr = E_NOTIMPL;
    r.message = why;
    return r;
}

// Writes a table section into a packet of its own, with a fresh CRC.
void SectionPacket(std::vector<uint8_t>& t, const uint8_t* p, Packet& out)
{
    const int newLength = int(t.size()) - 3 + 4;
    t[1] = uint8_t((t[1] & 0xF0) | ((newLength >> 8) & 0x0F));
    t[2] = uint8_t(newLength & 0xFF);
    const uint32_t crc = SectionCrc(t.data(), t.size());
    for (int k = 3; k >= 0; --k)
        t.push_back(uint8_t(crc >> (8 * k)));
    out.fill(0xFF);
    out[0] = 0x47;
    out[1] = uint8_t(0x40 | (p[1] & 0x1F));
    out[2] = p[2];
    out[3] = uint8_t(0x10 | (p[3] & 0x0F));
    out[4] = 0;  // pointer field
    std::memcpy(out.data() + 5, t.data(), t.size());
}

// The program map table rebuilt without the left-out PIDs, as one packet; false when the table
// does not fit one packet.
bool RebuildPmt(const uint8_t* p, TsSource& src, Packet& out)
{
    const int at = PayloadOffset(p);
    if (at >= kPacket - 1)
        return false;
    const int sec = at + 1 + p[at];
    if (sec + 3 > kPacket || p[sec] != 0x02)
        return false;
    const int length = ((p[sec + 1] & 0x0F) << 8) | p[sec + 2];
    const int end = sec + 3 + length;  // one past the CRC
    if (length < 13 || end > kPacket)
        return false;
    const uint8_t* s = p + sec;
    std::vector<uint8_t> t(s, s + 12);
    const int infoLength = ((s[10] & 0x0F) << 8) | s[11];
    int i = 12 + infoLength;
    if (i > 3 + length - 4)
        return false;
    t.insert(t.end(), s + 12, s + i);
    while (i + 5 <= 3 + length - 4) {
        const int pid = ((s[i + 1] & 0x1F) << 8) | s[i + 2];
        const int esInfo = ((s[i + 3] & 0x0F) << 8) | s[i + 4];
        if (i + 5 + esInfo > 3 + length - 4)
            return false;
        if (!src.dropped.count(pid)) {
            t.insert(t.end(), s + i, s + i + 5 + esInfo);
            src.esPids.insert(pid);
        }
        i += 5 + esInfo;
    }
    SectionPacket(t, p, out);
    return true;
}

// The program association table listing only the programs whose map PIDs are kept; false when
// the table does not fit one packet.
bool RebuildPat(const uint8_t* p, const std::map<int, Packet>& pmts, Packet& out)
{
    const int at = PayloadOffset(p);
    if (at >= kPacket - 1)
        return false;
    const int sec = at + 1 + p[at];
    if (sec + 3 > kPacket || p[sec] != 0x00)
        return false;
    const int length = ((p[sec + 1] & 0x0F) << 8) | p[sec + 2];
    if (length < 9 || sec + 3 + length > kPacket)
        return false;
    const uint8_t* s = p + sec;
    std::vector<uint8_t> t(s, s + 8);
    for (int i = 8; i + 4 <= 3 + length - 4; i += 4) {
        const int program = (s[i] << 8) | s[i + 1];
        const int pid = ((s[i + 2] & 0x1F) << 8) | s[i + 3];
        if (program != 0 && pmts.count(pid))
            t.insert(t.end(), s + i, s + i + 4);
    }
    SectionPacket(t, p, out);
    return true;
}

bool FindOrigin(TsSource& src, Refusal& refusal);

// The streams the job keeps and drops, the programs and the video each is cut on.
bool ChooseStreams(TsSource& src, const OutputJob& job, bool keepAll, Refusal& refusal)
{
    const AVFormatContext* ic = src.ic.get();
    const std::vector<int> kept = SelectStreams(ic, job.streams);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        src.layout.insert(st->id);
        const bool chosen = std::find(kept.begin(), kept.end(), int(i)) != kept.end();
        // Streams no demuxer knows travel only with everything else.
        if (!chosen && (!keepAll || (KindOf(st) != KindCount && st->codecpar->codec_id != AV_CODEC_ID_NONE)))
            src.dropped.insert(st->id);
        if (chosen && src.lead < 0 && KindOf(st) == KindVideo) {
            src.lead = int(i);
            src.leadPid = st->id;
            src.leadCodec = st->codecpar->codec_id;
        }
    }
    if (src.lead < 0) {
        refusal.why = QStringLiteral("%1 keeps no video to cut on").arg(src.path);
        return false;
    }
    if (ic->nb_programs == 0) {
        refusal.why = QStringLiteral("%1 has no program map").arg(src.path);
        return false;
    }
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
        const AVProgram* program = ic->programs[p];
        src.layout.insert(program->pmt_pid);
        const bool chosen = std::any_of(program->stream_index, program->stream_index + program->nb_stream_indexes,
                                        [&kept](unsigned s) { return std::find(kept.begin(), kept.end(), int(s)) != kept.end(); });
        if (!keepAll && !chosen)
            continue;  // another program: its tables and streams stay behind
        if (!keepAll && program->pcr_pid > 0 && program->pcr_pid < kPids)
            src.kept.insert(program->pcr_pid);
        if (src.dropped.count(program->pcr_pid)) {
            refusal.why = QStringLiteral("the clock of %1 travels with a left-out stream").arg(src.path);
            return false;
        }
        if (program->pmt_pid > 0)
            src.pmts[program->pmt_pid];
        // The program's own first chosen video, if any, and the PIDs that follow it.
        int video = -1;
        for (unsigned k = 0; k < program->nb_stream_indexes && video < 0; ++k) {
            const int s = int(program->stream_index[k]);
            if (KindOf(ic->streams[s]) == KindVideo && std::find(kept.begin(), kept.end(), s) != kept.end())
                video = s;
        }
        if (video < 0)
            continue;
        size_t index = 0;
        if (video != src.lead) {
            src.programLeads.push_back({ic->streams[video]->id, ic->streams[video]->codecpar->codec_id});
            index = src.programLeads.size();  // [0] is inserted below
        }
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
            src.programOf.emplace(ic->streams[program->stream_index[k]]->id, index);
        if (program->pcr_pid > 0 && program->pcr_pid < kNullPid)
            src.programOf.emplace(program->pcr_pid, index);
    }
    src.programLeads.insert(src.programLeads.begin(), TsSource::ProgramLead {src.leadPid, src.leadCodec, 0});
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const auto program = src.programOf.find(st->id);
        if (program != src.programOf.end() && KindOf(st) == KindAudio && !src.dropped.count(st->id)
            && std::find(kept.begin(), kept.end(), int(i)) != kept.end() && HasSelfDelimitingFrames(st->codecpar->codec_id))
            src.sounds.push_back({st->id, st->codecpar->codec_id, program->second});
    }
    return true;
}

// Finds the program tables in the file's first bytes and rebuilds them without what is left out.
bool ReadTables(TsSource& src, bool keepAll, const std::atomic<bool>& cancel, Refusal& refusal)
{
    CTsUnitReader& reader = *src.reader;
    bool havePat = false;
    std::set<int> missing;
    for (const auto& [pid, packet] : src.pmts)
        missing.insert(pid);
    const int64_t end = std::min(kPsiScan, reader.Size());
    for (int64_t at = 0; at < end && (!havePat || !missing.empty()) && !cancel.load(); at += src.geometry.stride) {
        const uint8_t* p = reader.Packet(at);
        if (!p)
            break;
        if (!StartsUnit(p))
            continue;
        const int pid = PidOf(p);
        if (pid == 0 && !havePat) {
            std::memcpy(src.pat.data(), p, kPacket);
            havePat = true;
        } else if (missing.count(pid)) {
            if (!RebuildPmt(p, src, src.pmts[pid])) {
                refusal.why = QStringLiteral("the program map of %1 does not fit one packet").arg(src.path);
                return false;
            }
            missing.erase(pid);
        }
    }
    if (!havePat || !missing.empty()) {
        refusal.why = QStringLiteral("the program tables of %1 were not found at its start").arg(src.path);
        return false;
    }
    if (!keepAll) {
        const Packet whole = src.pat;
        if (!RebuildPat(whole.data(), src.pmts, src.pat)) {
            refusal.why = QStringLiteral("the program association table of %1 does not fit one packet").arg(src.path);
            return false;
        }
        src.kept.insert(0);
        for (const auto& [pid, table] : src.pmts)
            src.kept.insert(pid);
        src.kept.insert(src.esPids.begin(), src.esPids.end());
    }
    return true;
}

// Reads the tables and the stream choice of a source; a Refusal says why packets cannot be copied.
bool Inspect(TsSource& src, const OutputJob& job, bool keepAll, const std::atomic<bool>& cancel, Refusal& refusal)
{
    src.keepAll = keepAll;
    if (!src.framed) {
        refusal.why = QStringLiteral("%1 is not made of transport stream packets").arg(src.path);
        return false;
    }
    src.reader = std::make_unique<CTsUnitReader>(src.path, src.geometry, cancel);
    if (!src.reader->Open(&refusal.why) || !ChooseStreams(src, job, keepAll, refusal) || !ReadTables(src, keepAll, cancel, refusal)
        || !FindOrigin(src, refusal))
        return false;
    LoadIndexKeys(src);
    return true;
}

// The file's start as the demultiplexer counts it, so that clip times mean what they mean
// everywhere else: the earliest first time of its pictures and sound, or of a text stream that
// starts less than a second before those.
bool FindOrigin(TsSource& src, Refusal& refusal)
{
    std::set<int> media, text;
    for (unsigned i = 0; i < src.ic->nb_streams; ++i) {
        const AVStream* st = src.ic->streams[i];
        const StreamKind kind = KindOf(st);
        if (kind == KindVideo || kind == KindAudio)
            media.insert(st->id);
        else if (kind == KindText)
            text.insert(st->id);
    }
    std::set<int> all = media;
    all.insert(text.begin(), text.end());
    int64_t start = kNoTs, textStart = kNoTs;
    for (const auto& [pid, t] : src.reader->FirstTimes(all, kPsiScan)) {
        int64_t& earliest = media.count(pid) ? start : textStart;
        if (earliest == kNoTs || TsDiff(t, earliest) < 0)
            earliest = t;
    }
    if (!src.reader->Error().isEmpty()) {
        refusal.why = src.reader->Error();
        return false;
    }
    if (start == kNoTs || (textStart != kNoTs && TsDiff(textStart, start) < 0 && TsDiff(start, textStart) < 90000))
        start = textStart;
    if (start == kNoTs) {
        refusal.why = QStringLiteral("no times were found at the start of %1").arg(src.path);
        return false;
    }
    src.origin = start;
    return true;
}

// A lead unit's place on the clip's clock: 90 kHz from the file's start.
int64_t Rel(const TsSource& src, int64_t ts) { return TsDiff(ts, src.origin); }
int64_t To90k(int64_t refTime) { return av_rescale(refTime, 9, 1000); }

// Notes the shortest step between the decode times of successive pictures: their duration.
void NoteStep(int64_t& frame, int64_t& last, const TsUnit& u)
{
    if (last != kNoTs) {
        const int64_t step = TsDiff(u.dts, last);
        if (step > 0 && step < 90000 && (frame == 0 || step < frame))
            frame = step;
    }
    last = u.dts;
}

// The end of a clip whose key picture (at keyT on the clip's clock) is found: the packet the
// first picture after its stop begins in, and the end of the last picture shown.
bool FindEnd(TsSource& src, const ClipJob& clip, int64_t keyT, int64_t step, const std::atomic<bool>& cancel, Span& span,
             Refusal& refusal)
{
    CTsUnitReader& reader = *src.reader;
    const int64_t tolerance = To90k(kTolerance);
    auto failed = [&](const QString& why) {
        refusal.why = reader.Error().isEmpty() || reader.Error() == QLatin1String("Stopped") ? why : reader.Error();
        return false;
    };
    TsUnit u;
    const int64_t whole = reader.Size();
    span.to = whole;
    if (clip.stop == kEndOfSource) {
        // To the end: the last picture shown is among those of the file's last bytes.
        int64_t maxEnd = keyT + step, lastDecode = kNoTs;
        for (int64_t tail = 8 << 20;; tail *= 2) {
            const int64_t from = std::max(span.from, whole - tail);
            reader.Seek(from);
            bool any = false;
            while (reader.Next(u, false)) {
                any = true;
                maxEnd = std::max(maxEnd, Rel(src, u.pts) + step);
                lastDecode = lastDecode == kNoTs ? Rel(src, u.dts) : std::max(lastDecode, Rel(src, u.dts));
            }
            if (!reader.Error().isEmpty())
                return failed(QString());
            if (any || from == span.from)
                break;
        }
        span.endTs = src.origin + maxEnd;
        span.decodeEnd = src.origin + (lastDecode == kNoTs ? TsDiff(span.firstTs, src.origin) : lastDecode) + step;
        return true;
    }
    // Pictures are decoded ahead of their display: the clip ends at the first anchor picture
    // shown after everything decoded before it, once those reach the stop.
    const int64_t stop = To90k(clip.stop);
    int64_t back = 90000;
    for (int attempt = 0; attempt < kMaxSeekAttempts; ++attempt, back *= 2) {
        const bool fromKey = stop - back <= keyT;
        reader.Seek(fromKey ? span.from : reader.Before(stop - back, src.origin, span.from));
        int64_t maxEnd = kNoTs, lastDecode = kNoTs;
        bool late = false, found = false;
        while (reader.Next(u, false)) {
            if (u.pos < span.from)
                continue;
            const int64_t t = Rel(src, u.pts), end = t + step;
            if (maxEnd == kNoTs) {
                if (!fromKey && t >= stop - tolerance) {
                    late = true;  // the place found lies after the stop
                    break;
                }
                maxEnd = end;
                continue;
            }
            if (t >= maxEnd && maxEnd >= stop - tolerance && u.pos > span.from) {
                span.to = u.pos;
                found = true;
                break;
            }
            maxEnd = std::max(maxEnd, end);
            lastDecode = lastDecode == kNoTs ? Rel(src, u.dts) : std::max(lastDecode, Rel(src, u.dts));
        }
        if (cancel.load() || !reader.Error().isEmpty())
            return failed(QString());
        if (late)
            continue;
        if (!found)
            span.to = whole;
        span.endTs = src.origin + (maxEnd == kNoTs ? keyT + step : maxEnd);
        span.decodeEnd = src.origin + (lastDecode == kNoTs ? TsDiff(span.firstTs, src.origin) : lastDecode) + step;
        return true;
    }
    return failed(QStringLiteral("the end of the clip at %1 s was not found in %2").arg(clip.stop / 1e7).arg(src.path));
}


// The bytes of a clip: from the packet the key picture at or before its start begins in, to the
// packet the first picture after its stop begins in. Only the packets near the two ends are read.
bool FindSpan(TsSource& src, const ClipJob& clip, TsSource::ProgramLead& lead, const std::atomic<bool>& cancel, Span& span,
              Refusal& refusal)
{
    CTsUnitReader& reader = *src.reader;
    reader.Follow(lead.pid, lead.codec);
    const int64_t start = To90k(clip.start), tolerance = To90k(kTolerance);
    auto failed = [&](const QString& why) {
        refusal.why = reader.Error().isEmpty() || reader.Error() == QLatin1String("Stopped") ? why : reader.Error();
        return false;
    };
    TsUnit u, key;
    int64_t last = kNoTs;
    // The index names the packet the key picture begins in; reading that unit gives its times.
    const auto indexed = std::upper_bound(src.keys.begin(), src.keys.end(), clip.start + kTolerance,
                                          [](int64_t t, const IndexEntry& e) { return t < e.time; });
    if (indexed != src.keys.begin() && lead.pid == src.leadPid) {
        reader.Seek(std::prev(indexed)->pos);
        if (reader.Next(u, true) && u.key && u.pos == std::prev(indexed)->pos)
            key = u;
    }
    int64_t back = 2 * 90000;
    for (int attempt = 0; attempt < kMaxSeekAttempts && key.pos < 0; ++attempt, back *= 2) {
        const int64_t from = start - back <= 0 ? 0 : reader.Before(start - back, src.origin, 0);
        reader.Seek(from);
        last = kNoTs;
        while (reader.Next(u, true)) {
            NoteStep(lead.frame, last, u);
            const int64_t t = Rel(src, u.pts);
            if (u.key) {
                // Read from the file's start: its first key picture, also when the other
                // streams begin earlier.
                if (t > start + tolerance && !(from == 0 && key.pos < 0)) {
                    break;
                }
                key = u;
                if (t > start + tolerance)
                    break;
            } else if (t > start + tolerance && key.pos >= 0) {
                break;
            }
        }
        if (cancel.load() || !reader.Error().isEmpty() || from == 0)
            break;
    }
    if (key.pos < 0)
        return failed(QStringLiteral("no key frame was found before %1 s in %2").arg(clip.start / 1e7).arg(src.path));
    if (lead.frame == 0) {
        // Too few pictures passed by for their duration: the ones after the key tell it.
        reader.Seek(key.pos);
        last = kNoTs;
        for (int n = 0; n < 8 && reader.Next(u, false); ++n)
            NoteStep(lead.frame, last, u);
    }
    const int64_t step = lead.frame > 0 ? lead.frame : 3600;  // 25 pictures a second where none tell
    span.from = key.pos;
    span.firstTs = key.dts;
    span.firstPts = key.pts;
    span.leadPid = lead.pid;
    return FindEnd(src, clip, Rel(src, key.pts), step, cancel, span, refusal);
}

// The units the clip's end cuts in two (an audio frame whose packet goes on after it): those are
// left out, as the parts before the start are. Read through the source's unit reader, whose
// window is already in memory.
void FindEdges(const TsSource& src, Span& span)
{
    CTsUnitReader& reader = *src.reader;
    const int stride = src.geometry.stride;
    // Each program ends where its own pictures do; the rest where the last of them does.
    auto endOf = [&](int pid) {
        const auto program = src.programOf.find(pid);
        return program == src.programOf.end() || program->second >= span.programs.size() ? span.to : span.programs[program->second].to;
    };
    int64_t firstEnd = span.to;
    for (const Span::Program& program : span.programs)
        firstEnd = std::min(firstEnd, program.to);
    const int64_t from = std::max(span.from, firstEnd - kTailPackets * stride);
    const int64_t till = span.to + kTailPackets * stride;
    std::map<int, int64_t> lastStart;
    std::set<int> settled;
    for (int64_t at = from; at < till; at += stride) {
        const uint8_t* p = reader.Packet(at);
        if (!p)
            break;
        const int pid = PidOf(p);
        if (!HasPayload(p) || !src.esPids.count(pid))
            continue;
        if (at < endOf(pid)) {
            if (StartsUnit(p))
                lastStart[pid] = at;
        } else if (settled.insert(pid).second && !StartsUnit(p) && lastStart.count(pid)) {
            span.cutoff[pid] = lastStart[pid];
        }
    }
    // The counters the clip's own tables begin with, so that the tables opening the output can
    // lead into them and those are copied as they are.
    const int64_t end = std::min(span.to, span.from + kTableScan);
    for (int64_t at = span.from; at < end && span.tableCc.size() < src.pmts.size() + 1; at += stride) {
        const uint8_t* p = reader.Packet(at);
        if (!p)
            break;
        const int pid = PidOf(p);
        if (StartsUnit(p) && HasPayload(p) && (pid == 0 || src.pmts.count(pid)))
            span.tableCc.emplace(pid, p[3] & 0x0F);
    }
}

// A unit of one PID as read from the file.
struct RawUnit {
    int64_t pos = -1, last = -1;  // its first and last packet
    int64_t pts = kNoTs;
    uint8_t streamId = 0, flags = 0x80;
    size_t at = 0;                // where its payload begins in the run's bytes
};

// Units of one sound stream back to back, taken apart into frames, each frame with its time.
struct UnitRun {
    std::vector<RawUnit> units;
    std::vector<uint8_t> bytes;
    std::vector<AudioFrame> frames;
    std::vector<int64_t> times;  // kNoTs before the first time stated

    size_t EndOf(size_t unit) const { return unit + 1 < units.size() ? units[unit + 1].at : bytes.size(); }
};

// Reads the units of pid beginning at or after byte from, until one is finished for which
// enough() says so, the limit or the end of the file; false when they are no PES packets the
// sound can be rebuilt from, or the file cannot be read.
template <typename F>
bool ReadUnits(CTsUnitReader& reader, int pid, int64_t from, int64_t limit, F enough, UnitRun& run)
{
    const int stride = reader.Geometry().stride;
    for (int64_t at = from / stride * stride; at < limit; at += stride) {
        const uint8_t* p = reader.Packet(at);
        if (!p)
            return reader.Error().isEmpty();
        if (PidOf(p) != pid || !HasPayload(p))
            continue;
        const int off = PayloadOffset(p);
        if (StartsUnit(p)) {
            if (!run.units.empty() && enough(run.units.back()))
                return true;
            const uint8_t* h = p + off;
            if (off + 9 > kPacket || h[0] != 0 || h[1] != 0 || h[2] != 1 || (h[6] & 0xC0) != 0x80 || off + 9 + h[8] > kPacket)
                return false;
            RawUnit u;
            u.pos = u.last = at;
            u.pts = (h[7] & 0x80) && h[8] >= 5 ? PesTime(h + 9) : kNoTs;
            u.streamId = h[3];
            u.flags = h[6];
            u.at = run.bytes.size();
            run.units.push_back(u);
            run.bytes.insert(run.bytes.end(), h + 9 + h[8], p + kPacket);
        } else if (!run.units.empty() && off < kPacket) {
            run.units.back().last = at;
            run.bytes.insert(run.bytes.end(), p + off, p + kPacket);
        }
    }
    return true;
}

// Takes a run apart into frames: a unit's time is that of the first frame beginning in it.
void TimeFrames(AVCodecID codec, UnitRun& run)
{
    run.frames = SplitAudioFrames(codec, run.bytes.data(), run.bytes.size());
    run.times.clear();
    size_t unit = 0;
    std::vector<bool> taken(run.units.size(), false);
    int64_t next = kNoTs;
    for (const AudioFrame& f : run.frames) {
        while (unit + 1 < run.units.size() && run.units[unit + 1].at <= f.offset)
            ++unit;
        int64_t t = next;
        if (!run.units.empty() && !taken[unit] && run.units[unit].pts != kNoTs) {
            t = run.units[unit].pts;
            taken[unit] = true;
        }
        run.times.push_back(t);
        next = t == kNoTs ? kNoTs : t + f.duration;
    }
}

// The rebuilt unit of bytes [a, b) of a run.
SoundChunk ChunkOf(const UnitRun& run, size_t a, size_t b)
{
    SoundChunk c;
    if (b <= a)
        return c;
    c.bytes.assign(run.bytes.begin() + std::ptrdiff_t(a), run.bytes.begin() + std::ptrdiff_t(b));
    for (size_t i = 0; i < run.frames.size() && c.pts == kNoTs; ++i)
        if (run.frames[i].offset >= a && run.frames[i].offset < b)
            c.pts = run.times[i];
    bool aligned = false;
    for (const AudioFrame& f : run.frames)
        aligned = aligned || f.offset == a;
    for (const RawUnit& u : run.units)
        if (u.at <= a) {
            c.streamId = u.streamId;
            c.flags = uint8_t((u.flags & ~0x04) | (aligned ? 0x04 : 0));
        }
    return c;
}

// Where a sound stream's units stop being copied as they are at a clip's ends, and the frames
// shown with the clip's pictures beyond those, rebuilt: a frame belongs to the clip when its
// middle lies within the span of its program's pictures, as the stream-copy writer decides.
// False when the stream cannot be taken apart here; its units are then copied whole.
bool FindSoundEdge(TsSource& src, const ClipJob& clip, const Span& span, const TsSource::Sound& sound, EdgeSound& edge)
{
    if (sound.program >= span.programs.size() || span.programs[sound.program].firstPts == AV_NOPTS_VALUE)
        return false;
    const Span::Program& program = span.programs[sound.program];
    const TsSource::ProgramLead& lead = src.programLeads[sound.program];
    CTsUnitReader& reader = *src.reader;
    const int stride = src.geometry.stride;
    const int64_t key = program.firstPts, end = program.endTs;
    const bool ends = clip.stop != kEndOfSource;
    auto kept = [&](const UnitRun& run, size_t i) {
        if (run.times[i] == kNoTs)
            return false;
        const int64_t middle = run.times[i] + run.frames[i].duration / 2;
        return TsDiff(middle, key) >= 0 && (!ends || TsDiff(middle, end) < 0);
    };
    edge.pid = sound.pid;

    // The start: from a second before the key picture to the first unit after it that is
    // copied as it is.
    reader.Follow(lead.pid, lead.codec);
    const int64_t from = reader.Before(Rel(src, key) - 90000, src.origin, 0);
    const int64_t limit = std::min(reader.Size(), std::min(program.to, program.from + kTableScan) + kTailPackets * stride);
    UnitRun head;
    auto past = [&](const RawUnit& u) {
        return u.pos >= program.to || (u.pos >= program.from && u.pts != kNoTs && TsDiff(u.pts, key) > 0)
               || (ends && u.pts != kNoTs && TsDiff(u.pts, end) >= 0);
    };
    if (!ReadUnits(reader, sound.pid, from, limit, past, head))
        return false;
    TimeFrames(sound.codec, head);
    size_t first = 0;
    while (first < head.frames.size() && !kept(head, first))
        ++first;
    if (first == head.frames.size())
        return false;  // nothing of it is shown with the clip's pictures
    const size_t headFrom = head.frames[first].offset;
    // The first unit copied as it is begins in the clip with a frame the clip keeps.
    size_t copied = 0;
    while (copied < head.units.size() && (head.units[copied].pos < program.from || head.units[copied].at < headFrom))
        ++copied;
    if (copied == head.units.size() || head.units[copied].pos >= program.to) {
        // Nothing is copied as it is: the frames kept are all rebuilt at the start.
        size_t last = first;
        for (size_t i = first; i < head.frames.size() && kept(head, i); ++i)
            last = i;
        edge.head = ChunkOf(head, headFrom, head.frames[last].offset + head.frames[last].size);
        edge.begin = edge.cutoff = INT64_MAX;
        return true;
    }
    edge.head = ChunkOf(head, headFrom, head.units[copied].at);
    edge.begin = head.units[copied].pos;
    if (const uint8_t* p = reader.Packet(edge.begin))
        edge.firstCc = p[3] & 0x0F;
    if (!ends)
        return true;

    // The end: from a second before the last picture to the first unit after it that is shown
    // after the clip.
    const int64_t tailFrom = std::max(edge.begin, reader.Before(Rel(src, end) - 90000, src.origin, 0));
    UnitRun tail;
    auto after = [&](const RawUnit& u) { return u.pos >= program.to && u.pts != kNoTs && TsDiff(u.pts, end) > 0; };
    if (!ReadUnits(reader, sound.pid, tailFrom, std::min(reader.Size(), program.to + 4 * kTailPackets * stride), after, tail))
        return false;
    TimeFrames(sound.codec, tail);
    size_t lastEnd = 0;  // where the last frame kept ends in the tail's bytes
    for (size_t i = 0; i < tail.frames.size(); ++i)
        if (kept(tail, i))
            lastEnd = tail.frames[i].offset + tail.frames[i].size;
    // The first unit not copied as it is: one going on past the clip's bytes or its last frame.
    for (size_t u = 0; u < tail.units.size(); ++u) {
        if (tail.units[u].last >= program.to || tail.EndOf(u) > lastEnd) {
            edge.tail = ChunkOf(tail, tail.units[u].at, lastEnd);
            edge.cutoff = tail.units[u].pos;
            break;
        }
    }
    return true;
}

// The sound edges of each program's clip.
void FindSoundEdges(TsSource& src, const ClipJob& clip, Span& span)
{
    for (const TsSource::Sound& sound : src.sounds) {
        EdgeSound edge;
        if (FindSoundEdge(src, clip, span, sound, edge))
            span.sounds.push_back(std::move(edge));
    }
}

// The presentation time of the PES packet a packet begins, or AV_NOPTS_VALUE.
int64_t UnitPts(const uint8_t* p)
{
    const int at = PayloadOffset(p);
    if (at + 14 > kPacket)
        return AV_NOPTS_VALUE;
    const uint8_t* h = p + at;
    if (h[0] != 0 || h[1] != 0 || h[2] != 1 || (h[6] & 0xC0) != 0x80 || !(h[7] & 0x80))
        return AV_NOPTS_VALUE;
    const uint8_t* b = h + 9;
    return (int64_t(b[0] & 0x0E) << 29) | (int64_t(b[1]) << 22) | (int64_t(b[2] & 0xFE) << 14) | (int64_t(b[3]) << 7) | (b[4] >> 1);
}

// Moves the clock reference and the PES times of a packet by offset (90 kHz).
void Rebase(uint8_t* p, int64_t offset, bool pes)
{
    if (HasClock(p)) {
        uint8_t* c = p + 6;
        int64_t base = (int64_t(c[0]) << 25) | (int64_t(c[1]) << 17) | (int64_t(c[2]) << 9) | (int64_t(c[3]) << 1) | (c[4] >> 7);
        base = ((base + offset) % kWrap + kWrap) % kWrap;
        c[0] = uint8_t(base >> 25);
        c[1] = uint8_t(base >> 17);
        c[2] = uint8_t(base >> 9);
        c[3] = uint8_t(base >> 1);
        c[4] = uint8_t(((base & 1) << 7) | (c[4] & 0x7F));
    }
    if (!pes || !StartsUnit(p))
        return;
    const int at = PayloadOffset(p);
    if (at + 19 > kPacket)
        return;
    uint8_t* h = p + at;
    if (h[0] != 0 || h[1] != 0 || h[2] != 1)
        return;
    const uint8_t id = h[3];
    if (id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xFF || id == 0xF2 || id == 0xF8)
        return;
    if ((h[6] & 0xC0) != 0x80)
        return;  // not an MPEG-2 PES header
    const int flags = h[7] >> 6;
    if (flags & 2)
        AddPesTime(h + 9, offset);
    if (flags == 3)
        AddPesTime(h + 14, offset);
}

// What one PID of a clip is and where it runs.
struct PidRole {
    enum : uint8_t { Dropped = 1, Table = 2, Pes = 4, Started = 8, Clocked = 16 };
    uint8_t is = 0;
    bool leads = false;                // it carries the pictures its program is cut on
    bool edged = false;                // sound whose units at the clip's ends are rebuilt
    int8_t delta = -1;                 // the shift of its continuity counter, -1 not yet known
    int64_t begin = 0;                 // its program's PIDs from their own key picture
    int64_t cutoff = INT64_MAX;        // to its own end, or where an unfinished unit begins
    int64_t moveBy = 0;                // its program's clock shift, 90 kHz
    int64_t keyPts = AV_NOPTS_VALUE;   // its program's key picture
    const uint8_t* table = nullptr;    // our version of the table it carries
};

// The roles of the PIDs of a clip, looked up once per packet without a search. A PID gets an
// entry of its own when first met; the table of entries stays as small as the PIDs in use, so
// a clip sets up without touching fresh memory for all 8192 of them.
class CClipRoles {
public:
    explicit CClipRoles(const PidRole& others) : m_others(others) { m_roles.reserve(64); m_roles.push_back(others); }
    // Valid until the next PID is met.
    PidRole& operator[](int pid)
    {
        uint16_t& slot = m_slot[size_t(pid)];
        if (slot == 0) {
            slot = uint16_t(m_roles.size());
            m_roles.push_back(m_others);
        }
        return m_roles[slot];
    }

private:
    PidRole m_others;                    // what a PID not named otherwise is
    std::array<uint16_t, kPids> m_slot {};  // 0: not met yet
    std::vector<PidRole> m_roles;        // [0] unused
};

std::unique_ptr<CClipRoles> RolesOf(const TsSource& src, const Span& span, const std::vector<int64_t>& offsets)
{
    PidRole others;
    others.is = src.keepAll ? 0 : PidRole::Dropped;
    others.moveBy = offsets.empty() ? 0 : offsets.front();
    others.keyPts = span.firstPts;
    auto r = std::make_unique<CClipRoles>(others);
    CClipRoles& roles = *r;
    for (int pid : src.kept)
        roles[pid].is = 0;
    for (int pid : src.dropped)
        roles[pid].is |= PidRole::Dropped;
    roles[0].is = PidRole::Table;
    roles[0].table = src.pat.data();
    for (const auto& [pid, packet] : src.pmts) {
        roles[pid].is |= PidRole::Table;
        roles[pid].table = packet.data();
    }
    for (int pid : src.esPids)
        roles[pid].is |= PidRole::Pes;
    for (const Span::Program& program : span.programs)
        roles[program.leadPid].leads = true;
    for (const auto& [pid, index] : src.programOf) {
        if (index >= span.programs.size())
            continue;
        const Span::Program& program = span.programs[index];
        PidRole& role = roles[pid];
        role.begin = program.from;
        role.cutoff = program.to;
        role.keyPts = program.firstPts;
        if (index < offsets.size())
            role.moveBy = offsets[index];
    }
    for (const auto& [pid, at] : span.cutoff)
        roles[pid].cutoff = std::min(roles[pid].cutoff, at);
    for (const EdgeSound& edge : span.sounds) {
        PidRole& role = roles[edge.pid];
        role.begin = std::max(role.begin, edge.begin);
        role.cutoff = std::min(role.cutoff, edge.cutoff);
        role.edged = true;
    }
    return r;
}

// Writes the clips' packets one after the other. The source passes through a window small
// enough to stay in the processor's cache: each packet's header is looked at there, and the
// window's bytes go to the output straight from it, the runs that stay as they are and the
// packets changed here (tables, the clip's edges, counters and clocks after a seam) in order,
// in one gathered write. Every byte is thus read once and written once, as a plain copy does;
// the kernel's own copy (copy_file_range) would need a second read of what was looked at.
class CPacketCopier {
public:
    CPacketCopier(QFile& out, const std::atomic<bool>& cancel) : m_out(out), m_cancel(cancel)
    {
        m_next.fill(-1);
    }

    // S_OK, or a failure with the message; VFW_E_INVALID_FILE_FORMAT for damaged packets.
    HRESULT Copy(const TsSource& src, const Span& span, const std::vector<int64_t>& offsets, bool seam,
                 const std::function<void(double)>& tell, QString* why)
    {
        QFile in(src.path);
        if (!in.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("%1 cannot be read: %2").arg(src.path, in.errorString());
            return E_FAIL;
        }
        m_in = &in;
        m_leadPid = src.leadPid;
        m_leadCopied = TsLeadCopied {};
        m_stride = src.geometry.stride;
        m_lead = src.geometry.lead;
        m_seam = seam;
        const HRESULT hr = CopyFrom(src, span, offsets, tell, why);
        m_pieces.clear();
        m_in = nullptr;
        return hr;
    }

    bool DiskFull() const { return m_diskFull; }
    // What the last Copy wrote of the lead stream.
    const TsLeadCopied& LeadCopied() const { return m_leadCopied; }

private:
    HRESULT CopyFrom(const TsSource& src, const Span& span, const std::vector<int64_t>& offsets,
                     const std::function<void(double)>& tell, QString* why)
    {
        const int64_t offset = offsets.empty() ? 0 : offsets.front();
        // The time codes in front of 192-byte packets move with the clocks, so they keep rising
        // across a seam; at the 27 MHz of the clock reference, modulo 2^30.
        m_stampShift = m_lead > 0 && offset != 0 ? ((offset % kWrap) * 300 % kStampWrap + kStampWrap) % kStampWrap : 0;
        std::array<uint8_t, 4> firstStamp {};
        if (m_lead > 0 && ::pread(m_in->handle(), firstStamp.data(), firstStamp.size(), span.from) != ssize_t(firstStamp.size())) {
            *why = QStringLiteral("%1 cannot be read at byte %2").arg(src.path).arg(span.from);
            return E_FAIL;
        }
        const std::unique_ptr<CClipRoles> roles = RolesOf(src, span, offsets);
        const size_t windowPackets = size_t(kWindowBytes / m_stride);
        // Room for a window's packets, each of them changed, and the tables before them.
        const size_t scratch = (windowPackets + src.pmts.size() + 1) * size_t(m_stride);
        if (m_scratchSize < scratch) {
            m_scratch.reset(new uint8_t[scratch]);
            m_scratchSize = scratch;
        }
        // Each output and each seam begins with the tables, so a player can start there; their
        // counters lead into the clip's own tables, which then stay as they are.
        auto opening = [&](int pid) {
            PidRole& role = (*roles)[pid];
            uint8_t* q = Scratch(role.table, firstStamp.data());
            if (const auto cc = span.tableCc.find(pid); cc != span.tableCc.end())
                q[3] = uint8_t((q[3] & 0xF0) | ((cc->second + 15) & 0x0F));
            Append(Renumber(q, role.delta, pid, true));
        };
        opening(0);
        for (const auto& [pid, packet] : src.pmts)
            opening(pid);
        std::array<uint8_t, 4> lastStamp = firstStamp;
        auto edges = [&](SoundChunk EdgeSound::*chunk, const uint8_t* stamp, bool lead) {
            size_t packets = 0;
            for (const EdgeSound& edge : span.sounds)
                packets += ((edge.*chunk).bytes.size() + 14) / (kPacket - 4) + 1;
            m_edge.resize(packets * size_t(m_stride));
            m_edgeUsed = 0;
            for (const EdgeSound& edge : span.sounds)
                Emit(edge.*chunk, edge.pid, (*roles)[edge.pid], stamp, lead ? edge.firstCc : -1);
        };
        // The sound shown with the first pictures whose units began before them follows the
        // clip's first packet (its key picture's, with the clock), so the tables still lead
        // straight into the clock.
        bool headDue = !span.sounds.empty();
        for (int64_t pos = span.from; pos < span.to;) {
            if (m_cancel.load())
                return Stopped(why);
            const int64_t size = std::min<int64_t>(int64_t(windowPackets) * m_stride, span.to - pos);
            if (!ReadWindow(pos, size, why))
                return E_FAIL;
            for (int64_t k = 0; k < size; k += m_stride) {
                const uint8_t* p = m_window.get() + k + m_lead;
                if (p[0] != 0x47 || (p[1] & 0x80)) {
                    *why = QStringLiteral("the packet at byte %1 of %2 is damaged").arg(pos + k).arg(src.path);
                    return VFW_E_INVALID_FILE_FORMAT;
                }
                Take(p, pos + k, *roles);
                if (headDue) {
                    edges(&EdgeSound::head, p - m_lead, true);
                    headDue = false;
                }
            }
            if (const HRESULT hr = Flush(why); FAILED(hr))
                return hr;
            if (m_lead > 0)
                std::memcpy(lastStamp.data(), m_window.get() + size - m_stride, lastStamp.size());
            pos += size;
            if (tell)
                tell(double(pos - span.from) / double(std::max<int64_t>(1, span.to - span.from)));
        }
        // The sound shown with the last pictures whose units go on after them (the head's
        // packets written first: the rebuilt ones share a buffer).
        if (const HRESULT hr = Flush(why); FAILED(hr))
            return hr;
        if (headDue)
            edges(&EdgeSound::head, firstStamp.data(), true);
        edges(&EdgeSound::tail, lastStamp.data(), false);
        if (const HRESULT hr = Flush(why); FAILED(hr))
            return hr;
        // A stop after the last window still leaves no output.
        return m_cancel.load() ? Stopped(why) : S_OK;
    }

    // Decides for one packet of the window at byte at of the source: left out, kept as it is,
    // or changed into the scratch area.
    void Take(const uint8_t* p, int64_t at, CClipRoles& roles)
    {
        const int pid = PidOf(p);
        PidRole& role = roles[pid];
        uint8_t& is = role.is;
        if ((is & PidRole::Dropped) || at >= role.cutoff || at < role.begin)
            return;
        if (is & PidRole::Table) {
            if (!StartsUnit(p))
                return;
            // The source's own table where it is ours and its counter follows on.
            const uint8_t* mine = role.table;
            const int cc = p[3] & 0x0F;
            const bool same = std::memcmp(p, mine, 3) == 0 && (p[3] & 0xF0) == (mine[3] & 0xF0)
                              && std::memcmp(p + 4, mine + 4, kPacket - 4) == 0;
            if (same && !m_stampShift && cc == m_next[size_t(pid)] && Counter(p, role.delta, pid, false) == cc) {
                Advance(p, role.delta, pid);
                Keep(p);
                return;
            }
            uint8_t* q = Scratch(mine, p - m_lead);
            q[3] = uint8_t((q[3] & 0xF0) | cc);
            Append(Renumber(q, role.delta, pid, true));
            return;
        }
        if (!(is & PidRole::Started) && HasPayload(p) && pid != kNullPid) {
            if (!StartsUnit(p))
                return;  // the rest of a unit begun before the clip
            // Sound multiplexed beside the key picture but shown before it stays out,
            // so the clip starts with its picture.
            const int64_t key = role.keyPts;
            if ((is & PidRole::Pes) && !role.leads && !role.edged && key != AV_NOPTS_VALUE) {
                const int64_t pts = UnitPts(p);
                if (pts != AV_NOPTS_VALUE && ((pts - key) % kWrap + kWrap + kWrap / 2) % kWrap - kWrap / 2 < -kStartSlack)
                    return;
            }
            is |= PidRole::Started;
        }
        if (pid == m_leadPid) {
            m_leadCopied.units += StartsUnit(p) ? 1 : 0;
            m_leadCopied.bytes += kPacket - PayloadOffset(p);
        }
        const bool restart = m_seam && !(is & PidRole::Clocked) && HasClock(p);
        const int64_t by = role.moveBy;
        const bool moved = by != 0 && (HasClock(p) || (StartsUnit(p) && (is & PidRole::Pes)));
        if (!restart && !moved && !m_stampShift && Counter(p, role.delta, pid, false) == (p[3] & 0x0F)) {
            Advance(p, role.delta, pid);
            Keep(p);
            return;
        }
        uint8_t* q = Scratch(p, p - m_lead);
        if (moved)
            Rebase(q, by, (is & PidRole::Pes) != 0);
        if (restart) {
            q[5] |= 0x80;  // the clock restarts here
            is |= PidRole::Clocked;
        }
        Append(Renumber(q, role.delta, pid, false));
    }

    // Bytes of the output in order: a run of the window, or packets changed here.
    struct Piece {
        const uint8_t* mem = nullptr;
        size_t size = 0;
    };

    // The counter a packet gets: tables are numbered afresh, other PIDs keep their steps (and
    // repeats) shifted to follow on from the output's last packet of the PID.
    int Counter(const uint8_t* q, int8_t& d, int pid, bool table)
    {
        const int cc = q[3] & 0x0F;
        const int next = m_next[size_t(pid)];
        if (HasPayload(q)) {
            if (d < 0 || table)
                d = int8_t(next < 0 ? 0 : (next - cc + 16) & 0x0F);
            return (cc + d) & 0x0F;
        }
        return next >= 0 ? (next + 15) & 0x0F : cc;  // no payload: the counter stays
    }

    const uint8_t* Renumber(uint8_t* q, int8_t& delta, int pid, bool table)
    {
        const int out = Counter(q, delta, pid, table);
        q[3] = uint8_t((q[3] & 0xF0) | out);
        if (HasPayload(q))
            m_next[size_t(pid)] = int8_t((out + 1) & 0x0F);
        return q;
    }
    // A packet that keeps its counter as it is: only the PID's count moves on.
    void Advance(const uint8_t* p, int8_t& delta, int pid)
    {
        if (HasPayload(p))
            m_next[size_t(pid)] = int8_t((Counter(p, delta, pid, false) + 1) & 0x0F);
    }

    // Reads the next window of the source. Read rather than mapped: the copy into a buffer
    // that stays in the processor's cache streams, where the headers of mapped pages are each
    // a wait on memory (and a mapped page a fault).
    bool ReadWindow(int64_t pos, int64_t size, QString* why)
    {
        if (!m_window)
            m_window.reset(new uint8_t[size_t(kWindowBytes)]);
        for (int64_t done = 0; done < size;) {
            const ssize_t got = ::pread(m_in->handle(), m_window.get() + done, size_t(size - done), pos + done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                *why = QStringLiteral("%1 cannot be read at byte %2: %3")
                           .arg(m_in->fileName()).arg(pos + done).arg(QString::fromLocal8Bit(std::strerror(got < 0 ? errno : EIO)));
                return false;
            }
            done += got;
        }
        return true;
    }

    // A copy of packet p to change, with the time code at stamp in front where packets carry one;
    // returns the copy's packet.
    uint8_t* Scratch(const uint8_t* p, const uint8_t* stamp)
    {
        uint8_t* q = m_scratch.get() + m_used;
        m_used += size_t(m_stride);
        Stamp(q, stamp);
        std::memcpy(q + m_lead, p, kPacket);
        return q + m_lead;
    }

    // The time code in front of a record, moved with the clocks; none where packets carry none.
    void Stamp(uint8_t* q, const uint8_t* stamp) const
    {
        if (m_lead <= 0)
            return;
        uint32_t code = (uint32_t(stamp[0]) << 24) | (uint32_t(stamp[1]) << 16) | (uint32_t(stamp[2]) << 8) | stamp[3];
        code = (code & 0xC0000000u) | uint32_t((int64_t(code & 0x3FFFFFFFu) + m_stampShift) % kStampWrap);
        for (int i = 0; i < 4; ++i)
            q[i] = uint8_t(code >> (24 - 8 * i));
    }

    // Writes rebuilt sound frames as a PES packet of their own, in packets of the PID that
    // carry on its continuity counter, on the clip's clock.
    // Where nothing of the PID came before, the counters lead into the first packet copied
    // (nextCc), which then stays as it is.
    void Emit(const SoundChunk& chunk, int pid, PidRole& role, const uint8_t* stamp, int nextCc)
    {
        if (chunk.bytes.empty())
            return;
        const bool timed = chunk.pts != kNoTs;
        std::array<uint8_t, 14> header {0, 0, 1, chunk.streamId, 0, 0, chunk.flags, uint8_t(timed ? 0x80 : 0), uint8_t(timed ? 5 : 0)};
        const size_t headerSize = timed ? 14 : 9;
        const size_t length = headerSize - 6 + chunk.bytes.size();
        if (length <= 0xFFFF) {  // else unbounded, as a stream may state
            header[4] = uint8_t(length >> 8);
            header[5] = uint8_t(length);
        }
        if (timed) {
            const int64_t v = ((chunk.pts + role.moveBy) % kWrap + kWrap) % kWrap;
            header[9] = uint8_t(0x21 | ((v >> 29) & 0x0E));
            header[10] = uint8_t(v >> 22);
            header[11] = uint8_t(((v >> 14) & 0xFE) | 1);
            header[12] = uint8_t(v >> 7);
            header[13] = uint8_t(((v << 1) & 0xFE) | 1);
        }
        const size_t total = headerSize + chunk.bytes.size();
        if (m_next[size_t(pid)] < 0 && nextCc >= 0)
            m_next[size_t(pid)] = int8_t((nextCc - int((total + kPacket - 5) / (kPacket - 4))) & 0x0F);
        auto byteAt = [&](size_t i) { return i < headerSize ? header[i] : chunk.bytes[i - headerSize]; };
        for (size_t done = 0; done < total;) {
            uint8_t* record = m_edge.data() + m_edgeUsed;
            m_edgeUsed += size_t(m_stride);
            Stamp(record, stamp);
            uint8_t* q = record + m_lead;
            const size_t room = kPacket - 4, n = std::min(room, total - done);
            q[0] = 0x47;
            q[1] = uint8_t((done == 0 ? 0x40 : 0) | ((pid >> 8) & 0x1F));
            q[2] = uint8_t(pid);
            q[3] = 0x10;
            size_t at = 4;
            if (n < room) {  // the last packet: stuffing in an adaptation field fills it up
                q[3] |= 0x20;
                q[4] = uint8_t(room - n - 1);
                at = 5;
                if (room - n > 1) {
                    q[5] = 0;
                    std::memset(q + 6, 0xFF, room - n - 2);
                    at = 4 + room - n;
                }
            }
            for (size_t i = 0; i < n; ++i)
                q[at + i] = byteAt(done + i);
            done += n;
            // Numbered on from the PID's last packet; its next source packet follows on.
            role.delta = -1;
            Append(Renumber(q, role.delta, pid, false));
        }
        role.delta = -1;
    }

    // A packet of the window kept as it is (p points at its sync byte), or one changed here.
    void Keep(const uint8_t* p) { Add(p - m_lead); }
    void Append(const uint8_t* q) { Add(q - m_lead); }
    void Add(const uint8_t* record)
    {
        const size_t size = size_t(m_stride);
        if (!m_pieces.empty() && m_pieces.back().mem + m_pieces.back().size == record)
            m_pieces.back().size += size;
        else
            m_pieces.push_back(Piece {record, size});
    }

    HRESULT Stopped(QString* why)
    {
        *why = QStringLiteral("Stopped");
        return E_ABORT;
    }

    HRESULT WriteFailed(int err, QString* why)
    {
        *why = QStringLiteral("The output %1 cannot be written: %2").arg(m_out.fileName(), QString::fromLocal8Bit(std::strerror(err)));
        m_diskFull = err == ENOSPC || err == EDQUOT || err == EFBIG;
        return E_FAIL;
    }

    // Writes what the window's pieces hold, in gathered writes.
    HRESULT Flush(QString* why)
    {
        for (size_t i = 0; i < m_pieces.size();) {
            m_iov.clear();
            for (; i < m_pieces.size() && m_iov.size() < IOV_MAX; ++i)
                m_iov.push_back(iovec {const_cast<uint8_t*>(m_pieces[i].mem), m_pieces[i].size});
            if (const HRESULT hr = WriteGathered(why); FAILED(hr))
                return hr;
        }
        m_pieces.clear();
        m_used = 0;
        return S_OK;
    }

    HRESULT WriteGathered(QString* why)
    {
        iovec* v = m_iov.data();
        int count = int(m_iov.size());
        while (count > 0) {
            const ssize_t done = ::writev(m_out.handle(), v, count);
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                return WriteFailed(errno, why);
            }
            // A short write: on from where it stopped.
            size_t rest = size_t(done);
            while (count > 0 && rest >= v->iov_len) {
                rest -= v->iov_len;
                ++v;
                --count;
            }
            if (count > 0) {
                v->iov_base = static_cast<uint8_t*>(v->iov_base) + rest;
                v->iov_len -= rest;
            }
        }
        return S_OK;
    }

    QFile& m_out;
    const std::atomic<bool>& m_cancel;
    QFile* m_in = nullptr;          // the source being copied, during Copy
    int m_leadPid = -1;             // the video the clip is cut on, during Copy
    TsLeadCopied m_leadCopied;
    int m_stride = kPacket;         // the bytes of a packet with what stands in front of it
    int m_lead = 0;                 // the bytes in front of each packet: a time code, or none
    bool m_seam = false;            // the clip follows another: its clocks restart
    int64_t m_stampShift = 0;       // added to each time code in front of the packets
    std::array<int8_t, kPids> m_next;  // the next continuity counter of each PID in the output, -1 none yet
    // Left unfilled: a page is touched only when it is read into or a changed packet is put there.
    std::unique_ptr<uint8_t[]> m_window;   // the source's bytes being looked at
    std::unique_ptr<uint8_t[]> m_scratch;  // changed packets of the current window
    size_t m_scratchSize = 0;
    size_t m_used = 0;
    std::vector<Piece> m_pieces;    // what the window writes, in order
    std::vector<uint8_t> m_edge;    // sound rebuilt at a clip's ends
    size_t m_edgeUsed = 0;
    std::vector<iovec> m_iov;
    bool m_diskFull = false;
};

using Sources = std::map<QString, std::unique_ptr<TsSource>>;

WriteResult Failure(HRESULT hr, const QString& message)
{
    WriteResult r;
    r.hr = hr;
    r.message = message;
    return r;
}

// Opens a source through the demultiplexer for its program tables; null when it is no transport
// stream or its streams cannot be told.
std::unique_ptr<TsSource> OpenSource(const QString& path, const std::atomic<bool>& cancel)
{
    auto src = std::make_unique<TsSource>();
    src->path = path;
    // A file that begins with nothing but packets is a transport stream: the demultiplexer is
    // named rather than found by trying every format on the file's first bytes.
    std::array<uint8_t, 48 * 192> head {};
    const AVInputFormat* format = nullptr;
    if (QFile file(path); file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const qint64 got = file.read(reinterpret_cast<char*>(head.data()), qint64(head.size()));
        src->framed = got > 0 && TsGeometryOf(head.data(), size_t(got), src->geometry);
        bool whole = src->framed && got >= 8 * src->geometry.stride;
        for (qint64 at = src->geometry.lead; whole && at < got; at += src->geometry.stride)
            whole = head[size_t(at)] == 0x47;
        if (whole)
            format = av_find_input_format("mpegts");
    }
    ff::Error err;
    // The program tables name the streams and their codecs; the cut reads the rest from
    // the packets near its ends, so the streams are not probed.
    src->ic = ff::OpenInput(path, &cancel, &err, nullptr, false, format);
    if (!src->ic || std::strcmp(src->ic->iformat->name, "mpegts") != 0)
        return nullptr;
    // The header names the streams of the first program map it meets; packets are read on
    // until every program's map has named its streams.
    AVFormatContext* ic = src->ic.get();
    auto unmapped = [ic] {
        return std::any_of(ic->programs, ic->programs + ic->nb_programs, [](const AVProgram* p) { return p->nb_stream_indexes == 0; });
    };
    for (ff::PacketPtr pkt = ff::MakePacket(); unmapped() && avio_tell(ic->pb) < kPsiScan && !cancel.load();) {
        if (av_read_frame(ic, pkt.get()) < 0)
            break;
        av_packet_unref(pkt.get());
    }
    const bool unnamed = std::any_of(ic->streams, ic->streams + ic->nb_streams,
                                     [](const AVStream* st) { return st->codecpar->codec_id == AV_CODEC_ID_NONE; });
    if (unnamed) {
        // A stream the tables do not name is told by its data, as the other paths tell it, so
        // that a stream choice counts the same streams. A second of them will do, on one thread.
        av_opt_set_int(ic, "analyzeduration", AV_TIME_BASE, 0);
        std::vector<AVDictionary*> probe(ic->nb_streams, nullptr);
        for (AVDictionary*& o : probe)
            av_dict_set(&o, "threads", "1", 0);
        const int probed = avformat_find_stream_info(ic, probe.data());
        for (AVDictionary*& o : probe)
            av_dict_free(&o);
        if (probed < 0)
            return nullptr;
    }
    return src;
}

// Whether a source (after the reference one, the first opened) can be copied into the same
// output; the refusal says why not.
bool Admit(TsSource& src, const TsSource& first, const OutputJob& job, const std::atomic<bool>& cancel, Refusal& refusal)
{
    const bool keepAll = (job.OutputFlags() & EEF_KeepMpegTSInfo) != 0;
    if (!Inspect(src, job, keepAll, cancel, refusal))
        return false;
    if (&src != &first && (src.layout != first.layout || src.dropped != first.dropped)) {
        refusal.why = QStringLiteral("the joined sources carry their streams on different PIDs");
        return false;
    }
    // Files named as Blu-ray and camcorder streams carry a time code in front of each packet.
    const QString suffix = QFileInfo(job.path).suffix().toLower();
    const bool stamped = suffix == QLatin1String("m2ts") || suffix == QLatin1String("mts");
    if ((src.geometry.lead > 0) != stamped) {
        refusal.why = stamped ? QStringLiteral("%1 has no time codes for the packets of the output").arg(src.path)
                              : QStringLiteral("the packets of %1 carry time codes the output has no room for").arg(src.path);
        return false;
    }
    return true;
}

// Whether the job's sources and output let packets be copied; the refusal says why not.
bool CanCopyPackets(const OutputJob& job, Sources& sources, TsSource& first, const std::atomic<bool>& cancel, Refusal& refusal)
{
    if (job.accuracy == 1) {
        refusal.why = QStringLiteral("frame-accurate cuts go through the demultiplexer");
        return false;
    }
    std::vector<AVCodecID> codecs;
    for (int in : SelectStreams(first.ic.get(), job.streams))
        codecs.push_back(first.ic->streams[in]->codecpar->codec_id);
    QString why;
    const AVOutputFormat* muxer = ChooseMuxer(job.outType, first.ic->iformat, codecs, job.path, &why);
    if (!muxer || std::strcmp(muxer->name, "mpegts") != 0) {
        refusal.why = QStringLiteral("the output is no transport stream");
        return false;
    }
    if (!Admit(first, first, job, cancel, refusal))
        return false;
    for (auto& [path, src] : sources)
        if (src.get() != &first && !Admit(*src, first, job, cancel, refusal))
            return false;
    return true;
}

// The bytes of one clip, over every program cut on its own pictures.
WriteResult FindClipSpan(const ClipJob& clip, TsSource& src, const std::atomic<bool>& cancel, Span& span)
{
    for (TsSource::ProgramLead& lead : src.programLeads) {
        Span own;
        Refusal refusal;
        if (!FindSpan(src, clip, lead, cancel, own, refusal))
            return cancel.load() ? Failure(E_ABORT, QStringLiteral("Stopped")) : NotHere(refusal.why);
        if (span.programs.empty()) {
            span = own;
        } else {
            span.from = std::min(span.from, own.from);
            span.to = std::max(span.to, own.to);
        }
        span.programs.push_back({own.from, own.to, own.firstTs, own.firstPts, own.endTs, own.decodeEnd, own.leadPid});
    }
    FindEdges(src, span);
    FindSoundEdges(src, clip, span);
    return WriteResult();
}

bool IsLate(const TsLateSources* late, size_t clip)
{
    return late && clip < late->late.size() && late->late[clip];
}

// Writes the clips' packets into the output; removes it on failure. A late clip's source is
// opened, checked and measured once its file is complete.
WriteResult WriteSpans(const OutputJob& job, Sources& sources, const TsSource& first, std::vector<Span>& spans,
                       const std::atomic<bool>& cancel, const ProgressFn& progress, std::vector<TsLeadCopied>* copied,
                       const TsLateSources* late)
{
    int64_t total = 0;
    for (const Span& span : spans)
        total += span.to - span.from;
    QFile out(job.path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return Failure(out.error() == QFileDevice::PermissionsError ? E_ACCESSDENIED : E_FAIL,
                       QStringLiteral("The output %1 cannot be written: %2").arg(job.path, out.errorString()));
    auto failed = [&](WriteResult r) {
        out.close();
        QFile::remove(job.path);
        return r;
    };
    CPacketCopier copier(out, cancel);
    int64_t done = 0;
    // Per program: the first clip keeps the source's clocks; each further one shows its key
    // picture where the last one's pictures end (not decodes it there: that leaves a hole of
    // the reorder delay at the seam), but decodes nothing before the last one's pictures.
    const size_t programs = first.programLeads.size();
    std::vector<int64_t> offsets(programs, 0), outEnds(programs, 0), outDecodeEnds(programs, 0);
    WriteResult r;
    for (size_t c = 0; c < job.clips.size(); ++c) {
        if (IsLate(late, c)) {
            if (WriteResult ready = late->wait(c); FAILED(ready.hr) || ready.hr == E_NOTIMPL)
                return failed(ready);
            std::unique_ptr<TsSource>& src = sources[job.clips[c].source];
            Refusal refusal;
            if (!src && !(src = OpenSource(job.clips[c].source, cancel)))
                return failed(NotHere(QStringLiteral("%1 cannot be read").arg(job.clips[c].source)));
            if (!src->reader && !Admit(*src, first, job, cancel, refusal))
                return failed(cancel.load() ? Failure(E_ABORT, QStringLiteral("Stopped")) : NotHere(refusal.why));
            if (WriteResult found = FindClipSpan(job.clips[c], *src, cancel, spans[c]); found.hr != S_OK)
                return failed(found);
        }
        const TsSource& src = *sources.at(job.clips[c].source);
        const Span& span = spans[c];
        for (size_t i = 0; i < offsets.size() && i < span.programs.size(); ++i) {
            const Span::Program& program = span.programs[i];
            if (c > 0) {
                const int64_t shown = program.firstPts != AV_NOPTS_VALUE ? program.firstPts : program.firstTs;
                offsets[i] = std::max(outEnds[i] - shown, outDecodeEnds[i] - program.firstTs);
            }
            outEnds[i] = program.endTs + offsets[i];
            outDecodeEnds[i] = program.decodeEnd + offsets[i];
        }
        auto tell = [&](double f) {
            if (progress)
                progress(double(done) / double(std::max<int64_t>(1, total)) + f * double(span.to - span.from) / double(std::max<int64_t>(1, total)),
                         f, src.path, int(c));
        };
        r.hr = copier.Copy(src, span, offsets, c > 0, tell, &r.message);
        if (FAILED(r.hr)) {
            if (r.hr == VFW_E_INVALID_FILE_FORMAT)
                return failed(NotHere(r.message));
            if (r.hr == E_FAIL && copier.DiskFull())
                r.hr = E_DISK_FULL;
            return failed(r);
        }
        done += span.to - span.from;
        if (copied)
            copied->push_back(copier.LeadCopied());
    }
    out.close();
    if (out.error() != QFileDevice::NoError) {
        QFile::remove(job.path);
        return Failure(E_FAIL, QStringLiteral("The output %1 cannot be written: %2").arg(job.path, out.errorString()));
    }
    if (progress)
        progress(1.0, 1.0, job.clips.back().source, int(job.clips.size()) - 1);
    return r;
}

} // namespace

WriteResult CutTsPackets(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress,
                         std::vector<TsLeadCopied>* copied, const TsLateSources* late)
{
    if (job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty())
        return NotHere(QString());
    for (const ClipJob& clip : job.clips)
        if (clip.stop <= clip.start || clip.start < 0 || IsSameFile(clip.source, job.path))
            return NotHere(QString());  // the stream-copy writer names the fault
    // Packets are copied from files that can be read again; a pipe is read once, by the demultiplexer.
    Sources sources;
    TsSource* first = nullptr;
    for (size_t c = 0; c < job.clips.size(); ++c) {
        const ClipJob& clip = job.clips[c];
        if (IsLate(late, c) || sources.count(clip.source))
            continue;
        if (!QFileInfo(clip.source).isFile())
            return NotHere(QString());
        std::unique_ptr<TsSource> src = OpenSource(clip.source, cancel);
        if (!src)
            return NotHere(QString());
        first = first ? first : src.get();
        sources.emplace(clip.source, std::move(src));
    }
    if (!first)
        return NotHere(QString());
    Refusal refusal;
    if (!CanCopyPackets(job, sources, *first, cancel, refusal))
        return NotHere(refusal.why);
    std::vector<Span> spans(job.clips.size());
    for (size_t c = 0; c < job.clips.size(); ++c)
        if (!IsLate(late, c))
            if (WriteResult r = FindClipSpan(job.clips[c], *sources.at(job.clips[c].source), cancel, spans[c]); r.hr != S_OK)
                return r;
    return WriteSpans(job, sources, *first, spans, cancel, progress, copied, late);
}

} // namespace editengine
