#pragma once
// How keys, the wheel, the frame menu's commands and the view's private messages reach their
// handlers: the view's PreTranslateMessage, WindowProc and OnMouseWheel hand each event here,
// and what is not taken goes on to the view's base class. A hot key takes four calls: the
// view's PreTranslateMessage, PreTranslateMessage here (which looks the key up in the
// preferences' profile), the command table's Run, the handler.
//
// Threads: UI thread only.
#include <QPoint>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "WorkspaceControls.h"
#include "platform/win/WinDefs.h"
#include "prefs/CommonPreferencesDialog.h"

class CCommandTable;
class CJoinManagerWindows;
class CMediaLibraryCtrlThumbnails;
class CPreferencesDialog;
class CViewFrameAccuracy;
class CViewLibrary;
class CViewMenus;
class CViewTelemetry;
class CWnd;
class CWorkspaceTray;
struct FileCaps;

class CViewKeyRouting final {
public:
    // What the routing reaches of the view's other concerns, each where it is today.
    struct Links {
        // A double click the full-screen window passed on.
        std::function<void(UINT flags, QPoint point)> doubleClick;
        // The close path; close runs when the view is ready for it.
        std::function<void(std::function<void()> close)> closeWhenReady;
        // The main window hidden and the process ended.
        std::function<void()> exitProgram;
        // The editing road's share: whether the main player's graph runs (the Play/Pause hot
        // key pauses then), and the messages whose handling is its own; the answer is the result.
        std::function<bool()> playerRunning;
        std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)> editingMessage;
    };
    // What the view holds that the routing reads; each outlives it.
    struct State {
        const bool& fullScreen;
        const QString& inputFile;
        const FileCaps& caps;
        const std::unique_ptr<CPreferencesDialog>& preferences;
        const std::unique_ptr<CWorkspaceTray>& tray;
        const std::unique_ptr<CJoinManagerWindows>& joinWindows;
    };

    // owner is the view's window: the keys' and the commands' target.
    // telemetry takes the GPS readout, library its grid's notices and pending files, accuracy the
    // smart-mode list's change ("WM_SMART_TRIMMING_CMD").
    CViewKeyRouting(CWnd& owner, CCommandTable& commands, CViewMenus& menus, CViewTelemetry& telemetry, CViewLibrary& library,
                    CViewFrameAccuracy& accuracy, State state, Links links);
    // The view's controls, once made.
    void SetControls(const RoutingControls& controls);
    // Ctrl+V's time paste.
    void BindCommands();

    // True when the key was taken; else it goes on to the view's base class.
    bool PreTranslateMessage(MSG* pMsg);
    // True with the answer in result when the message was taken.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Ctrl and the wheel step the frames or key frames; false leaves the wheel to the base class.
    bool OnMouseWheel(UINT flags, short zDelta);
    // A hot key's command through its gates: 0 after running it, nonzero declines the key.
    LRESULT OnHotKeyCommand(WPARAM command, LPARAM virtualKey);

    // ---- Where the keyboard is ----
    bool IsTimeFieldFocused() const;
    bool IsSearchFieldFocused() const;
    bool IsLibraryFocused() const;
    bool IsTextFieldFocused() const;

private:
    // Escape, F1, A and the zoom keys; true when taken.
    bool TranslateOwnKeys(const MSG& msg, bool mayBeHotKey);
    void TranslateAccelerator(MSG* pMsg, bool* handled);
    // The messages of other windows registered by name.
    bool OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void PasteTime();
    // A left click away from a focused time or search field hands the keys to the timeline.
    void OnLeftButtonDown(QWidget* clicked);

    CWnd& m_owner;
    CCommandTable& m_commands;
    CViewMenus& m_menus;
    CViewTelemetry& m_telemetry;
    CViewLibrary& m_library;
    CViewFrameAccuracy& m_accuracy;
    State m_state;
    Links m_links;
    RoutingControls m_controls;
    std::unique_ptr<QObject> m_pClickWatch;
};
