#pragma once
// The program's main window: the frame around the one editing view, with the menu drawn in
// its own bar. It sizes and centres itself, builds and localises the menus (the Languages
// and maps pop-ups included), queues files given on the command line or dropped on it, and
// relays its moves, its commands and its close request to the view.
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/FrameCommands.h"
#include "app/ShellView.h"
#include "controls/NewFrameEx.h"

constexpr int kInfoEntryCount = 100;

// Builds menu resource 128 (the main menu) for LoadMenuResource.
void RegisterMainMenuResource();
// The position of a command's image in the menu icon strip; -1 for a command without one.
int FrameMenuImage(UINT command);

class CMainFrame : public CNewFrameExWnd {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the window: size and place, menus, and every argument after the program's
    // name as a pending file. FALSE when the base creation fails.
    BOOL CreateFrame(const QStringList& arguments);
    // The view fills the client area below the menu bar; the frame owns it.
    void SetView(CShellView* view);
    CShellView* GetView() const { return m_pView; }
    CVantorelAppDoc* GetDocument() { return &m_Document; }

    void SetHelperWnd(HWND target) { m_hTargetWnd = target; }
    HWND GetHelperWnd() const { return m_hTargetWnd; }

    void AddPendingFile(const QString& path) { m_PendingFiles.append(path); }
    void ClearPendingFiles() { m_PendingFiles.clear(); }
    int GetPendingFileCount() const { return static_cast<int>(m_PendingFiles.size()); }
    // Empty for an index outside the list.
    QString GetPendingFile(int index) const;
    // Replaces the pending list (drop order), brings the window forward and tells the view.
    void QueueFiles(const QStringList& files);

    void SetBusy(BOOL busy);
    BOOL IsBusy() const { return m_bBusy; }
    void SetCaptionDrag(BOOL suppress) { m_bClientDrag = !suppress; }
    // An uncovered part of the client area drags the window.
    BOOL IsCaptionDrag() const { return m_bClientDrag; }

    // Entries 0 to 99; an index outside is ignored (FALSE).
    // The view adds its next entry at GetInfoEntryCount() + 1.
    BOOL SetInfoEntry(int index, const QString& text1, const QString& text2, const QString& text3);
    int GetInfoEntryCount() const { return m_nLastInfoEntry; }

    void ShowMenuBar(BOOL show);
    void RebuildSystemMenu();
    void RelocaliseMenus();
    void LocalizeMenus();
    void LocalizeMenuItems(QMenu* menu);
    void BuildMapsMenu();
    BOOL MapPageExists(const QString& fileName) const;
    QMenu* GetLanguagesMenu() const { return m_LanguagesMenu; }
    QMenu* GetMapsMenu() const { return m_MapsMenu; }
    QMenu* GetRecentFilesMenu() const;
    QSize GetMinTrackSize() const;
    // The Info window with entries 0 to the highest set, then the preview's filters, modal.
    void ShowInfoWindow();
    // The preview graph's filters as the Info window lists them (name, version, path), read
    // each time the window opens: the preview changes with every open. Set by the view.
    std::function<std::vector<std::array<QString, 3>>()> m_fnPreviewFilters;
    // The report as the window shows it: the components (name, version, path), then the
    // preview's filters.
    struct InfoReport {
        std::vector<std::array<QString, 3>> components;
        std::vector<std::array<QString, 3>> filters;
    };
    InfoReport GetInfoReport() const;
    // The report's window, set by the workspace; unset, the frame's own table shows it.
    std::function<void(const InfoReport&)> m_fnShowInfo;

    // The session is ending: runs the close questions and stores everything, but leaves the
    // window open; the program ends when the session really does. FALSE: the user cancelled.
    BOOL QueryEndSession();
    // Closes without asking again (the session ended after its questions were answered).
    void CloseWithoutQuestions();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDropFiles(HDROP hDrop) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The join question; FALSE keeps the program open.
    BOOL AskToStopJoining();
    void OnClose();

    CVantorelAppDoc m_Document;
    QPointer<CShellView> m_pView;
    QStringList m_PendingFiles;
    HWND m_hTargetWnd = nullptr;
    QPointer<QMenu> m_LanguagesMenu;
    QPointer<QMenu> m_MapsMenu;
    BOOL m_bBusy = FALSE;
    BOOL m_bClientDrag = TRUE;
    std::array<std::array<QString, 3>, kInfoEntryCount> m_InfoEntries;
    int m_nLastInfoEntry = -1;
    bool m_bCloseApproved = false;
    bool m_bInCloseEvent = false;
    QPoint m_ptLastMoved {-1, -1};
};
