/*
 * Drives the install manager and its jobs against real images, folders, the Trash and mounts,
 * below a fresh temporary root. The fixture joins a VDInstallManager to recorders for alerts and
 * library callbacks; a test builds an image, starts a job, runs the main loop until something is
 * recorded, and then compares the disk and the game's record. Some tests run an operation directly
 * on a thread, with a rename function that fails at a chosen step. Tests that need mounts work in
 * a child process, which returns a text of what went wrong, empty when nothing did.
 */
#include "Client/Foundation/VDApplicationNotifications.hpp"
#include "Client/Install/VDGameFolderLinks.hpp"
#include "Client/Install/VDInstallFromDMGOperation.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Install/VDItemReplacement.hpp"
#include "Client/Install/VDMoveToTrashOperation.hpp"
#include "Client/Install/VDRemoveFilesOperation.hpp"
#include "Client/Install/VDVolumeItemMover.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/DiskImage.hpp"
#include "Platform/System/NoPackageInstaller.hpp"
#include "Platform/System/Task.hpp"
#include "Platform/System/Trash.hpp"
#include "Platform/System/VolumeTree.hpp"
#include "tests/Install/InstallFixtures.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/HfsImage.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/ReplacerNamespace.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace InstallTest;

namespace {

// The current folders and alert sink belong to the whole process, so SetUp puts this test's own in
// place and TearDown clears them again. A test that leaves them set would lead the next one into
// its folders.
class InstallFixture : public ::testing::Test {
  public:
    void SetUp() override
    {
        root = OrvelleTest::makeTemporaryFolder("install");
        VDInstallFolders::setCurrent(std::make_shared<TestFolders>(root));
        VDInstallAlertSink::setCurrent(alerts);
        // Images are attached below the test's root, and the manager is given this object by
        // reference, so it must exist before the manager and outlive it.
        diskImage = std::make_unique<Platform::DiskImage>(root / "Volumes");
        manager = VDInstallManager::create(gameManager, *diskImage,
                                           std::make_shared<Platform::NoPackageInstaller>());
    }
    void TearDown() override
    {
        // The manager goes first, while the folders, the alert sink and the disk image it was set
        // up with are still there.
        manager.reset();
        VDInstallFolders::setCurrent(nullptr);
        VDInstallAlertSink::setCurrent(nullptr);
    }

    // Sets the member directly without the lock, which is fine as long as no job knows the game
    // yet.
    std::shared_ptr<TestGame> gameWithImage(const fs::path &image)
    {
        auto game = std::make_shared<TestGame>();
        game->downloadPath_ = image.string();
        return game;
    }

    // Installs and waits for the install manager's completion to have run.
    void installAndWait(const std::shared_ptr<TestGame> &game)
    {
        // Counts what is already recorded, because a test may install twice without clearing. A
        // success adds a callback and a failure an alert, so either one ends the wait; the second
        // condition also waits until the manager is idle. A timeout leaves just this helper, and
        // the test goes on with the failure recorded.
        const auto before = gameManager->calls.size() + alerts->alerts.size();
        manager->installFromDMGForGame(game);
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] {
            return gameManager->calls.size() + alerts->alerts.size() > before &&
                   !manager->isInstallInProgress();
        }));
    }

    // An application whose program ends with 0 beside a plain file: two top-level items, so a test
    // can fail the second after the first has gone through.
    fs::path gameVolume()
    {
        const auto volume = OrvelleTest::makeTemporaryFolder("volume");
        makeBundle(volume, "Game", "com.example.game");
        writeFile(volume / "ReadMe.txt", "hello");
        return volume;
    }

    // The game's next version: another program and ReadMe.
    fs::path updateImage()
    {
        // The items have the same names as those of gameVolume, so an update replaces both. The
        // program's "exit 2" and the text "version 2" tell new from old.
        const auto volume = OrvelleTest::makeTemporaryFolder("new");
        makeBundle(volume, "Game", "com.example.game", "#!/bin/sh\nexit 2\n");
        writeFile(volume / "ReadMe.txt", "version 2");
        return makeImage(volume);
    }

    fs::path root;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<RecordingGameManager> gameManager = std::make_shared<RecordingGameManager>();
    // Declared before the manager, so it is destroyed after it if TearDown does not run to its
    // end.
    std::unique_ptr<Platform::DiskImage> diskImage;
    std::shared_ptr<VDInstallManager> manager;
};

} // namespace

TEST_F(InstallFixture, InstallsAGameAndItsExecutableRuns)
{
    auto game = gameWithImage(makeImage(gameVolume()));
    // Names the game's folder. Tests that leave it empty find the game under the image's file name
    // instead: Game.dmg goes to Games/Game.
    game->installDir_ = "Test Game";
    installAndWait(game);
    ASSERT_EQ(gameManager->calls, std::vector<std::string>{"installComplete"});
    EXPECT_EQ(game->status(), "VDStatusInstallFinish");
    const auto folder = root / "Orvelle/Games/Test Game";
    EXPECT_EQ(game->folderPath(), folder.string());
    EXPECT_EQ(game->appURL(), (folder / "Game.app").string());
    EXPECT_EQ(game->bundleID(), "com.example.game");
    // The executable bit has to survive the way through the image, or the game would be installed
    // but could not be started.
    EXPECT_EQ(access((folder / "Game.app/Contents/MacOS/Game").c_str(), X_OK), 0);
    EXPECT_TRUE(fs::exists(folder / "ReadMe.txt"));
    EXPECT_DOUBLE_EQ(game->progress, 1.0);
    EXPECT_TRUE(diskImage->info().empty()) << "the image stays attached";

    // A reinstall over the installed game replaces every item.
    writeFile(folder / "ReadMe.txt", "changed");
    // Cleared so that the comparison below sees the second install alone. The record still names
    // the same image, which is installed over the existing folder.
    gameManager->calls.clear();
    installAndWait(game);
    ASSERT_EQ(gameManager->calls, std::vector<std::string>{"installComplete"});
    std::ifstream readMe(folder / "ReadMe.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(readMe), {}), "hello");
}

// On the install folder's file system the game's items are renamed out of the volume;
// where a rename is impossible (another file system) the same game is copied.
TEST_F(InstallFixture, InstallsByRenameAndCopiesWhereRenamingFails)
{
    const auto image = makeImage(gameVolume());
    // The image is built once for both rounds; the install folder is removed in each so that the
    // copy cannot pass on files the rename left.
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "rename answers EXDEV" : "rename");
        fs::remove_all(root / "Orvelle");
        auto game = gameWithImage(image);
        std::vector<std::string> renamed;
        // The delegate is an empty weak pointer, so nobody is told how the job ended; the test
        // reads the record and the disk instead.
        auto operation = std::make_shared<VDInstallFromDMGOperation>(
            game, std::weak_ptr<VDOperationDelegate>(), *diskImage,
            [&](const fs::path &from, const fs::path &to) {
                // Only the moves out of the volume; the game's folder notes its own steps.
                if (from.string().starts_with((root / "Orvelle").string()))
                    return VDVolumeItemMover::systemRename(from, to);
                // One entry is expected for each top-level item, in name order. The vector is
                // written on the job's thread and read after join, so it needs no lock.
                renamed.push_back(from.filename().string());
                // The function answers with an error number, 0 for success. EXDEV is what a rename
                // between file systems gives, and it must lead to a copy with the same result.
                return refuse ? EXDEV : VDVolumeItemMover::systemRename(from, to);
            });
        std::thread([&] { operation->main(); }).join(); // attaching is refused on the main thread
        const auto folder = root / "Orvelle/Games/Game";
        EXPECT_EQ(game->appURL(), (folder / "Game.app").string());
        EXPECT_EQ(access((folder / "Game.app/Contents/MacOS/Game").c_str(), X_OK), 0);
        EXPECT_TRUE(fs::exists(folder / "ReadMe.txt"));
        EXPECT_EQ(renamed, (std::vector<std::string>{"Game.app", "ReadMe.txt"}));
        EXPECT_TRUE(diskImage->info().empty());
    }
}

