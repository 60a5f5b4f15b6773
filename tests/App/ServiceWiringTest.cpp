// The wiring connects the seams to the real pieces: alerts reach the alert presenter, game
// records use the configuration manager's folders, the store-access code uses the
// configuration manager's identity folders and the timer utilities.

#include "Client/App/VDAlertFacilitySink.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/App/VDWakeWindowScheduler.hpp"
#include "Client/Foundation/FoundationAlerts.hpp"
#include "Client/Foundation/NSImageEx.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/Server/VDIdentityFolders.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/UI/ScriptedAlertPresenter.hpp"
#include "tests/support/MainLoop.hpp"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using OrvelleTest::runMainLoopUntil;

namespace {

// The wiring is process-wide and done once for the suite, while each test gets its own presenter,
// so alerts recorded by one test are not seen by the next.
class ServiceWiringTest : public testing::Test {
  protected:
    // As the application starts: folders first, then the wiring.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(VDConfigurationManager::sharedManager().createFolders());
        VDWireAllServices();
        VDWireAllServices(); // a second call changes nothing
    }

    void SetUp() override { VDSetAlertPresenter(presenter); }
    void TearDown() override { VDSetAlertPresenter(nullptr); }

    // Runs the main loop until an alert has been presented and returns the first one, or null on
    // timeout, which callers check before use. The pointer refers to the presenter's own record,
    // so it must not be kept beyond the presenter.
    const Platform::AlertRequest *waitForAlert()
    {
        if (!runMainLoopUntil([&] { return !presenter->presented().empty(); }))
            return nullptr;
        return &presenter->presented().front().request;
    }

    std::shared_ptr<Platform::ScriptedAlertPresenter> presenter =
        std::make_shared<Platform::ScriptedAlertPresenter>();
};

// Compares resolved paths, so a symbolic link in the home folder does not matter. For
// /d/Net/Products in /d/Net the relative path is "Products", which is inside; for /d/Other it is
// "../Other", whose first part is "..", so it is outside. The folder itself gives "." and counts
// as inside.
bool isInside(const fs::path &path, const fs::path &folder)
{
    const auto relative = fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(folder));
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

TEST_F(ServiceWiringTest, FoundationAlertsReachThePresenterAndAnswerBack)
{
    // Zero means not answered yet, so the wait below relies on the scripted response being another
    // number.
    std::atomic<int> answer = 0;
    FoundationAlerts::Request request{FoundationAlertStrings::noChangesTitle,
                                      std::string(FoundationAlertStrings::defaultLocationMessage),
                                      "OK",
                                      "Cancel",
                                      {},
                                      FoundationAlerts::Critical};
    // The answer is scripted before the alert is shown, so it is ready whenever the presenter is
    // asked.
    presenter->script({Platform::AlertResponse::second, false});
    FoundationAlerts::shared()->show(request, [&](int chosen) { answer = chosen; });

    const auto *shown = waitForAlert();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title, "No changes were made.");
    EXPECT_EQ(shown->message, "The 'Orvelle' folder is at the default location.");
    EXPECT_EQ(shown->style, Platform::AlertStyle::Critical);
    EXPECT_EQ(shown->buttonTitles, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_TRUE(runMainLoopUntil([&] { return answer != 0; }));
    EXPECT_EQ(answer, Platform::AlertResponse::second);
}

TEST_F(ServiceWiringTest, DirectErrorAlertReportsItsClosing)
{
    bool closed = false;
    presenter->script({Platform::AlertResponse::first, false});
    // The closing callback takes no response, so only the fact that it runs is checked. The note
    // passed as second argument has to become the alert's message, in place of the error's own "No
    // folder".
    FoundationAlerts::shared()->showDirectError(Platform::Error{"DirectoryLocations", 4, "No folder", {}},
                                                FoundationAlertStrings::homeFolderNote,
                                                [&] { closed = true; });
    const auto *shown = waitForAlert();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->message, FoundationAlertStrings::homeFolderNote);
    EXPECT_TRUE(runMainLoopUntil([&] { return closed; }));
}

TEST_F(ServiceWiringTest, MissingResourceImageRaisesTheDamagedApplicationAlert)
{
    presenter->script({Platform::AlertResponse::third, false}); // "Ignore": the test goes on
    NSImageEx::resourceImageNamed("no-such-image-in-the-bundle");
    const auto *shown = waitForAlert();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title, "This application appears to be damaged or incomplete.");
    EXPECT_NE(shown->message.find("(error 900)"), std::string::npos);
}

