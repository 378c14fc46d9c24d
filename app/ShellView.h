#pragma once
// The document/view pair of the main frame. The document holds nothing; all editing state
// lives in the view. CShellView is what the shell asks of the editing view; the editing
// workspace derives its view from it. Until then the frame holds CEmptyWorkspaceView, a view
// with no content. Every question is answered by the view itself: none falls back on the shell.
#include <QString>
#include <functional>

#include "platform/win/Wnd.h"

class XmlSettingsStore;

// Private messages posted by the frame to the view's window.
constexpr UINT WM_APPFRAME_FILES_PENDING = 0xA040;
constexpr UINT WM_APPFRAME_MOVED = 0xA041;  // lParam: y << 16 | x
constexpr UINT WM_APPFRAME_COMMAND = 0xA042;

// The document of the single-document template: no data, never modified.
class CVantorelAppDoc {
public:
    BOOL OnNewDocument() { return TRUE; }
    BOOL IsModified() const { return FALSE; }
};

class CShellView : public CWnd {
    Q_OBJECT
public:
    explicit CShellView(QWidget* parent = nullptr);
    ~CShellView() override;

    // The close query of the frame: FALSE keeps the program open. The shell's part stores
    // the shell's settings and the recent-file list (unless "DontSaveRecentFileList" is on).
    virtual BOOL PrepareToClose();
    // The close query that may have to wait (a run being stopped): `close` runs on the UI
    // thread once the view is ready, at once or later; never when the user keeps the program.
    virtual void CloseWhenReady(std::function<void()> close)
    {
        if (PrepareToClose())
            close();
    }
    // Writes the view's settings, the chosen language among them.
    virtual void StoreSettings(XmlSettingsStore& store) = 0;
    // Relocalises the view and the windows it owns.
    virtual void ApplyLanguage() = 0;
    // A configuration was imported while the program runs: the view takes the settings and
    // the preference files (hot keys, output mask) again, as a start reads them.
    virtual void LoadImportedSettings() = 0;
    // Opens a file by its kind (project, task list, join list, media); TRUE when it opened.
    // The workspace adds the file to the recent-file list.
    virtual BOOL LoadFile(const QString& path, BOOL flag, BOOL addToRecent) = 0;

    // Where the program's own files are (map pages); told before OnInitialUpdate.
    virtual void SetProgramFolder(const QString& folder) = 0;
    virtual void OnInitialUpdate() = 0;
    virtual void ShowTutorialWizard() = 0;
    virtual void OfferProjectRecovery() = 0;
    virtual BOOL IsAutoBackupEnabled() const = 0;
    virtual void StartAutosaveTimer() = 0;

    // Layout the frame sizes itself by.
    virtual int GetPanelWidth() const = 0;
    virtual int GetMinClientHeight() const = 0;
    virtual int GetMinClientWidth() const = 0;
    virtual BOOL IsMapVisible() const = 0;
    virtual int GetMapPanelWidth() const = 0;
    virtual BOOL IsTwoCameraLayout() const = 0;
    virtual void MoveExtraCameraWindow() = 0;
    virtual void OnFrameMaximized() = 0;
    virtual void OnFrameRestored() = 0;

    // The join manager, as far as the frame's close question needs it.
    virtual BOOL IsJoinManagerBusy() const = 0;
    virtual BOOL IsJoinManagerVisible() const = 0;
    virtual void ClearJoinOutputPath() = 0;
};

// The frame's view until the editing workspace replaces it: an empty dark area.
class CEmptyWorkspaceView : public CShellView {
    Q_OBJECT
public:
    using CShellView::CShellView;

    // The shell's own settings: the chosen language.
    void StoreSettings(XmlSettingsStore& store) override;
    void ApplyLanguage() override {}
    // The shell's one setting, the language, is taken by the application itself.
    void LoadImportedSettings() override {}
    // Opening files is the editing workspace's.
    BOOL LoadFile(const QString&, BOOL, BOOL) override { return FALSE; }
    void SetProgramFolder(const QString&) override {}
    void OnInitialUpdate() override {}
    void ShowTutorialWizard() override {}
    void OfferProjectRecovery() override {}
    BOOL IsAutoBackupEnabled() const override { return FALSE; }
    void StartAutosaveTimer() override {}
    int GetPanelWidth() const override { return 312; }
    int GetMinClientHeight() const override { return 630; }
    int GetMinClientWidth() const override { return GetPanelWidth() + 700; }
    BOOL IsMapVisible() const override { return FALSE; }
    int GetMapPanelWidth() const override { return 0; }
    BOOL IsTwoCameraLayout() const override { return FALSE; }
    void MoveExtraCameraWindow() override {}
    void OnFrameMaximized() override {}
    void OnFrameRestored() override {}
    BOOL IsJoinManagerBusy() const override { return FALSE; }
    BOOL IsJoinManagerVisible() const override { return FALSE; }
    void ClearJoinOutputPath() override {}

protected:
    void paintEvent(QPaintEvent* e) override;
};