TEST_F(InstallFixture, FailureCodesGiveStatusAndAlert)
{
    // The image function receives the fixture so that it can also prepare the install folder. It
    // runs after the loop has removed the old one.
    struct Case {
        int code;
        std::function<fs::path(InstallFixture &)> image;
        std::string status;
    };
    const std::vector<Case> cases{
        {200,
         [](InstallFixture &) {
             auto f = OrvelleTest::makeTemporaryFolder("bad") / "Broken.dmg";
             // The file has the name of an image but no image inside, so the job fails before
             // there is anything to install.
             writeFile(f, "not an image");
             return f;
         },
         "VDStatusDownloadFinish"},
        {201,
         [](InstallFixture &f) {
             // A plain file has the name the game's folder needs, so the folder cannot be made.
             writeFile(f.root / "Orvelle/Games/Game", "a file in the way");
             return makeImage(f.gameVolume());
         },
         "VDStatusDownloadFinish"},
        {202, [](InstallFixture &) { return makeImage(OrvelleTest::makeTemporaryFolder("empty")); },
         "VDStatusDownloadFinish"},
        {204,
         [](InstallFixture &f) {
             // The folder already holds an application, and mode 0555 then forbids adding or
             // removing entries in it. The mode is set last because the old file could not be
             // written afterwards.
             const auto target = f.root / "Orvelle/Games/Game";
             writeFile(target / "Game.app/old", "old");
             fs::permissions(target, fs::perms(0555));
             return makeImage(f.gameVolume());
         },
         "VDStatusDownloadFinish"},
        {205,
         [](InstallFixture &) {
             // The volume has just a hidden folder and a link at its top, neither of which counts
             // as an item to install.
             const auto v = OrvelleTest::makeTemporaryFolder("hidden");
             writeFile(v / ".background/picture.png", "png");
             fs::create_symlink("/opt/Applications", v / "Applications");
             return makeImage(v);
         },
         "VDStatusDownloadFinish"},
        {206,
         [](InstallFixture &) {
             // There is an item to install but no application among the items. This is the one
             // case that ends in VDStatusInstallFail; the others go back to
             // VDStatusDownloadFinish.
             const auto v = OrvelleTest::makeTemporaryFolder("noapp");
             writeFile(v / "ReadMe.txt", "no game here");
             return makeImage(v);
         },
         "VDStatusInstallFail"},
        // 512 MiB of zeros in a tar.gz of half a MiB: stopped while extracting, as no space.
        {203,
         [](InstallFixture &) {
             const auto image = OrvelleTest::makeTemporaryFolder("bomb") / "Game.dmg";
             // The script writes a compressed archive under an image's name. Its reader hands out
             // zeros and counts down from 512<<20, which is 536870912 bytes, so the big file is
             // never held in memory or on disk while the archive is made.
             const auto made = Platform::Task::run(
                 "python3", {"-c",
                             "import io,sys,tarfile\n"
                             "class Z(io.RawIOBase):\n"
                             "  left=512<<20\n"
                             "  def readable(self): return True\n"
                             "  def readinto(self,b):\n"
                             "    k=min(len(b),self.left); b[:k]=bytes(k); self.left-=k; return k\n"
                             "with tarfile.open(sys.argv[1],'w:gz') as t:\n"
                             "  i=tarfile.TarInfo('Game.app/Contents/MacOS/Game'); i.size=512<<20\n"
                             "  t.addfile(i,io.BufferedReader(Z()))\n",
                             image.string()});
             EXPECT_TRUE(made.succeeded()) << made.standardError;
             return image;
         },
         "VDStatusDownloadFinish"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        if (c.code == 204 && geteuid() == 0)
            continue; // permissions do not stop root
        fs::remove_all(root / "Orvelle");
        alerts->alerts.clear();
        alerts->errors.clear();
        // The image function may write into the install folder, so it has to run after the folder
        // was cleared and before the install starts.
        auto game = gameWithImage(c.image(*this));
        installAndWait(game);
        // Gives the owner's rights back after the 204 case set 0555, so that the checks below and
        // the next round's remove_all can work. The add option leaves the other bits alone.
        fs::permissions(root / "Orvelle/Games", fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(root / "Orvelle/Games/Game"))
            fs::permissions(root / "Orvelle/Games/Game", fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(game->status(), c.status);
        ASSERT_EQ(alerts->alerts.size(), 1u);
        EXPECT_EQ(alerts->alerts[0].title, "Failed to install \u201cTest Game\u201d.");
        EXPECT_NE(alerts->alerts[0].message.find("(error " + std::to_string(c.code) + ")"),
                  std::string::npos);
        // Errors caught from the file system are one click away.
        const bool withError = c.code == 201 || c.code == 204;
        // With an error behind it, the alert has two buttons. The recorder's fixed answer then
        // opens the details, which is why the next line finds one error in the same two cases.
        EXPECT_EQ(alerts->alerts[0].buttons.size(), withError ? 2u : 0u);
        EXPECT_EQ(alerts->errors.size(), withError ? 1u : 0u); // the sink answers "Error Details"
        EXPECT_TRUE(gameManager->calls.empty());
        EXPECT_TRUE(diskImage->info().empty());
        // Nothing half-copied stays behind where no record names it; a folder that was
        // there before (201, 204) is left as it was.
        if (c.code != 201 && c.code != 204) {
            // In 200, 202, 203, 205 and 206 the game's folder was not there before, so a failed
            // install must leave none.
            EXPECT_FALSE(fs::exists(root / "Orvelle/Games/Game"));
        }
    }
}

TEST_F(InstallFixture, LinkChainsCannotLeadTheInstallOutside)
{
    // Each link's text stays inside the bundle; followed one by one they climb out of it.
    const auto outside = OrvelleTest::makeTemporaryFolder("outside");
    // Mode 0644 makes a mistake visible: an installer that followed the links and made the program
    // executable would change this file.
    writeFile(outside / "Game", "#!/bin/sh\nexit 0\n", fs::perms(0644));
    const auto volume = OrvelleTest::makeTemporaryFolder("volume");
    const auto contents = volume / "Game.app/Contents";
    writeFile(contents / "Info.plist", infoPlist("Game", "com.example.game"));
    // l1 is the Contents folder itself, and each later link is the one before it plus one step up:
    // l2 is Game.app, l3 the volume's root, and so on. Twenty links climb 19 levels, and climbing
    // stops at the file system's root.
    fs::create_symlink(".", contents / "l1");
    for (int n = 2; n <= 20; ++n)
        fs::create_symlink("l" + std::to_string(n - 1) + "/..", contents / ("l" + std::to_string(n)));
    // With l20 at the root, adding the absolute path of the outside folder makes MacOS lead there,
    // so Contents/MacOS/Game would be the file outside.
    fs::create_symlink("l20" + outside.string(), contents / "MacOS");
    // An application that is a link to one elsewhere is no application of the game.
    const auto elsewhere =
        makeBundle(OrvelleTest::makeTemporaryFolder("elsewhere"), "Other", "com.example.other");
    // The second volume has a real file to install, but its one application is a link to a bundle
    // in another folder.
    const auto linkedVolume = OrvelleTest::makeTemporaryFolder("linked");
    fs::create_symlink(elsewhere, linkedVolume / "Other.app");
    writeFile(linkedVolume / "ReadMe.txt", "read me");

    // Both volumes must end in 206, the code for no application among the items, and leave neither
    // a path in the record nor a folder on disk.
    for (const auto &image : {makeImage(volume), makeImage(linkedVolume)}) {
        SCOPED_TRACE(image.string());
        alerts->alerts.clear();
        auto game = gameWithImage(image);
        installAndWait(game);
        EXPECT_TRUE(gameManager->calls.empty());
        ASSERT_EQ(alerts->alerts.size(), 1u);
        EXPECT_NE(alerts->alerts[0].message.find("(error 206)"), std::string::npos);
        EXPECT_EQ(fs::status(outside / "Game").permissions(), fs::perms(0644)) << "no mode change outside";
        EXPECT_TRUE(game->appURL().empty());
        EXPECT_FALSE(fs::exists(root / "Orvelle/Games/Game"));
    }
}

TEST_F(InstallFixture, HostileFolderNamesAndLinksStayInside)
{
    const auto volume = gameVolume();
    // Three kinds of link: an absolute one, a relative one that climbs out of the volume, and one
    // to the program beside it. The first two must be missing after the install and the third
    // kept.
    fs::create_symlink("/etc/passwd", volume / "Game.app/Contents/Resources-passwd");
    fs::create_symlink("../../../../../../etc", volume / "Game.app/Contents/up");
    fs::create_symlink("MacOS/Game", volume / "Game.app/Contents/launcher");
    // The image's file name matters here: when the record's folder name is refused, the game goes
    // into "Safe Name" instead.
    const auto image = makeImage(volume, "Safe Name.dmg");
    // Two names that climb, one absolute path and the folder itself. Each must be replaced by the
    // image's name rather than cleaned up into something similar, and the install must still
    // succeed.
    for (const std::string hostile : {"../../Escaped", "..", "/tmp/abs", "."}) {
        SCOPED_TRACE(hostile);
        auto game = gameWithImage(image);
        game->installDir_ = hostile;
        gameManager->calls.clear();
        installAndWait(game);
        ASSERT_EQ(gameManager->calls, std::vector<std::string>{"installComplete"});
        const auto folder = root / "Orvelle/Games/Safe Name";
        EXPECT_EQ(game->folderPath(), folder.string());
        EXPECT_FALSE(fs::exists(root / "Escaped"));
        EXPECT_FALSE(fs::is_symlink(folder / "Game.app/Contents/Resources-passwd"));
        EXPECT_FALSE(fs::is_symlink(folder / "Game.app/Contents/up"));
        EXPECT_TRUE(fs::is_symlink(folder / "Game.app/Contents/launcher"))
            << "a link inside the volume is kept";
    }
    // A colon and a space are ordinary characters in a folder name, so the refusals above must not
    // reach such a title.
    EXPECT_TRUE(VDInstallFromDMGOperation::isSafeFolderName("Game: Deluxe"));
}

TEST_F(InstallFixture, RemovesFilesOnlyInsideTheInstallFolder)
{
    auto game = gameWithImage(makeImage(gameVolume()));
    installAndWait(game);
    ASSERT_EQ(gameManager->calls, std::vector<std::string>{"installComplete"});
    // Copied now, because the removal changes the record and the path is needed afterwards to look
    // at the disk.
    const auto folder = game->folderPath();
    // Nothing of the install folder itself is ever removed wholesale.
    EXPECT_FALSE(VDRemoveFilesOperation::isRemovableGameFolder((root / "Orvelle/Games").string()));
    // The same folder written with a detour. A comparison of the text alone would take it for
    // something below Games, so ".." has to be resolved before the path is judged.
    EXPECT_FALSE(VDRemoveFilesOperation::isRemovableGameFolder((root / "Orvelle/Games/../Games").string()));
    EXPECT_TRUE(VDRemoveFilesOperation::isRemovableGameFolder(folder));

    gameManager->calls.clear();
    manager->removeFilesForGame(game);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !gameManager->calls.empty(); }));
    EXPECT_EQ(gameManager->calls, std::vector<std::string>{"removeFilesComplete"});
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(game->status(), "VDStatusPrimordial");
    EXPECT_TRUE(game->appURL().empty());

    // Outside the install folder nothing is deleted, whatever the record names: neither
    // the folder nor an application (a record's paths may come from a server reply).
    const auto outside = OrvelleTest::makeTemporaryFolder("elsewhere");
    const auto app = makeBundle(outside, "Local", "com.example.local");
    writeFile(outside / "keep.txt", "mine");
    fs::create_directories(root / "Orvelle/Games");
    // A link inside Games that leads out of it: the path Linked/Local.app begins with the install
    // folder but names a bundle elsewhere.
    fs::create_symlink(outside, root / "Orvelle/Games/Linked");
    // Joins Games with the relative way from Games to the bundle, which begins with "..". The text
    // again starts with the install folder while the path leaves it.
    const auto climbing = root / "Orvelle/Games" / fs::relative(app, root / "Orvelle/Games");
    for (const auto &appPath : {app, root / "Orvelle/Games/Linked/Local.app", climbing}) {
        SCOPED_TRACE(appPath.string());
        auto local = std::make_shared<TestGame>();
        local->appPath_ = appPath.string();
        local->folderPath_ = outside.string();
        gameManager->calls.clear();
        manager->removeFilesForGame(local);
        // The removal has to end with its callback even where it may delete nothing, or the
        // library would wait for it for good.
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !gameManager->calls.empty(); }));
        EXPECT_TRUE(fs::exists(app / "Contents/Info.plist"));
        EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    }
}

