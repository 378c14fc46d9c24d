#pragma once
// The frame-accurate writer's job, shared by the files it is split into: the clip loop, the
// seams' decoding and encoding, the tail coded ahead and the writing of the output.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "AudioSilence.h"
#include "FrameAccurateWriter.h"
#include "H264RefMarking.h"
#include "KeptExtras.h"
#include "WriterSupport.h"
#include "platform/ffmpeg/MediaIO.h"

namespace editengine::accurate {

constexpr int64_t kTolerance = 10000;            // 1 ms
constexpr size_t kMaxGopBytes = 512u << 20;

struct Failure {
    HRESULT hr;
    QString text;
};

// One seam's encoder at a time. A 1080p encoder holds tens of MB of pictures: the tail's beside
// the head's would pass what a cut may hold. The tail's thread still opens and reads its source
// and decodes its first picture beside the head's coding, and is coded as soon as the head's
// encoder is closed. Whoever holds the turn gives it back when its seam ends, stopped or not,
// so a waiter always wakes. The head goes first: the copy waits for it, and for the tail only
// at its end (the tail first made the head wait a tenth of a second in half of the runs of a
// 1080p cut).
class CEncoderTurn {
public:
    // False, without the turn, once the job is cancelled or the seam abandoned. A seam that
    // yields to the head waits until HeadDone.
    bool Take(const std::atomic<bool>& cancel, const std::atomic<bool>* abandon, bool yieldsToHead = false)
    {
        std::unique_lock lock(m_mutex);
        const auto stopped = [&] { return cancel.load() || (abandon && abandon->load()); };
        m_changed.wait(lock, [&] { return (!m_taken && !(yieldsToHead && m_headPending)) || stopped(); });
        if (stopped())
            return false;
        m_taken = true;
        return true;
    }
    void Give()
    {
        {
            std::lock_guard lock(m_mutex);
            m_taken = false;
        }
        m_changed.notify_all();
    }
    void HeadPending()
    {
        std::lock_guard lock(m_mutex);
        m_headPending = true;
    }
    // Also wakes a waiter that was abandoned meanwhile: called before a tail's thread is joined.
    void HeadDone()
    {
        {
            std::lock_guard lock(m_mutex);
            m_headPending = false;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;  // guards m_taken and m_headPending
    std::condition_variable m_changed;
    bool m_taken = false;
    bool m_headPending = false;
};

class CAccurateJob {
public:
    CAccurateJob(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress, AccurateStats& stats,
                 IAccurateRehearsal* rehearsal = nullptr)
        : m_job(job), m_cancel(cancel), m_progress(progress), m_stats(stats), m_rehearsal(rehearsal), m_out(job.path, &cancel)
    {
    }

    // Hands the source back to the caller that lent it.
    ~CAccurateJob()
    {
        m_turn.HeadDone();
        m_tail.reset();
        if (m_lentTaken)
            *m_lent = std::move(m_src);
    }

    WriteResult Run();
    // The first clip is read through src, the caller's, instead of a reader of the job's own;
    // the job copies no group whole, so no tail is coded ahead.
    void Borrow(ff::Source* src) { m_lent = src; }

private:
    // Groups of pictures in decode order. A group is settled once the next one is read, as an
    // open group's first pictures (shown before its key picture) come after that key picture.
    struct Gop {
        std::vector<ff::PacketPtr> packets;
        int64_t key = AV_NOPTS_VALUE;    // media time of the key picture
        int64_t first = AV_NOPTS_VALUE;  // earliest display time of the group
        bool open = false;               // pictures before the key picture lean on the group before
        size_t bytes = 0;
        int64_t settled = AV_NOPTS_VALUE;  // first, where known before the group was read whole
        bool settledBefore = false;        // the group before it was settled on that
    };
    bool Open(const QString& path);
    bool CreateOutput();
    bool Clip(size_t index);
    // What one clip's reading keeps from packet to packet.
    struct ClipRead {
        ClipRead(const ClipJob& c, size_t i) : clip(c), index(i) {}
        const ClipJob& clip;
        size_t index;
        std::vector<int> outOf;  // output stream per input stream, -1 where none
        int64_t soundFrom = 0, soundTo = 0;  // the sound kept, media time
        int64_t drain = 0;                   // how far past the stop to read for late packets
        bool videoDone = false;
        bool pendingWritten = false;  // m_pending is settled already, kept only for the tail
        int64_t lastVideoEnd = AV_NOPTS_VALUE;
        int64_t lastVideoDts = AV_NOPTS_VALUE;
    };
    enum class Step { Next, End, Failed };  // after a packet: read on, stop reading, fail
    bool StartClip(const ClipJob& clip, int64_t* firstKey);
    void SoundSpan(int64_t firstKey, ClipRead& read) const;
    Step TakeOther(ClipRead& read, AVPacket* pkt);
    Step TakeVideo(ClipRead& read, ff::PacketPtr pkt);
    bool Advance(ClipRead& read, int64_t spanEnd);
    bool SettleEarly(ClipRead& read, int64_t nextKey);
    int64_t SettledFirst(const Gop& gop) const;
    bool SettlePending(ClipRead& read);
    bool EndClip(ClipRead& read);
    bool CloseGop(Gop& gop, int64_t nextAnchorDts);
    int64_t FrameTicks(const AVPacket* pkt) const;  // one picture's duration, the stream's time base
    bool FillH264Times(Gop& gop);
    void TimeUntimedKey(AVPacket* pkt, int64_t* lastDts) const;
    // spent: nothing needs the group, nor the one before it, after its seam.
    bool FinishGop(Gop& gop, int64_t spanEnd, const ClipJob& clip, bool* done, bool spent = false);

    // A seam's coding apart from the output, so that the tail can be coded on a thread and a
    // reader of its own while the middle is copied: each thread has its own.
    struct Seam {
        const ff::Source* src = nullptr;             // read only
        const std::atomic<bool>* abandon = nullptr;  // besides the job's cancel
        ff::CodecContextPtr enc;
        int threads = 4;    // the encoder's most
        int lowDelay = -1;  // as m_lowDelay
        bool letGo = false;  // the chain's packets are let go of once decoded: nothing reads them after
        int encoderThreads = 0;
        CEncoderTurn* turn = nullptr;  // the job's, taken as the encoder opens, given back as the seam ends
        bool turnTaken = false;
        bool yieldsToHead = false;  // the tail coded ahead: the head takes the turn first
        std::optional<Failure> failure;
        ff::PacketPtr held;                  // HEVC: the last coded picture, not yet put
        std::function<bool(AVPacket*)> put;  // each coded picture, in the source's time base
        bool Fail(HRESULT hr, const QString& text)
        {
            failure = Failure {hr, text};
            return false;
        }
    };
    bool Reencode(Seam& seam, const std::vector<const Gop*>& chain, int64_t from, int64_t to) const;
    bool OpenDecoder(Seam& seam, ff::CodecContextPtr* dec) const;
    void LearnLowDelay(Seam& seam, const std::vector<const Gop*>& chain) const;
    bool Decode(const Seam& seam, AVCodecContext* dec, AVFrame* frame, const std::vector<const Gop*>& chain, int64_t from, int64_t to,
                const std::function<bool(ff::FramePtr)>& give, std::optional<Failure>* failure) const;
    bool Encode(Seam& seam, AVFrame* frame) const;
    bool Deliver(Seam& seam, AVPacket* pkt) const;
    bool OpenEncoder(Seam& seam, const AVFrame* frame) const;
    bool SeamFailAt(Seam& seam, int rc, const char* operation, bool output = false) const
    {
        return seam.Fail(HResultFromAv(rc), ff::Error::From(rc, QString::fromLatin1(operation), output ? m_job.path : seam.src->path).ToString());
    }
    bool ReencodeHere(const std::vector<const Gop*>& chain, int64_t from, int64_t to, bool letGo = false);

    // The tail of a clip, its group read and its pictures coded on a thread of its own while
    // the groups before it are copied; taken where the clip's own reading comes to the same
    // seam, else the job codes the tail itself.
    struct TailAhead {
        std::thread thread;
        std::atomic<bool> abandon {false};
        // The tail's key picture, once the thread read it: groups before it are no tail's, and
        // the group before them need not be kept for it.
        std::atomic<int64_t> keyFound {AV_NOPTS_VALUE};
        // Written by the thread, read once it is joined.
        bool ready = false;
        int64_t key = AV_NOPTS_VALUE, from = 0, to = 0;
        std::vector<ff::PacketPtr> pictures;
        int encoderThreads = 0;
        ~TailAhead()
        {
            abandon = true;
            if (thread.joinable())
                thread.join();
        }
    };
    void StartTailAhead(const ClipJob& clip);
    void CodeTailAhead(TailAhead& tail, int64_t start, int64_t stop, int lowDelay) const;
    bool TakeTailAhead(const Gop& gop, size_t chainSize, int64_t from, int64_t to, bool* taken);
    bool WriteVideo(AVPacket* pkt, bool encoded);
    bool Put(AVPacket* pkt, int out, bool asInSource);
    bool Silence(AVPacket* pkt, int out);
    bool Fail(HRESULT hr, const QString& text)
    {
        m_fail = Failure {hr, text};
        return false;
    }
    int64_t MediaTime(const AVPacket* pkt, int in) const { return ff::MediaTime(pkt, m_src.Stream(in), m_src.origin); }
    bool FailAv(const ff::Error& error) { return Fail(HResultFromAv(error.code), error.ToString()); }
    // A failed libav call on the source or the output, with FFmpeg's word for it.
    bool FailAt(int rc, const char* operation, bool output = false)
    {
        return FailAv(ff::Error::From(rc, QString::fromLatin1(operation), output ? m_job.path : m_src.path));
    }

    const OutputJob& m_job;
    const std::atomic<bool>& m_cancel;
    const ProgressFn& m_progress;
    AccurateStats& m_stats;
    IAccurateRehearsal* m_rehearsal;  // null: the job writes the output file itself
    Failure m_fail {S_OK, QString()};
    mutable CEncoderTurn m_turn;  // the job's seams' and the tail's thread's (m_tail, declared after it, ends first)

    ff::Source m_src;
    ff::Source* m_lent = nullptr;  // the caller's, taken into m_src by Open and given back at the end
    bool m_lentTaken = false;
    std::vector<int> m_selected;  // input stream per output stream
    int m_vIn = -1, m_vOut = -1;
    AVCodecID m_codec = AV_CODEC_ID_NONE;
    QString m_decoderName, m_encoderName;  // libavcodec's names
    int m_lengthSize = 0;  // 0: Annex B in the container
    int m_lowDelay = -1;   // MPEG-4 Part 2: the source's low-delay flag, once known
    // Raw elementary H.264 carries no times: its pictures are timed by counting, each decoded
    // one picture after the one before and shown in the order of its group's picture order counts.
    bool m_untimed = false;
    int64_t m_untimedCount = 0;  // video packets read since the file's beginning
    void StampUntimed(AVPacket* pkt);
    // Copied H.264 pictures after re-encoded ones, or first in a clip, name no earlier pictures.
    CH264RefMarking m_marking;
    bool m_afterEncoded = true;
    bool m_recoded = false;  // re-encoded pictures are in the output

    ff::OutputFile m_out;  // removes the partial file unless finished
    CKeptExtras m_extras;
    std::vector<int64_t> m_lastDts;  // per output stream, output time base
    int64_t m_outBase = 0;           // output time of the current clip's start, 100-ns
    int64_t m_clipEnd = 0;           // output time where the current clip's pictures end
    int64_t m_clipStart = 0;         // media time of the current clip's start
    int64_t m_reorder = -1;          // the source's display delay in its time base

    // Groups of pictures in decode order.
    Gop m_prev, m_pending, m_gop;
    bool m_prevCopied = false;  // m_prev is in the output as it was: m_pending may lean on it
    std::unique_ptr<TailAhead> m_tail;  // the current clip's, once its copy began
    bool m_tailStarted = false;         // for the current clip
    bool m_middleReached = false;       // a group inside the clip was copied: the next seam coded is its tail

    // Per output stream, made when a clip first asks for silence.
    std::vector<std::unique_ptr<CAudioSilence>> m_silence;
    std::vector<bool> m_silenceFailed;
    QString m_warning;
};

} // namespace editengine::accurate
