#pragma once
// What the engine knows of each container: which muxer writes it and how its demuxer behaves
// when cutting. One row per format, with its reason.
#include <QString>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVInputFormat;
struct AVOutputFormat;

namespace editengine {

struct SourceQuirks {
    // Audio can sit far ahead of video in the file, so a seek lands after audio that belongs
    // to the cut: start reading this much earlier (100-ns units).
    int64_t preroll = 0;
    // The demuxer gives packets no timestamps; times are counted from the frame rate and the
    // file is always read from its beginning.
    bool countFrames = false;
};

SourceQuirks QuirksOf(const AVInputFormat* format);

// The muxer for a group: its output type (0 keeps the source container, chosen from the
// source's demuxer and the codecs), the output path's extension choosing between members of
// one family (mp4/mov, matroska/webm). Null with a reason when no muxer fits.
const AVOutputFormat* ChooseMuxer(int outType, const AVInputFormat* source, const std::vector<AVCodecID>& codecs,
                                  const QString& outputPath, QString* why);

// AVI times every stream by its chunk count from the file's start: a stream cannot begin later
// than another.
bool IsSlotTimed(const AVOutputFormat* muxer);

// Whether the muxer can carry the codec (unknown counts as yes; the muxer decides then).
bool MuxerCanHold(const AVOutputFormat* muxer, AVCodecID codec);

} // namespace editengine
