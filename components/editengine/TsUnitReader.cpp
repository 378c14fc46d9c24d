/*
 * Steps through a transport stream file record by record to find where the units of one PID begin,
 * what times their headers state and whether a decoder can start at them. Next is the core: it
 * takes packets from Packet's window and, when asked for a key decision, gathers a unit's first
 * bytes until the next unit starts. Before runs Seek and Next over ever smaller ranges, so it
 * moves the reader's place, while FirstTimes leaves the place alone but shares the window. Open
 * must come first, as it sets the size and allocates the window, and Follow before Next.
 */
#include "TsUnitReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "PictureType.h"
#include "TsPacketSource.h"

namespace editengine {

namespace {

constexpr int kTsPacket = tspackets::kPacket;
// 72192 bytes hold 384 records of 188 or 376 of 192, so a full window that starts on a record ends
// on one too.
constexpr int64_t kWindow = int64_t(kTsPacket) * 192 * 2;  // about 70 KB, a multiple of both strides
constexpr size_t kPeek = 4096;          // a unit's first bytes that tell a key picture
constexpr int64_t kHalvingStop = 256 << 10;  // the rest is read through
using tspackets::kWrap;
using tspackets::PayloadOffset;
using tspackets::PidOf;
using tspackets::StartsUnit;

// p[5] holds the adaptation field's flags only when that field is present and its length is not 0.
bool RandomAccess(const uint8_t* p) { return (p[3] & 0x20) && p[4] > 0 && (p[5] & 0x40); }

// The 33 bits lie in pieces of 3, 15 and 15, each followed by a marker bit that is masked or
// shifted out: 21 00 05 BF 21 gives 65536 + 24448 + 16 = 90000, one second.
int64_t ReadTime(const uint8_t* b)
{
    return (int64_t(b[0] & 0x0E) << 29) | (int64_t(b[1]) << 22) | (int64_t(b[2] & 0xFE) << 14) | (int64_t(b[3]) << 7)
           | (b[4] >> 1);
}

// The times in a PES header at h (n bytes of it in this packet); false when it is none.
bool PesTimes(const uint8_t* h, int n, int64_t& pts, int64_t& dts, int& payload)
{
    if (n < 9 || h[0] != 0 || h[1] != 0 || h[2] != 1 || (h[6] & 0xC0) != 0x80)
        return false;
    const int flags = h[7] >> 6;
    payload = 9 + h[8];
    pts = dts = kNoTs;
    // dts starts as a copy of pts and changes only when the header states its own and its five
    // bytes lie in this packet.
    if ((flags & 2) && n >= 14)
        pts = dts = ReadTime(h + 9);
    if (flags == 3 && n >= 19)
        dts = ReadTime(h + 14);
    return true;
}

// The NAL units of an Annex B byte stream: calls f(header, bytes left) until it returns false.
template <typename F>
void ForEachNal(const uint8_t* data, size_t size, F f)
{
    // The bound leaves room for the header byte behind a start code, so f may read nal[0].
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if (!f(data + i + 3, size - i - 3))
            return;
        i += 2;
    }
}

// Whether an H.264 SEI unit carries a recovery point.
bool HasRecoveryPoint(const uint8_t* nal, size_t size)
{
    size_t i = 1;
    // Type and length are each a run of FF bytes plus a last byte, so FF 05 means 260; 80 in the
    // place of a type ends the messages.
    while (i < size && nal[i] != 0x80) {
        int type = 0, length = 0;
        while (i < size && nal[i] == 0xFF)
            type += nal[i++];
        if (i >= size)
            return false;
        type += nal[i++];
        while (i < size && nal[i] == 0xFF)
            length += nal[i++];
        if (i >= size)
            return false;
        length += nal[i++];
        if (type == 6)
            return true;
        i += size_t(length);
    }
    return false;
}

} // namespace

bool TsGeometryOf(const uint8_t* data, size_t size, TsGeometry& geometry)
{
    for (const TsGeometry g : {TsGeometry {188, 0}, TsGeometry {192, 4}}) {
        if (size < size_t(3 * g.stride))
            continue;
        // One 0x47 may be payload, so three at the stride are asked for; that takes 564 bytes at
        // stride 188 and 576 at 192.
        if (data[g.lead] == 0x47 && data[g.lead + g.stride] == 0x47 && data[g.lead + 2 * g.stride] == 0x47) {
            geometry = g;
            return true;
        }
    }
    return false;
}

int64_t PesTime(const uint8_t* b)
{
    return (int64_t(b[0] & 0x0E) << 29) | (int64_t(b[1]) << 22) | (int64_t(b[2] & 0xFE) << 14) | (int64_t(b[3]) << 7) | (b[4] >> 1);
}

