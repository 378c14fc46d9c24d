#include "TsAccurateCutter.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ContainerTable.h"
#include "EditEngineIds.h"
#include "HevcSplice.h"
#include "KeptExtras.h"
#include "PictureType.h"
#include "TsPacketCutter.h"
#include "platform/ffmpeg/MediaIO.h"

namespace editengine {

namespace {

constexpr int64_t kTolerance = 10000;  // 1 ms
constexpr int kLookAfterKey = 32;       // pictures read after a key picture for any shown before it

struct KeyPicture {
    int64_t time = AV_NOPTS_VALUE;  // media time
    bool leading = false;           // a picture decoded after it shows before it (or has no time)
    bool reachedBefore = false;     // a picture of the group before it shows at or after the time asked for
    bool ownSetup = true;           // HEVC: it carries the parameter sets it is decoded with
};

// The key pictures of stream v from the one at or before time up to the first at or after it.
// Those before time are read to the next key picture, the last for kLookAfterKey pictures.
bool KeysAround(ff::Source& src, int v, int64_t time, const std::atomic<bool>& cancel, std::vector<KeyPicture>* keys,
                WriteResult* fail)
{
    ff::Error err;
    int64_t first = AV_NOPTS_VALUE;
    if (!ff::SeekToKeyAtOrBefore(src, v, time, &first, &err)) {
        *fail = FailedWith(err);
        return false;
    }
    const AVCodecID codec = src.Stream(v)->codecpar->codec_id;
    ff::PacketPtr pkt = ff::MakePacket();
    if (!pkt) {
        fail->hr = E_OUTOFMEMORY;
        fail->message = QStringLiteral("Out of memory reading %1").arg(src.path);
        return false;
    }
    int after = 0, bad = 0;
    bool reached = false;  // by a picture since the last key picture
    for (;;) {
        av_packet_unref(pkt.get());
        QString why;
        const HRESULT read = ReadPacket(src.ic.get(), pkt.get(), cancel, src.path, &bad, &why);
        if (read == S_FALSE)
            return true;
        if (FAILED(read)) {
            fail->hr = read;
            fail->message = why;
            return false;
        }
        if (pkt->stream_index != v)
            continue;
        const int64_t t = src.TimeOf(pkt.get());
        const bool found = !keys->empty() && keys->back().time != AV_NOPTS_VALUE && keys->back().time >= time - kTolerance;
        if ((pkt->flags & AV_PKT_FLAG_KEY) && IsKeyPicture(codec, pkt->data, size_t(pkt->size))) {
            if (found)
                return true;
            const bool ownSetup = codec != AV_CODEC_ID_HEVC || HevcCarriesParameterSets(pkt->data, size_t(pkt->size), 0);
            keys->push_back({t, t == AV_NOPTS_VALUE, reached, ownSetup});
            reached = t != AV_NOPTS_VALUE && t >= time - kTolerance;
            after = 0;
            continue;
        }
        if (keys->empty())
            continue;
        if (t == AV_NOPTS_VALUE || t < keys->back().time - kTolerance)
            keys->back().leading = true;
        reached = reached || (t != AV_NOPTS_VALUE && t >= time - kTolerance);
        if (found && ++after >= kLookAfterKey)
            return true;
    }
}

// Where a clip is cut in three: re-encoded [start, copyFrom), copied [copyFrom, copyTo),
// re-encoded [copyTo, stop). copyFrom == copyTo when nothing is copied.
struct ClipPlan {
    int64_t copyFrom = 0, copyTo = 0;
    bool head = true;  // false where no picture before copyFrom is shown or can be decoded
};

bool PlanClip(ff::Source& src, int v, const ClipJob& clip, const std::atomic<bool>& cancel, ClipPlan* plan, WriteResult* fail)
{
    plan->copyFrom = plan->copyTo = clip.start;
    std::vector<KeyPicture> keys;
    if (!KeysAround(src, v, clip.start, cancel, &keys, fail))
        return false;
    const KeyPicture* from = nullptr;
    for (const KeyPicture& k : keys)
        if (!from && k.time != AV_NOPTS_VALUE && k.time >= clip.start - kTolerance)
            from = &k;
    if (!from || (clip.stop != kEndOfSource && from->time >= clip.stop - kTolerance))
        return true;  // no whole group: all of it is encoded again
    if (from->leading) {
        *fail = Declined(QStringLiteral("the group of pictures after the start of a clip leans on the one before"));
        return false;
    }
    // The re-encoded pictures before it bring parameter sets under the same numbers as the
    // source's: copied as it is, it would be decoded with those.
    if (!from->ownSetup) {
        *fail = Declined(QStringLiteral("the key picture after the start of a clip does not carry its parameter sets"));
        return false;
    }
    plan->copyFrom = plan->copyTo = from->time;
    plan->head = from->reachedBefore;
    if (clip.stop == kEndOfSource) {
        plan->copyTo = kEndOfSource;
        return true;
    }
    keys.clear();
    if (!KeysAround(src, v, clip.stop, cancel, &keys, fail))
        return false;
    const KeyPicture* to = nullptr;
    for (const KeyPicture& k : keys)
        if (k.time != AV_NOPTS_VALUE && k.time <= clip.stop + kTolerance)
            to = &k;
    if (!to || to->time <= plan->copyFrom + kTolerance)
        return true;
    // Pictures shown before it would be missed: the copy ends where it begins.
    if (to->leading) {
        *fail = Declined(QStringLiteral("the group of pictures before the stop of a clip shows pictures before its key picture"));
        return false;
    }
    plan->copyTo = to->time;
    return true;
}

// A failure before the output is begun: the demultiplexer's path tries again and names the
// fault in the user's own files (a piece's is in a temporary folder); a stop is a stop.
WriteResult Unserved(const WriteResult& failure, const std::atomic<bool>& cancel)
{
    if (cancel.load() || failure.hr == E_ABORT) {
        WriteResult r;
        r.hr = CopyStopped(&r.message);
        return r;
    }
    return Declined(failure.message);
}

// Whether every stream of the source travels: the pieces written through the demultiplexer
// carry only the chosen streams, which the packet copy then takes for the source's own.
bool KeepsEveryStream(const StreamChoice& choice)
{
    for (int32_t first : choice.first)
        if (first >= 0)
            return false;
    return true;
}

// A clip's end, encoded again into a small transport stream of its own.
struct Piece {
    OutputJob job;
    AccurateStats stats;
    WriteResult result;
};

// Codes the pieces one after the other on a thread of its own while the packet copy runs,
// which waits for each piece when it comes to it. One at a time: two at once hold half as many
// pictures again in memory (180 MB against 110 MB on a 1080p cut).
class CPieceCoder {
public:
    CPieceCoder(std::vector<Piece>& pieces, const std::atomic<bool>& cancel)
        : m_pieces(pieces), m_cancel(cancel), m_thread([this] { Run(); })
    {
    }
    ~CPieceCoder()
    {
        m_stop = true;  // the piece being coded is finished, no other begun
        m_thread.join();
    }
    // Once piece i is written: its result.
    WriteResult Wait(size_t i)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done > i || m_ended; });
        if (m_done > i)
            return m_pieces[i].result;
        WriteResult stopped;
        stopped.hr = CopyStopped(&stopped.message);
        return m_failure.hr != S_OK ? m_failure : stopped;
    }

