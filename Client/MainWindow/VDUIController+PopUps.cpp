// Windows that the store's pages open (window.open), and the manual windows.

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/MainWindow/VDClientBridge.hpp"
#include "Client/MainWindow/VDStoreResponseRoute.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Shell/VDPDFWindowController.hpp"
#include "Client/Shell/VDStoreWebView.hpp"
#include "Platform/Net/URLComponents.hpp"
#include "Platform/UI/WindowRelease.hpp"

#include <algorithm>

namespace {

// Judges by the path alone, so a query can't hide the extension: "/guide.PDF?lang=en" gives the
// path "/guide.PDF", then ".pdf", and counts as a PDF. Text that doesn't parse is tested whole.
bool hasPDFExtension(const std::string &url)
{
    const auto parts = Platform::URLComponents::parse(url);
    std::string path = parts ? parts->path : url;
    // A shorter path would make size() - 4 wrap around, and substr would throw.
    if (path.size() < 4)
        return false;
    std::string extension = path.substr(path.size() - 4);
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".pdf";
}

} // namespace

// Serves both the store's sheet and the stand-alone manual window. The callbacks capture this and
// read the controller's state when they are called, so the controller must outlive their use.
VDJSWindowController::Environment VDUIController::jsWindowEnvironment()
{
    VDJSWindowController::Environment environment;
    environment.mainWindow = &window_;
    environment.mainContentHeight = [this]() -> std::optional<double> {
        // The sheet hangs directly under the custom title bar, which full screen hides.
        int height = window_.get_height();
        // A window that hasn't been laid out yet reports height 0, so its default height stands in
        // for it.
        if (height <= 0) {
            int width = 0;
            window_.get_default_size(width, height);
        }
        // For example, a height of 800 with a title bar of 40 leaves 760, or the full 800 in full
        // screen. A result of zero or less becomes nullopt, so no meaningless height is handed
        // out.
        const double below = height - (window_.is_fullscreen() ? 0 : window_.titlebarHeight());
        return below > 0 ? std::optional<double>(below) : std::nullopt;
    };
    environment.scriptMessage = [this](const std::string &json, const Platform::WebView &sender) {
        didReceiveScriptMessage(json, sender);
    };
    environment.stopSpinner = [this] { spinnieThingieStopSpinnin(); };
    environment.syncCookies = [this] { syncCookies(); };
    environment.applicationName = VDApplicationNameForUserAgent();
    environment.routeResponse =
        [this](const Platform::WebResponse &response) -> std::optional<Platform::WebResponsePolicy> {
        // The route has three outcomes: Download and Refuse both end in Ignore, so the window
        // doesn't load the answer itself, while anything else returns nullopt and leaves the
        // decision to the window.
        const auto route = VDStoreResponseRoute::forResponse(response, urlWhitelist_);
        if (route.action == VDStoreResponseAction::Download) {
            storeDownloadResponse(response);
            syncCookies();
            return Platform::WebResponsePolicy::Ignore;
        }
        if (route.action == VDStoreResponseAction::Refuse) {
            VDLog(VDLogLevelError, "Refused a {} answer from {}", VDOutside(response.mimeType),
                  VDOutside(response.url));
            return Platform::WebResponsePolicy::Ignore;
        }
        return std::nullopt;
    };
    return environment;
}

// Observers are appended to observers_, so a second call would register them twice and each close
// or resize message would be handled twice.
void VDUIController::setUpPopUps()
{
    storeView_.setCreateHandler([this](const Platform::WebNavigationAction &) -> Platform::WebView * {
        // Each window.open of the store gets a new sheet; the one it replaces goes once this
        // event and GTK's work for its window are over.
        if (jsWindowController_) {
            // Moving the controller out empties the member before the new one is stored, and the
            // shared pointer lets the deferred release keep the old one alive after this handler
            // returns.
            auto replaced = std::shared_ptr<VDJSWindowController>(std::move(jsWindowController_));
            replaced->closeJSSheet();
            Platform::releaseAfterPendingWork(replaced);
        }
        // The member owns the new controller before its view is created, so the controller
        // outlives this handler, which returns only a raw pointer.
        jsWindowController_ =
            std::make_unique<VDJSWindowController>(VDJSWindowController::Kind::Sheet, jsWindowEnvironment());
        return jsWindowController_->createWebView(storeView_);
    });
    auto &centre = Platform::NotificationCenter::defaultCenter();
    // A page closes or resizes only the window it shows in: a page of the stand-alone window
    // never reaches the sheet that opened it.
    auto windowOfPage = [this](const void *sender) -> VDJSWindowController * {
        // Both members are read when a message arrives, so windows made after this setup are found
        // too. A sender that belongs to neither gives null, and the message is then ignored.
        if (auto *owner = jsWindowController_ ? jsWindowController_->controllerOfView(sender) : nullptr)
            return owner;
        return htmlManualWindowController_ ? htmlManualWindowController_->controllerOfView(sender) : nullptr;
    };
    observers_.emplace_back(centre, centre.addObserver(VDClientBridgeCloseJSSheetNotification,
                                                       [windowOfPage](const Platform::Notification &note) {
                                                           if (auto *owner = windowOfPage(note.sender))
                                                               owner->closeWindowOfPage();
                                                       }));
    observers_.emplace_back(
        centre, centre.addObserver(VDClientBridgeResizeJSSheetNotification,
                                   [windowOfPage](const Platform::Notification &note) {
                                       // The pointer form of any_cast yields null instead of
                                       // throwing when the note carries something other than a
                                       // string, and such a note is dropped.
                                       const auto *json = std::any_cast<std::string>(&note.object);
                                       if (auto *owner = json ? windowOfPage(note.sender) : nullptr)
                                           owner->resizeJSSheet(*json);
                                   }));
}

void VDUIController::showManualWindowForURL(const std::string &url, const std::string &windowTitle)
{
    // This check stands before the split, so PDF and HTML manuals alike must pass the whitelist.
    if (url.empty() || !whitelistCheck(url, true))
        return;
    if (hasPDFExtension(url)) {
        // The PDF window is created on first use and then kept, so later manuals open through the
        // same controller.
        if (!pdfWindowController_) {
            pdfWindowController_ = std::make_unique<VDPDFWindowController>(VDPDFWindowController::Spinner{
                [this] { spinnieThingieStartSpinnin(); }, [this] { spinnieThingieStopSpinnin(); }});
            // A window of the application gets its keyboard shortcuts (Close Window among them).
            pdfWindowController_->window().set_application(window_.get_application());
        }
        pdfWindowController_->openPDFWindowForURL(url, windowTitle);
        return;
    }
    if (!htmlManualWindowController_)
        htmlManualWindowController_ =
            std::make_unique<VDJSWindowController>(VDJSWindowController::Kind::Window, jsWindowEnvironment());
    htmlManualWindowController_->openManualWindowForURL(storeView_, url, "Orvelle");
}

// A null game or one without a manual address does nothing; otherwise the game's title goes along
// as the window title.
void VDUIController::showManualWindowForGame(const Game &game)
{
    if (!game || game->manualURL().empty())
        return;
    showManualWindowForURL(game->manualURL(), game->title());
}
