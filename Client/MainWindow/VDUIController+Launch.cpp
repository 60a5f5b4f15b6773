// The launch result and going online or offline.

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/MainWindow/VDLaunchHeaders.hpp"
#include "Client/MainWindow/VDOlderBuilds.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDUserSession.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/ContentFrameWatch.hpp"
#include "Platform/UI/WindowVisibility.hpp"

#include <filesystem>
#include <gdk/gdk.h>
#include <utility>

namespace {

// Carries out the steps of the launch and the changes between online and offline for the main
// window. appLaunch turns the launch headers into a result for transitions_, and the other members
// are single steps around it. Work that would compete with the first store page is held by
// loadGameData and let go by releaseLaunchWork, once the page is drawn or as soon as there is no
// page to wait for. Going online or offline meets in VDNetworkOnline and in pageForStoresReturn_,
// the page put aside until the store answers again.
constexpr const char *kAlertsTable = "VDAlerts";

std::string alertText(const std::string &key)
{
    return Platform::localizedString(key, kAlertsTable);
}

} // namespace

void VDUIController::appLaunch()
{
    const bool forceOffline =
        Platform::UserDefaults::standardUserDefaults().boolForKey("VDDebugForceOffline");
    const auto &headers = VDLaunchHeaders();
    // Empty when no headers came or when they carry no error; showOfflineAlert leaves out its
    // detail paragraph for an empty text.
    const std::string error =
        headers && headers->error ? headers->error->localizedDescription() : std::string();
    transitions_.appLaunch(VDLaunchResult(headers, forceOffline), error);
}

void VDUIController::setNetworkOnline(bool online)
{
    VDNetworkOnline = online;
    // Going offline ends here: the allowed flag and the store watch stay as they were.
    if (!online)
        return;
    VDNetworkOnlineAllowed = true;
    // A store gone while the window is idle shows as offline all the same.
    if (auto client = VDXMLRPCClient::sharedClient()) {
        // The client learns whether the window is shown before the watch is started, so the watch
        // does not begin on an old value. Without a visibility tracker the window counts as
        // hidden.
        client->setWindowShown(windowVisibility_ && windowVisibility_->shown());
        client->watchStore(VDEndpoints::current()->storeBase);
    }
}

void VDUIController::setLaunchChainComplete()
{
    // Set before the callback and the menu update, because menuState reads this flag; in the other
    // order the menu would be worked out from the old value.
    launchChainComplete_ = true;
    if (shell_.launchChainComplete)
        shell_.launchChainComplete();
    validateMenuItem();
}

void VDUIController::removeMetricsCacheFiles()
{
    auto &folders = VDConfigurationManager::sharedManager();
    // With an error code remove does not throw, so a file that cannot be deleted does not stop the
    // launch. A file that is not there is no error in the first place.
    std::error_code ignored;
    if (auto cache = folders.webKitCacheDirectory())
        std::filesystem::remove(std::filesystem::path(*cache) / "KISSMetrics.actions", ignored);
    if (auto identity = folders.metricsDirectory())
        std::filesystem::remove(std::filesystem::path(*identity) / "KISSMetrics.identity", ignored);
}

void VDUIController::loadUserSession()
{
    VDUserSession::userSession();
}

void VDUIController::signInFromLaunchHeaders()
{
    // With no launch headers, or no user manager, the sign-in state is left as it is.
    if (userManager_ && VDLaunchHeaders())
        userManager_->loginWithResponseHeadersDict(VDLaunchHeaders()->headers);
}

void VDUIController::loadGameData(std::function<void()> loaded)
{
    auto *library = gameManager();
    // The callback runs even without a library, straight from this call, so a launch step that
    // continues in it is not left waiting.
    if (!library) {
        if (loaded)
            loaded();
        return;
    }
    // Online with a store page on its way, the page comes first; otherwise the library's view
    // waits for the records. Held at most a few seconds: a page that neither loads nor fails
    // keeps no one from the library.
    if (VDNetworkOnline && hasRequestedStorePage()) {
        // The hold comes before the load is started, so that records which arrive quickly are
        // already caught by it.
        library->holdLoadedRecords();
        // The timer may fire after the controller has gone, so it carries only a weak reference to
        // alive_ and looks the library up again instead of keeping the pointer from above.
        Platform::MainQueue::after(launchRecordsHoldSeconds, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (auto held = alive.lock(); held && *held)
                if (auto *library = gameManager())
                    library->releaseLoadedRecords();
        });
    }
    library->loadGameDataInBackground(std::move(loaded));
}

