#include "TimelineSource.h"

#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "core/ComponentFactory.h"
#include "media/MediaTypeChecker.h"
#include "platform/dshow/PlayerClassIds.h"
#include "platform/ffmpeg/FfmpegPtr.h"
#include "platform/ffmpeg/MediaIO.h"
#include "platform/ffmpeg/Orientation.h"
#include "project/XTLParser.h"

namespace {

// The index of the n-th stream of the kind; the best one for n < 0; AVERROR_STREAM_NOT_FOUND
// without one.
int ChooseStream(AVFormatContext* input, AVMediaType kind, int nth)
{
    if (nth < 0)
        return av_find_best_stream(input, kind, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == kind && nth-- == 0)
            return static_cast<int>(i);
    return AVERROR_STREAM_NOT_FOUND;
}

// The media time where the byte offset lies: the first picture of the stream's index (MP4's
// sample table, Matroska's cues once read) at or after it, else the share of the file's length
// the offset is of its size.
REFERENCE_TIME TimeAtByte(AVFormatContext* input, int stream, int64_t byte, REFERENCE_TIME length)
{
    if (byte <= 0)
        return 0;
    if (stream >= 0) {
        AVStream* st = input->streams[stream];
        const int count = avformat_index_get_entries_count(st);
        const REFERENCE_TIME fileStart = input->start_time == AV_NOPTS_VALUE ? 0 : av_rescale(input->start_time, 10000000, AV_TIME_BASE);
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(st, i);
            if (!e || e->pos < byte || e->timestamp == AV_NOPTS_VALUE)
                continue;
            // The index holds decode times; the picture's display time is in its packet.
            REFERENCE_TIME t = ff::ToRefTime(e->timestamp, st->time_base);
            if (av_seek_frame(input, stream, e->timestamp, AVSEEK_FLAG_BACKWARD) >= 0) {
                ff::PacketPtr pkt = ff::MakePacket();
                for (int n = 0; n < 1000 && av_read_frame(input, pkt.get()) >= 0; ++n) {
                    const bool found = pkt->stream_index == stream && pkt->pos >= byte;
                    if (found && pkt->pts != AV_NOPTS_VALUE)
                        t = ff::ToRefTime(pkt->pts, st->time_base);
                    av_packet_unref(pkt.get());
                    if (found)
                        break;
                }
            }
            return std::clamp<REFERENCE_TIME>(t - fileStart, 0, length);
        }
        if (count > 0)
            return length;
    }
    const int64_t size = input->pb ? avio_size(input->pb) : -1;
    if (size <= 0)
        return 0;
    return byte >= size ? length : REFERENCE_TIME(double(length) * double(byte) / double(size));
}

// The clip's interval in the file's media time from the times the project gave; false when it
// holds nothing.
bool ClipTimes(AVFormatContext* input, int videoStream, const QVL_TimeLineClip& given, TimelineClip& clip,
               const std::atomic<bool>& abort)
{
    switch (given.time_format) {
    case QVL_TIME_POSITION: {
        const REFERENCE_TIME length = ff::LengthOf(input, clip.path, &abort);
        clip.start = given.start == QVL_POSITION_END ? length : 0;
        clip.stop = given.stop == QVL_POSITION_BEGIN ? 0 : length;
        break;
    }
    case QVL_TIME_BYTES: {
        const REFERENCE_TIME length = ff::LengthOf(input, clip.path, &abort);
        clip.start = TimeAtByte(input, videoStream, given.start, length);
        clip.stop = TimeAtByte(input, videoStream, given.stop, length);
        break;
    }
    default:
        break;
    }
    return clip.stop > clip.start;
}

// One clip being decoded: the file, its chosen stream and decoder.
struct ClipDecoder {
    ff::Source source;
    ff::CodecContextPtr codec;
    int stream = -1;
    AVRational tb {1, 1};
    REFERENCE_TIME fileStart = 0;
    ff::Error error;

