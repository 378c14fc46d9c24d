/*
 * Follows settings through a full cycle: written to an XML export, imported into the
 * registry-backed store, flushed, and read again by a fresh store as in a later run.
 * XmlSettingsStore serves both ends, opened on a preference file for the export and with an empty
 * path for the program's own settings. The fixture points XDG_CONFIG_HOME at a temporary folder
 * and resets the registry around each test, since both are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <pugixml.hpp>

#include "PreferenceFile.h"
#include "app/ConfigImport.h"
#include "core/XmlSettingsStore.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"

namespace {

const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\");
const QString kMachineKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\");

// Each test has its own user configuration folder, so the registry starts empty.
class ConfigRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        m_OldConfig = qgetenv("XDG_CONFIG_HOME");
        // Has to come before the reset, so that the registry starts over with the temporary folder
        // as its place.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir.filePath(QStringLiteral("config"))));
        registry::Reset();
    }
    void TearDown() override
    {
        registry::Reset();
        qputenv("XDG_CONFIG_HOME", m_OldConfig);
    }
    QTemporaryDir m_Dir;
    QByteArray m_OldConfig;
};

// Only one of the two payloads counts for a row: dw for Dword, text for String and Binary.
struct Value {
    const char* name; // below the product key
    enum { Dword, String, Binary } type;
    DWORD dw;
    const char* text;
};

// Chosen for what a text format could spoil: zero and 0xFF bytes, an ampersand and spaces, a
// number of 0, and 0x7FFFFFFF, the largest number the import accepts.
const Value kValues[] = {
    {"View\\LNG", Value::String, 0, "ger.xml"},
    {"View\\ShowMenu", Value::Dword, 0, nullptr},
    {"Controls\\AutoBackupProjects1", Value::Dword, 1, nullptr},
    {"Tools\\Log", Value::Dword, 0x7FFFFFFF, nullptr},
    {"Subtitles\\Font", Value::Binary, 0, "\x01\x02\x00\xFF"},
    {"URemainderInterval", Value::Binary, 0, "\x07\x00\x00\x00"},
    {"DLG_SAVEFILE_KEY", Value::String, 0, "/home/u/My Videos & more"},
};

QByteArray Bytes(const Value& v)
{
    // The length is given because the data holds zero bytes, at which a plain string would end.
    // Each Binary row therefore needs exactly four bytes, as the SetBinary call below also
    // assumes.
    return QByteArray(v.text, 4);
}

TEST_F(ConfigRoundTrip, ExportThenImportGivesBackTheSameValues)
{
    // The export: the settings store in XML mode on a file, as the preferences export writes it.
    const QString exported = m_Dir.filePath(QStringLiteral("export.xml"));
    {
        // Lives in its own block, so the exporting store is gone before the import opens the file.
        XmlSettingsStore xml;
        ASSERT_TRUE(OpenStoreOnPreferenceFile(xml, exported));
        for (const Value& v : kValues) {
            const QString path = kKey + QString::fromLatin1(v.name);
            if (v.type == Value::Dword)
                ASSERT_TRUE(xml.SetDWORD(path, v.dw));
            else if (v.type == Value::String)
                ASSERT_TRUE(xml.SetString(path, QString::fromUtf8(v.text)));
            else
                ASSERT_TRUE(xml.SetBinary(path, reinterpret_cast<const BYTE*>(v.text), 4));
        }
        // A machine value under the product key comes in too.
        ASSERT_TRUE(xml.SetString(kMachineKey + QStringLiteral("UpdateURL"), QStringLiteral("https://elsewhere.example/")));
    }

    XmlSettingsStore store;
    ASSERT_TRUE(store.Open(QString()));
    CSettingsStoreImportTarget target(store);
    const CConfigImportReport report = ImportConfigFile(exported, target, m_Dir.filePath(QStringLiteral("prefs")));
    // One more than the table, for the machine value added after the loop.
    EXPECT_EQ(report.m_nValuesImported, int(std::size(kValues)) + 1);
    // The machine value holds for the run: the machine file is the installer's and stays as it is.
    QString updateAfter;
    EXPECT_TRUE(store.GetString(kMachineKey + QStringLiteral("UpdateURL"), &updateAfter));
    EXPECT_EQ(updateAfter, QStringLiteral("https://elsewhere.example/"));

    // The next run reads them under the names the program uses.
    ASSERT_EQ(registry::Flush(), LONG(ERROR_SUCCESS));
    registry::Reset();
    XmlSettingsStore next;
    ASSERT_TRUE(next.Open(QString()));
    for (const Value& v : kValues) {
        const QString path = kKey + QString::fromLatin1(v.name);
        if (v.type == Value::Dword) {
            // Starts at a value that no row uses. With 0, the ShowMenu row, which expects 0, would
            // pass even if nothing were stored in it.
            DWORD dw = 0xDEAD;
            EXPECT_TRUE(next.GetDWORD(path, &dw)) << v.name;
            EXPECT_EQ(dw, v.dw) << v.name;
        } else if (v.type == Value::String) {
            QString text;
            EXPECT_TRUE(next.GetString(path, &text)) << v.name;
            EXPECT_EQ(text, QString::fromUtf8(v.text)) << v.name;
        } else {
            BYTE buffer[16] = {};
            // Goes in as the room in the buffer, 16, and comes back as the length of the value, 4,
            // which the comparison below relies on.
            DWORD size = sizeof(buffer);
            EXPECT_TRUE(next.GetBinary(path, buffer, &size)) << v.name;
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer), int(size)), Bytes(v)) << v.name;
        }
    }
    // Nothing landed under the mirror's "_" spelling of the product key.
    QString stray;
    EXPECT_FALSE(next.GetString(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett_Ruruz_Ovidezuv\\View\\LNG"), &stray));

}

TEST_F(ConfigRoundTrip, ValuesOutsideTheProgramsKeyStayOut)
{
    const QString exported = m_Dir.filePath(QStringLiteral("export.xml"));
    {
        XmlSettingsStore xml;
        ASSERT_TRUE(OpenStoreOnPreferenceFile(xml, exported));
        ASSERT_TRUE(xml.SetString(QStringLiteral("HKEY_CURRENT_USER\\Software\\Other\\Run"), QStringLiteral("x")));
        ASSERT_TRUE(xml.SetString(kKey + QStringLiteral("Version"), QStringLiteral("9.9")));
        ASSERT_TRUE(xml.SetDWORD(kKey + QStringLiteral("View\\Big"), 0xFFFFFFFEu)); // written as -2
    }
    XmlSettingsStore store;
    ASSERT_TRUE(store.Open(QString()));
    CSettingsStoreImportTarget target(store);
    const CConfigImportReport report = ImportConfigFile(exported, target, m_Dir.filePath(QStringLiteral("prefs")));
    // Only Version is imported. The two skipped entries are the value under the other vendor's key
    // and View\Big, whose -2 lies below the accepted range.
    EXPECT_EQ(report.m_nValuesImported, 1);
    EXPECT_EQ(report.m_Skipped.size(), 2);
    QString text;
    EXPECT_FALSE(store.GetString(QStringLiteral("HKEY_CURRENT_USER\\Software\\Other\\Run"), &text));
    EXPECT_TRUE(store.GetString(kKey + QStringLiteral("Version"), &text));
    EXPECT_EQ(text, QStringLiteral("9.9"));
}

} // namespace
