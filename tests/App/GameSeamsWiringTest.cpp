// The game record seen through the install and download seams is the record itself, and
// installation's folders and application roots come from the configuration manager.

#include "Client/App/VDLibraryInstallSide.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/App/VDSteamDownload.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Install/NSWorkspaceEx.hpp"
#include "Client/Install/VDInstallFolders.hpp"
#include "Platform/Storage/StandardFolders.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh game record held by three shared pointers, one of its own type and one
// for each seam, so that a test can write through one and read through another. Folders are
// created before the services are wired, once for the suite, and a failure there leaves the wiring
// undone. The install test at the end of the file does not use this fixture and repeats both steps
// itself. The checks reach from single fields to the list searched at quit, the folders on disk
// and the result of a joined download.
class GameSeamsWiringTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(VDConfigurationManager::sharedManager().createFolders());
        VDWireAllServices();
    }

    std::shared_ptr<VDGame> game = VDGame::create();
    // Both seam pointers are copied from game, so it must be declared before them. They share
    // ownership: resetting game alone does not destroy the record.
    std::shared_ptr<VDInstallGame> installGame = game;
    std::shared_ptr<Downloads::DownloadableGame> downloadGame = game;
};

} // namespace

TEST_F(GameSeamsWiringTest, BothViewsAreTheRecordAndShareItsStatus)
{
    // Casting back gives the same address, which a wrapper around the record would not.
    EXPECT_EQ(dynamic_cast<VDGame *>(installGame.get()), game.get());
    EXPECT_EQ(dynamic_cast<VDGame *>(downloadGame.get()), game.get());

    // One observer, added through the download side, must hear a change from either side: the
    // download side's write makes the count 1, the record's own write makes it 2.
    int heard = 0;
    const auto token = downloadGame->addStatusObserver([&] { ++heard; });
    downloadGame->setStatus("VDStatusDownloadStart");
    EXPECT_TRUE(game->isDownloadStart());
    EXPECT_EQ(installGame->status(), "VDStatusDownloadStart");
    game->setStatus(Platform::Value("VDStatusInstallBegin"));
    EXPECT_TRUE(installGame->isInstallBegin());
    EXPECT_EQ(heard, 2);
    game->removeStatus(); // silent, as the engine expects
    EXPECT_EQ(heard, 2);
    downloadGame->removeStatusObserver(token);
    // The observer is gone, so the count stays at 2. An empty string must leave the status nil,
    // not stored as an empty text.
    installGame->setStatus("");
    EXPECT_EQ(heard, 2);
    EXPECT_TRUE(game->isStatusNil());
}

TEST_F(GameSeamsWiringTest, FractionsBecomePercentOnTheRecord)
{
    // The seams speak in fractions from 0 to 1 and the record in percent, so 0.25 reads back as 25
    // and 1.0 as 100.
    installGame->setProgressFraction(0.25);
    EXPECT_DOUBLE_EQ(game->progressPercentComplete(), 25);
    downloadGame->setProgressFraction(1.0);
    EXPECT_DOUBLE_EQ(game->progressPercentComplete(), 100);
    downloadGame->setProgressText("Validating");
    EXPECT_EQ(game->progressText(), "Validating");
}

