/*
 * Checks the two places where settings can live, the registry and an XML file that mirrors it, and
 * the facades that put one interface over both. Values are written through one object and read
 * back through another, or compared with the raw file, so that types, names and limits are tested
 * as stored. Several tests feed in prepared or damaged files and demand that a failed open or
 * write leaves the disk as it was. A facade takes its mode from the first successful open or from
 * SetMode and keeps it until it is closed.
 */
#include "SettingsTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

#include "core/XmlSettingsBackends.h"
#include "core/XmlSettingsStore.h"
#include "platform/registry/Registry.h"

namespace {

const QString kBase = QString::fromLatin1(XML_SETTINGS_BASE_PATH);

// Global because a Qt message handler is a plain function and cannot carry captured state. It
// keeps its content between tests, so a test that inspects it has to clear it first.
std::vector<QString> g_warnings;
// Keeps warnings and drops the other message types. While it is installed nothing reaches the
// normal output, so it is put in place just around the calls under test.
void CaptureWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings.push_back(text);
}

// ---- registry back end ----

TEST_F(SettingsTest, RegistryBackEndTypeRules)
{
    reg_save_t w;
    // The leading backslash is accepted; the reader below opens the same key without it.
    ASSERT_TRUE(w.CreateKey(u"\\Software\\Test", HKEY_CURRENT_USER));
    ASSERT_TRUE(w.SetString(u"Text", u"abc"));
    ASSERT_TRUE(w.SetString(u"Empty", u""));
    ASSERT_TRUE(w.SetQWORD(u"Big", -5));
    ASSERT_TRUE(w.SetDouble(u"Ratio", 0.125));
    // These bytes would read as 1 if the type were ignored. GetDWORD has to return its default 99
    // instead.
    ASSERT_TRUE(w.SetBinary(u"Four", reinterpret_cast<const BYTE*>("\1\0\0\0"), 4));
    ASSERT_TRUE(w.SetDWORD(u"Number", 7));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_ALL_ACCESS, &key), LONG(ERROR_SUCCESS));
    // Six bytes are the three UTF-16 units of %X% without a terminating zero. The raw API is used
    // because the test needs a string type other than the plain one.
    ASSERT_EQ(RegSetValueEx(key, u"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(u"%X%"), 6),
              LONG(ERROR_SUCCESS));
    DWORD type = 0;
    DWORD size = 0;
    // Passing null for the data asks only for type and size.
    ASSERT_EQ(RegQueryValueEx(key, u"Big", nullptr, &type, nullptr, &size), LONG(ERROR_SUCCESS));
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 8u) << "64-bit values are 8-byte binary, never REG_QWORD";
    RegCloseKey(key);

    reg_load_t r;
    ASSERT_TRUE(r.OpenKey(u"Software\\Test", HKEY_CURRENT_USER));
    // Three UTF-16 units of two bytes each make 6, so no terminating zero is counted.
    EXPECT_EQ(r.GetValueSize(u"Text"), 6);
    EXPECT_EQ(r.GetString(u"Text", u"d"), QStringLiteral("abc"));
    EXPECT_EQ(r.GetString(u"Empty", u"d"), QStringLiteral("d")) << "a stored size of 0 reads as the default";
    // GetString accepts only plain strings: the expandable string and the number both give the
    // default.
    EXPECT_EQ(r.GetString(u"Expand", u"d"), QStringLiteral("d"));
    EXPECT_EQ(r.GetString(u"Number", u"d"), QStringLiteral("d"));
    EXPECT_EQ(r.GetDWORD(u"Four", 99), 99u) << "4 bytes of binary are not a DWORD";
    EXPECT_EQ(r.GetDWORD(u"Number", 99), 7u);
    EXPECT_EQ(r.GetInt(u"Number", -1), 7);
    EXPECT_EQ(r.GetQWORD(u"Big", 0), -5);
    EXPECT_EQ(r.GetDouble(u"Ratio", 0), 0.125);
    EXPECT_EQ(r.GetQWORD(u"Four", 11), 11) << "only 8-byte values are 64-bit";
    // A missing value is reported as -1, which keeps it distinct from a stored size of 0.
    EXPECT_EQ(r.GetValueSize(u"Missing"), -1);
}