// A self-installed game's application lies where the user's installer put it. Removing the
// game moves it to the Trash when it is surely the game's; anything the removal leaves on disk
// is named to the user, and the removal still ends.
TEST_F(InstallFixture, AnApplicationOutsideTheInstallFolderGoesToTheTrashOrIsNamed)
{
    const auto applications = Platform::StandardFolders::home() / "Applications";
    const auto elsewhere = OrvelleTest::makeTemporaryFolder("elsewhere");
    // Each case makes what lies at the recorded path and says whether the removal may move it.
    // Only the first, a real bundle with the recorded identifier, goes to the Trash.
    struct Case {
        std::string name;
        std::string recordedID;
        std::function<fs::path()> make; // answers the record's application path
        bool trashed;
    };
    const std::vector<Case> cases{
        {"the game's application", "com.example.quest",
         [&] { return makeBundle(applications, "Quest", "com.example.quest"); }, true},
        {"another application now at that place", "com.example.quest",
         [&] { return makeBundle(applications, "Quest", "org.example.editor"); }, false},
        {"a record without an identifier", "",
         [&] { return makeBundle(applications, "Quest", "com.example.quest"); }, false},
        {"a link to the application", "com.example.quest",
         [&] {
             // The identifier behind the link matches the record, so the link alone is the reason
             // to leave it.
             const auto app = makeBundle(elsewhere, "Quest", "com.example.quest");
             fs::create_directories(applications);
             fs::create_symlink(app, applications / "Quest.app");
             return applications / "Quest.app";
         },
         false},
        {"the store's own application", "com.example.quest",
         [&] { return makeBundle(applications, "Orvelle Helper", "com.example.quest"); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases use the same names again. Emptying the Trash keeps the expected name free too,
        // since a second item called Quest.app could not take the same name there.
        fs::remove_all(applications);
        fs::remove_all(Platform::Trash::homeTrashFolder());
        fs::remove_all(elsewhere / "Quest.app");
        const fs::path app = c.make();
        auto game = std::make_shared<TestGame>();
        game->appPath_ = app.string();
        game->bundleID_ = c.recordedID;
        // The doubled letter marks the game as installed by its own installer, whose application
        // lies outside the install folder.
        game->appType = "II";
        gameManager->calls.clear();
        alerts->alerts.clear();
        manager->removeFilesForGame(game);
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !gameManager->calls.empty(); }));
        EXPECT_EQ(gameManager->calls, std::vector<std::string>{"removeFilesComplete"});
        EXPECT_TRUE(alerts->errors.empty());
        // symlink_status looks at the entry itself, so in the link case it is the link that must
        // still be there, whatever its target is.
        EXPECT_EQ(fs::exists(fs::symlink_status(app)), !c.trashed);
        EXPECT_EQ(fs::exists(fs::path(Platform::Trash::homeTrashFolder()) / "files" / app.filename()),
                  c.trashed);
        if (c.trashed) {
            // The absence of an alert cannot be waited for, so the main loop gets a short time in
            // which a wrong one would arrive.
            OrvelleTest::runMainLoopFor(0.2);
            EXPECT_TRUE(alerts->alerts.empty());
        } else {
            ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !alerts->alerts.empty(); }));
            EXPECT_EQ(alerts->alerts[0].title,
                      "Some files of \u201cTest Game\u201d were left on this computer.");
            // The path has to stand on a line of its own in the message, with line breaks on both
            // sides.
            EXPECT_NE(alerts->alerts[0].message.find("\n" + app.string() + "\n"), std::string::npos)
                << alerts->alerts[0].message;
        }
    }
}

// A recorded path that climbs back out of a link ("Documents/l/..", l leading into the game's
// application) is judged and trashed as one resolved path: what the judged path names goes to
// the Trash, and what its text names once ".." is dropped (Documents, or an application of
// the user's in it) stays where it is.
TEST_F(InstallFixture, ARecordedPathGoesToTheTrashAsItWasJudged)
{
    const auto home = Platform::StandardFolders::home();
    const auto trashed = fs::path(Platform::Trash::homeTrashFolder()) / "files";
    struct Case {
        std::string recorded;
        fs::path linkTarget; // below the folder of the game's application
        bool applicationTrashed;
    };
    // In the first case l leads to Applications/Quest.app/Contents, so "l/.." is
    // Applications/Quest.app, though the text shortens to Documents. In the second l leads to
    // Applications/Quest.app, so "l/../Quest.app" is the application again, though the text
    // shortens to Documents/Quest.app.
    const std::vector<Case> cases{
        {"Documents/l/..", "Quest.app/Contents", false}, // no application by its name
        {"Documents/l/../Quest.app", "Quest.app", true},
    };
    for (const auto &[recorded, linkTarget, applicationTrashed] : cases) {
        SCOPED_TRACE(recorded);
        fs::remove_all(home / "Documents");
        fs::remove_all(home / "Applications");
        fs::remove_all(Platform::Trash::homeTrashFolder());
        const auto app = makeBundle(home / "Applications", "Quest", "com.example.quest");
        writeFile(home / "Documents/letter.txt", "mine");
        // A bundle of the same name but another identifier, at the place the shortened text would
        // name. Moving it would mean that the text was used instead of the resolved path.
        makeBundle(home / "Documents", "Quest", "org.example.hers");
        fs::create_directory_symlink(app.parent_path() / linkTarget, home / "Documents/l");
        auto game = std::make_shared<TestGame>();
        game->appPath_ = (home / recorded).string();
        game->bundleID_ = "com.example.quest";
        game->appType = "II";
        gameManager->calls.clear();
        manager->removeFilesForGame(game);
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !gameManager->calls.empty(); }));
        EXPECT_TRUE(alerts->errors.empty());
        EXPECT_TRUE(fs::exists(home / "Documents/letter.txt"));
        EXPECT_TRUE(fs::exists(home / "Documents/Quest.app/Contents/Info.plist"));
        EXPECT_FALSE(fs::exists(trashed / "Documents"));
        EXPECT_EQ(fs::exists(app), !applicationTrashed);
        // Both bundles are called Quest.app, so the name in the Trash proves nothing; the
        // identifier tells which of the two was moved. Without a bundle there the comparison is
        // against an empty text.
        const auto inTrash = Platform::Bundle::open((trashed / "Quest.app").string());
        EXPECT_EQ(inTrash ? inTrash->identifier().value_or("") : "",
                  applicationTrashed ? "com.example.quest" : "");
    }
}

