// An MPEG audio file given its index: seeks go to the byte of the frame the index names and time
// the frames from there, and the length is the index's where FFmpeg can only guess it from the
// bit rate. ffprobe's reading of every frame from the start is the oracle.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <mutex>

#include "GrabberCallback.h"
#include "Fixtures.h"
#include "ToolProcess.h"
#include "GraphHelpers.h"
#include "platform/com/ModuleConfig.h"
#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/FfmpegDemux.h"
#include "platform/dshow/MediaIndexFile.h"

namespace {

// ProbeFrames first stores raw stream timestamps in time and length, then rewrites both in 100-ns
// units. pos and size are the frame's place in the file in bytes, which BytesOf reads back.
struct Frame {
    REFERENCE_TIME time = 0, length = 0;
    int64_t pos = 0;
    int size = 0;
};

// Times as the demultiplexer gives them: the stream's timestamps in 100-ns units, rounded.
std::vector<Frame> ProbeFrames(const QString& path)
{
    CToolProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("stream=time_base:packet=pts,duration,pos,size"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), path});
    p.waitForFinished(60000);
    std::vector<Frame> frames;  // timestamps until the time base is known
    int64_t num = 0, den = 0;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        // The stream line is one field holding a slash, such as 1/14112000; packet lines have four
        // fields. The size is taken from the third field and the position from the fourth,
        // although the request names pos before size.
        if (f.size() == 1 && f[0].contains('/')) {
            num = f[0].split('/')[0].toLongLong();
            den = f[0].split('/')[1].toLongLong();
        } else if (f.size() == 4) {
            frames.push_back({f[0].toLongLong(), f[1].toLongLong(), f[3].toLongLong(), f[2].toInt()});
        }
    }
    // No usable time base, as when ffprobe gave no output, yields an empty list. This also keeps
    // the divisions below from dividing by zero.
    if (den <= 0)
        return {};
    for (Frame& f : frames) {
        // Adding half the divisor rounds to nearest for timestamps that aren't negative. With a
        // time base of 1/14112000, timestamp 368640 gives 261224.49 units and so 261224.
        // Multiplying before dividing keeps the precision.
        f.time = (f.time * 10000000 * num + den / 2) / den;
        f.length = (f.length * 10000000 * num + den / 2) / den;
    }
    return frames;
}

// Every 19th frame (about half a second), as the engine's index keeps audio.
mediaindex::MediaIndex IndexOf(const QString& path, const std::vector<Frame>& frames)
{
    const QFileInfo info(path);
    mediaindex::MediaIndex index;
    index.kind = mediaindex::IndexKind::MpegAudio;
    index.media = info.absoluteFilePath();
    // Size and modification time tie the index to this very file: the refusal test shifts only the
    // time and expects the index to be turned down.
    index.mediaSize = info.size();
    index.mediaTime = info.lastModified().toMSecsSinceEpoch();
    // The end of the last frame, the same sum as End(), so the two can be compared exactly. frames
    // must not be empty here.
    index.duration = frames.back().time + frames.back().length;
    mediaindex::IndexStream st;
    st.type = 1;
    st.codec = QStringLiteral("mp3");
    for (size_t i = 0; i < frames.size(); i += 19)
        st.entries.push_back({frames[i].time, frames[i].pos, 1});
    index.streams.push_back(st);
    return index;
}

// False when the file can't be opened or the writing fails. The file is closed on return, so a
// graph built afterwards reads a complete index.
bool Save(const mediaindex::MediaIndex& index, const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && mediaindex::WriteMediaIndexTo(f, index);
}

