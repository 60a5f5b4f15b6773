// Hand-off files and bringing the main application in, with real files, a real process and
// the test's session bus.

#include "Client/Helper/OVLClientLauncher.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Client/Helper/OVLNotificationFile.hpp"
#include "Platform/Storage/PropertyList.hpp"
#include "Platform/System/DistributedNotifications.hpp"
#include "Platform/System/Workspace.hpp"
#include "tests/Helper/ScopedHome.hpp"
#include "tests/support/MainLoop.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Writes two hand-offs one after the other and reads both back, so neither may overwrite or be
// merged into the other.
TEST(HandOffFiles, EachHandOffIsAWholeFileOfItsOwn)
{
    HelperTest::ScopedHome home;
    const Platform::Dictionary first{{"12", Platform::Value("download")},
                                     {"34", Platform::Value("download")}};
    const Platform::Dictionary second{{"-1", Platform::Value("/game/7")}};
    const auto a = OVLWriteNotificationFile(first, "download");
    const auto b = OVLWriteNotificationFile(second, "locationurl");
    // Fatal, since both paths are dereferenced from here on.
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->parent_path(), OVLNotificationsFolder());
    // A search that may only match at position 0 is a test for the prefix: the kind of hand-off
    // comes first in the file name, followed by a dot.
    EXPECT_EQ(a->filename().string().rfind("download.", 0), 0u);
    EXPECT_EQ(a->extension(), ".plist");
    EXPECT_EQ(b->filename().string().rfind("locationurl.", 0), 0u);
    EXPECT_EQ(*Platform::PropertyList::readFile(*a).value().dictionary(), first);
    EXPECT_EQ(*Platform::PropertyList::readFile(*b).value().dictionary(), second);
    // Nothing half-written is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(OVLNotificationsFolder()), fs::directory_iterator()), 2);
}

// Blocks the folder with a plain file, which makes creating it fail whatever the user's rights
// are.
TEST(HandOffFiles, AnUncreatableFolderWritesNothingAndIsReported)
{
    HelperTest::ScopedHome home;
    const fs::path data = OVLNotificationsFolder().parent_path();
    // Creates only the level above, so that the next line can put a file at the place where a
    // folder is needed.
    fs::create_directories(data.parent_path());
    std::ofstream(data) << "a file where the folder should be";
    std::vector<std::string> reports;
    EXPECT_FALSE(OVLWriteNotificationFile({{"1", Platform::Value("download")}}, "download",
                                          [&](const std::string &message) { reports.push_back(message); }));
    // Fatal, because the first report is read next; it also rules out a second report for the same
    // failure.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Path Could Not Be Created: " + OVLNotificationsFolder().string());
}

// Covers the launcher's three outcomes in order: no path, application not running, application
// already running. Each step relies on the state the last one left.
TEST(HandOffFiles, LaunchClientStartsTheAppOrTellsTheRunningOne)
{
    HelperTest::ScopedHome home;
    // An identifier of this test alone: other programs on the machine may run the real client.
    const std::string identifier = "net.orvelle.client.test" + std::to_string(getpid());
    const fs::path app = home.path() / "Orvelle.app";
    fs::create_directories(app / "Contents" / "MacOS");
    std::ofstream(app / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
        << identifier << "</string><key>CFBundleExecutable</key><string>orvelle</string></dict></plist>";
    // It waits on a pipe no one writes to: a shell that forks would show a second copy for a
    // moment.
    std::ofstream(app / "Contents" / "MacOS" / "orvelle") << "#!/bin/sh\nread line < \"$0.pipe\"\n";
    // The script must be executable to be started. It finds its pipe by adding .pipe to its own
    // path, so the pipe has to lie beside it under exactly that name.
    fs::permissions(app / "Contents" / "MacOS" / "orvelle", fs::perms::owner_all);
    ::mkfifo((app / "Contents" / "MacOS" / "orvelle.pipe").c_str(), 0600);

    auto &workspace = Platform::Workspace::shared();
    auto &centre = Platform::DistributedNotifications::defaultCenter();
    // Without a session bus no notification could arrive, and the count of 0 further down would
    // prove nothing.
    ASSERT_TRUE(centre.hasBus());
    int told = 0;
    const auto token =
        centre.addObserver(OVLHelperNotification, [&](const std::string &, const std::string &) { ++told; });

    std::optional<std::string> path;
    // The path is asked for through a callback that reads the variable above, so setting it later
    // is enough and the same launcher can be used throughout.
    OVLClientLauncher launcher(
        workspace, centre, [&] { return path; }, identifier);
    launcher.launchClientNow(); // no path, nothing running: nothing
    EXPECT_EQ(workspace.isApplicationRunning(identifier, true), 0u);

    path = app.string();
    launcher.launchClient(); // from any thread: runs on the main loop
    ASSERT_TRUE(
        OrvelleTest::runMainLoopUntil([&] { return workspace.isApplicationRunning(identifier, true) == 1; }));
    // Keeps the loop running a little longer so that a notification sent by mistake would have
    // time to arrive before the count is checked.
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_EQ(told, 0);

    // The application is running now, so this call must notify it and not start a second copy. The
    // count of 1 and the single process below check both halves.
    launcher.launchClientNow();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return told == 1; }));
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(workspace.isApplicationRunning(identifier, true), 1u);

    centre.removeObserver(token);
    // The script would wait on its pipe for good, so the test has to end it.
    for (const auto &running : workspace.runningApplications(identifier))
        ::kill(running.processIdentifier, SIGTERM);
}
