/*
 * Exercises the way from a downloaded game to a running one: starting a self-installer from a disk
 * image, launching through the play operation, checking minimum system versions, opening
 * applications, fetching the Steam client and unpacking archives. Bundles are real folders, and
 * where one has to run, its executable is a shell script, so copying, launching and quitting
 * really happen. Much of the work finishes on the main loop, so a test starts a step, runs the
 * loop until a condition holds and then checks the recorded alerts, the game and the file system.
 * The alert sink, the application roots and the open step are process-wide, so tests that set them
 * put neutral values back at the end.
 */
#include "Client/Downloads/VDSteamDownloader.hpp"
#include "Client/Foundation/VDSystemVersion.hpp"
#include "Client/Foundation/VDVersionComparator.hpp"
#include "Client/Install/Extended.hpp"
#include "Client/Install/NSWorkspaceEx.hpp"
#include "Client/Install/VDArchiveUnpack.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Install/VDPlayOperation.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/DiskImage.hpp"
#include "Platform/System/NoPackageInstaller.hpp"
#include "Platform/System/Task.hpp"
#include "Platform/System/Trash.hpp"
#include "tests/Install/InstallFixtures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>

using namespace InstallTest;

namespace {

// Gives each test its own folder, disk image and manager, with alerts recorded instead of shown.
// The recorder is shared by the cases of a table, so such a test has to clear it before each case.
class PlayFixture : public ::testing::Test {
  public:
    void SetUp() override
    {
        root = OrvelleTest::makeTemporaryFolder("play");
        VDInstallAlertSink::setCurrent(alerts);
        diskImage = std::make_unique<Platform::DiskImage>(root / "Volumes");
        manager = VDInstallManager::create(gameManager, *diskImage,
                                           std::make_shared<Platform::NoPackageInstaller>());
    }
    void TearDown() override
    {
        // Drops the fixture's manager while the disk image it was created with still exists and
        // the recorder is still the current sink.
        manager.reset();
        VDInstallAlertSink::setCurrent(nullptr);
        NSWorkspaceEx::setApplicationRoots({});
    }
    fs::path root;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<RecordingGameManager> gameManager = std::make_shared<RecordingGameManager>();
    std::unique_ptr<Platform::DiskImage> diskImage;
    std::shared_ptr<VDInstallManager> manager;
};

// Receives the play operation's result array.
class PlayDelegate final : public VDOperationDelegate {
  public:
    // Filled from the handler below. Tests wait for it to become non-empty, then read element 1 of
    // the first result: 1 for a launch, 0 for a refusal.
    std::vector<VDOperationResult> results;
    Handler handlerForSelector(const std::string &selector) override
    {
        // An empty handler answers other selectors, so an operation created with a different
        // selector string would leave results empty and the waiting test would time out.
        if (selector != "playComplete:")
            return {};
        // The handler holds a plain pointer to this delegate. The tests keep their shared pointer
        // until after the result has arrived, so the pointer stays valid when it is called.
        return [this](const VDOperationResult &result) { results.push_back(result); };
    }
};

} // namespace

