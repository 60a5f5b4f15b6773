// orvelle-replace as pkexec runs it: as root, here in a private mount namespace whose fixed
// destinations are test folders. A user's tree must arrive as root's without set-uid bits or
// the user's write access, only the fixed destinations are accepted and never through a link,
// and a failed swap keeps the previous copy.

#include "tests/support/BundleFixtures.hpp"
#include "tests/support/ReplacerNamespace.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace BundleFixtures;
using OrvelleTest::ReplacerNamespace;

namespace {

constexpr uid_t someUser = 65534;

std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct stat statOf(const fs::path &path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

// Every item below the folder and the folder itself.
std::vector<fs::path> treeOf(const fs::path &folder)
{
    std::vector<fs::path> items{folder};
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        items.push_back(entry.path());
    return items;
}

// A user's bundle of the version: hers, with a set-uid program, a set-gid folder, a file
// anyone may write and a link inside.
fs::path usersBundle(const fs::path &folder, const std::string &version)
{
    writeTree(folder, bundleEntries("Orvelle", "net.orvelle.client", version, "new " + version));
    const fs::path bundle = folder / "Orvelle.app";
    std::ofstream(bundle / "Contents/MacOS/shell") << "#!/bin/sh\n";
    fs::create_directories(bundle / "Contents/Shared");
    std::ofstream(bundle / "Contents/Shared/notes") << "anyone's";
    fs::create_symlink("MacOS/orvelle", bundle / "Contents/program");
    for (const auto &item : treeOf(folder))
        EXPECT_EQ(lchown(item.c_str(), someUser, someUser), 0) << item;
    chmod((bundle / "Contents/MacOS/shell").c_str(), 04755);
    chmod((bundle / "Contents/Shared").c_str(), 02777);
    chmod((bundle / "Contents/Shared/notes").c_str(), 0666);
    return bundle;
}

class RootReplacerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (const auto reason = ReplacerNamespace::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        space = std::make_unique<ReplacerNamespace>();
        ASSERT_EQ(space->destinations().size(), 2u);
        installed = space->destinations()[0];
        writeTree(space->outside(installed.parent_path()),
                  bundleEntries("Orvelle", "net.orvelle.client", "2.7.53", "old"));
        // The user's tree lies where only she writes, as the update's does.
        users = OrvelleTest::makeTemporaryFolder("users");
        ASSERT_EQ(chown(users.c_str(), someUser, someUser), 0);
    }

    int replace(const std::string &mode, const fs::path &source, const fs::path &destination)
    {
        errors.clear();
        return space->run({ReplacerNamespace::replaceProgram().string(), mode, "--", source.string(),
                           destination.string()},
                          &errors);
    }

    fs::path outsideInstalled() const { return space->outside(installed); }

    std::unique_ptr<ReplacerNamespace> space;
    fs::path installed;
    fs::path users;
    std::string errors;
};

TEST_F(RootReplacerTest, UsersTreeArrivesAsRootsWithoutSetUidBitsOrTheUsersWriteAccess)
{
    struct Case {
        const char *mode;
        std::size_t destination;
        bool keepsPrevious;
    };
    for (const Case &c : {Case{"swap", 0, true}, Case{"copy", 1, false}}) {
        SCOPED_TRACE(c.mode);
        const fs::path destination = space->destinations()[c.destination];
        const fs::path seen = space->outside(destination);
        if (!fs::exists(seen))
            writeTree(seen.parent_path(), bundleEntries("Orvelle", "net.orvelle.client", "2.7.53", "old"));
        const fs::path source = usersBundle(users / c.mode, "2.7.54");
        ASSERT_EQ(replace(c.mode, source, destination), 0) << errors;

        EXPECT_EQ(readText(seen / "Contents/MacOS/orvelle"), "new 2.7.54");
        for (const auto &item : treeOf(seen)) {
            const struct stat info = statOf(item);
            EXPECT_EQ(info.st_uid, 0u) << item;
            EXPECT_EQ(info.st_gid, 0u) << item;
            if (!S_ISLNK(info.st_mode)) {
                EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH), 0u)
                    << item << " mode " << std::oct << info.st_mode;
            }
        }
        EXPECT_EQ(statOf(seen / "Contents/MacOS/shell").st_mode & 07777, 0755u);
        EXPECT_EQ(fs::read_symlink(seen / "Contents/program"), "MacOS/orvelle");
        EXPECT_EQ(fs::exists(seen.string() + ".previous/Contents/MacOS/orvelle"), c.keepsPrevious);
        // Nothing else is left beside it.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto &entry : fs::directory_iterator(seen.parent_path()))
            ++entries;
        EXPECT_EQ(entries, c.keepsPrevious ? 2u : 1u);
        // The user's tree is as it was.
        EXPECT_EQ(statOf(source / "Contents/MacOS/shell").st_uid, someUser);
    }
}

