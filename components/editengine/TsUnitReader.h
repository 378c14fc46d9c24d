#pragma once
// What a packet-level cut of a transport stream needs to know, read from the packets themselves
// instead of through a demultiplexer: where the units (PES packets) of one stream begin, their
// times, which of them hold a picture a decoder can start at, and where in the file a time lies.
// Only the few packets near each cut point are read. Times are in the stream's 90 kHz units.
// Owned and used by one thread.
#include <QFile>
#include <QString>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace editengine {

constexpr int64_t kNoTs = INT64_MIN;

// How packets lie in the file: 188 bytes each, or 192 with a 4-byte arrival time code in front.
struct TsGeometry {
    int stride = 188;
    int lead = 0;  // bytes before each packet's sync byte
};

// The geometry of a file from its first bytes; false when they are no transport stream packets.
bool TsGeometryOf(const uint8_t* data, size_t size, TsGeometry& geometry);

struct TsUnit {
    int64_t pos = -1;      // where the record of the packet the unit begins in starts
    int64_t pts = kNoTs;   // 90 kHz, as in the stream
    int64_t dts = kNoTs;   // the decode time, the presentation time where the unit states none
    bool key = false;      // a picture decoding can start at (only when asked for)
};

// Whether a unit's first bytes begin a picture decoding can start at: an IDR picture or an
// intra picture at a recovery point (H.264), an intra random-access picture (HEVC), an intra
// picture (MPEG-1/2); for other codecs the packet's random-access flag.
bool IsKeyUnit(AVCodecID codec, const uint8_t* data, size_t size, bool randomAccess);

// The difference a - b of two 90 kHz times that may have wrapped, in (-2^32, 2^32].
int64_t TsDiff(int64_t a, int64_t b);

// Moves a 5-byte time of a PES header (or an MPEG-1 pack's clock) by offset (90 kHz), modulo
// 2^33, its marker bits and leading code kept.
void AddPesTime(uint8_t* b, int64_t offset);
// The 5-byte time of a PES header.
int64_t PesTime(const uint8_t* b);

class CTsUnitReader {
public:
    CTsUnitReader(const QString& path, TsGeometry geometry, const std::atomic<bool>& cancel);

    bool Open(QString* why);
    int64_t Size() const { return m_size; }  // up to the last whole packet
    const TsGeometry& Geometry() const { return m_geometry; }

    // Follows this PID, read as this codec, from byte pos (rounded down to a packet).
    void Follow(int pid, AVCodecID codec);
    void Seek(int64_t pos);
    // The next unit of the PID beginning at or after the reader's place; with withKey its first
    // bytes are read to tell whether it is a key picture (that reads on to the next unit's start).
    // False at the end, on a stop or on a damaged packet (Error() then says which).
    bool Next(TsUnit& unit, bool withKey);
    const QString& Error() const { return m_error; }

    // The place from which the first unit decodes at or before target (relative to origin),
    // found by halving [floor, Size()); floor when none does.
    int64_t Before(int64_t target, int64_t origin, int64_t floor);

    // The first presentation time of each of these PIDs in the file's first bytes.
    std::map<int, int64_t> FirstTimes(const std::set<int>& pids, int64_t limit);

    // The sync byte of the packet whose record starts at pos, read through the reader's window;
    // null past the last whole packet, on a damaged packet or a failed read (Error() says which).
    const uint8_t* Packet(int64_t pos);

private:
    void Finish(TsUnit& unit);

    QString m_path;
    TsGeometry m_geometry;
    const std::atomic<bool>& m_cancel;
    QFile m_file;
    int64_t m_size = 0;
    QString m_error;
    std::unique_ptr<uint8_t[]> m_window;  // left unfilled: only what is read is ever touched
    int64_t m_windowAt = 0, m_windowSize = 0;
    int m_pid = -1;
    AVCodecID m_codec = AV_CODEC_ID_NONE;
    int64_t m_at = 0;
    bool m_pending = false;       // m_unit has begun and its first bytes are being gathered
    TsUnit m_unit;
    bool m_randomAccess = false;
    std::vector<uint8_t> m_peek;  // the pending unit's first bytes
};

} // namespace editengine