TEST_F(PlayFixture, SelfInstallerFailuresAsTable)
{
    // The length 20 is passed because the text contains zero bytes; without it the string would
    // end at the first one, after seven bytes. The literal is split after the first byte because a
    // hex escape takes in every hex digit that follows, and the E of ELF is one.
    const std::string elf32("\x7f"
                            "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x03\0",
                            20);
    struct Case {
        // The number expected inside the "(error N)" part of the alert message.
        int code;
        std::function<void(const fs::path &)> fill; // nullptr: an image that cannot be read
    };
    // One way to fail per error code: an image that is not there, a bundle without its executable,
    // a package lying beside a bundle, a volume with neither, and a 32-bit executable. The 210
    // case shows that the package decides even though a bundle is present as well.
    const std::vector<Case> cases{
        {208, nullptr},
        {209,
         [](const fs::path &v) {
             // Builds a complete bundle first and then takes out just the executable, so the
             // bundle is still recognised by its Info.plist and the missing program is the one
             // thing wrong.
             makeBundle(v, "Setup", "com.example.setup");
             fs::remove(v / "Setup.app/Contents/MacOS/Setup");
         }},
        {210,
         [](const fs::path &v) {
             writeFile(v / "Game Installer.pkg", "xar!");
             makeBundle(v, "Other", "x.y");
         }},
        {211, [](const fs::path &v) { writeFile(v / "ReadMe.txt", "nothing to run"); }},
        {212, [&](const fs::path &v) { makeBundle(v, "Setup", "com.example.setup", elf32); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // The wait below ends as soon as an alert exists. One left over from the previous case
        // would end it at once and be compared with the wrong code.
        alerts->alerts.clear();
        auto game = std::make_shared<TestGame>();
        // Type "I" goes in here. It turns into "II" once an installer has delivered the game, as
        // the next test checks.
        game->appType = "I";
        game->status_ = "VDStatusDownloadFinish";
        if (c.fill) {
            const auto volume = OrvelleTest::makeTemporaryFolder("setup");
            c.fill(volume);
            game->downloadPath_ = makeImage(volume).string();
        } else {
            game->downloadPath_ = (root / "missing.dmg").string();
        }
        // 1000 is the answer that starts the installer; 1002, used in the next test, is the one
        // for Find.
        manager->selfInstallerAlertReturnCode(1000, game);
        // Has to be an ASSERT, since the lines below index the first alert.
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !alerts->alerts.empty(); }));
        // The search includes the parentheses, so 208 cannot match as part of a longer number or
        // of a path in the message.
        EXPECT_NE(alerts->alerts[0].message.find("(error " + std::to_string(c.code) + ")"), std::string::npos)
            << alerts->alerts[0].message;
        EXPECT_EQ(alerts->alerts[0].style, VDInstallAlert::Critical);
        EXPECT_EQ(game->status(), "VDStatusDownloadFinish") << "a failed start changes nothing";
        // Of these failures, this is the one checked for leaving a mount point behind although
        // nothing could be read from the image.
        if (c.code == 208) {
            EXPECT_FALSE(game->mountPoint().empty())
                << "the next attempt starts from the recorded mount point";
        }
    }
}

TEST_F(PlayFixture, SelfInstallerRunsAndTheGameIsFound)
{
    const auto applications = root / "Applications";
    // The search for the installed game is pointed at the test's own folder, which does not exist
    // until the installer script creates it.
    NSWorkspaceEx::setApplicationRoots({applications.string()});
    // The installer copies the game from its volume into the applications folder and quits.
    const auto volume = OrvelleTest::makeTemporaryFolder("setup");
    // Sits in a dot folder, which leaves Installer.app as the one bundle at the top of the volume.
    makeBundle(volume / ".payload", "Game", "com.example.selfinstalled");
    // $0 is Installer.app/Contents/MacOS/Installer, so three steps up from its folder is the
    // mounted volume, wherever it was attached. The target folder is written into the script as
    // text, because the script gets it no other way.
    makeBundle(volume, "Installer", "com.example.installer",
               "#!/bin/sh\nhere=$(dirname \"$0\")/../../..\nmkdir -p '" + applications.string() +
                   "'\ncp -R \"$here/.payload/Game.app\" '" + applications.string() + "/'\n");
    auto game = std::make_shared<TestGame>();
    game->appType = "I";
    // Names the payload's identifier, not the installer's. This is what ties the copied Game.app
    // to this game once the installer has quit.
    game->searchBundleID_ = "com.example.selfinstalled";
    game->status_ = "VDStatusDownloadFinish";
    game->downloadPath_ = makeImage(volume).string();

    manager->selfInstallerAlertReturnCode(1000, game);
    // The status is the last link of the chain: image attached, installer run, game found. On a
    // timeout the streamed values tell how far it got: the status, the number of active
    // installers, the first alert and whether the copy was made.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return game->status() == "VDStatusGameReady"; }))
        << game->status() << " " << manager->gamesWithActiveSelfInstallers().size() << " "
        << (alerts->alerts.empty() ? std::string() : alerts->alerts[0].message) << " "
        << fs::exists(applications / "Game.app");
    EXPECT_EQ(game->appURL(), (applications / "Game.app").string());
    EXPECT_EQ(game->bundleID(), "com.example.selfinstalled");
    // The type moves from "I" to "II", the recorded mount point is cleared and the game leaves the
    // list of active installers, so nothing of the installer run stays attached to it.
    EXPECT_EQ(game->appType, "II");
    EXPECT_TRUE(game->mountPoint().empty());
    EXPECT_TRUE(manager->gamesWithActiveSelfInstallers().empty());
    ASSERT_FALSE(alerts->alerts.empty());
    EXPECT_EQ(alerts->alerts.back().title, "Your purchase of \u201cTest Game\u201d is now ready to play!");
    // Keeps the loop running until the disk image lists nothing more, so that the volume can be
    // detached before TearDown. The outcome is not checked.
    OrvelleTest::runMainLoopUntil([&] { return diskImage->info().empty(); });

    // Find on a game whose installer has not run yet asks to finish first.
    auto early = std::make_shared<TestGame>();
    early->status_ = "VDStatusDownloadFinish";
    // The alert is expected by the time the call returns, as the loop is not run in between.
    // back() is used because the recorder still holds the alert of the finished game.
    manager->selfInstallerAlertReturnCode(1002, early);
    EXPECT_EQ(alerts->alerts.back().title, "Please finish installation of the game first.");
}