TEST_F(InstallFixture, LibraryFilesGoOnlyByTheGamesReverseDnsIdentifier)
{
    // Library files are removed only while this default is set. It would stay set for later tests,
    // so it is taken back at the end.
    Platform::UserDefaults::standardUserDefaults().setBool(true,
                                                           VDRemoveFilesOperation::VDDebugRemoveLibraryFiles);
    const auto config = Platform::StandardFolders::configHome();
    fs::create_directories(config / "keyrings");
    writeFile(config / "keyrings/login.keyring", "secret");
    writeFile(config / "com.example.game.plist", "prefs");
    struct Case {
        std::string identifier, name;
        bool removesGameFiles;
    };
    // "keyrings" has no dot and "mimeapps.list" has one, yet neither may name files to delete;
    // "com.example.game" may. The accepting case comes last because it removes the settings file
    // that the earlier rounds expect to find.
    const std::vector<Case> cases{{"keyrings", "keyrings", false},
                                  {"mimeapps.list", "keyrings", false},
                                  {"com.example.game", "keyrings", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        const auto folder = root / "Orvelle/Games/Game";
        const auto app = makeBundle(folder, "Game", c.identifier);
        // Replaces the list that makeBundle wrote, because infoPlist has no bundle name and this
        // test needs one that matches an existing folder.
        writeFile(
            app / "Contents/Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Game"
            "</string><key>CFBundleIdentifier</key><string>" +
                c.identifier + "</string><key>CFBundleName</key><string>" + c.name +
                "</string></dict></plist>");
        auto game = std::make_shared<TestGame>();
        game->appPath_ = app.string();
        game->folderPath_ = folder.string();
        gameManager->calls.clear();
        manager->removeFilesForGame(game);
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !gameManager->calls.empty(); }));
        // In each round the bundle name is that of the keyrings folder, so a removal that went by
        // the name would delete this file, even in the round whose identifier is accepted.
        EXPECT_TRUE(fs::exists(config / "keyrings/login.keyring")) << "a bundle name never names a folder";
        EXPECT_EQ(fs::exists(config / "com.example.game.plist"), !c.removesGameFiles);
    }
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey(
        VDRemoveFilesOperation::VDDebugRemoveLibraryFiles);
}

TEST_F(InstallFixture, MovesTheApplicationToTheTrash)
{
    // A bundle, and the programs of the user's own that are one file each.
    const auto apps = OrvelleTest::makeTemporaryFolder("apps");
    // The entries are functions, so each application is made when its turn comes and not while the
    // list is built.
    const std::vector<std::pair<std::string, std::function<fs::path()>>> applications{
        {"Game.app", [&] { return makeBundle(apps, "Game", "com.example.trash"); }},
        {"Game.AppImage",
         [&] {
             writeFile(apps / "Game.AppImage", "#!/bin/sh\nexit 0\n");
             fs::permissions(apps / "Game.AppImage", fs::perms::owner_all);
             return apps / "Game.AppImage";
         }},
        {"game.desktop",
         [&] {
             writeFile(apps / "game.desktop",
                       "[Desktop Entry]\nType=Application\nName=Game\nExec=/bin/true\n");
             return apps / "game.desktop";
         }},
        {"a link to a program",
         [&] {
             fs::create_symlink("/bin/true", apps / "game-link");
             return apps / "game-link";
         }},
    };
    for (const auto &[name, make] : applications) {
        SCOPED_TRACE(name);
        const auto app = make();
        auto game = std::make_shared<TestGame>();
        game->appPath_ = app.string();
        // No such file exists. The path is there to show that the record's download path is
        // emptied together with the application's path.
        game->downloadPath_ = "/nowhere/Game.dmg";
        gameManager->calls.clear();
        manager->moveFilesToTrashForGame(game);
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !gameManager->calls.empty(); }));
        EXPECT_TRUE(alerts->errors.empty());
        // Looks at the entry itself: for the link, exists alone would follow it to the program,
        // which must still be there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(app)));
        const auto trashed = fs::path(Platform::Trash::homeTrashFolder()) / "files" / app.filename();
        EXPECT_TRUE(fs::exists(fs::symlink_status(trashed)));
        // The Trash keeps two entries for an item: the item under files and a note under info with
        // the same name and ".trashinfo" added.
        EXPECT_TRUE(fs::exists(fs::path(Platform::Trash::homeTrashFolder()) / "info" /
                               (app.filename().string() + ".trashinfo")));
        EXPECT_TRUE(game->appURL().empty() && game->downloadPath().empty());
    }
    EXPECT_TRUE(fs::exists("/bin/true")) << "a link goes itself";

    // Without an application: the job's own error, shown, and nothing passed on.
    auto none = std::make_shared<TestGame>();
    // No file was made at this path, so the job has nothing to move.
    none->appPath_ = (apps / "gone.app").string();
    gameManager->calls.clear();
    manager->moveFilesToTrashForGame(none);
    // A failed job sends no callback, so the wait is for the error this time.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !alerts->errors.empty(); }));
    EXPECT_EQ(alerts->errors[0].domain, VDMoveToTrashOperation::domain);
    EXPECT_EQ(alerts->errors[0].code, 400);
    EXPECT_TRUE(gameManager->calls.empty());
    // The record keeps its path after a failure; it is emptied just when the application has
    // really been moved.
    EXPECT_FALSE(none->appURL().empty());
}

TEST_F(InstallFixture, QuittingDetachesWhatTheSelfInstallerLeftAttached)
{
    auto game = gameWithImage(makeImage(gameVolume()));
    const auto mountPoint = VDInstallManager::getMountPoint(*diskImage);
    // Attaching is refused on the main thread, so it runs on another one, and get() waits for its
    // answer.
    ASSERT_TRUE(std::async(std::launch::async, [&] {
                    return VDInstallManager::mountDMG(*diskImage, game->downloadPath(), mountPoint);
                }).get());
    game->mountPoint_ = mountPoint;
    // The second game has no mount point, so the handler must get past a game with nothing to
    // detach.
    gameManager->games = {game, gameWithImage("/nowhere.dmg")};
    Platform::NotificationCenter::defaultCenter().post(VDApplicationWillTerminateNotification);
    // Checked without running the main loop: the record is emptied while the notification is being
    // handled. The detaching itself may take longer and is waited for on the next line.
    EXPECT_TRUE(game->mountPoint().empty());
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return diskImage->info().empty(); }));
    EXPECT_FALSE(fs::exists(mountPoint));
}

TEST_F(InstallFixture, CancelledJobWorksButReportsNothing)
{
    auto game = gameWithImage(makeImage(gameVolume()));
    // The suspended queue holds the job back, so it is certain to be still waiting when the game
    // is removed. Without this the job could finish first and report as usual.
    manager->queue().setSuspended(true);
    manager->installFromDMGForGame(game);
    EXPECT_TRUE(manager->hasQueuedGame(game));
    manager->removeGame(game);
    // The cancelled job gets its turn now, and what is checked is that neither a callback nor an
    // alert comes of it.
    manager->queue().setSuspended(false);
    OrvelleTest::runMainLoopUntil([&] { return !manager->isInstallInProgress(); });
    // A late report would come through the main loop, so it runs a little longer before the
    // recorders are found empty.
    OrvelleTest::runMainLoopFor(0.2);
    EXPECT_TRUE(gameManager->calls.empty());
    EXPECT_TRUE(alerts->alerts.empty());
}

