/*
 * Checks how the application finds, loads and switches its language files and how it looks up
 * texts in them. The fixture builds a temporary program folder, and the tests let an application
 * object either choose a file through InitLanguage or load one directly through LoadLanguageFile.
 * GetString then answers from the current table, or from the caller's default, and fills in the
 * product names. The current language lives outside the application objects, so the fixture clears
 * it before and after each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "app/VantorelApp.h"

namespace {

// Wraps the given Text elements in the root element with its id, version and language. There is no
// XML declaration, so a parser reads the bytes as UTF-8, which the umlaut in the German text
// relies on.
QByteArray LangFile(const char* language, const char* texts)
{
    return QByteArray(R"(<XMLLang id="0" version="1.0" language=")") + language + "\">" + texts + "</XMLLang>";
}

// A program folder with Lang_Splitter/ holding the given files.
class LanguageFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        ASSERT_TRUE(QDir(m_Dir.path()).mkdir(QStringLiteral("Lang_Splitter")));
        CurrentLanguage().Set(nullptr);
    }
    void TearDown() override { CurrentLanguage().Set(nullptr); }
    // Creates or replaces a file in the language folder and returns its path. The bytes reach the
    // disk when f closes at the end of the function. The check is an EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = LangPath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString LangPath(const char* name) const { return m_Dir.path() + QStringLiteral("/Lang_Splitter/") + QString::fromLatin1(name); }
    // Two valid files, one whose root has no version and which must be refused, and one that is
    // not XML. The empty English text is there to tell an empty entry from a missing one.
    void WriteStandardFiles()
    {
        Write("eng.xml", LangFile("English", R"(<Text id="spl_open" text="Open %1"/><Text id="spl_empty" text=""/>)"));
        // The text contains a closing parenthesis followed by a quote, which would end a plain raw
        // string early, hence the x delimiter.
        Write("ger.xml", LangFile("German", R"x(<Text id="spl_open" text="Öffnen %2 (%3)"/>)x"));
        Write("bad.xml", R"(<XMLLang id="0" language="Broken"><Text id="x" text="y"/></XMLLang>)");
        Write("notes.txt", "not a language");
    }
    QTemporaryDir m_Dir;
};

TEST_F(LanguageFolder, NoTableGivesDefaultsWithProductNames)
{
    CVantorelAppApp app;
    // Placeholders are filled in defaults as well as in loaded texts: %1 becomes the full product
    // name, %2 and %3 the shorter one.
    EXPECT_EQ(app.GetString(QStringLiteral("spl_x"), QStringLiteral("About %1")), QStringLiteral("About Lumett Ruruz Ovidezuv"));
    EXPECT_EQ(app.GetString(QStringLiteral("spl_x")), QString());
    EXPECT_TRUE(app.GetLanguageName().isEmpty());
}

TEST_F(LanguageFolder, StartsInEnglishAndListsValidFiles)
{
    WriteStandardFiles();
    CVantorelAppApp app;
    app.InitLanguage(m_Dir.path());
    EXPECT_EQ(app.GetLanguageFilePath(), LangPath("eng.xml"));
    // GetLanguageName gives the name in capitals, while the language list below keeps the spelling
    // of the file.
    EXPECT_EQ(app.GetLanguageName(), QStringLiteral("ENGLISH"));
    QStringList names;
    for (const CLanguageListEntry& e : app.GetLanguages())
        names << e.m_strName;
    // Sorted so that the comparison does not depend on the order in which the folder lists its
    // files.
    names.sort();
    EXPECT_EQ(names, (QStringList {QStringLiteral("English"), QStringLiteral("German")}));

    struct Row { const char* key; const char* def; const char* expected; };
    // Keys match without regard to case. An entry with an empty text counts as absent, so the
    // default wins: "spl_empty" gives "Default", and an empty string when there is no default.
    for (const Row& r : {Row {"spl_open", "Open", "Open Lumett Ruruz Ovidezuv"}, Row {"SPL_OPEN", nullptr, "Open Lumett Ruruz Ovidezuv"},
                         Row {"spl_empty", "Default", "Default"}, Row {"spl_empty", nullptr, ""},
                         Row {"spl_missing", "Missing %2", "Missing Ruruz Ovidezuv"}, Row {"spl_missing", nullptr, ""}})
        EXPECT_EQ(app.GetString(QString::fromLatin1(r.key), r.def ? QString::fromUtf8(r.def) : QString()),
                  QString::fromUtf8(r.expected)) << r.key;
}

TEST_F(LanguageFolder, StoredChoiceUsesOnlyTheFileName)
{
    WriteStandardFiles();
    CVantorelAppApp app;
    QStringList asked;
    // Stands in for the settings store and records each path asked for, so the test can check that
    // the user's value is read before the machine's.
    app.SetStoredStringReader([&asked](const QString& path) {
        asked << path;
        // Only the machine value is set; its folder is elsewhere.
        return path.startsWith(QStringLiteral("HKEY_LOCAL_MACHINE\\")) ? QStringLiteral("C:\\Other\\Lang\\ger.xml") : QString();
    });
    app.InitLanguage(m_Dir.path());
    EXPECT_EQ(asked, (QStringList {QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\View\\LNG"),
                                   QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\View\\LNG")}));
    // The stored folder is dropped and ger.xml is looked up in this program's own language folder.
    // The name must be split at backslashes, whichever separator the platform uses.
    EXPECT_EQ(app.GetLanguageFilePath(), LangPath("ger.xml"));
    EXPECT_EQ(app.GetLanguageName(), QStringLiteral("GERMAN"));
    EXPECT_EQ(app.GetString(QStringLiteral("spl_open"), QStringLiteral("Open")), QStringLiteral("Öffnen Ruruz Ovidezuv (Ruruz Ovidezuv)"));
}

TEST_F(LanguageFolder, StoredFileThatFailsFallsBackToEnglish)
{
    WriteStandardFiles();
    // The first file exists but is refused, the second does not exist. A new application object
    // per pass keeps the first result from hiding a failure in the second.
    for (const char* stored : {"bad.xml", "absent.xml"}) {
        CVantorelAppApp app;
        app.SetStoredStringReader([stored](const QString&) { return QString::fromLatin1(stored); });
        app.InitLanguage(m_Dir.path());
        EXPECT_EQ(app.GetLanguageFilePath(), LangPath("eng.xml")) << stored;
        EXPECT_EQ(app.GetLanguageName(), QStringLiteral("ENGLISH")) << stored;
    }
}

TEST_F(LanguageFolder, WithoutEnglishFileTextsAreDefaults)
{
    CVantorelAppApp app;
    app.InitLanguage(m_Dir.path());
    // The path names the English file even though nothing was loaded, so a path that is set does
    // not prove that there is a table.
    EXPECT_EQ(app.GetLanguageFilePath(), LangPath("eng.xml"));
    EXPECT_FALSE(app.GetLangTable());
    EXPECT_TRUE(app.GetLanguages().empty());
    EXPECT_EQ(app.GetString(QStringLiteral("spl_open"), QStringLiteral("Open")), QStringLiteral("Open"));
}

TEST_F(LanguageFolder, BrokenFileKeepsCurrentTablePathAndName)
{
    WriteStandardFiles();
    CVantorelAppApp app;
    ASSERT_TRUE(app.LoadLanguageFile(LangPath("ger.xml")));
    // Comparing the table itself, and not just its name, shows that a failed load neither replaced
    // nor rebuilt it.
    const auto before = app.GetLangTable();
    EXPECT_FALSE(app.LoadLanguageFile(LangPath("bad.xml")));
    EXPECT_FALSE(app.LoadLanguageFile(QString()));
    EXPECT_FALSE(app.LoadLanguageFile(LangPath("absent.xml")));
    EXPECT_EQ(app.GetLangTable(), before);
    EXPECT_EQ(app.GetLanguageFilePath(), LangPath("ger.xml"));
    EXPECT_EQ(app.GetLanguageName(), QStringLiteral("GERMAN"));
}

// A reader on another thread keeps reading valid texts while the language switches.
TEST_F(LanguageFolder, SwitchingWhileReadingIsSafe)
{
    WriteStandardFiles();
    CVantorelAppApp app;
    ASSERT_TRUE(app.LoadLanguageFile(LangPath("eng.xml")));
    std::atomic<bool> stop {false};
    std::atomic<int> bad {0};
    std::thread reader([&] {
        while (!stop) {
            // The default "x" matches neither language, so a moment without a table during a
            // switch would be counted as bad.
            const QString s = app.GetString(QStringLiteral("spl_open"), QStringLiteral("x"));
            if (!s.startsWith(QStringLiteral("Open")) && !s.startsWith(QStringLiteral("Öffnen")))
                ++bad;
        }
    });
    // English is loaded first and even passes load German, so each of the 200 loads is a real
    // change of language.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(app.LoadLanguageFile(LangPath(i % 2 ? "eng.xml" : "ger.xml")));
    // The reader loops until it sees this flag, so it must be set before join or join would wait
    // forever.
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

} // namespace
