// Quitting in the real window by the keyboard: a running download slides the progress panel
// in, Ctrl+Q asks first, Cancel keeps the application, Quit leaves the download paused and
// the next start offers to resume it.

#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/Shell/VDRelaunchApplication.hpp"
#include "tests/WindowDriver/HeldDemoDownload.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/WindowDriver/WindowWatch.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <filesystem>
#include <gtkmm/messagedialog.h>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

class QuitWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    std::shared_ptr<VDGame> game()
    {
        auto *library = VDGameManager::sharedManager();
        return library ? library->gameWithProductID("3001") : nullptr;
    }

    std::size_t runningDownloads()
    {
        auto downloads = Downloads::VDDownloadManager::sharedManager();
        return downloads ? downloads->activeDownloadsCount() : 0;
    }

    // A window that is still redrawing may have no picture yet: a few tries.
    bool savePNGWhenDrawn(Gtk::Window &window, const std::string &name)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            OrvelleTest::runMainLoopFor(0.5);
            if (OrvelleTest::WindowDriver(window).savePNG(outputPath(name)))
                return true;
        }
        return false;
    }

    // The cell of the demo's row of that kind in My Games, if shown.
    template <typename Cell> static Cell *cellOf(VDUIController &controller)
    {
        Cell *found = nullptr;
        const std::function<void(Gtk::Widget &)> walk = [&](Gtk::Widget &widget) {
            if (auto *cell = dynamic_cast<Cell *>(&widget); cell && cell->game() && cell->game()->productID() == "3001")
                found = cell;
            for (auto *child = widget.get_first_child(); child && !found; child = child->get_next_sibling())
                walk(*child);
        };
        walk(controller.gameViewController()->rootWidget());
        return found;
    }

    // Answers the alert on screen by a click on its button.
    bool answer(int response)
    {
        auto *alert = visibleAlert();
        auto *button = alert ? alert->get_widget_for_response(response) : nullptr;
        return button && OrvelleTest::WindowDriver(*alert).click(*button);
    }
};

