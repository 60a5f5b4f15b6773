// The items of an extracted volume land the same in the game's folder whether they are
// renamed there or copied, and they are renamed only where both share a file system.

#include "Client/Install/VDItemReplacement.hpp"
#include "Client/Install/VDVolumeItemMover.hpp"
#include "Platform/System/ExtendedAttributes.hpp"
#include "Platform/System/VolumeTree.hpp"
#include "tests/Install/InstallFixtures.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace InstallTest;

namespace {

constexpr long tmpfsMagic = 0x01021994;

// Tells a rename from a copy: a rename keeps the inode number, a copy gets a new one. A path that
// cannot be read gives 0. A link is looked at itself, not its target.
ino_t inodeOf(const fs::path &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// One line per entry below root: path, kind, mode, link text, link count, attributes.
std::vector<std::string> describe(const fs::path &root)
{
    std::vector<std::string> lines;
    // The iterator does not enter links to folders, so Shortcut and Outside show up as one line
    // each and /etc is not walked.
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        lstat(entry.path().c_str(), &info);
        std::string line = entry.path().lexically_relative(root).string();
        char mode[8];
        // The mask keeps the setuid, setgid and sticky bits, so 06755 would show as 6755 and a
        // copy that failed to drop them would be noticed.
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        if (S_ISLNK(info.st_mode))
            line += " -> " + fs::read_symlink(entry.path()).string();
        else
            line += std::string(S_ISDIR(info.st_mode)   ? " dir "
                                : S_ISREG(info.st_mode) ? " file "
                                                        : " other ") +
                    mode;
        // Link counts of folders depend on the file system, so they are given for regular files
        // alone.
        if (S_ISREG(info.st_mode))
            line += " links=" + std::to_string(info.st_nlink);
        if (!S_ISLNK(info.st_mode) && !Platform::ExtendedAttributes::list(entry.path().string()).empty())
            line += " attributes";
        lines.push_back(line);
    }
    // Folder order is not defined and differs between file systems; sorting makes two listings
    // comparable.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A volume as attaching leaves it: read-only, with links in and out, shared data, a pipe,
// modes the installed copy must change and an attribute no copy keeps.
fs::path makeVolume(const fs::path &parent)
{
    const auto volume = parent / "0F1E2D3C-VOLUME";
    const auto contents = volume / "Game.app/Contents";
    writeFile(contents / "Info.plist", infoPlist("Game", "com.example.game"));
    // Setuid and setgid are on here and must be gone afterwards: 06755 is expected as 0755.
    writeFile(contents / "MacOS/Game", "#!/bin/sh\nexit 0\n", fs::perms(06755));
    // Read-only and shared by two names. It is expected as two separate files, each 0644 with one
    // link.
    writeFile(contents / "Resources/data.bin", "data", fs::perms(0444));
    fs::create_hard_link(contents / "Resources/data.bin", contents / "Resources/same.bin");
    fs::create_symlink("MacOS/Game", contents / "launcher");
    // Climbs from Contents to the top of the volume and stays inside it, so it is kept, while "up"
    // climbs past the volume, "dangling" has no target and the absolute "Outside" leaves it; those
    // three are dropped.
    fs::create_symlink("../../Extras/notes.txt", contents / "notes");
    fs::create_symlink("../../../../../../etc", contents / "up");
    fs::create_symlink("Resources/missing", contents / "dangling");
    EXPECT_EQ(mkfifo((contents / "pipe").c_str(), 0644), 0);
    writeFile(volume / "Extras/notes.txt", "notes", fs::perms(0600));
    fs::create_symlink("Game.app", volume / "Shortcut");
    fs::create_symlink("/etc", volume / "Outside");
    Platform::ExtendedAttributes::set((contents / "Info.plist").string(), "user.test", {'1'});
    // Comes last, since everything above still has to write into the volume.
    Platform::VolumeTree::makeReadOnly(volume);
    return volume;
}

std::vector<fs::path> volumeItemsOf(const fs::path &volume)
{
    // Not looked at: if the volume could not be read, the tests would fail on what is missing
    // afterwards.
    std::error_code error;
    return VDVolumeItemMover::sortedChildren(volume, error);
}

// One list for renaming and copying alike. It must be in the byte order describe sorts by, where
// capitals come before small letters, so "Resources" precedes "launcher".
const std::vector<std::string> expectedTree{
    "Extras dir 0755",
    "Extras/notes.txt file 0600 links=1",
    "Game.app dir 0755",
    "Game.app/Contents dir 0755",
    "Game.app/Contents/Info.plist file 0644 links=1",
    "Game.app/Contents/MacOS dir 0755",
    "Game.app/Contents/MacOS/Game file 0755 links=1",
    "Game.app/Contents/Resources dir 0755",
    "Game.app/Contents/Resources/data.bin file 0644 links=1",
    "Game.app/Contents/Resources/same.bin file 0644 links=1",
    "Game.app/Contents/launcher -> MacOS/Game",
    "Game.app/Contents/notes -> ../../Extras/notes.txt",
    "Shortcut -> Game.app",
};

} // namespace

TEST(VolumeItemMover, RenamesOnOneFileSystemAndCopiesAcrossThem)
{
    struct statfs ram {};
    // The third case needs a second, writable file system, and /dev/shm counts only if it really
    // is one kept in memory; in some environments it is an ordinary folder.
    const bool ramFileSystem =
        statfs("/dev/shm", &ram) == 0 && ram.f_type == tmpfsMagic && access("/dev/shm", W_OK) == 0;
    struct Case {
        std::string name;
        bool onRam;          // the volume on a RAM file system, the folder on disk
        bool refuseRenaming; // every rename answers EXDEV
        bool renamed;
    };
    const std::vector<Case> cases{
        {"same file system", false, false, true},
        {"rename refused across file systems", false, true, false},
        {"volume on a RAM file system", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onRam && !ramFileSystem)
            continue; // no second file system to try
        const auto work = OrvelleTest::makeTemporaryFolder("mover");
        // The process number keeps test runs going on at the same time out of each other's folder.
        const auto stagingParent =
            c.onRam ? fs::path("/dev/shm") / ("orvelle-mover-" + std::to_string(getpid())) : work / "Volumes";
        fs::create_directories(stagingParent);
        const auto volume = makeVolume(stagingParent);
        const auto executableInode = inodeOf(volume / "Game.app/Contents/MacOS/Game");
        const auto folder = work / "Games/Game";
        fs::create_directories(folder);
        writeFile(folder / "Game.app/old", "an earlier install"); // replaced whole

        // Each attempt with its answer. Whole items are renamed, not single files, so three are
        // expected: Extras, Game.app and Shortcut. Outside is dropped without an attempt.
        std::vector<std::pair<fs::path, int>> renames;
        std::uint64_t announced = 0;
        const VDVolumeItemMover mover(
            volume, [&](std::uint64_t bytes) { announced += bytes; },
            [&](const fs::path &from, const fs::path &to) {
                const int result = c.refuseRenaming ? EXDEV : VDVolumeItemMover::systemRename(from, to);
                renames.emplace_back(from, result);
                return result;
            });
        VDItemReplacement replacement(folder);
        // Has to come before place, so that the old Game.app is out of the way and its file "old"
        // does not mix with the new content. The commit follows only after placing has succeeded.
        ASSERT_FALSE(replacement.moveAside({"Extras", "Game.app", "Outside", "Shortcut"}));
        const auto failure = mover.place(volumeItemsOf(volume), folder);
        ASSERT_FALSE(failure) << failure->message;
        replacement.commit();

        EXPECT_EQ(describe(folder), expectedTree);
        // The sizes of data.bin, same.bin, the notes and the script (4, 4, 5 and 17) plus the
        // plist. The shared data counts once per name, and renamed items announce as many bytes as
        // copied ones.
        EXPECT_EQ(announced, 4u + 4 + 5 + 17 + infoPlist("Game", "com.example.game").size());
        EXPECT_EQ(inodeOf(folder / "Game.app/Contents/MacOS/Game") == executableInode, c.renamed);
        // A renamed item is gone from the volume; a copied one is still there.
        EXPECT_EQ(fs::exists(fs::symlink_status(volume / "Game.app")), !c.renamed);
        // Renames are tried only on one file system; one refused falls back to a copy.
        EXPECT_EQ(renames.size(), c.onRam ? 0u : 3u);
        for (const auto &[from, result] : renames)
            EXPECT_EQ(result, c.refuseRenaming ? EXDEV : 0) << from;
        // The volume in /dev/shm lies outside the work folder, so it is removed here along with
        // its read-only folders.
        Platform::VolumeTree::removeTree(stagingParent);
    }
}

TEST(VolumeItemMover, AFailureNamesTheItemAndLeavesTheRestOfTheVolume)
{
    const auto work = OrvelleTest::makeTemporaryFolder("mover");
    const auto volume = makeVolume(work / "Volumes");
    fs::create_directories(work / "Games/Game");
    // EACCES is a real failure, unlike EXDEV, and must not lead to a copy. The progress callback
    // is left empty, which the mover accepts.
    const VDVolumeItemMover mover(volume, {}, [](const fs::path &, const fs::path &) { return EACCES; });
    const auto failure = mover.place(volumeItemsOf(volume), work / "Games/Game");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, EACCES);
    // Extras is first in sorted order, so it is the item that fails. The path named is its
    // destination, not its place in the volume.
    EXPECT_EQ(failure->userInfo.at("NSFilePath").stringValue(), (work / "Games/Game/Extras").string());
    // Placing stops at the first failure, so the items after it are still in the volume.
    EXPECT_TRUE(fs::exists(volume / "Game.app/Contents/MacOS/Game"));
    Platform::VolumeTree::removeTree(work);
}

