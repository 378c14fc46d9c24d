#include "TsPacketSource.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "EditEngineIds.h"

#include <sys/uio.h>
#include <unistd.h>

namespace editengine::tspackets {

namespace {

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
                return CopyStopped(why);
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
        return m_cancel.load() ? CopyStopped(why) : S_OK;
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
                return OutputWriteFailed(m_out.fileName(), errno, why);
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
};

} // namespace

WriteResult WriteSpans(const OutputJob& job, Sources& sources, const TsSource& first, std::vector<Span>& spans,
                       const std::atomic<bool>& cancel, const ProgressFn& progress, std::vector<TsLeadCopied>* copied,
                       const TsLateSources* late)
{
    int64_t total = 0;
    for (const Span& span : spans)
        total += span.to - span.from;
    QFile out(job.path);
    WriteResult r;
    if (!OpenOutputFile(out, &r))
        return r;
    auto failed = [&](WriteResult f) {
        CloseOutputFile(out, &f);
        return f;
    };
    CPacketCopier copier(out, cancel);
    int64_t done = 0;
    // Per program: the first clip keeps the source's clocks; each further one shows its key
    // picture where the last one's pictures end (not decodes it there: that leaves a hole of
    // the reorder delay at the seam), but decodes nothing before the last one's pictures.
    const size_t programs = first.programLeads.size();
    std::vector<int64_t> offsets(programs, 0), outEnds(programs, 0), outDecodeEnds(programs, 0);
    for (size_t c = 0; c < job.clips.size(); ++c) {
        if (IsLate(late, c)) {
            if (WriteResult ready = late->wait(c); FAILED(ready.hr) || ready.hr == E_NOTIMPL)
                return failed(ready);
            std::unique_ptr<TsSource>& src = sources[job.clips[c].source];
            Refusal refusal;
            if (!src && !(src = OpenSource(job.clips[c].source, cancel)))
                return failed(Declined(QStringLiteral("%1 cannot be read").arg(job.clips[c].source)));
            if (!src->reader && !Admit(*src, first, job, cancel, refusal))
                return failed(cancel.load() ? FailedWith(E_ABORT, QStringLiteral("Stopped")) : Declined(refusal.why));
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
            return failed(r.hr == VFW_E_INVALID_FILE_FORMAT ? Declined(r.message) : r);
        }
        done += span.to - span.from;
        if (copied)
            copied->push_back(copier.LeadCopied());
    }
    CloseOutputFile(out, &r);
    if (FAILED(r.hr))
        return r;
    if (progress)
        progress(1.0, 1.0, job.clips.back().source, int(job.clips.size()) - 1);
    return r;
}

} // namespace editengine::tspackets