TEST_F(SettingsTest, FacadesKeepToTheirMode)
{
    // Neither facade has a mode yet. In that state reads give their defaults, writes fail and the
    // subkey count is -1; after SetMode the same count is 0 although no key is open.
    load_t reader;
    save_t writer;
    EXPECT_EQ(reader.GetSubKeyCount(), -1);
    EXPECT_EQ(reader.GetDWORD(u"X", 42), 42u);
    EXPECT_FALSE(writer.SetDWORD(u"X", 1));
    EXPECT_FALSE(reader.ShareDocument(writer)) << "nothing to share yet";

    ASSERT_TRUE(reader.SetMode(SETTINGS_MODE_REGISTRY));
    EXPECT_EQ(reader.GetSubKeyCount(), 0) << "a registry reader without key";
    EXPECT_FALSE(reader.Open(u"", FilePath("x.xml"))) << "a registry facade opens no file";
    EXPECT_FALSE(reader.SetMode(SETTINGS_MODE_XML));

    ASSERT_TRUE(writer.Open(u"", FilePath("x.xml")));
    EXPECT_EQ(writer.GetMode(), SETTINGS_MODE_XML);
    EXPECT_FALSE(writer.CreateKey(u"Software", HKEY_CURRENT_USER)) << "an XML facade opens no registry key";
    EXPECT_FALSE(reader.ShareDocument(writer)) << "modes differ";
    // Closing drops the mode, and only then can the reader take over the writer's document, which
    // also gives it the XML mode.
    reader.Close();
    EXPECT_EQ(reader.GetMode(), SETTINGS_MODE_NONE);
    EXPECT_TRUE(reader.ShareDocument(writer));
    EXPECT_EQ(reader.GetMode(), SETTINGS_MODE_XML);
}

struct DeleteCase {
    const char* label;
    bool xml;
};

// Runs the same steps against both back ends, so that a deletion looks the same to callers
// whichever one is in use.
class DeleteKeyTest : public SettingsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteKeyTest, RemovesTheWholeSubtreeAndEnumerationSeesIt)
{
    const QString file = PreferenceFile("tree.xml");
    save_t w;
    load_t r;
    // The two back ends need different calls for the same key: the XML one takes the root as part
    // of the path plus a file, the registry one takes it as a handle. Opening again on the same
    // facade moves it to the new key.
    auto openW = [&](QStringView key) {
        return GetParam().xml ? w.Open(QStringLiteral("HKCU\\") + key.toString(), file) : w.CreateKey(key.toString(), HKEY_CURRENT_USER);
    };
    auto openR = [&](QStringView key) {
        return GetParam().xml ? r.Open(QStringLiteral("HKCU\\") + key.toString(), file) : r.OpenKey(key.toString(), HKEY_CURRENT_USER);
    };
    ASSERT_TRUE(openW(u"App\\Keep"));
    ASSERT_TRUE(w.SetDWORD(u"V", 1));
    ASSERT_TRUE(openW(u"App\\Tools\\A\\B"));
    ASSERT_TRUE(w.SetString(u"Deep", u"x"));
    ASSERT_TRUE(openW(u"App\\Tools\\C"));
    ASSERT_TRUE(w.SetDWORD(u"V", 2));

    ASSERT_TRUE(openR(u"App"));
    EXPECT_EQ(r.GetSubKeyCount(), 2);
    EXPECT_EQ(r.GetSubKeyName(0), QStringLiteral("Keep"));
    EXPECT_EQ(r.GetSubKeyName(1), QStringLiteral("Tools"));
    // Names are numbered from 0, and an index past the last one gives an empty string, not an
    // error.
    EXPECT_EQ(r.GetSubKeyName(2), QString());
    r.Close();

