// The store gone: while the window sits idle, on a store page or in My Games, the store is
// asked after a quiet minute, never while the window is minimised, and the person is told that
// the client is offline (the account toolbar's offline-mode button, the page's navigation put
// away); Ctrl+R or a click on a store row of the sidebar tells at once, a lost network too. The
// client comes back online once the store answers again, and the page asked for while it was
// gone comes with it, from Home or from a greyed row of the sidebar; Home clicked once the
// store is back comes at once.

#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WindowManagerActs.hpp"
#include "tests/WindowDriver/WindowPicture.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tools/standin-store/StandinRequest.hpp"

#include <cstddef>
#include <cstdint>
#include <gtk/gtk.h>
#include <ios>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using OrvelleTest::runMainLoopUntil;

namespace {

// A click on the store's part of the sidebar, and the page it asks for: a store row clicked on
// the store's Home, or the store's section clicked from My Games.
struct StoreClick {
    const char *name;
    bool fromMyGames;
    std::optional<std::size_t> row;
    const char *page;
};
const StoreClick storeClicks[] = {{"store row", false, 3, "/top-100/"}, {"store section", true, std::nullopt, "/"}};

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
    std::vector<OrvelleStandin::StandinRequest> requestsTo(const std::string &method, const std::string &path) const
    {
        auto found = store.requestsTo(path);
        std::erase_if(found, [&](const auto &request) { return request.method != method; });
        return found;
    }
    // The store answering again: Home, asked for while it was gone, comes on the store's view.
    void expectHomeOnTheStoresView(VDUIController &controller)
    {
        EXPECT_TRUE(runMainLoopUntil([&] { return showsOnline(controller); }, patience));
        EXPECT_TRUE(runMainLoopUntil([&] { return !requestsTo("GET", "/").empty(); }, patience))
            << "Home was not asked for";
        EXPECT_TRUE(waitForPage(controller, "/"));
        EXPECT_EQ(controller.currentView(), VDMainViewStore);
    }
    // Moves the store client's clock on, a second at a time for at most a few quiet minutes,
    // until it asks the store, and waits for the answer.
    bool advanceUntilAsked(const std::shared_ptr<VDXMLRPCClient> &client)
    {
        const auto &watch = client->storeWatch();
        const std::size_t before = watch.questionsAsked();
        for (int second = 0; second < 300 && watch.questionsAsked() == before; ++second)
            storeTimers.advance(1);
        return watch.questionsAsked() == before + 1 && runMainLoopUntil([&] { return !watch.asking(); }, patience);
    }
    // Waits until the window has painted a frame of the widget from now on.
    static bool paintedAgain(Gtk::Widget &widget)
    {
        GdkFrameClock *clock = gtk_widget_get_frame_clock(widget.gobj());
        if (!clock)
            return false;
        int painted = 0;
        const auto handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int *count) { ++*count; }),
                                                      &painted);
        widget.queue_draw();
        const bool done = runMainLoopUntil([&] { return painted > 0; }, OrvelleTest::patience);
        g_signal_handler_disconnect(clock, handler);
        return done;
    }
    // Away from Home, the window's store watch running: on the store's Top 100, or in My Games.
    bool leaveHome(VDUIController &controller, OrvelleTest::WindowDriver &driver, bool toMyGames)
    {
        const auto client = VDXMLRPCClient::sharedClient();
        if (!runMainLoopUntil([&] { return client->storeWatch().windowShown(); }, OrvelleTest::patience) ||
            !OrvelleTest::clickSidebarRow(driver, *controller.sidebar(), toMyGames ? 1 : 0,
                                          toMyGames ? std::nullopt : std::optional<std::size_t>(3),
                                          OrvelleTest::patience))
            return false;
        if (toMyGames)
            return runMainLoopUntil([&] { return controller.currentView() == VDMainViewMyGames; },
                                    OrvelleTest::patience);
        return waitForPage(controller, "/top-100/");
    }
    // Where the click is made from: My Games, or the store's Home where the window starts.
    bool goWhereClicked(VDUIController &controller, OrvelleTest::WindowDriver &driver, const StoreClick &click)
    {
        return !click.fromMyGames ||
               (OrvelleTest::clickSidebarRow(driver, *controller.sidebar(), 1, std::nullopt, patience) &&
                runMainLoopUntil([&] { return controller.currentView() == VDMainViewMyGames; }, patience));
    }
    // The store answering again: the page clicked is asked for and comes, its row chosen.
    void expectThePageClicked(VDUIController &controller, const StoreClick &click)
    {
        EXPECT_TRUE(runMainLoopUntil([&] { return showsOnline(controller); }, patience));
        EXPECT_TRUE(runMainLoopUntil([&] { return !requestsTo("GET", click.page).empty(); }, patience))
            << "the page clicked was not asked for";
        EXPECT_TRUE(waitForPage(controller, click.page));
        EXPECT_EQ(controller.currentView(), VDMainViewStore);
        EXPECT_TRUE(runMainLoopUntil([&] { return shownSelected(*controller.sidebar(), 0, click.row.value_or(1)); },
                                     patience));
    }
    // The sidebar's own colour, where a row shows no look of its own.
    static constexpr std::uint32_t sidebarBackground = 0x24303c;
    static bool shownSelected(VDSidebarController &sidebar, std::size_t parent, std::size_t row)
    {
        auto *widget = sidebar.rowWidget(parent, row);
        return widget && widget->has_css_class("sb-selected");
    }
};

