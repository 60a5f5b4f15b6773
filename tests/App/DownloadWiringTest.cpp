// A game record downloads from the stand-in store through the wired engine: the details
// request goes over HTTP to the store's XML-RPC endpoint, the file comes from its "/dl/"
// route checked against the manifest and the whole-file MD5, and the result reaches the
// library with the very record that was queued.

#include "Client/App/VDDownloadManagerLibrarySeam.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/App/VDXMLRPCDownloadDetails.hpp"
#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDDebugChecks.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/ScriptedAlertPresenter.hpp"
#include "tests/Server/XmlRpcTestFixture.hpp"
#include "tools/standin-store/StandinDownloads.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The receiving end of a download. It keeps the shared pointers it is given, so a test can check
// for the very object it queued; removals and login requests are ignored.
struct RecordingLibrary final : Downloads::DownloadLibrary {
    std::vector<std::shared_ptr<Downloads::DownloadableGame>> completed, killed;
    void downloadComplete(const std::shared_ptr<Downloads::DownloadableGame> &game) override
    {
        completed.push_back(game);
    }
    void downloadKill(const std::shared_ptr<Downloads::DownloadableGame> &game) override { killed.push_back(game); }
    void removeGame(const std::shared_ptr<Downloads::DownloadableGame> &) override {}
    void requestLoginToQueue(const std::shared_ptr<Downloads::DownloadableGame> &) override {}
};

std::string md5Of(const std::string &bytes)
{
    Encryption::Digest digest{};
    Encryption::calculateDigest(
        Encryption::Bytes(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), digest);
    return Encryption::digestAsString(digest);
}

std::string fileContents(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Wires the services once for the suite and gives each test a fresh manager, library and alert
// presenter. The endpoint answers a details request with a file address and an MD5, downloads
// serves that file, and the manager reports the finished record to the library. Download folders
// and user defaults are shared by the tests, so a test that depends on their state has to set it
// up itself.
class DownloadWiringTest : public XmlRpcTestFixture {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(VDConfigurationManager::sharedManager().createFolders());
        VDWireAllServices();
    }

    void SetUp() override
    {
        // The base comes first, as the lines below use the store, client and endpoint it provides.
        XmlRpcTestFixture::SetUp();
        VDSetAlertPresenter(presenter);
        // 2.5 MiB in 1 MiB chunks: two whole chunks and a short last one.
        content.resize((5u << 20) / 2);
        // The bytes depend on the index alone, so the checksum is the same in every run. The shift
        // alters the pattern every 2048 bytes: byte 0 is 0, while byte 2048 is 1, because 2048 *
        // 131 has a zero low byte that is then xored with 1.
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>((i * 131) ^ (i >> 11));
        downloads.addFile("TestGame.dmg", content, {std::uint64_t(1) << 20});
        endpoint.offerDownload("2001", {downloads.url("TestGame.dmg"), md5Of(content), "Test Game"});

        Downloads::DownloadManagerContext context;
        context.operations = VDWiredDownloadOperationContext();
        // Only the source of the details is replaced; the other operations stay as the application
        // wires them. The lambda reads the client member when it is called, not when it is made.
        context.operations.details = std::make_shared<VDXMLRPCDownloadDetails>([this] { return client; });
        context.library = library;
        // Reports 1 TiB free, so that the outcome does not depend on the disk of the machine
        // running the test.
        context.homeFreeBytes = [] { return std::optional<std::uint64_t>(std::uint64_t(1) << 40); };
        context.homeVolumeName = [] { return std::string("Home"); };
        manager = Downloads::VDDownloadManager::create(std::move(context));
    }

    void TearDown() override
    {
        // Cleared here and not in the tests that set them, because a failed ASSERT leaves a test
        // early and would carry its switches into the next one.
        for (const char *key : {VDDebugLocalTestServer, VDDebugNoDownloadFailureReport, VDDebugNoChecksumFailureReport})
            Platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
        // Downloads are paused and the manager is let go while the store they talk to still
        // exists; the base teardown therefore comes last.
        manager->pauseAllDownloads();
        manager.reset();
        VDSetAlertPresenter(nullptr);
        XmlRpcTestFixture::TearDown();
    }

    // The product ID ties a record to what the endpoint offers: 2001 is the file offered in SetUp.
    // The tests expect records made here to land in the demos download folder.
    static std::shared_ptr<VDGame> demo(const std::string &productID)
    {
        return VDGame::createWithProductID(productID, "Test Game", true, "A", "", "", "", "", "");
    }

    std::shared_ptr<Platform::ScriptedAlertPresenter> presenter = std::make_shared<Platform::ScriptedAlertPresenter>();
    // Built on the store of the base class, which is constructed before this member and destroyed
    // after it.
    OrvelleStandin::StandinDownloads downloads{store};
    std::shared_ptr<RecordingLibrary> library = std::make_shared<RecordingLibrary>();
    std::shared_ptr<Downloads::VDDownloadManager> manager;
    std::string content;
};

} // namespace

