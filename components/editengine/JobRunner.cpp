#include "JobRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>

#include "ContainerTable.h"
#include "EditEngineIds.h"
#include "AccurateTracks.h"
#include "FrameAccurateWriter.h"
#include "GifWriter.h"
#include "GpsTextWriter.h"
#include "StreamCopyWriter.h"
#include "SubtitleWriter.h"
#include "PsPackCutter.h"
#include "TsAccurateCutter.h"
#include "TsPacketCutter.h"
#include "TsUnitReader.h"
#include "MediaIndex.h"
#include "Mp4BoxCutter.h"
#include "MkvClusterCutter.h"
#include "core/OutputNameTemplate.h"
#include "core/PathUtils.h"
#include "PictureType.h"
#include "platform/ffmpeg/MediaIO.h"
#include "project/TimeLines.h"

namespace editengine {

namespace {

constexpr int64_t kTolerance = 10000;  // 1 ms

QString Describe(const AVCodecParameters* p)
{
    if (p->codec_type == AVMEDIA_TYPE_VIDEO)
        return QStringLiteral("%1 %2x%3").arg(QString::fromLatin1(avcodec_get_name(p->codec_id))).arg(p->width).arg(p->height);
    if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
        char layout[64] = {};
        av_channel_layout_describe(&p->ch_layout, layout, sizeof layout);
        return QStringLiteral("%1 %2 Hz %3").arg(QString::fromLatin1(avcodec_get_name(p->codec_id))).arg(p->sample_rate)
            .arg(QString::fromLatin1(layout));
    }
    return QString::fromLatin1(avcodec_get_name(p->codec_id));
}

// What differs between two streams that are to follow each other; empty when nothing does.
QString Difference(const AVCodecParameters* a, const AVCodecParameters* b)
{
    if (a->codec_type != b->codec_type || a->codec_id != b->codec_id)
        return QStringLiteral("codec");
    if (a->codec_type == AVMEDIA_TYPE_VIDEO && (a->width != b->width || a->height != b->height))
        return QStringLiteral("picture size");
    if (a->codec_type == AVMEDIA_TYPE_AUDIO) {
        if (a->sample_rate != b->sample_rate)
            return QStringLiteral("sample rate");
        if (av_channel_layout_compare(&a->ch_layout, &b->ch_layout) != 0)
            return QStringLiteral("channel layout");
    }
    if (a->extradata_size != b->extradata_size
        || (a->extradata_size > 0 && std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size)) != 0))
        return QStringLiteral("codec setup");
    return QString();
}

int64_t FrameStep(const AVStream* st)
{
    for (AVRational r : {st->avg_frame_rate, st->r_frame_rate})
        if (r.num > 0 && r.den > 0 && av_q2d(r) < 1000)
            return av_rescale(10000000, r.den, r.num);
    return 400000;
}