private:
    void Run()
    {
        for (size_t i = 0; i < m_pieces.size() && !m_stop.load(); ++i) {
            Piece& piece = m_pieces[i];
            piece.result = CFrameAccurateWriter(m_cancel).Write(piece.job, ProgressFn(), &piece.stats);
            const bool failed = FAILED(piece.result.hr) || piece.result.hr == E_NOTIMPL;
            std::lock_guard lock(m_mutex);
            if (failed) {
                m_failure = piece.result;
                break;
            }
            m_done = i + 1;
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    std::vector<Piece>& m_pieces;  // piece i written by the thread alone until m_done passes it
    const std::atomic<bool>& m_cancel;
    std::atomic<bool> m_stop {false};
    std::mutex m_mutex;  // guards the three below
    std::condition_variable m_changed;
    size_t m_done = 0;
    bool m_ended = false;
    WriteResult m_failure;  // hr S_OK until a piece fails
    std::thread m_thread;   // last: starts once the rest is set up
};

// Whether the job is one this cutter takes at all: a frame-accurate cut of whole files, every
// stream kept, no silenced sound; else why not in declined.
bool Takes(const OutputJob& job, WriteResult* declined)
{
    if (job.accuracy != 1 || job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty())
        return *declined = Declined(QString()), false;
    if (!KeepsEveryStream(job.streams))
        return *declined = Declined(QStringLiteral("a choice of streams")), false;
    if (job.OutputFlags() & EEF_KeepMpegTSInfo)
        return *declined = Declined(QStringLiteral("the transport stream information is to be kept")), false;
    for (const ClipJob& clip : job.clips)
        if ((clip.flags & kClipFlagAudioSilence) || clip.stop <= clip.start || clip.start < 0 || !QFileInfo(clip.source).isFile()
            || IsSameFile(clip.source, job.path))
            return *declined = Declined(QString()), false;
    return true;
}

// Where each clip is cut: only transport streams into transport streams, on a video the
// engine encodes again.
bool PlanClips(const OutputJob& job, const std::atomic<bool>& cancel, std::vector<ClipPlan>* plans, WriteResult* declined)
{
    for (const ClipJob& clip : job.clips) {
        ff::Source src;
        ff::Error err;
        if (!src.Open(clip.source, &cancel, &err))
            return *declined = Declined(err.ToString()), false;
        if (std::strcmp(src.ic->iformat->name, "mpegts") != 0)
            return *declined = Declined(QString()), false;
        int v = -1;
        std::vector<AVCodecID> codecs;
        for (int i : SelectStreams(src.ic.get(), job.streams)) {
            codecs.push_back(src.Stream(i)->codecpar->codec_id);
            if (v < 0 && KindOf(src.Stream(i)) == KindVideo)
                v = i;
        }
        if (v < 0 || ReencoderFor(src.Stream(v)->codecpar->codec_id).isEmpty())
            return *declined = Declined(QString()), false;
        const AVOutputFormat* muxer = ChooseMuxer(job.outType, src.ic->iformat, codecs, job.path, nullptr);
        if (!muxer || std::strcmp(muxer->name, "mpegts") != 0)
            return *declined = Declined(QString()), false;
        ClipPlan plan;
        WriteResult fail;
        if (!PlanClip(src, v, clip, cancel, &plan, &fail))
            return *declined = Unserved(fail, cancel), false;
        plans->push_back(plan);
    }
    return true;
}

// The job laid out as the packet copy takes it: copied middles from the sources and the ends,
// encoded again into pieces of their own in dir that keep the source's PIDs.
struct Layout {
    OutputJob joined;
    std::vector<Piece> pieces;
    std::vector<int> clipOf;       // the job's clip each joined clip belongs to
    std::vector<bool> copiedClip;  // per joined clip: copied from the source, not a piece
};

Layout LayOut(const OutputJob& job, const std::vector<ClipPlan>& plans, const QTemporaryDir& dir)
{
    Layout layout;
    layout.joined = job;
    layout.joined.accuracy = 0;
    layout.joined.clips.clear();
    auto addPiece = [&](size_t c, int64_t from, int64_t to, bool soundToMiddle) {
        Piece piece;
        piece.job = job;
        piece.job.path = dir.filePath(QStringLiteral("%1.ts").arg(layout.joined.clips.size()));
        piece.job.engineFlags = (piece.job.engineFlags | EEF_KeepMpegTSInfo) & ~uint32_t(EEF_PaddingOnMpegTS);
        piece.job.trackFlags &= ~uint32_t(EEF_PaddingOnMpegTS);
        ClipJob clip = job.clips[c];
        clip.start = from;
        clip.stop = to;
        clip.soundToMiddle = soundToMiddle;
        piece.job.clips = {clip};
        ClipJob whole;
        whole.source = piece.job.path;
        layout.joined.clips.push_back(whole);
        layout.clipOf.push_back(int(c));
        layout.copiedClip.push_back(false);
        layout.pieces.push_back(std::move(piece));
    };
    for (size_t c = 0; c < job.clips.size(); ++c) {
        const ClipJob& clip = job.clips[c];
        const ClipPlan& plan = plans[c];
        const bool copies = plan.copyTo > plan.copyFrom;
        if (!copies || (plan.head && plan.copyFrom > clip.start + kTolerance))
            addPiece(c, clip.start, copies ? plan.copyFrom : clip.stop, copies);
        if (!copies)
            continue;
        ClipJob middle = clip;
        middle.start = plan.copyFrom;
        middle.stop = plan.copyTo;
        layout.joined.clips.push_back(middle);
        layout.clipOf.push_back(int(c));
        layout.copiedClip.push_back(true);
        if (plan.copyTo != kEndOfSource && plan.copyTo < clip.stop - kTolerance)
            addPiece(c, plan.copyTo, clip.stop, false);
    }
    return layout;
}

// The pieces' and the copy's figures summed into sum, their warnings joined into the copy's.
void AddUp(const Layout& layout, const std::vector<TsLeadCopied>& copied, AccurateStats& sum, WriteResult* r)
{
    QString warning;
    for (const Piece& piece : layout.pieces) {
        warning = JoinWarnings(warning, piece.result.warning);
        sum.encodedPictures += piece.stats.encodedPictures;
        sum.encodedBytes += piece.stats.encodedBytes;
        sum.copiedPictures += piece.stats.copiedPictures;
        sum.copiedBytes += piece.stats.copiedBytes;
        sum.encoderThreads = std::max(sum.encoderThreads, piece.stats.encoderThreads);
    }
    for (size_t k = 0; k < copied.size() && k < layout.copiedClip.size(); ++k)
        if (layout.copiedClip[k]) {
            sum.copiedPictures += copied[k].units;
            sum.copiedBytes += copied[k].bytes;
        }
    r->warning = JoinWarnings(warning, r->warning);
}

} // namespace