TEST_F(GameSeamsWiringTest, FieldsLandInTheRecordsProperties)
{
    downloadGame->setMd5Checksum("abc");
    downloadGame->setInstallDir("Test Game");
    downloadGame->setDownloadPath("/tmp/x.dmg");
    // An update version with no installed version beside it already counts as an available update.
    installGame->setUpdateVersionInt("7");
    EXPECT_EQ(game->md5Checksum(), "abc");
    EXPECT_EQ(game->installDir(), "Test Game");
    EXPECT_EQ(game->downloadPath(), "/tmp/x.dmg");
    EXPECT_TRUE(game->isUpdateAvailable());
    // The order matters: the update version is copied to the installed version before it is
    // cleared. The other way round, "7" would be lost and the installed version would end up
    // empty.
    installGame->setVersionInt(installGame->updateVersionInt());
    installGame->setUpdateVersionInt("");
    EXPECT_EQ(downloadGame->versionInt(), "7");
    EXPECT_TRUE(game->valueForKey("updateVersionInt").isNull()); // "none" is nil, not ""

    // The entries are written as a list of maps and must come back in the same order, so index 1
    // is Two.app.
    installGame->setMultipleBinaryEntries({{{"VDMultiAppPath", "/a/One.app"}}, {{"VDMultiAppPath", "/a/Two.app"}}});
    EXPECT_EQ(game->multipleBinaryArray().array()->size(), 2u);
    ASSERT_EQ(installGame->multipleBinaryEntries().size(), 2u);
    EXPECT_EQ(installGame->multipleBinaryEntries()[1].at("VDMultiAppPath").stringValue(), "/a/Two.app");

    installGame->setAllocatedSizeOnDisk(4096);
    EXPECT_EQ(game->allocatedSizeOnDisk().integerValue(), 4096);
    // No size is kept as null, so that an unknown size cannot be mistaken for 0 bytes.
    installGame->setAllocatedSizeOnDisk(std::nullopt);
    EXPECT_TRUE(game->allocatedSizeOnDisk().isNull());
}

TEST_F(GameSeamsWiringTest, AppURLFollowsAMovedApplication)
{
    // A game moves only inside the install folder; that is where its identity is looked for.
    const fs::path folder = *VDConfigurationManager::sharedManager().gamesInstallDirectory();
    // A real folder is needed here, since the record has to find it again after the rename.
    fs::create_directories(folder / "Game.app/Contents");
    installGame->setAppURL((folder / "Game.app").string());
    EXPECT_EQ(game->appPath(), (folder / "Game.app").string());
    ASSERT_TRUE(game->appBookmark());

    // Nobody tells the record about the rename. Asking for the path has to find the folder under
    // its new name, and the record's own path must then agree.
    fs::rename(folder / "Game.app", folder / "Renamed.app");
    EXPECT_EQ(installGame->appURL(), (folder / "Renamed.app").string());
    EXPECT_EQ(game->appPath(), (folder / "Renamed.app").string());

    // Clearing the path drops the bookmark too; a bookmark left behind could bring the old
    // application back.
    installGame->setAppURL("");
    EXPECT_TRUE(installGame->appURL().empty());
    EXPECT_FALSE(game->appBookmark());
}

// The quit detaches what the library's records hold mounted: a record mounted in this session,
// one whose mount point came back from its archive, never one whose mount point was cleared
// or one that left the list.
TEST_F(GameSeamsWiringTest, TheQuitFindsEveryMountedRecordOfTheList)
{
    VDGameArrayController list;
    list.awakeFromNib();
    auto mounted = VDGame::create();
    auto unmounted = VDGame::create();
    auto gone = VDGame::create();
    // All four records start out mounted, so whatever is missing from the result later was left
    // out for its own reason. The GUID keeps the paths apart.
    for (const auto &record : {mounted, unmounted, gone, game})
        record->setMountPoint(Platform::Value("/tmp/volume-" + record->GUID()));
    // Encoded while the mount point is set, so that the decoded copy brings it back from the
    // archive.
    auto archived = mounted->encode();
    ASSERT_TRUE(archived);
    auto loaded = VDGame::decode(*archived);
    ASSERT_TRUE(loaded);
    // This record stays in the list but has nothing mounted any more, so it must not be found.
    unmounted->setMountPoint(Platform::Value());
    // The record called gone is never added. The fixture's game is added here and taken out again
    // below.
    for (const auto &record : {mounted, unmounted, *loaded, game})
        list.addGameToContent(record);
    list.removeGameFromContent(game);
    // The fixture's seam pointers still own this record, so it lives on with its mount point set.
    // It must be missing because it left the list, not because it was destroyed.
    game.reset();
    gone.reset();

    VDLibraryInstallSide library;
    std::vector<std::shared_ptr<VDInstallGame>> found = library.gamesWithMountPoint();
    const std::vector<std::shared_ptr<VDInstallGame>> expected{mounted, *loaded};
    // The order of the result is not part of the check. Both sides are sorted by pointer, so the
    // comparison is of the same objects and not of equal contents.
    std::sort(found.begin(), found.end());
    auto sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(found, sortedExpected);

    // The same library object is asked again, so an answer remembered from the first call would
    // fail here.
    mounted->setMountPoint(Platform::Value());
    (*loaded)->setMountPoint(Platform::Value());
    EXPECT_TRUE(library.gamesWithMountPoint().empty());
}

