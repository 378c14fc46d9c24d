#include "PsPackCutter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "AudioFrames.h"
#include "ContainerTable.h"
#include "EditEngineIds.h"
#include "TsUnitReader.h"
#include "platform/ffmpeg/MediaIO.h"

#include <unistd.h>

namespace editengine {

namespace {

constexpr int64_t kTolerance = 10000;        // 1 ms, 100-ns units
constexpr int64_t kWindowBytes = 256 << 10;  // read and written at a time where packs change
constexpr int64_t kCopyStep = 16 << 20;      // the kernel copies this much between looks at the stop flag
constexpr int64_t kLookBack = 64 << 10;      // a pack's start is looked for this far before its packet
constexpr int64_t kEndLead = 10000000;       // the end is looked for from a key picture this long before it
constexpr int64_t kMaxUnitBytes = 64 << 20;  // a picture is looked for this far
constexpr int64_t kPesWrap = int64_t(1) << 33;

WriteResult NotHere(const QString& why)
{
    WriteResult r;
    r.hr = E_NOTIMPL;
    r.message = why;
    return r;
}

WriteResult Failure(HRESULT hr, const QString& message)
{
    WriteResult r;
    r.hr = hr;
    r.message = message;
    return r;
}

bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Streams whose packets carry no header extension (no times).
bool PlainPes(uint8_t id)
{
    return id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xFF || id == 0xF2 || id == 0xF8;
}

// The size of the item (pack header, system header, PES packet, end code) at p with n bytes at
// hand; 0 when more bytes are needed to tell, -1 when p holds no item.
int64_t ItemSize(const uint8_t* p, int64_t n)
{
    if (n < 4)
        return 0;
    if (!IsStartCode(p))
        return -1;
    const uint8_t id = p[3];
    if (id == 0xB9)
        return 4;
    if (id == 0xBA) {
        if (n < 5)
            return 0;
        if ((p[4] & 0xC0) == 0x40)
            return n < 14 ? 0 : 14 + (p[13] & 7);
        return (p[4] & 0xF0) == 0x20 ? 12 : -1;
    }
    if (id < 0xBB)
        return -1;
    return n < 6 ? 0 : 6 + ((p[4] << 8) | p[5]);
}

// Where in a PES packet of size bytes its payload begins.
int PayloadAt(const uint8_t* p, int size)
{
    if (PlainPes(p[3]))
        return 6;
    if (size >= 9 && (p[6] & 0xC0) == 0x80)
        return std::min(size, 9 + p[8]);
    int i = 6;  // MPEG-1: stuffing, buffer size, times
    while (i < size && p[i] == 0xFF && i < 6 + 16)
        ++i;
    if (i < size && (p[i] & 0xC0) == 0x40)
        i += 2;
    if (i < size && (p[i] & 0xF0) == 0x20)
        i += 5;
    else if (i < size && (p[i] & 0xF0) == 0x30)
        i += 10;
    else
        ++i;
    return std::min(i, size);
}

// The places of the times of a PES packet: up to two offsets of 5-byte times; and, for MPEG-1
// headers, where they begin. Returns how many.
int TimesOf(const uint8_t* p, int size, int at[2], bool* mpeg1)
{
    *mpeg1 = false;
    if (PlainPes(p[3]) || size < 9)
        return 0;
    if ((p[6] & 0xC0) == 0x80) {
        const int flags = p[7] >> 6;
        int n = 0;
        if ((flags & 2) && size >= 14)
            at[n++] = 9;
        if (flags == 3 && size >= 19)
            at[n++] = 14;
        return n;
    }
    *mpeg1 = true;
    int i = 6;
    while (i < size && p[i] == 0xFF && i < 6 + 16)
        ++i;
    if (i < size && (p[i] & 0xC0) == 0x40)
        i += 2;
    if (i + 5 <= size && (p[i] & 0xF0) == 0x20) {
        at[0] = i;
        return 1;
    }
    if (i + 10 <= size && (p[i] & 0xF0) == 0x30) {
        at[0] = i;
        at[1] = i + 5;
        return 2;
    }
    return 0;
}

// Moves the clock of a pack header by offset (90 kHz).
void ShiftPackClock(uint8_t* p, int64_t offset)
{
    if ((p[4] & 0xF0) == 0x20) {
        AddPesTime(p + 4, offset);
        return;
    }
    int64_t base = (int64_t((p[4] >> 3) & 7) << 30) | (int64_t(p[4] & 3) << 28) | (int64_t(p[5]) << 20) | (int64_t(p[6] >> 3) << 15)
                   | (int64_t(p[6] & 3) << 13) | (int64_t(p[7]) << 5) | (p[8] >> 3);
    base = ((base + offset) % kPesWrap + kPesWrap) % kPesWrap;
    p[4] = uint8_t((p[4] & 0xC4) | ((base >> 27) & 0x38) | ((base >> 28) & 3));
    p[5] = uint8_t(base >> 20);
    p[6] = uint8_t((p[6] & 0x04) | ((base >> 12) & 0xF8) | ((base >> 13) & 3));
    p[7] = uint8_t(base >> 5);
    p[8] = uint8_t((p[8] & 0x07) | ((base << 3) & 0xF8));
}

// Moves the clock of an item (pack header) or the times of a PES packet by offset.
void ShiftItem(uint8_t* p, int size, int64_t offset)
{
    if (offset == 0)
        return;
    if (p[3] == 0xBA) {
        ShiftPackClock(p, offset);
        return;
    }
    if (p[3] <= 0xBB)
        return;
    int at[2];
    bool mpeg1 = false;
    const int n = TimesOf(p, size, at, &mpeg1);
    for (int k = 0; k < n; ++k)
        AddPesTime(p + at[k], offset);
}

// Finds where the pictures of a video stream begin in its payload bytes, fed in file order. A
// picture begins with the first of its headers (sequence, group, picture; or the access unit
// delimiter, parameter sets and messages before an H.264 picture's first slice).
class CPictureStarts {
public:
    explicit CPictureStarts(AVCodecID codec) : m_h264(codec == AV_CODEC_ID_H264) {}

