// The sidebar and the account toolbar in the real window, driven by pointer and keyboard
// through the X server: rows open the store's sections and switch to My Games, pages opened
// elsewhere move the selection, a custom category is added and renamed by clicks; signing in fills the
// toolbar and a lost network leaves only the offline button.

#include "Client/App/VDEndpoints.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDWishlistSaleCheck.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "tests/MainWindowGui/MainWindowFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/WindowDriver.hpp"

using OrvelleTest::runMainLoopUntil;

namespace {

class SidebarWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    // Waits for the row to be on screen and clicks it.
    bool clickRow(OrvelleTest::WindowDriver &driver, VDSidebarController &sidebar, std::size_t parent,
                  std::optional<std::size_t> row)
    {
        VDSidebarRow *widget = nullptr;
        if (!runMainLoopUntil(
                [&] {
                    widget = sidebar.rowWidget(parent, row);
                    return widget && widget->get_mapped() && widget->get_width() > 0;
                },
                10))
            return false;
        return driver.click(*widget);
    }
    static bool shownSelected(VDSidebarController &sidebar, std::size_t parent,
                              std::optional<std::size_t> row)
    {
        auto *widget = sidebar.rowWidget(parent, row);
        return widget && widget->has_css_class("sb-selected");
    }
};

TEST_F(SidebarWindowTest, RowsSwitchViewsAndPagesMoveTheSelection)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto *sidebar = controller->sidebar();
        ASSERT_NE(sidebar, nullptr);
        // The default section (the store) opened its Home row.
        ASSERT_TRUE(waitForPage(*controller, "/"));
        EXPECT_EQ(sidebar->tree().selectedParentIndex(), std::optional<std::size_t>(0));
        EXPECT_TRUE(shownSelected(*sidebar, 0, 1));
        EXPECT_EQ(sidebar->rowWidget(1, 1), nullptr) << "only the chosen section shows its rows";
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        // A store row loads its page, carrying the sidebar's position.
        ASSERT_TRUE(clickRow(driver, *sidebar, 0, 3));
        ASSERT_TRUE(waitForPage(*controller, "/top-100/"));
        EXPECT_EQ(controller->currentView(), VDMainViewStore);
        EXPECT_TRUE(shownSelected(*sidebar, 0, 3));
        EXPECT_FALSE(shownSelected(*sidebar, 0, 1));
        const auto requests = store.requestsTo("/top-100/");
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().header("VDSidebarCoordinates"), std::optional<std::string>("0/3"));
        savePNG(*controller, "sidebar.png");

        // The header of a section cannot be chosen.
        ASSERT_TRUE(clickRow(driver, *sidebar, 0, 0));
        EXPECT_TRUE(shownSelected(*sidebar, 0, 3));

        // My Games: the section opens its remembered row, the main view switches.
        ASSERT_TRUE(clickRow(driver, *sidebar, 1, std::nullopt));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }, 10));
        EXPECT_EQ(controller->layout().mainViewContainer.get_visible_child_name(), "mygames");
        EXPECT_EQ(controller->currentTag(), std::optional<std::string>("all"));
        EXPECT_EQ(sidebar->rowWidget(0, 3), nullptr);
        EXPECT_TRUE(sidebar->customCategoryButtonsView().get_visible());
        ASSERT_TRUE(clickRow(driver, *sidebar, 1, 3));
        EXPECT_EQ(controller->currentTag(), std::optional<std::string>("demo"));
        EXPECT_TRUE(shownSelected(*sidebar, 1, 3));

        // A page opened elsewhere moves the sidebar to its section and row.
        controller->onOpenURL(VDEndpoints::current()->storeBase + "support/store/");
        ASSERT_TRUE(waitForPage(*controller, "/support/store/"));
        EXPECT_EQ(sidebar->tree().selectedParentIndex(), std::optional<std::size_t>(5));
        ASSERT_TRUE(runMainLoopUntil([&] { return shownSelected(*sidebar, 5, 2); }, 10));
        EXPECT_FALSE(sidebar->customCategoryButtonsView().get_visible());

        // A custom category is added, renamed in place and removed, all by clicks.
        ASSERT_TRUE(clickRow(driver, *sidebar, 1, std::nullopt));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }, 10));
        // The first custom category exists from the start; the new one takes the next number.
        const auto &myGames = *sidebar->tree().parents()[1];
        const auto rowsBefore = myGames.children.size();
        EXPECT_EQ(myGames.children[VDCategoryFirstCustomRow]->tag, std::optional<std::string>("custom00"));
        ASSERT_TRUE(driver.click(sidebar->addCustomButton()));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return sidebar->tree().parents()[1]->children.size() == rowsBefore + 1; }, 10));
        const std::size_t customRow = sidebar->tree().parents()[1]->selectedChildIndex;
        EXPECT_EQ(controller->currentTag(), std::optional<std::string>("custom01"));
        ASSERT_TRUE(runMainLoopUntil([&] { return shownSelected(*sidebar, 1, customRow); }, 10));
        auto *custom = sidebar->rowWidget(1, customRow);
        ASSERT_TRUE(driver.doubleClick(*custom));
        ASSERT_TRUE(runMainLoopUntil([&] { return custom->renaming(); }, 10));
        ASSERT_TRUE(driver.type("Racing", true));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto *row = sidebar->rowWidget(1, customRow);
                return row && row->label().get_text() == "Racing";
            },
            10));
        EXPECT_EQ(sidebar->tree().parents()[1]->children[customRow]->name,
                  std::optional<std::string>("Racing"));
        // The chosen custom category may be removed.
        EXPECT_TRUE(sidebar->removeCustomButton().get_sensitive());
    });
    EXPECT_EQ(status, 0);
}