TEST_F(PlayFixture, PlayLaunchesAndTheCallerSeesItEnd)
{
    // The play operation is built from a game, a delegate and a selector, without a manager, so
    // the recorder is put in the shared place before the operation is queued.
    VDInstallManager::setSharedGameManager(gameManager);
    // The script stays alive for 0.3 seconds, which gives the test a running time to measure.
    const auto bundle = makeBundle(root / "Games", "Game", "com.example.played", "#!/bin/sh\nsleep 0.3\n");
    auto game = std::make_shared<TestGame>();
    game->status_ = "VDStatusGameReady";
    game->appPath_ = bundle.string();
    // Empty until the matching notification has been seen, which keeps "not seen" apart from a
    // real time.
    std::optional<std::chrono::steady_clock::time_point> started, ended;
    auto &workspace = Platform::Workspace::shared();
    // Launches of other applications may be reported here too, so the identifier is compared
    // before the time is taken. The observer for the end does the same.
    const int launchToken = workspace.addLaunchObserver([&](const Platform::RunningApplication &app) {
        if (app.bundleIdentifier == "com.example.played")
            started = std::chrono::steady_clock::now();
    });
    const int endToken = workspace.addTerminationObserver([&](const Platform::RunningApplication &app) {
        if (app.bundleIdentifier == "com.example.played")
            ended = std::chrono::steady_clock::now();
    });
    auto delegate = std::make_shared<PlayDelegate>();
    Platform::OperationQueue::mainQueue().addOperation(
        std::make_shared<VDPlayOperation>(game, delegate, "playComplete:"));
    // Waits for both events, because the result reports the launch and can come before the game
    // has quit. Waiting for the result alone would leave the end time empty.
    ASSERT_TRUE(
        OrvelleTest::runMainLoopUntil([&] { return !delegate->results.empty() && ended.has_value(); }));
    // Both observers write into variables of this test, so they are removed before those go out of
    // scope.
    workspace.removeObserver(launchToken);
    workspace.removeObserver(endToken);
    ASSERT_EQ(delegate->results[0].count(), 2u);
    EXPECT_EQ(delegate->results[0].integerAt(1), 1);
    EXPECT_TRUE(game->launched);
    ASSERT_TRUE(started.has_value());
    // The script sleeps 300 ms and the check asks for more than 200, which leaves 100 ms for a
    // launch notification that arrives late.
    EXPECT_GT(*ended - *started, std::chrono::milliseconds(200)) << "play time is what the caller measures";
}

