/*
 * Tests 32-bit MPEG audio headers and derives a frame's size and duration from them while scanning
 * a buffer byte by byte. FindFrame loads each candidate into m_dwHeader, lets IsValidHeader reject
 * it, then takes the samples and rates that the frame length needs from GetSamplesPerFrame and the
 * tables. The methods share that member, so a header has to be set before it is tested or
 * measured. The validity test must come first: it keeps reserved indexes away from the tables and
 * zero out of the divisions.
 */
#include "ParseFrame.h"

#include "ByteReading.h"

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer index 1..3 -> Layer III, II, I][bit-rate index].
constexpr int kBitRates[2][4][16] = {
    {   // MPEG-1
        {},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // Layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // Layer II
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // Layer I
    },
    {   // MPEG-2 and MPEG-2.5 (low sampling rates): Layers II and III share a row
        {},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    },
};

// Hz by version bits (0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1) and sampling-rate index.
int SampleRate(uint32_t version, uint32_t index)
{
    // The base rates are those of MPEG-1; index 0 gives 44100, 22050 or 11025 Hz for versions 3, 2
    // and 0.
    static constexpr int kRates[3] = {44100, 48000, 32000};
    if (index > 2)
        return 0;
    switch (version) {
    case 3: return kRates[index];
    case 2: return kRates[index] / 2;
    case 0: return kRates[index] / 4;
    default: return 0;
    }
}

} // namespace

int CParseFrame::IsValidHeader() const
{
    const DWORD h = m_dwHeader;
    // The sync pattern is 11 bits here; the twelfth bit belongs to the version, and MPEG-2.5
    // clears it.
    if ((h & 0xFFE00000u) != 0xFFE00000u)
        return 0;
    if (((h >> 19) & 3u) == 1)   // reserved version
        return 0;
    if (((h >> 17) & 3u) == 0)   // reserved layer
        return 0;
    const DWORD bitRateIndex = (h >> 12) & 0xFu;
    // Index 0 is free format, whose frame length no table can give, and 15 is forbidden.
    if (bitRateIndex == 0 || bitRateIndex == 15)
        return 0;
    if (((h >> 10) & 3u) == 3)
        return 0;
    if ((h & 3u) == 2)
        return 0;
    return 1;
}

int32_t CParseFrame::GetSamplesPerFrame()
{
    const DWORD version = (m_dwHeader >> 19) & 3u;
    const DWORD layer = (m_dwHeader >> 17) & 3u;
    int32_t samples = 0;
    if (version == 3) {
        if (layer == 3) samples = 384;
        else if (layer == 2 || layer == 1) samples = 1152;
    } else if (version == 2 || version == 0) {
        if (layer == 3) samples = 384;
        else if (layer == 2) samples = 1152;
        else if (layer == 1) samples = 576;
    }
    m_nSamplesPerFrame = samples;
    return samples;
}

const tagMPAFRAMEINFO& CParseFrame::FindFrame(tagMPAFRAMEINFO& result, const BYTE* buffer, int32_t size,
                                              int32_t start, const tagMPAFRAMEINFO& reference)
{
    // Cleared before reference is read, so the two arguments must be different objects.
    result = tagMPAFRAMEINFO {};
    if (!buffer || size < 4)
        return result;
    if (start < 0)
        start = 0;
    for (int32_t p = start; p <= size - 4; ++p) {
        m_dwHeader = MediaBytes::Be32(buffer + p);
        if (!IsValidHeader())
            continue;
        const DWORD version = (m_dwHeader >> 19) & 3u;
        const DWORD layer = (m_dwHeader >> 17) & 3u;
        const DWORD bitRateIndex = (m_dwHeader >> 12) & 0xFu;
        const int32_t samples = GetSamplesPerFrame();
        const int sampleRate = SampleRate(version, (m_dwHeader >> 10) & 3u);
        const int bitRate = kBitRates[version == 3 ? 0 : 1][layer][bitRateIndex] * 1000;
        const bool padded = ((m_dwHeader >> 9) & 1u) != 0;
        uint32_t frameLength = 0;
        if (layer == 3) {
            // Layer I frames are whole 4-byte slots, its padding one slot.
            frameLength = (static_cast<uint32_t>(12ull * static_cast<uint32_t>(bitRate) / static_cast<uint32_t>(sampleRate))
                           + (padded ? 1u : 0u)) * 4u;
        } else {
            // MPEG-1 Layer III at 128 kbit/s and 44100 Hz: 128000 * 1152 / 44100 = 3343 bits, / 8
            // = 417 bytes, 418 with padding.
            frameLength = static_cast<uint32_t>(static_cast<uint64_t>(bitRate) * static_cast<uint32_t>(samples)
                                                / static_cast<uint32_t>(sampleRate)) / 8
                + (padded ? 1u : 0u);
        }

        result.samplesPerFrame = samples;
        result.channelMode = static_cast<int32_t>((m_dwHeader >> 6) & 3u);
        result.bitRate = bitRate;
        result.sampleRate = sampleRate;
        result.frameLength = static_cast<int32_t>(frameLength);
        result.duration = static_cast<double>(samples) * 10000000.0 / sampleRate;
        // The other fields are filled by now, so if only other rates turn up they describe the
        // last valid header while offset stays -1; offset alone tells success.
        if (reference.sampleRate == 0 || reference.sampleRate == sampleRate) {
            result.offset = p;
            break;
        }
    }
    return result;
}
