/*
 * Checks the helper launcher and the quit and reopen decisions by what they cause: a script packed
 * as an application bundle logs its arguments, an observer collects posted notifications, and
 * signals are raised in the test process itself. Launches and signals take effect later, so those
 * tests run the main loop until the result appears. Where nothing should happen, they run it for a
 * fixed time instead. The decisions about quitting and reopening are checked directly after the
 * call.
 */
#include "Client/App/VDRegisteredDefaults.hpp"
#include "Client/Shell/VDApplicationLifecycle.hpp"
#include "Client/Shell/VDHelperLauncher.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/ExtendedAttributes.hpp"
#include "Platform/System/Workspace.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A helper bundle whose program writes its arguments into a file beside the bundle.
fs::path makeFixtureHelper(const fs::path &folder)
{
    const fs::path bundle = folder / "Orvelle Helper.app";
    fs::create_directories(bundle / "Contents/MacOS");
    // CFBundleExecutable has to match the name of the program file written below, or the bundle
    // would name a program that is not there.
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>net.orvelle.test.helper</string>"
           "<key>CFBundleExecutable</key><string>helper</string></dict></plist>\n";
    const fs::path program = bundle / "Contents/MacOS/helper";
    // Writes one argument per line and appends, so the file keeps every launch in order. The
    // stream is a temporary and closes at the end of the statement, before the script is run.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << (folder / "commands").string()
                           << "\"\n";
    fs::permissions(program, fs::perms::owner_all);
    return bundle;
}

// A file that does not exist yet gives an empty string, so callers can poll it before the helper
// has written anything.
std::string readAll(const fs::path &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Returns the names in the order they were posted, counting only what is delivered while the
// action runs.
std::vector<std::string> postedNames(const std::function<void()> &action)
{
    std::vector<std::string> names;
    auto &center = Platform::NotificationCenter::defaultCenter();
    std::vector<Platform::NotificationCenter::Token> tokens;
    for (const char *name : {VDApplicationShouldTerminateNotification,
                             VDApplicationShouldHandleReopenNotification, VDClearDockIconBadgeNotification})
        tokens.push_back(center.addObserver(
            name, [&names](const Platform::Notification &note) { names.push_back(note.name); }));
    action();
    // The observers hold a reference to the local list, so they must be gone before the function
    // returns.
    for (auto token : tokens)
        center.removeObserver(token);
    return names;
}

} // namespace

TEST(HelperLauncher, StartsTheRealHelperProgramWithItsCommandOnlyWhenSwitchedOn)
{
    VDRegisteredDefaults::initPreferences();
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    const fs::path folder = OrvelleTest::makeTemporaryFolder();
    const fs::path bundle = makeFixtureHelper(folder);
    Platform::Error error;
    // Some file systems have no extended attributes. ENOTSUP is accepted there, and the later
    // check that the mark is gone then holds by itself.
    ASSERT_TRUE(Platform::ExtendedAttributes::set(bundle.string(),
                                                  Platform::ExtendedAttributes::quarantineName,
                                                  Platform::Data{'1'}, &error) ||
                error.code == ENOTSUP);

    VDHelperLauncher launcher(bundle.string(),
                              [](const std::string &path, const std::vector<std::string> &arguments) {
                                  Platform::Workspace::shared().launchApplication(path, arguments);
                              });
    // Switched off, the call must still take the quarantine mark away but start nothing.
    defaults.setBool(false, "OVLHelper");
    launcher.removeQuarantineAndStartHelper();
    // A launch that must not happen cannot be waited for, so the loop gets 0.3 seconds in which a
    // wrong one would show.
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_FALSE(fs::exists(folder / "commands"));
    EXPECT_FALSE(
        Platform::ExtendedAttributes::has(bundle.string(), Platform::ExtendedAttributes::quarantineName));

    defaults.setBool(true, "OVLHelper");
    launcher.removeQuarantineAndStartHelper();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] {
        return readAll(folder / "commands") == "-command\nstart\n";
    })) << readAll(folder / "commands");

    // The start lines were waited for above. Without that, two helper processes could write in
    // either order and the text would not be predictable.
    launcher.stopHelper();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil(
        [&] { return readAll(folder / "commands") == "-command\nstart\n-command\nstop\n"; }));
    // Takes the stored choice away so that later tests do not inherit it.
    defaults.removeObjectForKey("OVLHelper");
}

// Covers a path that leads nowhere and an empty one; both launchers share a counter, so a launch
// by either fails the test.
TEST(HelperLauncher, AMissingHelperBundleLaunchesNothing)
{
    int launches = 0;
    VDHelperLauncher launcher("/nonexistent/Orvelle Helper.app",
                              [&](const std::string &, const std::vector<std::string> &) { ++launches; });
    launcher.startHelper();
    VDHelperLauncher unbundled("",
                               [&](const std::string &, const std::vector<std::string> &) { ++launches; });
    unbundled.startHelper();
    // Gives a launch put off to the main loop the chance to be counted.
    OrvelleTest::runMainLoopFor(0.1);
    EXPECT_EQ(launches, 0);
}

// Only one of the four combinations holds the quit back: chain complete and warnings not yet
// shown. That one replies Cancel and posts a notification; the others reply Now and post nothing.
TEST(Quitting, QuitGoesThroughAtOnceUntilTheChainIsCompleteThenAfterTheWarnings)
{
    struct Case {
        bool chainComplete, warningsShown;
        VDTerminateReply reply;
        bool posted;
    };
    const Case cases[] = {
        {false, false, VDTerminateReply::Now, false},
        {false, true, VDTerminateReply::Now, false},
        {true, false, VDTerminateReply::Cancel, true},
        {true, true, VDTerminateReply::Now, false},
    };
    for (const auto &c : cases) {
        VDTerminateReply reply{};
        // The helper returns only the posted names, so the reply is carried out through the
        // captured variable.
        const auto posted =
            postedNames([&] { reply = VDApplicationShouldTerminate(c.chainComplete, c.warningsShown); });
        EXPECT_EQ(reply, c.reply) << c.chainComplete << c.warningsShown;
        EXPECT_EQ(!posted.empty(), c.posted) << c.chainComplete << c.warningsShown;
    }
}

// With no window shown, the request for one is posted before the badge is cleared, and the vector
// comparison checks that order. With a window shown, only the badge is cleared.
TEST(Quitting, ReopenAsksForTheWindowOnlyWhenNoneIsShown)
{
    EXPECT_EQ(postedNames([] { VDApplicationShouldHandleReopen(false); }),
              (std::vector<std::string>{VDApplicationShouldHandleReopenNotification,
                                        VDClearDockIconBadgeNotification}));
    EXPECT_EQ(postedNames([] { VDApplicationShouldHandleReopen(true); }),
              (std::vector<std::string>{VDClearDockIconBadgeNotification}));
}

TEST(Quitting, WillTerminateMarksAnOrderlyQuitAndTerminationSignalsQuit)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    // Removed first, so that the value found at the end was written by this run.
    defaults.removeObjectForKey("AppFirstLaunch");
    int quits = 0;
    VDInstallTerminationSignals([&] {
        ++quits;
        VDApplicationWillTerminate();
    });
    // By default this signal would end the process, so the handler must be installed before it is
    // raised.
    raise(SIGTERM);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quits == 1; }));
    // A second, different signal shows that the first one did not use up the handler.
    raise(SIGINT);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quits == 2; }));
    // Reads what was really stored; an ordinary lookup could also answer from the registered
    // defaults.
    const auto stored = defaults.persistentDomainForName(defaults.domainName());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("AppFirstLaunch").stringValue(), "1");
}