// A transport stream's key pictures read from its packets, without demultiplexing: the bytes
// before each are the file's own. False where the packets cannot tell them; the demultiplexer
// then reads the file.
bool ScanTsKeyFrames(const QString& path, const AVStream* st, int64_t origin, int64_t duration, const std::atomic<bool>& cancel,
                     const ProgressFn& progress, KeyFrameMap& map)
{
    QFile head(path);
    if (!head.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = head.read(4096);
    TsGeometry geometry;
    if (!TsGeometryOf(reinterpret_cast<const uint8_t*>(first.constData()), size_t(first.size()), geometry))
        return false;
    CTsUnitReader reader(path, geometry, cancel);
    QString ignored;
    if (!reader.Open(&ignored))
        return false;
    reader.Follow(st->id, st->codecpar->codec_id);
    const int64_t origin90 = av_rescale(origin, 9, 1000);
    std::vector<std::pair<int64_t, int64_t>> keys;
    int64_t lastDts = kNoTs, step = 0, lastShown = 0;
    TsUnit u;
    for (int n = 1; reader.Next(u, true); ++n) {
        const int64_t t = av_rescale(TsDiff(u.pts, origin90), 1000, 9);
        if (lastDts != kNoTs) {
            const int64_t d = av_rescale(TsDiff(u.dts, lastDts), 1000, 9);
            if (d > 0 && (step == 0 || d < step))
                step = d;
        }
        lastDts = u.dts;
        if (u.key)
            keys.emplace_back(t, u.pos);
        lastShown = std::max(lastShown, t);
        if (n % 256 == 0)
            Tell(progress, 0.0, double(u.pos) / double(std::max<int64_t>(1, reader.Size())), path, 0);
    }
    if (!reader.Error().isEmpty() || keys.empty())
        return false;
    std::stable_sort(keys.begin(), keys.end());
    for (const auto& [t, b] : keys) {
        map.times.push_back(t);
        map.bytes.push_back(b);
    }
    map.totalBytes = reader.Size();
    map.duration = std::max(duration, lastShown + step);
    return true;
}

// Reads the whole source once: the leading stream's key frames and the bytes before each.
HRESULT ScanKeyFrames(const QString& path, const std::atomic<bool>& cancel, const ProgressFn& progress, KeyFrameMap& map,
                      QString* why)
{
    ff::Error err;
    ff::Source src;
    if (!src.Open(path, &cancel, &err)) {
        *why = err.ToString();
        return HResultFromAv(err.code);
    }
    AVFormatContext* ic = src.ic.get();
    int lead = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (lead < 0 || (ic->streams[lead]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        lead = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (lead < 0) {
        *why = QStringLiteral("%1 has no video or audio stream to split").arg(path);
        return VFW_E_UNSUPPORTED_STREAM;
    }
    const AVStream* st = ic->streams[lead];
    if (std::strcmp(ic->iformat->name, "mpegts") == 0 && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
        && ScanTsKeyFrames(path, st, src.origin, src.duration, cancel, progress, map))
        return S_OK;
    if (cancel.load()) {
        *why = QStringLiteral("Stopped");
        return E_ABORT;
    }
    const bool counted = QuirksOf(ic->iformat).countFrames;
    const int64_t step = FrameStep(st);
    std::vector<std::pair<int64_t, int64_t>> keys;
    int64_t frames = 0, lastEnd = 0;
    ff::PacketPtr pkt = ff::MakePacket();
    int bad = 0;
    for (;;) {
        const HRESULT read = ReadPacket(ic, pkt.get(), cancel, path, &bad, why);
        if (read == S_FALSE)
            break;
        if (FAILED(read))
            return read;
        if (pkt->stream_index == lead) {
            int64_t t = AV_NOPTS_VALUE;
            if (counted)
                t = frames++ * step;
            else if (pkt->pts != AV_NOPTS_VALUE)
                t = ff::ToRefTime(pkt->pts, st->time_base) - src.origin;
            if (t != AV_NOPTS_VALUE) {
                if (IsKeyPacket(pkt.get(), st->codecpar))
                    keys.emplace_back(t, map.totalBytes);
                const int64_t dur = pkt->duration > 0 ? ff::ToRefTime(pkt->duration, st->time_base) : step;
                lastEnd = std::max(lastEnd, t + dur);
            }
        }
        map.totalBytes += pkt->size;
        if (progress && src.fileSize > 0 && pkt->pos > 0)
            Tell(progress, 0.0, std::clamp(double(pkt->pos) / double(src.fileSize), 0.0, 1.0), path, 0);
        av_packet_unref(pkt.get());
    }
    std::stable_sort(keys.begin(), keys.end());
    for (const auto& [t, b] : keys) {
        map.times.push_back(t);
        map.bytes.push_back(b);
    }
    map.duration = src.duration > 0 && !counted ? std::max<int64_t>(src.duration, lastEnd) : lastEnd;
    if (map.times.empty()) {
        *why = QStringLiteral("%1 has no key frame to cut on").arg(path);
        return VFW_E_INVALID_FILE_FORMAT;
    }
    return S_OK;
}

// The counter start a mask asks for ("n_start=1", "n_start=prev_increment") and the mask
// without it, which the name expansion then numbers from the counter it is given.
QString SplitCounterStart(const QString& mask, int32_t carried, int32_t& start)
{
    static const QRegularExpression option(QStringLiteral(",\\s*n_start\\s*=\\s*([^,\\]]*)"));
    start = 1;
    const QRegularExpressionMatch m = option.match(mask);
    if (m.hasMatch()) {
        const QString value = m.captured(1).trimmed();
        bool ok = false;
        const int32_t n = value.toInt(&ok);
        start = ok ? n : value == QLatin1String("prev_increment") ? carried : 1;
    }
    QString plain = mask;
    plain.remove(option);
    return plain;
}

} // namespace

// A source cut off before its end cannot give a part that reaches past where its data stops:
// such a save fails instead of writing less than was asked. Its streams need not stop
// together at the cut, so a part may end a little after the readable end.
HRESULT CheckReadable(const OutputJob& job, const std::atomic<bool>& cancel, QString* why)
{
    constexpr int64_t kStreamsApart = 5000000;
    QStringList checked;
    for (const ClipJob& clip : job.clips) {
        // A pipe or device can be read only once: its writer tells what it gives.
        if (checked.contains(clip.source) || !QFileInfo(clip.source).isFile())
            continue;
        checked << clip.source;
        ff::Error err;
        ff::InputPtr ic = ff::OpenInput(clip.source, &cancel, &err, nullptr, false);
        if (!ic)
            continue;  // the writer reports what keeps it from reading
        // Streams that state no length of their own (transport and program streams, raw
        // streams) are measured by their data: nothing to check, and no probe to pay for.
        if ((ic->iformat->flags & (AVFMT_TS_DISCONT | AVFMT_NOTIMESTAMPS)) != 0
            || avformat_find_stream_info(ic.get(), nullptr) < 0)
            continue;
        const int64_t readable = ff::ReadableEnd(ic.get(), clip.source, &cancel);
        if (readable == ff::kNoTime)
            continue;
        for (const ClipJob& part : job.clips) {
            if (part.source != clip.source || part.stop == kEndOfSource || part.stop <= readable + kStreamsApart)
                continue;
            *why = QStringLiteral("%1 is cut off: its data ends at %2 s, before the end of the part to save (%3 s)")
                       .arg(clip.source)
                       .arg(readable / 1e7, 0, 'f', 2)
                       .arg(part.stop / 1e7, 0, 'f', 2);
            return VFW_E_INVALID_FILE_FORMAT;
        }
    }
    return S_OK;
}

HRESULT CheckJoinable(const OutputJob& job, const std::atomic<bool>& cancel, QString* why)
{
    QStringList sources;
    for (const ClipJob& clip : job.clips)
        if (!sources.contains(clip.source))
            sources << clip.source;
    if (sources.size() < 2)
        return S_OK;
    ff::InputPtr first;
    std::vector<int> firstStreams;
    for (const QString& path : sources) {
        ff::Error err;
        ff::InputPtr ic = ff::OpenInput(path, &cancel, &err);
        if (!ic) {
            *why = err.ToString();
            return HResultFromAv(err.code);
        }
        const std::vector<int> streams = SelectStreams(ic.get(), job.streams);
        if (!first) {
            first = std::move(ic);
            firstStreams = streams;
            continue;
        }
        if (streams.size() != firstStreams.size()) {
            *why = QStringLiteral("Cannot join %1 and %2: they hold different numbers of streams (%3 and %4)")
                       .arg(sources.front(), path).arg(firstStreams.size()).arg(streams.size());
            return VFW_E_INVALIDMEDIATYPE;
        }
        for (size_t s = 0; s < streams.size(); ++s) {
            const AVCodecParameters* a = first->streams[firstStreams[s]]->codecpar;
            const AVCodecParameters* b = ic->streams[streams[s]]->codecpar;
            const QString what = Difference(a, b);
            if (!what.isEmpty()) {
                *why = QStringLiteral("Cannot join %1 and %2: stream %3 differs in %4 (%5, %6)")
                           .arg(sources.front(), path).arg(s + 1).arg(what, Describe(a), Describe(b));
                return VFW_E_INVALIDMEDIATYPE;
            }
        }
    }
    return S_OK;
}

SplitPlan PlanSplit(const KeyFrameMap& keys, int32_t format, int64_t value, double bytesScale)
{
    SplitPlan plan;
    plan.cuts.push_back(0);
    const size_t n = keys.times.size();
    if (n == 0 || value <= 0)
        return plan;
    if (format == QVL_TIME_PARTS) {
        const int64_t parts = value;
        size_t last = 0;
        for (int64_t k = 1; k < parts; ++k) {
            const int64_t target = keys.duration * k / parts;
            // The key frame nearest the even share, after the previous cut.
            size_t j = size_t(std::lower_bound(keys.times.begin(), keys.times.end(), target) - keys.times.begin());
            if (j > 0 && (j == n || target - keys.times[j - 1] < keys.times[j] - target))
                --j;
            if (j <= last)
                j = last + 1;
            if (j >= n || keys.times[j] <= kTolerance)
                break;
            plan.cuts.push_back(keys.times[j]);
            last = j;
        }
        return plan;
    }
    size_t i = 0;  // key frame the current part starts on
    int64_t startTime = 0, startBytes = 0;
    const double budget = format == QVL_TIME_BYTES ? double(value) / std::max(bytesScale, 1.0) : 0;
    for (;;) {
        size_t j = i;
        if (format == QVL_TIME_BYTES) {
            if (double(keys.totalBytes - startBytes) <= budget)
                break;
            while (j + 1 < n && double(keys.bytes[j + 1] - startBytes) <= budget)
                ++j;
        } else {
            if (keys.duration - startTime <= value + kTolerance)
                break;
            while (j + 1 < n && keys.times[j + 1] <= startTime + value + kTolerance)
                ++j;
        }
        if (j == i || keys.times[j] <= startTime + kTolerance)
            ++j;  // one group of pictures is already larger than a part: the next key frame
        if (j >= n)
            break;
        plan.cuts.push_back(keys.times[j]);
        i = j;
        startTime = keys.times[j];
        startBytes = keys.bytes[j];
    }
    return plan;
}

QString CJobRunner::PartPath(const OutputJob& job, const QString& source, int32_t counter) const
{
    QString folder = job.outdir.isEmpty() ? QFileInfo(job.path).absolutePath() : job.outdir;
    const QString ext = GetFileExtension(job.path.isEmpty() ? source : job.path);
    int32_t ignored = 0;
    QString title;
    if (!job.outmask.isEmpty())
        title = ExpandOutputNameTemplate(SplitCounterStart(job.outmask, m_nextCounter, ignored),
                                         COutputNameParams(GetFileNamePart(source, true), counter));
    if (title.isEmpty())
        title = GetFileNamePart(job.path.isEmpty() ? source : job.path, true) + QStringLiteral("_%1").arg(counter, 4, 10, QChar(u'0'));
    return QDir(folder).filePath(ext.isEmpty() ? title : title + u'.' + ext);
}

WriteResult CJobRunner::Run(const OutputJob& given, const ProgressFn& progress, QStringList* written)
{
    OutputJob flagged;
    if (given.engineFlags != m_engineFlags) {
        flagged = given;
        flagged.engineFlags = m_engineFlags;
    }
    const OutputJob& job = given.engineFlags != m_engineFlags ? flagged : given;
    switch (job.kind) {
    case JobKind::Split:
        return Split(job, progress, written);
    case JobKind::Index:
        return Index(job, progress, written);
    case JobKind::Cut:
        break;
    }
    auto wrote = [&](WriteResult w) {
        if (SUCCEEDED(w.hr) && written)
            *written << job.path;
        return w;
    };
    if (job.outType == kOutTypeGif)
        return wrote(WriteGif(job, m_gif, m_cancel, progress));
    WriteResult r;
    if (const TextOutput text = TextOutputOf(job); text != TextOutput::None) {
        r = text == TextOutput::Gps ? WriteGpsText(job, m_cancel) : WriteSubtitles(job, text, m_cancel);
        if (r.hr == S_OK && written)  // S_FALSE: no text stream chosen, no file
            *written << job.path;
        return r;
    }
    r.hr = CheckJoinable(job, m_cancel, &r.message);
    if (FAILED(r.hr))
        return r;
    // Transport and program streams state no length to check against, so the packet paths go
    // first and the readable end is looked for only where the demultiplexer cuts.
    if (job.accuracy == 1) {
        r = CutTsAccurate(job, m_cancel, progress, &m_accurate);
        if (r.hr != E_NOTIMPL)
            return wrote(r);
        if (!r.message.isEmpty())
            qInfo("editengine: %s is cut through the demultiplexer: %s", qPrintable(job.path), qPrintable(r.message));
    }
    // Matroska and WebM cuts copy whole clusters, on frames between the coded ends; the checks
    // of the source the demultiplexer needs are made on its structure there.
    if (job.accuracy == 0) {
        r = CutMkvClusters(job, m_cancel, progress);
        if (r.hr != E_NOTIMPL)
            return wrote(r);
        if (!r.message.isEmpty())
            qInfo("editengine: %s is re-multiplexed: %s", qPrintable(job.path), qPrintable(r.message));
    } else if (job.accuracy == 1) {
        r = CutMkvAccurate(job, m_cancel, progress, &m_accurate);
        if (r.hr != E_NOTIMPL)
            return wrote(r);
        if (!r.message.isEmpty())
            qInfo("editengine: %s is cut on its frames through the demultiplexer: %s", qPrintable(job.path), qPrintable(r.message));
        m_accurate = AccurateStats {};
    }
    QString rebuilt;
    r = CutTsPackets(job, progress, &rebuilt);
    if (r.hr != E_NOTIMPL)
        return wrote(r);
    // MP4 and MOV cuts copy the media data; the box copy leaves a file whose index points past
    // its end to the readable-end check, whose probe it need not pay for.
    if (job.accuracy == 0) {
        r = CutMp4Boxes(job, m_cancel, progress);
        if (r.hr != E_NOTIMPL)
            return wrote(r);
        if (!r.message.isEmpty())
            qInfo("editengine: %s is re-multiplexed: %s", qPrintable(job.path), qPrintable(r.message));
    } else if (job.accuracy == 1) {
        // The middle's media data is copied while the ends are coded.
        r = CutMp4Accurate(job, m_cancel, progress, &m_accurate);
        if (r.hr != E_NOTIMPL)
            return wrote(r);
        if (!r.message.isEmpty())
            qInfo("editengine: %s is cut on its frames through the demultiplexer: %s", qPrintable(job.path), qPrintable(r.message));
        m_accurate = AccurateStats {};
    }
    r = WriteResult();
    r.hr = CheckReadable(job, m_cancel, &r.message);
    if (FAILED(r.hr))
        return r;
    r = job.accuracy == 1 ? CutOnFrames(job, progress) : CutOnKeyFrames(job, progress);
    if (!rebuilt.isEmpty() && SUCCEEDED(r.hr))
        r.warning = r.warning.isEmpty() ? rebuilt : r.warning + QStringLiteral("; ") + rebuilt;
    return wrote(r);
}

WriteResult CJobRunner::CutOnFrames(const OutputJob& job, const ProgressFn& progress)
{
    WriteResult r = CFrameAccurateWriter(m_cancel).Write(job, progress, &m_accurate);
    // Several video streams are cut on their frames one at a time and put together.
    if (r.hr == E_NOTIMPL) {
        if (const int videos = ChosenVideoStreams(job, m_cancel); videos > 1) {
            m_accurate = AccurateStats {};
            WriteResult tracks = WriteAccurateTracks(job, videos, m_cancel, progress, &m_accurate);
            if (tracks.hr != E_NOTIMPL)
                r = tracks;
            else
                m_accurate = AccurateStats {};
        }
    }
    if (r.hr != E_NOTIMPL)
        return r;
    // The video cannot be cut on its frames here: key-frame cuts, and the run says so.
    const QString reason = r.message;
    OutputJob gop = job;
    gop.accuracy = 0;
    r = CutOnKeyFrames(gop, progress);
    r.warning = reason + QStringLiteral("; cuts are made on key frames");
    return r;
}

WriteResult CJobRunner::CutOnKeyFrames(const OutputJob& job, const ProgressFn& progress)
{
    // MP4 and MOV: the media data is copied as it lies and only the index is written anew.
    WriteResult r = CutMp4Boxes(job, m_cancel, progress);
    if (r.hr != E_NOTIMPL)
        return r;
    if (!r.message.isEmpty())
        qInfo("editengine: %s is re-multiplexed: %s", qPrintable(job.path), qPrintable(r.message));
    return m_writer.Write(job, progress);
}

WriteResult CJobRunner::CutTsPackets(const OutputJob& job, const ProgressFn& progress, QString* rebuilt)
{
    // Transport streams are cut into transport streams packet by packet where that can be done.
    // Where not, the demultiplexer cuts; when the stream's information was to be kept the
    // output says why it was not, otherwise the reason is only logged.
    WriteResult r = editengine::CutTsPackets(job, m_cancel, progress);
    if (r.hr == E_NOTIMPL && r.message.isEmpty()) {
        // Program streams are cut pack by pack in the same way.
        r = CutPsPacks(job, m_cancel, progress);
        if (r.hr == E_NOTIMPL && !r.message.isEmpty())
            qInfo("editengine: %s is re-multiplexed: %s", qPrintable(job.path), qPrintable(r.message));
        return r;
    }
    if (r.hr != E_NOTIMPL || r.message.isEmpty())
        return r;
    if (job.OutputFlags() & EEF_KeepMpegTSInfo)
        *rebuilt = QStringLiteral("The transport stream information is not kept: ") + r.message;
    else
        qInfo("editengine: %s is re-multiplexed: %s", qPrintable(job.path), qPrintable(r.message));
    return r;
}

WriteResult CJobRunner::Index(const OutputJob& job, const ProgressFn& progress, QStringList* written)
{
    WriteResult r;
    if (job.clips.empty()) {
        r.hr = E_INVALIDARG;
        r.message = QStringLiteral("The indexing task names no media file");
        return r;
    }
    const QString source = job.clips.front().source;
    r.hr = WriteMediaIndex(source, job.path, IndexKindOfPath(job.path), m_cancel,
                           [&](double f) { Tell(progress, f, f, source, 0); }, &r.message);
    if (SUCCEEDED(r.hr) && written)
        *written << job.path;
    return r;
}

WriteResult CJobRunner::Split(const OutputJob& job, const ProgressFn& progress, QStringList* written)
{
    WriteResult r;
    if (job.clips.size() != 1) {
        r.hr = E_INVALIDARG;
        r.message = QStringLiteral("A split names exactly one source file");
        return r;
    }
    const ClipJob& whole = job.clips.front();
    KeyFrameMap keys;
    r.hr = ScanKeyFrames(whole.source, m_cancel, progress, keys, &r.message);
    if (FAILED(r.hr))
        return r;
    const int64_t fileSize = QFileInfo(whole.source).size();
    const double scale = keys.totalBytes > 0 ? double(fileSize) / double(keys.totalBytes) : 1.0;
    SplitPlan plan = PlanSplit(keys, job.splitFormat, job.splitValue, scale);

    int32_t counter = 1;
    SplitCounterStart(job.outmask, m_nextCounter, counter);
    for (size_t k = 0; k < plan.cuts.size(); ++k) {
        OutputJob part = job;
        part.kind = JobKind::Cut;
        part.path = PartPath(job, whole.source, counter);
        ClipJob clip = whole;
        // Just inside the key frames, so rounding of the containers' time bases cannot move a cut
        // onto the neighbouring group of pictures.
        clip.start = k == 0 ? 0 : plan.cuts[k] + kTolerance;
        clip.stop = k + 1 < plan.cuts.size() ? plan.cuts[k + 1] - kTolerance : kEndOfSource;
        clip.stopAtNextPart = k + 1 < plan.cuts.size();
        part.clips = {clip};
        if (m_partObserver)
            m_partObserver(int32_t(k), int32_t(plan.cuts.size()), part.path);
        const double parts = double(plan.cuts.size());
        auto partProgress = [&, k, parts](double output, double input, const QString& source, auto...) {
            Tell(progress, (double(k) + output) / parts, input, source, 0);
        };
        QString rebuilt;
        WriteResult w = CutTsPackets(part, partProgress, &rebuilt);
        if (w.hr == E_NOTIMPL) {
            w = m_writer.Write(part, partProgress);
            if (!rebuilt.isEmpty() && SUCCEEDED(w.hr))
                w.warning = w.warning.isEmpty() ? rebuilt : w.warning + QStringLiteral("; ") + rebuilt;
        }
        if (!w.warning.isEmpty())
            r.warning = w.warning;
        if (FAILED(w.hr)) {
            r.hr = w.hr;
            r.message = w.message;
            return r;
        }
        // The container's overhead was only estimated: a part over the size moves its end back
        // one key frame, as long as one is left, and the rest is planned again from there.
        if (job.splitFormat == QVL_TIME_BYTES && k + 1 < plan.cuts.size() && QFileInfo(part.path).size() > job.splitValue) {
            const auto next = std::lower_bound(keys.times.begin(), keys.times.end(), plan.cuts[k + 1]);
            const size_t j = size_t(next - keys.times.begin());
            if (j > 0 && keys.times[j - 1] > plan.cuts[k] + kTolerance) {
                KeyFrameMap rest;
                rest.duration = keys.duration;
                rest.totalBytes = keys.totalBytes - keys.bytes[j - 1];
                for (size_t q = j - 1; q < keys.times.size(); ++q) {
                    rest.times.push_back(keys.times[q]);
                    rest.bytes.push_back(keys.bytes[q] - keys.bytes[j - 1]);
                }
                SplitPlan again = PlanSplit(rest, job.splitFormat, job.splitValue, scale);
                plan.cuts.resize(k + 1);
                for (size_t q = 1; q < again.cuts.size(); ++q)
                    plan.cuts.push_back(again.cuts[q]);
                plan.cuts.insert(plan.cuts.begin() + ptrdiff_t(k + 1), keys.times[j - 1]);
                --k;
                continue;  // the same name is written again
            }
        }
        if (written)
            *written << part.path;
        ++counter;
    }
    m_nextCounter = counter;
    return r;
}

} // namespace editengine
