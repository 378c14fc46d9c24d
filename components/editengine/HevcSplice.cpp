/*
 * Finds and frames the HEVC units that a join between re-encoded and copied pictures needs.
 * ForEachUnit walks a buffer in either framing and hands its units to a callback, AppendUnit
 * writes a unit in the framing asked for, and the public functions build on these two. No state is
 * kept between calls. A lengthSize of 0 stands for start codes throughout.
 */
#include "HevcSplice.h"

#include <functional>

extern "C" {
#include <libavcodec/codec_par.h>
}

namespace editengine {

namespace {

constexpr int kVps = 32, kSps = 33, kPps = 34, kEndOfSequence = 36;

// The type sits in the six bits below the top bit: 0x42 gives 33, a sequence parameter set.
int UnitType(const uint8_t* unit) { return (unit[0] >> 1) & 0x3F; }

// Each unit (header first) of data, framed by start codes or by lengthSize bytes of length;
// stops early when f returns false.
void ForEachUnit(const uint8_t* data, size_t size, int lengthSize, const std::function<bool(const uint8_t*, size_t)>& f)
{
    if (lengthSize > 0) {
        for (size_t at = 0; at + size_t(lengthSize) <= size;) {
            size_t n = 0;
            for (int k = 0; k < lengthSize; ++k)
                n = (n << 8) | data[at + size_t(k)];
            at += size_t(lengthSize);
            if (n > size - at)
                return;  // damaged: the rest is no unit
            // An HEVC unit header takes two bytes, so anything shorter is passed over without
            // ending the walk.
            if (n >= 2 && !f(data + at, n))
                return;
            at += n;
        }
        return;
    }
    size_t begin = 0;
    bool inUnit = false;
    auto unitEnds = [&](size_t end) {
        while (end > begin && data[end - 1] == 0)
            --end;  // the next start code's leading zero, or trailing zeros
        return end - begin < 2 || f(data + begin, end - begin);
    };
    for (size_t i = 0; i + 2 < size;) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (inUnit && !unitEnds(i))
                return;
            i += 3;
            begin = i;
            inUnit = true;
        } else {
            ++i;
        }
    }
    if (inUnit)
        unitEnds(size);
}

void AppendUnit(QByteArray& out, const uint8_t* unit, size_t size, int lengthSize)
{
    if (lengthSize > 0) {
        for (int k = lengthSize - 1; k >= 0; --k)
            out.append(char((size >> (8 * k)) & 0xFF));
    } else {
        out.append("\0\0\0\1", 4);
    }
    out.append(reinterpret_cast<const char*>(unit), qsizetype(size));
}

} // namespace

bool HevcCarriesParameterSets(const uint8_t* data, size_t size, int lengthSize)
{
    bool found = false;
    ForEachUnit(data, size, lengthSize, [&](const uint8_t* unit, size_t) {
        // Returning false at the first match ends the walk, so a later unit cannot overwrite
        // found.
        found = UnitType(unit) == kSps;
        return !found;
    });
    return found;
}

QByteArray HevcParameterSets(const AVCodecParameters* par, int lengthSize)
{
    QByteArray out;
    if (!par || !par->extradata || par->extradata_size < 4)
        return out;
    const uint8_t* x = par->extradata;
    const size_t size = size_t(par->extradata_size);
    auto keep = [&](const uint8_t* unit, size_t n) {
        const int type = UnitType(unit);
        if (type == kVps || type == kSps || type == kPps)
            AppendUnit(out, unit, n, lengthSize);
        return true;
    };
    // A setup with another first byte, or too short for an hvcC header, is read as start codes,
    // whatever framing the output gets.
    if (x[0] != 1 || size < 23) {
        ForEachUnit(x, size, 0, keep);  // start codes
        return out;
    }
    // hvcC: 22 bytes of profile and format, then arrays of units, each with a 2-byte length.
    size_t at = 23;
    // The type byte that opens each array is skipped: keep looks at the unit's own header.
    for (int arrays = x[22]; arrays > 0 && at + 3 <= size; --arrays) {
        int count = (x[at + 1] << 8) | x[at + 2];
        at += 3;
        for (; count > 0 && at + 2 <= size; --count) {
            const size_t n = size_t((x[at] << 8) | x[at + 1]);
            at += 2;
            // A set longer than the data left gives an empty result, even if others were already
            // kept.
            if (n > size - at)
                return QByteArray();
            if (n >= 2)
                keep(x + at, n);
            at += n;
        }
    }
    return out;
}

QByteArray HevcEndOfSequence(int lengthSize)
{
    // The bytes are 0x48 0x01: 36 << 1 = 72, and the temporal id is stored plus one.
    const uint8_t unit[] = {uint8_t(kEndOfSequence << 1), 1};  // layer 0, temporal id 0
    QByteArray out;
    AppendUnit(out, unit, sizeof unit, lengthSize);
    return out;
}

} // namespace editengine
