/*
 * Cuts a list of clips into one output, copying pictures where it can and writing re-encoded ones
 * at the seams. An entry point builds a job and runs it: the job opens a source, lays out the
 * output from the first source's streams, then takes the clips in order. Copied and re-encoded
 * pictures pass through one method that settles their decode times and setup, then through another
 * that moves them from source time to output time. The steps share the open source, the selected
 * streams, whose order is also the output's, and the output time where the current clip begins. A
 * failing step records its reason and returns false.
 */
#include "FrameAccurateWriter.h"
#include "FrameAccurateJob.h"

#include <QFileInfo>

#include <cstring>
#include <utility>

#include "ContainerTable.h"
#include "EditEngineIds.h"
#include "FrameAccurateCodecs.h"
#include "HevcSplice.h"
#include "PictureType.h"

namespace editengine {

namespace accurate {

// Opens the first source before creating the output, which takes its streams from it, then writes
// clip after clip. Chapters can be written only after the last clip, since each clip adds those of
// its own interval.
WriteResult CAccurateJob::Run()
{
    WriteResult r;
    if (!CheckOutputJob(m_job, &r))
        return r;
    // Builds the result from m_fail, so Fail or FailAv has to run first; the returns below do both
    // in one statement with the comma operator. A refusal by CheckOutputJob returns before this,
    // with r already filled and no output to abandon.
    auto fail = [&]() {
        m_out.Abandon();
        r.hr = m_fail.hr;
        r.message = m_fail.text;
        return r;
    };
    // A source is read again from its key frames and beside the copy: a pipe, read once, is not
    // opened here at all.
    for (const ClipJob& clip : m_job.clips)
        if (!QFileInfo(clip.source).isFile())
            return Fail(E_NOTIMPL, QStringLiteral("%1 is no file that can be read more than once").arg(clip.source)), fail();
    if (!Open(m_job.clips.front().source) || !CreateOutput())
        return fail();
    // The counters may belong to the caller and hold earlier counts, so only the difference tells
    // whether this run wrote a picture.
    const int64_t picturesBefore = m_stats.copiedPictures + m_stats.encodedPictures;
    for (size_t c = 0; c < m_job.clips.size(); ++c) {
        // Neighbouring clips of one source share the open reader; a source that comes back after
        // another is opened again.
        if (m_job.clips[c].source != m_src.path) {
            const int vIn = m_vIn;
            // The output's streams were laid out from the first source, and packets find theirs by
            // position in m_selected. Another selection would send packets into the wrong streams,
            // so it is refused.
            const std::vector<int> selected = m_selected;
            if (!Open(m_job.clips[c].source))
                return fail();
            if (m_selected != selected || m_vIn != vIn)
                return Fail(VFW_E_INVALIDMEDIATYPE, QStringLiteral("The streams of %1 differ from the first source").arg(m_src.path)), fail();
        }
        if (!Clip(c))
            return fail();
        // m_clipEnd is output time, so the clip's length is m_clipEnd less m_outBase. With a clip
        // from 20 s, a base of 10 s and an end of 15 s, the chapters of 20 to 25 s in the source
        // go to 10 s in the output. This has to come before the base moves on.
        if (!m_job.videoAlone)
            m_extras.KeepChapters(m_src.ic.get(), m_src.origin, m_clipStart, m_clipStart + (m_clipEnd - m_outBase), m_outBase);
        // The next clip starts where this one's pictures really ended, which leaves no gap or
        // overlap when the last picture does not end exactly at the requested stop.
        m_outBase = m_clipEnd;
    }
    // A source whose pictures all hang on others (intra refresh: recovery points on P-pictures,
    // no IDR or I-picture) gives the frame-accurate cut nothing to begin coding from. Its key
    // frames still start decoding: E_NOTIMPL lets the run cut on them instead of finishing an
    // output without a picture. A caller's seam job may rightly hold none.
    if (!m_lent && m_stats.copiedPictures + m_stats.encodedPictures == picturesBefore)
        return Fail(E_NOTIMPL, QStringLiteral("No picture of %1 in the kept intervals can begin a frame-accurate cut").arg(m_src.path)), fail();
    ff::Error err;
    if (!m_extras.WriteChapters(m_out, &err))
        return FailAv(err), fail();
    // The message goes through Fail because fail() overwrites r.message with the text kept in
    // m_fail.
    if (m_rehearsal && !m_rehearsal->DataEnds(m_out.get(), &r.message))
        return Fail(E_FAIL, r.message), fail();
    if (!m_out.Finish(&err))
        return FailAv(err), fail();
    Tell(m_progress, 1.0, 1.0, m_src.path, int(m_job.clips.size()) - 1);
    r.warning = JoinWarnings(m_warning, m_extras.Warning(m_job.path));
    return r;
}

// Makes path the current source and settles what depends on it: the selected streams, the one
// video stream, its codec, and the decoder and encoder for the seams. Run calls it again whenever
// the source changes.
bool CAccurateJob::Open(const QString& path)
{
    ff::Error err;
    // A lent source is moved from, so it can serve only once; a later return to the same path
    // opens the file anew. m_lent itself stays set, as other steps read it as the mark of a
    // caller's seam job.
    if (m_lent && !m_lentTaken && m_lent->ic && m_lent->path == path) {
        m_src = std::move(*m_lent);
        m_lentTaken = true;
    } else if (!m_src.Open(path, &m_cancel, &err, m_rehearsal ? m_rehearsal->Hollow() : nullptr)) {
        return FailAv(err);
    }
    m_untimed = QuirksOf(m_src.ic->iformat).countFrames;
    m_selected.clear();
    m_vIn = -1;
    int videoOrdinal = 0;
    for (int i : SelectStreams(m_src.ic.get(), m_job.streams)) {
        const bool video = KindOf(m_src.ic->streams[i]) == KindVideo;
        // The ordinal counts video streams alone. With onlyVideo 1 and the streams video, audio,
        // video, the first video has ordinal 0 and is skipped, and the third stream has ordinal 1
        // and is kept.
        if (video && m_job.onlyVideo >= 0 && videoOrdinal++ != m_job.onlyVideo)
            continue;
        if (!video && m_job.videoAlone)
            continue;
        // Only one picture stream is coded again at the seams: the others could start only at
        // their own key frames, apart from it.
        if (KindOf(m_src.ic->streams[i]) == KindVideo && m_vIn >= 0)
            return Fail(E_NOTIMPL, QStringLiteral("%1 has more than one video stream, which frame-accurate saving cannot start together").arg(path));
        if (KindOf(m_src.ic->streams[i]) == KindVideo)
            m_vIn = i;
        m_selected.push_back(i);
    }
    if (m_vIn < 0)
        return Fail(E_NOTIMPL, QStringLiteral("%1 has no chosen video stream to cut on its frames").arg(path));
    m_codec = m_src.ic->streams[m_vIn]->codecpar->codec_id;
    if (m_untimed && m_codec != AV_CODEC_ID_H264)
        return Fail(E_NOTIMPL, QStringLiteral("%1 has no timestamps to cut on").arg(path));
    const FrameAccurateChoice choice = ChooseFrameAccurateCodecs(m_codec, m_job.smartDecoders, m_job.smartEncoders);
    if (!choice.decoder || !choice.encoder)
        return Fail(E_NOTIMPL, QStringLiteral("Frame-accurate saving is not available for %1 video")
                                   .arg(QString::fromLatin1(avcodec_get_name(m_codec))));
    m_decoderName = choice.decoder->ffmpegName;
    m_encoderName = choice.encoder->ffmpegName;
    // WebM keeps transparency beside each picture: only libvpx reads it into the decoded
    // pictures and codes it again, for VP8 and VP9 alike.
    if (const AVDictionaryEntry* alpha = av_dict_get(m_src.ic->streams[m_vIn]->metadata, "alpha_mode", nullptr, 0);
        alpha && std::strcmp(alpha->value, "0") != 0) {
        const char* libvpx = m_codec == AV_CODEC_ID_VP8 ? "libvpx" : m_codec == AV_CODEC_ID_VP9 ? "libvpx-vp9" : nullptr;
        const AVCodec* decoder = libvpx ? avcodec_find_decoder_by_name(libvpx) : nullptr;
        const AVCodec* encoder = libvpx ? avcodec_find_encoder_by_name(libvpx) : nullptr;
        bool alphaOut = false;
        // Without an encoder the loop has nothing to walk and alphaOut stays false, which leads to
        // the refusal below.
        for (const AVPixelFormat* f = encoder ? encoder->pix_fmts : nullptr; f && *f != AV_PIX_FMT_NONE; ++f)
            alphaOut = alphaOut || *f == AV_PIX_FMT_YUVA420P;
        // For codecs other than VP8 and VP9 libvpx is null and so is decoder, which ends the test
        // before the null name is compared. The encoder must already be the libvpx one, so only
        // the decoder's name changes afterwards.
        if (!decoder || !alphaOut || m_encoderName != QLatin1String(libvpx))
            return Fail(E_NOTIMPL, QStringLiteral("The pictures of %1 carry transparency, which re-encoded pictures would lose").arg(path));
        m_decoderName = QString::fromLatin1(libvpx);
    }
    return true;
}

// Lays out the output from the first source. Streams the muxer cannot hold have to leave
// m_selected before any is copied, because the index there becomes the output stream number.
bool CAccurateJob::CreateOutput()
{
    std::vector<AVCodecID> codecs;
    for (int in : m_selected)
        codecs.push_back(m_src.ic->streams[in]->codecpar->codec_id);
    QString why;
    const AVOutputFormat* muxer = ChooseMuxer(m_job.outType, m_src.ic->iformat, codecs, m_job.path, &why);
    if (!muxer)
        return Fail(E_NOTIMPL, why);
    WriteResult held;
    if (!KeepHeldStreams(m_src.ic.get(), m_src.path, muxer, m_job.streams, &m_selected, &held))
        return Fail(held.hr, held.message);
    m_warning = held.warning;
    ff::Error err;
    if (!m_out.Create(muxer, &err))
        return FailAv(err);
    // Streams are added in the order of m_selected, ahead of those from m_extras, so Put can get
    // from an output number back to its source stream through m_selected.
    for (size_t o = 0; o < m_selected.size(); ++o) {
        if (!m_out.CopyStream(m_src.Stream(m_selected[o]), &err))
            return FailAv(err);
        if (m_selected[o] == m_vIn)
            m_vOut = int(o);
    }
    if (m_vOut < 0)
        return Fail(E_NOTIMPL, QStringLiteral("The output %1 cannot hold the video").arg(m_job.path));
    // Length-prefixed pictures where the container keeps the parameter sets out of band.
    const AVCodecParameters* vpar = m_src.ic->streams[m_vIn]->codecpar;
    // Bytes of the length before each unit. At zero or below, Deliver passes the encoder's start
    // codes on unchanged; above it, Deliver reframes the units to match the copied pictures.
    m_lengthSize = UnitLengthSize(vpar);
    if (m_codec == AV_CODEC_ID_H264 && m_lengthSize == 0 && !(muxer->flags & AVFMT_NOFILE)
        && (QByteArray(muxer->name).contains("mp4") || QByteArray(muxer->name).contains("matroska")))
        return Fail(E_NOTIMPL, QStringLiteral("H.264 without its setup cannot be written to %1").arg(QString::fromLatin1(muxer->name)));
    if ((!m_job.videoAlone && !m_extras.AddStreams(m_src.ic.get(), m_out, &err)) || !m_out.CopyTags(m_src.ic.get(), &err))
        return FailAv(err);
    AVDictionary* options = nullptr;
    ApplyEngineFlags(m_job.OutputFlags(), m_src.ic.get(), m_selected, m_out.get(), &options);
    // The rehearsal's own output has to be in place before Open, which would otherwise begin
    // writing elsewhere.
    if (m_rehearsal) {
        m_rehearsal->Chosen(m_selected);
        m_out->pb = m_rehearsal->Output();
    }
    const bool opened = m_out.Open(&options, &err);
    // Freed before the result is looked at, so that both outcomes release what is left of the
    // options.
    av_dict_free(&options);
    if (!opened || !m_extras.WritePictures(m_out, &err))
        return FailAv(err);
    QString laidOut;
    if (m_rehearsal && !m_rehearsal->DataBegins(m_out.get(), &laidOut))
        return Fail(E_FAIL, laidOut);
    // No decode time has been written yet. The list is not reset between clips, so decode times
    // keep rising across the joins as well.
    m_lastDts.assign(m_selected.size(), AV_NOPTS_VALUE);
    return true;
}

// Takes a picture with times in the source's time base and may change its data and decode time
// before passing it to Put. Encoded pictures come from seams coded here or ahead on the tail's
// thread; the latter are written by the job after that thread is joined.
bool CAccurateJob::WriteVideo(AVPacket* pkt, bool encoded)
{
    const AVStream* vs = m_src.ic->streams[m_vIn];
    bool asInSource = false;
    if (encoded) {
        // Decode times as the copied pictures have them: the display time less the source's delay.
        const int64_t delay = std::max<int64_t>(m_reorder, 0);
        // With a delay of 2000 ticks, a picture shown at 10000 gets the decode time 8000. A
        // negative m_reorder counts as no delay.
        pkt->dts = pkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : pkt->pts - delay;
        m_afterEncoded = true;
        m_recoded = true;
        m_stats.encodedPictures++;
        m_stats.encodedBytes += pkt->size;
    } else {
        // Reads and clears the flag in one step, so only the first copied picture after an encoded
        // stretch is fresh and those behind it are not.
        const bool fresh = std::exchange(m_afterEncoded, false);
        // A picture read hollow is written as it lies: its marking can only need a change after
        // a key picture that needed one, which was read and is refused below.
        const bool hollow = m_rehearsal && m_rehearsal->InHollow(pkt->pos);
        // The count is compared before and after Filter to learn whether this very picture was
        // changed. A rehearsal stops on a change, as it counts on copied pictures keeping their
        // source bytes.
        const int rewritten = m_marking.Rewritten();
        if (m_codec == AV_CODEC_ID_H264 && !hollow && !m_marking.Filter(pkt, fresh, fresh))
            return FailAt(AVERROR(ENOMEM), "H.264 reference marking");
        if (m_rehearsal && m_marking.Rewritten() != rewritten)
            return Fail(E_NOTIMPL, QStringLiteral("the reference marking of copied pictures of %1 is rewritten").arg(m_src.path));
        asInSource = !m_rehearsal || m_marking.Rewritten() == rewritten;
        if (m_codec == AV_CODEC_ID_HEVC && fresh && m_recoded && !HevcCarriesParameterSets(pkt->data, size_t(pkt->size), m_lengthSize)) {
            // The encoder's parameter sets replaced the source's under the same numbers.
            const QByteArray sets = HevcParameterSets(vs->codecpar, m_lengthSize);
            // The sets go in front of the picture, in one packet: 80 bytes of sets and a picture
            // of 5000 make 5080. The properties are copied so that times and flags survive the
            // exchange.
            ff::PacketPtr joined = ff::MakePacket();
            if (!joined)
                return FailAt(AVERROR(ENOMEM), "av_packet_alloc");
            if (const int rc = av_new_packet(joined.get(), int(sets.size()) + pkt->size); rc < 0)
                return FailAt(rc, "av_new_packet");
            std::memcpy(joined->data, sets.constData(), size_t(sets.size()));
            std::memcpy(joined->data + sets.size(), pkt->data, size_t(pkt->size));
            if (const int rc = av_packet_copy_props(joined.get(), pkt); rc < 0)
                return FailAt(rc, "av_packet_copy_props");
            // av_packet_move_ref overwrites its target without releasing it, so the old data has
            // to be let go first.
            av_packet_unref(pkt);
            av_packet_move_ref(pkt, joined.get());
            asInSource = false;
        }
        m_stats.copiedPictures++;
        m_stats.copiedBytes += pkt->size;
    }
    if (pkt->pts != AV_NOPTS_VALUE) {
        // Must run before Put, which rescales the packet's times. With a clip from 20 s and a base
        // of 10 s, a picture ending at 25 s sets m_clipEnd to 15 s. The maximum is needed because
        // pictures arrive in decode order, where a later one may end earlier.
        const int64_t end = ff::ToRefTime(pkt->pts + std::max<int64_t>(pkt->duration, 0), vs->time_base) - m_src.origin;
        m_clipEnd = std::max(m_clipEnd, end - m_clipStart + m_outBase);
    }
    return Put(pkt, m_vOut, asInSource);
}

// The clip's audio as silence in the stream's own coding; a codec without silence keeps its
// sound, and the run says so.
bool CAccurateJob::Silence(AVPacket* pkt, int out)
{
    const AVStream* st = m_src.ic->streams[m_selected[size_t(out)]];
    if (KindOf(st) != KindAudio)
        return true;
    if (m_silence.size() < m_selected.size()) {
        m_silence.resize(m_selected.size());
        m_silenceFailed.resize(m_selected.size(), false);
    }
    // A codec that failed once is not prepared again for each packet; true lets the packet go on
    // with its sound.
    if (m_silenceFailed[size_t(out)])
        return true;
    std::unique_ptr<CAudioSilence>& silence = m_silence[size_t(out)];
    if (!silence) {
        auto made = std::make_unique<CAudioSilence>();
        QString why;
        if (!made->Prepare(st->codecpar, &why)) {
            m_silenceFailed[size_t(out)] = true;
            m_warning = why;
            return true;
        }
        silence = std::move(made);
    }
    if (!silence->Apply(pkt))
        return FailAt(AVERROR(ENOMEM), "Audio silence", true);
    return true;
}

// Moves a packet from source time to output time, keeps decode times rising within its stream, and
// writes it. A packet dropped for overlapping also returns true, so true does not mean it was
// written.
bool CAccurateJob::Put(AVPacket* pkt, int out, bool asInSource)
{
    const int64_t sourcePos = pkt->pos;
    const AVRational inTb = m_src.ic->streams[m_selected[size_t(out)]]->time_base;
    const AVRational outTb = m_out->streams[out]->time_base;
    // With a base of 10 s, a clip from 20 s and a source origin of 1 s the offset is -11 s: a raw
    // time of 25 s, 4 s into the clip, becomes 14 s.
    const int64_t offset = ff::FromRefTime(m_outBase - m_clipStart - m_src.origin, outTb);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts = av_rescale_q(pkt->pts, inTb, outTb) + offset;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts = av_rescale_q(pkt->dts, inTb, outTb) + offset;
    if (pkt->duration > 0)
        pkt->duration = av_rescale_q(pkt->duration, inTb, outTb);
    int64_t& last = m_lastDts[size_t(out)];
    // With last at 100, a picture with decode time 99 shown at 103 gets 101. Shown at 100 it would
    // have to be decoded after its display time, so it is dropped.
    if (last != AV_NOPTS_VALUE && (pkt->dts == AV_NOPTS_VALUE || pkt->dts <= last)) {
        // Overlaps at a seam: pictures take the next free decode time while it stays before
        // their display time; other packets that overlap are dropped.
        if (out == m_vOut && (pkt->pts == AV_NOPTS_VALUE || last + 1 <= pkt->pts))
            pkt->dts = last + 1;
        else
            return true;
    }
    // Recorded before the rehearsal may return, so a run that does not mux resolves overlaps just
    // as a writing one does.
    if (pkt->dts != AV_NOPTS_VALUE)
        last = pkt->dts;
    pkt->stream_index = out;
    pkt->pos = -1;
    if (m_rehearsal) {
        // The position is the one saved on entry, since pkt->pos is already cleared; without a
        // known position the packet cannot be reported as lying in the source.
        m_rehearsal->Written(out, pkt, sourcePos, asInSource && sourcePos >= 0);
        if (!m_rehearsal->Muxes())
            return true;
    }
    ff::Error err;
    return m_out.Write(pkt, &err) || FailAv(err);
}

} // namespace accurate

// Empty unless both a decoder and an encoder are found, as a seam needs the two. It asks without a
// job's own decoder and encoder lists, so a job that carries such lists may choose differently.
QString ReencoderFor(AVCodecID codec)
{
    const FrameAccurateChoice choice = ChooseFrameAccurateCodecs(codec);
    return choice.decoder && choice.encoder ? choice.encoder->ffmpegName : QString();
}

WriteResult CFrameAccurateWriter::Write(const OutputJob& job, const ProgressFn& progress, AccurateStats* stats,
                                        IAccurateRehearsal* rehearsal)
{
    // Stands in when the caller wants no counts; declared before the job so that it outlives it.
    AccurateStats local;
    accurate::CAccurateJob run(job, m_cancel, progress, stats ? *stats : local, rehearsal);
    return run.Run();
}

// Runs the job on a source the caller has already opened. Open moves it into the job once the path
// matches, so src must not be read elsewhere meanwhile. Such a job may end without a picture and
// still succeed.
WriteResult CFrameAccurateWriter::WriteSeams(ff::Source& src, const OutputJob& job, const ProgressFn& progress, AccurateStats* stats)
{
    AccurateStats local;
    accurate::CAccurateJob run(job, m_cancel, progress, stats ? *stats : local);
    // Has to come before Run, whose first Open already looks for the lent source.
    run.Borrow(&src);
    return run.Run();
}

} // namespace editengine

