// The account toolbar at the title bar's end: the shared user manager's display, its buttons
// and name menu joined to the main menu's account actions, its store windows opened by scripts
// in the store view, the wishlist sale notice, and the offline alert's relaunch.

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/MainWindow/VDMainMenu.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDWishlistSaleCheck.hpp"
#include "Client/Shell/VDLaunchArguments.hpp"
#include "Client/Shell/VDRelaunchApplication.hpp"
#include "Platform/System/Bundle.hpp"

#include <giomm/menu.h>
#include <glibmm/main.h>

namespace {

// The main menu's account items the name button offers (signing in is the sign-in button's).
constexpr const char *accountMenuItems[] = {"account",       "wishlist",     "reviews",
                                            "order-history", "sync-account", "sign-out"};

} // namespace

Glib::RefPtr<Gio::MenuModel> VDUIController::makeAccountMenu() const
{
    auto menu = Gio::Menu::create();
    if (!mainMenu_)
        return menu;
    for (const char *name : accountMenuItems)
        if (const auto action = mainMenu_->detailedActionName(name); !action.empty())
            menu->append(mainMenu_->labelOf(name), action);
    return menu;
}

void VDUIController::makeAccountToolbar()
{
    auto weak = std::weak_ptr<bool>(alive_);
    auto evaluate = [this](const std::string &script) {
        storeView_.evaluateJavaScript(
            script, [](const std::optional<std::string> &, const std::optional<Platform::Error> &error) {
                // window.open answers a window, which a script result cannot carry: not worth more.
                if (error)
                    VDLog(VDLogLevelDebug, "{}", VDOutside(error->localizedDescription()));
            });
    };
    VDAccountToolbar::Actions actions;
    actions.onLogin = [this] { onLogin(); };
    actions.onWishlist = [this] { onWishlist(); };
    actions.onAccount = [this] { onAccount(); };
    actions.accountMenu = makeAccountMenu();
    actions.evaluateStoreScript = evaluate;
    // The new copy starts once this one has quit in order (downloads paused, archives written).
    actions.relaunch = [] {
        if (const auto bundle = Platform::Bundle::mainBundle())
            VDRelaunchApplication(bundle->path(), VDCurrentLaunchArguments().remaining);
        else
            VDLog(VDLogLevelError, "No application bundle to relaunch");
    };
    accountToolbar_ = std::make_shared<VDAccountToolbar>(std::move(actions));
    layout_.accountSlot.append(accountToolbar_->rootWidget());
    if (userManager_) {
        userManager_->setDisplay(accountToolbar_);
        // Review windows ("Write a Review") open from the store's page too.
        userManager_->setStoreScriptEvaluator(evaluate);
    }

    // The wishlist's sale notice waits for a free main window: active, no modal window over it.
    auto check = VDWishlistSaleCheck::shared();
    check->setMainWindowIsFree([this, weak] {
        if (!weak.lock() || !*weak.lock() || !window_.is_active())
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
    window_.property_is_active().signal_changed().connect([this, toolbar] {
        if (auto shown = toolbar.lock())
            shown->setWindowIsMain(window_.is_active());
    });

    // The narrow rule follows the title bar, read once the resized window has been laid out.
    auto measureTitleBar = [this, toolbar] {
        Glib::signal_idle().connect_once([this, toolbar] {
            if (auto shown = toolbar.lock(); shown && layout_.titleBarView.get_width() > 0)
                shown->headerWidthChanged(layout_.titleBarView.get_width());
        });
    };
    window_.property_default_width().signal_changed().connect(measureTitleBar);
    window_.property_maximized().signal_changed().connect(measureTitleBar);
    window_.property_fullscreened().signal_changed().connect(measureTitleBar);
    accountToolbar_->rootWidget().signal_map().connect(measureTitleBar);
}

void VDUIController::tearDownAccountToolbar()
{
    if (!accountToolbar_)
        return;
    // The user manager outlives this step; it must not reach a toolbar whose widgets are gone.
    if (userManager_) {
        userManager_->setDisplay(nullptr);
        userManager_->setStoreScriptEvaluator(nullptr);
    }
    layout_.accountSlot.remove(accountToolbar_->rootWidget());
    accountToolbar_.reset();
}
