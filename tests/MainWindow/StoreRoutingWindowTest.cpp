// The store web view's policy in the real window, against the store (127.0.0.1) and a
// foreign site (127.0.0.2): pages off the store's hosts go to the browser, foreign frames
// load, foreign downloads and client actions are refused, the page bridge's odd messages
// are dropped, client pages carry the long user agent, and sidebar coordinates travel with
// the request.

#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/Server/VDLongUserAgent.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Platform/Net/URLComponents.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <nlohmann/json.hpp>
#include <vector>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

class StoreRoutingWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    void evaluate(VDUIController &controller, const std::string &script)
    {
        bool done = false;
        controller.storeView().evaluateJavaScript(script, [&](auto, auto) { done = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    }

    std::string path(VDUIController &controller)
    {
        const auto parts = Platform::URLComponents::parse(controller.storeView().url());
        return parts ? parts->path : std::string();
    }

    // Posts a bridge message from the shown page.
    void post(VDUIController &controller, const nlohmann::json &object)
    {
        evaluate(controller, "window.webkit.messageHandlers.macClientBridge.postMessage(" +
                                 nlohmann::json(object.dump()).dump() + ")");
        runMainLoopFor(0.5);
    }
};

TEST_F(StoreRoutingWindowTest, StoreAndForeignHostsFramesAndBridge)
{
    store.page("/framed/", "<!DOCTYPE html><html><head><title>Framed</title></head><body>"
                           "<iframe id=frame src=\"" +
                               foreign.url("/frame/") +
                               "\"></iframe>"
                               "<iframe id=image src=\"" +
                               foreign.url("/demo/") + "\"></iframe></body></html>");
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto *users = controller->userManager();

        // A client action from the store's page (its bridge) signs in.
        post(*controller,
             {{"action", "userlogin"}, {"result", "userloggedin"}, {"callback", ""}, {"uid", "77"}});
        ASSERT_TRUE(users->isLoggedIn());
        EXPECT_EQ(users->userID(), std::optional<std::string>("77"));
        // Without a callback field no row matches.
        post(*controller, {{"action", "userlogout"}, {"result", "usernotloggedin"}});
        EXPECT_TRUE(users->isLoggedIn());

        // A top-level page elsewhere goes to the browser; the store page stays.
        evaluate(*controller, "location.href=" + nlohmann::json(foreign.url("/")).dump());
        ASSERT_TRUE(runMainLoopUntil([&] { return !browserOpened.empty(); }, patience));
        EXPECT_EQ(browserOpened.back(), foreign.url("/"));
        runMainLoopFor(0.5);
        EXPECT_EQ(path(*controller), "/");

        // A foreign client action and a foreign disk image are refused.
        evaluate(*controller, "location.href=" + nlohmann::json(foreign.url("/xapi.php")).dump());
        ASSERT_TRUE(runMainLoopUntil([&] { return !foreign.requestsTo("/xapi.php").empty(); }, patience));
        runMainLoopFor(0.5);
        EXPECT_TRUE(users->isLoggedIn());
        evaluate(*controller, "location.href=" + nlohmann::json(foreign.url("/demo/")).dump());
        ASSERT_TRUE(runMainLoopUntil([&] { return !foreign.requestsTo("/demo/").empty(); }, patience));
        runMainLoopFor(0.5);
        EXPECT_EQ(VDGameManager::sharedManager()->gameWithProductID("6666"), nullptr);

        // Foreign frames of a store page load (a frame's disk image is still refused).
        foreign.clearRequestLog();
        controller->switchMainViewToWebWithURL(store.url("/framed/"));
        ASSERT_TRUE(waitForPage(*controller, "/framed/"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !foreign.requestsTo("/frame/").empty(); }, patience));
        runMainLoopFor(0.5);
        EXPECT_EQ(VDGameManager::sharedManager()->gameWithProductID("6666"), nullptr);
        EXPECT_EQ(path(*controller), "/framed/");

        // The bridge page's odd messages: a body that is not a string, bad JSON, numbers and
        // null, a file URL; then a store URL, which loads.
        controller->switchMainViewToWebWithURL(store.url("/bridge/"));
        ASSERT_TRUE(waitForPage(*controller, "/bridge/"));
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        for (const char *button : {"#object", "#badjson", "#numbers", "#fileurl"}) {
            ASSERT_TRUE(driver.clickElement(controller->storeView(), button)) << button;
            runMainLoopFor(0.3);
            EXPECT_TRUE(users->isLoggedIn()) << button;
            EXPECT_EQ(path(*controller), "/bridge/") << button;
        }
        savePNG(*controller, "routing-bridge.png");
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#storeurl"));
        ASSERT_TRUE(waitForPage(*controller, "/product/"));

        // Client pages carry the long agent, the others the view's own; fields arrive whole.
        // (The agent gains the hardware specs once they are gathered; here a stand-in text.)
        VDLongUserAgent::shared().set(controller->storeView().userAgent() + " (c3BlY3M=)");
        store.clearRequestLog();
        controller->XAPIRequest("loginrequired", "VDGameManagerAction", "a+b/c");
        ASSERT_TRUE(runMainLoopUntil([&] { return !store.requestsTo("/xapi.php").empty(); }, patience));
        controller->loadProductPage("3001");
        ASSERT_TRUE(
            runMainLoopUntil([&] { return !store.requestsTo("/applypurchase.php").empty(); }, patience))
            << [&] {
                   std::string seen;
                   for (const auto &r : store.requestLog())
                       seen += r.path + "?" + r.query + " ";
                   return seen;
               }();
        std::optional<std::string> coordinates;
        controller->sidebarFollowsPage = [&](const std::string &, const std::optional<std::string> &c) {
            coordinates = c;
        };
        controller->updateWebView(store.url("/?from=sidebar"), std::string("2/1"));
        ASSERT_TRUE(runMainLoopUntil([&] { return coordinates.has_value(); }, patience));
        EXPECT_EQ(*coordinates, "2/1");
        ASSERT_TRUE(waitForPage(*controller, "/"));
    });
    EXPECT_EQ(status, 0);

    const std::string longAgent = VDLongUserAgent::shared().copy();
    ASSERT_FALSE(longAgent.empty());
    const auto action = store.requestsTo("/xapi.php");
    ASSERT_FALSE(action.empty());
    EXPECT_EQ(action.front().header("User-Agent"), std::optional<std::string>(longAgent));
    EXPECT_NE(action.front().query.find("param=a%2Bb%2Fc"), std::string::npos) << action.front().query;
    const auto purchase = store.requestsTo("/applypurchase.php");
    ASSERT_FALSE(purchase.empty());
    EXPECT_EQ(purchase.front().header("User-Agent"), std::optional<std::string>(longAgent));
    // The page's loads, not the store client's question whether the store is there.
    auto home = store.requestsTo("/");
    std::erase_if(home, [](const auto &request) { return request.method != "GET"; });
    ASSERT_FALSE(home.empty());
    const std::string agent = home.back().header("User-Agent").value_or("");
    EXPECT_NE(agent, longAgent);
    EXPECT_NE(agent.find("OrvelleApp/2.7.53 subwebview"), std::string::npos) << agent;
    EXPECT_EQ(home.back().header("VDSidebarCoordinates"), std::optional<std::string>("2/1"));
}

} // namespace
