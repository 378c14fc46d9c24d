#include "TsPacketCutter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstring>

#include "EditEngineIds.h"
#include "TsPacketSource.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace editengine {

namespace tspackets {

std::unique_ptr<TsSource> OpenSource(const QString& path, const std::atomic<bool>& cancel)
{
    auto src = std::make_unique<TsSource>();
    src->path = path;
    // A file that begins with nothing but packets is a transport stream: the demultiplexer is
    // named rather than found by trying every format on the file's first bytes.
    std::array<uint8_t, 48 * 192> head {};
    const AVInputFormat* format = nullptr;
    if (QFile file(path); file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const qint64 got = file.read(reinterpret_cast<char*>(head.data()), qint64(head.size()));
        src->framed = got > 0 && TsGeometryOf(head.data(), size_t(got), src->geometry);
        bool whole = src->framed && got >= 8 * src->geometry.stride;
        for (qint64 at = src->geometry.lead; whole && at < got; at += src->geometry.stride)
            whole = head[size_t(at)] == 0x47;
        if (whole)
            format = av_find_input_format("mpegts");
    }
    if (!format && PlainlyOtherContainer(path, "mpegts"))
        return nullptr;
    ff::Error err;
    // The program tables name the streams and their codecs; the cut reads the rest from
    // the packets near its ends, so the streams are not probed.
    src->ic = ff::OpenInput(path, &cancel, &err, nullptr, false, format);
    if (!src->ic || std::strcmp(src->ic->iformat->name, "mpegts") != 0)
        return nullptr;
    // The header names the streams of the first program map it meets; packets are read on
    // until every program's map has named its streams.
    AVFormatContext* ic = src->ic.get();
    auto unmapped = [ic] {
        return std::any_of(ic->programs, ic->programs + ic->nb_programs, [](const AVProgram* p) { return p->nb_stream_indexes == 0; });
    };
    for (ff::PacketPtr pkt = ff::MakePacket(); unmapped() && avio_tell(ic->pb) < kPsiScan && !cancel.load();) {
        if (av_read_frame(ic, pkt.get()) < 0)
            break;
        av_packet_unref(pkt.get());
    }
    const bool unnamed = std::any_of(ic->streams, ic->streams + ic->nb_streams,
                                     [](const AVStream* st) { return st->codecpar->codec_id == AV_CODEC_ID_NONE; });
    if (unnamed) {
        // A stream the tables do not name is told by its data, as the other paths tell it, so
        // that a stream choice counts the same streams. A second of them will do, on one thread.
        av_opt_set_int(ic, "analyzeduration", AV_TIME_BASE, 0);
        std::vector<AVDictionary*> probe(ic->nb_streams, nullptr);
        for (AVDictionary*& o : probe)
            av_dict_set(&o, "threads", "1", 0);
        const int probed = avformat_find_stream_info(ic, probe.data());
        for (AVDictionary*& o : probe)
            av_dict_free(&o);
        if (probed < 0)
            return nullptr;
    }
    return src;
}

bool Admit(TsSource& src, const TsSource& first, const OutputJob& job, const std::atomic<bool>& cancel, Refusal& refusal)
{
    const bool keepAll = (job.OutputFlags() & EEF_KeepMpegTSInfo) != 0;
    if (!Inspect(src, job, keepAll, cancel, refusal))
        return false;
    if (&src != &first && (src.layout != first.layout || src.dropped != first.dropped)) {
        refusal.why = QStringLiteral("the joined sources carry their streams on different PIDs");
        return false;
    }
    // Files named as Blu-ray and camcorder streams carry a time code in front of each packet.
    const QString suffix = QFileInfo(job.path).suffix().toLower();
    const bool stamped = suffix == QLatin1String("m2ts") || suffix == QLatin1String("mts");
    if ((src.geometry.lead > 0) != stamped) {
        refusal.why = stamped ? QStringLiteral("%1 has no time codes for the packets of the output").arg(src.path)
                              : QStringLiteral("the packets of %1 carry time codes the output has no room for").arg(src.path);
        return false;
    }
    return true;
}

namespace {

// Whether the job's sources and output let packets be copied; the refusal says why not.
bool CanCopyPackets(const OutputJob& job, Sources& sources, TsSource& first, const std::atomic<bool>& cancel, Refusal& refusal)
{
    if (job.accuracy == 1) {
        refusal.why = QStringLiteral("frame-accurate cuts go through the demultiplexer");
        return false;
    }
    std::vector<AVCodecID> codecs;
    for (int in : SelectStreams(first.ic.get(), job.streams))
        codecs.push_back(first.ic->streams[in]->codecpar->codec_id);
    QString why;
    const AVOutputFormat* muxer = ChooseMuxer(job.outType, first.ic->iformat, codecs, job.path, &why);
    if (!muxer || std::strcmp(muxer->name, "mpegts") != 0) {
        refusal.why = QStringLiteral("the output is no transport stream");
        return false;
    }
    if (!Admit(first, first, job, cancel, refusal))
        return false;
    for (auto& [path, src] : sources)
        if (src.get() != &first && !Admit(*src, first, job, cancel, refusal))
            return false;
    return true;
}

} // namespace

} // namespace tspackets

using namespace tspackets;

WriteResult CutTsPackets(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress,
                         std::vector<TsLeadCopied>* copied, const TsLateSources* late)
{
    if (job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty())
        return Declined(QString());
    for (const ClipJob& clip : job.clips)
        if (clip.stop <= clip.start || clip.start < 0 || IsSameFile(clip.source, job.path))
            return Declined(QString());  // the stream-copy writer names the fault
    // Packets are copied from files that can be read again; a pipe is read once, by the demultiplexer.
    Sources sources;
    TsSource* first = nullptr;
    for (size_t c = 0; c < job.clips.size(); ++c) {
        const ClipJob& clip = job.clips[c];
        if (IsLate(late, c) || sources.count(clip.source))
            continue;
        if (!QFileInfo(clip.source).isFile())
            return Declined(QString());
        std::unique_ptr<TsSource> src = OpenSource(clip.source, cancel);
        if (!src)
            return Declined(QString());
        first = first ? first : src.get();
        sources.emplace(clip.source, std::move(src));
    }
    if (!first)
        return Declined(QString());
    Refusal refusal;
    if (!CanCopyPackets(job, sources, *first, cancel, refusal))
        return Declined(refusal.why);
    std::vector<Span> spans(job.clips.size());
    for (size_t c = 0; c < job.clips.size(); ++c)
        if (!IsLate(late, c))
            if (WriteResult r = FindClipSpan(job.clips[c], *sources.at(job.clips[c].source), cancel, spans[c]); r.hr != S_OK)
                return r;
    return WriteSpans(job, sources, *first, spans, cancel, progress, copied, late);
}

} // namespace editengine
