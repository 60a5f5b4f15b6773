// The per-game actions: where each one goes, and the ones that decide (removal, processor
// and returned-purchase alerts, explanations, the missing-game search).

#include "tests/Library/LibraryFixture.hpp"

#include "Client/Server/VDEndpoints.hpp"

namespace OrvelleTest {
namespace {

// Calls the manager's game actions, by selector name or directly, and compares what the download,
// install and shell helpers recorded with what each action should hand on. The records keep
// growing, so tests clear them between cases unless they want the running total. The answer member
// is the reply to an alert and has to be set before the action that asks. The fixture's list plays
// the view: its tag is the chosen category and its hidden predicate filters entries out. Only the
// deletion test starts the store, since it has to see a request go out.
class Actions : public LibraryFixture {};

TEST_F(Actions, HandOverTable)
{
    // Expected calls are written as verb and entry title, such as "pause:G". All three lists are
    // compared on each row, so an empty one means that helper must not have been called.
    struct Row {
        const char *selector;
        // The status decides where killDownloadForGame: goes, which is why it is listed twice:
        // DownloadStart kills the download, while DownloadFail opens the removal panel instead.
        std::string_view status;
        std::vector<std::string> downloads, installs, shell;
    } rows[] = {
        {"whatsThisForGame:", VDGameStatus::GameReady, {}, {}, {}},
        {"manualForGame:", {}, {}, {}, {"manual:G"}},
        {"detailsForGame:", {}, {}, {}, {"web:http://127.0.0.1/product/?pid=5"}},
        {"buyGame:", {}, {}, {}, {"web:http://127.0.0.1/buy/?pid=5"}},
        {"updateGame:", VDGameStatus::GameReady, {}, {"updateFromCloud:G"}, {}},
        {"reinstallFromCloudForGame:", {}, {}, {"reinstallFromCloud:G"}, {}},
        {"reinstallFromDMGForGame:", {}, {}, {"reinstallFromDMG:G"}, {}},
        {"finishInstallForGame:", {}, {}, {"installFromDMG:G"}, {}},
        {"removeGame:", {}, {}, {}, {"removePanel:G"}},
        {"removeDMGForGame:", {}, {}, {"removeDMG:G"}, {}},
        {"linkToCloudForGame:", {}, {}, {}, {"linkPanel:G"}},
        {"findGame:", {}, {}, {}, {"addLocal:G"}},
        {"onShowAddLocalWindow:", {}, {}, {}, {"addLocal:"}},
        {"activateDownloadQueueForGame:", {}, {"activate"}, {}, {}},
        {"pauseDownloadForGame:", {}, {"pause:G"}, {}, {}},
        {"resumeDownloadForGame:", {}, {"resumeDownload:G"}, {}, {}},
        {"killDownloadForGame:", VDGameStatus::DownloadStart, {"kill:G"}, {}, {}},
        {"killDownloadForGame:", VDGameStatus::DownloadFail, {}, {}, {"removePanel:G"}},
        {"retryDownloadForGame:", {}, {"fail:G:Do you want to Retry the download?"}, {}, {}},
        {"dlcForGame:", {}, {}, {}, {"highlightMyGames"}},
        {"installSubscriptionForGame:", {}, {}, {}, {}},
    };
    // The web rows compare whole addresses, so the store base is fixed first. The endpoints are
    // then rebuilt, because the details and buy addresses derive from it.
    Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value(std::string("http://127.0.0.1/")),
                                                             VDEndpoints::StoreBaseURLKey);
    VDEndpoints::build();
    for (const Row &row : rows) {
        downloads.calls.clear();
        installs.calls.clear();
        shell.calls.clear();
        // Each row gets a fresh entry, so a status or tag changed by one action can't influence
        // the next.
        list.games.clear();
        auto game = add("G", "5", {"purchase"}, row.status);
        // Keeps the whatsThisForGame: row silent. A ready game that isn't install-ready would get
        // an "in processing" alert, as the explanations test shows.
        game->setIsInstallReady(true);
        // True means the selector is known, not that something was handed over:
        // installSubscriptionForGame: records nothing and still returns true.
        EXPECT_TRUE(manager->performAction(row.selector, game)) << row.selector;
        EXPECT_EQ(downloads.calls, row.downloads) << row.selector;
        EXPECT_EQ(installs.calls, row.installs) << row.selector;
        EXPECT_EQ(shell.calls, row.shell) << row.selector;
    }
    EXPECT_FALSE(manager->performAction("terminate:", nullptr));
    // Puts back the shared setting and rebuilds the endpoints from it. The loop uses EXPECT, so a
    // failing row still gets here.
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey(VDEndpoints::StoreBaseURLKey);
    VDEndpoints::build();

