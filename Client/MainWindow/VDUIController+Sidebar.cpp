// The sidebar in the window's sidebar slot and the account toolbar at the title bar's end:
// made with the window, their choices turned into main view switches and store pages.

#include "Client/App/DockIcon.hpp"
#include "Client/App/VDEndpoints.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDWiredCategoryTree.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDWishlistSaleCheck.hpp"
#include "Platform/Storage/UserDefaults.hpp"

void VDUIController::makeSidebarAndToolbar()
{
    VDSidebarController::Hooks hooks;
    hooks.switchMainView = [this](const VDMainViewSwitch &change) {
        if (change.viewNum == VDMainViewStore) {
            // The request carries the sidebar's position, so the page does not move it again.
            updateWebView(change.URL, change.sidebarCoordinates);
            return;
        }
        switchMainView(change.viewNum, change.URL.empty() ? std::nullopt : std::optional(change.URL),
                       change.tag);
    };
    hooks.arrangedGameCount = [] {
        auto *list = VDGameArrayController::sharedController();
        return list ? list->arrangedObjects().size() : std::size_t(0);
    };
    hooks.tagArrangedGame = [](const std::string &tag, std::size_t row) {
        if (auto *list = VDGameArrayController::sharedController())
            list->addTag(tag, {row});
    };
    hooks.showDockBadge = [](const std::optional<std::string> &label) {
        auto &dock = DockIcon::sharedDockIcon();
        dock.setBadgeLabel(label);
        dock.updateIcon();
    };
    hooks.dockDownloadProgress = [] {
        return Platform::UserDefaults::standardUserDefaults().boolForKey("DockDownloadProgress");
    };
    sidebar_ = std::make_unique<VDSidebarController>(
        std::make_shared<VDCategoryTree>(VDWiredCategoryTreeConfiguration()), std::move(hooks));
    layout_.setSidebarView(sidebar_->rootWidget());
    sidebar_->flyBoxshotsOver(window_);
    sidebarFollowsPage = [this](const std::string &url, const std::optional<std::string> &coordinates) {
        if (sidebar_)
            sidebar_->updateWithURL(url, coordinates);
    };

    const auto storePage = [this](const char *path) {
        return [this, path] { updateWebView(VDEndpoints::current()->storeBase + path, std::nullopt); };
    };
    auto evaluate = [this](const std::string &script) {
        storeView_.evaluateJavaScript(
            script, [](const std::optional<std::string> &, const std::optional<Platform::Error> &error) {
                // window.open answers a window, which a script result cannot carry: not worth more.
                if (error)
                    VDLog(VDLogLevelDebug, "{}", error->localizedDescription());
            });
    };
    VDAccountToolbar::Actions actions;
    actions.onLogin = storePage("signin/");
    actions.onWishlist = storePage("wishlist/");
    actions.onAccount = storePage("account/");
    actions.onLogout = storePage("signout/");
    actions.evaluateStoreScript = evaluate;
    accountToolbar_ = std::make_shared<VDAccountToolbar>(std::move(actions));
    layout_.accountSlot.append(accountToolbar_->rootWidget());
    if (userManager_) {
        userManager_->setDisplay(accountToolbar_);
        // Review windows ("Write a Review") open from the store's page too.
        userManager_->setStoreScriptEvaluator(evaluate);
    }
    // The wishlist's sale notice waits for a free main window: active, no modal window over it.
    auto check = VDWishlistSaleCheck::shared();
    check->setMainWindowIsFree([this, weak = std::weak_ptr<bool>(alive_)] {
        if (!weak.lock() || !window_.is_active())
            return false;
        for (auto *window : Gtk::Window::list_toplevels())
            if (window != &window_ && window->get_visible() && window->get_modal() &&
                window->get_transient_for() == &window_)
                return false;
        return true;
    });
    std::weak_ptr<VDAccountToolbar> toolbar = accountToolbar_;
    check->setSaleDisplay(
        [toolbar](const std::string &message) {
            if (auto shown = toolbar.lock())
                shown->showWishlistSale(message);
        },
        [toolbar] {
            if (auto shown = toolbar.lock())
                shown->closeWishlistSale();
        });
    window_.property_is_active().signal_changed().connect(
        [this] { accountToolbar_->setWindowIsMain(window_.is_active()); });
}
