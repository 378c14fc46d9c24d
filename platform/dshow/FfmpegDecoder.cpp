/*
 * A DirectShow filter that decodes compressed audio or video with libavcodec and delivers 16-bit
 * PCM, I420 or RGB32. Setting the input type opens the decoder, and the output types are derived
 * from it, so the input has to connect first. A sample then runs from the input pin's Receive
 * through Decode and DecodeWith to DeliverFrame, which converts the frame and passes it on. Both
 * pins share the decoder, converters and cue state under m_streamLock. After a flush, a second
 * decoder replays the packets so far to show the picture at the segment start early.
 */
#include "FfmpegDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/mman.h>

#include "FfmpegMediaType.h"
#include "FfmpegPacket.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace {

// The file the filter upstream of the pin reads, when it is a file source; empty otherwise.
QString SourceFileOf(IPin* upstream)
{
    PIN_INFO info {};
    if (!upstream || FAILED(upstream->QueryPinInfo(&info)) || !info.pFilter)
        return QString();
    // QueryPinInfo hands back the filter with a reference added; Attach takes that reference over,
    // so it is released on each return below.
    const ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Attach(info.pFilter);
    ComPtr<IFileSourceFilter> source;
    LPOLESTR name = nullptr;
    if (FAILED(owner.As(IID_IFileSourceFilter, source)) || !source || FAILED(source->GetCurFile(&name, nullptr)) || !name)
        return QString();
    const QString path = FromU16(name);
    // GetCurFile allocates the name and leaves it to the caller, hence the free once the text is
    // converted.
    CoTaskMemFree(name);
    return path;
}

} // namespace

void CPictureBufferPool::FreeBuffer::operator()(BYTE* p) const
{
    // One deleter serves both kinds of buffer from Allocate, since memory from malloc and from
    // aligned_alloc is released with free.
    std::free(p);
}

// Sizes below half a huge page (1 MiB) come from plain malloc, as rounding them up to 2 MiB would
// waste more than half. The result holds null when memory runs out, which Take turns into an empty
// pointer.
CPictureBufferPool::Buffer CPictureBufferPool::Allocate(size_t size)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    if (size < kHugePage / 2)
        return Buffer(static_cast<BYTE*>(std::malloc(size)));
    // aligned_alloc wants a size that is a multiple of the alignment. A 1920x1080 RGB32 picture of
    // 8294400 bytes becomes 4 huge pages, 8388608 bytes.
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    auto* p = static_cast<BYTE*>(std::aligned_alloc(kHugePage, rounded));
    // Only advice: without huge pages the buffer is as good, its pages come one by one.
    if (p)
        madvise(p, rounded, MADV_HUGEPAGE);
    return Buffer(p);
}

// Hands out a kept buffer of this size or a new one. The pool serves one size at a time: asking
// for another drops the kept buffers and makes that size current. Allocation happens outside the
// lock, so a slow one does not hold up buffers coming back.
std::shared_ptr<BYTE> CPictureBufferPool::Take(size_t size)
{
    Buffer buffer;
    {
        std::lock_guard lk(m_mutex);
        if (size != m_size) {
            m_free.clear();
            m_size = size;
        }
        if (!m_free.empty()) {
            buffer = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    if (!buffer)
        buffer = Allocate(size);
    if (!buffer)
        return {};
    // The deleter returns the buffer to the pool instead of freeing it. It holds the pool weakly,
    // so samples still held downstream may outlive the filter; then lock() yields null and the
    // unique pointer frees the memory. weak_from_this needs the pool itself to be owned by a
    // shared_ptr.
    return std::shared_ptr<BYTE>(buffer.release(), [pool = weak_from_this(), size](BYTE* p) {
        Buffer back(p);
        if (const std::shared_ptr<CPictureBufferPool> owner = pool.lock())
            owner->Give(std::move(back), size);
    });
}

void CPictureBufferPool::Give(Buffer buffer, size_t size)
{
    std::lock_guard lk(m_mutex);
    // A buffer of a size no longer current, or one beyond kKept, is not stored and is freed when
    // the parameter goes out of scope.
    if (size == m_size && m_free.size() < kKept)
        m_free.push_back(std::move(buffer));
}

// Treats zero rows written as a failure too, with EINVAL in place of the missing error code; a
// negative result keeps its own code.
ff::Error ScalePicture(SwsContext* sws, const AVFrame* frame, uint8_t* const planes[], const int strides[], const QString& file)
{
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return rows > 0 ? ff::Error {} : ff::Error::From(rows < 0 ? rows : AVERROR(EINVAL), QStringLiteral("sws_scale"), file);
}

class CFfmpegDecoder::CInputPin final : public CBaseInputPin {
public:
    explicit CInputPin(CFfmpegDecoder* f) : CBaseInputPin(f, &f->m_filterLock, QStringLiteral("In")), m_dec(f) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return m_dec->CheckInputType(pmt); }
    HRESULT SetMediaType(const CMediaType* pmt) override
    {
        // The decoder is opened before the base class takes the type, so a type whose codec fails
        // to open is refused. OpenDecoder leaves the previous decoder in place on failure.
        const HRESULT hr = m_dec->OpenDecoder(pmt);
        return FAILED(hr) ? hr : CBaseInputPin::SetMediaType(pmt);
    }
    HRESULT CompleteConnect(IPin* pReceivePin) override
    {
        const QString file = SourceFileOf(pReceivePin);
        std::lock_guard lk(m_dec->m_streamLock);
        m_dec->m_sourceFile = file;
        return CBaseInputPin::CompleteConnect(pReceivePin);
    }
    HRESULT BreakConnect() override
    {
        // With m_ctx gone, GetOutputType offers nothing and Receive answers VFW_E_NOT_CONNECTED
        // until a new type opens a decoder. The lock makes this wait for a Receive that is still
        // decoding.
        std::lock_guard lk(m_dec->m_streamLock);
        m_dec->m_ctx.reset();
        m_dec->m_cueCtx.reset();
        m_dec->m_sourceFile.clear();
        return S_OK;
    }
    HRESULT Receive(IMediaSample* s) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME a, REFERENCE_TIME b, double r) override;

private:
    CFfmpegDecoder* m_dec;
};