    AVFormatContext* input() const { return source.ic.get(); }

    bool Open(const QString& path, AVMediaType kind, REFERENCE_TIME seekTo, const std::atomic<bool>* abort, int nth = -1)
    {
        if (!source.Open(path, abort, &error))
            return false;
        stream = ChooseStream(input(), kind, nth);
        if (stream < 0) {
            error = ff::Error::From(stream, QStringLiteral("av_find_best_stream"), path);
            return false;
        }
        const AVStream* st = input()->streams[stream];
        tb = st->time_base;
        fileStart = source.origin;
        const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!dec) {
            error = ff::Error::From(AVERROR_DECODER_NOT_FOUND, QStringLiteral("avcodec_find_decoder"), path);
            return false;
        }
        codec.reset(avcodec_alloc_context3(dec));
        int rc = codec ? avcodec_parameters_to_context(codec.get(), st->codecpar) : AVERROR(ENOMEM);
        if (rc >= 0) {
            codec->thread_count = 1;
            rc = avcodec_open2(codec.get(), dec, nullptr);
        }
        if (rc < 0) {
            error = ff::Error::From(rc, QStringLiteral("avcodec_open2"), path);
            return false;
        }
        // Decoding starts at the key frame at or before the start and runs up to it: a time
        // seek into a transport stream lands just before the start, past its key frame, and
        // the first picture decoded would be the next group's.
        if (seekTo <= 0 || ff::SeekToKeyAtOrBefore(source, stream, seekTo, nullptr, &error))
            return true;
        if (error.code != AVERROR_INVALIDDATA || !input())  // a file that failed to open again has none
            return false;
        // A stream that marks no key frame far and wide: decoding starts where the time lands.
        error = {};
        rc = av_seek_frame(input(), stream, ff::FromRefTime(seekTo + fileStart, tb), AVSEEK_FLAG_BACKWARD);
        if (rc < 0)
            error = ff::Error::From(rc, QStringLiteral("av_seek_frame"), path);
        return rc >= 0;
    }

    // Calls fn(frame, start time in the file's media time) for every decoded frame until fn
    // returns false or the stream ends; false on a read or decode failure.
    template <class Fn>
    bool Run(const std::atomic<bool>& abort, Fn fn)
    {
        ff::PacketPtr pkt = ff::MakePacket();
        ff::FramePtr frame = ff::MakeFrame();
        bool draining = false;
        while (!abort) {
            if (!draining) {
                const int rc = av_read_frame(input(), pkt.get());
                if (rc == AVERROR_EOF) {
                    draining = true;
                    avcodec_send_packet(codec.get(), nullptr);
                } else if (rc < 0) {
                    error = ff::Error::From(rc, QStringLiteral("av_read_frame"), source.path);
                    return false;
                } else {
                    const bool ours = pkt->stream_index == stream;
                    const int sent = ours ? avcodec_send_packet(codec.get(), pkt.get()) : 0;
                    av_packet_unref(pkt.get());
                    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                        error = ff::Error::From(sent, QStringLiteral("avcodec_send_packet"), source.path);
                        return false;
                    }
                    if (!ours)
                        continue;
                }
            }
            for (;;) {
                const int rc = avcodec_receive_frame(codec.get(), frame.get());
                if (rc == AVERROR(EAGAIN))
                    break;
                if (rc == AVERROR_EOF)
                    return true;
                if (rc < 0) {
                    error = ff::Error::From(rc, QStringLiteral("avcodec_receive_frame"), source.path);
                    return false;
                }
                const int64_t ts = frame->best_effort_timestamp;
                const REFERENCE_TIME t = ts == AV_NOPTS_VALUE ? -1 : ff::ToRefTime(ts, tb) - fileStart;
                const bool more = fn(frame.get(), t);
                av_frame_unref(frame.get());
                if (!more)
                    return true;
            }
        }
        return true;
    }
};

