/*
 * Measures folder trees in two ways, by the blocks they take on disk and by the lengths of their
 * files. A symbolic link and a sparse file make the two differ, and the bounds show which one
 * counts what. A folder that cannot be read is an error for the allocated size, while the logical
 * size of a missing one is 0.
 */
#include "Platform/System/FileSizes.hpp"

#include "tests/Platform/System/Files.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;
using OrvelleTest::writeFile;
namespace fs = std::filesystem;

TEST(FileSizes, EmptyFolderIsZero)
{
    const auto folder = OrvelleTest::makeTemporaryFolder("sizes");
    EXPECT_EQ(FileSizes::allocatedSize(folder), 0u);
    EXPECT_EQ(FileSizes::logicalSize(folder), 0u);
}

TEST(FileSizes, CountsLinksAsThemselvesAndSparseFilesByTheirBlocks)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("sizes");
    const fs::path outside = OrvelleTest::makeTemporaryFolder("outside");
    writeFile(outside / "huge", std::string(1 << 20, 'x'));
    writeFile(folder / "a/b/file", std::string(10000, 'y'));
    fs::create_directory_symlink(outside, folder / "a/link-to-outside");
    // 64 MB long but no data blocks.
    writeFile(folder / "sparse", "");
    ASSERT_EQ(truncate((folder / "sparse").c_str(), 64 << 20), 0);

    Error error;
    const auto allocated = FileSizes::allocatedSize(folder, &error);
    ASSERT_TRUE(allocated) << error.message;
    EXPECT_GE(*allocated, 10000u);
    EXPECT_LT(*allocated, 1u << 20); // neither the link target nor the sparse length

    // A link's own length is that of the path it holds.
    const std::uint64_t linkSize = (outside).string().size();
    const std::uint64_t logical = FileSizes::logicalSize(folder);
    EXPECT_GE(logical, 10000u + linkSize + (64u << 20));
    // The 1 MB of slack leaves room for the folders' own entries. Following the link would add the
    // 1 MB file behind it and reach this limit.
    EXPECT_LT(logical, 10000u + linkSize + (64u << 20) + (1u << 20));
}

TEST(FileSizes, UnreadableFolderIsAnError)
{
    Error error;
    EXPECT_FALSE(FileSizes::allocatedSize("/nonexistent/orvelle", &error));
    EXPECT_EQ(error.domain, FileSizes::domain);
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(FileSizes::logicalSize("/nonexistent/orvelle"), 0u);

    if (geteuid() == 0)
        return; // root reads any folder
    const fs::path folder = OrvelleTest::makeTemporaryFolder("sizes");
    writeFile(folder / "locked/file", "x");
    // The top folder stays readable, so the error has to come up from a subfolder instead of being
    // passed over in the total.
    chmod((folder / "locked").c_str(), 0);
    error = {};
    EXPECT_FALSE(FileSizes::allocatedSize(folder, &error));
    EXPECT_EQ(error.code, EACCES);
    // The owner cannot list or empty a folder of mode 0, so the mode is restored to let the tree
    // be deleted.
    chmod((folder / "locked").c_str(), 0755);
}