class CFfmpegDecoder::COutputPin final : public CBaseOutputPin {
public:
    explicit COutputPin(CFfmpegDecoder* f) : CBaseOutputPin(f, &f->m_filterLock, QStringLiteral("Out")), m_dec(f) {}
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // Seeking asked of the output pin is answered by the filter, which builds it on the input
        // pin, so requests can travel upstream.
        if (riid == IID_IMediaSeeking)
            return m_dec->QueryInterface(riid, ppv);
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        // Walks the types GetOutputType offers until it has no more. The format block may be
        // longer than the offered one but not shorter, because DeliverFrame later reads a whole
        // VIDEOINFOHEADER or WAVEFORMATEX from it.
        for (int i = 0;; ++i) {
            CMediaType mt;
            if (m_dec->GetOutputType(i, &mt) != S_OK)
                return S_FALSE;
            if (mt.majortype == pmt->majortype && mt.subtype == pmt->subtype && mt.formattype == pmt->formattype
                && mt.cbFormat <= pmt->cbFormat)
                return S_OK;
        }
    }
    HRESULT GetMediaType(int i, CMediaType* pmt) override { return m_dec->GetOutputType(i, pmt); }
    HRESULT SetMediaType(const CMediaType* pmt) override
    {
        {
            // DeliverFrame and FillVideo read m_outType while the stream lock is held, so the type
            // is replaced under the same lock.
            std::lock_guard lk(m_dec->m_streamLock);
            m_dec->m_outType = *pmt;
        }
        return CBaseOutputPin::SetMediaType(pmt);
    }
    HRESULT CheckConnect(IPin* pPin) override
    {
        // The output types come from the opened decoder; without a connected input there is
        // nothing to offer.
        if (!m_dec->m_pInput->IsConnected())
            return VFW_E_NOT_CONNECTED;
        return CBaseOutputPin::CheckConnect(pPin);
    }

private:
    CFfmpegDecoder* m_dec;
};

CFfmpegDecoder::CFfmpegDecoder(REFCLSID clsid, const QString& name)
    : CBaseFilter(name, &m_filterLock, clsid),
      m_pInput(std::make_unique<CInputPin>(this)),
      m_pOutput(std::make_unique<COutputPin>(this)),
      m_frame(ff::MakeFrame())
{
}

CFfmpegDecoder::~CFfmpegDecoder() = default;