    // Hide, show and the category tag.
    auto game = add("H", "6", {"purchase", "custom1"});
    manager->performAction("hideGame:", game);
    EXPECT_TRUE(game->isTaggedWithHidden());
    manager->performAction("showGame:", game);
    EXPECT_FALSE(game->isTaggedWithHidden());
    // The action takes no tag argument; it removes whichever category the list is showing, so the
    // list's tag must be set first.
    list.tag = "custom1";
    manager->performAction("removeFromCategoryForGame:", game);
    EXPECT_FALSE(game->isTaggedWith("custom1"));
}

TEST_F(Actions, ReturnedPurchaseNeverTakesFilesAnotherEntryUses)
{
    answer = 1000;
    // The product is held again by an entry the current view filters out.
    auto returned = add("Old", "-5", {"purchase", "returned"}, VDGameStatus::GameReady);
    auto again = add("New", "5", {"purchase"}, VDGameStatus::GameReady);
    // The entry stays in the list and is only filtered from the view. Looking for another holder
    // among the visible games would miss it and delete files still in use.
    list.hidden = [&](const VDGame &game) { return &game == again.get(); };
    manager->returnedForGame(returned);
    // Only the install record of the old entry goes. There is no removeDMG or removeFiles call,
    // because the new entry needs both.
    EXPECT_EQ(installs.calls, (std::vector<std::string>{"remove:Old"}));
    EXPECT_EQ(list.games, (std::vector<std::shared_ptr<VDGame>>{again}));

    // Not held again, but its folder is another entry's: the files stay too.
    installs.calls.clear();
    const std::string shared = makeApp(gamesInstall / "Shared/Game.app", "com.test.shared");
    auto other = add("Other", "8", {"purchase"}, VDGameStatus::GameReady);
    other->setAppURL(shared);
    auto alone = add("Alone", "-7", {"purchase", "returned"}, VDGameStatus::GameReady);
    // This entry knows only the folder while the other knows only the app inside it, so comparing
    // the two paths for equality would not find the overlap.
    alone->setFolderPath((gamesInstall / "Shared").string());
    manager->returnedForGame(alone);
    EXPECT_EQ(installs.calls, (std::vector<std::string>{"remove:Alone"}));

    // Nobody else uses them: entry, disk image and files go.
    installs.calls.clear();
    auto last = add("Last", "-9", {"purchase", "returned"}, VDGameStatus::GameReady);
    last->setFolderPath((gamesInstall / "Last").string());
    manager->returnedForGame(last);
    // The order is part of the check: the entry first, then its disk image, then its files.
    EXPECT_EQ(installs.calls, (std::vector<std::string>{"remove:Last", "removeDMG:Last", "removeFiles:Last"}));
    // The download calls were never cleared, so they hold all three cases. A returned entry leaves
    // the download side even when its files stay.
    EXPECT_EQ(downloads.calls, (std::vector<std::string>{"remove:Old", "remove:Alone", "remove:Last"}));
}

TEST_F(Actions, ProcessorAlertButtonsAndEffects)
{
    // A game that isn't installed can only be hidden, and the Hide button is left blank when it
    // already is. An installed one is offered Remove first. The answers count from 1000 for the
    // first button, so 1002 picks Hide Game and 1001 picks Cancel.
    struct Row {
        std::vector<std::string> tags;
        std::string_view status;
        std::int64_t answer;
        std::vector<std::string> buttons;
        bool hidden, removed;
    } rows[] = {
        {{"purchase"}, {}, 1002, {"OK", "More Info", "Hide Game"}, true, false},
        {{"purchase", "hidden"}, {}, 1000, {"OK", "More Info", ""}, true, false},
        {{"purchase"}, VDGameStatus::GameReady, 1000, {"Remove", "Cancel", "More Info"}, false, true},
        {{"purchase"}, VDGameStatus::GameReady, 1001, {"Remove", "Cancel", "More Info"}, false, false},
    };
    for (const Row &row : rows) {
        alerts.clear();
        installs.calls.clear();
        answer = row.answer;
        auto game = add("Old PPC", "3", row.tags, row.status);
        game->setCpuReq("ppc");
        manager->cpuDisabledForGame(game);
        // Stops the test when there is no alert, since the lines below read the first one.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, "PowerPC games are not supported.");
        EXPECT_EQ((std::vector<std::string>{alerts[0].defaultButton, alerts[0].cancelButton, alerts[0].otherButton}),
                  row.buttons);
        EXPECT_EQ(game->isTaggedWithHidden(), row.hidden);
        // Looks for this very entry by pointer. The entries of other rows have the same title and
        // id and stay in the list, so a search by id would find the wrong one.
        EXPECT_EQ(std::find(list.games.begin(), list.games.end(), game) == list.games.end(), row.removed);
        if (row.removed) {
            EXPECT_EQ(installs.calls, (std::vector<std::string>{"remove:Old PPC", "removeDMG:Old PPC",
                                                                "removeFiles:Old PPC"}));
        }
    }
    // Neither processor test: nothing.
    alerts.clear();
    manager->cpuDisabledForGame(add("Fine", "4", {"purchase"}));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Actions, DeleteEntryKeepsFilesAndBringsAnAccountPurchaseBack)
{
    startStore();
    signIn("42");
    env.user = "42";
    manager->awakeFromNib();
    manager->loadGameData();
    // Lets requests caused by loading run out. They are cleared further down, so the purchases
    // request waited for at the end must come from the deletion.
    runMainLoopFor(0.1);
    answer = 1000;
    auto purchase = add("Mine", "5", {"purchase"}, VDGameStatus::GameReady);
    purchase->setValueForKey("orderID", Platform::Value(std::string("50")));
    // Pairs product 5 with order 50, the same order id the entry carries, so the account is known
    // to own what is about to be deleted.
    manager->accountPurchases = std::map<std::string, std::string>{{"5", "50"}};
    endpoint.clearCalls();
    manager->performAction("resetToCloudForGame:", purchase);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Are you sure you want to delete the entry “Mine”?");
    EXPECT_NE(alerts[0].message.find("re-appear as a Cloud game"), std::string::npos);
    EXPECT_TRUE(list.games.empty());
    EXPECT_EQ(installs.calls, (std::vector<std::string>{"remove:Mine"})); // no files touched
    // The list is emptied at once, but the request for the account's purchases goes out later, so
    // the test has to wait for it.
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return !endpoint.callsTo(std::string(VDXMLRPCMethodAccountPurchases)).empty(); }));
}

