/*
 * Turns a libavformat stream into a DirectShow media type and reads such types back.
 * BuildMediaType clears the target and sends the stream to the video, audio or subtitle builder,
 * which allocates one format block, zeroes its header, fills it and copies the codec's private
 * data behind it. Afterwards a reference-counted copy of the codec parameters goes into pUnk,
 * where CodecParametersOf and PictureOrientationOf find it again through QueryInterface.
 * CodecIdOfSubtype serves types without that object and works from the GUID alone. A builder that
 * fails may leave the type half filled, and BuildMediaType is the one that frees it.
 */
#include "FfmpegMediaType.h"

#include <array>
#include <cstring>
#include <numeric>

#include "BaseClasses.h"

namespace {

// Owns a deep copy of the parameters, private data included, so a media type stays usable after
// the stream it was built from is closed.
class CCodecParametersHolder final : public IFfmpegCodecParameters, public CRefCounted {
public:
    CCodecParametersHolder(const AVCodecParameters* par, const ff::Orientation& orientation)
        : m_par(avcodec_parameters_alloc()), m_orientation(orientation)
    {
        // A failed copy frees the block, which also sets m_par to null, so IsValid covers a failed
        // allocation and a failed copy with one test.
        if (m_par && avcodec_parameters_copy(m_par, par) < 0)
            avcodec_parameters_free(&m_par);
    }
    ~CCodecParametersHolder() override { avcodec_parameters_free(&m_par); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<IFfmpegCodecParameters>(this, riid, IID_IFfmpegCodecParameters, ppv);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    const AVCodecParameters* CodecParameters() override { return m_par; }
    ff::Orientation PictureOrientation() override { return m_orientation; }
    bool IsValid() const { return m_par != nullptr; }

private:
    AVCodecParameters* m_par = nullptr;
    ff::Orientation m_orientation;
};

// Searches for substrings because libavformat may give one format several comma-separated names. A
// null name counts as not RIFF.
bool IsRiffContainer(const char* formatName)
{
    return formatName && (std::strstr(formatName, "avi") || std::strstr(formatName, "asf") || std::strstr(formatName, "wav"));
}

uint32_t VideoFourCC(const AVCodecParameters* par, const char* formatName)
{
    // In a RIFF file the stream's tag is already a FourCC of the kind wanted here, and it says
    // more than the codec id: an MPEG-4 stream tagged XVID keeps XVID instead of becoming MP4V.
    // Tags of other containers follow their own numbering, so there the codec id decides first.
    if (IsRiffContainer(formatName) && par->codec_tag)
        return par->codec_tag;
    switch (par->codec_id) {
    case AV_CODEC_ID_H264:
        return MakeFourCC('H', '2', '6', '4');
    case AV_CODEC_ID_MPEG4:
        return MakeFourCC('M', 'P', '4', 'V');
    case AV_CODEC_ID_MPEG1VIDEO:
        return MakeFourCC('M', 'P', 'G', '1');
    case AV_CODEC_ID_MPEG2VIDEO:
        return MakeFourCC('M', 'P', 'G', '2');
    case AV_CODEC_ID_VP8:
        return MakeFourCC('V', 'P', '8', '0');
    case AV_CODEC_ID_FLV1:
        return MakeFourCC('F', 'L', 'V', '1');
    default:
        break;
    }
    // The table list has to end with a null pointer. The temporary array lives until the end of
    // this statement, which is long enough for the call. A result of 0 means the table has no
    // entry, and the container's own tag is used after all.
    const unsigned int tag = av_codec_get_tag(std::array<const AVCodecTag*, 2> {avformat_get_riff_video_tags(), nullptr}.data(), par->codec_id);
    return tag ? tag : par->codec_tag;
}

void FillBitmapHeader(BITMAPINFOHEADER& bmi, const AVCodecParameters* par, uint32_t fourcc)
{
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = par->width;
    bmi.biHeight = par->height;
    bmi.biPlanes = 1;
    // Containers often leave the depth at 0; 24 then stands in for it.
    bmi.biBitCount = WORD(par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample : 24);
    bmi.biCompression = fourcc;
    // Three bytes per pixel, so 1920 x 1080 gives 6220800. The product is formed in 64 bits
    // because the int multiplication could overflow for very large pictures.
    bmi.biSizeImage = DWORD(int64_t(par->width) * par->height * 3);
}

// The fields every video header shares (VIDEOINFOHEADER and VIDEOINFOHEADER2).
template <typename Header>
void FillVideoHeader(Header& v, const AVCodecParameters* par, REFERENCE_TIME avgTime, uint32_t fourcc)
{
    v.rcSource = RECT {0, 0, par->width, par->height};
    v.rcTarget = v.rcSource;
    // The header field has 32 bits while bit_rate has 64, so larger rates are clipped instead of
    // wrapping round.
    v.dwBitRate = DWORD(std::min<int64_t>(par->bit_rate, UINT32_MAX));
    v.AvgTimePerFrame = avgTime;
    FillBitmapHeader(v.bmiHeader, par, fourcc);
}

// The sequence header an MPEG2VIDEOINFO carries: for AVC the parameter sets, each with its
// two-byte length (avcc, with the NAL length size in flags), else the private data as it is.
std::vector<BYTE> SequenceHeaderOf(const AVCodecParameters* par, bool* avcc, DWORD* flags)
{
    const BYTE* extra = par->extradata;
    // Forced to 0 without a data pointer, so the size tests below also guard against reading
    // through null.
    const int extraSize = par->extradata ? par->extradata_size : 0;
    std::vector<BYTE> seq;
    *flags = 0;
    *avcc = par->codec_id == AV_CODEC_ID_H264 && extraSize >= 7 && extra[0] == 1;
    // An avcC record begins with version byte 1, whereas Annex B data begins with a zero byte of a
    // start code. Whatever fails the test above is passed on unchanged, with flags left at 0.
    if (!*avcc) {
        if (extraSize > 0)
            seq.assign(extra, extra + extraSize);
        return seq;
    }
    *flags = DWORD((extra[4] & 3) + 1);
    // The flags line above turns the low two bits of byte 4 into the NAL length size, so 0xFF
    // gives 3 + 1 = 4. Byte 5 is the count of sequence parameter sets, where the walk starts.
    int pos = 5;
    for (int set = 0; set < 2 && pos < extraSize; ++set) {
        // The first round reads the SPS count, which has only the low five bits of its byte (0xE1
        // means one set); the second reads the PPS count from a whole byte.
        const int count = set == 0 ? (extra[pos] & 0x1F) : extra[pos];
        ++pos;
        for (int i = 0; i < count && pos + 2 <= extraSize; ++i) {
            // Big-endian length: bytes 00 19 give 25, so 27 bytes are appended, the two length
            // bytes among them, and pos moves on by 27.
            const int len = (extra[pos] << 8) | extra[pos + 1];
            // A set that claims more bytes than remain is not copied, which keeps the insert below
            // inside the private data.
            if (pos + 2 + len > extraSize)
                break;
            seq.insert(seq.end(), extra + pos, extra + pos + 2 + len);
            pos += 2 + len;
        }
    }
    return seq;
}

// H.264 and MPEG-2 video: MPEG2VIDEOINFO with the sequence header.
bool BuildMpeg2Video(const AVCodecParameters* par, REFERENCE_TIME avgTime, uint32_t fourcc, CMediaType* mt)
{
    bool avcc = false;
    DWORD flags = 0;
    const std::vector<BYTE> seq = SequenceHeaderOf(par, &avcc, &flags);
    // At least 4 bytes are reserved for the trailing array even without a sequence header, because
    // the assignment that zeroes the block writes the whole struct.
    const ULONG size = ULONG(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + std::max<size_t>(seq.size(), 4));
    BYTE* buf = mt->AllocFormatBuffer(size);
    if (!buf)
        return false;
    auto* m2 = reinterpret_cast<MPEG2VIDEOINFO*>(buf);
    *m2 = MPEG2VIDEOINFO {};
    VIDEOINFOHEADER2& v = m2->hdr;
    FillVideoHeader(v, par, avgTime, fourcc);
    // An unknown pixel shape has numerator 0 and is treated as square.
    AVRational sar = par->sample_aspect_ratio.num > 0 ? par->sample_aspect_ratio : AVRational {1, 1};
    // Display aspect is the picture size times the pixel aspect, reduced by the common divisor.
    // For 720 x 576 with 16:15 pixels that is 11520:8640, divided by 2880 gives 4:3. With a zero
    // size the fields stay 0, which also keeps the divisor from being 0.
    int64_t ax = int64_t(par->width) * sar.num, ay = int64_t(par->height) * sar.den;
    if (ax > 0 && ay > 0) {
        const int64_t g = std::gcd(ax, ay);
        v.dwPictAspectRatioX = DWORD(ax / g);
        v.dwPictAspectRatioY = DWORD(ay / g);
    }
    m2->cbSequenceHeader = DWORD(seq.size());
    // FFmpeg marks an unknown profile or level with a negative number, which as a DWORD would turn
    // into a huge value; 0 is written instead.
    m2->dwProfile = par->profile > 0 ? DWORD(par->profile) : 0;
    m2->dwLevel = par->level > 0 ? DWORD(par->level) : 0;
    m2->dwFlags = flags;
    if (!seq.empty())
        std::memcpy(buf + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), seq.data(), seq.size());
    mt->formattype = FORMAT_MPEG2Video;
    if (par->codec_id == AV_CODEC_ID_MPEG2VIDEO)
        mt->subtype = MEDIASUBTYPE_MPEG2_VIDEO;
    else
        mt->subtype = avcc ? MEDIASUBTYPE_AVC1 : MEDIASUBTYPE_H264;
    // Replaces the FourCC that FillVideoHeader stored, so the bitmap header agrees with the
    // subtype whatever tag the container used. This has to come after that call.
    if (par->codec_id == AV_CODEC_ID_H264)
        v.bmiHeader.biCompression = avcc ? MakeFourCC('A', 'V', 'C', '1') : MakeFourCC('H', '2', '6', '4');
    return true;
}

bool BuildVideo(const AVStream* st, const char* formatName, CMediaType* mt)
{
    const AVCodecParameters* par = st->codecpar;
    if (!avcodec_find_decoder(par->codec_id) && par->codec_id == AV_CODEC_ID_NONE)
        return false;
    // The average rate is preferred; r_frame_rate steps in when the average is unset. If that is
    // unset too, FrameTimeOf yields 0.
    AVRational fr = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    const REFERENCE_TIME avgTime = FrameTimeOf(fr);
    const uint32_t fourcc = VideoFourCC(par, formatName);
    const BYTE* extra = par->extradata;
    const int extraSize = par->extradata ? par->extradata_size : 0;
    mt->majortype = MEDIATYPE_Video;
    mt->bTemporalCompression = TRUE;
    // The major type and the compression flag are already set here, since BuildMpeg2Video fills in
    // only the format block, format type and subtype.
    if (par->codec_id == AV_CODEC_ID_H264 || par->codec_id == AV_CODEC_ID_MPEG2VIDEO)
        return BuildMpeg2Video(par, avgTime, fourcc, mt);
    if (par->codec_id == AV_CODEC_ID_MPEG1VIDEO) {
        // The one-byte array at the end of the struct is followed by alignment padding. Reserving
        // at least 8 bytes from its offset keeps the zeroing of the whole struct inside the
        // buffer.
        const ULONG size = ULONG(offsetof(MPEG1VIDEOINFO, bSequenceHeader) + std::max(extraSize, 8));
        BYTE* buf = mt->AllocFormatBuffer(size);
        if (!buf)
            return false;
        auto* m1 = reinterpret_cast<MPEG1VIDEOINFO*>(buf);
        *m1 = MPEG1VIDEOINFO {};
        FillVideoHeader(m1->hdr, par, avgTime, fourcc);
        m1->cbSequenceHeader = DWORD(extraSize);
        if (extraSize)
            std::memcpy(buf + offsetof(MPEG1VIDEOINFO, bSequenceHeader), extra, size_t(extraSize));
        mt->formattype = FORMAT_MPEGVideo;
        mt->subtype = MEDIASUBTYPE_MPEG1Payload;
        return true;
    }
    // Everything else: VIDEOINFOHEADER with the private data after it.
    BYTE* buf = mt->AllocFormatBuffer(ULONG(sizeof(VIDEOINFOHEADER) + size_t(extraSize)));
    if (!buf)
        return false;
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(buf);
    *vih = VIDEOINFOHEADER {};
    FillVideoHeader(*vih, par, avgTime, fourcc);
    // The bitmap header counts the private data behind it as part of its size: 30 bytes of data
    // give 40 + 30 = 70. FillVideoHeader writes the plain 40, so this line must follow it.
    vih->bmiHeader.biSize = DWORD(sizeof(BITMAPINFOHEADER) + size_t(extraSize));
    if (extraSize)
        std::memcpy(buf + sizeof(VIDEOINFOHEADER), extra, size_t(extraSize));
    mt->formattype = FORMAT_VideoInfo;
    mt->subtype = FourCCGuid(fourcc);
    // DV streams get one common subtype whatever their tag; biCompression keeps the FourCC found
    // above.
    if (par->codec_id == AV_CODEC_ID_DVVIDEO) {
        mt->subtype = FourCCGuid(MakeFourCC('d', 'v', 's', 'd'));
    }
    return true;
}

bool BuildAudio(const AVStream* st, CMediaType* mt)
{
    const AVCodecParameters* par = st->codecpar;
    const BYTE* extra = par->extradata;
    const int extraSize = par->extradata ? par->extradata_size : 0;
    const int channels = par->ch_layout.nb_channels;
    mt->majortype = MEDIATYPE_Audio;
    if (par->codec_id == AV_CODEC_ID_VORBIS) {
        BYTE* buf = mt->AllocFormatBuffer(ULONG(sizeof(VORBISFORMAT2) + size_t(extraSize)));
        if (!buf)
            return false;
        auto* v = reinterpret_cast<VORBISFORMAT2*>(buf);
        *v = VORBISFORMAT2 {};
        v->Channels = DWORD(channels);
        v->SamplesPerSec = DWORD(par->sample_rate);
        v->BitsPerSample = 16;
        if (extraSize)
            std::memcpy(buf + sizeof(VORBISFORMAT2), extra, size_t(extraSize));
        mt->subtype = MEDIASUBTYPE_Vorbis2;
        mt->formattype = FORMAT_VorbisFormat2;
        return true;
    }
    // The tag is settled in steps: the RIFF table, then fixed values for AAC and Opus that
    // override the table, and last the container's tag if there is still none.
    unsigned int tag = av_codec_get_tag(std::array<const AVCodecTag*, 2> {avformat_get_riff_audio_tags(), nullptr}.data(), par->codec_id);
    if (par->codec_id == AV_CODEC_ID_AAC)
        tag = 0x00FF;
    if (par->codec_id == AV_CODEC_ID_OPUS)
        tag = WAVE_FORMAT_OPUS;
    if (!tag && par->codec_tag)
        tag = par->codec_tag;
    // Only a stream with neither a tag nor a codec id is refused; an identified codec without a
    // tag goes on with 0.
    if (!tag && par->codec_id == AV_CODEC_ID_NONE)
        return false;
    BYTE* buf = mt->AllocFormatBuffer(ULONG(sizeof(WAVEFORMATEX) + size_t(extraSize)));
    if (!buf)
        return false;
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(buf);
    *wfx = WAVEFORMATEX {};
    wfx->wFormatTag = WORD(tag);
    wfx->nChannels = WORD(channels);
    wfx->nSamplesPerSec = DWORD(par->sample_rate);
    wfx->wBitsPerSample = WORD(par->bits_per_coded_sample);
    // Without a block size from the container it is worked out from the sample layout: 2 channels
    // of 16 bits give 2 * 16 / 8 = 4. Compressed audio often reports 0 bits, where 2 * 1 / 8 would
    // be 0, so the outer max keeps the result at 1 or more.
    wfx->nBlockAlign = WORD(par->block_align > 0 ? par->block_align
                                                  : std::max(1, channels * std::max(1, int(wfx->wBitsPerSample)) / 8));
    // bit_rate is in bits and the field in bytes. The fallback gives 48000 * 4 = 192000 for 16-bit
    // stereo at 48 kHz.
    wfx->nAvgBytesPerSec = par->bit_rate > 0 ? DWORD(par->bit_rate / 8) : wfx->nSamplesPerSec * wfx->nBlockAlign;
    wfx->cbSize = WORD(extraSize);
    if (extraSize)
        std::memcpy(buf + sizeof(WAVEFORMATEX), extra, size_t(extraSize));
    mt->formattype = FORMAT_WaveFormatEx;
    if (par->codec_id == AV_CODEC_ID_AC3)
        mt->subtype = MEDIASUBTYPE_DOLBY_AC3;
    else if (par->codec_id == AV_CODEC_ID_MP2 || par->codec_id == AV_CODEC_ID_MP1)
        mt->subtype = MEDIASUBTYPE_MPEG1AudioPayload;
    else
        mt->subtype = FourCCGuid(tag);
    // Only 16-bit little-endian PCM is declared as having fixed-size samples, one block each; a
    // sample size of 0 goes with the variable-size formats.
    mt->bFixedSizeSamples = par->codec_id == AV_CODEC_ID_PCM_S16LE;
    mt->lSampleSize = mt->bFixedSizeSamples ? wfx->nBlockAlign : 0;
    return true;
}

bool BuildSubtitle(const AVStream* st, CMediaType* mt)
{
    const AVCodecParameters* par = st->codecpar;
    switch (par->codec_id) {
    case AV_CODEC_ID_SUBRIP:
    case AV_CODEC_ID_TEXT:
        mt->subtype = MEDIASUBTYPE_UTF8;
        break;
    case AV_CODEC_ID_ASS:
    case AV_CODEC_ID_SSA:
        mt->subtype = MEDIASUBTYPE_ASS;
        break;
    case AV_CODEC_ID_DVD_SUBTITLE:
        mt->subtype = MEDIASUBTYPE_VOBSUB;
        break;
    case AV_CODEC_ID_WEBVTT:
        mt->subtype = MEDIASUBTYPE_WEBVTT;
        break;
    case AV_CODEC_ID_HDMV_PGS_SUBTITLE:
        mt->subtype = MEDIASUBTYPE_HDMV_PGS;
        break;
    case AV_CODEC_ID_DVB_SUBTITLE:
        mt->subtype = MEDIASUBTYPE_DVB_SUBTITLE;
        break;
    case AV_CODEC_ID_MOV_TEXT:
        mt->subtype = MEDIASUBTYPE_MOV_TEXT;
        break;
    // Refused before a buffer is allocated. BuildMediaType has already dealt with the unidentified
    // text streams that come with a RIFF handler.
    case AV_CODEC_ID_NONE:
        return false;
    default:
        // Every subtitle stream gets its pin, so the streams are numbered as the engine numbers them.
        mt->subtype = MEDIASUBTYPE_OTHER_SUBTITLE;
        break;
    }
    const int extraSize = par->extradata ? par->extradata_size : 0;
    BYTE* buf = mt->AllocFormatBuffer(ULONG(sizeof(SUBTITLEINFO) + size_t(extraSize)));
    if (!buf)
        return false;
    auto* si = reinterpret_cast<SUBTITLEINFO*>(buf);
    *si = SUBTITLEINFO {};
    si->dwOffset = sizeof(SUBTITLEINFO);
    // At most three characters are copied into the zeroed four-byte field, so the last byte
    // remains the terminator.
    if (const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0))
        std::strncpy(si->IsoLang, lang->value, 3);
    if (const AVDictionaryEntry* title = av_dict_get(st->metadata, "title", nullptr, 0))
        CopyWName(si->TrackName, 256, ToU16(QString::fromUtf8(title->value)));
    if (extraSize)
        std::memcpy(buf + sizeof(SUBTITLEINFO), par->extradata, size_t(extraSize));
    mt->majortype = MEDIATYPE_Subtitle;
    mt->formattype = FORMAT_SubtitleInfo;
    return true;
}

} // namespace