HRESULT CFfmpegDecoder::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMediaSeeking)
        return m_seeking.Query(this, m_pInput.get(), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CFfmpegDecoder::GetPin(int n)
{
    return n == 0 ? static_cast<CBasePin*>(m_pInput.get()) : n == 1 ? m_pOutput.get() : nullptr;
}

HRESULT CFfmpegDecoder::Stop()
{
    // The base class stops first and the decoder is flushed afterwards, so the next run starts
    // without frames or cue state left from this one.
    const HRESULT hr = CBaseFilter::Stop();
    FlushDecoder();
    return hr;
}

HRESULT CFfmpegDecoder::CheckInputType(const CMediaType* pmt) const
{
    if (!(pmt->majortype == MEDIATYPE_Video) && !(pmt->majortype == MEDIATYPE_Audio))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Uncompressed video needs no decoder.
    if (pmt->subtype == MEDIASUBTYPE_RGB32 || pmt->subtype == MEDIASUBTYPE_I420)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Codec parameters carried by the type take precedence; the subtype is consulted when there
    // are none. MakeDecoderContext chooses the same way, so both settle on the same codec.
    const AVCodecParameters* par = CodecParametersOf(*pmt);
    const AVCodecID id = par ? par->codec_id : CodecIdOfSubtype(*pmt);
    if (id == AV_CODEC_ID_NONE || !avcodec_find_decoder(id))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// Builds and opens a context for the type, either from its codec parameters or from the plain
// format block. On an empty result *phr tells why: it starts as VFW_E_TYPE_NOT_ACCEPTED and
// becomes E_OUTOFMEMORY where an allocation fails. The main decoder asks for frame threads, the
// cue decoder does not.
static ff::CodecContextPtr MakeDecoderContext(const CMediaType* pmt, bool frameThreads, const QString& file, HRESULT* phr)
{
    *phr = VFW_E_TYPE_NOT_ACCEPTED;
    const AVCodecParameters* par = CodecParametersOf(*pmt);
    const AVCodecID id = par ? par->codec_id : CodecIdOfSubtype(*pmt);
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec)
        return {};
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        *phr = E_OUTOFMEMORY;
        return {};
    }
    if (par) {
        if (avcodec_parameters_to_context(ctx.get(), par) < 0)
            return {};
    } else {
        // A foreign type: size, rate and private data from the format block.
        const BYTE* extra = nullptr;
        size_t extraSize = 0;
        if (const auto* vih = pmt->FormatAs<VIDEOINFOHEADER>(); vih && pmt->formattype == FORMAT_VideoInfo) {
            ctx->width = vih->bmiHeader.biWidth;
            // A negative biHeight marks a top-down bitmap; the decoder wants the plain number of
            // rows.
            ctx->height = std::abs(vih->bmiHeader.biHeight);
            extra = pmt->pbFormat + sizeof(VIDEOINFOHEADER);
            extraSize = pmt->cbFormat - sizeof(VIDEOINFOHEADER);
        } else if (const auto* wfx = pmt->FormatAs<WAVEFORMATEX>(); wfx && pmt->formattype == FORMAT_WaveFormatEx) {
            ctx->sample_rate = int(wfx->nSamplesPerSec);
            av_channel_layout_default(&ctx->ch_layout, wfx->nChannels);
            ctx->block_align = wfx->nBlockAlign;
            ctx->bits_per_coded_sample = wfx->wBitsPerSample;
            extra = pmt->pbFormat + sizeof(WAVEFORMATEX);
            // cbSize is what the header claims; the minimum keeps the copy within the bytes that
            // really follow the header.
            extraSize = std::min<size_t>(wfx->cbSize, pmt->cbFormat - sizeof(WAVEFORMATEX));
        }
        if (extra && extraSize > 0) {
            // libavcodec may read past the end of extradata, so it needs zeroed padding behind it.
            // The context owns the block from here and frees it with itself.
            ctx->extradata = static_cast<uint8_t*>(av_mallocz(extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ctx->extradata) {
                *phr = E_OUTOFMEMORY;
                return {};
            }
            std::memcpy(ctx->extradata, extra, extraSize);
            ctx->extradata_size = int(extraSize);
        }
    }
    // Packet times are in 100 ns reference units, and the decoder has to know that before it is
    // opened.
    ctx->pkt_timebase = ff::kRefTimeBase;
    if (codec->type == AVMEDIA_TYPE_VIDEO) {
        // A few frame threads decode 4K faster than it plays; each more keeps pictures of its
        // own (memory) and faults in fresh buffers when playing starts.
        ctx->thread_count = frameThreads ? int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) : 1;
        ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (const int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0) {
        qWarning("%s", qUtf8Printable(ff::Error::From(rc, QStringLiteral("avcodec_open2"), file).ToString()));
        return {};
    }
    *phr = S_OK;
    return ctx;
}

// Opens the new decoder before taking the stream lock, so a slow open does not hold it, then swaps
// it in together with the state that depended on the old one. A failure returns before the swap
// and changes nothing.
HRESULT CFfmpegDecoder::OpenDecoder(const CMediaType* pmt)
{
    QString file;
    {
        std::lock_guard lk(m_streamLock);
        file = m_sourceFile;
    }
    HRESULT hr = S_OK;
    ff::CodecContextPtr ctx = MakeDecoderContext(pmt, true, file, &hr);
    if (!ctx)
        return hr;
    const AVCodec* codec = ctx->codec;
    REFERENCE_TIME avg = 0;
    // FORMAT_MPEG2Video blocks begin with a VIDEOINFOHEADER2 and FORMAT_MPEGVideo blocks with a
    // VIDEOINFOHEADER, so the frame time can be read through those smaller structs.
    if (const auto* vih = pmt->FormatAs<VIDEOINFOHEADER>(); vih && pmt->formattype == FORMAT_VideoInfo)
        avg = vih->AvgTimePerFrame;
    else if ((pmt->formattype == FORMAT_VideoInfo2 || pmt->formattype == FORMAT_MPEG2Video) && pmt->FormatAs<VIDEOINFOHEADER2>())
        avg = pmt->FormatAs<VIDEOINFOHEADER2>()->AvgTimePerFrame;
    else if (pmt->formattype == FORMAT_MPEGVideo && pmt->FormatAs<VIDEOINFOHEADER>())
        avg = pmt->FormatAs<VIDEOINFOHEADER>()->AvgTimePerFrame;
    std::lock_guard lk(m_streamLock);
    m_ctx = std::move(ctx);
    // The cue decoder was made from the former m_inType; dropping it makes DecodeCue build one for
    // the new type.
    m_cueCtx.reset();
    m_inType = *pmt;
    m_orientation = codec->type == AVMEDIA_TYPE_VIDEO ? PictureOrientationOf(*pmt) : ff::Orientation {};
    // Without a usable frame time, 400000 units of 100 ns are assumed: 40 ms, or 25 pictures a
    // second.
    m_rtAvgFrame = avg > 0 ? avg : 400000;
    m_sws.reset();
    m_swr.reset();
    m_swsFormat = -1;
    return S_OK;
}

// Describes output type number i, or returns S_FALSE past the last one. Audio has one type, 16-bit
// PCM at the decoder's rate and channel count: stereo at 48000 Hz gives 4 bytes a block and 192000
// bytes a second. Video needs a known picture size before it offers anything.
HRESULT CFfmpegDecoder::GetOutputType(int i, CMediaType* pmt)
{
    std::lock_guard lk(m_streamLock);
    if (!m_ctx)
        return S_FALSE;
    AVCodecContext* c = m_ctx.get();
    if (c->codec_type == AVMEDIA_TYPE_AUDIO) {
        if (i != 0)
            return S_FALSE;
        pmt->majortype = MEDIATYPE_Audio;
        pmt->subtype = MEDIASUBTYPE_PCM;
        pmt->formattype = FORMAT_WaveFormatEx;
        pmt->bFixedSizeSamples = TRUE;
        auto* wfx = reinterpret_cast<WAVEFORMATEX*>(pmt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
        if (!wfx)
            return E_OUTOFMEMORY;
        wfx->wFormatTag = WAVE_FORMAT_PCM;
        wfx->nChannels = WORD(std::max(1, c->ch_layout.nb_channels));
        wfx->nSamplesPerSec = DWORD(c->sample_rate);
        wfx->wBitsPerSample = 16;
        wfx->nBlockAlign = WORD(wfx->nChannels * 2);
        wfx->nAvgBytesPerSec = wfx->nSamplesPerSec * wfx->nBlockAlign;
        wfx->cbSize = 0;
        pmt->lSampleSize = wfx->nBlockAlign;
        return S_OK;
    }
    if (c->width <= 0 || c->height <= 0)
        return S_FALSE;
    // A turned picture is only offered as RGB32: the turn works on whole pixels.
    const bool yuv420 = (c->pix_fmt == AV_PIX_FMT_YUV420P || c->pix_fmt == AV_PIX_FMT_YUVJ420P) && m_orientation.IsIdentity();
    // Upright 4:2:0 pictures are offered as I420 first, which FillVideo can copy without
    // conversion, then as RGB32. Other pictures have RGB32 at index 0 and nothing more.
    const int kinds = yuv420 ? 2 : 1;
    const int width = m_orientation.ShownWidth(c->width, c->height), height = m_orientation.ShownHeight(c->width, c->height);
    if (i >= kinds)
        return S_FALSE;
    const bool rgb = !yuv420 || i == 1;
    pmt->majortype = MEDIATYPE_Video;
    pmt->subtype = rgb ? MEDIASUBTYPE_RGB32 : MEDIASUBTYPE_I420;
    pmt->formattype = FORMAT_VideoInfo;
    pmt->bFixedSizeSamples = TRUE;
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return E_OUTOFMEMORY;
    *vih = VIDEOINFOHEADER {};
    vih->rcSource = RECT {0, 0, width, height};
    vih->rcTarget = vih->rcSource;
    vih->AvgTimePerFrame = m_rtAvgFrame;
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biBitCount = rgb ? 32 : 12;
    vih->bmiHeader.biCompression = rgb ? BI_RGB : MakeFourCC('I', '4', '2', '0');
    // Chroma planes round up, so odd sizes keep their last column and row: a 5x3 picture takes 15
    // bytes of luma and two planes of 3x2, 27 in all. The sum is made in 64 bits before it is
    // narrowed.
    const int64_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    vih->bmiHeader.biSizeImage = DWORD(rgb ? int64_t(width) * height * 4 : int64_t(width) * height + 2 * cw * ch);
    pmt->lSampleSize = vih->bmiHeader.biSizeImage;
    return S_OK;
}

// Returns the stream to the state after a seek: the decoder forgets its references, an earlier
// delivery result no longer blocks Receive, and the cue is due again. INT64_MIN in m_rtDelivered
// means that no replayed picture has to be skipped.
void CFfmpegDecoder::FlushDecoder()
{
    std::lock_guard lk(m_streamLock);
    if (m_ctx)
        avcodec_flush_buffers(m_ctx.get());
    m_hrDownstream = S_OK;
    m_rtNext = 0;
    m_segmentPackets.clear();
    m_bCueDue = true;
    m_bCueDrained = m_bDraining = false;
    m_rtDelivered = INT64_MIN;
}

bool CFfmpegDecoder::HoldsCue(const AVPacket* pkt) const
{
    // Only the packet whose picture spans the start: a later one may show before a picture
    // still to come in decode order.
    if (!pkt || !m_bCueDue || m_bCueDrained || m_ctx->codec_type != AVMEDIA_TYPE_VIDEO || pkt->pts == AV_NOPTS_VALUE)
        return false;
    // Fields may come in packets of their own: drained after the first, half a picture shows.
    if (m_ctx->field_order != AV_FIELD_PROGRESSIVE && m_ctx->field_order != AV_FIELD_UNKNOWN)
        return false;
    const REFERENCE_TIME dur = pkt->duration > 0 ? pkt->duration : m_rtAvgFrame;
    // Times count from the segment start, so the cue is the picture covering 0. With a duration of
    // 400000, a packet at -200000 ends at 200000 and qualifies, while one at -400000 ends exactly
    // at 0 and does not.
    return pkt->pts <= 0 && pkt->pts + dur > 0 && m_segmentPackets.size() <= kCueReplayPackets;
}

// Replays the packets since the flush through the cue decoder and drains it, so the start picture
// comes out without waiting for more input. The main decoder keeps its own state and later yields
// the same picture, which DeliverFrame skips by m_rtDelivered. m_bCueDrained is set first, so this
// is tried once per flush. The caller holds the stream lock.
HRESULT CFfmpegDecoder::DecodeCue()
{
    // A decoder of its own, on one thread, drained for the cue: flushing the frame threads of
    // the main one instead would make them start over cold when the graph runs.
    m_bCueDrained = true;
    const std::vector<ff::PacketPtr> packets = std::move(m_segmentPackets);
    m_segmentPackets.clear();
    HRESULT hr = S_OK;
    // Kept from cue to cue, flushed in between: a fresh one would open the codec and fault in
    // new pictures' memory on every seek.
    if (!m_cueCtx)
        m_cueCtx = MakeDecoderContext(&m_inType, false, m_sourceFile, &hr);
    if (!m_cueCtx)
        return S_OK;  // the main decoder gives it in its own time
    AVCodecContext* cue = m_cueCtx.get();
    m_bDraining = true;
    hr = S_OK;
    // The extra round past the last packet sends null, which makes the decoder give up the frames
    // it still holds. A delivery result other than S_OK ends the loop early.
    for (size_t i = 0; i <= packets.size() && hr == S_OK; ++i)
        hr = DecodeWith(cue, i < packets.size() ? packets[i].get() : nullptr);
    m_bDraining = false;
    // A drained decoder takes no more packets until it is flushed; this makes the context usable
    // for the next cue.
    avcodec_flush_buffers(cue);
    return hr;
}

// Feeds one packet to the main decoder, or null to drain it, and starts the cue replay if the
// start picture is still owed afterwards. The caller holds the stream lock.
HRESULT CFfmpegDecoder::Decode(const AVPacket* pkt)
{
    AVCodecContext* c = m_ctx.get();
    if (pkt && m_bCueDue && !m_bCueDrained && c->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Packets are kept from the flush on, since the replay needs the references before the
        // cue. av_packet_ref shares the reference-counted data where it can. Once more than
        // kCueReplayPackets have gathered, the next packet drops them and the replay is given up
        // for this segment.
        if (m_segmentPackets.size() <= kCueReplayPackets) {
            ff::PacketPtr copy = ff::MakePacket();
            if (copy && av_packet_ref(copy.get(), pkt) >= 0)
                m_segmentPackets.push_back(std::move(copy));
            else
                m_bCueDrained = true;  // nothing to start over from: the decoder gives it in time
        } else {
            m_segmentPackets.clear();
            m_bCueDrained = true;
        }
    }
    const HRESULT hr = DecodeWith(c, pkt);
    if (hr != S_OK)
        return hr;
    // DeliverFrame clears m_bCueDue as soon as a video picture gets past its time checks, so no
    // replay starts if the main decoder has already given one.
    if (m_bCueDue && HoldsCue(pkt))
        return DecodeCue();
    return S_OK;
}

// Sends one packet to the given decoder and delivers the frames that come out. Decoding errors are
// counted and answered with S_OK so that the stream goes on; a delivery result other than S_OK is
// stored in m_hrDownstream and ends the work.
HRESULT CFfmpegDecoder::DecodeWith(AVCodecContext* c, const AVPacket* pkt)
{
    int rc = avcodec_send_packet(c, pkt);
    bool resend = false;
    if (rc == AVERROR(EAGAIN)) {
        // EAGAIN means the packet was not taken because output is waiting. The loop empties the
        // decoder first and then sends the packet a second time; without that it would be lost.
        resend = true;
        rc = 0;
    } else if (rc < 0 && rc != AVERROR_EOF) {
        // A damaged packet: the decoder recovers at the next one, as a player expects.
        ++m_decodeErrors;
        return S_OK;
    }
    for (;;) {
        rc = avcodec_receive_frame(c, m_frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            if (resend && rc == AVERROR(EAGAIN)) {
                resend = false;
                if (avcodec_send_packet(c, pkt) < 0)
                    ++m_decodeErrors;
                continue;
            }
            break;
        }
        if (rc < 0) {
            ++m_decodeErrors;
            break;
        }
        const HRESULT hr = DeliverFrame(m_frame.get());
        av_frame_unref(m_frame.get());
        if (hr != S_OK) {
            m_hrDownstream = hr;
            return hr;
        }
    }
    return S_OK;
}

QString CFfmpegDecoder::LastError() const
{
    std::lock_guard lk(m_errorMutex);
    return m_error;
}

// Logs the error, keeps its text for LastError and returns E_FAIL for the caller to pass on. The
// text has a mutex of its own, so LastError need not wait for a decode that holds the stream lock.
HRESULT CFfmpegDecoder::Fail(const ff::Error& error)
{
    const QString text = error.ToString();
    qWarning("%s", qUtf8Printable(text));
    std::lock_guard lk(m_errorMutex);
    m_error = text;
    return E_FAIL;
}

// Writes the frame into dst in the connected output type, with rows packed without padding. I420
// from a 4:2:0 frame is copied plane by plane; the rest goes through swscale, with a turn
// afterwards where the orientation asks for one.
HRESULT CFfmpegDecoder::FillVideo(AVFrame* f, BYTE* dst)
{
    const CMediaType& out = m_outType;
    const int w = f->width, h = f->height;
    if (out.subtype == MEDIASUBTYPE_I420 && (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P)) {
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        // Y, U and V follow one another: at 1920x1080, U starts at byte 2073600 and V at 2592000.
        BYTE* planes[3] = {dst, dst + int64_t(w) * h, dst + int64_t(w) * h + int64_t(cw) * ch};
        const int widths[3] = {w, cw, cw}, heights[3] = {h, ch, ch};
        for (int p = 0; p < 3; ++p)
            av_image_copy_plane(planes[p], widths[p], f->data[p], f->linesize[p], widths[p], heights[p]);
        return S_OK;
    }
    const bool rgb = out.subtype == MEDIASUBTYPE_RGB32;
    const AVPixelFormat target = rgb ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
    // The scaler is kept from frame to frame while the source format and size stay the same,
    // because building one is costly.
    if (!m_sws || m_swsFormat != f->format || m_swsW != w || m_swsH != h) {
        m_sws.reset(sws_getContext(w, h, AVPixelFormat(f->format), w, h, target, SWS_BILINEAR, nullptr, nullptr, nullptr));
        m_swsFormat = f->format;
        m_swsW = w;
        m_swsH = h;
        if (!m_sws)
            return Fail(ff::Error::From(AVERROR(EINVAL), QStringLiteral("sws_getContext"), m_sourceFile));
    }
    if (rgb && !m_orientation.IsIdentity()) {
        // swscale cannot turn a picture, so it is first converted upright into m_unturned and then
        // turned into dst.
        m_unturned.resize(size_t(w) * h * 4);
        uint8_t* planes[1] = {m_unturned.data()};
        const int strides[1] = {w * 4};
        if (const ff::Error error = ScalePicture(m_sws.get(), f, planes, strides, m_sourceFile); error.IsError())
            return Fail(error);
        // Bottom-up rows of the shown size.
        const int shownW = m_orientation.ShownWidth(w, h), shownH = m_orientation.ShownHeight(w, h);
        // Output starts at the last row and steps backwards. A 4x2 frame turned by a quarter is
        // shown as 2x4: rows of 8 bytes, the first written at offset 24, the next at 16.
        ff::OrientPixels32(m_unturned.data(), int64_t(w) * 4, w, h, dst + int64_t(shownW) * 4 * (shownH - 1),
                           -int64_t(shownW) * 4, m_orientation);
    } else if (rgb) {
        // Bottom-up rows, as an RGB bitmap with a positive height is laid out.
        uint8_t* planes[1] = {dst + int64_t(w) * 4 * (h - 1)};
        const int strides[1] = {-w * 4};
        if (const ff::Error error = ScalePicture(m_sws.get(), f, planes, strides, m_sourceFile); error.IsError())
            return Fail(error);
    } else {
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        uint8_t* planes[3] = {dst, dst + int64_t(w) * h, dst + int64_t(w) * h + int64_t(cw) * ch};
        const int strides[3] = {w, cw, cw};
        if (const ff::Error error = ScalePicture(m_sws.get(), f, planes, strides, m_sourceFile); error.IsError())
            return Fail(error);
    }
    return S_OK;
}

// Times the frame, drops it if it lies outside the segment or was already shown, then converts it
// into a new sample and delivers it. Returning S_OK for a dropped frame keeps the decoding going;
// another result ends it in DecodeWith.
HRESULT CFfmpegDecoder::DeliverFrame(AVFrame* f)
{
    if (!m_pOutput->IsConnected())
        return S_OK;
    const REFERENCE_TIME segStart = m_pInput->SegmentStart();
    const REFERENCE_TIME segStop = m_pInput->SegmentStop();
    const bool audio = m_ctx->codec_type == AVMEDIA_TYPE_AUDIO;
    // A frame without a timestamp follows on from the one before. m_rtNext advances before the
    // drops below, so the count also runs through frames that are not shown.
    REFERENCE_TIME t = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : m_rtNext;
    // An audio duration follows from the sample count: 1024 samples at 48000 Hz last 213333 units
    // of 100 ns.
    REFERENCE_TIME dur = audio ? (f->sample_rate > 0 ? av_rescale(f->nb_samples, 10000000, f->sample_rate) : 0)
                               : (f->pkt_duration > 0 ? f->pkt_duration : m_rtAvgFrame);
    m_rtNext = t + dur;
    // Frames before a sought start or at and after the stop are decoded but not shown.
    if (segStart > 0 && t + dur <= 0)
        return S_OK;
    // Frame times are relative to the segment start while the stop is absolute: with a start of
    // 20000000 and a stop of 50000000, frames from 30000000 on are dropped.
    if (segStop != INT64_MAX && t >= segStop - segStart)
        return S_OK;
    if (!audio) {
        if (m_bDraining) {
            // Pictures after the cue wait for the replay: given now, a P picture would show
            // ahead of the B pictures before it, and those would then count as shown.
            if (t > 0)
                return S_OK;
            m_rtDelivered = std::max(m_rtDelivered, t);
        } else if (m_rtDelivered != INT64_MIN) {
            // After a replay that showed the picture at 0, the main decoder's own picture at 0 is
            // skipped. The next, at 400000, passes and clears the mark, so later pictures are no
            // longer compared.
            if (t <= m_rtDelivered)
                return S_OK;  // given again after the drain: shown already
            m_rtDelivered = INT64_MIN;
        }
        // A picture got through, so the segment start is served and Decode stops collecting
        // packets.
        m_bCueDue = false;
    }

    const CMediaType& out = m_outType;
    ComPtr<IMediaSample> sample;
    if (audio) {
        const auto* wfx = out.FormatAs<WAVEFORMATEX>();
        if (!wfx)
            return E_UNEXPECTED;
        if (!m_swr) {
            SwrContext* swr = nullptr;
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, wfx->nChannels);
            // With equal channel counts the frame's own layout is used for the output, so the
            // resampler changes format and rate but does not remix channels.
            if (f->ch_layout.nb_channels == wfx->nChannels)
                av_channel_layout_copy(&outLayout, &f->ch_layout);
            const int rc = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, int(wfx->nSamplesPerSec), &f->ch_layout,
                                               AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&outLayout);
            if (rc < 0 || !swr || swr_init(swr) < 0) {
                swr_free(&swr);
                return E_FAIL;
            }
            m_swr.reset(swr);
        }
        // This is an upper bound that includes samples held back in the resampler. The sample is
        // allocated for it and its length is set afterwards to what swr_convert really produced.
        const int maxOut = swr_get_out_samples(m_swr.get(), f->nb_samples);
        if (maxOut < 0)
            return E_FAIL;
        auto* s = new CMediaSample(LONG(maxOut) * wfx->nBlockAlign);
        sample = ComPtr<IMediaSample>::Attach(s);
        BYTE* dst = nullptr;
        s->GetPointer(&dst);
        uint8_t* planes[1] = {dst};
        const int got = swr_convert(m_swr.get(), planes, maxOut, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got < 0)
            return E_FAIL;
        s->SetActualDataLength(LONG(got) * wfx->nBlockAlign);
    } else {
        const auto* vih = out.FormatAs<VIDEOINFOHEADER>();
        if (!vih || m_orientation.ShownWidth(f->width, f->height) != vih->bmiHeader.biWidth
            || m_orientation.ShownHeight(f->width, f->height) != vih->bmiHeader.biHeight)
            return S_OK;  // a size change mid-stream is not passed on
        // The sample is given the shared pointer along with the raw one, so the buffer goes back
        // to the pool when its last holder lets go.
        const std::shared_ptr<BYTE> buffer = m_pictures->Take(vih->bmiHeader.biSizeImage);
        if (!buffer)
            return E_OUTOFMEMORY;
        auto* s = new CMediaSample(buffer.get(), LONG(vih->bmiHeader.biSizeImage), buffer);
        sample = ComPtr<IMediaSample>::Attach(s);
        BYTE* dst = nullptr;
        s->GetPointer(&dst);
        if (FAILED(FillVideo(f, dst)))
            return E_FAIL;
        sample->SetSyncPoint(f->key_frame ? TRUE : FALSE);
    }
    // The end lies at least one unit after the start, even when the duration is unknown and zero.
    REFERENCE_TIME e = t + std::max<REFERENCE_TIME>(dur, 1);
    sample->SetTime(&t, &e);
    return m_pOutput->Deliver(sample.Get());
}

