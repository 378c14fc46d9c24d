#pragma once
// The one place that owns FFmpeg objects: a smart pointer per object type with its own
// freeing function, and errors as values.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

namespace ff {

// Also closes the reader an input that is not a regular file was given.
void CloseInput(AVFormatContext* ctx);
struct InputDeleter {
    void operator()(AVFormatContext* ctx) const { CloseInput(ctx); }
};
struct OutputDeleter {
    void operator()(AVFormatContext* ctx) const
    {
        if (!ctx)
            return;
        if (ctx->oformat && !(ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct BsfDeleter {
    void operator()(AVBSFContext* b) const { av_bsf_free(&b); }
};
struct ParserDeleter {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfDeleter>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserDeleter>;

inline PacketPtr MakePacket() { return PacketPtr(av_packet_alloc()); }
inline FramePtr MakeFrame() { return FramePtr(av_frame_alloc()); }

// FFmpeg's message for an error code (av_err2str does not compile in C++).
QString ErrorText(int errnum);

// A failed operation: what was done, on which file, and FFmpeg's word for it.
struct Error {
    int code = 0;          // the AVERROR, 0 when none
    QString operation;     // "avformat_open_input"
    QString file;
    QString message;       // FFmpeg's text

    bool IsError() const { return code < 0; }
    QString ToString() const;
    static Error From(int code, const QString& operation, const QString& file = QString());
};

// Opens an input with an interrupt callback bound to cancel, so a blocked read can end.
// cancel may be null; it must outlive the input. Paths come from task and project files: they
// are opened as local files only (no network, no "concat:" or "subfile," reading other files),
// unless options name their own protocol_whitelist. A format, where the caller knows it, spares
// trying every demultiplexer on the file's first bytes. With hollow (a regular file), the
// demultiplexer reads the whole file while it opens and probes, the ranges given no more after
// that (see OpenHollowInput).
struct ByteRange;
InputPtr OpenInput(const QString& path, const std::atomic<bool>* cancel, Error* error,
                   AVDictionary** options = nullptr, bool findStreamInfo = true, const AVInputFormat* format = nullptr,
                   const std::vector<ByteRange>* hollow = nullptr);

// Opens path for writing as a local file only, for the same reason.
int OpenOutputFile(AVIOContext** pb, const QString& path, const AVIOInterruptCB* interrupt);

// Converts between a stream's time base and 100-ns units.
constexpr AVRational kRefTimeBase {1, 10000000};
inline int64_t ToRefTime(int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, kRefTimeBase); }
inline int64_t FromRefTime(int64_t rt, AVRational tb) { return av_rescale_q(rt, kRefTimeBase, tb); }

} // namespace ff
