/*
 * Pins the lenient text conversions for times, sizes and plain numbers. The first two run as
 * tables of text and expected value, with PrintTo naming a failing row by its text; the number
 * readers are checked directly. Bad or partial text gives a value, often 0, and no error.
 */
#include <gtest/gtest.h>

#include "core/LenientText.h"

namespace {

struct TimeCase {
    const char* text;
    int64_t expected;
};

void PrintTo(const TimeCase& c, std::ostream* os)
{
    *os << c.text;
}

class TimeString : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeString, Converts)
{
    EXPECT_EQ(TimeStringToRefTime(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

// Results count 100 ns units: 1 min 30 s is 900000000, ".50" adds 500 ms (5000000), while ".5"
// adds just 5 ms (50000).
INSTANTIATE_TEST_SUITE_P(
    Texts, TimeString,
    testing::Values(TimeCase{"00:01:30.50", 905000000},  // two digits: hundredths
                    TimeCase{"00:01:30.5", 900050000},   // other lengths: milliseconds
                    TimeCase{"00:01:30.500", 905000000},
                    TimeCase{"1:30.50", 0},              // shorter than 8 characters
                    TimeCase{"01:02:03", 37230000000},   // no fraction
                    TimeCase{"01 02-03..004", 37230040000},  // any separators, runs count as one
                    TimeCase{"12345678", 0},             // no minutes or seconds
                    TimeCase{"aa:bb:cc.dd", 0},          // no digits read as 0
                    TimeCase{"99999999999999999999:00:00", INT64_MAX}));  // saturates, no overflow

struct SizeCase {
    const char* text;
    int64_t expected;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.text;
}

class SizeString : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeString, Converts)
{
    EXPECT_EQ(SizeStringToBytes(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

// Units are powers of 1024, so 700 MB is 700 * 1048576 = 734003200. In "1.5G" the number ends at
// the dot and the G has no effect, which leaves 1.
INSTANTIATE_TEST_SUITE_P(Texts, SizeString,
                         testing::Values(SizeCase{"700 MB", 734003200}, SizeCase{"1.5G", 1}, SizeCase{"2g", 2147483648},
                                         SizeCase{"64K", 65536}, SizeCase{"1 0 0", 100}, SizeCase{"4096", 4096},
                                         SizeCase{"MB", 0}, SizeCase{"", 0}));

TEST(LenientNumbers, ReadLikeTheRuntime)
{
    EXPECT_EQ(LenientInt64(QStringLiteral("  -42abc")), -42);
    EXPECT_EQ(LenientInt64(QStringLiteral("+7")), 7);
    EXPECT_EQ(LenientInt64(QStringLiteral("x1")), 0);
    EXPECT_EQ(LenientInt64(QStringLiteral("3000000000")), 3000000000LL);
    // The 32-bit reader clamps to its range where a plain cast would wrap to a negative number.
    EXPECT_EQ(LenientInt32(QStringLiteral("3000000000")), INT32_MAX);
    EXPECT_EQ(LenientInt32(QStringLiteral("-3000000000")), INT32_MIN);
    EXPECT_DOUBLE_EQ(LenientDouble(QStringLiteral("0.50000000000000")), 0.5);
    EXPECT_DOUBLE_EQ(LenientDouble(QStringLiteral("1.5e2x")), 150.0);
    // An exponent mark without digits is ignored, and the number before it stands.
    EXPECT_DOUBLE_EQ(LenientDouble(QStringLiteral("2e")), 2.0);
    EXPECT_DOUBLE_EQ(LenientDouble(QStringLiteral("nan")), 0.0);
}

} // namespace
