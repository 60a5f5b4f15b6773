// Replacing a game's items is all or nothing, also when the process is killed between two
// moves or the disk runs out of bytes or inodes: the next start finds the earlier game, or
// the new one when it had been accepted.

#include "Client/Install/VDItemReplacement.hpp"
#include "Client/Install/VDVolumeItemMover.hpp"
#include "Platform/System/VolumeTree.hpp"
#include "tests/Install/InstallFixtures.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace InstallTest;

namespace {

void makeOldGame(const fs::path &folder)
{
    makeBundle(folder, "Game", "com.example.game", "#!/bin/sh\nexit 1\n");
    writeFile(folder / "ReadMe.txt", "version 1");
    writeFile(folder / "Saves/slot1", "the player's own");
}

fs::path makeNewVolume(const fs::path &parent, int extraFiles = 0, std::size_t bigFile = 0)
{
    const auto volume = parent / "VOLUME";
    makeBundle(volume, "Game", "com.example.game", "#!/bin/sh\nexit 2\n");
    writeFile(volume / "ReadMe.txt", "version 2");
    for (int n = 0; n < extraFiles; ++n)
        writeFile(volume / "Extras" / std::to_string(n), "x");
    if (bigFile)
        writeFile(volume / "Movie.bin", std::string(bigFile, 'm'));
    return volume;
}

std::vector<std::string> namesIn(const fs::path &volume)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(volume))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<fs::path> itemsOf(const fs::path &volume)
{
    std::error_code error;
    return VDVolumeItemMover::sortedChildren(volume, error);
}

// The whole update as the installer runs it: aside, place, accept, delete the old.
std::optional<Platform::Error> update(const fs::path &volume, const fs::path &folder,
                                      const VDVolumeItemMover::RenameFunction &rename)
{
    VDItemReplacement replacement(folder, rename);
    if (auto failure = replacement.moveAside(namesIn(volume)))
        return failure;
    if (auto failure = VDVolumeItemMover(volume, {}, rename).place(itemsOf(volume), folder)) {
        replacement.rollBack();
        return failure;
    }
    replacement.commit();
    return std::nullopt;
}

} // namespace

TEST(ItemReplacement, AKillBetweenAnyTwoMovesIsUndoneOrFinishedAtTheNextStart)
{
    const auto work = OrvelleTest::makeTemporaryFolder("replace");
    // The same update once in full: its renames are the points to be killed at.
    const auto folder = work / "Games/Game";
    makeOldGame(folder);
    const auto oldTree = treeOf(folder);
    int renames = 0;
    ASSERT_FALSE(update(makeNewVolume(work / "Volumes"), folder, [&](const fs::path &from, const fs::path &to) {
        ++renames;
        return VDVolumeItemMover::systemRename(from, to);
    }));
    const auto newTree = treeOf(folder);
    ASSERT_NE(newTree, oldTree);
    ASSERT_GE(renames, 6); // noted, two aside, two placed, accepted

    // Killed before each rename, and after the last one (the acceptance).
    for (int killAt = 1; killAt <= renames + 1; ++killAt) {
        SCOPED_TRACE("killed at rename " + std::to_string(killAt));
        Platform::VolumeTree::removeTree(work);
        makeOldGame(folder);
        const auto volume = makeNewVolume(work / "Volumes");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int count = 0;
            update(volume, folder, [&](const fs::path &from, const fs::path &to) {
                if (++count == killAt)
                    raise(SIGKILL);
                const int result = VDVolumeItemMover::systemRename(from, to);
                if (count == renames && killAt > renames)
                    raise(SIGKILL);
                return result;
            });
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        VDItemReplacement::recoverAll({work / "Games"});
        EXPECT_EQ(treeOf(folder), killAt <= renames ? oldTree : newTree);
    }
    Platform::VolumeTree::removeTree(work);
}

// On a small RAM file system of its own (a mount namespace of a child process), a copy that
// runs out of bytes or of inodes halfway leaves the earlier game as it was.
TEST(ItemReplacement, AFullDiskLeavesTheEarlierGame)
{
    struct Case {
        std::string name, options;
        int extraFiles;
        std::size_t bigFile;
    };
    const std::vector<Case> cases{
        {"out of bytes", "size=256k,nr_inodes=1000", 0, 1 << 20},
        {"out of inodes", "size=8m,nr_inodes=40", 100, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto work = OrvelleTest::makeTemporaryFolder("full");
        const auto volume = makeNewVolume(work / "Volumes", c.extraFiles, c.bigFile); // on disk: copied
        const auto disk = work / "disk";
        fs::create_directories(disk);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            auto say = [&](const std::string &text) {
                (void)!write(report[1], text.data(), text.size());
                _exit(text.empty() ? 0 : 1);
            };
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("orvelle-test", disk.c_str(), "tmpfs", 0, c.options.c_str()) != 0)
                _exit(77);
            const auto folder = disk / "Games/Game";
            makeOldGame(folder);
            const auto before = treeOf(folder);
            const auto failure = update(volume, folder, {});
            if (!failure)
                say("the update fitted");
            if (treeOf(folder) != before)
                say("the earlier game changed");
            say({});
        }
        close(report[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, std::size_t(n));
        close(report[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no mount namespace to make a small RAM file system in";
        EXPECT_EQ(WEXITSTATUS(status), 0) << said;
        Platform::VolumeTree::removeTree(work);
    }
}
