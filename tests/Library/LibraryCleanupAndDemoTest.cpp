// Download folder clean-up, notifications, demo conversion and the order of resumed
// downloads.

#include "Client/Games/VDGameArt.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Platform/UI/ImageDownloader.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "tests/Games/GameListSupport.hpp"
#include "tests/Library/LibraryFixture.hpp"
#include "tools/standin-store/StandinImages.hpp"

#include <gio/gio.h>

using namespace OrvelleTest;
namespace fs = std::filesystem;

namespace {

// Runs the manager over real files written into the fixture's download and install folders, then
// checks both the disk and the entries that point at it. Clean-up returns the bytes it freed,
// which are compared with the sizes written. Demo conversion changes paths, tags and status
// together, moving the folder where possible and handing over to the installer where not. Resuming
// picks entries by status, tags and account, and shows in the order of the recorded download
// calls. The store address and the online flag are shared by the whole process, so tests that
// change them put them back at the end.
class LibraryCleanup : public LibraryFixture {};

TEST_F(LibraryCleanup, AbandonedItemsOfADownloadFolder)
{
    const fs::path kept = gamesDownloads / "kept.dmg";
    writeFile(kept, 100);
    add("Kept", "1", {"purchase"}, VDGameStatus::GameReady)->setDownloadPath(kept.string());
    // Names are compared as file names: a record in the demos folder spares its twin here.
    add("Twin", "2", {"demo"}, VDGameStatus::DemoReady)->setDownloadPath((demosDownloads / "twin.dmg").string());

    // The rows fix what counts as abandoned. A disk image must be a file ending in lower-case
    // ".dmg", so "CAPS.DMG" stays. A ".dmg.dl" item must be a folder, so the plain file of that
    // kind stays too. Other names are left alone.
    struct Row {
        const char *name;
        enum { File, Folder } kind;
        bool removed;
    } rows[] = {
        {"abandoned.dmg", Row::File, true},   {"kept.dmg", Row::File, false},
        {"twin.dmg", Row::File, false},       {".DS_Store", Row::File, false},
        {"CAPS.DMG", Row::File, false},       {"plain.dmg.dl", Row::File, false},
        {"old.dmg.dl", Row::Folder, true},    {"held.dmg.dl", Row::Folder, false},
        {"other.zip", Row::File, false},
    };
    for (const Row &row : rows) {
        const fs::path path = gamesDownloads / row.name;
        if (row.kind == Row::File) {
            // "kept.dmg" was already written above for its entry, so it isn't written again.
            if (!fs::exists(path))
                writeFile(path, 100);
        } else {
            writeFile(path / "chunk.0", 300);
            writeFile(path / "chunk.1", 200);
        }
    }
    // Held items are given as full paths. This one has the same contents as "old.dmg.dl", so being
    // held is the only reason it survives.
    downloads.held = {(gamesDownloads / "held.dmg.dl").string()};

    // A folder's bytes are its contents: 300 + 200, plus the abandoned image's 100.
    EXPECT_EQ(manager->removeAbandonedDMGsAtPath(gamesDownloads.string()), 600u);
    // Checks the survivors as well as the removed items, since the byte total alone wouldn't tell
    // which ones went.
    for (const Row &row : rows)
        EXPECT_EQ(!fs::exists(gamesDownloads / row.name), row.removed) << row.name;

    // A record still downloading (it has no download path before joining) spares young
    // chunk folders; untouched for the expiry time they go.
    add("Downloading", "3", {"purchase"}, VDGameStatus::DownloadStart);
    const fs::path young = gamesDownloads / "young.dmg.dl", old = gamesDownloads / "stale.dmg.dl";
    writeFile(young / "chunk.0", 10);
    writeFile(old / "chunk.0", 10);
    // The two ages lie on either side of the expiry time. Age counts only while an entry is
    // downloading: in the first run there was none, and the freshly written "old.dmg.dl" went.
    age(young, 1);
    age(old, 15);
    // Just the 10 bytes of the stale folder. The young one holds 10 as well, so 20 would mean that
    // both had gone.
    EXPECT_EQ(manager->removeAbandonedDMGsAtPath(gamesDownloads.string()), 10u);
    EXPECT_TRUE(fs::exists(young));
    EXPECT_FALSE(fs::exists(old));
}

TEST_F(LibraryCleanup, ReadyImagesAreRemovedOnlyInsideTheDownloadFolders)
{
    const fs::path image = gamesDownloads / "ready.dmg", outside = data / "Elsewhere/outside.dmg";
    writeFile(image, 100);
    // The chunk folder beside an image goes with it and counts: 100 for the image and 40 for the
    // chunk make the 140 below. The 70 bytes outside are not part of it.
    writeFile(image.string() + ".dl/chunk.0", 40);
    writeFile(outside, 70);
    auto ready = add("Ready", "1", {"purchase"}, VDGameStatus::GameReady);
    ready->setDownloadPath(image.string());
    auto gone = add("Gone", "2", {"purchase"}, VDGameStatus::GameReady);
    gone->setDownloadPath((gamesDownloads / "deleted-outside.dmg").string());
    auto foreign = add("Foreign", "3", {"purchase"}, VDGameStatus::GameReady);
    foreign->setDownloadPath(outside.string());

    EXPECT_EQ(manager->removeReadyDMGs(), 140u);
    EXPECT_FALSE(fs::exists(image));
    EXPECT_TRUE(ready->downloadPath().empty());
    // The path is cleared only where a file was really removed. An entry whose image had already
    // vanished keeps its path and adds no bytes.
    EXPECT_FALSE(gone->downloadPath().empty());
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(foreign->downloadPath(), outside.string());
}

TEST_F(LibraryCleanup, NotificationsFollowTheirPreference)
{
    defaults->setBool(false, "AppNotifyGameUpdateReady");
    defaults->setBool(true, "AppNotifyDemoOnSale");
    auto game = add("Sale", "9", {"demo"});
    // The last argument names the preference that decides. This one is off, so the call leaves
    // nothing and the first delivered item is "On sale".
    manager->deliverNotification("An update", game, "AppNotifyGameUpdateReady");
    manager->deliverNotification("On sale", game, "AppNotifyDemoOnSale");
    // A message without a game is still delivered, only without a target for its action.
    manager->deliverNotification("No game", nullptr, "AppNotifyDemoOnSale");
    ASSERT_EQ(notifications.delivered.size(), 2u);
    EXPECT_EQ(notifications.delivered[0].title, "Orvelle");
    EXPECT_EQ(notifications.delivered[0].defaultAction, VDGameManager::showProductAction);
    EXPECT_EQ(notifications.delivered[0].actionTarget, "9");
    EXPECT_FALSE(notifications.delivered[1].actionTarget);

    // The desktop form carries the product id as the action's target.
    GNotification *made = Platform::GioUserNotifications::makeNotification(notifications.delivered[0]);
    ASSERT_NE(made, nullptr);
    g_object_unref(made);

    // A box-shot is the name of a store picture: the one fetched already goes with the banner.
    game->setBoxshot("sale.png");
    const auto picture = Platform::Image::render(8, 8, [](const auto &, const auto &) {});
    // The cache is keyed by the full image address, so the short box-shot name has to be turned
    // into one first. With the picture found there, the banner is delivered at once and the main
    // loop needn't run.
    VDGameServices::current()->images().imageCache().addImage(picture,
                                                              *VDGameArt::imageURLForName("sale.png"));
    manager->deliverNotification("With picture", game, "AppNotifyDemoOnSale");
    ASSERT_EQ(notifications.delivered.size(), 3u);
    EXPECT_EQ(notifications.delivered[2].image, picture);
    GNotification *pictured = Platform::GioUserNotifications::makeNotification(notifications.delivered[2]);
    ASSERT_NE(pictured, nullptr);
    g_object_unref(pictured);
}

// Only the rows near a view hold their pictures: a banner about another game fetches its box
// shot first, and goes without it when the store has none.
TEST_F(LibraryCleanup, ANotificationFetchesTheBoxShotNotFetchedYet)
{
    ASSERT_TRUE(store.start());
    OrvelleStandin::StandinImages images{store};
    images.put("banner.png", solidPNG(12, 12, 0xFFFF0000));
    // Box-shot names are resolved against the store base, so it has to point at the test store,
    // and the endpoints be rebuilt, before the first notification asks for a picture.
    Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value(store.baseURL()),
                                                             VDEndpoints::StoreBaseURLKey);
    VDEndpoints::build();
    defaults->setBool(true, "AppNotifyDemoOnSale");
    auto pictured = add("Pictured", "21", {"demo"});
    pictured->setBoxshot("banner.png");
    auto missing = add("Missing", "22", {"demo"});
    missing->setBoxshot("gone.png");
    manager->deliverNotification("Pictured on sale", pictured, "AppNotifyDemoOnSale");
    manager->deliverNotification("Missing on sale", missing, "AppNotifyDemoOnSale");
    // Both banners wait for their fetch, including the one that fails. A missing picture must
    // delay its banner, not swallow it.
    ASSERT_TRUE(runMainLoopUntil([&] { return notifications.delivered.size() == 2; }));
    for (const auto &delivered : notifications.delivered) {
        // The two fetches may end in either order, so the items are told apart by their text and
        // not by position.
        if (delivered.body == "Pictured on sale") {
            ASSERT_TRUE(delivered.image);
            EXPECT_EQ(delivered.image->width(), 12);
        } else {
            EXPECT_FALSE(delivered.image);
        }
    }
    // The picture is asked for once, however it reaches the banner.
    EXPECT_EQ(images.requestCount("banner.png"), 1u);
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey(VDEndpoints::StoreBaseURLKey);
    VDEndpoints::build();
}

