/*
 * Runs VDConfigurationManager against real folders to check how it chooses, stores, moves and
 * resets the install folder and how it builds the data and cache folders around it. The manager
 * gets its user defaults, the user's rights and the alerts through a Dependencies struct, so a
 * test can play an administrator or read back what the user would have been told. Managers built
 * on the same defaults see each other's stored folder, which is how a later launch is imitated.
 * The system applications folder comes from an environment variable and the main bundle and shared
 * alerts are global, so tests that change them put them back at the end.
 */
#include "Client/Foundation/DirectoryLocations.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Server/VDIdentityFolders.hpp"
#include "Platform/Storage/Bookmark.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Trash.hpp"
#include "tests/Foundation/RecordingAlerts.hpp"
#include "tests/Platform/System/Files.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace OrvelleTest;
using Platform::UserDefaults;

namespace {

// Holds what the managers under test point into: the defaults, the alert recorder and the bookmark
// counter. A manager made here must not outlive the fixture.
class ConfigurationManagerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Both paths are read before a test can change ORVELLE_SYSTEM_APPLICATIONS, so the
        // original value is at hand to compare with and to restore.
        systemApplications = Platform::StandardFolders::systemApplicationsFolder();
        userApplications = Platform::StandardFolders::userApplicationsFolder();
    }

    // Builds a new manager on the fixture's defaults; calling it again imitates a later launch
    // that finds what was stored. The admin flag is read through a callback when the manager asks
    // for it, not copied here.
    std::unique_ptr<VDConfigurationManager> makeManager()
    {
        VDConfigurationManager::Dependencies dependencies;
        dependencies.defaults = &defaults;
        dependencies.isAdminUser = [this] { return admin; };
        dependencies.isRootUser = [] { return false; };
        dependencies.alerts = alerts;
        dependencies.updateGameBookmarks = [this] { ++bookmarkUpdates; };
        return std::make_unique<VDConfigurationManager>(dependencies);
    }

    // Gives an empty string when no alert was requested, so a table can write "" for the
    // expectation that nothing was shown.
    std::string lastTitle()
    {
        return alerts->requests.empty() ? std::string() : alerts->requests.back().title;
    }

    UserDefaults defaults{"net.orvelle.test.configuration"};
    // Shared ownership lets the test go on reading the recorded alerts while a manager holds the
    // same recorder.
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    bool admin = false;
    // Counts calls of updateGameBookmarks, which shows whether a change of the install folder was
    // passed on.
    int bookmarkUpdates = 0;
    fs::path systemApplications, userApplications;
};

