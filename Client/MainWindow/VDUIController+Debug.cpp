// The debug menu, added only with the debug switch on: store pages, the web caches and
// cookies, going offline, the helper, the Steam hand-off, raw game-list filters, dark mode,
// the web inspector and crash tests. Its items follow the menu's gates only.

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/MainWindow/VDAppearanceSetting.hpp"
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

void VDUIController::addDebugMenu()
{
    using Item = VDMainMenu::Item;
    auto &menu = *mainMenu_;
    auto debug = menu.addMenu("Debug");
    auto item = [&](const Glib::RefPtr<Gio::Menu> &section, const char *name, const char *label,
                    std::function<void()> run) {
        menu.addItem(section, Item{name, label, 0, "", std::move(run)});
    };
    auto base = [] { return VDEndpoints::current()->storeBase; };

    auto pages = menu.addSection(debug);
    item(pages, "debug-last-order", "Last Order", [this, base] {
        if (userManager_ && userManager_->isLoggedIn())
            switchMainViewToWebWithURL(VDStorePageURL(VDStorePage::LastOrder, base()));
        else
            XAPIRequest("loginrequired", "VDDebugLastOrder", "");
    });
    item(pages, "debug-go-to-product", "Go to Product ID…", [this] { onDebugGoToPID(); });
    item(pages, "debug-tester", "Tester Page",
         [this] { switchMainViewToWebWithURL(VDEndpoints::current()->tester); });
    item(pages, "debug-show-web-view", "Show Web View", [this] {
        layout_.mainViewContainer.set_visible_child(VDMainWindowLayout::storePageName);
        currentView_ = VDMainViewStore;
        validateMenuItem();
    });
    item(pages, "debug-web-inspector", "Web Inspector",
         [this] { webkit_web_inspector_show(webkit_web_view_get_inspector(storeView_.native())); });
    item(pages, "debug-view-html-source", "View HTML Source", [this] { onDebugViewHTMLSource(); });

    item(pages, "debug-view-js-sheet", "View JS Sheet", [this] {
        if (jsWindowController_)
            jsWindowController_->window().present();
    });
    item(pages, "debug-view-js-window", "View JS Window", [this] {
        if (jsWindowController_)
            jsWindowController_->showJSStandaloneWindow();
    });
    item(pages, "debug-dump-back-forward", "Dump Back/Forward List",
         [this] { dumpBackForwardList(storeView_.native()); });

    auto web = menu.addSection(debug);
    item(web, "debug-empty-web-cache", "Empty Web Cache", [this] {
        auto *session = webkit_web_view_get_network_session(storeView_.native());
        auto *manager = webkit_network_session_get_website_data_manager(session);
        const auto types = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_DISK_CACHE |
                                                               WEBKIT_WEBSITE_DATA_MEMORY_CACHE);
        webkit_website_data_manager_clear(
            manager, types, 0, nullptr,
            [](GObject *source, GAsyncResult *result, gpointer) {
                webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                         nullptr);
                VDLog(VDLogLevelDebug, "WKWebView cache emptied!");
            },
            nullptr);
    });
    item(web, "debug-clear-web-data", "Clear Web Data but Cookies", [] { clearAllWKWebKitData(false); });
    item(web, "debug-dump-cookies", "Dump Cookies", [this] {
        const auto shared = Platform::CookieJar::shared()->cookies();
        for (const auto &cookie : shared)
            VDLog(VDLogLevelInfo, "{}", VDDebugCookieLine("CookieJar", cookie));
        auto store = std::make_shared<Platform::WebKitCookieStore>(
            Platform::WebKitCookieStore::forWebView(storeView_));
        store->getAllCookies([store, shared](std::vector<Platform::Cookie> cookies) {
            for (const auto &cookie : cookies)
                VDLog(VDLogLevelInfo, "{}",
                      VDDebugCookieLine("WebView", cookie, VDDebugCookieMark(cookie, shared)));
        });
    });

    auto network = menu.addSection(debug);
    item(network, "debug-suspend-network", "Suspend Network Operations", [] {
        if (auto client = VDXMLRPCClient::sharedClient())
            client->suspendNetworkOperations(true);
    });
    item(network, "debug-resume-network", "Resume Network Operations", [] {
        if (auto client = VDXMLRPCClient::sharedClient())
            client->resumeNetworkOperations();
    });
    item(network, "debug-start-helper", "Start Helper", [this] {
        if (menuHooks.startHelper)
            menuHooks.startHelper();
    });
    item(network, "debug-stop-helper", "Stop Helper", [this] {
        if (menuHooks.stopHelper)
            menuHooks.stopHelper();
    });
    item(network, "debug-steam-test", "Steam Test", [this] {
        if (GAppInfo *steam = g_app_info_get_default_for_uri_scheme("steam")) {
            g_object_unref(steam);
            g_app_info_launch_default_for_uri("steam://run/204840", nullptr, nullptr);
            return;
        }
        Extensions::showWithTitle("Steam Not Found", "Sorry, the Steam client software could not be found.",
                                  "OK", "", "", {}, nullptr, Extensions::VDAlertStyleInformational, &window_,
                                  nullptr);
    });

    auto lists = menu.addSection(debug);
    const std::pair<const char *, const char *> tags[] = {{"all", "Show All Games"},
                                                          {"purchase", "Show Purchases"},
                                                          {"demo", "Show Demos"},
                                                          {"local", "Show Locals"},
                                                          {"cloud", "Show Clouds"}};
    for (const auto &[tag, label] : tags) {
        const std::string tagText = tag;
        menu.addItem(lists, Item{std::string("debug-show-") + tag, label, 0, "", [this, tagText] {
                                     if (auto *library = gameManager())
                                         library->populateGameControllerWithTag(tagText);
                                     switchMainViewToFilteredWithTag(std::nullopt);
                                 }});
    }
    item(lists, "debug-show-downloads", "Show Downloads", [this] {
        if (auto *library = gameManager())
            library->downloads();
        switchMainViewToFilteredWithTag(std::nullopt);
    });
    item(lists, "debug-show-dlc", "Show DLC", [this] {
        if (auto *library = gameManager())
            library->dlc();
        switchMainViewToFilteredWithTag(std::nullopt);
    });
    item(lists, "debug-inspect-game", "Inspect Game", [this] {
        auto *library = gameManager();
        auto *list = VDGameArrayController::sharedController();
        if (library)
            library->debugInspectGame(list ? list->firstSelectedObject() : nullptr);
    });
    item(lists, "debug-toggle-collection", "Toggle List and Grid", [this] {
        if (gameViewController_)
            gameViewController_->debugToggleMyGamesCollection();
    });

    auto look = menu.addSection(debug);
    item(look, "debug-toggle-dark-mode", "Toggle Dark Mode", [] { VDToggleAppearanceSetting(); });
    item(look, "debug-test-alert-strings", "Test Alert Strings", [] { VDTestAlertStrings(); });
    item(look, "debug-raise-invalid-argument", "Raise Invalid Argument",
         [] { throw std::invalid_argument("debug menu: an uncaught invalid argument"); });
    item(look, "debug-crash", "Crash the App", [this] {
        if (menuHooks.testCrash)
            menuHooks.testCrash();
    });
}

