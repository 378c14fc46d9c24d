#pragma once
// The view's options and its preferences window: the one holder of the options and of the store
// they are kept in, their reading (at the start and by an import) and writing (after changes, at
// close and by an export) with what the menus, the timeline and the main window show of them,
// the pages of the preferences window and what the workspace does when a page changed an option,
// the filter profile the AVI choice edits, the subtitle style and the first-start tutorial.
// The concerns take the options themselves; the editing road takes the notices below.
//
// Threads: UI thread only.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "PreferencePagesLink.h"
#include "WorkspaceSettings.h"
#include "platform/win/WinDefs.h"

class CCommandTable;
class CCommonPreferencesDialog;
class CPreferencesDialog;
class CPreferencesPage;
class CViewControlSet;
class CViewFrameAccuracy;
class CViewCameras;
class CViewLibrary;
class CViewMenus;
class CViewOpenedFile;
class CWorkspaceLayout;
class CWnd;
class XmlSettingsStore;
struct FileCaps;
struct SubtitleOverlayStyle;

class CViewOptions final : public QObject, public IPreferencePagesHost, private CWorkspaceSettings {
    Q_OBJECT
public:
    // The view's state the options read in place.
    struct State {
        const FileCaps& caps;  // the open file's
        const bool& fullScreen;
        const bool& largeInterface;
    };

    // owner is the view's window: the preferences window's parent and the tutorial's target.
    // Nothing given is used before the view's initial update.
    CViewOptions(CWnd& owner, const CViewOpenedFile& openedFile, CWorkspaceLayout& layout, CCommandTable& commands, CViewMenus& menus, CViewControlSet& controls,
                 CViewFrameAccuracy& accuracy, CViewLibrary& library, CViewCameras& cameras,
                 XmlSettingsStore* store, State state);
    ~CViewOptions() override;

    // ---- The options ----
    using CWorkspaceSettings::Get;
    const CWorkspaceSettings& Values() const { return *this; }
    // Every change of an option goes through here, the view's own too.
    using CWorkspaceSettings::UpdateSettings;
    // Where the options are read at the initial update and written at close; null for none.
    using CWorkspaceSettings::SetSettingsStore;
    using CWorkspaceSettings::GetSettingsStore;
    // Reads the options from store and applies them; keepPlacement leaves the main window where
    // it is (an import of preferences).
    void LoadSettings(XmlSettingsStore& store, bool keepPlacement) override;
    // What the menus, the timeline and the window show is taken into the options, which go to
    // store; the first form to the options' own store, nothing without one.
    void StoreSettings() override;
    void StoreSettings(XmlSettingsStore& store) override;
    // At close: the options and the preferences window's file.
    void StoreForClose();

    // ---- The preferences window ----
    // Made with the view; built, its pages tied to the options and its command bound at the
    // initial update.
    CPreferencesDialog* GetPreferences() const { return m_pPreferences.get(); }
    const std::unique_ptr<CPreferencesDialog>& PreferencesWindow() const { return m_pPreferences; }
    void CreatePreferencesWindow();
    // Tools > Preferences, and the options in exported and imported preference files.
    void ConnectPreferencesWindow();
    // Another window's preferences (the batch manager's): its exported and imported files carry
    // the options too.
    void ConnectManagerPreferences(CCommonPreferencesDialog& prefs);
    // Shows the window; a nonzero templateId makes that page current first.
    void ShowPreferences(UINT templateId = 0);
    // The control, view and playback pages the window has made, or one of them (a page of
    // another kind is left alone).
    void ConnectControlViewPlaybackPages();
    void ConnectControlViewPlaybackPage(CPreferencesPage& page);
    // The smart-mode, waveform, GIF, slicing and subtitles pages the window has made, or one
    // of them: its exchange and its actions reach the options from now on.
    void ConnectMediaPages();
    void ConnectMediaPage(CPreferencesPage& page);

    // ---- What the options give the engine, the preview and the timeline ----
    // The filter profile the engine and the preview use (the default one with the AVI choice).
    QString GetFilterProfile() const;
    // Puts the AVI demultiplexer choice into the filter profile; tells when it changed.
    void ApplyAviDemuxerToProfile();
    SubtitleOverlayStyle GetSubtitleOverlayStyle() const;
    void ApplySubtitleStyle() override;
    // The waveform page's stored values reach the timeline's waveform worker.
    void ApplyWaveformOptions();

    // At start, while "ShowTutorial1" is on: the four tutorial pages over the options.
    void ShowTutorialWizard();

    // ---- IPreferencePagesHost: what the workspace does when a page changed its options ----
    bool HasOpenSource() const override;
    bool IsMp4Source() const override;
    void RequestPreviewRebuild(bool fields) override { emit previewRebuildRequested(fields); }
    void OnAviDemuxerChanged() override;
    void OnFrameAlignmentChanged() override;
    void OnLibrarySyncSwitchedOn() override;
    void ApplyViewOptions(const ViewSettings& before, bool showLibrary) override;

signals:
    // The filter profile changed: the engine takes it.
    void filterProfileChanged(const QString& profile);
    // The preview is to be rebuilt at its position and play state (reloadSource: the source
    // filter too).
    void previewRebuildRequested(bool reloadSource);
    // The options give the preview's subtitle overlay this style.
    void subtitleStyleChanged(const SubtitleOverlayStyle& style);
    // Backups switched on or off on the control page.
    void autoBackupSwitched(bool on);

private:
    // The menus' checks and the controls from the options just read.
    void ShowLoadedOptions();
    // The main window where the stored placement puts it.
    void RestorePlacement();

    CWnd& m_owner;
    const CViewOpenedFile& m_openedFile;
    CWorkspaceLayout& m_layout;
    CCommandTable& m_commands;
    CViewMenus& m_menus;
    CViewControlSet& m_controls;
    CViewFrameAccuracy& m_accuracy;
    CViewLibrary& m_library;
    State m_state;
    CViewCameras& m_cameras;  // the camera layout follows the view page

    CPreferencePagesLink m_PagesLink {*this, *this, [this](bool on) { emit autoBackupSwitched(on); }};  // the pages of the window and the options
    QString m_strFilterProfile;                       // empty until the AVI choice is first put in
    // The time display mode kept while frame alignment is off; 3: none kept.
    int m_nSavedSecondTimeMode = 3;
    // Last, so it goes first: its pages call into the link.
    std::unique_ptr<CPreferencesDialog> m_pPreferences;
};