TEST_F(PlayFixture, PlayRefusals)
{
    VDInstallManager::setSharedGameManager(gameManager);
    const auto folder = root / "Games";
    const auto newer = makeBundle(folder, "Newer", "com.example.newer");
    // Replaces the plist from makeBundle with one whose minimum system version is 99.0, far above
    // the running system.
    writeFile(newer / "Contents/Info.plist", infoPlist("Newer", "com.example.newer", "99.0"));
    const std::string elf32("\x7f"
                            "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x03\0",
                            20);
    const auto old = makeBundle(folder, "Old", "com.example.old", elf32);
    writeFile(folder / "plain.app", "a plain file");
    // Neither the workspace nor a task can start it: an error, and no main window to show it on.
    const auto broken = makeBundle(folder, "Broken", "com.example.broken");
    // With no execute bit set the kernel refuses to run the file, even for root, so the case fails
    // the same way under either account.
    fs::permissions(broken / "Contents/MacOS/Broken", fs::perms(0644));
    struct Case {
        std::string status, appPath, title;
    };
    // The first case uses the bundle that is also too new, yet expects the "not ready" title: the
    // status is judged before the bundle is looked at. The remaining cases have the ready status
    // and differ in the bundle they point to.
    const std::vector<Case> cases{
        {"VDStatusDownloadFinish", newer.string(), "\u201cTest Game\u201d is not ready."},
        {"VDStatusGameReady", newer.string(),
         "You can\u2019t use this version of the application \u201cTest Game\u201d with this version of "
         "macOS"},
        {"VDStatusGameReady", old.string(), "32-bit games are not supported."},
        {"VDStatusGameReady", (folder / "nothing.app").string(), "\u201cTest Game\u201d was not found"},
        {"VDStatusGameReady", broken.string(), "\u201cTest Game\u201d failed to launch."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        alerts->alerts.clear();
        auto game = std::make_shared<TestGame>();
        game->status_ = c.status;
        game->appPath_ = c.appPath;
        // A fresh delegate for each case, so the wait below cannot be satisfied by an earlier
        // result.
        auto delegate = std::make_shared<PlayDelegate>();
        Platform::OperationQueue::mainQueue().addOperation(
            std::make_shared<VDPlayOperation>(game, delegate, "playComplete:"));
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !delegate->results.empty(); }));
        EXPECT_EQ(delegate->results[0].integerAt(1), 0);
        // The loop is not run again after the result is in, so the alert must have been raised by
        // the time the refusal is reported.
        ASSERT_FALSE(alerts->alerts.empty());
        EXPECT_EQ(alerts->alerts[0].title, c.title);
    }
}

TEST(VDInstallManager, MinimumSystemVersionsFollowTheVersionComparator)
{
    const auto running = VDSystemVersionString();
    // The table below is written for exactly this version; with another one its verdicts would
    // mean nothing, so the test stops here.
    ASSERT_EQ(running, "14.0.0");
    const auto folder = OrvelleTest::makeTemporaryFolder("minimum");
    struct Case {
        std::string minimum;
        bool passes;
    };
    // Suffixes and letters count as the comparator reads them ("14.0.0 beta" is newer than
    // 14.0.0, "14.0b1" older), not as numbers cut off at the first letter.
    for (const auto &c : std::vector<Case>{{"14.0.0", true},
                                           {"14.0", true},
                                           {"13.6.1", true},
                                           {"14.0b1", true},
                                           {"14.0.1", false},
                                           {"14.10", false},
                                           {"14.0.0 beta", false},
                                           {"", true}}) {
        SCOPED_TRACE(c.minimum);
        // The same bundle is written anew for each case and only its plist changes, so the verdict
        // depends on the minimum alone.
        const auto bundle = makeBundle(folder, "Game", "com.example.minimum");
        writeFile(bundle / "Contents/Info.plist", infoPlist("Game", "com.example.minimum", c.minimum));
        EXPECT_EQ(VDInstallManager::checkBundleMinSysVersAtPath(bundle.string()), c.passes);
        // An empty minimum asks for nothing and passes without a comparison, so there is no
        // comparator verdict to hold it against.
        if (!c.minimum.empty()) {
            // Ties the table to the comparator: a minimum passes when the running version is equal
            // or newer. 14.0.0 against 13.6.1 gives a positive answer and passes; against 14.10 it
            // gives a negative one, since 10 counts as a number above 0.
            EXPECT_EQ(c.passes,
                      VDVersionComparator::defaultComparator().compareVersion(running, c.minimum) >= 0);
        }
    }
    // The two entry points treat a missing bundle differently: no URL passes, an empty path fails.
    EXPECT_TRUE(VDInstallManager::checkBundleMinSysVersAtURL(std::nullopt));
    EXPECT_FALSE(VDInstallManager::checkBundleMinSysVersAtPath(""));
}

