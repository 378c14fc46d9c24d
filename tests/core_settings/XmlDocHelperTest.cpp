/*
 * Exercises CXmlDocHelper on small preference files: loading, finding or creating nodes along a
 * path, editing and saving. The tests put a file into the fixture's folder or leave it missing,
 * take a helper through Load, edits and Save, and then check the node tree or the bytes on disk. A
 * table of load cases pins down when a damaged file is refused and when it is moved aside so that
 * a writer can start afresh.
 */
#include "SettingsTestSupport.h"

#include <QDir>

#include "core/XmlDocHelper.h"

namespace {

// The three options elements differ only by their type attribute, which is what the matching tests
// need. Everything is on one line without a declaration, and the counts of siblings and saved
// lines below depend on this content.
const char* const kRecent = "<preferences version=\"1.0\"><options type=\"VIEW_PREFERENCES\" a=\"1\"/>"
                            "<options type=\"OUTPUT_MASK\" mask=\"[source]\"/><options type=\"ALL_HOTKEYS\"/>"
                            "<RecentfileList><file name=\"/a.avi\"/></RecentfileList></preferences>";

TEST_F(SettingsTest, DocHelperCreatesPathsOnAnEmptyDocumentAndSavesOneTagPerLine)
{
    const QString file = FilePath("config.xml");
    CXmlDocHelper xml;
    EXPECT_FALSE(xml.Load(file, false)) << "a reader gives up on a missing file";
    // The same object may load again after a failed attempt; with true a missing file counts as an
    // empty document.
    ASSERT_TRUE(xml.Load(file, true));
    // The last argument asks for missing steps to be created, here both levels of the path.
    pugi::xml_node list = xml.SelectNode(u"preferences/RecentfileList", true);
    ASSERT_TRUE(list);
    EXPECT_STREQ(xml.GetDocument()->document_element().name(), "preferences");
    for (const char16_t* path : {u"/m/one.avi", u"/m/two & three.mkv"})
        ASSERT_TRUE(xml.SetAttribute(xml.AppendElement(list, u"file"), u"name", path));
    EXPECT_FALSE(xml.SelectNode(u"other/thing", true)) << "a document has one document element";
    ASSERT_TRUE(xml.Save());

    // trimmed removes the final line break, which would otherwise add an empty eighth entry.
    const QList<QByteArray> lines = ReadAll(file).trimmed().split('\n');
    EXPECT_EQ(lines.size(), 7) << ReadAll(file).toStdString();  // declaration, 2 + 2 tags, 2 files
    for (const QByteArray& line : lines)
        EXPECT_TRUE(line.startsWith('<')) << "no indentation: " << line.toStdString();

    // A second helper reads the file, so the ampersand has to survive escaping on save and
    // unescaping on load.
    CXmlDocHelper back;
    ASSERT_TRUE(back.Load(file, false));
    const pugi::xml_node second = back.SelectNode(u"preferences/RecentfileList", false).last_child();
    EXPECT_EQ(back.GetAttribute(second, u"name"), QStringLiteral("/m/two & three.mkv"));
}

TEST_F(SettingsTest, DocHelperMatchesSiblingsByAttribute)
{
    const QString file = FilePath("config.xml");
    WriteAll(file, kRecent);
    CXmlDocHelper xml;
    ASSERT_TRUE(xml.Load(file, false));

    // With false the call only searches; with true, as used further down, it adds an element
    // carrying the wanted attribute when none matches.
    pugi::xml_node mask = xml.SelectOrCreateNode(u"preferences/options", u"type", u"OUTPUT_MASK", false);
    ASSERT_TRUE(mask) << "the matching sibling, not the first";
    EXPECT_EQ(xml.GetAttribute(mask, u"mask"), QStringLiteral("[source]"));
    EXPECT_EQ(xml.GetAttribute(mask, u"Mask"), QString()) << "attribute names are case-sensitive";
    EXPECT_FALSE(xml.SelectOrCreateNode(u"preferences/options", u"type", u"SLICE_PREFERENCES", false));

    pugi::xml_node slice = xml.SelectOrCreateNode(u"preferences/options", u"type", u"SLICE_PREFERENCES", true);
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice.parent(), xml.GetDocument()->document_element());
    // The three options elements of the sample plus the new one.
    EXPECT_EQ(std::distance(xml.GetDocument()->document_element().children("options").begin(),
                            xml.GetDocument()->document_element().children("options").end()),
              4);