// Compares every folder with the configuration's own answer rather than a fixed path, so the test
// holds wherever the home folder is.
TEST(InstallWiringTest, FoldersAndApplicationRootsComeFromTheConfigurationManager)
{
    auto &configuration = VDConfigurationManager::sharedManager();
    ASSERT_TRUE(configuration.createFolders());
    VDWireAllServices();
    auto &folders = VDInstallFolders::current();
    EXPECT_EQ(folders.gamesInstallDirectory(), configuration.gamesInstallDirectory());
    EXPECT_EQ(folders.demosInstallDirectory(), configuration.demosInstallDirectory());
    EXPECT_EQ(folders.gamesDownloadDirectory(), configuration.gamesDownloadDirectory());
    EXPECT_EQ(folders.imageCacheDirectory(), configuration.imageCacheDirectory());
    // Checked first because the optional is dereferenced in the lines after it.
    ASSERT_TRUE(configuration.installDirURL());
    EXPECT_EQ(folders.installFolder(), *configuration.installDirURL());
    const auto roots = NSWorkspaceEx::applicationRoots();
    // The order is checked as well as the count: the install folder first, then the user's
    // applications, then the system's.
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0], *configuration.installDirURL());
    EXPECT_EQ(roots[1], Platform::StandardFolders::userApplicationsFolder().string());
    EXPECT_EQ(roots[2], Platform::StandardFolders::systemApplicationsFolder().string());

    // A read-only tree, top folder included, becomes removable.
    const fs::path tree = fs::path(*configuration.gamesInstallDirectory()) / "Locked.app";
    fs::create_directories(tree / "Contents");
    // Mode 0555 allows reading and entering but not writing, so an ordinary user could not delete
    // entries from either folder.
    fs::permissions(tree / "Contents", fs::perms(0555));
    fs::permissions(tree, fs::perms(0555));
    folders.makeTreeWritable(tree.string());
    EXPECT_TRUE((fs::status(tree).permissions() & fs::perms::owner_write) != fs::perms::none);
    EXPECT_TRUE((fs::status(tree / "Contents").permissions() & fs::perms::owner_write) != fs::perms::none);
    // Works for an ordinary user only because the tree was made writable above.
    fs::remove_all(tree);
}

// A join counts as verified when it succeeded and a checksum, main or alternative, was there to
// compare with. The last row succeeds with neither, so the file is joined but not verified; the
// third fails because "ab" does not match "aa".
TEST(SteamWiringTest, JoinResultSaysWhetherTheChecksumWasVerified)
{
    struct Case {
        bool success;
        std::string md5, altMD5, resulting;
        bool verified;
    };
    for (const Case &c : std::vector<Case>{{true, "aa", "", "aa", true},
                                           {true, "", "bb", "bb", true},
                                           {false, "aa", "", "ab", false},
                                           {true, "", "", "cc", false}}) {
        Downloads::VDChunkJoinResult result;
        result.success = c.success;
        result.md5 = c.md5;
        result.altMD5 = c.altMD5;
        result.resultingHash = c.resulting;
        result.joinedFilePath = "/tmp/Steam.cpgz";
        const auto joined = VDSteamDownload::joinResult(result);
        EXPECT_EQ(joined.success, c.success);
        EXPECT_EQ(joined.checksumVerified, c.verified) << c.md5 << c.altMD5;
        // The path is passed on in every row, the failed one included.
        EXPECT_EQ(joined.joinedFilePath, "/tmp/Steam.cpgz");
    }
}