    ASSERT_TRUE(openW(u"App"));
    // The name is relative to the open key App. Tools has two branches, A\B and C, so a deletion
    // that handles only leaf keys would not be enough.
    w.DeleteKey(u"Tools");
    w.Close();
    ASSERT_TRUE(openR(u"App"));
    EXPECT_EQ(r.GetSubKeyCount(), 1);
    EXPECT_EQ(r.GetSubKeyName(0), QStringLiteral("Keep"));
    // Two outcomes are accepted: the open may fail, or it may succeed on a key that no longer
    // holds the value. Either way Deep must not come back.
    const bool opened = openR(u"App\\Tools\\A\\B");
    EXPECT_TRUE(!opened || r.GetString(u"Deep", u"gone") == QStringLiteral("gone"));
}

INSTANTIATE_TEST_SUITE_P(Settings, DeleteKeyTest, ::testing::Values(DeleteCase{"Registry", false}, DeleteCase{"Xml", true}),
                         [](const ::testing::TestParamInfo<DeleteCase>& i) { return std::string(i.param.label); });

// ---- XML mirror ----

// A mirror file as the original program wrote it: one tag per line, blanks as "_", data
// types in the datatypes namespace.
const char* const kLegacyFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<preferences version="1.0.0.1">
<options type="VIEW_PREFERENCES" a="1"/>
<RegistrySettings>
<HKEY_CURRENT_USER>
<Software>
<Tesmark>
<Lumett_Ruruz_Ovidezuv>
<View>
<LNG xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="string">eng.xml</LNG>
<Half xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="i4">12.5</Half>
<Exp xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="i4">1e5</Exp>
<Blank xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="i4"></Blank>
<Negative xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="i4">-2147483648</Negative>
<Three xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="bin.base64">AQID</Three>
<Wrapped xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="bin.base64">AQ
ID</Wrapped>
<Ratio xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="r8">0.25</Ratio>
<Marker xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="string">#?#?</Marker>
<EmptyKey/>
</View>
</Lumett_Ruruz_Ovidezuv>
</Tesmark>
</Software>
</HKEY_CURRENT_USER>
<Other>
<Deep>
<Stray xmlns:dt="urn:schemas-microsoft-com:datatypes" dt:dt="string">not mine</Stray>
</Deep>
</Other>
</RegistrySettings>
</preferences>
)";

