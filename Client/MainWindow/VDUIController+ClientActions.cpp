// Client actions from the store's answers and from page scripts, and the client's own
// client-action and apply-purchase requests.

#include "Client/Foundation/VDDebugChecks.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/MainWindow/VDClientActionRequest.hpp"
#include "Client/MainWindow/VDClientBridge.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDLongUserAgent.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Net/URLComponents.hpp"

// Connects the dispatcher's targets to this controller. The closures hold a bare this, so they
// must not outlive it. The user manager and the library are looked up when a target runs, and a
// target whose object is absent at that moment does nothing.
VDClientActionDispatcher::Targets VDUIController::dispatcherTargets()
{
    VDClientActionDispatcher::Targets targets;
    targets.login = [this](const VDResponseHeaders &headers) {
        if (userManager_)
            userManager_->loginWithResponseHeadersDict(headers);
    };
    targets.logout = [this] {
        if (userManager_)
            userManager_->logout();
    };
    targets.update = [this](const VDResponseHeaders &headers) {
        if (userManager_)
            userManager_->updateWithResponseHeadersDict(headers);
    };
    targets.updateClouds = [this] {
        if (auto *library = gameManager())
            library->updateClouds();
    };
    targets.showMyGames = [this] { switchMainViewToFilteredWithTag(std::nullopt); };
    targets.resumeLibraryAction = [this](const std::string &parameter) {
        if (auto *library = gameManager())
            library->XAPICallbackAction(parameter);
    };
    targets.openStorePage = [this](const std::string &url) { switchMainViewToWebWithURL(url); };
    targets.isOnline = [] { return VDNetworkOnline.load(); };
    // Asked at the time of the call, so the dispatcher gets the endpoints current then, not those
    // from when the targets were built.
    targets.storeBase = [] { return VDEndpoints::current()->storeBase; };
    return targets;
}

// The dispatcher is a temporary that lives for this one call, so no dispatcher state carries over
// from one action to the next. The headers bring the address they came from, and the whitelist is
// handed over beside them.
void VDUIController::parseResponseHeadersClientAction(const VDResponseHeaders &headers)
{
    VDClientActionDispatcher(dispatcherTargets(), urlWhitelist_).parseResponseHeadersClientAction(headers);
}

void VDUIController::didReceiveScriptMessage(const std::string &bodyJSON, const Platform::WebView &sender)
{
    // A body that cannot be read as a bridge message ends here, without a log line.
    const auto message = VDClientBridgeMessage::read(VDClientBridgeName, bodyJSON);
    if (!message)
        return;
    const std::string senderURL = sender.url();
    auto &centre = Platform::NotificationCenter::defaultCenter();
    using Kind = VDClientBridgeMessage::Kind;
    switch (message->kind) {
    case Kind::SetCartButton:
    case Kind::RequestURL:
        // Only the store's own pages may change the cart or load pages into the client.
        if (!urlWhitelist_.passes(senderURL)) {
            VDLog(VDLogLevelError, "Bridge message from a foreign page refused: {}", VDOutside(senderURL));
            return;
        }
        // Both kinds pass on the message's text and differ only in the notification's name.
        centre.post(Platform::Notification{message->kind == Kind::SetCartButton
                                               ? VDClientBridgeCartButtonNotification
                                               : VDClientBridgeRequestURLNotification,
                                           message->text,
                                           &sender,
                                           {}});
        return;
    case Kind::CloseJSSheetWindow:
        // The sender names the sheet: a page closes or resizes only its own.
        centre.post(Platform::Notification{VDClientBridgeCloseJSSheetNotification, {}, &sender, {}});
        return;
    case Kind::ResizeTo:
        // The size object travels as JSON text, so an observer has to parse it again.
        centre.post(Platform::Notification{
            VDClientBridgeResizeJSSheetNotification, message->object.dump(), &sender, {}});
        return;
    case Kind::ClientAction:
        VDLog(VDLogLevelTrace, "[XA] URL:  {}", VDOutside(senderURL));
        // The page's own address goes in as the source of the headers, so the dispatcher can tell
        // which page sent the action.
        parseResponseHeadersClientAction(VDResponseHeaders{senderURL, message->headers});
        return;
    }
}

// Loads a page under the long user agent. The agent has to be in the settings before loadURL, and
// the address is remembered so that endClientPageAgent can recognise the matching answer. A second
// call before that answer replaces the address, and the long agent then stays until the second
// page answers.
void VDUIController::loadClientPage(const std::string &url)
{
    VDCheckTestServerRequest(url);
    // WebKit sends its settings' agent whatever the request says: the long agent goes into
    // the settings for this load and leaves again at its answer.
    storeView_.setCustomUserAgent(VDLongUserAgent::shared().copy());
    clientPageURL_ = url;
    // Reset for the new load, so that a value left by an earlier client page does not count for
    // this one.
    clientPageUnderway_ = false;
    storeView_.loadURL(url);
}

void VDUIController::endClientPageAgent(const std::string &url)
{
    // Only the client page's own answer: an earlier page's may still arrive after its load.
    if (!clientPageURL_ || *clientPageURL_ != url)
        return;
    // With the address gone, a repeated answer for the same page returns at the check above and
    // leaves the settings alone.
    clientPageURL_.reset();
    clientPageUnderway_ = false;
    storeView_.setCustomUserAgent({});
}

void VDUIController::XAPIRequest(const std::string &action, const std::string &callback,
                                 const std::string &parameter)
{
    // Offline requests are dropped, not queued. Only the action is required: the callback and the
    // parameter may be empty, as in the debug menu's last-order request, which passes an empty
    // parameter.
    if (!VDNetworkOnline || action.empty())
        return;
    loadClientPage(VDClientActionRequest::clientActionURL(action, callback, parameter));
}

void VDUIController::loadProductPage(const std::string &productID)
{
    // Same gate as XAPIRequest: nothing is queued for later when offline, and an empty product
    // never becomes a request.
    if (!VDNetworkOnline || productID.empty())
        return;
    loadClientPage(VDClientActionRequest::applyPurchaseURL(productID));
}
