// Replacing a game's items is all or nothing, also when the process is killed between two
// moves or the disk runs out of bytes or inodes: the next start finds the earlier game, or
// the new one when it had been accepted.

#include "Client/Install/VDItemReplacement.hpp"
#include "Client/Install/VDVolumeItemMover.hpp"
#include "Platform/System/VolumeTree.hpp"
#include "tests/Install/InstallFixtures.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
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

// The same update once in full, counting its renames (the points to be killed at); answers
// the count and the trees before and after.
struct UpdateTrees {
    int renames = 0;
    std::vector<std::string> oldTree, newTree;
};

UpdateTrees countedUpdate(const fs::path &work, int extraFiles = 0)
{
    UpdateTrees trees;
    const auto folder = work / "Games/Game";
    Platform::VolumeTree::removeTree(work);
    makeOldGame(folder);
    trees.oldTree = treeOf(folder);
    EXPECT_FALSE(
        update(makeNewVolume(work / "Volumes", extraFiles), folder, [&](const fs::path &from, const fs::path &to) {
            ++trees.renames;
            return VDVolumeItemMover::systemRename(from, to);
        }));
    trees.newTree = treeOf(folder);
    return trees;
}

// The old game and the new volume made afresh, then the update run in a child killed
// (SIGKILL) before its rename `killAt`, or after its last one when killAt is past them.
void interruptedUpdate(const fs::path &work, int killAt, int renames, int extraFiles = 0)
{
    const auto folder = work / "Games/Game";
    Platform::VolumeTree::removeTree(work);
    makeOldGame(folder);
    const auto volume = makeNewVolume(work / "Volumes", extraFiles);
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
}

} // namespace

TEST(ItemReplacement, AKillBetweenAnyTwoMovesIsUndoneOrFinishedAtTheNextStart)
{
    const auto work = OrvelleTest::makeTemporaryFolder("replace");
    const auto folder = work / "Games/Game";
    const auto trees = countedUpdate(work);
    const auto renames = trees.renames;
    ASSERT_NE(trees.newTree, trees.oldTree);
    ASSERT_GE(renames, 6); // noted, two aside, two placed, accepted

    // Killed before each rename, and after the last one (the acceptance).
    for (int killAt = 1; killAt <= renames + 1; ++killAt) {
        SCOPED_TRACE("killed at rename " + std::to_string(killAt));
        interruptedUpdate(work, killAt, renames);
        VDItemReplacement::recoverAll({work / "Games"});
        EXPECT_EQ(treeOf(folder), killAt <= renames ? trees.oldTree : trees.newTree);
    }
    Platform::VolumeTree::removeTree(work);
}

// The recovery is itself killed, at each of its steps, from each point the update can be
// killed at; run again, it ends with one whole game, the earlier one or the accepted one,
// and the player's saves beside it. The new volume brings an item the old game lacks.
TEST(ItemReplacement, ARecoveryKilledAtAnyStepEndsWithOneWholeGameWhenRunAgain)
{
    const auto work = OrvelleTest::makeTemporaryFolder("recover");
    const auto folder = work / "Games/Game";
    const auto trees = countedUpdate(work, 2);
    ASSERT_NE(std::find(trees.newTree.begin(), trees.newTree.end(), "Extras"), trees.newTree.end());
    for (int updateKilledAt = 1; updateKilledAt <= trees.renames + 1; ++updateKilledAt) {
        const auto &expected = updateKilledAt <= trees.renames ? trees.oldTree : trees.newTree;
        bool killed = true;
        for (int killAt = 1; killed; ++killAt) {
            SCOPED_TRACE("the update killed at rename " + std::to_string(updateKilledAt) +
                         ", the recovery at change " + std::to_string(killAt));
            interruptedUpdate(work, updateKilledAt, trees.renames, 2);
            killed = OrvelleTest::runKilledAt(killAt, OrvelleTest::changesFiles,
                                              [&] { VDItemReplacement::recoverAll({work / "Games"}); });
            VDItemReplacement::recoverAll({work / "Games"});
            const auto tree = treeOf(folder);
            ASSERT_EQ(tree, expected);
        }
    }
    Platform::VolumeTree::removeTree(work);
}

