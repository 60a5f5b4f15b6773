// Loading the library from the Products folder, and the audit that repairs what an
// interrupted run left behind.

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/ContainerPassphrases.hpp"
#include "tests/Library/LibraryFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tools/standin-store/StandinImages.hpp"
#include "tools/standin-store/StandinProducts.hpp"
#include "Platform/Core/UserMotion.hpp"
#include "Platform/Storage/FolderPack.hpp"
#include "Platform/UI/ImageDownloader.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "tests/Games/GameListSupport.hpp"

#include <unistd.h>

using namespace OrvelleTest;
namespace fs = std::filesystem;

namespace {

class LibraryLoading : public LibraryFixture {
protected:
    // Writes the record's archive file and answers its path.
    fs::path save(const std::shared_ptr<VDGame> &game)
    {
        game->encryptAndArchive();
        env.waitForArchives();
        return VDGame::archivePathForGUID(game->GUID());
    }

    std::vector<std::string> titles() const
    {
        std::vector<std::string> names;
        for (const auto &game : list.games)
            names.push_back(game->title());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LibraryLoading, ProductsFolderTable)
{
    const fs::path good = save(makeRecord("Good", "1", {"all", "purchase"}, VDGameStatus::GameReady));

    // Duplicates of one purchase: the newer file wins; of equal dates the first by name.
    auto older = makeRecord("Older", "2", {"all", "purchase"});
    auto newer = makeRecord("Newer", "2", {"all", "purchase"});
    const fs::path olderFile = save(older), newerFile = save(newer);
    age(olderFile, 2);
    age(newerFile, 1);
    auto twinA = makeRecord("TwinA", "5", {"all", "purchase"});
    auto twinB = makeRecord("TwinB", "5", {"all", "purchase"});
    fs::path twinAFile = save(twinA), twinBFile = save(twinB);
    age(twinAFile, 1);
    age(twinBFile, 1);
    const fs::path firstTwin = std::min(twinAFile, twinBFile), secondTwin = std::max(twinAFile, twinBFile);

    // A demo and the purchase of the same product are both legitimate.
    const fs::path demo = save(makeRecord("Demo3", "3", {"all", "demo"}));
    const fs::path purchase = save(makeRecord("Full3", "3", {"all", "purchase"}));

    auto subscribedDemo = makeRecord("SubDemo", "4", {"all", "demo", "subscription"});
    const fs::path subscribedDemoFile = save(subscribedDemo);
    const fs::path subscription = save(makeRecord("Sub", "6", {"all", "subscription"}));

    // Read and proved invalid: garbage, a misnamed record, a stray visible file.
    const fs::path garbage = env.products / "0000-GARBAGE.ovlgame";
    writeFile(garbage, 64);
    const fs::path misnamed = env.products / "NOT-THE-GUID.ovlgame";
    fs::rename(save(makeRecord("Misnamed", "7", {"all", "purchase"})), misnamed);
    const fs::path stray = env.products / "notes.txt";
    writeFile(stray, 3);
    // Not proved invalid: hidden items, a folder, a file that cannot be read.
    const fs::path hidden = env.products / ".DS_Store";
    writeFile(hidden, 3);
    const fs::path folder = env.products / "Folder.ovlgame";
    fs::create_directories(folder);
    const fs::path unreadable = save(makeRecord("Unreadable", "8", {"all", "purchase"}));
    ::chmod(unreadable.c_str(), 0);
    const bool canDenyReading = ::access(unreadable.c_str(), R_OK) != 0; // not as root

    manager->loadAllGames();
    env.waitForArchives();

    struct Row {
        fs::path file;
        bool kept;
    } rows[] = {
        {good, true},       {olderFile, false}, {newerFile, true},         {firstTwin, true},
        {secondTwin, false}, {demo, true},      {purchase, true},          {subscribedDemoFile, true},
        {subscription, false}, {garbage, false}, {misnamed, false},        {stray, false},
        {hidden, true},     {folder, true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(fs::exists(row.file), row.kept) << row.file.filename();
    }
    if (canDenyReading) {
        EXPECT_TRUE(fs::exists(unreadable));
    }
    ::chmod(unreadable.c_str(), 0600);

    // The demo sharing its purchase's product id stays on disk but the purchase is the entry.
    std::vector<std::string> expected = {"Full3", "Good", "Newer", "SubDemo",
                                         firstTwin == twinAFile ? "TwinA" : "TwinB"};
    if (!canDenyReading)
        expected.push_back("Unreadable");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(titles(), expected);

    auto reloaded = VDGame::gameWithEncryptedArchive(subscribedDemoFile);
    ASSERT_TRUE(reloaded);
    EXPECT_FALSE((*reloaded)->isTaggedWith("subscription"));
    for (const auto &game : list.games)
        EXPECT_FALSE(game->fileURL || game->fileDate);
}

// Read in batches, the library fills the list as it goes and ends as the whole folder read at
// once: a newer file beats an older one of an earlier batch, a purchase takes the place of its
// product's demo, and each kind keeps the folder's order.
TEST_F(LibraryLoading, ABackgroundLoadInBatchesEndsAsTheWholeFolderReadAtOnce)
{
    struct Row {
        const char *guid, *title, *productID;
        std::vector<std::string> tags;
        double daysOld;
        bool keptOnDisk;
    };
    const std::vector<Row> rows = {
        {"A0", "First", "1", {"all", "purchase"}, 1, true},
        {"A1", "Demo3", "3", {"all", "demo"}, 1, true}, // stays on disk, not listed
        {"A2", "Old9", "9", {"all", "purchase"}, 3, false},
        {"A3", "Local", "", {"all", "local"}, 1, true},
        {"A4", "Full3", "3", {"all", "purchase"}, 1, true},
        {"A5", "New9", "9", {"all", "purchase"}, 2, true},
        {"A6", "Keep7", "7", {"all", "purchase"}, 1, true},
        {"A7", "Lose7", "7", {"all", "purchase"}, 2, false},
        {"A8", "Demo8", "8", {"all", "demo"}, 1, true},
    };
    // Purchases, then demos, then locals, each in the folder's order.
    const std::vector<std::string> listed = {"First", "Full3", "New9", "Keep7", "Demo8", "Local"};

    for (const bool inBatches : {false, true}) {
        SCOPED_TRACE(inBatches ? "in batches of one, two, four..." : "all at once");
        for (const auto &entry : fs::directory_iterator(env.products))
            fs::remove_all(entry.path());
        list.games.clear();
        std::vector<fs::path> files;
        for (const Row &row : rows) {
            auto game = makeRecord(row.title, row.productID, row.tags);
            game->setGUID(row.guid);
            files.push_back(save(game));
            age(files.back(), row.daysOld);
        }
        makeManager();
        std::vector<std::size_t> shownWhileLoading;
        if (inBatches) {
            list.onRearrange = [&] {
                if (manager->isLoadingGameData())
                    shownWhileLoading.push_back(list.games.size());
            };
            manager->setFirstLoadBatch(1);
            bool loaded = false;
            manager->loadGameDataInBackground([&] { loaded = true; });
            ASSERT_TRUE(runMainLoopUntil([&] { return loaded; }));
            list.onRearrange = nullptr;
            EXPECT_FALSE(shownWhileLoading.empty()) << "the list showed nothing before the load's end";
            if (!shownWhileLoading.empty()) {
                EXPECT_GT(shownWhileLoading.front(), 0u);
            }
        } else {
            manager->loadAllGames();
        }
        env.waitForArchives();
        std::vector<std::string> order;
        for (const auto &game : list.games)
            order.push_back(game->title());
        EXPECT_EQ(order, listed);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(fs::exists(files[i]), rows[i].keptOnDisk) << rows[i].title;
        for (const auto &game : list.games)
            EXPECT_TRUE(game->isInContentArray()) << game->title();
    }
}

TEST_F(LibraryLoading, ALostDuplicateIsNotSavedAgain)
{
    // Subscribed demos are saved again after loading; the one that lost to a newer file must
    // not come back. Names order the files: the loser comes first, then second.
    struct Pair {
        const char *olderGUID, *newerGUID, *productID;
    } pairs[] = {{"AAAA-1", "BBBB-1", "21"}, {"BBBB-2", "AAAA-2", "22"}};
    std::vector<std::pair<fs::path, fs::path>> files;
    for (const Pair &pair : pairs) {
        auto older = makeRecord("Older", pair.productID, {"all", "demo", "subscription"});
        auto newer = makeRecord("Newer", pair.productID, {"all", "demo", "subscription"});
        older->setGUID(pair.olderGUID);
        newer->setGUID(pair.newerGUID);
        files.emplace_back(save(older), save(newer));
        age(files.back().first, 2);
        age(files.back().second, 1);
    }

    manager->loadAllGames();
    env.waitForArchives();
    for (const auto &[older, newer] : files) {
        EXPECT_FALSE(fs::exists(older)) << older.filename();
        EXPECT_TRUE(fs::exists(newer)) << newer.filename();
    }
}

TEST_F(LibraryLoading, RecordsReadAheadGiveWayToTheFilesAsTheyAreAtTheLoad)
{
    save(makeRecord("Kept", "1", {"all", "purchase"}));
    auto rewritten = makeRecord("Before", "2", {"all", "purchase"});
    save(rewritten);
    const fs::path removed = save(makeRecord("Removed", "3", {"all", "purchase"}));
    const fs::path garbage = env.products / "0000-GARBAGE.ovlgame";
    writeFile(garbage, 64);
    // Duplicates whose dates turn around after the reading: the newer file at the load wins.
    const fs::path first = save(makeRecord("FirstNewer", "4", {"all", "purchase"}));
    const fs::path second = save(makeRecord("SecondNewer", "4", {"all", "purchase"}));
    age(first, 1);
    age(second, 2);

    auto ahead = std::make_shared<VDArchiveFolderReadAhead>(env.products.string());
    ahead->wait();
    rewritten->setTitle("After");
    save(rewritten);
    fs::remove(removed);
    save(makeRecord("Added", "5", {"all", "purchase"}));
    age(first, 3);
    age(second, 1);

    makeManager(ahead);
    manager->loadAllGames();
    env.waitForArchives();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Added", "After", "Kept", "SecondNewer"}));
    // What the quiet reader left is read as before: the garbage file is found out and removed.
    EXPECT_FALSE(fs::exists(garbage));
    EXPECT_FALSE(fs::exists(first));
}

// The launch reads the folder's pack where its files are as packed, and packs the folder anew
// when the pack was out of date. Every change made to the folder since is read from the files,
// and a damaged pack costs nothing but its speed.
TEST_F(LibraryLoading, ALaunchTakesRecordsFromThePackOnlyWhileTheirFilesAreAsPacked)
{
    productsPack = data / "cache" / "Products.pack";
    save(makeRecord("Kept", "1", {"all", "purchase"}));
    auto rewritten = makeRecord("Before", "2", {"all", "purchase"});
    save(rewritten);
    const fs::path removed = save(makeRecord("Removed", "3", {"all", "purchase"}));
    const auto packIdentity = [&] { return Platform::FileIdentity::ofPath(productsPack->string()); };
    const auto launch = [&] {
        for (const auto &game : list.games)
            game->setInContentArray(false);
        list.games.clear();
        const auto before = packIdentity();
        makeManager(std::make_shared<VDArchiveFolderReadAhead>(env.products.string(), productsPack->string()));
        bool loaded = false;
        manager->loadGameDataInBackground([&] { loaded = true; });
        EXPECT_TRUE(runMainLoopUntil([&] { return loaded; }));
        env.waitForArchives();
        // A pack out of date is written anew once the load is done.
        EXPECT_TRUE(runMainLoopUntil([&] { return packIdentity() && packIdentity() != before; }));
        return titles();
    };

    EXPECT_EQ(launch(), (std::vector<std::string>{"Before", "Kept", "Removed"}));
    EXPECT_EQ(Platform::FolderPack::open(*productsPack, env.products.string())->size(), 3u);

    rewritten->setTitle("After");
    save(rewritten);
    fs::remove(removed);
    save(makeRecord("Added", "5", {"all", "purchase"}));
    EXPECT_EQ(launch(), (std::vector<std::string>{"Added", "After", "Kept"}));
    EXPECT_EQ(Platform::FolderPack::open(*productsPack, env.products.string())->size(), 3u);

    // Every stored byte of the pack's records turned: the records come from their files, and
    // none of them is taken for a bad file and deleted.
    {
        std::fstream pack(*productsPack, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(pack)), {});
        for (std::size_t at = 16; at < 16 + 1000 && at < bytes.size(); ++at)
            bytes[at] = char(~bytes[at]);
        pack.seekp(0);
        pack.write(bytes.data(), std::streamsize(bytes.size()));
    }
    EXPECT_EQ(launch(), (std::vector<std::string>{"Added", "After", "Kept"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(env.products), fs::directory_iterator()), 3);
}

// The records' passphrase as the application provides it (a setting over the default), each
// look-up of it counted; the provider is taken down again however the test ends.
class CountedArchivePassphrase {
public:
    explicit CountedArchivePassphrase(std::string configured)
    {
        ContainerPassphrases::setProvider([this, configured](std::string_view key) -> std::optional<std::string> {
            if (key == ContainerPassphrases::gameArchiveKey) {
                ++lookUps;
                return configured;
            }
            return std::nullopt;
        });
    }
    ~CountedArchivePassphrase() { ContainerPassphrases::setProvider(nullptr); }
    std::atomic<int> lookUps{0};
};

// Each look-up of the passphrase takes the settings' lock: the threads reading a large folder
// queued on it record by record, and the launch waited for them.
TEST_F(LibraryLoading, AFolderIsReadUnderOneLookUpOfItsPassphrase)
{
    CountedArchivePassphrase passphrase("a passphrase the settings give");
    std::vector<std::string> written;
    for (int i = 0; i < 150; ++i) {
        written.push_back("Record " + std::to_string(1000 + i));
        save(makeRecord(written.back(), std::to_string(1000 + i), {"all", "purchase"}));
    }
    for (const bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "read ahead" : "read at the load");
        for (const auto &game : list.games)
            game->setInContentArray(false);
        list.games.clear();
        passphrase.lookUps = 0;
        std::shared_ptr<VDArchiveFolderReadAhead> ahead;
        if (readAhead) {
            ahead = std::make_shared<VDArchiveFolderReadAhead>(env.products.string());
            ahead->wait();
        }
        makeManager(ahead);
        manager->loadAllGames();
        env.waitForArchives();
        EXPECT_EQ(titles(), written);
        EXPECT_LE(passphrase.lookUps.load(), 2);
    }
}

// The launch's load: read on a worker while the main loop runs, then settled on the main
// thread as the load there settles it, and audited before the caller hears of it.
TEST_F(LibraryLoading, TheBackgroundLoadSettlesTheFolderAsTheLoadOnTheMainThread)
{
    save(makeRecord("Kept", "1", {"all", "purchase"}));
    const fs::path older = save(makeRecord("Older", "2", {"all", "purchase"}));
    const fs::path newer = save(makeRecord("Newer", "2", {"all", "purchase"}));
    age(older, 2);
    age(newer, 1);
    const fs::path subscribedDemo = save(makeRecord("SubDemo", "4", {"all", "demo", "subscription"}));
    const fs::path garbage = env.products / "0000-GARBAGE.ovlgame";
    writeFile(garbage, 64);
    auto ahead = std::make_shared<VDArchiveFolderReadAhead>(env.products.string());
    makeManager(ahead);

    int loadedCalls = 0;
    bool completeWhenLoaded = false;
    manager->loadGameDataInBackground([&] {
        ++loadedCalls;
        completeWhenLoaded = manager->isLoadGameDataComplete();
    });
    EXPECT_TRUE(manager->isLoadingGameData());
    EXPECT_FALSE(manager->isLoadGameDataComplete());
    EXPECT_EQ(loadedCalls, 0) << "the caller heard of the load before its end";
    ASSERT_TRUE(runMainLoopUntil([&] { return loadedCalls > 0; }));
    env.waitForArchives();
    EXPECT_EQ(loadedCalls, 1);
    EXPECT_TRUE(completeWhenLoaded);
    EXPECT_FALSE(manager->isLoadingGameData());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Kept", "Newer", "SubDemo"}));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_FALSE(fs::exists(garbage));
    auto reloaded = VDGame::gameWithEncryptedArchive(subscribedDemo);
    ASSERT_TRUE(reloaded);
    EXPECT_FALSE((*reloaded)->isTaggedWith("subscription"));
}

// A download asked for on the store's page while the library is read in the background is
// decided against the records being read: a game already in the library is not fetched anew.
TEST_F(LibraryLoading, AStoreDownloadAskedDuringTheBackgroundLoadFindsTheRecordsBeingRead)
{
    startStore();
    OrvelleStandin::serveProducts(endpoint, {{"1", "Kept", false, false, "A", "", ""}});
    save(makeRecord("Kept", "1", {"all", "purchase"}, VDGameStatus::GameReady));
    makeManager();
    bool loaded = false;
    manager->loadGameDataInBackground([&] { loaded = true; });
    manager->triggerDownloadWithDictionary({{"X-OVLCLIENT-ACTION", "downloadfile"},
                                            {"X-OVLCLIENT-PID", "1"},
                                            {"X-OVLCLIENT-TITLE64", *CStrings::base64StringWithString("Kept")}});
    ASSERT_TRUE(runMainLoopUntil([&] { return loaded; }));
    runMainLoopFor(0.3);
    env.waitForArchives();
    for (const auto &call : endpoint.calls())
        EXPECT_NE(call.method, VDXMLRPCMethodProductDetails) << "the game was fetched anew";
    EXPECT_EQ(titles(), std::vector<std::string>{"Kept"});
}

// A quit during the load stops it where it is: the reading ends and is waited for, the turns
// it left never run, and no file is touched (an older duplicate stays for the next start).
// While the user scrolls, the load adds nothing to the list; once the view is still it ends.
TEST_F(LibraryLoading, ALoadStepsAsideForAScrollAndAStoppedOneLeavesEveryFile)
{
    const fs::path older = save(makeRecord("Older", "2", {"all", "purchase"}));
    const fs::path newer = save(makeRecord("Newer", "2", {"all", "purchase"}));
    age(older, 2);
    age(newer, 1);
    std::vector<fs::path> files{older, newer};
    for (int i = 0; i < 40; ++i)
        files.push_back(save(makeRecord("Game " + std::to_string(i), std::to_string(100 + i), {"all", "purchase"})));

    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "scrolled over");
        list.games.clear();
        makeManager();
        Platform::UserMotion::reset();
        bool loaded = false;
        manager->setFirstLoadBatch(1);
        if (stopped) {
            manager->loadGameDataInBackground([&] { loaded = true; });
            manager->stopLoading();
            runMainLoopFor(0.3);
            EXPECT_FALSE(loaded);
            EXPECT_TRUE(list.games.empty());
            for (const auto &file : files)
                EXPECT_TRUE(fs::exists(file)) << file;
            continue;
        }
        // Judged as each record joins the list, not by how far the load got in a given time:
        // a busy machine may leave the view still for a moment between two steps.
        int addedWhileMoving = 0;
        list.onAdd = [&] { addedWhileMoving += Platform::UserMotion::yielding() ? 1 : 0; };
        Platform::UserMotion::noteMotion();
        manager->loadGameDataInBackground([&] { loaded = true; });
        for (int step = 0; step < 20; ++step) {
            Platform::UserMotion::noteMotion();
            runMainLoopFor(0.03);
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return loaded; }));
        list.onAdd = nullptr;
        EXPECT_EQ(addedWhileMoving, 0) << "the load settled records while the view moved";
        env.waitForArchives();
        EXPECT_EQ(list.games.size(), 41u);
        EXPECT_FALSE(fs::exists(older));
    }
}