TEST_F(StoreGoneWindowTest, AnIdleWindowAsksTheStoreAfterAQuietMinuteAndShowsItGoneWhereverThePersonIs)
{
    storeWatchOnTestClock = true;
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
            const auto client = VDXMLRPCClient::sharedClient();
            ASSERT_TRUE(runMainLoopUntil([&] { return client->storeWatch().windowShown(); }, patience));
            const auto view = controller->currentView();
            const std::uint16_t port = store.port();
            const std::size_t asked = client->storeWatch().questionsAsked();

            // Idle: nothing is asked for a quiet minute, then one HEAD request, never a page.
            store.clearRequestLog();
            storeTimers.advance(59);
            EXPECT_EQ(client->storeWatch().questionsAsked(), asked);
            ASSERT_TRUE(advanceUntilAsked(client));
            EXPECT_TRUE(runMainLoopUntil([&] { return !requestsTo("HEAD", "/").empty(); }, patience));
            EXPECT_TRUE(requestsTo("GET", "/").empty()) << "the store's page was asked for while idle";

            // The store goes while the person does nothing: the next question finds it gone.
            store.stop();
            ASSERT_TRUE(advanceUntilAsked(client));
            EXPECT_TRUE(runMainLoopUntil([&] { return showsOffline(*controller); }, patience))
                << "nothing tells that the store is gone";
            EXPECT_EQ(controller->currentView(), view) << "the person was moved elsewhere";
            savePNG(*controller, inMyGames ? "store-gone-idle-mygames.png" : "store-gone-idle-store.png");

            // Back: asked again a few seconds later.
            ASSERT_TRUE(store.start(port));
            storeTimers.advance(2.5);
            EXPECT_TRUE(runMainLoopUntil([&] { return showsOnline(*controller); }, patience));
            EXPECT_EQ(controller->currentView(), view);
        });
        EXPECT_EQ(status, 0);
    }
}

TEST_F(StoreGoneWindowTest, AMinimisedWindowAsksTheStoreNothingAndAsksShownAgain)
{
    storeWatchOnTestClock = true;
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto &window = controller->mainWindow();
        OrvelleTest::WindowDriver driver(window);
        const auto client = VDXMLRPCClient::sharedClient();
        ASSERT_TRUE(runMainLoopUntil([&] { return client->storeWatch().windowShown() && window.is_active(); },
                                     patience));
        const std::uint16_t port = store.port();

        // Ctrl+M, answered by the window manager.
        ASSERT_TRUE(driver.key("ctrl+m"));
        ASSERT_TRUE(OrvelleTest::minimizeAsWindowManager(window));
        ASSERT_TRUE(runMainLoopUntil([&] { return !client->storeWatch().windowShown(); }, patience));
        const std::size_t asked = client->storeWatch().questionsAsked();
        // An hour minimised, the store gone meanwhile: nothing is asked.
        store.stop();
        storeTimers.advance(3600);
        EXPECT_EQ(client->storeWatch().questionsAsked(), asked);

        // Brought back from the task bar: asked, and the window tells.
        ASSERT_TRUE(OrvelleTest::restoreAsWindowManager(window));
        ASSERT_TRUE(runMainLoopUntil([&] { return client->storeWatch().windowShown(); }, patience));
        ASSERT_TRUE(advanceUntilAsked(client));
        EXPECT_TRUE(runMainLoopUntil([&] { return showsOffline(*controller); }, patience));
        ASSERT_TRUE(store.start(port));
        storeTimers.advance(2.5);
        EXPECT_TRUE(runMainLoopUntil([&] { return showsOnline(*controller); }, patience));
    });
    EXPECT_EQ(status, 0);
}

