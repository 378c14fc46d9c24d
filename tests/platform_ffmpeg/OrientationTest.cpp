// The turn a display matrix asks for, applied to pixels: every orientation a matrix can give a
// rectangle, written out by hand for a 3 x 2 picture, and the matrices that are left alone.
#include <gtest/gtest.h>

#include <vector>

#include "Fixtures.h"
#include "platform/ffmpeg/Orientation.h"

extern "C" {
#include <libavutil/display.h>
}

namespace {

// The expected result is spelled out and not computed: width and height describe the shown
// picture, and shown must hold width * height values in row order.
struct TurnCase {
    const char* name;
    double angle;  // av_display_rotation_set: clockwise degrees
    bool hflip, vflip;
    int width, height;            // of the shown picture
    std::vector<uint32_t> shown;  // rows of the shown picture
};

// GoogleTest finds this overload by the argument's type and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const TurnCase& c, std::ostream* os)
{
    *os << c.name;
}

// The stored picture, 3 x 2:  1 2 3 / 4 5 6.
const std::vector<uint32_t> kStored {1, 2, 3, 4, 5, 6};

class TurnsPixels : public ::testing::TestWithParam<TurnCase> {};

TEST_P(TurnsPixels, AsTheMatrixSays)
{
    const TurnCase c = GetParam();
    int32_t m[9];
    av_display_rotation_set(m, c.angle);
    // The flip acts on the already turned picture. For QuarterMirrored the turn gives rows 4 1 / 5
    // 2 / 6 3, and mirroring each row gives 1 4 / 2 5 / 3 6.
    av_display_matrix_flip(m, c.hflip, c.vflip);
    const ff::Orientation o = ff::OrientationOfMatrix(m);
    ASSERT_EQ(o.ShownWidth(3, 2), c.width);
    ASSERT_EQ(o.ShownHeight(3, 2), c.height);
    // Upright is the one case that lists the stored order, so it alone must count as identity.
    EXPECT_EQ(o.IsIdentity(), c.shown == kStored);

    // A turn moves pixels without adding any, so six entries fit both the 3 x 2 and the 2 x 3
    // shape.
    std::vector<uint32_t> top(kStored.size());
    ff::OrientPixels32(reinterpret_cast<const uint8_t*>(kStored.data()), 3 * 4, 3, 2,
                       reinterpret_cast<uint8_t*>(top.data()), int64_t(c.width) * 4, o);
    EXPECT_EQ(top, c.shown);

    // Into bottom-up rows, as a bitmap with a positive height lies in memory.
    std::vector<uint32_t> bottomUp(kStored.size());
    // The destination starts at the last row in memory and the negative stride walks back. For a 2
    // x 3 result that is element 4, then 2, then 0.
    ff::OrientPixels32(reinterpret_cast<const uint8_t*>(kStored.data()), 3 * 4, 3, 2,
                       reinterpret_cast<uint8_t*>(bottomUp.data() + size_t(c.width) * (c.height - 1)),
                       -int64_t(c.width) * 4, o);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(bottomUp[size_t((c.height - 1 - y) * c.width + x)], c.shown[size_t(y * c.width + x)]) << x << "," << y;
}

// The lambda makes each case's name part of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Matrices, TurnsPixels,
    ::testing::Values(TurnCase {"Upright", 0, false, false, 3, 2, {1, 2, 3, 4, 5, 6}},
                      TurnCase {"QuarterClockwise", 90, false, false, 2, 3, {4, 1, 5, 2, 6, 3}},
                      TurnCase {"QuarterCounterClockwise", -90, false, false, 2, 3, {3, 6, 2, 5, 1, 4}},
                      TurnCase {"Half", 180, false, false, 3, 2, {6, 5, 4, 3, 2, 1}},
                      TurnCase {"Mirrored", 0, true, false, 3, 2, {3, 2, 1, 6, 5, 4}},
                      TurnCase {"UpsideDown", 0, false, true, 3, 2, {4, 5, 6, 1, 2, 3}},
                      TurnCase {"QuarterMirrored", 90, true, false, 2, 3, {1, 4, 2, 5, 3, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Orientation, OddAnglesAndMissingMatricesLeaveThePictureAsStored)
{
    int32_t m[9];
    // None of these is a multiple of 90 degrees, so no exchange of rows and columns could show
    // them.
    for (double angle : {45.0, 30.0, -135.0}) {
        av_display_rotation_set(m, angle);
        EXPECT_TRUE(ff::OrientationOfMatrix(m).IsIdentity()) << angle;
    }
    EXPECT_TRUE(ff::OrientationOfMatrix(nullptr).IsIdentity());
    // A scaled matrix is not a plain turn either.
    av_display_rotation_set(m, 90);
    for (int32_t& v : m)
        v *= 2;
    EXPECT_TRUE(ff::OrientationOfMatrix(m).IsIdentity());
}

TEST(Orientation, StreamsReadTheirDisplayMatrix)
{
    struct Row {
        const char* file;
        bool swaps, identity;
    };
    // Quarter turns swap width and height. A half turn keeps the size but still moves pixels, so
    // swaps and identity are both false for it.
    for (const Row& r : {Row {"mp4_h264_rot90.mp4", true, false}, Row {"mov_h264_aac_rot270.mov", true, false},
                         Row {"mp4_h264_rot180.mp4", false, false}, Row {"mp4_h264_2aac.mp4", false, true}}) {
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(r.file));
        ff::Error err;
        auto in = ff::OpenInput(FixturePath(QString::fromLatin1(r.file)), nullptr, &err);
        ASSERT_TRUE(in) << err.ToString().toStdString();
        const int v = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // The search returns a negative error code when there is no video stream, which must not
        // reach the index into streams below.
        ASSERT_GE(v, 0) << r.file;
        const ff::Orientation o = ff::OrientationOf(in->streams[v]);
        EXPECT_EQ(o.SwapsSize(), r.swaps) << r.file;
        EXPECT_EQ(o.IsIdentity(), r.identity) << r.file;
    }
}

} // namespace
