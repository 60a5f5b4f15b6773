// The update controller as the application wires it: its environment asks the main window's
// rule of critical work and the real idle time, its quit and relaunch go through the user's
// Quit, its feed filter sees beta participation as it is now, and an update for a folder the
// user cannot write goes through orvelle-replace with an administrator's rights.

#include "Client/Shell/VDCriticalWork.hpp"
#include "Client/Shell/VDPrivilegedSwap.hpp"
#include "Client/Shell/VDRelaunchApplication.hpp"
#include "Client/Shell/VDUpdaterController.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Ed25519.hpp"
#include "Platform/System/Updater.hpp"
#include "Platform/System/IdleTime.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/Shell/StandinSessionManager.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateSessionBus.hpp"
#include "tests/support/ReplacerNamespace.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <cstdlib>
#include <fstream>
#include <giomm/application.h>
#include <glib.h>
#include <giomm/init.h>
#include <giomm/simpleaction.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

// The answer about critical work is held outside the environment, so this test installs its own
// and takes it away again. The lambda captures a local vector and must not stay installed after
// the test returns.
TEST(UpdaterWiring, EnvironmentAsksTheApplicationsRealAnswers)
{
    // Built before any answer is installed: the checks below pass only if the environment looks
    // the answer up when asked, not when it is made.
    const auto environment = VDUpdaterEnvironment::forApplication();
    std::vector<bool> asked;
    VDSetCriticalWorkAnswer([&](bool includeDownloads) {
        asked.push_back(includeDownloads);
        return true;
    });
    EXPECT_TRUE(environment.criticalActivityInProgress());
    VDSetCriticalWorkAnswer(nullptr);
    // With the answer removed the question is false and the lambda is not called again, so the
    // vector holds the one entry from the first question.
    EXPECT_FALSE(environment.criticalActivityInProgress());
    // An install or a verification, not a plain download, holds an update back.
    EXPECT_EQ(asked, std::vector<bool>{false});

    // Only the presence of a value is compared, because two readings taken a moment apart may
    // differ in their seconds.
    EXPECT_EQ(environment.idleSeconds().has_value(), Platform::IdleTime::secondsSinceLastInput().has_value());
}

// A found update waits while the session is kept from going idle (a video in full screen): the
// application asks the session manager, a peer on the session bus; without one nothing holds
// the update back.
TEST(UpdaterWiring, AnIdleInhibitedSessionPostponesAFoundUpdate)
{
    // The private bus has to be in place before the first question about inhibition, or the
    // desktop's own session manager could decide the result.
    OrvelleTest::usePrivateSessionBus();
    // The answers replaced below are fixed while idleInhibitHeld stays the real one, so what
    // differs between the two attempts is what the session manager reports.
    auto environment = VDUpdaterEnvironment::forApplication();
    // An active application whose user left the keyboard ten minutes ago.
    environment.applicationActive = [] { return true; };
    environment.idleSeconds = [] { return std::optional<double>(600); };
    environment.mainWindowHasSheet = [] { return false; };
    environment.criticalActivityInProgress = [] { return false; };
    environment.mainWindowIsKey = [] { return true; };
    int sheets = 0;
    // The sheet is counted and its completion is never called, so no choice of the user's follows
    // from it.
    environment.showSheet = [&](const VDUpdateSheetText &, std::function<void(std::int64_t)>) { ++sheets; };
    environment.deliverNotification = [](const Platform::UserNotification &) {};
    environment.withdrawNotification = [](const std::string &) {};
    // The short run of the main loop lets work the controller may have queued there happen before
    // the counters are read. Without it, a count of zero sheets could simply mean "not yet".
    auto found = [&](VDUpdaterController &controller) {
        controller.shouldProceedWithUpdate({}, Platform::UpdateCheckKind::Standard);
        OrvelleTest::runMainLoopFor(0.01);
    };

    EXPECT_FALSE(environment.idleInhibitHeld()); // nobody answers
    {
        OrvelleTest::StandinSessionManager session;
        ASSERT_TRUE(session.owned());
        session.setInhibitedFlags(8);
        VDUpdaterController controller(environment, VDUpdateItemFilter(VDUpdateItemFilter::Machine{}));
        controller.goOnline();
        found(controller);
        // With flags 8 the session counts as kept from going idle: one delay is recorded and no
        // sheet appears. The question count then shows that the peer on the bus was really asked.
        EXPECT_EQ(controller.sheetOrIdleDelayCount(), 1);
        EXPECT_EQ(sheets, 0);
        EXPECT_GE(session.questions(), 1);

        session.setInhibitedFlags(4); // only suspend is held off: the session may go idle
        found(controller);
        // The delay count staying at 1 while the sheets go from 0 to 1 shows that the second
        // attempt was let through at once, with the same controller.
        EXPECT_EQ(controller.sheetOrIdleDelayCount(), 1);
        EXPECT_EQ(sheets, 1);
    }
    EXPECT_FALSE(environment.idleInhibitHeld());
}