// Chooses the moment for releaseLaunchWork: not at all when nothing is held, at once when no page
// can appear, and otherwise after the store page is on screen.
void VDUIController::releaseLaunchWorkOncePageDrawn()
{
    auto *library = gameManager();
    // Four things can be waiting: the game table, the loaded records, the shell's work for after
    // the first page, and the log line with the WebKit version. One of them is enough to go on.
    const bool tableHeld = gameViewController_ && gameViewController_->holdsTable();
    if (!tableHeld && (!library || !library->holdsLoadedRecords()) && !shell_.afterFirstPageShown &&
        !webKitVersionLogPending_)
        return;
    auto *page = layout_.storePage();
    // A window that is not mapped draws no frames, so waiting for one would keep the held work
    // back for no gain.
    if (!page || !window_.get_mapped()) {
        releaseLaunchWork();
        return;
    }
    // After the frame that shows the page, which the web process hands over some frames after
    // its load is over: the first answers would otherwise come before it.
    page->afterPageShown(
        [this, alive = std::weak_ptr<bool>(alive_)] {
            if (auto held = alive.lock(); held && *held)
                releaseLaunchWork();
        },
        shell_.launchPageDrawSeconds);
}

// Lets go of everything the launch held back. switchMainView calls this too, for each view other
// than the store, so it can run many times in a session and with nothing held.
void VDUIController::releaseLaunchWork()
{
    // Only the launch waits for a page on screen.
    if (auto *page = layout_.storePage())
        page->stopWatching();
    if (auto *library = gameManager())
        library->releaseLoadedRecords();
    if (gameViewController_)
        gameViewController_->releaseTable();
    // The hook is emptied before it runs. Work that leads back here, for instance by switching the
    // view, therefore finds it empty and does not start a second time.
    if (auto work = std::exchange(shell_.afterFirstPageShown, nullptr))
        work();
    if (std::exchange(webKitVersionLogPending_, false))
        logWebKitVersion();
}

bool VDUIController::isFirstRun() const
{
    // The stored value has the opposite sense of its key: a true "AppFirstLaunch" makes this
    // return false. The value is only read here, so asking twice gives the same answer.
    return !VDUserManager::boolValue(
        Platform::UserDefaults::standardUserDefaults().stringForKey("AppFirstLaunch"));
}

void VDUIController::sendLaunchEvent(bool firstRun)
{
    Platform::Dictionary request{
        {std::string(VDXMLRPCMethodKey), std::string(VDXMLRPCMethodClientEvent)},
        {std::string(VDXMLRPCParamsKey), Platform::Array{firstRun ? "First Run" : "App Launched", ""}}};
    // Sent with no callbacks: neither an answer nor a failure changes anything in the launch.
    VDXMLRPCClient::sharedClient()->XMLRPCWithDictionary(request, nullptr, nullptr);
}

void VDUIController::refreshWhitelist()
{
    Platform::Dictionary request{{std::string(VDXMLRPCMethodKey), std::string(VDXMLRPCMethodURLWhitelist)}};
    auto weak = std::weak_ptr<bool>(alive_);
    // The answer may come after the controller has gone, hence the weak alive_. A failed request
    // has no handler, so the whitelist in use simply stays.
    VDXMLRPCClient::sharedClient()->XMLRPCWithDictionary(
        request,
        [this, weak](const Platform::HttpResponse &, const Platform::Array &records) {
            if (auto alive = weak.lock(); alive && *alive && urlWhitelist_.replaceWithRecords(records))
                VDLog(VDLogLevelInfo, "URL whitelist: {} entries from the store",
                      urlWhitelist_.entries().size());
        },
        nullptr);
}

bool VDUIController::createSidebarItems(bool online)
{
    if (sidebar_)
        return sidebar_->createItemList(online);
    // With neither a sidebar nor a hook the answer is false: no items were made.
    return shell_.createSidebarItemList ? shell_.createSidebarItemList(online) : false;
}

bool VDUIController::processHelperInbox(bool showDownloads)
{
    return processExternalNotificationFiles(showDownloads);
}

bool VDUIController::helperInboxHoldsWork() const
{
    return inbox_.holdsHandOffFiles();
}

void VDUIController::loadStoreHomePage()
{
    // This goes straight to updateWebView, past switchMainView, which would otherwise set the
    // placeholder through applySearchFieldLook. That is why it is set by hand below.
    updateWebView(VDEndpoints::current()->storeBase, std::nullopt);
    layout_.setSearchPlaceholder(Platform::localizedString("Search Store"));
}

void VDUIController::bringMainWindowForward()
{
    window_.present();
}

void VDUIController::updaterGoOnline()
{
    if (shell_.updaterGoOnline)
        shell_.updaterGoOnline();
}