// A journal written before what went aside was noted still puts the earlier game back.
TEST(ItemReplacement, AnOlderJournalStillPutsTheEarlierGameBack)
{
    const auto work = OrvelleTest::makeTemporaryFolder("older");
    const auto folder = work / "Games/Game";
    const auto trees = countedUpdate(work);
    interruptedUpdate(work, trees.renames, trees.renames); // before the acceptance
    const auto journal = folder / VDItemReplacement::folderName;
    ASSERT_TRUE(fs::exists(journal / "placing"));
    ASSERT_TRUE(fs::remove(journal / "aside"));
    VDItemReplacement::recoverAll({work / "Games"});
    EXPECT_EQ(treeOf(folder), trees.oldTree);
    Platform::VolumeTree::removeTree(work);
}

// An old item that cannot be deleted (an immutable file, a mount inside it) leaves no
// unfinished update behind: it is moved out of the way, and the next update runs.
TEST(ItemReplacement, AnOldItemThatCannotBeDeletedDoesNotBlockTheNextUpdate)
{
    struct Case {
        std::string name;
        bool mount;              // a file system mounted inside, else an immutable file
        bool finishedByRecovery; // killed once accepted, finished by the next update
    };
    const std::vector<Case> cases{
        {"an immutable file", false, false},
        {"an immutable file, the update killed once accepted", false, true},
        {"a mount inside", true, false},
    };
    int skipped = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto work = OrvelleTest::makeTemporaryFolder("undeletable");
        const auto folder = work / "Games/Game";
        const auto leftover = folder / ".orvelle-leftover-1/old/Game.app/Contents/Resources/stuck";
        const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
            if (const auto why = OrvelleTest::enterPrivateMounts(); !why.empty())
                OrvelleTest::cannotMakeTheCaseHere(why);
            makeOldGame(folder);
            const auto stuck = folder / "Game.app/Contents/Resources/stuck";
            if (c.mount) {
                fs::create_directories(stuck);
                if (mount("orvelle-test", stuck.c_str(), "tmpfs", 0, "size=64k") != 0)
                    _exit(77);
            } else {
                writeFile(stuck, "cannot go");
                if (!setImmutable(stuck, true))
                    _exit(77);
            }
            const auto first = makeNewVolume(work / "First");
            if (c.finishedByRecovery) {
                const pid_t updater = fork();
                if (updater == 0) {
                    update(first, folder, [](const fs::path &from, const fs::path &to) {
                        const int result = VDVolumeItemMover::systemRename(from, to);
                        if (to.filename() == "done")
                            raise(SIGKILL);
                        return result;
                    });
                    _exit(0);
                }
                int killed = 0;
                waitpid(updater, &killed, 0);
                if (!WIFSIGNALED(killed))
                    return "the first update was not killed";
            } else if (const auto failure = update(first, folder, {})) {
                return "the first update failed: " + failure->message;
            }
            const auto second = makeNewVolume(work / "Second");
            writeFile(second / "ReadMe.txt", "version 3");
            const auto failure = update(second, folder, {});
            std::string wrong;
            if (failure)
                wrong = "the second update failed: " + failure->message;
            else if (fs::exists(fs::symlink_status(folder / VDItemReplacement::folderName)))
                wrong = "the journal stayed";
            else if (!fs::exists(fs::symlink_status(leftover)))
                wrong = "the undeletable item is not where it was moved";
            else {
                const auto tree = treeOf(folder);
                for (const auto &line : {"ReadMe.txt = version 3", "Saves/slot1 = the player's own"})
                    if (std::find(tree.begin(), tree.end(), line) == tree.end())
                        wrong += std::string("no \u201c") + line + "\u201d ";
            }
            if (!c.mount)
                setImmutable(leftover, false);
            return wrong;
        });
        if (status == OrvelleTest::cannotMakeTheCase)
            ++skipped;
        else
            EXPECT_EQ(status, 0) << said;
        if (!c.mount)
            setImmutable(leftover, false);
        Platform::VolumeTree::removeTree(work);
    }
    if (skipped == int(cases.size()))
        GTEST_SKIP() << "nothing undeletable could be made here";
}