// A default application whose "quit" action merely counts takes the place of the running one.
// Terminating and relaunching must both arrive at that action, so the count goes to 1 and then to
// 2.
TEST(UpdaterWiring, QuitAndRelaunchGoThroughTheUsersQuit)
{
    // giomm has to be initialised before its wrappers are used, since no application main has done
    // it here.
    Gio::init();
    // NON_UNIQUE keeps the application from claiming its name on the session bus, so another
    // running copy cannot get in the way.
    auto application =
        Gio::Application::create("net.orvelle.test.updaterquit", Gio::Application::Flags::NON_UNIQUE);
    int quitRequests = 0;
    auto quit = Gio::SimpleAction::create("quit");
    quit->signal_activate().connect([&](const Glib::VariantBase &) { ++quitRequests; });
    application->add_action(quit);
    // GLib keeps this pointer without a reference of its own; the local RefPtr keeps the
    // application alive until the default is cleared at the end.
    g_application_set_default(G_APPLICATION(application->gobj()));

    const auto environment = VDUpdaterEnvironment::forApplication();
    environment.terminate();
    // The action may be activated from the main loop and not inside terminate(), so the count is
    // waited for.
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quitRequests == 1; }))
        << "the quit warnings get their say";

    const fs::path folder = OrvelleTest::makeTemporaryFolder("relaunch");
    BundleFixtures::writeTree(folder,
                              BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.54", "x"));
    // The bundle's program gets its execute permission, so that the relaunch is asked for a bundle
    // that could really be started.
    fs::permissions(folder / "Orvelle.app/Contents/MacOS/orvelle", fs::perms::owner_all);
    ASSERT_TRUE(VDRelaunchThroughQuit((folder / "Orvelle.app").string(), {"-launchedFromUpdater"}));
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quitRequests == 2; }));
    // The counting action never ends the process, so the relaunch is still waiting for the quit
    // here. It is cancelled so that it does not carry over beyond this test.
    ASSERT_TRUE(VDPendingRelaunchRequest());
    VDCancelPendingRelaunch();
    g_application_set_default(nullptr);
}

TEST(UpdaterWiring, BetaParticipationChangedAfterStartCountsAtOnce)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    defaults.setBool(false, "BetaParticipation");
    // The shared controller is obtained while participation is off and used unchanged after the
    // setting is turned on, so a filter that kept the old value would fail the second check.
    auto &controller = VDUpdaterController::sharedController();
    Platform::Appcast appcast;
    Platform::AppcastItem release, beta;
    release.version = "2.7.54";
    beta.version = "2.7.60";
    beta.beta = true;
    appcast.items = {release, beta};
    // Both items are newer or equal candidates in the same appcast: with participation off the
    // higher 2.7.60 is passed over as a beta and 2.7.54 wins; with it on, 2.7.60 wins.
    EXPECT_EQ(controller.bestValidUpdate(appcast)->version, "2.7.54");
    defaults.setBool(true, "BetaParticipation");
    EXPECT_EQ(controller.bestValidUpdate(appcast)->version, "2.7.60");
    // The setting and the shared controller both outlive the test, so both are put away for the
    // tests that follow.
    defaults.removeObjectForKey("BetaParticipation");
    VDUpdaterController::setSharedController(nullptr);
}

