// The split dialog's settings node, its refused extensions, its value check, its block moves
// and the enable rules of its buttons and list menu.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/XmlDocHelper.h"
#include "dialogs/SplitDialogModel.h"

namespace {

// The attributes go into the XML as given, so the caller passes them already quoted and escaped.
// The file is flushed and closed when f goes out of scope, before the path is used. The version
// and the RecentfileList node are there for the save test to look at.
QString WriteConfig(const QTemporaryDir& dir, const QString& attributes)
{
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("<?xml version=\"1.0\"?>\n<preferences version=\"1.0.0.0\">\n"
                           "<split_into_fragments %1/>\n<RecentfileList/>\n</preferences>\n")
                .arg(attributes)
                .toUtf8());
    return path;
}

struct LoadRow {
    const char* attributes;
    tagSPLITSETTINGS want;
    // Whether the load should report that split_whole_file holds a value. An attribute that is
    // present but empty counts as not set.
    bool radioSet;
};

// Starts from what a node without attributes loads as, then applies one row's change. This differs
// from a default tagSPLITSETTINGS, which is what remains when the node itself is missing.
tagSPLITSETTINGS With(std::function<void(tagSPLITSETTINGS&)> change)
{
    // Every attribute missing reads as 0 except the ones with their own rule.
    tagSPLITSETTINGS s;
    s.llTime = 0;
    s.llSize = 0;
    s.nSizeUnit = 0;
    // Two is the smallest number of parts: cur_parts of 0 or 1 loads as 2, while 7 stays 7.
    s.nParts = 2;
    change(s);
    return s;
}

TEST(SplitSettings, AttributesLoadWithTheirConversions)
{
    // Out-of-range values don't all fall back to the value of a missing attribute. A negative time
    // or size becomes 0, as if missing, but a size unit of -3 becomes 1 where a missing one gives
    // 0. A type of 0 or 9 leaves the default type.
    const LoadRow rows[] = {
        {"", With([](auto&) {}), false},
        {"cur_parts=\"1\"", With([](auto&) {}), false},
        {"cur_parts=\"0\"", With([](auto&) {}), false},
        {"cur_parts=\"7\"", With([](auto& s) { s.nParts = 7; }), false},
        {"cur_time=\"-5\"", With([](auto&) {}), false},
        {"cur_time=\"600000000\" cur_size=\"-1\"", With([](auto& s) { s.llTime = 600000000; }), false},
        {"cur_size=\"1073741824\" cur_size_unit=\"-3\"",
         With([](auto& s) { s.llSize = 1073741824; s.nSizeUnit = 1; }), false},
        {"cur_size_unit=\"2\"", With([](auto& s) { s.nSizeUnit = 2; }), false},
        {"cur_type=\"2\"", With([](auto& s) { s.nType = 2; }), false},
        {"cur_type=\"0\"", With([](auto&) {}), false},
        {"cur_type=\"9\"", With([](auto&) {}), false},
        {"split_whole_file=\"\"", With([](auto&) {}), false},
        {"split_whole_file=\"1\"", With([](auto& s) { s.nSplitWholeFile = 1; }), true},
        {"split_whole_file=\"0\"", With([](auto&) {}), true},
        {"fileListVisible=\"0\"", With([](auto& s) { s.nFileListVisible = 0; }), false},
        {"fileListVisible=\"-1\"", With([](auto&) {}), false},
        {"LastAddFolderPath=\"/media/a:b/films\"",
         With([](auto& s) { s.strLastAddFolder = QStringLiteral("/media/a:b/films"); }), false},
    };
    for (const LoadRow& row : rows) {
        SCOPED_TRACE(row.attributes);
        QTemporaryDir dir;
        const QString path = WriteConfig(dir, QString::fromLatin1(row.attributes));
        tagSPLITSETTINGS s;
        // Starts as the opposite of the wanted value, so the check passes only if the load writes
        // the flag in both cases.
        bool radio = !row.radioSet;
        ASSERT_TRUE(LoadSplitSettings(path, s, &radio));
        EXPECT_EQ(s, row.want);
        EXPECT_EQ(radio, row.radioSet);
    }
}

