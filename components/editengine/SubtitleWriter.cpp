#include "SubtitleWriter.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

#include "media/FileTypeDetection.h"
#include "platform/ffmpeg/MediaIO.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace editengine {

namespace {

using ff::kNoTime;
// Cues are looked for from this long before a clip: a cue shown across the cut began earlier.
constexpr int64_t kCueLookBack = 300000000;

struct TextFormat {
    const char* muxer;
    const char* name;  // for messages
    AVCodecID codecs[2];
};

bool Holds(const TextFormat& format, AVCodecID codec)
{
    return std::find(std::begin(format.codecs), std::end(format.codecs), codec) != std::end(format.codecs);
}

const TextFormat kSrt {"srt", "SRT", {AV_CODEC_ID_SUBRIP, AV_CODEC_ID_SUBRIP}};
const TextFormat kAss {"ass", "ASS", {AV_CODEC_ID_ASS, AV_CODEC_ID_SSA}};
const TextFormat kVtt {"webvtt", "WebVTT", {AV_CODEC_ID_WEBVTT, AV_CODEC_ID_WEBVTT}};
const TextFormat kPgs {"sup", "PGS", {AV_CODEC_ID_HDMV_PGS_SUBTITLE, AV_CODEC_ID_HDMV_PGS_SUBTITLE}};

// The kinds FFmpeg can write alone, each as itself. DVB, DVD (VobSub) and 3GPP timed text
// subtitles have no such writer: they live only beside pictures in a container.
const TextFormat* OwnFormatOf(AVCodecID codec)
{
    for (const TextFormat* f : {&kSrt, &kAss, &kVtt, &kPgs})
        if (Holds(*f, codec))
            return f;
    return nullptr;
}

QString KindName(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_DVB_SUBTITLE: return QStringLiteral("DVB subtitles");
    case AV_CODEC_ID_DVD_SUBTITLE: return QStringLiteral("DVD subtitles (VobSub)");
    case AV_CODEC_ID_MOV_TEXT: return QStringLiteral("3GPP timed text");
    default: break;
    }
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec);
    return QString::fromLatin1(d && d->long_name ? d->long_name : avcodec_get_name(codec));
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
int64_t CutBegin(ff::Source& src, int64_t start)
{
    const int video = av_find_best_stream(src.ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0 || !ff::SeekToKeyAtOrBefore(src, video, start, nullptr, nullptr))
        return start;
    ff::PacketPtr pkt = ff::MakePacket();
    while (pkt && av_read_frame(src.ic.get(), pkt.get()) >= 0) {
        const bool key = pkt->stream_index == video && (pkt->flags & AV_PKT_FLAG_KEY);
        const int64_t t = key ? src.TimeOf(pkt.get()) : kNoTime;
        av_packet_unref(pkt.get());
        // A key picture after the start is the source's first: the cut begins there too.
        if (t != kNoTime)
            return std::max<int64_t>(t, 0);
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
    // The context is ours, not a file FFmpeg opened: it must not be closed as one (the
    // output file leaves a context it did not open alone).
    void Detach()
    {
        if (!m_pb)
            return;
        av_freep(&m_pb->buffer);
        avio_context_free(&m_pb);
    }

    QSaveFile m_file;
    AVIOContext* m_pb = nullptr;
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
    case kOutTypeRaw:
        return job.kind == JobKind::Cut && job.streams.first[KindVideo] == 0 && job.streams.first[KindAudio] == 0
                       && job.streams.first[KindText] != 0
                   ? TextOutput::Own
                   : TextOutput::None;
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
        if (ext == QLatin1String("vtt") || ext == QLatin1String("sup"))
            return TextOutput::Own;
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

namespace {

// One text output: the cues of each clip's subtitle stream, timed on the output's clock.
class CSubtitleJob {
public:
    CSubtitleJob(const OutputJob& job, TextOutput kind, const std::atomic<bool>& cancel)
        : m_job(job), m_format(kind == TextOutput::Ass ? &kAss : kind == TextOutput::Srt ? &kSrt : nullptr), m_cancel(cancel),
          m_out(job.path, &cancel)
    {
    }
    WriteResult Run();

private:
    bool Clip(const ClipJob& clip);
    bool CreateOutput(const AVStream* ist);
    bool CopyCues(ff::Source& src, int in, int64_t begin, int64_t stop);
    bool Fail(HRESULT hr, const QString& text)
    {
        m_result = WriteResult {hr, text, QString()};
        return false;
    }
    bool Fail(const ff::Error& error)
    {
        m_result = FailedWith(error);
        return false;
    }

    const OutputJob& m_job;
    const TextFormat* m_format;  // for an output in its stream's own format, set by the first clip
    const std::atomic<bool>& m_cancel;
    WriteResult m_result;
    ff::OutputFile m_out;
    std::unique_ptr<SavedOutput> m_saved;  // writes through the output's context; goes first
    AVStream* m_ost = nullptr;
    int64_t m_outBase = 0;  // where the next clip begins on the output clock, 100-ns units
    int64_t m_lastStart = kNoTime;  // cues keep their order
    int64_t m_order = 0;
};

WriteResult CSubtitleJob::Run()
{
    if (!CheckOutputJob(m_job, &m_result))
        return m_result;
    if (m_job.streams.first[KindText] == 0) {
        m_result.hr = S_FALSE;  // no subtitle stream chosen: nothing to write
        return m_result;
    }
    for (const ClipJob& clip : m_job.clips)
        if (!Clip(clip))
            return m_result;
    if (!m_out)
        return Fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("No clip of %1 has subtitles to keep").arg(m_job.path)), m_result;
    ff::Error err;
    if (!m_out.Finish(&err))
        return Fail(err), m_result;
    if (!m_saved->Commit())
        return Fail(E_FAIL, QStringLiteral("Cannot write %1: %2").arg(m_job.path, m_saved->ErrorString())), m_result;
    return m_result;
}

bool CSubtitleJob::Clip(const ClipJob& clip)
{
    if (m_cancel.load(std::memory_order_relaxed))
        return Fail(E_ABORT, QStringLiteral("Stopped"));
    ff::Source src;
    ff::Error err;
    if (!src.Open(clip.source, &m_cancel, &err))
        return Fail(err);
    const int in = ChooseTextStream(src.ic.get(), m_job.streams);
    const AVStream* ist = in >= 0 ? src.Stream(in) : nullptr;
    if (!ist)
        return Fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("%1 has no %2subtitle stream to write to %3")
                                                  .arg(clip.source, m_format ? QLatin1String(m_format->name) + u' ' : QString(), m_job.path));
    const AVCodecID codec = ist->codecpar->codec_id;
    if (!m_format && !(m_format = OwnFormatOf(codec)))
        return Fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("The subtitles of %1 are %2, which cannot stand alone in a file of "
                                                             "their own (%3): keep them with the pictures")
                                                  .arg(clip.source, KindName(codec), m_job.path));
    if (!Holds(*m_format, codec))
        return Fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("The subtitles of %1 are %2, which cannot be written as %3 to %4")
                                                  .arg(clip.source, KindName(codec), QLatin1String(m_format->name), m_job.path));
    const int64_t begin = clip.mediaBegin != kUnsetTime ? clip.mediaBegin : CutBegin(src, clip.start);
    const int64_t stop = src.duration > 0 ? std::min(clip.stop, src.duration) : clip.stop;
    if (stop <= begin)
        return true;
    if (!m_out && !CreateOutput(src.Stream(in)))  // CutBegin may have opened the file again
        return false;
    const int64_t from = std::max<int64_t>(0, begin - kCueLookBack);
    const int64_t ts = av_rescale(src.origin + from, 1, 10);
    // Without an index to seek by, the cues are read from the beginning.
    if (avformat_seek_file(src.ic.get(), -1, INT64_MIN, ts, ts, 0) < 0 && !src.Reopen(&err))
        return Fail(err);
    if (!CopyCues(src, in, begin, stop))
        return false;
    m_outBase += stop - begin;
    return true;
}