// An update is all or nothing: whichever step fails, the earlier game is there as it was.
TEST_F(InstallFixture, AFailedUpdateKeepsTheEarlierGame)
{
    auto game = gameWithImage(makeImage(gameVolume()));
    installAndWait(game);
    ASSERT_EQ(gameManager->calls, std::vector<std::string>{"installComplete"});
    const fs::path folder = game->folderPath();
    writeFile(folder / "Saves/slot1", "the player's own"); // no item of the image
    // The paths, texts and link targets before any failed update. Comparing the whole tree also
    // finds leftovers that a check of single files would miss.
    const auto before = treeOf(folder);

    const auto newImage = updateImage();
    const auto noApplication = OrvelleTest::makeTemporaryFolder("noapp");
    // A folder called Game.app without a property list or a program. It has the earlier
    // application's name, so the update reaches for the good one before it finds that the new one
    // is none.
    writeFile(noApplication / "Game.app/Contents/Resources/data", "no bundle");
    writeFile(noApplication / "ReadMe.txt", "version 2");

    struct Case {
        std::string name;
        fs::path image;
        std::function<int(const fs::path &, const fs::path &)> fault; // 0: rename as usual
        int code;
    };
    // Tells the two kinds of rename apart: sources below Orvelle are the replacement's own steps,
    // and others are new items coming out of the image.
    const auto fromVolume = [this](const fs::path &from) {
        return !from.string().starts_with((root / "Orvelle").string());
    };
    const std::vector<Case> cases{
        {"no application in the image", makeImage(noApplication), {}, 206},
        {"an old item that cannot be moved", newImage,
         [&](const fs::path &from, const fs::path &) { return from == folder / "ReadMe.txt" ? EBUSY : 0; }, 204},
        {"no space for the second new item", newImage,
         [&](const fs::path &from, const fs::path &) {
             // Game.app has already been moved in when ReadMe.txt is refused, so the new
             // application must be taken out again and the old one put back.
             return fromVolume(from) && from.filename() == "ReadMe.txt" ? ENOSPC : 0;
         },
         204},
        {"no space to note the update", newImage,
         [&](const fs::path &from, const fs::path &) { return from.filename() == "names.new" ? ENOSPC : 0; },
         204},
        {"the first new item moved across file systems, the second refused", newImage,
         [&](const fs::path &from, const fs::path &) {
             // EXDEV makes the job copy Game.app instead of moving it, then EDQUOT refuses
             // ReadMe.txt. Going back must therefore also work for an item that was copied in.
             return !fromVolume(from) ? 0 : from.filename() == "ReadMe.txt" ? EDQUOT : EXDEV;
         },
         204},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->alerts.clear();
        game->downloadPath_ = c.image.string();
        // The manager is the delegate here, so the failure reaches the alert sink through the main
        // loop. That is why the wait follows even though the thread has been joined.
        auto operation = std::make_shared<VDInstallFromDMGOperation>(
            game, manager, *diskImage, [&](const fs::path &from, const fs::path &to) {
                const int fault = c.fault ? c.fault(from, to) : 0;
                return fault ? fault : VDVolumeItemMover::systemRename(from, to);
            });
        std::thread([&] { operation->main(); }).join();
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !alerts->alerts.empty(); }));
        EXPECT_NE(alerts->alerts[0].message.find("(error " + std::to_string(c.code) + ")"), std::string::npos)
            << alerts->alerts[0].message;
        // Checked after each fault, so each round also starts from an unharmed game; the record
        // must go on naming the old application.
        EXPECT_EQ(treeOf(folder), before);
        EXPECT_EQ(game->appURL(), (folder / "Game.app").string());
    }

    // The update itself replaces the image's items and keeps the rest.
    gameManager->calls.clear();
    game->downloadPath_ = newImage.string();
    installAndWait(game);
    ASSERT_EQ(gameManager->calls, std::vector<std::string>{"installComplete"});
    const auto after = treeOf(folder);
    EXPECT_NE(std::find(after.begin(), after.end(), "ReadMe.txt = version 2"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "Saves/slot1 = the player's own"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "Game.app/Contents/MacOS/Game = #!/bin/sh\nexit 2\n"),
              after.end());
    // The update brings the same paths with other texts. An equal count therefore means that no
    // item was lost and no entry of the replacement stayed behind.
    EXPECT_EQ(after.size(), before.size());
}

// A link that stays inside the image can leave the game's folder once it lands there, by
// climbing through a real folder an earlier install left under the name of a skipped link.
TEST_F(InstallFixture, LinksAreJudgedAgainWhereTheyLand)
{
    const auto folder = root / "Orvelle/Games/Game";
    fs::create_directories(folder / "Data");
    // What an earlier install could have left: a real folder Data with a link to the root of the
    // file system.
    fs::create_symlink("/", folder / "Data/esc");

    const auto volume = gameVolume();
    const auto contents = volume / "Game.app/Contents";
    fs::create_symlink("Game.app/Contents/Resources", volume / "Data"); // skipped: a top-level link
    fs::create_directories(contents / "Resources");
    // Inside the volume Data leads to Resources, and esc leads from there to Contents. The folder
    // etc made below gives the link "peek" a real target there.
    fs::create_symlink("..", contents / "Resources/esc");
    fs::create_directories(contents / "etc");
    // In the volume this path goes Data, Resources, esc, Contents and ends at Contents/etc. In the
    // game's folder Data is the real folder and its esc is the root, so the same text names the
    // system's /etc.
    fs::create_symlink("../../Data/esc/etc", contents / "peek"); // inside the volume, outside once placed
    fs::create_symlink("MacOS/Game", contents / "launcher");

    auto game = gameWithImage(makeImage(volume));
    installAndWait(game);
    ASSERT_EQ(gameManager->calls, std::vector<std::string>{"installComplete"});
    // The link itself must be gone, so its own status is read and not that of its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "Game.app/Contents/peek")));
    EXPECT_TRUE(fs::is_symlink(folder / "Game.app/Contents/launcher"));
    EXPECT_TRUE(fs::is_symlink(folder / "Data/esc")) << "what the image did not bring stays";
}

// The game's folder is never reached through a link: nothing lands where it leads.
TEST_F(InstallFixture, NeverInstallsThroughALinkedGameFolder)
{
    const auto elsewhere = OrvelleTest::makeTemporaryFolder("elsewhere");
    writeFile(elsewhere / "ReadMe.txt", "mine");
    writeFile(elsewhere / "Game.app/keep", "mine too");
    // Both names that the game would bring are already taken in the linked folder, so an install
    // through the link would change this tree.
    const auto before = treeOf(elsewhere);
    fs::create_directories(root / "Orvelle/Games");
    fs::create_symlink(elsewhere, root / "Orvelle/Games/Game");

    auto game = gameWithImage(makeImage(gameVolume()));
    installAndWait(game);
    EXPECT_TRUE(gameManager->calls.empty());
    ASSERT_EQ(alerts->alerts.size(), 1u);
    // The linked folder is refused with the same code as a plain file in the way, before any item
    // is moved.
    EXPECT_NE(alerts->alerts[0].message.find("(error 201)"), std::string::npos);
    EXPECT_EQ(treeOf(elsewhere), before);
    EXPECT_TRUE(fs::is_symlink(root / "Orvelle/Games/Game"));
    EXPECT_TRUE(game->appURL().empty());
}

// A link an earlier install placed stays inside the game's folder until a later image
// replaces a folder it passes through: then it leads out, and goes. A link that led out
// before the update (the player's own) stays.
TEST_F(InstallFixture, EveryLinkInTheGameIsJudgedAgainAfterAnUpdate)
{
    const auto first = gameVolume();
    fs::create_directories(first / "Game.app/Contents/Resources/Deep");
    fs::create_directories(first / "Extras");
    // From Extras this goes one up to the game's folder, four down to Deep, four up again and to
    // ReadMe.txt, so it stays inside. Each folder on the way has to be real for the count to hold.
    fs::create_symlink("../Game.app/Contents/Resources/Deep/../../../../ReadMe.txt", first / "Extras/ReadMe");
    auto game = gameWithImage(makeImage(first));
    installAndWait(game);
    ASSERT_EQ(gameManager->calls, std::vector<std::string>{"installComplete"});
    const fs::path folder = game->folderPath();
    ASSERT_TRUE(fs::is_symlink(folder / "Extras/ReadMe")) << "it stays inside";
    const auto cloud = OrvelleTest::makeTemporaryFolder("cloud");
    // The player's link leads out of the game before the update starts, which is what sets it
    // apart from the one the update turns outward.
    fs::create_symlink(cloud, folder / "Saves");

    // Resources now leads one folder up, so the walk down and up again climbs out.
    const auto second = gameVolume();
    // Deep must exist here as well: with Resources leading to Contents itself, Resources/Deep is
    // Contents/Deep. That is three levels down and not four, so the four steps up end one above
    // the game's folder.
    fs::create_directories(second / "Game.app/Contents/Deep");
    fs::create_symlink(".", second / "Game.app/Contents/Resources");
    game->downloadPath_ = makeImage(second).string();
    gameManager->calls.clear();
    installAndWait(game);
    ASSERT_EQ(gameManager->calls, std::vector<std::string>{"installComplete"});
    EXPECT_TRUE(fs::is_symlink(folder / "Game.app/Contents/Resources")) << "the image's own link stays inside";
    // The image did not touch this link. It goes because of what changed on its way, so a check of
    // the new items alone would miss it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "Extras/ReadMe")));
    EXPECT_TRUE(fs::is_symlink(folder / "Saves")) << "the player's own link";
}