// Both failures must leave the settings as they were, so one variable serves for both and is
// compared with the defaults each time.
TEST(SplitSettings, MissingFileOrNodeKeepsTheDefaults)
{
    QTemporaryDir dir;
    tagSPLITSETTINGS s;
    EXPECT_FALSE(LoadSplitSettings(dir.filePath(QStringLiteral("none.xml")), s));
    EXPECT_EQ(s, tagSPLITSETTINGS {});
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?>\n<preferences><RecentfileList/></preferences>\n");
    // Closed by hand because the buffered text has to be on disk before the load reads it.
    f.close();
    EXPECT_FALSE(LoadSplitSettings(path, s));
    EXPECT_EQ(s, tagSPLITSETTINGS {});
}

TEST(SplitSettings, SavedValuesLoadBackAndKeepTheRestOfTheFile)
{
    QTemporaryDir dir;
    const QString path = WriteConfig(dir, QStringLiteral("cur_parts=\"3\""));
    tagSPLITSETTINGS s;
    s.nType = SPLIT_BY_SIZE;
    s.llTime = 1234567;
    // 5 * 2^30 is 5368709120, more than 32 bits can hold, so a narrowed size would show in the
    // attribute read below.
    s.llSize = 5LL << 30;
    s.nSizeUnit = 0;
    s.nParts = 11;
    s.nSplitWholeFile = 1;
    s.nFileListVisible = 0;
    // The quotes have to be escaped in the attribute on saving and come back unchanged on loading.
    s.strLastAddFolder = QStringLiteral("/films/a \"b\"");
    ASSERT_TRUE(SaveSplitSettings(path, s, QStringLiteral("5.1.0.7")));
    tagSPLITSETTINGS back;
    ASSERT_TRUE(LoadSplitSettings(path, back));
    EXPECT_EQ(back, s);
    CXmlDocHelper doc;
    ASSERT_TRUE(doc.Load(path, false));
    EXPECT_EQ(doc.GetAttribute(doc.SelectNode(u"preferences", false), u"version"), QStringLiteral("5.1.0.7"));
    EXPECT_TRUE(doc.SelectNode(u"preferences/RecentfileList", false));
    const pugi::xml_node node = doc.SelectNode(u"preferences/split_into_fragments", false);
    EXPECT_EQ(doc.GetAttribute(node, u"cur_size"), QStringLiteral("5368709120"));
}

// The last suffix of the file name decides, whatever its letter case: film.txt.mp4 passes, and so
// do a file called txt and a folder called a.txt. The match is on the whole suffix, so jpeg passes
// although JPG is refused.
TEST(SplitSettings, RefusedExtensions)
{
    const std::pair<const char*, bool> rows[] = {
        {"/a/film.avi", false}, {"/a/notes.txt", true}, {"/a/LIST.XTL", true}, {"/a/b.mpaidx", true},
        {"/a/VTS_01_0.IFO", true}, {"/a/vts.bup", true}, {"/a/m.mlmix", true}, {"/a/doc.PDF", true},
        {"/a/p.ssp", true}, {"/a/i.inx", true}, {"/a/j.jxtl", true}, {"/a/g.grf", true}, {"/a/pic.JPG", true},
        {"/a/z.zip", true}, {"/a/film.txt.mp4", false}, {"/a/txt", false}, {"/a.txt/film", false},
        {"/a/film.jpeg", false},
    };
    for (const auto& [path, refused] : rows)
        EXPECT_EQ(IsRefusedSplitExtension(QString::fromLatin1(path)), refused) << path;
}

// An empty key means the values are accepted. A size of 0 is no error when splitting by time, and
// splitting by parts passes even with 0 parts, since the load is what keeps that number at 2 or
// more.
TEST(SplitSettings, CheckValuesLooksAtTheCurrentKindOnly)
{
    struct Row {
        int32_t kind;
        int64_t time, size;
        int32_t parts;
        const char* key;
    };
    const Row rows[] = {
        {SPLIT_BY_DURATION, 0, 100, 2, "spl_split_tsp_time_should_be_more_than_zero"},
        {SPLIT_BY_DURATION, -1, 100, 2, "spl_split_tsp_time_should_be_more_than_zero"},
        {SPLIT_BY_DURATION, 1, 0, 2, ""},
        {SPLIT_BY_SIZE, 1, 0, 2, "spl_split_tsp_size_should_be_more_than_zero"},
        {SPLIT_BY_SIZE, 0, 1, 2, ""},
        {SPLIT_BY_PARTS, 0, 0, 0, ""},
    };
    for (const Row& r : rows) {
        tagSPLITSETTINGS s;
        s.nType = r.kind;
        s.llTime = r.time;
        s.llSize = r.size;
        s.nParts = r.parts;
        EXPECT_EQ(CheckSplitValues(s).key, QString::fromLatin1(r.key)) << r.kind << " " << r.time << " " << r.size;
    }
    // The type is left at its default, which is the split by time, so a time of 0 is enough to get
    // the message.
    tagSPLITSETTINGS s;
    s.llTime = 0;
    EXPECT_EQ(CheckSplitValues(s).text, QStringLiteral("Time value should be more than zero!"));
}

