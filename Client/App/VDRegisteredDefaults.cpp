/*
 * Keeps the default settings in one static table and copies it into the standard user defaults as
 * registered values, which rank below stored ones. The launch step builds on that registration,
 * then stores a version and adds the shared suite; the library wiring calls the registration on
 * its own.
 */
#include "Client/App/VDRegisteredDefaults.hpp"

#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Platform/Storage/UserDefaults.hpp"

namespace VDRegisteredDefaults {

const char *sharedSuiteName()
{
    return OVLSharedDefaultsDomain;
}

const std::vector<std::pair<std::string, Platform::Value>> &table()
{
    using Platform::Value;
    // Built on the first call and kept for the process, so the returned reference stays valid.
    static const std::vector<std::pair<std::string, Value>> values{
        {"DefaultCategory", Value(0)},
        {"SidebarAnimations", Value(true)},
        {"BandwidthAllocation", Value(4)},
        {"MyGamesRowHeight", Value(85)},
        {"SearchHiddenGames", Value(true)},
        {"ReviewPromptTime", Value(2)},
        {"AppNotifyDownloadReady", Value(true)},
        {"AppNotifyPreOrderReady", Value(true)},
        {"AppNotifyDemoOnSale", Value(true)},
        {"AppNotifyGameUpdateReady", Value(true)},
        {"AppNotifyWishlistOnSale", Value(true)},
        {"DockDownloadProgress", Value(true)},
        {"BatterySlowsDownloads", Value(false)},
        {"OVLHelper", Value(true)},
        {"AutoSendFeedbackReport", Value(true)},
        {"BetaParticipation", Value(false)},
        {"ShowCloudGames", Value(true)},
        {"ShowCloudSubscriptionGames", Value(false)},
        {"ShowHiddenGames", Value(false)},
        {"ShowIncompatibleGames", Value(true)},
        {"ShowKeyOnlyGames", Value(true)},
    };
    return values;
}

void registerTable()
{
    Platform::Dictionary values;
    for (const auto &[key, value] : table())
        values.emplace(key, value);
    Platform::UserDefaults::standardUserDefaults().registerDefaults(values);
}

void initPreferences()
{
    registerTable();
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    // Unlike the table's entries this is a stored value, written at every launch, so it replaces
    // whatever "Version" held before.
    defaults.setObject(Platform::Value("1"), "Version");
    defaults.synchronize();
    defaults.addSuiteNamed(sharedSuiteName());
}

} // namespace VDRegisteredDefaults
