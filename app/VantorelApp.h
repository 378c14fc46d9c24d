#pragma once
// The application object: the current language and the text lookup, the parsed command line.
// One object for the process (theApp); the rest of the shell adds its start-up and
// shut-down here.
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/AppCommandLine.h"
#include "app/UpdateCheck.h"
#include "core/XMLLangTable.h"

// The Languages menu's first command; entry i of the language list is command 41027 + i.
inline constexpr UINT ID_LANGUAGE_FIRST = 41027;

struct CLanguageListEntry {
    QString m_strName; // the file's "language" attribute as written
    QString m_strPath; // full path of the file
};

class CMainFrame;
class CDesktopRecentFiles;
class CRecentFileListAdv;
class CShellView;
class CSingleInstance;
class QMenu;
class SplashDlg;

// Builds the editing view the main frame holds; the editing workspace installs its own.
using ShellViewFactory = std::function<CShellView*()>;
void SetShellViewFactory(ShellViewFactory factory);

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

    // ---- start-up and shut-down ----

    // Start-up: command line, settings, language, log, splash, recent files, the main frame
    // with its view, and the start commands. False when the settings cannot be opened. An
    // empty programFolder means the folder of the running program; withSplash shows the
    // splash screen.
    bool InitInstance(const QStringList& arguments, const QString& programFolder = QString(), bool withSplash = true);
    // The folder the program's own files come from (languages, map pages): the one start-up
    // was given, else the running program's. Any thread.
    QString GetProgramFolder() const;
    // After the main window has gone: closes the log and frees the language.
    int ExitInstance();
    CMainFrame* GetMainFrame() const;
    // Listens for later starts of the program; their files reach the frame as dropped files.
    bool ListenForOtherStarts();
    // A later start's arguments (HandedArguments), acted on as start-up acts on its own: the
    // configuration imported, "nohistory" for the handed files, the files queued, the start
    // commands posted. Only the switches of the command line count; nothing else is run.
    void OnOtherStart(const QStringList& arguments);

    // ---- commands and shared operations ----

    // Loads the language file and gives every open window its texts again.
    void SetLanguage(const QString& path);
    void SetMainWindowTitle(const QString& name);
    void ShowMenuBar(BOOL show);
    void RebuildSystemMenu();
    // The application's own commands; false when the command is not one of them.
    bool OnCommand(UINT id);
    void OnClearRecentHistory();
    void OnOpenRecentFile(UINT id);
    void OnAppAbout();
    void OnCheckForUpdates();
    void UpdateRecentFileMenu(QMenu* menu);
    void AddToRecentFileList(const QString& path);
    void WriteRecentFileList();
    CRecentFileListAdv* GetRecentFileList() const { return m_pRecentFileListAdv.get(); }

    BOOL AreComponentsMissing() const { return m_bComponentsMissing; }
    void SetComponentsMissing(BOOL missing) { m_bComponentsMissing = missing; }
    QStringList* GetMissingComponents() { return &m_MissingComponents; }
    BOOL IsPortableMode() const { return FALSE; }
    // The maker's pages in the section of the current language (HelpLinks.h).
    QString GetSupportUrl() const;
    QString GetHowToUrl() const;
    QString GetFaqPreviewUrl() const;
    QString GetForumUrl() const;
    QString GetEmptyUrl() const { return {}; }

    // ---- command line ----

    void ParseCommandLine();                       // from the process's arguments
    void ParseCommandLine(const QStringList& arguments);
    void SetCommandLineFlag(DWORD bits, bool on);
    CAppCommandLine GetCommandLineInfo() const;

private:
    QString ReadStoredLanguage() const;
    // The stored language choice as a file of the program's language folder; empty when none.
    QString StoredLanguageFile(const QString& folder) const;
    void PostStartCommands(DWORD flags);

    mutable std::mutex m_Lock; // guards the members below; the table lives in CurrentLanguage()
    QString m_strLangFile;
    QString m_strProgramFolder;  // empty before start-up
    QString m_strLanguageName;
    std::vector<CLanguageListEntry> m_Languages;
    StoredStringReader m_StoredStringReader;
    CAppCommandLine m_CommandLine;

    // UI thread only.
    BOOL m_bComponentsMissing = FALSE;
    QStringList m_MissingComponents;
    std::unique_ptr<CRecentFileListAdv> m_pRecentFileListAdv;
    std::unique_ptr<CDesktopRecentFiles> m_pDesktopRecent;  // made on the first file recorded
    QPointer<CMainFrame> m_pMainWnd;
    QPointer<SplashDlg> m_pSplash;
    std::unique_ptr<CSingleInstance> m_pInstance;
    std::unique_ptr<CUpdateCheckRunner> m_pUpdateRunner;  // the check started by hand
};

// The product key below the settings roots.
inline constexpr char16_t kProductKey[] = u"Software\\Tesmark\\Lumett Ruruz Ovidezuv";

extern CVantorelAppApp theApp;

// The full settings path of a value under the product key of the current user
// ("HKEY_CURRENT_USER\Software\...\View\LNG").
QString UserSettingPath(const char* section, const char* name);

// A language file's full path: a relative name is taken from the program's "Lang_Splitter"
// folder; an absolute path stays as it is.
QString ResolveLanguageFilePath(const QString& name);
// The folder of the program's log files.
QString GetAppLogFolder();
// The current language file's full path for the components, empty with the built-in texts.
QString GetEngineLanguageFile();
// The folder the components write their own logs to: the log folder while logging is on,
// else empty.
QString GetModuleDataFolder();
