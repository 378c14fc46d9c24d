#include "AccurateTracks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <vector>

#include "ContainerTable.h"
#include "platform/ffmpeg/MediaIO.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace editengine {

int ChosenVideoStreams(const OutputJob& job, const std::atomic<bool>& cancel)
{
    // A source that is no regular file (a pipe) can be read once only: the fallback needs it.
    if (job.clips.empty() || !QFileInfo(job.clips.front().source).isFile())
        return 0;
    ff::Source src;
    if (!src.Open(job.clips.front().source, &cancel, nullptr))
        return 0;
    int videos = 0;
    for (int i : SelectStreams(src.ic.get(), job.streams))
        videos += KindOf(src.ic->streams[i]) == KindVideo ? 1 : 0;
    return videos;
}

namespace {

// The passes' files, beside the output, gone whatever the outcome.
struct PassFiles {
    std::vector<QString> paths;
    ~PassFiles()
    {
        for (const QString& p : paths)
            QFile::remove(p);
    }
};

struct PassInput {
    ff::InputPtr ic;
    std::vector<int> outOf;  // output stream per stream of the pass, -1 for none
    ff::PacketPtr next;
    bool ended = false;
};

// The passes are read back with the times they were written with: only containers that store
// decode times beside display times give them back as written (Matroska keeps display times
// alone, and a reader guesses the rest).
bool PassesFit(const OutputJob& job, const std::atomic<bool>& cancel, WriteResult* result)
{
    ff::Source src;
    ff::Error err;
    if (!src.Open(job.clips.front().source, &cancel, &err))
        return *result = FailedWith(err), false;
    std::vector<AVCodecID> codecs;
    for (int i : SelectStreams(src.ic.get(), job.streams))
        codecs.push_back(src.ic->streams[i]->codecpar->codec_id);
    const AVOutputFormat* muxer = ChooseMuxer(job.outType, src.ic->iformat, codecs, job.path, nullptr);
    const QByteArray name = muxer ? QByteArray(muxer->name) : QByteArray();
    if (!name.contains("mp4") && !name.contains("mov") && !name.contains("3gp") && !name.contains("ipod") && name != "mpegts")
        return *result = FailedWith(E_NOTIMPL, QStringLiteral("Several video streams are cut on their frames only into MP4, QuickTime and transport stream files")), false;
    return true;
}

// One frame-accurate pass per video stream, each into a file of its own beside the output;
// the first carries the other streams too. Their warnings and figures are gathered in passes
// and stats.
bool WritePasses(const OutputJob& job, int videos, const std::atomic<bool>& cancel, const ProgressFn& progress, AccurateStats* stats,
                 PassFiles& files, WriteResult* passes)
{
    const QFileInfo target(job.path);
    for (int k = 0; k < videos; ++k) {
        OutputJob pass = job;
        pass.onlyVideo = k;
        pass.videoAlone = k > 0;
        pass.path = target.dir().filePath(QStringLiteral(".%1.%2-track%3.%4")
                                              .arg(target.completeBaseName())
                                              .arg(QCoreApplication::applicationPid())
                                              .arg(k)
                                              .arg(target.suffix()));
        if (QFileInfo::exists(pass.path))
            return *passes = FailedWith(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), QStringLiteral("%1 is in the way of the save").arg(pass.path)), false;
        files.paths.push_back(pass.path);
        AccurateStats passStats;
        const ProgressFn share = [&progress, k, videos](double output, double input, const QString& source, int clip) {
            Tell(progress, (double(k) + output) / double(videos + 1), input, source, clip);
        };
        const WriteResult r = CFrameAccurateWriter(cancel).Write(pass, share, &passStats);
        if (FAILED(r.hr))
            return *passes = r, false;
        if (!r.warning.isEmpty() && !passes->warning.contains(r.warning))
            passes->warning = passes->warning.isEmpty() ? r.warning : passes->warning + QStringLiteral("; ") + r.warning;
        if (stats) {
            stats->copiedPictures += passStats.copiedPictures;
            stats->encodedPictures += passStats.encodedPictures;
            stats->copiedBytes += passStats.copiedBytes;
            stats->encodedBytes += passStats.encodedBytes;
            stats->encoderThreads = std::max(stats->encoderThreads, passStats.encoderThreads);
        }
    }
    return true;
}

