// The debug menu, added only with the debug switch on: store pages, the web caches and
// cookies, going offline, the helper, the Steam hand-off, raw game-list filters, dark mode,
// the web inspector and crash tests. Its items follow the menu's gates only.

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/MainWindow/VDAppearanceSetting.hpp"
#include "Client/MainWindow/VDClientActionDispatcher.hpp"
#include "Client/MainWindow/VDDebugCookieMark.hpp"
#include "Client/MainWindow/VDHTMLSourceWindow.hpp"
#include "Client/MainWindow/VDMainViewRules.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Shell/VDStoreWebView.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/Web/WebKitCookieStore.hpp"

#include <gio/gio.h>
#include <gtkmm/entry.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/settings.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <webkit/webkit.h>


void VDUIController::clearAllWKWebKitData(bool includingCookies)
{
    VDClearAllWebKitData(includingCookies);
}

// Builds the submenu in five sections: pages, web data, network and helper, game lists, and
// appearance with the failure tests. mainMenu_ is dereferenced without a check, so the main menu
// must exist before this is called. The items keep a bare this and must not be activated after the
// controller is gone.
void VDUIController::addDebugMenu()
{
    using Item = VDMainMenu::Item;
    auto &menu = *mainMenu_;
    auto debug = menu.addMenu("Debug");
    // Taking a pointer to member lets one lambda wire every entry. The activation closure copies
    // the handler and this but not the references to local variables, because it runs long after
    // this method has returned.
    auto item = [&](const Glib::RefPtr<Gio::Menu> &section, const char *name, const char *label,
                    void (VDUIController::*handler)()) {
        menu.addItem(section, Item{name, label, 0, "", [this, handler] { (this->*handler)(); }});
    };

    auto pages = menu.addSection(debug);
    item(pages, "debug-last-order", "Last Order", &VDUIController::onDebugLastOrder);
    item(pages, "debug-go-to-product", "Go to Product ID…", &VDUIController::onDebugGoToPID);
    item(pages, "debug-tester", "Tester Page", &VDUIController::onDebugXtester);
    item(pages, "debug-show-web-view", "Show Web View", &VDUIController::onDebugShowWebView);
    item(pages, "debug-web-inspector", "Web Inspector", &VDUIController::onDebugShowWebInspector);
    item(pages, "debug-view-html-source", "View HTML Source", &VDUIController::onDebugViewHTMLSource);
    item(pages, "debug-view-js-sheet", "View JS Sheet", &VDUIController::onDebugViewJSSheet);
    item(pages, "debug-view-js-window", "View JS Window", &VDUIController::onDebugViewJSWindow);
    item(pages, "debug-dump-back-forward", "Dump Back/Forward List",
         &VDUIController::onDebugDumpBackForwardList);

    auto web = menu.addSection(debug);
    item(web, "debug-empty-web-cache", "Empty Web Cache", &VDUIController::onDebugEmptyWebCache);
    item(web, "debug-clear-web-data", "Clear Web Data but Cookies",
         &VDUIController::onDebugClearAllWebDataExceptForCookies);
    item(web, "debug-dump-cookies", "Dump Cookies", &VDUIController::onDebugDumpCookies);

    auto network = menu.addSection(debug);
    item(network, "debug-suspend-network", "Suspend Network Operations",
         &VDUIController::onDebugSuspendNetworkOperations);
    item(network, "debug-resume-network", "Resume Network Operations",
         &VDUIController::onDebugResumeNetworkOperations);
    item(network, "debug-start-helper", "Start Helper", &VDUIController::onDebugStartHelperApp);
    item(network, "debug-stop-helper", "Stop Helper", &VDUIController::onDebugStopHelperApp);
    item(network, "debug-steam-test", "Steam Test", &VDUIController::onDebugSteamTest);

    auto lists = menu.addSection(debug);
    item(lists, "debug-show-all", "Show All Games", &VDUIController::onDebugShowAllGames);
    item(lists, "debug-show-purchase", "Show Purchases", &VDUIController::onDebugShowPurchases);
    item(lists, "debug-show-demo", "Show Demos", &VDUIController::onDebugShowDemos);
    item(lists, "debug-show-local", "Show Locals", &VDUIController::onDebugShowLocals);
    item(lists, "debug-show-cloud", "Show Clouds", &VDUIController::onDebugShowClouds);
    item(lists, "debug-show-downloads", "Show Downloads", &VDUIController::onDebugShowDownloads);
    item(lists, "debug-show-dlc", "Show DLC", &VDUIController::onDebugShowDLC);
    item(lists, "debug-inspect-game", "Inspect Game", &VDUIController::onDebugInspectGame);
    item(lists, "debug-toggle-collection", "Toggle List and Grid",
         &VDUIController::onDebugToggleMyGamesCollection);
    item(lists, "debug-rebuild-sidebar", "Rebuild Sidebar", &VDUIController::onDebugRebuildSidebar);

    auto look = menu.addSection(debug);
    item(look, "debug-toggle-dark-mode", "Toggle Dark Mode", &VDUIController::onDebugToggleDarkMode);
    item(look, "debug-test-alert-strings", "Test Alert Strings", &VDUIController::onDebugTestAlertStrings);
    item(look, "debug-raise-invalid-argument", "Raise Invalid Argument",
         &VDUIController::onDebugRaiseNSInvalidArgumentException);
    item(look, "debug-crash", "Crash the App", &VDUIController::onDebugCrashTheApp);
}

