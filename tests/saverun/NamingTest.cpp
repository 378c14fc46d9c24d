// Output names and save-dialog filters, as tables of cases.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include "saving/OutputNaming.h"
#include "saving/SaveFilters.h"

using namespace engine;

namespace {

// Checks how output names are built and which filters a save dialog offers, mostly by running
// tables of cases. Taken replaces the disk with a fixed list of names, so collisions need no real
// files. The naming calls take their counter by reference and leave in it the number they used.
// The filter tests build the filter text and its map together, then compare them entry by entry,
// with indexes that start at one. Only the temporary name test touches the disk.
ExistsFn Taken(QStringList names)
{
    return [names](const QString& p) { return names.contains(p); };
}

} // namespace

TEST(OutputNaming, NumberedNames)
{
    // An empty current name means no output was named yet. Otherwise its last five characters are
    // replaced when they end in a four-digit number other than zero: movie2019 loses e2019 and
    // becomes movi_0004. The tail 0000 is not taken as a number, so take_0000 stays whole and gets
    // _0001 behind it.
    const struct {
        const char* name;
        QString source, current;
        int32_t counter;
        QStringList taken;
        QString expected;
        int32_t counterAfter;
    } rows[] = {
        {"first name", "/v/clip.mp4", "", 1, {}, "/v/clip_0001.mp4", 1},
        {"next number", "/v/clip.mp4", "/v/clip_0003.mp4", 4, {}, "/v/clip_0004.mp4", 4},
        {"skips taken names", "/v/clip.mp4", "/v/clip_0003.mp4", 4, {"/v/clip_0004.mp4", "/v/clip_0005.mp4"},
         "/v/clip_0006.mp4", 6},
        {"a year is read as a number", "/v/movie2019.mp4", "/v/movie2019.mp4", 4, {}, "/v/movi_0004.mp4", 4},
        {"zero stays", "/v/take_0000.mp4", "/v/take_0000.mp4", 1, {}, "/v/take_0000_0001.mp4", 1},
        {"no extension", "/v/clip", "", 1, {}, "/v/clip_0001.", 1},
        {"dotted folder, no extension", "/v/dir.v2/clip", "", 1, {}, "/v/dir.v2/clip_0001.", 1},
    };
    for (const auto& row : rows) {
        int32_t counter = row.counter;
        // With 4 and 5 taken the search ends at 6, and the counter comes back as 6, the number
        // used and not the next one.
        EXPECT_EQ(MakeNumberedOutputName(row.source, row.current, counter, Taken(row.taken)), row.expected) << row.name;
        EXPECT_EQ(counter, row.counterAfter) << row.name;
    }
}

TEST(OutputNaming, ExtensionComesFromTheFileNameOnly)
{
    // The folder keeps its closing separator, slash or backslash, and the extension starts after
    // the last dot behind it. A name that begins with its only dot is all extension.
    const struct {
        QString path, folder, name, ext;
    } rows[] = {
        {"/v/dir.v2/file", "/v/dir.v2/", "file", ""},
        {"C:\\v\\clip.mp4", "C:\\v\\", "clip", "mp4"},
        {"a.b.c", "", "a.b", "c"},
        {"/v/.hidden", "/v/", "", "hidden"},
    };
    for (const auto& row : rows) {
        const PathPieces p = SplitOutputPath(row.path);
        EXPECT_EQ(p.folder, row.folder) << row.path.toStdString();
        EXPECT_EQ(p.name, row.name) << row.path.toStdString();
        EXPECT_EQ(p.ext, row.ext) << row.path.toStdString();
    }
}

TEST(OutputNaming, MaskNamesStayInTheChosenFolder)
{
    // A mask with folder parts gives the same name as an empty mask, while leading dots alone are
    // dropped.
    const struct {
        QString mask;
        int32_t counter;
        QStringList taken;
        QString expected;
        int32_t counterAfter;
    } rows[] = {
        {"[source]_[n:4]", 1, {}, "/out/clip_0001.mkv", 1},
        {"[source]_[n:4]", 1, {"/out/clip_0001.mkv"}, "/out/clip_0002.mkv", 2},
        {"fixed", 1, {"/out/fixed.mkv"}, "/out/fixed.mkv", 1},  // no counter: the caller must ask
        {"../../etc/[source]", 1, {}, "/out/clip_0001.mkv", 1},
        {"..[source]", 1, {}, "/out/clip.mkv", 1},
        {"", 1, {}, "/out/clip_0001.mkv", 1},
    };
    for (const auto& row : rows) {
        int32_t counter = row.counter;
        // The source supplies the name clip; the current output supplies the folder /out/ and the
        // extension mkv, which the mask cannot change.
        const QString name = MakeTemplateOutputName("/v/clip.mp4", "/out/x.mkv", row.mask, counter, Taken(row.taken));
        EXPECT_EQ(name, row.expected) << row.mask.toStdString();
        EXPECT_EQ(counter, row.counterAfter) << row.mask.toStdString();
        // The prefix /out/ is five characters long, so no slash may follow from position 5 on.
        EXPECT_TRUE(name.startsWith(QLatin1String("/out/")) && !name.mid(5).contains(QLatin1Char('/')))
            << row.mask.toStdString();
    }
}

