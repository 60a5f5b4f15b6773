/*
 * Writes, replaces and reads back small files in a temporary folder, checking content, permission
 * bits and that nothing else is left beside the file. The second test provokes failures and checks
 * that the error code keeps its cause, so that a caller can tell a missing file from one that
 * cannot be read or written.
 */
#include "Platform/Storage/AtomicFile.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Platform;
namespace fs = std::filesystem;

TEST(AtomicFile, WritesWithTheModeAndReplacesWithoutLeftovers)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("atomic");
    const fs::path path = folder / "secret.bin";
    // The zero bytes would cut the content short if it were handled as a C string.
    const Data bytes{0, 1, 2, 0xff, 0};

    ASSERT_TRUE(AtomicFile::writeFile(path, bytes, 0600));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto read = AtomicFile::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, bytes);

    // The new mode must win over the 0600 of the file being replaced.
    ASSERT_TRUE(AtomicFile::writeFile(path, std::string_view("replaced"), 0644));
    read = AtomicFile::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->begin(), read->end()), "replaced");
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Empty content still replaces the file, leaving it present with no bytes.
    ASSERT_TRUE(AtomicFile::writeFile(path, std::string_view("")));
    EXPECT_TRUE(AtomicFile::readFile(path)->empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(AtomicFile, ErrorsTellMissingFilesFromOtherFailures)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("atomic");

    auto missing = AtomicFile::readFile(folder / "nothing");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(AtomicFile::isNotFound(missing.error()));
    EXPECT_EQ(missing.error().userInfo.at("path").stringValue(), (folder / "nothing").string());

    // The folder exists, so this must not count as not found.
    auto directory = AtomicFile::readFile(folder);
    ASSERT_FALSE(directory);
    EXPECT_FALSE(AtomicFile::isNotFound(directory.error()));
    EXPECT_EQ(directory.error().code, EISDIR);

    // Missing parent folders are reported, not created.
    auto noFolder = AtomicFile::writeFile(folder / "absent/file", std::string_view("x"));
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.error().code, ENOENT);

    if (geteuid() != 0) { // root writes anywhere
        fs::create_directory(folder / "locked");
        // Without the write bit the folder can be entered, but no file can be created in it.
        fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        auto denied = AtomicFile::writeFile(folder / "locked/file", std::string_view("x"));
        ASSERT_FALSE(denied);
        EXPECT_EQ(denied.error().code, EACCES);
        EXPECT_FALSE(AtomicFile::isNotFound(denied.error()));
        EXPECT_FALSE(denied.error().message.empty());
    }
}