void VDUIController::onDebugLastOrder()
{
    // When signed in, the order page opens directly. Otherwise, or without a user manager, a login
    // is requested with a callback name for the last order; XAPIRequest drops that request when
    // offline.
    if (userManager_ && userManager_->isLoggedIn())
        switchMainViewToWebWithURL(VDStorePageURL(VDStorePage::LastOrder, VDEndpoints::current()->storeBase));
    else
        XAPIRequest("loginrequired", VDXAPICallbackDebugLastOrder, "");
}

void VDUIController::onDebugXtester()
{
    switchMainViewToWebWithURL(VDEndpoints::current()->tester);
}

void VDUIController::onDebugShowWebView()
{
    // Shows the store page as it stands, without loading an address. Since this bypasses the usual
    // switching methods, currentView_ has to be set here as well, and before the menu is
    // validated, so that validation sees the new view.
    layout_.mainViewContainer.set_visible_child(VDMainWindowLayout::storePageName);
    currentView_ = VDMainViewStore;
    validateMenuItem();
}

void VDUIController::onDebugShowWebInspector()
{
    webkit_web_inspector_show(webkit_web_view_get_inspector(storeView_.native()));
}

void VDUIController::onDebugViewJSSheet()
{
    // Only brings an existing window forward; with no controller there is nothing to show and none
    // is created.
    if (jsWindowController_)
        jsWindowController_->window().present();
}

void VDUIController::onDebugViewJSWindow()
{
    if (jsWindowController_)
        jsWindowController_->showJSStandaloneWindow();
}

void VDUIController::onDebugDumpBackForwardList()
{
    dumpBackForwardList(storeView_.native());
}

void VDUIController::onDebugEmptyWebCache()
{
    auto *session = webkit_web_view_get_network_session(storeView_.native());
    auto *manager = webkit_network_session_get_website_data_manager(session);
    // Only the two caches are named, so cookies and local storage are kept.
    const auto types =
        static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE);
    // The time span of 0 covers data of any age. The callback captures nothing because the C
    // interface takes a plain function pointer, and its finish call completes the asynchronous
    // operation.
    webkit_website_data_manager_clear(
        manager, types, 0, nullptr,
        [](GObject *source, GAsyncResult *result, gpointer) {
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            VDLog(VDLogLevelDebug, "WKWebView cache emptied!");
        },
        nullptr);
}

void VDUIController::onDebugClearAllWebDataExceptForCookies()
{
    clearAllWKWebKitData(false);
}

void VDUIController::onDebugDumpCookies()
{
    // This copy of the jar is taken before the web view is asked, so the marks below compare
    // against the jar as it was when the item was chosen.
    const auto shared = Platform::CookieJar::shared()->cookies();
    for (const auto &cookie : shared)
        VDLog(VDLogLevelInfo, "{}", VDOutside(VDDebugCookieLine("CookieJar", cookie)));
    auto store =
        std::make_shared<Platform::WebKitCookieStore>(Platform::WebKitCookieStore::forWebView(storeView_));
    // The cookies arrive later, so the closure holds the store to keep it alive until then. It
    // also holds its own copy of the jar's cookies for the comparison.
    store->getAllCookies([store, shared](std::vector<Platform::Cookie> cookies) {
        for (const auto &cookie : cookies)
            VDLog(VDLogLevelInfo, "{}",
                  VDOutside(VDDebugCookieLine("WebView", cookie, VDDebugCookieMark(cookie, shared))));
    });
}

