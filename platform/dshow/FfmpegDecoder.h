#pragma once
// The libavcodec decoder that stands for every decoder class id of the program. Video comes out
// as I420 (when the codec decodes 4:2:0) or RGB32 bottom-up, as the downstream pin accepts, and
// turned as the stream's display matrix asks (RGB32 only then, in the shown size);
// audio as 16-bit PCM at the stream's rate and channels. Frames before the segment start (after
// a seek) and at or after its stop are not delivered, so a seek lands on its frame.
// Decoding runs on the upstream pin's delivery thread.
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ffmpeg/FfmpegPtr.h"
#include "platform/ffmpeg/Orientation.h"

#include "BaseClasses.h"

inline constexpr CLSID CLSID_FfmpegDecoder = MakeGuid("{37211C86-837B-4342-B541-2702C44CFEC2}");

// Converts a decoded picture into the planes given; the failure names file (the stream's
// source) and carries FFmpeg's message. A conversion that writes no row is a failure too.
ff::Error ScalePicture(SwsContext* sws, const AVFrame* frame, uint8_t* const planes[], const int strides[], const QString& file);

// Buffers for the pictures handed downstream, used again once the sample that held one is let
// go: a fresh 4K picture is 33 MB of pages the system must fault in, on every frame. Any thread.
class CPictureBufferPool final : public std::enable_shared_from_this<CPictureBufferPool> {
public:
    // A buffer of size bytes, back in the pool when its last holder lets go (a size change
    // lets go of the kept ones).
    std::shared_ptr<BYTE> Take(size_t size);

private:
    struct FreeBuffer {
        void operator()(BYTE* p) const;
    };
    using Buffer = std::unique_ptr<BYTE, FreeBuffer>;
    // Backed by huge pages where the system gives them: a picture's first write otherwise
    // faults in its pages one by one, and the first picture after an open waits for that.
    static Buffer Allocate(size_t size);
    void Give(Buffer buffer, size_t size);
    // One on screen, one waiting for its time, one being filled.
    static constexpr size_t kKept = 3;
    std::mutex m_mutex;  // guards the two below
    std::vector<Buffer> m_free;
    size_t m_size = 0;
};

class CFfmpegDecoder final : public CBaseFilter {
public:
    CFfmpegDecoder(REFCLSID clsid, const QString& name);
    ~CFfmpegDecoder() override;

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;
    HRESULT Stop() override;
    // Why the last picture or sound could not be passed on (the graph had EC_ERRORABORT); empty
    // when nothing failed.
    QString LastError() const;

private:
    class CInputPin;
    class COutputPin;
    friend class CInputPin;
    friend class COutputPin;

    HRESULT CheckInputType(const CMediaType* pmt) const;
    HRESULT OpenDecoder(const CMediaType* pmt);
    HRESULT GetOutputType(int i, CMediaType* pmt);
    HRESULT Decode(const AVPacket* pkt);       // null drains
    HRESULT DecodeWith(AVCodecContext* c, const AVPacket* pkt);
    // The packet holds the picture at the segment start and the decoder keeps it back.
    bool HoldsCue(const AVPacket* pkt) const;
    HRESULT DecodeCue();
    HRESULT DeliverFrame(AVFrame* frame);
    HRESULT FillVideo(AVFrame* frame, BYTE* dst);
    HRESULT Fail(const ff::Error& error);
    void FlushDecoder();

    CCritSec m_filterLock;
    std::unique_ptr<CInputPin> m_pInput;
    std::unique_ptr<COutputPin> m_pOutput;
    CSeekingPassThru m_seeking;

    // Streaming state, guarded by m_streamLock (held by Receive, EndOfStream and flushes).
    std::mutex m_streamLock;
    ff::CodecContextPtr m_ctx;
    ff::CodecContextPtr m_cueCtx;  // the cue's decoder of one thread, made at the first cue
    CMediaType m_inType;  // the input's type, for the cue's decoder
    std::shared_ptr<CPictureBufferPool> m_pictures = std::make_shared<CPictureBufferPool>();  // the video samples' memory
    ff::FramePtr m_frame;
    ff::SwsPtr m_sws;
    ff::SwrPtr m_swr;
    int m_swsFormat = -1, m_swsW = 0, m_swsH = 0;
    ff::Orientation m_orientation;    // of the input stream's pictures
    std::vector<uint8_t> m_unturned;  // one picture as decoded, before the turn
    REFERENCE_TIME m_rtAvgFrame = 0;
    REFERENCE_TIME m_rtNext = 0;
    HRESULT m_hrDownstream = S_OK;
    int m_decodeErrors = 0;
    // The picture a seek lands on is shown as soon as it is decoded: when the decoder holds
    // pictures back (frame threads, reordering), the segment's first packets go once more
    // through a decoder of one thread, drained for it; the main decoder's pictures up to the
    // cue are then dropped.
    static constexpr size_t kCueReplayPackets = 4;
    std::vector<ff::PacketPtr> m_segmentPackets;  // the segment's first packets, while the cue is due
    bool m_bCueDue = true;                        // no picture at or after the start delivered yet
    bool m_bCueDrained = false, m_bDraining = false;
    REFERENCE_TIME m_rtDelivered = INT64_MIN;     // after a drain: the last picture it delivered
    // The output pin's type, kept here so that delivery need not take the filter lock, which a
    // connection holds while it opens the decoder.
    CMediaType m_outType;
    QString m_sourceFile;  // the upstream source's file, named in errors; read at connection

    mutable std::mutex m_errorMutex;  // guards m_error
    QString m_error;
};
