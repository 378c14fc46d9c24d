// Malformed and hostile input: every case fails cleanly with a reason, nothing crashes.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TestDocs.h"
#include "project/XTLGroupParser.h"
#include "project/XTLParser.h"

namespace {

// The sample project as text. It is taken from the buffer, with an empty path in place of a file
// name.
QString ProjectText()
{
    CXTLParser parser;
    CXTLBuffer buffer;
    parser.WriteXTL(QString(), SampleProject(), &buffer, false);
    return buffer.GetText();
}

struct BadText {
    const char* name;
    const char* text;
};

void PrintTo(const BadText& c, std::ostream* os)
{
    *os << c.name;
}

class MalformedText : public testing::TestWithParam<BadText> {};

// A refused text must leave the parser as if nothing were loaded: reading a timeline fails and
// counting finds no elements, while the reason stays available.
TEST_P(MalformedText, FailsTheLoad)
{
    CXTLParser parser;
    EXPECT_EQ(parser.LoadXTLString(QString::fromUtf8(GetParam().text)), E_FAIL);
    EXPECT_FALSE(parser.IsLoaded());
    EXPECT_FALSE(parser.GetLastError().isEmpty());
    QVL_TimeLine timeline;
    EXPECT_EQ(parser.ReadTimeline(timeline), E_FAIL);
    EXPECT_EQ(parser.CountChildElements("timeline"), 0);
}

// The rows cover wrong roots, broken markup and document type declarations. In EntityExpansion
// each level repeats the one before ten times, so ten letters would become 100 and then 1000 if
// the entities were resolved.
INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedText,
    testing::Values(
        BadText{"Empty", ""},
        BadText{"WrongRoot", "<project><timeline/></project>"},
        BadText{"SingleTimelineRoot", "<timeline><group name=\"a\"/></timeline>"},
        BadText{"UnclosedElement", "<timelines><timeline><group output=\"/a\"></timeline></timelines>"},
        BadText{"UnclosedQuote", "<timelines><timeline><group output=\"/a/></timeline></timelines>"},
        BadText{"TwoRoots", "<timelines/><timelines/>"},
        BadText{"ExternalEntity",
                "<!DOCTYPE timelines [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><timelines><timeline><group "
                "output='&x;'/></timeline></timelines>"},
        BadText{"EntityExpansion",
                "<!DOCTYPE timelines [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><timelines><timeline><group output='&c;'/>"
                "</timeline></timelines>"},
        BadText{"ExternalDtd", "<!DOCTYPE timelines SYSTEM \"http://example.invalid/x.dtd\"><timelines/>"},
        BadText{"Garbage", "\x01\x02<<>>&&"}),
    [](const testing::TestParamInfo<BadText>& info) { return std::string(info.param.name); });

// An undeclared entity is not resolved: the text stays as written.
TEST(HostileText, UndeclaredEntityStaysText)
{
    CXTLParser parser;
    // One value is in single quotes and the other in double quotes, since both forms have to keep
    // the text.
    ASSERT_EQ(parser.LoadXTLString(QStringLiteral("<timelines><timeline><group output='/a&x;' outdir=\"&x;\"/></timeline></timelines>")),
              S_OK);
    QVL_TimeLine timeline;
    ASSERT_EQ(parser.ReadTimeline(timeline), S_OK);
    EXPECT_EQ(timeline.groups.at(0).output, QStringLiteral("/a&x;"));
    EXPECT_EQ(timeline.groups.at(0).outdir, QStringLiteral("&x;"));
}

// Every prefix of a document is either refused or, when it happens to be whole, read.
TEST(HostileText, TruncatedDocumentsFailCleanly)
{
    const QString text = ProjectText();
    int refused = 0;
    // Cuts grow by 7 characters to keep the number of loads down. The first is the empty text, and
    // the longest still lacks at least three characters, so the complete document is not among
    // them.
    for (qsizetype cut = 0; cut < text.size() - 2; cut += 7) {
        CXTLParser parser;
        if (FAILED(parser.LoadXTLString(text.left(cut)))) {
            ++refused;
            EXPECT_FALSE(parser.GetLastError().isEmpty());
        }
    }
    // Without this check the loop would also pass if every prefix were accepted.
    EXPECT_GT(refused, 0);

    QTemporaryDir dir;
    // The bytes have a correct mark and start, so the load gets as far as parsing the markup and
    // fails there, as the "malformed" warning checked below confirms.
    const QString path = WriteRawFile(dir, QStringLiteral("cut.ssp"), Utf16Bytes(text.left(text.size() / 2), true));
    std::vector<QVL_TimeLine> list;
    QStringList warnings;
    EXPECT_EQ(ReadTimelineList(path, list, &warnings), E_FAIL);
    // Nothing read before the failure may be left in the caller's list.
    EXPECT_TRUE(list.empty());
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("malformed"))) << warnings[0].toStdString();
    std::vector<QVL_TimeLineGroup> groups;
    // The reader for single timelines has to refuse this file as well: it is cut short, and its
    // root is the plural one.
    EXPECT_EQ(ReadGroupList(path, groups), E_FAIL);
}