void AddPesTime(uint8_t* b, int64_t offset)
{
    constexpr int64_t kPesWrap = int64_t(1) << 33;
    // % keeps the sign in C++, so kPesWrap is added before the second one: time 1000 moved by
    // -3000 becomes 8589932592, not -2000.
    const int64_t v = ((PesTime(b) + offset) % kPesWrap + kPesWrap) % kPesWrap;
    b[0] = uint8_t((b[0] & 0xF1) | ((v >> 29) & 0x0E));
    b[1] = uint8_t(v >> 22);
    b[2] = uint8_t(((v >> 14) & 0xFE) | (b[2] & 0x01));
    b[3] = uint8_t(v >> 7);
    b[4] = uint8_t(((v << 1) & 0xFE) | (b[4] & 0x01));
}

int64_t TsDiff(int64_t a, int64_t b)
{
    // A time just past the wrap counts as later: a = 5 and b = kWrap - 10 give 15.
    int64_t d = ((a - b) % kWrap + kWrap) % kWrap;
    return d > kWrap / 2 ? d - kWrap : d;
}

bool IsKeyUnit(AVCodecID codec, const uint8_t* data, size_t size, bool randomAccess)
{
    switch (codec) {
    case AV_CODEC_ID_H264: {
        // IDR pictures start decoding; other intra pictures where a recovery point or the
        // packet says so, as a decoder that starts there shows them whole.
        bool idr = false, recovery = false, slice = false;
        ForEachNal(data, size, [&](const uint8_t* nal, size_t left) {
            const int type = nal[0] & 0x1F;
            if (type == 5)
                idr = true;
            else if (type == 6)
                recovery = recovery || HasRecoveryPoint(nal, left);
            // The scan ends at the first slice, so a recovery point counts only when it stands
            // before the picture's slices.
            slice = type == 1 || type == 5;
            return !slice;
        });
        if (idr)
            return true;
        if (!slice)
            return randomAccess;
        return (recovery || randomAccess) && ReadPictureType(codec, data, size) == PictureType::I;
    }
    case AV_CODEC_ID_HEVC: {
        int found = -1;
        ForEachNal(data, size, [&](const uint8_t* nal, size_t) {
            // Types below 32 carry picture data, and the first one decides: header byte 26 hex
            // gives 19, within 16 to 23.
            const int type = (nal[0] >> 1) & 0x3F;
            if (type < 32)
                found = type;
            return found < 0;
        });
        return found < 0 ? randomAccess : found >= 16 && found <= 23;
    }
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: {
        const PictureType type = ReadPictureType(codec, data, size);
        return type == PictureType::Unknown ? randomAccess : type == PictureType::I;
    }
    default:
        return randomAccess;
    }
}

CTsUnitReader::CTsUnitReader(const QString& path, TsGeometry geometry, const std::atomic<bool>& cancel)
    : m_path(path), m_geometry(geometry), m_cancel(cancel), m_file(path)
{
}

bool CTsUnitReader::Open(QString* why)
{
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *why = QStringLiteral("%1 cannot be read: %2").arg(m_path, m_file.errorString());
        return false;
    }
    // A partial record at the end is cut off: 1000 bytes at stride 188 count as 940.
    m_size = m_file.size() / m_geometry.stride * m_geometry.stride;
    m_window.reset(new uint8_t[size_t(kWindow)]);
    return true;
}

void CTsUnitReader::Follow(int pid, AVCodecID codec)
{
    m_pid = pid;
    m_codec = codec;
    // The gathered bytes belong to the former PID and codec; the reader's place stays as it is.
    m_pending = false;
}

void CTsUnitReader::Seek(int64_t pos)
{
    m_at = std::clamp<int64_t>(pos / m_geometry.stride * m_geometry.stride, 0, m_size);
    m_pending = false;
}