void VDUIController::queryForOlderBuilds()
{
    if (Platform::UserDefaults::standardUserDefaults().boolForKey("VDDebugSkipOlderBuildsQuery"))
        return;
    // A missing hook counts as "not started by the updater", and the search for older builds goes
    // ahead.
    if (shell_.parentProcessIsUpdater && shell_.parentProcessIsUpdater())
        return;
    VDOfferToTrashOlderBuilds(VDFindOlderBuilds(), &window_);
}

void VDUIController::resumeURLEventQueue()
{
    if (shell_.resumeAEEventQueue)
        shell_.resumeAEEventQueue();
}

void VDUIController::showOfflineAlert(const std::string &errorDescription)
{
    // The blank line belongs to the description, so an empty one leaves no gap: "Timed out" gives
    // that text, an empty line and then the sentence below, while "" gives the sentence alone.
    const std::string detail = errorDescription.empty() ? std::string() : errorDescription + "\n\n";
    Extensions::showWithTitle(
        alertText("OrvelleNet is temporarily unavailable."),
        detail + alertText("Please enjoy playing your currently installed Games and Demos."), alertText("OK"),
        {}, {}, {}, nullptr, Extensions::VDAlertStyleInformational, &window_, nullptr);
}

// Clears the store's controls away for a launch without the store. The insensitive text field
// lasts beyond this call: applySearchFieldLook asks for its sensitivity at each view switch and
// keeps the search background hidden while it is off.
void VDUIController::hideStoreControlsForOffline()
{
    layout_.spinnieThingie.stop();
    layout_.spinnieThingie.set_visible(false);
    layout_.webViewBack.set_visible(false);
    layout_.navButtonsDivider.set_visible(false);
    layout_.webViewForward.set_visible(false);
    layout_.homeButton.set_visible(false);
    layout_.searchBackground.set_visible(false);
    // GTK greys an insensitive field's text itself: VDDisablingTextField's job.
    layout_.searchTextField.set_sensitive(false);
    // The toolbar shows only its offline button, which stays usable.
    if (!accountToolbar_)
        layout_.accountSlot.set_sensitive(false);
}

void VDUIController::showMyGamesAll()
{
    switchMainViewToFilteredWithTag(std::string("all"));
}

void VDUIController::showOfflineModeButton()
{
    // The label stands in for the offline button only where there is no account toolbar.
    layout_.offlineModeLabel.set_visible(!accountToolbar_);
    if (accountToolbar_)
        accountToolbar_->showOfflineModeButton();
}

void VDUIController::showUpdateRequiredAlert()
{
    // The path is joined on as it stands, so storeBase has to end in a slash.
    const std::string downloadPage = VDEndpoints::current()->storeBase + "download/";
    Extensions::showCriticalModalWithTitle(
        alertText("This version of the Orvelle app is now several revisions behind and must be updated."),
        "Please visit " + downloadPage + " to download the latest version of this software.", "OrvelleNet",
        alertText("Quit"), [this](std::int64_t answer) {
            if (answer == 1000)
                openInBrowser(VDEndpoints::current()->supportPage);
            // Runs for either answer, so the program ends whether or not a page was opened,
            // provided the shell has set the hook.
            if (shell_.terminate)
                shell_.terminate(0);
        });
}

// For a store lost while the app is running. Unlike hideStoreControlsForOffline it leaves the text
// field sensitive, so the search can come back with the next view switch or with
// xmlrpcClientOnline.
void VDUIController::xmlrpcClientOffline()
{
    spinnieThingieStopSpinnin();
    layout_.webViewBack.set_visible(false);
    layout_.navButtonsDivider.set_visible(false);
    layout_.webViewForward.set_visible(false);
    // Searching the library still works offline.
    layout_.searchBackground.set_visible(currentView_ == VDMainViewMyGames ||
                                         currentView_ == VDMainViewSearchResults);
    validateMenuItem();
}

void VDUIController::xmlrpcClientOnline()
{
    layout_.webViewBack.set_visible(true);
    layout_.navButtonsDivider.set_visible(true);
    layout_.webViewForward.set_visible(true);
    layout_.searchBackground.set_visible(true);
    validateMenuItem();
    // The page that could not come while the store was away, however it was asked for (from
    // My Games too), unless the person has gone on to another view since (which drops it).
    if (auto page = std::exchange(pageForStoresReturn_, std::nullopt)) {
        // The page was taken out of pageForStoresReturn_ before this, so if the load puts a page
        // aside again, that new entry is not wiped afterwards.
        switchToWebView();
        loadStorePage(page->url, page->sidebarCoordinates);
    }
}