TEST_F(DownloadWiringTest, ARecordDownloadsFromTheStandInAndComesBackToTheLibrary)
{
    auto game = demo("2001");
    manager->queueResumeGame(game);
    manager->activateQueue();
    // The work goes on in the main loop, so the test has to run it until the library is told. If
    // that never happens, the record's status and progress show how far it came.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !library->completed.empty(); }))
        << game->status() << " " << game->progressText();

    // Compares addresses, so an equal copy of the record would fail. The cast is needed because
    // the base part of a VDGame may lie at another address than the whole object.
    EXPECT_EQ(library->completed.front().get(), static_cast<Downloads::DownloadableGame *>(game.get()));
    const auto calls = endpoint.callsTo(std::string(VDXMLRPCMethodDownloadDetails));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().params, (Platform::Array{"2001", ""}));

    EXPECT_TRUE(game->isDownloadFinish());
    EXPECT_EQ(game->md5Checksum(), md5Of(content));
    EXPECT_EQ(game->installDir(), "Test Game");
    const fs::path joined = game->downloadPath();
    EXPECT_EQ(joined.parent_path(), fs::path(*VDConfigurationManager::sharedManager().demosDownloadDirectory()));
    // Hashes the file read back from disk, which checks the joined chunks without relying on the
    // manager's own verdict.
    EXPECT_EQ(md5Of(fileContents(joined)), md5Of(content));
    // "Demo Downloaded": a request of its own, on its way when the library hears of the end.
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil(
        [&] { return !endpoint.callsTo(std::string(VDXMLRPCMethodClientEvent)).empty(); }));
    EXPECT_TRUE(presenter->presented().empty());
}

TEST_F(DownloadWiringTest, RefusedDetailsFailTheRecordWithTheFacilitysAlert)
{
    // The store refuses with a negative result: the warning carries its message.
    endpoint.answer(std::string(VDXMLRPCMethodDownloadDetails), OrvelleStandin::XmlRpcAnswer::result("-2", "Not for sale."));
    auto game = demo("2001");
    manager->queueResumeGame(game);
    manager->activateQueue();
    // Waits for both, as the failed state and the alert need not arrive in the same turn of the
    // loop.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil(
        [&] { return game->isDownloadFail() && !presenter->presented().empty(); }));
    EXPECT_EQ(presenter->presented().front().request.title, "Failed to retrieve download details.");
    EXPECT_NE(presenter->presented().front().request.message.find("(Not for sale.)"), std::string::npos);
    EXPECT_TRUE(library->completed.empty());
}

TEST_F(DownloadWiringTest, DetailsFailingWithoutARefusalFailTheRecordQuietly)
{
    auto game = demo("9999"); // the store has nothing for it: a result outside 0-20 that is no refusal
    manager->queueResumeGame(game);
    manager->activateQueue();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return game->isDownloadFail(); }));
    // The absence of an alert cannot be waited for, so the loop runs a little longer to give a
    // late one the chance to appear.
    OrvelleTest::runMainLoopFor(0.2);
    EXPECT_TRUE(presenter->presented().empty());
    EXPECT_TRUE(library->completed.empty());
}