// A library's records fetch no picture as they load: a record's pictures are fetched once
// something shows it (the rows in sight), and a library of tens of thousands would otherwise
// fetch, check and keep two pictures of every record.
TEST_F(LibraryLoading, ALoadedLibraryFetchesThePicturesOfTheRecordsShownOnly)
{
    ASSERT_TRUE(store.start());
    OrvelleStandin::StandinImages images{store};
    Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value(store.baseURL()),
                                                             VDEndpoints::StoreBaseURLKey);
    VDEndpoints::build();
    Platform::ImageDownloader downloader;
    auto services = *VDGameServices::current();
    services.imageDownloader = &downloader;
    VDGameServices::install(services);
    const int count = 20;
    for (int i = 0; i < count; ++i) {
        auto record = makeRecord("Pictured " + std::to_string(i), std::to_string(900 + i), {"all", "purchase"},
                                 VDGameStatus::GameReady);
        record->setBoxshot(Platform::Value("box" + std::to_string(i) + ".png"));
        record->setBadge(Platform::Value("badge" + std::to_string(i) + ".png"));
        images.put("box" + std::to_string(i) + ".png", solidPNG(8, 8, 0xFF2050A0));
        images.put("badge" + std::to_string(i) + ".png", solidPNG(8, 4, 0xFF2050A0));
        save(record);
    }
    manager->loadAllGames();
    ASSERT_EQ(list.games.size(), std::size_t(count));
    // One record shown: its picture comes, after the idle moments in which pictures asked for
    // ahead of need would have been asked for.
    const auto shown = list.games.front();
    shown->boxshotImage();
    ASSERT_TRUE(runMainLoopUntil([&] { return shown->boxshotColor() != nullptr; }));
    EXPECT_FALSE(shown->badgeColor());
    for (const auto &game : list.games) {
        if (game == shown)
            continue;
        EXPECT_FALSE(game->activeImageDownloadReceipt() || game->boxshotColor()) << game->title();
        EXPECT_FALSE(game->activeBadgeDownloadReceipt() || game->badgeColor()) << game->title();
    }
    EXPECT_EQ(downloader.activeTransferCount(), 0u);
    std::size_t requests = 0;
    for (int i = 0; i < count; ++i)
        requests += images.requestCount("box" + std::to_string(i) + ".png") +
                    images.requestCount("badge" + std::to_string(i) + ".png");
    EXPECT_EQ(requests, 1u);
    services.imageDownloader = nullptr;
    VDGameServices::install(services);
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey(VDEndpoints::StoreBaseURLKey);
    VDEndpoints::build();
}