TEST_F(QuitWindowTest, CtrlQDuringADownloadAsksAndQuitLeavesItPausedForTheNextStart)
{
    // The first run's download is held, so it still runs when the user quits.
    OrvelleTest::HeldDemoDownload held(downloads);
    held.holdBack();
    std::shared_ptr<VDGame> firstRunGame;
    int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto *panel = controller->globalProgressController();
        ASSERT_NE(panel, nullptr);
        EXPECT_FALSE(panel->globalProgressVisible());
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#tile-3001"));
        ASSERT_TRUE(waitForPage(*controller, "/product/"));
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#get-demo"));
        ASSERT_TRUE(runMainLoopUntil([&] { return runningDownloads() > 0; }, patience));
        // The panel slides in once and follows the download.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return panel->globalProgressVisible() && panel->slidIn(); }, patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return !panel->progressText().get_text().empty(); }, patience));
        EXPECT_EQ(panel->slideCount(), 1);
        // Pictured over My Games: the store view's page may still be drawing off screen.
        controller->switchMainViewToFilteredWithTag(std::nullopt);
        EXPECT_TRUE(savePNGWhenDrawn(controller->mainWindow(), "quit-1-progress-panel.png"));

        // Ctrl+Q from the window: the download warning, and Cancel keeps everything running.
        ASSERT_TRUE(driver.click(controller->layout().searchTextField));
        ASSERT_TRUE(driver.key("ctrl+q"));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        EXPECT_EQ(visibleAlert()->property_text().get_value(), "Are you sure you want to quit?");
        EXPECT_TRUE(app.delegate()->quitWarningsDisplayed());
        EXPECT_TRUE(savePNGWhenDrawn(*visibleAlert(), "quit-2-alert.png"));
        ASSERT_TRUE(answer(1000));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
        EXPECT_FALSE(app.delegate()->quitWarningsDisplayed());
        EXPECT_TRUE(controller->mainWindow().get_visible());
        EXPECT_GT(runningDownloads(), 0u);

        // An installed update relaunches through the same Quit; its Cancel calls the relaunch
        // off, so no later quit starts the new copy.
        const std::filesystem::path updated = OrvelleTest::makeTemporaryFolder("relaunch");
        BundleFixtures::writeTree(updated,
                                  BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.54", "x"));
        std::filesystem::permissions(updated / "Orvelle.app/Contents/MacOS/orvelle",
                                     std::filesystem::perms::owner_all);
        ASSERT_TRUE(VDRelaunchThroughQuit((updated / "Orvelle.app").string(), {"-launchedFromUpdater"}));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        EXPECT_TRUE(VDPendingRelaunchRequest());
        ASSERT_TRUE(answer(1000));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
        EXPECT_FALSE(VDPendingRelaunchRequest()) << "the cancelled quit left the relaunch armed";
        EXPECT_TRUE(controller->mainWindow().get_visible());

        // Asked again; Quit hides the window and ends the application.
        ASSERT_TRUE(driver.click(controller->layout().searchTextField));
        ASSERT_TRUE(driver.key("ctrl+q"));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        firstRunGame = game();
        ASSERT_TRUE(answer(1001));
        ASSERT_TRUE(runMainLoopUntil([&] { return !controller->mainWindow().get_visible(); }, patience));
    });
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(HasFatalFailure());
    // The shutdown paused it: its chunks stay for the next start.
    ASSERT_NE(firstRunGame, nullptr);
    EXPECT_TRUE(firstRunGame->isDownloadStop()) << firstRunGame->status();
    firstRunGame.reset();

    held.finish();
    status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        // The paused download goes on (after "Resume" when the library asks first) and ends.
        auto ready = [&] { return game() && game()->isDemoReady(); };
        auto askingToResume = [] {
            auto *alert = visibleAlert();
            return alert && alert->property_text().get_value() == "Resume all downloads?";
        };
        for (int round = 0; round < 2 && !ready(); ++round) {
            runMainLoopUntil([&] { return ready() || askingToResume(); }, patience);
            if (askingToResume()) {
                ASSERT_TRUE(answer(1000));
            }
        }
        ASSERT_TRUE(runMainLoopUntil(ready, patience))
            << (game() ? game()->status() : std::string("no game"));
        // The last download over, the panel slides out and hides.
        auto *panel = controller->globalProgressController();
        ASSERT_TRUE(runMainLoopUntil([&] { return !panel->view().get_visible(); }, patience));
        EXPECT_FALSE(panel->globalProgressVisible());
    });
    EXPECT_EQ(status, 0);
}

// Ctrl+Q with a library: the records are left to the process, not freed one by one (which
// took most of a large library's quit), and a change saved just before the quit is on disk.
TEST_F(QuitWindowTest, CtrlQLeavesTheRecordsToTheProcessAndTheLastChangeOnDisk)
{
    std::weak_ptr<VDGame> record;
    std::filesystem::path file;
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto *list = VDGameArrayController::sharedController();
        ASSERT_NE(list, nullptr);
        auto game = VDGame::create();
        game->setTitle("Saved first");
        game->setProductID("4242");
        game->addTag("all");
        game->addTag("purchase");
        list->addGameToContent(game);
        game->encryptAndArchive();
        game->setTitle("Changed just before the quit");
        game->encryptAndArchive();
        record = game;
        file = VDGame::archivePathForGUID(game->GUID());
        game.reset();

        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(driver.click(controller->layout().searchTextField));
        ASSERT_TRUE(driver.key("ctrl+q"));
        // A save still under way is asked about first.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return visibleAlert() != nullptr || !controller->mainWindow().get_visible(); }, patience));
        if (visibleAlert()) {
            ASSERT_TRUE(answer(1001));
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return !controller->mainWindow().get_visible(); }, patience));
    });
    ASSERT_EQ(status, 0);
    EXPECT_FALSE(record.expired()) << "the quit freed the library's records";
    const auto onDisk = VDGame::gameWithEncryptedArchive(file);
    ASSERT_TRUE(onDisk) << file;
    EXPECT_EQ((*onDisk)->title(), "Changed just before the quit");
}

