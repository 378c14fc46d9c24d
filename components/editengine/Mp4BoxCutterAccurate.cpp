#include "Mp4BoxCutter.h"
#include "Mp4BoxCutterPlan.h"

#include <thread>

#include "ContainerTable.h"

namespace editengine {

namespace mp4copy {

namespace {

// The copied middle of a frame-accurate cut, moved by the kernel on a thread of its own while
// the writer codes the ends: the source's stretch to where the output's media data begins.
class CStretchCopy {
public:
    CStretchCopy(const QFile& in, QFile& out, ff::ByteRange stretch, const std::atomic<bool>& cancel)
        : m_in(in.handle()), m_inName(in.fileName()), m_out(out), m_stretch(stretch), m_cancel(cancel)
    {
    }
    CStretchCopy(const CStretchCopy&) = delete;
    CStretchCopy& operator=(const CStretchCopy&) = delete;
    ~CStretchCopy() { Stop(); }

    // Until joined, the thread alone writes to the output; the stretch lands at byte at.
    void Start(int64_t at)
    {
        if (m_thread.joinable() || m_stretch.end <= m_stretch.begin)
            return;
        // The bytes before the media data, written over once the index is known.
        if (m_out.write(QByteArray(qsizetype(at), '\0')) != at) {
            m_result = OutputFailed(m_out);
            return;
        }
        m_thread = std::thread([this] { Copy(); });
    }
    WriteResult Join()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_result;
    }
    void Stop()
    {
        m_stop = true;
        Join();
    }

private:
    void Copy()
    {
        bool kernel = true;
        for (int64_t at = m_stretch.begin; at < m_stretch.end;) {
            if (m_cancel.load() || m_stop.load()) {
                m_result = WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
                return;
            }
            const int64_t step = std::min(kCopyStep, m_stretch.end - at);
            m_result.hr = CopyFileBytes(m_in, m_inName, at, step, m_out.handle(), m_out.fileName(), &kernel, &m_result.message);
            if (FAILED(m_result.hr))
                return;
            at += step;
        }
    }

    const int m_in;
    const QString m_inName;
    QFile& m_out;
    const ff::ByteRange m_stretch;
    const std::atomic<bool>& m_cancel;
    std::atomic<bool> m_stop {false};
    WriteResult m_result;  // the thread's, read once it is joined
    std::thread m_thread;
};

// Where a frame-accurate cut's untouched middle lies in the source, and what of it need not be
// read: groups of pictures are told apart by their key pictures' decode times, which may come
// before their display times; so the two groups after the start and the three before the stop
// are read in full, enough for any group the writer decodes, and the key pictures in between
// too, by which the writer finds the groups.
struct Middle {
    ff::ByteRange stretch {0, 0};
    std::vector<ff::ByteRange> hollow;
};

Middle FindMiddle(const Inspected& src, const ClipJob& clip)
{
    Middle middle;
    const AVFormatContext* ic = src.ic.get();
    AVStream* vs = nullptr;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (KindOf(ic->streams[i]) == KindVideo
            && std::find(src.pars.begin(), src.pars.end(), ic->streams[i]->codecpar) != src.pars.end())
            vs = ic->streams[i];
    if (!vs)
        return middle;
    const int64_t origin = ff::OriginOf(ic);
    std::vector<std::pair<int64_t, int64_t>> keys;  // decode time, place
    std::vector<int64_t> keyPlaces;
    const int n = avformat_index_get_entries_count(vs);
    for (int k = 0; k < n; ++k)
        if (const AVIndexEntry* e = avformat_index_get_entry(vs, k); e && (e->flags & AVINDEX_KEYFRAME)) {
            keys.emplace_back(ff::ToRefTime(e->timestamp, vs->time_base) - origin, e->pos);
            keyPlaces.push_back(e->pos);
        }
    std::sort(keyPlaces.begin(), keyPlaces.end());
    const auto after = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first > clip.start; });
    const auto before = std::find_if(keys.rbegin(), keys.rend(), [&](const auto& k) { return k.first < clip.stop; });
    if (after == keys.end() || before == keys.rend())
        return middle;
    const ptrdiff_t first = after - keys.begin(), last = keys.rend() - before - 1;
    if (last <= first || keys[size_t(first)].second >= keys[size_t(last)].second)
        return middle;
    middle.stretch = ff::ByteRange {keys[size_t(first)].second, keys[size_t(last)].second};
    if (last - 2 <= first + 1)
        return middle;
    const int64_t from = keys[size_t(first + 1)].second, to = keys[size_t(last - 2)].second;
    for (const ff::ByteRange& r : src.ranges)
        if (r.begin >= from && r.end <= to && !std::binary_search(keyPlaces.begin(), keyPlaces.end(), r.begin))
            middle.hollow.push_back(r);
    return middle;
}