    // Feeds payload bytes that lie at file offset pos; true once count starts were found.
    bool Feed(const uint8_t* data, size_t size, int64_t pos, size_t count)
    {
        for (size_t i = 0; i < size && m_starts.size() < count; ++i) {
            const uint8_t b = data[i];
            if (m_want == WantCode) {
                Code(b);
            } else if (m_want == WantSlice) {
                m_want = None;
                Vcl((b & 0x80) != 0);  // the first macroblock's number is 0
            }
            if (m_want == None && m_zeros >= 2 && b == 1) {
                m_want = WantCode;
                m_codeAt = m_lastZeros[0];
            }
            m_lastZeros[0] = m_lastZeros[1];
            m_lastZeros[1] = pos + int64_t(i);
            m_zeros = b == 0 ? m_zeros + 1 : 0;
        }
        return m_starts.size() >= count;
    }
    const std::vector<int64_t>& Starts() const { return m_starts; }

private:
    void Code(uint8_t code)
    {
        m_want = None;
        if (!m_h264) {
            if (code == 0xB3 || code == 0xB8 || code == 0x00)
                Header();
            else if (code >= 0x01 && code <= 0xAF)
                m_inPicture = true, m_pending = false;
            return;
        }
        const int type = code & 0x1F;
        if (type == 1 || type == 5)
            m_want = WantSlice;
        else if (type == 6 || type == 7 || type == 8 || type == 9)
            Header();
    }
    void Header()
    {
        if (m_inPicture && !m_pending)
            m_starts.push_back(m_codeAt);
        m_pending = true;
        m_inPicture = false;
    }
    void Vcl(bool first)
    {
        if (first && m_inPicture && !m_pending)
            m_starts.push_back(m_codeAt);
        m_inPicture = true;
        m_pending = false;
    }

    enum Want { None, WantCode, WantSlice };
    bool m_h264;
    Want m_want = None;
    int m_zeros = 0;
    int64_t m_lastZeros[2] = {-1, -1};  // the places of the last two bytes
    int64_t m_codeAt = -1;
    // The bytes read may begin inside a picture: what follows its slices begins the next one.
    bool m_inPicture = true;
    bool m_pending = false;  // a picture's headers have begun, its slices not yet
    std::vector<int64_t> m_starts;
};

// One source as the pack copy sees it.
struct PsSource {
    ff::Source media;
    int video = -1;
    uint8_t videoId = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int64_t size = 0;
    QFile file;
    // Sound whose frames tell their own length, cut on whole frames at the seams: MPEG audio
    // in its own stream, AC-3 and DTS in private stream 1 under a substream number.
    struct Sound {
        uint8_t id = 0;
        int sub = -1;  // the substream number in private stream 1
        AVCodecID codec = AV_CODEC_ID_NONE;
    };
    std::vector<Sound> sounds;
};

// One sound's seams: the frames before the clip and after it taken out of the packets copied,
// and the whole frames of the clip that lie beyond those put into packets of their own.
struct PsSoundEdge {
    size_t sound = 0;
    int64_t keepFrom = 0;          // its packets before this byte go out
    int64_t keepTo = INT64_MAX;    // and from this byte on
    std::vector<uint8_t> head, tail;  // frames of the clip in packets of their own
    int64_t headPts = AV_NOPTS_VALUE, tailPts = AV_NOPTS_VALUE;  // 90 kHz
    std::vector<size_t> headStarts, tailStarts;  // where frames begin in head and tail
};

// A picture as the demultiplexer reads it, in decode order; times in 90 kHz of the stream.
struct Picture {
    int64_t pts = AV_NOPTS_VALUE, dts = AV_NOPTS_VALUE, duration = 0;
    bool key = false;
    int64_t pos = -1;  // the PES packet it is the first picture to begin in, if it is
};

// Where a clip lies: the packs [from, endPack) whole but the video before begin in the first
// and after end in the last (endPack's own) one.
struct PsSpan {
    int64_t from = 0;        // the first pack copied (a navigation pack before the key's, if any)
    int64_t keyPack = 0;     // the pack the key picture begins in
    int64_t begin = 0;       // the key picture's first byte
    int64_t endPack = -1;    // the pack the first picture after the clip begins in; -1 to the file's end
    int64_t end = -1;        // that picture's first byte
    bool endOwnsTimes = false;  // the PES packet it begins in carries its times, not those of a kept one
    int64_t firstDts = 0;    // 90 kHz
    int64_t keyPts = 0;      // the key picture's display time, 90 kHz
    int64_t endTs = 0;       // end of the last picture shown, 90 kHz
    std::vector<PsSoundEdge> sounds;
};

// Reads bytes of a source at any place, a window at a time.
class CByteReader {
public:
    explicit CByteReader(QFile& file) : m_file(file) {}
    // At least n bytes at pos (fewer at the file's end); null when it cannot be read.
    const uint8_t* At(int64_t pos, int64_t n, int64_t* got)
    {
        if (pos < m_at || pos + n > m_at + m_have) {
            m_buffer.resize(size_t(std::max(n, kWindowBytes)));
            m_at = pos;
            m_have = 0;
            while (m_have < int64_t(m_buffer.size())) {
                const ssize_t r = ::pread(m_file.handle(), m_buffer.data() + m_have, m_buffer.size() - size_t(m_have), pos + m_have);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0)
                    return nullptr;
                if (r == 0)
                    break;
                m_have += r;
            }
        }
        *got = m_at + m_have - pos;
        return m_buffer.data() + (pos - m_at);
    }

private:
    QFile& m_file;
    std::vector<uint8_t> m_buffer;
    int64_t m_at = 0, m_have = 0;
};

struct Item {
    int64_t pos = 0;
    int64_t size = 0;
    uint8_t id = 0;
};

// The items of the pack at pos, up to the next pack or the end code.
bool PackItems(CByteReader& reader, int64_t pos, int64_t fileSize, std::vector<Item>& items)
{
    items.clear();
    for (int64_t at = pos; at < fileSize;) {
        int64_t got = 0;
        const uint8_t* p = reader.At(at, 14 + 7, &got);
        if (!p)
            return false;
        const int64_t size = ItemSize(p, got);
        if (size <= 0 || at + size > fileSize)
            return false;
        if ((p[3] == 0xBA && at != pos) || (at == pos && p[3] != 0xBA))
            return at != pos;
        items.push_back(Item {at, size, p[3]});
        at += size;
        if (p[3] == 0xB9)
            break;
    }
    return !items.empty();
}

// The start of the pack holding the item at pos, and its items.
bool PackOf(CByteReader& reader, int64_t pos, int64_t fileSize, int64_t* pack, std::vector<Item>& items)
{
    const int64_t from = std::max<int64_t>(0, pos - kLookBack);
    int64_t got = 0;
    const uint8_t* p = reader.At(from, pos - from + 4, &got);
    if (!p || got < pos - from + 4)
        return false;
    for (int64_t k = pos - from; k >= 0; --k) {
        if (!IsStartCode(p + k) || p[k + 3] != 0xBA)
            continue;
        if (!PackItems(reader, from + k, fileSize, items))
            return false;
        *pack = from + k;
        return std::any_of(items.begin(), items.end(), [pos](const Item& i) { return i.pos == pos; });
    }
    return false;
}

// The start of the last pack that begins at or before pos; -1 when none is found.
int64_t PackAtOrBefore(CByteReader& reader, int64_t pos, int64_t fileSize)
{
    const int64_t from = std::max<int64_t>(0, pos - kLookBack);
    int64_t got = 0;
    const uint8_t* p = reader.At(from, pos - from + 4, &got);
    std::vector<Item> items;
    for (int64_t k = std::min(got - 4, pos - from); p && k >= 0; --k)
        if (IsStartCode(p + k) && p[k + 3] == 0xBA && PackItems(reader, from + k, fileSize, items))
            return from + k;
    return -1;
}

// The first byte of the count-th picture (0 the first) that begins in the video payload from the
// PES packet at pos on; -1 when none is found.
int64_t PictureStart(const PsSource& src, CByteReader& reader, int64_t pos, size_t count)
{
    CPictureStarts starts(src.codec);
    for (int64_t at = pos; at < src.size && at - pos < kMaxUnitBytes;) {
        int64_t got = 0;
        const uint8_t* p = reader.At(at, 6, &got);
        if (!p)
            return -1;
        const int64_t size = ItemSize(p, got);
        if (size <= 0)
            return -1;
        if (p[3] == src.videoId) {
            p = reader.At(at, size, &got);
            if (!p || got < size)
                return -1;
            const int payload = PayloadAt(p, int(size));
            if (starts.Feed(p + payload, size_t(size - payload), at + payload, count + 1))
                return starts.Starts()[count];
        }
        at += size;
    }
    return -1;
}

int64_t To90k(int64_t refTime) { return av_rescale(refTime, 9, 1000); }

// Reads the video pictures from the reader's place on, while more() likes the last one.
bool ReadPictures(PsSource& src, std::vector<Picture>& pictures, const std::function<bool(const Picture&)>& more)
{
    const AVStream* st = src.media.Stream(src.video);
    const AVRational k90 {1, 90000};
    ff::PacketPtr pkt = ff::MakePacket();
    while (av_read_frame(src.media.ic.get(), pkt.get()) >= 0) {
        if (pkt->stream_index != src.video) {
            av_packet_unref(pkt.get());
            continue;
        }
        Picture p;
        p.pts = pkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pkt->pts, st->time_base, k90);
        p.dts = pkt->dts == AV_NOPTS_VALUE ? p.pts : av_rescale_q(pkt->dts, st->time_base, k90);
        p.duration = av_rescale_q(pkt->duration, st->time_base, k90);
        p.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        p.pos = pkt->pos;
        av_packet_unref(pkt.get());
        pictures.push_back(p);
        if (!more(p))
            return true;
    }
    return true;
}

