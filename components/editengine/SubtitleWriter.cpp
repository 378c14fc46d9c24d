#include "SubtitleWriter.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

#include "media/FileTypeDetection.h"
#include "platform/ffmpeg/FfmpegPtr.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace editengine {

namespace {

constexpr int64_t kNoTime = AV_NOPTS_VALUE;
// Cues are looked for from this long before a clip: a cue shown across the cut began earlier.
constexpr int64_t kCueLookBack = 300000000;

struct TextFormat {
    const char* muxer;
    const char* name;  // for messages
    AVCodecID codecs[2];
};

const TextFormat kSrt {"srt", "SRT", {AV_CODEC_ID_SUBRIP, AV_CODEC_ID_SUBRIP}};
const TextFormat kAss {"ass", "ASS", {AV_CODEC_ID_ASS, AV_CODEC_ID_SSA}};

bool Holds(const TextFormat& format, AVCodecID codec)
{
    return std::find(std::begin(format.codecs), std::end(format.codecs), codec) != std::end(format.codecs);
}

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

// The muxer writes into a QSaveFile, so the output appears only once it is whole and a failed
// run leaves whatever was at the path untouched.
class SavedOutput {
public:
    explicit SavedOutput(const QString& path) : m_file(path) {}
    SavedOutput(const SavedOutput&) = delete;
    SavedOutput& operator=(const SavedOutput&) = delete;
    ~SavedOutput() { Detach(); }

    bool Open(AVFormatContext* oc)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            return false;
        constexpr int kBuffer = 16384;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
        if (!buffer)
            return false;
        m_pb = avio_alloc_context(buffer, kBuffer, 1, this, nullptr, &SavedOutput::Write, nullptr);
        if (!m_pb) {
            av_free(buffer);
            return false;
        }
        m_oc = oc;
        oc->pb = m_pb;
        return true;
    }
    QString ErrorString() const { return m_file.errorString(); }
    bool Commit()
    {
        avio_flush(m_pb);
        const bool ok = !m_failed && m_pb->error >= 0;
        Detach();
        return ok && m_file.commit();
    }

private:
    static int Write(void* opaque, uint8_t* data, int size)
    {
        auto* self = static_cast<SavedOutput*>(opaque);
        if (self->m_file.write(reinterpret_cast<const char*>(data), size) != size) {
            self->m_failed = true;
            return AVERROR(EIO);
        }
        return size;
    }
    // The context is ours, not a file FFmpeg opened: it must not be closed as one.
    void Detach()
    {
        if (!m_pb)
            return;
        av_freep(&m_pb->buffer);
        avio_context_free(&m_pb);
        if (m_oc)
            m_oc->pb = nullptr;
    }

    QSaveFile m_file;
    AVIOContext* m_pb = nullptr;
    AVFormatContext* m_oc = nullptr;
    bool m_failed = false;
};

// ASS events carry their read order first; the writer sorts by it, so the kept events are
// numbered afresh in the order they are written (clips of one source repeat numbers).
bool Renumber(AVPacket* pkt, int64_t order)
{
    const char* data = reinterpret_cast<const char*>(pkt->data);
    int digits = 0;
    while (digits < pkt->size && data[digits] >= '0' && data[digits] <= '9')
        ++digits;
    if (digits == 0 || digits >= pkt->size || data[digits] != ',')
        return true;  // not the usual layout: written as it is
    const QByteArray fresh = QByteArray::number(order) + QByteArray(data + digits, pkt->size - digits);
    ff::PacketPtr copy = ff::MakePacket();
    if (av_new_packet(copy.get(), int(fresh.size())) < 0 || av_packet_copy_props(copy.get(), pkt) < 0)
        return false;
    std::memcpy(copy->data, fresh.constData(), size_t(fresh.size()));
    av_packet_unref(pkt);
    av_packet_move_ref(pkt, copy.get());
    return true;
}

QString Extension(const QString& path) { return QFileInfo(path).suffix().toLower(); }

} // namespace