TEST(HostileText, DeepNestingAndLongValues)
{
    // Lookups walk without recursion, so nesting depth cannot exhaust the stack.
    const int depth = 100000;
    QString text = QStringLiteral("<timelines><timeline>");
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("<n>");
    // The group sits below 100000 wrappers, so the search has to go through all of them before it
    // finds anything.
    text += QStringLiteral("<group output=\"/deep\"/>");
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("</n>");
    text += QStringLiteral("</timeline></timelines>");
    CXTLParser parser;
    ASSERT_EQ(parser.LoadXTLString(text), S_OK);
    QVL_TimeLine timeline;
    ASSERT_EQ(parser.ReadTimeline(timeline), S_OK);
    ASSERT_EQ(timeline.group_count(), 1);
    EXPECT_EQ(timeline.groups[0].output, QStringLiteral("/deep"));

    // A path far beyond the old 1024-character fields is carried whole.
    const QString longPath = QStringLiteral("/") + QString(100000, u'x');
    // The long path makes a full round trip, through the writer and back through the reader, so a
    // length limit on either side would show.
    QVL_TimeLines doc = SampleJoinList();
    doc.timelines[0].groups[0].tracks[0].clips[0].src = longPath;
    CXTLBuffer buffer;
    ASSERT_EQ(parser.WriteXTL(QString(), doc, &buffer, false), S_OK);
    // The same parser still holds the deep document; this load has to replace it.
    ASSERT_EQ(parser.LoadXTLString(buffer.GetText()), S_OK);
    QVL_TimeLine back;
    ASSERT_EQ(parser.ReadTimeline(back), S_OK);
    EXPECT_EQ(back.groups.at(0).tracks.at(0).clips.at(0).src, longPath);
}

TEST(HostileText, ManyElementsReadWhole)
{
    // Counts come from the text itself; large ones read completely (and in linear time).
    const int clips = 20000;
    // Three kinds of repeated element share one document, so that one load covers clips, extra
    // streams and markers.
    QString text = QStringLiteral("<timelines><timeline><group><track video=\"0\">");
    for (int i = 0; i < clips; ++i)
        text += QStringLiteral("<clip src=\"/%1\" start=\"%1\" stop=\"%2\" timeFormat=\"100ns_units\"/>").arg(i).arg(i + 1);
    text += QStringLiteral("</track>");
    // The numbers run from 0 to 1999 without repeats. Equal numbers would be merged in the track's
    // list and make the count below too small.
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("<additional_param audio=\"%1\"/>").arg(i);
    text += QStringLiteral("</group><view><markers>");
    for (int i = 0; i < clips; ++i)
        text += QStringLiteral("<marker time=\"%1\" timeFormat=\"100ns_units\"/>").arg(i);
    text += QStringLiteral("</markers></view></timeline></timelines>");
    CXTLParser parser;
    ASSERT_EQ(parser.LoadXTLString(text), S_OK);
    QVL_TimeLine timeline;
    ASSERT_EQ(parser.ReadTimeline(timeline), S_OK);
    const QVL_TimeLineTrack& track = timeline.groups.at(0).tracks.at(0);
    ASSERT_EQ(track.clip_count(), clips);
    // Clip i runs from i to i + 1, so the last stop equals the number of clips. A list cut short
    // or out of order would end on another value.
    EXPECT_EQ(track.clips.back().stop, clips);
    EXPECT_EQ(track.audio_count(), 2000);
    EXPECT_EQ(timeline.view->marker_count(), clips);
}

TEST(HostileFiles, RefusedWithAReason)
{
    QTemporaryDir dir;
    // The odd.ssp row ends with a single byte where UTF-16 needs two, so its closing bracket is
    // incomplete. The binary.ssp row gives its length, 14, because the bytes contain a zero that
    // would otherwise end the array early.
    struct Row {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"empty.ssp", QByteArray()},
        {"bom-only.ssp", QByteArray("\xFF\xFE", 2)},
        {"odd.ssp", Utf16Bytes(QStringLiteral("<timelines><timeline/></timelines"), true) + QByteArray("\x3E", 1)},
        {"wrong-root.ssp", Utf16Bytes(QStringLiteral("<timelinesX><timeline/></timelinesX>"), true)},
        {"binary.ssp", QByteArray("<timelines\x00\xFF\xFE\x01", 14)},
    };
    for (const Row& row : rows) {
        const QString path = WriteRawFile(dir, QString::fromUtf8(row.name), row.bytes);
        CXTLParser parser;
        EXPECT_EQ(parser.LoadXTLFile(path), E_FAIL) << row.name;
        EXPECT_FALSE(parser.GetLastError().isEmpty()) << row.name;
        // The parser for single timelines gets the same bytes and has to refuse them too.
        CXTLGroupParser legacy;
        EXPECT_EQ(legacy.LoadFile(path), E_FAIL) << row.name;
    }

    // A file far larger than any list is refused before it is read (sparse: no disk used).
    const QString huge = dir.filePath(QStringLiteral("huge.ssp"));
    {
        // The inner block closes the file before the parser opens it, so the size on disk is final
        // by then.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<timelines>");
        // Growing the file after the write keeps the plausible start and brings the size to
        // 314572800 bytes.
        ASSERT_TRUE(file.resize(qint64(300) * 1024 * 1024));
    }
    CXTLParser parser;
    EXPECT_EQ(parser.LoadXTLFile(huge), E_FAIL);
    // The text of the error matters here: the zeros after the first tag would fail the load as
    // well, but for another reason.
    EXPECT_TRUE(parser.GetLastError().contains(QStringLiteral("too large")));
}

} // namespace
