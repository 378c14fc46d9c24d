// The MPEG audio frame walk over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "media/ParseFrame.h"

// Finds a first frame, then walks on from it, passing that frame as the reference for each later
// search.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 1048576 bytes are skipped, which bounds the walk.
    if (size > 1 << 20)
        return 0;
    const auto length = static_cast<int32_t>(size);
    CParseFrame frame;
    tagMPAFRAMEINFO first;
    frame.FindFrame(first, data, length, 0, tagMPAFRAMEINFO {});
    tagMPAFRAMEINFO info;
    int32_t at = first.offset < 0 ? length : first.offset;
    while (at < length) {
        frame.FindFrame(info, data, length, at, first);
        if (info.offset < 0)
            break;
        // Without a positive length, step one byte past the frame's start.
        at = info.offset + (info.frameLength > 0 ? info.frameLength : 1);
    }
    return 0;
}