// The media time of a picture (100-ns units from the source's start).
int64_t TimeOf(const PsSource& src, int64_t ts90)
{
    return av_rescale(ts90, 1000, 9) - src.media.origin;
}

// Finds the bytes of a clip; false with the reason where packs cannot be copied for it.
bool FindSpan(PsSource& src, const ClipJob& clip, PsSpan& span, QString* why)
{
    ff::Error err;
    int64_t keyTime = ff::kNoTime;
    if (!ff::SeekToKeyAtOrBefore(src.media, src.video, clip.start, &keyTime, &err)) {
        *why = err.ToString();
        return false;
    }
    std::vector<Picture> pictures;
    Picture key;
    // The latest key picture at or before the start.
    bool untimed = false;
    // Read from the file's start: its first key picture, also when the other streams begin earlier.
    const bool fromStart = keyTime == ff::kNoTime;
    ReadPictures(src, pictures, [&](const Picture& p) {
        if (p.dts == AV_NOPTS_VALUE || (p.key && p.pts == AV_NOPTS_VALUE)) {
            untimed = true;
            return false;
        }
        if (p.key && (TimeOf(src, p.pts) <= clip.start + kTolerance || (fromStart && key.pts == AV_NOPTS_VALUE)))
            key = p;
        return TimeOf(src, p.dts) <= clip.start + kTolerance || (fromStart && key.pts == AV_NOPTS_VALUE);
    });
    if (untimed) {
        *why = QStringLiteral("pictures of %1 before %2 s carry no times").arg(src.media.path).arg(clip.start / 1e7);
        return false;
    }
    if (key.pts == AV_NOPTS_VALUE) {
        *why = QStringLiteral("no key picture was found before %1 s in %2").arg(clip.start / 1e7).arg(src.media.path);
        return false;
    }
    if (key.pos < 0) {
        *why = QStringLiteral("the key picture at %1 s of %2 begins no packet").arg(TimeOf(src, key.pts) / 1e7).arg(src.media.path);
        return false;
    }
    CByteReader reader(src.file);
    std::vector<Item> items;
    span.firstDts = key.dts;
    span.keyPts = key.pts;
    span.begin = PictureStart(src, reader, key.pos, 0);
    if (span.begin < 0 || !PackOf(reader, key.pos, src.size, &span.keyPack, items)) {
        *why = QStringLiteral("the key picture at %1 s of %2 lies in no pack").arg(TimeOf(src, key.pts) / 1e7).arg(src.media.path);
        return false;
    }
    span.from = span.keyPack;
    // A navigation pack just before the key picture's leads its group of pictures: it goes along.
    if (span.keyPack > 0) {
        const int64_t back = std::max<int64_t>(0, span.keyPack - kLookBack);
        int64_t got = 0;
        const uint8_t* p = reader.At(back, span.keyPack - back, &got);
        std::vector<Item> navItems;
        for (int64_t k = std::min(got, span.keyPack - back) - 4; p && k >= 0; --k) {
            if (!IsStartCode(p + k) || p[k + 3] != 0xBA)
                continue;
            if (PackItems(reader, back + k, src.size, navItems) && navItems.back().pos + navItems.back().size == span.keyPack
                && std::any_of(navItems.begin(), navItems.end(), [](const Item& i) { return i.id == 0xBF; }))
                span.from = back + k;
            break;
        }
    }

    const int64_t keyT = TimeOf(src, key.pts);
    if (clip.stop == kEndOfSource) {
        const int64_t last = ff::LastTimestamp(src.media.path, src.media.cancel);
        span.endTs = last == ff::kNoTime ? key.pts : To90k(last);
        return true;
    }
    // Pictures are decoded ahead of their display: the clip ends at the first picture shown
    // after everything decoded before it, once those reach the stop.
    const int64_t lead = std::max(keyT, clip.stop - kEndLead);
    if (lead > keyT) {
        if (!ff::SeekToKeyAtOrBefore(src.media, src.video, lead, nullptr, &err)) {
            *why = err.ToString();
            return false;
        }
    } else if (!ff::SeekToKeyAtOrBefore(src.media, src.video, keyT, nullptr, &err)) {
        *why = err.ToString();
        return false;
    }
    pictures.clear();
    bool started = false;
    untimed = false;
    int64_t maxEnd = AV_NOPTS_VALUE;
    size_t endAt = SIZE_MAX;
    const int64_t frame = src.media.Stream(src.video)->avg_frame_rate.num > 0
                              ? av_rescale(90000, src.media.Stream(src.video)->avg_frame_rate.den, src.media.Stream(src.video)->avg_frame_rate.num)
                              : 3600;
    ReadPictures(src, pictures, [&](const Picture& p) {
        if (!started) {
            if (!p.key || p.pos < 0) {
                pictures.clear();  // from the first key picture that begins a packet on
                return true;
            }
            started = true;
        }
        if (p.pts == AV_NOPTS_VALUE) {
            // Where a picture's display time is not told, its order is not known either.
            untimed = true;
            return false;
        }
        const int64_t end = p.pts + (p.duration > 0 ? p.duration : frame);
        if (maxEnd == AV_NOPTS_VALUE) {
            maxEnd = end;
            return true;
        }
        if (TsDiff(p.pts, maxEnd) >= 0 && TimeOf(src, maxEnd) >= clip.stop - kTolerance && p.pos != key.pos) {
            endAt = pictures.size() - 1;
            return false;
        }
        if (TsDiff(end, maxEnd) > 0)
            maxEnd = end;
        return true;
    });
    if (untimed) {
        *why = QStringLiteral("pictures of %1 before %2 s carry no display times").arg(src.media.path).arg(clip.stop / 1e7);
        return false;
    }
    span.endTs = maxEnd == AV_NOPTS_VALUE ? key.pts + frame : maxEnd;
    if (endAt == SIZE_MAX)
        return true;  // the file ends first
    // The first picture left out begins in the packet of the last one before it that begins one.
    size_t anchor = endAt;
    while (anchor > 0 && pictures[anchor].pos < 0)
        --anchor;
    if (pictures[anchor].pos < 0) {
        *why = QStringLiteral("the pictures before %1 s of %2 begin no packet").arg(clip.stop / 1e7).arg(src.media.path);
        return false;
    }
    span.end = PictureStart(src, reader, pictures[anchor].pos, endAt - anchor);
    span.endOwnsTimes = anchor == endAt;
    int64_t endItem = pictures[anchor].pos;
    if (span.end >= 0 && anchor != endAt) {
        // The picture may begin in a later packet than the anchor's: the one holding its byte.
        for (int64_t at = endItem; at <= span.end;) {
            int64_t got = 0;
            const uint8_t* p = reader.At(at, 6, &got);
            const int64_t size = p ? ItemSize(p, got) : -1;
            if (size <= 0)
                break;
            if (p[3] == src.videoId && at + size > span.end) {
                endItem = at;
                break;
            }
            at += size;
        }
    }
    if (span.end < 0 || !PackOf(reader, endItem, src.size, &span.endPack, items)) {
        *why = QStringLiteral("the picture after %1 s of %2 lies in no pack").arg(clip.stop / 1e7).arg(src.media.path);
        return false;
    }
    if (span.endPack <= span.keyPack) {
        *why = QStringLiteral("the clip at %1 s of %2 lies within one pack").arg(clip.start / 1e7).arg(src.media.path);
        return false;
    }
    return true;
}