TEST_F(ConfigurationManagerTest, FirstInstallFolderDependsOnUserAndLegacyFolder)
{
    struct Case {
        const char *name;
        bool admin;
        bool root;
        bool ranBefore;
        const char *legacySubfolder; // made inside <base>/OrvelleNet when not null
        bool systemFolderUsable;
        std::string expected; // relative to the system ("S/") or user ("U/") applications folder
    };
    // The rows cover two separate decisions. The base is the system folder for an administrator
    // who is not root and can use it, and the user's own folder otherwise. The last part is
    // "OrvelleNet" only if the application ran before and that folder holds Games or Demos; in the
    // other rows it is "Orvelle".
    const std::vector<Case> cases = {
        {"administrator", true, false, false, nullptr, true, "S/Orvelle"},
        {"standard user", false, false, false, nullptr, true, "U/Orvelle"},
        {"root, though it could write the system folder", true, true, false, nullptr, true, "U/Orvelle"},
        {"legacy folder with games adopted", true, false, true, "Games", true, "S/OrvelleNet"},
        {"legacy folder with demos adopted", false, false, true, "Demos", true, "U/OrvelleNet"},
        {"legacy folder ignored on first launch", true, false, false, "Games", true, "S/Orvelle"},
        {"empty legacy folder ignored", true, false, true, "Other", true, "S/Orvelle"},
        {"administrator without a usable system folder", true, false, false, nullptr, false, "U/Orvelle"},
    };
    const fs::path system = systemApplications, user = userApplications;
    // The parent of this path is a regular file, so no folder can be created here whatever rights
    // the test runs with.
    const fs::path blocked = Platform::StandardFolders::home() / "file/Applications";
    writeFile(blocked.parent_path(), "not a folder");
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Folders left by one case would count as a legacy or existing install folder in the next,
        // so both trees are removed first.
        fs::remove_all(system);
        fs::remove_all(user);
        // The variable has to be set before the manager is asked for a folder, because the default
        // location is derived from it.
        setenv("ORVELLE_SYSTEM_APPLICATIONS", (c.systemFolderUsable ? system : blocked).c_str(), 1);
        // Repeats the choice of base folder so that the legacy folder is put where the manager
        // will look. For root, base is the user's folder even though admin is true.
        const fs::path base = c.admin && !c.root && c.systemFolderUsable ? system : user;
        if (c.legacySubfolder)
            fs::create_directories(base / "OrvelleNet" / c.legacySubfolder);
        // Each case gets a defaults domain of its own; otherwise the folder stored by the case
        // before would be read back and no first choice would be made.
        UserDefaults localDefaults("net.orvelle.test.choice" + std::to_string(index++));
        // Having this key is what marks an earlier launch. The row "legacy folder ignored on first
        // launch" makes OrvelleNet/Games but leaves the key out, and so ends at "S/Orvelle".
        if (c.ranBefore)
            localDefaults.setObject(Platform::Value("1"), VDConfigurationManager::firstLaunchKey);
        VDConfigurationManager::Dependencies dependencies;
        dependencies.defaults = &localDefaults;
        dependencies.isAdminUser = [&] { return c.admin; };
        dependencies.isRootUser = [&] { return c.root; };
        dependencies.alerts = alerts;
        VDConfigurationManager manager(dependencies);

        ASSERT_TRUE(manager.createInstallDirectory(true));
        // The first letter selects the base and substr(2) drops the "S/" or "U/": "S/OrvelleNet"
        // becomes OrvelleNet inside the system folder.
        const fs::path expected = (c.expected[0] == 'S' ? system : user) / c.expected.substr(2);
        EXPECT_EQ(manager.installDirURL(), expected.string());
        EXPECT_TRUE(fs::is_directory(expected));
        // The choice is stored twice, as a plain path and as a bookmark, and both have to be
        // present after the folder is created.
        EXPECT_EQ(localDefaults.stringForKey(VDConfigurationManager::installDirectoryKey), expected.string());
        EXPECT_TRUE(localDefaults.dataForKey(VDConfigurationManager::installBookmarkKey));
        // A second manager reads the stored folder back.
        VDConfigurationManager again(dependencies);
        EXPECT_EQ(again.installDirURL(), expected.string());
    }
    // The environment outlasts this test, and the last case leaves the variable pointing at the
    // blocked path.
    setenv("ORVELLE_SYSTEM_APPLICATIONS", system.c_str(), 1);
}

