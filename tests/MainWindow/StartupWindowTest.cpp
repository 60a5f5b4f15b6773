// The start-up connection in the real window: a store that drops every launch request
// leads, after five tries, to the offline launch with the error, My Games shown, the store's
// controls hidden and the hourly category check kept; a slow store shows the connection
// window until it answers. The helper's start waits for the first store page to be drawn: on
// the screen, not only loaded.

#include "Client/Foundation/OVLSharedStoreSite.hpp"
#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/MainWindow/VDLaunchHeaders.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Shell/VDStoreWebView.hpp"
#include "Platform/Web/WebView.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/WindowDriver/WindowPicture.hpp"
#include "tests/support/MainLoop.hpp"

using OrvelleTest::runMainLoopUntil;

namespace {

using StartupWindowTest = OrvelleTest::MainWindowFixture;

TEST_F(StartupWindowTest, FiveFailedTriesGoOfflineWithTheError)
{
    // Each try ends with the store's refusal: on a loaded machine a try's own time-out could
    // end it before its request was sent.
    startupTimeoutScale = 4;
    catalogue.failLaunches(5);
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        EXPECT_FALSE(VDNetworkOnline);
        ASSERT_TRUE(VDLaunchHeaders());
        EXPECT_TRUE(VDLaunchHeaders()->error.has_value());
        EXPECT_EQ(VDLaunchResult(VDLaunchHeaders(), false), 0);
        EXPECT_EQ(controller->currentView(), VDMainViewMyGames);
        EXPECT_EQ(controller->currentTag(), std::optional<std::string>("all"));
        EXPECT_EQ(controller->layout().mainViewContainer.get_visible_child_name(), "mygames");
        EXPECT_FALSE(controller->layout().webViewBack.get_visible());
        EXPECT_FALSE(controller->layout().searchBackground.get_visible());
        ASSERT_NE(controller->accountToolbar(), nullptr);
        EXPECT_TRUE(controller->accountToolbar()->offlineModeBtn.get_visible());
        EXPECT_TRUE(controller->layout().accountSlot.get_sensitive());
        // The store may come back: its category overrides are still checked hourly.
        ASSERT_NE(controller->sidebar(), nullptr);
        EXPECT_TRUE(controller->sidebar()->overridesTimerRunning());
        savePNG(*controller, "startup-offline.png");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(store.requestsTo("/xapi.php").size(), 5u);
}

TEST_F(StartupWindowTest, SlowAnswerShowsTheConnectionWindowThenGoesOnline)
{
    catalogue.delayLaunches(1, 4); // within the first try's whole 15 s
    bool windowShown = false;
    const int status = runApplication([&](OrvelleApplication &app) {
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto *startup = app.delegate()->xStartupController();
                windowShown = windowShown || (startup && startup->window().get_visible());
                return windowShown;
            },
            patience));
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        EXPECT_TRUE(VDNetworkOnline);
        EXPECT_FALSE(app.delegate()->xStartupController()->window().get_visible());
        ASSERT_TRUE(waitForPage(*controller, "/"));
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(store.requestsTo("/xapi.php").size(), 1u);
}

} // namespace

TEST_F(StartupWindowTest, TheHelperStartsOnlyOnceTheFirstStorePageIsDrawn)
{
    // The helper learns the store's site just before it starts: whether the site was published
    // is noted each time a store view's page finishes loading.
    struct Loads {
        std::string home;
        std::vector<std::pair<std::string, bool>> finished;
    } loads{store.baseURL(), {}};
    // An earlier start in this process published it already.
    ASSERT_TRUE(Platform::UserDefaults::standardUserDefaults().updatePersistentDomain(
        OVLSharedDefaultsDomain, [](Platform::Dictionary &domain) { domain.erase(OVLStoreWebSiteKey); }));
    runApplication([&](OrvelleApplication &app) {
        ASSERT_TRUE(runMainLoopUntil([] { return VDWebView() != nullptr; }, patience));
        g_signal_connect(VDWebView()->widget().gobj(), "load-changed",
                         G_CALLBACK(+[](GtkWidget *view, int event, Loads *loads) {
                             if (event != 3) // finished
                                 return;
                             gchar *uri = nullptr;
                             g_object_get(view, "uri", &uri, nullptr);
                             const bool published =
                                 OVLReadStoreWebSite(Platform::UserDefaults::standardUserDefaults()).has_value();
                             loads->finished.emplace_back(uri ? uri : "", published);
                             g_free(uri);
                         }),
                         &loads);
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        // Drawn, the page lets the helper start.
        EXPECT_TRUE(runMainLoopUntil(
            [] { return OVLReadStoreWebSite(Platform::UserDefaults::standardUserDefaults()).has_value(); },
            patience));
        g_signal_handlers_disconnect_by_data(VDWebView()->widget().gobj(), &loads);
    });
    // The home page's load, not the start-up connection's.
    const auto home = std::find_if(loads.finished.begin(), loads.finished.end(), [&](const auto &load) {
        return load.first.rfind(loads.home, 0) == 0 && load.first.find("applaunch") == std::string::npos;
    });
    ASSERT_NE(home, loads.finished.end());
    EXPECT_FALSE(home->second) << "the helper started before the store's first page was drawn";
}

TEST_F(StartupWindowTest, TheLaunchsHeldWorkWaitsUntilTheStorePageIsOnTheScreen)
{
    // A home page with nothing to show until its load is over, whose web process is then busy
    // for a while: its first picture comes well after the load's end.
    store.route("GET", "/", [](const OrvelleStandin::StandinRequest &) {
        return OrvelleStandin::StandinResponse::html(
            "<!DOCTYPE html><html><head><style>body{margin:0;background:#f4f1ea;display:none}"
            "header{background:#2c4a6e;height:90px}</style></head><body><header></header><p>Store</p>"
            "<script>addEventListener('load',function(){setTimeout(function(){"
            "document.body.style.display='block';var end=Date.now()+800;while(Date.now()<end){}},0)})"
            "</script></body></html>");
    });
    ASSERT_TRUE(Platform::UserDefaults::standardUserDefaults().updatePersistentDomain(
        OVLSharedDefaultsDomain, [](Platform::Dictionary &domain) { domain.erase(OVLStoreWebSiteKey); }));
    // A loaded machine may take longer than the client's second to draw the page: the work
    // must wait for the drawing, not for the page that draws nothing.
    launchPageDrawSeconds = patience;
    std::optional<std::uint32_t> shownAtRelease;
    runApplication([&](OrvelleApplication &app) {
        // The helper's start is the launch's held work that a test sees: the store's site is
        // published just before it. The screen is read at the first loop turn that finds it.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                if (!OVLReadStoreWebSite(Platform::UserDefaults::standardUserDefaults()))
                    return false;
                if (auto *controller = app.delegate() ? app.delegate()->uiController() : nullptr)
                    shownAtRelease = OrvelleTest::WindowDriver::colourOnScreen(controller->storeView().widget(), 8, 8);
                return true;
            },
            patience));
    });
    ASSERT_TRUE(shownAtRelease) << "the window could not be read when the helper started";
    EXPECT_TRUE(WindowPicture::near(*shownAtRelease, 0x2c4a6e))
        << "the helper started while the screen showed #" << std::hex << *shownAtRelease
        << ", not the page's header";
}