// The clips of a timelines file's first track, with their sources made absolute, and the
// times each gives as written (positions and byte offsets become times once the file is open).
HRESULT ListClips(const QString& path, std::vector<TimelineClip>& listed, std::vector<QVL_TimeLineClip>& given, bool& noAudio,
                  bool& noVideo, std::vector<int32_t>& moreVideo)
{
    std::vector<QVL_TimeLine> timelines;
    QStringList warnings;
    if (HRESULT hr = ReadTimelineList(path, timelines, &warnings); FAILED(hr))
        return hr;
    if (timelines.empty() || timelines[0].groups.empty() || timelines[0].groups[0].tracks.empty())
        return S_OK;
    // The track's stream fields are 1-based: audio 0 none, unset the file's best stream.
    const int32_t audio = timelines[0].groups[0].tracks[0].audio;
    const int32_t video = timelines[0].groups[0].tracks[0].video;
    for (const QVL_TimeLineClip& c : timelines[0].groups[0].tracks[0].clips) {
        // Text times are read into 100-ns units; a number of parts is no interval.
        const bool times = c.time_format == QVL_TIME_100NS || c.time_format == QVL_TIME_10MS;
        if (c.time_format == QVL_TIME_PARTS || (times && c.stop <= c.start) || (c.time_format == QVL_TIME_BYTES && c.stop <= c.start))
            continue;
        QString src = c.src;
        if (QFileInfo(src).isRelative())
            src = QFileInfo(path).absolutePath() + QLatin1Char('/') + src;
        listed.push_back({src, c.start, c.stop, audio > 0 ? audio - 1 : -1, video > 0 ? video - 1 : -1,
                          (c.flags & QVL_CLIP_AUDIO_SILENCE) != 0});
        given.push_back(c);
    }
    noAudio = audio == 0;
    noVideo = video == 0;
    moreVideo = timelines[0].groups[0].tracks[0].video_list;
    return S_OK;
}

// The pictures the source gives: bottom-up RGB32 of the first clip's size.
CMediaType VideoType(int width, int height, REFERENCE_TIME frame)
{
    CMediaType video;
    video.majortype = MEDIATYPE_Video;
    video.subtype = MEDIASUBTYPE_RGB32;
    video.formattype = FORMAT_VideoInfo;
    video.bFixedSizeSamples = TRUE;
    video.lSampleSize = ULONG(width * height * 4);
    VIDEOINFOHEADER vih {};
    vih.AvgTimePerFrame = frame;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 32;
    vih.bmiHeader.biSizeImage = DWORD(width * height * 4);
    video.SetFormat(&vih, sizeof(vih));
    return video;
}

// The sound the source gives: 16-bit PCM at the output rate and channels.
CMediaType AudioType()
{
    CMediaType audio;
    audio.majortype = MEDIATYPE_Audio;
    audio.subtype = MEDIASUBTYPE_PCM;
    audio.formattype = FORMAT_WaveFormatEx;
    WAVEFORMATEX wfx {};
    wfx.wFormatTag = 1;
    wfx.nChannels = CTimelineSource::kAudioChannels;
    wfx.nSamplesPerSec = CTimelineSource::kAudioRate;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = CTimelineSource::kAudioChannels * 2;
    wfx.nAvgBytesPerSec = CTimelineSource::kAudioRate * wfx.nBlockAlign;
    audio.bFixedSizeSamples = TRUE;
    audio.lSampleSize = wfx.nBlockAlign;
    audio.SetFormat(&wfx, sizeof(wfx));
    return audio;
}

} // namespace

