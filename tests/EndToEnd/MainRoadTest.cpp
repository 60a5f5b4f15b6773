// The main road through the real code on real files, without the views: the wired library
// loads empty; the store's download answer for a demo reaches the library manager; the new
// record downloads its disk image from the stand-in store (checked chunks, join, verify),
// the image is attached and the game installed; the game becomes ready and the notification
// is posted; playing it starts the game's program, its end is observed and the run counted;
// the launch is reported to the store; a new library over the same folders loads the same
// record again from its archive file.

#include "Client/App/VDServiceWiring.hpp"
#include "Client/App/VDEndpoints.hpp"
#include "Client/App/VDAlertFacilitySink.hpp"
#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/CStrings.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/Clock.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Task.hpp"
#include "Platform/UI/ScriptedAlertPresenter.hpp"
#include "Platform/UI/UserNotifications.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"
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
};

void writeFile(const fs::path &path, const std::string &text, fs::perms perms = fs::perms(0644))
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, perms);
}

// "Game.app" whose program waits for the gate file (at most 30 s), then ends; an ISO 9660
// image of it named like a disk image.
fs::path makeGameImage(const fs::path &gate)
{
    const fs::path source = OrvelleTest::makeTemporaryFolder("game-source");
    const fs::path bundle = source / "Game.app";
    writeFile(bundle / "Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleExecutable</key><string>MainRoad</string>"
              "<key>CFBundleIdentifier</key><string>com.example.mainroad</string></dict></plist>\n");
    writeFile(bundle / "Contents/MacOS/MainRoad",
              "#!/bin/sh\ni=0\nwhile [ ! -e '" + gate.string() +
                  "' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\nexit 0\n",
              fs::perms(0755));
    // Some bulk, so that the image travels in several chunks.
    std::string filler(600 * 1024, '\0');
    for (std::size_t i = 0; i < filler.size(); ++i)
        filler[i] = static_cast<char>((i * 7919) ^ (i >> 9));
    writeFile(bundle / "Contents/Resources/data.bin", filler);

    const fs::path image = OrvelleTest::makeTemporaryFolder("image") / "MainRoad.dmg";
    const auto result = Platform::Task::run(
        "xorriso", {"-as", "mkisofs", "-R", "-V", "MAINROAD", "-o", image.string(), source.string()});
    EXPECT_TRUE(result.succeeded()) << result.standardError;
    return image;
}

std::string md5OfFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    Encryption::Digest digest{};
    Encryption::calculateDigest(Encryption::Bytes(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()),
                                digest);
    return Encryption::digestAsString(digest);
}

// What a store's demo page answers with, as the web view hands it over.
Platform::WebResponse demoPageResponse(const std::string &storeBase)
{
    Platform::WebResponse response;
    response.url = storeBase + "demo/?pid=" + productID;
    response.statusCode = 200;
    response.mimeType = "application/octet-stream";
    response.headers = {{"X-OVLCLIENT-ACTION", "downloadfile"},
                        {"X-OVLCLIENT-PID", productID},
                        {"X-OVLCLIENT-TITLE64", *CStrings::base64StringWithString(title)},
                        {"X-OVLCLIENT-TYPE", "demo"},
                        {"X-OVLCLIENT-CPUREQ", "intel"},
                        {"X-OVLCLIENT-CPUARCH", "0"},
                        {"X-OVLCLIENT-DEMOISFULL", "0"},
                        {"X-OVLCLIENT-UID", ""}};
    return response;
}

class MainRoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.start());
        image = makeGameImage(gate);
        downloads.addDiskFile("MainRoad.dmg", image, {std::uint64_t(128) << 10});
        endpoint.offerDownload(productID, {downloads.url("MainRoad.dmg"), md5OfFile(image), title});
        OrvelleStandin::StandinProduct demo;
        demo.productID = productID;
        demo.title = title;
        demo.isDemo = true;
        OrvelleStandin::serveProducts(endpoint, {demo});

        // As the application starts: the store address, the folders, then the wiring.
        Platform::UserDefaults::standardUserDefaults().setVolatileDomain(
            {{VDEndpoints::StoreBaseURLKey, Platform::Value(store.baseURL())}});
        ASSERT_TRUE(VDConfigurationManager::sharedManager().createFolders());
        VDWireFoundationServices();
        VDWireGameServices();
        VDWireServerServices();
        VDWireInstallServices();
        VDWireDownloadServices();
        VDWireLibrarySeams();
        VDSetAlertPresenter(presenter);

        // The test machine may have no network at all: the store client follows a fixed
        // reachability instead of the system's, and is online from the start.
        VDXMLRPCClient::Configuration client;
        client.alerts = VDAlertFacilitySink();
        client.reachability =
            std::make_unique<Platform::ManualReachability>(Platform::Reachability::Status::Reachable);
        VDXMLRPCClient::setSharedClient(VDXMLRPCClient::create(std::move(client)));
        OrvelleTest::runMainLoopFor(0.02);
        VDNetworkOnline = true;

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
    library.manager->downloadDidReceiveResponse({nullptr, "demo page"}, demoPageResponse(store.baseURL()));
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
    EXPECT_EQ(md5OfFile(game->downloadPath()), md5OfFile(image));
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
    writeFile(gate, "");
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