TEST_F(DownloadWiringTest, ARunningDownloadHoldsItsChunkFolderUntilItEnds)
{
    // The file's chunks are held: it runs until released.
    downloads.setFaultHook([](const OrvelleStandin::StandinRequest &request) {
        // The ".md5" request is answered so that the download gets past its manifest; every other
        // file request is held, which keeps the chunk folder in use while the test looks at it.
        return request.path.ends_with(".md5") ? OrvelleStandin::DownloadFault::None
                                              : OrvelleStandin::DownloadFault::Held;
    });
    EXPECT_TRUE(manager->heldChunkFolders().empty());
    auto game = demo("2001");
    manager->queueResumeGame(game);
    manager->activateQueue();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !manager->heldChunkFolders().empty(); }));
    // The folder is named after the file in the address with ".dl" added, inside the demos
    // download folder.
    const fs::path folder = fs::path(*VDConfigurationManager::sharedManager().demosDownloadDirectory()) /
                            "TestGame.dmg.dl";
    EXPECT_EQ(manager->heldChunkFolders(), std::vector<std::string>{folder.string()});

    downloads.release();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !library->completed.empty(); }));
    // A wait of its own, because the folder may be given up only after the library has heard of
    // the end.
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return manager->heldChunkFolders().empty(); }));
}

TEST_F(DownloadWiringTest, TheLibraryPostsTheQueueChangeWithTheDownloadManager)
{
    // The shared manager belongs to the whole process, so the earlier one is put back at the end.
    // The check in between is an EXPECT, which does not leave the test before that happens.
    const auto previous = Downloads::VDDownloadManager::sharedManager();
    Downloads::VDDownloadManager::setSharedManager(manager);
    VDDownloadManagerLibrarySeam seam;
    EXPECT_EQ(seam.queueNotificationObject(), static_cast<const void *>(manager.get()));
    Downloads::VDDownloadManager::setSharedManager(previous);
}

// The developers' switches are read from the settings at the time of the report: set, the
// store hears nothing of a failed download or a failed checksum; cleared, it hears of both.
TEST_F(DownloadWiringTest, FailureReportsFollowTheDevelopersSwitches)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    // Here off means that the reports are off, so true turns both switches on.
    for (bool off : {true, false}) {
        SCOPED_TRACE(off ? "switches on" : "switches off");
        defaults.setBool(off, VDDebugNoDownloadFailureReport);
        defaults.setBool(off, VDDebugNoChecksumFailureReport);
        // Each round must count only its own reports.
        endpoint.clearCalls();
        // No manifest and a whole-file checksum that the joined file cannot match; and a file
        // the server does not have.
        const std::string round = off ? "1" : "2";
        // Names and product IDs differ by round, so the second round meets no file or offer of the
        // first: round 1 uses BadSum1.dmg with 2012 and 2013, round 2 BadSum2.dmg with 2022 and
        // 2023.
        downloads.addFile("BadSum" + round + ".dmg", content, {});
        endpoint.offerDownload("20" + round + "2",
                               {downloads.url("BadSum" + round + ".dmg"), std::string(32, '0'), "Test Game"});
        endpoint.offerDownload("20" + round + "3",
                               {downloads.url("Missing" + round + ".dmg"), md5Of(content), "Test Game"});
        auto badSum = demo("20" + round + "2");
        auto missing = demo("20" + round + "3");
        manager->queueResumeGame(badSum);
        manager->queueResumeGame(missing);
        manager->activateQueue();
        // With reports off, the two failures are all there is to wait for. With reports on, both
        // calls must have arrived too, since they may come after the records have failed.
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] {
            return badSum->isDownloadFail() && missing->isDownloadFail() &&
                   (off || (!endpoint.callsTo(std::string(VDXMLRPCMethodChecksumFailureReport)).empty() &&
                            !endpoint.callsTo(std::string(VDXMLRPCMethodDownloadFailureReport)).empty()));
        })) << badSum->status() << " " << missing->status();
        // Gives a report that should not be sent time to reach the endpoint before the calls are
        // checked.
        OrvelleTest::runMainLoopFor(0.2);
        EXPECT_EQ(endpoint.callsTo(std::string(VDXMLRPCMethodChecksumFailureReport)).empty(), off);
        EXPECT_EQ(endpoint.callsTo(std::string(VDXMLRPCMethodDownloadFailureReport)).empty(), off);
    }
}