// A folder of the player's bound into the volume after it was attached stays as it was: its
// pipe, its links, a file with a second name outside it and its modes. Placing fails and names
// the mount. The mount is made in a private mount namespace of a child.
TEST(VolumeItemMover, AMountInTheVolumeStaysAsItWasAndIsNamed)
{
    const auto work = OrvelleTest::makeTemporaryFolder("mover");
    const auto volume = makeVolume(work / "Volumes");
    const auto players = work / "players/Mods";
    writeFile(players / "locked", "read-only", fs::perms(0444));
    // Both names share one file, so a change of mode or content made through the mount would reach
    // the copy outside it too. The listing taken below also records the link count of 2.
    fs::create_hard_link(players / "locked", work / "players/locked backup");
    fs::create_symlink("locked", players / "latest");
    fs::create_symlink("/etc", players / "elsewhere");
    ASSERT_EQ(mkfifo((players / "pipe").c_str(), 0644), 0);
    const auto before = describe(players);
    // The mount covers a folder deep inside Game.app, not a top-level item, so looking at the top
    // of the volume alone would miss it.
    const auto point = volume / "Game.app/Contents/Resources";

    // The child answers with a text: empty means the case held, otherwise it lists what went
    // wrong. Running there keeps the mount out of the test process.
    const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
        // Where mounting is not permitted the child ends with a status of its own, which the
        // parent turns into a skip instead of a failure.
        if (const auto why = OrvelleTest::enterPrivateMounts(); !why.empty())
            OrvelleTest::cannotMakeTheCaseHere(why);
        if (mount(players.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0)
            OrvelleTest::cannotMakeTheCaseHere(std::string("no mount can be made here: ") +
                                               std::strerror(errno));
        const auto folder = work / "Games/Game";
        fs::create_directories(folder);
        std::string wrong;
        const auto failure = VDVolumeItemMover(volume, {}).place(volumeItemsOf(volume), folder);
        // A failure alone is not enough: its message has to contain the path of the mount point.
        if (!failure || failure->message.find(point.string()) == std::string::npos)
            wrong +=
                "the mount is not named: " + (failure ? failure->message : std::string("no failure")) + "\n";
        // Read through the original path, which shows the same files as the mount does.
        if (describe(players) != before)
            wrong += "what is on the mount changed\n";
        return wrong;
    });
    if (status == OrvelleTest::cannotMakeTheCase)
        GTEST_SKIP() << said;
    EXPECT_EQ(status, 0) << said;
}