TEST(NSWorkspaceEx, LateOpenAnswerChangesNothingAndTrashCopiesCountOnlyWhenAsked)
{
    // A second step that answers after the wait: the launcher falls through to the task.
    std::function<void()> late;
    // The step installed below stores its completion instead of answering, so each launch in this
    // test sits out the whole wait. A tenth of a second keeps five launches short.
    NSWorkspaceEx::setOpenStepTimeout(0.1);
    std::vector<NSWorkspaceEx::OpenConfiguration> opened;
    NSWorkspaceEx::setOpenStep([&](const std::string &, const NSWorkspaceEx::OpenConfiguration &configuration,
                                   NSWorkspaceEx::OpenCompletion completion) {
        opened.push_back(configuration);
        // The completion is copied into the stored function, so it can still be called when the
        // launch it belongs to has long returned.
        late = [completion] { completion(std::nullopt, Platform::Error{"Open", 9, "late", {}}); };
    });
    const auto folder = OrvelleTest::makeTemporaryFolder("ws");
    std::optional<Platform::Error> error;
    // None.app does not exist, so the task that is tried after the wait fails as well and the call
    // answers false.
    EXPECT_FALSE(
        NSWorkspaceEx::ovlLaunchApplicationAtURL((folder / "None.app").string(), {}, nullptr, &error));
    ASSERT_TRUE(late);
    late(); // after the call has returned: writes only into shared storage

    // The option bits reach the open step as its configuration; others are not its business.
    using Config = NSWorkspaceEx::OpenConfiguration;
    // Read row by row: 0x200 clears the first flag, 0x100000 sets the third, and 0x180200, which
    // adds 0x80000 to those two, sets the second as well. The 0x4 in the third row leaves no
    // trace. The arguments are passed on unchanged.
    const std::vector<std::pair<unsigned, Config>> bits{
        {0, {{"-x"}, true, false, false}},
        {0x180200, {{"-x"}, false, true, true}},
        {0x200 | 0x4, {{"-x"}, false, false, false}},
        {0x100000, {{"-x"}, true, false, true}},
    };
    for (const auto &[options, expected] : bits) {
        opened.clear();
        NSWorkspaceEx::ovlLaunchApplicationAtURL((folder / "None.app").string(), {"-x"}, options, nullptr,
                                                 nullptr);
        // The step is asked once per launch; the fall back to a task does not ask it again.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_TRUE(opened[0] == expected) << std::hex << options;
    }
    // Later tests in the same process would otherwise call a lambda whose captured variables are
    // gone.
    NSWorkspaceEx::setOpenStep(nullptr);
    NSWorkspaceEx::setOpenStepTimeout(30);

    const auto trashFiles = fs::path(Platform::Trash::homeTrashFolder()) / "files";
    makeBundle(trashFiles, "Trashed", "com.example.trashed");
    // The same copy in the trash is looked up twice: with true it is passed over, with false it is
    // found. This shows that the flag decides, not a failure to see the bundle.
    EXPECT_FALSE(NSWorkspaceEx::absolutePathForAppBundleWithIdentifier("com.example.trashed", true));
    EXPECT_TRUE(NSWorkspaceEx::absolutePathForAppBundleWithIdentifier("com.example.trashed", false));

    std::string out, err;
    const auto result = Extended::waitTaskWithLaunchPath("/nonexistent/tool", {}, &out, &err);
    // A tool that cannot be started is reported with status 127, the number a shell gives for a
    // command not found, and with no output.
    EXPECT_EQ(result.status, 127);
    EXPECT_TRUE(out.empty());
}