class DemoConversion : public LibraryFixture {};

TEST_F(DemoConversion, InPlaceMoveSwapsOnlyTheLeadingDemosFolder)
{
    signIn("42");
    // "Demos" inside the game's own folder keeps its name.
    const fs::path folder = demosInstall / "Space Demos";
    const std::string app = makeApp(folder / "Demos/Space.app", "com.test.space");
    const fs::path image = demosDownloads / "space.dmg";
    writeFile(image, 10);
    auto demo = add("Space", "1", {"demo", "all"}, VDGameStatus::DemoReady);
    demo->setAppURL(app);
    demo->setFolderPath(folder.string());
    demo->setDownloadPath(image.string());
    // Marks the demo as bought; the conversion has to clear this again along with the demo tag.
    demo->setIsPurchasedDemo(true);

    EXPECT_TRUE(manager->pushDemoToPurchase(demo));
    EXPECT_EQ(demo->folderPath(), (gamesInstall / "Space Demos").string());
    EXPECT_EQ(demo->appURL(), (gamesInstall / "Space Demos/Demos/Space.app").string());
    EXPECT_EQ(demo->downloadPath(), (gamesDownloads / "space.dmg").string());
    // Looks inside the moved bundle, because correct paths in the entry don't prove that the files
    // have moved.
    EXPECT_TRUE(fs::exists(gamesInstall / "Space Demos/Demos/Space.app/Contents/Info.plist"));
    EXPECT_TRUE(demo->isTaggedWithPurchase());
    EXPECT_FALSE(demo->isTaggedWithDemo());
    EXPECT_FALSE(demo->isPurchasedDemo());
    EXPECT_EQ(demo->status(), std::string(VDGameStatus::GameReady));
    ASSERT_EQ(shell.showMe.size(), 1u);
    EXPECT_EQ(shell.showMe[0].title, "All demo restrictions have been removed from the game!");
}

