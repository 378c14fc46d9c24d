/*
 * Checks the loading of XML language files and the lookup of texts by id. Each case writes a file
 * into its own temporary folder, loads it into a table and compares the outcome, the error and the
 * texts; it also asks for the language name, which is read from the file separately and can
 * succeed where the table refuses. Further tests cover default texts, broken files, encodings, the
 * element tree beneath the table and the English file of the build.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/XMLLangTable.h"

namespace {

// Writes the bytes unchanged, so a case controls the encoding itself. The QFile is closed when the
// function returns, so the content is complete before anyone opens the path. EXPECT is used
// because ASSERT can only stand in functions that return void.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

struct Lookup {
    const char* key;
    const char* expected; // GetText
};

// One file and what is expected of it. loads and listed are independent: a text element without
// its text attribute fails the load but the language is still found, while a top element spelled
// xmllang loads as an empty table and gives no language.
struct LangCase {
    const char* name;
    const char* xml;
    bool loads;
    const char* error;           // the table's last error when it does not load
    bool listed;                 // GetXMLLangLanguageName succeeds
    std::vector<Lookup> lookups; // only when it loads
};

class LangTableCases : public ::testing::TestWithParam<LangCase> {};

TEST_P(LangTableCases, LoadsAndLooksUp)
{
    const LangCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = WriteFile(dir, QStringLiteral("lang.xml"), QByteArray(c.xml));

    CXMLLangTable table;
    EXPECT_EQ(table.Load(path), c.loads);
    if (!c.loads) {
        EXPECT_EQ(table.GetLastError(), QString::fromUtf8(c.error));
    }
    // The lookups run after a refused load too. In TextWithoutTextRejected the id "ok" stands
    // before the faulty element and still reads as empty, so a failed load leaves no partial
    // content behind.
    for (const Lookup& l : c.lookups)
        EXPECT_EQ(table.GetText(QString::fromLatin1(l.key)), QString::fromUtf8(l.expected)) << l.key;

    QString language;
    EXPECT_EQ(GetXMLLangLanguageName(path, language), c.listed);
}

// Nested texts land in one flat table in document order, so in FirstIdWinsAlsoOverNested the
// nested b is met before the later one and wins. The XML sits in raw literals, so \n there is a
// backslash followed by the letter n, and only that pair becomes a line feed. In x\\ny the first
// backslash stays and the second joins the n, giving x, backslash, line feed, y; the pair \t is
// left as it is.
INSTANTIATE_TEST_SUITE_P(
    Files, LangTableCases,
    ::testing::Values(
        LangCase {"IdsIgnoreCase",
                  R"(<XMLLang id="0" version="1.0" language="German"><Text id="Spl_Open" text="Öffnen"/></XMLLang>)",
                  true, "", true, {{"spl_open", "Öffnen"}, {"SPL_OPEN", "Öffnen"}, {"spl_close", ""}}},
        LangCase {"FirstIdWinsAlsoOverNested",
                  R"(<XMLLang id="0" version="1"><Text id="a" text="outer"><Text id="A" text="inner"/><Text id="b" text="nested"/></Text><Text id="b" text="later"/></XMLLang>)",
                  true, "", true, {{"a", "outer"}, {"b", "nested"}}},
        LangCase {"LineFeedPairsOnly",
                  R"(<XMLLang id="0" version="1"><Text id="two" text="one\ntwo"/><Text id="bs" text="x\\ny"/><Text id="tab" text="a\tb"/></XMLLang>)",
                  true, "", true, {{"two", "one\ntwo"}, {"bs", "x\\\ny"}, {"tab", "a\\tb"}}},
        LangCase {"AttributeNamesIgnoreCase",
                  R"(<XMLLang ID="0" VERSION="1"><Text Id="k" TEXT="v" count="3" extra="x"/></XMLLang>)", true, "", true,
                  {{"k", "v"}}},
        LangCase {"EmptyTextIsValid", R"(<XMLLang id="0" version="1"><Text id="e" text=""/></XMLLang>)", true, "",
                  true, {{"e", ""}}},
        LangCase {"TopWithoutVersionRejected", R"(<XMLLang id="0"><Text id="k" text="v"/></XMLLang>)", false,
                  "Required attribute 'version' is not set in tag 'xmllang'", false, {{"k", ""}}},
        LangCase {"TopIdOneHasNoTexts", R"(<XMLLang id="1" version="1"><Text id="k" text="v"/></XMLLang>)", true, "",
                  true, {{"k", ""}}},
        LangCase {"TextWithoutTextRejected",
                  R"(<XMLLang id="0" version="1"><Text id="ok" text="v"/><Text id="k"/></XMLLang>)", false,
                  "Required attribute 'text' is not set in tag 'text'", true, {{"ok", ""}}},
        LangCase {"OtherElementWithIdDropped",
                  R"(<XMLLang id="0" version="1"><Group id="g"><Text id="k" text="hidden"/><Other/></Group><Text id="m" text="v"/></XMLLang>)",
                  true, "", true, {{"k", ""}, {"m", "v"}}},
        LangCase {"OtherElementWithoutIdRejected",
                  R"(<XMLLang id="0" version="1"><Group><Text id="k" text="v"/></Group></XMLLang>)", false,
                  "The tag 'Group' have not a required attribute 'id'", true, {}},
        LangCase {"DeepElementWithoutIdRejected",
                  R"(<XMLLang id="0" version="1"><Text id="a" text="1"><Text id="b" text="2"><Text text="3"/></Text></Text></XMLLang>)",
                  false, "The tag 'Text' have not a required attribute 'id'", true, {}},
        LangCase {"TopInOtherCapitalsNotFound", R"(<xmllang id="0" version="1"><Text id="k" text="v"/></xmllang>)", true,
                  "", false, {{"k", ""}}},
        LangCase {"TopBelowAnotherRoot",
                  R"(<Pack><XMLLang id="0" version="1"><Text id="k" text="v"/></XMLLang></Pack>)", true, "", true,
                  {{"k", "v"}}},
        LangCase {"CommentsAndContentIgnored",
                  R"(<XMLLang id="0" version="1"><!-- c --><Text id="k" text="v">content</Text></XMLLang>)", true, "",
                  true, {{"k", "v"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LangTable, GetTextOrDefaultFallsBackOnMissingOrEmpty)
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("l.xml"),
                                   R"(<XMLLang id="0" version="1"><Text id="e" text=""/><Text id="t" text="T"/></XMLLang>)");
    CXMLLangTable table;
    ASSERT_TRUE(table.Load(path));
    // GetText cannot tell an empty text from a missing id, as both read as empty. GetTextOrDefault
    // treats the two alike and returns the default.
    EXPECT_EQ(table.GetTextOrDefault(QStringLiteral("e"), QStringLiteral("D")), QStringLiteral("D"));
    EXPECT_EQ(table.GetText(QStringLiteral("e")), QString());
    EXPECT_EQ(table.GetTextOrDefault(QStringLiteral("missing"), QStringLiteral("D")), QStringLiteral("D"));
    // The key T finds the entry with id t, because ids ignore case; its text happens to be T as
    // well, which differs from the default D.
    EXPECT_EQ(table.GetTextOrDefault(QStringLiteral("T"), QStringLiteral("D")), QStringLiteral("T"));
}

TEST(LangTable, BrokenOrMissingFilesFailWithReason)
{
    QTemporaryDir dir;
    CXMLLangTable table;
    EXPECT_FALSE(table.Load(QString()));
    EXPECT_FALSE(table.Load(dir.filePath(QStringLiteral("absent.xml"))));
    const QString broken = WriteFile(dir, QStringLiteral("b.xml"), R"(<XMLLang id="0" version="1"><Text id="k" text="v">)");
    EXPECT_FALSE(table.Load(broken));
    EXPECT_FALSE(table.GetLastError().isEmpty());
    // Starts with old content, so the check below shows that a failed call empties the output and
    // does not leave the previous name in place.
    QString name = QStringLiteral("stale");
    EXPECT_FALSE(GetXMLLangLanguageName(broken, name));
    EXPECT_TRUE(name.isEmpty());
}

TEST(LangTable, ReadsEncodingsOtherThanUtf8)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-16"?><XMLLang id="0" version="1" language="Français"><Text id="k" text="Fenêtre"/></XMLLang>)");
    // The bytes FF FE mark little-endian UTF-16. The text is copied from QString's memory in the
    // byte order of the host, so mark and content agree on little-endian machines. Each UTF-16
    // unit takes two bytes, hence size() * 2.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // The special characters are single bytes set between raw literals, since a raw literal does
    // not process \x escapes. Byte 80 is the euro sign in windows-1252 but a control character in
    // Latin-1, so it tells the two encodings apart.
    const QByteArray cp1252 = QByteArray(R"(<?xml version="1.0" encoding="windows-1252"?><XMLLang id="0" version="1" language="Fran)") +
                              "\xE7" + R"(ais"><Text id="k" text="Fen)" + "\xEA" + R"(tre )" + "\x80" + R"("/></XMLLang>)";
    struct Row { const char* file; QByteArray bytes; const char* expected; };
    for (const Row& r : {Row {"u16.xml", utf16, "Fenêtre"}, Row {"cp.xml", cp1252, "Fenêtre €"}}) {
        const QString path = WriteFile(dir, QString::fromLatin1(r.file), r.bytes);
        CXMLLangTable table;
        ASSERT_TRUE(table.Load(path)) << r.file << " " << table.GetLastError().toStdString();
        EXPECT_EQ(table.GetText(QStringLiteral("k")), QString::fromUtf8(r.expected)) << r.file;
        QString name;
        EXPECT_TRUE(GetXMLLangLanguageName(path, name));
        EXPECT_EQ(name, QStringLiteral("Français"));
    }
}

TEST(LangTree, SelectNodesAndFindChild)
{
    QTemporaryDir dir;
    CXMLTree root;
    // The parser is given a pointer to the schema, so the schema is declared first and is
    // destroyed after the parser.
    CXMLLangSchema schema;
    CXMLDomParser parser(&schema);
    const QString wrapped = WriteFile(dir, QStringLiteral("w.xml"),
                                      R"(<r><XMLLang id="0" version="1"><Text id="a" text="1"><Text id="b" text="2"/></Text><Text id="c" text="3"/></XMLLang><XMLLang id="X" version="2"/></r>)");
    // A result of zero or more means success. The third argument names the elements to start from:
    // the wrapper r does not appear, and its two XMLLang elements become the children of root.
    ASSERT_GE(parser.LoadFile(wrapped, &root, QStringLiteral("XMLLang")), 0) << parser.GetError().toStdString();
    ASSERT_EQ(root.GetChildren().size(), 2u);
    // The id is compared without regard to case, so x finds X; the element name is treated the
    // same way below. An empty id accepts the first child of that name. Only direct children
    // count, so the deeper Text elements are not found.
    EXPECT_EQ(root.FindChild(QStringLiteral("XMLLang"), QStringLiteral("x")), root.GetChildren()[1].get());
    EXPECT_EQ(root.FindChild(QStringLiteral("xmllang"), QString()), root.GetChildren()[0].get());
    EXPECT_EQ(root.FindChild(QStringLiteral("text"), QString()), nullptr);

    CXMLNodeList list;
    // Unlike FindChild, this searches the whole tree and returns a nested element right after its
    // parent: a, b, c. GetNext then hands out one node per call and ends the loop with null.
    EXPECT_EQ(root.SelectNodes(QStringLiteral("TEXT"), list), 3u);
    QStringList ids;
    while (CXMLTree* n = list.GetNext())
        ids << n->GetId();
    EXPECT_EQ(ids, (QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(root.SelectNodes(QString(), list), 0u);

    // Schema order and defaults: language then version.
    const auto& attrs = root.GetChildren()[1]->GetAttributes();
    // The element carries id and version, yet the list holds language and version: the id is kept
    // apart from the attributes, and the unset language is filled in with an empty value.
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[0].m_strName, QStringLiteral("language"));
    EXPECT_EQ(attrs[0].m_strValue, QString());
    EXPECT_EQ(attrs[1].m_strValue, QStringLiteral("2"));
}

TEST(LangTable, ShippedEnglishFileLoads)
{
    // The folder is a string macro supplied by the build, joined to the rest of the literal at
    // compile time. The test needs the language file at that place and stops with a clear failure
    // when it is absent.
    const QString path = QStringLiteral(VANTOREL_BIN_DIR "/Lang_Splitter/eng.xml");
    ASSERT_TRUE(QFile::exists(path));
    CXMLLangTable table;
    ASSERT_TRUE(table.Load(path)) << table.GetLastError().toStdString();
    EXPECT_EQ(table.GetText(QStringLiteral("spl_cancel")), QStringLiteral("Cancel"));
    QString name;
    ASSERT_TRUE(GetXMLLangLanguageName(path, name));
    EXPECT_EQ(name, QStringLiteral("English"));
}

} // namespace
