#pragma once
// What the engine knows of each container: which muxer writes it (an output type's writer is its
// row of the format table, core/FormatTable.h) and how its demuxer behaves when cutting. One row
// per format, with its reason.
#include <QString>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodecParameters;
struct AVDictionary;
struct AVFormatContext;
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

// What a container holds beside its streams.
struct ContainerExtras {
    bool chapters = false;
    bool attachments = false;  // files (fonts) as attachment streams
    bool covers = false;       // cover pictures as attached-picture streams
    bool coversAsAttachments = false;  // covers become attachments named as covers
};
ContainerExtras ExtrasOf(const AVOutputFormat* muxer);

// Whether the muxer can carry a stream. Where FFmpeg's table does not know, the muxer is
// set up with that stream alone to hear its answer.
bool MuxerCanHold(const AVOutputFormat* muxer, const AVCodecParameters* par);

// A transport stream output of a transport stream with several programs keeps them: each
// program of the source with a stream in the output becomes one of the output's, with its
// number, names and streams. selected gives the input stream of each output stream (-1: none).
// False when memory ran out.
bool KeepPrograms(const AVFormatContext* source, const std::vector<int>& selected, AVFormatContext* output);

// What the engine's flag word asks of an output: muxer options into options and, for
// transport streams whose program information is kept, the source's stream ids (PIDs).
// selected gives the input stream of each output stream.
void ApplyEngineFlags(uint32_t flags, const AVFormatContext* source, const std::vector<int>& selected,
                      AVFormatContext* output, AVDictionary** options);

} // namespace editengine
