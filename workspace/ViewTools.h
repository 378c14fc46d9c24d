#pragma once
// The Tools and Help commands the view runs itself: the log switch, clearing and browsing the
// logs, showing the input and output files in the file manager, opening a file in another
// instance of the program, and the help pages.
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/win/WinDefs.h"

class CCommandTable;
class CViewControlSet;
class CViewMenus;
class CViewOpenedFile;
class CWnd;

class CViewTools {
public:
    CViewTools(CWnd& owner, CViewMenus& menus, const CViewOpenedFile& openedFile, const CViewControlSet& controls);

    // The tools' commands run here from now on; the table lives as long as this object.
    void BindCommands(CCommandTable& table);

    // Enable Logs: flips the Tools item's check mark and the log with it.
    void ToggleLogs();
    // Clear Logs: closes an open log, deletes the program's ".log" files in the log folder (no
    // other file), and reopens the log when it was on.
    void ClearLogs();
    void PassLogFolderToTimeline();
    // Starts the program on path with an argument list; no shell sees the name.
    bool OpenFileInAnotherInstance(const QString& path);
    bool ShowInFileManager(const QString& path);
    bool ShowOutputFolder();
    // The box telling the user that the file manager did not show path.
    static void ShowNotShownBox(CWnd* owner, const QString& path);
    // The last screenshot taken, shown in the file manager.
    void ShowLastScreenshot();
    // Tools > Browse Logs: the log folder in the file manager, made first when missing.
    bool BrowseLogs();
    void OpenUserGuide();

    QString m_strLogFolder;      // the program's log folder
    QString m_strProgram;        // this program's executable
    QString m_strLastScreenshot;  // set by the screenshot code
    // The engine's work folder (empty while logging is off).
    std::function<void(const QString& folder)> m_fnSetModuleDataFolder;
    // The same for the preview player's primary filter, told by Clear Logs.
    std::function<void(const QString& folder)> m_fnSetPlayerDataFolder;

private:
    void OpenLog();
    // The user is told that the file manager did not show path.
    void TellNotShown(const QString& path) const;

    CWnd& m_owner;  // the dialogs'
    CViewMenus& m_menus;
    const CViewOpenedFile& m_openedFile;
    const CViewControlSet& m_controlSet;
};

// The page the user guide command opens.
inline constexpr char kUserGuideUrl[] = "https://www.tesmark.example/user-guide";