TEST(VDSteamDownloader, UnpacksOnlyAVerifiedDownloadAndLaunchesTheClient)
{
    auto alerts = std::make_shared<RecordingAlerts>();
    // The recorder answers the question about downloading with OK by itself, so
    // launchOrDownloadSteam goes straight on to the download.
    alerts->answer = 1000;
    VDInstallAlertSink::setCurrent(alerts);
    const auto work = OrvelleTest::makeTemporaryFolder("steam");
    // A folder that does not exist, so no installed client is found on the machine running the
    // test and the download path is taken.
    NSWorkspaceEx::setApplicationRoots({(work / "none").string()});

    // Transfers nothing and reports nothing. The test plays the end of the download itself by
    // calling downloadEnd.
    struct FakeDownload : VDSteamDownloadFile {
        int connects = 0;
        void tryToConnectToFile() override { ++connects; }
        void kill() override {}
    };
    std::vector<std::shared_ptr<FakeDownload>> downloads;
    VDSteamDownloader::Services services;
    // Keeps every download handed out, so the size of the list tells how many were started.
    services.makeDownload = [&](auto, auto, auto, auto) {
        downloads.push_back(std::make_shared<FakeDownload>());
        return downloads.back();
    };
    int reported = 0;
    services.reportGameLaunch = [&](auto) { ++reported; };
    services.applicationsFolder = (work / "Applications").string();
    auto steam = VDSteamDownloader::create(services);
    auto game = std::make_shared<TestGame>();

    steam->launchOrDownloadSteam(game); // not installed: the question, answered OK
    ASSERT_EQ(downloads.size(), 1u);
    steam->downloadPanelAlertReturnCode(1000); // a second OK starts nothing
    EXPECT_EQ(downloads.size(), 1u);
    EXPECT_EQ(steam->downloadURLStr(), "https://www.orvelle.net/dl/steam");

    // A join without a verified checksum is never unpacked.
    const auto archive = work / "Steam.cpgz";
    const auto client = work / "src";
    // The file appears whole under its name: the test reads it as soon as it is there.
    makeBundle(client, "Steam", VDSteamDownloader::steamBundleIdentifier,
               "#!/bin/sh\nto=\"$(dirname \"$0\")/../../..\"\necho \"$@\" > \"$to/launching\" && "
               "mv \"$to/launching\" \"$to/launched\"\n");
    // Packs a gzipped cpio archive. Changing into the folder first makes the entries start with
    // Steam.app rather than with the path of the temporary folder.
    ASSERT_TRUE(Platform::Task::run("/bin/sh",
                                    {"-c", "cd '" + client.string() + "' && bsdtar -c --format newc -z -f '" +
                                               archive.string() + "' Steam.app"})
                    .succeeded());
    // The second flag is the checksum verdict. Here it is false while the archive itself is sound,
    // so the refusal can come from nothing but the flag.
    steam->downloadEnd({true, false, archive.string()});
    EXPECT_EQ(alerts->alerts.back().title, "A problem occurred while installing the Steam software.");
    EXPECT_FALSE(fs::exists(work / "Applications/Steam.app"));

    // Packs the archive again, so the second round does not depend on what the refusal did with
    // the first one.
    ASSERT_TRUE(Platform::Task::run("/bin/sh",
                                    {"-c", "cd '" + client.string() + "' && bsdtar -c --format newc -z -f '" +
                                               archive.string() + "' Steam.app"})
                    .succeeded());
    // The first download has ended in a refusal, so OK is given once more before a verified end is
    // reported.
    steam->downloadPanelAlertReturnCode(1000);
    // Set before the client starts, because it becomes the argument the script records:
    // "-appLaunch 440".
    game->steamID_ = "440";
    steam->downloadEnd({true, true, archive.string()});
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return fs::exists(work / "Applications/launched"); }))
        << alerts->alerts.back().message << fs::exists(work / "Applications/Steam.app/Contents/MacOS/Steam");
    std::ifstream launched(work / "Applications/launched");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(launched), {}), "-appLaunch 440\n");
    // Counts one launch over both rounds: the refused archive reported none.
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(fs::exists(archive));
    VDInstallAlertSink::setCurrent(nullptr);
    NSWorkspaceEx::setApplicationRoots({});
}

