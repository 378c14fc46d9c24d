#include "TsAccurateCutter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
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

// What was read around a time: the key pictures, and after the last of them the next key
// picture's time where one was met, else the latest display time read (INT64_MAX at the
// file's end).
struct KeysRead {
    std::vector<KeyPicture> keys;
    int64_t nextKey = AV_NOPTS_VALUE;
    int64_t readTo = AV_NOPTS_VALUE;
};

// The key pictures of stream v from the one at or before time up to the first at or after it.
// Those before time are read to the next key picture, the last for kLookAfterKey pictures.
bool KeysAround(ff::Source& src, int v, int64_t time, const std::atomic<bool>& cancel, KeysRead* read, WriteResult* fail)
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
    std::vector<KeyPicture>* keys = &read->keys;
    int after = 0, bad = 0;
    bool reached = false;  // by a picture since the last key picture
    for (;;) {
        av_packet_unref(pkt.get());
        QString why;
        const HRESULT got = ReadPacket(src.ic.get(), pkt.get(), cancel, src.path, &bad, &why);
        if (got == S_FALSE) {
            read->readTo = INT64_MAX;
            return true;
        }
        if (FAILED(got)) {
            fail->hr = got;
            fail->message = why;
            return false;
        }
        if (pkt->stream_index != v)
            continue;
        const int64_t t = src.TimeOf(pkt.get());
        const bool found = !keys->empty() && keys->back().time != AV_NOPTS_VALUE && keys->back().time >= time - kTolerance;
        if ((pkt->flags & AV_PKT_FLAG_KEY) && IsKeyPicture(codec, pkt->data, size_t(pkt->size))) {
            if (found) {
                read->nextKey = t;
                return true;
            }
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
        if (found && t != AV_NOPTS_VALUE)
            read->readTo = std::max(read->readTo, t);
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

// The key pictures around a clip's stop; read is false where they could not be, fail says why.
struct StopKeys {
    KeysRead around;
    bool read = false;
    WriteResult fail;
};

// The plan from the key pictures around the clip's start and around its stop (none where it
// runs to the end).
bool PlanClip(const std::vector<KeyPicture>& startKeys, const StopKeys& stopKeys, const ClipJob& clip, ClipPlan* plan, WriteResult* fail)
{
    plan->copyFrom = plan->copyTo = clip.start;
    const KeyPicture* from = nullptr;
    for (const KeyPicture& k : startKeys)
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
    if (!stopKeys.read) {
        *fail = stopKeys.fail;
        return false;
    }
    const KeyPicture* to = nullptr;
    for (const KeyPicture& k : stopKeys.around.keys)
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

// The head of a clip as its plan will have it, known from its start alone: pictures before
// copyFrom are coded and a group is copied after them. Not where the group after copyFrom
// reaches past the stop, nor where what was read cannot tell.
bool PlanHead(const KeysRead& start, const ClipJob& clip, ClipPlan* plan)
{
    StopKeys assumed;  // a key picture at the stop: a group is copied whenever copyFrom is before it
    assumed.read = true;
    assumed.around.keys.push_back({clip.stop, false, false, true});
    WriteResult fail;
    if (!PlanClip(start.keys, assumed, clip, plan, &fail) || plan->copyTo <= plan->copyFrom || !plan->head
        || plan->copyFrom <= clip.start + kTolerance)
        return false;
    return start.nextKey != AV_NOPTS_VALUE ? start.nextKey <= clip.stop + kTolerance : clip.stop > start.readTo;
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
// carry only the chosen streams, which the packet copy then takes for the source's own. A
// choice that names each stream, as a save with the stream window untouched does, is no choice.
bool KeepsEveryStream(const AVFormatContext* ic, const StreamChoice& choice)
{
    return SelectStreams(ic, choice) == SelectStreams(ic, StreamChoice {});
}

// A clip's end, encoded again into a small transport stream of its own.
struct Piece {
    ff::Source* source = nullptr;  // the clip's reader for this end, read by the coding alone
    OutputJob job;
    AccurateStats stats;
    WriteResult result;
};

// The piece of clip c of job from from to to, in path, read through source.
Piece MakePiece(const OutputJob& job, size_t c, int64_t from, int64_t to, bool soundToMiddle, ff::Source& source, const QString& path)
{
    Piece piece;
    piece.source = &source;
    piece.job = job;
    piece.job.path = path;
    piece.job.engineFlags = (piece.job.engineFlags | EEF_KeepMpegTSInfo) & ~uint32_t(EEF_PaddingOnMpegTS);
    piece.job.trackFlags &= ~uint32_t(EEF_PaddingOnMpegTS);
    ClipJob clip = job.clips[c];
    clip.start = from;
    clip.stop = to;
    clip.soundToMiddle = soundToMiddle;
    piece.job.clips = {clip};
    return piece;
}

// Codes the pieces one after the other, in the order they are added, on a thread of its own:
// the first as soon as it is planned, the others while the packet copy runs, which waits for
// each piece when it comes to it. One at a time: two at once hold half as many pictures again
// in memory (180 MB against 110 MB on a 1080p cut).
class CPieceCoder {
public:
    explicit CPieceCoder(const std::atomic<bool>& cancel) : m_cancel(cancel), m_thread([this] { Run(); }) {}
    ~CPieceCoder()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;  // the piece being coded is finished, no other begun
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // The piece's number.
    size_t Add(Piece piece)
    {
        std::lock_guard lock(m_mutex);
        m_pieces.push_back(std::move(piece));
        m_changed.notify_all();
        return m_pieces.size() - 1;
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
    // Piece i, once Wait(i) returned it written.
    const Piece& At(size_t i)
    {
        std::lock_guard lock(m_mutex);
        return m_pieces[i];
    }
    // A piece added already that codes the same as like, wherever it writes; SIZE_MAX where none
    // does. Its path then: the thread does not change a piece's job.
    size_t Find(const Piece& like, QString* path)
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            const ClipJob& a = m_pieces[i].job.clips.front();
            const ClipJob& b = like.job.clips.front();
            if (m_pieces[i].source == like.source && a.source == b.source && a.start == b.start && a.stop == b.stop
                && a.soundToMiddle == b.soundToMiddle) {
                *path = m_pieces[i].job.path;
                return i;
            }
        }
        return SIZE_MAX;
    }

private:
    void Run()
    {
        for (size_t i = 0;; ++i) {
            Piece* piece = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || i < m_pieces.size(); });
                if (m_stop)
                    break;
                piece = &m_pieces[i];  // stays where it is as pieces are added
            }
            piece->result = CFrameAccurateWriter(m_cancel).WriteSeams(*piece->source, piece->job, ProgressFn(), &piece->stats);
            const bool failed = FAILED(piece->result.hr) || piece->result.hr == E_NOTIMPL;
            std::lock_guard lock(m_mutex);
            if (failed) {
                m_failure = piece->result;
                break;
            }
            m_done = i + 1;
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    const std::atomic<bool>& m_cancel;
    std::mutex m_mutex;  // guards the members below; piece i is written by the thread alone until m_done passes it
    std::condition_variable m_changed;
    std::deque<Piece> m_pieces;
    bool m_stop = false;
    size_t m_done = 0;
    bool m_ended = false;
    WriteResult m_failure;  // hr S_OK until a piece fails
    std::thread m_thread;   // last: starts once the rest is set up
};

// Whether the job is one this cutter takes at all: a frame-accurate cut of whole files, no
// silenced sound; else why not in declined. Whether it keeps every stream is told once a
// source is open.
bool Takes(const OutputJob& job, WriteResult* declined)
{
    if (job.accuracy != 1 || job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty())
        return *declined = Declined(QString()), false;
    if (job.OutputFlags() & EEF_KeepMpegTSInfo)
        return *declined = Declined(QStringLiteral("the transport stream information is to be kept")), false;
    for (const ClipJob& clip : job.clips)
        if ((clip.flags & kClipFlagAudioSilence) || clip.stop <= clip.start || clip.start < 0 || !QFileInfo(clip.source).isFile()
            || IsSameFile(clip.source, job.path))
            return *declined = Declined(QString()), false;
    return true;
}

// A clip's readers: the one that plans its start codes its head; the one that plans its stop
// beside it codes its tail (none where that reader could not be had: the first does both).
struct ClipSources {
    ff::Source head, tail;
    ff::Source& ForTail() { return tail.ic ? tail : head; }
};

// On a thread of its own, beside the reading of the clip's start: the stop's key pictures, read
// on a reader that then stays for the tail's coding. Left without one where it would not
// read the streams as the first reader does (streams of them, the video v of codec).
void ReadStopKeys(ff::Source& tail, unsigned streams, int v, AVCodecID codec, const ClipJob& clip, const std::atomic<bool>& cancel,
                  StopKeys* stop)
{
    ff::Error err;
    if (!tail.Open(clip.source, &cancel, &err) || tail.ic->nb_streams != streams || tail.Stream(v)->codecpar->codec_id != codec) {
        tail.ic.reset();
        return;
    }
    stop->read = KeysAround(tail, v, clip.stop, cancel, &stop->around, &stop->fail);
    if (!stop->read)
        tail.ic.reset();
}

// The job's readers, plans and pieces, from the planning on; the coder reads the readers, so
// it is declared after them and ends first.
struct AccurateCut {
    std::vector<ClipSources> sources;
    std::vector<ClipPlan> plans;
    QTemporaryDir dir;
    std::optional<CPieceCoder> coder;
};

// Where each clip is cut: only transport streams into transport streams, on a video the
// engine encodes again. The first clip's head goes to the coder as soon as its start is read,
// where that tells it, while its stop is still being read.
bool PlanClips(const OutputJob& job, const std::atomic<bool>& cancel, AccurateCut& run, WriteResult* declined)
{
    run.sources = std::vector<ClipSources>(job.clips.size());
    for (size_t c = 0; c < job.clips.size(); ++c) {
        const ClipJob& clip = job.clips[c];
        ClipSources& own = run.sources[c];
        ff::Source& src = own.head;
        if (PlainlyOtherContainer(clip.source, "mpegts"))
            return *declined = Declined(QString()), false;
        ff::Error err;
        if (!src.Open(clip.source, &cancel, &err))
            return *declined = Declined(err.ToString()), false;
        if (std::strcmp(src.ic->iformat->name, "mpegts") != 0)
            return *declined = Declined(QString()), false;
        if (!KeepsEveryStream(src.ic.get(), job.streams))
            return *declined = Declined(QStringLiteral("a choice of streams")), false;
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
        // The stop is read beside the start and the head's coding: each waits on its own reader.
        StopKeys stop;
        KeysRead start;
        WriteResult fail;
        bool started = false, headGone = false;
        {
            std::thread stopReader;
            if (clip.stop != kEndOfSource)
                stopReader = std::thread([&, streams = src.ic->nb_streams, codec = src.Stream(v)->codecpar->codec_id] {
                    ReadStopKeys(own.tail, streams, v, codec, clip, cancel, &stop);
                });
            started = KeysAround(src, v, clip.start, cancel, &start, &fail);
            if (ClipPlan head; started && c == 0 && PlanHead(start, clip, &head)) {
                if (!run.coder)
                    run.coder.emplace(cancel);
                run.coder->Add(MakePiece(job, c, clip.start, head.copyFrom, true, src, run.dir.filePath(QStringLiteral("head.ts"))));
                headGone = true;
            }
            if (stopReader.joinable())
                stopReader.join();
        }
        if (!started)
            return *declined = Unserved(fail, cancel), false;
        if (clip.stop != kEndOfSource && !stop.read && !cancel.load()) {
            // The head's reader, once the head's coding is done with it.
            if (headGone)
                run.coder->Wait(0);
            stop = StopKeys();
            stop.read = KeysAround(src, v, clip.stop, cancel, &stop.around, &stop.fail);
        }
        ClipPlan plan;
        if (!PlanClip(start.keys, stop, clip, &plan, &fail))
            return *declined = Unserved(fail, cancel), false;
        run.plans.push_back(plan);
    }
    return true;
}

// The job laid out as the packet copy takes it: copied middles from the sources and the ends,
// encoded again into pieces of their own that keep the source's PIDs, each the coder's piece
// pieceOf (the head coded first is taken where it is one of them).
struct Layout {
    OutputJob joined;
    std::vector<int> clipOf;       // the job's clip each joined clip belongs to
    std::vector<bool> copiedClip;  // per joined clip: copied from the source, not a piece
    std::vector<size_t> pieceOf;   // per joined clip that is a piece
};

Layout LayOut(const OutputJob& job, AccurateCut& run, const std::atomic<bool>& cancel)
{
    Layout layout;
    layout.joined = job;
    layout.joined.accuracy = 0;
    layout.joined.clips.clear();
    auto addPiece = [&](size_t c, int64_t from, int64_t to, bool soundToMiddle, ff::Source& source) {
        QString path = run.dir.filePath(QStringLiteral("%1.ts").arg(layout.joined.clips.size()));
        Piece piece = MakePiece(job, c, from, to, soundToMiddle, source, path);
        if (!run.coder)
            run.coder.emplace(cancel);
        size_t number = run.coder->Find(piece, &path);
        if (number == SIZE_MAX)
            number = run.coder->Add(std::move(piece));
        ClipJob whole;
        whole.source = path;
        layout.joined.clips.push_back(whole);
        layout.clipOf.push_back(int(c));
        layout.copiedClip.push_back(false);
        layout.pieceOf.push_back(number);
    };
    for (size_t c = 0; c < job.clips.size(); ++c) {
        const ClipJob& clip = job.clips[c];
        const ClipPlan& plan = run.plans[c];
        const bool copies = plan.copyTo > plan.copyFrom;
        if (!copies || (plan.head && plan.copyFrom > clip.start + kTolerance))
            addPiece(c, clip.start, copies ? plan.copyFrom : clip.stop, copies, run.sources[c].head);
        if (!copies)
            continue;
        ClipJob middle = clip;
        middle.start = plan.copyFrom;
        middle.stop = plan.copyTo;
        layout.joined.clips.push_back(middle);
        layout.clipOf.push_back(int(c));
        layout.copiedClip.push_back(true);
        layout.pieceOf.push_back(SIZE_MAX);
        if (plan.copyTo != kEndOfSource && plan.copyTo < clip.stop - kTolerance)
            addPiece(c, plan.copyTo, clip.stop, false, run.sources[c].ForTail());
    }
    return layout;
}

// The pieces' and the copy's figures summed into sum, their warnings joined into the copy's.
void AddUp(const Layout& layout, CPieceCoder* coder, const std::vector<TsLeadCopied>& copied, AccurateStats& sum, WriteResult* r)
{
    QString warning;
    for (size_t k = 0; k < layout.copiedClip.size(); ++k) {
        if (layout.copiedClip[k] || !coder)
            continue;
        const Piece& piece = coder->At(layout.pieceOf[k]);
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
    if (WriteResult declined; !Takes(job, &declined))
        return declined;
    AccurateCut run;
    if (!run.dir.isValid())
        return Declined(QStringLiteral("no temporary folder"));
    if (WriteResult declined; !PlanClips(job, cancel, run, &declined))
        return declined;
    const Layout layout = LayOut(job, run, cancel);
    const std::vector<bool>& copiedClip = layout.copiedClip;
    // The pieces are coded while the copied groups are: the copy waits for each piece when it
    // comes to it. With nothing to copy, the pieces are all there is.
    TsLateSources late;
    late.late = std::vector<bool>(copiedClip.size(), false);
    if (std::find(copiedClip.begin(), copiedClip.end(), true) == copiedClip.end()) {
        for (size_t k = 0; k < copiedClip.size(); ++k)
            if (const WriteResult r = run.coder->Wait(layout.pieceOf[k]); FAILED(r.hr) || r.hr == E_NOTIMPL)
                return Unserved(r, cancel);
    } else {
        for (size_t k = 0; k < copiedClip.size(); ++k)
            late.late[k] = !copiedClip[k];
        late.wait = [&](size_t k) {
            const WriteResult r = run.coder->Wait(layout.pieceOf[k]);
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
    if (r.hr == E_NOTIMPL || FAILED(r.hr)) {
        run.coder.reset();  // the pieces' reading ends before the readers do
        return r.hr == E_NOTIMPL ? Declined(r.message) : r;
    }
    AccurateStats local;
    AddUp(layout, run.coder ? &*run.coder : nullptr, copied, stats ? *stats : local, &r);
    return r;
}

} // namespace editengine
