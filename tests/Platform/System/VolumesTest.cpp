/*
 * Checks how a path is matched to the mount that holds it, first on mountinfo text written in the
 * test and then on a real temporary folder. The fixed text gives the same answers on every
 * machine, while the later tests ask the running system about free space, names and volume kinds.
 */
#include "Platform/System/Volumes.hpp"

#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>

using namespace Platform;

TEST(Volumes, PicksTheDeepestMountHoldingThePath)
{
    // The doubled backslash leaves \040 in the text, the octal escape mountinfo uses for a space.
    const std::string mountinfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                  "30 22 8:2 / /home rw,relatime shared:2 - ext4 /dev/sda2 rw\n"
                                  "31 22 0:40 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n"
                                  "32 22 0:41 / /mnt/share rw - nfs4 server:/export rw\n"
                                  "33 22 0:42 / /mnt/share rw - cifs //nas/games rw\n"
                                  "garbage line\n";
    // "/homestead/x" begins with "/home" but not with that whole folder name, so it belongs to
    // "/".
    const struct {
        std::string path, mountPoint, type;
    } cases[] = {
        {"/home/ann/Games", "/home", "ext4"},
        {"/home", "/home", "ext4"},
        {"/homestead/x", "/", "ext4"},
        {"/media/My Disk/Game.app", "/media/My Disk", "vfat"},
        {"/mnt/share/a", "/mnt/share", "cifs"}, // the later mount hides the earlier
        {"/", "/", "ext4"},
    };
    for (const auto &c : cases) {
        const auto mount = Volumes::mountIn(mountinfo, c.path);
        ASSERT_TRUE(mount) << c.path;
        EXPECT_EQ(mount->mountPoint, c.mountPoint) << c.path;
        EXPECT_EQ(mount->fileSystemType, c.type) << c.path;
    }
    EXPECT_FALSE(Volumes::mountIn("", "/home"));
}

TEST(Volumes, AnswersForARealFolder)
{
    const auto folder = OrvelleTest::makeTemporaryFolder("volume").string();
    const auto mount = Volumes::mountOf(folder);
    ASSERT_TRUE(mount);
    // The slash at the end makes /tmp match /tmp/x but not /tmpfoo; the root already ends in one.
    EXPECT_EQ(folder.rfind(mount->mountPoint == "/" ? "/" : mount->mountPoint + "/", 0), 0u);
    EXPECT_FALSE(Volumes::displayName(folder).empty());
    EXPECT_EQ(Volumes::displayName(""), "");

    Error error;
    const auto free = Volumes::freeBytes(folder, &error);
    ASSERT_TRUE(free) << error.message;
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(Volumes::isReadOnly(folder));
    EXPECT_FALSE(Volumes::isNetworkVolume(folder));
}

TEST(Volumes, MissingPathHasNoFreeSpace)
{
    Error error;
    EXPECT_FALSE(Volumes::freeBytes("/nonexistent/orvelle/path", &error));
    EXPECT_EQ(error.domain, Volumes::domain);
    EXPECT_EQ(error.code, ENOENT);
}
