/*
 * Trashes real files and folders and compares what is left behind with what turns up under the
 * "files" folder of the home Trash. The path that trashItem hands back links the two halves: the
 * tests read the moved item through it, so a wrong answer shows as wrong contents. The isInTrash
 * checks work mostly on paths that need not exist, and one goes through a real link on disk.
 */
#include "Platform/System/Trash.hpp"

#include "tests/Platform/System/Files.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace Platform;
using OrvelleTest::readFile;
using OrvelleTest::writeFile;
namespace fs = std::filesystem;

TEST(Trash, MovesItemsIntoTheHomeTrashAndFindsEachOne)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("trash");
    const fs::path trashFiles = fs::path(Trash::homeTrashFolder()) / "files";
    // Same names one after another: the Trash numbers the later ones, and each answer must
    // be the item just trashed, not an older namesake.
    for (const std::string contents : {"first", "second", "third"}) {
        // The bundle is made anew in each round because the round before moved it away.
        writeFile(folder / "Game.app/Contents/Info.plist", contents);
        std::optional<std::string> trashedPath;
        Error error;
        ASSERT_TRUE(Trash::trashItem(folder / "Game.app", &trashedPath, &error)) << error.message;
        EXPECT_FALSE(fs::exists(folder / "Game.app"));
        ASSERT_TRUE(trashedPath);
        EXPECT_EQ(fs::path(*trashedPath).parent_path(), trashFiles);
        // Only the contents tell namesakes apart: an answer naming the first round's item would
        // read "first" where the second round expects "second".
        EXPECT_EQ(readFile(fs::path(*trashedPath) / "Contents/Info.plist"), contents);
        EXPECT_TRUE(Trash::isInTrash(*trashedPath));
    }
}

TEST(Trash, MissingItemGivesAnError)
{
    const fs::path missing = OrvelleTest::makeTemporaryFolder("trash") / "gone";
    // Starts with a value so that the check below proves a failed call clears the answer instead
    // of leaving an old one standing.
    std::optional<std::string> trashedPath = "stale";
    Error error;
    EXPECT_FALSE(Trash::trashItem(missing, &trashedPath, &error));
    EXPECT_FALSE(trashedPath);
    EXPECT_EQ(error.domain, Trash::domain);
    EXPECT_NE(error.message.find(missing.string()), std::string::npos);
    EXPECT_FALSE(Trash::trashItem("", nullptr, &error));
}

// GIO would drop ".." as text; the item moved is the one the kernel reaches, and a link as
// the last name is moved itself.
TEST(Trash, MovesWhatThePathNamesOnDisk)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("trash");
    const fs::path trashFiles = fs::path(Trash::homeTrashFolder()) / "files";
    writeFile(folder / "Documents/letter.txt", "mine");
    writeFile(folder / "Game.app/Contents/Info.plist", "game");
    // Read as text, "Documents/l/.." is Documents; on disk "l" leads into Game.app/Contents, whose
    // parent is Game.app. The letter in Documents shows whether the wrong folder was taken.
    fs::create_directory_symlink(folder / "Game.app/Contents", folder / "Documents/l");
    fs::create_directory_symlink(folder / "Game.app", folder / "Documents/link");

    EXPECT_EQ(Trash::resolvedItemPath((folder / "Documents/l/..").string()), (folder / "Game.app").string());
    std::optional<std::string> trashedPath;
    Error error;
    // The link goes first, while its target still exists: trashing the bundle first would leave it
    // dangling, and nothing would show whether the link or the bundle was moved.
    ASSERT_TRUE(Trash::trashItem((folder / "Documents/link").string(), &trashedPath, &error))
        << error.message;
    EXPECT_TRUE(fs::exists(folder / "Game.app/Contents/Info.plist")) << "a link goes itself";
    ASSERT_TRUE(Trash::trashItem((folder / "Documents/l/..").string(), &trashedPath, &error))
        << error.message;
    EXPECT_EQ(readFile(folder / "Documents/letter.txt"), "mine");
    EXPECT_FALSE(fs::exists(folder / "Game.app"));
    ASSERT_TRUE(trashedPath);
    EXPECT_EQ(readFile(fs::path(*trashedPath) / "Contents/Info.plist"), "game");
}

TEST(Trash, TellsPathsInATrash)
{
    const std::string home = fs::path(Trash::homeTrashFolder()).string();
    const std::string uid = std::to_string(getuid());
    const std::string otherUid = std::to_string(getuid() + 1);
    // Near misses matter most here: "/filesystem" begins with "/files" but is another name, "info"
    // lies beside "files", and a volume's trash folder counts only with this user's id. The ".."
    // row leaves the home trash folder and comes back in by name.
    const struct {
        std::string path;
        bool inTrash;
    } cases[] = {
        {home + "/files", true},
        {home + "/files/Game.app", true},
        {home + "/files/Game.app/Contents/MacOS/game", true},
        {home + "/files/../../Trash/files/x", true},
        {home + "/info/Game.app.trashinfo", false},
        {home + "/filesystem", false},
        {"/media/usb/.Trash-" + uid + "/files/Game.app", true},
        {"/media/usb/.Trash/" + uid + "/files/Game.app", true},
        {"/media/usb/.Trash-" + otherUid + "/files/Game.app", false},
        {"/media/usb/.Trash-" + uid + "/info/Game.app.trashinfo", false},
        {"/opt/Applications/Trash/files/Game.app", false},
        {"/opt/Applications/Game.app", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Trash::isInTrash(c.path), c.inTrash) << c.path;
}

TEST(Trash, PathThroughALinkIntoTheTrashCounts)
{
    const fs::path trashFiles = fs::path(Trash::homeTrashFolder()) / "files";
    // Made directly in the Trash, so the link below has something real to lead to.
    fs::create_directories(trashFiles / "Game.app");
    const fs::path link = OrvelleTest::makeTemporaryFolder("trash") / "shortcut";
    fs::create_directory_symlink(trashFiles, link);
    EXPECT_TRUE(Trash::isInTrash(link / "Game.app"));
}