class CTimelineSource::COutputPin final : public CBaseOutputPin {
public:
    // stream: the n-th video stream of every clip's file this pin shows; -1 the track's choice.
    COutputPin(CTimelineSource* src, bool video, const CMediaType& mt, int stream = -1)
        : CBaseOutputPin(src, &src->m_filterLock,
                         !video ? QStringLiteral("Audio") : stream < 0 ? QStringLiteral("Video") : QStringLiteral("Video %1").arg(stream + 1)),
          m_src(src), m_video(video), m_nStream(stream), m_type(mt)
    {
    }
    ~COutputPin() override { StopThread(); }

    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        return pmt && pmt->majortype == m_type.majortype && pmt->subtype == m_type.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int i, CMediaType* pmt) override
    {
        if (i != 0)
            return S_FALSE;
        *pmt = m_type;
        return S_OK;
    }

    void StartThread(REFERENCE_TIME from, REFERENCE_TIME stop)
    {
        m_abort = false;
        m_thread = std::thread([this, from, stop] { Stream(from, stop); });
    }
    void Abort() { m_abort = true; }
    void StopThread()
    {
        m_abort = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // One clip's audio as it streams: where it lies on the time line, how many samples it may
    // give and how many went out (the running count keeps the seams gapless).
    struct AudioRun {
        const TimelineClip& clip;
        REFERENCE_TIME localFrom, offset, from;
        int64_t budget;
        int64_t samplesOut = 0;
    };

    void Stream(REFERENCE_TIME from, REFERENCE_TIME stop);
    // Converted to 16-bit stereo at the output rate: the samples inside the clip and after the start.
    bool DeliverAudio(AVFrame* f, REFERENCE_TIME t, AudioRun& run, ff::Error* error);
    bool MakeResampler(AVFrame* f, const QString& path, ff::Error* error);
    // Scaled to the source's picture size and turned as the clip's display matrix asks.
    bool DeliverVideo(AVFrame* f, const ff::Orientation& turn, REFERENCE_TIME rel, REFERENCE_TIME dur,
                      REFERENCE_TIME segmentStart);

    CTimelineSource* m_src;
    bool m_video;
    int m_nStream;
    CMediaType m_type;
    std::atomic<bool> m_abort {false};
    std::thread m_thread;  // owned: joined by StopThread
    ff::SwsPtr m_sws;
    ff::SwrPtr m_swr;
    std::vector<uint8_t> m_unturned;  // a clip's picture before its turn
};

bool CTimelineSource::COutputPin::DeliverVideo(AVFrame* f, const ff::Orientation& turn, REFERENCE_TIME rel,
                                               REFERENCE_TIME dur, REFERENCE_TIME segmentStart)
{
    const int w = m_src->m_width, h = m_src->m_height;
    // Scaled before the turn, into the size that turns into w x h.
    const int sw = turn.SwapsSize() ? h : w, sh = turn.SwapsSize() ? w : h;
    m_sws.reset(sws_getCachedContext(m_sws.release(), f->width, f->height, AVPixelFormat(f->format), sw, sh, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_sws) {
        m_src->SetError(QStringLiteral("sws_getCachedContext failed for a %1x%2 frame").arg(f->width).arg(f->height));
        return false;
    }
    auto* s = new CMediaSample(LONG(w) * h * 4);
    ComPtr<IMediaSample> sample = ComPtr<IMediaSample>::Attach(s);
    BYTE* dst = nullptr;
    s->GetPointer(&dst);
    // Bottom-up rows, as RGB32 with a positive height is laid out.
    uint8_t* const bottomUp = dst + size_t(h - 1) * size_t(w) * 4;
    if (!turn.IsIdentity())
        m_unturned.resize(size_t(sw) * size_t(sh) * 4);
    uint8_t* planes[4] = {turn.IsIdentity() ? bottomUp : m_unturned.data(), nullptr, nullptr, nullptr};
    int strides[4] = {turn.IsIdentity() ? -w * 4 : sw * 4, 0, 0, 0};
    const int rows = sws_scale(m_sws.get(), f->data, f->linesize, 0, f->height, planes, strides);
    if (rows < 0) {
        m_src->SetError(ff::Error::From(rows, QStringLiteral("sws_scale"), QString()).ToString());
        return false;
    }
    if (!turn.IsIdentity())
        ff::OrientPixels32(m_unturned.data(), int64_t(sw) * 4, sw, sh, bottomUp, -int64_t(w) * 4, turn);
    REFERENCE_TIME e = rel + std::max<REFERENCE_TIME>(dur, 1);
    sample->SetTime(&rel, &e);
    sample->SetSyncPoint(TRUE);
    m_src->m_rtLastDelivered = segmentStart + rel;
    return Deliver(sample.Get()) == S_OK;
}

bool CTimelineSource::COutputPin::MakeResampler(AVFrame* f, const QString& path, ff::Error* error)
{
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, kAudioChannels);
    SwrContext* swr = nullptr;
    int rc = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &f->ch_layout, AVSampleFormat(f->format),
                                 f->sample_rate, 0, nullptr);
    if (rc >= 0)
        rc = swr_init(swr);
    if (rc < 0) {
        swr_free(&swr);
        *error = ff::Error::From(rc, QStringLiteral("swr_init"), path);
        return false;
    }
    m_swr.reset(swr);
    return true;
}

