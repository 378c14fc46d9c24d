// Library entries: frame times and counts, the strip's choice among cached times, name
// elision, camera marks and the drag payload.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtEndian>

#include "medialib/MLCThumbnailsItem.h"
#include "medialib/MediaLibThumbnailWorker.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"

namespace {

constexpr int64_t kSecond = 10000000;

std::vector<int64_t> Seconds(std::initializer_list<int> s)
{
    std::vector<int64_t> out;
    for (int v : s)
        out.push_back(v * kSecond);
    return out;
}

// Every character is 7 pixels wide.
int FixedWidth(const QString& s)
{
    return static_cast<int>(s.size()) * 7;
}

}  // namespace

TEST(LibraryThumbnailTimes, SharesOfTheDurationOrEntriesOfADensePositionList)
{
    EXPECT_EQ(GetLibraryThumbnailTimes(100 * kSecond, {}), Seconds({10, 20, 30, 40, 50, 60, 70, 80, 90}));
    std::vector<int64_t> positions;
    for (int i = 0; i < 50; ++i)
        positions.push_back(i * kSecond);
    // 50 entries one second apart over 100 s: the entries at 5, 10, ..., 45.
    EXPECT_EQ(GetLibraryThumbnailTimes(100 * kSecond, positions), Seconds({5, 10, 15, 20, 25, 30, 35, 40, 45}));
    // A sparse list (gaps of a tenth or more) is not used.
    EXPECT_EQ(GetLibraryThumbnailTimes(100 * kSecond, Seconds({0, 10, 20})), Seconds({10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_TRUE(GetLibraryThumbnailTimes(nullptr).empty());
}

TEST(LibraryThumbnailTimes, CountsPerWidthAndStripChoice)
{
    const struct {
        int width;
        int count;
    } counts[] = {{40, 1}, {110, 1}, {111, 2}, {300, 3}, {330, 3}, {331, 4}, {990, 9}};
    for (const auto& row : counts)
        EXPECT_EQ(GetLibraryThumbnailCount(row.width), row.count) << row.width;

    const auto nine = Seconds({1, 2, 3, 4, 5, 6, 7, 8, 9});
    const struct {
        int count;
        std::vector<int64_t> expected;
    } picks[] = {
        {3, Seconds({1, 5, 9})},
        {4, Seconds({1, 2, 8, 9})},
        {1, Seconds({5})},
        {9, nine},
        {12, nine},  // never more than there are
        {0, {}},
    };
    for (const auto& row : picks)
        EXPECT_EQ(PickStripTimes(nine, row.count), row.expected) << row.count;
    EXPECT_TRUE(PickStripTimes({}, 3).empty());
}

TEST(LibraryNameElision, KeepsTheExtensionOnWideRowsAndNeverRunsPastTheStart)
{
    const struct {
        QString name;
        int width;
        QString expected;
    } rows[] = {
        {"short.mp4", 200, "short.mp4"},
        // 30 characters at 7 px do not fit 160: shortened before the extension, its dot gone.
        {"a_rather_long_holiday_clip.mp4", 160, "a_rather_long_ho...mp4"},
        // Narrow rows lose the extension.
        {"a_rather_long_holiday_clip.mp4", 100, "a_rather_lo..."},
        // A short name with a long extension: one character is all that stays before the dots.
        {"abcd.abcdefghijklmnopqr", 160, "a...abcdefghijklmnopqr"},
        {"x.averyveryveryverylongextension", 160, ""},
        {"abcdefghijklmnop", 20, ""},
        {"", 10, ""},
    };
    for (const auto& row : rows) {
        const QString shown = ElideLibraryName(row.name, row.width, FixedWidth);
        EXPECT_EQ(shown, row.expected) << row.name.toStdString() << " in " << row.width;
        EXPECT_LE(FixedWidth(shown), row.width);
    }
}

TEST(LibraryCameraMarks, ShownForNamedCamerasOrPairs)
{
    EXPECT_TRUE(IsLibrarySingleCamera("/v/holiday.mp4", false));
    EXPECT_FALSE(IsLibrarySingleCamera("/v/holiday.mp4", true));
    EXPECT_FALSE(IsLibrarySingleCamera("/v/trip_CAM2_01.mp4", false));
    EXPECT_TRUE(IsLibrarySingleCamera("/v/trip_cam2_01.mp4", false));  // the case counts

    // The CAM2 mark sits 61 px left of a wide row's right edge, CAM1 13 px further left.
    QRect cam1, cam2;
    MLCThumbnailsItem::CameraMarkRects(QRect(0, 0, 300, 108), 1, &cam1, &cam2);
    EXPECT_EQ(cam2.right() + 1, 239);
    EXPECT_EQ(cam1.right() + 1, cam2.left() - 13);
    // Narrow rows squeeze both marks to nothing.
    MLCThumbnailsItem::CameraMarkRects(QRect(0, 0, 60, 108), 1, &cam1, &cam2);
    EXPECT_EQ(cam1.width(), 0);
    EXPECT_EQ(cam2.width(), 0);
}

TEST(MediaLibElementPayload, RoundTripsAndRefusesForeignOrMalformedData)
{
    std::vector<int32_t> ids;
    ASSERT_TRUE(ParseMediaLibElement(MakeMediaLibElement({4, 7, 1}), &ids));
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 7, 1}));

    QByteArray foreign = MakeMediaLibElement({4});
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(QCoreApplication::applicationPid() + 1), foreign.data() + 4);
    QByteArray overstated = MakeMediaLibElement({4, 5});
    qToLittleEndian<uint32_t>(1000, overstated.data() + 8);
    QByteArray badMagic = MakeMediaLibElement({4});
    badMagic[0] = 'x';
    // Before the payload was self-contained, a drop read an address out of the first word.
    const QByteArray pointerOnly("\x10\x20\x30\x40", 4);
    for (const QByteArray& bad : {foreign, overstated, badMagic, pointerOnly, MakeMediaLibElement({}),
             MakeMediaLibElement({1}).left(14), QByteArray()})
        EXPECT_FALSE(ParseMediaLibElement(bad, &ids)) << bad.toHex().toStdString();
}

TEST(ToRGB565, PacksWholePixelsOnly)
{
    // The documented pixel: blue FF, green 00, red FF.
    const uint8_t magenta[] = {0xFF, 0x00, 0xFF, 0x00};
    EXPECT_EQ(MediaLibThumbnailWorker::ToRGB565(magenta, 4), (std::vector<uint8_t>{0x1F, 0xF8}));
    const uint8_t pixels[] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFC, 0x00, 0x00, 0xAA};
    // Lengths 0 to 9: floor(length / 4) pixels; a partial pixel is neither read nor written.
    for (size_t length = 0; length <= 9; ++length) {
        const auto out = MediaLibThumbnailWorker::ToRGB565(pixels, length);
        ASSERT_EQ(out.size(), (length / 4) * 2) << length;
        if (length >= 4) {
            EXPECT_EQ(out[0], 0xFF);
            EXPECT_EQ(out[1], 0xFF);
        }
        if (length >= 8) {
            EXPECT_EQ(out[2], 0xE0);  // green 0xFC -> 63 << 5
            EXPECT_EQ(out[3], 0x07);
        }
    }
}
