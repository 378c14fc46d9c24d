#pragma once
// What the program-stream pack copy shares between its steps: a source as the copy sees it, the
// span of packs a clip copies with its sound seams, the reading of packs and the PES helpers.
// Internal to the engine.
#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <vector>

#include "PsPackCutter.h"
#include "TsUnitReader.h"
#include "platform/ffmpeg/MediaIO.h"

#include <unistd.h>

namespace editengine::pspacks {

constexpr int64_t kTolerance = 10000;        // 1 ms, 100-ns units
constexpr int64_t kWindowBytes = 256 << 10;  // read and written at a time where packs change
constexpr int64_t kCopyStep = 16 << 20;      // the kernel copies this much between looks at the stop flag
constexpr int64_t kLookBack = 64 << 10;      // a pack's start is looked for this far before its packet
constexpr int64_t kEndLead = 10000000;       // the end is looked for from a key picture this long before it
constexpr int64_t kMaxUnitBytes = 64 << 20;  // a picture is looked for this far
constexpr int64_t kPesWrap = int64_t(1) << 33;

inline bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Streams whose packets carry no header extension (no times).
inline bool PlainPes(uint8_t id)
{
    return id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xFF || id == 0xF2 || id == 0xF8;
}

// The size of the item (pack header, system header, PES packet, end code) at p with n bytes at
// hand; 0 when more bytes are needed to tell, -1 when p holds no item.
inline int64_t ItemSize(const uint8_t* p, int64_t n)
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
inline int PayloadAt(const uint8_t* p, int size)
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
inline int TimesOf(const uint8_t* p, int size, int at[2], bool* mpeg1)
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
inline void ShiftPackClock(uint8_t* p, int64_t offset)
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
inline void ShiftItem(uint8_t* p, int size, int64_t offset)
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
bool PackItems(CByteReader& reader, int64_t pos, int64_t fileSize, std::vector<Item>& items);
// The start of the pack holding the item at pos, and its items.
bool PackOf(CByteReader& reader, int64_t pos, int64_t fileSize, int64_t* pack, std::vector<Item>& items);
// Where a sound's bytes begin in a PES packet of its stream: past the substream header of
// private stream 1 (its number, the count of frames and where the first begins). -1 when the
// packet is not the sound's.
int SoundPayloadAt(const uint8_t* p, int size, const PsSource::Sound& sound);
// Finds the bytes of a clip; false with the reason where packs cannot be copied for it.
bool FindSpan(PsSource& src, const ClipJob& clip, PsSpan& span, QString* why);
// The seams of each sound of a clip: a frame belongs to the clip when its middle lies within
// the display span of its pictures, as the transport-stream cut decides. A sound whose frames
// cannot be found near a seam is copied in whole packets there.
void FindSoundEdges(PsSource& src, PsSpan& span);
// Opens a source; null when it is no program stream. Otherwise why says what keeps its packs
// from being copied, if anything.
std::unique_ptr<PsSource> OpenSource(const OutputJob& job, const QString& path, const std::atomic<bool>& cancel, QString* why);
using Sources = std::map<QString, std::unique_ptr<PsSource>>;
// Writes the clips' packs into the output, each clip after the first with its clock and times
// moved on; removes the output on failure.
WriteResult WriteClips(const OutputJob& job, Sources& sources, const std::vector<PsSpan>& spans, const std::atomic<bool>& cancel,
                       const ProgressFn& progress);

} // namespace editengine::pspacks
