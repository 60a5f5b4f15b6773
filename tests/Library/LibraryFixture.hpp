/*
 * Builds a VDGameManager whose surroundings are all members of the test. SetUp makes the folders,
 * defaults and user manager, then makeManager fills a context with pointers to the recorders and
 * closures that read the fixture's fields when called. A test can therefore change most answers
 * after the manager exists. The client, the read-ahead and the choice of a pack are taken when the
 * manager is built, so changing those needs another makeManager. TearDown lets go of the manager
 * before the things it points to.
 */
#pragma once
// A library manager over a fixture library: its own Products folder, data folder with the two
// download folders, install folder, defaults domain, manual clock and notification centre,
// with recording stand-ins for the subsystems not built yet. startStore() adds the stand-in
// store's XML-RPC endpoint with a real client.

#include "Client/Library/VDArchiveFolderReadAhead.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/Server/VDPlayedGame.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/Games/GameTestSupport.hpp"
#include "tests/Library/LibraryFakes.hpp"
#include "tests/support/MainLoop.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace OrvelleTest {

namespace fs = std::filesystem;

class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const fs::path &folder : {gamesDownloads, demosDownloads, gamesInstall, demosInstall})
            fs::create_directories(folder);
        // Numbers the defaults domains, LibraryTest1, LibraryTest2 and so on, so that tests in one
        // process do not read each other's settings.
        static std::atomic<int> serial{0};
        defaults = std::make_unique<Platform::UserDefaults>("LibraryTest" + std::to_string(++serial));
        VDUserManager::Configuration configuration;
        // Accepts every address, including the made-up one signIn puts in its headers.
        configuration.isStoreURL = [](const std::string &) { return true; };
        users = std::make_unique<VDUserManager>(configuration);
        makeManager();
    }

    void TearDown() override
    {
        // The manager goes first because it holds raw pointers to the members and a share in the
        // client. Only then is the client released and its store stopped.
        manager.reset();
        if (client) {
            client.reset();
            store.stop();
            // A global that outlives the fixture; put back so that the next test starts offline.
            VDNetworkOnline = false;
        }
        // Waits for archive writes still under way before the members, and env with them, are
        // destroyed.
        env.waitForArchives();
    }

    // May be called again within a test to stand for a new launch. The list, recorders and folders
    // carry over, so a test wanting an empty list clears it first. The new manager is built before
    // the old one is destroyed.
    void makeManager(std::shared_ptr<VDArchiveFolderReadAhead> readAhead = nullptr)
    {
        VDGameManagerContext context;
        context.readAhead = std::move(readAhead);
        context.gameController = &list;
        context.downloads = &downloads;
        context.installs = &installs;
        context.shell = &shell;
        context.folders.productsDirectory = [this] { return std::optional(env.products.string()); };
        // Looked at here only, so a test sets productsPack before calling makeManager.
        if (productsPack) {
            context.folders.productsPack = [this] { return std::optional(productsPack->string()); };
            // The tests change their records on purpose, the moment after writing them.
            context.productsPackRacyWindow = std::chrono::seconds(0);
        }
        context.folders.boxshotsDirectory = [this] { return std::optional((data / "Boxshots").string()); };
        context.folders.gamesDownloadDirectory = [this] { return std::optional(gamesDownloads.string()); };
        context.folders.demosDownloadDirectory = [this] { return std::optional(demosDownloads.string()); };
        context.folders.gamesInstallDirectory = [this] { return std::optional(gamesInstall.string()); };
        context.folders.demosInstallDirectory = [this] { return std::optional(demosInstall.string()); };
        // Logs the alert before answering it, then runs its completion inside the manager's own
        // call. Without an answer the alert stays open, and the logged copy still holds the
        // completion.
        context.alerts = [this](VDLibraryAlert alert) {
            alerts.push_back(alert);
            if (answer && alert.completion)
                alert.completion(*answer);
        };
        context.player = &player;
        context.isWithinWakeWindow = [this](double) { return withinWakeWindow; };
        context.recordLastPlayed = [this](const VDPlayedGame &game) { lastPlayedRecorded.push_back(game.productID); };
        // Null until startStore has run.
        context.xmlrpc = client;
        context.users = users.get();
        context.notifications = &notifications;
        context.defaults = defaults.get();
        context.clock = &env.clock;
        context.center = &env.center;
        context.isApplicationRunning = [this](const std::string &bundleID) { return running.count(bundleID) > 0; };
        // An unknown identifier gets an empty entry in the map, and so an empty list.
        context.applicationsWithBundleIdentifier = [this](const std::string &bundleID) { return apps[bundleID]; };
        context.systemVersionString = [] { return std::string("10.15.7"); };
        manager = std::make_unique<VDGameManager>(std::move(context));
    }

    void startStore()
    {
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(store.start());
        // Starts as reachable, so the client does not depend on the network of the machine running
        // the tests.
        auto manual = std::make_unique<Platform::ManualReachability>(Platform::Reachability::Status::Reachable);
        VDXMLRPCClient::Configuration configuration;
        configuration.endpoint = [this] { return endpoint.url(); };
        configuration.userAgent = [] { return std::string("TestAgent/1"); };
        configuration.retryPolicy = Platform::RetryPolicy::standard().scaled(0.001);
        configuration.reachability = std::move(manual);
        configuration.alerts = [this](const VDAlertRequest &request) { clientAlerts.push_back(request.title); };
        client = VDXMLRPCClient::create(std::move(configuration));
        runMainLoopFor(0.02);
        // Set after the main loop has run, so the flag is true for the rebuild whatever those
        // turns did to it.
        VDNetworkOnline = true;
        // The manager from SetUp was given a null client, so a second one is needed to reach the
        // store.
        makeManager();
    }

    void signIn(const std::string &uid)
    {
        VDResponseHeaders headers;
        headers.url = "https://store.test/";
        headers.fields["X-OVLCLIENT-UID"] = uid;
        users->loginWithResponseHeadersDict(headers);
    }

    // A record in the library.
    std::shared_ptr<VDGame> add(const std::string &title, const std::string &pid, std::vector<std::string> tags,
                                std::string_view status = {})
    {
        // The returned pointer is the listed record itself, so later changes to it are seen by the
        // manager.
        auto game = makeRecord(title, pid, std::move(tags), status);
        list.addGameToContent(game);
        return game;
    }

    // Makes a record without listing it, for tests that save it to disk first. An empty product id
    // or status is not set at all, which leaves the record as create() made it.
    static std::shared_ptr<VDGame> makeRecord(const std::string &title, const std::string &pid,
                                              std::vector<std::string> tags, std::string_view status = {})
    {
        auto game = VDGame::create();
        game->setTitle(title);
        if (!pid.empty())
            game->setProductID(pid);
        for (const std::string &tag : tags)
            game->addTag(tag);
        if (!status.empty())
            game->setStatus(std::string(status));
        return game;
    }

    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        for (const auto &alert : alerts)
            titles.push_back(alert.title);
        return titles;
    }

    // A fake application bundle.
    static std::string makeApp(const fs::path &path, const std::string &bundleID, const std::string &pid = {})
    {
        fs::create_directories(path / "Contents/MacOS");
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // anything opens the bundle. The OVLPID key is written only when a product id is given.
        std::ofstream(path / "Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
            << "<key>CFBundleIdentifier</key><string>" << bundleID << "</string>"
            << "<key>CFBundleExecutable</key><string>game</string>"
            << (pid.empty() ? "" : "<key>OVLPID</key><string>" + pid + "</string>") << "</dict></plist>";
        std::ofstream(path / "Contents/MacOS/game") << "#!/bin/sh\n";
        return path.string();
    }

    static void writeFile(const fs::path &path, std::size_t bytes)
    {
        fs::create_directories(path.parent_path());
        // Replaces a file already there; the content is the letter x repeated.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    }

    // Sets the modification time to `daysAgo` days before the manual clock's now.
    void age(const fs::path &path, double daysAgo)
    {
        // With the clock at 1,000,000 seconds and daysAgo 2, this gives 1,000,000 - 172,800 =
        // 827,200.
        const double when = env.clock.now().secondsSince1970 - daysAgo * 86400;
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
        // Whole seconds only, so two files aged by the same amount under an unmoved clock get
        // equal dates, which the duplicate tests rely on.
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    GameEnvironment env;
    // The download folders below are built from this path, so it has to be declared before them;
    // the same holds for install and its two folders.
    fs::path data = makeTemporaryFolder("data");
    std::optional<fs::path> productsPack; // none unless a test sets it
    fs::path gamesDownloads = data / "Games/Downloads";
    fs::path demosDownloads = data / "Demos/Downloads";
    fs::path install = makeTemporaryFolder("install");
    fs::path gamesInstall = install / "Games";
    fs::path demosInstall = install / "Demos";

    PlainGameList list;
    RecordingDownloads downloads;
    RecordingInstalls installs;
    RecordingShell shell;
    RecordingNotifications notifications;
    std::vector<VDLibraryAlert> alerts;
    // Read at the moment an alert arrives; nullopt leaves alerts unanswered.
    std::optional<std::int64_t> answer;
    RecordingPlayer player;
    bool withinWakeWindow = false;
    std::vector<std::string> lastPlayedRecorded; // product ids the session was told of
    std::set<std::string> running;
    std::map<std::string, std::vector<std::string>> apps;
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::unique_ptr<VDUserManager> users;

    OrvelleStandin::StandinStore store;
    // Built on store, which therefore has to be declared first.
    OrvelleStandin::XmlRpcEndpoint endpoint{store};
    // Also tells TearDown whether startStore ran.
    std::shared_ptr<VDXMLRPCClient> client;
    // Titles of alerts raised by the client; those of the manager go to alerts.
    std::vector<std::string> clientAlerts;

    // Declared last, so it would be destroyed before the members it points to even without
    // TearDown.
    std::unique_ptr<VDGameManager> manager;
};

} // namespace OrvelleTest