TEST(OutputNaming, FilterIndexByExtension)
{
    // Description and pattern form one pair, and pairs count from one: MP4 is 1, Several 2, MKV 3.
    const QString filter = QStringLiteral("MP4 files (*.mp4)|*.mp4|Several|*.a;*.b|MKV|*.mkv|All Files (*.*)|*.*||");
    EXPECT_EQ(FindSaveFilterIndex(filter, QStringLiteral("mp4")), 1);
    EXPECT_EQ(FindSaveFilterIndex(filter, QStringLiteral("mkv")), 3);
    // The comparison is case-sensitive.
    EXPECT_EQ(FindSaveFilterIndex(filter, QStringLiteral("MP4")), -1);
    // A pattern with several extensions does not match one of them alone.
    EXPECT_EQ(FindSaveFilterIndex(filter, QStringLiteral("a")), -1);
}

namespace {

using VF = SaveFilterSource::VideoFormat;

// One source with the filters expected for it. The filter at position 0 of the vector has index 1
// in the map, and defaultFilter counts the same way.
struct FilterRow {
    const char* name;
    SaveFilterSource source;
    QString ext;
    bool noGif;
    // description start, output type, stream mode per filter index
    std::vector<std::tuple<QString, int32_t, int32_t>> filters;
    int32_t defaultFilter;
};

// The order of the rows matters at both ends: another test takes the matroska row with front() and
// the side files row with back().
std::vector<FilterRow> FilterRows()
{
    SaveFilterSource mkv;
    mkv.fileType = 11;
    mkv.video = {{"H264", VF::H264, "", 0}};
    // Two streams of the same format, so that they have to share one audio filter.
    mkv.audio = {{"AAC", VF::Other, ".aac", 13}, {"AAC", VF::Other, ".aac", 13}};
    mkv.text = {{"SRT", VF::Other, ".srt", 15}};
    SaveFilterSource vob;
    vob.fileType = 4;
    vob.video = {{"MPEG2", VF::Mpeg2, "", 0}};
    SaveFilterSource m2v;
    m2v.fileType = 6;
    m2v.video = {{"MPEG2", VF::Mpeg2, "", 0}};
    SaveFilterSource wav;
    wav.fileType = 9;
    wav.audio = {{"PCM", VF::Other, ".wav", 9}};
    SaveFilterSource wmv;
    wmv.fileType = 2;
    wmv.video = {{"WMV2", VF::Other, "", 0}};
    wmv.audio = {{"WMA", VF::Other, ".wma", 2}};
    SaveFilterSource side;
    side.fileType = 12;
    side.sideFiles = {{".srt", 15}, {".srt", 15}};
    // GIF is expected only where the source has video and noGif is false.
    return {
        {"matroska", mkv, "mkv", false,
         {{"mkv files (*.mkv)", 0, 0}, {"|H264 Video", 10, 2}, {"|Audio Only (*.aac)", 13, 1},
          {"|Subtitles Only (*.srt)", 15, 3}, {"|GIF", 18, 2}, {"|All Files", 0, 0}}, 1},
        {"program stream VOB", vob, "VOB", false,
         {{"MPEG-2 Transport Stream (*.ts)", 5, 0}, {"|MPEG-2 Program Stream (*.VOB)", 4, 0},
          {"|MPEG-2 Program Stream (*.mpg)", 4, 0}, {"|MPEG-2 Video Elementary Stream (*.ves)", 6, 2}, {"|GIF", 18, 2},
          {"|All Files", 0, 0}}, 2},
        {"mpeg-2 video elementary", m2v, "m2v", false,
         {{"MPEG-2 Transport Stream (*.ts)", 5, 0}, {"|MPEG-2 Program Stream (*.ps)", 4, 0},
          {"|MPEG-2 Video Elementary Stream (*.m2v)", 0, 0}, {"|GIF", 18, 2}, {"|All Files", 0, 0}}, 3},
        {"wav", wav, "wav", false, {{"wav files (*.wav)", 0, 0}, {"|All Files", 0, 0}}, 1},
        {"split dialog never gets gif", m2v, "m2v", true,
         {{"MPEG-2 Transport Stream (*.ts)", 5, 0}, {"|MPEG-2 Program Stream (*.ps)", 4, 0},
          {"|MPEG-2 Video Elementary Stream (*.m2v)", 0, 0}, {"|All Files", 0, 0}}, 3},
        // The audio-only entry carries the source's own type; the default still keeps the video.
        {"windows media", wmv, "wmv", false,
         {{"wmv files (*.wmv)", 0, 0}, {"|Audio Only (*.wma)", 2, 1}, {"|GIF", 18, 2}, {"|All Files", 0, 0}}, 1},
        {"side files share a filter", side, "mp4", false, {{"mp4 files (*.mp4)", 0, 0}, {"|Subtitles Only (*.srt)", 15, 3},
         {"|All Files", 0, 0}}, 1},
    };
}

} // namespace

