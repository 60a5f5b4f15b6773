#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/DownloadProgressText.hpp"
#include "Client/Downloads/VDDownloadManager.hpp"
#include "tests/Downloads/DownloadFakes.hpp"
#include "tests/Downloads/DownloadTestSupport.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

using namespace Downloads;
using namespace DownloadTest;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;

// An operation's owner that keeps what each operation reports.
struct Collector : VDDownloadOperationDelegate {
    // Results stay in order of arrival, so a test that shares one collector between operations
    // tells them apart by index: the handshake test finds the time-out at 0 and the later success
    // at 1.
    std::vector<DownloadResult> results;
    int finished = 0, kills = 0;
    void downloadComplete(const DownloadResult &r) override { results.push_back(r); }
    void downloadKill(const std::shared_ptr<DownloadableGame> &) override { ++kills; }
    void downloadExpected(const std::shared_ptr<VDDownloadOperation> &) override {}
    void downloadProgress(const VDDownloadOperation *, std::uint64_t, std::int64_t) override {}
    void downloadProgressFinished(const VDDownloadOperation *, std::int64_t) override { ++finished; }
    void queuedGameStatusChanged() override {}
};

} // namespace

// Gives each test a served file, a game, the fakes and a manager wired to them. The manager's
// callbacks capture this fixture, so a manager must not outlive it.
class DownloadManagerTest : public DownloadFixture {
  protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        // Games and demos get separate folders. They are set and created before the manager is
        // made, and a test can reset one to act out a folder that cannot be had.
        folders->games = savePath / "Games" / "Downloads";
        folders->demos = savePath / "Demos" / "Downloads";
        std::filesystem::create_directories(*folders->games);
        std::filesystem::create_directories(*folders->demos);
        manager = makeManager();
        // Three full chunks and a short one: 3 * 1048576 + 77 = 3145805 bytes, so the fourth chunk
        // holds just 77. The seed is fixed, so the digest is the same on every run.
        content = randomBytes(3 * MiB + 77, 3);
        downloads.addFile("Game.dmg", content, {.manifestChunkSize = MiB});
    }
    // Builds a manager on the current environment and the shared fakes. Tests call it again after
    // changing environment, or to stand for the next start of the program.
    std::shared_ptr<VDDownloadManager> makeManager()
    {
        DownloadManagerContext context;
        // The exit callback only notes the status, so a test can check a fatal error without
        // ending the test process.
        context.operations = {environment, details, alerts, folders,
                              [this](int status) { exitStatus = status; }};
        context.library = library;
        // The member is read at the time of the call, so a test can change freeBytes under a
        // manager that already exists.
        context.homeFreeBytes = [this] { return freeBytes; };
        context.homeVolumeName = [] { return std::string("home"); };
        return VDDownloadManager::create(context);
    }
    // Runs after a failed assertion too, when a download may still be going, so the downloads are
    // paused before the manager is let go. It reaches only the manager held in the member; one
    // made in a local variable is the test's own business.
    void TearDown() override
    {
        manager->pauseAllDownloads();
        manager.reset();
    }
    // The store's answer for a bought game. The checksum is worked out from the very bytes the
    // server holds, so a complete download agrees with it.
    Platform::Dictionary purchase() const
    {
        return {{"Purchased", true},
                {"FullURL", downloads.url("Game.dmg")},
                {"FullChecksum", md5Hex(content)},
                {"InstallDir", "Test Game"}};
    }

    std::shared_ptr<FakeDetails> details = std::make_shared<FakeDetails>();
    std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>();
    std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
    std::shared_ptr<FakeFolders> folders = std::make_shared<FakeFolders>();
    std::shared_ptr<FakeGame> game = std::make_shared<FakeGame>();
    std::shared_ptr<VDDownloadManager> manager;
    // Ample by default, so that disk space does not interfere with tests about other things; no
    // value means the free space cannot be learnt.
    std::optional<std::uint64_t> freeBytes = 100 * GiB;
    // Stays empty until the exit callback runs, which tells "not called" apart from a status of 0.
    std::optional<int> exitStatus;
    std::string content;
};

