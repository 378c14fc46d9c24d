#pragma once
// The preferences window tied to the workspace's options: the control, view, playback, GIF and
// subtitles pages are filled from the options when shown and taken back when left, through
// CViewOptions, and the window's exported and imported preference files carry the options; the
// host reacts to what changed and stores the options.
//
// Threads: UI thread only.
#include <functional>
#include <map>

#include "ViewSettings.h"

class CCommonPreferencesDialog;
class CPreferencesDialog;
class CPreferencesPage;
class CControlPreferencesDlg;
class CViewPreferencesDlg;
class CPlaybackSettingsDialog;
class CGifExportSettingsDlg;
class CSubtitlesPreferencesDlg;
class CViewOptions;
class XmlSettingsStore;
struct SubtitleOverlayStyle;

// What the window does when a page changed its options.
class IPreferencePagesHost {
public:
    // The open source, for options that matter only while one is open (or only for MP4).
    virtual bool HasOpenSource() const = 0;
    virtual bool IsMp4Source() const = 0;
    // The open file's preview is built again with the graph options; fields: with the
    // interlaced-field stepping.
    virtual void RequestPreviewRebuild(bool fields) = 0;
    virtual void OnFrameAlignmentChanged() = 0;
    // The library and the timeline were just put in step: the timeline takes the library's files.
    virtual void OnLibrarySyncSwitchedOn() = 0;
    virtual void OnAviDemuxerChanged() = 0;
    // The panes, the library and the info text follow the view page's options; before: the
    // options as they were, showLibrary: the page's choice for the library pane.
    virtual void ApplyViewOptions(const ViewSettings& before, bool showLibrary) = 0;
    virtual void ApplySubtitleStyle() = 0;
    // The options to the host's own store; nothing without one.
    virtual void StoreSettings() = 0;
    // The options, with what the window shows of them, into store; from store and applied
    // (keepPlacement: the main window stays where it is).
    virtual void StoreSettings(XmlSettingsStore& store) = 0;
    virtual void LoadSettings(XmlSettingsStore& store, bool keepPlacement) = 0;

protected:
    ~IPreferencePagesHost() = default;
};

class CPreferencePagesLink {
public:
    // autoBackupSwitched: backups switched on or off on the control page; on, what is unsaved
    // now is backed up at once; the backup timer follows either way.
    CPreferencePagesLink(CViewOptions& settings, IPreferencePagesHost& host, std::function<void(bool on)> autoBackupSwitched);
    CPreferencePagesLink(const CPreferencePagesLink&) = delete;
    CPreferencePagesLink& operator=(const CPreferencePagesLink&) = delete;

    // The window's exported preference files take the options; an imported one brings them in.
    void ConnectWindow(CCommonPreferencesDialog& prefs);
    // Ties page to the options when it is one of the link's; false for any other page.
    bool Connect(CPreferencesPage& page);

    void LoadControlPage(CControlPreferencesDlg& page) const;
    void ApplyControlPage(CControlPreferencesDlg& page);
    void LoadViewPage(CViewPreferencesDlg& page) const;
    void ApplyViewPage(CViewPreferencesDlg& page);
    void LoadPlaybackPage(CPlaybackSettingsDialog& page) const;
    void ApplyPlaybackPage(CPlaybackSettingsDialog& page);
    void LoadGifPage(CGifExportSettingsDlg& page) const;
    void ApplyGifPage(CGifExportSettingsDlg& page);
    void LoadSubtitlesPage(CSubtitlesPreferencesDlg& page) const;
    void ApplySubtitlesPage(CSubtitlesPreferencesDlg& page);

private:
    // read sets the page's values; only those the user changed since the page was filled are taken.
    void TakeEdits(CPreferencesPage& page, const std::function<void(ViewSettings&)>& read);

    CViewOptions& m_settings;
    IPreferencePagesHost& m_host;
    std::function<void(bool on)> m_fnAutoBackupSwitched;
    std::map<const CPreferencesPage*, ViewSettings> m_loaded;  // what each page was last filled with
};

// The preview's subtitle overlay as the options set it.
SubtitleOverlayStyle SubtitleOverlayStyleOf(const ViewSettings& options);