void VDUIController::onDebugViewHTMLSource()
{
    // The script answers asynchronously, possibly after the controller has been torn down. The
    // closure checks this flag before it touches a member: an expired pointer or a false value
    // both end it.
    auto weak = std::weak_ptr<bool>(alive_);
    storeView_.evaluateJavaScript(
        "document.documentElement.outerHTML",
        [this, weak](const std::optional<std::string> &json, const std::optional<Platform::Error> &) {
            auto alive = weak.lock();
            if (!alive || !*alive || !json)
                return;
            // The script's result comes as JSON, so the markup is a quoted string that has to be
            // decoded. With exceptions turned off, malformed text gives a discarded value, which
            // the string test rejects along with other types.
            const auto markup = nlohmann::json::parse(*json, nullptr, false);
            if (!markup.is_string())
                return;
            // Created on first use and then reused, so viewing another page's source replaces the
            // text in the same window.
            if (!htmlSourceWindow_) {
                htmlSourceWindow_ = std::make_unique<VDHTMLSourceWindow>();
                // A window of the application gets the menu's accelerators (Close Window).
                htmlSourceWindow_->set_application(window_.get_application());
            }
            htmlSourceWindow_->showSource(storeView_.url(), markup.get<std::string>(), window_);
        });
}

void VDUIController::onDebugSuspendNetworkOperations()
{
    // Without a shared client the item has no effect; the same holds for resuming.
    if (auto client = VDXMLRPCClient::sharedClient())
        client->suspendNetworkOperations(true);
}

void VDUIController::onDebugResumeNetworkOperations()
{
    if (auto client = VDXMLRPCClient::sharedClient())
        client->resumeNetworkOperations();
}

void VDUIController::onDebugStartHelperApp()
{
    // The hooks are optional, so an unset one makes the menu item do nothing.
    if (menuHooks.startHelper)
        menuHooks.startHelper();
}

void VDUIController::onDebugStopHelperApp()
{
    if (menuHooks.stopHelper)
        menuHooks.stopHelper();
}

void VDUIController::onDebugSteamTest()
{
    // A default handler for the "steam" scheme stands for an installed Steam client. The lookup
    // returns an owned reference, which is released at once because the launch finds the handler
    // again from the address.
    if (GAppInfo *steam = g_app_info_get_default_for_uri_scheme("steam")) {
        g_object_unref(steam);
        g_app_info_launch_default_for_uri("steam://run/204840", nullptr, nullptr);
        return;
    }
    Extensions::showWithTitle("Steam Not Found", "Sorry, the Steam client software could not be found.", "OK",
                              "", "", {}, nullptr, Extensions::VDAlertStyleInformational, &window_, nullptr);
}

// Fills the game list by tag, then brings the games view forward. The switch is given no tag,
// since the library has already applied it. Without a library the view still switches and the list
// keeps what it had.
void VDUIController::debugShowGamesWithTag(const std::string &tag)
{
    if (auto *library = gameManager())
        library->populateGameControllerWithTag(tag);
    switchMainViewToFilteredWithTag(std::nullopt);
}

void VDUIController::onDebugShowAllGames()
{
    debugShowGamesWithTag("all");
}

void VDUIController::onDebugShowPurchases()
{
    debugShowGamesWithTag("purchase");
}

void VDUIController::onDebugShowDemos()
{
    debugShowGamesWithTag("demo");
}

void VDUIController::onDebugShowLocals()
{
    debugShowGamesWithTag("local");
}

void VDUIController::onDebugShowClouds()
{
    debugShowGamesWithTag("cloud");
}

void VDUIController::onDebugShowDownloads()
{
    // Downloads have a library call of their own instead of a tag, so debugShowGamesWithTag does
    // not fit; the DLC item below works the same way.
    if (auto *library = gameManager())
        library->downloads();
    switchMainViewToFilteredWithTag(std::nullopt);
}

void VDUIController::onDebugShowDLC()
{
    if (auto *library = gameManager())
        library->dlc();
    switchMainViewToFilteredWithTag(std::nullopt);
}

void VDUIController::onDebugInspectGame()
{
    auto *library = gameManager();
    auto *list = VDGameArrayController::sharedController();
    // Without a list controller the library is still called, with a null game.
    if (library)
        library->debugInspectGame(list ? list->firstSelectedObject() : nullptr);
}

