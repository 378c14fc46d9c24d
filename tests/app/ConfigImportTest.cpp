/*
 * Checks the import of an exported settings file, from its XML text to the values and files it
 * leaves behind. Mirror builds the source document, Write puts it into a temporary folder, and the
 * import sends registry values to a CRecordingTarget and option elements to config.xml in that
 * folder. The tests compare the recorded map, the resulting file and the report, which lists what
 * was copied, skipped or refused. Further cases call single stages directly: the import of one
 * registry root, the copying of one option type and the mapping of paths.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <pugixml.hpp>

#include "app/ConfigImport.h"

namespace {

// Keeps each value as text with its type in front, so that the number 1 and the string "1" differ
// when compared: "dword:1" against "string:1". Nothing reaches a real settings store.
class CRecordingTarget : public IConfigImportTarget {
public:
    bool SetDWORD(const QString& path, DWORD value) override { return Put(path, QStringLiteral("dword:") + QString::number(value)); }
    bool SetString(const QString& path, const QString& text) override { return Put(path, QStringLiteral("string:") + text); }
    bool SetBinary(const QString& path, const QByteArray& bytes) override
    {
        return Put(path, QStringLiteral("binary:") + QString::fromLatin1(bytes.toHex()));
    }
    std::map<QString, QString> m_Values;

private:
    bool Put(const QString& path, const QString& value)
    {
        // A second write to the same path replaces the first, so the map alone cannot show a
        // duplicate. Comparing its size with the report's count can.
        m_Values[path] = value;
        return true;
    }
};

// Ends in a backslash, so that P can append a value's relative path directly.
const char kProduct[] = "HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\";

QString P(const char* tail)
{
    return QString::fromLatin1(kProduct) + QString::fromLatin1(tail);
}

// Builds a whole export around the given user values. XML names cannot hold spaces, so the product
// key is spelled with underscores here, while the expected store paths have spaces. Each document
// also carries a value of another product and two machine values, so an import of both roots
// yields these two even when userValues is empty. The extra text lands beside RegistrySettings,
// directly under the preferences element.
QByteArray Mirror(const QByteArray& userValues, const QByteArray& extra = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">\n"
           "<RegistrySettings>\n<HKEY_CURRENT_USER>\n<Software>\n<Tesmark>\n<Lumett_Ruruz_Ovidezuv>\n" +
           userValues +
           "</Lumett_Ruruz_Ovidezuv>\n<Other_Product>\n<V dt:dt=\"i4\">1</V>\n</Other_Product>\n</Tesmark>\n</Software>\n"
           "</HKEY_CURRENT_USER>\n<HKEY_LOCAL_MACHINE>\n<Software>\n<Tesmark>\n<Lumett_Ruruz_Ovidezuv>\n"
           "<UpdateURL dt:dt=\"string\">http://elsewhere.example/</UpdateURL>\n<LogPath dt:dt=\"string\">/tmp</LogPath>\n"
           "</Lumett_Ruruz_Ovidezuv>\n</Tesmark>\n</Software>\n</HKEY_LOCAL_MACHINE>\n</RegistrySettings>\n" +
           extra + "</preferences>\n";
}

class ConfigImport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Dir.isValid()); }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        // The file object closes on return, so the bytes are written out before the caller passes
        // the path on.
        const QString path = m_Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QByteArray Read(const QString& name)
    {
        QFile f(m_Dir.filePath(name));
        // A file that cannot be opened reads as empty, the same as an empty one. Tests that need
        // to know whether a file is there ask QFile::exists instead.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir m_Dir;
};

// Every value below the product key comes in, of the user and the machine root alike and at any
// depth, whether or not the program reads it today; values of other keys and of types the store
// does not hold are left out and reported.
TEST_F(ConfigImport, TakesEveryValueUnderTheProgramsKeys)
{
    // The sample mixes accepted types, two types that are refused, two values without text and
    // keys of different depth. The binary texts are base64: AQIDBAUGBwg= decodes to the bytes 01
    // to 08, and BwAAAA== to 07 00 00 00.
    const QString file = Write(QStringLiteral("in.xml"),
                               Mirror("<View>\n<LNG dt:dt=\"string\">ger.xml</LNG>\n<ShowMenu dt:dt=\"i4\">0</ShowMenu>\n"
                                      "<JoinerBarWndPos dt:dt=\"bin.base64\">AQIDBAUGBwg=</JoinerBarWndPos>\n"
                                      "<Rate dt:dt=\"r8\">1.5</Rate>\n<Big dt:dt=\"i8\">5</Big>\n<Empty dt:dt=\"string\"></Empty>\n<Blank dt:dt=\"i4\"/>\n</View>\n"
                                      "<URemainderInterval dt:dt=\"bin.base64\">BwAAAA==</URemainderInterval>\n"
                                      "<DLG_SAVEFILE_KEY dt:dt=\"string\">/home/u/out</DLG_SAVEFILE_KEY>\n"
                                      "<Unknown_Section>\n<X dt:dt=\"i4\">1</X>\n</Unknown_Section>\n"
                                      "<Shell>\n<Open>\n<Command dt:dt=\"string\">x</Command>\n</Open>\n</Shell>\n"));
    CRecordingTarget target;
    const CConfigImportReport report = ImportConfigFile(file, target, m_Dir.path());
    const QString machine = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\");
    const std::map<QString, QString> expected {
        {P("View\\LNG"), QStringLiteral("string:ger.xml")},
        {P("View\\ShowMenu"), QStringLiteral("dword:0")},
        {P("View\\JoinerBarWndPos"), QStringLiteral("binary:0102030405060708")},
        {P("URemainderInterval"), QStringLiteral("binary:07000000")},
        {P("DLG_SAVEFILE_KEY"), QStringLiteral("string:/home/u/out")},
        {P("Unknown_Section\\X"), QStringLiteral("dword:1")},
        {P("Shell\\Open\\Command"), QStringLiteral("string:x")},
        {machine + QStringLiteral("UpdateURL"), QStringLiteral("string:http://elsewhere.example/")},
        {machine + QStringLiteral("LogPath"), QStringLiteral("string:/tmp")}};
    // Values without text (Empty, Blank) are not values: the settings they name are left alone.
    EXPECT_EQ(target.m_Values, expected);
    // Seven user values and two machine values. The count equals the number of distinct paths in
    // the map, so no counted value overwrote another.
    EXPECT_EQ(report.m_nValuesImported, 9);
    // Left out and reported: other types and foreign keys.
    const QString skipped = report.m_Skipped.join(QLatin1Char('\n'));
    // Looks for the bare names in the joined list, which leaves the wording of the report open.
    for (const char* name : {"Rate", "Big", "Other_Product"})
        EXPECT_TRUE(skipped.contains(QString::fromLatin1(name))) << name;
}

TEST_F(ConfigImport, DwordRange)
{
    struct Row { const char* text; bool imported; DWORD value; };
    // Accepted numbers run from 0 to 2147483647. 2147483648 and 4294967295 are refused although a
    // DWORD could hold them, and so is -1. A fraction is cut off, so 12.5 becomes 12, but the
    // exponent form 1e5 is refused as a whole.
    for (const Row& r : {Row {"0", true, 0}, Row {"4294967295", false, 0}, Row {"2147483647", true, 0x7FFFFFFF},
                         Row {"2147483648", false, 0}, Row {"-1", false, 0}, Row {"12.5", true, 12}, Row {"1e5", false, 0}}) {
        const QString file = Write(QStringLiteral("d.xml"), Mirror(QByteArray("<Tools>\n<Log dt:dt=\"i4\">") + r.text + "</Log>\n</Tools>\n"));
        CRecordingTarget target;
        CConfigImportReport report;
        // Imports the user root only. With both roots, the two machine values of Mirror would be
        // recorded as well and the map could not be empty for a refused number.
        ImportRegistrySettings(file, QStringLiteral("HKEY_CURRENT_USER"), target, report);
        if (r.imported)
            EXPECT_EQ(target.m_Values[P("Tools\\Log")], QStringLiteral("dword:") + QString::number(r.value)) << r.text;
        else
            EXPECT_TRUE(target.m_Values.empty()) << r.text;
    }
}

TEST_F(ConfigImport, MissingOrBrokenSourceWritesNothing)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not xml <"), QByteArray("<other/>")}) {
        // A null array stands for a file that does not exist and is never written. The other two
        // do exist: one is not XML, the other is well-formed but has a different root element.
        const QString file = bytes.isNull() ? m_Dir.filePath(QStringLiteral("absent.xml")) : Write(QStringLiteral("s.xml"), bytes);
        CRecordingTarget target;
        const CConfigImportReport report = ImportConfigFile(file, target, m_Dir.path());
        EXPECT_TRUE(target.m_Values.empty());
        // A source that cannot be used is not reported as a problem, unlike a damaged destination,
        // and no config.xml is created for it.
        EXPECT_TRUE(report.m_Problems.isEmpty());
        EXPECT_FALSE(QFile::exists(m_Dir.filePath(QStringLiteral("config.xml"))));
    }
}

// Holds two hot-key elements with different profiles, so that a test can tell which of them was
// copied.
const QByteArray kOptions = "<options type=\"OUTPUT_MASK\" mask=\"%NAME%_%N%\"/>\n"
                            "<options type=\"ALL_HOTKEYS\">\n<profile name=\"Default\">\n<key cmd=\"1\" vk=\"32\"/>\n</profile>\n</options>\n"
                            "<options type=\"ALL_HOTKEYS\">\n<profile name=\"Second\"/>\n</options>\n";

TEST_F(ConfigImport, OutputMaskAloneReachesOnlyConfigXml)
{
    const QString file = Write(QStringLiteral("in.xml"), Mirror({}, "<options type=\"OUTPUT_MASK\" mask=\"m\"/>\n"));
    CRecordingTarget target;
    const CConfigImportReport report = ImportConfigFile(file, target, m_Dir.path());
    EXPECT_EQ(report.m_Copied, QStringList {QStringLiteral("OUTPUT_MASK -> config.xml")});
    pugi::xml_document doc;
    // load_buffer makes its own copy of the bytes, so the temporaries from Read need to live only
    // until the end of this statement.
    ASSERT_TRUE(doc.load_buffer(Read(QStringLiteral("config.xml")).constData(), Read(QStringLiteral("config.xml")).size()));
    EXPECT_STREQ(doc.select_node("/preferences/options[@type='OUTPUT_MASK']").node().attribute("mask").value(), "m");
    // The output mask must not bring the batch manager's file into being.
    EXPECT_FALSE(QFile::exists(m_Dir.filePath(QStringLiteral("config_batchManager.xml"))));
}

TEST_F(ConfigImport, ReplacesOnlyTheCopiedElementsOfAnExistingFile)
{
    // Three elements the import has to tell apart: options of a type the source lacks, hot keys
    // the source replaces, and a recent-file list that is no options element at all.
    Write(QStringLiteral("config.xml"), "<?xml version=\"1.0\"?>\n<preferences>\n<options type=\"VIEW_PREFERENCES\" a=\"1\"/>\n"
                                        "<options type=\"ALL_HOTKEYS\">\n<profile name=\"Old\"/>\n</options>\n"
                                        "<RecentfileList>\n<file name=\"/v/a.avi\"/>\n</RecentfileList>\n</preferences>\n");
    const QString file = Write(QStringLiteral("in.xml"), Mirror({}, kOptions));
    CRecordingTarget target;
    ImportConfigFile(file, target, m_Dir.path());
    pugi::xml_document doc;
    const QByteArray bytes = Read(QStringLiteral("config.xml"));
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), bytes.size()));
    EXPECT_STREQ(doc.select_node("/preferences/options[@type='VIEW_PREFERENCES']").node().attribute("a").value(), "1");
    EXPECT_STREQ(doc.select_node("/preferences/RecentfileList/file").node().attribute("name").value(), "/v/a.avi");
    // The first hot-key element of the source replaced the old one.
    const auto hotkeys = doc.select_nodes("/preferences/options[@type='ALL_HOTKEYS']");
    // Two matches would mean that the old element stayed beside the new one, or that the source's
    // second hot-key element was copied too.
    ASSERT_EQ(hotkeys.size(), 1u);
    EXPECT_STREQ(hotkeys.first().node().child("profile").attribute("name").value(), "Default");
    EXPECT_TRUE(doc.select_node("/preferences/options[@type='OUTPUT_MASK']"));
    // One tag per line.
    EXPECT_FALSE(bytes.contains("><"));
}

TEST_F(ConfigImport, UnparsablePreferenceFileIsKeptAndReported)
{
    // Breaks off inside a tag, so it cannot be parsed, yet its first options element is intact and
    // would be lost if the file were written anew.
    const QByteArray broken = "<preferences>\n<options type=\"VIEW_PREFERENCES\" a=\"1\"/>\n<options type=";
    Write(QStringLiteral("config.xml"), broken);
    Write(QStringLiteral("other.xml"), "<notPreferences/>");
    const QString file = Write(QStringLiteral("in.xml"), Mirror({}, kOptions));
    CConfigImportReport report;
    EXPECT_FALSE(CopyPreferencesOptions(file, QStringLiteral("ALL_HOTKEYS"), m_Dir.filePath(QStringLiteral("config.xml")), report));
    // This destination parses, but its root is not preferences. It is refused in the same way and
    // keeps its content.
    EXPECT_FALSE(CopyPreferencesOptions(file, QStringLiteral("ALL_HOTKEYS"), m_Dir.filePath(QStringLiteral("other.xml")), report));
    EXPECT_EQ(Read(QStringLiteral("config.xml")), broken);
    EXPECT_EQ(Read(QStringLiteral("other.xml")), QByteArray("<notPreferences/>"));
    // One problem for each refused destination, in the order of the calls, so the first one names
    // config.xml.
    ASSERT_EQ(report.m_Problems.size(), 2);
    EXPECT_TRUE(report.m_Problems[0].contains(QStringLiteral("config.xml")));
}

TEST(ConfigImportPaths, OnlyPathsUnderTheProgramsKeys)
{
    struct Row { const char* relative; const char* store; };
    // Both spellings of the product key are taken, with underscores or with spaces. Below it the
    // path is kept as it stands: any depth, and "view" stays in lower case. Refused are the
    // product key without a value name, an empty path segment, another product or vendor, and any
    // root but the two full names, so the short form HKCU fails too.
    for (const Row& r : {Row {"HKEY_CURRENT_USER/Software/Tesmark/Lumett_Ruruz_Ovidezuv/View/LNG", "HKEY_CURRENT_USER\\View\\LNG"},
                         Row {"HKEY_CURRENT_USER/Software/Tesmark/Lumett Ruruz Ovidezuv/Gif/Fps", "HKEY_CURRENT_USER\\Gif\\Fps"},
                         Row {"HKEY_CURRENT_USER/Software/Tesmark/Lumett_Ruruz_Ovidezuv/DLG_OPENSOURCE_KEY", "HKEY_CURRENT_USER\\DLG_OPENSOURCE_KEY"},
                         Row {"HKEY_CURRENT_USER/Software/Tesmark/Lumett_Ruruz_Ovidezuv/View/Deep/Value", "HKEY_CURRENT_USER\\View\\Deep\\Value"},
                         Row {"HKEY_CURRENT_USER/Software/Tesmark/Lumett_Ruruz_Ovidezuv/view/LNG", "HKEY_CURRENT_USER\\view\\LNG"},
                         Row {"HKEY_LOCAL_MACHINE/Software/Tesmark/Lumett_Ruruz_Ovidezuv/UpdateURL", "HKEY_LOCAL_MACHINE\\UpdateURL"},
                         Row {"HKEY_CURRENT_USER/Software/Tesmark/Lumett_Ruruz_Ovidezuv", nullptr},
                         Row {"HKEY_CURRENT_USER/Software/Tesmark/Other_Product/View/LNG", nullptr},
                         Row {"HKEY_CURRENT_USER/Software/Other/Lumett_Ruruz_Ovidezuv/View/LNG", nullptr},
                         Row {"HKEY_CURRENT_USER/Software/Tesmark/Lumett_Ruruz_Ovidezuv//LNG", nullptr},
                         Row {"HKEY_CLASSES_ROOT/Software/Tesmark/Lumett_Ruruz_Ovidezuv/X", nullptr},
                         Row {"HKCU/Software/Tesmark/Lumett_Ruruz_Ovidezuv/View/LNG", nullptr}}) {
        QString expected;
        // A row without a store path leaves expected empty, which is how the function answers for
        // a refused path.
        if (r.store) {
            const QString s = QString::fromLatin1(r.store);
            const qsizetype cut = s.indexOf(QLatin1Char('\\'));
            // Puts the product key back in after the root, so that the rows can stay short. For
            // "HKEY_CURRENT_USER\View\LNG" the cut is at 17; the left part is the root, and the
            // rest still begins with its backslash.
            expected = s.left(cut) + QStringLiteral("\\Software\\Tesmark\\Lumett Ruruz Ovidezuv") + s.mid(cut);
        }
        EXPECT_EQ(ImportableStorePath(QString::fromLatin1(r.relative)), expected) << r.relative;
    }
}

} // namespace
