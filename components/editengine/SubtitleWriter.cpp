#include "SubtitleWriter.h"

#include <QFile>
#include <algorithm>

#include "platform/ffmpeg/FfmpegPtr.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace editengine {

namespace {

constexpr int64_t kNoTime = AV_NOPTS_VALUE;
// Cues are looked for from this long before a clip: a cue shown across the cut began earlier.
constexpr int64_t kCueLookBack = 300000000;

// The subtitle stream a choice keeps: the n-th of the kind, or the first.
int ChooseTextStream(const AVFormatContext* ic, const StreamChoice& choice)
{
    const int32_t wanted = choice.first[KindText];
    if (wanted == 0)
        return -1;
    int n = 0;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        if (ic->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        ++n;
        if (wanted < 0 || wanted == n)
            return int(i);
    }
    return -1;
}

// Media time (from the source's start) of the key picture a stream-copy cut at start begins
// with; start itself when the source has no pictures.
int64_t CutBegin(AVFormatContext* ic, int64_t origin, int64_t start)
{
    const int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return start;
    const AVStream* st = ic->streams[video];
    if (av_seek_frame(ic, video, ff::FromRefTime(origin + start, st->time_base), AVSEEK_FLAG_BACKWARD) < 0)
        return start;
    ff::PacketPtr pkt = ff::MakePacket();
    while (av_read_frame(ic, pkt.get()) >= 0) {
        const bool key = pkt->stream_index == video && (pkt->flags & AV_PKT_FLAG_KEY);
        const int64_t ts = pkt->pts != kNoTime ? pkt->pts : pkt->dts;
        av_packet_unref(pkt.get());
        if (!key || ts == kNoTime)
            continue;
        // A key picture after the start is the source's first: the cut begins there too.
        return std::max<int64_t>(ff::ToRefTime(ts, st->time_base) - origin, 0);
    }
    return start;
}

} // namespace