TEST(SaveFilters, FiltersByKindOfSource)
{
    for (const FilterRow& row : FilterRows()) {
        QString filter;
        SaveFilterMap map;
        BuildSaveFilterList(filter, row.source, row.ext, map, row.noGif);
        // The counts must agree first, because the loop below pairs expected filters and map
        // entries by index.
        ASSERT_EQ(map.entries.size(), row.filters.size()) << row.name << ": " << filter.toStdString();
        EXPECT_TRUE(filter.endsWith(QLatin1String("|*.*||"))) << row.name;
        int32_t index = 1;
        qsizetype at = 0;
        for (const auto& [text, type, mode] : row.filters) {
            // Each search starts at the previous hit, which checks the order too. The leading bar
            // in a text ties the match to the start of a field.
            at = filter.indexOf(text, at);
            EXPECT_GE(at, 0) << row.name << ": " << text.toStdString() << " in order in " << filter.toStdString();
            EXPECT_EQ(map.entries[index].outputType, type) << row.name << " #" << index;
            EXPECT_EQ(map.entries[index].streamMode, mode) << row.name << " #" << index;
            ++index;
        }
        // The VOB source of type 4 gets filter 2, the first of two entries with that type. The m2v
        // source of type 6 gets filter 3, although that entry carries 0.
        EXPECT_EQ(DefaultSaveFilter(map, row.source.fileType), row.defaultFilter) << row.name;
    }
}

TEST(SaveFilters, StreamsOfOneFormatShareAFilterAndLookupsOfMissingEntriesGiveZero)
{
    const FilterRow mkv = FilterRows().front();
    QString filter;
    SaveFilterMap map;
    BuildSaveFilterList(filter, mkv.source, mkv.ext, map, false);
    // Entry 3 is the audio-only filter, and slot 1 lists both AAC streams by their index in the
    // source.
    EXPECT_EQ(map.entries[3].streams[1], (std::vector<int32_t> {0, 1}));
    EXPECT_EQ(map.entries[1].streams[1], (std::vector<int32_t> {0, 1}));
    const FilterRow side = FilterRows().back();
    // The same map is filled again, so the old entries must give way: entry 2 was the H264 video
    // and is now the subtitles.
    BuildSaveFilterList(filter, side.source, side.ext, map, false);
    EXPECT_EQ(map.entries[2].streams[2], (std::vector<int32_t> {0, 1}));
    // No entry has index 42, and both lookups must answer 0 for it.
    map.selected = 42;
    EXPECT_EQ(LookupSaveFilterOutputType(map), 0);
    EXPECT_EQ(LookupSaveFilterStreamMode(map), 0);
    map.selected = 2;
    EXPECT_EQ(LookupSaveFilterOutputType(map), 15);
    EXPECT_EQ(LookupSaveFilterStreamMode(map), 3);
    EXPECT_EQ(FindSaveFilterByOutputType(map, 15), 2);
    EXPECT_EQ(FindSaveFilterByOutputType(map, 99), -1);
}

TEST(OutputNaming, TemporaryNamesAreUniqueAndLeaveTheCurrentFolderAlone)
{
    const QString before = QDir::currentPath();
    // Both names are requested before either file is removed, so the second call meets the first
    // file still in place.
    const QString a = MakeTempFileName(), b = MakeTempFileName();
    EXPECT_EQ(QDir::currentPath(), before);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    for (const QString& name : {a, b}) {
        const QFileInfo info(name);
        // The call creates the file, empty, which reserves the name.
        EXPECT_TRUE(info.isAbsolute() && info.exists() && info.size() == 0) << name.toStdString();
        EXPECT_EQ(info.dir().dirName(), QStringLiteral("Quorvel Multimedia"));
        QFile::remove(name);
    }
}
