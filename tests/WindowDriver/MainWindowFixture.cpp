/*
 * Runs the whole application inside a test against two local stores. SetUpTestSuite() gives the
 * process its own display and session bus, SetUp() starts the stores, offers the demo and writes
 * the defaults the launch reads, and runApplication() runs the test's steps from the application's
 * activate handler. Those steps call the other helpers, which pump the main loop until a condition
 * holds or their patience runs out. TearDown() drops the shared client before it stops the stores.
 */
#include "tests/WindowDriver/MainWindowFixture.hpp"

#include "Client/App/VDAlertFacilitySink.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/MainWindow/VDLaunchHeaders.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Shell/VDStoreWebView.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "Platform/Net/URLComponents.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"
#include "tests/support/PrivateSessionBus.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tests/support/WebKitEnvironment.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tools/orvelle-mainroad/MainRoadScenario.hpp"

#include <cstdio>
#include <unistd.h>

namespace OrvelleTest {

void MainWindowFixture::SetUpTestSuite()
{
    // Pointer and key events go through the X server: a display of its own keeps other
    // test processes' windows out of their way. The application's notifications on the
    // session bus carry fixed names: a bus of its own keeps other processes' from it.
    usePrivateXDisplay();
    usePrivateSessionBus();
    prepareWebKitEnvironment();
    // The test program lives outside the bundle: its art comes from the sources.
    Platform::ResourceFolder::setPath(std::filesystem::path(ORVELLE_TEST_FIXTURES) /
                                      "../../Client/Resources");
}

void MainWindowFixture::SetUp()
{
    // A stuck web process must fail the test, not hold the run until ctest's limit.
    alarm(600);
    // The agreement was accepted on an earlier run, so the chain goes straight on.
    Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value("1"), "AcceptedEULA");
    // No helper: its windows would sit above the main window on the test's display.
    Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value("0"), "OVLHelper");
    // Nor the move prompt: the test's copy stays where it was built, as the user answered before.
    Platform::UserDefaults::standardUserDefaults().setBool(true, "moveToApplicationsFolderAlertSuppress");
    ASSERT_TRUE(store.start());
    // The host has to be set before start(), so that the second store listens apart from the first
    // and its pages belong to another site.
    foreign.setHost("127.0.0.2");
    ASSERT_TRUE(foreign.start());
    OrvelleStandin::StandinCatalogue::serveForeignSite(foreign);
    // The path is handed to the game image below and kept in the fixture, so that a test can reach
    // the same file as the running game.
    gate = makeTemporaryFolder("gate") / "quit";
    Platform::Error error;
    const auto image = MainRoad::makeGameImage(makeTemporaryFolder("image"), gate, &error);
    ASSERT_TRUE(image) << error.message;
    MainRoad::offerDemo(downloads, endpoint, *image, "3001", "Main Road");
    catalogue.addProduct({"3001", "Main Road"});
    std::filesystem::create_directories(ORVELLE_TEST_OUTPUT);
    VDLaunchHeaders().reset();
}

// GoogleTest calls this even when an ASSERT ended SetUp() early, so either store may not have been
// started here.
void MainWindowFixture::TearDown()
{
    // Cancels the alarm set in SetUp(); left pending, it would end the process during a later
    // test.
    alarm(0);
    VDXMLRPCClient::setSharedClient(nullptr);
    VDNetworkOnline = false;
    store.stop();
    foreign.stop();
}

