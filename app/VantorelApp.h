#pragma once
// The application object: the current language and the text lookup, the parsed command line.
// One object for the process (theApp); the rest of the shell adds its start-up and
// shut-down here.
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/AppCommandLine.h"
#include "core/XMLLangTable.h"

// The Languages menu's first command; entry i of the language list is command 41027 + i.
inline constexpr UINT ID_LANGUAGE_FIRST = 41027;

struct CLanguageListEntry {
    QString m_strName; // the file's "language" attribute as written
    QString m_strPath; // full path of the file
};

class CVantorelAppApp {
public:
    CVantorelAppApp();
    ~CVantorelAppApp();
    CVantorelAppApp(const CVantorelAppApp&) = delete;
    CVantorelAppApp& operator=(const CVantorelAppApp&) = delete;

    // ---- texts and languages ----

    // The translation of key, or defaultText when the key is missing or its text empty
    // (without a default, the translation or an empty text); "%1", "%2", "%3" become the
    // product's names. Any thread.
    QString GetString(const QString& key, const QString& defaultText = QString()) const;

    // Builds the language list from programFolder/Lang_Splitter and loads the stored choice,
    // else "eng.xml". An empty folder means the folder of the running program.
    void InitLanguage(const QString& programFolder = QString());
    // Appends the folder's language files (those whose top element passes the schema).
    void FillLanguageList(const QString& folder);
    // True when the file loaded and became current; a failure keeps the current table, path
    // and name.
    bool LoadLanguageFile(const QString& path);
    void ReadLanguageName();

    QString GetLanguageFilePath() const;
    // The current language's name in capitals ("GERMAN").
    QString GetLanguageName() const;
    std::vector<CLanguageListEntry> GetLanguages() const;
    // The current table, or null when none loaded; stays valid while held.
    std::shared_ptr<const CXMLLangTable> GetLangTable() const;
    // Frees the current table (shut-down); texts are English defaults afterwards.
    void FreeLanguageTable();

    // Reads a stored string by full settings path ("HKEY_CURRENT_USER\Software\...\View\LNG");
    // empty when unset or unreadable. Start-up sets it to the settings store.
    using StoredStringReader = std::function<QString(const QString& fullPath)>;
    void SetStoredStringReader(StoredStringReader reader);

    // ---- command line ----

    void ParseCommandLine();                       // from the process's arguments
    void ParseCommandLine(const QStringList& arguments);
    void SetCommandLineFlag(DWORD bits, bool on);
    CAppCommandLine GetCommandLineInfo() const;

private:
    QString ReadStoredLanguage() const;

    mutable std::mutex m_Lock; // guards the members below; the table lives in CurrentLanguage()
    QString m_strLangFile;
    QString m_strLanguageName;
    std::vector<CLanguageListEntry> m_Languages;
    StoredStringReader m_StoredStringReader;
    CAppCommandLine m_CommandLine;
};

// The product key below the settings roots.
inline constexpr char16_t kProductKey[] = u"Software\\Tesmark\\Lumett Ruruz Ovidezuv";

extern CVantorelAppApp theApp;