// What an update had to leave aside goes at the next start once it can be deleted, and
// leftovers that still cannot be deleted, however many, never keep an update unfinished.
TEST(ItemReplacement, LeftoversGoOnceDeletableAndNeverRunOutOfNames)
{
    const auto work = OrvelleTest::makeTemporaryFolder("leftovers");
    const auto folder = work / "Games/Game";
    const auto leftover = [&](int n) {
        return folder / (std::string(VDItemReplacement::leftoverPrefix) + std::to_string(n));
    };
    const auto leftovers = [&] {
        int count = 0;
        for (const auto &entry : fs::directory_iterator(folder))
            count += entry.path().filename().string().starts_with(VDItemReplacement::leftoverPrefix);
        return count;
    };
    constexpr int earlier = 1000;
    const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
        makeOldGame(folder);
        const auto stuck = folder / "Game.app/Contents/Resources/stuck";
        writeFile(stuck, "cannot go");
        if (!setImmutable(stuck, true))
            _exit(77);
        if (const auto failure = update(makeNewVolume(work / "First"), folder, {}))
            return "the first update failed: " + failure->message;
        const auto aside = leftover(1) / "old/Game.app/Contents/Resources/stuck";
        if (!fs::exists(aside))
            return "the undeletable item was not set aside";
        // The update has ended and the item can go now: the next start deletes it.
        setImmutable(aside, false);
        VDItemReplacement::recoverAll({work / "Games"});
        if (leftovers() != 0)
            return "a deletable leftover stayed";

        // As many undeletable leftovers as any fixed count of names, and one more item.
        for (int n = 1; n <= earlier; ++n) {
            writeFile(leftover(n) / "stuck", "cannot go");
            setImmutable(leftover(n) / "stuck", true);
        }
        const auto stuckAgain = folder / "Game.app/Contents/Resources/stuck";
        writeFile(stuckAgain, "cannot go either");
        setImmutable(stuckAgain, true);
        const auto second = makeNewVolume(work / "Second");
        writeFile(second / "ReadMe.txt", "version 3");
        std::string wrong;
        if (const auto failure = update(second, folder, {}))
            wrong = "the second update failed: " + failure->message;
        else if (fs::exists(fs::symlink_status(folder / VDItemReplacement::folderName)))
            wrong = "the journal stayed";
        else if (leftovers() != earlier + 1)
            wrong = std::to_string(leftovers()) + " leftovers";
        else if (const auto tree = treeOf(folder);
                 std::find(tree.begin(), tree.end(), "ReadMe.txt = version 3") == tree.end())
            wrong = "the second update is not in place";
        for (const auto &entry : fs::recursive_directory_iterator(folder))
            if (entry.path().filename() == "stuck")
                setImmutable(entry.path(), false);
        return wrong;
    });
    if (status == OrvelleTest::cannotMakeTheCase)
        GTEST_SKIP() << "nothing undeletable could be made here";
    EXPECT_EQ(status, 0) << said;
    for (const auto &entry : fs::recursive_directory_iterator(work))
        if (entry.path().filename() == "stuck")
            setImmutable(entry.path(), false);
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
        const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
            if (const auto why = OrvelleTest::enterPrivateMounts(); !why.empty())
                OrvelleTest::cannotMakeTheCaseHere(why);
            if (mount("orvelle-test", disk.c_str(), "tmpfs", 0, c.options.c_str()) != 0)
                OrvelleTest::cannotMakeTheCaseHere("no small RAM file system can be mounted here");
            const auto folder = disk / "Games/Game";
            makeOldGame(folder);
            const auto before = treeOf(folder);
            if (!update(volume, folder, {}))
                return "the update fitted";
            if (treeOf(folder) != before)
                return "the earlier game changed";
            return {};
        });
        if (status == OrvelleTest::cannotMakeTheCase)
            GTEST_SKIP() << said;
        EXPECT_EQ(status, 0) << said;
        Platform::VolumeTree::removeTree(work);
    }
}
