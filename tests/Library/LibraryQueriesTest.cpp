// The classifier, look-ups, session counts, the "orvelle" URL scheme and the relocation of
// a game whose application moved.

#include "tests/Library/LibraryFixture.hpp"

#include "Client/Foundation/VDLog.hpp"

#include "Platform/System/Trash.hpp"

using namespace OrvelleTest;
namespace fs = std::filesystem;

namespace {

using Games = VDGameManager::Games;

std::string names(const Games &games)
{
    std::string text;
    for (const auto &game : games)
        text += (text.empty() ? "" : ",") + game->title();
    return text;
}

class LibraryQueries : public LibraryFixture {};

// Stands in for the journal: the lines as they would be written.
struct RecordingLog : Platform::SystemLog {
    RecordingLog() : SystemLog("net.orvelle.client", "App", true) {}
    void write(std::string_view message) const override { lines.emplace_back(message); }
    mutable std::vector<std::string> lines;
};

TEST_F(LibraryQueries, ClassifierTable)
{
    add("p", "1", {"purchase"}, VDGameStatus::GameReady);
    add("pDownloading", "2", {"purchase", "demo"}, VDGameStatus::DownloadStart);
    add("pCloud", "3", {"purchase", "cloud"});
    add("d", "4", {"demo"}, VDGameStatus::DemoReady);
    add("dFail", "5", {"demo"}, VDGameStatus::DownloadFail);
    add("lPurchase", "", {"local", "purchase"});
    add("oldSubscription", "6", {"subscription"});
    add("c", "7", {"cloud"});
    add("untagged", "8", {"all"});

    struct Row {
        bool games, demos, locals, clouds, subscriptions, ready;
        const char *expected; // games|demos|locals|clouds|subscriptions
    } rows[] = {
        // Every record after the old subscription record is still classified.
        {true, true, true, true, true, false, "p,pDownloading,lPurchase|d,dFail||pCloud,c|"},
        {true, true, true, true, true, true, "p|d||pCloud,c|"},
        {false, false, true, false, false, false, "||lPurchase||"},
        {false, true, false, true, false, false, "|pDownloading,d,dFail||pCloud,c|"},
    };
    for (const Row &row : rows) {
        Games games, demos, locals, clouds, subscriptions;
        manager->setsFromContent(row.games ? &games : nullptr, row.demos ? &demos : nullptr,
                                 row.locals ? &locals : nullptr, row.clouds ? &clouds : nullptr,
                                 row.subscriptions ? &subscriptions : nullptr, row.ready);
        const std::string got = names(games) + "|" + names(demos) + "|" + names(locals) + "|" + names(clouds) + "|" +
                                names(subscriptions);
        EXPECT_EQ(got, row.expected);
    }
}

TEST_F(LibraryQueries, LookupsAndSessionCounts)
{
    add("ready", "1", {"purchase"}, VDGameStatus::GameReady);
    add("demo", "2", {"demo"}, VDGameStatus::DemoReady);
    add("unlinkedLocal", "", {"local"}, VDGameStatus::GameReady);
    add("linkedLocal", "", {"local"}, VDGameStatus::GameReady)->setLocalCloudLinkedProductID("9");
    add("steamKey", "3", {"purchase"}, VDGameStatus::GameReady)->setAppType("S");
    add("empty", "", {"all"});

    std::uint64_t games = 99, demos = 99;
    manager->sessionGamesCount(&games, &demos);
    EXPECT_EQ(demos, 1u);
    EXPECT_EQ(games, 2u); // ready, linkedLocal

    EXPECT_EQ(manager->gameWithProductID("2")->title(), "demo");
    EXPECT_EQ(manager->gameWithProductID(""), nullptr);
    EXPECT_FALSE(manager->containsGameWithProductID(""));
    EXPECT_TRUE(manager->containsGameTaggedWith("local"));
    EXPECT_FALSE(manager->containsGameTaggedWith(""));
}

TEST_F(LibraryQueries, URLSchemeTable)
{
    add("Game 123", "123", {"purchase"}, VDGameStatus::GameReady);
    struct Row {
        const char *url;
        bool plays;
    } rows[] = {
        {"orvelle://run/123", true},  {"orvelle://run/x/123", true}, {"orvelle://run/abc", false},
        {"orvelle://play/123", false}, {"ORVELLE://run/123", false}, {"orvelle://run/123/", false},
        {"orvelle://run", false},      {"orvelle://run/456", false},  {"https://run/123", false},
    };
    for (const Row &row : rows) {
        player.requests.clear();
        manager->processAEDescriptorURLString(std::string(row.url));
        EXPECT_EQ(player.requests.size(), row.plays ? 1u : 0u) << row.url;
    }
    // The main window is minimised 3 s after each play.
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_TRUE(runMainLoopUntil([&] { return shell.calls.size() == 2; }));
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"miniaturize", "miniaturize"}));
}