TEST_F(StoreGoneWindowTest, ALostNetworkShowsAtOnceWithoutAWordToTheStore)
{
    // The system's network monitor reports the network lost (no test machine can lose its own).
    storeWatchOnTestClock = true;
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        ASSERT_TRUE(showsOnline(*controller));
        const auto client = VDXMLRPCClient::sharedClient();
        const std::size_t asked = client->storeWatch().questionsAsked();
        store.clearRequestLog();
        ASSERT_NE(reachability, nullptr);
        reachability->setStatus(Platform::Reachability::Status::NotReachable);
        EXPECT_TRUE(runMainLoopUntil([&] { return showsOffline(*controller); }, patience));
        reachability->setStatus(Platform::Reachability::Status::Reachable);
        EXPECT_TRUE(runMainLoopUntil([&] { return showsOnline(*controller); }, patience));
        EXPECT_EQ(client->storeWatch().questionsAsked(), asked);
        EXPECT_TRUE(requestsTo("HEAD", "/").empty());
    });
    EXPECT_EQ(status, 0);
}

TEST_F(StoreGoneWindowTest, CtrlRShowsTheOfflineStateAndTheStoreBringsItBack)
{
    storeQuietSeconds = 3600; // Ctrl+R finds the store gone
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
    storeQuietSeconds = 3600; // the click finds the store gone
    for (const auto &click : storeClicks) {
        SCOPED_TRACE(click.name);
        const int status = runApplication([&](OrvelleApplication &app) {
            VDUIController *controller = waitForMainWindow(app);
            ASSERT_NE(controller, nullptr);
            ASSERT_TRUE(waitForPage(*controller, "/"));
            ASSERT_TRUE(showsOnline(*controller));
            OrvelleTest::WindowDriver driver(controller->mainWindow());
            auto *sidebar = controller->sidebar();
            ASSERT_NE(sidebar, nullptr);
            ASSERT_TRUE(goWhereClicked(*controller, driver, click));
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
            expectThePageClicked(*controller, click);
            savePNG(*controller, "store-gone-sidebar-back.png");
        });
        EXPECT_EQ(status, 0);
    }
}

TEST_F(StoreGoneWindowTest, HomeClickedWhileTheStoreIsGoneComesWithIt)
{
    // Home clicked on a store page or from My Games, with the window offline already or
    // finding the store gone itself; a store row clicked is the sidebar's test above.
    const struct {
        const char *name;
        bool fromMyGames;
        bool knownGone;
    } cases[] = {
        {"on a store page, offline", false, true},
        {"from My Games, offline", true, true},
        {"on a store page, the click finds the store gone", false, false},
        {"from My Games, the click finds the store gone", true, false},
    };
    storeWatchOnTestClock = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int status = runApplication([&](OrvelleApplication &app) {
            VDUIController *controller = waitForMainWindow(app);
            ASSERT_NE(controller, nullptr);
            ASSERT_TRUE(waitForPage(*controller, "/"));
            OrvelleTest::WindowDriver driver(controller->mainWindow());
            const auto client = VDXMLRPCClient::sharedClient();
            ASSERT_TRUE(leaveHome(*controller, driver, c.fromMyGames));
            const std::uint16_t port = store.port();

            store.stop();
            if (c.knownGone) {
                ASSERT_TRUE(advanceUntilAsked(client));
                ASSERT_TRUE(runMainLoopUntil([&] { return showsOffline(*controller); }, patience));
            }
            ASSERT_TRUE(driver.click(controller->layout().homeButton));
            EXPECT_TRUE(runMainLoopUntil([&] { return showsOffline(*controller); }, patience));

            // Back: the page asked for comes, on the store's view.
            store.clearRequestLog();
            ASSERT_TRUE(store.start(port));
            storeTimers.advance(2.5);
            expectHomeOnTheStoresView(*controller);
        });
        EXPECT_EQ(status, 0);
    }
}

