#pragma once
// The document/view pair of the main frame. The document holds nothing; all editing state
// lives in the view. CShellView is what the shell asks of the editing view; the editing
// workspace derives its view from it. Until then the frame holds CEmptyWorkspaceView, a view
// with no content.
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
    virtual void StoreSettings(XmlSettingsStore& store);
    // Relocalises the view and the windows it owns.
    virtual void ApplyLanguage() {}
    // Opens a file by its kind (project, task list, join list, media); TRUE when it opened.
    // The workspace adds the file to the recent-file list.
    virtual BOOL LoadFile(const QString& path, BOOL flag, BOOL addToRecent);

    // Where the program's own files are (map pages); told before OnInitialUpdate.
    virtual void SetProgramFolder(const QString&) {}
    virtual void OnInitialUpdate() {}
    virtual void ShowTutorialWizard() {}
    virtual void OfferProjectRecovery() {}
    virtual BOOL IsAutoBackupEnabled() const { return FALSE; }
    virtual void StartAutosaveTimer() {}

    // Layout the frame sizes itself by.
    virtual int GetPanelWidth() const { return 312; }
    virtual int GetMinClientHeight() const { return 630; }
    virtual int GetMinClientWidth() const { return GetPanelWidth() + 700 + (IsMapVisible() ? GetMapPanelWidth() : 0); }
    virtual BOOL IsMapVisible() const { return FALSE; }
    virtual int GetMapPanelWidth() const { return 0; }
    virtual BOOL IsTwoCameraLayout() const { return FALSE; }
    virtual void MoveExtraCameraWindow() {}
    virtual void OnFrameMaximized() {}
    virtual void OnFrameRestored() {}

    // The join manager, as far as the frame's close question needs it.
    virtual BOOL IsJoinManagerBusy() const { return FALSE; }
    virtual BOOL IsJoinManagerVisible() const { return FALSE; }
    virtual void ClearJoinOutputPath() {}
};

// The frame's view until the editing workspace replaces it: an empty dark area.
class CEmptyWorkspaceView : public CShellView {
    Q_OBJECT
public:
    using CShellView::CShellView;

protected:
    void paintEvent(QPaintEvent* e) override;
};