// A link on a folder of the player's bound inside the game is no part of the game: an update
// that turns it outward leaves it, and the game's own such link goes. The mount is made in a
// private mount namespace of a child.
TEST(GameFolderLinks, ALinkOnAMountInsideTheGameIsLeftWhereItIs)
{
    const auto folder = OrvelleTest::makeTemporaryFolder("game");
    const auto players = OrvelleTest::makeTemporaryFolder("players");
    // The text is the same for both links, so the one difference between them is that one lies in
    // the game and the other on the bound folder.
    const std::string climbing = "../Game.app/Contents/Resources/Deep/../../../../ReadMe.txt";
    fs::create_directories(folder / "Game.app/Contents/Resources/Deep");
    fs::create_directories(folder / "Extras");
    fs::create_directories(folder / "Saves");
    fs::create_symlink(climbing, folder / "Extras/ReadMe");
    fs::create_symlink(climbing, players / "ReadMe");
    // The child returns a text that lists what went wrong, and an empty one makes its status 0. A
    // case that cannot be made ends with a status of its own, which the parent turns into a skip.
    const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
        if (const auto why = OrvelleTest::enterPrivateMounts(); !why.empty())
            OrvelleTest::cannotMakeTheCaseHere(why);
        if (mount(players.c_str(), (folder / "Saves").c_str(), nullptr, MS_BIND, nullptr) != 0)
            OrvelleTest::cannotMakeTheCaseHere(std::string("no mount can be made here: ") +
                                               std::strerror(errno));
        // Built before the folders change, while both links still stay inside, so that the later
        // call can tell which ones have been turned outward since.
        const VDGameFolderLinks links(folder);
        // Resources now leads one folder up, so the walk down and up again climbs out.
        fs::remove_all(folder / "Game.app/Contents/Resources");
        fs::create_directories(folder / "Game.app/Contents/Deep");
        fs::create_symlink(".", folder / "Game.app/Contents/Resources");
        std::string wrong;
        if (const auto failure = links.removeTurnedOutward())
            wrong += failure->message + "\n";
        if (fs::exists(fs::symlink_status(folder / "Extras/ReadMe")))
            wrong += "the game's link stayed\n";
        // Read through the player's own folder, which is the same folder as Saves in the game: a
        // link deleted there would be missing here.
        if (!fs::is_symlink(players / "ReadMe"))
            wrong += "the link on the player's folder went\n";
        return wrong;
    });
    if (status == OrvelleTest::cannotMakeTheCase)
        GTEST_SKIP() << said;
    EXPECT_EQ(status, 0) << said;
}

// A games folder that is a link is followed into a folder of the player's own, and not into
// a system folder or another user's, nor through a link another user made.
TEST_F(InstallFixture, ALinkedGamesFolderLeadsOnlyIntoAFolderOfThePlayersOwn)
{
    const bool asRoot = geteuid() == 0;
    constexpr uid_t someoneElse = 65534;
    // Without root's rights /usr serves as the system folder. It belongs to another user anyway,
    // and the expected message must still be the one about a system folder.
    std::string system = "/usr";
    if (asRoot) {
        // Root owns its system folders as the player would; one made inside one stands for them.
        system = "/var/tmp/orvelle-system-XXXXXX";
        // mkdtemp writes the name it chose over the X characters of this same string, so system
        // names the new folder afterwards.
        ASSERT_TRUE(mkdtemp(system.data()));
    }
    const auto own = OrvelleTest::makeTemporaryFolder("own");
    const auto others = OrvelleTest::makeTemporaryFolder("others");
    fs::create_directories(others / "Inside");
    if (asRoot) {
        // Changes the outer folder alone. Inside still belongs to the user who runs the test, so
        // it can be refused only for the folder above it.
        ASSERT_EQ(chown(others.c_str(), someoneElse, someoneElse), 0);
    }

    struct Case {
        std::string name;
        fs::path target;
        bool linkBySomeoneElse;
        std::string refusal; // empty: followed
        bool needsRoot;
    };
    // The first and last cases have the same target and differ in who owns the link, so the last
    // shows that the link's owner is judged as well as the folder's.
    const std::vector<Case> cases{
        {"a folder of the player's own", own, false, {}, false},
        {"a system folder", system, false, "the system folder", false},
        {"a folder of another user", others, false, "a folder of another user", true},
        {"a folder of the player's own inside another user's", others / "Inside", false, "a folder of another user",
         true},
        {"a link another user made", own, true, "a link another user made", true},
    };
    const auto games = root / "Orvelle/Games";
    for (const auto &c : cases) {
        if (c.needsRoot && !asRoot)
            continue; // no other user's folder or link to be made
        SCOPED_TRACE(c.name);
        alerts->alerts.clear();
        alerts->errors.clear();
        gameManager->calls.clear();
        fs::create_directories(games.parent_path());
        // The last round's link has to go before a new one can take its name. It is removed as a
        // link, since its target may be used by a later case.
        Platform::VolumeTree::removeTree(games);
        fs::create_symlink(c.target, games);
        if (c.linkBySomeoneElse) {
            // lchown changes the link itself; chown would follow it and give the target away.
            ASSERT_EQ(lchown(games.c_str(), someoneElse, someoneElse), 0);
        }
        const auto before = treeOf(c.target);

        auto game = gameWithImage(makeImage(gameVolume()));
        installAndWait(game);
        if (c.refusal.empty()) {
            EXPECT_EQ(gameManager->calls, std::vector<std::string>{"installComplete"});
            EXPECT_TRUE(fs::exists(c.target / "Game/Game.app/Contents/MacOS/Game"));
            // The folder is used again by the last case, which compares it with the state noted
            // before its install.
            Platform::VolumeTree::removeTree(c.target / "Game");
            continue;
        }
        EXPECT_TRUE(gameManager->calls.empty());
        ASSERT_EQ(alerts->alerts.size(), 1u);
        EXPECT_NE(alerts->alerts[0].message.find("(error 201)"), std::string::npos) << alerts->alerts[0].message;
        ASSERT_EQ(alerts->errors.size(), 1u);
        // The alert carries just the code 201. The reason stands in the error behind it, which the
        // recorder's answer brought up.
        EXPECT_NE(alerts->errors[0].message.find(c.refusal), std::string::npos) << alerts->errors[0].message;
        EXPECT_EQ(treeOf(c.target), before);
        EXPECT_TRUE(game->appURL().empty());
        Platform::VolumeTree::removeTree(c.target / "Game"); // left by an install that went through
    }
    if (asRoot) {
        (void)!chown(others.c_str(), 0, 0);
        Platform::VolumeTree::removeTree(system);
    }
}

