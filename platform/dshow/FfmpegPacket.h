#pragma once
// A demultiplexed packet behind a CMediaSample: our decoder takes it whole (side data, flags,
// decode time stamp), with pts and dts already in 100-ns units relative to the segment start.
#include "platform/ffmpeg/FfmpegPtr.h"

#include "BaseClasses.h"

struct CPacketRef {
    ff::PacketPtr packet;
};

// The packet behind a sample made by our demultiplexer; null for any other sample.
inline const AVPacket* PacketOfSample(IMediaSample* sample)
{
    auto* ours = dynamic_cast<CMediaSample*>(sample);
    if (!ours || !ours->Keep())
        return nullptr;
    return static_cast<CPacketRef*>(ours->Keep().get())->packet.get();
}