bool CTimelineSource::COutputPin::DeliverAudio(AVFrame* f, REFERENCE_TIME t, AudioRun& run, ff::Error* error)
{
    const TimelineClip& clip = run.clip;
    if (!m_swr && !MakeResampler(f, clip.path, error))
        return false;
    const int maxOut = swr_get_out_samples(m_swr.get(), f->nb_samples);
    if (maxOut <= 0)
        return true;
    std::vector<BYTE> pcm(size_t(maxOut) * kAudioChannels * 2);
    uint8_t* planes[1] = {pcm.data()};
    const int got = swr_convert(m_swr.get(), planes, maxOut, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (got < 0) {
        *error = ff::Error::From(got, QStringLiteral("swr_convert"), clip.path);
        return false;
    }
    if (got == 0)
        return true;
    // Which of these samples fall inside the clip and after the start position.
    const auto toSamples = [](REFERENCE_TIME t) { return t * kAudioRate / 10000000; };
    int64_t first = std::max<int64_t>(0, toSamples(std::max(clip.start, run.localFrom) - t));
    int64_t last = std::min<int64_t>(got, toSamples(clip.stop - t));
    if (t < 0)
        first = 0;
    // Container times may be rounded (to milliseconds): the clip's length in samples is
    // the limit, so clips join without overlap.
    last = std::min<int64_t>(last, first + (run.budget - run.samplesOut));
    if (last <= first)
        return t < clip.stop && run.samplesOut < run.budget;
    const LONG bytes = LONG((last - first) * kAudioChannels * 2);
    auto* s = new CMediaSample(bytes);
    ComPtr<IMediaSample> sample = ComPtr<IMediaSample>::Attach(s);
    BYTE* dst = nullptr;
    s->GetPointer(&dst);
    if (clip.silent)
        std::fill_n(dst, bytes, BYTE(0));
    else
        std::copy_n(pcm.data() + first * kAudioChannels * 2, bytes, dst);
    const REFERENCE_TIME base = std::max<REFERENCE_TIME>(0, run.offset - run.from);
    REFERENCE_TIME st = base + run.samplesOut * 10000000 / kAudioRate;
    run.samplesOut += last - first;
    REFERENCE_TIME en = base + run.samplesOut * 10000000 / kAudioRate;
    sample->SetTime(&st, &en);
    return Deliver(sample.Get()) == S_OK;
}

void CTimelineSource::COutputPin::Stream(REFERENCE_TIME from, REFERENCE_TIME stop)
{
    DeliverNewSegment(from, stop, 1.0);
    REFERENCE_TIME offset = 0;
    for (const TimelineClip& clip : m_src->m_clips) {
        if (m_abort)
            return;
        const REFERENCE_TIME length = clip.stop - clip.start;
        if (offset + length <= from) {
            offset += length;
            continue;
        }
        if (offset >= stop)
            break;
        const REFERENCE_TIME localFrom = clip.start + std::max<REFERENCE_TIME>(0, from - offset);
        ClipDecoder d;
        // A further camera's picture beside the track's own one is shown where the clip has it.
        const bool further = m_video && m_nStream >= 0 && m_nStream != clip.videoStream;
        if (!d.Open(clip.path, m_video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, localFrom, &m_abort,
                    m_video ? (m_nStream >= 0 ? m_nStream : clip.videoStream) : clip.audioStream)) {
            // An open cut short by a stop is no failure of the file (its probe reads as bad data).
            if (m_abort)
                return;
            if (m_video && !further) {  // a clip without the stream: its time passes in silence for audio only
                m_src->SetError(d.error.ToString());
                m_src->NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
                return;
            }
            offset += length;
            continue;
        }
        if (!further)
            (m_video ? m_src->m_nVideoSourceStream : m_src->m_nAudioSourceStream) = d.stream;
        const REFERENCE_TIME frameDur = m_src->m_rtFrame;
        const ff::Orientation turn = m_video ? ff::OrientationOf(d.input()->streams[d.stream]) : ff::Orientation {};
        AudioRun run {clip, localFrom, offset, from, (clip.stop - localFrom) * kAudioRate / 10000000};
        const bool ok = d.Run(m_abort, [&](AVFrame* f, REFERENCE_TIME t) {
            if (m_video) {
                if (t < clip.start)
                    return true;
                if (t >= clip.stop)
                    return false;
                const REFERENCE_TIME out = offset + (t - clip.start);
                if (out >= stop)
                    return false;
                if (out + frameDur <= from)
                    return true;
                return DeliverVideo(f, turn, out - from, frameDur, from);
            }
            return DeliverAudio(f, t, run, &d.error);
        });
        if ((!ok || d.error.IsError()) && !m_abort && !further) {
            m_src->SetError(d.error.ToString());
            if (m_video) {
                m_src->NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
                return;
            }
        }
        m_swr.reset();
        offset += length;
    }
    if (!m_abort)
        DeliverEndOfStream();
}

CTimelineSource::CTimelineSource() : CStreamingSource(QStringLiteral("TimeLineSource"), CLSID_TimelineSource) {}

CTimelineSource::~CTimelineSource()
{
    StopStreaming();
}

HRESULT CTimelineSource::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid != IID_IModuleConfig)
        return CStreamingSource::NonDelegatingQueryInterface(riid, ppv);
    *ppv = static_cast<IModuleConfig*>(this);
    AddRef();
    return S_OK;
}