// A RAM disk and a folder of the player's bind-mounted inside an installed game stay whole,
// with everything written on them, through the game's update, the next start's clean-up, the
// next install and the game's removal; everything else of the game goes, and the player is
// told where each mount was left. The mounts are made in a private mount namespace of a child
// that runs the install manager.
TEST_F(InstallFixture, AMountInsideAGameStaysWholeThroughItsUpdateAndRemoval)
{
    // The images are built in the parent, before any mount is made, and the child finds them on
    // disk.
    const auto firstImage = makeImage(gameVolume());
    const auto newImage = updateImage();
    const auto players = OrvelleTest::makeTemporaryFolder("players");
    writeFile(players / "slot1", "the player's own");

    const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
        if (const auto why = OrvelleTest::enterPrivateMounts(); !why.empty())
            OrvelleTest::cannotMakeTheCaseHere(why);
        const auto folder = root / "Orvelle/Games/Game";
        const auto game = gameWithImage(firstImage);
        // Waits for a library callback and returns true only when that was installComplete. A
        // failed install brings an alert instead, so it ends this wait by running out of time.
        const auto install = [&](const fs::path &image) {
            gameManager->calls.clear();
            game->setDownloadPath(image.string());
            manager->installFromDMGForGame(game);
            return OrvelleTest::runMainLoopUntil(
                       [&] { return !gameManager->calls.empty() && !manager->isInstallInProgress(); }) &&
                   gameManager->calls == std::vector<std::string>{"installComplete"};
        };
        // Both kinds of mount inside the game's application.
        const auto mountInside = [&](const fs::path &application) {
            // One is a file system of its own in memory, the other a folder bound from the same
            // disk, so the two differ in whether the device number changes at the mount.
            const auto disk = application / "Contents/Resources/mods";
            const auto saves = application / "Contents/Saves";
            fs::create_directories(disk);
            fs::create_directories(saves);
            if (mount("orvelle-test", disk.c_str(), "tmpfs", 0, "size=64k") != 0 ||
                mount(players.c_str(), saves.c_str(), nullptr, MS_BIND, nullptr) != 0)
                OrvelleTest::cannotMakeTheCaseHere(std::string("no mount can be made here: ") +
                                                   std::strerror(errno));
        };
        // Every file on the mounts, wherever they now lie, as it was written.
        const auto readText = [](const fs::path &file) {
            std::ifstream in(file);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // Each mod file holds its own name as its text, so a list of names is enough to check
        // them. slot1 is read through the mount and from the player's folder, which shows both
        // that the mount is still there and that its files are.
        const auto intact = [&](const fs::path &application, const std::vector<std::string> &mods) {
            for (const auto &mod : mods)
                if (readText(application / "Contents/Resources/mods" / mod) != mod)
                    return false;
            return readText(application / "Contents/Saves/slot1") == "the player's own" &&
                   readText(players / "slot1") == "the player's own";
        };
        // Takes the last alert and empties the list, so the next call waits for a new one. A path
        // counts when it stands on a line of its own, in the middle of the message or at its end.
        const auto alertNames = [&](const std::vector<fs::path> &mounts) {
            if (!OrvelleTest::runMainLoopUntil([&] { return !alerts->alerts.empty(); }))
                return false;
            const auto alert = alerts->alerts.back();
            alerts->alerts.clear();
            return alert.title == "Some files of \u201cTest Game\u201d were left on this computer." &&
                   std::all_of(mounts.begin(), mounts.end(), [&](const fs::path &mount) {
                       return alert.message.find("\n" + mount.string() + "\n") != std::string::npos ||
                              alert.message.ends_with("\n" + mount.string());
                   });
        };

        if (!install(firstImage))
            return "the first install failed";
        mountInside(folder / "Game.app");
        writeFile(folder / "Game.app/Contents/Resources/mods/a.mod", "a.mod");

        // The update: the earlier application goes aside with the mounts inside it.
        if (!install(newImage))
            return "the update failed";
        if (readText(folder / "ReadMe.txt") != "version 2")
            return "the update is not in place";
        // The update sets the earlier application aside in this folder. It cannot be deleted whole
        // while something is mounted in it, so the folder stays with what lies on the mounts.
        const auto earlier = folder / ".orvelle-leftover-1/old/Game.app";
        if (!intact(earlier, {"a.mod"}))
            return "the update emptied a mount inside the game";
        // The program and the property list belong to the game, so they must go even though the
        // folder around them has to stay.
        if (fs::exists(earlier / "Contents/MacOS") || fs::exists(earlier / "Contents/Info.plist"))
            return "the rest of the earlier application stayed";
        if (!alertNames({earlier / "Contents/Resources/mods", earlier / "Contents/Saves"}))
            return "the update did not name the mounts it left";

        // Written there later, then the next start's clean-up and the next install's.
        writeFile(earlier / "Contents/Resources/mods/b.mod", "b.mod");
        // Does what the next start would do with the remains of an update. A new file was written
        // to the mount just before, so old and new texts are both checked afterwards.
        VDInstallManager::recoverInterruptedInstalls();
        if (!intact(earlier, {"a.mod", "b.mod"}))
            return "the next start's clean-up emptied a mount in a leftover";
        if (!install(newImage) || !intact(earlier, {"a.mod", "b.mod"}))
            return "the next install emptied a mount in a leftover";

        // The removal, with a mount in the installed application too.
        mountInside(folder / "Game.app");
        // Another name than in the leftover, so the two memory disks cannot be mistaken for one
        // another in the checks below.
        writeFile(folder / "Game.app/Contents/Resources/mods/c.mod", "c.mod");
        gameManager->calls.clear();
        manager->removeFilesForGame(game);
        if (!OrvelleTest::runMainLoopUntil([&] { return !gameManager->calls.empty(); }))
            return "the removal did not end";
        if (!intact(earlier, {"a.mod", "b.mod"}) || !intact(folder / "Game.app", {"c.mod"}))
            return "the removal emptied a mount inside the game";
        // Around the mounts the game must be gone, both beside the application and inside it.
        if (fs::exists(folder / "ReadMe.txt") || fs::exists(folder / "Game.app/Contents/MacOS"))
            return "the rest of the game stayed";
        // Four mounts are left by now, two in the leftover and two in the installed application,
        // and one alert must name them all.
        if (!alertNames({earlier / "Contents/Resources/mods", earlier / "Contents/Saves",
                         folder / "Game.app/Contents/Resources/mods", folder / "Game.app/Contents/Saves"}))
            return "the removal did not name the mounts it left";
        if (!alerts->errors.empty())
            return "the removal failed: " + alerts->errors[0].message;
        return {};
    });
    if (status == OrvelleTest::cannotMakeTheCase)
        GTEST_SKIP() << said;
    EXPECT_EQ(status, 0) << said;
}

// On an overlay home whose layers lie on two file systems (xino=off) each file reports its
// layer's device, not its folder's. The install, two updates and the removal each still go
// through whole: no earlier items or note of the replacement stay, and nothing of the game.
// The overlay is mounted over the fixture's home in a private mount namespace of a child that
// runs the install manager.
TEST_F(InstallFixture, AnOverlayHomeWhoseFilesReportAnotherDeviceIsInstalledUpdatedAndRemovedWhole)
{
    const auto firstImage = makeImage(gameVolume());
    const auto newImage = updateImage();
    const auto layers = OrvelleTest::makeTemporaryFolder("layers");

    const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
        if (const auto why = OrvelleTest::enterPrivateMounts(); !why.empty())
            OrvelleTest::cannotMakeTheCaseHere(why);
        // Mounted over the root after entering the private mounts, so the layers are seen by this
        // child alone and the parent's folders stay as they are.
        if (const auto why = OrvelleTest::mountOverlayOfTwoFileSystems(root, layers); !why.empty())
            OrvelleTest::cannotMakeTheCaseHere(why);
        const auto folder = root / "Orvelle/Games/Game";
        const auto game = gameWithImage(firstImage);
        // The text of ReadMe.txt changes with each step, from "hello" to "version 2" and back, so
        // a step that did nothing cannot pass for one that worked.
        const struct {
            const char *name;
            fs::path image;
            const char *readMe;
        } steps[]{{"the install", firstImage, "hello"},
                  {"the update", newImage, "version 2"},
                  {"the next update", firstImage, "hello"}};
        for (const auto &step : steps) {
            gameManager->calls.clear();
            alerts->alerts.clear();
            game->setDownloadPath(step.image.string());
            manager->installFromDMGForGame(game);
            // An alert ends the wait as well, so a failed step is reported with its message
            // instead of as a timeout.
            if (!OrvelleTest::runMainLoopUntil([&] {
                    return gameManager->calls.size() + alerts->alerts.size() > 0 &&
                           !manager->isInstallInProgress();
                }))
                return std::string(step.name) + " did not end";
            if (gameManager->calls != std::vector<std::string>{"installComplete"})
                return std::string(step.name) +
                       " failed: " + (alerts->alerts.empty() ? std::string() : alerts->alerts[0].message);
            std::ifstream readMe(folder / "ReadMe.txt");
            if (std::string(std::istreambuf_iterator<char>(readMe), {}) != step.readMe)
                return std::string(step.name) + " is not in place";
            // Looks for entries that the replacement makes for itself, such as notes or items set
            // aside. Files taken for a mount because of their device number would be left in one
            // of these.
            for (const auto &entry : fs::directory_iterator(folder))
                if (VDItemReplacement::isOwnEntry(entry.path().filename().string()))
                    return std::string(step.name) + " left " + entry.path().filename().string();
        }

        gameManager->calls.clear();
        manager->removeFilesForGame(game);
        if (!OrvelleTest::runMainLoopUntil([&] { return !gameManager->calls.empty(); }))
            return "the removal did not end";
        if (!alerts->errors.empty())
            return "the removal failed: " + alerts->errors[0].message;
        // Here the folder itself must go. A removal that took the files for another file system's
        // would leave them, and the folder with them.
        if (fs::exists(folder))
            return "the removal left the game's folder";
        return {};
    });
    if (status == OrvelleTest::cannotMakeTheCase)
        GTEST_SKIP() << said;
    EXPECT_EQ(status, 0) << said;
}

// The removal makes the game's own files writable before it deletes them, and nothing else: a
// player's read-only files on a folder bound inside the game keep their modes. A removal that
// also meets a file it cannot delete names the mount it left as well as that failure. The
// mount is made in a private mount namespace of a child that runs the install manager.
TEST_F(InstallFixture, ARemovalChangesNothingOnAMountInsideTheGameAndNamesItBesideAFailure)
{
    const auto image = makeImage(gameVolume());
    // lstat does not follow links, and the mask 07777 keeps the permission bits without the file
    // type. A missing file gives 0, which matches neither 0555 nor 0444, so a deletion shows as
    // well.
    const auto modeOf = [](const fs::path &path) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    };
    // Skipping inside the loop would leave out the second round, so the impossible rounds are
    // counted and the test is skipped only when both were.
    int skipped = 0;
    for (const bool undeletable : {false, true}) {
        SCOPED_TRACE(undeletable ? "with a file that cannot be deleted" : "with a mount alone");
        const auto players = OrvelleTest::makeTemporaryFolder("players");
        writeFile(players / "Locked/slot1", "the player's own", fs::perms(0444));
        // The folder is closed after its file was written; in the other order the file could not
        // be made.
        fs::permissions(players / "Locked", fs::perms(0555));
        const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
            if (const auto why = OrvelleTest::enterPrivateMounts(); !why.empty())
                OrvelleTest::cannotMakeTheCaseHere(why);
            const auto game = gameWithImage(image);
            manager->installFromDMGForGame(game);
            if (!OrvelleTest::runMainLoopUntil([&] { return !gameManager->calls.empty(); }) ||
                gameManager->calls != std::vector<std::string>{"installComplete"})
                return "the install failed";
            const auto folder = root / "Orvelle/Games/Game";
            const auto saves = folder / "Game.app/Contents/Saves";
            fs::create_directories(saves);
            if (mount(players.c_str(), saves.c_str(), nullptr, MS_BIND, nullptr) != 0)
                OrvelleTest::cannotMakeTheCaseHere(std::string("no mount can be made here: ") +
                                                   std::strerror(errno));
            const auto stuck = folder / "Game.app/Contents/stuck";
            if (undeletable) {
                writeFile(stuck, "cannot go");
                // Setting the flag needs privileges and a file system that knows it, so a refusal
                // means that this round cannot be tried here.
                if (!setImmutable(stuck, true))
                    OrvelleTest::cannotMakeTheCaseHere("no file can be made undeletable here");
            }

            gameManager->calls.clear();
            manager->removeFilesForGame(game);
            // A removal that failed tells so, and only so.
            if (!OrvelleTest::runMainLoopUntil(
                    [&] { return !gameManager->calls.empty() || !alerts->errors.empty(); }))
                return "the removal did not end";
            std::string wrong;
            // The modes are read through the player's own folder, where a change made through the
            // mount would show.
            if (modeOf(players / "Locked") != 0555 || modeOf(players / "Locked/slot1") != 0444)
                wrong += "the player's files were made writable\n";
            if (fs::exists(folder / "Game.app/Contents/MacOS"))
                wrong += "the game stayed\n";
            // The one error has to carry both facts: the system's text for the refused deletion
            // and the path of the mount. Two separate errors would not do.
            if (undeletable) {
                if (alerts->errors.size() != 1)
                    wrong += "the failure was not told\n";
                else if (const auto &message = alerts->errors[0].message;
                         message.find(std::strerror(EPERM)) == std::string::npos ||
                         message.find(saves.string()) == std::string::npos)
                    wrong += "the failure does not name the mount beside it: " + message + "\n";
                // The flag is taken off again, or the temporary folder could not be deleted
                // afterwards.
                setImmutable(stuck, false);
            }
            return wrong;
        });
        if (status == OrvelleTest::cannotMakeTheCase)
            ++skipped;
        else
            EXPECT_EQ(status, 0) << said;
    }
    if (skipped == 2)
        GTEST_SKIP() << "no mount can be made here";
}