HRESULT OpenFailure(const QString& path)
{
    return QFileInfo(path).absoluteDir().exists() ? E_ACCESSDENIED : HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

TextOutput TextOutputOf(const OutputJob& job)
{
    switch (job.outType) {
    case kOutTypeSrt: return TextOutput::Srt;
    case kOutTypeAss: return TextOutput::Ass;
    case kOutTypeGps: return TextOutput::Gps;
    case 0: break;
    default: return TextOutput::None;
    }
    if (job.kind != JobKind::Cut)
        return TextOutput::None;
    auto byExtension = [](const QString& ext) {
        if (ext == QLatin1String("srt"))
            return TextOutput::Srt;
        if (ext == QLatin1String("ass") || ext == QLatin1String("ssa"))
            return TextOutput::Ass;
        return TextOutput::None;
    };
    if (const TextOutput t = byExtension(Extension(job.path)); t != TextOutput::None)
        return t;
    if (job.clips.empty())
        return TextOutput::None;
    const QString& source = job.clips.front().source;
    if (const TextOutput t = byExtension(Extension(source)); t != TextOutput::None)
        return t;
    return IsNmeaFile(source) ? TextOutput::Gps : TextOutput::None;
}

WriteResult WriteSubtitles(const OutputJob& job, TextOutput kind, const std::atomic<bool>& cancel)
{
    WriteResult r;
    auto fail = [&r](HRESULT hr, const QString& message) {
        r.hr = hr;
        r.message = message;
        return r;
    };
    if (kind != TextOutput::Srt && kind != TextOutput::Ass)
        return fail(E_INVALIDARG, QStringLiteral("%1 is not a subtitle output").arg(job.path));
    const TextFormat& format = kind == TextOutput::Ass ? kAss : kSrt;
    if (job.clips.empty())
        return fail(E_INVALIDARG, QStringLiteral("No clips for %1").arg(job.path));
    for (const ClipJob& clip : job.clips)
        if (IsSameFile(clip.source, job.path))
            return fail(E_INVALIDARG, QStringLiteral("The output %1 would overwrite its source").arg(job.path));
    if (job.streams.first[KindText] == 0) {
        r.hr = S_FALSE;  // no subtitle stream chosen: nothing to write
        return r;
    }

    ff::OutputPtr oc;
    AVStream* ost = nullptr;
    const QByteArray localPath = QFile::encodeName(job.path);
    int64_t outBase = 0;  // where the next clip begins on the output clock, 100-ns units
    int64_t lastStart = kNoTime;  // cues keep their order
    int64_t order = 0;
    std::unique_ptr<SavedOutput> saved;  // destroyed before oc: it detaches its context first

    for (const ClipJob& clip : job.clips) {
        if (cancel.load(std::memory_order_relaxed))
            return fail(E_ABORT, QStringLiteral("Stopped"));
        ff::Error err;
        ff::InputPtr ic = ff::OpenInput(clip.source, &cancel, &err);
        if (!ic)
            return fail(HResultFromAv(err.code), err.ToString());
        const int in = ChooseTextStream(ic.get(), job.streams);
        const AVStream* ist = in >= 0 ? ic->streams[in] : nullptr;
        if (!ist || !Holds(format, ist->codecpar->codec_id))
            return fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("%1 has no %2 subtitle stream to write to %3")
                                                      .arg(clip.source, QLatin1String(format.name), job.path));
        const int64_t origin = ic->start_time == kNoTime ? 0 : ic->start_time * 10;
        const int64_t duration = ic->duration == kNoTime ? 0 : ic->duration * 10;
        const int64_t begin = clip.mediaBegin != kUnsetTime ? clip.mediaBegin : CutBegin(ic.get(), origin, clip.start);
        const int64_t stop = duration > 0 ? std::min(clip.stop, duration) : clip.stop;
        if (stop <= begin)
            continue;

        if (!oc) {
            AVFormatContext* raw = nullptr;
            int rc = avformat_alloc_output_context2(&raw, nullptr, format.muxer, localPath.constData());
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
            saved = std::make_unique<SavedOutput>(job.path);
            if (!saved->Open(oc.get()))
                return fail(OpenFailure(job.path), QStringLiteral("Cannot write %1: %2").arg(job.path, saved->ErrorString()));
            if ((rc = avformat_write_header(oc.get(), nullptr)) < 0)
                return fail(HResultFromAv(rc), ff::Error::From(rc, QStringLiteral("avformat_write_header"), job.path).ToString());
        }

        const int64_t from = std::max<int64_t>(0, begin - kCueLookBack);
        avformat_seek_file(ic.get(), -1, INT64_MIN, av_rescale(origin + from, 1, 10), av_rescale(origin + from, 1, 10), 0);
        ff::PacketPtr pkt = ff::MakePacket();
        for (;;) {
            if (cancel.load(std::memory_order_relaxed))
                return fail(E_ABORT, QStringLiteral("Stopped"));
            const int rc = av_read_frame(ic.get(), pkt.get());
            if (rc == AVERROR_EOF)
                break;
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_INVALIDDATA)
                continue;
            if (rc < 0)
                return fail(HResultFromAv(rc), ff::Error::From(rc, QStringLiteral("av_read_frame"), clip.source).ToString());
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
            if (kind == TextOutput::Ass && !Renumber(pkt.get(), order++)) {
                av_packet_unref(pkt.get());
                return fail(E_OUTOFMEMORY, QStringLiteral("av_new_packet"));
            }
            pkt->pts = pkt->dts = ff::FromRefTime(cueStart, ost->time_base);
            pkt->duration = std::max<int64_t>(1, ff::FromRefTime(cueEnd, ost->time_base) - pkt->pts);
            pkt->stream_index = 0;
            pkt->pos = -1;
            lastStart = cueStart;
            const int wrc = av_write_frame(oc.get(), pkt.get());
            av_packet_unref(pkt.get());
            if (wrc < 0)
                return fail(HResultFromAv(wrc), ff::Error::From(wrc, QStringLiteral("av_write_frame"), job.path).ToString());
        }
        outBase += stop - begin;
    }

    if (!oc)
        return fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("No clip of %1 has subtitles to keep").arg(job.path));
    const int rc = av_write_trailer(oc.get());
    if (rc < 0)
        return fail(HResultFromAv(rc), ff::Error::From(rc, QStringLiteral("av_write_trailer"), job.path).ToString());
    if (!saved->Commit())
        return fail(E_FAIL, QStringLiteral("Cannot write %1: %2").arg(job.path, saved->ErrorString()));
    return r;
}