TEST_F(ServiceWiringTest, StoreAccessAlertsAreFilledFromTheCatalogue)
{
    // The arguments fill the placeholders in order: "7" goes to %d and the second text to %@. That
    // text contains a %@ of its own, which must appear literally; formatting the finished message
    // again would try to fill it.
    VDAlertFacilitySink()(VDMakeAlertRequest("Connection Error",
                                             "Error %d occurred while connecting to the Server (%@)",
                                             {"7", "%@ not a format"}, VDAlertStyle::Warning));
    const auto *shown = waitForAlert();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title, "Connection Error");
    EXPECT_EQ(shown->message, "Error 7 occurred while connecting to the Server (%@ not a format)");
    EXPECT_EQ(shown->style, Platform::AlertStyle::Warning);
}

TEST_F(ServiceWiringTest, GameRecordsUseTheConfigurationManagersFolders)
{
    const auto services = VDGameServices::current();
    ASSERT_TRUE(services->productsDirectory);
    const fs::path products = services->productsDirectory();
    EXPECT_TRUE(fs::is_directory(products));
    EXPECT_TRUE(isInside(products, Platform::StandardFolders::dataHome() / "OrvelleNet"));
    EXPECT_EQ(products.filename(), "Products");

    ASSERT_TRUE(services->bookmarks);
    const auto install = VDConfigurationManager::sharedManager().installDirURL();
    ASSERT_TRUE(install);
    const fs::path game = fs::path(*install) / "Game.app";
    fs::create_directories(game);
    // The folder is created first so that the bookmark refers to something real. Making and
    // resolving it is a round trip that has to lead back to the same path.
    const auto bookmark = services->bookmarks->bookmarkForPath(game.string());
    ASSERT_TRUE(bookmark);
    const auto resolved = services->bookmarks->resolveBookmark(*bookmark);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(fs::path(resolved->path), game);
}

// Storing the install folder again (a moved folder's bookmark renewed) happens on install and
// removal workers too: the library's records, which the main thread changes, are asked there.
TEST_F(ServiceWiringTest, AnInstallFolderStoredOnAWorkerRenewsTheGamesOnTheMainThread)
{
    auto library = VDMakeWiredLibrary(nullptr);
    const auto install = VDConfigurationManager::sharedManager().installDirURL();
    ASSERT_TRUE(install);
    // A game whose folder was renamed since its application's bookmark was made.
    const fs::path before = fs::path(*install) / "Games/Before/Game.app";
    const fs::path after = fs::path(*install) / "Games/After/Game.app";
    fs::create_directories(before);
    auto game = VDGame::create();
    game->setTitle("Moved");
    // The application's path is set while the folder still has its old name. The rename below then
    // moves its parent, so the stored path is out of date and only a renewal can find "After".
    game->setAppURL(before.string());
    library.list->addGameToContent(game);
    fs::rename(before.parent_path(), after.parent_path());

    // Joining waits for the worker without running the main loop. A path that is still the old one
    // right afterwards shows that the worker did not renew the game itself; the new path may
    // appear only once the loop runs.
    std::thread([&] {
        EXPECT_TRUE(VDConfigurationManager::sharedManager().setInstallDirURL(*install));
    }).join();
    EXPECT_EQ(game->appPath(), before.string()) << "the worker read the game list";
    EXPECT_TRUE(runMainLoopUntil([&] { return game->appPath() == after.string(); }));
}

TEST_F(ServiceWiringTest, GameRecordsFollowTheOnlineFlagAndSignedInUser)
{
    const auto services = VDGameServices::current();
    // The flag is global, so its value is put back after the loop. Trying both values on the same
    // services object shows that online() reads the flag at each call and does not keep the value
    // from the wiring.
    const bool before = VDNetworkOnline;
    for (bool online : {true, false}) {
        VDNetworkOnline = online;
        EXPECT_EQ(services->online(), online);
    }
    VDNetworkOnline = before;
    EXPECT_EQ(services->userID(), std::nullopt); // no account toolbar, nobody signed in
    EXPECT_TRUE(services->sendGameLoadFailureReport);
}

TEST_F(ServiceWiringTest, IdentityFilesLiveInTheConfigurationManagersFolders)
{
    auto &manager = VDConfigurationManager::sharedManager();
    EXPECT_EQ(VDIdentityFolders::metricsDirectory(), fs::path(*manager.metricsDirectory()));
    EXPECT_EQ(VDIdentityFolders::applicationSupportHiddenDirectory(),
              fs::path(*manager.applicationSupportHiddenDirectory()));
}

TEST(WakeWindowSchedulerTest, FiresAtOnceOffTheMainThreadUntilCancelled)
{
    // The count is atomic because the callback may run on another thread than the one polling it
    // here.
    std::atomic<int> runs = 0;
    auto cancel = VDWakeWindowScheduler()(0, 3600, [&] { ++runs; });
    EXPECT_TRUE(runMainLoopUntil([&] { return runs > 0; }));
    // Cancelled after the first run; the further 0.2 seconds would let a repeat show itself as a
    // count above 1.
    cancel();
    OrvelleTest::runMainLoopFor(0.2);
    EXPECT_EQ(runs, 1);
}
