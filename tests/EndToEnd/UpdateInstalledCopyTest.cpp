// A real update of an installed copy: the built bundle, copied into the temporary home's
// applications folder, runs as its own process against the stand-in store, which offers the
// signed next version made at build time. "Install and Relaunch" is pressed through the X
// server; the new version must then sit in place, the old one beside it, and run with the
// relaunch argument.

#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/Storage/PropertyList.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Task.hpp"
#include "tests/WindowDriver/XTestInput.hpp"
#include "tests/support/MainLoop.hpp"
#include "tools/standin-store/StandinUpdates.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(UpdateInstalledCopyTest, InstallAndRelaunchReplacesTheInstalledCopy)
{
    if (!XTestInput::available())
        GTEST_SKIP() << "needs an X display and xdotool";
    const fs::path built = ORVELLE_BUILD_APP_DIR;
    const fs::path fixture = built.parent_path() / "update-fixture";
    const std::string next = readText(fixture / "version");
    ASSERT_FALSE(next.empty()) << "the build makes the signed update";
    ASSERT_TRUE(Platform::Bundle::open(built.string())->stringForKey("OUPublicEDKey"))
        << "the build writes the update key into the bundle (target orvelle)";

    const fs::path applications = Platform::StandardFolders::userApplicationsFolder();
    const fs::path installed = applications / "Orvelle.app";
    fs::create_directories(applications);
    fs::copy(built, installed, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    OrvelleStandin::StandinStore store;
    OrvelleStandin::StandinUpdates updates(store);
    const std::string archiveName = "Orvelle-" + next + ".tar.gz";
    ASSERT_TRUE(updates.offerFolder(fixture.string()));
    ASSERT_TRUE(store.start());

    // The agreement was accepted on an earlier run: the chain comes straight to this step.
    Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value("1"), "AcceptedEULA");
    Platform::TaskOptions options;
    options.launchPath = (installed / "Contents/MacOS/orvelle").string();
    options.arguments = {"--store-url", store.baseURL(), "--non-unique"};
    options.environment["ORVELLE_SYSTEM_APPLICATIONS"] =
        (fs::path(std::getenv("HOME")) / "system-apps").string();
    auto app = Platform::Task::launch(options);

    // "Install and Relaunch" sits in the offer's lower right corner; clicked until the
    // offer goes away, since the first click may come before the window is ready.
    const auto giveUp = [] {
        return std::chrono::steady_clock::now() + std::chrono::duration<double>(OrvelleTest::patience);
    };
    std::string offer;
    auto deadline = giveUp();
    for (int i = 0; std::chrono::steady_clock::now() < deadline && app->isRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::string shown = XTestInput::findVisibleWindow("^Software Update$");
        if (shown.empty() && !offer.empty())
            break;
        if (shown.empty())
            continue;
        offer = shown;
        const auto [width, height] = XTestInput::windowSize(offer);
        if (width > 100 && i % 8 == 0)
            XTestInput::clickInWindow(offer, 620, 420, width - 90, height - 60);
    }
    ASSERT_FALSE(offer.empty()) << app->result().standardError;

    // The relaunched program writes what it was started with; helpers the old one started
    // may still hold its output open, so the file tells the end, not the process. A process
    // that ended without writing it (a crash) ends the wait.
    const fs::path recorded = fs::path(std::getenv("HOME")) / "orvelle-relaunched-arguments";
    deadline = giveUp();
    while (std::chrono::steady_clock::now() < deadline && readText(recorded).empty() && app->isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const bool ended = !app->isRunning();
    const auto end = app->result();
    app->kill();
    app->waitUntilExit(OrvelleTest::patience);
    ASSERT_FALSE(readText(recorded).empty())
        << "no relaunch; archive requests: " << store.requestsTo("/updates/" + archiveName).size()
        << (ended ? "; the program ended with " + std::string(end.reason == Platform::TaskResult::Reason::Signal
                                                                 ? "signal "
                                                                 : "status ") +
                        std::to_string(end.status)
                  : std::string());
    EXPECT_EQ(readText(recorded), "-launchedFromUpdater\n");

    const auto bundle = Platform::Bundle::open(installed.string());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->version(), next);
    const auto previous = Platform::Bundle::open(installed.string() + ".previous");
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->version(), ORVELLE_VERSION_STRING);
    EXPECT_TRUE(fs::exists(installed.string() + ".previous/Contents/MacOS/orvelle"));

    const auto defaults = Platform::PropertyList::readFile(Platform::StandardFolders::preferencesFolder() /
                                                           "net.orvelle.client.plist");
    ASSERT_TRUE(defaults);
    EXPECT_TRUE((*defaults)["UpdateRelaunchingMarker"].boolValue());
    EXPECT_EQ(store.requestsTo("/updates/" + archiveName).size(), 1u);
}

} // namespace