// The frame-accurate plan's packets placed: the source's samples inside the stretch where the
// copy put them (from byte placed), those outside it copied after it (near ones together), then
// the pictures coded anew. False with why where a packet is not a sample of the file as it lies.
bool PlaceAccurate(const CPlan& plan, const SamplePlaces& sourceSamples, const ff::ByteRange& stretch, int64_t placed,
                   Layout* layout, Places* places, QString* why)
{
    constexpr int64_t kGap = 64 << 10;  // unreferenced bytes copied rather than one more piece
    const auto& packets = plan.Packets();
    if (stretch.end > stretch.begin) {
        layout->pad = placed - plan.DataBegin();
        layout->pieces.push_back(Piece {stretch});
    }
    const int64_t begin = plan.DataBegin() + layout->pad;
    int64_t at = begin + (stretch.end - stretch.begin);
    std::vector<std::pair<int64_t, int>> outside;
    for (const auto& stream : packets)
        for (const WrittenPacket& w : stream) {
            if (w.held >= 0)
                continue;
            if (!IsSourceSample(sourceSamples, w)) {
                *why = QStringLiteral("a packet is written otherwise than the file holds it");
                return false;
            }
            if (w.pos < stretch.begin || w.pos + w.size > stretch.end)
                outside.emplace_back(w.pos, w.size);
        }
    std::sort(outside.begin(), outside.end());
    outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
    std::vector<std::pair<ff::ByteRange, int64_t>> runs;  // a stretch outside and where it is put
    for (const auto& [pos, size] : outside) {
        if (runs.empty() || pos < runs.back().first.end || pos - runs.back().first.end > kGap) {
            runs.push_back({ff::ByteRange {pos, pos + size}, 0});
        } else {
            runs.back().first.end = pos + size;
        }
    }
    for (auto& [range, placed] : runs) {
        placed = at;
        layout->pieces.push_back(Piece {range});
        at += range.end - range.begin;
    }
    for (const auto& stream : packets) {
        places->at.emplace_back();
        for (const WrittenPacket& w : stream) {
            if (w.held >= 0) {
                const std::vector<uint8_t>& bytes = plan.Held(w.held);
                layout->pieces.push_back(Piece {ff::ByteRange {0, 0}, &bytes});
                places->at.back().push_back(at);
                at += int64_t(bytes.size());
            } else if (w.pos >= stretch.begin && w.pos + w.size <= stretch.end) {
                places->at.back().push_back(begin + (w.pos - stretch.begin));
            } else {
                const auto run = std::upper_bound(runs.begin(), runs.end(), w.pos,
                                                  [](int64_t pos, const auto& r) { return pos < r.first.end; });
                places->at.back().push_back(run->second + (w.pos - run->first.begin));
            }
        }
    }
    places->addedAt = at;
    return true;
}

} // namespace

} // namespace mp4copy

using namespace mp4copy;

WriteResult CutMp4Accurate(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress, AccurateStats* stats)
{
    constexpr double kCodeShare = 0.9;  // of the progress, for the coding run beside the copy
    if (job.kind != JobKind::Cut || job.path.isEmpty() || job.accuracy != 1)
        return NotHere(QString());
    if (job.clips.size() != 1)
        return NotHere(QStringLiteral("it is cut into several parts"));
    Inspected src;
    if (const WriteResult inspected = Inspect(job, cancel, &src); FAILED(inspected.hr))
        return inspected;
    const Middle middle = FindMiddle(src, job.clips.front());
    const QString path = src.file.fileName();
    QString why;

    QFile out(job.path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return OutputFailed(out);
    auto abandon = [&](const WriteResult& result) {
        out.close();
        QFile::remove(job.path);
        return result;
    };
    auto declined = [&](const QString& reason) { return abandon(NotHere(reason)); };
    // The middle is copied from the start, while the writer opens the file and codes the ends,
    // behind room for what the writer puts before its media data (a few dozen bytes), where it
    // lies within a page in the source.
    constexpr int64_t kHeadRoom = 1024;
    const int64_t placed = kHeadRoom + PagePhasePad(kHeadRoom, middle.stretch.begin, 0);
    CPlan plan(middle.hollow, path);
    if (!plan.Open())
        return abandon(WriteResult {E_OUTOFMEMORY, QStringLiteral("Out of memory"), QString()});
    CStretchCopy copy(src.file, out, middle.stretch, cancel);
    copy.Start(placed);
    // The writer tells the times of pictures in decode order, which step back before B-pictures.
    double told = 0;
    auto planProgress = [&](double output, double input, const QString& source, int clip) {
        told = std::max(told, output);
        Tell(progress, kCodeShare * told, input, source, clip);
    };
    const WriteResult planned = CFrameAccurateWriter(cancel).Write(job, planProgress, stats, &plan);
    if (FAILED(planned.hr))
        copy.Stop();
    const WriteResult copied = copy.Join();
    if (cancel.load())
        return abandon(WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()});
    // The writer, run on the file as a whole, says again why it fails, if it does.
    if (FAILED(planned.hr))
        return declined(QStringLiteral("the cut cannot be planned beside the copy: ") + planned.message);
    if (FAILED(copied.hr))
        return abandon(copied);
    if (plan.Streams() != int(src.pars.size()))
        return declined(QStringLiteral("the writer leaves streams out or adds its own"));
    if (plan.DataBegin() + 8 > placed)
        return declined(QStringLiteral("the writer puts more before its media data than the copy left room for"));
    Layout layout;
    const PlaceFn place = [&](Layout* laid, Places* places, QString* reason) {
        return PlaceAccurate(plan, src.samples, middle.stretch, placed, laid, places, reason);
    };
    if (!LayOut(plan, place, &layout, &why))
        return declined(why);
    WriteResult r = WriteCopy(job, src.file, out, layout, middle.stretch.end > middle.stretch.begin ? 1 : 0, cancel, progress, kCodeShare);
    if (SUCCEEDED(r.hr))
        r.warning = planned.warning;
    return r;
}

} // namespace editengine
