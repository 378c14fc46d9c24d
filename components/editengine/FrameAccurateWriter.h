#pragma once
// Frame-accurate cutting: the pictures between a cut and the next key frame are decoded and
// encoded again with an encoder of the source's codec; whole groups of pictures in between are
// copied untouched, as are the other streams.
#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

#include "EditJob.h"
#include "StreamCopyWriter.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
namespace ff {
struct ByteRange;
struct Source;
}

namespace editengine {

// The encoder that re-encodes a codec's pictures to match the copied ones when no encoder is
// preferred; empty when the engine cannot do it for that codec here.
QString ReencoderFor(AVCodecID codec);

struct AccurateStats {
    int64_t copiedPictures = 0, encodedPictures = 0;
    int64_t copiedBytes = 0, encodedBytes = 0;  // of the video stream
    int encoderThreads = 0;                     // the most threads an encoder was opened with
};

// A run of the writer for a caller that lays the media data out itself and copies what is
// copied: the source is read hollow where the caller copies it (key pictures excepted), the
// output goes to the rehearsal's own I/O context, and each packet written is told. Copied
// pictures read hollow are written as they lie; a run that would change one fails.
class IAccurateRehearsal {
public:
    virtual ~IAccurateRehearsal() = default;
    // The byte ranges of the source not to read, sorted; pos inside one of them.
    virtual const std::vector<ff::ByteRange>* Hollow() const = 0;
    virtual bool InHollow(int64_t pos) const = 0;
    virtual AVIOContext* Output() = 0;
    // Right after the output's header, and before its trailer once every packet is written.
    virtual bool DataBegins(AVFormatContext* oc, QString* why) = 0;
    virtual bool DataEnds(AVFormatContext* oc, QString* why) = 0;
    // A packet handed to the muxer for an output stream: the source's sample at sourcePos as it
    // lies there, or bytes of the writer's own (coded, or changed from the source's).
    virtual void Written(int stream, const AVPacket* pkt, int64_t sourcePos, bool asInSource) = 0;
    // Whether the packets told go on to the muxer. A rehearsal that lays the output out itself
    // from what it is told needs only the muxer's header, which sets the output's time bases.
    virtual bool Muxes() const { return true; }
    // The source stream of each output stream, in output order (streams the output carries
    // along, such as attachments, follow them), told before the header is written.
    virtual void Chosen(const std::vector<int>& inputs) { (void)inputs; }
    // Each packet read from the source, before the writer sees it: false passes over it, as a
    // run of the source the caller lays out whole and may move the reading past (ic's own
    // seek); a why set fails the run.
    virtual bool Takes(AVFormatContext* ic, const AVPacket* pkt, QString* why)
    {
        (void)ic, (void)pkt, (void)why;
        return true;
    }
};

class CFrameAccurateWriter {
public:
    explicit CFrameAccurateWriter(const std::atomic<bool>& cancel) : m_cancel(cancel) {}
    // E_NOTIMPL (nothing written, message says why) when the source cannot be cut this way;
    // the caller then decides on key-frame cuts. On any other failure the output is removed.
    WriteResult Write(const OutputJob& job, const ProgressFn& progress, AccurateStats* stats = nullptr,
                      IAccurateRehearsal* rehearsal = nullptr);
    // As Write, reading the job's first source through src, which the caller opened on it and
    // keeps: it is read from wherever it stands and handed back as the run leaves it. For jobs
    // whose clips copy no group of pictures whole, so no tail is coded ahead on a reader of its own.
    WriteResult WriteSeams(ff::Source& src, const OutputJob& job, const ProgressFn& progress, AccurateStats* stats = nullptr);

private:
    const std::atomic<bool>& m_cancel;
};

} // namespace editengine