// The question asked during a download names what runs while it waits for an answer: once
// the download (and the install after it) has ended, it speaks of downloads no more.
TEST_F(QuitWindowTest, TheQuitQuestionFollowsTheDownloadThatEndsWhileItWaits)
{
    OrvelleTest::HeldDemoDownload held(downloads);
    held.holdBack();
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#tile-3001"));
        ASSERT_TRUE(waitForPage(*controller, "/product/"));
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#get-demo"));
        ASSERT_TRUE(runMainLoopUntil([&] { return runningDownloads() > 0; }, patience));
        // My Games shows the download's progress line whole in the window as it opens.
        controller->switchMainViewToFilteredWithTag(std::string("all"));
        VDGameTitleCell *title = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                title = cellOf<VDGameTitleCell>(*controller);
                return title && title->progressLabel().get_mapped() &&
                       title->progressLabel().get_text().find("downloaded") != Glib::ustring::npos;
            },
            patience));
        runMainLoopFor(0.3);
        EXPECT_FALSE(title->progressLabel().get_layout()->is_ellipsized()) << title->progressLabel().get_text();
        EXPECT_TRUE(savePNGWhenDrawn(controller->mainWindow(), "quit-3-progress-line.png"));

        ASSERT_TRUE(driver.click(controller->layout().searchTextField));
        ASSERT_TRUE(driver.key("ctrl+q"));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        auto *question = visibleAlert();
        const auto words = [&] {
            return question->property_text().get_value() + " " + question->property_secondary_text().get_value();
        };
        EXPECT_NE(words().find("downloads in progress"), std::string::npos) << words();

        // The download goes on and ends, and the demo installs, while the question waits.
        held.finish();
        ASSERT_TRUE(runMainLoopUntil([&] { return game() && game()->isDemoReady(); }, patience))
            << (game() ? game()->status() : std::string("no game"));
        EXPECT_TRUE(runMainLoopUntil([&] { return words().find("download") == std::string::npos; }, patience))
            << words();
        // Nor of the install or of the saving that followed, once they have ended.
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return question->property_text().get_value() == "Are you sure you want to quit?"; }, patience))
            << words();
        EXPECT_TRUE(savePNGWhenDrawn(*question, "quit-4-question-after-download.png"));
        // Cancel still keeps the application.
        const OrvelleTest::WindowWatch asked(*question);
        ASSERT_TRUE(answer(1000));
        // The library's question about the ended download, held behind the user's, comes
        // forward now; kept, nothing is left on screen.
        ASSERT_TRUE(runMainLoopUntil([&] { return asked.gone() && visibleAlert() != nullptr; }, patience))
            << OrvelleTest::WindowDriver::windowsOnScreen(outputPath("quit-4-failure-screen.png"));
        EXPECT_EQ(visibleAlert()->property_text().get_value(),
                  "“Main Road” is ready to play. Do you want to remove the download archive?");
        ASSERT_TRUE(answer(1001));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience))
            << visibleAlert()->property_text().get_value();
        EXPECT_TRUE(controller->mainWindow().get_visible());
        EXPECT_FALSE(app.delegate()->quitWarningsDisplayed());
        // Installed, its size shows whole too.
        VDGameSizeCell *size = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                size = cellOf<VDGameSizeCell>(*controller);
                return size && size->label().get_mapped() && !size->label().get_text().empty();
            },
            patience));
        runMainLoopFor(0.3);
        EXPECT_FALSE(size->label().get_layout()->is_ellipsized()) << size->label().get_text();
        EXPECT_TRUE(savePNGWhenDrawn(controller->mainWindow(), "quit-5-size.png"));
    });
    EXPECT_EQ(status, 0);
}

} // namespace
