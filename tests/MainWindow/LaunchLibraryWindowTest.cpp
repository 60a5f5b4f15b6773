// The launch with a large library in the real window: the library loads while the main loop
// runs, and what a person sees of it is as it was when the launch waited for it. My Games at
// launch shows every record when the window first shows; My Games clicked while the library
// still loads shows its rows once every record is read, in the list's order, before the load's
// repairs; a link opened while the launch goes on acts on the loaded library.

#include "Client/App/VDURLEventQueue.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/TableFrames.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <giomm/file.h>
#include <optional>
#include <gtkmm/spinner.h>
#include <string>
#include <thread>
#include <vector>

using OrvelleTest::runMainLoopUntil;

namespace {

constexpr int kLaunchLibrarySize = 3000;

class LaunchLibraryWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    // Archived demos (shown signed out) in the Products folder the client will read, and
    // one returned purchase when `returnedProductID` is given.
    static void writeLaunchLibrary(int count, const std::string &returnedProductID = {})
    {
        const auto folder = VDConfigurationManager::sharedManager().productsDirectory();
        ASSERT_TRUE(folder);
        std::filesystem::create_directories(*folder);
        VDGameServices services;
        services.productsDirectory = [folder] { return *folder; };
        VDGameServices::install(std::move(services));
        for (int i = 0; i < count; ++i) {
            auto game = VDGame::create();
            game->setTitle("Launch Game " + std::to_string(i));
            game->setProductID(std::to_string(500000 + i));
            game->addTag("all");
            game->addTag("demo");
            game->setStatus(std::string(VDGameStatus::Primordial));
            game->encryptAndArchive();
        }
        if (!returnedProductID.empty()) {
            auto game = VDGame::create();
            game->setTitle("Given Back");
            game->setProductID(returnedProductID);
            game->addTag("all");
            game->addTag("purchase");
            game->addTag("returned");
            game->encryptAndArchive();
        }
        VDGameServices::current()->archives().queue().waitUntilAllOperationsAreFinished();
    }
};

TEST_F(LaunchLibraryWindowTest, MyGamesAtLaunchShowsEveryRecordWhenTheWindowFirstShows)
{
    writeLaunchLibrary(kLaunchLibrarySize);
    Platform::UserDefaults::standardUserDefaults().setInteger(std::int64_t(VDCategorySectionMyGames), "DefaultCategory");
    std::optional<std::size_t> rowsWhenFirstShown;
    const int status = runApplication([&](OrvelleApplication &app) {
        // Noted at the first loop turn that finds the window shown.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto *delegate = app.delegate();
                auto *controller = delegate ? delegate->uiController() : nullptr;
                if (!controller || !controller->mainWindow().get_visible())
                    return false;
                rowsWhenFirstShown = VDGameArrayController::sharedController()->arrangedObjects().size();
                return true;
            },
            patience));
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->sidebar()->tree().selectedParentIndex(), VDCategorySectionMyGames);
        EXPECT_EQ(controller->layout().mainViewContainer.get_visible_child_name(), "mygames");
        EXPECT_EQ(VDGameArrayController::sharedController()->arrangedObjects().size(),
                  std::size_t(kLaunchLibrarySize));
    });
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(rowsWhenFirstShown);
    EXPECT_EQ(*rowsWhenFirstShown, std::size_t(kLaunchLibrarySize)) << "the window showed a library still loading";
}

// The view's spinner, shown or not.
Gtk::Spinner *spinnerIn(Gtk::Widget &widget)
{
    if (auto *spinner = dynamic_cast<Gtk::Spinner *>(&widget))
        return spinner;
    for (auto *child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto *spinner = spinnerIn(*child))
            return spinner;
    return nullptr;
}

