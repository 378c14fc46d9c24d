#pragma once
// The Matroska cluster cut's own state, shared by its files: the key-frame cut
// (MkvClusterCutter.cpp), the frame-accurate one (MkvCutAccurate.cpp) and the elements written
// around the copied clusters (MkvCutElements.cpp).
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "FrameAccurateWriter.h"
#include "MkvClusterCutter.h"
#include "MkvStructure.h"
#include "platform/ffmpeg/MediaIO.h"

namespace editengine::mkvcut {

constexpr int64_t kTolerance = 10000;          // 1 ms: timestamps rounded by their time base
constexpr int64_t kStatedSlack = 50000000;     // a stated length this far past the data: cut off
constexpr int64_t kCopyChunk = int64_t(32) << 20;  // bytes the kernel copies between cancel checks

WriteResult NotHere(const QString& why);

class CMkvRehearsal;

// The clusters between a frame-accurate cut's coded ends that the writer's run passes over and
// the cut copies whole: the blocks [first, end), end beginning the cluster the writer reads
// again from its first picture, the key picture key; head, the key picture the writer copies
// first. The demuxer, sought to the key picture, may pass over blocks before it in that
// cluster: those join the middle.
struct MkvMiddle {
    size_t first = 0, end = 0, key = 0, head = 0;
};

// Where the middle's clusters lie in the output, copied there while the writer's run goes on:
// each the source's cluster with its kept blocks as runs of the source, its head (22 bytes:
// the time stamp in eight) written with the rest.
struct MiddleLayout {
    struct Cluster {
        int source = -1;
        int64_t size = 0;                                // whole element
        std::vector<std::pair<int64_t, int64_t>> runs;  // source place, size
    };
    int64_t at = 0;  // in the output
    std::vector<Cluster> clusters;
};

constexpr int64_t kClusterHead = 4 + 8 + 10;
constexpr int64_t kItemSlack = 128;  // the most a packet adds to the output beside its bytes, its cluster's head included

// The middle's runs copied into the output on a thread of its own, from an output of its own
// opening; the job's thread writes the rest around them once the cut is laid out.
class CMiddleCopy {
public:
    CMiddleCopy(const CMkvStructure& file, const QString& source, const QString& output, const std::atomic<bool>& cancel)
        : m_file(file), m_source(source), m_output(output), m_cancel(cancel)
    {
    }
    ~CMiddleCopy() { Abandon(); }
    CMiddleCopy(const CMiddleCopy&) = delete;
    CMiddleCopy& operator=(const CMiddleCopy&) = delete;

    void Start(const MiddleLayout& layout);
    bool Started() const { return m_out >= 0; }
    // Waits for the copy; its failure, if it failed.
    HRESULT Join(QString* why);
    // Stops the copy and removes what it wrote.
    void Abandon();

private:
    using Run = std::pair<int64_t, std::pair<int64_t, int64_t>>;  // output place, source place and size
    void Copy(const std::vector<Run>& runs);

    const CMkvStructure& m_file;
    const QString m_source, m_output;
    const std::atomic<bool>& m_cancel;
    std::atomic<bool> m_stop {false};
    int m_out = -1;
    std::thread m_thread;
    HRESULT m_hr = S_OK;  // m_hr, m_why: the thread's until it is joined
    QString m_why;
};

// A piece of the output: bytes made here, or a run of the source.
struct Piece {
    QByteArray bytes;
    int64_t from = -1, size = 0;
    bool laid = false;  // in the output already, copied there beside the writer's run
    int64_t Size() const { return from < 0 ? int64_t(bytes.size()) : size; }
};

class CMkvCut {
public:
    CMkvCut(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress, MkvProbe probe)
        : m_job(job), m_clip(job.clips.front()), m_path(job.clips.front().source), m_cancel(cancel), m_progress(progress),
          m_probeAlways(probe == MkvProbe::Always)
    {
    }
    CMkvCut(const CMkvCut&) = delete;
    CMkvCut& operator=(const CMkvCut&) = delete;
    ~CMkvCut() { JoinOpener(); }

    WriteResult Run();
    // The frame-accurate cut: the frame-accurate writer's run, told of the source's middle it
    // need not read (or passing over its clusters), decides every packet and codes the ends;
    // the clusters between are copied.
    WriteResult RunAccurate(AccurateStats* stats, const ProgressFn& coding);

private:
    bool AsksOnlyACopy();
    bool Refuse(const QString& why)
    {
        m_why = why;
        return false;
    }
    bool Damaged(int64_t at) { return Refuse(QStringLiteral("its structure cannot be read at byte %1").arg(at)); }