TEST_F(ConfigurationManagerTest, StoredFolderInTheTrashIsNotUsed)
{
    // Trashed items lie in the "files" subfolder of the Trash folder, so the test path has the
    // form a really trashed folder would have.
    const fs::path trashed = Platform::Trash::homeTrashFolder() + "/files/Orvelle";
    fs::create_directories(trashed);

    // A stored path (no bookmark) in the Trash.
    defaults.setObject(Platform::Value(trashed.string()), VDConfigurationManager::installDirectoryKey);
    EXPECT_EQ(makeManager()->installDirURL(), std::nullopt);

    // A stored bookmark whose folder lies in the Trash is forgotten in memory only.
    const auto bookmark = Platform::Bookmark::create(trashed.string());
    ASSERT_TRUE(bookmark);
    defaults.setObject(Platform::Value(bookmark->toData()), VDConfigurationManager::installBookmarkKey);
    auto manager = makeManager();
    EXPECT_EQ(manager->installDirBookmark(), std::nullopt);
    EXPECT_TRUE(defaults.dataForKey(VDConfigurationManager::installBookmarkKey));

    // Nor can a folder in the Trash be stored.
    manager->setInstallDirURL(trashed.string());
    EXPECT_EQ(manager->installDirURL(), std::nullopt);
    // The refused folder must not set off the bookmark update. The count reaches 1 only once
    // createInstallDirectory has stored a usable folder.
    EXPECT_EQ(bookmarkUpdates, 0);
    ASSERT_TRUE(manager->createInstallDirectory(true));
    EXPECT_EQ(manager->installDirURL(), (userApplications / "Orvelle").string());
    EXPECT_EQ(bookmarkUpdates, 1);

    // A default folder that lies in the Trash is refused, and that is no success.
    const fs::path trashedApplications = Platform::Trash::homeTrashFolder() + "/files/Applications";
    setenv("ORVELLE_SYSTEM_APPLICATIONS", trashedApplications.c_str(), 1);
    UserDefaults fresh("net.orvelle.test.trashed-default");
    VDConfigurationManager::Dependencies dependencies;
    dependencies.defaults = &fresh;
    dependencies.isAdminUser = [] { return true; };
    dependencies.isRootUser = [] { return false; };
    dependencies.alerts = alerts;
    VDConfigurationManager refused(dependencies);
    // An unusable system folder makes the manager fall back to the user's folder, as the previous
    // test shows. One inside the Trash does not: the call returns false and no install folder is
    // set.
    EXPECT_FALSE(refused.createInstallDirectory(false));
    EXPECT_EQ(refused.installDirURL(), std::nullopt);
    setenv("ORVELLE_SYSTEM_APPLICATIONS", systemApplications.c_str(), 1);
}

TEST_F(ConfigurationManagerTest, MoveInstallFolder)
{
    // Names what lies at the destination before the move. The switch below sets it up, and New
    // leaves the path absent.
    enum class Target { Current, New, Empty, OnlyDSStore, OtherFile, RegularFile };
    struct Case {
        const char *name;
        Target target;
        bool moves;
        std::string title;
    };
    // An empty title means that no alert request is expected. That is the case for a regular file
    // in the way, which is reported through the recorder's errors instead.
    const std::vector<Case> cases = {
        {"to the current folder", Target::Current, false, "No changes were made."},
        {"to a new place", Target::New, true, "The Orvelle install folder has been moved."},
        {"over an empty folder", Target::Empty, true, "The Orvelle install folder has been moved."},
        {"over a folder holding only .DS_Store", Target::OnlyDSStore, true,
         "The Orvelle install folder has been moved."},
        {"over a folder holding a file", Target::OtherFile, false,
         "A non-empty 'Target' folder already exists at that location."},
        {"onto a file", Target::RegularFile, false, ""},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = makeTemporaryFolder("move");
        fs::remove_all(userApplications);
        // The recorder is shared by all cases, so it is emptied to make lastTitle speak for the
        // current case only.
        alerts->requests.clear();
        alerts->errors.clear();
        UserDefaults localDefaults("net.orvelle.test.move" + std::to_string(index++));
        // isRootUser and updateGameBookmarks are left unset here, so the manager has to cope with
        // a Dependencies struct that lacks them.
        VDConfigurationManager::Dependencies dependencies;
        dependencies.defaults = &localDefaults;
        dependencies.isAdminUser = [] { return false; };
        dependencies.alerts = alerts;
        VDConfigurationManager manager(dependencies);
        ASSERT_TRUE(manager.createInstallDirectory(false));
        const std::string current = *manager.installDirURL();
        // A file several levels down shows that the whole tree is moved, and not just the stored
        // path changed.
        writeFile(fs::path(current) / "Games/Game.app/Contents/Info.plist", "plist");

        // The success message names the parent of the new location, "Big Disk", while the refusal
        // names the folder itself, "Target".
        const fs::path parent = root / "Big Disk";
        fs::path target = parent / "Target";
        fs::create_directories(parent);
        switch (c.target) {
        case Target::Current:
            target = current;
            break;
        case Target::New:
            break;
        case Target::Empty:
            fs::create_directories(target);
            break;
        case Target::OnlyDSStore:
            writeFile(target / ".DS_Store", "x");
            break;
        case Target::OtherFile:
            writeFile(target / "notes.txt", "x");
            break;
        case Target::RegularFile:
            writeFile(target, "x");
            break;
        }

        const auto moved = manager.moveInstallDirectoryToURL(target.string());
        // The result is empty whenever nothing was moved. That includes the current folder as
        // target, which is no error but still gives no URL.
        ASSERT_EQ(moved.has_value(), c.moves);
        if (c.moves) {
            EXPECT_EQ(*moved, target.string());
            EXPECT_EQ(manager.installDirURL(), target.string());
            EXPECT_TRUE(fs::exists(target / "Games/Game.app/Contents/Info.plist"));
            EXPECT_FALSE(fs::exists(current));
            ASSERT_FALSE(alerts->requests.empty());
            EXPECT_EQ(alerts->requests.back().message, "It's now in the 'Big Disk' folder.");
        } else {
            EXPECT_EQ(manager.installDirURL(), current);
            EXPECT_TRUE(fs::exists(fs::path(current) / "Games/Game.app/Contents/Info.plist"));
        }
        EXPECT_EQ(lastTitle(), c.title);
        // A refused move must leave the files at the destination as they were. A lone .DS_Store,
        // in contrast, does not make a folder count as filled.
        if (c.target == Target::OtherFile) {
            EXPECT_TRUE(fs::exists(target / "notes.txt"));
        }
        if (c.target == Target::RegularFile) {
            EXPECT_EQ(alerts->errors.size(), 1u);
        }
    }
}

