#pragma once
// The one owner of the workspace's options and of the store they are kept in. Reading is free;
// every change, the view's own included, goes through UpdateSettings, so a change has one way in.
// The view's options (CViewOptions) are this object, with the preferences window around it.
//
// Threads: UI thread only.
#include <QString>

#include <functional>

#include "ViewSettings.h"

class XmlSettingsStore;

class CWorkspaceSettings {
public:
    explicit CWorkspaceSettings(XmlSettingsStore* store) : m_pSettingsStore(store) {}
    CWorkspaceSettings(const CWorkspaceSettings&) = delete;
    CWorkspaceSettings& operator=(const CWorkspaceSettings&) = delete;

    const ViewSettings& Get() const { return m_Settings; }
    void UpdateSettings(const std::function<void(ViewSettings&)>& change) { change(m_Settings); }

    // Where the options are read at the start and written after changes; null for none.
    XmlSettingsStore* GetSettingsStore() const { return m_pSettingsStore; }
    void SetSettingsStore(XmlSettingsStore* store) { m_pSettingsStore = store; }

    // Reads the options from store (a missing value keeps the option as it is), the map page
    // kind for the pages in programFolder, the switches as on or off. True when the window
    // placement was present.
    bool Load(XmlSettingsStore& store, const QString& programFolder);
    // Writes every option, the window placement only when withPlacement.
    void Store(XmlSettingsStore& store, bool withPlacement) const;

private:
    ViewSettings m_Settings;
    XmlSettingsStore* m_pSettingsStore;  // not owned; outlives the view
};