// Where a sound's bytes begin in a PES packet of its stream: past the substream header of
// private stream 1 (its number, the count of frames and where the first begins). -1 when the
// packet is not the sound's.
int SoundPayloadAt(const uint8_t* p, int size, const PsSource::Sound& sound)
{
    if (size < 9 || p[3] != sound.id)
        return -1;
    const int at = PayloadAt(p, size);
    if (sound.sub < 0)
        return at;
    return at + 4 <= size && p[at] == sound.sub ? at + 4 : -1;
}

// The packets of one sound back to back, taken apart into frames, each frame with its time.
struct SoundRun {
    struct Unit {
        int64_t pos = 0;
        int64_t pts = AV_NOPTS_VALUE;
        size_t at = 0;  // where its bytes begin in the run's
    };
    std::vector<Unit> units;
    std::vector<uint8_t> bytes;
    std::vector<AudioFrame> frames;
    std::vector<int64_t> times;

    size_t EndOf(size_t unit) const { return unit + 1 < units.size() ? units[unit + 1].at : bytes.size(); }
};

// Reads a sound's packets from the pack at from on, up to the one for which enough() says so,
// the byte limit or a damaged pack; then times its frames: a packet's time is that of the first
// frame that begins in it.
template <typename F>
void ReadSound(CByteReader& reader, const PsSource& src, const PsSource::Sound& sound, int64_t from, int64_t limit, F enough, SoundRun& run)
{
    std::vector<Item> items;
    for (int64_t pack = from; pack < limit && PackItems(reader, pack, src.size, items);) {
        for (const Item& item : items) {
            int64_t got = 0;
            const uint8_t* p = reader.At(item.pos, item.size, &got);
            if (!p || got < item.size)
                return;
            const int at = SoundPayloadAt(p, int(item.size), sound);
            if (at < 0 || at > item.size)
                continue;
            SoundRun::Unit u;
            u.pos = item.pos;
            int times[2];
            bool mpeg1 = false;
            if (TimesOf(p, int(item.size), times, &mpeg1) > 0)
                u.pts = PesTime(p + times[0]);
            if (!run.units.empty() && enough(run.units.back()))
                goto done;
            u.at = run.bytes.size();
            run.units.push_back(u);
            run.bytes.insert(run.bytes.end(), p + at, p + item.size);
        }
        pack = items.back().pos + items.back().size;
    }
done:
    run.frames = SplitAudioFrames(sound.codec, run.bytes.data(), run.bytes.size());
    size_t unit = 0;
    std::vector<bool> taken(run.units.size(), false);
    int64_t next = AV_NOPTS_VALUE;
    for (const AudioFrame& f : run.frames) {
        while (unit + 1 < run.units.size() && run.units[unit + 1].at <= f.offset)
            ++unit;
        int64_t t = next;
        if (!run.units.empty() && !taken[unit] && run.units[unit].pts != AV_NOPTS_VALUE) {
            t = run.units[unit].pts;
            taken[unit] = true;
        }
        run.times.push_back(t);
        next = t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : t + f.duration;
    }
}