// The steps run to their end inside the activate handler and keep the interface alive through
// their own main loop waits. References captured by the handler stay valid because run() returns
// before this method does.
int MainWindowFixture::runApplication(const std::function<void(OrvelleApplication &)> &steps)
{
    auto app = OrvelleApplication::create();
    VDAppDelegate::Options options;
    options.startupTimeoutScale = startupTimeoutScale;
    options.launchPageDrawSeconds = launchPageDrawSeconds;
    // Addresses meant for the browser are collected in `browserOpened`, so no real browser starts
    // and a test can check them.
    options.openInBrowser = [this](const std::string &url) { browserOpened.push_back(url); };
    app->setDelegateOptions(options);
    std::vector<std::string> arguments{"orvelle", "--non-unique", "--store-url", store.baseURL()};
    arguments.insert(arguments.end(), launchSwitches.begin(), launchSwitches.end());
    // The pointers lead into the strings of `arguments`, so that vector must not grow or change
    // from here until run() returns.
    std::vector<char *> argv;
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    // Activation can come more than once in a run; the flag keeps the steps from starting again
    // inside themselves or after they are done.
    bool ran = false;
    app->signal_activate().connect([&] {
        if (ran)
            return;
        ran = true;
        // The test machine may have no network: the store client follows a fixed
        // reachability instead of the system's.
        VDWireServerServices();
        VDXMLRPCClient::Configuration client;
        client.alerts = VDAlertFacilitySink();
        auto manual =
            std::make_unique<Platform::ManualReachability>(Platform::Reachability::Status::Reachable);
        // The raw pointer is taken before ownership moves into the client's configuration. Tests
        // switch the network through it, which is possible only while the client keeps the object.
        reachability = manual.get();
        client.reachability = std::move(manual);
        client.storeWatch.quietSeconds = storeQuietSeconds;
        // With the test clock, quiet time passes only as the test moves `storeTimers`; otherwise
        // the client keeps its default clock and `storeQuietSeconds` is real time.
        if (storeWatchOnTestClock) {
            client.storeWatch.clock = &storeTimers.clock;
            client.storeWatch.after = storeTimers.after();
        }
        // The client must be in place before the steps run, as they and the launch they wait for
        // talk to the store through it.
        VDXMLRPCClient::setSharedClient(VDXMLRPCClient::create(std::move(client)));
        steps(*app);
        app->quit();
    });
    return app->run(static_cast<int>(argv.size()), argv.data());
}

// Delegate, controller and library are looked up again on each pass, since they may appear while
// the loop runs. The width is checked too, because a window can be visible before it has been
// given a size. Answers nullptr when patience runs out.
VDUIController *MainWindowFixture::waitForMainWindow(OrvelleApplication &app)
{
    const bool shown = runMainLoopUntil(
        [&] {
            auto *delegate = app.delegate();
            auto *controller = delegate ? delegate->uiController() : nullptr;
            auto *library = VDGameManager::sharedManager();
            return controller && controller->launchChainComplete() && library &&
                   library->isLoadGameDataComplete() && controller->mainWindow().get_visible() &&
                   controller->mainWindow().get_width() > 0;
        },
        patience);
    return shown ? app.delegate()->uiController() : nullptr;
}

bool MainWindowFixture::waitForPage(VDUIController &controller, const std::string &path)
{
    if (runMainLoopUntil(
            [&] {
                const auto parts = Platform::URLComponents::parse(controller.storeView().url());
                // Only the path is compared, and exactly: `/product/` does not match `/`. The
                // title must be there as well, since a view that is not loading may not have got
                // its page yet.
                return parts && parts->path == path && !controller.storeView().isLoading() &&
                       !controller.storeView().title().empty();
            },
            patience))
        return true;
    // Which page the view was at, and whether the store was asked for the one awaited.
    std::fprintf(stderr, "waitForPage %s: the view at %s (%s, title \"%s\"), %zu requests for it\n", path.c_str(),
                 controller.storeView().url().c_str(), controller.storeView().isLoading() ? "loading" : "loaded",
                 controller.storeView().title().c_str(), store.requestsTo(path).size());
    return false;
}

std::string MainWindowFixture::outputPath(const std::string &name) const
{
    return (std::filesystem::path(ORVELLE_TEST_OUTPUT) / name).string();
}

// A failed picture is recorded with EXPECT, so the test goes on.
void MainWindowFixture::savePNG(VDUIController &controller, const std::string &name)
{
    runMainLoopFor(0.5); // let the page paint
    WindowDriver driver(controller.mainWindow());
    EXPECT_TRUE(driver.savePNG(outputPath(name))) << name;
}

