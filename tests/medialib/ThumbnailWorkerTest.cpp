// The thumbnail worker: its queue, removal during a frame, pausing, stopping, and the frames of
// the real thumbnail library compared with what ffmpeg decodes; the grid's strips by pixels.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "components/thumbnail/ThumbNail.h"
#include "media/MediaTypeChecker.h"
#include "media/ProfileParser.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"

namespace {

// A source whose frames wait for the test: each Take blocks until released (or a second).
class CGatedFrames final : public IThumbnailFrameSource {
public:
    bool Open(const ThumbJob&) override { return true; }
    QImage Take(int64_t t) override
    {
        // m_waiting goes up and is announced before the wait, so WaitTaking can see a frame being
        // taken. The wait gives up the mutex, which lets Release and WaitTaking in. When the
        // second runs out the frame is returned all the same.
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_cv.notify_all();
        m_cv.wait_for(lock, std::chrono::seconds(1), [this] { return m_released > 0; });
        // After a timeout there is no permit to use up; counting down anyway would give -1 and
        // swallow the next Release(1).
        if (m_released > 0)
            --m_released;
        --m_waiting;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(QColor(int(t % 256), 0, 0));
        return image;
    }
    void Close() override {}
    // Permits add up and are kept: Release(4) ahead of the calls lets the next four Takes through
    // without blocking.
    void Release(int frames)
    {
        std::lock_guard lock(m_mutex);
        m_released += frames;
        m_cv.notify_all();
    }
    // Call this while no permits are left over. With a permit at hand Take never gives up the
    // mutex, so m_waiting is back at 0 before this can see it, and the wait may run its full five
    // seconds.
    bool WaitTaking()
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_waiting > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_waiting = 0;
    int m_released = 0;
};

// Filled from the worker's callback while the test thread counts, so each method takes the lock.
// Repeated deliveries are kept: two times pushed twice count as 4.
struct Delivered {
    std::mutex mutex;
    std::vector<std::pair<uint64_t, int64_t>> frames;
    void Add(uint64_t token, int64_t t)
    {
        std::lock_guard lock(mutex);
        frames.emplace_back(token, t);
    }
    size_t Size()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    size_t Of(uint64_t token)
    {
        std::lock_guard lock(mutex);
        return std::count_if(frames.begin(), frames.end(), [token](const auto& f) { return f.first == token; });
    }
};

// The path is made up and serves only sources that open nothing; a test that decodes for real has
// to replace it.
ThumbJob Job(uint64_t token, std::vector<int64_t> times)
{
    ThumbJob job;
    job.token = token;
    job.path = QStringLiteral("/m/%1.mp4").arg(token);
    job.times = std::move(times);
    return job;
}

// The condition is asked once more after the loop, so one that comes true right at the deadline
// still counts. It runs on the calling thread and must do its own locking.
bool Eventually(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

}  // namespace

TEST(ThumbnailWorker, QueueSemantics)
{
    auto gated = std::make_unique<CGatedFrames>();
    CGatedFrames* frames = gated.get();
    // Declared before the worker, so it is destroyed after it: the callback writes here for as
    // long as the worker lives.
    Delivered delivered;
    MediaLibThumbnailWorker worker(std::move(gated), [&](uint64_t token, int32_t, int64_t t, const QImage&) { delivered.Add(token, t); });
    worker.Start();

    // Pushed twice, taken twice.
    worker.Push(Job(1, {10, 20}));
    worker.Push(Job(1, {10, 20}));
    // Exactly the 2 x 2 frames pushed. A permit left over would carry entry 3 through the gate
    // below unseen by WaitTaking.
    frames->Release(4);
    ASSERT_TRUE(Eventually([&] { return delivered.Of(1) == 4; }));

    // An entry without video is dequeued and left alone.
    ThumbJob audio = Job(2, {10});
    audio.hasVideo = false;
    worker.Push(audio);
    // Removing the entry being worked on waits for its frame; nothing of it comes after.
    worker.Push(Job(3, {10, 20, 30}));
    ASSERT_TRUE(frames->WaitTaking());
    EXPECT_TRUE(worker.IsCurrent(3));
    // Remove blocks until the frame in progress ends, and that frame needs the Release from this
    // thread. Called directly, it would sit there until the gate's one-second timeout.
    auto removed = std::async(std::launch::async, [&] { return worker.Remove(3); });
    // Gives Remove time to mark the entry before the frame is let go; otherwise the frame could be
    // delivered first and the count below would be 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    frames->Release(1);
    ASSERT_TRUE(removed.get());
    const size_t atRemove = delivered.Of(3);
    // The count is unsigned, so this means exactly zero: the frame that was in progress is dropped
    // too.
    EXPECT_LE(atRemove, 0u);
    // More permits than the two frames entry 3 had left, so a worker that went on with it would
    // deliver within the pause that follows and be caught.
    frames->Release(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(delivered.Of(3), atRemove);
    EXPECT_EQ(delivered.Of(2), 0u);
    EXPECT_FALSE(worker.IsCurrent(3));
}

TEST(ThumbnailWorker, PausedWorkerEndsItsEntryAndWaits)
{
    auto gated = std::make_unique<CGatedFrames>();
    CGatedFrames* frames = gated.get();
    Delivered delivered;
    MediaLibThumbnailWorker worker(std::move(gated), [&](uint64_t token, int32_t, int64_t t, const QImage&) { delivered.Add(token, t); });
    worker.Start();
    worker.Push(Job(1, {1, 2}));
    ASSERT_TRUE(frames->WaitTaking());
    // Entry 1 is held inside its first frame here, so the pause meets an entry already begun: both
    // its frames still come, and only entry 2 has to wait.
    worker.Pause();
    worker.Push(Job(2, {1}));
    // Two permits for entry 1 and one for entry 2, so what holds entry 2 back is the pause and not
    // the gate.
    frames->Release(3);
    ASSERT_TRUE(Eventually([&] { return delivered.Of(1) == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(delivered.Of(2), 0u);
    worker.Resume();
    EXPECT_TRUE(Eventually([&] { return delivered.Of(2) == 1; }));
}

// Whether an entry is being indexed is asked when the worker takes it, not when it was pushed:
// an entry whose indexing began while it waited gets no frames without its index.
TEST(ThumbnailWorker, AnEntryWhoseIndexingBeganWhileItWaitedIsLeftAlone)
{
    auto gated = std::make_unique<CGatedFrames>();
    CGatedFrames* frames = gated.get();
    Delivered delivered;
    MediaLibThumbnailWorker worker(std::move(gated), [&](uint64_t token, int32_t, int64_t t, const QImage&) { delivered.Add(token, t); });
    worker.Start();
    // Pausing before the pushes keeps both entries in the queue until the indexing mark is set; a
    // running worker could take entry 1 before that.
    worker.Pause();
    worker.Push(Job(1, {1, 2}));
    worker.Push(Job(2, {1, 2}));
    worker.SetIndexing(1, true);
    // Four frames are expected in the whole test. The spare permits let a wrongly taken entry 1
    // deliver and show in its count instead of hanging at the gate.
    frames->Release(8);
    worker.Resume();
    ASSERT_TRUE(Eventually([&] { return delivered.Of(2) == 2; }));
    EXPECT_EQ(delivered.Of(1), 0u) << "frames taken without the index being made";
    // Its indexing ended: the entry pushed again gets its frames.
    worker.SetIndexing(1, false);
    worker.Push(Job(1, {1, 2}));
    EXPECT_TRUE(Eventually([&] { return delivered.Of(1) == 2; }));
}

TEST(ThumbnailWorker, StopsWhileAFrameIsBeingTaken)
{
    auto gated = std::make_unique<CGatedFrames>();
    CGatedFrames* frames = gated.get();
    std::atomic<int> count{0};
    // Held by pointer so that the test chooses the moment of destruction. The gated source belongs
    // to the worker, so frames must not be used after the reset.
    auto worker = std::make_unique<MediaLibThumbnailWorker>(std::move(gated), [&](uint64_t, int32_t, int64_t, const QImage&) { ++count; });
    worker->Start();
    worker->Push(Job(1, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(frames->WaitTaking());
    // The gate lets go after a second at most; stopping must not wait for all nine frames.
    auto stopped = std::async(std::launch::async, [&] { worker.reset(); });
    // Nine frames at one second each would take about nine seconds, while one gate timeout takes
    // one; four seconds tells the two apart. On failure the future's destructor still waits for
    // the reset to end.
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(4)), std::future_status::ready) << "the worker did not stop";
    EXPECT_LE(count.load(), 1);
}

namespace {

// The n-th frame as ffmpeg decodes it, scaled to 110 x 80 with the same black bars.
QImage FfmpegFrame(const QString& path, int n)
{
    CToolProcess ffmpeg;
    // The backslash keeps ffmpeg from reading the comma inside eq() as the start of another
    // filter. The picture is fitted and then centred: a square one becomes 80 x 80 with 15 black
    // columns on each side.
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {"-nostdin", "-v", "error", "-i", path, "-vf",
            QStringLiteral("select=eq(n\\,%1),scale=110:80:force_original_aspect_ratio=decrease,pad=110:80:(ow-iw)/2:(oh-ih)/2").arg(n),
            "-frames:v", "1", "-f", "rawvideo",
            "-pix_fmt", "bgra", "-"});
    if (!ffmpeg.waitForFinished(20000))
        return {};
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    // One bgra frame is 110 * 80 * 4 = 35200 bytes. If the file has no frame n the output is empty
    // and the test fails with ffmpeg's own words.
    if (raw.size() != 110 * 80 * 4) {
        ADD_FAILURE() << "ffmpeg gave " << raw.size() << " bytes: " << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    // The image only wraps the bytes of raw, which die on return, so copy() is needed to own them.
    // On a little-endian machine bgra is the memory layout of RGB32.
    return QImage(reinterpret_cast<const uchar*>(raw.constData()), 110, 80, QImage::Format_RGB32).copy();
}

// Both pictures must have the same size, as b is read at a's coordinates. A difference of 10 in
// every channel gives a mean square of 100 and about 28.1 dB; identical pictures give 99, which
// avoids dividing by zero.
double Psnr(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += d * d;
        }
    const double mse = sum / (a.width() * a.height() * 3.0);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

TEST(ThumbnailWorker, RealLibraryFramesMatchFfmpeg)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac.mkv");
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    ASSERT_TRUE(RegisterThumbNailComponent() || TNCreateNewInstance() != nullptr);
    std::mutex mutex;
    std::map<int64_t, QImage> got;
    MediaLibThumbnailWorker worker(CreateThumbNailFrameSource(), [&](uint64_t, int32_t, int64_t t, const QImage& frame) {
        std::lock_guard lock(mutex);
        got[t] = frame;
    });
    worker.Start();
    // The fixture's 25 fps video starts 21 ms after the file: times in the middle of frames 12
    // and 37, so both sides agree on the frame shown there.
    const std::map<int64_t, int> frameAt = {{5210000, 12}, {15210000, 37}};
    // Times count 100 ns units. At 40 ms a frame, frame 12 is shown from 480 + 21 = 501 ms to 541
    // ms, so its middle is 521 ms, or 5210000; frame 37 runs from 1501 ms to 1541 ms.
    ThumbJob job = Job(1, {5210000, 15210000});
    job.path = FixturePath("mkv_h264_aac.mkv");
    worker.Push(job);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        return got.size() == 2;
    }, 20000));
    for (const auto& [t, frame] : got) {
        ASSERT_EQ(frame.size(), QSize(110, 80));
        const QImage expected = FfmpegFrame(job.path, frameAt.at(t));
        ASSERT_FALSE(expected.isNull());
        if (qEnvironmentVariableIsSet("S7_DUMP")) {
            frame.save(QStringLiteral("/tmp/s7-lib-got-%1.png").arg(t));
            expected.save(QStringLiteral("/tmp/s7-lib-exp-%1.png").arg(t));
        }
        // 25 dB allows a root mean square error of about 14 of 255 levels, room for different
        // scalers but not for a different picture.
        EXPECT_GT(Psnr(frame.convertToFormat(QImage::Format_RGB32), expected), 25.0) << "at " << t;
    }
}

TEST(LibraryStrip, FramesFillTheStripOfARow)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac.mkv");
    // Starts as a failure, so a checker that never wrote its result would not pass the assertion
    // below.
    HRESULT hr = E_FAIL;
    MediaLibraryItem record;
    record.m_strPath = FixturePath("mkv_h264_aac.mkv");
    record.m_nId = 0;
    record.m_MediaInfo = CMediaTypeChecker(record.m_strPath, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 3);
    ASSERT_EQ(hr, S_OK);

    // One solid colour per frame.
    class CSolid final : public IThumbnailFrameSource {
    public:
        bool Open(const ThumbJob&) override { return true; }
        QImage Take(int64_t) override
        {
            QImage image(kLibraryThumbWidth, kLibraryThumbHeight, QImage::Format_RGB32);
            image.fill(QColor(0x20, 0xC0, 0x40));
            return image;
        }
        void Close() override {}
    };
    CMediaLibraryCtrlThumbnails grid(nullptr, std::make_unique<CSolid>());
    grid.SetListMode(false);
    grid.resize(330, 300);
    grid.show();
    MLCThumbnailsItem* entry = grid.AddItem(record.m_strPath, true);
    grid.AttachLibraryItem(entry, &record);
    grid.PushThumbTaskForItem(entry);
    const int stripTop = 28;
    // Each call grabs the viewport anew, since the strip fills as frames arrive. The columns asked
    // for, 55, 165 and 275, are the middles of three cells 110 wide.
    const auto green = [&grid, stripTop](int x) {
        const QImage image = grid.viewport()->grab().toImage();
        return image.pixel(x, stripTop + 40) == qRgb(0x20, 0xC0, 0x40);
    };
    // Eventually is no use here: it sleeps, while qWait keeps the event loop of this thread
    // running, which the grid's painting depends on.
    QElapsedTimer timer;
    timer.start();
    while (!(green(55) && green(165) && green(275)) && timer.elapsed() < 30000)
        QTest::qWait(20);
    // Three frames across 330 pixels, each 110 wide.
    EXPECT_TRUE(green(55));
    EXPECT_TRUE(green(165));
    EXPECT_TRUE(green(275));
    EXPECT_EQ(entry->GetStripTimes().size(), 3u);
}

TEST(ThumbnailWorker, ForgetReturnsAtOnceAndEndsTheEntryAfterItsFrame)
{
    auto gated = std::make_unique<CGatedFrames>();
    CGatedFrames* frames = gated.get();
    Delivered delivered;
    MediaLibThumbnailWorker worker(std::move(gated), [&](uint64_t token, int32_t, int64_t t, const QImage&) { delivered.Add(token, t); });
    worker.Start();
    worker.Push(Job(1, {1, 2, 3}));
    worker.Push(Job(2, {1}));
    ASSERT_TRUE(frames->WaitTaking());
    worker.Forget(1);  // the frame being taken is still blocked: no wait here
    // One permit ends the blocked frame of entry 1 and one serves entry 2; the spare would let a
    // worker that wrongly stayed with entry 1 go on.
    frames->Release(3);
    // Entry 1 ends after its frame in progress; the next entry is not aborted with it.
    ASSERT_TRUE(Eventually([&] { return delivered.Of(2) == 1; }));
    EXPECT_EQ(delivered.Of(1), 0u);
}
