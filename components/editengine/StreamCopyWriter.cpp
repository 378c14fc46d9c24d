/*
 * Cuts the kept intervals of one or more source files into a single output by copying packets,
 * without re-encoding. The first clip's source decides the output's streams and container; a later
 * clip from another file must bring matching streams, and its source then takes the place of the
 * current one. Clips are cut in job order, and each starts at the output time where the last
 * written one ended, carried along in outBase. The helpers return false after filling the shared
 * result, which ends the job at once. Chapters are gathered clip by clip and written before the
 * file is finished.
 */
#include "StreamCopyWriter.h"

#include "EditEngineIds.h"
#include "StreamCopyClip.h"

namespace editengine {

namespace {

using namespace streamcopy;

// src.rehearsal must be set before the call, because it decides what Open is given; every caller
// here assigns it first.
bool OpenSource(Source& src, const QString& path, const std::atomic<bool>& cancel, WriteResult* result)
{
    ff::Error err;
    if (!src.Open(path, &cancel, &err, src.rehearsal ? src.rehearsal->Hollow() : nullptr)) {
        *result = FailedWith(err);
        return false;
    }
    src.quirks = QuirksOf(src.ic->iformat);
    src.untouched = true;
    return true;
}

// Creates the output's streams from the first source and writes its header. The leading
// stream is the first video, else the first audio, else the first kept stream.
bool CreateOutput(Source& src, Output& out, const OutputJob& job, WriteResult* result)
{
    std::vector<AVCodecID> codecs;
    for (int in : src.selected)
        codecs.push_back(src.Stream(in)->codecpar->codec_id);
    QString why;
    const AVOutputFormat* muxer = ChooseMuxer(job.outType, src.ic->iformat, codecs, job.path, &why);
    if (!muxer) {
        *result = WriteResult {E_NOTIMPL, why, QString()};
        return false;
    }
    // The selection is passed by pointer and may change here, so the output streams are created
    // only afterwards, one for each remaining entry and in the same order.
    if (!KeepHeldStreams(src.ic.get(), src.path, muxer, job.streams, &src.selected, result))
        return false;
    out.slotTimed = IsSlotTimed(muxer);
    ff::Error err;
    if (!out.file.Create(muxer, &err)) {
        *result = FailedWith(err);
        return false;
    }
    // Lower rank leads. The extra entry gives KindCount, the kind of an OutStream not yet
    // classified, a rank of its own.
    const int kindRank[KindCount + 1] = {0, 1, 2, 3};
    for (size_t o = 0; o < src.selected.size(); ++o) {
        const AVStream* ist = src.Stream(src.selected[o]);
        AVStream* ost = out.file.CopyStream(ist, &err);
        if (!ost) {
            *result = FailedWith(err);
            return false;
        }
        OutStream os;
        os.st = ost;
        os.kind = KindOf(ist);
        os.codec = ist->codecpar->codec_id;
        out.streams.push_back(std::move(os));
        // The strict comparison keeps the earliest stream of a kind: audio, video, video gives ref
        // 0, then 1, and stays at 1.
        if (src.ref < 0 || kindRank[out.streams.back().kind] < kindRank[out.streams[size_t(src.ref)].kind])
            src.ref = int(o);
    }
    if (!out.extras.AddStreams(src.ic.get(), out.file, &err) || !out.file.CopyTags(src.ic.get(), &err)) {
        *result = FailedWith(err);
        return false;
    }
    AVDictionary* options = nullptr;
    ApplyEngineFlags(job.OutputFlags(), src.ic.get(), src.selected, out.file.get(), &options);
    // The rehearsal's output has to be in place before Open, which already writes through pb.
    if (out.rehearsal)
        out.file->pb = out.rehearsal->Output();
    const bool opened = out.file.Open(&options, &err);
    // Whatever entries Open left in the dictionary are freed here, ahead of the error return, so
    // both paths release them.
    av_dict_free(&options);
    if (!opened || !out.extras.WritePictures(out.file, &err)) {
        *result = FailedWith(err);
        return false;
    }
    if (out.rehearsal && !out.rehearsal->DataBegins(out.file.get(), &result->message)) {
        result->hr = E_FAIL;
        return false;
    }
    return true;
}

// The next clip's source, when it is another file: its chosen streams must match the output's.
bool SwitchSource(Source& src, const QString& path, const Output& out, const OutputJob& job,
                  const std::atomic<bool>& cancel, WriteResult* result)
{
    // The new source is built apart and moved over src only once it matches, so src.path is still
    // there for the message.
    Source next;
    next.rehearsal = src.rehearsal;
    if (!OpenSource(next, path, cancel, result))
        return false;
    for (int in : SelectStreams(next.ic.get(), job.streams))
        if (MuxerCanHold(out.file->oformat, next.Stream(in)->codecpar))
            next.selected.push_back(in);
    bool match = next.selected.size() == out.streams.size();
    for (size_t o = 0; match && o < next.selected.size(); ++o)
        match = next.Stream(next.selected[o])->codecpar->codec_id == out.streams[o].codec;
    if (!match) {
        *result = WriteResult {VFW_E_INVALIDMEDIATYPE, QStringLiteral("The streams of %1 differ from those of %2").arg(path, src.path), QString()};
        return false;
    }
    // ref indexes output streams, not input streams, so it stays valid for the new file.
    next.ref = src.ref;
    src = std::move(next);
    return true;
}

// Cuts one clip, seeking further back each time the seek landed after the key frame.
bool CutClip(Source& src, Output& out, const ClipJob& clip, const std::atomic<bool>& cancel, const ProgressFn& progress,
             double done, double share, int index, int64_t* outBase, bool* wrote, WriteResult* result)
{
    int64_t target = clip.start - src.quirks.preroll;
    for (int attempt = 0; attempt < kMaxSeekAttempts; ++attempt) {
        // Sources timed by counting frames are read from the beginning every time, since a seek
        // would lose the count.
        const bool atStart = target <= 0 || src.quirks.countFrames;
        if (atStart && !src.untouched) {
            Source again;
            again.rehearsal = src.rehearsal;
            if (!OpenSource(again, src.path, cancel, result))
                return false;
            again.selected = src.selected;
            again.ref = src.ref;
            src = std::move(again);
        } else if (!atStart) {
            // Times here are in 100-ns units counted from the origin. A target of 3 s with an
            // origin of 1.4 s gives (30000000 + 14000000) / 10 = 4400000. Passing it as the upper
            // limit too asks for a position no later than that.
            const int64_t ts = (target + src.origin) / 10;  // microseconds, the file's clock
            if (avformat_seek_file(src.ic.get(), -1, INT64_MIN, ts, ts, 0) < 0) {
                // A failed seek uses up one attempt and falls back to reading from the beginning.
                target = 0;
                continue;
            }
            src.untouched = false;
        }
        CClipCutter cutter(src, out, clip, cancel, *outBase, progress, done, share, index);
        // A sparse key frame of another picture stream is not worth every seek attempt.
        const CClipCutter::Outcome outcome = cutter.Run(atStart, attempt < kMaxSeekAttempts / 2);
        if (!cutter.warning.isEmpty())
            result->warning = cutter.warning;
        switch (outcome) {
        case CClipCutter::Outcome::Failed:
            result->hr = cutter.hr;
            result->message = cutter.message;
            return false;
        case CClipCutter::Outcome::Done:
            *wrote = true;
            *outBase = cutter.outEnd;
            // The last argument is the output time at which the kept part begins: media 20 s to 26
            // s ending at output 15 s began at 9 s.
            out.extras.KeepChapters(src.ic.get(), src.origin, cutter.keptFrom, cutter.keptTo,
                                    cutter.outEnd - (cutter.keptTo - cutter.keptFrom));
            return true;
        // Nothing was kept, so outBase stays put and the next clip takes this one's place.
        case CClipCutter::Outcome::Empty: return true;
        case CClipCutter::Outcome::NeedEarlier: break;
        }
        // The distance doubles from a minimum of 2 s. For a start of 60 s without preroll the
        // targets are 60, 58, 56, 52, 44, 28 and -4 s, the last of which reads from the beginning.
        const int64_t back = std::max<int64_t>(2 * 10000000LL, 2 * (clip.start - target));
        target = atStart ? 0 : clip.start - back;
    }
    result->hr = VFW_E_INVALID_FILE_FORMAT;
    result->message = QStringLiteral("No key frame found before %1 s in %2").arg(clip.start / 1e7).arg(src.path);
    return false;
}

} // namespace

WriteResult CStreamCopyWriter::Write(const OutputJob& job, const ProgressFn& progress, ICopyRehearsal* rehearsal)
{
    WriteResult result;
    if (!CheckOutputJob(job, &result))
        return result;
    if (job.accuracy == 1)
        result.warning = QStringLiteral("Frame-accurate saving is not available; cuts are made on key frames");
    // All intervals are checked before a source is opened or the output created, so a bad last
    // clip fails the job before any work is done.
    for (const ClipJob& clip : job.clips)
        if (clip.stop <= clip.start || clip.start < 0)
            return WriteResult {E_INVALIDARG, QStringLiteral("Invalid interval %1..%2 s").arg(clip.start / 1e7).arg(clip.stop / 1e7), QString()};

    Source src;
    src.rehearsal = rehearsal;
    if (!OpenSource(src, job.clips.front().source, m_cancel, &result))
        return result;
    src.selected = SelectStreams(src.ic.get(), job.streams);
    Output out(job.path, m_cancel);  // removes the partial file on every early return
    out.rehearsal = rehearsal;
    if (!CreateOutput(src, out, job, &result))
        return result;

    // Shares of the output per clip, for progress.
    std::vector<double> lengths;
    double total = 0;
    for (const ClipJob& clip : job.clips) {
        // Later sources are not open yet, so the first one's duration serves for every open-ended
        // clip. With 100 s known, a clip from 40 s counts as 60 s; with no duration it counts as
        // one unit, never zero or less.
        const int64_t known = src.duration > 0 ? src.duration : 0;
        const int64_t stop = clip.stop == kEndOfSource ? std::max<int64_t>(known, clip.start + 1) : clip.stop;
        lengths.push_back(double(stop - clip.start));
        total += lengths.back();
    }

    int64_t outBase = 0;
    double done = 0;
    bool wroteClip = false;
    for (size_t c = 0; c < job.clips.size(); ++c) {
        const ClipJob& clip = job.clips[c];
        // Consecutive clips from one file share the open source; the order A, B, A opens A twice.
        if (src.path != clip.source && !SwitchSource(src, clip.source, out, job, m_cancel, &result))
            return result;
        const double share = total > 0 ? lengths[c] / total : 0;
        if (!CutClip(src, out, clip, m_cancel, progress, done, share, int(c), &outBase, &wroteClip, &result))
            return result;
        done += share;
    }
    if (!wroteClip)
        return WriteResult {E_INVALIDARG, QStringLiteral("The kept intervals lie outside %1").arg(src.path), result.warning};
    if (rehearsal && !rehearsal->DataEnds(out.file.get(), &result.message))
        return WriteResult {E_FAIL, result.message, QString()};
    ff::Error err;
    // Chapters can be written only now, when every clip has added its own, and must precede
    // Finish.
    if (!out.extras.WriteChapters(out.file, &err) || !out.file.Finish(&err))
        return FailedWith(err);
    result.warning = JoinWarnings(result.warning, out.extras.Warning(job.path));
    // The summed shares may not reach exactly 1, so completion is reported explicitly.
    if (progress)
        progress(1.0, 1.0, src.path, int(job.clips.size()) - 1);
    return result;
}

} // namespace editengine