WriteResult WriteSubtitles(const OutputJob& job, const std::atomic<bool>& cancel)
{
    WriteResult r;
    auto fail = [&r](HRESULT hr, const QString& message) {
        r.hr = hr;
        r.message = message;
        return r;
    };
    if (job.clips.empty())
        return fail(E_INVALIDARG, QStringLiteral("No clips for %1").arg(job.path));
    const AVCodecID codec = AV_CODEC_ID_SUBRIP;
    const char* muxerName = "srt";
    for (const ClipJob& clip : job.clips)
        if (IsSameFile(clip.source, job.path))
            return fail(E_INVALIDARG, QStringLiteral("The output %1 would overwrite its source").arg(job.path));

    ff::OutputPtr oc;
    AVStream* ost = nullptr;
    bool created = false;
    auto removePartial = [&]() {
        oc.reset();
        if (created)
            QFile::remove(job.path);
    };
    const QByteArray localPath = QFile::encodeName(job.path);
    int64_t outBase = 0;  // where the next clip begins on the output clock, 100-ns units
    int64_t lastStart = kNoTime;  // cues keep their order

    for (const ClipJob& clip : job.clips) {
        if (cancel.load(std::memory_order_relaxed)) {
            removePartial();
            return fail(E_ABORT, QStringLiteral("Stopped"));
        }
        ff::Error err;
        ff::InputPtr ic = ff::OpenInput(clip.source, &cancel, &err);
        if (!ic) {
            removePartial();
            return fail(HResultFromAv(err.code), err.ToString());
        }
        const int in = ChooseTextStream(ic.get(), job.streams);
        const AVStream* ist = in >= 0 ? ic->streams[in] : nullptr;
        if (!ist || ist->codecpar->codec_id != codec) {
            removePartial();
            return fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("%1 has no %2 subtitle stream to write to %3")
                                                      .arg(clip.source, QString::fromLatin1(muxerName).toUpper(), job.path));
        }
        const int64_t origin = ic->start_time == kNoTime ? 0 : ic->start_time * 10;
        const int64_t duration = ic->duration == kNoTime ? 0 : ic->duration * 10;
        const int64_t begin = CutBegin(ic.get(), origin, clip.start);
        const int64_t stop = duration > 0 ? std::min(clip.stop, duration) : clip.stop;
        if (stop <= begin)
            continue;

        if (!oc) {
            AVFormatContext* raw = nullptr;
            int rc = avformat_alloc_output_context2(&raw, nullptr, muxerName, localPath.constData());
            if (rc < 0 || !raw)
                return fail(HResultFromAv(rc), ff::Error::From(rc, QStringLiteral("avformat_alloc_output_context2"), job.path).ToString());
            oc.reset(raw);
            ost = avformat_new_stream(oc.get(), nullptr);
            if (!ost)
                return fail(E_OUTOFMEMORY, QStringLiteral("avformat_new_stream"));
            if ((rc = avcodec_parameters_copy(ost->codecpar, ist->codecpar)) < 0)
                return fail(HResultFromAv(rc), QStringLiteral("avcodec_parameters_copy"));
            ost->codecpar->codec_tag = 0;
            ost->time_base = ist->time_base;
            if ((rc = avio_open2(&oc->pb, localPath.constData(), AVIO_FLAG_WRITE, nullptr, nullptr)) < 0)
                return fail(HResultFromAv(rc), ff::Error::From(rc, QStringLiteral("avio_open"), job.path).ToString());
            created = true;
            if ((rc = avformat_write_header(oc.get(), nullptr)) < 0) {
                removePartial();
                return fail(HResultFromAv(rc), ff::Error::From(rc, QStringLiteral("avformat_write_header"), job.path).ToString());
            }
        }

        const int64_t from = std::max<int64_t>(0, begin - kCueLookBack);
        avformat_seek_file(ic.get(), -1, INT64_MIN, av_rescale(origin + from, 1, 10), av_rescale(origin + from, 1, 10), 0);
        ff::PacketPtr pkt = ff::MakePacket();
        for (;;) {
            if (cancel.load(std::memory_order_relaxed)) {
                removePartial();
                return fail(E_ABORT, QStringLiteral("Stopped"));
            }
            const int rc = av_read_frame(ic.get(), pkt.get());
            if (rc == AVERROR_EOF)
                break;
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_INVALIDDATA)
                continue;
            if (rc < 0) {
                removePartial();
                return fail(HResultFromAv(rc), ff::Error::From(rc, QStringLiteral("av_read_frame"), clip.source).ToString());
            }
            const AVStream* st = ic->streams[pkt->stream_index];
            const int64_t ts = pkt->pts != kNoTime ? pkt->pts : pkt->dts;
            const int64_t t = ts == kNoTime ? kNoTime : ff::ToRefTime(ts, st->time_base) - origin;
            if (pkt->stream_index != in || t == kNoTime) {
                // Every stream is past the clip's end: no later cue can belong to it.
                const bool past = t != kNoTime && t > stop + kCueLookBack;
                av_packet_unref(pkt.get());
                if (past)
                    break;
                continue;
            }
            const int64_t end = pkt->duration > 0 ? t + ff::ToRefTime(pkt->duration, st->time_base) : t + 1;
            if (t >= stop) {
                av_packet_unref(pkt.get());
                break;
            }
            if (end <= begin) {
                av_packet_unref(pkt.get());
                continue;
            }
            // A cue shown across a cut starts with the clip and keeps its end.
            int64_t cueStart = std::max(t, begin) - begin + outBase;
            const int64_t cueEnd = std::min(end, stop) - begin + outBase;
            if (lastStart != kNoTime && cueStart < lastStart)
                cueStart = std::min(lastStart, cueEnd);
            pkt->pts = pkt->dts = ff::FromRefTime(cueStart, ost->time_base);
            pkt->duration = std::max<int64_t>(1, ff::FromRefTime(cueEnd, ost->time_base) - pkt->pts);
            pkt->stream_index = 0;
            pkt->pos = -1;
            lastStart = cueStart;
            const int wrc = av_write_frame(oc.get(), pkt.get());
            av_packet_unref(pkt.get());
            if (wrc < 0) {
                removePartial();
                return fail(HResultFromAv(wrc), ff::Error::From(wrc, QStringLiteral("av_write_frame"), job.path).ToString());
            }
        }
        outBase += stop - begin;
    }

    if (!oc)
        return fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("No clip of %1 has subtitles to keep").arg(job.path));
    int rc = av_write_trailer(oc.get());
    if (rc >= 0)
        rc = avio_closep(&oc->pb);
    if (rc < 0) {
        removePartial();
        return fail(HResultFromAv(rc), ff::Error::From(rc, QStringLiteral("av_write_trailer"), job.path).ToString());
    }
    return r;
}

} // namespace editengine
