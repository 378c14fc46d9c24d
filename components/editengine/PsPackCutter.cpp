/*
 * Decides whether a cut job can be done by copying program-stream packs and, if so, runs it.
 * CutPsPacks opens each distinct source once through OpenSource and compares them with the first
 * clip's source. It then has FindSpan and FindSoundEdges work out the bytes of every clip before
 * WriteClips is called, so a decline comes ahead of that call. Clips refer to their source by path
 * in a map that owns the opened sources until the job is over.
 */
#include "PsPackCutter.h"

#include <QFileInfo>
#include <cstring>

#include "AudioFrames.h"
#include "ContainerTable.h"
#include "PsPackSource.h"

namespace editengine {

namespace pspacks {

// Writes why only to refuse and never clears it, so the caller passes it in empty. A source
// returned with why set is only partly filled in.
std::unique_ptr<PsSource> OpenSource(const OutputJob& job, const QString& path, const std::atomic<bool>& cancel, QString* why)
{
    if (PlainlyOtherContainer(path, "mpeg"))
        return nullptr;
    ff::Error err;
    {
        // Told by the demultiplexer's choice alone first, so other files are not probed twice.
        const ff::InputPtr ic = ff::OpenInput(path, &cancel, &err, nullptr, false);
        if (!ic || std::strcmp(ic->iformat->name, "mpeg") != 0)
            return nullptr;
    }
    auto src = std::make_unique<PsSource>();
    if (!src->media.Open(path, &cancel, &err) || std::strcmp(src->media.ic->iformat->name, "mpeg") != 0)
        return nullptr;
    const AVFormatContext* ic = src->media.ic.get();
    const std::vector<int> kept = SelectStreams(ic, job.streams);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const bool chosen = std::find(kept.begin(), kept.end(), int(i)) != kept.end();
        // Whole packs carry every stream inside them, so a stream of a known kind that the job
        // leaves out rules the copy out. Streams of no known kind do not count here.
        if (!chosen && KindOf(st) != KindCount) {
            *why = QStringLiteral("streams of %1 are left out").arg(path);
            return src;
        }
        if (chosen && src->video < 0 && KindOf(st) == KindVideo)
            src->video = int(i);
    }
    if (src->video < 0) {
        *why = QStringLiteral("%1 keeps no video to cut on").arg(path);
        return src;
    }
    const AVStream* video = ic->streams[src->video];
    src->codec = video->codecpar->codec_id;
    src->videoId = uint8_t(video->id & 0xFF);
    // The demultiplexer's id must be 0x100 plus the PES stream id: 0x1E0 passes and gives videoId
    // 0xE0, the byte that PictureStart compares with each packet's.
    if ((video->id & ~0xFF) != 0x100 || src->videoId < 0xE0 || src->videoId > 0xEF
        || (src->codec != AV_CODEC_ID_MPEG1VIDEO && src->codec != AV_CODEC_ID_MPEG2VIDEO && src->codec != AV_CODEC_ID_H264)) {
        *why = QStringLiteral("the pictures of %1 are not told apart in its packs").arg(path);
        return src;
    }
    for (int i : kept) {
        const AVStream* st = ic->streams[i];
        const AVCodecID codec = st->codecpar->codec_id;
        if (KindOf(st) != KindAudio || !HasSelfDelimitingFrames(codec))
            continue;
        // Ids 0x1C0 to 0x1DF are MPEG audio with its own PES id, so sub stays -1. An AC-3 id of
        // 0x81 becomes id 0xBD with sub 0x81. Sound matching neither gets no entry, and so no
        // seams on whole frames.
        if ((st->id & ~0x1F) == 0x1C0 && (codec == AV_CODEC_ID_MP1 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3))
            src->sounds.push_back(PsSource::Sound {uint8_t(st->id & 0xFF), -1, codec});
        else if ((st->id >= 0x80 && st->id <= 0x87 && codec == AV_CODEC_ID_AC3)
                 || (st->id >= 0x88 && st->id <= 0x8F && codec == AV_CODEC_ID_DTS))
            src->sounds.push_back(PsSource::Sound {0xBD, st->id, codec});
    }
    // A handle of its own beside the demultiplexer's, for the raw reads of CByteReader.
    src->file.setFileName(path);
    if (!src->file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1 cannot be read").arg(path);
        return src;
    }
    src->size = src->file.size();
    return src;
}

} // namespace pspacks

using namespace pspacks;

WriteResult CutPsPacks(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress)
{
    if (job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty())
        return Declined(QString());
    for (const ClipJob& clip : job.clips)
        if (clip.stop <= clip.start || clip.start < 0 || IsSameFile(clip.source, job.path) || !QFileInfo(clip.source).isFile())
            return Declined(QString());
    std::map<QString, std::unique_ptr<PsSource>> sources;
    QString why;
    for (const ClipJob& clip : job.clips) {
        if (sources.count(clip.source))
            continue;
        std::unique_ptr<PsSource> src = OpenSource(job, clip.source, cancel, &why);
        if (!src)
            return Declined(QString());
        if (!why.isEmpty())
            return Declined(why);
        sources.emplace(clip.source, std::move(src));
    }
    // Asked only after the sources are opened, so that files that are no program streams are
    // declined with an empty message first.
    if (job.accuracy == 1)
        return Declined(QStringLiteral("frame-accurate cuts go through the demultiplexer"));
    const PsSource& first = *sources.at(job.clips.front().source);
    std::vector<AVCodecID> codecs;
    for (int in : SelectStreams(first.media.ic.get(), job.streams))
        codecs.push_back(first.media.ic->streams[in]->codecpar->codec_id);
    const AVOutputFormat* muxer = ChooseMuxer(job.outType, first.media.ic->iformat, codecs, job.path, &why);
    if (!muxer || (std::strcmp(muxer->name, "vob") != 0 && std::strcmp(muxer->name, "mpeg") != 0 && std::strcmp(muxer->name, "dvd") != 0))
        return Declined(QStringLiteral("the output is no program stream"));
    for (const auto& [path, src] : sources)
        if (src->videoId != first.videoId || src->codec != first.codec || src->media.ic->nb_streams != first.media.ic->nb_streams)
            return Declined(QStringLiteral("the joined sources carry different streams"));

    std::vector<PsSpan> spans;
    for (const ClipJob& clip : job.clips) {
        PsSpan span;
        // A stop request can also make the search fail; reported as a decline, it would send the
        // job on to the stream-copy writer.
        if (!FindSpan(*sources.at(clip.source), clip, span, &why))
            return cancel.load() ? FailedWith(E_ABORT, QStringLiteral("Stopped")) : Declined(why);
        // Needs the key time, end time and end pack that FindSpan has just set.
        FindSoundEdges(*sources.at(clip.source), span);
        spans.push_back(span);
    }
    return WriteClips(job, sources, spans, cancel, progress);
}

} // namespace editengine
