#pragma once
// The stream copy's cut of one clip from one source into the output: which packets of each
// stream go out, when the leading stream's first key picture is missed and the cut must begin
// earlier, and where the clip ends. Internal to the engine.
#include <deque>
#include <memory>

#include "AudioSilence.h"
#include "ContainerTable.h"
#include "H264RefMarking.h"
#include "KeptExtras.h"
#include "StreamCopyWriter.h"
#include "platform/ffmpeg/MediaIO.h"

namespace editengine::streamcopy {

using ff::kNoTime;
constexpr int64_t kTolerance = 10000;             // 1 ms: timestamps rounded by their time base
constexpr int64_t kDrainLimit = 5 * 10000000LL;   // stop waiting for late audio this far past the end
constexpr size_t kMaxPrerollBytes = 512u << 20;   // one group of pictures never gets near this
constexpr int kMaxSeekAttempts = 8;
constexpr size_t kMaxTailPackets = 4096;

// A source file opened for cutting.
struct Source : ff::Source {
    SourceQuirks quirks;
    bool untouched = true;     // nothing read since it was opened
    std::vector<int> selected; // input stream per output stream
    int ref = -1;              // output stream that leads the cut
    ICopyRehearsal* rehearsal = nullptr;

    int64_t Length() const { return duration > 0 ? duration : kEndOfSource; }
};

struct OutStream {
    AVStream* st = nullptr;
    StreamKind kind = KindCount;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int64_t lastDts = kNoTime;  // output time base
    int64_t end = kNoTime;      // output time, 100-ns
    std::unique_ptr<CAudioSilence> silence;
    bool silenceFailed = false;
};

struct Output {
    Output(const QString& path, const std::atomic<bool>& cancel) : file(path, &cancel) {}
    ff::OutputFile file;
    std::vector<OutStream> streams;
    CKeptExtras extras;
    bool slotTimed = false;  // the container times streams by chunk count, not by timestamps
    ICopyRehearsal* rehearsal = nullptr;
};

// The cut of one clip from one source.
class CClipCutter {
public:
    CClipCutter(Source& src, Output& out, const ClipJob& clip, const std::atomic<bool>& cancel, int64_t outBase,
                const ProgressFn& progress, double doneBefore, double share, int clipIndex)
        : m_src(src), m_out(out), m_clip(clip), m_cancel(cancel), m_outBase(outBase), m_progress(progress),
          m_doneBefore(doneBefore), m_share(share), m_clipIndex(clipIndex)
    {
    }

    enum class Outcome { Done, Empty, NeedEarlier, Failed };

    // otherKeys: ask for an earlier start while another picture stream's key frame lies before
    // where reading began (else that stream begins with its next key frame).
    Outcome Run(bool atStart, bool otherKeys);
    HRESULT hr = S_OK;
    QString message;
    QString warning;
    int64_t outEnd = kNoTime;  // output time where the next clip begins
    int64_t keptFrom = kNoTime, keptTo = kNoTime;  // media times the clip's output shows

private:
    struct Held {
        ff::PacketPtr pkt;
        int out;
    };

    int64_t TimeOf(const AVPacket* pkt, int in) const { return ff::MediaTime(pkt, m_src.Stream(in), m_src.origin); }
    int64_t DecodeTimeOf(const AVPacket* pkt, int in) const { return ff::DecodeTime(pkt, m_src.Stream(in), m_src.origin); }
    bool Fail(HRESULT code, const QString& text)
    {
        hr = code;
        message = text;
        return false;
    }

    void Hold(ff::PacketPtr pkt, int out);
    void KeepFrom(int64_t t);
    bool IsKeyOf(const AVPacket* pkt, int out) const;
    bool OtherVideoMissesItsKey() const;
    Outcome AtEnd();
    Outcome CommitFailed() const { return m_needEarlier ? Outcome::NeedEarlier : Outcome::Failed; }
    bool Commit();
    bool Emit(ff::PacketPtr pkt, int out);
    bool EmitRef(ff::PacketPtr pkt, int out);
    bool EmitOther(ff::PacketPtr pkt, int out);
    bool Write(AVPacket* pkt, int out);
    bool EndVideo();
    bool SettleAnchorGroup();
    bool HoldInGroup(ff::PacketPtr pkt, int out, int64_t t);
    bool WriteRef(ff::PacketPtr pkt, int out);
    int64_t CoveredEnd() const;
    bool ResolveKeyTime(bool atEnd);
    bool AllOthersDone() const;
    void Report(int64_t t);

    Source& m_src;
    Output& m_out;
    const ClipJob& m_clip;
    const std::atomic<bool>& m_cancel;
    int64_t m_outBase;
    const ProgressFn& m_progress;
    double m_doneBefore, m_share;
    int m_clipIndex;

    bool m_atStart = false;              // reading from the file's beginning
    bool m_otherKeys = true;             // see Run
    bool m_needEarlier = false;          // another picture stream's key frame lies before the seek

    // Before the cut: packets since the latest key frame at or before the start.
    std::deque<Held> m_pre;
    size_t m_preBytes = 0;
    bool m_haveKey = false;
    int64_t m_keyTime = kNoTime;
    bool m_keyTimeKnown = true;
    int64_t m_lastRefTime = kNoTime;
    int64_t m_lastRefDur = 0;

    // After the cut.
    bool m_running = false;
    int64_t m_shift = 0;                 // output time = media time + shift
    std::vector<int64_t> m_offsets;      // the shift per output stream, in its time base
    int64_t m_othersFrom = kNoTime;      // other streams keep packets from this media time
    bool m_leading = true;               // still dropping pictures that precede the key frame
    int64_t m_maxEnd = kNoTime;          // latest display end written on the leading stream
    int64_t m_written = 0;               // pictures written on the leading stream
    CH264RefMarking m_marking;           // of an H.264 leading stream
    bool m_typeMode = false;
    int64_t m_droppedLeading = 0;             // anchors told by picture type, times by counting
    int64_t m_frameDur = 0;
    bool m_refEnded = false;
    int64_t m_end = kNoTime;             // media time where the leading stream ended
    std::vector<bool> m_done;            // per output stream: past the end
    std::vector<bool> m_videoStarted;    // per output stream: another picture stream has begun
    std::vector<bool> m_videoTailed;     // per output stream: its pictures wait in m_tail
    std::deque<Held> m_tail;             // packets at or after stop, until the video's end is known
    std::deque<Held> m_anchorGroup;      // an anchor without a display time and the B-pictures after it
    int64_t m_groupEnd = kNoTime;        // latest display end of the held pictures
    bool m_atEof = false;                // the source has no more packets
    int64_t m_frameCount = 0;            // for sources without timestamps
    int64_t m_lastPacketTime = kNoTime;
    double m_maxFrac = 0;
};

} // namespace editengine::streamcopy
