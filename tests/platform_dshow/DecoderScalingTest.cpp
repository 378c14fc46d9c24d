// The decoder's conversion of a picture for its output: a picture the scaler refuses is a
// failure that names the stream's file and carries FFmpeg's own message, never a sample of
// whatever the buffer held.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dshow/FfmpegDecoder.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

TEST(DecoderScaling, APictureTheScalerRefusesFailsNamingTheFileAndFFmpegsMessage)
{
    constexpr int kSize = 16;
    ff::SwsPtr sws(sws_getContext(kSize, kSize, AV_PIX_FMT_YUV420P, kSize, kSize, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(sws);
    ff::FramePtr frame = ff::MakeFrame();
    ASSERT_TRUE(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kSize;
    frame->height = kSize;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    uint8_t* planes[1] = {out.data()};
    const int strides[1] = {kSize * 4};
    const QString file = QStringLiteral("/media/clip one.mp4");
    EXPECT_FALSE(ScalePicture(sws.get(), frame.get(), planes, strides, file).IsError()) << "a whole picture";

    // The chroma planes missing (the buffers stay with the frame, which frees them).
    frame->data[1] = frame->data[2] = nullptr;
    const ff::Error error = ScalePicture(sws.get(), frame.get(), planes, strides, file);
    ASSERT_TRUE(error.IsError());
    EXPECT_EQ(error.operation, QStringLiteral("sws_scale"));
    EXPECT_EQ(error.file, file);
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error.code, text, sizeof text);
    EXPECT_EQ(error.message, QString::fromUtf8(text));
    EXPECT_FALSE(error.message.isEmpty());
    EXPECT_TRUE(error.ToString().contains(file)) << error.ToString().toStdString();
}

// The pictures' memory is used again once downstream lets go of it: a fresh 4K picture each
// frame costs 33 MB of pages faulted in. Small buffers and picture-sized ones (huge pages) alike.
class PictureBufferPool : public ::testing::TestWithParam<std::pair<size_t, size_t>> {};

TEST_P(PictureBufferPool, ABufferLetGoIsUsedAgainUntilTheSizeChanges)
{
    const auto [size, otherSize] = GetParam();
    auto pool = std::make_shared<CPictureBufferPool>();
    std::shared_ptr<BYTE> first = pool->Take(size);
    ASSERT_TRUE(first);
    BYTE* const memory = first.get();
    memory[0] = 1;
    memory[size - 1] = 1;
    std::shared_ptr<BYTE> held = pool->Take(size);
    EXPECT_NE(held.get(), memory) << "a buffer still held is not given twice";
    first.reset();
    EXPECT_EQ(pool->Take(size).get(), memory);
    // Another picture size: a buffer of the old one coming back is not kept for it.
    std::shared_ptr<BYTE> other = pool->Take(otherSize);
    BYTE* const otherMemory = other.get();
    otherMemory[otherSize - 1] = 1;
    held.reset();
    other.reset();
    EXPECT_EQ(pool->Take(otherSize).get(), otherMemory);
    // A buffer let go after its pool is gone is freed, not handed back.
    std::shared_ptr<BYTE> late = pool->Take(otherSize);
    pool.reset();
    late.reset();
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureBufferPool,
                         ::testing::Values(std::pair<size_t, size_t> {4096, 8192},
                                           std::pair<size_t, size_t> {size_t(1920) * 1080 * 4, size_t(3840) * 2160 * 4}));

} // namespace