TEST_F(DemoConversion, OtherwiseTheDemoIsReinstalledOrRefused)
{
    signIn("42");
    // Outside the demos tree, and with the target already taken: reinstall instead.
    const std::string elsewhere = makeApp(data / "Elsewhere/Demos/A.app", "com.test.a");
    auto outside = add("Outside", "1", {"demo"}, VDGameStatus::DemoReady);
    outside->setAppURL(elsewhere);
    outside->setFolderPath((data / "Elsewhere/Demos").string());
    const std::string taken = makeApp(demosInstall / "Taken/B.app", "com.test.b");
    // An empty folder is enough to block the move; what is already there is neither merged nor
    // replaced.
    fs::create_directories(gamesInstall / "Taken");
    auto blocked = add("Taken", "2", {"demo"}, VDGameStatus::DemoReady);
    blocked->setAppURL(taken);
    blocked->setFolderPath((demosInstall / "Taken").string());

    // True means the purchase was applied, even though nothing was moved and the installer was
    // asked to reinstall from the cloud instead.
    EXPECT_TRUE(manager->pushDemoToPurchase(outside));
    EXPECT_TRUE(manager->pushDemoToPurchase(blocked));
    EXPECT_EQ(installs.calls, (std::vector<std::string>{"reinstallFromCloud:Outside", "reinstallFromCloud:Taken"}));
    // Both old copies are still on disk after the call, and the entry is already tagged as a
    // purchase before any reinstall has run.
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_TRUE(fs::exists(taken));
    EXPECT_TRUE(blocked->isTaggedWithPurchase());

    // Refusals change nothing.
    auto notReady = add("NotReady", "3", {"demo"}, VDGameStatus::DownloadStop);
    EXPECT_FALSE(manager->pushDemoToPurchase(notReady));
    auto runningDemo = add("Running", "4", {"demo"}, VDGameStatus::DemoReady);
    runningDemo->setBundleID("com.test.running");
    // A running demo is refused even though its status is right, so its files are not moved while
    // in use.
    running.insert("com.test.running");
    EXPECT_FALSE(manager->pushDemoToPurchase(runningDemo));
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Apply Purchase is unavailable.", "“Running” is running."}));
    EXPECT_TRUE(notReady->isTaggedWithDemo());
}