void VDUIController::onDebugViewHTMLSource()
{
    auto weak = std::weak_ptr<bool>(alive_);
    storeView_.evaluateJavaScript(
        "document.documentElement.outerHTML",
        [this, weak](const std::optional<std::string> &json, const std::optional<Platform::Error> &) {
            auto alive = weak.lock();
            if (!alive || !*alive || !json)
                return;
            const auto markup = nlohmann::json::parse(*json, nullptr, false);
            if (!markup.is_string())
                return;
            if (!htmlSourceWindow_)
                htmlSourceWindow_ = std::make_unique<VDHTMLSourceWindow>();
            htmlSourceWindow_->showSource(storeView_.url(), markup.get<std::string>());
        });
}

void VDUIController::onDebugGoToPID()
{
    auto dialog =
        std::make_shared<Gtk::MessageDialog>(window_, "Enter a valid OVL Product ID", false,
                                             Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, true);
    dialog->add_button("Cancel", Gtk::ResponseType::CANCEL);
    dialog->add_button("Go!", Gtk::ResponseType::OK);
    dialog->set_default_response(Gtk::ResponseType::OK);
    auto *entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_size_request(200, 24);
    entry->set_activates_default(true);
    dialog->get_message_area()->append(*entry);
    auto *shown = dialog.get();
    dialog->signal_response().connect([this, shown, entry](int response) {
        const std::string typed = entry->get_text();
        shown->set_visible(false);
        validateMenuItem();
        if (response == Gtk::ResponseType::OK)
            switchMainViewToWebWithURL(VDProductPageURL(typed, VDEndpoints::current()->storeBase));
    });
    goToProductDialog_ = dialog;
    dialog->present();
    validateMenuItem();
}

std::vector<std::string> VDUIController::dumpBackForwardList(WebKitWebView *view)
{
    std::vector<std::string> lines;
    WebKitBackForwardList *list = view ? webkit_web_view_get_back_forward_list(view) : nullptr;
    if (!list || !webkit_back_forward_list_get_current_item(list)) {
        lines.emplace_back("Back/Forward List is empty");
        VDLog(VDLogLevelDebug, "{}", lines.back());
        return lines;
    }
    for (int index = -20; index <= 20; ++index) {
        WebKitBackForwardListItem *entry = webkit_back_forward_list_get_nth_item(list, index);
        if (!entry)
            continue;
        const char *title = webkit_back_forward_list_item_get_title(entry);
        const char *address = webkit_back_forward_list_item_get_original_uri(entry);
        lines.push_back(std::to_string(index) + ": " + (title ? title : "") + "   " + (address ? address : ""));
        VDLog(VDLogLevelDebug, "{}", lines.back());
    }
    return lines;
}