TEST_F(RootReplacerTest, OnlyTheFixedDestinationIsAcceptedAndNeverThroughALink)
{
    const fs::path source = usersBundle(users, "2.7.54");
    const fs::path elsewhere = OrvelleTest::makeTemporaryFolder("elsewhere");
    const auto before = snapshot(space->outside(installed.parent_path()));

    // A foreign destination, and the fixed one spelled another way.
    for (const fs::path &destination :
         {elsewhere / "Orvelle.app", installed.parent_path() / "x" / ".." / "Orvelle.app",
          fs::path(installed.string() + "/"), fs::path("Orvelle.app")}) {
        EXPECT_NE(replace("swap", source, destination), 0) << destination;
        EXPECT_NE(replace("copy", source, destination), 0) << destination;
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // The destination's folder replaced by a link to another: refused, nothing written there.
    const fs::path folder = space->outside(installed.parent_path());
    fs::rename(folder, folder.string() + ".real");
    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_NE(replace("swap", source, installed), 0);
    EXPECT_NE(errors.find("link"), std::string::npos) << errors;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove(folder);
    fs::rename(folder.string() + ".real", folder);

    // The bundle itself a link.
    fs::rename(outsideInstalled(), folder / "Orvelle.app.real");
    fs::create_directory_symlink(elsewhere, outsideInstalled());
    EXPECT_NE(replace("swap", source, installed), 0);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove(outsideInstalled());
    fs::rename(folder / "Orvelle.app.real", outsideInstalled());
    EXPECT_EQ(snapshot(folder), before);
}

TEST_F(RootReplacerTest, AFailedSwapKeepsThePreviousCopy)
{
    const fs::path older = OrvelleTest::makeTemporaryFolder("older");
    writeTree(older, bundleEntries("Orvelle", "net.orvelle.client", "2.7.52", "older"));
    fs::rename(older / "Orvelle.app", outsideInstalled().string() + ".previous");
    const auto before = snapshot(space->outside(installed.parent_path()));

    // A fifo no copy may take, on a file system of its own, so a rename cannot move it either.
    const fs::path seed = usersBundle(users, "2.7.54");
    ASSERT_EQ(mkfifo((seed / "Contents/pipe").c_str(), 0644), 0);
    const std::string mounted = (users / "tmpfs").string();
    const int status = space->run(
        {"sh", "-c",
         "mkdir -p \"$1\" && mount -t tmpfs none \"$1\" && cp -a \"$2\" \"$1/\" && shift 2 && exec \"$@\"", "sh",
         mounted, seed.string(), ReplacerNamespace::replaceProgram().string(), "swap", "--",
         mounted + "/Orvelle.app", installed.string()},
        &errors);
    EXPECT_NE(status, 0) << errors;
    EXPECT_EQ(snapshot(space->outside(installed.parent_path())), before);
    EXPECT_EQ(readText(space->outside(installed.parent_path()) / "Orvelle.app.previous/Contents/MacOS/orvelle"),
              "older");
}

} // namespace
