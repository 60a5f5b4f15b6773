// The main road in the real window, driven by pointer and keyboard events through the X
// server: start, online, the store's home page; sign in; get the demo, which downloads and
// installs; an "orvelle://run/<id>" link plays it; a restart without the web view's cookie
// storage is signed in again from the cookie backup and keeps the game.

#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/Server/VDCookieBackup.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Platform/Net/URLComponents.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <fstream>
#include <gtk/gtk.h>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using OrvelleTest::runMainLoopUntil;

namespace {

class MainRoadWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    // The status cell of the game's row in My Games, once its row is on screen.
    static VDGameStatusCell *statusCellOf(Gtk::Widget &root, const std::shared_ptr<VDGame> &game)
    {
        for (GtkWidget *child = gtk_widget_get_first_child(root.gobj()); child;
             child = gtk_widget_get_next_sibling(child)) {
            auto *cell = dynamic_cast<VDGameStatusCell *>(Glib::wrap(child));
            if (cell && cell->game() == game && cell->get_mapped())
                return cell;
            if (auto *found = statusCellOf(*Glib::wrap(child), game))
                return found;
        }
        return nullptr;
    }
    // Processes whose command line names the program (inside the test's own home).
    static int processesRunning(const std::string &program)
    {
        int count = 0;
        for (const auto &entry : fs::directory_iterator("/proc")) {
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::ifstream stat(entry.path() / "stat");
            std::string state;
            std::getline(stat, state);
            const auto close = state.rfind(')');
            const bool zombie = close != std::string::npos && close + 2 < state.size() && state[close + 2] == 'Z';
            if (!zombie && line.find(program) != std::string::npos)
                ++count;
        }
        return count;
    }
    std::shared_ptr<VDGame> gameWithID(const std::string &productID)
    {
        auto *library = VDGameManager::sharedManager();
        return library ? library->gameWithProductID(productID) : nullptr;
    }
};

TEST_F(MainRoadWindowTest, SignInGetTheDemoPlayItAndComeBackSignedIn)
{
    const std::string user = "ada";
    std::string userID;
    int status = runApplication([&](OrvelleApplication &app) {
        // Start: the launch goes online and shows the store's home page.
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        EXPECT_EQ(controller->currentView(), VDMainViewStore);
        EXPECT_EQ(controller->layout().mainViewContainer.get_visible_child_name(), "store");
        EXPECT_EQ(controller->storeView().title(), "Orvelle Store");
        // The store's whitelist replaced the seeds.
        EXPECT_EQ(controller->urlWhitelist().entries(), (std::vector<std::string>{"127.0.0.1"}));
        savePNG(*controller, "mainroad-1-home.png");
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        // Sign in through the store's form, by pointer and keyboard.
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#signin-link"));
        ASSERT_TRUE(waitForPage(*controller, "/signin/"));
        ASSERT_TRUE(driver.clickField(controller->storeView(), "#username"));
        ASSERT_TRUE(driver.type(user));
        ASSERT_TRUE(driver.clickField(controller->storeView(), "#password"));
        ASSERT_TRUE(driver.type("secret", true));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->userManager()->isLoggedIn(); }, patience));
        userID = controller->userManager()->userID().value_or("");
        EXPECT_EQ(userID, OrvelleStandin::StandinCatalogue::userID(user));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return fs::exists(VDCookieBackup::shared().backupPath()); }, patience));
        savePNG(*controller, "mainroad-2-signed-in.png");

        // The title bar's Home button, then the game's tile and "Get the demo".
        ASSERT_TRUE(driver.click(controller->layout().homeButton));
        ASSERT_TRUE(waitForPage(*controller, "/"));
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#tile-3001"));
        ASSERT_TRUE(waitForPage(*controller, "/product/"));
        EXPECT_TRUE(controller->layout().webViewBack.get_sensitive());
        EXPECT_FALSE(controller->layout().webViewForward.get_sensitive());
        savePNG(*controller, "mainroad-3-product.png");
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#get-demo"));
        ASSERT_TRUE(runMainLoopUntil([&] { return gameWithID("3001") != nullptr; }, patience));
        auto game = gameWithID("3001");
        EXPECT_EQ(game->title(), "Main Road");
        // The answer never shows: the product page stays.
        EXPECT_EQ(Platform::URLComponents::parse(controller->storeView().url())->path, "/product/");
        ASSERT_TRUE(runMainLoopUntil([&] { return game->isDemoReady(); }, patience))
            << game->status() << " " << game->progressText();
        savePNG(*controller, "mainroad-4-installed.png");
        // The ready demo asks about its download archive: Keep, clicked (a modal alert would take
        // every later click in the window).
        ASSERT_TRUE(answerAlert(1001, patience));

        // A desktop launcher's link plays the game; it ends when told to.
        app.open(Gio::File::create_for_uri("orvelle://run/3001"));
        ASSERT_TRUE(runMainLoopUntil([&] { return game->running(); }, patience));
        // My Games shows it running; its row's button, clicked again, starts no second copy.
        controller->switchMainViewToFilteredWithTag(std::string("all"));
        VDGameStatusCell *cell = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (cell = statusCellOf(controller->mainWindow(), game)) != nullptr; },
                                     patience));
        EXPECT_TRUE(runMainLoopUntil([&] { return cell->statusButton().title() == "Running"; }, patience))
            << cell->statusButton().title();
        const std::string program = *game->appURL();
        EXPECT_EQ(processesRunning(program), 1);
        ASSERT_TRUE(driver.click(cell->statusButton()));
        ASSERT_NE(OrvelleTest::WindowDriver::lastClickStory().find("(the target's)"), std::string::npos)
            << "the click " << OrvelleTest::WindowDriver::lastClickStory();
        OrvelleTest::runMainLoopFor(3);
        EXPECT_EQ(processesRunning(program), 1) << "Play started the running game again";
        savePNG(*controller, "mainroad-5-playing.png");
        std::ofstream(gate).put('\n');
        ASSERT_TRUE(runMainLoopUntil([&] { return !game->running() && !game->launched(); }, patience));
        EXPECT_TRUE(game->lastPlayed().has_value());
    });
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(HasFatalFailure());

    // Restart without the web view's own cookie storage: the backup signs the user in again.
    VDCookieBackup::shared().waitUntilIdle();
    const auto webData = VDConfigurationManager::sharedManager().applicationSupportSubDirectory("WebKit");
    ASSERT_TRUE(webData);
    OrvelleTest::runMainLoopFor(1);
    fs::remove_all(*webData);
    fs::remove(gate);
    store.clearRequestLog();
    status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->userManager()->isLoggedIn(); }, patience));
        EXPECT_EQ(controller->userManager()->userID(), std::optional<std::string>(userID));
        auto game = gameWithID("3001");
        ASSERT_NE(game, nullptr);
        EXPECT_TRUE(game->isDemoReady());
        savePNG(*controller, "mainroad-6-restarted.png");
    });
    EXPECT_EQ(status, 0);
    // The launch answer knew the user: the cookie went with it.
    const auto launches = store.requestsTo("/xapi.php");
    ASSERT_FALSE(launches.empty());
    EXPECT_NE(launches.front().header("Cookie").value_or("").find("BinkC="), std::string::npos);
}

} // namespace
