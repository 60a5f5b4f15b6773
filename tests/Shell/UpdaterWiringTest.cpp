// The update controller as the application wires it: its environment asks the main window's
// rule of critical work and the real idle time, its quit and relaunch go through the user's
// Quit, its feed filter sees beta participation as it is now, and an update for a folder the
// user cannot write goes through orvelle-replace with an administrator's rights.

#include "Client/Shell/VDCriticalWork.hpp"
#include "Client/Shell/VDPrivilegedSwap.hpp"
#include "Client/Shell/VDRelaunchApplication.hpp"
#include "Client/Shell/VDUpdaterController.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/IdleTime.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <fstream>
#include <giomm/application.h>
#include <giomm/init.h>
#include <giomm/simpleaction.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(UpdaterWiring, EnvironmentAsksTheApplicationsRealAnswers)
{
    const auto environment = VDUpdaterEnvironment::forApplication();
    std::vector<bool> asked;
    VDSetCriticalWorkAnswer([&](bool includeDownloads) {
        asked.push_back(includeDownloads);
        return true;
    });
    EXPECT_TRUE(environment.criticalActivityInProgress());
    VDSetCriticalWorkAnswer(nullptr);
    EXPECT_FALSE(environment.criticalActivityInProgress());
    // An install or a verification, not a plain download, holds an update back.
    EXPECT_EQ(asked, std::vector<bool>{false});

    EXPECT_EQ(environment.idleSeconds().has_value(), Platform::IdleTime::secondsSinceLastInput().has_value());
}

TEST(UpdaterWiring, QuitAndRelaunchGoThroughTheUsersQuit)
{
    Gio::init();
    auto application =
        Gio::Application::create("net.orvelle.test.updaterquit", Gio::Application::Flags::NON_UNIQUE);
    int quitRequests = 0;
    auto quit = Gio::SimpleAction::create("quit");
    quit->signal_activate().connect([&](const Glib::VariantBase &) { ++quitRequests; });
    application->add_action(quit);
    g_application_set_default(G_APPLICATION(application->gobj()));

    const auto environment = VDUpdaterEnvironment::forApplication();
    environment.terminate();
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quitRequests == 1; }))
        << "the quit warnings get their say";

    const fs::path folder = OrvelleTest::makeTemporaryFolder("relaunch");
    BundleFixtures::writeTree(folder,
                              BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.54", "x"));
    fs::permissions(folder / "Orvelle.app/Contents/MacOS/orvelle", fs::perms::owner_all);
    ASSERT_TRUE(VDRelaunchThroughQuit((folder / "Orvelle.app").string(), {"-launchedFromUpdater"}));
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quitRequests == 2; }));
    ASSERT_TRUE(VDPendingRelaunchRequest());
    VDCancelPendingRelaunch();
    g_application_set_default(nullptr);
}

TEST(UpdaterWiring, BetaParticipationChangedAfterStartCountsAtOnce)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    defaults.setBool(false, "BetaParticipation");
    auto &controller = VDUpdaterController::sharedController();
    Platform::Appcast appcast;
    Platform::AppcastItem release, beta;
    release.version = "2.7.54";
    beta.version = "2.7.60";
    beta.beta = true;
    appcast.items = {release, beta};
    EXPECT_EQ(controller.bestValidUpdate(appcast)->version, "2.7.54");
    defaults.setBool(true, "BetaParticipation");
    EXPECT_EQ(controller.bestValidUpdate(appcast)->version, "2.7.60");
    defaults.removeObjectForKey("BetaParticipation");
    VDUpdaterController::setSharedController(nullptr);
}

// Test machines have no polkit: a stand-in pkexec runs the program as it is (the tests run
// with the rights the swap needs).
TEST(UpdaterWiring, PrivilegedSwapRunsOrvelleReplaceThroughTheElevation)
{
    const fs::path replace =
        fs::path(ORVELLE_TEST_OUTPUT).parent_path() / "Orvelle.app/Contents/MacOS/orvelle-replace";
    ASSERT_TRUE(fs::exists(replace)) << "built with the application";
    const fs::path folder = OrvelleTest::makeTemporaryFolder("privswap");
    const fs::path record = folder / "argv";
    const fs::path pkexec = folder / "pkexec";
    std::ofstream(pkexec) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << "'\nexec \"$@\"\n";
    fs::permissions(pkexec, fs::perms::owner_all);

    const fs::path installed = folder / "apps";
    const fs::path update = folder / "update";
    BundleFixtures::writeTree(
        installed, BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.53", "old"));
    BundleFixtures::writeTree(
        update, BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.54", "new"));

    const auto error =
        VDPrivilegedSwap(Platform::Privileges(pkexec.string()), (update / "Orvelle.app").string(),
                         (installed / "Orvelle.app").string(), replace.string());
    ASSERT_FALSE(error) << error->message;
    std::ifstream text(installed / "Orvelle.app/Contents/MacOS/orvelle");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), "new");
    EXPECT_TRUE(fs::exists(installed / "Orvelle.app.previous"));
    std::ifstream arguments(record);
    const std::string recorded(std::istreambuf_iterator<char>(arguments), {});
    EXPECT_EQ(recorded, replace.string() + "\nswap\n--\n" + (update / "Orvelle.app").string() + "\n" +
                            (installed / "Orvelle.app").string() + "\n");

    // The elevation refused: a clear error, the installed copy untouched.
    std::ofstream(pkexec)
        << "#!/bin/sh\necho 'Error executing command as another user: Not authorized' >&2\nexit 126\n";
    BundleFixtures::writeTree(
        update, BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.55", "newer"));
    const auto refused =
        VDPrivilegedSwap(Platform::Privileges(pkexec.string()), (update / "Orvelle.app").string(),
                         (installed / "Orvelle.app").string(), replace.string());
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->message.find("Not authorized"), std::string::npos) << refused->message;
}
