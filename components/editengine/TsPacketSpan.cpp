#include "TsPacketSource.h"

#include <algorithm>

namespace editengine::tspackets {

namespace {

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
    run.times = TimeFramesOfUnits(run.frames, run.units, kNoTs);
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

} // namespace

WriteResult FindClipSpan(const ClipJob& clip, TsSource& src, const std::atomic<bool>& cancel, Span& span)
{
    for (TsSource::ProgramLead& lead : src.programLeads) {
        Span own;
        Refusal refusal;
        if (!FindSpan(src, clip, lead, cancel, own, refusal))
            return cancel.load() ? FailedWith(E_ABORT, QStringLiteral("Stopped")) : Declined(refusal.why);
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

} // namespace editengine::tspackets
