// The helper program itself, started from an application bundle in a temporary home the
// way the application starts it: it installs its copy, becomes the watcher with its login
// item and endpoint, and hands the store's install request to the running application.

#include "Client/Foundation/OVLSharedStoreSite.hpp"
#include "Client/Helper/OVLCrashReporting.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Client/Helper/OVLNotificationFile.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/AutostartEntry.hpp"
#include "Platform/System/DistributedNotifications.hpp"
#include "Platform/System/Workspace.hpp"
#include "tests/Helper/RawHttp.hpp"
#include "tests/Helper/ScopedHome.hpp"
#include "tests/support/LoopbackPort.hpp"
#include "tests/support/MainLoop.hpp"
#include "tools/standin-store/StandinCrashReports.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Runs the helper with the arguments and waits for its end, at most a minute.
bool runToEnd(const std::vector<const char *> &argv)
{
    std::vector<const char *> line = argv;
    line.push_back(nullptr);
    GError *error = nullptr;
    GSubprocess *process = g_subprocess_newv(line.data(), G_SUBPROCESS_FLAGS_NONE, &error);
    if (!process) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return false;
    }
    bool ended = false;
    g_subprocess_wait_async(
        process, nullptr, [](GObject *, GAsyncResult *, gpointer data) { *static_cast<bool *>(data) = true; },
        &ended);
    const bool inTime = OrvelleTest::runMainLoopUntil([&] { return ended; });
    if (!inTime) {
        g_subprocess_force_exit(process);
        OrvelleTest::runMainLoopUntil([&] { return ended; });
    }
    g_object_unref(process);
    return inTime;
}

// A stand-in "Orvelle.app" in the home, version 9.8.7, that runs until killed, with a copy of
// the built helper inside; answers the application's path.
fs::path makeClientApp(const HelperTest::ScopedHome &home)
{
    const fs::path app = home.path() / "Apps" / "Orvelle.app";
    fs::create_directories(app / "Contents" / "MacOS");
    std::ofstream(app / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
        << OVLClientBundleIdentifier
        << "</string><key>CFBundleExecutable</key><string>orvelle</string>"
           "<key>CFBundleShortVersionString</key><string>9.8.7</string></dict></plist>";
    std::ofstream(app / "Contents" / "MacOS" / "orvelle") << "#!/bin/sh\nwhile :; do sleep 1; done\n";
    fs::permissions(app / "Contents" / "MacOS" / "orvelle", fs::perms::owner_all);
    const fs::path shipped = app / "Contents" / "PlugIns" / "Orvelle Helper.app";
    fs::create_directories(shipped.parent_path());
    fs::copy(std::string(ORVELLE_BUILD_APP_DIR) + "/Contents/PlugIns/Orvelle Helper.app", shipped,
             fs::copy_options::recursive);
    return app;
}

// The test's helper gets an identity of its own, so that helpers the user (or a test beside
// this one) runs neither make it quit nor are ended by it.
std::string giveOwnIdentity(const fs::path &helperBundle, const std::string &suffix = "")
{
    const std::string identity =
        std::string(OVLHelperBundleIdentifier) + ".test" + std::to_string(getpid()) + suffix;
    const fs::path plist = helperBundle / "Contents" / "Info.plist";
    std::ifstream in(plist);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string from = std::string("<string>") + OVLHelperBundleIdentifier + "</string>";
    const auto at = text.find(from);
    if (at == std::string::npos)
        return {};
    text.replace(at, from.size(), "<string>" + identity + "</string>");
    std::ofstream(plist, std::ios::trunc) << text;
    return identity;
}

// Another helper of this user and build, idle until it is ended: it stands for the user's own.
// It runs from a bundle of its own identity too: the helpers that other programs on the
// machine start end every helper of the real one.
pid_t startUsersOwnHelper(const fs::path &folder, std::string &identity)
{
    const fs::path built = fs::path(ORVELLE_BUILD_APP_DIR) / "Contents/PlugIns/Orvelle Helper.app";
    const fs::path bundle = folder / "Orvelle Helper.app";
    fs::create_directories(folder);
    // Its program a link to the built one where the file system allows, saving the copy.
    std::error_code ec;
    fs::copy(built, bundle, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
    if (ec)
        fs::copy(built, bundle, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The property list is rewritten, not changed through the link.
    const fs::path plist = bundle / "Contents" / "Info.plist";
    const fs::path text = folder / "Info.plist";
    fs::copy_file(plist, text);
    fs::remove(plist);
    fs::rename(text, plist);
    identity = giveOwnIdentity(bundle, ".own");
    const std::string executable = (bundle / "Contents/MacOS/orvelle-helper").string();
    const char *argv[] = {executable.c_str(), "-command", "idle", nullptr};
    GError *error = nullptr;
    GSubprocess *process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &error);
    if (!process) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return 0;
    }
    const pid_t pid = static_cast<pid_t>(std::stoi(g_subprocess_get_identifier(process)));
    g_object_unref(process);
    return pid;
}

} // namespace