TEST_F(DownloadManagerTest, QueuedPurchaseDownloadsAndReachesTheLibrary)
{
    // With autoAnswer set the fake replies by itself; without it, requests pile up in
    // details->requests for the test to answer by hand.
    details->autoAnswer = purchase();
    alerts->answer = 1000; // Resume
    // The queue has not been activated yet, so queueing asks whether to resume; the prepared
    // answer sets it going.
    manager->queueGame(game);
    EXPECT_TRUE(alerts->has("Resume all downloads?"));
    EXPECT_TRUE(manager->isQueueActive());
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !library->completed.empty(); }));
    // The first status is taken from the recorded history, because by now currentStatus has moved
    // on to the finish.
    EXPECT_EQ(game->statuses.front(), VDStatusDownloadInitialized);
    EXPECT_EQ(game->currentStatus, VDStatusDownloadFinish);
    EXPECT_EQ(game->downloadPath, (*folders->games / "Game.dmg").string());
    EXPECT_EQ(game->installDir, "Test Game");
    EXPECT_EQ(details->requests.at(0).method, Downloads::VDXMLRPCMethodPurchaseDownloadDetails);
    EXPECT_EQ(details->sent.at(0).first, Downloads::VDXMLRPCMethodClientEvent);
    // The library hears of the finished game before the operation need have left the queue.
    // Without this wait the old operation could be counted, or taken for a running download, in
    // the next step.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return manager->operationCount() == 0; }));

    // Queueing a game twice keeps one operation and shows "Show Me".
    manager->queueGame(game);
    manager->queueGame(game);
    manager->queueResumeGame(game);
    // The main loop does not turn between the three calls and this count, so it shows what
    // queueing itself did: three calls, one operation.
    EXPECT_EQ(manager->allDownloadsCount(), 1u);
    EXPECT_TRUE(alerts->has("“Test Game” is currently downloading."));
}

TEST_F(DownloadManagerTest, WhileTheDiskLagsTheBarAndTheTextGiveTheSameBytes)
{
    // The disk takes no chunk until the test lets it.
    struct HeldDisk {
        // Guards open, which the test sets while a writer may be waiting for it on another thread.
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        void wait()
        {
            std::unique_lock lock(mutex);
            // The predicate is checked before sleeping and after each wake-up, so a release that
            // came earlier is not missed and a spurious wake-up does not let a chunk through.
            changed.wait(lock, [this] { return open; });
        }
        void release()
        {
            std::lock_guard lock(mutex);
            // Once open, the disk stays open: later chunks pass straight through, and a second
            // release changes nothing.
            open = true;
            changed.notify_all();
        }
    };
    auto disk = std::make_shared<HeldDisk>();
    // The deleter releases the disk and frees nothing, as the shared pointer owns it. It covers an
    // assertion that leaves the test early, when a writer would otherwise stay blocked and hold up
    // the fixture's clean-up.
    const std::unique_ptr<HeldDisk, std::function<void(HeldDisk *)>> releasedAtTheEnd(
        disk.get(), [](HeldDisk *held) { held->release(); });
    environment.beforeChunkWrite = [disk] { disk->wait(); };
    // The manager from SetUp was made before the hook was set, so a new one takes its place.
    manager = makeManager();
    details->autoAnswer = purchase();
    alerts->answer = 1000; // Resume
    manager->queueGame(game);

    // Every byte is in, none written: the bar is full and the text says so too.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return game->fraction >= 1.0; }));
    EXPECT_EQ(game->currentStatus, VDStatusDownloadStart);
    const std::string size = DownloadProgressText::byteCount(content.size());
    // rfind with position 0 matches only at the start of the text, so the part after the dash,
    // which may vary, is left unchecked.
    EXPECT_EQ(game->progressText.rfind(size + " of " + size + " downloaded - ", 0), 0u) << game->progressText;

    disk->release();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !library->completed.empty(); }));
    EXPECT_EQ(game->currentStatus, VDStatusDownloadFinish);
}