// The pointer holds only until a later call refills the window. Next clears m_error first, so null
// with no error tells it the end of the file.
const uint8_t* CTsUnitReader::Packet(int64_t pos)
{
    if (pos + m_geometry.stride > m_size)
        return nullptr;
    if (pos < m_windowAt || pos + m_geometry.stride > m_windowAt + m_windowSize) {
        const int64_t want = std::min(kWindow, m_size - pos);
        int64_t done = 0;
        while (done < want) {
            const ssize_t got = ::pread(m_file.handle(), m_window.get() + done, size_t(want - done), pos + done);
            if (got < 0 && errno == EINTR)
                continue;
            // Getting 0 bytes here means the file became shorter after Open; it is told as EIO.
            if (got <= 0) {
                m_error = QStringLiteral("%1 cannot be read at byte %2: %3")
                              .arg(m_path).arg(pos + done).arg(QString::fromLocal8Bit(std::strerror(got < 0 ? errno : EIO)));
                // The window may be partly overwritten, so it counts as empty and the next call
                // reads again.
                m_windowSize = 0;
                return nullptr;
            }
            done += got;
        }
        m_windowAt = pos;
        m_windowSize = want;
    }
    const uint8_t* p = m_window.get() + (pos - m_windowAt) + m_geometry.lead;
    if (p[0] != 0x47 || (p[1] & 0x80)) {
        m_error = QStringLiteral("the packet at byte %1 of %2 is damaged").arg(pos).arg(m_path);
        return nullptr;
    }
    return p;
}

void CTsUnitReader::Finish(TsUnit& unit)
{
    unit = m_unit;
    unit.key = IsKeyUnit(m_codec, m_peek.data(), m_peek.size(), m_randomAccess);
    m_pending = false;
}

bool CTsUnitReader::Next(TsUnit& unit, bool withKey)
{
    m_error.clear();
    for (;; m_at += m_geometry.stride) {
        if (m_cancel.load(std::memory_order_relaxed)) {
            m_error = QStringLiteral("Stopped");
            return false;
        }
        const uint8_t* p = Packet(m_at);
        if (!p) {
            // The last unit has no following start to end it, so the end of the file does; after
            // an error it is not handed out.
            if (m_pending && m_error.isEmpty()) {
                Finish(unit);
                return true;
            }
            return false;
        }
        if (PidOf(p) != m_pid)
            continue;
        const int at = PayloadOffset(p);
        if (!StartsUnit(p)) {
            // A packet may carry no payload at all, and the last one is cut so that m_peek stops
            // at kPeek bytes.
            if (m_pending && m_peek.size() < kPeek && at < kTsPacket)
                m_peek.insert(m_peek.end(), p + at, p + std::min<int>(kTsPacket, at + int(kPeek - m_peek.size())));
            continue;
        }
        if (m_pending) {
            Finish(unit);  // this packet begins the next unit: it is read again
            return true;
        }
        TsUnit begun;
        int payload = 0;
        if (at >= kTsPacket || !PesTimes(p + at, kTsPacket - at, begun.pts, begun.dts, payload) || begun.pts == kNoTs)
            continue;  // no times to place it by
        begun.pos = m_at;
        if (!withKey) {
            // Without the key decision nothing more of the unit is needed, so the next call starts
            // behind this packet.
            m_at += m_geometry.stride;
            unit = begun;
            return true;
        }
        m_unit = begun;
        m_pending = true;
        m_randomAccess = RandomAccess(p);
        m_peek.clear();
        if (at + payload < kTsPacket)
            m_peek.assign(p + at + payload, p + kTsPacket);
    }
}

int64_t CTsUnitReader::Before(int64_t target, int64_t origin, int64_t floor)
{
    int64_t lo = floor, hi = m_size;
    TsUnit unit;
    while (hi - lo > kHalvingStop) {
        const int64_t mid = lo + (hi - lo) / 2 / m_geometry.stride * m_geometry.stride;
        Seek(mid);
        // With no unit from mid to the end, the place sought lies before mid; a stop or damage
        // gives up at floor instead.
        if (!Next(unit, false)) {
            if (!m_error.isEmpty())
                return floor;
            hi = mid;
        } else if (TsDiff(unit.dts, origin) <= target) {
            // lo stays either floor or a place whose next unit decodes at or before target. This
            // relies on decode times rising through the file.
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

std::map<int, int64_t> CTsUnitReader::FirstTimes(const std::set<int>& pids, int64_t limit)
{
    std::map<int, int64_t> first;
    const int64_t end = std::min(limit, m_size);
    for (int64_t at = 0; at < end && first.size() < pids.size(); at += m_geometry.stride) {
        const uint8_t* p = Packet(at);
        // Damage or the end of the file stops the search, and the times found so far are still
        // returned; a PID without one is missing from the map.
        if (!p)
            break;
        const int pid = PidOf(p);
        if (!StartsUnit(p) || !pids.count(pid) || first.count(pid))
            continue;
        const int off = PayloadOffset(p);
        int64_t pts = kNoTs, dts = kNoTs;
        int payload = 0;
        if (off < kTsPacket && PesTimes(p + off, kTsPacket - off, pts, dts, payload) && pts != kNoTs)
            first[pid] = pts;
    }
    return first;
}

} // namespace editengine