// The game's folder judged for the removal and then swapped for a link: the removal makes
// nothing writable where the link leads, and deletes the link alone.
TEST_F(InstallFixture, ALinkSwappedInForTheGamesFolderLeadsTheRemovalNowhere)
{
    auto game = gameWithImage(makeImage(gameVolume()));
    installAndWait(game);
    ASSERT_EQ(gameManager->calls, std::vector<std::string>{"installComplete"});
    const fs::path folder = game->folderPath();
    const auto home = OrvelleTest::makeTemporaryFolder("home");
    // Readable by its owner and writable by nobody, so any attempt to make the tree behind the
    // link writable would show in this mode.
    writeFile(home / "Keys/private.key", "secret", fs::perms(0400));

    // Swaps the link in at the moment the removal first changes the game's folder.
    class Swapping final : public VDInstallFolders {
      public:
        Swapping(fs::path root, fs::path folder, fs::path home)
            : root_(std::move(root)), folder_(std::move(folder)), home_(std::move(home))
        {
        }
        std::string installFolder() override { return (root_ / "Orvelle").string(); }
        // By the time the removal calls this, it has already judged the folder. The real one is
        // moved aside and the link takes its name, so the inherited function and the deletion
        // after it both meet a link under the judged path.
        void makeTreeWritable(const std::string &folder) override
        {
            fs::rename(folder_, folder_.string() + " (moved)");
            fs::create_directory_symlink(home_, folder_);
            VDInstallFolders::makeTreeWritable(folder);
        }

      private:
        fs::path root_, folder_, home_;
    };
    // Replaces the fixture's folders for the removal alone; the install above had to run with the
    // ordinary ones. TearDown clears whichever is current.
    VDInstallFolders::setCurrent(std::make_shared<Swapping>(root, folder, home));
    gameManager->calls.clear();
    manager->removeFilesForGame(game);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !gameManager->calls.empty(); }));
    struct stat key {};
    ASSERT_EQ(lstat((home / "Keys/private.key").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 07777, 0400u);
    // The link's own status is read: the link has to be gone, while the file it led to was found
    // just above.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
}

// A folder of the player's bound into the staging folder while the image is extracted there
// stays as it was: its pipe, a file with a second name outside it, its links and its modes.
// The install fails and its error names the mount. 7-Zip extracts the image and the binding
// follows at once, in a private mount namespace of a child that runs the install manager.
TEST_F(InstallFixture, AMountPutInTheStagingFolderDuringTheExtractionStaysAsItWas)
{
    const auto volume = gameVolume();
    // Puts a real Mods folder into the image, so that the extraction creates the place where the
    // player's folder is then bound.
    writeFile(volume / "Game.app/Contents/Resources/Mods/ReadMe.txt", "mods go here");
    const auto image = OrvelleTest::makeTemporaryFolder("image") / "Game.dmg";
    const auto players = OrvelleTest::makeTemporaryFolder("players");
    const auto mods = players / "Mods";
    writeFile(mods / "settings", "writable");
    writeFile(mods / "locked", "read-only", fs::perms(0444));
    writeFile(mods / "slot1", "saved");
    // The second name lies outside Mods, so its file has a link count of 2. Deleting or replacing
    // the first name would lower that count even if the text stayed.
    fs::create_hard_link(mods / "slot1", players / "slot1 backup");
    fs::create_symlink("slot1", mods / "latest");
    fs::create_symlink("/etc", mods / "elsewhere");
    // Opening a pipe with no writer would block, so code that reads each file it meets would hang
    // here. treeOf is not affected, as it reads regular files only.
    ASSERT_EQ(mkfifo((mods / "pipe").c_str(), 0644), 0);
    // Path, mode and link count of everything the player has, links not followed.
    const auto stateOf = [&] {
        std::vector<std::string> lines;
        for (const auto &entry : fs::recursive_directory_iterator(players)) {
            struct stat info {};
            lstat(entry.path().c_str(), &info);
            lines.push_back(entry.path().lexically_relative(players).string() + " " +
                            std::to_string(info.st_mode) + " " + std::to_string(info.st_nlink));
        }
        std::sort(lines.begin(), lines.end());
        return std::pair(lines, treeOf(players));
    };
    const auto before = stateOf();
    const auto tools = OrvelleTest::makeTemporaryFolder("tools");
    const auto sevenZip = tools / "7zz-then-bind";
    const auto bound = tools / "bound";
    // The script runs the real 7zz with the same arguments and passes its failure on. It then
    // takes the output folder from the -o argument, binds the player's folder over Mods and makes
    // the file "bound" as proof. It ends with 0 even if the binding failed, so the install goes on
    // either way.
    writeFile(sevenZip,
              "#!/bin/sh\n7zz \"$@\" || exit\n"
              "for word; do case $word in -o*) volume=${word#-o};; esac; done\n"
              "point=\"$volume/HFSVOL/Game.app/Contents/Resources/Mods\"\n"
              "[ -d \"$point\" ] && mount --bind " +
                  OrvelleTest::shellQuoted(mods.string()) +
                  " \"$point\" &&\n"
                  "  touch " +
                  OrvelleTest::shellQuoted(bound.string()) +
                  "\n"
                  "exit 0\n",
              fs::perms(0755));

    const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
        if (const auto why = OrvelleTest::enterPrivateMounts(); !why.empty())
            OrvelleTest::cannotMakeTheCaseHere(why);
        // Made here: the tasks' reading thread of a process that ran one stays behind in it at a fork.
        OrvelleTest::makeHfsImage(volume, image);
        // This child needs a manager of its own whose disk image uses the script as its extractor,
        // so the fixture's manager is replaced.
        Platform::DiskImage images(root / "Volumes", Platform::SevenZipExtractor(sevenZip.string()));
        manager =
            VDInstallManager::create(gameManager, images, std::make_shared<Platform::NoPackageInstaller>());
        const auto game = gameWithImage(image);
        manager->installFromDMGForGame(game);
        if (!OrvelleTest::runMainLoopUntil([&] {
                return gameManager->calls.size() + alerts->alerts.size() > 0 &&
                       !manager->isInstallInProgress();
            }))
            return "the install did not end";
        // The manager was given images by reference, and images is a local of this child, so the
        // manager has to go first.
        manager.reset();
        // Without the proof file nothing was bound, and an install that went through would say
        // nothing about mounts; the case then counts as impossible here.
        if (!fs::exists(bound))
            OrvelleTest::cannotMakeTheCaseHere("the folder cannot be bound into the staging folder here");
        std::string wrong;
        if (!gameManager->calls.empty())
            wrong += "the install went through\n";
        if (alerts->errors.size() != 1 ||
            alerts->errors[0].message.find("Resources/Mods") == std::string::npos)
            wrong += "no error names the mount\n";
        // Compared last, after the manager is gone, so that anything its clean-up did on the mount
        // is included.
        if (stateOf() != before)
            wrong += "what is on the mount changed\n";
        return wrong;
    });
    if (status == OrvelleTest::cannotMakeTheCase)
        GTEST_SKIP() << said;
    EXPECT_EQ(status, 0) << said;
}