TEST_F(SettingsTest, MirrorReadsFilesOfTheOriginalFormat)
{
    const QString file = FilePath("legacy.xml");
    WriteAll(file, kLegacyFile);
    bool ok = false;
    // The path uses blanks where the file has underscores in the element name, so opening it
    // already tests the translation of names.
    xml_load_t r(file, QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\View"), &ok, kBase);
    ASSERT_TRUE(ok);
    struct Row {
        const char16_t* name;
        DWORD expected;
    };
    // The default 99 shows which texts count as numbers. 12.5 is cut to 12, an empty element reads
    // as 0, and 1e5 is refused. -2147483648 comes back as its unsigned bit pattern 0x80000000.
    for (const Row& row : {Row{u"Half", 12}, Row{u"Exp", 99}, Row{u"Blank", 0}, Row{u"Negative", 0x80000000u},
                           Row{u"Missing", 99}})
        EXPECT_EQ(r.GetDWORD(row.name, 99), row.expected) << QString::fromUtf16(row.name).toStdString();
    EXPECT_EQ(r.GetString(u"LNG", u""), QStringLiteral("eng.xml"));
    EXPECT_EQ(r.GetDouble(u"Ratio", 0), 0.25);
    // The reported size is 4, the number of base64 characters in AQID, while decoding the same
    // characters from Wrapped gives 3 bytes.
    EXPECT_EQ(r.GetValueSize(u"Three"), 4);
    // This marker text makes a value report -1, although its element is present in the file.
    EXPECT_EQ(r.GetValueSize(u"Marker"), -1);
    BYTE bytes[8] = {};
    // Goes in as the capacity of the buffer and comes out as the number of bytes decoded.
    DWORD size = sizeof bytes;
    ASSERT_TRUE(r.GetBinary(u"Wrapped", bytes, &size)) << "characters outside the alphabet are skipped";
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(r.GetDataType(u"Ratio"), QStringLiteral("r8"));
}

TEST_F(SettingsTest, ReaderAtTheEmptyKeyReadsOnlyItsOwnPath)
{
    const QString file = FilePath("legacy.xml");
    WriteAll(file, kLegacyFile);
    bool ok = false;
    xml_load_t r(file, QString(), &ok, kBase);
    ASSERT_TRUE(ok);
    // At the empty key the path is the base with a closing slash, so a relative path can be
    // appended without adding a separator.
    EXPECT_EQ(r.GetCurrentPath(), kBase + QLatin1String("/"));
    // A bare name is looked up directly under the reader's own path, not searched for further
    // down. Stray and LNG both exist deeper in the file; only the full relative path reaches one
    // of them.
    EXPECT_EQ(r.GetString(u"Stray", u"missing"), QStringLiteral("missing"));
    EXPECT_EQ(r.GetString(u"LNG", u"missing"), QStringLiteral("missing"));
    EXPECT_EQ(r.GetString(u"Other/Deep/Stray", u"missing"), QStringLiteral("not mine"));
}

TEST_F(SettingsTest, WalkReportsValuesUnderTheNamesTheProgramReads)
{
    const QString file = FilePath("legacy.xml");
    WriteAll(file, kLegacyFile);
    // Our own writer adds names that need the attribute.
    {
        // The store lives in its own block, so it is gone before the reader opens the file.
        XmlSettingsStore store;
        ASSERT_TRUE(store.Open(file));
        ASSERT_TRUE(store.SetString(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\Dialog Folders\\Last Open"),
                                    u"/media"));
        ASSERT_TRUE(store.SetString(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\View\\Emptied"), u""));
    }
    bool ok = false;
    xml_load_t r(file, QString(), &ok, kBase);
    ASSERT_TRUE(ok);
    QStringList paths;
    // The walk starts below HKEY_CURRENT_USER, so the elements under Other are outside its range.
    r.WalkValues(&paths, r.GetCurrentPath() + QLatin1String("HKEY_CURRENT_USER"));
    const QString view = kBase + QLatin1String("/HKEY_CURRENT_USER/Software/Tesmark/Lumett Ruruz Ovidezuv/View/");
    // value(0) yields an empty string for an empty list, so a walk that finds nothing fails the
    // check instead of crashing. The expected path has blanks in the key name, not the underscores
    // of the element.
    EXPECT_EQ(paths.value(0), view + QLatin1String("LNG"));
    EXPECT_FALSE(paths.contains(view + QLatin1String("Emptied"))) << "a value without text is not collected";
    EXPECT_FALSE(paths.contains(view + QLatin1String("EmptyKey"))) << "an empty key is not a value";
    EXPECT_TRUE(paths.contains(kBase + QLatin1String("/HKEY_CURRENT_USER/Software/Tesmark/Lumett Ruruz Ovidezuv/Dialog Folders/Last Open")));
    // What the import does with a walked path: read it relative to the reader's path.
    const QString relative = paths.value(0).mid(r.GetCurrentPath().size());
    // The reader puts its own path in front of a name, so the prefix had to be cut off before the
    // walked path could be used here.
    EXPECT_EQ(r.GetDataType(relative), QStringLiteral("string"));
    EXPECT_EQ(r.GetString(relative, u""), QStringLiteral("eng.xml"));
}

// A key and value name that XML cannot hold as element names, or that could be confused with
// another. The label also serves as the stored text, so two names that fell onto the same element
// would show up as a wrong label.
struct NameCase {
    const char* label;
    const char16_t* key;
    const char16_t* value;
};

TEST_F(SettingsTest, NamesThatAreNotElementNamesReadBackUnderTheirOwnNames)
{
    const std::vector<NameCase> cases = {
        {"blanks", u"Lumett Ruruz Ovidezuv", u"Show Menu"},
        {"digit first", u"2nd Pass", u"1"},
        {"class id", u"CLSID\\{4E14FE1B-BE4E-4B6A-A21D-0A3C8C1D3D10}\\Components", u"Path"},
        {"markup characters", u"A&B <C>", u"x=\"y\"'z"},
        {"underscore kept apart from blank", u"Key_Name", u"Value_Name"},
    };
    const QString file = PreferenceFile("names.xml");
    XmlSettingsStore store;
    ASSERT_TRUE(store.Open(file));
    for (const NameCase& c : cases) {
        const QString path = QStringLiteral("HKCR\\") + QString::fromUtf16(c.key) + QLatin1Char('\\') + QString::fromUtf16(c.value);
        ASSERT_TRUE(store.SetString(path, QString::fromLatin1(c.label))) << c.label;
    }
    // A second store on the same file has to find the values through the names alone, without help
    // from the object that wrote them.
    XmlSettingsStore again;
    ASSERT_TRUE(again.Open(file));
    for (const NameCase& c : cases) {
        QString text;
        const QString path = QStringLiteral("HKCR\\") + QString::fromUtf16(c.key) + QLatin1Char('\\') + QString::fromUtf16(c.value);
        ASSERT_TRUE(again.GetString(path, &text)) << c.label;
        EXPECT_EQ(text, QString::fromLatin1(c.label));
    }
    // pugixml reads the file directly while the stores are still open, so the writes must already
    // be on disk and properly escaped.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(QFile::encodeName(file).constData())) << "the file is well-formed XML";

    bool ok = false;
    xml_load_t r(file, QStringLiteral("HKCR\\CLSID"), &ok, kBase);
    ASSERT_TRUE(ok);
    // The key is listed under its real name, with the braces that an element name may not contain.
    EXPECT_EQ(r.GetSubKeyName(0), QStringLiteral("{4E14FE1B-BE4E-4B6A-A21D-0A3C8C1D3D10}"));
}

TEST_F(SettingsTest, ExportIntoAnEmptyPreferenceFileWritesTheMirror)
{
    const QString file = PreferenceFile("new-export.xml");
    {
        XmlSettingsStore store;
        ASSERT_TRUE(store.Open(file));
        ASSERT_TRUE(store.SetString(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\View\\LNG"), u"eng.xml"));
        ASSERT_TRUE(store.SetDWORD(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\View\\ShowMenu"), 1));
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(QFile::encodeName(file).constData()));
    // Elements are addressed by their stored names, with underscores for blanks. This fixes the
    // layout that other readers of the file depend on.
    const pugi::xml_node lng = doc.select_node(
        "/preferences/RegistrySettings/HKEY_CURRENT_USER/Software/Tesmark/Lumett_Ruruz_Ovidezuv/View/LNG").node();
    ASSERT_TRUE(lng);
    EXPECT_STREQ(lng.text().get(), "eng.xml");
    EXPECT_STREQ(lng.attribute("dt:dt").value(), "string");
    EXPECT_STREQ(lng.attribute("xmlns:dt").value(), "urn:schemas-microsoft-com:datatypes");
    // Two steps up from LNG is the element Lumett_Ruruz_Ovidezuv. Its regname attribute keeps the
    // exact name, because an underscore alone could stand for a blank or for itself.
    EXPECT_STREQ(lng.parent().parent().attribute("regname").value(), "Lumett Ruruz Ovidezuv");
    // One tag per line, no indentation.
    const QList<QByteArray> lines = ReadAll(file).trimmed().split('\n');
    EXPECT_EQ(lines.value(0).left(5), QByteArray("<?xml"));
    // A line that starts with anything but a tag, such as an indented or wrapped one, fails here.
    for (const QByteArray& line : lines)
        EXPECT_TRUE(line.startsWith('<')) << line.toStdString();
}

TEST_F(SettingsTest, WritingTheSameValueAgainLeavesTheFileAlone)
{
    const QString file = PreferenceFile("same.xml");
    const QString path = QStringLiteral("HKCU\\Software\\V");
    XmlSettingsStore store;
    ASSERT_TRUE(store.Open(file));
    ASSERT_TRUE(store.SetDWORD(path, 5));
    const QByteArray bytes = ReadAll(file);
    // Replace the file by a marker copy: a rewrite would bring the original bytes back.
    WriteAll(file, bytes + "<!-- untouched -->");
    // The value 5 is already stored, so this has to succeed without touching the file, and the
    // appended marker survives.
    ASSERT_TRUE(store.SetDWORD(path, 5));
    EXPECT_EQ(ReadAll(file), bytes + "<!-- untouched -->");
    // A changed value has to reach the disk, so this time the content must differ.
    ASSERT_TRUE(store.SetDWORD(path, 6));
    EXPECT_NE(ReadAll(file), bytes + "<!-- untouched -->");
}

// The content is a byte array and not a C string, so it can hold bytes that are not text.
struct DamageCase {
    const char* label;
    QByteArray content;
};

class DamagedMirrorTest : public SettingsTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedMirrorTest, IsReportedAndNeverOverwritten)
{
    const QString file = FilePath("damaged.xml");
    WriteAll(file, GetParam().content);
    g_warnings.clear();
    qInstallMessageHandler(CaptureWarnings);
    // The results go into local variables so that the message handler is restored before any check
    // runs. The write is tried even though the open failed, because a caller may ignore that
    // answer.
    XmlSettingsStore store;
    const bool opened = store.Open(file);
    const bool wrote = store.SetDWORD(QStringLiteral("HKCU\\Software\\V"), 1);
    DWORD v = 0;
    const bool read = store.GetDWORD(QStringLiteral("HKCU\\Software\\V"), &v);
    // A null argument brings back Qt's default handler.
    qInstallMessageHandler(nullptr);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(read);
    EXPECT_FALSE(g_warnings.empty()) << "the failure is reported";
    EXPECT_EQ(ReadAll(file), GetParam().content);
    // The damaged file is the only one in the folder. A temporary or backup file left by the
    // failed open or write would raise the count to 2.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 1) << "no stray files";
}

// Truncated ends after 300 bytes, long before the closing tags. OtherDocument is well-formed but
// has XMLLang as its root instead of preferences, so correct syntax alone is not enough. NotXml
// passes an explicit length that also takes in the terminating zero.
INSTANTIATE_TEST_SUITE_P(
    Settings, DamagedMirrorTest,
    ::testing::Values(DamageCase{"Truncated", QByteArray(kLegacyFile).left(300)},
                      DamageCase{"NotXml", QByteArray("\x01\x02 binary junk", 15)},
                      DamageCase{"OtherDocument", QByteArray("<?xml version=\"1.0\"?>\n<XMLLang version=\"1\"/>\n")}),
    [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.label); });

TEST_F(SettingsTest, AWriteIntoAVanishedFileFails)
{
    // A preference file whose folder is gone by the time a value is written: nothing is made.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("gone")));
    const QString file = PreferenceFile("gone/prefs.xml");
    XmlSettingsStore store;
    ASSERT_TRUE(store.Open(file));
    // The folder goes away only after the open has succeeded, so it is the write itself that has
    // to notice the problem and report it.
    ASSERT_TRUE(QDir(m_dir.filePath(QStringLiteral("gone"))).removeRecursively());
    qInstallMessageHandler(CaptureWarnings);
    const bool wrote = store.SetDWORD(QStringLiteral("HKCU\\Software\\V"), 1);
    qInstallMessageHandler(nullptr);
    EXPECT_FALSE(wrote) << "the failure is the caller's answer";
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SettingsTest, MirrorNumbersRoundTripAtTheirLimits)
{
    const QString file = PreferenceFile("numbers.xml");
    bool ok = false;
    // The writer is built without a file, so the open that matters is the one on the following
    // line, which passes both key and file.
    xml_save_t w(nullptr, QString(), QString(), &ok, kBase);
    ASSERT_TRUE(w.Open(u"HKCU\\N", file));
    // The limits and 1 << 40 do not fit 32 bits, so a detour through a smaller type would change
    // them.
    const std::vector<int64_t> qwords = {0, -1, INT64_MIN, INT64_MAX, 1LL << 40};
    // The values are compared exactly later on. -0.1 has no exact binary form, so the text must
    // carry enough digits to give back the same double.
    const std::vector<double> doubles = {0.0, -0.1, 1e300, -2.5e-300, 123456.789};
    for (size_t i = 0; i < qwords.size(); ++i)
        ASSERT_TRUE(w.SetQWORD(QStringLiteral("Q%1").arg(i), qwords[i]));
    for (size_t i = 0; i < doubles.size(); ++i)
        ASSERT_TRUE(w.SetDouble(QStringLiteral("R%1").arg(i), doubles[i]));
    w.Close();
    xml_load_t r(file, QStringLiteral("HKCU\\N"), &ok, kBase);
    ASSERT_TRUE(ok);
    // The default 7 occurs in neither list, so a value that is missing cannot pass as a correct
    // one.
    for (size_t i = 0; i < qwords.size(); ++i)
        EXPECT_EQ(r.GetQWORD(QStringLiteral("Q%1").arg(i), 7), qwords[i]) << i;
    for (size_t i = 0; i < doubles.size(); ++i)
        EXPECT_EQ(r.GetDouble(QStringLiteral("R%1").arg(i), 7), doubles[i]) << i;
}

TEST(SettingsText, DecimalText)
{
    struct Row {
        const char16_t* text;
        bool decimal;
    };
    // Digits with at most one point count, and so does the empty text. A sign, a blank or an
    // exponent does not, which agrees with the mirror test above, where Blank reads as 0 and 1e5
    // gives the default.
    for (const Row& row : {Row{u"", true}, Row{u"12", true}, Row{u"12.5", true}, Row{u".5", true}, Row{u"1.2.3", false},
                           Row{u"-1", false}, Row{u"+1", false}, Row{u" 1", false}, Row{u"1e5", false}})
        EXPECT_EQ(IsDecimalText(row.text), row.decimal) << QString::fromUtf16(row.text).toStdString();
}

} // namespace

// Covers a path where no file exists. Opening at the empty key succeeds, so the caller learns of
// the problem only from the writes, each of which returns false.
TEST_F(SettingsTest, WriterOnAMissingFileFailsEveryWriteAndWritesNothing)
{
    const QString file = FilePath("new.xml");
    save_t writer;
    ASSERT_TRUE(writer.Open(u"", file)) << "it opens at the empty key";
    EXPECT_FALSE(writer.SetDWORD(u"HKEY_CURRENT_USER/Software/V", 1)) << "the base path cannot be made";
    EXPECT_FALSE(writer.SetString(u"Top", u"x"));
    writer.Close();
    save_t keyed;
    // With a key in the path the open itself fails, since the key would have to be created first.
    EXPECT_FALSE(keyed.Open(u"HKEY_CURRENT_USER\\Software", file)) << "a key below a root cannot be made";
    keyed.Close();

    // The store behaves like the facade: it opens, then refuses the write, and the value cannot be
    // read back from memory either.
    XmlSettingsStore store;
    EXPECT_TRUE(store.Open(file));
    EXPECT_FALSE(store.SetDWORD(QStringLiteral("HKCU\\Software\\V"), 1));
    DWORD v = 0;
    EXPECT_FALSE(store.GetDWORD(QStringLiteral("HKCU\\Software\\V"), &v));
    EXPECT_FALSE(QFile::exists(file)) << "nothing is written to disk";
}
