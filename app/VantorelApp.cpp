/*
 * Holds the process-wide language choice and the parsed command line, and answers text and help
 * page lookups from them. InitLanguage lists the language files, works out the stored choice and
 * hands it to LoadLanguageFile, which swaps the table in CurrentLanguage() and then refreshes the
 * name. m_Lock is not recursive, so it is held just for short copies and assignments and released
 * before another method that takes it is called. Files are read outside the lock.
 */
#include "VantorelApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/AppServices.h"
#include "app/DesktopRecentFiles.h"
#include "app/HelpLinks.h"
#include "app/MainFrame.h"
#include "app/RecentFileList.h"
#include "app/SingleInstance.h"
#include "app/Splash.h"
#include "core/Logger.h"
#include "core/XmlSettingsStore.h"

CVantorelAppApp::CVantorelAppApp()
{
    // Logging is still off while the globals are built: nothing reaches a file.
    g_Logger.Write("CVantorelAppApp::CVantorelAppApp\r\n");
    // The lambda touches the settings store only when it is called, so building this object does
    // not depend on the store being constructed already.
    m_StoredStringReader = [](const QString& path) {
        QString value;
        return g_SettingsStore.GetString(path, &value) ? value : QString();
    };
}

CVantorelAppApp::~CVantorelAppApp()
{
    // The list is written at shut-down by the view's close query, not here.
    m_pRecentFileListAdv.reset();
    m_pDesktopRecent.reset();
}

QString CVantorelAppApp::GetString(const QString& key, const QString& defaultText) const
{
    return CurrentLanguage().GetString(key, defaultText);
}

void CVantorelAppApp::SetStoredStringReader(StoredStringReader reader)
{
    std::lock_guard guard(m_Lock);
    m_StoredStringReader = std::move(reader);
}

QString CVantorelAppApp::ReadStoredLanguage() const
{
    StoredStringReader reader;
    {
        std::lock_guard guard(m_Lock);
        // The reader is copied under the lock and run outside it, so it may call back into this
        // object without a deadlock.
        reader = m_StoredStringReader;
    }
    if (!reader)
        return {};
    const QString tail = QString::fromUtf16(kProductKey) + QStringLiteral("\\View\\LNG");
    QString value = reader(QStringLiteral("HKEY_CURRENT_USER\\") + tail);
    // The user's own choice wins; the machine-wide value is read only when that is empty.
    if (value.isEmpty())
        value = reader(QStringLiteral("HKEY_LOCAL_MACHINE\\") + tail);
    return value;
}

QString CVantorelAppApp::StoredLanguageFile(const QString& folder) const
{
    // Only the file-name part of the stored choice counts: the file always comes from the
    // program's own language folder. Windows paths may be stored.
    QString stored = ReadStoredLanguage();
    stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Takes the text after the last slash: "D:\Old\ger.xml" gives "ger.xml", and a bare name stays
    // whole. A value ending in a slash gives an empty name, which counts as no choice.
    stored = stored.section(QLatin1Char('/'), -1);
    return stored.isEmpty() ? QString() : folder + QLatin1Char('/') + stored;
}

void CVantorelAppApp::InitLanguage(const QString& programFolder)
{
    const QString folder = (programFolder.isEmpty() ? AppProgramFolder() : programFolder) + QStringLiteral("/Lang_Splitter");
    FillLanguageList(folder);

    const QString english = folder + QStringLiteral("/eng.xml");
    const QString stored = StoredLanguageFile(folder);
    const QString candidate = stored.isEmpty() ? english : stored;
    if (LoadLanguageFile(candidate))
        return;
    {
        std::lock_guard guard(m_Lock);
        // Set before the second attempt, so the path names eng.xml even if that load fails too.
        // The inner block frees the lock that LoadLanguageFile takes again.
        m_strLangFile = english;
    }
    LoadLanguageFile(english);
}

