/*
 * Bookmarks real files and folders, then moves, replaces or links them to see what resolve
 * answers. Without a search folder it looks only at the remembered path; with one it also finds
 * the item after a move, and stale tells the caller that the item or its place is no longer the
 * one bookmarked. The last test covers the stored forms and the error codes for bad data and
 * missing paths.
 */
#include "Platform/Storage/Bookmark.hpp"

#include "tests/support/TemporaryHome.hpp"

#include <fstream>
#include <gtest/gtest.h>

using namespace Platform;
namespace fs = std::filesystem;

TEST(Bookmark, ResolvesTheSameItemAtItsPath)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("bookmark") / "Orvelle";
    fs::create_directories(folder);
    // The trailing slash must not survive into path().
    const auto bookmark = Bookmark::create(folder.string() + "/");
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(bookmark->path(), folder.string());
    EXPECT_TRUE(bookmark->isDirectory());
    const auto resolved = bookmark->resolve();
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, folder.string());
    EXPECT_FALSE(resolved->stale);
}

TEST(Bookmark, FollowsAMovedItemOrReportsItStaleOrGone)
{
    const fs::path base = OrvelleTest::makeTemporaryFolder("bookmark");
    fs::create_directories(base / "Applications/Orvelle/Games");
    const auto bookmark = Bookmark::create((base / "Applications/Orvelle").string());
    ASSERT_TRUE(bookmark);

    fs::create_directories(base / "Elsewhere/deeper");
    // A rename keeps the item itself and changes only its path, so it can still be recognised. Its
    // new place lies two levels below Elsewhere, which makes the search descend. The first resolve
    // gets no folder to search and must fail.
    fs::rename(base / "Applications/Orvelle", base / "Elsewhere/deeper/Orvelle");
    Error error;
    EXPECT_FALSE(bookmark->resolve(std::nullopt, &error));
    EXPECT_EQ(error.code, Bookmark::NotFound);

    auto moved = bookmark->resolve((base / "Elsewhere").string());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->path, (base / "Elsewhere/deeper/Orvelle").string());
    EXPECT_TRUE(moved->stale);

    // Another folder now at the old path: answered as the path, but stale.
    fs::create_directories(base / "Applications/Orvelle");
    const auto replaced = bookmark->resolve();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->path, bookmark->path());
    EXPECT_TRUE(replaced->stale);
    // A search finds the real item first.
    EXPECT_EQ(bookmark->resolve(base.string())->path, (base / "Elsewhere/deeper/Orvelle").string());
}

TEST(Bookmark, SearchDoesNotFollowLinks)
{
    const fs::path base = OrvelleTest::makeTemporaryFolder("bookmark");
    const fs::path outside = OrvelleTest::makeTemporaryFolder("outside");
    fs::create_directories(base / "search");
    fs::create_directories(outside / "Item");
    const auto bookmark = Bookmark::create((outside / "Item").string());
    // The link makes the item reachable as search/link/Moved, so a search that followed links
    // would find it.
    fs::create_directory_symlink(outside, base / "search/link");
    // Renaming also empties the bookmarked path, which could otherwise answer in place of the
    // search.
    fs::rename(outside / "Item", outside / "Moved");
    EXPECT_FALSE(bookmark->resolve((base / "search").string()));
}

TEST(Bookmark, SerialisesThroughDataAndValue)
{
    const fs::path file = OrvelleTest::makeTemporaryFolder("bookmark") / "name with ü and spaces";
    std::ofstream(file) << "x";
    const auto bookmark = Bookmark::create(file.string());
    ASSERT_TRUE(bookmark);
    EXPECT_FALSE(bookmark->isDirectory());
    EXPECT_EQ(Bookmark::fromData(bookmark->toData()), bookmark);
    EXPECT_EQ(Bookmark::fromValue(bookmark->toValue()), bookmark);
    EXPECT_EQ(Bookmark::fromData(bookmark->toData())->resolve()->path, file.string());

    // Data cut to 10 bytes, data with the byte at offset 4 altered, empty data and stray bytes
    // must all be refused with InvalidData.
    Data truncated = bookmark->toData();
    truncated.resize(10);
    Data otherVersion = bookmark->toData();
    otherVersion[4] = 9;
    for (const Data &bad : {Data{}, Data{'x', 'y'}, truncated, otherVersion}) {
        // A fresh Error each round keeps the code of an earlier failure from satisfying the check.
        Error error;
        EXPECT_FALSE(Bookmark::fromData(bad, &error));
        EXPECT_EQ(error.code, Bookmark::InvalidData);
    }
    Error error;
    // A path alone is not enough to rebuild a bookmark. The two checks here share one Error but
    // expect different codes, so the second cannot pass on what the first left behind.
    EXPECT_FALSE(Bookmark::fromValue(Value(Dictionary{{"path", "/x"}}), &error));
    EXPECT_EQ(error.code, Bookmark::InvalidData);
    EXPECT_FALSE(Bookmark::create("/nonexistent/orvelle", &error));
    EXPECT_EQ(error.code, Bookmark::NotFound);
}