    // Neither this type nor the path in the next call matches anything; removing what is not there
    // must simply return.
    xml.RemoveNode(u"preferences/options", u"type", u"NO_SUCH_PAGE");
    xml.RemoveNode(u"preferences/nothing", u"type", u"X");
    xml.RemoveNode(u"preferences/options", u"type", u"ALL_HOTKEYS");
    EXPECT_FALSE(xml.SelectOrCreateNode(u"preferences/options", u"type", u"ALL_HOTKEYS", false));
    xml.RemoveChildren(xml.SelectNode(u"preferences/RecentfileList", false));
    EXPECT_FALSE(xml.SelectNode(u"preferences/RecentfileList", false).first_child());

    // Names that are not element names are refused instead of writing a broken file.
    EXPECT_FALSE(xml.AppendElement(slice, u"{4E14FE1B}"));
    EXPECT_FALSE(xml.SelectNode(u"preferences/[bad", true));
    // The rule covers attribute names too: an XML name cannot begin with a digit.
    EXPECT_FALSE(xml.SetAttribute(slice, u"1st", u"x"));
}

// movedAside expects one renamed copy with the old bytes; otherwise the content must still be
// under its own name.
struct LoadCase {
    const char* label;
    QByteArray content;
    bool acceptMissing;
    bool loads;
    bool movedAside;
};

class DocHelperLoadTest : public SettingsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(DocHelperLoadTest, DamagedFilesAreNeverOverwrittenUnseen)
{
    const LoadCase& c = GetParam();
    const QString file = FilePath("config.xml");
    WriteAll(file, c.content);
    CXmlDocHelper xml;
    EXPECT_EQ(xml.Load(file, c.acceptMissing), c.loads);
    // Only the start of the new name is fixed, so the copy is found by pattern.
    const QStringList aside = QDir(m_dir.path()).entryList({QStringLiteral("config.xml.damaged-*")});
    EXPECT_EQ(aside.size(), c.movedAside ? 1 : 0);
    if (c.movedAside)
        EXPECT_EQ(ReadAll(QDir(m_dir.path()).filePath(aside.value(0))), c.content);
    else
        EXPECT_EQ(ReadAll(file), c.content);
    // After the old file was moved aside the helper holds an empty document that can be filled and
    // saved under the original name.
    if (c.loads && c.movedAside) {
        ASSERT_TRUE(xml.SelectNode(u"preferences/RecentfileList", true));
        EXPECT_TRUE(xml.Save());
    }
}

// The first 40 bytes end inside the first options tag. A reader is refused and the file stays put,
// while a writer gets an empty document and the file is kept aside; an empty file is treated as
// damaged too.
INSTANTIATE_TEST_SUITE_P(
    Settings, DocHelperLoadTest,
    ::testing::Values(LoadCase{"GoodFile", kRecent, false, true, false},
                      LoadCase{"TruncatedForReader", QByteArray(kRecent).left(40), false, false, false},
                      LoadCase{"TruncatedForWriter", QByteArray(kRecent).left(40), true, true, true},
                      LoadCase{"EmptyForWriter", QByteArray(), true, true, true}),
    [](const ::testing::TestParamInfo<LoadCase>& i) { return std::string(i.param.label); });

TEST_F(SettingsTest, DocHelperSaveRewritesForeignLayoutAndReportsFailure)
{
    const QString file = FilePath("config.xml");
    WriteAll(file, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + kRecent);
    CXmlDocHelper xml;
    ASSERT_TRUE(xml.Load(file, false));
    ASSERT_TRUE(xml.Save());
    const QByteArray saved = ReadAll(file);
    // Declaration, preferences, three options, RecentfileList, file and two closing tags make nine
    // lines, each ended by a line break.
    EXPECT_EQ(saved.count('\n'), 9) << saved.toStdString();
    EXPECT_FALSE(saved.contains("><"));

    CXmlDocHelper none;
    EXPECT_FALSE(none.Save()) << "nothing loaded";
    CXmlDocHelper lost;
    // Load accepts a file whose folder does not exist, so the failure only shows when Save tries
    // to write.
    ASSERT_TRUE(lost.Load(FilePath("missing-folder/config.xml"), true));
    ASSERT_TRUE(lost.SelectNode(u"preferences", true));
    EXPECT_FALSE(lost.Save());
}

} // namespace