    // The demuxer's open runs beside the structure read; its probe, which decodes the first
    // pictures, only where the structure leaves open what the cut needs.
    void StartOpener();
    void JoinOpener();
    bool Probe();
    std::optional<int64_t> OriginOfBlocks() const;
    int64_t FrameLength(const AVStream* st);

    // What the cut keeps.
    bool Plan(std::vector<Piece>& pieces);
    void Forget();
    bool MapStreams();
    bool Decide();
    std::optional<size_t> KeyToCutOn(int64_t start);
    bool Settle(size_t key, int64_t dataEnd);
    bool IsLeadKey(const MkvBlock& b);
    int64_t DurationOf(const MkvBlock& b);

    // The output.
    struct OutCluster {
        std::vector<Piece> parts;
        int64_t size = 0;                               // whole element
        std::vector<std::pair<int64_t, int64_t>> cues;  // output ticks, offset in the cluster's data
        int source = -1;                                // the source's cluster it keeps blocks of as they lie
        bool aligned = false;                           // its first run keeps its place within a memory page
    };
    bool Lay(std::vector<Piece>& pieces);
    bool LayClusters(std::vector<OutCluster>& clusters);
    bool LayAround(std::vector<OutCluster>& clusters, std::vector<Piece>& pieces);
    static void Seal(OutCluster& oc, const QByteArray& stamp, int64_t dataSize, int sizeWidth = 8);
    bool Retimed(const MkvBlock& b, int64_t rel, std::vector<Piece>& parts);

    // The frame-accurate cut's own steps (MkvCutAccurate.cpp).
    bool InnerKeys(int* lead, size_t* head, size_t* from, size_t* to) const;
    std::vector<ff::ByteRange> Unread() const;
    std::optional<MkvMiddle> Middle() const;
    bool KeepChosen(const CMkvRehearsal& plan);
    bool LayTold(const CMkvRehearsal& plan, std::vector<OutCluster>& clusters);
    struct ToldItem;
    struct ToldGroup;
    bool TimeTold(const CMkvRehearsal& plan, std::vector<ToldItem>& items, std::vector<size_t>& order);
    bool GroupTold(const CMkvRehearsal& plan, std::vector<ToldItem>& items, const std::vector<size_t>& order,
                   std::vector<ToldGroup>& groups, int64_t* moved);
    bool LayGroups(const CMkvRehearsal& plan, const std::vector<ToldItem>& items, std::vector<ToldGroup>& groups,
                   std::vector<OutCluster>& clusters);
    int64_t HeaderBound() const;
    bool LayAroundMiddle(const MiddleLayout& middle, std::vector<OutCluster>& clusters, std::vector<Piece>& pieces);
    QByteArray InfoElement() const;
    QByteArray TracksElement() const;
    std::optional<QByteArray> ChaptersElement();
    QByteArray TagsElement() const;
    // laidBefore: the output holds the pieces laid already, the others go around them.
    WriteResult Write(const std::vector<Piece>& pieces, bool laidBefore = false);
    HRESULT CopyRange(int out, int64_t from, int64_t size, QString* why);
    HRESULT WriteBytes(int out, const char* data, int64_t size, QString* why);

    const OutputJob& m_job;
    const ClipJob& m_clip;
    const QString m_path;
    const std::atomic<bool>& m_cancel;
    const ProgressFn& m_progress;
    const bool m_probeAlways;
    QString m_why;

    CMkvStructure m_file;
    bool m_kernelCopies = true;

    // Written by the opener thread until JoinOpener, read by the job's thread after it.
    ff::Source m_src;
    ff::Error m_openError;
    bool m_opened = false;
    std::thread m_opener;
    bool m_probed = false;
    bool m_guessed = false;      // a frame length came from the demuxer before its probe

    int m_lead = -1;             // track leading the cut
    int64_t m_keyTime = 0;       // its media time
    int64_t m_end = 0;           // media time where the kept pictures end
    int64_t m_shift = 0;         // output ticks = source ticks - shift
    int64_t m_outEnd = 0;        // output ticks where the last kept block ends
};

} // namespace editengine::mkvcut