bool CSubtitleJob::CreateOutput(const AVStream* ist)
{
    ff::Error err;
    if (!m_out.Create(m_format->muxer, &err) || !(m_ost = m_out.CopyStream(ist, &err)))
        return Fail(err);
    m_ost->codecpar->codec_tag = 0;
    m_saved = std::make_unique<SavedOutput>(m_job.path);
    if (!m_saved->Open(m_out.get()))
        return Fail(OpenFailure(m_job.path), QStringLiteral("Cannot write %1: %2").arg(m_job.path, m_saved->ErrorString()));
    return m_out.Open(nullptr, &err) || Fail(err);
}

bool CSubtitleJob::CopyCues(ff::Source& src, int in, int64_t begin, int64_t stop)
{
    ff::PacketPtr pkt = ff::MakePacket();
    if (!pkt)
        return Fail(ff::Error::From(AVERROR(ENOMEM), QStringLiteral("av_packet_alloc"), src.path));
    int damaged = 0;
    for (;;) {
        QString why;
        const HRESULT read = ReadPacket(src.ic.get(), pkt.get(), m_cancel, src.path, &damaged, &why);
        if (read == S_FALSE)
            return true;
        if (FAILED(read))
            return Fail(read, why);
        const int64_t t = src.TimeOf(pkt.get());
        const AVStream* st = src.Stream(pkt->stream_index);
        const int64_t end = pkt->duration > 0 ? t + ff::ToRefTime(pkt->duration, st->time_base) : t + 1;
        const bool cue = pkt->stream_index == in && t != kNoTime;
        // Every stream past the clip's end: no later cue can belong to it.
        if ((!cue && t != kNoTime && t > stop + kCueLookBack) || (cue && t >= stop)) {
            av_packet_unref(pkt.get());
            return true;
        }
        if (!cue || end <= begin) {
            av_packet_unref(pkt.get());
            continue;
        }
        // A cue shown across a cut starts with the clip and keeps its end.
        int64_t cueStart = std::max(t, begin) - begin + m_outBase;
        const int64_t cueEnd = std::min(end, stop) - begin + m_outBase;
        if (m_lastStart != kNoTime && cueStart < m_lastStart)
            cueStart = std::min(m_lastStart, cueEnd);
        if (m_format == &kAss && !Renumber(pkt.get(), m_order++)) {
            av_packet_unref(pkt.get());
            return Fail(ff::Error::From(AVERROR(ENOMEM), QStringLiteral("av_new_packet"), m_job.path));
        }
        pkt->pts = pkt->dts = ff::FromRefTime(cueStart, m_ost->time_base);
        pkt->duration = std::max<int64_t>(1, ff::FromRefTime(cueEnd, m_ost->time_base) - pkt->pts);
        pkt->stream_index = 0;
        pkt->pos = -1;
        m_lastStart = cueStart;
        ff::Error err;
        const bool written = m_out.WriteDirect(pkt.get(), &err);
        av_packet_unref(pkt.get());
        if (!written)
            return Fail(err);
    }
}

} // namespace

WriteResult WriteSubtitles(const OutputJob& job, TextOutput kind, const std::atomic<bool>& cancel)
{
    if (kind != TextOutput::Srt && kind != TextOutput::Ass && kind != TextOutput::Own)
        return WriteResult {E_INVALIDARG, QStringLiteral("%1 is not a subtitle output").arg(job.path), QString()};
    return CSubtitleJob(job, kind, cancel).Run();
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
            ff::Source src;
            if (!src.Open(cut.source, &cancel, nullptr))
                continue;  // the media output reports it; the text keeps its own times
            text.clips[i].mediaBegin = CutBegin(src, cut.start);
        }
    }
}

} // namespace editengine