// ---- Input pin streaming ----
HRESULT CFfmpegDecoder::CInputPin::Receive(IMediaSample* s)
{
    HRESULT hr = CBaseInputPin::Receive(s);
    if (hr != S_OK)
        return hr;
    std::lock_guard lk(m_dec->m_streamLock);
    if (!m_dec->m_ctx)
        return VFW_E_NOT_CONNECTED;
    // Once delivery has returned something other than S_OK, further samples get the same answer
    // until a flush or a new segment clears it.
    if (m_dec->m_hrDownstream != S_OK)
        return m_dec->m_hrDownstream;
    ff::PacketPtr pkt = ff::MakePacket();
    if (!pkt)
        return E_OUTOFMEMORY;
    // A sample that carries a packet shares its data, timestamps and flags. Other samples are
    // copied into a new packet, which has the padding the decoder needs, and their start time
    // becomes the pts.
    if (const AVPacket* src = PacketOfSample(s)) {
        if (av_packet_ref(pkt.get(), src) < 0)
            return E_OUTOFMEMORY;
    } else {
        BYTE* data = nullptr;
        s->GetPointer(&data);
        const LONG len = s->GetActualDataLength();
        if (av_new_packet(pkt.get(), len) < 0)
            return E_OUTOFMEMORY;
        if (len > 0)
            std::memcpy(pkt->data, data, size_t(len));
        REFERENCE_TIME a = 0, b = 0;
        // If the sample has no time, pts stays AV_NOPTS_VALUE; HoldsCue then passes the packet
        // over.
        if (SUCCEEDED(s->GetTime(&a, &b)))
            pkt->pts = a;
        if (s->IsSyncPoint() == S_OK)
            pkt->flags |= AV_PKT_FLAG_KEY;
    }
    return m_dec->Decode(pkt.get());
}