// A link can carry line breaks and terminal escapes: each logged line stays one line.
TEST_F(LibraryQueries, LinksAreLoggedWithTheirControlCharactersEscaped)
{
    auto log = std::make_shared<RecordingLog>();
    VDLogSetHandle(log);
    manager->processAEDescriptorURLString(
        std::string("orvelle://run/7\n\xF0\x9F\x92\x94\xE2\xAB\xB6 forged\r\x1b[2J"));
    VDLogSetHandle(nullptr);
    ASSERT_FALSE(log->lines.empty());
    bool seen = false;
    for (const auto &line : log->lines) {
        EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos) << line;
        seen = seen || line.find("orvelle://run/7\\n\xF0\x9F\x92\x94\xE2\xAB\xB6 forged\\r\\x1b[2J") !=
                           std::string::npos;
    }
    EXPECT_TRUE(seen);
}

// A title comes from the store or from the user's own entry: the line breaks a log viewer
// honours (NEL, the line and paragraph separators) and C1 controls are escaped too.
TEST_F(LibraryQueries, TitlesAreLoggedAsOneEscapedLine)
{
    struct Case {
        std::string title, logged;
    };
    const std::vector<Case> cases{
        {"Next\xc2\x85"
         "Forged line",
         "Next\\u0085Forged line"},
        {"Line\xe2\x80\xa8"
         "Para\xe2\x80\xa9"
         "End",
         "Line\\u2028Para\\u2029End"},
        {"Csi\xc2\x9b"
         "2J and\x1b[2J",
         "Csi\\u009b2J and\\x1b[2J"},
        {"Caf\xc3\xa9 \xe2\x84\xa2", "Caf\xc3\xa9 \xe2\x84\xa2"},
    };
    auto log = std::make_shared<RecordingLog>();
    VDLogSetHandle(log);
    for (const auto &c : cases) {
        // Playing a game that runs already brings it forward and says so with its title.
        auto game = add(c.title, "9", {"purchase"}, VDGameStatus::GameReady);
        game->setRunning(true);
        manager->play(game);
    }
    VDLogSetHandle(nullptr);
    for (const auto &c : cases) {
        const std::string expected = c.logged + " is running: brought forward";
        EXPECT_TRUE(std::any_of(log->lines.begin(), log->lines.end(), [&](const std::string &line) {
            return line.ends_with(expected);
        })) << expected;
    }
    for (const auto &line : log->lines)
        for (const char *breaking :
             {"\n", "\r", "\x1b", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xc2\x9b"})
            EXPECT_EQ(line.find(breaking), std::string::npos) << line;
}

TEST_F(LibraryQueries, RelocationPrefersTheInstallFolderAndNeverTheTrash)
{
    // A copy in the freedesktop Trash and one in a folder named like the game's folder.
    const std::string trashed = makeApp(fs::path(Platform::Trash::homeTrashFolder()) / "files/Game.app", "com.test.g");
    const std::string other = makeApp(data / "Other/Game.app", "com.test.g");
    const std::string wanted = makeApp(data / "Shelf/My Game/Game.app", "com.test.g");
    auto game = add("My Game", "5", {"demo"}, VDGameStatus::Missing);
    game->setBundleID("com.test.g");
    game->setFolderPath((gamesInstall / "My Game").string());

    // (Every test path lies below a folder named "orvelle-test-", so the rule of a parent
    // path containing "Orvelle" holds for all but the trashed copy.)
    apps["com.test.g"] = {trashed, wanted, other};
    EXPECT_EQ(manager->appURLForMissingGame(game), wanted);
    apps["com.test.g"] = {trashed};
    EXPECT_EQ(manager->appURLForMissingGame(game), std::nullopt);

    // Found again: a demo becomes ready as a demo; a multiple-binary game is never relocated.
    apps["com.test.g"] = {wanted};
    EXPECT_TRUE(manager->findMissingProductDict(game));
    EXPECT_EQ(game->status(), std::string(VDGameStatus::DemoReady));
    EXPECT_EQ(game->appURL(), wanted);
}

TEST_F(LibraryQueries, RunningGameAlertOnlyWithTitle)
{
    auto game = add("Runner", "1", {"purchase"}, VDGameStatus::GameReady);
    game->setBundleID("com.test.run");
    running.insert("com.test.run");
    EXPECT_TRUE(manager->isGameRunning(game, "", "x"));
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(manager->isGameRunning(game, "“%@” is running.", "%@ runs."));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Runner runs.");
}

} // namespace