TEST_F(DownloadManagerTest, HandshakeTimelineAndLateAnswers)
{
    // No answer at all: 7 requests, then the time-out alert and 116.
    auto collector = std::make_shared<Collector>();
    // One collector serves the three operations below, so the counts in results and kills run on
    // from part to part.
    auto &results = collector->results;
    DownloadOperationContext context{environment, details, alerts, folders, [](int) {}};
    Platform::OperationQueue queue;
    // No autoAnswer is set in this test, so the requests of this operation stay unanswered until
    // the handshake gives up.
    auto silent = std::make_shared<VDDownloadOperation>(game, collector, context);
    queue.addOperation(silent);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !results.empty(); }));
    EXPECT_EQ(details->requests.size(), 7u);
    EXPECT_EQ(results[0].error.code, VDDownloadOperationErrorHandshakeTimeout);
    // The operation has already shown the time-out alert itself, so the result tells its owner not
    // to show another.
    EXPECT_FALSE(results[0].showAlert);
    EXPECT_TRUE(alerts->has("The connection to the Server has timed out."));
    EXPECT_EQ(game->currentStatus, VDStatusDownloadFail);
    // An answer that arrives after the end starts nothing.
    details->requests[3].success(purchase());
    OrvelleTest::runMainLoopFor(0.1);
    EXPECT_EQ(silent->downloadFile(), nullptr);
    queue.waitUntilAllOperationsAreFinished();

    // Details after the second request: no third request.
    details->requests.clear();
    auto answered = std::make_shared<VDDownloadOperation>(std::make_shared<FakeGame>(), collector, context);
    queue.addOperation(answered);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return details->requests.size() == 2; }));
    details->requests[1].success(purchase());
    // The time-out left one result, so the second entry belongs to this operation.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return results.size() == 2; }));
    EXPECT_TRUE(isDownloadSuccess(results[1].error));
    EXPECT_EQ(details->requests.size(), 2u);

    // A kill during the handshake ends the operation at once.
    details->requests.clear();
    auto killed = std::make_shared<VDDownloadOperation>(std::make_shared<FakeGame>(), collector, context);
    queue.addOperation(killed);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return details->requests.size() == 1; }));
    killed->killDownloadFile();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return queue.operationCount() == 0; }));
    // The owner's notice is awaited apart from the empty queue, so the test does not depend on
    // which of the two comes first.
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return collector->kills == 1; }));
    // A killed operation lets go of its game, so code that holds on to the operation must expect
    // null here.
    EXPECT_EQ(killed->game(), nullptr);
}

// A download address the engine refuses says which request could not be resolved: the game's,
// or the address itself for a game the store gave no title.
TEST_F(DownloadManagerTest, ARefusedAddressSaysWhichRequestCouldNotBeResolved)
{
    // The server really holds this file, so the refusal comes from the address and not from a
    // missing download.
    downloads.addFile("Game.exe", content, {});
    const std::string address = downloads.url("Game.exe");
    auto answer = purchase();
    answer["FullURL"] = address;
    details->autoAnswer = answer;
    DownloadOperationContext context{environment, details, alerts, folders, [](int) {}};
    // The second pass has an empty title, so the message quotes the full address where the first
    // quotes "Test Game".
    for (const std::string title : {"Test Game", ""}) {
        SCOPED_TRACE(title);
        auto collector = std::make_shared<Collector>();
        auto refused = std::make_shared<FakeGame>();
        refused->name = title;
        Platform::OperationQueue queue;
        queue.addOperation(std::make_shared<VDDownloadOperation>(refused, collector, context));
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !collector->results.empty(); }));
        const DownloadResult &result = collector->results.front();
        EXPECT_EQ(result.error.code, VDDownloadErrorInvalidURL);
        EXPECT_EQ(result.title, "The download URL is invalid or missing.");
        EXPECT_EQ(result.message,
                  "The download request for “" + (title.empty() ? address : title) + "” could not be resolved.");
        // The result can arrive before the operation has left the queue, so the queue is drained
        // before it goes out of scope.
        queue.waitUntilAllOperationsAreFinished();
    }
}