// Every packet that reaches the grabber, as it came.
class CRecordingCB final : public CGrabberCallback {
public:
    HRESULT BufferCB(double time, BYTE* p, LONG len) override
    {
        // Packets arrive on a streaming thread while the test's thread reads the list, so both
        // sides take this lock.
        std::lock_guard lk(mutex);
        // The buffer belongs to the sample and is valid only during the call, so its bytes are
        // copied. Seconds are rounded back to 100-ns units: 0.0261224 becomes 261224.
        packets.push_back({llround(time * 1e7), QByteArray(reinterpret_cast<const char*>(p), len)});
        return S_OK;
    }
    std::mutex mutex;
    std::vector<std::pair<REFERENCE_TIME, QByteArray>> packets;  // time from the segment's start
};

struct MpaGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> demux, grabber, renderer;
    ComPtr<CRecordingCB> recorder;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaEventEx> events;
};

// Source, the MPEG audio demultiplexer (given the index when there is one) and a grabber of its
// packets; no clock.
::testing::AssertionResult Build(const QString& media, const QString& index, MpaGraph* o, HRESULT* indexResult = nullptr)
{
    o->graph = NewGraph();
    HRESULT hr = S_OK;
    o->demux = AddSplitter(o->graph.Get(), media, CLSID_MpaDemuxer, &hr);
    if (!o->demux)
        return ::testing::AssertionFailure() << "demultiplexer: 0x" << std::hex << hr;
    // With an empty path the demultiplexer is left without an index, which gives the length test
    // its graph for comparison.
    if (!index.isEmpty()) {
        ComPtr<IModuleConfig> config;
        o->demux.As(IID_IModuleConfig, config);
        if (!config)
            return ::testing::AssertionFailure() << "the demultiplexer takes no parameters";
        CVariant value(index);
        hr = config->SetValue(&MDP_MpaIndex, &value);
        // A refused index doesn't fail the build. The result goes to the caller and the graph is
        // finished anyway, so a test can check how the file plays without the index.
        if (indexResult)
            *indexResult = hr;
    }
    auto make = [](REFCLSID id, ComPtr<IBaseFilter>& f) {
        return CoCreateInstance(id, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(f.GetAddressOf()));
    };
    if (FAILED(make(CLSID_SampleGrabber, o->grabber)) || FAILED(make(CLSID_NullRenderer, o->renderer)))
        return ::testing::AssertionFailure() << "grabber or renderer";
    o->graph->AddFilter(o->grabber.Get(), u"Grabber");
    o->graph->AddFilter(o->renderer.Get(), u"Null");
    ComPtr<ISampleGrabber> sg;
    o->grabber.As(IID_ISampleGrabber, sg);
    o->recorder = ComPtr<CRecordingCB>::Attach(new CRecordingCB);
    // The 1 selects BufferCB rather than SampleCB, and BufferCB is the one CRecordingCB overrides
    // to record.
    sg->SetCallback(o->recorder.Get(), 1);
    const auto outs = Pins(o->demux.Get(), PINDIR_OUTPUT);
    // ConnectDirect puts no other filter between the pins, so the grabber sees the demultiplexer's
    // packets undecoded and they can be compared with the file's bytes. The empty check must come
    // first, since outs[0] is used right after it.
    if (outs.empty() || FAILED(hr = o->graph->ConnectDirect(outs[0].Get(), Pins(o->grabber.Get(), PINDIR_INPUT)[0].Get(), nullptr))
        || FAILED(hr = o->graph->ConnectDirect(Pins(o->grabber.Get(), PINDIR_OUTPUT)[0].Get(),
                                               Pins(o->renderer.Get(), PINDIR_INPUT)[0].Get(), nullptr)))
        return ::testing::AssertionFailure() << "connecting the grabber: 0x" << std::hex << hr;
    o->graph.As(IID_IMediaControl, o->control);
    o->graph.As(IID_IMediaSeeking, o->seeking);
    o->graph.As(IID_IMediaEventEx, o->events);
    ComPtr<IMediaFilter> mf;
    o->graph.As(IID_IMediaFilter, mf);
    // Without a clock nothing waits for presentation times, so a run lasts only as long as the
    // reading takes.
    mf->SetSyncSource(nullptr);
    return ::testing::AssertionSuccess();
}