void CVantorelAppApp::FillLanguageList(const QString& folder)
{
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.xml")});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Unsorted);
    std::vector<CLanguageListEntry> found;
    for (const QString& name : dir.entryList()) {
        const QString path = dir.filePath(name);
        QString language;
        if (GetXMLLangLanguageName(path, language))
            found.push_back({language, path});
    }
    std::lock_guard guard(m_Lock);
    // Appending keeps the index, and so the menu command, of entries already listed: with three
    // present, the next is index 3, command 41027 + 3 = 41030. A second call for the same folder
    // lists its files again.
    m_Languages.insert(m_Languages.end(), found.begin(), found.end());
}

bool CVantorelAppApp::LoadLanguageFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    // The file is parsed into a new table, so a failed load leaves the current one untouched, and
    // a caller still holding the old table keeps it alive.
    auto table = std::make_shared<CXMLLangTable>();
    if (!table->Load(path))
        return false;
    {
        std::lock_guard guard(m_Lock);
        m_strLangFile = path;
    }
    CurrentLanguage().Set(std::move(table));
    // Must come last, because it reads the path and checks the table set just above.
    ReadLanguageName();
    return true;
}

void CVantorelAppApp::ReadLanguageName()
{
    const QString path = GetLanguageFilePath();
    QString name;
    if (!path.isEmpty() && CurrentLanguage().Get())
        GetXMLLangLanguageName(path, name);
    std::lock_guard guard(m_Lock);
    // A "German" attribute is kept as "GERMAN"; without a path or a table the name becomes empty.
    m_strLanguageName = AsciiUpper(name);
}

QString CVantorelAppApp::GetProgramFolder() const
{
    {
        std::lock_guard guard(m_Lock);
        if (!m_strProgramFolder.isEmpty())
            return m_strProgramFolder;
    }
    return AppProgramFolder();
}

QString CVantorelAppApp::GetLanguageFilePath() const
{
    std::lock_guard guard(m_Lock);
    return m_strLangFile;
}

QString CVantorelAppApp::GetLanguageName() const
{
    std::lock_guard guard(m_Lock);
    return m_strLanguageName;
}

std::vector<CLanguageListEntry> CVantorelAppApp::GetLanguages() const
{
    std::lock_guard guard(m_Lock);
    return m_Languages;
}

std::shared_ptr<const CXMLLangTable> CVantorelAppApp::GetLangTable() const
{
    return CurrentLanguage().Get();
}

void CVantorelAppApp::FreeLanguageTable()
{
    // The path and the language name stay as they were; only the table is dropped.
    CurrentLanguage().Set(nullptr);
}

void CVantorelAppApp::ParseCommandLine()
{
    // Qt can supply the arguments only while an application object exists; without one an empty
    // list is parsed.
    ParseCommandLine(QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList());
}

void CVantorelAppApp::ParseCommandLine(const QStringList& arguments)
{
    CAppCommandLine parsed = ParseAppCommandLine(arguments);
    std::lock_guard guard(m_Lock);
    // Replaces the whole result, so flags changed earlier through SetCommandLineFlag are lost.
    m_CommandLine = std::move(parsed);
}

void CVantorelAppApp::SetCommandLineFlag(DWORD bits, bool on)
{
    std::lock_guard guard(m_Lock);
    if (on)
        m_CommandLine.m_dwFlags |= bits;
    else
        m_CommandLine.m_dwFlags &= ~bits;
}

CAppCommandLine CVantorelAppApp::GetCommandLineInfo() const
{
    std::lock_guard guard(m_Lock);
    return m_CommandLine;
}

QString CVantorelAppApp::GetSupportUrl() const
{
    // The link follows the loaded language, since its section is derived from the current name on
    // each call.
    return SupportUrl(LanguageSection(GetLanguageName()));
}

QString CVantorelAppApp::GetHowToUrl() const
{
    return HowToUrl(LanguageSection(GetLanguageName()));
}

QString CVantorelAppApp::GetFaqPreviewUrl() const
{
    return FaqPreviewUrl(LanguageSection(GetLanguageName()));
}

QString CVantorelAppApp::GetForumUrl() const
{
    return ForumUrl();
}