HRESULT CFfmpegDecoder::CInputPin::EndOfStream()
{
    if (IsFlushing())
        return S_FALSE;
    {
        std::lock_guard lk(m_dec->m_streamLock);
        // After a delivery that was refused there is no point in draining. The end of stream below
        // is passed on either way, so the downstream filter is not left waiting.
        if (m_dec->m_ctx && m_dec->m_hrDownstream == S_OK) {
            m_dec->Decode(nullptr);  // drain the frames still inside
            // Draining leaves the decoder refusing packets; the flush lets it take data again if
            // more follows.
            avcodec_flush_buffers(m_dec->m_ctx.get());
        }
    }
    return m_dec->m_pOutput->IsConnected() ? m_dec->m_pOutput->DeliverEndOfStream() : S_OK;
}

// Takes no stream lock: Receive holds it while delivering, and a downstream filter that blocks
// there is released by the very flush passed on here, so waiting for the lock could deadlock.
HRESULT CFfmpegDecoder::CInputPin::BeginFlush()
{
    CBaseInputPin::BeginFlush();
    return m_dec->m_pOutput->IsConnected() ? m_dec->m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CFfmpegDecoder::CInputPin::EndFlush()
{
    // The decoder is emptied before the base class ends the flush, so samples arriving afterwards
    // do not meet old frames or cue state.
    m_dec->FlushDecoder();
    CBaseInputPin::EndFlush();
    return m_dec->m_pOutput->IsConnected() ? m_dec->m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT CFfmpegDecoder::CInputPin::NewSegment(REFERENCE_TIME a, REFERENCE_TIME b, double r)
{
    // The base class stores the start and stop that DeliverFrame compares against; the segment is
    // then passed on unchanged because the output keeps the same time base.
    CBasePin::NewSegment(a, b, r);
    {
        std::lock_guard lk(m_dec->m_streamLock);
        m_dec->m_hrDownstream = S_OK;
    }
    return m_dec->m_pOutput->IsConnected() ? m_dec->m_pOutput->DeliverNewSegment(a, b, r) : S_OK;
}