TEST_F(LaunchLibraryWindowTest, MyGamesClickedWhileTheLibraryLoadsShowsItsRowsOnceEveryRecordIsRead)
{
    writeLaunchLibrary(kLaunchLibrarySize);
    // The store first, as a plain start opens (an earlier test may have chosen My Games).
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey("DefaultCategory");
    // The home page answers only when the test lets it: until the page is drawn the launch
    // keeps the records it reads from the list, so My Games is clicked in the middle of the load.
    std::atomic<bool> answerHome{false};
    store.route("GET", "/", [&answerHome](const OrvelleStandin::StandinRequest &) {
        for (int i = 0; i < 600 && !answerHome; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return OrvelleStandin::StandinResponse::html("<!DOCTYPE html><html><body><p>Store</p></body></html>");
    });
    struct AnswerAtEnd {
        std::atomic<bool> &answer;
        ~AnswerAtEnd() { answer = true; }
    } answerAtEnd{answerHome};
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                controller = app.delegate() ? app.delegate()->uiController() : nullptr;
                return controller && controller->mainWindow().get_visible() && controller->mainWindow().get_width() > 0;
            },
            patience));
        VDGameManager *library = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (library = VDGameManager::sharedManager()) && library->isLoadingGameData(); }, patience));
        // What the screen gets is noted as it comes, however soon after the click.
        auto &games = *controller->gameViewController();
        auto *spinner = spinnerIn(games.rootWidget());
        ASSERT_NE(spinner, nullptr);
        bool spinnerShown = false;
        spinner->signal_map().connect([&] { spinnerShown = spinnerShown || spinner->get_spinning(); });
        // The first frame with the table on screen: how many records the list held, whether the
        // load had ended, and whether the titles in sight were the list's first ones.
        struct FirstFrame {
            std::size_t rows = 0;
            bool loadComplete = false;
            std::vector<std::string> shown, listed;
        };
        std::optional<FirstFrame> first;
        OrvelleTest::AfterEachFrame painted(controller->mainWindow(), [&] {
            auto *scroll = games.tableView().get_parent();
            if (first || !games.tableView().get_mapped() || !scroll)
                return;
            const auto &arranged = VDGameArrayController::sharedController()->arrangedObjects();
            first.emplace();
            first->rows = arranged.size();
            first->loadComplete = library->isLoadGameDataComplete();
            for (const auto &[height, title] : OrvelleTest::titlesInSight(*scroll))
                first->shown.push_back(title);
            for (std::size_t k = 0; k < first->shown.size() && k < arranged.size(); ++k)
                first->listed.push_back(arranged[k]->title());
        });
        ASSERT_TRUE(painted.following());
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *controller->sidebar(), 1, std::nullopt, patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return first && library->isLoadGameDataComplete(); }, patience));
        EXPECT_TRUE(spinnerShown) << "nothing showed that the library was on its way";
        EXPECT_EQ(first->rows, std::size_t(kLaunchLibrarySize)) << "the rows showed while records were still read";
        EXPECT_FALSE(first->loadComplete) << "the rows waited for the load's repairs";
        EXPECT_FALSE(first->shown.empty()) << "the table's first frame showed no row";
        EXPECT_EQ(first->shown, first->listed) << "the rows in sight were not the list's first ones";
        EXPECT_FALSE(spinner->get_mapped());
        EXPECT_FALSE(games.overlayView().get_visible()) << "an empty library's words over a full one";
        answerHome = true;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(LaunchLibraryWindowTest, ALinkOpenedDuringTheLaunchActsOnTheLoadedLibrary)
{
    // The queue is the process's: one that an earlier test in this process resumed holds nothing.
    if (!VDURLEventQueue::shared().isSuspended())
        GTEST_SKIP() << "an earlier launch in this process let the links through";
    writeLaunchLibrary(kLaunchLibrarySize, "777");
    const int status = runApplication([&](OrvelleApplication &app) {
        // Opened before the launch result: the link waits for the launch, then finds its record.
        app.open(Gio::File::create_for_uri("orvelle://run/777"));
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return visibleAlert() != nullptr; }, patience))
            << "the link found no record";
        EXPECT_EQ(visibleAlert()->property_text().get_value(), "“Given Back” can no longer be found in your account.");
        // Cancel, clicked: the record stays.
        auto *cancel = visibleAlert()->get_widget_for_response(1001);
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(OrvelleTest::WindowDriver(*visibleAlert()).click(*cancel));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
    });
    EXPECT_EQ(status, 0);
}

} // namespace
