// The account toolbar in the real window, driven by pointer and keyboard through the X server:
// a narrow window hides the button titles, the name button's menu is the main menu's account
// actions, the cart and "Write a Review" open the store's windows (the stand-in sees the
// requests), and the offline button explains itself after the network is lost.

#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/MainWindow/VDClientBridge.hpp"
#include "Client/MainWindow/VDMainMenu.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Shell/VDRelaunchApplication.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "Platform/System/Bundle.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <gdk/x11/gdkx.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/popover.h>
#include <iostream>
#undef Status // Xlib's, in the way of Reachability::Status

using OrvelleTest::runMainLoopUntil;

namespace {

class AccountToolbarWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    static void SetUpTestSuite()
    {
        OrvelleTest::startPointerTestDisplay();
        MainWindowFixture::SetUpTestSuite();
    }

    // The X server sizes the window as a user's drag would.
    static bool resize(Gtk::Window &window, int width, int height)
    {
        auto *surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
        if (!surface || !GDK_IS_X11_SURFACE(surface))
            return false;
        return OrvelleTest::runWhileLooping({"xdotool", "windowsize",
                                             std::to_string(gdk_x11_surface_get_xid(surface)),
                                             std::to_string(width), std::to_string(height)}) == 0;
    }

    bool reviewPageRequested(const std::string &productID)
    {
        return runMainLoopUntil(
            [&] {
                for (const auto &request : store.requestsTo("/review/"))
                    if (request.query.find("pid=" + productID) != std::string::npos)
                        return true;
                return false;
            },
            patience);
    }
};

