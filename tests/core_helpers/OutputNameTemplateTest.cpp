/*
 * Pins down, table by table, how a mask such as [source]_[n:4] becomes an output file name, and
 * the helpers used around it. Expansion takes the mask, a source name with a counter, and a time;
 * an empty result is how it refuses a mask or a name. The counter helpers read the same bracket
 * syntax but are stricter about what a counter token is. The last tests cover cutting a number
 * suffix off a path and choosing a unit for a size.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QDateTime>
#include <vector>

#include "core/OutputNameTemplate.h"

namespace {

struct ExpandRow {
    const char* mask;
    const char* source;
    int32_t counter;
    // Null selects the width-cap check in the loop instead of a literal text.
    const char* expected;
};

// A fixed time makes the [time] row repeatable, and its one-digit month, day, minute and second
// show the zero padding.
const QDateTime kNow(QDate(2016, 3, 5), QTime(14, 7, 9));

// Options in a token are read from left to right and a later width wins. The width pads with
// zeros, does not cut, and leaves the sign out: -7 with width 4 gives -0007. A start value
// replaces the counter unless it is negative; a missing or unreadable one counts as 0. Names "."
// and ".." are refused, while "..." is an ordinary name.
TEST(ExpandOutputNameTemplate, MaskLanguage)
{
    const std::vector<ExpandRow> rows = {
        {"[source]_[n:4]", "holiday", 7, "holiday_0007"},
        {"clip [n:2,n_start=3]", "any", 9, "clip 03"},
        {"clip [n_start=3,n:2]", "any", 9, "clip 3"}, // the width after n_start is not read
        {"[n,n_start=-1]", "any", 12, "12"},
        {"[n_start]", "any", 5, "0"},
        {"[n_start=x]", "any", 5, "0"},
        {"[n_start=4=5]", "any", 5, "4"},
        {"[name]", "any", 5, "5"}, // a token that begins with n is a number token
        {"[n:4]", "any", -7, "-0007"},
        {"[n:4]", "any", 12345, "12345"},
        {"[n:0]", "any", 7, "7"},
        {"[nx:5]", "any", 7, "7"},
        {"[n:2,n:5]", "any", 7, "00007"},
        {"[source]_[time]", "a", 0, "a_2016_03_05_14_07_09"},
        {"[Source]_x", "holiday", 0, "[Source]_x"}, // unknown tokens stay
        {"plain", "any", 0, "plain"},
        {"a]b", "any", 0, "a]b"}, // a closing bracket alone is literal text
        {"[a", "any", 0, ""},    // malformed
        {"[a[b]", "any", 0, ""},
        {"[source]:x", "holiday", 0, ""}, // colon
        {"[source]", "a/b", 0, ""},
        {"", "any", 0, ""},
        // Unknown or empty tokens stay as written; a mask that expands to nothing gives itself.
        {"[Source]_[date]", "holiday", 0, "[Source]_[date]"},
        {"[]", "any", 0, "[]"},
        {"[source]", "", 0, "[source]"},
        {"[source][Source]", "", 0, "[Source]"},
        {"x[source]", "", 0, "x"},
        {"_[source]-", "", 0, "_-"},
        {"[source]", "_", 0, "_"},
        // Only a result that names no file is refused.
        {"[source]", ".", 0, ""},
        {"..", "any", 0, ""},
        {"[source].", ".", 0, ""},
        {"[source]..", ".", 0, "..."},
        // A huge width is capped instead of building a huge string.
        {"[n:2000000000]", "any", 1, nullptr},
    };
    for (const ExpandRow& row : rows) {
        SCOPED_TRACE(row.mask);
        const QString result = ExpandOutputNameTemplate(row.mask, COutputNameParams(row.source, row.counter), kNow);
        // The capped number is 260 characters long: 259 zeros and the digit 1.
        if (row.expected)
            EXPECT_EQ(result, QString::fromUtf8(row.expected));
        else
            EXPECT_EQ(result, QString(259, u'0') + u'1');
    }
}

// Without a time argument the current time is used, so only the shape of the result can be
// checked, not its value.
TEST(ExpandOutputNameTemplate, CurrentTimeFormat)
{
    const QString result = ExpandOutputNameTemplate("[time]", COutputNameParams());
    EXPECT_TRUE(QDateTime::fromString(result, "yyyy_MM_dd_HH_mm_ss").isValid()) << result.toStdString();
}

TEST(CounterTokens, HasCounterToken)
{
    // One of the comma-separated items must be n itself, with or without a width. So [name] is no
    // counter here, although expansion prints a number for it, and one unclosed bracket makes the
    // whole mask count as having none.
    const std::vector<std::pair<const char*, bool>> rows = {
        {"[n:4]", true},       {"[x,n]", true},    {"[source]_[n]", true}, {"[name]", false},
        {"[source]", false},   {"[n_start=2]", false}, {"[n:4", false},    {"[n:4]_[a", false},
        {"n", false},          {"", false},
    };
    for (const auto& [mask, expected] : rows)
        EXPECT_EQ(HasCounterToken(mask), expected) << mask;
}

// Each counter token without a start gets one, and a start already there is kept. The start is
// inserted as plain text, so a word works as well as a number; a malformed mask gives an empty
// string, as in expansion.
TEST(CounterTokens, AddCounterStart)
{
    const std::vector<std::tuple<const char*, const char*, const char*>> rows = {
        {"[source]_[n:4]", "1", "[source]_[n:4,n_start=1]"},
        {"[n:4,n_start=5]", "1", "[n:4,n_start=5]"},
        {"[source]", "1", "[source]"},
        {"a[n]b[n:2]c", "prev_increment", "a[n,n_start=prev_increment]b[n:2,n_start=prev_increment]c"},
        {"[a", "1", ""},
        {"", "1", ""},
    };
    for (const auto& [mask, start, expected] : rows)
        EXPECT_EQ(AddCounterStart(mask, start), QString::fromUtf8(expected)) << mask;
}

// The cut is made at the last underscore of the title, so my_film_1234 keeps its first one.
TEST(OutputNameHelpers, RemoveNameSuffix)
{
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"/p/film_1234.ssp", "/p/film.ssp"},
        {"/p/my_film_1234.ssp", "/p/my_film.ssp"},
        {"/p/film.ssp", "/p/film.ssp"},
        {"/p/film_1234", "/p/film."},
        {"film_1.xtl", "film.xtl"},
    };
    for (const auto& [path, expected] : rows)
        EXPECT_EQ(RemoveNameSuffix(path), QString::fromUtf8(expected)) << path;
}

// A unit is used from 0.96 of it upwards. 1006632960 bytes are 0.9375 GB and stay 960.00 MB, while
// 1030792152 bytes just reach 0.96 GB.
TEST(OutputNameHelpers, FormatSizeAutoTakesTheLargestUnitWithText)
{
    const std::vector<std::pair<int64_t, const char*>> rows = {
        {0, "0.00 B"},           {500, "500.00 B"},          {1536, "1.50 KB"},
        {1048576, "1.00 MB"},    {1006632960, "960.00 MB"},  {1030792152, "0.96 GB"},
        {5368709120, "5.00 GB"},
    };
    for (const auto& [bytes, expected] : rows)
        EXPECT_EQ(FormatSizeAuto(bytes), QString::fromUtf8(expected)) << bytes;
    EXPECT_EQ(FormatSizeAuto(-1), QString());
}

} // namespace
