#pragma once
// The view's options for a concern that reads them and changes some: reading is free, every
// change goes through UpdateSettings, the one place where another part changes an option. The
// options reach the preference file with the view's next StoreSettings, as before.
//
// Threads: UI thread only.
#include <functional>

struct ViewSettings;

class ISettingsHost {
public:
    virtual const ViewSettings& GetSettings() const = 0;
    virtual void UpdateSettings(const std::function<void(ViewSettings&)>& change) = 0;

protected:
    ~ISettingsHost() = default;
};