void VDUIController::onDebugToggleMyGamesCollection()
{
    if (gameViewController_)
        gameViewController_->debugToggleMyGamesCollection();
}

void VDUIController::onDebugRebuildSidebar()
{
    if (sidebar_)
        sidebar_->onDebugRebuildSidebar();
}

void VDUIController::onDebugToggleDarkMode()
{
    VDToggleAppearanceSetting();
}

void VDUIController::onDebugTestAlertStrings()
{
    VDTestAlertStrings();
}

void VDUIController::onDebugRaiseNSInvalidArgumentException()
{
    // Meant to escape: neither this handler nor the menu closure that calls it catches the
    // exception.
    throw std::invalid_argument("debug menu: an uncaught invalid argument");
}

void VDUIController::onDebugCrashTheApp()
{
    // The crash itself is left to the hook; without one the item does nothing.
    if (menuHooks.testCrash)
        menuHooks.testCrash();
}

void VDUIController::onDebugGoToPID()
{
    // The dialog does not block, so it has to outlive this method, which is why it is shared and
    // later stored in a member. The false turns markup off in the text, and the final true makes
    // the dialog modal.
    auto dialog =
        std::make_shared<Gtk::MessageDialog>(window_, "Enter a valid OVL Product ID", false,
                                             Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, true);
    dialog->add_button("Cancel", Gtk::ResponseType::CANCEL);
    dialog->add_button("Go!", Gtk::ResponseType::OK);
    dialog->set_default_response(Gtk::ResponseType::OK);
    // A managed widget belongs to its parent once appended, so the raw pointer used by the
    // response handler is valid as long as the dialog is.
    auto *entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_size_request(200, 24);
    // Enter in the field triggers the default response, which was set to OK above, so it acts like
    // "Go!".
    entry->set_activates_default(true);
    dialog->get_message_area()->append(*entry);
    // The handler gets a raw pointer on purpose. Capturing the shared pointer would let the dialog
    // own itself through its own signal, and it would never be freed.
    auto *shown = dialog.get();
    dialog->signal_response().connect([this, shown, entry](int response) {
        const std::string typed = entry->get_text();
        // Hidden, not destroyed, because the dialog's own signal is still running. The menu is
        // validated after this, so its gates are worked out with the dialog already off the
        // screen.
        shown->set_visible(false);
        validateMenuItem();
        // Cancel, or closing the dialog another way, gives a different response and leaves the
        // main view alone.
        if (response == Gtk::ResponseType::OK)
            switchMainViewToWebWithURL(VDProductPageURL(typed, VDEndpoints::current()->storeBase));
    });
    // Keeps the dialog alive until the member is reassigned or cleared; opening the item again
    // replaces the earlier dialog.
    goToProductDialog_ = dialog;
    dialog->present();
    validateMenuItem();
}

// Lists the pages around the current one, both to the log and as the returned lines. A null view
// is accepted and gives the same single line as an empty list.
std::vector<std::string> VDUIController::dumpBackForwardList(WebKitWebView *view)
{
    std::vector<std::string> lines;
    WebKitBackForwardList *list = view ? webkit_web_view_get_back_forward_list(view) : nullptr;
    // No current item means the view has no history yet, so there is no position to count from.
    if (!list || !webkit_back_forward_list_get_current_item(list)) {
        lines.emplace_back("Back/Forward List is empty");
        VDLog(VDLogLevelDebug, "{}", lines.back());
        return lines;
    }
    // Index 0 is the current page, negative indexes lie behind it and positive ones ahead, which
    // limits the dump to 41 entries. Positions beyond either end give null and are skipped: with
    // two pages behind and none ahead, only -2, -1 and 0 produce lines.
    for (int index = -20; index <= 20; ++index) {
        WebKitBackForwardListItem *entry = webkit_back_forward_list_get_nth_item(list, index);
        if (!entry)
            continue;
        const char *title = webkit_back_forward_list_item_get_title(entry);
        const char *address = webkit_back_forward_list_item_get_original_uri(entry);
        // Either string may be null, and adding a null pointer to a std::string is undefined, so
        // an empty text takes its place.
        lines.push_back(std::to_string(index) + ": " + (title ? title : "") + "   " + (address ? address : ""));
        VDLog(VDLogLevelDebug, "{}", VDOutside(lines.back()));
    }
    return lines;
}
