// The store gone: while the window sits idle, on a store page or in My Games, the person is
// told within seconds that the client is offline (the account toolbar's offline-mode button,
// the page's navigation put away); Ctrl+R or a click on a store row of the sidebar tells at
// once. The client comes back online once the store answers again, and the page asked for
// while it was gone comes with it.

#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

class StoreGoneWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    static bool showsOffline(VDUIController &controller)
    {
        return !VDNetworkOnline && controller.accountToolbar()->offlineModeBtn.get_visible() &&
               !controller.layout().webViewBack.get_visible();
    }
    static bool showsOnline(VDUIController &controller)
    {
        return VDNetworkOnline && !controller.accountToolbar()->offlineModeBtn.get_visible() &&
               controller.layout().webViewBack.get_visible();
    }
    static bool shownSelected(VDSidebarController &sidebar, std::size_t parent, std::size_t row)
    {
        auto *widget = sidebar.rowWidget(parent, row);
        return widget && widget->has_css_class("sb-selected");
    }
};

TEST_F(StoreGoneWindowTest, AnIdleWindowShowsTheStoreGoneWhereverThePersonIs)
{
    for (const bool inMyGames : {false, true}) {
        SCOPED_TRACE(inMyGames ? "in My Games" : "on the store's page");
        const int status = runApplication([&](OrvelleApplication &app) {
            VDUIController *controller = waitForMainWindow(app);
            ASSERT_NE(controller, nullptr);
            ASSERT_TRUE(waitForPage(*controller, "/"));
            ASSERT_TRUE(showsOnline(*controller));
            OrvelleTest::WindowDriver driver(controller->mainWindow());
            if (inMyGames) {
                ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *controller->sidebar(), 1, std::nullopt, patience));
                ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }, patience));
            }
            const auto view = controller->currentView();
            const std::uint16_t port = store.port();
            // The watch costs the store no request: over two of its turns, nothing asks for its page.
            store.clearRequestLog();
            runMainLoopFor(2 * storeWatchSeconds + 1);
            EXPECT_TRUE(store.requestsTo("/").empty()) << "the store's page was asked for while idle";

            // The store goes while the person does nothing.
            store.stop();
            EXPECT_TRUE(runMainLoopUntil([&] { return showsOffline(*controller); }, patience))
                << "nothing tells that the store is gone";
            EXPECT_EQ(controller->currentView(), view) << "the person was moved elsewhere";
            savePNG(*controller, inMyGames ? "store-gone-idle-mygames.png" : "store-gone-idle-store.png");

            ASSERT_TRUE(store.start(port));
            EXPECT_TRUE(runMainLoopUntil([&] { return showsOnline(*controller); }, patience));
            EXPECT_EQ(controller->currentView(), view);
        });
        EXPECT_EQ(status, 0);
    }
}

TEST_F(StoreGoneWindowTest, CtrlRShowsTheOfflineStateAndTheStoreBringsItBack)
{
    storeWatchSeconds = 3600; // Ctrl+R finds the store gone
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        ASSERT_TRUE(showsOnline(*controller));
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        const std::uint16_t port = store.port();

        // The store goes; Ctrl+R in the window.
        store.stop();
        ASSERT_TRUE(driver.click(controller->layout().searchTextField));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->mainWindow().is_active(); }, patience));
        ASSERT_TRUE(driver.key("ctrl+r"));
        EXPECT_TRUE(runMainLoopUntil([&] { return showsOffline(*controller); }, patience))
            << "nothing tells that the store is gone";
        savePNG(*controller, "store-gone-offline.png");

        // Back: online again without a word from the person.
        ASSERT_TRUE(store.start(port));
        EXPECT_TRUE(runMainLoopUntil([&] { return showsOnline(*controller); }, patience));

    });
    EXPECT_EQ(status, 0);
}

TEST_F(StoreGoneWindowTest, ASidebarClickShowsTheOfflineStateAndTheStoreBringsItBack)
{
    // A store row clicked on a store page, and the store's section clicked from My Games.
    const struct {
        const char *name;
        bool fromMyGames;
        std::optional<std::size_t> row;
        const char *page;
    } clicks[] = {{"store row", false, 3, "/top-100/"}, {"store section", true, std::nullopt, "/"}};
    storeWatchSeconds = 3600; // the click finds the store gone
    for (const auto &click : clicks) {
        SCOPED_TRACE(click.name);
        const int status = runApplication([&](OrvelleApplication &app) {
            VDUIController *controller = waitForMainWindow(app);
            ASSERT_NE(controller, nullptr);
            ASSERT_TRUE(waitForPage(*controller, "/"));
            ASSERT_TRUE(showsOnline(*controller));
            OrvelleTest::WindowDriver driver(controller->mainWindow());
            auto *sidebar = controller->sidebar();
            ASSERT_NE(sidebar, nullptr);
            if (click.fromMyGames) {
                ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt, patience));
                ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }, patience));
            }
            const std::uint16_t port = store.port();

            // The store goes; the sidebar is clicked.
            store.stop();
            ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 0, click.row, patience));
            EXPECT_TRUE(runMainLoopUntil([&] { return showsOffline(*controller); }, patience))
                << "nothing tells that the store is gone";
            savePNG(*controller, "store-gone-sidebar-offline.png");

            // Back: online again without a word from the person, and the page asked for comes,
            // its row chosen in the sidebar.
            store.clearRequestLog();
            ASSERT_TRUE(store.start(port));
            EXPECT_TRUE(runMainLoopUntil([&] { return showsOnline(*controller); }, patience));
            EXPECT_TRUE(waitForPage(*controller, click.page));
            EXPECT_TRUE(runMainLoopUntil([&] { return !store.requestsTo(click.page).empty(); }, patience))
                << "the page was not asked for again";
            EXPECT_TRUE(shownSelected(*sidebar, 0, click.row.value_or(1)));
            savePNG(*controller, "store-gone-sidebar-back.png");
        });
        EXPECT_EQ(status, 0);
    }
}

} // namespace