// The output's streams from the passes, in the order the source gives the chosen streams, then
// the first pass's covers and attachments, its tags and chapters; the output opened.
bool CreateJoined(const OutputJob& job, const ff::Source& src, std::vector<PassInput>& inputs, ff::OutputFile& out, WriteResult* result)
{
    ff::Error error;
    ff::Error* err = &error;
    auto failed = [&] { return *result = FailedWith(error), false; };
    std::vector<AVCodecID> codecs;
    const std::vector<int> chosen = SelectStreams(src.ic.get(), job.streams);
    for (int i : chosen)
        codecs.push_back(src.ic->streams[i]->codecpar->codec_id);
    QString why;
    const AVOutputFormat* muxer = ChooseMuxer(job.outType, src.ic->iformat, codecs, job.path, &why);
    if (!muxer)
        return *result = FailedWith(E_NOTIMPL, why), false;
    if (!out.Create(muxer, err))
        return failed();
    std::vector<int> sourceOf;  // source stream per output stream, for the engine's flags
    auto add = [&](PassInput& in, unsigned s, int source) {
        if (!out.CopyStream(in.ic->streams[s], err))
            return false;
        in.outOf[s] = int(out->nb_streams) - 1;
        sourceOf.push_back(source);
        return true;
    };
    // The first pass holds every chosen stream but the other video streams, in order.
    unsigned firstNext = 0;
    int ordinal = 0;
    for (int i : chosen) {
        const bool video = KindOf(src.ic->streams[i]) == KindVideo;
        const int k = video ? ordinal++ : 0;
        PassInput& in = inputs[size_t(k)];
        if (k > 0) {
            if (in.ic->nb_streams > 0 && !add(in, 0, i))
                return failed();
            continue;
        }
        // A stream the container could not hold was left out of the first pass.
        if (firstNext < in.ic->nb_streams && KindOf(in.ic->streams[firstNext]) == KindOf(src.ic->streams[i])
            && in.ic->streams[firstNext]->codecpar->codec_id == src.ic->streams[i]->codecpar->codec_id) {
            if (!add(in, firstNext, i))
                return failed();
            ++firstNext;
        }
    }
    // The covers and attachments the first pass carries go after the chosen streams.
    for (unsigned s = firstNext; s < inputs[0].ic->nb_streams; ++s)
        if (inputs[0].outOf[s] < 0 && !add(inputs[0], s, -1))
            return failed();
    if (!out.CopyTags(inputs[0].ic.get(), err))
        return failed();
    if (!KeepPrograms(src.ic.get(), sourceOf, out.get()))
        return *result = FailedWith(E_OUTOFMEMORY, QStringLiteral("Out of memory writing %1").arg(job.path)), false;
    AVDictionary* options = nullptr;
    ApplyEngineFlags(job.OutputFlags(), src.ic.get(), sourceOf, out.get(), &options);
    const bool opened = out.Open(&options, err);
    av_dict_free(&options);
    if (!opened)
        return failed();
    const AVFormatContext* first = inputs[0].ic.get();
    for (unsigned c = 0; c < first->nb_chapters; ++c) {
        const AVChapter* ch = first->chapters[c];
        if (!out.AddChapter(ch->start, ch->end, ch->time_base, ch->metadata, err))
            return failed();
    }
    return true;
}

// The next packet of a pass for the output; at its end the pass is marked ended.
HRESULT Refill(PassInput& in, const std::atomic<bool>& cancel, QString* why)
{
    for (;;) {
        ff::PacketPtr pkt = ff::MakePacket();
        if (!pkt)
            return E_OUTOFMEMORY;
        int bad = 0;
        const HRESULT read = ReadPacket(in.ic.get(), pkt.get(), cancel, QString::fromUtf8(in.ic->url), &bad, why);
        if (read == S_FALSE) {
            in.ended = true;
            in.next.reset();
            return S_OK;
        }
        if (FAILED(read))
            return read;
        if (pkt->stream_index < 0 || pkt->stream_index >= int(in.outOf.size()) || in.outOf[size_t(pkt->stream_index)] < 0)
            continue;
        in.next = std::move(pkt);
        return S_OK;
    }
}

// The passes' packets into the output in decode order across the passes.
WriteResult Interleave(std::vector<PassInput>& inputs, ff::OutputFile& out, const std::atomic<bool>& cancel)
{
    auto when = [](const PassInput& in) {
        const AVPacket* p = in.next.get();
        const int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        return t == AV_NOPTS_VALUE ? INT64_MIN : av_rescale_q(t, in.ic->streams[p->stream_index]->time_base, AV_TIME_BASE_Q);
    };
    QString why;
    for (PassInput& in : inputs)
        if (const HRESULT hr = Refill(in, cancel, &why); FAILED(hr))
            return FailedWith(hr, why);
    ff::Error err;
    for (;;) {
        PassInput* pick = nullptr;
        for (PassInput& in : inputs)
            if (!in.ended && (!pick || when(in) < when(*pick)))
                pick = &in;
        if (!pick)
            break;
        ff::PacketPtr pkt = std::move(pick->next);
        const AVStream* from = pick->ic->streams[pkt->stream_index];
        const int o = pick->outOf[size_t(pkt->stream_index)];
        av_packet_rescale_ts(pkt.get(), from->time_base, out->streams[o]->time_base);
        pkt->stream_index = o;
        pkt->pos = -1;
        if (!out.Write(pkt.get(), &err))
            return FailedWith(err);
        if (const HRESULT hr = Refill(*pick, cancel, &why); FAILED(hr))
            return FailedWith(hr, why);
    }
    return WriteResult {};
}

} // namespace

WriteResult WriteAccurateTracks(const OutputJob& job, int videos, const std::atomic<bool>& cancel, const ProgressFn& progress,
                                AccurateStats* stats)
{
    if (WriteResult checked; !CheckOutputJob(job, &checked) || !PassesFit(job, cancel, &checked))
        return checked;
    PassFiles files;
    WriteResult passes;
    if (!WritePasses(job, videos, cancel, progress, stats, files, &passes))
        return passes;

    ff::Source src;
    ff::Error err;
    if (!src.Open(job.clips.front().source, &cancel, &err))
        return FailedWith(err);
    std::vector<PassInput> inputs;
    inputs.resize(static_cast<size_t>(videos));
    for (int k = 0; k < videos; ++k) {
        inputs[size_t(k)].ic = ff::OpenInput(files.paths[size_t(k)], &cancel, &err);
        if (!inputs[size_t(k)].ic)
            return FailedWith(err);
        inputs[size_t(k)].outOf.assign(inputs[size_t(k)].ic->nb_streams, -1);
    }
    ff::OutputFile out(job.path, &cancel);
    if (WriteResult joined; !CreateJoined(job, src, inputs, out, &joined))
        return joined;
    if (const WriteResult joined = Interleave(inputs, out, cancel); FAILED(joined.hr))
        return joined;
    if (!out.Finish(&err))
        return FailedWith(err);
    Tell(progress, 1.0, 1.0, job.clips.front().source, int(job.clips.size()) - 1);
    return passes;
}

} // namespace editengine