int CTimelineSource::GetPinCount()
{
    CAutoLock lock(m_filterLock);
    return int(m_outputs.size());
}

CBasePin* CTimelineSource::GetPin(int n)
{
    CAutoLock lock(m_filterLock);
    return n >= 0 && size_t(n) < m_outputs.size() ? m_outputs[size_t(n)].get() : nullptr;
}

QString CTimelineSource::LastError() const
{
    std::lock_guard lk(m_errorMutex);
    return m_error;
}

void CTimelineSource::SetError(const QString& text)
{
    std::lock_guard lk(m_errorMutex);
    m_error = text;
}

HRESULT CTimelineSource::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*)
{
    if (!pszFileName)
        return E_POINTER;
    if (!IsStopped() || !m_outputs.empty())
        return VFW_E_WRONG_STATE;
    const QString path = QString::fromUtf16(pszFileName);
    std::vector<TimelineClip> listed;
    std::vector<QVL_TimeLineClip> given;  // the listed clips' times as the project wrote them
    bool noAudio = false;
    bool noVideo = false;  // the track chose no picture: the timeline plays as sound alone
    std::vector<int32_t> moreVideo;  // the track's further video streams, 1-based
    if (HRESULT hr = ListClips(path, listed, given, noAudio, noVideo, moreVideo); FAILED(hr)) {
        SetError(QStringLiteral("Can't read the timelines file %1").arg(path));
        return hr;
    }
    if (listed.empty()) {
        SetError(QStringLiteral("The timelines file %1 has no clips to play").arg(path));
        return E_FAIL;
    }
    // The first clip gives the picture size and frame time; every clip is checked for streams.
    std::vector<TimelineClip> clips;
    bool anyAudio = false;
    std::atomic<bool> noAbort {false};
    for (size_t i = 0; i < listed.size(); ++i) {
        ff::Error error;
        ff::InputPtr in = ff::OpenInput(listed[i].path, &noAbort, &error);
        if (!in) {
            SetError(error.ToString());
            return E_FAIL;
        }
        const int v = ChooseStream(in.get(), AVMEDIA_TYPE_VIDEO, listed[i].videoStream);
        if (!ClipTimes(in.get(), v, given[i], listed[i], noAbort))
            continue;
        clips.push_back(listed[i]);
        anyAudio = anyAudio || (!noAudio && av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0);
        if (clips.size() == 1 && !noVideo) {
            if (v < 0) {
                SetError(QStringLiteral("The first clip of %1 has no video").arg(path));
                return E_FAIL;
            }
            const AVStream* st = in->streams[v];
            const ff::Orientation turn = ff::OrientationOf(st);
            m_width = turn.ShownWidth(st->codecpar->width, st->codecpar->height);
            m_height = turn.ShownHeight(st->codecpar->width, st->codecpar->height);
            const AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
            if (fr.num > 0 && fr.den > 0)
                m_rtFrame = av_rescale(10000000, fr.den, fr.num);
        }
    }
    if (clips.empty()) {
        SetError(QStringLiteral("The timelines file %1 has no clips to play").arg(path));
        return E_FAIL;
    }
    if (noVideo && !anyAudio) {
        SetError(QStringLiteral("The timelines file %1 chooses neither a picture nor sound").arg(path));
        return E_FAIL;
    }
    if (!noVideo && (m_width <= 0 || m_height <= 0)) {
        SetError(QStringLiteral("The first clip of %1 has no picture size").arg(path));
        return E_FAIL;
    }
    // A track that keeps further video streams (a camera's second picture) gives the file's video
    // streams up to the last one it keeps, one pin each, numbered as the file numbers them; the
    // pins not rendered stay idle.
    const int chosen = clips.front().videoStream;
    int lastStream = chosen;
    bool further = false;
    for (int32_t s : moreVideo)
        if (s > 0 && int(s) - 1 != chosen) {
            further = true;
            lastStream = std::max(lastStream, int(s) - 1);
        }
    CAutoLock lock(m_filterLock);
    if (!noVideo && chosen >= 0 && further) {
        for (int s = 0; s <= lastStream; ++s)
            m_outputs.push_back(std::make_unique<COutputPin>(this, true, VideoType(m_width, m_height, m_rtFrame), s));
    } else if (!noVideo) {
        m_outputs.push_back(std::make_unique<COutputPin>(this, true, VideoType(m_width, m_height, m_rtFrame)));
    }
    if (anyAudio)
        m_outputs.push_back(std::make_unique<COutputPin>(this, false, AudioType()));
    m_clips = std::move(clips);
    m_path = path;
    m_rtDuration = 0;
    for (const TimelineClip& c : m_clips)
        m_rtDuration += c.stop - c.start;
    m_rtStart = 0;
    m_rtStop = m_rtDuration;
    return S_OK;
}

