#pragma once
// MPEG audio frame headers (ISO/IEC 11172-3, ISO/IEC 13818-3 and the MPEG-2.5 rates): tells
// a valid header from noise and finds the next frame in a byte buffer.
#include "platform/com/WinTypes.h"

struct tagMPAFRAMEINFO {
    int32_t offset = -1;           // of the frame header in the buffer; -1 when none
    int32_t samplesPerFrame = 0;
    int32_t channelMode = 0;       // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int32_t frameLength = 0;       // bytes, padding included
    double duration = 0;           // 100-ns units
    int32_t bitRate = 0;           // bits per second
    int32_t sampleRate = 0;        // Hz
};

class CParseFrame {
public:
    explicit CParseFrame(DWORD header = 0) : m_dwHeader(header) {}
    virtual ~CParseFrame() = default;

    void SetHeader(DWORD header) { m_dwHeader = header; }
    DWORD GetHeader() const { return m_dwHeader; }

    int IsValidHeader() const;
    int32_t GetSamplesPerFrame();

    // Searches from start for the first valid header whose sample rate equals the reference's
    // (any rate when the reference's is 0). Reads only inside [buffer, buffer + size).
    const tagMPAFRAMEINFO& FindFrame(tagMPAFRAMEINFO& result, const BYTE* buffer, int32_t size,
                                     int32_t start, const tagMPAFRAMEINFO& reference);

private:
    DWORD m_dwHeader = 0;
    int32_t m_nSamplesPerFrame = 0;
};
