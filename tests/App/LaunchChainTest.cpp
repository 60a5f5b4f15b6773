// The launch chain's own steps: the argument walk sees the process's real arguments, the
// update check's end continues the chain once however often it is reported, the hardware
// specs the delegate keeps are the ones the launch fills. (The library's sheets' help is
// clicked in the running window: LibraryViews/LibraryWindowsTest.)

#include "Client/App/OrvelleApplication.hpp"
#include "Client/App/VDAppDelegate.hpp"
#include "Client/Shell/VDLaunchArguments.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <gtkmm/label.h>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

void takeArguments(std::vector<std::string> words)
{
    std::vector<char *> argv;
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    VDTakeLaunchArguments(argc, argv.data());
}

struct CountingDelegate : VDAppDelegate {
    using VDAppDelegate::VDAppDelegate;
    int installFolders = 0, caches = 0, webViews = 0;
    void initInstallDirectory() override { ++installFolders; }
    void initURLCache() override { ++caches; }
    void initWebView() override { ++webViews; }
};

} // namespace

TEST(LaunchChain, TheArgumentWalkSeesARelaunchByTheUpdater)
{
    // One registration per process: the application's object path stays exported after it.
    takeArguments({"orvelle", "-launchedFromUpdater"});
    auto app = OrvelleApplication::create(Gio::Application::Flags::NON_UNIQUE);
    ASSERT_TRUE(app->register_application());
    ASSERT_NE(app->delegate(), nullptr);
    EXPECT_TRUE(app->delegate()->parentProcessIsUpdater());
}

TEST(LaunchChain, TheUpdateChecksEndContinuesTheChainOnce)
{
    auto application =
        Gtk::Application::create("net.orvelle.test.chain", Gio::Application::Flags::NON_UNIQUE);
    CountingDelegate delegate(*application, {});
    delegate.applicationDidFinishUpdater();
    delegate.applicationDidFinishUpdater();
    runMainLoopFor(0.05);
    delegate.applicationDidFinishUpdater();
    runMainLoopFor(0.05);
    EXPECT_EQ(delegate.installFolders, 1);
    EXPECT_EQ(delegate.caches, 1);
    EXPECT_EQ(delegate.webViews, 1);
}

TEST(LaunchChain, TheDelegatesHardwareSpecsAreTheOnesTheLaunchFills)
{
    auto application =
        Gtk::Application::create("net.orvelle.test.specs", Gio::Application::Flags::NON_UNIQUE);
    CountingDelegate delegate(*application, {});
    delegate.updateHardwareSpecs(true);
    ASSERT_FALSE(delegate.hardwareSpecs().empty());
    EXPECT_EQ(delegate.hardwareSpecs().front().first, "model");
    EXPECT_EQ(delegate.hardwareSpecsAsString().rfind("model=", 0), 0u);
    EXPECT_NE(delegate.hardwareSpecsAsString().find("|guid="), std::string::npos);
}