TEST_F(DownloadManagerTest, DetailsRefusalsAndSignIn)
{
    DownloadOperationContext context{environment, details, alerts, folders, [](int) {}};
    // A null alert means that none may be shown.
    struct Case {
        const char *what;
        bool loggedIn, demo;
        Platform::Dictionary reply;
        const char *alert;
    };
    // A reply without the Purchased key counts the same as an explicit false. A demo needs no
    // purchase but fails on an empty address. The last case fails for want of a sign-in, without
    // an alert.
    const Case cases[] = {
        {"not purchased", true, false, {{"Purchased", false}}, "An unknown error occurred."},
        {"no Purchased key", true, false, {}, "An unknown error occurred."},
        {"demo without URL", true, true, {{"DemoURL", ""}}, "Failed to retrieve a download URL."},
        {"purchase, no sign-in", false, false, {}, nullptr},
    };
    for (const auto &c : cases) {
        details->loggedIn = c.loggedIn;
        details->autoAnswer = c.reply;
        alerts->shown.clear();
        auto g = std::make_shared<FakeGame>();
        g->demo = c.demo;
        Platform::OperationQueue queue;
        // The empty weak pointer stands for an owner that is gone: the operation must still fail
        // the game and end.
        queue.addOperation(
            std::make_shared<VDDownloadOperation>(g, std::weak_ptr<VDDownloadOperationDelegate>(), context));
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return queue.operationCount() == 0; })) << c.what;
        EXPECT_EQ(g->currentStatus, VDStatusDownloadFail) << c.what;
        if (c.alert) {
            EXPECT_TRUE(alerts->has(c.alert)) << c.what;
        } else
            EXPECT_TRUE(alerts->shown.empty()) << c.what;
    }
    // The manager asks for a sign-in instead of queueing a purchase.
    details->loggedIn = false;
    manager->queueGame(game);
    EXPECT_EQ(library->loginRequests.size(), 1u);
    EXPECT_EQ(manager->operationCount(), 0u);
    EXPECT_TRUE(game->statuses.empty());
}

// A failed details request: an error gives the error alert, a negative result the warning
// with the server's message and the game's box shot, anything else no alert; the game fails
// every time.
TEST_F(DownloadManagerTest, DetailsFailuresFollowTheStoresAlertRules)
{
    DownloadOperationContext context{environment, details, alerts, folders, [](int) {}};
    const Platform::Error offline{"HttpClient", -1009, "The Internet connection appears to be offline.", {}};
    struct Case {
        const char *what;
        std::optional<Platform::Error> error;
        // With neither an error nor a record the request failed without saying why, which is the
        // last case.
        std::optional<Platform::Dictionary> record;
        std::optional<std::string> message; // none: no alert
        bool errorAlert;
    };
    // A negative result is a refusal whether it comes as the number -3 or as the text "-1", and a
    // missing message leaves the brackets empty. The positive 25 is not a refusal. The empty text
    // of the transport error only says that an alert is expected; its wording is not compared.
    const Case cases[] = {
        {"transport error", offline, std::nullopt, "", true},
        {"refused with a message", std::nullopt,
         Platform::Dictionary{{"result", -3}, {"message", "Not for sale."}},
         "The information needed to download Test Game was not returned by the Server (Not for sale.).",
         false},
        {"refused without a message", std::nullopt, Platform::Dictionary{{"result", "-1"}},
         "The information needed to download Test Game was not returned by the Server ().", false},
        {"a result that is no refusal", std::nullopt, Platform::Dictionary{{"result", 25}}, std::nullopt,
         false},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto &c : cases) {
        details->autoFailure.emplace(c.error, c.record);
        alerts->shown.clear();
        auto g = std::make_shared<FakeGame>();
        // Nothing is drawn: the image only has to exist, since the check below compares the
        // pointer and not the pixels.
        g->picture = Platform::Image::drawn(16, 16, [](const Cairo::RefPtr<Cairo::Context> &, const Platform::ImageRect &) {});
        ASSERT_NE(g->picture, nullptr);
        Platform::OperationQueue queue;
        queue.addOperation(
            std::make_shared<VDDownloadOperation>(g, std::weak_ptr<VDDownloadOperationDelegate>(), context));
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return queue.operationCount() == 0; })) << c.what;
        EXPECT_EQ(g->currentStatus, VDStatusDownloadFail) << c.what;
        // This must stop the test when it fails, because the code below reads the first alert.
        ASSERT_EQ(alerts->shown.size(), c.message ? 1u : 0u) << c.what;
        if (!c.message)
            continue;
        const DownloadAlert &alert = alerts->shown.front();
        EXPECT_EQ(alert.error.has_value(), c.errorAlert) << c.what;
        EXPECT_EQ(alert.iconGame, g) << c.what;
        if (!c.errorAlert) {
            EXPECT_EQ(alert.title, "Failed to retrieve download details.") << c.what;
            EXPECT_EQ(alert.message, *c.message) << c.what;
            // The warning is made with the game's box shot as its picture.
            EXPECT_EQ(alert.iconImage, g->picture) << c.what;
        }
    }
    details->autoFailure.reset();
}