// The seams of each sound of a clip: a frame belongs to the clip when its middle lies within
// the display span of its pictures, as the transport-stream cut decides. A sound whose frames
// cannot be found near a seam is copied in whole packets there.
void FindSoundEdges(PsSource& src, PsSpan& span)
{
    // Sound is stored up to about a second away from the pictures shown with it.
    constexpr int64_t kSoundReach = 8 << 20;
    constexpr int64_t kSoundMargin = 22500;  // 90 kHz
    CByteReader reader(src.file);
    const bool ends = span.endPack >= 0;
    const int64_t stop = ends ? span.endPack : src.size;
    for (size_t k = 0; k < src.sounds.size(); ++k) {
        const PsSource::Sound& sound = src.sounds[k];
        auto kept = [&](const SoundRun& run, size_t i) {
            if (run.times[i] == AV_NOPTS_VALUE)
                return false;
            const int64_t middle = run.times[i] + run.frames[i].duration / 2;
            return TsDiff(middle, span.keyPts) >= 0 && (!ends || TsDiff(middle, span.endTs) < 0);
        };
        PsSoundEdge edge;
        edge.sound = k;
        SoundRun head;
        ReadSound(reader, src, sound, span.from, std::min(src.size, span.keyPack + kSoundReach), [&](const SoundRun::Unit& u) {
            // A little past the key picture, so that a packet beginning after the first frame kept is read.
            return u.pos >= stop || (u.pts != AV_NOPTS_VALUE && TsDiff(u.pts, span.keyPts) > kSoundMargin);
        }, head);
        size_t first = 0;
        while (first < head.frames.size() && !kept(head, first))
            ++first;
        if (first == head.frames.size())
            continue;
        const size_t headFrom = head.frames[first].offset;
        size_t copied = 0;
        while (copied < head.units.size() && head.units[copied].at < headFrom)
            ++copied;
        if (copied == head.units.size() || head.units[copied].pos >= stop)
            continue;  // a clip shorter than the sound's reach: its packets go as they are
        edge.head.assign(head.bytes.begin() + std::ptrdiff_t(headFrom), head.bytes.begin() + std::ptrdiff_t(head.units[copied].at));
        edge.headPts = head.times[first];
        for (size_t i = first; i < head.frames.size() && head.frames[i].offset < head.units[copied].at; ++i)
            edge.headStarts.push_back(head.frames[i].offset - headFrom);
        edge.keepFrom = head.units[copied].pos;
        if (ends) {
            SoundRun tail;
            const int64_t tailPack = PackAtOrBefore(reader, std::max(edge.keepFrom, span.endPack - kSoundReach), src.size);
            if (tailPack < 0)
                continue;
            ReadSound(reader, src, sound, tailPack, std::min(src.size, span.endPack + kSoundReach), [&](const SoundRun::Unit& u) {
                return u.pos >= span.endPack && u.pts != AV_NOPTS_VALUE && TsDiff(u.pts, span.endTs) > 0;
            }, tail);
            size_t lastEnd = 0;
            for (size_t i = 0; i < tail.frames.size(); ++i)
                if (kept(tail, i))
                    lastEnd = tail.frames[i].offset + tail.frames[i].size;
            for (size_t u = 0; u < tail.units.size(); ++u) {
                if (tail.units[u].pos < edge.keepFrom)
                    continue;
                if (tail.units[u].pos >= span.endPack || tail.EndOf(u) > lastEnd) {
                    const size_t from = tail.units[u].at;
                    if (lastEnd > from) {
                        edge.tail.assign(tail.bytes.begin() + std::ptrdiff_t(from), tail.bytes.begin() + std::ptrdiff_t(lastEnd));
                        for (size_t i = 0; i < tail.frames.size(); ++i) {
                            if (tail.frames[i].offset < from || tail.frames[i].offset >= lastEnd)
                                continue;
                            // Begun by the rest of a frame copied before, the packet's time
                            // would go to that frame: readers count on from the frames before.
                            if (edge.tailStarts.empty() && tail.frames[i].offset == from)
                                edge.tailPts = tail.times[i];
                            edge.tailStarts.push_back(tail.frames[i].offset - from);
                        }
                    }
                    edge.keepTo = tail.units[u].pos;
                    break;
                }
            }
        }
        span.sounds.push_back(std::move(edge));
    }
}

// Writes the clips' packs one after the other: the packs between a clip's two ends copied by
// the kernel (or read and written where the file systems refuse), the two end packs rebuilt,
// and every pack of a clip after the first with its clock and times moved on.
class CPackWriter {
public:
    CPackWriter(QFile& out, const std::atomic<bool>& cancel) : m_out(out), m_cancel(cancel) {}

    HRESULT Clip(PsSource& src, const PsSpan& span, int64_t offset, const std::function<void(double)>& tell, QString* why)
    {
        CByteReader reader(src.file);
        std::vector<Item> items;
        const int64_t length = std::max<int64_t>(1, (span.endPack < 0 ? src.size : span.endPack) - span.from);
        // The navigation pack before the key's, then the key's pack without the picture before.
        if (span.from < span.keyPack) {
            if (m_cancel.load())
                return Stopped(why);
            if (const HRESULT hr = Shifted(reader, span.from, span.keyPack, offset, why); FAILED(hr))
                return hr;
        }
        // Sound packets the seams take out: whole frames of the clip go in packets of their own.
        int64_t headZone = 0, tailZone = INT64_MAX;
        for (const PsSoundEdge& e : span.sounds) {
            headZone = std::max(headZone, e.keepFrom);
            tailZone = std::min(tailZone, e.keepTo);
        }
        const Drop drop = [&](const Item& item, const uint8_t* p) {
            for (const PsSoundEdge& e : span.sounds)
                if ((item.pos < e.keepFrom || item.pos >= e.keepTo) && SoundPayloadAt(p, int(item.size), src.sounds[e.sound]) >= 0)
                    return true;
            return false;
        };
        if (!PackItems(reader, span.keyPack, src.size, items))
            return Damaged(src, span.keyPack, why);
        const std::vector<Item> keyItems = items;
        if (const HRESULT hr = Rebuilt(reader, src, items, span.begin, INT64_MAX, false, offset, why, drop); FAILED(hr))
            return hr;
        for (const PsSoundEdge& e : span.sounds)
            if (const HRESULT hr = SoundPackets(reader, src, keyItems, src.sounds[e.sound], e.head, e.headStarts, e.headPts, offset, why);
                FAILED(hr))
                return hr;
        const int64_t middle = items.back().pos + items.back().size;
        const int64_t stop = span.endPack < 0 ? src.size : span.endPack;
        auto told = [&](int64_t at) {
            if (tell)
                tell(double(at - span.from) / double(length));
        };
        // Packs holding packets to take out are rebuilt one by one; those between go as they are.
        const auto rebuildPacks = [&](int64_t& at, int64_t limit) -> HRESULT {
            while (at < limit) {
                if (m_cancel.load())
                    return Stopped(why);
                if (!PackItems(reader, at, src.size, items))
                    return Damaged(src, at, why);
                if (const HRESULT hr = Rebuilt(reader, src, items, 0, INT64_MAX, false, offset, why, drop); FAILED(hr))
                    return hr;
                at = items.back().pos + items.back().size;
                told(at);
            }
            return S_OK;
        };
        int64_t at = middle;
        if (const HRESULT hr = rebuildPacks(at, std::min(stop, headZone)); FAILED(hr))
            return hr;
        int64_t plainEnd = stop;
        if (tailZone < stop && tailZone > at && !PackOf(reader, tailZone, src.size, &plainEnd, items))
            return Damaged(src, tailZone, why);
        plainEnd = std::max(plainEnd, at);
        if (offset != 0) {
            if (const HRESULT hr = Shifted(reader, at, plainEnd, offset, why, told); FAILED(hr))
                return hr;
        }
        for (int64_t copied = at; offset == 0 && copied < plainEnd;) {
            if (m_cancel.load())
                return Stopped(why);
            const int64_t step = std::min(kCopyStep, plainEnd - copied);
            if (const HRESULT hr = CopyRange(src.file, copied, step, why); FAILED(hr))
                return hr;
            copied += step;
            told(copied);
        }
        at = plainEnd;
        if (const HRESULT hr = rebuildPacks(at, stop); FAILED(hr))
            return hr;
        if (span.endPack >= 0) {
            if (!PackItems(reader, span.endPack, src.size, items))
                return Damaged(src, span.endPack, why);
            if (const HRESULT hr = Rebuilt(reader, src, items, 0, span.end, span.endOwnsTimes, offset, why, drop); FAILED(hr))
                return hr;
            for (const PsSoundEdge& e : span.sounds)
                if (const HRESULT hr = SoundPackets(reader, src, items, src.sounds[e.sound], e.tail, e.tailStarts, e.tailPts, offset, why);
                    FAILED(hr))
                    return hr;
        }
        return m_cancel.load() ? Stopped(why) : S_OK;
    }

