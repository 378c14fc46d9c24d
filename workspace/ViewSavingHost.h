#pragma once
// The view's part for the save commands (ISavingHost): the save group's button, the options and
// tools, the library's records, the batch manager, the names proposed for outputs, the split
// dialog's side, and closing the program after a run.
//
// Threads: UI thread only.
#include <functional>
#include <memory>

#include "SavingHost.h"
#include "ViewOutputNames.h"

class CBatchManagerWindow;
class CViewLibrary;
class CViewMenus;
class CViewOpenedFile;
class CViewOptions;
class CWnd;
class CWorkspaceTray;

class CViewSavingHost final : public ISavingHost {
public:
    // The tools, the batch manager's window and the tray are the view's, made after this: held
    // by their owners.
    struct Owned {
        const std::unique_ptr<CViewTools>& tools;
        const std::unique_ptr<CBatchManagerWindow>& batch;
        const std::unique_ptr<CWorkspaceTray>& tray;
    };
    // openedFile: the open and output files the names start from; closeProgramLater posts the close.
    CViewSavingHost(CWnd& window, CViewMenus& menus, CViewOptions& options, CViewLibrary& library,
                    CViewOpenedFile& openedFile, Owned owned, std::function<void()> closeProgramLater);

    // The save commands', the split dialog's and the join manager's output names.
    CViewOutputNames& OutputNames() { return m_OutputNames; }

    void ShowSaveButton(int choice) override;
    const ViewSettings& GetSettings() const override;
    void UpdateSettings(const std::function<void(ViewSettings&)>& change) override;
    DWORD GetEngineTrackFlags() const override;
    CViewTools& GetTools() override { return *m_owned.tools; }
    MediaLibraryList& GetLibraryItems() override;
    void SetOpenFileIsAvc(bool avc) override;
    void SetLibraryItemAnalysis(const QString& path, const CMediaTypeChecker& analysis) override;
    CTaskListDialog* GetBatchManager() const override;
    std::unique_ptr<CViewSlicing> MakeSlicing(ISlicingEditing& editing) override;
    void CloseProgramLater() override { m_fnCloseProgramLater(); }

private:
    CWnd& m_window;
    CViewMenus& m_menus;
    CViewOptions& m_options;
    CViewLibrary& m_library;
    Owned m_owned;
    std::function<void()> m_fnCloseProgramLater;
    CViewOutputNames m_OutputNames;
};