TEST_F(AccountToolbarWindowTest, NarrowWindowsNameMenuStoreWindowsAndTheOfflineAlert)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto *toolbar = controller->accountToolbar();
        ASSERT_NE(toolbar, nullptr);
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(signIn(*controller, driver));

        // The buttons sit right to left from the name; the avatar straddles its left edge.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return toolbar->walletBtn.get_width() > 0 && toolbar->loginAvatar.get_width() > 0; }, 10));
        graphene_rect_t name, avatar, wallet;
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(toolbar->loginNameBtn.gobj()),
                                              toolbar->rootWidget().gobj(), &name));
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(toolbar->loginAvatar.gobj()),
                                              toolbar->rootWidget().gobj(), &avatar));
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(toolbar->walletBtn.gobj()),
                                              toolbar->rootWidget().gobj(), &wallet));
        EXPECT_LT(avatar.origin.x, name.origin.x);
        EXPECT_GT(avatar.origin.x + avatar.size.width, name.origin.x);
        EXPECT_EQ(avatar.size.width, 28);
        EXPECT_LT(wallet.origin.x, name.origin.x);
        EXPECT_EQ(toolbar->box().placement().avatar + 14, toolbar->box().placement().name);
        // The name button is as wide as its name and text pads, its face drawn from its images.
        EXPECT_EQ(name.size.width, toolbar->loginNameBtn.paddedWidth());
        EXPECT_EQ(toolbar->loginNameBtn.rightCaps()[0], "tb_button_user_rightcap_0");
        EXPECT_TRUE(toolbar->loginNameBtn.faceImage(ButtonFaceState::Hover));
        // So are the other six: each a capped face, its caps drawn in all four states, and
        // as wide as its title and pads.
        struct Capped {
            VDPaddedCappedHoverButton &button;
            std::string leftCap, rightCap;
            double leftPad, rightPad;
        };
        for (const Capped &c : std::vector<Capped>{
                 {toolbar->cartBtn, "tb_button_cart_leftcap", "tb_button_simple_rightcap", 34, 9},
                 {toolbar->wishlistBtn, "tb_button_wishlist_leftcap", "", 34, 9},
                 {toolbar->rewardsBtn, "tb_button_rewards_leftcap", "", 34, 9},
                 {toolbar->walletBtn, "tb_button_wallet_leftcap", "", 34, 26},
                 {toolbar->signedOutBtn, "tb_button_signin_leftcap", "tb_button_simple_rightcap", 34, 9},
                 {toolbar->offlineModeBtn, "tb_button_offline_leftcap", "tb_button_simple_rightcap", 34, 9}}) {
            SCOPED_TRACE(c.leftCap);
            EXPECT_EQ(c.button.leftTextPad(), c.leftPad);
            EXPECT_EQ(c.button.rightTextPad(), c.rightPad);
            for (int state = 0; state < 4; ++state) {
                EXPECT_EQ(c.button.leftCaps()[state], c.leftCap + "_" + std::to_string(state));
                EXPECT_TRUE(ResourceTextures::named(c.button.leftCaps()[state]));
                EXPECT_TRUE(c.button.faceImage(ButtonFaceState(state)));
                if (!c.rightCap.empty()) {
                    EXPECT_TRUE(ResourceTextures::named(c.button.rightCaps()[state]));
                }
            }
            EXPECT_EQ(c.button.rightCaps()[0], c.rightCap.empty() ? "" : c.rightCap + "_0");
        }
        EXPECT_EQ(toolbar->walletBtn.get_width(), toolbar->walletBtn.paddedWidth());
        EXPECT_EQ(toolbar->walletBtn.faceState(), ButtonFaceState::Normal);

        // A window under 1100 wide hides the titles; widening it shows them again.
        ASSERT_TRUE(resize(controller->mainWindow(), 1000, 760));
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->isNarrow(); }, 10));
        EXPECT_TRUE(toolbar->walletBtn.hideTitle());
        EXPECT_FALSE(toolbar->walletBtn.titleLabel().get_visible());
        savePNG(*controller, "toolbar-narrow.png");
        ASSERT_TRUE(resize(controller->mainWindow(), 1240, 800));
        ASSERT_TRUE(runMainLoopUntil([&] { return !toolbar->isNarrow(); }, 10));
        EXPECT_FALSE(toolbar->walletBtn.hideTitle());
        EXPECT_TRUE(toolbar->walletBtn.titleLabel().get_visible());

        // The name button's menu holds the main menu's own account actions.
        auto menu = toolbar->loginMenu.get_menu_model();
        ASSERT_TRUE(menu);
        std::vector<std::string> actions;
        for (int i = 0; i < menu->get_n_items(); ++i) {
            auto action =
                menu->get_item_attribute(i, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING);
            actions.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get());
        }
        EXPECT_EQ(actions,
                  (std::vector<std::string>{"win.account", "win.wishlist", "win.reviews", "win.order-history",
                                            "win.sync-account", "win.sign-out"}));
        ASSERT_TRUE(driver.click(toolbar->loginNameBtn));
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->loginMenu.get_visible(); }, 10));
        toolbar->loginMenu.popdown();
        ASSERT_TRUE(toolbar->loginNameBtn.activate_action("win.account"));
        ASSERT_TRUE(waitForPage(*controller, "/account/"));

        // A store page's cart count shows the cart; a click opens the checkout window.
        Platform::Notification cart;
        cart.name = VDClientBridgeCartButtonNotification;
        cart.object = std::string("2");
        Platform::NotificationCenter::defaultCenter().post(cart);
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return toolbar->cartBtn.get_mapped() && toolbar->cartBtn.get_width() > 0; }, 10));
        OrvelleTest::runMainLoopFor(0.3); // laid out at its new place
        ASSERT_TRUE(driver.click(toolbar->cartBtn));
        ASSERT_TRUE(runMainLoopUntil([&] { return !store.requestsTo("/cart/").empty(); }, patience));

        // "Write a Review" from the library's shell and from the user manager.
        auto game = VDGame::createWithProductID("3001", "Racer", false, "", "", "", "", "", "");
        controller->reviewForGame(game);
        EXPECT_TRUE(reviewPageRequested("3001"));
        controller->userManager()->reviewForGame("3002");
        EXPECT_TRUE(reviewPageRequested("3002"));

        // The review sheet goes as the window manager's close would take it.
        const auto sheetShown = [&] {
            for (auto *window : Gtk::Window::list_toplevels())
                if (window != &controller->mainWindow() && window->get_visible() && window->get_modal())
                    return window;
            return static_cast<Gtk::Window *>(nullptr);
        };
        if (auto *sheet = sheetShown())
            sheet->close();
        ASSERT_TRUE(runMainLoopUntil([&] { return sheetShown() == nullptr; }, 10));

        // The network goes: the offline button says the app comes back by itself.
        ASSERT_NE(reachability, nullptr);
        reachability->setStatus(Platform::Reachability::Status::NotReachable);
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->offlineModeBtn.get_visible(); }, patience));
        EXPECT_FALSE(toolbar->cartBtn.get_visible());
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->offlineModeBtn.get_width() > 0; }, 10));
        OrvelleTest::runMainLoopFor(0.3); // laid out at its new place
        ASSERT_TRUE(driver.click(toolbar->offlineModeBtn));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        EXPECT_EQ(visibleAlert()->property_secondary_text().get_value().raw(),
                  VDAlertOrvelleWillReturnToOnlineModeWhenYour);
        savePNG(*controller, "toolbar-offline.png");
        // "Stay Offline" (the first answer) leaves everything as it is; "Relaunch" is offered too.
        auto *stay = dynamic_cast<Gtk::Button *>(visibleAlert()->get_widget_for_response(1000));
        auto *relaunch = dynamic_cast<Gtk::Button *>(visibleAlert()->get_widget_for_response(1001));
        ASSERT_NE(stay, nullptr);
        ASSERT_NE(relaunch, nullptr);
        EXPECT_EQ(stay->get_label(), "Stay Offline");
        EXPECT_EQ(relaunch->get_label(), "Relaunch");
        // Escape is "Stay Offline" too: the client never restarts from a key meant to dismiss.
        // (Run as the build's bundle, so that a relaunch would have something to start.)
        Platform::Bundle::setMainBundle(std::make_shared<const Platform::Bundle>(
            *Platform::Bundle::open(ORVELLE_BUILD_APP_DIR)));
        OrvelleTest::WindowDriver alertDriver(*visibleAlert());
        ASSERT_TRUE(alertDriver.click(*visibleAlert()->get_message_area()->get_first_child()));
        ASSERT_TRUE(alertDriver.key("Escape"));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
        OrvelleTest::runMainLoopFor(1);
        EXPECT_FALSE(VDPendingRelaunchRequest().has_value());
        VDCancelPendingRelaunch();
        Platform::Bundle::setMainBundle(nullptr);
        ASSERT_TRUE(controller->mainWindow().get_visible());
        ASSERT_TRUE(driver.click(toolbar->offlineModeBtn));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        stay = dynamic_cast<Gtk::Button *>(visibleAlert()->get_widget_for_response(1000));
        ASSERT_NE(stay, nullptr);
        ASSERT_TRUE(OrvelleTest::WindowDriver(*visibleAlert()).click(*stay));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
        reachability->setStatus(Platform::Reachability::Status::Reachable);
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->loginNameBtn.get_visible(); }, patience));
    });
    EXPECT_EQ(status, 0);
}

// The toolbar's sign-in button shows the store's form: once the page has put its cursor in
// the first field, that field takes the keys, no click in the page needed.
TEST_F(AccountToolbarWindowTest, TheSignInFormsFirstFieldTakesTheKeysWithoutAClick)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        const auto pageAnswer = [&](const std::string &script) {
            std::optional<std::string> json;
            bool answered = false;
            controller->storeView().evaluateJavaScript(
                script, [&](const std::optional<std::string> &value, const std::optional<Platform::Error> &) {
                    json = value;
                    answered = true;
                });
            runMainLoopUntil([&] { return answered; });
            return json.value_or("no answer");
        };
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(driver.click(controller->accountToolbar()->signedOutBtn));
        ASSERT_TRUE(waitForPage(*controller, "/signin/"));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return pageAnswer("document.activeElement ? document.activeElement.id : ''") == "\"username\""; },
            patience));
        ASSERT_TRUE(driver.type("ada"));
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return pageAnswer("document.getElementById('username').value") == "\"ada\""; }, patience))
            << pageAnswer("document.getElementById('username').value");
    });
    EXPECT_EQ(status, 0);
}

} // namespace