TEST_F(StoreGoneWindowTest, HomeClickedOnceTheStoreIsBackComesAtOnceAndTheViewKeepsItsSearchMeanwhile)
{
    // The store long gone, so that it is asked only once a minute; Home clicked while it is
    // still gone and again once it is back, from My Games and from a store page.
    storeWatchOnTestClock = true;
    for (const bool fromMyGames : {true, false}) {
        SCOPED_TRACE(fromMyGames ? "from My Games" : "on a store page");
        const int status = runApplication([&](OrvelleApplication &app) {
            VDUIController *controller = waitForMainWindow(app);
            ASSERT_NE(controller, nullptr);
            ASSERT_TRUE(waitForPage(*controller, "/"));
            OrvelleTest::WindowDriver driver(controller->mainWindow());
            const auto client = VDXMLRPCClient::sharedClient();
            ASSERT_TRUE(leaveHome(*controller, driver, fromMyGames));
            const auto view = fromMyGames ? VDMainViewMyGames : VDMainViewStore;
            const auto placeholder = [&] {
                gchar *text = nullptr;
                g_object_get(G_OBJECT(controller->layout().searchTextField.gobj()), "placeholder-text", &text, nullptr);
                std::string shown = text ? text : "";
                g_free(text);
                return shown;
            };
            const std::string search = placeholder();
            const std::uint16_t port = store.port();

            // Gone for minutes: found gone, then asked less and less often.
            store.stop();
            for (int question = 0; question < 6; ++question)
                ASSERT_TRUE(advanceUntilAsked(client)) << question;
            ASSERT_TRUE(runMainLoopUntil([&] { return showsOffline(*controller); }, patience));

            // Home while the store is still gone: the view stays as it was, its search too.
            ASSERT_TRUE(driver.click(controller->layout().homeButton));
            ASSERT_TRUE(runMainLoopUntil([&] { return !client->storeWatch().asking(); }, patience));
            EXPECT_TRUE(showsOffline(*controller));
            EXPECT_EQ(controller->currentView(), view);
            EXPECT_EQ(placeholder(), search) << "the search field speaks for a view not shown";

            // The store back and Home clicked again: it comes without waiting for the store's turn.
            store.clearRequestLog();
            ASSERT_TRUE(store.start(port));
            ASSERT_TRUE(driver.click(controller->layout().homeButton));
            expectHomeOnTheStoresView(*controller);
        });
        EXPECT_EQ(status, 0);
    }
}

TEST_F(StoreGoneWindowTest, OfflineAGreyedStoreRowTakesNoHoverLookAndItsClickBringsItsPageWithTheStore)
{
    // The network lost, as Home is; from My Games with a search typed there.
    for (const auto &click : storeClicks) {
        SCOPED_TRACE(click.name);
        const int status = runApplication([&](OrvelleApplication &app) {
            VDUIController *controller = waitForMainWindow(app);
            ASSERT_NE(controller, nullptr);
            ASSERT_TRUE(waitForPage(*controller, "/"));
            auto *sidebar = controller->sidebar();
            OrvelleTest::WindowDriver driver(controller->mainWindow());
            auto &search = controller->layout().searchTextField;
            ASSERT_TRUE(goWhereClicked(*controller, driver, click));
            if (click.fromMyGames) {
                ASSERT_TRUE(driver.click(search));
                ASSERT_TRUE(runMainLoopUntil(
                    [&] {
                        auto *focus = controller->mainWindow().get_focus();
                        return focus && (focus == &search || focus->is_ancestor(search));
                    },
                    patience));
                ASSERT_TRUE(driver.type("Game"));
                ASSERT_TRUE(runMainLoopUntil([&] { return search.get_text() == "Game"; }, patience));
            }
            const auto view = controller->currentView();
            ASSERT_NE(reachability, nullptr);
            reachability->setStatus(Platform::Reachability::Status::NotReachable);
            VDSidebarRow *row = nullptr;
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    row = sidebar->rowWidget(0, click.row);
                    return showsOffline(*controller) && row && row->get_mapped() && row->has_css_class("sb-greyed");
                },
                patience));

            // The pointer on the greyed row, and a click: it looks as it did, nothing is shown
            // chosen and the view stays as it was, its search too.
            ASSERT_TRUE(driver.click(*row));
            ASSERT_TRUE(runMainLoopUntil(
                [&] { return (row->get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT; },
                patience));
            ASSERT_TRUE(paintedAgain(*row));
            const auto colour =
                OrvelleTest::WindowDriver::colourOnScreen(*row, row->get_width() - 3, row->get_height() / 2.0);
            ASSERT_TRUE(colour);
            EXPECT_TRUE(WindowPicture::near(*colour, sidebarBackground)) << std::hex << *colour;
            EXPECT_FALSE(shownSelected(*sidebar, 0, click.row.value_or(1)));
            EXPECT_EQ(controller->currentView(), view);
            EXPECT_EQ(search.get_text(), click.fromMyGames ? "Game" : "");
            savePNG(*controller, "store-gone-greyed-row-pointed.png");

            // The network back: the page clicked comes, its row chosen in the sidebar.
            store.clearRequestLog();
            reachability->setStatus(Platform::Reachability::Status::Reachable);
            expectThePageClicked(*controller, click);
        });
        EXPECT_EQ(status, 0);
    }
}

} // namespace