TEST_F(LibraryLoading, EmptyFolderStillAudits)
{
    manager->loadGameData();
    EXPECT_TRUE(list.games.empty());
    EXPECT_TRUE(manager->isLoadGameDataComplete());
    EXPECT_TRUE(defaults->boolForKey(VDGameManager::allocatedSizesCheckKey));
}

TEST_F(LibraryLoading, RepairTableOfCheckForBadInstalls)
{
    const std::string movedApp = makeApp(data / "Elsewhere/Moved.app", "com.test.moved");
    apps["com.test.moved"] = {movedApp};

    struct Row {
        const char *title;
        std::string_view status;
        const char *appType;
        const char *downloadName; // in the games download folder; "" none
        enum { None, ChunkFolder, File } item;
        double ageDays;
        std::string_view expectedStatus;
        bool kept;
        bool itemKept;
    } rows[] = {
        {"verify", VDGameStatus::DownloadVerify, "A", "verify.dmg", Row::ChunkFolder, 13, VDGameStatus::DownloadFail, true, true},
        {"stale", VDGameStatus::DownloadStop, "A", "stale.dmg", Row::ChunkFolder, 15, {}, false, false},
        {"fresh", VDGameStatus::DownloadStart, "A", "fresh.dmg", Row::ChunkFolder, 13, VDGameStatus::DownloadStart, true, true},
        {"oldJoined", VDGameStatus::DownloadFail, "A", "oldJoined.dmg", Row::File, 15, {}, false, false},
        {"noDmgName", VDGameStatus::DownloadStop, "A", "noDmgName.zip", Row::None, 0, {}, false, false},
        {"noChunks", VDGameStatus::DownloadStop, "A", "noChunks.dmg", Row::None, 0, {}, false, false},
        {"installing", VDGameStatus::InstallBegin, "A", "", Row::None, 0, VDGameStatus::InstallFail, true, true},
        {"selfInstalling", VDGameStatus::InstallBegin, "I", "", Row::None, 0, VDGameStatus::InstallBegin, true, true},
        {"moved", VDGameStatus::GameReady, "A", "", Row::None, 0, VDGameStatus::GameReady, true, true},
        {"lost", VDGameStatus::GameReady, "A", "", Row::None, 0, VDGameStatus::Missing, true, true},
    };
    std::map<std::string, std::shared_ptr<VDGame>> games;
    std::map<std::string, fs::path> items;
    for (const Row &row : rows) {
        auto game = add(row.title, std::to_string(games.size() + 1), {"all", "purchase"}, row.status);
        game->setAppType(row.appType);
        if (*row.downloadName) {
            const fs::path path = gamesDownloads / row.downloadName;
            game->setDownloadPath(path.string());
            if (row.item == Row::ChunkFolder) {
                writeFile(path.string() + ".dl/chunk.0", 10);
                items[row.title] = path.string() + ".dl";
            } else if (row.item == Row::File) {
                writeFile(path, 10);
                items[row.title] = path;
            }
            if (row.item != Row::None)
                age(items[row.title], row.ageDays);
        }
        games[row.title] = game;
    }
    games["moved"]->setBundleID("com.test.moved");
    games["moved"]->setAppURL((data / "Gone/Moved.app").string());
    games["lost"]->setBundleID("com.test.lost");

    // Chunk folders named by no record: expired when untouched for 14 days, else spared.
    const fs::path orphanOld = demosDownloads / "orphan-old.dmg.dl", orphanNew = demosDownloads / "orphan-new.dmg.dl";
    writeFile(orphanOld / "chunk.0", 5);
    writeFile(orphanNew / "chunk.0", 5);
    age(orphanOld, 15);
    age(orphanNew, 13);
    // An expired download outside the download folders is never deleted.
    const fs::path outside = data / "Elsewhere/outside.dmg";
    writeFile(outside, 5);
    age(outside, 20);
    auto outsider = add("outsider", "99", {"all", "purchase"}, VDGameStatus::DownloadStop);
    outsider->setDownloadPath(outside.string());

    manager->checkForBadInstalls();

    for (const Row &row : rows) {
        const auto &game = games[row.title];
        const bool inList = std::find(list.games.begin(), list.games.end(), game) != list.games.end();
        EXPECT_EQ(inList, row.kept) << row.title;
        if (row.kept) {
            EXPECT_EQ(game->status(), std::string(row.expectedStatus)) << row.title;
        }
        if (items.count(row.title)) {
            EXPECT_EQ(fs::exists(items[row.title]), row.itemKept) << row.title;
        }
    }
    EXPECT_EQ(games["moved"]->appURL(), movedApp);
    EXPECT_FALSE(fs::exists(orphanOld));
    EXPECT_TRUE(fs::exists(orphanNew));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(std::count(list.games.begin(), list.games.end(), outsider), 0);
}