// Each test works on its own copy of the song in a temporary directory, with an index built from
// ffprobe's frames and saved beside it. The tests that need a spoiled index change a copy of
// m_index and save it under another name.
class MpaIndexSeek : public ::testing::Test {
protected:
    void SetUp() override
    {
        VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio_vbr.mp3"));
        m_media = m_dir.filePath(QStringLiteral("song.mp3"));
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("audio_vbr.mp3")), m_media));
        m_frames = ProbeFrames(m_media);
        // Besides giving the seeks enough to work on, this guards IndexOf and End(), which both
        // take the last frame.
        ASSERT_GT(m_frames.size(), 100u);
        m_index = IndexOf(m_media, m_frames);
        m_indexPath = m_dir.filePath(QStringLiteral("song.mpaidx"));
        ASSERT_TRUE(Save(m_index, m_indexPath));
    }
    QByteArray BytesOf(const Frame& f) const
    {
        QFile file(m_media);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(f.pos))
            return {};
        return file.read(f.size);
    }
    REFERENCE_TIME End() const { return m_frames.back().time + m_frames.back().length; }

    QTemporaryDir m_dir;
    QString m_media, m_indexPath;
    std::vector<Frame> m_frames;
    mediaindex::MediaIndex m_index;
};

// Graphs given the same index share one reading of it.
TEST_F(MpaIndexSeek, GraphsGivenTheSameIndexShareOneReadingOfIt)
{
    // The count is compared as a difference because other tests in the same process may have read
    // indexes already.
    const uint64_t before = mediaindex::MediaIndexDiskReads();
    for (int i = 0; i < 2; ++i) {
        // The graph goes away at the end of each pass, so the second one finds the reading still
        // kept after the first graph has been released.
        MpaGraph o;
        HRESULT hr = E_FAIL;
        ASSERT_TRUE(Build(m_media, m_indexPath, &o, &hr));
        EXPECT_EQ(hr, S_OK);
    }
    EXPECT_EQ(mediaindex::MediaIndexDiskReads() - before, 1u);
}