HRESULT CTimelineSource::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt)
{
    if (!ppszFileName)
        return E_POINTER;
    CAutoLock lock(m_filterLock);
    *ppszFileName = CoTaskMemDupString(m_path.toStdU16String());
    if (pmt)
        *pmt = AM_MEDIA_TYPE {};
    return S_OK;
}

HRESULT CTimelineSource::SetValue(const GUID* parameter, const VARIANT* value)
{
    if (!parameter || !value)
        return E_POINTER;
    if (*parameter == PARAM_WorkFolder) {
        CAutoLock lock(m_filterLock);
        m_workFolder = value->vt == VT_BSTR ? QStringFromBStr(value->bstrVal) : QString();
        return S_OK;
    }
    if (*parameter == PARAM_TimelineMediaList)
        return value->vt == (VT_BYREF | VT_UI1) && value->byref ? S_OK : E_INVALIDARG;
    return E_NOTIMPL;
}

const CMediaTypeChecker* CTimelineSource::MediaAnalysis()
{
    QString path;
    {
        CAutoLock lock(m_filterLock);
        if (m_clips.empty())
            return nullptr;
        path = m_clips.front().path;
    }
    {
        std::lock_guard lock(m_analysisMutex);
        if (m_pMediaAnalysis && m_pMediaAnalysis->GetFilePath() == path)
            return m_pMediaAnalysis.get();
    }
    // Made without the lock: the analysis builds and runs a graph of its own.
    auto analysis = std::make_unique<CMediaTypeChecker>();
    analysis->SetProfile(QString::fromWCharArray(kDefaultFilterProfile));
    HRESULT hr = S_OK;
    analysis->DetectFileType(path, QString(), 0, &hr, 1);
    std::lock_guard lock(m_analysisMutex);
    if (!m_pMediaAnalysis || m_pMediaAnalysis->GetFilePath() != path)
        m_pMediaAnalysis = std::move(analysis);
    return m_pMediaAnalysis.get();
}