TEST_F(LibraryLoading, ArchitecturesRefreshAtMostEveryEightHours)
{
    startStore();
    add("NoArchs", "11", {"all", "purchase"});
    add("HasArchs", "12", {"all", "purchase"})->setAppArchs("x86_64");
    add("Local", "", {"all", "local"});
    endpoint.answer(std::string(VDXMLRPCMethodAppArchitectures),
                    OrvelleStandin::XmlRpcAnswer::records(
                        {OrvelleStandin::XmlRpcRecordEntry{{{"result", "0"}, {"ProductID", "11"}, {"AppArchs", "arm64"}}, std::nullopt}}));

    const auto hoursAgo = [&](double hours) {
        return Platform::Value(Platform::Date{env.clock.now().secondsSince1970 - hours * 3600});
    };
    defaults->setObject(hoursAgo(7), VDGameManager::archsCheckDateKey);
    manager->checkForLipoDamage();
    runMainLoopFor(0.1);
    EXPECT_TRUE(endpoint.callsTo(std::string(VDXMLRPCMethodAppArchitectures)).empty());

    defaults->setObject(hoursAgo(9), VDGameManager::archsCheckDateKey);
    manager->checkForLipoDamage();
    ASSERT_TRUE(runMainLoopUntil([&] { return list.games[0]->appArchs() == "arm64"; }));
    const auto calls = endpoint.callsTo(std::string(VDXMLRPCMethodAppArchitectures));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].params, Platform::Array{"11"});
    EXPECT_EQ(defaults->objectForKey(VDGameManager::archsCheckDateKey).date(), env.clock.now());
}

