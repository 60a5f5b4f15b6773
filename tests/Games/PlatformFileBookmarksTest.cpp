/*
 * Tries the real bookmarks on real folders: an untouched bundle, one that was moved, and input
 * that cannot work. The search folder is supplied by a callback that counts its calls, so the test
 * can tell a direct resolve from a search.
 */
#include "Client/Games/VDPlatformFileBookmarks.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(PlatformFileBookmarks, ResolvesInPlaceFollowsAMoveInsideTheSearchFolderAndRefusesGarbage)
{
    const fs::path root = OrvelleTest::makeTemporaryFolder("bookmarks");
    fs::create_directories(root / "Games/Game.app/Contents");
    // The search folder is itself a bookmark the client resolves: asked for only when needed.
    int searchFolderAsked = 0;
    VDPlatformFileBookmarks bookmarks([root, &searchFolderAsked] {
        ++searchFolderAsked;
        return std::optional<std::string>((root / "Games").string());
    });

    auto data = bookmarks.bookmarkForPath((root / "Games/Game.app").string());
    ASSERT_TRUE(data.ok());
    auto inPlace = bookmarks.resolveBookmark(*data);
    ASSERT_TRUE(inPlace.ok());
    EXPECT_EQ(inPlace->path, (root / "Games/Game.app").string());
    EXPECT_FALSE(inPlace->isStale);
    EXPECT_EQ(searchFolderAsked, 0);

    fs::create_directories(root / "Games/Sub");
    // Changes both the name and the parent folder, so the old path is of no use. The bundle can
    // only be found by searching below Games, which costs the one call counted below.
    fs::rename(root / "Games/Game.app", root / "Games/Sub/Renamed.app");
    auto moved = bookmarks.resolveBookmark(*data);
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved->path, (root / "Games/Sub/Renamed.app").string());
    EXPECT_TRUE(moved->isStale);
    EXPECT_EQ(searchFolderAsked, 1);

    // Bytes that are no bookmark and a path that does not exist both come back as errors, not as
    // an empty result.
    EXPECT_FALSE(bookmarks.resolveBookmark(Platform::Data{1, 2, 3}).ok());
    EXPECT_FALSE(bookmarks.bookmarkForPath((root / "missing").string()).ok());
}
