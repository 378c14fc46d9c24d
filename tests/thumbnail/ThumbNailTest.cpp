// The thumbnail library as its callers use it: the frame at an exact position, as pixels or as
// a JPEG file, read back independently (frame numbers painted into the fixtures).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "components/thumbnail/ThumbNail.h"
#include "core/ComponentFactory.h"

namespace {
// In units of 100 ns: 10000000 / 25.
constexpr int64_t kFrame = 400000;  // 25 fps

// The fixtures' frame number: 16 blocks of 20 pixels across the top half, white for a set bit.
int FrameNumber(const uint8_t* gray, int stride, int width, int height)
{
    // The last block is sampled at column 310, so a smaller picture would be read out of bounds.
    // -1 matches no frame number.
    if (width < 320 || height < 240)
        return -1;
    int n = 0;
    // Bit 0 is the leftmost block, and each block is sampled at its middle, away from blurred
    // edges. Frame 77 is 64 + 8 + 4 + 1, so the samples at columns 10, 50, 70 and 130 are white.
    for (int k = 0; k < 16; ++k)
        if (gray[60 * stride + k * 20 + 10] > 128)
            n |= 1 << k;
    return n;
}

int FrameNumberOfPixels(const uint8_t* bgra, const BITMAPINFOHEADER& h)
{
    // Expects packed rows from the top down and a positive biHeight; a negative one would ask for
    // an enormous buffer.
    std::vector<uint8_t> gray(size_t(h.biWidth) * h.biHeight);
    // Green counts twice and the sum is divided by 4, so white stays 255 and fits a byte.
    for (size_t i = 0; i < gray.size(); ++i)
        gray[i] = uint8_t((bgra[i * 4] + bgra[i * 4 + 1] * 2 + bgra[i * 4 + 2]) / 4);
    return FrameNumber(gray.data(), h.biWidth, h.biWidth, h.biHeight);
}

// Decoded by the ffmpeg tool, not by us.
int FrameNumberOfJpegFile(const QString& path)
{
    CToolProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                       QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                       QStringLiteral("gray"), QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return -2;
    const QByteArray raw = p.readAllStandardOutput();
    // One grey byte per pixel, 76800 in all. A failed decode or a picture of another size ends
    // here, and its -3 can be told from a timeout's -2.
    if (raw.size() != 320 * 240)
        return -3;
    return FrameNumber(reinterpret_cast<const uint8_t*>(raw.constData()), 320, 320, 240);
}

// Media time of a fixture's n-th picture as ffprobe times the decoded frames, on the clock that
// starts at the file's start time.
int64_t FrameTime(const QString& path, int n)
{
    CToolProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
             QStringLiteral("-show_entries"), QStringLiteral("format=start_time:frame=best_effort_timestamp_time"),
             QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    p.waitForFinished(30000);
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Keeps the first field of each line, the time, in case ffprobe adds more after it.
    for (QString& line : lines)
        line = line.section(QLatin1Char(','), 0, 0);
    lines.removeAll(QString());
    lines.removeAll(QStringLiteral("N/A"));  // a last picture drained from the decoder has no time
    // Picture n needs n + 1 frame times, and the start time takes one line more. If ffprobe gave
    // no output, this is where it shows.
    if (lines.size() < n + 2)
        return -1;
    const double start = lines.back().toDouble();  // the format section comes last
    lines.removeLast();
    std::vector<double> times;
    for (const QString& line : lines)
        times.push_back(line.toDouble());
    // Puts the times in display order, so that n counts pictures as they are shown, whatever order
    // they were listed in.
    std::sort(times.begin(), times.end());
    // From seconds to 100 ns: with a start time of 1.4, a picture at 2.4 gives 10000000.
    return std::llround((times[size_t(n)] - start) * 1e7);
}

// Holds one library instance for the length of a scope, set to the first video stream of a file.
// The graph is not built here: tests call TNRestoreScreenShootGraph themselves so that they can
// check its result. Picture buffers are handed back with TNFreeImageBuffer while the instance
// still exists.
class Instance {
public:
    explicit Instance(const QString& path, int32_t mode = TN_MODE_PIXELS)
    {
        h = TNCreateNewInstance();
        TNSetSilentPathVars(h, QString(), GUID_QVLComponents, 1);
        TNSetFileName(h, path, 0);
        TNSetActiveVStream(h, 0);
        TNSetIndexFileName(h, QString());
        TNSetMode(h, mode);
    }
    ~Instance() { TNReleaseInstance(h); }
    TNInstance h = nullptr;
};

class ThumbNail : public ::testing::Test {
protected:
    // Without the registration TNCreateNewInstance returns null. ExactFrame inherits this and so
    // registers for its own suite.
    static void SetUpTestSuite() { RegisterThumbNailComponent(); }
};

struct ShotRow {
    const char* fixture;
    int frame;
    int64_t offset;  // into the frame
};
// GoogleTest finds this by its argument type and names the row in failure messages instead of
// dumping its bytes.
void PrintTo(const ShotRow& r, std::ostream* os) { *os << r.fixture << " frame " << r.frame << " +" << r.offset; }
class ExactFrame : public ThumbNail, public ::testing::WithParamInterface<ShotRow> {};

TEST_P(ExactFrame, ThePictureIsTheFrameShownAtThePosition)
{
    VANTOREL_REQUIRE_FIXTURE(GetParam().fixture);
    Instance tn(FixturePath(GetParam().fixture));
    ASSERT_TRUE(tn.h);
    ASSERT_EQ(TNRestoreScreenShootGraph(tn.h), S_OK) << qPrintable(tn.h->LastError());
    BITMAPINFOHEADER header;
    uint32_t count = 0;
    const int64_t at = FrameTime(FixturePath(GetParam().fixture), GetParam().frame);
    // FrameTime gives -1 when the picture could not be timed, and that must not be used as a
    // position.
    ASSERT_GE(at, 0);
    // Any position within a frame has to give that frame. If frame 38 starts at 15200000, an
    // offset of kFrame - 1 asks for 15599999, the last tick before frame 39.
    uint8_t* pixels = TNScreenShot(tn.h, at + GetParam().offset, &header, &count);
    ASSERT_TRUE(pixels) << qPrintable(tn.h->LastError());
    // From here on the checks are EXPECTs, so a mismatch still reaches the call that frees the
    // buffer.
    EXPECT_EQ(header.biWidth, 320);
    EXPECT_EQ(header.biHeight, 240);
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(count, 320u * 240u * 4u);
    EXPECT_EQ(FrameNumberOfPixels(pixels, header), GetParam().frame);
    TNFreeImageBuffer(tn.h, pixels);
}
INSTANTIATE_TEST_SUITE_P(
    Positions, ExactFrame,
    ::testing::Values(ShotRow {"ts_h264_aac.ts", 0, 0}, ShotRow {"ts_h264_aac.ts", 25, 0},
                      ShotRow {"ts_h264_aac.ts", 38, kFrame / 2}, ShotRow {"ts_h264_aac.ts", 249, 100},
                      ShotRow {"mp4_h264_2aac.mp4", 38, kFrame - 1}, ShotRow {"mkv_h264_aac_srt.mkv", 113, 0},
                      ShotRow {"mpeg2_program.mpg", 61, 10}, ShotRow {"avi_mpeg4_mp3.avi", 137, 0},
                      ShotRow {"webm_vp8_vorbis.webm", 201, kFrame / 3},
                      // AVI keeps B-pictures after the pictures they are shown after, with decode
                      // times only; its groups are open, so a seek leaves leading pictures out.
                      ShotRow {"avi_mpeg4_bframes_mp3.avi", 0, 0}, ShotRow {"avi_mpeg4_bframes_mp3.avi", 26, 0},
                      ShotRow {"avi_mpeg4_bframes_mp3.avi", 27, 0}, ShotRow {"avi_mpeg4_bframes_mp3.avi", 37, kFrame / 2},
                      ShotRow {"avi_mpeg4_bframes_mp3.avi", 38, 0}, ShotRow {"avi_mpeg4_bframes_mp3.avi", 39, kFrame - 1},
                      ShotRow {"avi_mpeg4_bframes_mp3.avi", 248, 0}));

TEST_F(ThumbNail, JpegModeGivesACompleteFileOfTheExactFrame)
{
    VANTOREL_REQUIRE_FIXTURE("ts_h264_aac.ts");
    Instance tn(FixturePath("ts_h264_aac.ts"), TN_MODE_JPEG);
    TNRestoreScreenShootGraph(tn.h);
    BITMAPINFOHEADER header;
    uint32_t count = 0;
    uint8_t* bytes = TNScreenShot(tn.h, FrameTime(FixturePath("ts_h264_aac.ts"), 77), &header, &count);
    ASSERT_TRUE(bytes) << qPrintable(tn.h->LastError());
    // Guards the indexing below, which reads the first and the last two bytes.
    ASSERT_GT(count, 4u);
    // A JPEG stream opens with the marker FF D8 and closes with FF D9, so a cut-off file fails on
    // the last two bytes.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[count - 2], 0xFF);
    EXPECT_EQ(bytes[count - 1], 0xD9);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("shot.jpeg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes), count);
    // Flushes the data to disk before the ffmpeg process opens the file.
    file.close();
    TNFreeImageBuffer(tn.h, bytes);
    EXPECT_EQ(FrameNumberOfJpegFile(file.fileName()), 77);
}

TEST_F(ThumbNail, KeyFrameModeAndInternalResize)
{
    VANTOREL_REQUIRE_FIXTURE("ts_h264_aac.ts");
    Instance tn(FixturePath("ts_h264_aac.ts"), TN_MODE_KEYFRAME_ONLY);
    TNRestoreScreenShootGraph(tn.h);
    BITMAPINFOHEADER header;
    uint32_t count = 0;
    uint8_t* pixels = TNScreenShot(tn.h, FrameTime(FixturePath("ts_h264_aac.ts"), 38), &header, &count);
    ASSERT_TRUE(pixels);
    // Frame 38 was asked for; this mode settles for the nearest key frame at or before the
    // position.
    EXPECT_EQ(FrameNumberOfPixels(pixels, header), 25);  // the key frame before it
    TNFreeImageBuffer(tn.h, pixels);
    // Library pictures: exactly the asked size whatever the frame's shape.
    TNUseInternalResize(tn.h, TRUE, 110, 80, TRUE);
    // The same instance is used again without rebuilding the graph, so the new size has to apply
    // to the very next shot.
    pixels = TNScreenShot(tn.h, 0, &header, &count);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(header.biWidth, 110);
    EXPECT_EQ(header.biHeight, 80);
    EXPECT_EQ(count, 110u * 80u * 4u);
    TNFreeImageBuffer(tn.h, pixels);
}

TEST_F(ThumbNail, PhoneVideosComeUprightInTheirOwnShape)
{
    // Stored turned, with the display matrix that turns it back: upright, a red square stands
    // in the top left corner above the frame number.
    const auto red = [](const uint8_t* bgra, const BITMAPINFOHEADER& h, int x, int y) {
        // Bytes lie in the order blue, green, red, so p[2] is red. The offset is computed in 64
        // bits.
        const uint8_t* p = bgra + (int64_t(y) * h.biWidth + x) * 4;
        return p[2] > 180 && p[1] < 90 && p[0] < 90;
    };
    for (const char* file : {"mp4_h264_rot90.mp4", "mov_h264_aac_rot270.mov", "mp4_h264_rot180.mp4"}) {
        SCOPED_TRACE(file);
        VANTOREL_REQUIRE_FIXTURE(file);
        for (int32_t mode : {TN_MODE_PIXELS, TN_MODE_KEYFRAME_ONLY}) {
            Instance tn(FixturePath(file), mode);
            ASSERT_EQ(TNRestoreScreenShootGraph(tn.h), S_OK) << qPrintable(tn.h->LastError());
            BITMAPINFOHEADER header;
            uint32_t count = 0;
            // Half a frame into frame 12: 12.5 * 400000 = 5000000, or 0.5 s.
            uint8_t* pixels = TNScreenShot(tn.h, 12 * kFrame + kFrame / 2, &header, &count);
            ASSERT_TRUE(pixels) << qPrintable(tn.h->LastError());
            EXPECT_EQ(header.biWidth, 320);
            EXPECT_EQ(header.biHeight, 240);
            // The pixel mode gives the exact frame, while the key frame mode falls back to the
            // first picture.
            EXPECT_EQ(FrameNumberOfPixels(pixels, header), mode == TN_MODE_PIXELS ? 12 : 0);
            EXPECT_TRUE(red(pixels, header, 20, 20));
            // The other three corners must not be red: a wrong turn or a mirrored picture would
            // move the square into one of them.
            EXPECT_FALSE(red(pixels, header, 300, 20) || red(pixels, header, 20, 220) || red(pixels, header, 300, 220));
            TNFreeImageBuffer(tn.h, pixels);

            // A library tile of another shape: the 4:3 picture letter-boxed, 120 x 90 from x 20.
            TNUseInternalResize(tn.h, TRUE, 160, 90, TRUE);
            pixels = TNScreenShot(tn.h, 0, &header, &count);
            ASSERT_TRUE(pixels) << qPrintable(tn.h->LastError());
            ASSERT_EQ(header.biWidth, 160);
            ASSERT_EQ(header.biHeight, 90);
            // The scale is 90 / 240 = 0.375 and the picture starts at x 20, so (26, 6) is (16, 16)
            // in the full picture, inside the square. Likewise (134, 6) is (304, 16), the top
            // right corner.
            EXPECT_TRUE(red(pixels, header, 26, 6));
            EXPECT_FALSE(red(pixels, header, 10, 6)) << "the padding is left of the picture";
            EXPECT_FALSE(red(pixels, header, 134, 6));
            TNFreeImageBuffer(tn.h, pixels);
        }
    }
}

TEST_F(ThumbNail, BadInputGivesNoPictureAndSaysWhy)
{
    Instance missing(QStringLiteral("/nonexistent/clip.mp4"));
    EXPECT_EQ(TNRestoreScreenShootGraph(missing.h), E_FAIL);
    BITMAPINFOHEADER header;
    // Starts at a value other than 0, so the check below proves that a failed call resets it.
    uint32_t count = 7;
    EXPECT_EQ(TNScreenShot(missing.h, 0, &header, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(missing.h->LastError().contains(QLatin1String("/nonexistent/clip.mp4")));
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    Instance audio(FixturePath("audio.wav"));
    // No graph was restored for this instance: the shot itself has to fail for a file without
    // video, and leave a reason.
    EXPECT_EQ(TNScreenShot(audio.h, 0, &header, &count), nullptr);
    EXPECT_FALSE(audio.h->LastError().isEmpty());
    // A buffer that is not the library's is left alone; null instances are ignored.
    uint8_t stranger = 0;
    // The address is on the stack, so trying to free it would corrupt memory.
    TNFreeImageBuffer(audio.h, &stranger);
    TNFreeImageBuffer(nullptr, nullptr);
    EXPECT_EQ(TNScreenShot(nullptr, 0, &header, &count), nullptr);
}

TEST_F(ThumbNail, MissingComponentGivesNoInstance)
{
    // Succeeds because the suite's setup has registered the component.
    ASSERT_TRUE(UnregisterComponentFactory(CLSID_QVLThumbNail));
    EXPECT_EQ(TNCreateNewInstance(), nullptr);
    // The registry is shared by the whole process, so the component is put back for tests that run
    // later.
    ASSERT_TRUE(RegisterThumbNailComponent());
    TNInstance again = TNCreateNewInstance();
    EXPECT_NE(again, nullptr);
    TNReleaseInstance(again);
}

} // namespace