TEST_F(LibraryLoading, GeneratedGUIDsAreUnused)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto guid = manager->generateGUID();
        EXPECT_TRUE(seen.insert(guid).second);
        add("g", "", {"local"})->setGUID(guid);
    }
}

TEST_F(LibraryLoading, SecondLoadOfUnchangedLibraryWritesNoArchive)
{
    const std::string app = makeApp(gamesInstall / "Ready.app", "com.test.ready");
    apps["com.test.ready"] = {app};
    auto ready = makeRecord("Ready", "1", {"all", "purchase"}, VDGameStatus::GameReady);
    ready->setAppType("A");
    ready->setBundleID("com.test.ready");
    ready->setAppURL(app);
    const std::vector<fs::path> files = {
        save(ready), save(makeRecord("Owned", "2", {"all", "purchase"})),
        save(makeRecord("Trial", "3", {"all", "demo"}, VDGameStatus::DemoReady)),
        save(makeRecord("Stopped", "4", {"all", "purchase"}, VDGameStatus::DownloadStop))};
    manager->loadGameData();
    env.waitForArchives();
    ASSERT_EQ(list.games.size(), files.size());

    // A rewrite replaces the file, so a new inode or modification time shows it.
    auto stamps = [&] {
        std::vector<std::pair<ino_t, std::int64_t>> result;
        for (const fs::path &file : files) {
            struct stat info {};
            EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
            result.emplace_back(info.st_ino, std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec);
        }
        return result;
    };
    const auto before = stamps();
    for (const auto &game : list.games)
        game->setInContentArray(false);
    list.games.clear();
    makeManager();
    manager->loadGameData();
    env.waitForArchives();
    EXPECT_EQ(list.games.size(), files.size());
    EXPECT_EQ(stamps(), before);
}

} // namespace
