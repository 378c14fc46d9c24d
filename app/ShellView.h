#pragma once
// The document/view pair of the main frame. The document holds nothing; all editing state
// lives in the view. CShellView is what the shell asks of the editing view; the editing
// workspace derives its view from it. Until then the frame holds CEmptyWorkspaceView, a view
// with no content. The frame asks its size, the second camera's window and the close of the
// view's parts that answer them, which the view hands it; none falls back on the shell.
#include <QString>
#include <functional>

#include "platform/win/Wnd.h"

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

// What the frame asks of the view's layout: the least client size it sizes itself by, and its
// own window state.
class IShellLayout {
public:
    virtual int GetMinClientWidth() const = 0;
    virtual int GetMinClientHeight() const = 0;
    virtual void OnFrameMaximized() = 0;
    virtual void OnFrameRestored() = 0;

protected:
    ~IShellLayout() = default;
};

// The second camera's window, which follows the frame's moves unless the view lays both
// cameras out itself.
class IShellCameraWindow {
public:
    virtual BOOL IsTwoCameraLayout() const = 0;
    virtual void MoveExtraCameraWindow() = 0;

protected:
    ~IShellCameraWindow() = default;
};

// The frame's close query.
class IShellClosing {
public:
    // FALSE keeps the program open.
    virtual BOOL PrepareToClose() = 0;
    // The close query that may have to wait (a run being stopped): `close` runs on the UI
    // thread once the view is ready, at once or later; never when the user keeps the program.
    virtual void CloseWhenReady(std::function<void()> close) = 0;

protected:
    ~IShellClosing() = default;
};

// Opening a file from the recent-file list.
class IShellOpening {
public:
    // Opens a file by its kind (project, task list, join list, media); TRUE when it opened.
    // The workspace adds the file to the recent-file list.
    virtual BOOL LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent) = 0;

protected:
    ~IShellOpening() = default;
};

// The join manager, which the frame's close asks about a join still going.
class IShellJoinManager {
public:
    virtual BOOL IsBusy() const = 0;
    virtual BOOL IsVisible() const = 0;
    // The list's output path forgotten, so that a join left unfinished is not taken up again.
    virtual void ClearOutputPath() = 0;

protected:
    ~IShellJoinManager() = default;
};

// The shell's own part of a close the view agreed to, once the view's settings are in the
// shell's store: the recent-file list, unless the user turned its saving off. TRUE: the close
// goes on.
BOOL StoreShellOnClose();

class CShellView : public CWnd {
    Q_OBJECT
public:
    explicit CShellView(QWidget* parent = nullptr);
    ~CShellView() override;

    // The view's parts the frame asks.
    virtual IShellLayout& Layout() = 0;
    virtual IShellCameraWindow& Cameras() = 0;
    virtual IShellClosing& Closing() = 0;
    virtual IShellOpening& Opening() = 0;
    virtual IShellJoinManager& JoinManager() = 0;

    // Relocalises the view and the windows it owns.
    virtual void ApplyLanguage() = 0;
    // A configuration was imported while the program runs: the view takes the settings and
    // the preference files (hot keys, output mask) again, as a start reads them.
    virtual void LoadImportedSettings() = 0;
    virtual void OnInitialUpdate() = 0;
    // The main window shows for the first time: the view's start questions (the tutorial,
    // the recovery of unsaved projects) and its backup timer.
    virtual void OnFrameShown() = 0;
};

// The frame's view until the editing workspace replaces it: an empty dark area. It answers the
// frame's questions itself.
class CEmptyWorkspaceView : public CShellView,
                            public IShellLayout,
                            public IShellCameraWindow,
                            public IShellClosing,
                            public IShellOpening,
                            public IShellJoinManager {
    Q_OBJECT
public:
    using CShellView::CShellView;

    IShellLayout& Layout() override { return *this; }
    IShellCameraWindow& Cameras() override { return *this; }
    IShellClosing& Closing() override { return *this; }
    IShellOpening& Opening() override { return *this; }
    IShellJoinManager& JoinManager() override { return *this; }

    void ApplyLanguage() override {}
    // The shell's one setting, the language, is taken by the application itself.
    void LoadImportedSettings() override {}
    void OnInitialUpdate() override {}
    void OnFrameShown() override {}

    // IShellLayout: the least size of the workspace's panel beside its video.
    int GetMinClientWidth() const override { return 312 + 700; }
    int GetMinClientHeight() const override { return 630; }
    void OnFrameMaximized() override {}
    void OnFrameRestored() override {}

    // IShellCameraWindow: no second camera.
    BOOL IsTwoCameraLayout() const override { return FALSE; }
    void MoveExtraCameraWindow() override {}

    // IShellOpening: opening files is the editing workspace's.
    BOOL LoadFile(const QString&, BOOL, BOOL) override { return FALSE; }

    // IShellJoinManager: none.
    BOOL IsBusy() const override { return FALSE; }
    BOOL IsVisible() const override { return FALSE; }
    void ClearOutputPath() override {}

    // IShellClosing: nothing to ask; the chosen language is the view's settings.
    BOOL PrepareToClose() override;
    void CloseWhenReady(std::function<void()> close) override
    {
        if (PrepareToClose())
            close();
    }

protected:
    void paintEvent(QPaintEvent* e) override;
};