    // Ends the output with the program end code, unless it ends with one.
    HRESULT Finish(QString* why)
    {
        static const uint8_t endCode[4] = {0, 0, 1, 0xB9};
        if (std::memcmp(m_tail, endCode, 4) == 0)
            return S_OK;
        return Write(endCode, 4, why);
    }

    bool DiskFull() const { return m_diskFull; }

private:
    // Whether a packet of a pack goes out, by its place and its bytes.
    using Drop = std::function<bool(const Item&, const uint8_t*)>;

    // Frames of a sound in packs of their own, as large as the pack whose items are given and led
    // by a copy of its header: the first packet carries the time of the first frame, and private
    // stream 1 its substream header (the number, the frames beginning in the packet and where
    // the first one begins).
    HRESULT SoundPackets(CByteReader& reader, const PsSource& src, const std::vector<Item>& model, const PsSource::Sound& sound,
                         const std::vector<uint8_t>& bytes, const std::vector<size_t>& starts, int64_t pts, int64_t offset, QString* why)
    {
        if (bytes.empty())
            return S_OK;
        const Item& header = model.front();
        int64_t got = 0;
        const uint8_t* h = reader.At(header.pos, header.size, &got);
        if (!h || got < header.size || header.id != 0xBA)
            return Damaged(src, header.pos, why);
        const std::vector<uint8_t> packHeader(h, h + header.size);
        const bool mpeg1 = (packHeader[4] & 0xF0) == 0x20;
        int64_t packSize = model.back().pos + model.back().size - header.pos;
        if (packSize < 512)
            packSize = 2048;
        for (size_t at = 0; at < bytes.size();) {
            const bool timed = at == 0 && pts != AV_NOPTS_VALUE;
            const int64_t fixed = header.size + 6 + (mpeg1 ? (timed ? 5 : 1) : 3 + (timed ? 5 : 0)) + (sound.sub >= 0 ? 4 : 0);
            size_t n = std::min<size_t>(bytes.size() - at, size_t(packSize - fixed));
            if (const int64_t left = packSize - fixed - int64_t(n); left > 0 && left < 6)
                n -= size_t(6 - left);  // room for a padding packet
            std::vector<uint8_t> pack = packHeader;
            ShiftItem(pack.data(), int(pack.size()), offset);
            std::vector<uint8_t> pes {0, 0, 1, sound.id, 0, 0};
            uint8_t time[5] = {};
            if (timed) {
                const int64_t t = ((pts + offset) % kPesWrap + kPesWrap) % kPesWrap;
                time[0] = uint8_t(0x21 | ((t >> 29) & 0x0E));
                time[1] = uint8_t(t >> 22);
                time[2] = uint8_t(((t >> 14) & 0xFE) | 1);
                time[3] = uint8_t(t >> 7);
                time[4] = uint8_t(((t << 1) & 0xFE) | 1);
            }
            if (mpeg1) {
                if (timed)
                    pes.insert(pes.end(), time, time + 5);
                else
                    pes.push_back(0x0F);
            } else {
                pes.insert(pes.end(), {0x81, uint8_t(timed ? 0x80 : 0x00), uint8_t(timed ? 5 : 0)});
                if (timed)
                    pes.insert(pes.end(), time, time + 5);
            }
            if (sound.sub >= 0) {
                int count = 0;
                size_t firstStart = 0;
                for (size_t st : starts)
                    if (st >= at && st < at + n && count++ == 0)
                        firstStart = st - at;
                pes.insert(pes.end(), {uint8_t(sound.sub), uint8_t(count), uint8_t(count ? (firstStart + 1) >> 8 : 0),
                                       uint8_t(count ? firstStart + 1 : 0)});
            }
            pes.insert(pes.end(), bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n));
            pes[4] = uint8_t((pes.size() - 6) >> 8);
            pes[5] = uint8_t(pes.size() - 6);
            pack.insert(pack.end(), pes.begin(), pes.end());
            if (const int64_t room = packSize - int64_t(pack.size()); room >= 6) {
                const uint8_t pad[6] = {0, 0, 1, 0xBE, uint8_t((room - 6) >> 8), uint8_t(room - 6)};
                pack.insert(pack.end(), pad, pad + 6);
                pack.insert(pack.end(), size_t(room - 6), uint8_t(0xFF));
            }
            if (const HRESULT hr = Write(pack.data(), int64_t(pack.size()), why); FAILED(hr))
                return hr;
            at += n;
        }
        return S_OK;
    }

    // A pack rebuilt: the video before begin and from end on left out (and what follows it in
    // the pack), the packets drop names, the times of a video packet whose pictures all go
    // dropped, and the pack filled up to its size again with a padding packet.
    HRESULT Rebuilt(CByteReader& reader, const PsSource& src, const std::vector<Item>& items, int64_t begin, int64_t end, bool endOwnsTimes,
                    int64_t offset, QString* why, const Drop& drop = {})
    {
        const int64_t packSize = items.back().pos + items.back().size - items.front().pos;
        std::vector<uint8_t> pack;
        bool ended = false;
        bool any = false;
        for (const Item& item : items) {
            int64_t got = 0;
            const uint8_t* p = reader.At(item.pos, item.size, &got);
            if (!p || got < item.size)
                return Damaged(src, item.pos, why);
            if (drop && item.id > 0xBB && drop(item, p))
                continue;
            std::vector<uint8_t> bytes(p, p + item.size);
            ShiftItem(bytes.data(), int(bytes.size()), offset);
            if (item.id != src.videoId || item.id < 0xBC) {
                if (!ended && (item.id != 0xB9))
                    pack.insert(pack.end(), bytes.begin(), bytes.end()), any = any || item.id > 0xBB;
                continue;
            }
            if (ended)
                continue;
            const int payload = PayloadAt(bytes.data(), int(bytes.size()));
            const int64_t from = std::max<int64_t>(item.pos + payload, begin), to = std::min<int64_t>(item.pos + item.size, end);
            if (end < item.pos + item.size)
                ended = true;
            if (to <= from)
                continue;
            if (to < item.pos + item.size && endOwnsTimes && !StripTimes(bytes, payload)) {
                *why = QStringLiteral("the times of the packet at byte %1 of %2 cannot be taken out").arg(item.pos).arg(src.media.path);
                return VFW_E_INVALID_FILE_FORMAT;
            }
            std::vector<uint8_t> pes(bytes.begin(), bytes.begin() + payload);
            pes.insert(pes.end(), bytes.begin() + (from - item.pos), bytes.begin() + (to - item.pos));
            const size_t length = pes.size() - 6;
            pes[4] = uint8_t(length >> 8);
            pes[5] = uint8_t(length);
            pack.insert(pack.end(), pes.begin(), pes.end());
            any = true;
        }
        if (!any)
            return S_OK;  // nothing of the pack is kept
        const int64_t room = packSize - int64_t(pack.size());
        if (room >= 6) {
            const uint8_t head[6] = {0, 0, 1, 0xBE, uint8_t((room - 6) >> 8), uint8_t(room - 6)};
            pack.insert(pack.end(), head, head + 6);
            pack.insert(pack.end(), size_t(room - 6), uint8_t(0xFF));
        }
        return Write(pack.data(), int64_t(pack.size()), why);
    }

    // Takes the times out of a PES header, where stuffing can stand in for them.
    static bool StripTimes(std::vector<uint8_t>& pes, int payload)
    {
        int at[2];
        bool mpeg1 = false;
        const int n = TimesOf(pes.data(), payload, at, &mpeg1);
        if (n == 0)
            return true;
        if (mpeg1) {
            std::fill(pes.begin() + at[0], pes.begin() + at[0] + 5 * n - 1, uint8_t(0xFF));
            pes[size_t(at[0] + 5 * n - 1)] = 0x0F;
            return true;
        }
        if ((pes[7] & 0x3F) != 0)
            return false;  // other fields follow the times
        pes[7] &= 0x3F;
        std::fill(pes.begin() + at[0], pes.begin() + at[0] + 5 * n, uint8_t(0xFF));
        return true;
    }

    // The items of [from, to) with their clocks and times moved, through the window; bytes that
    // are no item go as they are, up to the next pack.
    HRESULT Shifted(CByteReader& reader, int64_t from, int64_t to, int64_t offset, QString* why,
                    const std::function<void(int64_t)>& told = {})
    {
        for (int64_t at = from; at < to;) {
            if (m_cancel.load())
                return Stopped(why);
            int64_t got = 0;
            const uint8_t* p = reader.At(at, std::min(kWindowBytes, to - at), &got);
            if (!p || got <= 0) {
                *why = QStringLiteral("The source cannot be read at byte %1").arg(at);
                return E_FAIL;
            }
            m_buffer.assign(p, p + std::min(got, to - at));
            const int64_t n = int64_t(m_buffer.size());
            int64_t k = 0;
            while (k < n) {
                const int64_t size = ItemSize(m_buffer.data() + k, n - k);
                if (size < 0) {
                    int64_t next = k + 1;
                    while (next + 4 <= n && !(IsStartCode(m_buffer.data() + next) && m_buffer[size_t(next + 3)] == 0xBA))
                        ++next;
                    k = next + 4 <= n ? next : n;
                    continue;
                }
                if (size == 0 || k + size > n)
                    break;
                ShiftItem(m_buffer.data() + k, int(size), offset);
                k += size;
            }
            if (k == 0)
                k = n;  // a cut-off item at the end: as it stands
            if (const HRESULT hr = Write(m_buffer.data(), k, why); FAILED(hr))
                return hr;
            at += k;
            if (told)
                told(at);
        }
        return S_OK;
    }

    HRESULT Damaged(const PsSource& src, int64_t at, QString* why)
    {
        *why = QStringLiteral("the pack at byte %1 of %2 is damaged").arg(at).arg(src.media.path);
        return VFW_E_INVALID_FILE_FORMAT;
    }

    // A run of the source copied by the kernel where the file systems allow it.
    HRESULT CopyRange(QFile& in, int64_t at, int64_t size, QString* why)
    {
        if (const HRESULT hr = CopyFileBytes(in.handle(), in.fileName(), at, size, m_out.handle(), m_out.fileName(), &m_kernelCopies, why);
            FAILED(hr))
            return hr;
        // The last bytes copied, for the end code.
        uint8_t tail[4] = {};
        if (size >= 4 && ::pread(in.handle(), tail, 4, at + size - 4) == 4)
            std::memcpy(m_tail, tail, 4);
        return S_OK;
    }

    HRESULT Write(const uint8_t* data, int64_t size, QString* why)
    {
        for (int64_t done = 0; done < size;) {
            const ssize_t n = ::write(m_out.handle(), data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return WriteFailed(n < 0 ? errno : EIO, why);
            done += n;
        }
        if (size >= 4)
            std::memcpy(m_tail, data + size - 4, 4);
        return S_OK;
    }

    HRESULT WriteFailed(int err, QString* why)
    {
        *why = QStringLiteral("The output %1 cannot be written: %2").arg(m_out.fileName(), QString::fromLocal8Bit(std::strerror(err)));
        m_diskFull = err == ENOSPC || err == EDQUOT || err == EFBIG;
        return E_FAIL;
    }

    HRESULT Stopped(QString* why)
    {
        *why = QStringLiteral("Stopped");
        return E_ABORT;
    }

    QFile& m_out;
    const std::atomic<bool>& m_cancel;
    bool m_kernelCopies = true;  // until a file system refuses
    bool m_diskFull = false;
    uint8_t m_tail[4] = {};      // the output's last bytes
    std::vector<uint8_t> m_buffer;
};