WriteResult CutTsAccurate(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress, AccurateStats* stats)
{
    std::vector<ClipPlan> plans;
    if (WriteResult declined; !Takes(job, &declined) || !PlanClips(job, cancel, &plans, &declined))
        return declined;
    QTemporaryDir dir;
    if (!dir.isValid())
        return Declined(QStringLiteral("no temporary folder"));
    Layout layout = LayOut(job, plans, dir);
    const std::vector<bool>& copiedClip = layout.copiedClip;
    // The pieces are coded while the copied groups are: the copy waits for each piece when it
    // comes to it. With nothing to copy, the pieces are all there is.
    std::optional<CPieceCoder> coder;
    TsLateSources late;
    late.late = std::vector<bool>(copiedClip.size(), false);
    std::vector<size_t> pieceOf(copiedClip.size(), 0);  // per joined clip that is a piece
    for (size_t k = 0, p = 0; k < copiedClip.size(); ++k)
        if (!copiedClip[k]) {
            late.late[k] = true;
            pieceOf[k] = p++;
        }
    if (std::find(copiedClip.begin(), copiedClip.end(), true) == copiedClip.end()) {
        for (Piece& piece : layout.pieces) {
            piece.result = CFrameAccurateWriter(cancel).Write(piece.job, ProgressFn(), &piece.stats);
            if (FAILED(piece.result.hr) || piece.result.hr == E_NOTIMPL)
                return Unserved(piece.result, cancel);
        }
        late.late.assign(copiedClip.size(), false);
    } else {
        coder.emplace(layout.pieces, cancel);
        late.wait = [&](size_t k) {
            const WriteResult r = coder->Wait(pieceOf[k]);
            return FAILED(r.hr) || r.hr == E_NOTIMPL ? Unserved(r, cancel) : WriteResult();
        };
    }
    // The pieces and the copied groups joined by packet copy.
    ProgressFn told;
    if (progress)
        told = [&](double output, double input, const QString& source, int clip) {
            progress(output, input, source, layout.clipOf[size_t(std::clamp(clip, 0, int(layout.clipOf.size()) - 1))]);
        };
    std::vector<TsLeadCopied> copied;
    WriteResult r = CutTsPackets(layout.joined, cancel, told, &copied, &late);
    coder.reset();  // every piece was waited for, or the copy failed
    if (r.hr == E_NOTIMPL)
        return Declined(r.message);
    if (FAILED(r.hr))
        return r;
    AccurateStats local;
    AddUp(layout, copied, stats ? *stats : local, &r);
    return r;
}

} // namespace editengine
