/*
 * Owns the process's single store web view, remembers its user agent and builds the configuration
 * for its storage. Clearing web data builds the same configuration, so it addresses the same
 * folders. The view and agent are kept without a lock, so access from several threads needs
 * outside ordering.
 */
#include "Client/Shell/VDStoreWebView.hpp"

#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/Web/WebsiteDataCleaner.hpp"

#include <filesystem>

namespace {

std::unique_ptr<Platform::WebView> &storeView()
{
    // Created on first use, so it does not depend on the order in which other files' globals are
    // initialised.
    static std::unique_ptr<Platform::WebView> view;
    return view;
}

std::string &storeViewAgent()
{
    static std::string agent;
    return agent;
}

} // namespace

std::string VDApplicationNameForUserAgent()
{
    std::string name = "OrvelleApp/";
    name.append(VDClientVersion).append(" subwebview");
    return name;
}

Platform::WebViewConfiguration VDStoreWebViewConfiguration()
{
    auto &folders = VDConfigurationManager::sharedManager();
    Platform::WebViewConfiguration configuration;
    // Without this folder, both the data directory and the cookie file keep their defaults.
    if (auto data = folders.applicationSupportSubDirectory("WebKit")) {
        configuration.dataDirectory = *data;
        configuration.cookieFile = (std::filesystem::path(*data) / "Cookies.sqlite").string();
    }
    if (auto cache = folders.webKitCacheDirectory())
        configuration.cacheDirectory = *cache;
    configuration.blockThirdPartyCookies = true;
    // Name and version joined by a slash give the text of VDApplicationNameForUserAgent, so the
    // two must change together.
    configuration.applicationName = "OrvelleApp";
    configuration.applicationVersion.assign(VDClientVersion).append(" subwebview");
    // Read while building, so a later change of this setting does not alter a configuration
    // already made.
    configuration.developerExtras =
        Platform::UserDefaults::standardUserDefaults().boolForKey("VDDebugWebInspector");
    // The cart and review windows open from the client's scripts, as pop-ups of the store.
    configuration.scriptsMayOpenWindows = true;
    return configuration;
}

Platform::WebView *VDWebView()
{
    // The pointer is borrowed: null before a view is set, and dangling once VDSetWebView replaces
    // that view.
    return storeView().get();
}

void VDSetWebView(std::unique_ptr<Platform::WebView> view)
{
    // Destroys the previous view; passing null leaves none.
    storeView() = std::move(view);
}

const std::string &VDWebViewUserAgent()
{
    return storeViewAgent();
}

void VDSetWebViewUserAgent(std::string agent)
{
    storeViewAgent() = std::move(agent);
}

void VDClearAllWebKitData(bool includingCookies, std::function<void()> done)
{
    VDLog(VDLogLevelInfo, "Clearing all web data ({} cookies)", includingCookies ? "including" : "excluding");
    // The flag is inverted for the cleaner: including cookies passes false.
    Platform::WebsiteDataCleaner::removeAllRecords(VDStoreWebViewConfiguration(), !includingCookies, nullptr,
                                                   [done = std::move(done)] {
                                                       VDLog(VDLogLevelInfo, "Web data cleared!");
                                                       // Callers may pass an empty function when they need
                                                       // no notice.
                                                       if (done)
                                                           done();
                                                   });
}