// With VDDebugLocalTestServer on, a game that the developers' server lists in its
// "OVL-Local.plist" comes from that server's "DMGs" folder; one it does not list, and every
// game with the switch off, from the store's address.
TEST_F(DownloadWiringTest, TheDevelopersServerServesTheGamesItLists)
{
    // A second set of files on the same store under another path, so one request log shows which
    // source a game came from.
    OrvelleStandin::StandinDownloads local{store, "/local/DMGs/"};
    local.addFile("Test Game 2.dmg", content, {std::uint64_t(1) << 20});
    // Maps a product ID to a file name. 2001 is listed and 2004, offered below, is not, which
    // gives one game for each case.
    store.page("/local/OVL-Local.plist",
               "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>2001</key>"
               "<string>Test Game 2.dmg</string></dict></plist>",
               "application/xml");
    downloads.addFile("Other.dmg", content, {std::uint64_t(1) << 20});
    endpoint.offerDownload("2004", {downloads.url("Other.dmg"), md5Of(content), "Other Game"});

    auto operations = VDWiredDownloadOperationContext();
    ASSERT_TRUE(operations.localTestServer); // the application's own wiring has one
    operations.details = std::make_shared<VDXMLRPCDownloadDetails>([this] { return client; });
    operations.localTestServer = std::make_shared<Downloads::VDLocalTestServerRedirect>(
        store.url("/local/"), std::make_shared<Platform::HttpClient>());
    Downloads::DownloadManagerContext context;
    context.operations = operations;
    context.library = library;
    context.homeFreeBytes = [] { return std::optional<std::uint64_t>(std::uint64_t(1) << 40); };
    context.homeVolumeName = [] { return std::string("Home"); };
    // The manager made in SetUp is stopped before it is replaced; TearDown then deals with the new
    // one.
    manager->pauseAllDownloads();
    manager = Downloads::VDDownloadManager::create(std::move(context));

    // Looks for an exact path, including the plain spaces in "Test Game 2.dmg", among the GET
    // requests since the log was last cleared.
    auto fetched = [&](const std::string &path) {
        const auto log = store.requestLog();
        return std::any_of(log.begin(), log.end(), [&](const auto &r) { return r.method == "GET" && r.path == path; });
    };
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        Platform::UserDefaults::standardUserDefaults().setBool(on, VDDebugLocalTestServer);
        store.clearRequestLog();
        library->completed.clear();
        // Removes the files of the round before, so that both games have to be fetched again. The
        // folder itself goes too, hence createFolders after it.
        fs::remove_all(*VDConfigurationManager::sharedManager().demosDownloadDirectory());
        ASSERT_TRUE(VDConfigurationManager::sharedManager().createFolders());
        auto listed = demo("2001");
        auto unlisted = demo("2004");
        manager->queueResumeGame(listed);
        manager->queueResumeGame(unlisted);
        manager->activateQueue();
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return library->completed.size() == 2; }))
            << listed->status() << " " << unlisted->status();
        // The listed game must come from exactly one source: the local one with the switch on, the
        // store with it off. The list itself is asked for only when the switch is on.
        EXPECT_EQ(fetched("/local/DMGs/Test Game 2.dmg"), on);
        EXPECT_EQ(fetched(downloads.path("TestGame.dmg")), !on);
        EXPECT_TRUE(fetched(downloads.path("Other.dmg")));
        EXPECT_EQ(fetched("/local/OVL-Local.plist"), on);
        // Both sources hold the same bytes, so the MD5 offered by the store fits either way; only
        // the request log tells them apart.
        EXPECT_EQ(md5Of(fileContents(listed->downloadPath())), md5Of(content));
    }
}