TEST(VDArchiveUnpack, CancelStopsAndTakesBackWhatItWroteAndTheArchive)
{
    // 67108864 bytes are 64 MiB. Zeros pack down to a small archive quickly but still have to be
    // written out in full, which is what keeps the unpack busy.
    const auto work = OrvelleTest::makeTemporaryFolder("unpack");
    const auto source = work / "src";
    makeBundle(source, "Steam", "com.example.steam");
    // Enough data that the unpack is still running when the cancel comes.
    ASSERT_TRUE(Platform::Task::run("/bin/sh", {"-c", "head -c 67108864 /dev/zero > '" +
                                                          (source / "Steam.app/data").string() + "' && cd '" +
                                                          source.string() + "' && bsdtar -czf '" +
                                                          (work / "Steam.tgz").string() + "' Steam.app"})
                    .succeeded());
    const auto destination = work / "Applications";
    // Lies in the destination before the unpack starts. Taking back the written files must stop at
    // Steam.app and leave this alone.
    writeFile(destination / "Other.app/keep", "not the unpack's");
    bool answered = false;
    auto unpack = VDArchiveUnpack::start((work / "Steam.tgz").string(), destination.string(),
                                         [&](std::optional<Platform::Error>) { answered = true; });
    // Comes directly after the start, before the main loop has run.
    unpack->cancel();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return unpack->isFinished(); }));
    // Finished does not rule out an answer still queued, so the loop runs a little longer to let
    // one show up before its absence is checked.
    OrvelleTest::runMainLoopFor(0.1);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(fs::exists(work / "Steam.tgz"));
    EXPECT_FALSE(fs::exists(destination / "Steam.app"));
    EXPECT_TRUE(fs::exists(destination / "Other.app/keep"));

    // Not cancelled: unpacked and answered, the archive left to the caller.
    ASSERT_TRUE(Platform::Task::run("/bin/sh", {"-c", "cd '" + source.string() + "' && bsdtar -czf '" +
                                                          (work / "Steam.tgz").string() + "' Steam.app"})
                    .succeeded());
    // The outer optional tells whether the answer has come, the inner one whether it carries an
    // error. A plain optional error could not tell success from still waiting.
    std::optional<std::optional<Platform::Error>> result;
    // Uses the same destination as the cancelled run, which shows that what the cancel left behind
    // does not get in the way of a new unpack.
    unpack = VDArchiveUnpack::start((work / "Steam.tgz").string(), destination.string(),
                                    [&](std::optional<Platform::Error> error) { result = error; });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(fs::is_regular_file(destination / "Steam.app/Contents/MacOS/Steam"));
}

// The client goes where the install folder does unless a folder is given: root, who can write
// anywhere, gets its home's folder like anyone.
TEST(VDSteamDownloader, UnpacksIntoTheUsersDefaultApplicationsFolder)
{
    // Stands before the folders are asked for, so that the user's folder is resolved inside the
    // temporary home.
    OrvelleTest::TemporaryHome home;
    const fs::path system = Platform::StandardFolders::systemApplicationsFolder();
    const fs::path user = Platform::StandardFolders::userApplicationsFolder();
    // The parent of this path is made a regular file below, so the folder cannot be created by
    // anyone. Taking away permissions would not stop root.
    const fs::path blocked = home.path() / "file/Applications";
    fs::create_directories(blocked.parent_path().parent_path());
    std::ofstream(blocked.parent_path()) << "not a folder";
    struct Case {
        const char *name;
        bool admin;
        bool root;
        bool systemFolderUsable;
        std::optional<std::string> given;
        std::string expected; // "S", "U" or the folder given
    } cases[] = {
        {"administrator", true, false, true, std::nullopt, "S"},
        {"standard user", false, false, true, std::nullopt, "U"},
        {"root, though it could write the system folder", true, true, true, std::nullopt, "U"},
        {"administrator without a usable system folder", true, false, false, std::nullopt, "U"},
        {"root choosing a folder of its own", true, true, true, "/srv/games", "/srv/games"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The real system path was read before the loop, so overriding the variable in one case
        // does not change what "S" stands for in the next.
        setenv("ORVELLE_SYSTEM_APPLICATIONS", (c.systemFolderUsable ? system : blocked).c_str(), 1);
        VDSteamDownloader::Services services;
        services.applicationsFolder = c.given;
        services.user.isAdminUser = [&] { return c.admin; };
        services.user.isRootUser = [&] { return c.root; };
        // Turns the letter into the path it stands for; anything else is already a path and is
        // compared as it is.
        const auto expected = c.expected == "S" ? system.string() : c.expected == "U" ? user.string() : c.expected;
        EXPECT_EQ(VDSteamDownloader::create(services)->destinationFolder(), expected);
    }
}
