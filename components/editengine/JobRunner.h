#pragma once
// Runs one output job of any kind: cuts and joins through the stream-copy writer (transport
// streams by packet copy, MP4/MOV by copying their media data, where it serves), splits into
// parts cut on key frames, index files.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

#include "EditJob.h"
#include "FrameAccurateWriter.h"
#include "GifWriter.h"
#include "StreamCopyWriter.h"

namespace editengine {

// Refuses clips from several sources whose chosen streams differ in codec, picture size,
// sample rate, channel layout or codec setup: concatenated they would not play.
HRESULT CheckJoinable(const OutputJob& job, const std::atomic<bool>& cancel, QString* why);

// Where a split places its cuts.
struct SplitPlan {
    std::vector<int64_t> cuts;  // media times of the parts' first key frames, the first is 0
};
struct KeyFrameMap {
    std::vector<int64_t> times;  // media time of each key frame of the leading stream
    std::vector<int64_t> bytes;  // payload bytes of the file before each of them
    int64_t totalBytes = 0;
    int64_t duration = 0;
};
// The cuts for a split rule (format 0 duration, 3 bytes, 4 parts) over the key frames.
// bytesScale turns payload bytes into file bytes (container overhead).
SplitPlan PlanSplit(const KeyFrameMap& keys, int32_t format, int64_t value, double bytesScale);

class CJobRunner {
public:
    explicit CJobRunner(const std::atomic<bool>& cancel) : m_cancel(cancel), m_writer(cancel) {}
    // written receives the files written, also for a job that failed after some parts.
    WriteResult Run(const OutputJob& job, const ProgressFn& progress, QStringList* written);
    // The common settings of animated GIF outputs.
    void SetGifSettings(const GifSettings& settings) { m_gif = settings; }
    // The engine's flag word (EEF_ values) every output of this runner is written under.
    void SetEngineFlags(uint32_t flags) { m_engineFlags = flags; }
    // Told before each part of a split is written: its number from 0, the number of parts
    // planned at that moment (a part rewritten shorter can add one) and its path.
    using PartFn = std::function<void(int32_t part, int32_t parts, const QString& path)>;
    void SetPartObserver(PartFn observer) { m_partObserver = std::move(observer); }
    // What frame-accurate outputs of this runner copied and encoded, summed.
    const AccurateStats& Accurate() const { return m_accurate; }

private:
    WriteResult Split(const OutputJob& job, const ProgressFn& progress, QStringList* written);
    // A cut on key frames by the stream-copy writer, or by copying an MP4 file's media data.
    WriteResult CutOnKeyFrames(const OutputJob& job, const ProgressFn& progress);
    // A cut on frames, with several video streams cut one at a time and put together; on key
    // frames, with a warning that says why, where the video cannot be cut on its frames.
    WriteResult CutOnFrames(const OutputJob& job, const ProgressFn& progress);
    // The packet copy of a transport stream; E_NOTIMPL where it cannot serve, with the warning
    // the output then carries in rebuilt.
    WriteResult CutTsPackets(const OutputJob& job, const ProgressFn& progress, QString* rebuilt);
    WriteResult Index(const OutputJob& job, const ProgressFn& progress, QStringList* written);
    QString PartPath(const OutputJob& job, const QString& source, int32_t counter) const;

    const std::atomic<bool>& m_cancel;
    CStreamCopyWriter m_writer;
    int32_t m_nextCounter = 1;  // carried from one split to the next ("prev_increment")
    AccurateStats m_accurate;
    GifSettings m_gif;
    uint32_t m_engineFlags = 0;
    PartFn m_partObserver;
};

} // namespace editengine
