/*
 * Rewrites slice headers in copied H.264 packets where a stretch of pictures starts without its
 * references. Start reads the framing and parameter sets from the stream's setup and has to come
 * first, since a slice header cannot be parsed without its sets. Filter splits a packet into
 * units, hands them to Unit, and rebuilds the packet only when some unit came back changed. Unit
 * lets NoteFirstSlice move the stretch's state on before deciding what to change, so packets must
 * arrive in decode order. Parsing and writing work on payloads without emulation prevention bytes.
 */
#include "H264RefMarking.h"

#include <cstring>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavcodec/packet.h>
}

namespace editengine {

namespace {

// The unit's payload without its emulation prevention bytes.
std::vector<uint8_t> ToRbsp(const uint8_t* p, size_t size)
{
    // The NAL header byte stays in front, which is why the parsers start at bit 8. A 3 after two
    // zeros is dropped, so 00 00 03 01 becomes 00 00 01, and the zero count starts again there.
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && p[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = p[i] == 0 ? zeros + 1 : 0;
        out.push_back(p[i]);
    }
    return out;
}

// Puts the prevention bytes back, the reverse of ToRbsp: a byte of 0 to 3 after two zeros gets a 3
// in front, so that no start code can appear inside the unit. The 3 itself is escaped too, or a
// reader would drop it as a prevention byte.
std::vector<uint8_t> ToNal(const std::vector<uint8_t>& rbsp)
{
    std::vector<uint8_t> out;
    out.reserve(rbsp.size() + rbsp.size() / 64 + 4);
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
    return out;
}

// Reads bits from the highest down. It holds a reference, so the vector must outlive it. Reading
// past the end yields zeros and sets bad, which is never cleared; callers can parse a run of
// fields and check bad once at the end.
struct Reader {
    const std::vector<uint8_t>& d;
    size_t bit = 0;
    bool bad = false;
    int Bit()
    {
        if (bit >= d.size() * 8) {
            bad = true;
            return 0;
        }
        const int b = (d[bit / 8] >> (7 - bit % 8)) & 1;
        ++bit;
        return b;
    }
    uint32_t Bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | uint32_t(Bit());
        return v;
    }
    uint32_t Ue()
    {
        // Exp-Golomb code: the number of leading zeros says how many bits follow the first 1. For
        // 00101, zeros is 2 and the result is 4 - 1 + 1 = 4. More than 31 zeros count as damage.
        int zeros = 0;
        while (Bit() == 0 && !bad)
            if (++zeros > 31) {
                bad = true;
                return 0;
            }
        return zeros == 0 ? 0 : (uint32_t(1) << zeros) - 1 + Bits(zeros);
    }
    int32_t Se()
    {
        // Odd codes are positive, even ones negative or zero: 1, 2, 3, 4 give 1, -1, 2, -2.
        const uint32_t k = Ue();
        return (k & 1) ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }
};

struct Writer {
    std::vector<uint8_t> d;
    // Starts at 8 so that the first Bit opens a byte and an empty writer counts as aligned.
    int used = 8;  // bits used in the last byte
    void Bit(int b)
    {
        if (used == 8) {
            d.push_back(0);
            used = 0;
        }
        if (b)
            d.back() |= uint8_t(0x80 >> used);
        ++used;
    }
    void Ue(uint32_t v)
    {
        const uint64_t x = uint64_t(v) + 1;
        int n = 0;
        while ((x >> n) > 1)
            ++n;
        for (int i = 0; i < n; ++i)
            Bit(0);
        for (int i = n; i >= 0; --i)
            Bit(int((x >> i) & 1));
    }
    void Copy(const std::vector<uint8_t>& src, size_t from, size_t to)
    {
        for (size_t b = from; b < to; ++b)
            Bit((src[b / 8] >> (7 - b % 8)) & 1);
    }
    bool Aligned() const { return used == 8; }
};

void SkipScalingList(Reader& r, int size)
{
    // The list's length in bits depends on its values: once next becomes 0 no further deltas are
    // stored, so they have to be decoded to be skipped. With last 8, a delta of -8 gives 256 % 256
    // = 0 and ends the reading.
    int last = 8, next = 8;
    for (int j = 0; j < size && !r.bad; ++j) {
        if (next != 0)
            next = (last + r.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

bool ParseSps(const std::vector<uint8_t>& rbsp, int* id, CH264RefMarking::Sps* sps)
{
    Reader r {rbsp, 8};
    const uint32_t profile = r.Bits(8);
    r.Bits(16);  // constraint flags, level
    *id = int(r.Ue());
    int chroma = 1;
    // Only these profiles carry the chroma format, bit depths and scaling lists; the others keep
    // 4:2:0, the 1 set above.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83
        || profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134
        || profile == 135) {
        chroma = int(r.Ue());
        if (chroma == 3)
            sps->separateColourPlanes = r.Bit();
        r.Ue();
        r.Ue();
        r.Bit();
        if (r.Bit())
            for (int i = 0; i < (chroma != 3 ? 8 : 12); ++i)
                if (r.Bit())
                    SkipScalingList(r, i < 6 ? 16 : 64);
    }
    // Separately coded planes are each coded like monochrome, so their slices carry no chroma
    // weights.
    sps->chromaArrayType = sps->separateColourPlanes ? 0 : chroma;
    sps->log2MaxFrameNum = int(r.Ue()) + 4;
    sps->pocType = int(r.Ue());
    if (sps->pocType == 0) {
        sps->log2MaxPocLsb = int(r.Ue()) + 4;
    } else if (sps->pocType == 1) {
        sps->deltaPocAlwaysZero = r.Bit();
        r.Se();
        r.Se();
        const uint32_t cycle = r.Ue();
        for (uint32_t i = 0; i < cycle && !r.bad && i < 256; ++i)
            r.Se();
    }
    r.Ue();  // max_num_ref_frames
    r.Bit();
    r.Ue();
    r.Ue();
    sps->frameMbsOnly = r.Bit();
    // On false NoteParameterSet drops the set, and an earlier one of the same id stays in use. The
    // width limit bounds the shift that gives m_maxFrameNum.
    return !r.bad && *id < 32 && sps->log2MaxFrameNum <= 16;
}

bool ParsePps(const std::vector<uint8_t>& rbsp, int* id, CH264RefMarking::Pps* pps)
{
    Reader r {rbsp, 8};
    *id = int(r.Ue());
    pps->spsId = int(r.Ue());
    pps->cabac = r.Bit();
    pps->bottomFieldPocPresent = r.Bit();
    pps->sliceGroups = r.Ue() > 0;
    if (pps->sliceGroups)
        return !r.bad;  // left as it is: the slice header's end cannot be told without the map
    pps->numRefIdxL0 = int(r.Ue()) + 1;
    pps->numRefIdxL1 = int(r.Ue()) + 1;
    pps->weightedPred = r.Bit();
    pps->weightedBipredIdc = int(r.Bits(2));
    r.Se();
    r.Se();
    r.Se();
    pps->deblockingControl = r.Bit();
    r.Bit();
    pps->redundantPicCnt = r.Bit();
    return !r.bad && *id < 256;
}

using Sps = CH264RefMarking::Sps;
using Pps = CH264RefMarking::Pps;

// One operation of an adaptive dec_ref_pic_marking.
struct MarkingOp {
    // a is the picture number difference for 1 and 3, the long-term picture number for 2 and the
    // highest long-term index plus one for 4; b is the long-term index given by 3 and 6. Operation
    // 5 has no operand.
    uint32_t op, a = 0, b = 0;
};

// Writes value into bits [at, at + bits) of data, the highest bit first.
void SetBits(std::vector<uint8_t>& data, size_t at, int bits, int value)
{
    for (int i = 0; i < bits; ++i) {
        const size_t b = at + size_t(i);
        const uint8_t mask = uint8_t(0x80 >> (b % 8));
        if ((value >> (bits - 1 - i)) & 1)
            data[b / 8] |= mask;
        else
            data[b / 8] &= uint8_t(~mask);
    }
}

// Reads past the slice header's fields between the frame number and the reference marking:
// the picture order count, the redundant count, the reference lists and the weights.
void SkipToMarking(Reader& r, const Sps& sps, const Pps& pps, int sliceType, bool field)
{
    if (sps.pocType == 0) {
        r.Bits(sps.log2MaxPocLsb);
        if (pps.bottomFieldPocPresent && !field)
            r.Se();
    } else if (sps.pocType == 1 && !sps.deltaPocAlwaysZero) {
        r.Se();
        if (pps.bottomFieldPocPresent && !field)
            r.Se();
    }
    if (pps.redundantPicCnt)
        r.Ue();
    const bool isB = sliceType == 1, isP = sliceType == 0 || sliceType == 3;
    if (isB)
        r.Bit();
    int refs0 = pps.numRefIdxL0, refs1 = pps.numRefIdxL1;
    if (isP || isB) {
        if (r.Bit()) {
            refs0 = int(r.Ue()) + 1;
            if (isB)
                refs1 = int(r.Ue()) + 1;
        }
    }
    auto modifications = [&r]() {
        if (r.Bit())
            for (int n = 0; n < 100 && !r.bad; ++n) {
                const uint32_t idc = r.Ue();
                if (idc == 3)
                    break;
                r.Ue();
            }
    };
    if (sliceType != 2 && sliceType != 4)
        modifications();
    if (isB)
        modifications();
    // Explicit weights exist for P and SP slices under the flag, and for B slices only with mode
    // 1; mode 2 derives them and stores nothing.
    if ((pps.weightedPred && isP) || (pps.weightedBipredIdc == 1 && isB)) {
        r.Ue();
        if (sps.chromaArrayType != 0)
            r.Ue();
        for (int list = 0; list < (isB ? 2 : 1); ++list)
            for (int i = 0; i < (list == 0 ? refs0 : refs1) && !r.bad && i < 32; ++i) {
                if (r.Bit()) {
                    r.Se();
                    r.Se();
                }
                if (sps.chromaArrayType != 0 && r.Bit())
                    for (int j = 0; j < 4; ++j)
                        r.Se();
            }
    }
}

// The dec_ref_pic_marking of a non-IDR reference picture; false when the header is damaged.
bool ReadMarking(Reader& r, std::vector<MarkingOp>& ops)
{
    // A cleared flag means the sliding window: ops stays empty and the result can still be true.
    // The closing 0 is not stored; WriteMarking writes it again.
    const bool adaptive = r.Bit();
    for (int n = 0; adaptive && n < 66 && !r.bad; ++n) {
        MarkingOp o {r.Ue()};
        if (o.op == 0)
            break;
        if (o.op == 1 || o.op == 3)
            o.a = r.Ue();
        if (o.op == 2)
            o.a = r.Ue();
        if (o.op == 3 || o.op == 6)
            o.b = r.Ue();
        if (o.op == 4)
            o.a = r.Ue();
        ops.push_back(o);
    }
    return !r.bad;
}

// Where the header of a CABAC slice ends, after the fields that follow the marking: its data
// begins on the next byte. False when the header is damaged.
bool CabacHeaderEnd(Reader& r, const Pps& pps, int sliceType, size_t* end)
{
    if (sliceType != 2 && sliceType != 4)
        r.Ue();
    r.Se();
    if (sliceType == 3 || sliceType == 4) {
        if (sliceType == 3)
            r.Bit();
        r.Se();
    }
    if (pps.deblockingControl && r.Ue() != 1) {
        r.Se();
        r.Se();
    }
    *end = r.bit;
    return !r.bad;
}

// The header up to the marking of the key picture made an IDR picture of frame number 0 and its
// own identifier (the encoder's IDR pictures beside it use 0), whose marking keeps it as a
// short-term reference.
void WriteIdrHeader(Writer& w, const std::vector<uint8_t>& work, size_t frameNumAt, size_t afterFrameNum, size_t markingAt,
                    int log2MaxFrameNum)
{
    // The reference level stays and the unit type becomes 5: 0x61 turns into 0x65.
    for (int i = 0; i < 8; ++i)
        w.Bit(i < 3 ? (work[0] >> (7 - i)) & 1 : (5 >> (7 - i)) & 1);
    w.Copy(work, 8, frameNumAt);
    for (int i = 0; i < log2MaxFrameNum; ++i)
        w.Bit(0);
    w.Copy(work, frameNumAt + size_t(log2MaxFrameNum), afterFrameNum);
    w.Ue(1);  // idr_pic_id
    w.Copy(work, afterFrameNum, markingAt);
    // These two flags are the whole marking of an IDR picture; the operations read from the old
    // header are not written.
    w.Bit(0);  // no_output_of_prior_pics_flag
    w.Bit(0);  // long_term_reference_flag
}

// The header up to the marking as it is, then an adaptive marking of the kept operations.
void WriteMarking(Writer& w, const std::vector<uint8_t>& work, size_t markingAt, const std::vector<MarkingOp>& kept)
{
    w.Copy(work, 0, markingAt);
    // The flag stays 1 even when no operation is left: a 0 would make the decoder apply its
    // sliding window instead.
    w.Bit(1);
    for (const MarkingOp& o : kept) {
        w.Ue(o.op);
        if (o.op == 1 || o.op == 3 || o.op == 2 || o.op == 4)
            w.Ue(o.a);
        if (o.op == 3 || o.op == 6)
            w.Ue(o.b);
    }
    w.Ue(0);
}

// The rest of the slice after the marking (from restAt); false when it has no stop bit.
bool WriteRest(Writer& w, const std::vector<uint8_t>& work, size_t restAt, size_t headerEnd, bool cabac)
{
    // CABAC data starts on a byte boundary, so only the header's bits shift and the data bytes are
    // copied whole. A header ending at bit 45 has its data from byte (45 + 7) / 8 = 6; the old
    // alignment bits are left out and new ones written.
    if (cabac) {
        w.Copy(work, restAt, headerEnd);
        while (!w.Aligned())
            w.Bit(1);  // cabac_alignment_one_bit
        w.d.insert(w.d.end(), work.begin() + long((headerEnd + 7) / 8), work.end());
        return true;
    }
    // The rest up to the stop bit moves with the header; the stop bit and its padding follow.
    size_t stop = work.size() * 8;
    // Walks back over the padding to the last 1 bit. stop then lies one past it, so the copy below
    // ends at stop - 1 and the stop bit is written anew.
    while (stop > restAt && !((work[(stop - 1) / 8] >> (7 - (stop - 1) % 8)) & 1))
        --stop;
    if (stop <= restAt)
        return false;
    w.Copy(work, restAt, stop - 1);
    w.Bit(1);
    while (!w.Aligned())
        w.Bit(0);
    return true;
}

} // namespace

void CH264RefMarking::NoteParameterSet(int type, const std::vector<uint8_t>& rbsp)
{
    int id = 0;
    if (type == 7) {
        Sps sps;
        if (ParseSps(rbsp, &id, &sps))
            m_sps[id] = sps;
    } else {
        Pps pps;
        if (ParsePps(rbsp, &id, &pps))
            m_pps[id] = pps;
    }
}

void CH264RefMarking::NoteFirstSlice(bool idr, bool fresh, int frameNum, int refIdc, int sliceType, bool field, const Sps& sps)
{
    // Holds for one picture: Unit calls this only on a packet's first slice, so the key picture's
    // other slices still see it set.
    m_keyPicture = false;
    if (idr) {
        m_active = m_renumber = false;
    } else if (fresh) {
        m_active = true;
        m_keyFrameNum = frameNum;
        m_maxFrameNum = 1 << sps.log2MaxFrameNum;
        m_refsSince = 0;
        m_lastRefFrameNum = frameNum;
        if (m_restart && refIdc != 0 && sliceType == 2 && !field) {
            m_renumber = true;
            m_keyPicture = true;
        }
    } else if (m_active && refIdc != 0 && frameNum != m_lastRefFrameNum) {
        // Pictures in a row that share a number count once. With 16 frame numbers m_active ends at
        // the eighth new number; m_renumber is left alone, since renumbering has to go on until
        // the next IDR picture.
        m_lastRefFrameNum = frameNum;
        // Once as many reference pictures went by as frame numbers exist, none from before
        // the key picture can be held any more, nor told apart by number.
        if (++m_refsSince >= m_maxFrameNum / 2)
            m_active = false;
    }
}

void CH264RefMarking::Start(const AVCodecParameters* par)
{
    m_lengthSize = 0;
    m_active = false;
    const uint8_t* x = par ? par->extradata : nullptr;
    const int n = par ? par->extradata_size : 0;
    if (!x || n < 7)
        return;
    auto take = [this](const uint8_t* nal, size_t size) {
        bool first = false;
        Unit(nal, size, &first, false);
    };
    if (x[0] == 1) {  // avcC
        m_lengthSize = (x[4] & 3) + 1;
        size_t at = 5;
        // First the sequence sets, counted in the low five bits, then the picture sets, counted in
        // a whole byte. A set that runs past the end stops the reading, with the earlier ones
        // already handed over.
        for (int set = 0; set < 2 && at < size_t(n); ++set) {
            const int count = set == 0 ? (x[at++] & 0x1F) : x[at++];
            for (int i = 0; i < count && at + 2 <= size_t(n); ++i) {
                const size_t len = size_t(x[at] << 8 | x[at + 1]);
                at += 2;
                if (at + len > size_t(n))
                    return;
                take(x + at, len);
                at += len;
            }
        }
        return;
    }
    // Start codes.
    for (int i = 0; i + 3 < n;) {
        if (x[i] == 0 && x[i + 1] == 0 && x[i + 2] == 1) {
            int j = i + 3;
            while (j + 2 < n && !(x[j] == 0 && x[j + 1] == 0 && (x[j + 2] == 1 || x[j + 2] == 0)))
                ++j;
            if (j + 2 >= n)
                j = n;
            take(x + i + 3, size_t(j - i - 3));
            i = j;
        } else {
            ++i;
        }
    }
}

std::vector<uint8_t> CH264RefMarking::Unit(const uint8_t* nal, size_t size, bool* firstSlice, bool fresh)
{
    if (size < 2)
        return {};
    const int type = nal[0] & 0x1F;
    const int refIdc = (nal[0] >> 5) & 3;
    if (type == 7 || type == 8) {
        NoteParameterSet(type, ToRbsp(nal, size));
        return {};
    }
    if (type != 1 && type != 5)
        return {};
    const bool idr = type == 5;
    if (!fresh && !m_active && !m_renumber)
        return {};  // the common case: nothing to look at
    const std::vector<uint8_t> rbsp = ToRbsp(nal, size);
    Reader r {rbsp, 8};
    const uint32_t firstMb = r.Ue();
    const int sliceType = int(r.Ue() % 5);
    const auto pit = m_pps.find(int(r.Ue()));
    if (r.bad || pit == m_pps.end())
        return {};
    const Pps& pps = pit->second;
    // The slice names its PPS, which names its SPS; the width of the frame number is known only
    // from there.
    const auto sit = m_sps.find(pps.spsId);
    if (sit == m_sps.end())
        return {};
    const Sps& sps = sit->second;
    if (sps.separateColourPlanes)
        r.Bits(2);
    const size_t frameNumAt = r.bit;
    const int frameNum = int(r.Bits(sps.log2MaxFrameNum));
    bool field = false;
    if (!sps.frameMbsOnly && (field = r.Bit()))
        r.Bit();
    const size_t afterFrameNum = r.bit;
    // firstSlice is shared by the packet's units, so the state moves on once per packet however
    // many slices it has.
    if (firstMb == 0 && !*firstSlice) {
        *firstSlice = true;
        NoteFirstSlice(idr, fresh, frameNum, refIdc, sliceType, field, sps);
    }
    // Placed after NoteFirstSlice, so that IDR pictures and fields still move the state although
    // they are never rewritten.
    if (idr || field || pps.sliceGroups || r.bad || (!m_active && !m_renumber))
        return {};
    // Frame numbers counted from the key picture, which becomes an IDR picture: the same width,
    // so the unit keeps its layout.
    std::vector<uint8_t> work = rbsp;
    // Distance from the key picture, across the wrap: with 16 numbers, key 14 and frame 1 give (1
    // - 14 + 16) % 16 = 3. The key picture itself gets 0.
    const int renumbered = (frameNum - m_keyFrameNum + m_maxFrameNum) % m_maxFrameNum;
    const bool changed = m_renumber && renumbered != frameNum;
    if (changed)
        SetBits(work, frameNumAt, sps.log2MaxFrameNum, renumbered);
    auto unchangedLayout = [&]() { return changed ? ToNal(work) : std::vector<uint8_t> {}; };
    // Non-reference pictures have no marking, so at most their number changes.
    if (refIdc == 0 || (!m_active && !m_keyPicture))
        return unchangedLayout();
    // r still reads rbsp, but its positions hold in work as well, since SetBits moved nothing.
    SkipToMarking(r, sps, pps, sliceType, field);
    const size_t markingAt = r.bit;
    std::vector<MarkingOp> ops, kept;
    if (!ReadMarking(r, ops))
        return {};
    // The operations that name a picture from before the key picture go.
    for (const MarkingOp& o : ops)
        if (!m_active || !((o.op == 1 || o.op == 3) && int64_t(o.a) + 1 > renumbered))
            kept.push_back(o);
    if (kept.size() == ops.size() && !m_keyPicture)
        return unchangedLayout();
    const size_t restAt = r.bit;
    size_t headerEnd = 0;
    if (pps.cabac && !CabacHeaderEnd(r, pps, sliceType, &headerEnd))
        return {};
    Writer w;
    if (m_keyPicture)
        WriteIdrHeader(w, work, frameNumAt, afterFrameNum, markingAt, sps.log2MaxFrameNum);
    else
        WriteMarking(w, work, markingAt, kept);
    if (!WriteRest(w, work, restAt, headerEnd, pps.cabac))
        return {};
    ++m_rewritten;
    return ToNal(w.d);
}

bool CH264RefMarking::Filter(AVPacket* pkt, bool fresh, bool restart)
{
    // Set before the units are parsed, as NoteFirstSlice reads it.
    m_restart = restart;
    if (!pkt || !pkt->data || pkt->size <= 0)
        return true;
    const uint8_t* p = pkt->data;
    const size_t size = size_t(pkt->size);
    // Offsets into the packet, which stays untouched until the new one is complete. An empty
    // replaced means the original bytes are written.
    struct Piece {
        size_t begin, end;
        std::vector<uint8_t> replaced;
    };
    std::vector<Piece> units;
    bool changed = false, firstSlice = false;
    auto unit = [&](size_t b, size_t e) {
        Piece piece {b, e, Unit(p + b, e - b, &firstSlice, fresh)};
        changed = changed || !piece.replaced.empty();
        units.push_back(std::move(piece));
    };
    if (m_lengthSize > 0) {
        for (size_t at = 0; at + size_t(m_lengthSize) <= size;) {
            size_t len = 0;
            for (int k = 0; k < m_lengthSize; ++k)
                len = (len << 8) | p[at + size_t(k)];
            at += size_t(m_lengthSize);
            if (len > size - at)
                return true;  // not as expected: left as it is
            unit(at, at + len);
            at += len;
        }
    } else {
        size_t i = 0, begin = SIZE_MAX;
        while (i + 2 < size) {
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
                if (begin != SIZE_MAX) {
                    size_t end = i;
                    while (end > begin && p[end - 1] == 0)
                        --end;
                    unit(begin, end);
                }
                i += 3;
                begin = i;
            } else {
                ++i;
            }
        }
        if (begin != SIZE_MAX && begin < size)
            unit(begin, size);
    }
    if (!changed)
        return true;
    std::vector<uint8_t> out;
    out.reserve(size + 16);
    for (const Piece& u : units) {
        const uint8_t* d = u.replaced.empty() ? p + u.begin : u.replaced.data();
        const size_t n = u.replaced.empty() ? u.end - u.begin : u.replaced.size();
        if (m_lengthSize > 0) {
            for (int k = m_lengthSize - 1; k >= 0; --k)
                out.push_back(uint8_t((n >> (8 * k)) & 0xFF));
        } else {
            out.insert(out.end(), {0, 0, 0, 1});
        }
        out.insert(out.end(), d, d + n);
    }
    AVPacket* fresh_pkt = av_packet_alloc();
    if (!fresh_pkt || av_new_packet(fresh_pkt, int(out.size())) < 0) {
        av_packet_free(&fresh_pkt);
        return false;
    }
    std::memcpy(fresh_pkt->data, out.data(), out.size());
    // Carries over timestamps, flags and side data; the payload is not part of it.
    if (av_packet_copy_props(fresh_pkt, pkt) < 0) {
        av_packet_free(&fresh_pkt);
        return false;
    }
    // The old data is released before the move, which overwrites pkt without freeing it; the free
    // afterwards only drops the emptied shell.
    av_packet_unref(pkt);
    av_packet_move_ref(pkt, fresh_pkt);
    av_packet_free(&fresh_pkt);
    return true;
}

} // namespace editengine