namespace {

// Reads the file byte for byte. A file that cannot be opened gives an empty string and no error,
// so callers have to check for that where it matters.
std::string textOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Cache entries have the form NAME:TYPE=VALUE, so "CMAKE_INSTALL_LIBDIR:PATH=lib64" gives "lib64".
// Including the colon in the match keeps a longer name with the same beginning from being taken.
std::string cachedSetting(const fs::path &build, const std::string &name)
{
    std::ifstream cache(build / "CMakeCache.txt");
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(name + ":", 0) == 0)
            return line.substr(line.find('=') + 1);
    // A missing entry gives a text that is not empty, which keeps it apart from a setting that is
    // present but empty: a missing key setting fails the comparison and does not pass as "no key
    // configured".
    return "(" + name + " is not set)";
}

} // namespace

// `cmake --install` ships the key the build was configured with (none by default), never the
// stand-in store's that the build tree's bundle carries for the tests and the demo, and the
// administrator's consent for orvelle-replace.
TEST(UpdaterWiring, TheInstalledCopyCarriesOnlyTheConfiguredUpdateKey)
{
    const fs::path built = ORVELLE_BUILD_APP_DIR;
    const fs::path build = built.parent_path();
    const fs::path prefix = OrvelleTest::makeTemporaryFolder("prefix");
    // The command goes through a shell, hence the quoting of both paths. The prefix keeps the
    // installation inside a temporary folder, and errors still reach the test's output.
    const std::string install = "cmake --install " + OrvelleTest::shellQuoted(build.string()) + " --prefix " +
                                OrvelleTest::shellQuoted(prefix.string()) + " >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;

    const std::string configured = cachedSetting(build, "ORVELLE_UPDATE_PUBLIC_KEY");
    const fs::path installed = prefix / cachedSetting(build, "CMAKE_INSTALL_LIBDIR") / "orvelle/Orvelle.app";
    const auto bundle = Platform::Bundle::open(installed.string());
    ASSERT_TRUE(bundle) << installed;
    const auto key = bundle->stringForKey(Platform::Updater::publicKeyInfoKey);
    if (configured.empty()) {
        EXPECT_FALSE(key) << *key;
    }
    else
        EXPECT_EQ(key, configured);
    const std::string standIn = textOf(build / "update-fixture/signing/public.key");
    // An unreadable key file would read as empty, and the inequality below would then hold without
    // proving anything. The check of the built bundle confirms that this is the key it carries.
    ASSERT_FALSE(standIn.empty());
    EXPECT_NE(key, standIn);
    EXPECT_EQ(Platform::Bundle::open(built.string())->stringForKey(Platform::Updater::publicKeyInfoKey), standIn);
    EXPECT_EQ(bundle->identifier(), "net.orvelle.client");

    const std::string policy = textOf(prefix / cachedSetting(build, "CMAKE_INSTALL_DATAROOTDIR") /
                                      "polkit-1/actions/net.orvelle.client.replace.policy");
    EXPECT_NE(policy.find("<action id=\"net.orvelle.client.replace\">"), std::string::npos) << policy;
    // The closing tag is part of the searched text, so a weaker variant such as auth_admin_keep
    // would not match in any of the three kinds of session.
    for (const char *kind : {"allow_any", "allow_inactive", "allow_active"})
        EXPECT_NE(policy.find("<" + std::string(kind) + ">auth_admin</" + kind + ">"), std::string::npos) << kind;
    // The program it names is the one installed into the bundle orvelle-replace installs.
    gchar *destinations = nullptr;
    // The program is asked for its own list of install folders, so the expected path is not
    // repeated here. The first line of its output is used.
    const std::string ask = OrvelleTest::shellQuoted(OrvelleTest::ReplacerNamespace::replaceProgram().string()) +
                            " destinations";
    ASSERT_TRUE(g_spawn_command_line_sync(ask.c_str(), &destinations, nullptr, nullptr, nullptr));
    const std::string first = std::string(destinations).substr(0, std::string(destinations).find('\n'));
    // The output was allocated by GLib for the caller; the part needed has been copied by now.
    g_free(destinations);
    EXPECT_NE(policy.find("org.freedesktop.policykit.exec.path\">" + first + "/Contents/MacOS/orvelle-replace<"),
              std::string::npos)
        << policy;
}

