/*
 * Wipes the program's stored state through a table of callable services, so the order of the steps
 * is fixed here while their effects can be swapped. VDResetApplicationData takes the list of
 * paths, ends the helper, forgets the defaults domains around the moves to the Trash, and leaves
 * the website data for last. That last step finishes by callback, and the caller's `done` hangs on
 * it.
 */
#include "Client/App/VDApplicationReset.hpp"

#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDFileUtilities.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Client/Shell/VDStoreWebView.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Workspace.hpp"
#include "Platform/Web/WebsiteDataCleaner.hpp"

#include <filesystem>

namespace {

// A folder that is nullopt adds nothing, so the list can be shorter than the calls suggest and its
// positions are not fixed.
void addIn(std::vector<std::string> &items, const std::optional<std::string> &folder, const std::string &name)
{
    if (folder)
        items.push_back((std::filesystem::path(*folder) / name).string());
}

} // namespace

VDResetServices VDWiredResetServices()
{
    VDResetServices services;
    services.killAllRunningApps = [](const std::string &identifier) {
        Platform::Workspace::shared().killAllRunningApps(identifier);
    };
    services.removePersistentDomain = [](const std::string &domain) {
        // A failure is only logged, so one domain that cannot be removed does not keep the later
        // steps from running.
        if (auto removed =
                Platform::UserDefaults::standardUserDefaults().removePersistentDomainForName(domain);
            !removed)
            VDLog(VDLogLevelWarning, "Cannot remove the defaults of {}: {}", domain, removed.error().message);
    };
    services.moveToTrash = [](const std::string &path) { VDMoveToTrash(path); };
    // The store view's own session (its folder and cookie file), whether or not the view exists yet.
    services.removeWebsiteData = [](bool keepCookies, std::function<void()> done) {
        // `done` is moved into exactly one of the two routes: the early return keeps the second
        // from using the emptied function.
        if (keepCookies) {
            VDClearAllWebKitData(false, std::move(done));
            return;
        }
        Platform::WebsiteDataCleaner::removeAllRecords(
            VDStoreWebViewConfiguration(), false,
            [](const std::string &name) {
                VDLog(VDLogLevelInfo, "Cookies for {} deleted successfully", name);
            },
            std::move(done));
    };
    return services;
}

std::vector<std::string> VDResetTrashItems()
{
    auto &configuration = VDConfigurationManager::sharedManager();
    std::vector<std::string> items;
    // Pushed first because VDResetApplicationData moves the first entry ahead of the remaining
    // settings; keep new entries below it.
    if (auto cache = configuration.helperCacheDirectory())
        items.push_back(*cache);
    if (auto cache = configuration.webKitCacheDirectory())
        items.push_back(*cache);
    addIn(items, configuration.demosPlistDirectory(), "Demos.plist");
    addIn(items, configuration.gamesPlistDirectory(), "Games.plist");
    addIn(items, configuration.preOrdersPlistDirectory(), "PreOrders.plist");
    addIn(items, configuration.localsPlistDirectory(), "Locals.plist");
    addIn(items, configuration.metricsDirectory(), "KISSMetrics.identity");
    addIn(items, configuration.metricsDirectory(), "Session.ovl");
    for (const char *name : {"Images", "Notifications", "Helper", "Products", "Boxshots", "Custom"})
        addIn(items, configuration.applicationSupportDomainDirectory(), name);
    return items;
}

void VDResetApplicationData(const VDResetServices &services, std::function<void()> done)
{
    VDLog(VDLogLevelWarning, "Orvelle performing reset");
    // Taken once before anything is removed, so the paths cannot change with the settings that the
    // next steps delete.
    const auto items = VDResetTrashItems();
    // The helper is ended before its domain is removed, as a running helper could write its
    // settings back.
    services.killAllRunningApps(ORVELLE_HELPER_BUNDLE_ID);
    services.removePersistentDomain(ORVELLE_HELPER_BUNDLE_ID);
    // The helper's cache goes before the program's own settings, as the helper is gone now.
    auto item = items.begin();
    if (item != items.end())
        services.moveToTrash(*item++);
    services.removePersistentDomain(Platform::UserDefaults::standardDomainName());
    services.removePersistentDomain(OVLSharedDefaultsDomain);
    for (; item != items.end(); ++item)
        services.moveToTrash(*item);
    // The wrapper is needed because `done` defaults to an empty function, and calling an empty
    // std::function throws.
    services.removeWebsiteData(false, [done = std::move(done)] {
        if (done)
            done();
    });
}