// Inverts the rate and rounds to the nearest unit: 25/1 gives 400000 and 30000/1001 gives 333667.
// The check keeps av_rescale from dividing by zero.
REFERENCE_TIME FrameTimeOf(AVRational fr)
{
    if (fr.num <= 0 || fr.den <= 0)
        return 0;
    return av_rescale(10000000, fr.den, fr.num);
}

bool BuildMediaType(const AVStream* st, const char* formatName, CMediaType* mt, uint32_t riffTextHandler)
{
    // The caller may hand in a type that is already filled; its format block and pUnk are released
    // first.
    FreeMediaType(*mt);
    bool ok = false;
    // A text stream known only by its RIFF handler gets no format block, just the subtype made
    // from the handler. It still receives the parameter holder below.
    if (st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && st->codecpar->codec_id == AV_CODEC_ID_NONE && riffTextHandler) {
        mt->majortype = MEDIATYPE_Text;
        mt->subtype = FourCCGuid(riffTextHandler);
        mt->formattype = FORMAT_None;
        ok = true;
    }
    // With the type already built, AVMEDIA_TYPE_UNKNOWN leads to the default branch, so no builder
    // overwrites it.
    switch (ok ? AVMEDIA_TYPE_UNKNOWN : st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // Cover art appears in libavformat as a video stream holding one attached picture; it gets
        // no media type.
        ok = !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) && BuildVideo(st, formatName, mt);
        break;
    case AVMEDIA_TYPE_AUDIO:
        ok = BuildAudio(st, mt);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        ok = BuildSubtitle(st, mt);
        break;
    default:
        break;
    }
    if (!ok) {
        FreeMediaType(*mt);
        return false;
    }
    auto* holder = new CCodecParametersHolder(st->codecpar, ff::OrientationOf(st));
    // The parameters could not be copied. Release drops the only reference and so deletes the
    // holder, and the finished format block is freed with it.
    if (!holder->IsValid()) {
        holder->Release();
        FreeMediaType(*mt);
        return false;
    }
    mt->pUnk = holder;  // the type owns the one reference
    return true;
}

