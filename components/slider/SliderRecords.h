#pragma once
// The timeline slider's records and ids, as the workspace knows them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QString>

#include "platform/com/Guid.h"
#include "platform/com/WinTypes.h"

// The control's class id.
inline constexpr CLSID CLSID_QVLOCXSlider = {0xA086E273, 0x774B, 0x4C18, {0x91, 0xDE, 0x80, 0xAB, 0xA5, 0x0F, 0x44, 0x6E}};
// {A5502FCA-37C2-47D5-8526-19B9176DDAB0}: the control's typed dispatch interface.
inline constexpr IID IID_IQVLSliderCtrl = {0xA5502FCA, 0x37C2, 0x47D5, {0x85, 0x26, 0x19, 0xB9, 0x17, 0x6D, 0xDA, 0xB0}};

// Parameters of the control's IModuleConfig.
inline constexpr GUID SLP_KeyFramePositioning = {0x8C3F8D06, 0x0DBE, 0x47F3, {0xBF, 0x50, 0x51, 0x35, 0x21, 0x01, 0x79, 0x37}};
inline constexpr GUID SLP_NextKeyFrame = {0x119A7513, 0x28DC, 0x47DB, {0xA6, 0x75, 0x69, 0x64, 0xFB, 0xCB, 0xC8, 0xB6}};
inline constexpr GUID SLP_PreviousKeyFrame = {0x1D2F10CB, 0x1A6D, 0x4832, {0xB7, 0x40, 0x4C, 0x98, 0x36, 0x4D, 0x8C, 0xF1}};
inline constexpr GUID SLP_MarkerKeyFrame = {0x76C303B9, 0x2FEF, 0x44A9, {0xAF, 0x37, 0x23, 0x5B, 0xB1, 0x00, 0x8B, 0x62}};
inline constexpr GUID SLP_FrameTimes = {0x4DD67723, 0xB9F9, 0x484D, {0xB9, 0xAA, 0xE6, 0x1B, 0x5A, 0x9B, 0x4C, 0x7D}};
// Media time of the source's last key frame (VT_I8 out); fails until the index is read.
inline constexpr GUID SLP_LastKeyFrame = {0xF9324BE8, 0x01E2, 0x4E93, {0xA6, 0x61, 0x74, 0x3F, 0xE5, 0x0F, 0xD0, 0x6D}};
inline constexpr GUID SLP_NavigateToInterlacedFields = {0xAF1E8B72, 0x19D6, 0x4872, {0xA7, 0x74, 0xA2, 0x87, 0x25, 0xBF, 0x75, 0xD0}};

// Marker flag bits the control itself acts on.
inline constexpr DWORD SLIDER_MARKER_AUDIO_SILENCE = 0x1;
inline constexpr DWORD SLIDER_MARKER_COLLAPSED = 0x10;
inline constexpr DWORD SLIDER_MARKER_BEGIN_END = 0x20;

#pragma pack(push, 4)
struct tagSLIDERMARKER {
    int64_t id = -1;
    int64_t time = -1;
    int64_t prevTime = -1;   // time before the current drag
    int64_t jumpBase = -1;   // -1 none
    uint8_t selected = 0;
    uint8_t valid = 0;
    int32_t state = -1;
    DWORD flags = 0;
    int32_t spare = 0;
};

struct tagSLIDERINTERVAL {
    int64_t start = -1;
    int64_t stop = -1;       // -1 when the cursor is in no fragment
    uint8_t kept = 0;
    int32_t firstMarker = -1;
    DWORD flags = 0;         // bit 0 audio silence, 0x10 collapsed
    int32_t spare = 0;
};
#pragma pack(pop)

// Where a time of the timeline plays from: the full axis (the clips back to back, cut-out
// fragments included: what a player of the whole timeline counts) and the time inside the
// clip's file. clip -1: the timeline has no clips, and the source time is the full time.
struct tagSLIDERSOURCEPLACE {
    int32_t clip = -1;
    int32_t record = -1;  // the clip's place in the track
    int64_t full = 0;
    int64_t source = 0;
};

// A stretch of the full axis inside one clip; record is the clip's place in the track.
struct tagSLIDERSOURCESPAN {
    int32_t clip = -1;
    int32_t record = -1;
    int64_t fullStart = 0;
    int64_t sourceStart = 0;
    int64_t length = 0;
};

// The view state: opaque to the program but for the visible end at byte offset 16.
struct tagSLIDERVIEWSTATE {
    double zoom = 0;
    int64_t visibleStart = 0;
    double visibleEnd = 0;
    int64_t cursor = 0;
    int32_t zoomStep = 0;
    int32_t spare = 0;
};
static_assert(sizeof(tagSLIDERVIEWSTATE) == 40);
static_assert(offsetof(tagSLIDERVIEWSTATE, visibleEnd) == 16);

// What the control needs of a newly opened source.
struct tagSLIDERSOURCEINFO {
    QString sourceName;
    int32_t fileType = 0;
    int32_t timelineMediaType = 0;
    int32_t thumbnailWidth = 110;
    int32_t thumbnailHeight = 80;
    QString profile;
    QString indexFile;
    QString productClsid;
    int32_t videoStream = 0;
    int32_t audioStream = 0;
    QString peaksFolder;
    int32_t waveformFollowsSliderOff = 0;
    bool clipsFound = true;
};

// The frame-times request of the parameter object: the media times of the frames that start
// at or after start and before end, ascending. Passed as VT_BYREF|VT_UI1 holding its address.
struct tagFRAMETIMESREQUEST {
    int64_t start = 0;
    int64_t end = 0;
    int32_t reserved = 0;
    std::vector<int64_t> times;
};
