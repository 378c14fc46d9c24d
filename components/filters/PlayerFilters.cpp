/*
 * Makes the player's two filters creatable by class id, each entered in both the filter registry
 * and the component factory with the same maker function. The work runs once per process, even
 * when several threads call at the same time.
 */
#include "PlayerFilters.h"

#include <mutex>

#include "SubtitleOverlay.h"
#include "TimelineSource.h"
#include "core/ComponentFactory.h"
#include "platform/dshow/FilterRegistry.h"
#include "platform/dshow/PlayerClassIds.h"

void RegisterPlayerFilters()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const auto add = [](REFCLSID clsid, const QString& name, auto make) {
            CFilterRegistration r;
            r.clsid = clsid;
            r.friendlyName = name;
            r.categories = {CLSID_LegacyAmFilterCategory};
            // The maker is captured by value, because the stored function outlives this call.
            r.create = [make](HRESULT* phr) -> IUnknown* {
                *phr = S_OK;
                return static_cast<IBaseFilter*>(make());
            };
            CFilterRegistry::Instance().Register(std::move(r));
            RegisterComponentFactory(clsid, QString(), name, QStringLiteral("1.0.0.0"),
                                     [make]() -> IUnknown* { return static_cast<IBaseFilter*>(make()); });
        };
        add(CLSID_TimelineSource, QStringLiteral("TimeLineSource"), [] { return new CTimelineSource; });
        add(CLSID_SubtitleOverlay, QStringLiteral("Subtitle overlay"), [] { return new CSubtitleOverlay; });
    });
}
