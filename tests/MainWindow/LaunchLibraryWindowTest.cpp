// The launch with a large library in the real window: the library loads while the main loop
// runs, and what a person sees of it is as it was when the launch waited for it. My Games at
// launch shows every record when the window first shows; a link opened while the launch
// goes on acts on the loaded library.

#include "Client/App/VDURLEventQueue.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"

#include <cstdint>
#include <giomm/file.h>
#include <optional>
#include <string>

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
