// Parameter-set parsing over arbitrary bytes, as Annex B and as length-prefixed units.
#include <cstddef>
#include <cstdint>

#include "media/H264Sps.h"

// Feeds the same input to the SPS parser, the size and duration helpers and a walk over NAL units,
// ignoring what they compute.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto length = static_cast<uint32_t>(size);
    tagH264SPS sps = MakeEmptyH264Sps();
    ParseSpsFromBuffer(data, length, &sps, 0);
    H264FrameWidth(sps);
    H264FrameHeight(sps);
    H264MaxFrameSizeForLevel(sps.level_idc);
    int64_t duration = 0;
    GetFrameDurationFromSps(data, length, &duration);
    if (size > 1) {
        tagH264SPS prefixed = MakeEmptyH264Sps();
        // The first byte picks a length prefix of 1 to 4 bytes: 7 % 4 is 3, giving 4.
        ParseSpsFromBuffer(data + 1, length - 1, &prefixed, 1 + data[0] % 4);
    }
    NALUnit nal;
    uint32_t at = 0;
    // Each parse resumes where the previous unit's payload ended.
    while (at < length && nal.Parse(data + at, length - at, 0, false))
        at = static_cast<uint32_t>(nal.m_pPayload - data) + nal.m_cbPayload;
    return 0;
}