// Opens a source; null when it is no program stream. Otherwise why says what keeps its packs
// from being copied, if anything.
std::unique_ptr<PsSource> OpenSource(const OutputJob& job, const QString& path, const std::atomic<bool>& cancel, QString* why)
{
    ff::Error err;
    {
        // Told by the demultiplexer's choice alone first, so other files are not probed twice.
        const ff::InputPtr ic = ff::OpenInput(path, &cancel, &err, nullptr, false);
        if (!ic || std::strcmp(ic->iformat->name, "mpeg") != 0)
            return nullptr;
    }
    auto src = std::make_unique<PsSource>();
    if (!src->media.Open(path, &cancel, &err) || std::strcmp(src->media.ic->iformat->name, "mpeg") != 0)
        return nullptr;
    const AVFormatContext* ic = src->media.ic.get();
    const std::vector<int> kept = SelectStreams(ic, job.streams);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const bool chosen = std::find(kept.begin(), kept.end(), int(i)) != kept.end();
        if (!chosen && KindOf(st) != KindCount) {
            *why = QStringLiteral("streams of %1 are left out").arg(path);
            return src;
        }
        if (chosen && src->video < 0 && KindOf(st) == KindVideo)
            src->video = int(i);
    }
    if (src->video < 0) {
        *why = QStringLiteral("%1 keeps no video to cut on").arg(path);
        return src;
    }
    const AVStream* video = ic->streams[src->video];
    src->codec = video->codecpar->codec_id;
    src->videoId = uint8_t(video->id & 0xFF);
    if ((video->id & ~0xFF) != 0x100 || src->videoId < 0xE0 || src->videoId > 0xEF
        || (src->codec != AV_CODEC_ID_MPEG1VIDEO && src->codec != AV_CODEC_ID_MPEG2VIDEO && src->codec != AV_CODEC_ID_H264)) {
        *why = QStringLiteral("the pictures of %1 are not told apart in its packs").arg(path);
        return src;
    }
    for (int i : kept) {
        const AVStream* st = ic->streams[i];
        const AVCodecID codec = st->codecpar->codec_id;
        if (KindOf(st) != KindAudio || !HasSelfDelimitingFrames(codec))
            continue;
        if ((st->id & ~0x1F) == 0x1C0 && (codec == AV_CODEC_ID_MP1 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3))
            src->sounds.push_back(PsSource::Sound {uint8_t(st->id & 0xFF), -1, codec});
        else if ((st->id >= 0x80 && st->id <= 0x87 && codec == AV_CODEC_ID_AC3)
                 || (st->id >= 0x88 && st->id <= 0x8F && codec == AV_CODEC_ID_DTS))
            src->sounds.push_back(PsSource::Sound {0xBD, st->id, codec});
    }
    src->file.setFileName(path);
    if (!src->file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1 cannot be read").arg(path);
        return src;
    }
    src->size = src->file.size();
    return src;
}

} // namespace

