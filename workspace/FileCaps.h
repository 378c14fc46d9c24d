#pragma once
#include <cstdint>

// What the media file and its player offer; set by the open sequence.
struct FileCaps {
    bool hasVideo = true;
    bool hasAudio = true;
    bool timelineObject = true;
    int32_t fileType = 0;
};