bool MainWindowFixture::signIn(VDUIController &controller, WindowDriver &driver)
{
    auto *toolbar = controller.accountToolbar();
    const gint64 start = g_get_monotonic_time();
    // Reports the step that failed, the seconds since the start (the clock counts microseconds)
    // and the sign-in requests the store received. It answers false so that each step can return
    // it directly.
    const auto failed = [&](const char *step) {
        std::string posts;
        for (const auto &request : store.requestsTo("/signin/"))
            posts += " " + request.method + (request.body.empty() ? "" : "(" + request.body + ")");
        std::fprintf(stderr, "signIn: %s after %.1f s (page %s \"%s\"; sign-in requests:%s)\n", step,
                     (g_get_monotonic_time() - start) / 1e6, controller.storeView().url().c_str(),
                     controller.storeView().title().c_str(), posts.c_str());
        return false;
    };
    if (!driver.click(toolbar->signedOutBtn))
        return failed("the toolbar's sign-in button took no click");
    if (!waitForPage(controller, "/signin/"))
        return failed("the sign-in page never came");
    if (!driver.clickField(controller.storeView(), "#username") || !driver.type("ada"))
        return failed("the name field took no click or text");
    if (!driver.clickField(controller.storeView(), "#password") || !driver.type("secret", true))
        return failed("the password field took no click or text");
    // The account's button in the toolbar is the proof of success: it shows that the application,
    // not just the page, knows of the sign-in.
    if (!runMainLoopUntil([&] { return toolbar->loginNameBtn.get_visible(); }, patience))
        return failed("the toolbar never showed the account");
    return true;
}

Gtk::MessageDialog *MainWindowFixture::visibleAlert()
{
    // The list also holds hidden toplevels, hence the check for visibility. The pointer is not
    // owned and is good only while the dialog lives.
    for (Gtk::Window *window : Gtk::Window::list_toplevels())
        if (auto *alert = dynamic_cast<Gtk::MessageDialog *>(window); alert && alert->get_visible())
            return alert;
    return nullptr;
}

// Patience applies to each of the two waits, so with 90 the call can take about 180 seconds. The
// second wait wants no alert at all on screen: if the answer brings up another one that stays, the
// result is false.
bool MainWindowFixture::answerAlert(int response, double patience)
{
    if (!runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience))
        return false;
    auto *alert = visibleAlert();
    auto *button = alert->get_widget_for_response(response);
    return button && WindowDriver(*alert).click(*button) &&
           runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience);
}

bool MainWindowFixture::getTheDemo(VDUIController &controller, WindowDriver &driver)
{
    return driver.clickElement(controller.storeView(), "#tile-3001") && waitForPage(controller, "/product/") &&
           driver.clickElement(controller.storeView(), "#get-demo");
}

std::vector<std::shared_ptr<VDGame>> MainWindowFixture::addOwnGames(const std::vector<std::string> &titles)
{
    // Waiting for the load first keeps the games from being added to a library that is still being
    // filled. An empty list of titles also gives an empty result.
    auto *library = VDGameManager::sharedManager();
    if (!library || !runMainLoopUntil([&] { return library->isLoadGameDataComplete(); }, patience))
        return {};
    std::vector<std::shared_ptr<VDGame>> games;
    const auto folder = Platform::StandardFolders::home() / "Applications";
    for (const auto &title : titles) {
        // The count of games so far makes each identifier different within a call: the first title
        // gets `net.example.own0`, the second `net.example.own1`. A second call starts again at 0.
        BundleFixtures::writeTree(folder, BundleFixtures::bundleEntries(title, "net.example.own" + std::to_string(games.size()),
                                                                        "1.0", "#!/bin/sh\n"));
        auto game = library->insertLocalGame((folder / (title + ".app")).string(), title, "", -1, false);
        if (!game)
            return {};
        games.push_back(std::move(game));
    }
    return games;
}

} // namespace OrvelleTest