WriteResult CutPsPacks(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress)
{
    if (job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty())
        return NotHere(QString());
    for (const ClipJob& clip : job.clips)
        if (clip.stop <= clip.start || clip.start < 0 || IsSameFile(clip.source, job.path) || !QFileInfo(clip.source).isFile())
            return NotHere(QString());
    std::map<QString, std::unique_ptr<PsSource>> sources;
    QString why;
    for (const ClipJob& clip : job.clips) {
        if (sources.count(clip.source))
            continue;
        std::unique_ptr<PsSource> src = OpenSource(job, clip.source, cancel, &why);
        if (!src)
            return NotHere(QString());
        if (!why.isEmpty())
            return NotHere(why);
        sources.emplace(clip.source, std::move(src));
    }
    if (job.accuracy == 1)
        return NotHere(QStringLiteral("frame-accurate cuts go through the demultiplexer"));
    const PsSource& first = *sources.at(job.clips.front().source);
    std::vector<AVCodecID> codecs;
    for (int in : SelectStreams(first.media.ic.get(), job.streams))
        codecs.push_back(first.media.ic->streams[in]->codecpar->codec_id);
    const AVOutputFormat* muxer = ChooseMuxer(job.outType, first.media.ic->iformat, codecs, job.path, &why);
    if (!muxer || (std::strcmp(muxer->name, "vob") != 0 && std::strcmp(muxer->name, "mpeg") != 0 && std::strcmp(muxer->name, "dvd") != 0))
        return NotHere(QStringLiteral("the output is no program stream"));
    for (const auto& [path, src] : sources)
        if (src->videoId != first.videoId || src->codec != first.codec || src->media.ic->nb_streams != first.media.ic->nb_streams)
            return NotHere(QStringLiteral("the joined sources carry different streams"));

    std::vector<PsSpan> spans;
    for (const ClipJob& clip : job.clips) {
        PsSpan span;
        if (!FindSpan(*sources.at(clip.source), clip, span, &why))
            return cancel.load() ? Failure(E_ABORT, QStringLiteral("Stopped")) : NotHere(why);
        FindSoundEdges(*sources.at(clip.source), span);
        spans.push_back(span);
    }

    QFile out(job.path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return Failure(out.error() == QFileDevice::PermissionsError ? E_ACCESSDENIED : E_FAIL,
                       QStringLiteral("The output %1 cannot be written: %2").arg(job.path, out.errorString()));
    CPackWriter writer(out, cancel);
    int64_t offset = 0, outEnd = 0;
    WriteResult r;
    for (size_t c = 0; c < job.clips.size() && SUCCEEDED(r.hr); ++c) {
        PsSource& src = *sources.at(job.clips[c].source);
        const PsSpan& span = spans[c];
        // The first clip keeps the source's clocks; each further one continues where the last ended.
        if (c > 0)
            offset = TsDiff(outEnd, span.firstDts);
        outEnd = span.endTs + offset;
        auto tell = [&](double f) {
            if (progress)
                progress((double(c) + f) / double(job.clips.size()), f, src.media.path, int(c));
        };
        r.hr = writer.Clip(src, span, offset, tell, &r.message);
    }
    if (SUCCEEDED(r.hr))
        r.hr = writer.Finish(&r.message);
    out.close();
    if (SUCCEEDED(r.hr) && out.error() != QFileDevice::NoError) {
        r.hr = E_FAIL;
        r.message = QStringLiteral("The output %1 cannot be written: %2").arg(job.path, out.errorString());
    }
    if (FAILED(r.hr)) {
        QFile::remove(job.path);
        if (r.hr == VFW_E_INVALID_FILE_FORMAT)
            return NotHere(r.message);
        if (r.hr == E_FAIL && writer.DiskFull())
            r.hr = E_DISK_FULL;
        return r;
    }
    if (progress)
        progress(1.0, 1.0, job.clips.back().source, int(job.clips.size()) - 1);
    return r;
}

} // namespace editengine
