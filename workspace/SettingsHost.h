#pragma once
// The view's options for a concern that reads them and changes some: reading is free, every
// change goes through UpdateSettings, the one way any part changes an option (the view's own
// changes too; CWorkspaceSettings holds the value). The options reach the preference file with
// the view's next StoreSettings.
//
// Threads: UI thread only.
#include <QString>
#include <functional>

struct ViewSettings;

class ISettingsHost {
public:
    virtual const ViewSettings& GetSettings() const = 0;
    virtual void UpdateSettings(const std::function<void(ViewSettings&)>& change) = 0;
    // The options to the preference file now: a choice the user just made in a menu.
    virtual void StoreSettings() = 0;
    // The filter profile every graph and engine run of the program uses: the program's, with
    // the AVI demultiplexer chosen on the playback page.
    virtual QString GetFilterProfile() const = 0;

protected:
    ~ISettingsHost() = default;
};