void LineUpTextOutputs(TaskJob& task, const std::atomic<bool>& cancel)
{
    auto sameClips = [](const OutputJob& a, const OutputJob& b) {
        if (a.clips.size() != b.clips.size() || a.clips.empty())
            return false;
        for (size_t i = 0; i < a.clips.size(); ++i)
            if (a.clips[i].start != b.clips[i].start || a.clips[i].stop != b.clips[i].stop)
                return false;
        return true;
    };
    for (OutputJob& text : task.outputs) {
        if (text.kind != JobKind::Cut || TextOutputOf(text) == TextOutput::None)
            continue;
        const OutputJob* media = nullptr;
        for (const OutputJob& out : task.outputs)
            if (&out != &text && out.kind == JobKind::Cut && TextOutputOf(out) == TextOutput::None && sameClips(out, text)) {
                media = &out;
                break;
            }
        if (!media)
            continue;
        for (size_t i = 0; i < text.clips.size(); ++i) {
            const ClipJob& cut = media->clips[i];
            if (media->accuracy == 1) {
                text.clips[i].mediaBegin = cut.start;
                continue;
            }
            ff::Error err;
            ff::InputPtr ic = ff::OpenInput(cut.source, &cancel, &err);
            if (!ic)
                continue;  // the media output reports it; the text keeps its own times
            const int64_t origin = ic->start_time == kNoTime ? 0 : ic->start_time * 10;
            text.clips[i].mediaBegin = CutBegin(ic.get(), origin, cut.start);
        }
    }
}

} // namespace editengine
