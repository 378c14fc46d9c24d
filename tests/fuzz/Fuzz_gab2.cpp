// "GAB2" subtitle blocks over arbitrary bytes, and the text check of what they carry.
#include <cstddef>
#include <cstdint>

#include "media/SubtitleStreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SubtitleStreamReader reader;
    if (reader.Parse(data, static_cast<uint32_t>(size))) {
        tagSUBTITLEMEDIATYPE mediaType;
        reader.Load(&mediaType);
        reader.GetName();
    }
    return 0;
}