TEST_F(DownloadManagerTest, NoDownloadFolderEndsTheProgramWithFailure)
{
    folders->games.reset();
    details->autoAnswer = purchase();
    alerts->answer = 1000;
    manager->queueGame(game);
    // The exit status is the outcome to wait for, as no file can reach the library without a
    // folder.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return exitStatus.has_value(); }));
    EXPECT_NE(*exitStatus, 0);
    EXPECT_TRUE(alerts->has("A critical error occurred while trying to create the download folder."));
}

TEST_F(DownloadManagerTest, FreeSpaceRules)
{
    struct Case {
        std::int64_t expected;
        std::uint64_t received, need;
    };
    // Nothing is needed for an unknown size (0 or -1), or once as much as expected has arrived.
    // Otherwise the rest plus a margin is needed: 100 MiB asks for 10 MiB more, while 20 GiB asks
    // for 512 MiB more and not a tenth, which would be 2 GiB. With 2 of 10 GiB received, the need
    // is 8 GiB plus 512 MiB.
    const Case cases[] = {
        {0, 0, 0},
        {-1, 0, 0},
        {100 * MiB, 100 * MiB, 0},
        {100 * MiB, 200 * MiB, 0},
        {100 * MiB, 0, 110 * MiB},
        {20 * GiB, 0, 20 * GiB + 512 * MiB},
        {10 * GiB, 2 * GiB, 8 * GiB + 512 * MiB},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDDownloadManager::bytesNeeded(c.expected, c.received), c.need)
            << c.expected << "/" << c.received;

    // Exactly 512 MiB still counts as low, and a single byte more lets the queue start.
    freeBytes = 512 * MiB;
    manager->activateQueue();
    EXPECT_FALSE(manager->isQueueActive());
    EXPECT_TRUE(alerts->has("This computer’s disk is low on space."));
    freeBytes = 512 * MiB + 1;
    manager->activateQueue();
    EXPECT_TRUE(manager->isQueueActive());

    // Free space that cannot be learnt is no limit: no alert, the queue runs.
    alerts->shown.clear();
    freeBytes.reset();
    auto unknown = VDDownloadManager::create(
        {{environment, details, alerts, folders, {}}, library, [this] { return freeBytes; }, {}, {}});
    unknown->activateQueue();
    EXPECT_TRUE(unknown->isQueueActive());
    details->autoAnswer = purchase();
    // The queue already runs, so resuming the game raises no question; the check for no alerts
    // below covers the whole download.
    unknown->queueResumeGame(game);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !library->completed.empty(); }));
    EXPECT_TRUE(alerts->shown.empty());
}