TEST_F(ConfigurationManagerTest, ResetInstallFolder)
{
    auto manager = makeManager();
    ASSERT_TRUE(manager->createInstallDirectory(false));
    const std::string defaultFolder = (userApplications / "Orvelle").string();

    // At the default location a reset moves nothing but still returns the folder.
    // moveInstallDirectoryToURL differs here: it returns nothing when the target is the current
    // folder.
    EXPECT_EQ(manager->resetInstallDirectory(), defaultFolder);
    EXPECT_EQ(lastTitle(), "No changes were made.");
    EXPECT_EQ(alerts->requests.back().message, "The 'Orvelle' folder is at the default location.");

    const fs::path elsewhere = Platform::StandardFolders::home() / "Games Disk/Orvelle";
    // Only the parent is created, so the install folder itself arrives at a path that does not
    // exist yet, and its new parent lies outside the default location.
    fs::create_directories(elsewhere.parent_path());
    ASSERT_TRUE(manager->moveInstallDirectoryToURL(elsewhere.string()));
    EXPECT_EQ(manager->resetInstallDirectory(), defaultFolder);
    EXPECT_EQ(manager->installDirURL(), defaultFolder);
    // The reset is a real move back to the default place, so nothing may remain at the custom one.
    EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(ConfigurationManagerTest, SubfolderOfAVanishedInstallFolderComesFromAReset)
{
    auto manager = makeManager();
    const fs::path custom = Platform::StandardFolders::home() / "Custom";
    fs::create_directories(custom);
    // The folder has to exist while it is being stored and is deleted only afterwards. That leaves
    // the manager with a location that was good once and has since vanished.
    manager->setInstallDirURL(custom.string());
    fs::remove_all(custom);

    // Asking for a subfolder is enough to start the recovery: the install folder goes back to the
    // default, and Games is created inside it before its path is returned.
    const auto games = manager->gamesInstallDirectory();
    ASSERT_TRUE(games);
    EXPECT_EQ(*games, (userApplications / "Orvelle/Games").string());
    EXPECT_TRUE(fs::is_directory(*games));
}

TEST_F(ConfigurationManagerTest, WarningFileIsCopiedOnceAndOldFormsRemoved)
{
    const fs::path bundle = Platform::StandardFolders::home() / "Orvelle.app";
    writeFile(bundle / "Contents/Resources/+ Please don't move these files.pdf", "%PDF warning");
    // The warning file is copied from the resources of the main bundle, so a small bundle is
    // installed globally for this test and removed at the end.
    Platform::Bundle::setMainBundle(
        std::make_shared<Platform::Bundle>(*Platform::Bundle::open(bundle.string())));
    const fs::path folder = Platform::StandardFolders::home() / "Games";
    writeFile(folder / "• Please don't move these files.pdf", "old");
    writeFile(folder / "Please don't move these files.rtf", "older");

    auto manager = makeManager();
    manager->dropWarningFile(folder.string());
    EXPECT_EQ(readFile(folder / "+ Please don't move these files.pdf"), "%PDF warning");
    EXPECT_FALSE(fs::exists(folder / "• Please don't move these files.pdf"));
    EXPECT_FALSE(fs::exists(folder / "Please don't move these files.rtf"));

    // The content differs from that in the bundle, so an overwrite would be noticed. Old forms are
    // removed on this second call too, even though nothing is copied.
    writeFile(folder / "+ Please don't move these files.pdf", "kept");
    writeFile(folder / "• Please don't move these files.pdf", "old");
    manager->dropWarningFile(folder.string());
    EXPECT_EQ(readFile(folder / "+ Please don't move these files.pdf"), "kept");
    EXPECT_FALSE(fs::exists(folder / "• Please don't move these files.pdf"));
    Platform::Bundle::setMainBundle(nullptr);
}

TEST_F(ConfigurationManagerTest, StartUpCreatesTheWholeFolderTree)
{
    auto manager = makeManager();
    ASSERT_TRUE(manager->createFolders());

    const fs::path data = Platform::StandardFolders::dataHome() / "OrvelleNet";
    // A single createFolders call has to make all of these, including the nested download folders.
    for (const char *sub :
         {"Notifications", "Boxshots", "Products", "Custom", "Demos", "Demos/Downloads", "Games",
          "Games/Downloads", "PreOrders", "Locals", "Shortcuts", "Overlays", "Images", "Identity"})
        EXPECT_TRUE(fs::is_directory(data / sub)) << sub;
    const auto hidden = manager->applicationSupportHiddenDirectory();
    ASSERT_TRUE(hidden);
    EXPECT_EQ(fs::path(*hidden).parent_path(), Platform::StandardFolders::dataHome());
    EXPECT_TRUE(fs::path(*hidden).filename().string().starts_with("."));
    // Whatever reaches the machine identity before the wiring finds the same folder.
    EXPECT_EQ(VDIdentityFolders::applicationSupportHiddenDirectory(), fs::path(*hidden));
    EXPECT_TRUE(fs::is_directory(Platform::StandardFolders::cacheHome() / ORVELLE_CLIENT_BUNDLE_ID));
    EXPECT_TRUE(fs::is_directory(Platform::StandardFolders::cacheHome() / ORVELLE_HELPER_BUNDLE_ID));

    // The download folders lie in the data folder; the install folder holds only the games.
    const fs::path install = userApplications / "Orvelle";
    EXPECT_TRUE(fs::is_directory(install / "Games"));
    EXPECT_TRUE(fs::is_directory(install / "Demos"));
    EXPECT_EQ(manager->gamesDownloadDirectory(), (data / "Games/Downloads").string());
    EXPECT_FALSE(fs::exists(install / "Games/Downloads"));
}

TEST_F(ConfigurationManagerTest, DataFolderThatCannotBeMadeIsFatal)
{
    FoundationAlerts::setShared(alerts);
    // A regular file under the data folder's name makes creating that folder fail.
    fs::remove_all(Platform::StandardFolders::dataHome() / "OrvelleNet");
    writeFile(Platform::StandardFolders::dataHome() / "OrvelleNet", "a file in the way");
    auto manager = makeManager();
    // The caller gets nullopt at once, before any termination, so code that asks for a folder has
    // to handle the missing value itself.
    EXPECT_EQ(manager->productsDirectory(), std::nullopt);
    EXPECT_EQ(alerts->terminations, 0); // the fatal alert waits for the main thread
    EXPECT_TRUE(runMainLoopUntil([&] { return alerts->terminations == 1; }));
    FoundationAlerts::setShared(nullptr);
}

} // namespace
