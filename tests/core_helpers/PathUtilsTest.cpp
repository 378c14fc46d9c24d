/*
 * Table tests for small text helpers: taking paths apart, deriving file names from other names,
 * shortening a name to a pixel width, comparing versions, formatting sizes, and looking up
 * language names. The functions are called with plain values and compared with literal results, so
 * a row can be added without any setup. Most loops attach the row's input to a failure, which
 * tells the rows of one table apart. Many rows fix what happens on empty, malformed or overflowing
 * input, and callers may rely on those results.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QString>
#include <vector>

#include "core/LanguageNames.h"
#include "core/PathUtils.h"
#include "platform/shell/ShellFolders.h"

namespace {

// The title is the name without its last extension; the folder keeps its closing slash, so folder
// and full name joined give the path again.
struct PathRow {
    const char* path;
    const char* folder;
    const char* title;
    const char* nameWithExtension;
    const char* extension;
};

// Only the last dot of the name starts an extension. A dot at the very beginning does not, so
// .hidden is all title, and a dot in a folder name, as in /v.d/name, is ignored.
TEST(PathParts, SplitsFolderTitleAndExtension)
{
    const std::vector<PathRow> rows = {
        {"/a/b.tar.gz", "/a/", "b.tar", "b.tar.gz", "gz"},
        {"/v/clip.mp4", "/v/", "clip", "clip.mp4", "mp4"},
        {"clip.mp4", "", "clip", "clip.mp4", "mp4"},
        {"/v/noext", "/v/", "noext", "noext", ""},
        {"/v/.hidden", "/v/", ".hidden", ".hidden", ""},
        {"/v.d/name", "/v.d/", "name", "name", ""},
        {"/v/", "/v/", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const PathRow& row : rows) {
        SCOPED_TRACE(row.path);
        const QString path = QString::fromUtf8(row.path);
        EXPECT_EQ(GetFileFolder(path), QString::fromUtf8(row.folder));
        // The flag asks for the extension to be left off.
        EXPECT_EQ(GetFileNamePart(path, true), QString::fromUtf8(row.title));
        EXPECT_EQ(GetFileNamePart(path, false), QString::fromUtf8(row.nameWithExtension));
        EXPECT_EQ(GetFileExtension(path), QString::fromUtf8(row.extension));
    }
}

TEST(PathNames, ProcessUniqueNameCarriesTheProcessId)
{
    // The id differs from run to run, so the expected name is built here; it goes between title
    // and extension.
    const QString pid = QString::number(GetCurrentProcessId());
    EXPECT_EQ(MakeProcessUniqueFileName(QStringLiteral("/v/clip.mp4")), QStringLiteral("/v/clip_") + pid + ".mp4");
}

// Reference and model are a known pair of names; the companion is the file for which a name like
// the model's is wanted.
struct CompanionRow {
    const char* reference;
    const char* model;
    const char* companion;
    const char* expected;
};

// The reference title is replaced by the companion's wherever it occurs in the model's title: x_x
// becomes y_y. The folder comes from the companion and the extension from the model. If the title
// does not occur, the model's name is kept, and without a companion the result is empty.
TEST(PathNames, DeriveCompanionFileName)
{
    const std::vector<CompanionRow> rows = {
        {"/a/CAM1_trip.mp4", "/a/CAM1_trip_cut.mp4", "/b/CAM2_trip.mp4", "/b/CAM2_trip_cut.mp4"},
        {"/a/x.mp4", "/a/x_x.avi", "/c/y.mp4", "/c/y_y.avi"},
        {"/a/x.mp4", "/a/other.mkv", "/c/y.mp4", "/c/other.mkv"},
        {"/a/x.mp4", "/a/x.mp4", "", ""},
        // An empty reference title replaces nothing (it would match everywhere).
        {"/a/.mp4", "/a/film.mkv", "/c/side.mp4", "/c/film.mkv"},
        {"", "/a/film.mkv", "/c/side.mp4", "/c/film.mkv"},
    };
    for (const CompanionRow& row : rows) {
        SCOPED_TRACE(row.model);
        EXPECT_EQ(DeriveCompanionFileName(row.reference, row.model, row.companion), QString::fromUtf8(row.expected));
    }
}

// Reads the number after the last underscore of the title, stopping at the first other character,
// so 7x gives 7. Values too large for 32 bits stop at 2147483647. A zero also stands for no suffix
// or no digits, and underscores in folder names don't count.
TEST(PathNames, TitleNumberSuffix)
{
    const std::vector<std::pair<const char*, int32_t>> rows = {
        {"/v/film_1234.ssp", 1234}, {"/v/film.ssp", 0},      {"/v/a_b_7x.ssp", 7},
        {"/v/a_.ssp", 0},           {"/v/a_-3.ssp", -3},     {"/v/a_99999999999.ssp", 2147483647},
        {"/v_1/film.ssp", 0},
    };
    for (const auto& [path, expected] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetTitleNumberSuffix(QString::fromUtf8(path)), expected);
    }
}

// Some types share an extension (4 and 7, 6 and 8), so a type can't be found back from it. Type 13
// and numbers outside the table give an empty string.
TEST(PathNames, ExtensionForFileType)
{
    const std::vector<std::pair<int32_t, const char*>> rows = {
        {1, "avi"}, {2, "asf"},  {3, "mpa"},  {4, "mpg"},  {5, "ts"},  {6, "ves"}, {7, "mpg"}, {8, "ves"},
        {9, "wav"}, {10, "h264"}, {11, "mkv"}, {12, "mp4"}, {13, ""}, {14, "flv"}, {0, ""},    {-1, ""},
    };
    for (const auto& [type, expected] : rows)
        EXPECT_EQ(ExtensionForFileType(type), QString::fromUtf8(expected)) << type;
}

// Every character is 10 pixels wide, except "W" with 30.
int FixedWidth(const QString& text)
{
    // The 20 comes on top of the 10 each character already has, so "WW.mp4" measures 60 + 40 =
    // 100.
    return static_cast<int>(text.size() * 10 + text.count(u'W') * 20);
}

struct FitRow {
    const char* name;
    int width;
    const char* expected;
};

// The title loses characters from its end until title, three dots and extension fit: "holid...mp4"
// is 11 characters, exactly 110 pixels. The result can still be wider than asked: "...mpeg2video"
// takes 130 pixels where 70 were allowed, so callers can't count on the width.
TEST(FitFileNameToWidth, ShortensBeforeTheExtension)
{
    const std::vector<FitRow> rows = {
        {"holiday_video.mp4", 200, "holiday_video.mp4"}, // fits
        {"holiday_video.mp4", 110, "holid...mp4"},
        {"holiday_video.mp4", 60, "holiday_video.mp4"}, // not even "a...mp4" fits
        {"holiday_video", 100, "holiday..."},           // no extension: the title's end goes
        // Short names and long extensions: nothing left of the title, and no endless cutting.
        {"WW.mp4", 70, "...mp4"},
        {"a.verylongextension", 100, "...verylongextension"},
        {"x.mpeg2video", 70, "...mpeg2video"},
        {"", 70, ""},
    };
    for (const FitRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The measuring function is passed in, which lets the test run without a font.
        EXPECT_EQ(FitFileNameToWidth(FixedWidth, row.width, QString::fromUtf8(row.name)), QString::fromUtf8(row.expected));
    }
}

struct VersionRow {
    const char* a;
    const char* b;
    int expected;
};

TEST(CompareVersionStrings, ComparesComponentByComponent)
{
    const std::vector<VersionRow> rows = {
        {"6.1.10", "6.1.9", 1},
        {"6.1.9", "6.1.10", -1},
        {"6,1", "6.1", 0},
        // Only the tokens both have count.
        {"6.1.1", "6.1", 0},
        {"6.1", "6.1.1", 0},
        {"6.1.0", "6.1", 0},
        {"1.2", "1.2.5", 0},
        {"1.3", "1.2.5", 1},
        {"", "", 0},
        {"2", "10", -1},
        {"1.x", "1.0", 0},
        {"1..2", "1.2", 0},
        {"99999999999999999999999", "1", 1},
    };
    for (const VersionRow& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_EQ(CompareVersionStrings(row.a, row.b), row.expected);
    }
}

struct SizeRow {
    int64_t bytes;
    // 0 to 3 stand for B, KB, MB and GB; 4 asks for the whole list of units in one text.
    int unit;
    const char* expected;
};

// 983 bytes are 0.95996 KB, below the limit, and give nothing, while 984 are 0.9609 KB and give
// 0.96. Decimals are cut: 1000 bytes are 0.9765 KB and show as 0.97. In the list, units are whole
// numbers and those that would be 0 are left out, except bytes. Negative sizes and unknown units
// give an empty string.
TEST(FormatSize, InUnit)
{
    const std::vector<SizeRow> rows = {
        {1536, 1, "1.50 KB"},
        {500, 1, ""}, // below 0.96 of the unit
        {1000, 1, "0.97 KB"},
        {983, 1, ""},
        {984, 1, "0.96 KB"},
        {500, 0, "500.00 B"},
        {0, 0, "0.00 B"},
        {1536, 4, "1 536 B / 1 KB"},
        {1234567, 4, "1 234 567 B / 1 205 KB / 1 MB"},
        {1023, 4, "1 023 B"},
        {0, 4, "0 B"},
        {1073741824, 3, "1.00 GB"},
        {1535, 1, "1.49 KB"},       // cut off, not rounded
        {1610612735, 3, "1.50 GB"}, // 1.4999999990 is 1.500000 at six decimals
        {1048575, 2, "0.99 MB"},
        {-1, 0, ""},
        {1024, 5, ""},
        {1024, -1, ""},
    };
    for (const SizeRow& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(FormatSizeInUnit(row.bytes, row.unit), QString::fromUtf8(row.expected)) << "unit " << row.unit;
    }
}

// Here the next unit starts only above 1024, not at it: 1024 bytes stay in Bytes and 1048576 bytes
// stay 1024.00 KB. That differs from the 0.96 limit of FormatSizeInUnit.
TEST(FormatSize, ByteSize)
{
    const std::vector<std::pair<int64_t, const char*>> rows = {
        {512, "512.00 Bytes"}, {1024, "1024.00 Bytes"}, {1536, "1.50 KB"},
        {1048576, "1024.00 KB"}, {1572864, "1.50 MB"},  {1073741825, "1.00 GB"},
    };
    for (const auto& [bytes, expected] : rows)
        EXPECT_EQ(FormatByteSize(bytes), QString::fromUtf8(expected)) << bytes;
}

TEST(TextHelpers, BytesToHexAndUpperCase)
{
    // 00 and 0F show that each byte keeps its leading zero.
    const unsigned char bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, sizeof bytes), QStringLiteral("000FA5FF"));
    EXPECT_EQ(BytesToHex(bytes, 0), QString());
    // A null pointer gives an empty string even with a length of 4, and must not be read.
    EXPECT_EQ(BytesToHex(nullptr, 4), QString());
    EXPECT_EQ(ToUpperCopy(QStringLiteral("abc ünd")), QStringLiteral("ABC ÜND"));
}

TEST(TextHelpers, MakeDialogFilter)
{
    EXPECT_EQ(MakeDialogFilter("Video", "mp4"), QStringLiteral("Video (*.mp4)|*.mp4|"));
    // Without an extension the filter matches every file.
    EXPECT_EQ(MakeDialogFilter("Video"), QStringLiteral("Video (*.*)|*.*|"));
}

// Codes match only in lower case and with three letters; fre and fra, or ger and deu, are two
// codes for one language. Unknown codes and null give an empty string, not a null pointer, so the
// result can be used without a check.
TEST(LanguageNames, LooksUpIsoCodesExactly)
{
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"eng", "English"}, {"fre", "French"}, {"fra", "French"}, {"ger", "German"}, {"deu", "German"},
        {"spa", "Spanish"}, {"ENG", ""},       {"en", ""},        {"", ""},          {"xyz", ""},
    };
    for (const auto& [code, name] : rows) {
        EXPECT_STREQ(GetLanguageNameFromISO639(code), name) << code;
        EXPECT_EQ(GetLanguageNameW(QString::fromUtf8(code)), QString::fromUtf8(name)) << code;
    }
    EXPECT_STREQ(GetLanguageNameFromISO639(nullptr), "");
    // The accented letter shows that the name is decoded as UTF-8 on its way into a QString.
    EXPECT_EQ(GetLanguageNameW(QStringLiteral("vol")), QStringLiteral("Volapük"));
    // The length 5 keeps the NUL and the x in the string. A lookup that stopped at the NUL would
    // wrongly find "eng".
    EXPECT_EQ(GetLanguageNameW(QString::fromUtf16(u"eng\0x", 5)), QString());
}

// Leading blanks and one sign are accepted, and reading stops at the first other character.
// 9223372036854775808 is one above the largest value and is held at INT64_MAX, yet with a minus
// sign it is exactly INT64_MIN, so the limit has to depend on the sign.
TEST(ParseLeadingInteger, ReadsLikeAtoiWithoutOverflow)
{
    const std::vector<std::pair<const char*, int64_t>> rows = {
        {"42", 42},   {"  -7x", -7}, {"+3", 3}, {"abc", 0}, {"", 0},
        {"9223372036854775807", INT64_MAX}, {"9223372036854775808", INT64_MAX},
        {"-9223372036854775808", INT64_MIN}, {"-99999999999999999999", INT64_MIN},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(ParseLeadingInteger(QString::fromUtf8(text)), expected) << text;
}

} // namespace