TEST_F(Actions, ExplanationsAndMissingGames)
{
    struct Row {
        std::string_view status;
        // Matters here only for GameReady: false explains that the game is in processing, true has
        // nothing to explain. The other rows leave it true to show that their status alone brings
        // the alert.
        bool installReady;
        const char *title; // "" none
    } rows[] = {
        {VDGameStatus::DownloadInitialized, true, "“G” has been queued for download."},
        {VDGameStatus::DownloadVerify, true, "“G” is being verified."},
        {VDGameStatus::InstallBegin, true, "“G” is being installed."},
        {VDGameStatus::InstallFail, true, "Failed to install “G”."},
        {VDGameStatus::GameReady, false, "“G” is in processing."},
        {VDGameStatus::GameReady, true, ""},
    };
    for (const Row &row : rows) {
        alerts.clear();
        auto game = add("G", "1", {"purchase"}, row.status);
        game->setIsInstallReady(row.installReady);
        manager->performAction("whatsThisForGame:", game);
        if (*row.title == '\0') {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u) << row.title;
        EXPECT_EQ(alerts[0].title, row.title);
    }
    alerts.clear();
    // A missing entry with nothing to search for still gets an alert, and its text has to offer
    // removal as the way out.
    auto demo = add("D", "2", {"demo"}, VDGameStatus::Missing);
    manager->performAction("findMissingGame:", demo);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "“D” is missing.");
    EXPECT_NE(alerts[0].message.find("try Removing the game"), std::string::npos);
}

} // namespace
} // namespace OrvelleTest