const AVCodecParameters* CodecParametersOf(const AM_MEDIA_TYPE& mt)
{
    if (!mt.pUnk)
        return nullptr;
    ComPtr<IFfmpegCodecParameters> p;
    // A foreign type may keep some other object in pUnk. That object refuses the private interface
    // id, and the caller gets null.
    if (FAILED(ComPtr<IUnknown>(mt.pUnk).As(IID_IFfmpegCodecParameters, p)) || !p)
        return nullptr;
    return p->CodecParameters();  // alive as long as mt holds pUnk
}

// Returns a copy, so unlike the pointer from CodecParametersOf the result does not depend on the
// lifetime of mt.
ff::Orientation PictureOrientationOf(const AM_MEDIA_TYPE& mt)
{
    if (!mt.pUnk)
        return {};
    ComPtr<IFfmpegCodecParameters> p;
    if (FAILED(ComPtr<IUnknown>(mt.pUnk).As(IID_IFfmpegCodecParameters, p)) || !p)
        return {};
    return p->PictureOrientation();
}

AVCodecID CodecIdOfSubtype(const AM_MEDIA_TYPE& mt)
{
    if (mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO)
        return AV_CODEC_ID_MPEG2VIDEO;
    if (mt.subtype == MEDIASUBTYPE_MPEG1Payload || mt.subtype == MEDIASUBTYPE_MPEG1Video)
        return AV_CODEC_ID_MPEG1VIDEO;
    if (mt.subtype == MEDIASUBTYPE_AVC || mt.subtype == MEDIASUBTYPE_AVC1 || mt.subtype == MEDIASUBTYPE_H264)
        return AV_CODEC_ID_H264;
    if (mt.subtype == MEDIASUBTYPE_Vorbis2)
        return AV_CODEC_ID_VORBIS;
    if (mt.subtype == MEDIASUBTYPE_DOLBY_AC3)
        return AV_CODEC_ID_AC3;
    // Past the named subtypes, only GUIDs of the FourCC pattern carry a codec tag, in Data1.
    if (!IsFourCCGuid(mt.subtype))
        return AV_CODEC_ID_NONE;
    // Audio and video tags are separate number spaces, so the major type picks the table; 0x0055,
    // for example, is MP3 as a WAVE tag. Anything that is not audio is looked up as video.
    if (mt.majortype == MEDIATYPE_Audio) {
        if (mt.subtype.Data1 == WAVE_FORMAT_OPUS)
            return AV_CODEC_ID_OPUS;
        const AVCodecTag* tags[] = {avformat_get_riff_audio_tags(), nullptr};
        return av_codec_get_id(tags, mt.subtype.Data1);
    }
    const AVCodecTag* tags[] = {avformat_get_riff_video_tags(), nullptr};
    return av_codec_get_id(tags, mt.subtype.Data1);
}
