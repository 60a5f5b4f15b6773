// Store page loading, the navigation and response policy of the store web view, and the
// page progress shown in the title bar.

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/VDDebugChecks.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/MainWindow/VDStoreResponseRoute.hpp"
#include "Client/MainWindow/VDStoreUnreachable.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDCookieBackup.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Net/URLComponents.hpp"
#include "Platform/System/Workspace.hpp"
#include "Platform/UI/ContentFrameWatch.hpp"
#include "Platform/Web/WebKitCookieStore.hpp"

#include <algorithm>

namespace {

constexpr const char *kSidebarCoordinatesHeader = "VDSidebarCoordinates";

bool isWebURL(const std::string &url)
{
    const auto parts = Platform::URLComponents::parse(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

std::optional<std::string> headerValue(const Platform::WebHeaderList &headers, const char *name)
{
    for (const auto &[key, value] : headers) {
        if (CStrings::caseInsensitiveCompare(key, name) == 0)
            return value;
    }
    return std::nullopt;
}

// The last path component of a history item's address.
bool isClientActionPage(const std::string &url)
{
    const auto parts = Platform::URLComponents::parse(url);
    if (!parts)
        return false;
    const auto slash = parts->path.find_last_of('/');
    const std::string last = slash == std::string::npos ? parts->path : parts->path.substr(slash + 1);
    return last.rfind("xapi.php", 0) == 0;
}

} // namespace

void VDUIController::connectStoreView()
{
    storeView_.setNavigationHandler([this](const Platform::WebNavigationAction &action) {
        return decidePolicyForNavigationAction(action);
    });
    storeView_.setResponseHandler([this](const Platform::WebResponse &response) {
        return decidePolicyForNavigationResponse(response);
    });
    storeView_.setLoadCommittedHandler([this] { didCommitNavigation(); });
    storeView_.setLoadFinishedHandler([this] { didFinishNavigation(); });
    storeView_.setLoadFailedHandler([this](const Platform::Error &error) { didFailNavigation(error); });
}

bool VDUIController::whitelistCheck(const std::string &url, bool openInSafari)
{
    if (urlWhitelist_.passes(url))
        return true;
    if (openInSafari) {
        VDLog(VDLogLevelDebug, "URL failed whitelist: {}", VDOutside(url));
        openInBrowser(url);
    }
    return false;
}

void VDUIController::openInBrowser(const std::string &url)
{
    // Only web pages leave for the browser; other schemes could start any program.
    if (!isWebURL(url)) {
        VDLog(VDLogLevelWarning, "Not opening {} in the browser: not a web address", VDOutside(url));
        return;
    }
    if (shell_.openInBrowser) {
        shell_.openInBrowser(url);
        return;
    }
    Platform::Error error;
    if (!Platform::Workspace::shared().openURL(url, false, &error))
        VDLog(VDLogLevelError, "Cannot open {}: {}", VDOutside(url), error.localizedDescription());
}

void VDUIController::switchToWebView()
{
    if (currentView_ == VDMainViewStore)
        return;
    layout_.mainViewContainer.set_visible_child(VDMainWindowLayout::storePageName);
    currentView_ = VDMainViewStore;
    applySearchFieldLook(currentView_);
    layout_.webViewBack.set_sensitive(storeView_.canGoBack() &&
                                      !isClientActionPage(storeView_.backItemURL()));
    layout_.webViewForward.set_sensitive(storeView_.canGoForward() &&
                                         !isClientActionPage(storeView_.forwardItemURL()));
}

bool VDUIController::updateWebView(const std::string &url,
                                   const std::optional<std::string> &sidebarCoordinates)
{
    if (url.empty())
        return true;
    if (!VDNetworkOnline) {
        // The store is away for now (an offline launch never comes back): the page comes with it,
        // and the store is asked at once whether it is back, rather than at its next turn.
        if (VDNetworkOnlineAllowed) {
            pageForStoresReturn_ = StorePageRequest{url, sidebarCoordinates};
            if (auto client = VDXMLRPCClient::sharedClient())
                client->storeWanted();
        }
        return false;
    }
    switchToWebView();
    // The same page is already on its way.
    if (!webViewLoadedURLStr_ && webViewRequestedURLStr_ == url)
        return true;
    loadStorePage(url, sidebarCoordinates);
    return true;
}

void VDUIController::loadStorePage(const std::string &url, const std::optional<std::string> &sidebarCoordinates)
{
    webViewRequestedURLStr_ = url;
    pageForStoresReturn_.reset();
    if (!Platform::URLComponents::parse(url)) {
        VDLog(VDLogLevelError, "Failed to create URL from string: {}", VDOutside(url));
        return;
    }
    VDCheckTestServerRequest(url);
    lastStorePageRequest_ = StorePageRequest{url, sidebarCoordinates};
    Platform::WebHeaderList headers;
    if (sidebarCoordinates)
        headers.emplace_back(kSidebarCoordinatesHeader, *sidebarCoordinates);
    storeView_.loadRequest(url, headers);
}

void VDUIController::onOpenURL(const std::string &url)
{
    // A page's script asked for this: only web pages, never local files.
    if (!isWebURL(url)) {
        VDLog(VDLogLevelWarning, "Refused to load {} for a page", VDOutside(url));
        return;
    }
    VDCheckTestServerRequest(url);
    storeView_.loadURL(url);
}

Platform::WebNavigationPolicy
VDUIController::decidePolicyForNavigationAction(const Platform::WebNavigationAction &action)
{
    std::string lowered = action.url;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lowered == "about:blank")
        return Platform::WebNavigationPolicy::Ignore;
    if (clientPageURL_ && !action.opensNewWindow)
        clientPageUnderway_ = true;
    if (whitelistCheck(action.url, false) && sidebarFollowsPage)
        sidebarFollowsPage(action.url, headerValue(action.requestHeaders, kSidebarCoordinatesHeader));
    // Pages off the store's hosts are stopped at their response.
    return Platform::WebNavigationPolicy::Allow;
}

Platform::WebResponsePolicy
VDUIController::decidePolicyForNavigationResponse(const Platform::WebResponse &response)
{
    if (response.isMainFrame) {
        endClientPageAgent(response.requestURL.empty() ? response.url : response.requestURL);
        // The store answered: it is there, and need not be asked.
        if (VDEndpoints::current()->isStoreURL(response.url))
            if (auto client = VDXMLRPCClient::sharedClient())
                client->storeAnswered();
    }
    const auto route = VDStoreResponseRoute::forResponse(response, urlWhitelist_);
    auto policy = Platform::WebResponsePolicy::Ignore;
    switch (route.action) {
    case VDStoreResponseAction::Download:
        storeDownloadResponse(response);
        break;
    case VDStoreResponseAction::ClientAction:
        if (auto headers = HTTPURLResponseExtended::allHeaderFieldsClean(response))
            parseResponseHeadersClientAction(*headers);
        break;
    case VDStoreResponseAction::OpenInBrowser:
        whitelistCheck(response.requestURL.empty() ? response.url : response.requestURL, true);
        break;
    case VDStoreResponseAction::Refuse:
        VDLog(VDLogLevelError, "Refused a {} answer from {}", VDOutside(response.mimeType),
              VDOutside(response.url));
        break;
    case VDStoreResponseAction::CancelSilently:
        break;
    case VDStoreResponseAction::Allow:
        policy = Platform::WebResponsePolicy::Use;
        break;
    }
    if (route.syncCookies)
        syncCookies();
    return policy;
}

void VDUIController::storeDownloadResponse(const Platform::WebResponse &response)
{
    // The page never shows and WebKit downloads nothing: the library manager fetches the
    // game itself from what the headers name.
    if (auto *library = gameManager())
        library->downloadDidReceiveResponse(VDStoreDownload{nullptr, response.url}, response);
}

void VDUIController::syncCookies()
{
    auto store = Platform::WebKitCookieStore::forWebView(storeView_);
    VDCookieBackup::shared().syncWKWebViewCookiesFromDataStore(store);
}

void VDUIController::didCommitNavigation()
{
    if (auto *page = layout_.storePage())
        page->noteNewPage();
    spinnieThingieStartSpinnin();
}

void VDUIController::didFinishNavigation()
{
    const std::string url = storeView_.url();
    if (CStrings::hasPrefixIgnoringCase(url, VDEndpoints::current()->storeBase))
        webViewLoadedURLStr_ = url;
    // A finished load ends any client page's agent, whatever address it was reported under,
    // once that page's navigation has begun (the page before it may finish after it was asked for).
    if (clientPageURL_ && clientPageUnderway_) {
        clientPageURL_.reset();
        clientPageUnderway_ = false;
        storeView_.setCustomUserAgent({});
    }
    spinnieThingieStopSpinnin();
    updateNavigationButtons();
    releaseLaunchWorkOncePageDrawn();
}

void VDUIController::didFailNavigation(const Platform::Error &error)
{
    releaseLaunchWork();
    std::string failedURL;
    if (auto url = error.userInfo.find("url"); url != error.userInfo.end()) {
        failedURL = url->second.stringValue();
        endClientPageAgent(failedURL);
    }
    VDLog(VDLogLevelDebug, "Page load failed ({}): {}", error.code, VDOutside(error.message));
    // No store at its address: the client goes offline at once (the toolbar says so) and
    // comes back when the store answers again, with the page asked for.
    if (VDLoadFoundNoServer(error) && VDEndpoints::current()->isStoreURL(failedURL)) {
        const bool asked = lastStorePageRequest_ && lastStorePageRequest_->url == failedURL;
        pageForStoresReturn_ =
            StorePageRequest{failedURL, asked ? lastStorePageRequest_->sidebarCoordinates : std::nullopt};
        if (auto client = VDXMLRPCClient::sharedClient())
            client->storeUnreachable(VDEndpoints::current()->storeBase);
    }
    spinnieThingieStopSpinnin();
    updateNavigationButtons();
    // The page asked for did not come (an unreachable store): the view still shows the page
    // before it, and the sidebar goes back to that page's row.
    // Later: WebKit gives the view its previous address back once the failed load has ended.
    Platform::MainQueue::async([this, weak = std::weak_ptr<bool>(alive_)] {
        if (auto alive = weak.lock(); alive && *alive && currentView_ == VDMainViewStore &&
                                      sidebarFollowsPage && !storeView_.isLoading())
            sidebarFollowsPage(storeView_.url(), std::nullopt);
    });
}

void VDUIController::updateNavigationButtons()
{
    if (currentView_ != VDMainViewStore)
        return;
    layout_.webViewBack.set_sensitive(storeView_.canGoBack() &&
                                      !isClientActionPage(storeView_.backItemURL()));
    layout_.webViewForward.set_sensitive(storeView_.canGoForward() &&
                                         !isClientActionPage(storeView_.forwardItemURL()));
}

void VDUIController::spinnieThingieStartSpinnin()
{
    auto weak = std::weak_ptr<bool>(alive_);
    Platform::MainQueue::async([this, weak] {
        if (auto alive = weak.lock(); alive && *alive) {
            layout_.spinnieThingie.set_visible(VDNetworkOnline);
            layout_.spinnieThingie.start();
        }
    });
}

void VDUIController::spinnieThingieStopSpinnin()
{
    auto weak = std::weak_ptr<bool>(alive_);
    Platform::MainQueue::async([this, weak] {
        if (auto alive = weak.lock(); alive && *alive)
            layout_.spinnieThingie.stop();
    });
}