// The selected rows are gathered into one block that lands one place beyond its leading row. Rows
// 1 and 3 of abcde moved up start at place 0 and give bdace; moved down they end at place 4 and
// give acebd. If a selected row already touches the edge moved towards, nothing changes. The
// result holds the rows' new places, for selecting them again.
TEST(SplitSettings, BlockMoves)
{
    struct Row {
        int count;
        std::vector<int> selected;
        bool up;
        const char* order;  // letters a.. after the move
        std::vector<int> moved;
    };
    const Row rows[] = {
        {5, {1, 3}, true, "bdace", {0, 1}},
        {5, {1, 3}, false, "acebd", {3, 4}},
        {5, {2}, true, "acbde", {1}},
        {5, {2}, false, "abdce", {3}},
        {5, {0, 2}, true, "abcde", {0, 2}},
        {5, {2, 4}, false, "abcde", {2, 4}},
        {5, {3, 4}, true, "abdec", {2, 3}},
        {4, {0, 1}, false, "cabd", {1, 2}},
        {1, {0}, true, "a", {0}},
        {3, {}, true, "abc", {}},
    };
    for (const Row& r : rows) {
        std::vector<char> items;
        // The first letters of the alphabet stand in for the rows, so the order after a move reads
        // as a word.
        for (int i = 0; i < r.count; ++i)
            items.push_back(char('a' + i));
        const std::vector<int> moved = MoveSplitBlock(items, r.selected, r.up);
        EXPECT_EQ(std::string(items.begin(), items.end()), r.order) << r.count << (r.up ? " up" : " down");
        EXPECT_EQ(moved, r.moved) << r.order;
    }
}

// The buttons and the menu follow different rules. With no row selected among three, two of the
// button states stay true while the menu offers no move. With rows 0 and 2 selected, the last
// button state is still true, yet the menu offers a move for a single selected row alone.
TEST(SplitSettings, ButtonAndMenuStates)
{
    struct Row {
        int count;
        std::vector<int> selected;
        SplitButtonStates buttons;
        bool menuUp, menuDown, menuOne;
    };
    const Row rows[] = {
        {0, {}, {false, false, false}, false, false, false},
        {1, {0}, {true, false, false}, false, false, true},
        {3, {1}, {true, true, true}, true, true, true},
        {3, {0}, {true, false, true}, false, true, true},
        {3, {2}, {true, true, false}, true, false, true},
        {3, {}, {false, true, true}, false, false, false},
        {3, {0, 2}, {true, false, true}, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.count << " rows, " << r.selected.size() << " selected");
        EXPECT_EQ(GetSplitButtonStates(r.count, r.selected), r.buttons);
        const SplitMenuStates m = GetSplitMenuStates(r.count, r.selected);
        EXPECT_TRUE(m.add);
        // Removing depends on the selection, while clearing, selecting all and starting need just
        // a list that isn't empty.
        EXPECT_EQ(m.remove, !r.selected.empty());
        EXPECT_EQ(m.clear, r.count > 0);
        EXPECT_EQ(m.selectAll, r.count > 0);
        EXPECT_EQ(m.start, r.count > 0);
        EXPECT_EQ(m.moveUp, r.menuUp);
        EXPECT_EQ(m.moveDown, r.menuDown);
        // Opening and exploring act on one file, so they need exactly one selected row.
        EXPECT_EQ(m.openInNew, r.menuOne);
        EXPECT_EQ(m.explore, r.menuOne);
    }
}

} // namespace