TEST_F(MpaIndexSeek, LandsOnTheIndexedFrameAndTimesEveryFrameAfterIt)
{
    // In the tone, in the noise (frames three times larger), and in the last half second.
    for (const double seconds : {1.03, 5.61, 7.77}) {
        SCOPED_TRACE(seconds);
        MpaGraph o;
        ASSERT_TRUE(Build(m_media, m_indexPath, &o));
        LONGLONG pos = llround(seconds * 1e7);
        ASSERT_TRUE(SUCCEEDED(o.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
        ASSERT_EQ(o.control->Run(), S_OK);
        LONG code = 0;
        EXPECT_EQ(o.events->WaitForCompletion(60000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        o.control->Stop();

        // The index's entry at or before the position, and the frame of ffprobe's reading there.
        const auto& entries = m_index.streams.front().entries;
        // The last entry not later than the position. With frames of 26.12 ms from zero, entries
        // lie at 0, 496.3, 992.6 and 1488.8 ms, so a seek to 1030 ms picks the third, which is
        // frame 38.
        size_t e = 0;
        while (e + 1 < entries.size() && entries[e + 1].time <= pos)
            ++e;
        size_t first = 0;
        // Matched by byte position, not time, so the comparison below shows that reading began at
        // the very byte the index names.
        while (first < m_frames.size() && m_frames[first].pos != entries[e].pos)
            ++first;
        ASSERT_LT(first, m_frames.size());
        std::lock_guard lk(o.recorder->mutex);
        const auto& got = o.recorder->packets;
        ASSERT_EQ(got.size(), m_frames.size() - first) << "every frame from the indexed one to the end";
        for (size_t i = 0; i < got.size(); ++i) {
            // Packet times count from the sought position, so frames before it are expected with
            // negative times: a frame at 992.6 ms after a seek to 1030 ms comes at -37.4 ms.
            const Frame& f = m_frames[first + i];
            // Within one 100-ns unit: the index keeps times in those units, the file finer ones.
            ASSERT_NEAR(got[i].first, f.time - pos, 1) << "frame " << first + i;
            ASSERT_EQ(got[i].second, BytesOf(f)) << "frame " << first + i;
        }
    }
}

TEST_F(MpaIndexSeek, TakesItsLengthWhereFfmpegGuessesFromTheBitRate)
{
    MpaGraph plain, indexed;
    ASSERT_TRUE(Build(m_media, QString(), &plain));
    ASSERT_TRUE(Build(m_media, m_indexPath, &indexed));
    LONGLONG guessed = 0, measured = 0;
    ASSERT_EQ(plain.seeking->GetDuration(&guessed), S_OK);
    ASSERT_EQ(indexed.seeking->GetDuration(&measured), S_OK);
    // The guess must be over a second too long; were it near the true length, the check below
    // could pass without the index being used.
    EXPECT_GT(guessed - End(), 10000000) << "the fixture's first frames should mislead FFmpeg's guess";
    EXPECT_EQ(measured, End());
}

// An index the demultiplexer must not trust leaves it seeking as FFmpeg does, and says why.
TEST_F(MpaIndexSeek, RefusesAnIndexNotOfThisFileAsItIs)
{
    const QString video = m_dir.filePath(QStringLiteral("video.mpaidx"));
    mediaindex::MediaIndex mpeg = m_index;
    mpeg.kind = mediaindex::IndexKind::Mpeg;
    ASSERT_TRUE(Save(mpeg, video));
    const QString stale = m_dir.filePath(QStringLiteral("stale.mpaidx"));
    mediaindex::MediaIndex older = m_index;
    // One minute in milliseconds; everything else in this index still matches the file.
    older.mediaTime -= 60000;
    ASSERT_TRUE(Save(older, stale));
    const QString positionless = m_dir.filePath(QStringLiteral("nopos.mpaidx"));
    mediaindex::MediaIndex unplaced = m_index;
    // The times stay good, but no entry names a byte to seek to.
    for (mediaindex::IndexEntry& e : unplaced.streams.front().entries)
        e.pos = -1;
    ASSERT_TRUE(Save(unplaced, positionless));
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.mpaidx"));
    {
        // The inner block closes both files, so the half index is fully written before a
        // demultiplexer opens it.
        QFile in(m_indexPath), out(damaged);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() / 2));
    }
    // The last path is never written, so it stands for an index that can't be opened.
    for (const QString& index : {video, stale, positionless, damaged, m_dir.filePath(QStringLiteral("missing.mpaidx"))}) {
        SCOPED_TRACE(index.toStdString());
        MpaGraph o;
        HRESULT hr = S_OK;
        ASSERT_TRUE(Build(m_media, index, &o, &hr));
        // hr started as S_OK, so a failure here can only come from handing over the index.
        EXPECT_TRUE(FAILED(hr));
        auto* demux = static_cast<CFfmpegDemux*>(o.demux.Get());
        EXPECT_FALSE(demux->GetIndexError().isEmpty());
        LONGLONG duration = 0;
        ASSERT_EQ(o.seeking->GetDuration(&duration), S_OK);
        EXPECT_GT(duration - End(), 10000000) << "FFmpeg's own guess stays";
        // Still seeks and plays to the end.
        LONGLONG pos = 50000000;
        ASSERT_TRUE(SUCCEEDED(o.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
        ASSERT_EQ(o.control->Run(), S_OK);
        LONG code = 0;
        EXPECT_EQ(o.events->WaitForCompletion(60000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        o.control->Stop();
        std::lock_guard lk(o.recorder->mutex);
        // Only the arrival of packets is checked, not which frame comes first, since without the
        // index there is no entry to hold the landing place against.
        EXPECT_FALSE(o.recorder->packets.empty());
    }
}

} // namespace