// Starting "Foo-1.2.dmg" sweeps the chunk folders of other versions of it, but not the one of
// "Foo-1.2-DLC.dmg", which is still downloading.
TEST_F(DownloadManagerTest, TheSweepOfOtherVersionsSparesRunningDownloads)
{
    // Another seed than the game's content, so the two files cannot be mistaken for each other,
    // and again four chunks, the last of 5 bytes.
    const std::string addOn = randomBytes(3 * MiB + 5, 4);
    downloads.addFile("Foo-1.2-DLC.dmg", addOn, {.manifestChunkSize = MiB});
    downloads.addFile("Foo-1.2.dmg", content, {.manifestChunkSize = MiB});
    // The add-on's later chunks are held: it still runs when the game's download starts and ends.
    downloads.setFaultHook([](const OrvelleStandin::StandinRequest &r) {
        // Only a range that starts at byte 0 gets through for the add-on. A request without a
        // Range header passes too, and so does the game's own file.
        const bool laterAddOnChunk = r.path == "/dl/Foo-1.2-DLC.dmg" && r.header("Range") &&
                                     r.header("Range")->rfind("bytes=0-", 0) != 0;
        return laterAddOnChunk ? OrvelleStandin::DownloadFault::Held : OrvelleStandin::DownloadFault::None;
    });
    // Answers one request by its index. The games are queued one after the other, each once the
    // previous request is in, so 0 is the add-on and 1 the game.
    auto answer = [&](std::size_t request, const std::string &name, const std::string &bytes) {
        details->requests.at(request).success(
            {{"Purchased", true}, {"FullURL", downloads.url(name)}, {"FullChecksum", md5Hex(bytes)}});
    };
    manager->activateQueue();
    auto addOnGame = std::make_shared<FakeGame>();
    addOnGame->id = "2001";
    manager->queueResumeGame(addOnGame);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return details->requests.size() == 1; }));
    answer(0, "Foo-1.2-DLC.dmg", addOn);
    auto firstChunk = [&] { return DownloadTest::chunkOnDisk(*folders->games, "Foo-1.2-DLC.dmg", 0); };
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil(firstChunk));

    manager->queueResumeGame(game);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return details->requests.size() == 2; }));
    answer(1, "Foo-1.2.dmg", content);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return library->completed.size() == 1; }));
    EXPECT_EQ(library->completed.front(), game);
    // The other download has started and finished by now, so a sweep that took the add-on's folder
    // would show here.
    EXPECT_TRUE(firstChunk());
    downloads.release();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return library->completed.size() == 2; }));
    EXPECT_TRUE(readFile(*folders->games / "Foo-1.2-DLC.dmg") == addOn);
    // One request for each of the four chunks: nothing had to be fetched again, so the first chunk
    // was kept and used.
    EXPECT_EQ(gets("Foo-1.2-DLC.dmg").size(), 4u);
}

TEST_F(DownloadManagerTest, OverallProgressIsKeptPerDownload)
{
    Platform::ManualClock clock;
    // A clock moved by hand makes the limit on how often the figure changes testable without
    // waiting.
    environment.clock = &clock;
    DownloadManagerContext context;
    context.operations = {environment, details, alerts, folders, {}};
    context.library = library;
    auto progress = VDDownloadManager::create(context);
    // The two addresses serve only as distinct keys. No operation lies behind them, so the
    // progress calls must not look inside.
    int a = 0, b = 0; // two downloads of the same size
    auto *first = reinterpret_cast<const VDDownloadOperation *>(&a);
    auto *second = reinterpret_cast<const VDDownloadOperation *>(&b);
    progress->downloadProgress(first, 0, 100);
    progress->downloadProgress(second, 0, 100);
    progress->downloadProgressFinished(first, 100);
    clock.advance(1);
    progress->downloadProgress(second, 20, 100);
    // The finished download still counts: (100 + 20) of 200 bytes is 0.6.
    EXPECT_DOUBLE_EQ(progress->globalPercentComplete(), 0.6);
    clock.advance(0.1); // too soon: the table changes, the figure does not
    progress->downloadProgress(second, 200, 100);
    EXPECT_DOUBLE_EQ(progress->globalPercentComplete(), 0.6);
    // Now 0.3 seconds have passed since the figure last changed, so the update counts: (100 + 100)
    // of 200 bytes is 1.0.
    clock.advance(0.2);
    progress->downloadProgress(second, 100, 100);
    EXPECT_DOUBLE_EQ(progress->globalPercentComplete(), 1.0);
}

