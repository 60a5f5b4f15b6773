// Play dispatch by kind of entry, the publisher switch, play time from the workspace's
// launch and end reports, and the one review prompt.

#include "tests/Library/LibraryFixture.hpp"

#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/Workspace.hpp"

namespace OrvelleTest {
namespace {

// Drives the manager with play requests and workspace reports, then reads the outcome from what
// the fixture recorded: player.requests for starts, alerts for questions, installs.calls for
// answers passed on and shell.calls for the review prompt. The table tests reuse one manager and
// library for their rows, so DispatchTable clears the lists it compares before a row runs. The
// last test also needs a started store and a signed-in user, because a reported launch goes on to
// an XML-RPC call, and it moves env.clock by hand so that play times come out exact.
class LibraryPlay : public LibraryFixture {};

TEST_F(LibraryPlay, DispatchTable)
{
    // A row leaves out what it doesn't need: an empty status, and an empty prepare function that
    // the loop tests before calling. The buttons are compared only when an alert is expected.
    struct Row {
        const char *name;
        std::vector<std::string> tags;
        std::string_view status;
        std::function<void(VDGame &)> prepare;
        const char *expectedAlert; // "" none
        bool plays;
        std::vector<std::string> buttons; // default, cancel, other
    } rows[] = {
        {"ppc", {"purchase", "cpudisabled"}, {}, [](VDGame &g) { g.setCpuReq("ppc"); },
         "PowerPC games are not supported.", false, {"OK", "More Info", "Hide Game"}},
        {"returned", {"purchase", "returned"}, VDGameStatus::GameReady, {},
         "“returned” can no longer be found in your account.", false, {"Remove", "Cancel", ""}},
        {"demo", {"demo"}, VDGameStatus::DemoReady, {}, "", true, {}},
        {"boughtDemo", {"demo"}, VDGameStatus::DemoReady, [](VDGame &g) { g.setIsPurchasedDemo(true); },
         "“boughtDemo” is in processing.", false, {"", "", ""}},
        {"boughtReadyDemo", {"demo"}, VDGameStatus::DemoReady,
         [](VDGame &g) {
             // The purchased flag alone gives the "in processing" alert of the row above. With the
             // install-ready flag as well, neither an alert nor a play request follows.
             g.setIsPurchasedDemo(true);
             g.setIsInstallReady(true);
         },
         "", false, {}},
        {"cloud", {"purchase", "cloud"}, {}, {}, "“cloud” is not ready.", false, {"", "", ""}},
        {"ready", {"purchase"}, VDGameStatus::GameReady, {}, "", true, {}},
        {"multi", {"purchase"}, VDGameStatus::GameReady,
         [](VDGame &g) { g.setValueForKey("isMultipleBinary", Platform::Value(true)); },
         "32-bit games are not supported.", false, {"", "", ""}},
        {"installer", {"purchase"}, VDGameStatus::DownloadFinish, [](VDGame &g) { g.setAppType("I"); },
         "Additional installation is required.", false, {"Install", "Later", ""}},
        {"find", {"purchase"}, VDGameStatus::InstallBegin, [](VDGame &g) { g.setAppType("I"); },
         "Additional installation is required.", false, {"Install", "Cancel", "Find"}},
        {"missing", {"purchase"}, VDGameStatus::Missing, {}, "“missing” is not ready.", false, {"", "", ""}},
    };
    // The reply the fixture gives to alerts. It turns up again in the strings checked after the
    // loop, which shows that the answer is passed on unchanged.
    answer = 1001;
    for (const Row &row : rows) {
        // installs.calls is deliberately left out of this clearing: the check after the loop reads
        // it for the whole table and so also proves that no other row reached the install manager.
        alerts.clear();
        player.requests.clear();
        auto game = add(row.name, "7", row.tags, row.status);
        if (row.prepare)
            row.prepare(*game);
        manager->playGame(game);
        EXPECT_EQ(player.requests.size(), row.plays ? 1u : 0u) << row.name;
        // For an empty expectation the check is that no alert appeared. The row ends here, as
        // there are no buttons to compare.
        if (*row.expectedAlert == '\0') {
            EXPECT_TRUE(alerts.empty()) << row.name;
            continue;
        }
        // Has to be an ASSERT: alerts[0] below would read past the end of an empty list.
        ASSERT_EQ(alerts.size(), 1u) << row.name;
        EXPECT_EQ(alerts[0].title, row.expectedAlert) << row.name;
        EXPECT_EQ((std::vector<std::string>{alerts[0].defaultButton, alerts[0].cancelButton, alerts[0].otherButton}),
                  row.buttons)
            << row.name;
    }
    // The self-installer questions hand their answer to the install manager.
    EXPECT_EQ(installs.calls,
              (std::vector<std::string>{"selfInstallerAnswer:1001:installer", "selfInstallerAnswer:1001:find"}));
}

// The first play only repairs the entry, turning Missing into ready without an alert or a start;
// it takes a second play to reach the player.
TEST_F(LibraryPlay, MissingPurchaseIsRelocatedSilentlyAndPlayedNextTime)
{
    const std::string app = makeApp(gamesInstall / "Moved/Game.app", "com.test.moved");
    auto game = add("Moved", "5", {"purchase"}, VDGameStatus::Missing);
    game->setBundleID("com.test.moved");
    // The bundle both exists on disk and is listed under the entry's bundle ID, which is the link
    // between the missing entry and its new place.
    apps["com.test.moved"] = {app};
    manager->playGame(game);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(player.requests.empty());
    EXPECT_TRUE(game->isGameReady());
    manager->playGame(game);
    EXPECT_EQ(player.requests, (std::vector<std::string>{"Moved"}));
}

// The written flag serves twice, for the name check itself and for the preference write that
// depends on it. Hyphens, digits, capitals and underscores pass; an empty name, an empty
// component, a name without a dot, a slash or a trailing newline does not.
TEST_F(LibraryPlay, PublisherSwitchOnlyIntoReverseDNSDomains)
{
    struct Row {
        const char *domain;
        bool written;
    } rows[] = {
        {"com.publisher.game", true}, {"com.publisher-2.Game_X", true}, {"", false},
        {"../../evil", false},        {"com/evil", false},              {"com..evil", false},
        {"noDots", false},            {"com.evil\n", false},           {".com.evil", false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(VDGameManager::isReverseDNSName(row.domain), row.written) << row.domain;
        auto game = add("Aspyr", "9", {"purchase"}, VDGameStatus::GameReady);
        game->setValueForKey("publisherID", Platform::Value(std::string("3")));
        game->setValueForKey("searchBundleID", Platform::Value(std::string(row.domain)));
        manager->playGame(game);
        if (row.written) {
            auto domain = defaults->persistentDomainForName(row.domain);
            // Stops the test before the optional is dereferenced. Rejected rows skip this block
            // and rely on the name check and on the file checks after the loop.
            ASSERT_TRUE(domain) << row.domain;
            EXPECT_EQ((*domain)["0"].integerValue(), 1) << row.domain;
        }
    }
    // Nothing was written outside the preferences folder.
    EXPECT_FALSE(fs::exists(Platform::StandardFolders::preferencesFolder().parent_path() / "evil.plist"));
    // With its slash taken as a path separator, "com/evil" would end up in a subfolder of the
    // preferences folder.
    EXPECT_FALSE(fs::exists(Platform::StandardFolders::preferencesFolder() / "com" / "evil.plist"));
}

// The rows fix three rules: letter case is ignored, a trailing slash on the application path makes
// no difference, and a shared prefix is not enough. "/G/Foo.app2" starts with the characters of
// "/G/Foo.app" but is a different component.
TEST_F(LibraryPlay, PathMatchComparesWholeComponents)
{
    struct Row {
        const char *path;
        const char *app;
        bool inside;
    } rows[] = {
        {"/G/Foo.app", "/G/Foo.app", true},
        {"/G/Foo.app/Contents/Helper.app", "/G/Foo.app", true},
        {"/G/foo.APP", "/G/Foo.app", true},
        {"/G/Foo.app2/Contents/x.app", "/G/Foo.app", false},
        {"/G/Foo.app", "/G/Foo.app/", true},
        {"/G/Fo", "/G/Foo.app", false},
        {"/G", "/G/Foo.app", false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(VDGameManager::isPathAtOrInside(row.path, row.app), row.inside) << row.path << " in " << row.app;
}

TEST_F(LibraryPlay, PlayTimeReviewPromptAndLaunchReport)
{
    startStore();
    signIn("42");
    env.user = "42";
    manager->awakeFromNib();
    const std::string app = makeApp(gamesInstall / "Quake/Quake.app", "com.test.quake");
    auto game = add("Quake", "123", {"purchase", "all"}, VDGameStatus::GameReady);
    game->setAppURL(app);
    auto other = add("Foo2", "124", {"purchase"}, VDGameStatus::GameReady);
    // Gives the second entry a path that begins with the whole of the first one's, for the prefix
    // case further down.
    other->setAppURL(app + "2");

    // A reported launch stamps lastPlayed and reports to the store.
    manager->playGame(game);
    ASSERT_EQ(player.pending.size(), 1u);
    // The player keeps the completion callback instead of calling it, so the test decides when the
    // launch is reported as successful.
    player.pending[0](game, true);
    game->setLaunched(true);
    EXPECT_EQ(game->lastPlayed()->secondsSince1970, env.clock.now().secondsSince1970);
    // The report travels through the main loop, so it has to arrive before its first parameter can
    // be read.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !endpoint.callsTo(std::string(VDXMLRPCMethodGameLaunchReport)).empty(); }));
    EXPECT_EQ(endpoint.callsTo(std::string(VDXMLRPCMethodGameLaunchReport))[0].params[0].stringValue(), "123");
    EXPECT_EQ(lastPlayedRecorded, (std::vector<std::string>{"123"}));

    // One complete run: stamp the start, mark the game launched, report the launch, let the clock
    // pass and report the end. The bundle ID is the same in each run, so only the path can decide
    // whether the time counts for the game.
    auto run = [&](const std::string &path, double seconds) {
        game->setLastPlayed(Platform::Value(env.clock.now()));
        game->setLaunched(true);
        manager->appLaunched({path, "com.test.quake", 1});
        env.clock.advance(seconds);
        manager->appTerminated({path, "com.test.quake", 1});
    };
    // A run of 60 s adds nothing while the next one, of 61 s, counts in full. The short run still
    // ends the launched state.
    run(app, 60);
    EXPECT_EQ(game->totalTimePlayed().doubleValue(), 0);
    EXPECT_FALSE(game->launched());
    run(app + "/Contents/Helper.app", 61); // a second application inside the game's bundle
    EXPECT_EQ(game->totalTimePlayed().doubleValue(), 61);
    run(app + "/Contents/A.app/B.app", 100); // a third level: ignored, the game stays launched
    EXPECT_EQ(game->totalTimePlayed().doubleValue(), 61);
    EXPECT_TRUE(game->launched());
    run(app + "2", 100); // "Quake.app2" is another game's, not inside "Quake.app"
    EXPECT_EQ(game->totalTimePlayed().doubleValue(), 61);

    // Past two hours the review is asked for once, 3 s after the run ends.
    run(app, 7200);
    // The total is now 61 + 7200 = 7261 s, above the 7200 s of two hours. The flag is already set
    // when the run ends, before the delayed prompt reaches the shell.
    EXPECT_TRUE(game->hasPromptedForReview());
    EXPECT_TRUE(runMainLoopUntil([&] { return !shell.calls.empty(); }));
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"review:Quake"}));
    run(app, 100);
    // Waits longer than the 3 s delay, so that a second prompt would have shown up before the
    // count is checked.
    runMainLoopFor(3.5);
    EXPECT_EQ(shell.calls.size(), 1u);
}

} // namespace
} // namespace OrvelleTest