// One test, as a watcher ends every other helper of the user when it starts.
TEST(HelperProgram, StartInstallsWatchesAndHandsOff)
{
    EXPECT_EQ(OVLCrashReleaseName("275"), "Helper Build 275");
    HelperTest::ScopedHome home;
    const fs::path app = makeClientApp(home);
    const fs::path shipped = app / "Contents" / "PlugIns" / "Orvelle Helper.app";
    const std::string identity = giveOwnIdentity(shipped);
    ASSERT_FALSE(identity.empty());

    OrvelleStandin::StandinStore store;
    ASSERT_TRUE(store.start());
    OrvelleStandin::StandinCrashReports crashReports(store);
    const std::uint16_t port = OrvelleTest::unusedLoopbackPort();
    std::string origin = store.baseURL();
    origin.pop_back();
    // A report an earlier run left in the helper's own cache folder.
    const fs::path crashFolder = OVLCrashReportFolder();
    EXPECT_EQ(crashFolder,
              Platform::StandardFolders::cacheHome() / OVLHelperBundleIdentifier / "Crash Reports");
    fs::create_directories(crashFolder);
    std::ofstream(crashFolder / "crash-1-1.report") << "an earlier crash\n";
    Platform::UserDefaults helperDefaults(OVLHelperBundleIdentifier);
    helperDefaults.setInteger(port, OVLLocalServerPortKey);
    ASSERT_TRUE(OVLPublishStoreWebSite(helperDefaults, origin + "/"));

    auto &workspace = Platform::Workspace::shared();
    std::string usersIdentity;
    const pid_t usersOwn = startUsersOwnHelper(home.path() / "UsersOwn", usersIdentity);
    ASSERT_GT(usersOwn, 0);
    ASSERT_FALSE(usersIdentity.empty());
    auto client = workspace.launchApplication(app.string(), {});
    ASSERT_TRUE(client);
    // Whatever happens below, the processes this test started end with it.
    struct Cleanup {
        Platform::Workspace &workspace;
        std::string identity;
        pid_t client;
        pid_t usersOwn;
        bool done = false;
        ~Cleanup() { run(); }
        void run()
        {
            if (std::exchange(done, true))
                return;
            for (const auto &helper : workspace.runningApplications(identity))
                ::kill(helper.processIdentifier, SIGTERM);
            ::kill(client, SIGTERM);
            ::kill(usersOwn, SIGTERM);
        }
    } cleanup{workspace, identity, client->processIdentifier, usersOwn};
    std::vector<std::string> helperSignals;
    auto &centre = Platform::DistributedNotifications::defaultCenter();
    const auto token =
        centre.addObserver(OVLHelperNotification, [&](const std::string &, const std::string &) {
            helperSignals.push_back("OVL.Helper");
        });

    const std::string executable = (shipped / "Contents" / "MacOS" / "orvelle-helper").string();
    const std::vector<const char *> argv = {executable.c_str(), "-command", "start"};
    ASSERT_TRUE(runToEnd(argv));

    const fs::path installed = Platform::StandardFolders::dataHome() / "OrvelleNet/Helper/Orvelle Helper.app";
    EXPECT_TRUE(fs::exists(installed / "Contents/MacOS/orvelle-helper"));
    EXPECT_EQ(helperDefaults.stringForKey(OVLPathToOwnerKey), app.string());

    // The watcher opens its endpoint three seconds after its start.
    auto reply = [&](const std::string &target, const std::string &headers) {
        return HelperTest::exchange(port, HelperTest::request("GET", target, port, headers)).value_or("");
    };
    ASSERT_TRUE(
        OrvelleTest::runMainLoopUntil([&] { return HelperTest::statusOf(reply("/index.html", "")) == 200; }));
    EXPECT_NE(reply("/version.html", "Origin: " + origin + "\r\n").find("<h1>9.8.7</h1>"), std::string::npos);
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil(
        [] { return fs::exists(Platform::AutostartEntry::pathFor(OVLAutostartName)); }));
    const auto entry = Platform::AutostartEntry::read(OVLAutostartName);
    ASSERT_TRUE(entry);
    EXPECT_EQ(fs::canonical(entry->exec.at(0)), fs::canonical(installed / "Contents/MacOS/orvelle-helper"));

    EXPECT_EQ(reply("/installgame.html?pid=1001", "Origin: " + origin + "\r\n").find("AOK\r\n") ==
                  std::string::npos,
              false);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return helperSignals.size() == 1; }));
    std::vector<fs::path> files;
    for (const auto &item : fs::directory_iterator(OVLNotificationsFolder()))
        files.push_back(item.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("download.", 0), 0u);

    // A second start of the same build leaves the running watcher alone.
    EXPECT_TRUE(runToEnd(argv));
    EXPECT_EQ(HelperTest::statusOf(reply("/index.html", "")), 200);

    // The watcher sent the earlier report; its own crash leaves one with its build and log lines.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return crashReports.accepted().size() == 1; }));
    EXPECT_NE(crashReports.accepted()[0].find("an earlier crash"), std::string::npos);
    EXPECT_FALSE(fs::exists(crashFolder / "crash-1-1.report"));
    // The user's own helper was neither deferred to nor ended.
    bool usersOwnRuns = false;
    for (const auto &helper : workspace.runningApplications(usersIdentity))
        usersOwnRuns = usersOwnRuns || helper.processIdentifier == usersOwn;
    EXPECT_TRUE(usersOwnRuns);
    std::vector<pid_t> crashed;
    for (const auto &helper : workspace.runningApplications(identity)) {
        crashed.push_back(helper.processIdentifier);
        ::kill(helper.processIdentifier, SIGSEGV);
    }
    auto reports = [&] {
        std::vector<fs::path> found;
        for (const auto &entry : fs::directory_iterator(crashFolder))
            found.push_back(entry.path());
        return found;
    };
    // The report is whole once the crashed process has ended.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] {
        return reports().size() == 1 &&
               std::all_of(crashed.begin(), crashed.end(), [](pid_t pid) { return ::kill(pid, 0) != 0; });
    }));
    std::ifstream reportFile(reports().at(0));
    const std::string report((std::istreambuf_iterator<char>(reportFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("Helper Build 275"), std::string::npos) << report;
    EXPECT_NE(report.find("Starting crash-reporting session"), std::string::npos) << report;

    centre.removeObserver(token);
    cleanup.run();
    EXPECT_TRUE(
        OrvelleTest::runMainLoopUntil([&] { return HelperTest::statusOf(reply("/index.html", "")) == 0; }));
}