TEST(DownloadProgressText, TimeLeft)
{
    // The limits belong to the shorter text: 3960 seconds are exactly 1.1 hours and still read as
    // about 1 hour, and 60 seconds are less than 1 minute. 91 seconds, a little over one and a
    // half minutes, round up to 2.
    const std::pair<double, const char *> cases[] = {
        {3961, "1.1 hours remaining"}, {3960, "about 1 hour remaining"}, {3601, "about 1 hour remaining"},
        {91, "2 minutes remaining"},   {61, "about 1 minute remaining"}, {60, "less than 1 minute remaining"},
    };
    for (auto [seconds, text] : cases)
        EXPECT_EQ(DownloadProgressText::timeRemainingForSeconds(seconds), text) << seconds;
    // A zero here gives a text instead of a division by zero.
    EXPECT_EQ(DownloadProgressText::timeRemaining(100, 0), "unknown");
    // Sizes are decimal: a megabyte is 1000000 bytes, not 1048576.
    EXPECT_EQ(DownloadProgressText::byteCount(2'500'000), "2.5 MB");
    // Arguments fill the fields in order and are never read as formats.
    EXPECT_EQ(DownloadProgressText::fill("%@ of %@ downloaded - %@", {"1%@", "2 MB", "100%"}),
              "1%@ of 2 MB downloaded - 100%");
    // A number field is filled with ready text as well, so the caller has already rounded the
    // value.
    EXPECT_EQ(DownloadProgressText::fill("%.1f hours remaining", {"1.1"}), "1.1 hours remaining");
}

// Quitting keeps the chunks and lets go of the chunk folder: the next start (here another
// manager in the same process, as the window tests run it) resumes the same file at once.
TEST_F(DownloadManagerTest, AClosedDownloadIsResumedByTheNextManager)
{
    // The later chunks are held: the first manager closes a running download.
    downloads.setFaultHook([](const OrvelleStandin::StandinRequest &r) {
        const bool laterChunk = r.header("Range") && r.header("Range")->rfind("bytes=0-", 0) != 0;
        return laterChunk ? OrvelleStandin::DownloadFault::Held : OrvelleStandin::DownloadFault::None;
    });
    details->autoAnswer = purchase();
    manager->activateQueue();
    manager->queueResumeGame(game);
    // Closing before the first chunk is on disk would leave the next manager nothing to resume.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil(
        [&] { return DownloadTest::chunkOnDisk(*folders->games, "Game.dmg", 0); }));
    manager->closeAllDownloads();
    // The loop has not turned since the call, so the stop has taken effect by the time
    // closeAllDownloads returns.
    EXPECT_EQ(game->currentStatus, VDStatusDownloadStop);

    downloads.release();
    // The first manager still exists here, so the chunk folder must have been let go by the
    // closing itself and not by its destructor.
    auto next = makeManager();
    next->activateQueue();
    auto again = std::make_shared<FakeGame>();
    next->queueResumeGame(again);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !library->completed.empty(); }))
        << again->currentStatus;
    EXPECT_EQ(library->completed.front(), again);
    EXPECT_TRUE(readFile(*folders->games / "Game.dmg") == content);
    // TearDown pauses only the fixture's own manager, so this one is paused here.
    next->pauseAllDownloads();
}