TEST_F(DemoConversion, ResumeOrder)
{
    VDNetworkOnline = true;
    signIn("42");
    // The title doubles as product id, so each entry gets its own. The user id ties it to the
    // signed-in account, without which a purchase is passed over.
    auto mine = [&](const char *title, std::string_view status) {
        auto game = add(title, title, {"purchase"}, status);
        game->setUserID("42");
        return game;
    };
    // Entries are added out of order on purpose, so the sequence expected below can't come from
    // list order.
    mine("pInit", VDGameStatus::DownloadInitialized);
    add("dStop", "d1", {"demo"}, VDGameStatus::DownloadStop);
    mine("pStop", VDGameStatus::DownloadStart);
    add("pOther", "o1", {"purchase"}, VDGameStatus::DownloadStop)->setUserID("7");
    add("dInit", "d2", {"demo"}, VDGameStatus::DownloadInitialized);
    auto cloud = add("cStart", "c1", {"purchase", "cloud"}, VDGameStatus::DownloadStart);
    mine("pReady", VDGameStatus::GameReady);

    manager->resumePartialDownloads();
    // Started or stopped downloads come before merely initialized ones, and within each group
    // purchases come before demos. Left out are the purchase of user 7, the cloud entry and the
    // game that is ready. The panel call comes last, after all the resumes.
    EXPECT_EQ(downloads.calls,
              (std::vector<std::string>{"resume:pStop", "resume:dStop", "resume:pInit", "resume:dInit", "resumePanel"}));
    // A cloud entry with a leftover download status isn't resumed; the status is cleared instead.
    EXPECT_TRUE(cloud->isStatusNil());

    // Signed out: only demos; a found purchase still keeps the queue from being activated.
    users->logout();
    downloads.calls.clear();
    list.games.clear();
    add("pOnly", "x", {"purchase"}, VDGameStatus::DownloadStop)->setUserID("42");
    manager->resumePartialDownloads();
    // Empty means neither a resume nor an "activate": the purchase can't be resumed without its
    // user, but it was found.
    EXPECT_TRUE(downloads.calls.empty());

    list.games.clear();
    manager->resumePartialDownloads();
    // With no entries at all, the queue is simply activated.
    EXPECT_EQ(downloads.calls, std::vector<std::string>{"activate"});
    VDNetworkOnline = false;
}

} // namespace
