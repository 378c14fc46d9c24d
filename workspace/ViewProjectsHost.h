#pragma once
// The view's part for the projects: the window that owns their dialogs, the timeline control,
// the file names under Input and Output, the main menu's items, the options, the open sequence,
// the save question and the backup timer, and the batch and join managers.
//
// Threads: UI thread only.
#include <memory>

#include "ProjectsHost.h"

class CBatchManagerWindow;
class CFrameMenuItems;
class CJoinManagerWindows;
class CViewClosing;
class CViewOpenedFile;
class ISettingsHost;
class IViewAccess;
class IWorkspaceParts;

class CViewProjectsHost final : public IProjectsHost {
public:
    // The managers' windows are the view's, made after this: held by their owners.
    struct Managers {
        const std::unique_ptr<CBatchManagerWindow>& batch;
        const std::unique_ptr<CJoinManagerWindows>& join;
    };
    CViewProjectsHost(IViewAccess& access, const CFrameMenuItems& menu, CViewOpenedFile& openedFile,
                      ISettingsHost& settings, CViewClosing& closing, IWorkspaceParts& parts, Managers managers);
    // The editing road, which opens files; it comes after the view is made.
    void SetParts(IWorkspaceParts& parts) { m_pParts = &parts; }

    CWnd* DialogOwner() override;
    IQVLSliderCtrl* GetSlider() const override;
    const QString& GetInputFileName() const override;
    const QString& GetOutputFileName() const override;
    void SetOutputFileName(const QString& path) override;
    void EnableMenuItem(int position, UINT id, bool enable) override;
    void CheckMenuItem(UINT id, bool checked) override;
    std::optional<bool> FlipMenuCheck(UINT id) override;
    const ViewSettings& GetSettings() const override;
    void UpdateSettings(const std::function<void(ViewSettings&)>& change) override;
    BOOL LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent) override;
    bool AskSaveProject(CSaveAnswers& answers) override;
    void UpdateAutosaveTimer() override;
    CTaskListDialog* GetBatchManager() const override;
    CJointDialog* GetJoinManager() const override;
    void ShowJoinManager() override;
    void ToggleJoinManagerBar() override;

private:
    IViewAccess& m_access;
    const CFrameMenuItems& m_menu;
    CViewOpenedFile& m_openedFile;
    ISettingsHost& m_settings;
    CViewClosing& m_closing;
    IWorkspaceParts* m_pParts;
    Managers m_managers;
};
