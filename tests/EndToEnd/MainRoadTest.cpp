// The main road through the real code on real files, without the views: the wired library
// loads empty; the store's download answer for a demo reaches the library manager; the new
// record downloads its disk image from the stand-in store (checked chunks, join, verify),
// the image is attached and the game installed; the game becomes ready and the notification
// is posted; playing it starts the game's program, its end is observed and the run counted;
// the launch is reported to the store; a new library over the same folders loads the same
// record again from its archive file.

#include "Client/App/VDAlertFacilitySink.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/Clock.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Task.hpp"
#include "Platform/UI/ScriptedAlertPresenter.hpp"
#include "Platform/UI/UserNotifications.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tests/support/WiredServices.hpp"
#include "tools/orvelle-mainroad/MainRoadScenario.hpp"
#include "tools/standin-store/StandinDownloads.hpp"
#include "tools/standin-store/StandinProducts.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using OrvelleTest::runMainLoopUntil;

namespace {

constexpr double patience = 30; // seconds; generous for a loaded two-core machine
const std::string productID = "3001";
const std::string title = "Main Road";

class RecordingNotifications final : public Platform::UserNotifications {
public:
    std::vector<Platform::UserNotification> delivered;
    void deliver(const Platform::UserNotification &notification) override { delivered.push_back(notification); }
    void withdraw(const std::string &) override {}
};

class MainRoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.start());
        Platform::Error error;
        const auto made = MainRoad::makeGameImage(OrvelleTest::makeTemporaryFolder("image"), gate, &error);
        ASSERT_TRUE(made) << error.message;
        image = *made;
        MainRoad::offerDemo(downloads, endpoint, image, productID, title);

        // As the application starts: the store address, the folders, then the wiring.
        Platform::UserDefaults::standardUserDefaults().setVolatileDomain(
            {{VDEndpoints::StoreBaseURLKey, Platform::Value(store.baseURL())}});
        // The test machine may have no network at all: the store client is online from the start.
        ASSERT_TRUE(OrvelleTest::wireServicesAsTheApplicationDoes(presenter));

        auto downloadManager = Downloads::VDDownloadManager::sharedManager();
        ASSERT_TRUE(downloadManager);
        downloadManager->activateQueue();
        ASSERT_TRUE(downloadManager->isQueueActive());
    }

    void TearDown() override
    {
        library = {};
        VDArchiveManager::sharedManager().queue().waitUntilAllOperationsAreFinished();
        VDSetAlertPresenter(nullptr);
        VDXMLRPCClient::setSharedClient(nullptr);
        VDNetworkOnline = false;
        store.stop();
    }

    void openLibrary()
    {
        library = VDMakeWiredLibrary([this](VDGameManagerContext &context) {
            context.clock = &clock;
            context.notifications = &notifications;
        });
        library.manager->loadGameData();
    }

    std::vector<std::shared_ptr<VDGame>> content() const { return library.list->content(); }

    OrvelleStandin::StandinStore store;
    OrvelleStandin::XmlRpcEndpoint endpoint{store};
    OrvelleStandin::StandinDownloads downloads{store};
    fs::path gate = OrvelleTest::makeTemporaryFolder("gate") / "quit";
    fs::path image;
    std::shared_ptr<Platform::ScriptedAlertPresenter> presenter = std::make_shared<Platform::ScriptedAlertPresenter>();
    Platform::ManualClock clock{Platform::Clock::system().now()};
    RecordingNotifications notifications;
    VDWiredLibrary library;
};

} // namespace