TEST_F(SidebarWindowTest, SignInFillsTheToolbarAndALostNetworkLeavesTheOfflineButton)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto *toolbar = controller->accountToolbar();
        ASSERT_NE(toolbar, nullptr);
        EXPECT_TRUE(toolbar->signedOutBtn.get_visible());
        EXPECT_FALSE(toolbar->loginNameBtn.get_visible());
        EXPECT_FALSE(toolbar->walletBtn.get_visible());
        savePNG(*controller, "toolbar-signed-out.png");

        // The sign-in button opens the store's form; signing in there fills the toolbar.
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(driver.click(toolbar->signedOutBtn));
        ASSERT_TRUE(waitForPage(*controller, "/signin/"));
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#username"));
        ASSERT_TRUE(driver.type("ada"));
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#password"));
        ASSERT_TRUE(driver.type("secret", true));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->userManager()->isLoggedIn(); }, patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->loginNameBtn.get_visible(); }, 10));
        EXPECT_EQ(toolbar->loginNameBtn.get_label(), "ada");
        EXPECT_FALSE(toolbar->signedOutBtn.get_visible());
        EXPECT_TRUE(toolbar->wishlistBtn.get_visible());
        EXPECT_TRUE(toolbar->rewardsBtn.get_visible());
        EXPECT_TRUE(toolbar->walletBtn.get_visible());
        EXPECT_EQ(toolbar->walletText.get_text(),
                  "Your wallet balance is $12.50 USD. The balance can be applied to future purchases.");
        // The avatar the store named arrives.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto picture = toolbar->loginAvatar.get_paintable();
                return picture && picture->get_intrinsic_width() == 56 &&
                       !store.requestsTo("/avatar/").empty();
            },
            patience));
        savePNG(*controller, "toolbar-signed-in.png");

        // The rewards panel opens from its button; the wallet's closes it.
        ASSERT_TRUE(driver.click(toolbar->rewardsBtn));
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->rewardsPopover.get_visible(); }, 10));
        EXPECT_EQ(toolbar->rewardsText.get_text(), "850 points away from earning a $50 USD reward!");
        savePNG(*controller, "rewards-panel.png");
        toolbar->walletBtn.set_active(true);
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->walletPopover.get_visible(); }, 10));
        EXPECT_FALSE(toolbar->rewardsBtn.get_active());
        toolbar->walletBtn.set_active(false);

        // The sale check's answer badges the Wishlist row and shows its notice.
        auto *sidebar = controller->sidebar();
        VDWishlistSaleCheck::shared()->answerReceived(Platform::Array{
            Platform::Value(Platform::Dictionary{{"NumSales", Platform::Value(std::string("2"))}})});
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto *wishlist = sidebar->rowWidget(0, 7);
                return wishlist && wishlist->badge().get_visible() && wishlist->badge().get_text() == "2";
            },
            10));
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->wishlistPopover.get_visible(); }, 10));
        EXPECT_EQ(toolbar->wishlistText.get_text(), "2 games on sale!");
        savePNG(*controller, "wishlist-popover.png");

        // The network goes: only the offline button stays, online-only rows grey.
        ASSERT_NE(reachability, nullptr);
        reachability->setStatus(Platform::Reachability::Status::NotReachable);
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->offlineModeBtn.get_visible(); }, patience));
        EXPECT_FALSE(toolbar->loginNameBtn.get_visible());
        EXPECT_FALSE(toolbar->walletBtn.get_visible());
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto *home = sidebar->rowWidget(0, 1);
                return home && home->has_css_class("sb-greyed");
            },
            10));
        EXPECT_FALSE(sidebar->badges().wishlistBadge().has_value());
        EXPECT_FALSE(sidebar->rowWidget(0, 7)->badge().get_visible());
        savePNG(*controller, "sidebar-offline.png");

        reachability->setStatus(Platform::Reachability::Status::Reachable);
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->loginNameBtn.get_visible(); }, patience));
        EXPECT_FALSE(toolbar->offlineModeBtn.get_visible());
    });
    EXPECT_EQ(status, 0);
}

} // namespace
