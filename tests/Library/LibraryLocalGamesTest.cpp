// Games added from disk: the refusals, the duplicate test by file identity, placement, and
// the link to an account game in both directions.

#include "tests/Library/LibraryFixture.hpp"

#include <fstream>

namespace OrvelleTest {
namespace {

class LocalGames : public LibraryFixture {};

TEST_F(LocalGames, RefusalsAndDuplicates)
{
    const std::string game = makeApp(data / "Apps/Game.app", "com.test.game");
    const std::string store = makeApp(data / "Apps/Orvelle.app", "net.orvelle.client");
    const std::string otherCase = makeApp(data / "Apps/game.app", "com.test.other"); // another file here
    fs::create_directories(data / "Link");
    fs::create_directory_symlink(game, data / "Link/Game.app");
    fs::create_directories(data / "Apps/Plain");
    ASSERT_TRUE(manager->insertLocalGame(game, "", "", -1, true));
    alerts.clear();

    struct Row {
        std::optional<std::string> path;
        std::string title;
        const char *alertTitle; // nullptr: added
        const char *message;
    } rows[] = {
        {std::nullopt, "", "Game path is missing.",
         "The game was not added to My Games because you did not specify its location. Try using the Browse button "
         "to locate the game on this computer."},
        {(data / "Apps/Plain").string(), "Plain", "An invalid application was chosen.",
         "Plain was not added to My Games: it is not a program this computer can start. Choose an application "
         "bundle (a folder whose name ends in “.app”), a desktop entry (“.desktop”), an AppImage or another "
         "executable file."},
        {store, "", "An invalid application was chosen.", nullptr},
        {game, "", "Application was previously added.", nullptr},
        {(data / "Link/Game.app").string(), "", "Application was previously added.", nullptr},
        {otherCase, "", nullptr, nullptr},
    };
    for (const Row &row : rows) {
        alerts.clear();
        auto added = manager->insertLocalGame(row.path, row.title, "", -1, true);
        if (!row.alertTitle) {
            ASSERT_TRUE(added) << row.path.value_or("(none)");
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        EXPECT_FALSE(added) << row.path.value_or("(none)");
        ASSERT_EQ(alerts.size(), 1u) << row.path.value_or("(none)");
        EXPECT_EQ(alerts[0].title, row.alertTitle);
        if (row.message) {
            EXPECT_EQ(alerts[0].message, row.message);
        }
    }
    // Without reportErrors a refusal is silent.
    alerts.clear();
    EXPECT_FALSE(manager->insertLocalGame(game, "", "", -1, false));
    EXPECT_TRUE(alerts.empty());
    // A multiple-binary entry at that path does not count.
    list.games.front()->setValueForKey("isMultipleBinary", Platform::Value(true));
    EXPECT_TRUE(manager->insertLocalGame(game, "", "", -1, false));
}

// What a Linux desktop runs is a game as well as a bundle; anything else is refused.
TEST_F(LocalGames, DesktopEntriesAppImagesAndProgramsAreGames)
{
    auto write = [](const fs::path &path, const std::string &text, fs::perms perms) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        fs::permissions(path, perms);
        return path.string();
    };
    const std::string program = write(data / "Linux/game/run", "#!/bin/sh\nexit 0\n", fs::perms(0755));
    struct Row {
        std::string path;
        bool added;
    } rows[] = {
        {write(data / "Linux/Game.desktop", "[Desktop Entry]\nType=Application\nName=Game\nExec=" + program + "\n",
               fs::perms(0644)),
         true},
        {write(data / "Linux/Game.AppImage", "#!/bin/sh\nexit 0\n", fs::perms(0755)), true},
        {program, true},
        {write(data / "Linux/readme.txt", "words\n", fs::perms(0644)), false},
        {write(data / "Linux/Link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.com/\n",
               fs::perms(0644)),
         false},
    };
    for (const Row &row : rows) {
        alerts.clear();
        auto added = manager->insertLocalGame(row.path, "", "", -1, true);
        EXPECT_EQ(bool(added), row.added) << row.path;
        if (row.added) {
            EXPECT_TRUE(added->isReady()) << row.path;
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u) << row.path;
        EXPECT_EQ(alerts[0].title, "An invalid application was chosen.");
    }
}

TEST_F(LocalGames, PlacementAndArchive)
{
    for (int i = 0; i < 4; ++i)
        add("Game " + std::to_string(i), std::to_string(i + 1), {"purchase"});
    const std::string app = makeApp(data / "Apps/Mine.app", "com.test.mine");
    auto local = manager->insertLocalGame(app, "", "", 3, true);
    ASSERT_TRUE(local);
    EXPECT_EQ(list.games[3], local);
    EXPECT_EQ(local->title(), "Mine");
    EXPECT_TRUE(local->isGameReady());
    EXPECT_TRUE(local->isTaggedWithLocal());
    env.waitForArchives();
    EXPECT_TRUE(fs::exists(env.products / (local->GUID() + ".ovlgame")));

    // Past the end of the list: added at the end, not lost.
    const std::string later = makeApp(data / "Apps/Later.app", "com.test.later");
    auto last = manager->insertLocalGame(later, "", "", 99, true);
    ASSERT_TRUE(last);
    EXPECT_EQ(list.games.back(), last);
    EXPECT_TRUE(last->isInContentArray());
}

TEST_F(LocalGames, LinkRoundTripAndAudit)
{
    const std::string app = makeApp(data / "Apps/Doom.app", "com.test.doom");
    auto local = manager->insertLocalGame(app, "", "", -1, false);
    auto cloud = add("DOOM (Account)", "77", {"purchase", "cloud"});
    auto notCloud = add("Installed", "78", {"purchase"});

    manager->linkLocalGame(local, notCloud); // not an account entry: nothing
    EXPECT_TRUE(local->localCloudLinkedProductID().empty());
    manager->linkLocalGame(local, cloud);
    EXPECT_EQ(local->localCloudLinkedProductID(), "77");
    EXPECT_EQ(local->title(), "DOOM (Account)");
    EXPECT_TRUE(cloud->isTaggedWith("linked"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "“Doom” is now linked to “DOOM (Account)”.");
    EXPECT_EQ(alerts[0].suppressionKey, "RemindCloudLinked");
    manager->linkLocalGame(local, cloud); // already linked: nothing
    EXPECT_EQ(alerts.size(), 1u);

    manager->unlinkLocalGame(local);
    EXPECT_TRUE(local->localCloudLinkedProductID().empty());
    EXPECT_EQ(local->title(), "Doom");
    EXPECT_FALSE(cloud->isTaggedWith("linked"));
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].title, "“Doom” is no longer linked.");

    // Once the account game is a purchase in the library, the audit drops the link silently.
    manager->linkLocalGame(local, cloud);
    cloud->removeTag("cloud");
    manager->auditCloudLinks();
    EXPECT_TRUE(local->localCloudLinkedProductID().empty());
    EXPECT_EQ(local->title(), "Doom");
    EXPECT_FALSE(cloud->isTaggedWith("linked"));
    EXPECT_EQ(alerts.size(), 3u);
}

} // namespace
} // namespace OrvelleTest