TEST_F(MainRoadTest, DemoFromStoreAnswerToPlayedGameAndBackAfterRestart)
{
    // The library loads, empty.
    openLibrary();
    ASSERT_TRUE(library.manager->isLoadGameDataComplete());
    ASSERT_EQ(VDGameManager::sharedManager(), library.manager.get());
    ASSERT_EQ(VDGameArrayController::sharedController(), library.list.get());
    EXPECT_TRUE(content().empty());

    // The demo page's answer reaches the library manager; the record appears.
    library.manager->downloadDidReceiveResponse({nullptr, "demo page"}, MainRoad::demoPageResponse(store.baseURL(), productID, title));
    ASSERT_TRUE(runMainLoopUntil([&] { return !content().empty(); }, patience));
    const std::shared_ptr<VDGame> game = content().front();
    EXPECT_EQ(game->productID(), productID);
    EXPECT_EQ(game->title(), title);
    EXPECT_TRUE(game->isTaggedWithDemo());

    // Download, join, verify, attach, install: the game becomes a ready demo.
    ASSERT_TRUE(runMainLoopUntil([&] { return game->isDemoReady(); }, patience))
        << game->status() << " " << game->progressText();
    const auto detailCalls = endpoint.callsTo(std::string(VDXMLRPCMethodDownloadDetails));
    ASSERT_FALSE(detailCalls.empty());
    EXPECT_EQ(detailCalls.front().params.front().stringValue(), productID);
    EXPECT_EQ(MainRoad::md5OfFile(game->downloadPath()), MainRoad::md5OfFile(image));
    const fs::path demosInstall = *VDConfigurationManager::sharedManager().demosInstallDirectory();
    const fs::path app = *game->appURL();
    EXPECT_EQ(app.filename(), "Game.app");
    EXPECT_EQ(fs::weakly_canonical(app).string().rfind(fs::weakly_canonical(demosInstall).string(), 0), 0u)
        << app << " is outside " << demosInstall;
    EXPECT_TRUE(fs::exists(app / "Contents/MacOS/MainRoad"));
    EXPECT_EQ(game->bundleID(), "com.example.mainroad");

    // The user notification, with the product to show when clicked.
    ASSERT_EQ(notifications.delivered.size(), 1u);
    EXPECT_EQ(notifications.delivered.front().body, "The demo of “Main Road” is now ready to play!");
    EXPECT_EQ(notifications.delivered.front().defaultAction, std::optional<std::string>("app.show-product"));
    EXPECT_EQ(notifications.delivered.front().actionTarget, std::optional<std::string>(productID));

    // Playing starts the game's program; the launch is recorded and reported to the store.
    const auto launchedAt = clock.now();
    library.manager->playGame(game);
    ASSERT_TRUE(runMainLoopUntil([&] { return game->running(); }, patience));
    ASSERT_TRUE(runMainLoopUntil([&] { return game->lastPlayed().has_value(); }, patience));
    EXPECT_DOUBLE_EQ(game->lastPlayed()->secondsSince1970, launchedAt.secondsSince1970);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !endpoint.callsTo(std::string(VDXMLRPCMethodGameLaunchReport)).empty(); }, patience));
    EXPECT_EQ(endpoint.callsTo(std::string(VDXMLRPCMethodGameLaunchReport)).front().params,
              (Platform::Array{productID, "com.example.mainroad", "1", "0", "0"}));

    // A run of over a minute ends: it is counted.
    clock.advance(61);
    std::ofstream(gate).put('\n');
    ASSERT_TRUE(runMainLoopUntil([&] { return !game->running() && !game->launched(); }, patience));
    EXPECT_DOUBLE_EQ(game->totalTimePlayed().doubleValue(), 61);

    // A restart over the same folders finds the same library in its archive files.
    const std::string guid = game->GUID();
    const std::string appPath = app.string();
    library = {};
    VDArchiveManager::sharedManager().queue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(VDGameManager::sharedManager(), nullptr);
    openLibrary();
    ASSERT_EQ(content().size(), 1u);
    const auto reloaded = content().front();
    EXPECT_NE(reloaded.get(), game.get());
    EXPECT_EQ(reloaded->GUID(), guid);
    EXPECT_EQ(reloaded->productID(), productID);
    EXPECT_TRUE(reloaded->isDemoReady());
    EXPECT_EQ(reloaded->appURL(), std::optional<std::string>(appPath));
    EXPECT_DOUBLE_EQ(reloaded->totalTimePlayed().doubleValue(), 61);
    ASSERT_TRUE(reloaded->lastPlayed().has_value());
    // The archive keeps dates to the microsecond or so.
    EXPECT_NEAR(reloaded->lastPlayed()->secondsSince1970, launchedAt.secondsSince1970, 1e-3);
}
