#include "Client/App/VDServiceWiring.hpp"

#include "Client/App/VDAlertFacilitySink.hpp"
#include "Client/App/VDEndpoints.hpp"
#include "Client/App/VDFacilityFoundationAlerts.hpp"
#include "Client/App/VDQuitApplication.hpp"
#include "Client/App/VDWakeWindowScheduler.hpp"
#include "Client/Foundation/FoundationAlerts.hpp"
#include "Client/Foundation/GCDUtils.hpp"
#include "Client/Foundation/NSImageEx.hpp"
#include "Client/Foundation/Swizzle.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDDamagedAppAlert.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDStoreSite.hpp"
#include "Client/Games/VDPlatformFileBookmarks.hpp"
#include "Client/Server/VDIdentityFolders.hpp"
#include "Client/Server/VDUserSession.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/System/Workspace.hpp"

#include <cstdlib>
#include <gdkmm/display.h>
#include <mutex>

namespace {

std::mutex counterMutex;
VDSessionGamesCounter sessionGamesCounter;

std::pair<std::uint64_t, std::uint64_t> countSessionGames()
{
    VDSessionGamesCounter counter;
    {
        std::lock_guard lock(counterMutex);
        counter = sessionGamesCounter;
    }
    return counter ? counter() : std::pair<std::uint64_t, std::uint64_t>{0, 0};
}

// A folder the configuration manager could not make: a place nobody can create, so that the
// caller's reads and writes fail rather than land in the working folder.
std::filesystem::path folderOrUnavailable(const std::optional<std::string> &folder)
{
    return folder ? std::filesystem::path(*folder) : std::filesystem::path("/proc/self/orvelle-unavailable");
}

void openSupportPage()
{
    Platform::Error error;
    if (!Platform::Workspace::shared().openURL(VDEndpoints::current()->supportPage, false, &error))
        VDLog(VDLogLevelError, "Cannot open the support page: {}", error.localizedDescription());
}

void sendGameLoadFailureReport(const std::array<std::string, 3> &parameters)
{
    Platform::Dictionary request{
        {std::string(VDXMLRPCMethodKey), std::string(VDXMLRPCMethodGameLoadFailureReport)},
        {std::string(VDXMLRPCParamsKey), Platform::Array{parameters[0], parameters[1], parameters[2]}}};
    // Records may be read on workers; the client is used on the main thread only.
    Platform::MainQueue::async([request = std::move(request)] {
        VDXMLRPCClient::sharedClient()->XMLRPCWithDictionary(request, nullptr, nullptr);
    });
}

} // namespace

void VDSetSessionGamesCounter(VDSessionGamesCounter counter)
{
    std::lock_guard lock(counterMutex);
    sessionGamesCounter = std::move(counter);
}

void VDWireFoundationServices()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;

    // The alert texts name the store's site, so the site comes from the endpoint table first.
    VDEndpoints::build();
    VDSetStoreSite(VDStoreDefaultSiteName, VDEndpoints::current()->storeBase);
    VDLoadAlertStrings();
    VDGCDUtilsInitialize();

    FoundationAlerts::setShared(std::make_shared<VDFacilityFoundationAlerts>());
    NSImageEx::setDamagedAppAlertHandler(&VDShowDamagedAppAlert);
    VDSetDamagedAppActions({&openSupportPage, [] { VDQuitApplication(EXIT_SUCCESS); }});

    if (auto display = Gdk::Display::get_default())
        Swizzle::installAppFont(display);
}

VDGameServices VDWiredGameServices()
{
    VDGameServices services;
    services.productsDirectory = [] {
        return folderOrUnavailable(VDConfigurationManager::sharedManager().productsDirectory());
    };
    services.bookmarks = std::make_shared<VDPlatformFileBookmarks>(
        [] { return VDConfigurationManager::sharedManager().installDirURL(); });
    services.isNetworkOnline = [] { return VDNetworkOnline.load(); };
    services.signedInUserID = []() -> std::optional<std::string> {
        const VDUserManager *user = VDUserManager::sharedManager();
        if (!user || !user->isLoggedIn())
            return std::nullopt;
        return user->userID();
    };
    services.localizedString = [](const std::string &table, const std::string &key) {
        return table.empty() ? Platform::localizedString(key) : Platform::localizedString(key, table);
    };
    services.showCriticalModal = [](const std::string &title, const std::string &message) {
        Extensions::showCriticalModalWithTitle(title, message, {}, {}, nullptr);
    };
    services.sendGameLoadFailureReport = &sendGameLoadFailureReport;
    return services;
}

void VDWireGameServices()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;
    VDGameServices::install(VDWiredGameServices());
}

VDUserManager::Configuration VDWiredUserManagerConfiguration()
{
    VDUserManager::Configuration configuration;
    // Left unset: the crash reporter keeps breadcrumbs only and has no notion of a user yet.
    configuration.setCrashReportUser = nullptr;
    return configuration;
}

void VDWireServerServices()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;

    VDEndpoints::build();
    VDXMLRPCClient::Configuration client;
    client.alerts = VDAlertFacilitySink();
    VDXMLRPCClient::setSharedClient(VDXMLRPCClient::create(std::move(client)));

    VDIdentityFolders::setProvider(
        {[] { return folderOrUnavailable(VDConfigurationManager::sharedManager().metricsDirectory()); },
         [] {
             return folderOrUnavailable(
                 VDConfigurationManager::sharedManager().applicationSupportHiddenDirectory());
         }});

    VDUserSession::Configuration session;
    session.sessionGamesCount = &countSessionGames;
    session.scheduler = VDWakeWindowScheduler();
    VDUserSession::configure(std::move(session));
}

void VDWireAllServices()
{
    VDWireFoundationServices();
    VDWireGameServices();
    VDWireServerServices();
}