// Test machines have no polkit: a stand-in pkexec runs the program as root in a private
// mount namespace in which the fixed install folder is a test folder.
TEST(UpdaterWiring, PrivilegedSwapRunsOrvelleReplaceThroughTheElevation)
{
    const fs::path replace = OrvelleTest::ReplacerNamespace::replaceProgram();
    ASSERT_TRUE(fs::exists(replace)) << "built with the application";
    const fs::path folder = OrvelleTest::makeTemporaryFolder("privswap");
    const fs::path record = folder / "argv";
    const fs::path pkexec = folder / "pkexec";
    // One key pair serves the whole swap: its private half signs the archive below, and its public
    // half goes into the bundle already installed.
    const auto keys = *Platform::Ed25519::generateKeyPair();
    const std::string archive = BundleFixtures::tarGz(
        BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.54", "new"));
    std::ofstream(folder / "update.tar.gz", std::ios::binary) << archive;
    // The unpacked bundle is named but never created. The swap works from the archive, its version
    // and its signature, as the recorded arguments show at the end.
    const Platform::UpdateInstaller::PreparedUpdate update{
        (folder / "unpacked/Orvelle.app").string(), (folder / "update.tar.gz").string(), "2.7.54",
        *Platform::Ed25519::sign(archive, keys.privateKeyBase64)};

    // The elevation refused: a clear error.
    std::ofstream(pkexec)
        << "#!/bin/sh\necho 'Error executing command as another user: Not authorized' >&2\nexit 126\n";
    // A file made by ofstream has no execute permission. Writing the second script into the same
    // file later keeps this mode, so it is set once.
    fs::permissions(pkexec, fs::perms::owner_all);
    const auto refused = VDPrivilegedSwap(Platform::Privileges(pkexec.string()), update,
                                          "/usr/lib/orvelle/Orvelle.app", replace.string());
    ASSERT_TRUE(refused);
    // The helper's own words on standard error must come through in the message, not just its exit
    // status.
    EXPECT_NE(refused->message.find("Not authorized"), std::string::npos) << refused->message;

    // The refusal above needs no namespace, so it is checked even on machines where the rest is
    // skipped.
    if (const auto reason = OrvelleTest::ReplacerNamespace::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    OrvelleTest::ReplacerNamespace space;
    // This is the path as seen inside the namespace. The test reaches the same folder through
    // space.outside(), which it uses for writing the old bundle and for reading the result.
    const fs::path installed = space.destinations().front();
    auto installedEntries = BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.53", "old");
    // Entry 3 is overwritten with an Info.plist that carries the public key, which relies on the
    // order in which bundleEntries lists its files.
    installedEntries[3].content =
        BundleFixtures::infoPlistText("net.orvelle.client", "2.7.53", keys.publicKeyBase64);
    BundleFixtures::writeTree(space.outside(installed.parent_path()), installedEntries);
    // The words that enter the namespace are quoted one by one for the script, which then appends
    // the arguments it was given itself.
    std::string run;
    for (const auto &word : space.commandLine({}))
        run += OrvelleTest::shellQuoted(word) + " ";
    std::ofstream(pkexec) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << "'\nexec " << run
                          << "\"$@\"\n";
    const auto error =
        VDPrivilegedSwap(Platform::Privileges(pkexec.string()), update, installed.string(), replace.string());
    ASSERT_FALSE(error) << error->message;
    // The content changing from "old" to "new" proves the exchange, and the former bundle must
    // still lie beside it with ".previous" added to its name.
    std::ifstream text(space.outside(installed) / "Contents/MacOS/orvelle");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), "new");
    EXPECT_TRUE(fs::exists(space.outside(installed).string() + ".previous"));
    std::ifstream arguments(record);
    const std::string recorded(std::istreambuf_iterator<char>(arguments), {});
    // The whole argument list is fixed, order included. The "--" ends the options, so a path after
    // it cannot be taken for one.
    EXPECT_EQ(recorded, replace.string() + "\nswap\n2.7.54\n" + update.signature + "\n--\n" +
                            update.archivePath + "\n" + installed.string() + "\n");
}
