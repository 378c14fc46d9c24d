#pragma once
// Timeline items: every project tab (control 1395) above the timeline holds one timeline. Only
// the current item is live in the timeline slider and the editing player; the others are kept
// as "timelines" text and come back by re-opening that text. Each item has its own undo
// history.
//
// Threads: UI thread only. Re-opening an item goes through the workspace's asynchronous open;
// the item's markers, zoom and position are put back when the open reports.
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/WinDefs.h"
#include "project/TimeLines.h"

class CVantorelAppView;
class CWorkspaceEditing;
class CSkinProjectTab;
class MediaLibraryItem;

class CProjectTabs final : public QObject {
    Q_OBJECT
public:
    CProjectTabs(CVantorelAppView& view, CWorkspaceEditing& editing);
    ~CProjectTabs() override;

    // A file the user opens gets a tab of its own; the live item is stored before the open.
    void OnOpenStarting();
    // The open about to start is a project's: once it is open, its one tab, captioned caption,
    // replaces every tab. CancelProject: the open did not start.
    void BeginProject(const QString& caption);
    void CancelProject() { m_ProjectCaption.reset(); }
    // The last open that ended re-opened a tab's own timeline (a click on a tab, a new stream
    // choice), not a new file or project.
    bool LastOpenReopenedItem() const { return m_bLastOpenReopened; }
    // The tab shows the name of the project file it was saved to.
    void ShowProjectName(int id, const QString& projectPath);
    // Adds a tab for the timeline and makes it live; returns its id, -1 when refused.
    int AddTimelineItem(const QVL_TimeLine& timeline, const QString& title);
    void SwitchToTimelineItem(int id);
    void OnProjectTabClicked();
    // WM_NOTIFY of the strip: a tab's close button.
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam);
    void StoreTimelineItemState();
    // Only the live file's tab is dropped with it: the workspace is empty afterwards.
    void ResetTimelineItems();
    void ShowProjectStrip();
    // Library files deleted: their clips leave every stored item.
    void RemoveFilesFromStoredItems(const std::vector<const MediaLibraryItem*>& removed);

    // The strip's caption font at the interface scale.
    static LOGFONTW StripFont(int scale);

    int GetCurrentItem() const { return m_nCurrentItem; }
    // The stored text of an item; empty for an unknown id.
    QString GetStoredText(int id) const;
    // The library ids of an item's files, in timeline order; null for an unknown id.
    const std::vector<int32_t>* GetFileList(int id) const;
    const std::map<int, std::vector<int32_t>>& GetFileLists() const { return m_FileLists; }
    // The "timelines" file the editing player plays for the live item; empty when it plays
    // the media file itself.
    const QString& GetEditedTimelineFile() const { return m_strEditedTimelineFile; }
    // Writes the live item as a "timelines" file (a new name in the temporary folder when it
    // has none yet) and returns its path; empty when it cannot be written.
    QString WriteEditedTimelineFile(const QVL_TimeLines& doc);
    // Re-opens the live item from the given timeline (a new stream choice); false when
    // nothing was started.
    bool ReopenCurrentItem(const QVL_TimeLine& timeline);
    // The live item as a timeline: its clips, markers, zoom and position.
    QVL_TimeLine LiveTimeline() const;

private:
    CSkinProjectTab* Strip() const;
    // A new tab on the strip, in the strip's font; its control id is the item id.
    int AddTab(const QString& title);
    void OnOpened(bool ok);
    // Starts re-opening the item; false when nothing was started.
    bool ActivateEditingTab(int id);
    void ApplyItemState(int id);
    void AddFileToLibrary(const QString& path, std::vector<int32_t>& ids);
    void UpdateEditMenu();
    void PlaceStrip();
    bool eventFilter(QObject* watched, QEvent* event) override;

    CVantorelAppView& m_view;
    CWorkspaceEditing& m_editing;
    std::map<int, QString> m_StoredTexts;
    std::map<int, std::vector<int32_t>> m_FileLists;
    int m_nCurrentItem = -1;
    int m_nActivating = -1;     // the item whose open is under way
    bool m_bOpenedFromFile = false;
    bool m_bLastOpenReopened = false;
    std::optional<QString> m_ProjectCaption;  // set while a project's open is under way
    bool m_bPlacing = false;  // the open under way is the user's, not a tab's
    QString m_strEditedTimelineFile;
    QTemporaryDir m_TempFolder;  // the edited timeline files, removed with the workspace
};