HRESULT CTimelineSource::GetValue(const GUID* parameter, VARIANT* value)
{
    if (!parameter || !value)
        return E_POINTER;
    if (*parameter == PARAM_TimelineMediaFile || *parameter == PARAM_TimelineMediaFileType
        || *parameter == PARAM_TimelineDemultiplexer) {
        const CMediaTypeChecker* media = MediaAnalysis();
        if (!media)
            return E_FAIL;
        if (*parameter == PARAM_TimelineMediaFile) {
            value->vt = VT_BSTR;
            value->bstrVal = BStrFromQString(media->GetFilePath());
        } else if (*parameter == PARAM_TimelineMediaFileType) {
            value->vt = VT_I4;
            value->lVal = media->GetFileType();
        } else {
            IBaseFilter* demux = media->GetStreamFilter();
            if (!demux)
                return E_FAIL;
            demux->AddRef();
            value->vt = VT_BYREF | VT_UI1;
            value->byref = demux;
        }
        return S_OK;
    }
    if (*parameter == PARAM_WorkFolder) {
        CAutoLock lock(m_filterLock);
        value->vt = VT_BSTR;
        value->bstrVal = BStrFromQString(m_workFolder);
        return S_OK;
    }
    if (*parameter == PARAM_TimelineUndeliverable) {
        if (value->lVal == 0) {
            value->vt = VT_I4;
            value->lVal = 0;
        } else {
            value->vt = VT_BYREF | VT_UI1;
            value->byref = nullptr;
        }
        return S_OK;
    }
    return E_NOTIMPL;
}

void CTimelineSource::StartStreaming()
{
    std::lock_guard control(m_streamControl);
    REFERENCE_TIME from, stop;
    {
        CAutoLock lock(m_filterLock);
        from = m_rtStart;
        stop = m_rtStop;
    }
    for (const auto& pin : m_outputs)
        if (pin->IsConnected())
            pin->StartThread(from, stop);
}

void CTimelineSource::StopStreaming()
{
    std::lock_guard control(m_streamControl);
    for (const auto& pin : m_outputs)
        if (pin->IsConnected()) {
            pin->Abort();
            pin->DeliverBeginFlush();
        }
    for (const auto& pin : m_outputs)
        pin->StopThread();
    for (const auto& pin : m_outputs)
        if (pin->IsConnected())
            pin->DeliverEndFlush();
}

HRESULT CTimelineSource::SetRate(double r)
{
    return r == 1.0 ? S_OK : E_INVALIDARG;
}

HRESULT CTimelineSource::GetRate(double* r)
{
    if (!r)
        return E_POINTER;
    *r = 1.0;
    return S_OK;
}
